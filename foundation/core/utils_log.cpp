/*
 * Keeps the last error text and number and the error-log path in one mutex-guarded state, and
 * appends timestamped, redacted lines to that log. MakeError records before optionally throwing,
 * so LastErrorText still holds the message after an EQzException is caught.
 */
#include "foundation/core/utils_log.h"

#include "foundation/core/qz_exception.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/rtl.h"
#include "platform/secret_redaction.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace {

// The single state these functions share; every access holds Lock.
struct TLogState {
    std::mutex Lock;
    QString LastErrorText;
    int32_t LastErrorNo = 0;
    QString ErrorLogFile;
};

TLogState& LogState() {
    static TLogState state;
    return state;
}

} // namespace

void TUtils::MakeError(const QString& AMessage, int32_t AErrorNo, bool AExcept) {
    {
        TLogState& s = LogState();
        std::lock_guard lock(s.Lock);
        s.LastErrorText = AMessage;
        s.LastErrorNo = AErrorNo;
    }
    if (AExcept)
        throw EQzException(AMessage, AErrorNo);
}

QString TUtils::LastErrorText() {
    TLogState& s = LogState();
    std::lock_guard lock(s.Lock);
    return s.LastErrorText;
}

int32_t TUtils::LastErrorNo() {
    TLogState& s = LogState();
    std::lock_guard lock(s.Lock);
    return s.LastErrorNo;
}

void TUtils::xLog(const QString&, TLogEventType, const QString&, const QString&) {}

void TUtils::xLog(const QString&, std::initializer_list<TVarRec>, TLogEventType, const QString&,
                  const QString&) {}

void TUtils::xLogType(TLogEventTypes) {}

void TUtils::xLogSetFileName(const QString&) {}

QString TUtils::ErrorLogFile() {
    TLogState& s = LogState();
    std::lock_guard lock(s.Lock);
    if (!s.ErrorLogFile.isEmpty())
        return s.ErrorLogFile;
    // With no path set, the log lives in the user's app-local data folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/Error.Log");
}

void TUtils::SetErrorLogFile(const QString& AFileName) {
    TLogState& s = LogState();
    std::lock_guard lock(s.Lock);
    s.ErrorLogFile = AFileName;
}

void TUtils::LogError(const QString& AText) {
    try {
        // The path is read before taking Lock because ErrorLogFile takes the same non-recursive
        // mutex; calling it under the lock would deadlock.
        const QString file = ErrorLogFile();
        ForceDirectories(QFileInfo(file).absolutePath());
        const QString line = FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn : "), Now()) +
                             RedactSecrets(AText) + QStringLiteral("\r\n");
        TLogState& s = LogState();
        // Holding the lock while appending keeps lines from concurrent callers in this process
        // from interleaving.
        std::lock_guard lock(s.Lock);
        QFile out(file);
        if (out.open(QIODevice::Append))
            out.write(UnicodeToAnsi(line));
    } catch (...) {
        // The error log never raises.
    }
}
