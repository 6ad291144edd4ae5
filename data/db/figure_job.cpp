/*
 * Runs one aggregate statement, split into parts, on sessions lent by a TSessionPool. The
 * constructor starts a background thread that drives all the parts. FLock guards the shared state:
 * the per-part sessions, the working and done counters, and the stopped, failed, finished and
 * left-pool flags. FEnded is signalled whenever a part releases its session or the job ends.
 * Finish combines the part rows only when every part committed, and hands the sessions back to the
 * pool only then. Stop, Detach, Wait and the destructor all set FStopped and cancel the statements
 * still running. The job sits on the pool's job list from construction until destruction.
 */
#include "data/db/figure_job.h"

#include "data/db/session_pool.h"
#include "platform/parts_runner.h"

TFigureJob::TFigureJob(TSessionPool& pool, TStatement statement, std::function<void()> done)
    : FPool(pool), FPoolJobs(pool.Jobs()), FStatement(std::move(statement)), FDone(std::move(done)),
      FSessions(FStatement.Parts.size()) {
    {
        // The job is listed before its thread starts, so a pool Close that runs meanwhile already
        // finds and detaches it.
        const std::lock_guard lock(FPoolJobs->Lock);
        FPoolJobs->List.push_back(this);
    }
    try {
        FThread = std::thread([this] { Run(); });
    } catch (...) {
        // The destructor never runs when the constructor throws, so the job is taken off the list
        // here before the failure escapes.
        const std::lock_guard lock(FPoolJobs->Lock);
        std::erase(FPoolJobs->List, this);
        throw;
    }
}

TFigureJob::~TFigureJob() {
    {
        // waits while the pool's Close detaches the job
        const std::lock_guard lock(FPoolJobs->Lock);
        // Once unlisted, a Close no longer reaches this job. The steps that follow wait until no
        // part's statement runs, and the join then waits for Finish.
        std::erase(FPoolJobs->List, this);
    }
    {
        std::unique_lock lock(FLock);
        FStopped = true;
        CancelUntilIdle(lock);
    }
    FThread.join();
}

void TFigureJob::Stop() {
    const std::lock_guard lock(FLock);
    FStopped = true;
    CancelAll();
    FEnded.notify_all(); // a Wait goes on to the escalating cancels
}

void TFigureJob::Detach() {
    std::unique_lock lock(FLock);
    FStopped = true;
    CancelUntilIdle(lock);
    // FLeftPool is set by Finish only after the sessions were kept or closed, so once this returns
    // the pool may go.
    FEnded.wait(lock, [this] { return FLeftPool; });
}

void TFigureJob::CancelUntilIdle(std::unique_lock<std::mutex>& lock) {
    // Hands TSessionPool::CancelUntil a test for FWorking reaching zero and a cancel step. Its
    // flag makes CancelAll call AbortRunning instead of CancelRunning. The waiting happens on
    // FEnded under the given lock.
    TSessionPool::CancelUntil(
        lock, FEnded, [this] { return FWorking == 0; }, [this](bool abort) { CancelAll(abort); });
}

void TFigureJob::CancelAll(bool abort) {
    // Skips the slots of parts that have no session yet.
    for (const std::unique_ptr<IDriverConnection>& session : FSessions)
        if (session)
            abort ? session->AbortRunning() : session->CancelRunning();
}

void TFigureJob::SetDone(std::function<void()> done) {
    {
        const std::lock_guard lock(FLock);
        // Once the job has finished, Finish has already taken and run FDone, so the new callback
        // runs right here instead, outside the lock.
        if (!FFinished) {
            FDone = std::move(done);
            return;
        }
    }
    if (done)
        done();
}

bool TFigureJob::Wait(qint64& count, std::vector<TColumnFigures>& figures) {
    std::unique_lock lock(FLock);
    FEnded.wait(lock, [this] { return FFinished || FStopped; });
    // A stop woke this before the end, so the running statements are cancelled until no part
    // works; the call still waits for Finish below.
    if (!FFinished)
        CancelUntilIdle(lock);
    FEnded.wait(lock, [this] { return FFinished; });
    // FGot is set only when every part committed and combining the rows did not throw.
    if (!FGot)
        return false;
    count = FCount;
    figures = FFigures;
    return true;
}

// The first part on this thread, the others each on a thread of its own. A failed part, or a thread that
// could not start, gives the job no figures, and the other parts need not go on.
void TFigureJob::Run() {
    // One row per part, each written only by its own part.
    std::vector<TFigureRow> rows(FStatement.Parts.size());
    if (!rows.empty())
        TPartsRunner::Run(
            rows.size() - 1, [this, &rows](size_t i) { RunPart(i + 1, rows[i + 1]); },
            [this, &rows] { RunPart(0, rows[0]); },
            [this] {
                // This failure callback marks the job failed, so parts that have not yet lent a
                // session return early, and it cancels those already running.
                std::unique_lock lock(FLock);
                FFailed = true;
                CancelUntilIdle(lock);
            });
    // Finish runs after failures too, so the done callback is always called.
    Finish(rows);
}

void TFigureJob::RunPart(size_t part, TFigureRow& row) {
    {
        const std::lock_guard lock(FLock);
        // Checked first so a stopped or failed job does not lend a session at all.
        if (FStopped || FFailed)
            return;
    }
    // Lending happens outside the lock. The flags are checked again afterwards: if a stop came
    // meanwhile, the session is never stored and is destroyed with opened when this returns.
    std::unique_ptr<IDriverConnection> opened = FPool.Lend();
    IDriverConnection* session = nullptr;
    {
        const std::lock_guard lock(FLock);
        if (!FStopped && !FFailed) {
            session = opened.get();
            FSessions[part] = std::move(opened);
            ++FWorking;
        }
    }
    if (!session)
        return;
    // Whether Work returns or throws, the part drops out of FWorking and FEnded is signalled,
    // which is what CancelUntilIdle waits for.
    struct TEnd {
        TFigureJob& Job;
        ~TEnd() {
            {
                const std::lock_guard lock(Job.FLock);
                --Job.FWorking;
            }
            Job.FEnded.notify_all();
        }
    } end{*this};
    Work(part, *session, row);
}

void TFigureJob::Work(size_t part, IDriverConnection& session, TFigureRow& row) {
    const TPart& statement = FStatement.Parts[part];
    std::unique_ptr<IDriverTransaction> transaction = session.CreateTransaction();
    transaction->Start(FStatement.Options);
    row = RunFigureRow(session, transaction.get(), statement.Sql, statement.Params);
    transaction->Commit();
    const std::lock_guard lock(FLock);
    // Counted only after the commit. A part that threw leaves FPartsDone short of the part count,
    // so Finish keeps neither the figures nor the sessions.
    ++FPartsDone;
}

void TFigureJob::Finish(const std::vector<TFigureRow>& rows) {
    std::vector<std::unique_ptr<IDriverConnection>> sessions;
    std::function<void()> done;
    bool kept = false;
    {
        const std::lock_guard lock(FLock);
        // The sessions are taken under the lock, so a later CancelAll no longer reaches them.
        sessions = std::move(FSessions);
        // a stop or a cancel may still be pending on a session stopped: it serves no more
        kept = !FStopped && !FFailed && FPartsDone == rows.size();
        if (kept) {
            try {
                // If combining throws, the job ends without figures and its sessions are closed
                // rather than kept.
                CombineFigureRows(rows, FStatement.Kinds, FCount, FFigures);
                FGot = true;
            } catch (...) {
                kept = false;
            }
        }
        FFinished = true;
        done = std::move(FDone);
    }
    // Each session goes back to the pool only when kept and is closed otherwise. Errors are
    // swallowed so that FLeftPool is still set and done still runs.
    for (std::unique_ptr<IDriverConnection>& session : sessions) {
        try {
            if (kept && session)
                FPool.Keep(std::move(session));
            session.reset();
        } catch (...) {
        }
    }
    {
        const std::lock_guard lock(FLock);
        FLeftPool = true;
    }
    FEnded.notify_all();
    // The callback runs outside FLock, so it can call members of the job that take the lock.
    if (done)
        done();
}
