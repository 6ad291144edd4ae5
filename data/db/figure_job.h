#pragma once

#include "data/db/dataset.h"
#include "data/db/db_driver.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TSessionPool;

// An aggregate over a query's rows worked out on a session of its own on a thread of its own, so that the
// query's own session goes on reading rows meanwhile. The session comes from the connection's pool (opened
// by the job's thread when none is idle) and goes back to it when the aggregate went well; a stop cancels
// the statement running on it. The pool outlives the job: its query closes, and stops the job through its
// footer, before the connection closes the pool.
class TFigureJob {
public:
    struct TStatement {
        QString Sql;
        std::vector<TParamValue> Params;
        TTxOptions Options;
        std::vector<unsigned> Kinds; // of the columns after the count, as CombineFigureRows takes them
    };
    // done runs on the job's thread once the figures are there, the job failed or it was stopped.
    TFigureJob(TSessionPool& pool, TStatement statement, std::function<void()> done);
    // Stops the job and waits for its thread.
    ~TFigureJob();
    TFigureJob(const TFigureJob&) = delete;
    TFigureJob& operator=(const TFigureJob&) = delete;

    void Stop();
    // Waits for the end: true with the figures, false when the job failed or was stopped.
    bool Wait(qint64& count, std::vector<TColumnFigures>& figures);

private:
    void Run();
    void Work(IDriverConnection& session);

    TSessionPool& FPool;
    const TStatement FStatement;
    const std::function<void()> FDone;
    std::mutex FLock; // guards what follows while the thread runs
    std::condition_variable FEnded;
    std::unique_ptr<IDriverConnection> FSession;
    bool FStopped = false;
    bool FFinished = false;
    bool FGot = false;
    qint64 FCount = 0;
    std::vector<TColumnFigures> FFigures;
    std::thread FThread; // last: starts once the rest is made
};
