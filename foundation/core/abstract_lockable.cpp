/*
 * Each of the four lock operations forwards to the owned reader/writer lock only while FThreadSafe
 * is set, so an object marked unshared takes no lock at all.
 */
#include "foundation/core/abstract_lockable.h"

TAbstractLockable::TAbstractLockable() : FSyncReaderWriter(std::make_unique<TMultiReadExclusiveWrite>()) {}

TAbstractLockable::~TAbstractLockable() = default;

void TAbstractLockable::BeginRead() {
    if (FThreadSafe)
        FSyncReaderWriter->BeginRead();
}

void TAbstractLockable::EndRead() {
    if (FThreadSafe)
        FSyncReaderWriter->EndRead();
}

void TAbstractLockable::BeginWrite() {
    if (FThreadSafe)
        FSyncReaderWriter->BeginWrite();
}

void TAbstractLockable::EndWrite() {
    if (FThreadSafe)
        FSyncReaderWriter->EndWrite();
}
