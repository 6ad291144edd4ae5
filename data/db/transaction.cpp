/*
 * Runs one connection's transaction, started either by the caller or implicitly by commands
 * through BeginUse and EndUse. Uses are counted as readers and writers: an implicit transaction
 * commits a successful write and rolls back a failed one as soon as the last writer ends,
 * retaining while readers remain, and ends when the last use ends. Whether a write may be held is
 * tracked in FWrote, set by write uses and writing statements, and through FWritesBefore, the
 * session's written-rows counter when a statement that may write first ran, compared later.
 * Registered users hear TransactionEnding before the driver commit or rollback and
 * TransactionEnded after, and cursors that wrote are read to their end through
 * FinishWritingCursors first; FEnding and FFinishingCursors stop these steps from starting again
 * while users are told.
 */
#include "data/db/transaction.h"

#include "data/db/db_error.h"

#include <algorithm>

// Registers with the session so SessionClosing and SessionGone reach it; a null session is
// allowed, but StartTransaction then raises.
TTransaction::TTransaction(IDbSession* connection, TComponent* owner)
    : TComponent(owner), FSession(connection) {
    if (FSession)
        FSession->AddSessionUser(this, TSessionUserKind::Transaction);
}

// An active transaction is rolled back, hard, with any error swallowed since a destructor must not
// raise; then the session forgets it.
TTransaction::~TTransaction() {
    if (Active()) {
        try {
            End(false, false);
        } catch (...) {
        }
    }
    if (FSession)
        FSession->RemoveSessionUser(this);
}

// Works on a copy of Options and assigns it only when every line was understood, so an unknown
// line leaves Options as they were. Lines are trimmed and lower-cased, blank ones skipped, and a
// later line overrides an earlier one: "wait" then "nowait" leaves Wait false.
void TTransaction::SetParams(const QStringList& lines) {
    TTxOptions options = Options;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed().toLower();
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("read_committed"))
            options.Isolation = TTxIsolation::xiReadCommitted;
        else if (line == QLatin1String("concurrency"))
            options.Isolation = TTxIsolation::xiSnapshot;
        else if (line == QLatin1String("consistency"))
            options.Isolation = TTxIsolation::xiSerializable;
        else if (line == QLatin1String("rec_version"))
            options.RecVersion = true;
        else if (line == QLatin1String("no_rec_version"))
            options.RecVersion = false;
        else if (line == QLatin1String("nowait"))
            options.Wait = false;
        else if (line == QLatin1String("wait"))
            options.Wait = true;
        else if (line == QLatin1String("read"))
            options.ReadOnly = true;
        else if (line == QLatin1String("write"))
            options.ReadOnly = false;
        else if (line.startsWith(QLatin1String("lock_timeout")))
            options.LockTimeout = line.section(QLatin1Char('='), 1).trimmed().toInt();
        else
            throw EDatabaseError(QStringLiteral("Unknown transaction parameter \"%1\"").arg(raw.trimmed()));
    }
    Options = options;
}

bool TTransaction::Active() const {
    // Active only with a driver handle that reports itself active.
    return FHandle && FHandle->Active();
}

IDriverTransaction* TTransaction::Handle() {
    if (!Active())
        throw EDatabaseError(QStringLiteral("The transaction is not active"));
    return FHandle.get();
}

// Raises without a session or when the caller already started it; an implicit one is taken over
// rather than started again.
void TTransaction::StartTransaction() {
    if (!FSession)
        throw EDatabaseError(QStringLiteral("The transaction has no connection"));
    if (Active() && !FImplicit)
        throw EDatabaseError(QStringLiteral("The transaction is already active"));
    // Writing cursors, and those that may write later, are read to their end before the caller
    // owns the transaction.
    FinishWritingCursors(TCursorsFinished::MayWrite);
    if (Active()) {
        // An implicitly started transaction becomes the caller's, without what was written in it: that is
        // committed first, so that the caller's rollback takes only the caller's work.
        if (FWriters > 0 || CountedWrites())
            EndImplicit(true, true);
        // From here on the transaction is the caller's to end; EndUse no longer ends it.
        FImplicit = false;
        return;
    }
    // The session's thread is checked before the driver is touched.
    FSession->CheckThread();
    IDriverConnection& driver = FSession->Driver(); // connects first when needed
    // The handle is created once and reused by later starts.
    if (!FHandle)
        FHandle = driver.CreateTransaction();
    FHandle->Start(Options);
    FImplicit = false;
    FWrote = false;
    FWritesBefore.reset();
    // The isolation as started is kept for SeesOnlyCommitted, so later changes to Options do not
    // count until the next start.
    FIsolation = Options.Isolation;
}

void TTransaction::StatementRuns(TStatementWrites writes) {
    // Nothing to do once a write is known, or while no transaction runs.
    if (writes == TStatementWrites::swNo || FWrote || !Active())
        return;
    if (writes == TStatementWrites::swYes) {
        FWrote = true;
    } else if (!FWritesBefore) {
        FWritesBefore = FSession->Driver().RowsWritten();
        FWrote = !FWritesBefore; // the session cannot tell: taken as a write
    }
}

// The counter is read again and compared with the snapshot; a counter that can no longer be read
// counts as a write. A write found is kept in FWrote.
bool TTransaction::HoldsWrite() {
    if (!Active())
        return false;
    if (!FWrote && FWritesBefore) {
        const std::optional<quint64> now = FSession->Driver().RowsWritten();
        FWrote = !now || *now != *FWritesBefore;
    }
    return FWrote;
}

// Unlike HoldsWrite, it does not mark FWrote; false without a snapshot or when the counter cannot
// be read.
bool TTransaction::CountedWrites() {
    if (!Active() || !FWritesBefore)
        return false;
    const std::optional<quint64> now = FSession->Driver().RowsWritten();
    return now && *now != *FWritesBefore;
}

// Only for an implicit transaction that is not ending. Where no rows were counted, the number of
// cursor reads is recorded so FinishWritingCursors does not ask the counters again before more
// reads.
bool TTransaction::KeepCountedWrites() {
    if (!Implicit() || FEnding)
        return false;
    const quint64 reads = FCursorReads;
    if (!CountedWrites()) {
        FCursorReadsSeen = reads;
        return false;
    }
    // With a write use running, its own end commits the rows, so nothing is committed here but
    // true is still returned.
    if (FWriters == 0)
        EndImplicit(true, true);
    return true;
}

// Only in an implicit transaction, and not while it ends or while cursors are already being
// finished.
void TTransaction::FinishWritingCursors(TCursorsFinished which) {
    if (!Implicit() || FEnding || FFinishingCursors)
        return;
    std::vector<ITransactionUser*> writing;
    std::optional<bool> counted; // asked once, and only where a cursor may have written
    // A copy, since asking or finishing a cursor can add or remove users.
    const std::vector<ITransactionUser*> users = FUsers; // asking a cursor runs a catalogue question
    for (ITransactionUser* u : users) {
        const TCursorWrites writes = u->CursorWrites();
        if (writes == TCursorWrites::cwMaybe && !counted)
            counted = FCursorReads != FCursorReadsSeen && CountedWrites();
        if (writes == TCursorWrites::cwYes || (writes == TCursorWrites::cwMaybe && *counted) ||
            (writes == TCursorWrites::cwMaybe && which == TCursorsFinished::MayWrite &&
             u->CursorMayWriteLater()))
            writing.push_back(u);
    }
    // Recorded only after an answer of nothing written, or when no question was needed.
    if (counted == false)
        FCursorReadsSeen = FCursorReads;
    if (writing.empty())
        return;
    // The guard clears the flag again on every way out, a raised error included.
    FFinishingCursors = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FFinishingCursors};
    std::exception_ptr error;
    // A user removed while an earlier one was finished is skipped; errors are held so every
    // remaining cursor is still tried.
    for (ITransactionUser* u : writing)
        if (std::find(FUsers.begin(), FUsers.end(), u) != FUsers.end())
            HoldError(error, [u] { u->FinishCursorWrites(); });
    if (error)
        std::rethrow_exception(error);
}

// Counted rows become a write use: FWrote is set and a writer added, which the caller ends with
// EndUse(TTxUse::Write).
bool TTransaction::BeginUseIfWrote() {
    if (!Implicit() || FEnding || !CountedWrites())
        return false;
    FWrote = true;
    ++FWriters;
    return true;
}

// An active snapshot transaction without writes gives false; an inactive one whose Options ask for
// read committed gives true; any held write gives false.
bool TTransaction::SeesOnlyCommitted() {
    if (HoldsWrite())
        return false;
    const TTxIsolation isolation = Active() ? FIsolation : Options.Isolation;
    return isolation == TTxIsolation::xiUnspecified || isolation == TTxIsolation::xiReadCommitted ||
           isolation == TTxIsolation::xiDirtyRead;
}

void TTransaction::End(bool commit, bool retaining) {
    // Ending an inactive transaction does nothing.
    if (!Active())
        return;
    FSession->CheckThread();
    FEnding = true; // uses that end while the users are told must not end the transaction again
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FEnding};
    // Copied because users may remove themselves while told.
    const std::vector<ITransactionUser*> users = FUsers;
    for (ITransactionUser* u : users)
        u->TransactionEnding(retaining);
    if (commit)
        retaining ? FHandle->CommitRetaining() : FHandle->Commit();
    else
        retaining ? FHandle->RollbackRetaining() : FHandle->Rollback();
    FWrote = false;
    if (FWritesBefore && retaining) {
        // A cursor that may write can still be open: what it writes from now on counts.
        FWritesBefore = FSession->Driver().RowsWritten();
        FWrote = !FWritesBefore;
    } else {
        FWritesBefore.reset();
    }
    // A retaining end keeps the implicit flag and the use counts, since the uses that caused it
    // are still running.
    if (!retaining) {
        FImplicit = false;
        FReaders = FWriters = 0;
    }
    // Copied again, since the list may have changed while ending.
    const std::vector<ITransactionUser*> after = FUsers;
    for (ITransactionUser* u : after)
        u->TransactionEnded(commit);
}

// Both steps run even when finishing cursors fails, so the transaction still ends; the held error
// is raised afterwards.
void TTransaction::EndForCaller(bool commit, bool retaining) {
    std::exception_ptr error;
    HoldError(error, [this] { FinishWritingCursors(TCursorsFinished::MayWrite); });
    HoldError(error, [&] { End(commit, retaining); });
    if (error)
        std::rethrow_exception(error);
}

void TTransaction::Commit() {
    EndForCaller(true, false);
}
void TTransaction::CommitRetaining() {
    EndForCaller(true, true);
}
void TTransaction::Rollback() {
    EndForCaller(false, false);
}
void TTransaction::RollbackRetaining() {
    EndForCaller(false, true);
}

// Writing cursors are finished first, so another statement does not run among their rows.
void TTransaction::BeginUse(TTxUse use) {
    FinishWritingCursors();
    if (!Active()) {
        StartTransaction();
        // Marked implicit only after StartTransaction, which clears the flag.
        FImplicit = true;
    } else if (use == TTxUse::Write && FWriters == 0) {
        KeepCountedWrites(); // a write that fails then takes nothing but itself
    }
    // A write use marks the transaction as holding a write at once; a read use leaves the mark as
    // it was.
    FWrote = FWrote || use == TTxUse::Write;
    ++(use == TTxUse::Write ? FWriters : FReaders);
}

// Counts never drop below zero. With one reader and one writer, a successful write ends in a
// retaining commit; the reader's later end then commits hard.
void TTransaction::EndUse(TTxUse use, bool success) {
    int& count = use == TTxUse::Write ? FWriters : FReaders;
    if (count > 0)
        --count;
    // A transaction the caller started, one already ending, or one no longer active is not ended
    // here.
    if (!FImplicit || FEnding || !Active())
        return;
    if (use == TTxUse::Write && FWriters == 0 && FReaders > 0) {
        // Cursors still read here: keep the write (or drop the failed one) without closing them.
        EndImplicit(success, true);
        if (FReaders > 0 || !Active())
            return; // a client that cannot keep cursors open read them to their end meanwhile
    }
    // Any use still running keeps the transaction open.
    if (FReaders > 0 || FWriters > 0)
        return;
    FImplicit = false;
    EndImplicit(success, false);
}

// A rollback is passed straight on; only a commit needs the fallback below.
void TTransaction::EndImplicit(bool commit, bool retaining) {
    if (!commit) {
        End(false, retaining);
        return;
    }
    try {
        End(true, retaining);
    } catch (...) {
        // A commit that failed (SQLite's "database is locked") leaves the transaction open with the write
        // in it and the file locked: roll it back, so that nothing stays and another try starts clean.
        try {
            End(false, retaining);
        } catch (...) {
        }
        // The commit's own error goes on, not that of the rollback.
        throw;
    }
}

void TTransaction::AddUser(ITransactionUser* user) {
    // Adding a user twice keeps one entry, so it hears each end once.
    if (std::find(FUsers.begin(), FUsers.end(), user) == FUsers.end())
        FUsers.push_back(user);
}

void TTransaction::RemoveUser(ITransactionUser* user) {
    FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), user), FUsers.end());
}

// The transaction is rolled back with errors swallowed and the handle dropped with the connection,
// so the next start creates a new one; the counts start again from zero.
void TTransaction::SessionClosing() {
    if (Active()) {
        try {
            End(false, false);
        } catch (...) {
        }
    }
    FHandle.reset();
    FImplicit = false;
    FReaders = FWriters = 0;
}
