/*
 * Implements the reader-preferring lock with one mutex and one condition variable: readers wait
 * only for a writer to leave, writers also wait for the reader count to reach zero, and every
 * leaving side wakes all waiters.
 */
#include "platform/multi_read_lock.h"

void TMultiReadExclusiveWrite::BeginRead() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FWriting; });
    ++FReaders;
}

void TMultiReadExclusiveWrite::EndRead() {
    std::lock_guard lock(FMutex);
    if (--FReaders == 0)
        FChanged.notify_all();
}

void TMultiReadExclusiveWrite::BeginWrite() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FWriting && FReaders == 0; });
    FWriting = true;
}

void TMultiReadExclusiveWrite::EndWrite() {
    std::lock_guard lock(FMutex);
    FWriting = false;
    FChanged.notify_all();
}
