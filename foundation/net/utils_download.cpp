#include "foundation/net/utils_download.h"

bool TUtils::DownloadFile(const QString& AURL, const QString& ASaveFile, TDownloadThread::TPercentProc AProgress) {
    return TDownloadThread::DownloadWait(AURL, ASaveFile, std::move(AProgress));
}

bool TUtils::DownloadFile(const QString& AURL, const QString& ASaveFile, bool AWait) {
    try {
        const auto thread = TDownloadThread::Create(AURL, ASaveFile);
        if (!AWait) {
            thread->Start();
            return true;
        }
        // Waiting and then calling a failed download a success would tell the caller a lie.
        thread->StartWait();
        return thread->Status() == TDownloadStatus::dsCompleted;
    } catch (const std::exception&) {
        return false;
    }
}
