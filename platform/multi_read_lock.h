#pragma once

#include <condition_variable>
#include <mutex>

// A multi-reader/exclusive-writer lock that prefers readers: a reader enters whenever no writer is
// inside, so a waiting writer waits while readers keep coming. Not re-entrant for writers.
class TMultiReadExclusiveWrite {
public:
    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FReaders = 0;
    bool FWriting = false;
};
