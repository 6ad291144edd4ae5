#pragma once

#include "foundation/core/qz_task.h"
#include "foundation/net/transfer_fault.h"
#include "platform/event.h"
#include "platform/net/curl_easy.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

enum class TDownloadStatus { dsIdle = 0, dsDownloading = 1, dsPaused = 2, dsCompleted = 3, dsError = 4 };

// What identifies a file on the server: its validator (a strong ETag, else its Last-Modified date) and its
// size (0 when not known); ETag (weak ones too) and LastModified as the server sent them, for a request
// that asks whether the file changed.
struct TServerFile {
    QString Validator;
    int64_t Size = 0;
    QString ETag;
    QString LastModified;

    // Both name the same file: the validators agree, and so do the sizes where both are known. Without a
    // validator nothing can be told.
    bool SameAs(const TServerFile& AOther) const;
};

using TDownloadProgressEvent =
    TEvent<void(TObject* Sender, int64_t ABytesRead, int64_t ATotalBytes, int32_t AProgressPercent,
                TDownloadStatus AStatus, const QString& AErrorMsg)>;
using TDownloadProgressAnonEvent =
    std::function<void(int64_t ABytesRead, int64_t ATotalBytes, int32_t AProgressPercent,
                       TDownloadStatus AStatus, const QString& AErrorMsg)>;

// Downloads one URL into one file on a worker thread: writes into "<target>.down", keeps what is needed
// to resume in the JSON side file "<target>.downinfo", resumes with a Range request, makes three
// attempts, reports progress to the GUI thread at most once per whole percent, and can be stopped
// (paused) or cancelled. Shared ownership keeps the object alive while its worker runs.
class TDownloadThread : public TObject, public std::enable_shared_from_this<TDownloadThread> {
    struct TPrivate {};
    // The headers of a reply that say which file and which part of it came.
    struct TReplyHeaders {
        QString ContentRange;
        QString ETag;
        QString LastModified;

        // Takes one header line; a status line starts a new reply (of a redirect, say).
        void Take(const QString& ALine);
        QString Validator() const;
    };

public:
    static constexpr int MaxAttempts = 3;
    static constexpr int DefaultRetryDelayMs = 5000;
    static const QString UserAgent;

    TDownloadThread(TPrivate, const QString& AURL, const QString& AFileName);
    ~TDownloadThread() override;

    // A new thread, not started. A side file of the same target makes it resume with the stored URL.
    static std::shared_ptr<TDownloadThread> Create(const QString& AURL, const QString& AFileName);

    TDownloadThread& SetProgress(TDownloadProgressAnonEvent AProc);
    TDownloadThread& SetOnProgress(TDownloadProgressEvent AEvent);
    // Pause between failed attempts; tests shorten it.
    TDownloadThread& SetRetryDelay(int AMilliseconds);
    TDownloadThread& SetDeleteFilesOnCancel(bool AValue);
    // Downloads from the address given to Create even when the side file names another one (the server
    // moved, or its port changed). The partial file goes on there only where the stored validator can
    // prove the file the same (If-Range); without one it starts over. Call before Start.
    TDownloadThread& FollowGivenURL();
    // The target is a kept copy of AKept: the request asks for the file only if the server's file is no
    // longer that one (If-None-Match with its ETag, If-Modified-Since with its Last-Modified), as curl -z
    // and wget -N do. A server that still has it answers 304 without a body: the download completes with
    // NotModified() and the target stays as it is. Any other answer is downloaded as ever, the target
    // replaced only once the new file is whole. A partial file goes on with its range alone. Call before
    // Start.
    TDownloadThread& IfChangedFrom(const TServerFile& AKept);

    // Starts the worker without waiting.
    void Start();
    // Starts the worker and pumps the GUI thread's events until it ends or *AStop turns true; then
    // the download is stopped and the worker's end awaited, so that the partial and side files are
    // complete when it returns. Progress queued for the GUI thread is delivered before returning.
    void StartWait(const bool* AStop = nullptr);
    // Blocks without pumping until the worker has ended or the time-out passed; true when ended.
    bool WaitFor(int ATimeoutMs = -1);
    // Pauses a running download: the worker aborts the transfer, closes the partial file and writes
    // the side file. A later thread for the same target resumes.
    void Stop();
    // Ends the run: no further attempts; with DeleteFilesOnCancel the partial and side files go.
    void Cancel();

    TDownloadStatus Status() const;
    int64_t BytesRead() const;
    int64_t TotalBytes() const;
    int32_t ProgressPercent() const;
    // The last failure: the transport's or the system's own text (for the error log) and its fault
    // (what the user is told).
    QString ErrorMsg() const;
    TTransferFault ErrorFault() const;
    QString URL() const;
    // The address the side file named when the thread was made; empty without a side file.
    const QString& StoredURL() const { return FStoredURL; }
    const QString& OriginalFileName() const { return FOriginalFileName; }
    const QString& DownloadFileName() const { return FDownloadFileName; }
    const QString& DownInfoFileName() const { return FDownInfoFileName; }
    // Once the download has completed: what identified the file it fetched (or, not modified, the kept one).
    TServerFile ServerFile() const;
    // The download completed without a body: the server still has the file given to IfChangedFrom.
    bool NotModified() const;

    // One-call blocking downloads: true when the target is complete.
    using TPercentProc =
        std::function<void(int64_t ABytesRead, int64_t ATotalBytes, int32_t AProgressPercent)>;
    using TTextProc = std::function<void(const QString& AText)>;
    static bool DownloadWait(const QString& AURL, const QString& AFileName, TDownloadProgressEvent AEvent);
    static bool DownloadWait(const QString& AURL, const QString& AFileName, TPercentProc AProc);
    static bool DownloadWait(const QString& AURL, const QString& AFileName, TTextProc AProc);
    static bool DownloadFile(const QString& AURL, const QString& AFileName, TPercentProc AProc = {});

    static std::shared_ptr<TQzTask> Run(TQzTask::TProc AProc) { return TQzTask::Run(std::move(AProc)); }
    static TAnonymousThread* CreateAnonymousThread(std::function<void()> AProc) {
        return ::CreateAnonymousThread(std::move(AProc));
    }

private:
    // Restarted: the file on the server changed since the partial file was begun; it starts over.
    enum class TAttempt { Completed, Aborted, Failed, Restarted };

    void LoadDownInfo();
    void WriteDownInfo();
    void Execute();
    TAttempt RunAttempt();
    void OpenPartialFile();
    void ClosePartialFile();
    void WorkBegin(CURL* ACurl);
    bool ServerFileChanged(int64_t ATotal) const;
    bool Work(const char* AData, size_t ASize);
    void KeepDownInfoCurrent();
    void Finish();
    // The server answered 304 to the conditional request: the target stays, the empty partial file goes.
    void KeepTarget();
    void FailAttempt(TTransferFault AFault, const QString& AMessage);
    // On a full disk: gives the last bytes of the partial file back, so that the side file fits.
    void MakeRoomForDownInfo();
    // "<what> <partial file>: <the system's text>"; notes the fault errno stands for in FWriteFault.
    QString FileError(const QString& AWhat);
    void EndStopped();
    void Notify();
    void SetError(const QString& AMessage);
    bool Interrupted() const;

    static size_t WriteCallback(char* AData, size_t ASize, size_t ACount, void* AThread);
    static size_t HeaderCallback(char* AData, size_t ASize, size_t ACount, void* AThread);
    static int ProgressCallback(void* AThread, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    QString FURL;
    QString FGivenURL;
    QString FStoredURL;
    QString FFileName;
    QString FOriginalFileName;
    QString FDownloadFileName;
    QString FDownInfoFileName;
    TDownloadStatus FStatus = TDownloadStatus::dsIdle;
    int64_t FBytesReadOld = 0;
    int64_t FBytesRead = 0;
    int64_t FTotalBytes = 0;
    QString FErrorMsg;
    TTransferFault FErrorFault = TTransferFault::None;
    TDownloadProgressEvent FOnProgress;
    TDownloadProgressAnonEvent FOnProgressAnon;
    std::FILE* FStream = nullptr; // touched by the worker only
    // Set under the lock by Stop and Cancel, read by the worker at every step of a transfer.
    std::atomic<bool> FPaused = false;
    std::atomic<bool> FCancelled = false;
    bool FDeleteFilesOnCancel = false;
    // What identifies the server's file ("Validator": a strong ETag or its Last-Modified) and its size
    // ("TotalBytes"), kept in the side file so that a resume never splices two versions of the file.
    QString FValidator;
    int64_t FKnownTotal = 0;
    // The headers that named the file fetched, for the next conditional request.
    QString FETag;
    QString FLastModified;
    // Given to IfChangedFrom: what the target holds; whether the server said it still has it.
    bool FConditional = false;
    TServerFile FKept;
    bool FNotModified = false;
    int32_t FProgressPercent = -1;
    int FRetryDelayMs = DefaultRetryDelayMs;

    // Per request, worker only.
    CURL* FCurl = nullptr;
    bool FBegun = false;
    bool FRestart = false;
    TReplyHeaders FReply;
    QString FWriteError;
    TTransferFault FWriteFault = TTransferFault::None;
    std::chrono::steady_clock::time_point FDownInfoWritten;

    mutable std::mutex FLock;
    std::condition_variable FWake;
    bool FStarted = false;
    bool FRunning = false;
    bool FCompletionEvent = false;
};
