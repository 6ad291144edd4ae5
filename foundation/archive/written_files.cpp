#include "foundation/archive/written_files.h"

#include <cerrno>
#include <fcntl.h>

namespace {

// Files whose writeback runs while newer ones are written; the oldest is waited for, long done by then.
constexpr std::size_t InFlight = 128;
// Files handed over and not started yet: the unpack waits for the worker beyond them, so that the open
// files stay few.
constexpr std::size_t Queued = 128;

} // namespace

TWrittenFiles::TWrittenFiles() : FWorker([this] { Work(); }) {}

TWrittenFiles::~TWrittenFiles() {
    {
        std::lock_guard lock(FLock);
        FClosing = FAbandoned = true;
    }
    FWake.notify_all();
    FWorker.join();
}

void TWrittenFiles::Add(TFileDescriptor AFile) {
    {
        std::unique_lock lock(FLock);
        FWake.wait(lock, [this] { return FQueue.size() < Queued || FDrained; });
        FQueue.push_back(std::move(AFile));
    }
    FWake.notify_all();
}

bool TWrittenFiles::Finish() {
    std::unique_lock lock(FLock);
    FClosing = true;
    FWake.notify_all();
    FWake.wait(lock, [this] { return FDrained; });
    // The last file's sync commits what the file system recorded for all of them.
    if (FLast.IsOpen() && ::fdatasync(FLast.Get()) != 0 && errno != EINVAL && FError == 0)
        FError = errno;
    FLast.Reset();
    errno = FError;
    return FError == 0;
}

void TWrittenFiles::Work() {
    std::deque<TFileDescriptor> held;
    for (;;) {
        std::deque<TFileDescriptor> batch;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FClosing || !FQueue.empty(); });
            if (FAbandoned) // a failed unpack: what it wrote is not kept
                return;
            if (FQueue.empty())
                break;
            batch.swap(FQueue);
        }
        FWake.notify_all(); // room in the queue
        for (TFileDescriptor& file : batch) {
            if (::sync_file_range(file.Get(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
                NoteError(errno);
            held.push_back(std::move(file));
            while (held.size() > InFlight)
                Settle(held);
        }
    }
    while (held.size() > 1)
        Settle(held);
    std::lock_guard lock(FLock);
    if (!held.empty())
        FLast = std::move(held.front());
    FDrained = true;
    FWake.notify_all();
}

void TWrittenFiles::Settle(std::deque<TFileDescriptor>& AHeld) {
    constexpr unsigned Wait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(AHeld.front().Get(), 0, 0, Wait) != 0)
        NoteError(errno);
    AHeld.pop_front();
}

void TWrittenFiles::NoteError(int AError) {
    std::lock_guard lock(FLock);
    if (FError == 0)
        FError = AError;
}
