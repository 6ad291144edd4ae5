#pragma once

#include "data/db/db_driver.h"
#include "data/db/db_session.h"
#include "platform/component.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// What the open cursor of a transaction's user wrote: nothing, perhaps (its statement may write: the
// session's counters tell), or surely.
enum class TCursorWrites { cwNone, cwMaybe, cwYes };
// Which open cursors are read to their end before something reaches their transaction: those that wrote,
// or also those that may write later.
enum class TCursorsFinished { Written, MayWrite };

// Something that runs inside a transaction and must hear when it ends: a query with an open cursor reads
// its remaining rows before a hard commit or rollback closes it; a query whose cached updates were written
// makes them pending again when they are rolled back. A query whose open cursor writes is read to its end
// (and so ends its own use of the transaction) before anything else reaches a transaction a command started.
class ITransactionUser {
public:
    virtual ~ITransactionUser() = default;
    virtual void TransactionEnding(bool retaining) = 0;
    virtual void TransactionEnded(bool committed) = 0;
    virtual TCursorWrites CursorWrites() const { return TCursorWrites::cwNone; }
    // Whether a cursor seen writing nothing yet may write with its later rows (asked where CursorWrites
    // says cwMaybe).
    virtual bool CursorMayWriteLater() { return false; }
    // Reads the writing cursor to its end, which commits its rows; raises, naming the user, where they are
    // not all stored.
    virtual void FinishCursorWrites() {}
};

// What a command does inside a transaction: reads (cursors, catalogue questions) or writes.
enum class TTxUse { Read, Write };

// A transaction of one connection. Commands that run while it is not active start it themselves and end
// it when they are done: a write is committed as soon as it succeeded and rolled back when it failed
// (retaining, while cursors still read in the transaction), so nothing is left half written and nothing
// written waits for a cursor; the last reader ends it. StartTransaction makes it the caller's to commit or
// roll back (what commands wrote in it is committed first). A cursor that writes is a unit of work of its
// own: before another statement, StartTransaction, a commit, a rollback or the session's close reaches a
// transaction a command started, such a cursor is read to its end and its rows committed, so that the
// caller's rollback takes only the caller's work. It knows its connection only as a session (a TConnection
// passes for one).
class TTransaction : public TComponent, private ISessionUser {
public:
    explicit TTransaction(IDbSession* connection, TComponent* owner = nullptr);
    ~TTransaction() override;

    TConnection* Connection() const { return FSession ? FSession->Connection() : nullptr; }
    // Set before StartTransaction; by default the driver's isolation, record versions and no wait.
    TTxOptions Options;
    // Options from parameter lines ("read_committed", "rec_version", "nowait", "wait", "concurrency",
    // "consistency", "read", "write", "lock_timeout=N"); raises on an unknown line.
    void SetParams(const QStringList& lines);

    void StartTransaction();
    void Commit();
    void CommitRetaining();
    void Rollback();
    void RollbackRetaining();
    bool Active() const;
    // Active and the caller's (StartTransaction), not only started by a command for itself.
    bool InTransaction() const { return Active() && !FImplicit; }
    // Active because a command started it for itself (it ends with that command), not by StartTransaction.
    bool Implicit() const { return FImplicit && Active(); }

    // Used by commands: makes sure the transaction runs, starting it implicitly when it does not.
    void BeginUse(TTxUse use);
    // Ends one use of an implicitly started transaction as described above; a commit that fails is rolled
    // back before its error goes on.
    void EndUse(TTxUse use, bool success);
    // Runs work within one use: ended as a success when work returns, as a failure when it throws.
    template <class F> auto InUse(TTxUse use, F&& work) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            InUse(use, [&] {
                work();
                return true;
            });
        } else {
            BeginUse(use);
            auto result = [&] {
                try {
                    return work();
                } catch (...) {
                    EndUse(use, false);
                    throw;
                }
            }();
            EndUse(use, true);
            return result;
        }
    }
    // Whether the transaction holds work that is not the one write now running (it was started by the
    // caller, or other writes share it): a failed write must then undo only itself. Rows statements that
    // may write wrote earlier in a transaction a command started were committed as the write began.
    bool HoldsOtherWork() const { return Active() && (!FImplicit || FWriters > 1); }
    // Used by commands just before a statement runs: one that writes marks the transaction as holding a
    // write; where one may write, the session is asked later whether something did.
    void StatementRuns(TStatementWrites writes);
    // Whether a write not yet committed may be in the transaction: a write use, a statement that writes,
    // or rows the session wrote since a statement that may write first ran (or cannot tell).
    bool HoldsWrite();
    // Whether a statement of another session sees what one of this transaction sees: it reads committed
    // rows (not a snapshot of its own) and holds no write that is not committed yet.
    bool SeesOnlyCommitted();
    // Whether the session counted rows written in the transaction, not yet committed, since a statement
    // that may write first ran; false where it cannot count them.
    bool CountedWrites();
    // Commits (retaining) the rows the session counted as written by statements that may write, in a
    // transaction a command started where no write use runs: such rows are a write from the moment they
    // are counted, and nothing another use does later rolls them back. Raises when the commit fails (it
    // is rolled back then). Nothing in a transaction the caller started. Tells whether rows were counted
    // there.
    bool KeepCountedWrites();
    // Told by a cursor that may write as it reads rows: the session's counters may have moved since.
    void CursorReads() { ++FCursorReads; }
    // In a transaction a command started, reads every open cursor that wrote (or may have, where the
    // session counted rows) to its end, committing its rows. At the transaction's ends (the caller's
    // StartTransaction, commit or rollback, the session's close) also every cursor that may still write
    // (it calls stored routines), which would otherwise write into what the caller ends. Raises the first
    // failure once every such cursor was tried.
    void FinishWritingCursors(TCursorsFinished which = TCursorsFinished::Written);
    // A cursor of a statement that may write, as it closes: where it (or another such statement) wrote
    // rows in a transaction a command started, those rows become a write use of the caller's, ended with
    // EndUse(TTxUse::Write), so that they are committed as a statement known to write is. False (nothing
    // to end) in a transaction the caller started, or where nothing was written.
    bool BeginUseIfWrote();
    IDriverTransaction* Handle();

    void AddUser(ITransactionUser* user);
    void RemoveUser(ITransactionUser* user);

private:
    // The caller's end: writing cursors are finished first, then the transaction, if still active, ends.
    void EndForCaller(bool commit, bool retaining);
    void End(bool commit, bool retaining);
    void EndImplicit(bool commit, bool retaining);
    void SessionClosing() override;
    void SessionGone() override { FSession = nullptr; }

    IDbSession* FSession;
    std::unique_ptr<IDriverTransaction> FHandle;
    bool FImplicit = false;
    bool FEnding = false;
    bool FFinishingCursors = false;
    bool FWrote = false; // a write began since the transaction started or was last committed / rolled back
    // The session's rows written when a statement that may write first ran since then.
    std::optional<quint64> FWritesBefore;
    // Reads of cursors that may write, all told, and their number when the counters last showed nothing
    // written: the counters are asked again only after more reads.
    quint64 FCursorReads = 0;
    quint64 FCursorReadsSeen = ~quint64(0);
    TTxIsolation FIsolation = TTxIsolation::xiUnspecified; // as started
    int FReaders = 0;
    int FWriters = 0;
    std::vector<ITransactionUser*> FUsers;
};
