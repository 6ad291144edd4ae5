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
// size (0 when not known).
struct TServerFile {
    QString Validator;
    int64_t Size = 0;

    // Both name the same file: the validators agree, and so do the sizes where both are known. Without a
    // validator nothing can be told.
    bool SameAs(const TServerFile& AOther) const;
};

// The server's answer to the question what its file is now; Fault tells why there is none.
struct TServerFileAnswer {
    TServerFile File;
    TTransferFault Fault = TTransferFault::None;
    QString Detail; // the transport's text, for the error log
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
    // Once the download has completed: what identified the file it fetched.
    TServerFile ServerFile() const;

    // Asks the server what identifies its file now (a HEAD request through the one libcurl set-up);
    // ACancelled ends the request early. Blocks: call it off the GUI thread.
    static TServerFileAnswer AskServer(const QString& AURL, const std::function<bool()>& ACancelled = {});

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
