// Cached updates: the pending changes, writing them (ApplyUpdates), forgetting and reverting them.

#include "data/db/dataset.h"
#include "data/db/dataset_internal.h"

#include <algorithm>

// Keeps a dataset's cached changes: each row carries a status, a change sequence, an Applied flag
// and, once changed, its Original values, while deleted rows wait in a separate list. ApplyUpdates
// walks the pending changes in ChangeSeq order, hands each one to InternalApplyUpdate, and lets
// OnUpdateError retry, accept, fail or abort a row that throws. CommitUpdates then forgets the
// changes that were written, while CancelUpdates, RevertRecord and Reconcile put rows back through
// RevertChange. Error handlers see the row in question through TRecordScope, which swaps
// FReadRecord for the length of the call.
void TDataSet::SetCachedUpdates(bool value) {
    if (value == FCachedUpdates)
        return;
    if (!value && UpdatesPending())
        RefuseWhileUpdatesPending(QStringLiteral("önce "));
    FCachedUpdates = value;
}

// The message joins NameForMessages() with the caller's prefix `when`; this method always throws
// and never returns.
void TDataSet::RefuseWhileUpdatesPending(const QString& when) const {
    throw EDatabaseError(QStringLiteral("%1: %2bekleyen değişiklikleri kaydediniz veya iptal ediniz")
                             .arg(NameForMessages(), when));
}

// True if any change is left, whether a deleted row, a changed hidden row or a changed visible
// row; it does not look at Applied, so written but uncommitted changes still count.
bool TDataSet::UpdatesPending() const {
    if (!FStore.Deleted().empty())
        return true;
    for (const THiddenRow& h : FStore.Hidden())
        if (h.Record->Status != TUpdateStatus::usUnmodified)
            return true;
    for (int i = 0; i < FStore.Count(); ++i)
        if (FStore.At(i)->Status != TUpdateStatus::usUnmodified)
            return true;
    return false;
}

// Scopes nest: each one saves the previous FReadRecord and restores it on destruction, and
// FReadScopes counts how many are open.
TDataSet::TRecordScope::TRecordScope(TDataSet& dataSet, const TRecord* record)
    : FDataSet(dataSet), FSaved(dataSet.FReadRecord) {
    FDataSet.FReadRecord = record;
    ++FDataSet.FReadScopes;
}

TDataSet::TRecordScope::~TRecordScope() {
    FDataSet.FReadRecord = FSaved;
    --FDataSet.FReadScopes;
}

// Looks in the rows first, then in the deleted list; returns null when the id is in neither.
TRecord* TDataSet::FindChange(uint64_t id) const {
    for (TRecord* r : FStore.Rows())
        if (r->Id == id)
            return r;
    for (TRecord* r : FStore.Deleted())
        if (r->Id == id)
            return r;
    return nullptr;
}

// Leaves out rows already written and the row being inserted at the cursor, which has not been
// posted yet.
std::vector<TRecord*> TDataSet::PendingChanges() const {
    std::vector<TRecord*> result;
    for (TRecord* r : FStore.Rows())
        if (r->Status != TUpdateStatus::usUnmodified && !r->Applied &&
            !(FInserting && r == FStore.At(FCurrent)))
            result.push_back(r);
    for (TRecord* r : FStore.Deleted())
        if (!r->Applied)
            result.push_back(r);
    // Ascending ChangeSeq, so the backend receives changes in the order they were made.
    std::sort(result.begin(), result.end(),
              [](const TRecord* a, const TRecord* b) { return a->ChangeSeq < b->ChangeSeq; });
    return result;
}

// When the backend sent values back, the row is rebuilt with them merged in. For example, values
// {a, b, c} with Returned {invalid, 42} become {a, 42, c}. A deleted row, or a reply with no valid
// value, only gets the Applied flag.
void TDataSet::MarkApplied(TRecord* record, const TUpdateRow& row) {
    record->Applied = 1;
    bool returned = false;
    for (const QVariant& v : row.Returned)
        returned = returned || v.isValid();
    if (!returned || record->Status == TUpdateStatus::usDeleted)
        return;
    const int pos = FStore.IndexOf(record->Id, record->PosHint);
    if (pos < 0)
        return;
    std::vector<QVariant> values = RowValues(record);
    for (size_t c = 0; c < row.Returned.size() && c < values.size(); ++c)
        if (row.Returned[c].isValid())
            values[c] = row.Returned[c];
    TRecordBuilder builder(FStore.Layout());
    for (size_t c = 0; c < values.size(); ++c)
        builder.SetRaw(static_cast<int>(c), values[c]);
    // The rebuilt row takes over status, sequence and the Original pointer, so Original is cleared
    // on the old record before that record is freed.
    TRecord* rebuilt = builder.Build(record->Id);
    rebuilt->Status = record->Status;
    rebuilt->ChangeSeq = record->ChangeSeq;
    rebuilt->Applied = 1;
    rebuilt->Original = record->Original;
    record->Original = nullptr;
    FreeRecord(FStore.Replace(pos, rebuilt));
    ++FDataGen;
}

int TDataSet::ApplyUpdates(int maxErrors) {
    CheckActive();
    CheckBrowseMode();
    // maxErrors below zero means no limit, and 0 stops after the first error. The return value
    // counts failed and aborted rows.
    const TAllRowsShown allRows(*this);
    BeforeApplyUpdates(this);
    FApplyErrors.clear();
    int errors = 0;
    bool aborted = false;
    StartApplyUpdates();
    try {
        for (TRecord* record : PendingChanges()) {
            const TUpdateKind kind = record->Status == TUpdateStatus::usInserted  ? TUpdateKind::ukInsert
                                     : record->Status == TUpdateStatus::usDeleted ? TUpdateKind::ukDelete
                                                                                  : TUpdateKind::ukModify;
            TUpdateRow row;
            if (kind != TUpdateKind::ukDelete)
                row.NewValues = RowValues(record);
            // An insert sends no old values. A change without an Original sends the row's current
            // values as its old values.
            if (kind != TUpdateKind::ukInsert)
                row.OldValues = RowValues(record->Original ? record->Original : record);
            // IndexOf gives -1 for a row it can't find, which is clamped to 0 so the unsigned hint
            // stays valid.
            record->PosHint = static_cast<uint32_t>(std::max(0, FStore.IndexOf(record->Id, record->PosHint)));
            for (;;) {
                try {
                    InternalApplyUpdate(kind, row);
                    MarkApplied(record, row);
                } catch (EDatabaseError& e) {
                    TUpdateAction action = TUpdateAction::uaFail;
                    {
                        const TRecordScope scope(*this, record); // the handler sees the failing row
                        OnUpdateError(this, e, kind, action);
                    }
                    // Retry builds no new row and sends the same old and new values again.
                    if (action == TUpdateAction::uaRetry)
                        continue;
                    // uaApplied marks the row as written without recording an error. Any action
                    // other than retry, applied, fail or abort leaves the row pending with no
                    // error counted.
                    if (action == TUpdateAction::uaApplied)
                        record->Applied = 1;
                    if (action == TUpdateAction::uaAbort)
                        aborted = true;
                    // An abort counts too: the caller must not read a stopped apply as a clean one.
                    if (action == TUpdateAction::uaFail || action == TUpdateAction::uaAbort) {
                        ++errors;
                        FApplyErrors.push_back({record->Id, kind, e.Message()});
                    }
                }
                break;
            }
            // With maxErrors 2, the loop stops once the third error is counted.
            if (aborted || (maxErrors >= 0 && errors > maxErrors))
                break;
        }
    } catch (...) {
        FinishApplyUpdates(false);
        throw;
    }
    FinishApplyUpdates(errors == 0 && !aborted);
    DataEvent(TDataEvent::deDataSetChange);
    AfterApplyUpdates(this);
    return errors;
}

// Clears every Applied flag, so written changes become pending again and a later ApplyUpdates
// sends them again.
void TDataSet::UndoAppliedUpdates() {
    for (TRecord* r : FStore.Rows())
        r->Applied = 0;
    for (const THiddenRow& h : FStore.Hidden())
        h.Record->Applied = 0;
    for (TRecord* r : FStore.Deleted())
        r->Applied = 0;
}

// A change that was not written (it failed, or ApplyUpdates stopped before it) stays pending, with its
// error, for the next ApplyUpdates.
void TDataSet::CommitUpdates() {
    CheckActive();
    const TAllRowsShown allRows(*this);
    // Rows that are unchanged or written are reset to unmodified, and their Original copy is
    // freed.
    for (TRecord* r : FStore.Rows()) {
        if (r->Status != TUpdateStatus::usUnmodified && !r->Applied)
            continue;
        FreeRecord(r->Original);
        r->Original = nullptr;
        r->Status = TUpdateStatus::usUnmodified;
        r->Applied = 0;
        r->ChangeSeq = 0;
    }
    auto& deleted = FStore.Deleted();
    // stable_partition moves the written deletions to the tail, which is then freed and cut off.
    // Unwritten deletions keep their order.
    const auto written =
        std::stable_partition(deleted.begin(), deleted.end(), [](const TRecord* r) { return !r->Applied; });
    std::for_each(written, deleted.end(), FreeRecord);
    deleted.erase(written, deleted.end());
    // An error is kept only while its change is still pending.
    std::erase_if(FApplyErrors, [this](const TApplyError& error) {
        const TRecord* change = FindChange(error.Id);
        return !change || change->Status == TUpdateStatus::usUnmodified;
    });
}

// A deleted row goes back at its PosHint, clamped to the current count. If it has an Original,
// that Original is restored and the deleted copy is freed.
void TDataSet::RevertChange(TRecord* record) {
    if (record->Status == TUpdateStatus::usDeleted) {
        auto& deleted = FStore.Deleted();
        deleted.erase(std::remove(deleted.begin(), deleted.end(), record), deleted.end());
        TRecord* restored = record->Original ? record->Original : record;
        if (restored != record) {
            record->Original = nullptr;
            FreeRecord(record);
        }
        restored->Status = TUpdateStatus::usUnmodified;
        restored->Applied = 0;
        FStore.Insert(std::min<int>(static_cast<int>(restored->PosHint), FStore.Count()), restored);
        return;
    }
    const int pos = FStore.IndexOf(record->Id, record->PosHint);
    if (pos < 0)
        return;
    // Reverting an insert removes the row and frees it.
    if (record->Status == TUpdateStatus::usInserted) {
        FreeRecord(FStore.Take(pos));
        return;
    }
    // For a modified row, the saved Original takes the row's place and the edited record is freed.
    TRecord* original = record->Original;
    record->Original = nullptr;
    original->Status = TUpdateStatus::usUnmodified;
    original->Applied = 0;
    original->PosHint = static_cast<uint32_t>(pos);
    FreeRecord(FStore.Replace(pos, original));
}

void TDataSet::CancelUpdates() {
    CheckActive();
    if (IsEditing(FState))
        Cancel();
    const TAllRowsShown allRows(*this);
    const TBookmark mark = GetBookmark();
    // PendingChanges leaves out written rows, so they are added here. This means a written but
    // uncommitted change is reverted too.
    std::vector<TRecord*> changes = PendingChanges();
    for (TRecord* r : FStore.Rows())
        if (r->Applied)
            changes.push_back(r);
    for (TRecord* r : FStore.Deleted())
        if (r->Applied)
            changes.push_back(r);
    // Newest first, so that a deleted row goes back where it was before later changes moved others.
    std::sort(changes.begin(), changes.end(),
              [](const TRecord* a, const TRecord* b) { return a->ChangeSeq > b->ChangeSeq; });
    for (TRecord* r : changes)
        RevertChange(r);
    FApplyErrors.clear();
    SortRows();
    // If the bookmarked row is gone, FCurrent is clamped instead, so position 5 with 3 rows
    // becomes 2, and an empty store gives -1 and sets both Bof and Eof.
    const int pos = mark.IsEmpty() ? -1 : FStore.IndexOf(mark.Id, mark.Hint);
    FCurrent = pos >= 0 ? pos : std::min(std::max(FCurrent, 0), FStore.Count() - 1);
    FBof = FEof = FCurrent < 0;
    ++FDataGen;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::RevertRecord() {
    CheckActive();
    if (IsEditing(FState))
        Cancel();
    if (FCurrent < 0)
        return;
    TRecord* r = FStore.At(FCurrent);
    if (r->Status != TUpdateStatus::usUnmodified)
        RevertChange(r);
    // Reverting an insert at the last position shrinks the store, so the cursor moves back one.
    if (FCurrent >= FStore.Count())
        FCurrent = FStore.Count() - 1;
    ++FDataGen;
    DataEvent(TDataEvent::deDataSetChange);
}

TUpdateStatus TDataSet::UpdateStatus() const {
    // A row being inserted is not yet in the store, so its status comes from FInserting.
    if (FInserting)
        return TUpdateStatus::usInserted;
    return FCurrent >= 0 && FCurrent < FStore.Count() ? FStore.At(FCurrent)->Status
                                                      : TUpdateStatus::usUnmodified;
}

bool TDataSet::Reconcile() {
    const TAllRowsShown allRows(*this);
    std::vector<TApplyError> remaining;
    bool abort = false;
    // Once a handler returns raAbort, that error and all later ones are kept without calling the
    // handler again.
    for (const TApplyError& error : FApplyErrors) {
        if (abort) {
            remaining.push_back(error);
            continue;
        }
        TReconcileAction action = TReconcileAction::raSkip;
        EDatabaseError e(error.Message);
        TRecord* found = FindChange(error.Id);
        {
            // found may be null when the change is already gone, and the handler then sees no row.
            const TRecordScope scope(*this, found);
            OnReconcileError(this, e, error.Kind, action);
        }
        if (action == TReconcileAction::raCancel) {
            // The row is looked up again because the handler may have changed the store.
            found = FindChange(error.Id);
            if (found)
                RevertChange(found);
        } else {
            remaining.push_back(error);
            abort = action == TReconcileAction::raAbort;
        }
    }
    FApplyErrors = std::move(remaining);
    if (FCurrent >= FStore.Count())
        FCurrent = FStore.Count() - 1;
    DataEvent(TDataEvent::deDataSetChange);
    // True only when every error was resolved by cancelling its change.
    return FApplyErrors.empty();
}
