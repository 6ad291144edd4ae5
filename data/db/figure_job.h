#pragma once

#include "data/db/dataset.h"
#include "data/db/db_driver.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An aggregate over a query's rows worked out on a session of its own on a thread of its own, so that the
// query's own session goes on reading rows meanwhile. The session is opened by the thread and closed when
// the aggregate ends; a stop cancels the statement running on it.
class TFigureJob {
public:
    struct TStatement {
        QString Sql;
        std::vector<TParamValue> Params;
        TTxOptions Options;
        std::vector<unsigned> Kinds; // of the columns after the count, as CombineFigureRows takes them
    };
    // done runs on the job's thread once the figures are there, the job failed or it was stopped.
    TFigureJob(const IDriverConnection& origin, TStatement statement, std::function<void()> done);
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

    const IDriverConnection& FOrigin;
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
