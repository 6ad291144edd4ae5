// Which rows are shown: the filter (text and OnFilterRecord) and the master link's range. Rows kept out of
// sight wait in the store with the id of the row they came after, and go back there when shown again.

#include "data/db/dataset.h"
#include "data/db/dataset_internal.h"
#include "data/db/master_data_link.h"
#include "data/db/variants.h"

#include <QHash>

using enum TDataSetState;

// ---- the filter's settings ----

void TDataSet::SetFilter(const QString& text) {
    if (text == FFilterText)
        return;
    TFilterExpression expression(text); // a text that is no filter, or names no field here, changes nothing
    if (FFiltered && Active()) {
        CheckBrowseMode();
        expression.Bind(*this);
    }
    FFilterExpression = std::move(expression);
    FFilterText = text;
    if (FFiltered && Active())
        ApplyRowFilter();
}

void TDataSet::SetFiltered(bool value) {
    if (value == FFiltered)
        return;
    if (Active())
        CheckBrowseMode();
    FFiltered = value;
    if (!Active())
        return;
    try {
        ApplyRowFilter();
    } catch (...) {
        FFiltered = false; // a filter that cannot be applied is not on: every row is shown
        throw;
    }
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    if (options == FFilterOptions)
        return;
    FFilterOptions = options;
    if (FFiltered && Active())
        ApplyRowFilter();
}

// ---- deciding ----

bool TDataSet::RowFilterActive() const {
    if (FRowFilterSuspended)
        return false;
    const bool filtering = FFiltered && (!FFilterExpression.IsEmpty() || OnFilterRecord);
    const bool ranging = FMasterLink && FMasterLink->DataSet() && !FMasterFields.trimmed().isEmpty();
    return filtering || ranging;
}

// The range follows the master values the link took last: rows read later, while the master moves with
// its controls disabled, belong to the same master row as those shown. Opening takes the master's row now.
void TDataSet::PrepareRowFilter(bool takeMaster) {
    FRangeFields.clear();
    FRangeValues.clear();
    if (FMasterLink && FMasterLink->DataSet() && !FMasterFields.trimmed().isEmpty()) {
        if (takeMaster)
            FMasterLink->Take();
        const QVariantList values = FMasterLink->Taken();
        const QString names = FDetailFields.trimmed().isEmpty() ? FMasterFields : FDetailFields;
        FRangeFields = FieldList(names);
        if (FRangeFields.size() != static_cast<size_t>(values.size()))
            throw EDatabaseError(
                QStringLiteral("%1: The detail fields do not match the master fields").arg(Name()));
        for (size_t i = 0; i < FRangeFields.size(); ++i)
            FRangeValues << FRangeFields[i]->ConvertValue(values[static_cast<qsizetype>(i)]);
    }
    if (FFiltered)
        FFilterExpression.Bind(*this);
}

bool TDataSet::RowPasses(int pos) const {
    const TRowScope scope(*this, pos);
    for (size_t i = 0; i < FRangeFields.size(); ++i) {
        const QVariant& wanted = FRangeValues[static_cast<qsizetype>(i)];
        const QVariant value = FRangeFields[i]->Value();
        if (VarIsNull(wanted) || VarIsNull(value) || CompareVariants(value, wanted) != 0)
            return false;
    }
    if (!FFiltered)
        return true;
    if (!FFilterExpression.Accepts(FFilterOptions))
        return false;
    bool accept = true;
    OnFilterRecord(const_cast<TDataSet*>(this), accept);
    return accept;
}

// ---- hiding and showing ----

void TDataSet::HideRejected(int from) {
    auto& rows = FStore.Rows();
    const int n = static_cast<int>(rows.size());
    if (from >= n)
        return;
    std::vector<char> passes(static_cast<size_t>(n - from));
    for (int pos = from; pos < n; ++pos)
        passes[static_cast<size_t>(pos - from)] = (FInserting && pos == FCurrent) || RowPasses(pos);
    uint64_t after = from > 0 ? rows[static_cast<size_t>(from - 1)]->Id : 0;
    const TRecord* current = FCurrent >= 0 && FCurrent < n ? rows[static_cast<size_t>(FCurrent)] : nullptr;
    int kept = from;
    for (int pos = from; pos < n; ++pos) {
        TRecord* r = rows[static_cast<size_t>(pos)];
        if (passes[static_cast<size_t>(pos - from)]) {
            rows[static_cast<size_t>(kept++)] = r;
            after = r->Id;
        } else if (IsUnidirectional()) {
            FreeRecord(r); // read once and never shown: nothing can bring it back
        } else {
            FStore.Hidden().push_back({r, after});
        }
    }
    rows.resize(static_cast<size_t>(kept));
    if (current && from <= FCurrent) {
        const int at = FStore.IndexOf(current->Id, static_cast<uint32_t>(FCurrent));
        FCurrent = at >= 0 ? at : std::min(FCurrent, FStore.Count() - 1);
    }
}

void TDataSet::RowsArrived(int from) {
    DropPostedAgain(from);
    if (!FFieldsBound || !RowFilterActive())
        return; // rows read while the dataset opens are filtered once its fields are bound
    PrepareRowFilter();
    HideRejected(from);
}

void TDataSet::HideCurrentIfRejected() {
    if (!RowFilterActive() || FCurrent < 0 || FCurrent >= FStore.Count())
        return;
    PrepareRowFilter();
    if (RowPasses(FCurrent))
        return;
    const uint64_t after = FCurrent > 0 ? FStore.At(FCurrent - 1)->Id : 0;
    FStore.Hidden().push_back({FStore.Take(FCurrent), after});
    if (FCurrent >= FStore.Count() && !FetchShownRows())
        FCurrent = FStore.Count() - 1;
    FBof = FCurrent < 0;
    FEof = FCurrent < 0;
    ++FDataGen;
}

// Puts every hidden row back after the row it came after: the rows that came after one row go back in
// the order they were hidden, and rows hidden after a row that is itself hidden follow it back.
void TDataSet::ShowAllRows() {
    std::vector<THiddenRow>& hidden = FStore.Hidden();
    if (hidden.empty())
        return;
    QHash<uint64_t, std::vector<TRecord*>> following;
    for (const THiddenRow& h : hidden)
        following[h.After].push_back(h.Record);
    std::vector<TRecord*> result;
    result.reserve(FStore.Rows().size() + hidden.size());
    // Depth first without recursion: a long run of rows each hidden after the one before is no risk.
    auto place = [&](uint64_t id) {
        std::vector<std::pair<std::vector<TRecord*>, size_t>> stack;
        auto it = following.find(id);
        if (it == following.end())
            return;
        stack.emplace_back(std::move(*it), 0);
        following.erase(it);
        while (!stack.empty()) {
            auto& [list, next] = stack.back();
            if (next == list.size()) {
                stack.pop_back();
                continue;
            }
            TRecord* r = list[next++];
            result.push_back(r);
            auto child = following.find(r->Id);
            if (child != following.end()) {
                std::vector<TRecord*> children = std::move(*child);
                following.erase(child);
                stack.emplace_back(std::move(children), 0);
            }
        }
    };
    place(0);
    for (TRecord* r : FStore.Rows()) {
        result.push_back(r);
        place(r->Id);
    }
    // Rows whose place went with a row that was taken away go last, in the order they were hidden.
    for (const THiddenRow& h : hidden)
        if (following.contains(h.After))
            place(h.After);
    const TBookmark mark = GetBookmark();
    hidden.clear();
    FStore.Rows() = std::move(result);
    if (!mark.IsEmpty())
        FCurrent = FStore.IndexOf(mark.Id, mark.Hint);
}

// A shown row was taken away: the rows hidden after it now come after the row before it, after those
// already there.
void TDataSet::HiddenRowsFollow(uint64_t goneId, uint64_t beforeId) {
    std::vector<THiddenRow>& hidden = FStore.Hidden();
    auto moved = std::stable_partition(hidden.begin(), hidden.end(),
                                       [goneId](const THiddenRow& h) { return h.After != goneId; });
    for (auto it = moved; it != hidden.end(); ++it)
        it->After = beforeId;
}

void TDataSet::ApplyRowFilter() {
    CheckBrowseMode();
    DoBeforeScroll();
    ShowAllRows();
    std::exception_ptr error;
    try {
        if (RowFilterActive()) {
            PrepareRowFilter();
            HideRejected(0);
        }
    } catch (...) {
        error = std::current_exception(); // every row stays shown, and the observers hear of it
        ShowAllRows();
        FRowFilterSuspended = true;
    }
    try {
        if (!FIndexName.isEmpty() || !FIndexFieldNames.isEmpty())
            SortRows();
        FCurrent = FStore.Count() > 0 || FetchShownRows() ? 0 : -1;
    } catch (...) {
        FRowFilterSuspended = false;
        throw;
    }
    FRowFilterSuspended = false;
    FBof = true;
    FEof = FCurrent < 0;
    FCalcValid = false;
    ++FDataGen;
    RowsChanged();
    DataEvent(TDataEvent::deDataSetChange);
    if (error)
        std::rethrow_exception(error);
    DoAfterScroll();
}

// ---- every row for the work of cached updates ----

TDataSet::TAllRowsShown::TAllRowsShown(TDataSet& dataSet) : FDataSet(dataSet) {
    FActive = !dataSet.FStore.Hidden().empty();
    if (FActive)
        dataSet.ShowAllRows();
}

TDataSet::TAllRowsShown::~TAllRowsShown() {
    if (!FActive || !FDataSet.Active() || !FDataSet.RowFilterActive())
        return;
    try {
        FDataSet.PrepareRowFilter();
        FDataSet.HideRejected(0);
        FDataSet.FBof = FDataSet.FCurrent < 0;
        FDataSet.FEof = FDataSet.FCurrent < 0;
        ++FDataSet.FDataGen;
        FDataSet.DataEvent(TDataEvent::deDataSetChange);
    } catch (...) {
        // The rows stay shown: better than an error over the one that may have ended the work.
    }
}
