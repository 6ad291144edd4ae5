// Editing the dataset's rows: Edit, Insert, Post, Cancel, Delete and Refresh; without cached updates
// every change is written at once through InternalApplyUpdate.

#include "data/db/dataset.h"
#include "data/db/dataset_internal.h"
#include "platform/exception.h"

#include <QScopeGuard>

using enum TDataSetState;

namespace {

// Gives the new row's fields the values in their order (calculated ones are passed over) and posts it.
void PostValues(TDataSet& dataSet, const QVariantList& values) {
    // The loop stops at the shorter list, so extra values are dropped and unmatched fields keep
    // what OnNewRecord or the blank row gave them. A calculated field still uses up its slot, so
    // values[i] always goes to fields[i] or nowhere.
    const TFields& fields = dataSet.Fields();
    for (int i = 0; i < values.size() && i < fields.Count(); ++i)
        if (!fields[i]->IsCalculated())
            fields[i]->SetValue(values[i]);
    dataSet.Post();
}

} // namespace

// Throws EDatabaseError when CanModify() refuses. Edit, Insert and Delete call it before their
// Before events, so a read-only dataset fires none of them.
void TDataSet::CheckCanModify(TUpdateKind kind) const {
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
}

// Sizes the buffer to the layout's column count. With a record it copies that row's raw values;
// with null, for a new row, every column starts as an invalid QVariant. Bumping FDataGen makes
// cached calculated values stale, since GetFieldRaw recalculates when FCalcGen differs.
void TDataSet::LoadEditBuffer(const TRecord* record) {
    const int n = FStore.Layout().ColumnCount();
    FEditBuffer.assign(static_cast<size_t>(n), QVariant());
    if (record)
        for (int c = 0; c < n; ++c)
            FEditBuffer[static_cast<size_t>(c)] = FStore.Layout().Raw(record, c);
    ++FDataGen;
}

// Needs the buffer to hold one value per layout column, as LoadEditBuffer leaves it. The record
// gets the given id, so a posted row keeps the id of the one it replaces.
TRecord* TDataSet::BuildFromBuffer(uint64_t id) const {
    TRecordBuilder builder(FStore.Layout());
    for (int c = 0; c < FStore.Layout().ColumnCount(); ++c)
        builder.SetRaw(c, FEditBuffer[static_cast<size_t>(c)]);
    return builder.Build(id);
}

// Calling Edit while already editing or inserting does nothing. On an empty dataset it becomes
// Insert, since there is no row to load.
void TDataSet::Edit() {
    if (IsEditing(FState))
        return;
    CheckActive();
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify(TUpdateKind::ukModify);
    DoBeforeEdit();
    // Edits touch only this copy of the current row until InternalPost builds a new record from
    // it; the stored row stays unchanged until then.
    LoadEditBuffer(FStore.At(FCurrent));
    SetState(dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    DoAfterEdit();
}

// Append fetches every remaining row first, so the new row really lands after the last one. Insert
// uses the current position, or the end when no row is current. Example: with 5 rows and FCurrent
// 2, Insert puts the blank row at 2 and Append puts it at 5.
void TDataSet::StartInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify(TUpdateKind::ukInsert);
    DoBeforeInsert();
    DoBeforeScroll();
    if (append)
        FetchAll();
    const int pos = append || FCurrent < 0 ? FStore.Count() : FCurrent;
    TRecordBuilder builder(FStore.Layout());
    // A blank record enters the store at once, so the new row has a position and an id; Cancel
    // takes it out again.
    FStore.Insert(pos, builder.Build(FStore.NewId()));
    FCurrent = pos;
    FInserting = true;
    FBof = FEof = false;
    LoadEditBuffer(nullptr);
    SetState(dsInsert);
    // If OnNewRecord throws, Cancel removes the blank row before the error goes on, so no
    // half-made row is left.
    try {
        DoOnNewRecord();
    } catch (...) {
        Cancel();
        throw;
    }
    // Values set by OnNewRecord do not count as a change. Unless something is edited afterwards,
    // CheckBrowseMode cancels the row rather than posting it.
    FModified = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    StartInsert(false);
}
void TDataSet::Append() {
    StartInsert(true);
}

// If Post throws, the dataset stays in insert state with the given values in the buffer.
void TDataSet::AppendRecord(const QVariantList& values) {
    Append();
    PostValues(*this, values);
}

void TDataSet::InsertRecord(const QVariantList& values) {
    Insert();
    PostValues(*this, values);
}

// Only sends deUpdateRecord; outside edit, insert or set-key state it throws instead.
void TDataSet::UpdateRecord() {
    if (!IsEditing(FState) && FState != dsSetKey)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    DataEvent(TDataEvent::deUpdateRecord);
}

// Leaves any editing state: a modified row is posted, and an untouched one is cancelled, which
// removes a blank inserted row. Set-key state only drops its buffer. In browse state it just
// checks that the dataset is active and sends deCheckBrowseMode.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (IsEditing(FState)) {
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
    } else if (FState == dsSetKey) {
        FEditBuffer.clear();
        SetState(dsBrowse);
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::CheckRequiredFields() const {
    for (TField* f : FFields)
        if (f->Required && !f->ReadOnly && f->FieldKind() == TFieldKind::fkData &&
            f->AutoGenerateValue == TAutoGenerateValue::arNone && f->IsNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
}

// Runs body until it succeeds. The action starts as daFail, so a handler that sets nothing
// rethrows. daAbort calls Abort, and any action other than daFail tries the body again once
// control returns to the loop.
template <typename Body> void TDataSet::WithDataAction(const TDataSetErrorEvent& event, Body body) {
    for (;;) {
        try {
            body();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = TDataAction::daFail;
            event(this, e, action);
            if (action == TDataAction::daFail)
                throw;
            if (action == TDataAction::daAbort)
                Abort();
        }
    }
}

void TDataSet::Post() {
    // In set-key state UpdateRecord passes, but there is nothing to post, so CheckBrowseMode only
    // leaves that state.
    UpdateRecord();
    if (!IsEditing(FState)) {
        CheckBrowseMode();
        return;
    }
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforePost();
    // Required fields are checked before any write, so a missing value leaves the row in edit
    // state with its buffer intact.
    CheckRequiredFields();
    WithDataAction(OnPostError, [this] { InternalPost(); });
    // The buffer is cleared and browse state restored only after a successful write, so a failed
    // post can still be retried or cancelled.
    FEditBuffer.clear();
    FInserting = false;
    SetState(dsBrowse);
    // A posted row that no longer passes the filter or the master range is moved out of sight
    // here.
    HideCurrentIfRejected();
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterPost();
}

void TDataSet::InternalPost() {
    TRecord* old = FStore.At(FCurrent);
    const bool inserting = FState == dsInsert;
    // Without cached updates the row is written first. A modify also sends the row's values before
    // editing, taken from Original when a cached change kept one. Valid values in row.Returned
    // then overwrite the buffer before the new record is built.
    if (!FCachedUpdates) {
        TUpdateRow row;
        row.NewValues = FEditBuffer;
        if (!inserting)
            row.OldValues = RowValues(old->Original ? old->Original : old);
        // FPostingRow points at the local row only during an insert. The scope guard clears it on
        // every exit, so it never outlives row.
        FPostingRow = inserting ? &row : nullptr;
        FPostingDropped = false;
        const auto written = qScopeGuard([this] { FPostingRow = nullptr; });
        InternalApplyUpdate(inserting ? TUpdateKind::ukInsert : TUpdateKind::ukModify, row);
        for (size_t c = 0; c < row.Returned.size() && c < FEditBuffer.size(); ++c)
            if (row.Returned[c].isValid())
                FEditBuffer[c] = row.Returned[c];
    }
    TRecord* record = BuildFromBuffer(old->Id);
    // The mark is what DropPostedAgain, called from RowsArrived, checks newly fetched rows
    // against.
    if (inserting && !FCachedUpdates && !FPostingDropped && CanFetchMore())
        FPostedAhead.push_back(RowMark(record)); // the cursor still to be read may bring it later
    // A new row becomes usInserted with a fresh change sequence. A first edit of an unmodified row
    // keeps the replaced record as Original, so old is set to null and not freed. A row that was
    // already changed keeps its status, sequence and Original; Original moves to the new record,
    // so freeing old does not free it.
    if (FCachedUpdates) {
        if (inserting) {
            record->Status = TUpdateStatus::usInserted;
            record->ChangeSeq = FStore.NextChangeSeq();
        } else if (old->Status == TUpdateStatus::usUnmodified) {
            record->Status = TUpdateStatus::usModified;
            record->ChangeSeq = FStore.NextChangeSeq();
            record->Original = FStore.Replace(FCurrent, record);
            old = nullptr;
        } else {
            record->Status = old->Status;
            record->ChangeSeq = old->ChangeSeq;
            record->Original = old->Original;
            old->Original = nullptr;
        }
    }
    // The first-edit case already swapped the record in; every other case swaps it in here and
    // frees the old one.
    if (old)
        FreeRecord(FStore.Replace(FCurrent, record));
    ++FDataGen;
    RowsChanged();
    PlaceCurrent();
}

// Does nothing in browse state. Cancelling an insert frees the blank row, and the cursor falls
// back to the new last row when needed. Example: 3 rows plus a blank at 3; after the take FCurrent
// 3 >= 3, so it becomes 2 with Bof and Eof false. An emptied store gives -1 with both set.
void TDataSet::Cancel() {
    if (!IsEditing(FState) && FState != dsSetKey)
        return;
    DoBeforeCancel();
    if (FState == dsInsert) {
        FreeRecord(FStore.Take(FCurrent));
        if (FCurrent >= FStore.Count())
            FCurrent = FStore.Count() - 1;
        FBof = FCurrent <= 0;
        FEof = FCurrent < 0;
    }
    FEditBuffer.clear();
    FInserting = false;
    ++FDataGen;
    SetState(dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting in insert or set-key state only cancels. In edit state the pending changes are
    // dropped without posting, and then the stored row is deleted.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (IsEmpty())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    if (FState == dsEdit) {
        FEditBuffer.clear();
        SetState(dsBrowse);
    }
    CheckCanModify(TUpdateKind::ukDelete);
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeDelete();
    if (FVisits > 0 && FDisableCount > 0)
        CheckDetailsCanFollow(); // a visit comes back, but never to a deleted row: asked before it goes
    DoBeforeScroll();
    // The gone row's id, and the id of the row before it (0 when it was first), are taken before
    // the delete. HiddenRowsFollow needs them to move rows hidden after it onto the row before.
    const uint64_t goneId = FStore.At(FCurrent)->Id;
    const uint64_t beforeId = FCurrent > 0 ? FStore.At(FCurrent - 1)->Id : 0;
    WithDataAction(OnDeleteError, [this] { InternalDelete(); });
    HiddenRowsFollow(goneId, beforeId);
    // After deleting the last row the cursor steps back one. With no rows left it is -1, and both
    // Bof and Eof are set.
    if (FCurrent >= FStore.Count())
        FCurrent = FStore.Count() - 1;
    FBof = FCurrent < 0;
    FEof = FCurrent < 0;
    ++FDataGen;
    RowsChanged();
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::InternalDelete() {
    TRecord* record = FStore.At(FCurrent);
    // Without cached updates the database delete runs first, so if InternalApplyUpdate throws, the
    // row stays in the store. With cached updates a row inserted in the cache just vanishes. Any
    // other row moves to the store's deleted list as usDeleted, with its position kept in PosHint.
    if (!FCachedUpdates) {
        TUpdateRow row;
        row.OldValues = RowValues(record->Original ? record->Original : record);
        InternalApplyUpdate(TUpdateKind::ukDelete, row);
        FreeRecord(FStore.Take(FCurrent));
        return;
    }
    FStore.Take(FCurrent);
    if (record->Status == TUpdateStatus::usInserted) {
        FreeRecord(record);
        return;
    }
    record->Status = TUpdateStatus::usDeleted;
    record->ChangeSeq = FStore.NextChangeSeq();
    record->Applied = 0;
    record->PosHint = static_cast<uint32_t>(FCurrent);
    FStore.Deleted().push_back(record);
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    CheckDetailsCanFollow(); // the row may be gone after: details that cannot follow refuse first
    DoBeforeRefresh();
    // The current row's key values are saved before InternalRefresh, so the cursor can be put back
    // on the same row afterwards.
    std::vector<TField*> keys;
    for (TField* f : FFields)
        if (f->ProviderFlags.testFlag(pfInKey) && f->FieldKind() == TFieldKind::fkData)
            keys.push_back(f);
    QVariantList keyValues;
    for (TField* f : keys)
        keyValues << f->Value();
    InternalRefresh();
    RowsChanged();
    if (!keys.empty() && FStore.Count() > 0) {
        // FetchAll is needed because the row may lie past what has been fetched so far. With no
        // key fields, or when no row matches, FCurrent stays where InternalRefresh left it.
        FetchAll();
        const int pos = FindRow(keys, keyValues, {}, 0);
        if (pos >= 0)
            FCurrent = pos;
    }
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterRefresh();
}
