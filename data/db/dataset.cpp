// The dataset: construction, states, opening and closing, the cursor, bookmarks and the observers.

#include "data/db/dataset.h"

#include "data/db/dataset_internal.h"
#include "data/db/figure_job.h"
#include "data/db/master_data_link.h"
#include "data/db/unheard_errors.h"

#include <QScopeGuard>
#include <algorithm>
#include <atomic>

using enum TDataSetState;

// ---- construction ----

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
    // Subclasses close with events in their own destructors; what is left is closed quietly here.
    FMasterLink.reset();
    FStore.Clear();
    FState = dsInactive;
    // Each SetDataSet(nullptr) removes that source from the back of FDataSources, so the loop
    // ends; links see the state already inactive.
    while (!FDataSources.empty())
        FDataSources.back()->SetDataSet(nullptr);
    // The field list is emptied and each field's back pointer cleared before it is deleted.
    const std::vector<TField*> fields = FFields.FItems;
    FFields.FItems.clear();
    for (TField* f : fields) {
        f->FDataSet = nullptr;
        delete f;
    }
}

void TDataSet::RowsChanged() {
    // The counter is shared by every dataset in the process and is atomic, so each call yields a
    // value never handed out before.
    static std::atomic<uint64_t> last{0};
    FRowsVersion = ++last;
}

void TDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                                 .arg(Name().isEmpty() ? QStringLiteral("Dataset") : Name()));
}

void TDataSet::CheckBidirectional() const {
    if (IsUnidirectional())
        throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

// ---- opening and closing ----

void TDataSet::SetActive(bool value) {
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        // dsOpening already counts as active, so CheckActive inside OpenCursor and InternalOpen
        // passes.
        FState = dsOpening;
        try {
            OpenCursor();
        } catch (...) {
            std::exception_ptr ignored; // the error that stopped the open is the one to hear
            // The cleanup's own error is held and dropped, so the open's error is the one
            // rethrown, with the state back to inactive.
            HoldError(ignored, [this] { CloseCursor(); });
            FState = dsInactive;
            throw;
        }
        // Order for links: the state change first, then a full data change to load the rows, then
        // the AfterOpen and AfterScroll handlers.
        SetState(dsBrowse);
        DataEvent(TDataEvent::deDataSetChange);
        DoAfterOpen();
        DoAfterScroll();
    } else {
        // A close that fails (its commit) still closes: the cursor is gone; the error goes on after. An
        // unasked close (the dataset or its session going away) also goes past its handlers' errors.
        const bool unasked = FClosingUnasked;
        std::exception_ptr error;
        // On an unasked close, each handler's error is held in error rather than stopping the
        // close; on an asked close, a handler's error stops it at that step.
        auto step = [&](auto&& work) {
            if (unasked)
                HoldError(error, work);
            else
                work();
        };
        if (!unasked)
            CheckDetailsCanFollow(); // a detail that cannot follow refuses before anything closes
        step([this] { DoBeforeClose(); });
        // CloseCursor always goes through HoldError, so even an asked close reaches dsInactive and
        // AfterClose before its error is rethrown.
        HoldError(error, [this] { CloseCursor(); });
        step([this] { SetState(dsInactive); });
        step([this] { DoAfterClose(); });
        if (error)
            std::rethrow_exception(error);
    }
}

void TDataSet::CloseUnasked() {
    // The previous flag is restored on exit, so a nested unasked close does not clear an outer
    // one.
    const bool outer = std::exchange(FClosingUnasked, true);
    const auto restore = qScopeGuard([&] { FClosingUnasked = outer; });
    Close();
}

void TDataSet::CloseAsFreed() noexcept {
    std::exception_ptr error;
    // Every error is captured, keeping the noexcept promise; the one held is passed to
    // ReportUnheardError.
    HoldError(error, [this] { CloseUnasked(); });
    if (error)
        ReportUnheardError(QStringLiteral("%1, closed as it was freed").arg(NameForMessages()), error);
}

void TDataSet::OpenCursor() {
    FStore.Clear();
    RowsChanged();
    FApplyErrors.clear();
    InternalOpen();
    // Default fields are made only when none were defined before Open.
    if (FFields.Count() == 0)
        CreateDefaultFields();
    for (TField* f : FFields)
        BindField(f);
    FFieldsBound = true;
    ResizeCalcBuffer();
    FUniRecNo = 0;
    // Filtering runs before sorting, so only the rows shown are ordered.
    if (RowFilterActive()) {
        PrepareRowFilter(true);
        HideRejected(0);
    }
    if (!FIndexName.isEmpty() || !FIndexFieldNames.isEmpty())
        SortRows();
    // An empty store first tries to fetch a shown row; with none, the cursor is -1 and Eof is set.
    FCurrent = FStore.Count() > 0 || FetchShownRows() ? 0 : -1;
    FUniRecNo = FCurrent == 0 ? 1 : 0;
    FBof = true;
    FEof = FCurrent < 0;
}

void TDataSet::CloseCursor() {
    FFieldsBound = false;
    FEditBuffer.clear();
    FModified = false;
    FInserting = false;
    std::exception_ptr error;
    // The store and default fields are torn down even when InternalClose fails; its error is
    // rethrown at the end.
    HoldError(error, [this] { InternalClose(); });
    FStore.Clear();
    DestroyDefaultFields();
    for (TField* f : FFields)
        f->FColumn = -1;
    FCurrent = -1;
    FBof = FEof = true;
    FCalcValid = false;
    if (error)
        std::rethrow_exception(error);
}

void TDataSet::SetState(TDataSetState state) {
    if (state == FState)
        return;
    FState = state;
    // Any change of state also forgets the modified flag.
    FModified = false;
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::SetFieldDefs(TFieldDefs defs) {
    FFieldDefs = std::move(defs);
    std::vector<TColumnStorage> columns;
    columns.reserve(FFieldDefs.size());
    for (const TFieldDef& d : FFieldDefs)
        columns.push_back(d.Storage);
    // Column i of the record layout takes the storage of field definition i.
    FStore.Reset(TRecordLayout(std::move(columns)));
}

void TDataSet::ReplaceRows(bool keepPosition, bool sameRows) {
    const int pos = FCurrent;
    FCalcValid = false;
    // Bumping FDataGen marks values computed from the old rows as stale.
    ++FDataGen;
    if (!sameRows)
        RowsChanged();
    if (!FIndexName.isEmpty() || !FIndexFieldNames.isEmpty())
        SortRows();
    if (FStore.Count() == 0 && !FetchShownRows()) {
        FCurrent = -1;
        FBof = FEof = true;
        return;
    }
    // Example: the cursor at position 7 with 5 rows now gives position 4; without keepPosition it
    // goes to 0.
    FCurrent = keepPosition ? std::clamp(pos, 0, FStore.Count() - 1) : 0;
    FBof = FCurrent == 0;
    FEof = false;
}

// ---- cursor ----

bool TDataSet::IsEmpty() const {
    if (!Active())
        return true;
    // The cast is there because fetching a shown row mutates the store from within a const method.
    return FStore.Count() == 0 && !const_cast<TDataSet*>(this)->FetchShownRows();
}

int TDataSet::FetchMoreRows() {
    const int before = FStore.Count();
    if (Active() && !IsUnidirectional())
        FetchShownRows();
    return FStore.Count() - before;
}

bool TDataSet::FetchShownRows() {
    // Keeps asking until the store grows or FetchMore reports nothing left, so a batch that adds
    // no row does not end the search.
    for (;;) {
        const int before = FStore.Count();
        const bool more = FetchMore();
        if (FStore.Count() > before)
            return true;
        if (!more)
            return false;
    }
}

int TDataSet::FetchRestRows() {
    const int before = FStore.Count();
    if (Active() && !IsUnidirectional())
        FetchAll();
    return FStore.Count() - before;
}

void TDataSet::FetchAll() {
    // The flag is saved and restored, so a nested FetchAll leaves an outer one's flag as it was.
    const bool outer = std::exchange(FFetchingAll, true);
    const auto restore = qScopeGuard([&] { FFetchingAll = outer; });
    while (FetchShownRows()) {
    }
}

bool TDataSet::StepForward() {
    if (FCurrent + 1 >= FStore.Count() && !FetchShownRows())
        return false;
    if (IsUnidirectional() && FCurrent >= 0) {
        // A unidirectional dataset keeps only the current row: the row left is taken out and
        // handed to RowLeft, so the next row becomes position 0, and FUniRecNo counts rows passed.
        RowLeft(OwnedRecord(FStore.Take(FCurrent)));
        ++FUniRecNo;
        FCurrent = 0;
    } else {
        ++FCurrent;
    }
    return true;
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    if (distance < 0)
        CheckBidirectional();
    int moved = 0;
    DoBeforeScroll();
    // A move forward at Eof or back at Bof changes nothing and fires neither the scroll event nor
    // AfterScroll, though DoBeforeScroll already ran.
    if ((distance > 0 && !FEof) || (distance < 0 && !FBof)) {
        FBof = FEof = false;
        for (; distance > 0; --distance, ++moved)
            if (!StepForward()) {
                // Example: MoveBy(3) with two rows ahead returns 2 with Eof set.
                FEof = true;
                break;
            }
        for (; distance < 0; ++distance, --moved) {
            if (FCurrent <= 0) {
                FBof = true;
                break;
            }
            --FCurrent;
        }
        if (moved)
            DataEvent(TDataEvent::deDataSetScroll, nullptr, moved);
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::ScrollTo(int pos) {
    DoBeforeScroll();
    FCurrent = pos;
    FBof = FEof = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    // A unidirectional dataset may go to First only while still on its first row.
    if (IsUnidirectional() && FUniRecNo > 1)
        CheckBidirectional();
    DoBeforeScroll();
    FCurrent = FStore.Count() > 0 || FetchShownRows() ? 0 : -1;
    FBof = true;
    FEof = FCurrent < 0;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    FetchAll();
    // With no rows, FCurrent is -1 and both Bof and Eof are set.
    FCurrent = FStore.Count() - 1;
    FEof = true;
    FBof = FCurrent < 0;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

int TDataSet::RecNo() const {
    if (!Active() || FCurrent < 0)
        return 0;
    return IsUnidirectional() ? FUniRecNo : FCurrent + 1;
}

void TDataSet::SetRecNo(int value) {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    // Rows are fetched until the wanted number exists. The clamp then maps 0 to 1, and 10 with 4
    // rows to 4.
    while (value > FStore.Count() && FetchShownRows()) {
    }
    value = std::clamp(value, 1, std::max(FStore.Count(), 1));
    if (FStore.Count() == 0 || value == FCurrent + 1)
        return;
    ScrollTo(value - 1);
}

int TDataSet::RecordCount() const {
    if (!Active())
        return 0;
    if (IsUnidirectional())
        return FUniRecNo;
    const_cast<TDataSet*>(this)->FetchAll();
    // A row being inserted sits in the store but is left out of the count.
    return FStore.Count() - (FInserting ? 1 : 0);
}

// ---- bookmarks ----

TBookmark TDataSet::GetBookmark() const {
    if (!Active() || FCurrent < 0 || FCurrent >= FStore.Count())
        return {};
    // The position goes into the bookmark as Hint, passed back to IndexOf with the Id.
    return {FStore.At(FCurrent)->Id, static_cast<uint32_t>(FCurrent)};
}

TBookmark TDataSet::BookmarkAt(int pos) const {
    if (!Active() || pos < 0 || pos >= FStore.Count())
        return {};
    return {FStore.At(pos)->Id, static_cast<uint32_t>(pos)};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    return Active() && !bookmark.IsEmpty() && FStore.IndexOf(bookmark.Id, bookmark.Hint) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    const int pos = bookmark.IsEmpty() ? -1 : FStore.IndexOf(bookmark.Id, bookmark.Hint);
    if (pos < 0)
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    ScrollTo(pos);
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
    const int pa = FStore.IndexOf(a.Id, a.Hint), pb = FStore.IndexOf(b.Id, b.Hint);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- controls ----

void TDataSet::DisableControls() {
    // Only the outermost DisableControls records the state and clears the pending flags.
    if (FDisableCount++ == 0) {
        FDisabledState = FState;
        FPendingChange = FPendingLayout = false;
        FEditsInControls = IsEditing(FState);
    }
}

void TDataSet::EnableControls() {
    // An extra EnableControls is ignored, and only the last of a nested series tells the sources
    // anything.
    if (FDisableCount == 0 || --FDisableCount > 0)
        return;
    if (FDisabledState != FState)
        DataEvent(TDataEvent::deUpdateState);
    // A layout change is sent instead of a data change, not beside it.
    if (FPendingLayout)
        DataEvent(TDataEvent::deLayoutChange);
    else if (FPendingChange || FDisabledState != FState)
        DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::DoBeforeScroll() {
    // Details are asked unless a visit is running while controls are disabled.
    if (!FDataSources.empty() && (FVisits == 0 || FDisableCount == 0))
        CheckDetailsCanFollow();
    BeforeScroll(this);
}

void TDataSet::CheckDetailsCanFollow() {
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* s : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end())
            s->RowLeaving();
}

void TDataSet::PassDataEvent(TDataEvent event, TField* field, int distance) {
    if (FDisableCount > 0) {
        // While controls are disabled, a request to write the controls' edits still reaches them
        // if the row was being edited when they were disabled.
        if (event == TDataEvent::deUpdateRecord && FEditsInControls) {
            TellSources(event, field, distance);
            return;
        }
        if (event != TDataEvent::deUpdateRecord && event != TDataEvent::deCheckBrowseMode &&
            event != TDataEvent::deFieldChange)
            FEditsInControls = false; // posted, cancelled or left: the controls' edits are not its own
        // What the controls show waits; that their pending edit of a field set meanwhile is stale does not.
        if (event == TDataEvent::deFieldChange && field)
            TellSources(TDataEvent::deFieldOverride, field, 0);
        // The pending flags record what EnableControls must send; update-record, browse checks and
        // state changes set neither.
        if (event == TDataEvent::deLayoutChange)
            FPendingLayout = true;
        else if (event != TDataEvent::deUpdateRecord && event != TDataEvent::deCheckBrowseMode &&
                 event != TDataEvent::deUpdateState)
            FPendingChange = true;
        return;
    }
    TellSources(event, field, distance);
}

void TDataSet::TellSources(TDataEvent event, TField* field, int distance) {
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* s : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end())
            s->DataEvent(event, field, distance);
}

std::unique_ptr<TFigureJob> TDataSet::StartServerFigures(const std::vector<TField*>&,
                                                         const std::vector<unsigned>&,
                                                         std::function<void()>) {
    // The base dataset cannot do this on another session, so callers fall back to ServerFigures.
    return nullptr;
}
