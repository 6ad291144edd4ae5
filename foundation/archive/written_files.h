#pragma once

#include "platform/file_descriptor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Brings the files an unpack writes to the disk, and no other process's data: each file's writeback
// starts as soon as its bytes are written, on a worker of its own so that the unpack goes on meanwhile,
// and the worker waits for it a few hundred files later, when it is long done, before closing the file.
// Finish waits for the rest and syncs the last file, which also records on the disk what a journalling
// file system keeps about the others (their sizes); the caller syncs the folders for their names.
class TWrittenFiles {
public:
    TWrittenFiles();
    // Ends the worker at once; files not synced yet are closed as they are (a failed unpack's).
    ~TWrittenFiles();
    TWrittenFiles(const TWrittenFiles&) = delete;
    TWrittenFiles& operator=(const TWrittenFiles&) = delete;

    // A file whose bytes are all written; it is closed once they are on the disk.
    void Add(TFileDescriptor AFile);
    // Waits until every file added is on the disk; false with errno set when the system reported an
    // error for any of them.
    bool Finish();

private:
    void Work();
    // The oldest file held: waits for its writeback and closes it.
    void Settle(std::deque<TFileDescriptor>& AHeld);
    void NoteError(int AError);

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TFileDescriptor> FQueue; // written, writeback not started yet
    bool FClosing = false;
    bool FAbandoned = false;
    bool FDrained = false;
    int FError = 0;
    TFileDescriptor FLast; // the last file, kept for the final sync
    std::thread FWorker;
};
