#pragma once

#include "platform/multi_read_lock.h"

#include <memory>

// The four operations of a shared object's lock.
class ILockable {
public:
    virtual ~ILockable() = default;
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    virtual void BeginWrite() = 0;
    virtual void EndWrite() = 0;
};

// Base of the installer's shared, reference-counted objects (hold them in std::shared_ptr): a
// multi-reader/exclusive-writer lock that can be switched off.
class TAbstractLockable : public ILockable, public std::enable_shared_from_this<TAbstractLockable> {
public:
    TAbstractLockable();
    ~TAbstractLockable() override;

    TAbstractLockable(const TAbstractLockable&) = delete;
    TAbstractLockable& operator=(const TAbstractLockable&) = delete;

    bool FThreadSafe = true;
    TMultiReadExclusiveWrite& SyncReaderWriter() { return *FSyncReaderWriter; }

    void BeginRead() override;
    void EndRead() override;
    void BeginWrite() override;
    void EndWrite() override;

private:
    std::unique_ptr<TMultiReadExclusiveWrite> FSyncReaderWriter;
};

// Scoped read and write sections, so that every Begin has its End on every path.
class TReadLock {
public:
    explicit TReadLock(ILockable& l) : FLock(l) { FLock.BeginRead(); }
    ~TReadLock() { FLock.EndRead(); }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;

private:
    ILockable& FLock;
};

class TWriteLock {
public:
    explicit TWriteLock(ILockable& l) : FLock(l) { FLock.BeginWrite(); }
    ~TWriteLock() { FLock.EndWrite(); }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;

private:
    ILockable& FLock;
};
