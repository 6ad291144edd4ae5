/*
 * Downloads one address into a local file with libcurl on a detached worker thread, writing into
 * "<target>.down" and keeping a JSON side file "<target>.downinfo" with the address, the bytes
 * kept, a validator and the total, so that a later thread for the same target resumes with a Range
 * request guarded by If-Range. Start runs Execute, which repeats RunAttempt up to MaxAttempts
 * times with a delay after each failure. The curl header, write and progress callbacks run on the
 * worker and feed TReplyHeaders, WorkBegin and Work. State shared with other threads sits under
 * FLock and FWake; Stop and Cancel only set flags that the worker acts on. A complete download is
 * renamed onto the target, a 304 answer to a conditional request keeps the old target, and Notify
 * hands each change to the progress handlers on the GUI thread.
 */
#include "foundation/net/download_thread.h"

#include "foundation/core/utils_files.h"
#include "foundation/core/utils_text.h"
#include "platform/exception.h"
#include "platform/gui_thread.h"
#include "platform/safe_call.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

namespace {

// The name in the file system's 8-bit encoding, as fopen, rename and truncate take it.
std::string LocalPath(const QString& AFileName) {
    return QFile::encodeName(AFileName).toStdString();
}

// Only http and https count, in any letter case; LoadDownInfo ignores a side file whose address
// has another scheme.
bool IsWebUrl(const QString& AUrl) {
    const QString scheme = QUrl(AUrl).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

struct TContentRange {
    int64_t Start = -1;
    int64_t Total = -1; // -1 when the server does not say ("/*")
};

// "bytes 100-199/1000" gives 100 and 1000; a start of -1 when the value has another form.
TContentRange ParseContentRange(const QString& AValue) {
    QString rest = AValue.trimmed();
    if (!rest.startsWith(QLatin1String("bytes "), Qt::CaseInsensitive))
        return {};
    rest = rest.mid(6).trimmed();
    bool ok = false;
    TContentRange range;
    const int64_t start = rest.left(rest.indexOf(QLatin1Char('-'))).toLongLong(&ok);
    range.Start = ok ? start : -1;
    const int64_t total = rest.mid(rest.indexOf(QLatin1Char('/')) + 1).toLongLong(&ok);
    // Without a "/" indexOf gives -1, so mid would read from the start; the contains test keeps
    // that from becoming a total.
    range.Total = ok && rest.contains(QLatin1Char('/')) ? total : -1;
    return range;
}

// The caller has matched the header name case-insensitively already; only its length is used here.
QString HeaderValue(const QString& ALine, QLatin1String AName) {
    return ALine.mid(AName.size()).trimmed();
}

} // namespace

// Sameness rests on a non-empty validator here; sizes only decide when both are known, so
// validator "x" with size 0 equals "x" with size 500.
bool TServerFile::SameAs(const TServerFile& AOther) const {
    return !Validator.isEmpty() && Validator == AOther.Validator &&
           (Size <= 0 || AOther.Size <= 0 || Size == AOther.Size);
}

void TDownloadThread::TReplyHeaders::Take(const QString& ALine) {
    static const QLatin1String range("content-range:"), etag("etag:"), modified("last-modified:");
    // A status line starts a new response, so after a redirect only the final response's headers
    // are kept.
    if (ALine.startsWith(QLatin1String("HTTP/")))
        *this = {};
    else if (ALine.startsWith(range, Qt::CaseInsensitive))
        ContentRange = HeaderValue(ALine, range);
    else if (ALine.startsWith(etag, Qt::CaseInsensitive))
        ETag = HeaderValue(ALine, etag);
    else if (ALine.startsWith(modified, Qt::CaseInsensitive))
        LastModified = HeaderValue(ALine, modified);
}

// What If-Range may carry: a strong ETag, else the Last-Modified date.
QString TDownloadThread::TReplyHeaders::Validator() const {
    // A weak ETag ("W/" prefix) is not accepted by If-Range, so the date is used instead; both may
    // be empty.
    if (!ETag.isEmpty() && !ETag.startsWith(QLatin1String("W/")))
        return ETag;
    return LastModified;
}

// ---- TDownloadThread ------------------------------------------------------------------------------

const QString TDownloadThread::UserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64; rv:42.0) Gecko/20100101 Firefox/42.0");

// FURL may be replaced by the side file's address in LoadDownInfo, while FGivenURL keeps the
// caller's address for FollowGivenURL.
TDownloadThread::TDownloadThread(TPrivate, const QString& AURL, const QString& AFileName)
    : FURL(AURL), FGivenURL(AURL), FOriginalFileName(AFileName),
      FDownloadFileName(AFileName + QStringLiteral(".down")),
      FDownInfoFileName(AFileName + QStringLiteral(".downinfo")) {
    // The bytes always go to the ".down" file; only Finish moves them onto the target.
    FFileName = FDownloadFileName;
    LoadDownInfo();
}

// The private tag keeps construction inside a shared_ptr, which Start and Notify need for
// shared_from_this.
std::shared_ptr<TDownloadThread> TDownloadThread::Create(const QString& AURL, const QString& AFileName) {
    return std::make_shared<TDownloadThread>(TPrivate{}, AURL, AFileName);
}

// The worker has written the side file of a paused or failed run already; writing it again here could
// bring back a side file that a later thread for the same target has finished and removed.
TDownloadThread::~TDownloadThread() {
    if (FStream)
        std::fclose(FStream);
}

void TDownloadThread::LoadDownInfo() {
    if (!QFileInfo::exists(FDownInfoFileName))
        return;
    try {
        // A missing key makes at() throw, so a side file without URL, FileName or BytesRead leaves
        // every field at its start value.
        const auto info = nlohmann::ordered_json::parse(TUtils::FileToStr(FDownInfoFileName).toStdString());
        const QString url = QString::fromStdString(info.at("URL").get<std::string>());
        const QString fileName = QString::fromStdString(info.at("FileName").get<std::string>());
        const int64_t bytesRead = info.at("BytesRead").get<int64_t>();
        // A side file of another target or with another kind of address is not ours to follow.
        if (fileName != FOriginalFileName || !IsWebUrl(url) || bytesRead < 0)
            return;
        // The stored address wins over the given one, so resumed bytes keep coming from the server
        // they began on.
        FURL = FStoredURL = url;
        FBytesRead = FBytesReadOld = bytesRead;
        // Validator and TotalBytes are optional and default to empty and zero.
        FValidator = QString::fromStdString(info.value("Validator", std::string()));
        FKnownTotal = info.value("TotalBytes", int64_t(0));
    } catch (const std::exception&) {
        // An unreadable side file is replaced by the next write.
    }
}

void TDownloadThread::WriteDownInfo() {
    // With nothing to resume a side file would only pin its address for the next thread of the target.
    if (FBytesRead <= 0) {
        QFile::remove(FDownInfoFileName);
        return;
    }
    // ordered_json keeps the keys in the order written.
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    info["URL"] = FURL.toStdString();
    info["FileName"] = FOriginalFileName.toStdString();
    info["BytesRead"] = FBytesRead;
    if (!FValidator.isEmpty())
        info["Validator"] = FValidator.toStdString();
    if (FKnownTotal > 0)
        info["TotalBytes"] = FKnownTotal;
    // A side file that cannot be written is only logged; the transfer goes on, and the partial
    // file then cannot be resumed past the last written state.
    try {
        TUtils::StrToFile(FDownInfoFileName, QString::fromStdString(info.dump()));
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("Side file %1 not written: %2").arg(FDownInfoFileName, ExceptionMessage(e));
    }
}

// Under the lock because Notify copies the handler on the worker.
TDownloadThread& TDownloadThread::SetProgress(TDownloadProgressAnonEvent AProc) {
    std::lock_guard lock(FLock);
    FOnProgressAnon = std::move(AProc);
    return *this;
}

TDownloadThread& TDownloadThread::SetOnProgress(TDownloadProgressEvent AEvent) {
    std::lock_guard lock(FLock);
    FOnProgress = std::move(AEvent);
    return *this;
}

// Read by RunAttempt without the lock, so this belongs before Start.
TDownloadThread& TDownloadThread::IfChangedFrom(const TServerFile& AKept) {
    FConditional = true;
    FKept = AKept;
    return *this;
}

TDownloadThread& TDownloadThread::SetRetryDelay(int AMilliseconds) {
    std::lock_guard lock(FLock);
    FRetryDelayMs = AMilliseconds;
    return *this;
}

TDownloadThread& TDownloadThread::SetDeleteFilesOnCancel(bool AValue) {
    std::lock_guard lock(FLock);
    FDeleteFilesOnCancel = AValue;
    return *this;
}

// Only before Start and only when the side file brought another address.
TDownloadThread& TDownloadThread::FollowGivenURL() {
    std::lock_guard lock(FLock);
    if (FStarted || FGivenURL.isEmpty() || FURL == FGivenURL)
        return *this;
    FURL = FGivenURL;
    // Bytes of another server's file only go on where the validator asks for the same file.
    if (FValidator.isEmpty()) {
        FBytesRead = FBytesReadOld = 0;
        FKnownTotal = 0;
    }
    return *this;
}

TDownloadStatus TDownloadThread::Status() const {
    std::lock_guard lock(FLock);
    return FStatus;
}

int64_t TDownloadThread::BytesRead() const {
    std::lock_guard lock(FLock);
    return FBytesRead;
}

int64_t TDownloadThread::TotalBytes() const {
    std::lock_guard lock(FLock);
    return FTotalBytes;
}

int32_t TDownloadThread::ProgressPercent() const {
    std::lock_guard lock(FLock);
    return FProgressPercent;
}

TTransferFault TDownloadThread::ErrorFault() const {
    std::lock_guard lock(FLock);
    return FErrorFault;
}

QString TDownloadThread::ErrorMsg() const {
    std::lock_guard lock(FLock);
    return FErrorMsg;
}

QString TDownloadThread::URL() const {
    std::lock_guard lock(FLock);
    return FURL;
}

bool TDownloadThread::Interrupted() const {
    return FPaused || FCancelled;
}

// FStarted is never reset, so a thread runs once; the lambda's shared_ptr keeps the object alive
// until Execute returns even if the caller lets go.
void TDownloadThread::Start() {
    {
        std::lock_guard lock(FLock);
        if (FStarted)
            return;
        FStarted = FRunning = true;
        FCompletionEvent = false;
    }
    std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

// Polls every 10 ms so the calling thread's event loop keeps running, which is where Notify's
// posted progress arrives; *AStop is checked each round and Stop is called at most once.
void TDownloadThread::StartWait(const bool* AStop) {
    Start();
    bool stopped = false;
    for (;;) {
        {
            std::unique_lock lock(FLock);
            if (FWake.wait_for(lock, std::chrono::milliseconds(10), [this] { return FCompletionEvent; }))
                break;
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (!stopped && AStop && *AStop) {
            Stop();
            stopped = true;
        }
    }
    // Delivers progress still queued by the worker, so the handlers have seen the final status
    // when this returns.
    if (QCoreApplication::instance() && IsGuiThread())
        QCoreApplication::sendPostedEvents();
}

// A negative timeout waits without limit; the result tells whether the worker ended in time.
bool TDownloadThread::WaitFor(int ATimeoutMs) {
    std::unique_lock lock(FLock);
    if (ATimeoutMs < 0) {
        FWake.wait(lock, [this] { return !FRunning; });
        return true;
    }
    return FWake.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [this] { return !FRunning; });
}

void TDownloadThread::Stop() {
    {
        std::lock_guard lock(FLock);
        // Nothing to pause when the worker has ended, is already stopping or has finished.
        if (!FRunning || FPaused || FCancelled || FStatus == TDownloadStatus::dsCompleted)
            return;
        // The worker aborts the transfer, closes the file and writes the side file.
        FPaused = true;
        FStatus = TDownloadStatus::dsPaused;
    }
    FWake.notify_all();
}

// While the worker runs only the flags are set and EndStopped does the cleanup; after a Stop whose
// worker has ended, the cleanup happens here.
void TDownloadThread::Cancel() {
    {
        std::unique_lock lock(FLock);
        if (FRunning) {
            if (FCancelled || FStatus == TDownloadStatus::dsCompleted)
                return;
            FPaused = false;
            FCancelled = true;
            FStatus = TDownloadStatus::dsIdle;
            lock.unlock();
            FWake.notify_all();
            return;
        }
        if (FStatus != TDownloadStatus::dsPaused)
            return;
        // The worker has already ended; the files are closed.
        FStatus = TDownloadStatus::dsIdle;
        WriteDownInfo();
        if (FDeleteFilesOnCancel) {
            QFile::remove(FDownloadFileName);
            QFile::remove(FDownInfoFileName);
        }
    }
    Notify();
}

void TDownloadThread::Execute() {
    try {
        int attempts = 0;
        TAttempt result = TAttempt::Aborted;
        for (;;) {
            {
                std::lock_guard lock(FLock);
                if (FPaused || FCancelled)
                    break;
                FStatus = TDownloadStatus::dsDownloading;
            }
            result = RunAttempt();
            // A restart means the server's file changed; it starts from zero and does not count as
            // a failed attempt.
            if (result == TAttempt::Restarted)
                continue;
            // Completed and Aborted end the loop, a Failed result counts toward MaxAttempts.
            if (result != TAttempt::Failed || ++attempts >= MaxAttempts)
                break;
            std::unique_lock lock(FLock);
            // Stop and Cancel notify FWake, which cuts this delay short.
            FWake.wait_for(lock, std::chrono::milliseconds(FRetryDelayMs),
                           [this] { return FPaused || FCancelled; });
        }
        // A Stop or Cancel that came after the transfer had ended finds nothing left to stop.
        if (result != TAttempt::Completed)
            EndStopped();
    } catch (const std::exception& e) {
        SetError(ExceptionMessage(e));
    } catch (...) {
        SetError(QStringLiteral("Unknown error"));
    }
    // An exception may leave the stream open.
    if (FStream) {
        std::fclose(FStream);
        FStream = nullptr;
    }
    // A run that kept nothing leaves no partial file either.
    if (FBytesRead == 0 && Status() != TDownloadStatus::dsCompleted)
        QFile::remove(FDownloadFileName);
    {
        std::lock_guard lock(FLock);
        FRunning = false;
        // StartWait waits for FCompletionEvent, WaitFor for FRunning being false.
        FCompletionEvent = true;
    }
    FWake.notify_all();
}

TDownloadThread::TAttempt TDownloadThread::RunAttempt() {
    try {
        OpenPartialFile();
    } catch (const Exception& e) {
        FailAttempt(FWriteFault, e.Message());
        return TAttempt::Failed;
    }
    int64_t offset = 0;
    QString url;
    {
        std::lock_guard lock(FLock);
        // FBytesReadOld marks where this attempt begins; WorkBegin checks the server's range and
        // size against it.
        FBytesReadOld = offset = FBytesRead;
        url = FURL;
    }
    TCurlEasy curl(url);
    CURL* c = FCurl = curl.Handle();
    const std::string userAgent = UserAgent.toStdString();
    // An open-ended range, e.g. "1048576-" asks from byte 1048576 to the end.
    const std::string range = QStringLiteral("%1-").arg(offset).toStdString();
    // A resume only continues the same file: with the validator a changed file comes back whole.
    if (offset > 0 && !FValidator.isEmpty())
        curl.AddHeader(QStringLiteral("If-Range: ") + FValidator);
    // A partial file is of the server's newer file already: only a request from the start asks.
    const bool asked =
        offset == 0 && FConditional && (!FKept.ETag.isEmpty() || !FKept.LastModified.isEmpty());
    if (asked) {
        if (!FKept.ETag.isEmpty())
            curl.AddHeader(QStringLiteral("If-None-Match: ") + FKept.ETag);
        if (!FKept.LastModified.isEmpty())
            curl.AddHeader(QStringLiteral("If-Modified-Since: ") + FKept.LastModified);
    }
    curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent.c_str());
    // An HTTP status of 400 or more becomes a curl error, so an error page is never written into
    // the partial file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    // Enables the transfer-info callback, which is how Stop and Cancel abort a running transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    if (offset > 0)
        curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
    // Per-attempt state; FBegun lets WorkBegin run once per attempt.
    FBegun = false;
    FRestart = false;
    FReply = {};
    FWriteError.clear();
    FWriteFault = TTransferFault::None;
    FDownInfoWritten = std::chrono::steady_clock::now();

    const CURLcode code = curl.TryPerform();
    // A 304 only counts when this attempt sent the conditions.
    if (code == CURLE_OK && asked && curl.ResponseCode() == 304) {
        KeepTarget();
        return TAttempt::Completed;
    }
    // A reply without a body never reaches WriteCallback, so its size and validator are taken
    // here.
    if (code == CURLE_OK && !FBegun) {
        FBegun = true;
        WorkBegin(c);
    }
    // Checked before the error tests, so an aborted transfer is not reported as a failure.
    if (Interrupted()) {
        ClosePartialFile();
        return TAttempt::Aborted;
    }
    // The kept bytes were of an older file: counters and validator are cleared and the next
    // attempt asks from byte 0.
    if (FRestart) {
        ClosePartialFile();
        {
            std::lock_guard lock(FLock);
            FBytesRead = FBytesReadOld = FTotalBytes = 0;
            FProgressPercent = -1;
        }
        FValidator.clear();
        FKnownTotal = 0;
        return TAttempt::Restarted;
    }
    if (code != CURLE_OK || !FWriteError.isEmpty()) {
        ClosePartialFile();
        if (curl.ResponseCode() == 416) {
            // The partial file is longer than what the server now has: start over.
            std::lock_guard lock(FLock);
            FBytesRead = 0;
        }
        // A write error comes first because the curl code is then only the write abort it caused.
        if (FWriteError.isEmpty())
            FailAttempt(TransferFault(code, curl.ResponseCode()), curl.Message(code));
        else
            FailAttempt(FWriteFault, FWriteError);
        return TAttempt::Failed;
    }
    int64_t read = 0, total = 0;
    {
        std::lock_guard lock(FLock);
        read = FBytesRead;
        total = FTotalBytes;
    }
    // Worked example: 900 bytes read of an announced 1000 fails, and counting 0 makes
    // OpenPartialFile cut the file to zero on the next attempt.
    if (total > 0 && read != total) {
        ClosePartialFile();
        {
            std::lock_guard lock(FLock);
            FBytesRead = 0;
        }
        FailAttempt(TTransferFault::Interrupted,
                    QStringLiteral("Downloaded %1 bytes, the server announced %2").arg(read).arg(total));
        return TAttempt::Failed;
    }
    Finish();
    return TAttempt::Completed;
}

void TDownloadThread::OpenPartialFile() {
    const std::string path = LocalPath(FFileName);
    std::lock_guard lock(FLock);
    // "r+b" keeps the existing bytes to resume over, "w+b" creates the file.
    FStream = std::fopen(path.c_str(), QFileInfo::exists(FFileName) ? "r+b" : "w+b");
    if (!FStream)
        throw Exception(FileError(QStringLiteral("Cannot open")));
    std::setvbuf(FStream, nullptr, _IOFBF, 1 << 20);
    // Resume only over bytes that are really there, and drop whatever lies beyond them. Only then: on
    // ext4 a truncation marks the file for a flush when it is closed, which halves the throughput.
    std::fseek(FStream, 0, SEEK_END);
    const int64_t size = std::ftell(FStream);
    // Worked example: the side file says 5000 and the file has 3000, so the resume starts at 3000;
    // with 8000 on disk and 5000 recorded, the file is cut to 5000.
    FBytesRead = std::min<int64_t>(FBytesRead, size);
    if ((size > FBytesRead && ::ftruncate(fileno(FStream), FBytesRead) != 0) ||
        std::fseek(FStream, FBytesRead, SEEK_SET) != 0) {
        const QString message = FileError(QStringLiteral("Cannot prepare"));
        std::fclose(FStream);
        FStream = nullptr;
        throw Exception(message);
    }
}

QString TDownloadThread::FileError(const QString& AWhat) {
    // errno is saved before other calls can overwrite it.
    const int error = errno;
    FWriteFault = FileFault(error);
    return QStringLiteral("%1 %2: %3").arg(AWhat, FFileName, QString::fromLocal8Bit(std::strerror(error)));
}

void TDownloadThread::ClosePartialFile() {
    if (!FStream)
        return;
    // fclose writes out the buffered data, so a failed close is a failed write.
    const bool ok = std::fclose(FStream) == 0;
    FStream = nullptr;
    if (!ok && FWriteError.isEmpty())
        FWriteError = FileError(QStringLiteral("Cannot write"));
}

// Runs once per attempt, at the first body bytes or after a bodiless reply, and decides what the
// response means for the partial file.
void TDownloadThread::WorkBegin(CURL* ACurl) {
    long code = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(ACurl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(ACurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const QString validator = FReply.Validator();
    {
        std::lock_guard lock(FLock);
        // Content-Length counts only what is left: 600 left after 400 kept gives 1000.
        FTotalBytes = length > 0 ? length + FBytesReadOld : 0;
        if (code == 206) {
            const TContentRange range = ParseContentRange(FReply.ContentRange);
            // A 206 that does not start where the partial file ends would put bytes in the wrong
            // place.
            if (range.Start != FBytesReadOld) {
                FWriteError = QStringLiteral("The server sent another range than the one asked for");
                FWriteFault = TTransferFault::Rejected;
            } else if (ServerFileChanged(range.Total))
                FRestart = true;
            // The range's total is the file's full size, so it replaces the sum above.
            if (range.Total > 0)
                FTotalBytes = range.Total;
        } else if (FBytesReadOld > 0) {
            // The whole file came back instead of the rest (a changed file, or no ranges): start over.
            std::fflush(FStream);
            if (::ftruncate(fileno(FStream), 0) != 0 || std::fseek(FStream, 0, SEEK_SET) != 0)
                FWriteError = FileError(QStringLiteral("Cannot prepare"));
            FBytesRead = FBytesReadOld = 0;
            FTotalBytes = length > 0 ? length : 0;
        }
        FProgressPercent = -1;
    }
    // What the partial file now holds a part of.
    if (!FRestart && (code != 206 || !validator.isEmpty())) {
        FValidator = validator;
        FKnownTotal = TotalBytes();
    }
    if (!FRestart) {
        FETag = FReply.ETag;
        FLastModified = FReply.LastModified;
    }
    Notify();
}

// On a resumed request: the size or the validator says that the server's file is no longer the one the
// partial file was begun with.
bool TDownloadThread::ServerFileChanged(int64_t ATotal) const {
    if (FKnownTotal > 0 && ATotal > 0 && ATotal != FKnownTotal)
        return true;
    const QString now = FReply.Validator();
    return !FValidator.isEmpty() && !now.isEmpty() && now != FValidator;
}

bool TDownloadThread::Work(const char* AData, size_t ASize) {
    if (std::fwrite(AData, 1, ASize, FStream) != ASize) {
        FWriteError = FileError(QStringLiteral("Cannot write"));
        return false;
    }
    bool changed = false;
    {
        std::lock_guard lock(FLock);
        FBytesRead += int64_t(ASize);
        // Worked example: 250 of 1000 gives 25; with no known total it stays -1, so Work notifies
        // nothing until a total is known.
        const int32_t percent = FTotalBytes > 0 ? int32_t(FBytesRead * 100 / FTotalBytes) : -1;
        if (percent != FProgressPercent) {
            FProgressPercent = percent;
            changed = true;
        }
    }
    if (changed)
        Notify();
    KeepDownInfoCurrent();
    // KeepDownInfoCurrent may have set a write error.
    return FWriteError.isEmpty();
}

// About once a second the side file follows the partial file, so that a killed download resumes.
void TDownloadThread::KeepDownInfoCurrent() {
    // Timed per attempt from FDownInfoWritten, which RunAttempt resets.
    const auto now = std::chrono::steady_clock::now();
    if (now - FDownInfoWritten < std::chrono::seconds(1))
        return;
    FDownInfoWritten = now;
    // The side file never counts bytes that are not in the partial file yet.
    if (std::fflush(FStream) != 0) {
        FWriteError = FileError(QStringLiteral("Cannot write"));
        return;
    }
    WriteDownInfo();
}

// Returning less than the bytes given makes curl abort the transfer with a write error.
size_t TDownloadThread::WriteCallback(char* AData, size_t ASize, size_t ACount, void* AThread) {
    auto* self = static_cast<TDownloadThread*>(AThread);
    if (!self->FBegun) {
        self->FBegun = true;
        self->WorkBegin(self->FCurl);
    }
    if (!self->FWriteError.isEmpty() || self->FRestart || self->Interrupted())
        return 0;
    return self->Work(AData, ASize * ACount) ? ASize * ACount : 0;
}

size_t TDownloadThread::HeaderCallback(char* AData, size_t ASize, size_t ACount, void* AThread) {
    auto* self = static_cast<TDownloadThread*>(AThread);
    // Each header line without its CR LF; header bytes are read as Latin-1.
    self->FReply.Take(QString::fromLatin1(AData, qsizetype(ASize * ACount)).trimmed());
    return ASize * ACount;
}

int TDownloadThread::ProgressCallback(void* AThread, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Stop and Cancel end the transfer here, on the worker, which then closes the file itself.
    return static_cast<TDownloadThread*>(AThread)->Interrupted() ? 1 : 0;
}

void TDownloadThread::Finish() {
    ClosePartialFile();
    if (!FWriteError.isEmpty()) {
        FailAttempt(FWriteFault, FWriteError);
        return;
    }
    // On POSIX rename replaces an existing target.
    const bool renamed = std::rename(LocalPath(FFileName).c_str(), LocalPath(FOriginalFileName).c_str()) == 0;
    const TTransferFault renameFault = renamed ? TTransferFault::None : FileFault(errno);
    {
        std::lock_guard lock(FLock);
        if (renamed) {
            FStatus = TDownloadStatus::dsCompleted;
            // A failure of an earlier attempt is over once the file is complete.
            FErrorMsg.clear();
            // The side file is done with once the target is complete.
            QFile::remove(FDownInfoFileName);
        } else {
            FStatus = TDownloadStatus::dsError;
            FErrorMsg = QStringLiteral("Failed to rename file");
            FErrorFault = renameFault;
        }
    }
    Notify();
}

// The server kept the file: the target stays, and the partial and side files are dropped.
void TDownloadThread::KeepTarget() {
    ClosePartialFile();
    QFile::remove(FDownloadFileName);
    QFile::remove(FDownInfoFileName);
    {
        std::lock_guard lock(FLock);
        FNotModified = true;
        FStatus = TDownloadStatus::dsCompleted;
        FErrorMsg.clear();
    }
    Notify();
}

void TDownloadThread::FailAttempt(TTransferFault AFault, const QString& AMessage) {
    {
        std::lock_guard lock(FLock);
        FStatus = TDownloadStatus::dsError;
        FErrorMsg = AMessage;
        FErrorFault = AFault;
    }
    // Only the worker writes the side file while it runs.
    if (AFault == TTransferFault::DiskFull)
        MakeRoomForDownInfo();
    WriteDownInfo();
    Notify();
}

void TDownloadThread::MakeRoomForDownInfo() {
    // A partial file without its side file cannot be resumed and only holds the space: a few pages
    // less of it are fetched again.
    constexpr int64_t Room = 64 * 1024;
    // Worked example: 200000 bytes kept gives 200000 - 65536 = 134464; a file under 64 KiB is cut
    // to 0.
    std::lock_guard lock(FLock);
    const int64_t kept =
        std::max<int64_t>(0, std::min<int64_t>(FBytesRead, QFileInfo(FFileName).size()) - Room);
    if (::truncate(LocalPath(FFileName).c_str(), kept) == 0)
        FBytesRead = kept;
}

// For exceptions out of Execute; their kind is unknown, hence Other.
void TDownloadThread::SetError(const QString& AMessage) {
    {
        std::lock_guard lock(FLock);
        FStatus = TDownloadStatus::dsError;
        FErrorMsg = AMessage;
        FErrorFault = TTransferFault::Other;
    }
    Notify();
}

// With neither flag set the run failed and FailAttempt has already set the status.
void TDownloadThread::EndStopped() {
    {
        std::lock_guard lock(FLock);
        if (FCancelled) {
            FStatus = TDownloadStatus::dsIdle;
            WriteDownInfo();
            if (FDeleteFilesOnCancel) {
                QFile::remove(FDownloadFileName);
                QFile::remove(FDownInfoFileName);
            }
        } else if (FPaused) {
            FStatus = TDownloadStatus::dsPaused;
            WriteDownInfo();
        } else {
            return;
        }
    }
    Notify();
}

// Values and handlers are copied under the lock and called outside it, so a handler may call back
// into this object.
void TDownloadThread::Notify() {
    int64_t read = 0, total = 0;
    int32_t percent = -1;
    TDownloadStatus status;
    QString error;
    TDownloadProgressEvent event;
    TDownloadProgressAnonEvent anon;
    {
        std::lock_guard lock(FLock);
        read = FBytesRead;
        total = FTotalBytes;
        percent = FProgressPercent;
        status = FStatus;
        error = FErrorMsg;
        event = FOnProgress;
        anon = FOnProgressAnon;
    }
    if (!event && !anon)
        return;
    // The shared_ptr keeps the object alive until the queued delivery has run.
    auto deliver = [self = shared_from_this(), event, anon, read, total, percent, status, error] {
        SafeCall([&] {
            if (event)
                event(self.get(), read, total, percent, status, error);
            if (anon)
                anon(read, total, percent, status, error);
        });
    };
    // Queued, so the worker never waits for the GUI thread; StartWait delivers the rest before it returns.
    if (IsGuiThread())
        deliver();
    else
        PostToGuiThread(std::move(deliver));
}

// After a 304 the caller's own record stands; otherwise the size taken at the start of the file
// wins over this attempt's total.
TServerFile TDownloadThread::ServerFile() const {
    std::lock_guard lock(FLock);
    if (FNotModified)
        return FKept;
    return {FValidator, FKnownTotal > 0 ? FKnownTotal : FTotalBytes, FETag, FLastModified};
}

bool TDownloadThread::NotModified() const {
    std::lock_guard lock(FLock);
    return FNotModified;
}

// ---- one-call downloads ---------------------------------------------------------------------------

namespace {

// Succeeds only with dsCompleted, which a 304 answer also gives.
bool RunToEnd(const std::shared_ptr<TDownloadThread>& AThread) {
    AThread->StartWait();
    return AThread->Status() == TDownloadStatus::dsCompleted;
}

} // namespace

bool TDownloadThread::DownloadWait(const QString& AURL, const QString& AFileName,
                                   TDownloadProgressEvent AEvent) {
    auto thread = Create(AURL, AFileName);
    thread->SetOnProgress(std::move(AEvent));
    return RunToEnd(thread);
}

// Adapts the three-number handler to the full progress handler, dropping status and message.
bool TDownloadThread::DownloadWait(const QString& AURL, const QString& AFileName, TPercentProc AProc) {
    auto thread = Create(AURL, AFileName);
    if (AProc)
        thread->SetProgress([AProc](int64_t ARead, int64_t ATotal, int32_t APercent, TDownloadStatus,
                                    const QString&) { AProc(ARead, ATotal, APercent); });
    return RunToEnd(thread);
}

// Errors pass on their message; otherwise the two FormatBytes texts with "(%" and the percent, or
// only the bytes when no total is known.
bool TDownloadThread::DownloadWait(const QString& AURL, const QString& AFileName, TTextProc AProc) {
    auto thread = Create(AURL, AFileName);
    if (AProc)
        thread->SetProgress([AProc](int64_t ARead, int64_t ATotal, int32_t APercent, TDownloadStatus AStatus,
                                    const QString& AErrorMsg) {
            if (AStatus == TDownloadStatus::dsError)
                AProc(AErrorMsg);
            else if (ATotal > 0)
                AProc(QStringLiteral("%1 / %2 (%%3)")
                          .arg(TUtils::FormatBytes(ARead), TUtils::FormatBytes(ATotal))
                          .arg(APercent));
            else
                AProc(TUtils::FormatBytes(ARead));
        });
    return RunToEnd(thread);
}

// The same as DownloadWait with a percent handler.
bool TDownloadThread::DownloadFile(const QString& AURL, const QString& AFileName, TPercentProc AProc) {
    return DownloadWait(AURL, AFileName, std::move(AProc));
}
