#include "data/db/figure_job.h"

#include "data/db/server_figures.h"
#include "data/db/session_pool.h"

TFigureJob::TFigureJob(TSessionPool& pool, TStatement statement, std::function<void()> done)
    : FPool(pool), FStatement(std::move(statement)), FDone(std::move(done)), FThread([this] { Run(); }) {}

TFigureJob::~TFigureJob() {
    Stop();
    FThread.join();
}

void TFigureJob::Stop() {
    const std::lock_guard lock(FLock);
    FStopped = true;
    if (FSession)
        FSession->CancelRunning();
}

bool TFigureJob::Wait(qint64& count, std::vector<TColumnFigures>& figures) {
    std::unique_lock lock(FLock);
    FEnded.wait(lock, [this] { return FFinished; });
    if (!FGot)
        return false;
    count = FCount;
    figures = FFigures;
    return true;
}

void TFigureJob::Run() {
    try {
        bool stopped = false;
        {
            const std::lock_guard lock(FLock);
            stopped = FStopped;
        }
        std::unique_ptr<IDriverConnection> opened = stopped ? nullptr : FPool.Lend();
        IDriverConnection* session = nullptr;
        {
            const std::lock_guard lock(FLock);
            if (!FStopped && opened) {
                session = opened.get();
                FSession = std::move(opened);
            }
        }
        if (session)
            Work(*session);
    } catch (...) {
        // a failed job gives no figures: the caller works them out as it would without one
    }
    std::unique_ptr<IDriverConnection> session;
    bool kept = false;
    {
        const std::lock_guard lock(FLock);
        session = std::move(FSession);
        kept = FGot && !FStopped; // a stop may still be pending on a session stopped: it serves no more
        FFinished = true;
    }
    try {
        if (kept && session)
            FPool.Keep(std::move(session));
        session.reset();
    } catch (...) {
    }
    FEnded.notify_all();
    if (FDone)
        FDone();
}

void TFigureJob::Work(IDriverConnection& session) {
    std::unique_ptr<IDriverTransaction> transaction = session.CreateTransaction();
    transaction->Start(FStatement.Options);
    const TFigureRow row = RunFigureRow(session, transaction.get(), FStatement.Sql, FStatement.Params);
    transaction->Commit();
    qint64 count = 0;
    std::vector<TColumnFigures> figures;
    CombineFigureRows({row}, FStatement.Kinds, count, figures);
    const std::lock_guard lock(FLock);
    if (FStopped)
        return;
    FCount = count;
    FFigures = std::move(figures);
    FGot = true;
}
