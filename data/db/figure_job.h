#pragma once

#include "data/db/dataset.h"
#include "data/db/db_driver.h"
#include "data/db/server_figures.h"
#include "data/db/session_pool.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An aggregate over a query's rows worked out on sessions of its own on threads of its own, so that the
// query's own session goes on reading rows meanwhile. The aggregate may come in parts over ranges of the
// rows, each run at once on a session of its own. Sessions come from the connection's pool (opened by the
// part's thread when none is idle) and go back to it when the whole aggregate went well; a stop or a failed
// part cancels the statements running on them. A job may outlive its pool: the pool's Close stops it
// and waits until it no longer uses the pool.
class TFigureJob {
public:
    struct TPart {
        QString Sql;
        std::vector<TParamValue> Params;
    };
    struct TStatement {
        std::vector<TPart> Parts; // one at least; their rows are combined
        TTxOptions Options;
        std::vector<unsigned> Kinds; // of the columns after the count, as CombineFigureRows takes them
    };
    // done runs on the job's thread once the figures are there, the job failed or it was stopped.
    TFigureJob(TSessionPool& pool, TStatement statement, std::function<void()> done);
    // Stops the job and waits for its thread.
    ~TFigureJob();
    TFigureJob(const TFigureJob&) = delete;
    TFigureJob& operator=(const TFigureJob&) = delete;

    // Stops the job; a Wait after it ends the sessions' links where cancels do not end the statements.
    void Stop();
    // Stops the job and returns once it uses its pool no more; it ends without figures. For the pool's
    // Close.
    void Detach();
    // What runs when the job ends, for a job started before anyone asked for it: run now (on the calling
    // thread) when the job has already ended.
    void SetDone(std::function<void()> done);
    const TStatement& Statement() const { return FStatement; }
    // Waits for the end: true with the figures, false when the job failed or was stopped (then cancelled
    // again and, after a few seconds, ended as the destructor does).
    bool Wait(qint64& count, std::vector<TColumnFigures>& figures);

private:
    void Run();
    void RunPart(size_t part, TFigureRow& row);
    void Work(size_t part, IDriverConnection& session, TFigureRow& row);
    // Cancels the statements of every part, or ends their sessions' links (abort); under FLock.
    void CancelAll(bool abort = false);
    // Cancels them until no part works any more.
    void CancelUntilIdle(std::unique_lock<std::mutex>& lock);
    void Finish(const std::vector<TFigureRow>& rows);

    TSessionPool& FPool;
    const std::shared_ptr<TSessionPool::TJobs> FPoolJobs; // where the job is listed while it may use FPool
    const TStatement FStatement;
    std::mutex FLock; // guards what follows while the threads run
    std::function<void()> FDone;
    std::condition_variable FEnded;                            // the job or one of its parts ended
    std::vector<std::unique_ptr<IDriverConnection>> FSessions; // by part
    size_t FPartsDone = 0;
    size_t FWorking = 0; // parts whose statements run on their sessions
    bool FStopped = false;
    bool FFailed = false;
    bool FFinished = false;
    bool FLeftPool = false; // the job's thread will not touch the pool again
    bool FGot = false;
    qint64 FCount = 0;
    std::vector<TColumnFigures> FFigures;
    std::thread FThread; // started once the job is listed with its pool
};
