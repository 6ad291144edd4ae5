// Client-side indexes: the order of the rows, where a posted row goes, key search, Locate and Lookup.

#include "data/db/dataset.h"
#include "data/db/variants.h"

#include <algorithm>
#include <numeric>

namespace {

QStringList SplitNames(const QString& names) {
    QStringList result;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            result << n.trimmed();
    return result;
}

QVariantList ValueList(const QVariant& values, int count) {
    if (count == 1 && values.typeId() != QMetaType::QVariantList)
        return {values};
    return values.toList();
}

} // namespace

using enum TDataSetState;

// ---- indexes ----

TIndexDef& TDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options) {
    for (TIndexDef& ix : FIndexes)
        if (ix.Name.compare(name, Qt::CaseInsensitive) == 0) {
            ix.Fields = fields;
            ix.Options = options;
            if (ix.Name.compare(FIndexName, Qt::CaseInsensitive) == 0 && Active())
                SetIndexName(FIndexName);
            return ix;
        }
    FIndexes.push_back({name, fields, options, true});
    return FIndexes.back();
}

void TDataSet::DeleteIndex(const QString& name) {
    FIndexes.erase(
        std::remove_if(FIndexes.begin(), FIndexes.end(),
                       [&](const TIndexDef& ix) { return ix.Name.compare(name, Qt::CaseInsensitive) == 0; }),
        FIndexes.end());
    if (FIndexName.compare(name, Qt::CaseInsensitive) == 0)
        FIndexName.clear();
}

void TDataSet::SetIndexName(const QString& name) {
    if (!name.isEmpty() && std::none_of(FIndexes.begin(), FIndexes.end(), [&](const TIndexDef& ix) {
            return ix.Name.compare(name, Qt::CaseInsensitive) == 0;
        }))
        throw EDatabaseError(QStringLiteral("%1: Index '%2' not found").arg(Name(), name));
    FIndexName = name;
    FIndexFieldNames.clear();
    if (Active()) {
        CheckBrowseMode();
        SortRows();
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::SetIndexFieldNames(const QString& fields) {
    FIndexFieldNames = fields;
    FIndexName.clear();
    if (Active()) {
        CheckBrowseMode();
        SortRows();
        DataEvent(TDataEvent::deDataSetChange);
    }
}

std::vector<TDataSet::TSortKey> TDataSet::SortKeys() const {
    TIndexOptions options;
    const QString fields = CurrentIndexFields(&options);
    std::vector<TSortKey> keys;
    for (const QString& spec : SplitNames(fields)) {
        TField* f = FieldByName(spec.section(QLatin1Char(':'), 0, 0).trimmed());
        if (f->FColumn < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot order the rows").arg(f->FieldName()));
        const QString flags = spec.section(QLatin1Char(':'), 1).toUpper();
        keys.push_back({f->FColumn, options.testFlag(ixDescending) || flags.contains(QLatin1Char('D')),
                        options.testFlag(ixCaseInsensitive) || flags.contains(QLatin1Char('N'))});
    }
    return keys;
}

int TDataSet::CompareRecords(const TRecord* a, const TRecord* b, const std::vector<TSortKey>& keys) const {
    const TRecordLayout& layout = FStore.Layout();
    for (const TSortKey& k : keys) {
        int c = CompareVariants(layout.Raw(a, k.Column), layout.Raw(b, k.Column), k.CaseInsensitive);
        if (c)
            return k.Descending ? -c : c;
    }
    return 0;
}

void TDataSet::SortRows() {
    const std::vector<TSortKey> keys = SortKeys();
    if (keys.empty() || !Active())
        return;
    FetchAll();
    auto& rows = FStore.Rows();
    const TBookmark mark = GetBookmark();
    // Keys are read once per row, not once per comparison.
    std::vector<std::vector<QVariant>> values(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        for (const TSortKey& k : keys)
            values[i].push_back(FStore.Layout().Raw(rows[i], k.Column));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = CompareVariants(values[x][k], values[y][k], keys[k].CaseInsensitive);
            if (c)
                return keys[k].Descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<TRecord*> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(rows[i]);
    rows = std::move(sorted);
    if (!mark.IsEmpty())
        FCurrent = FStore.IndexOf(mark.Id, mark.Hint);
}

// Moves the current row to where the selected index wants it.
void TDataSet::PlaceCurrent() {
    const std::vector<TSortKey> keys = SortKeys();
    if (keys.empty() || FCurrent < 0)
        return;
    TRecord* record = FStore.Take(FCurrent);
    auto& rows = FStore.Rows();
    auto it = std::upper_bound(rows.begin(), rows.end(), record, [&](const TRecord* a, const TRecord* b) {
        return CompareRecords(a, b, keys) < 0;
    });
    FCurrent = static_cast<int>(it - rows.begin());
    FStore.Insert(FCurrent, record);
}

// ---- search ----

std::vector<TField*> TDataSet::FieldList(const QString& names) const {
    std::vector<TField*> result;
    for (const QString& n : SplitNames(names))
        result.push_back(FieldByName(n));
    return result;
}

int TDataSet::FindRow(const std::vector<TField*>& fields, const QVariantList& values, TLocateOptions options,
                      int from) const {
    if (static_cast<int>(fields.size()) != values.size())
        throw EDatabaseError(
            QStringLiteral("%1: The number of key values does not match the key fields").arg(Name()));
    const bool noCase = options.testFlag(loCaseInsensitive);
    std::vector<QVariant> wanted;
    for (size_t i = 0; i < fields.size(); ++i)
        wanted.push_back(fields[i]->ConvertValue(values[static_cast<int>(i)]));
    for (int pos = from; pos < FStore.Count(); ++pos) {
        if (FInserting && pos == FCurrent)
            continue;
        TRowScope scope(*this, pos);
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            const QVariant v = fields[i]->Value();
            const QVariant& w = wanted[i];
            if (options.testFlag(loPartialKey) && v.typeId() == QMetaType::QString && !VarIsNull(w))
                match =
                    v.toString().startsWith(VarToStr(w), noCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
            else
                match = VarIsNull(v) == VarIsNull(w) && CompareVariants(v, w, noCase) == 0;
        }
        if (match)
            return pos;
    }
    return -1;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    const std::vector<TField*> fields = FieldList(keyFields);
    FetchAll();
    const int pos = FindRow(fields, ValueList(keyValues, static_cast<int>(fields.size())), options, 0);
    if (pos < 0)
        return false;
    ScrollTo(pos);
    return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
    CheckActive();
    CheckBidirectional();
    const std::vector<TField*> fields = FieldList(keyFields);
    FetchAll();
    const int pos = FindRow(fields, ValueList(keyValues, static_cast<int>(fields.size())), {}, 0);
    if (pos < 0)
        return {};
    TRowScope scope(*this, pos);
    const std::vector<TField*> results = FieldList(resultFields);
    if (results.size() == 1)
        return results.front()->Value();
    QVariantList list;
    for (TField* f : results)
        list << f->Value();
    return list;
}

// ---- key search ----

void TDataSet::SetKey() {
    CheckActive();
    CheckBrowseMode();
    FEditBuffer.assign(static_cast<size_t>(FStore.Layout().ColumnCount()), QVariant());
    SetState(dsSetKey);
    DataEvent(TDataEvent::deDataSetChange);
}

bool TDataSet::GotoKey() {
    if (FState != dsSetKey)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in set-key state").arg(Name()));
    QVariantList values;
    QStringList names;
    for (const QString& spec : SplitNames(CurrentIndexFields())) {
        TField* f = FieldByName(spec.section(QLatin1Char(':'), 0, 0));
        names << f->FieldName();
        values << f->ConvertValue(FEditBuffer[static_cast<size_t>(f->FColumn)]);
    }
    FEditBuffer.clear();
    SetState(dsBrowse);
    if (names.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No index selected").arg(Name()));
    return Locate(names.join(QLatin1Char(';')), names.size() == 1 ? values.first() : QVariant(values));
}

bool TDataSet::FindKey(const QVariantList& values) {
    SetKey();
    const QStringList specs = SplitNames(CurrentIndexFields());
    for (int k = 0; k < specs.size() && k < values.size(); ++k)
        FieldByName(specs[k].section(QLatin1Char(':'), 0, 0))->SetValue(values[k]);
    return GotoKey();
}

QString TDataSet::CurrentIndexFields(TIndexOptions* options) const {
    if (!FIndexFieldNames.isEmpty() || FIndexName.isEmpty())
        return FIndexFieldNames;
    for (const TIndexDef& ix : FIndexes)
        if (ix.Name.compare(FIndexName, Qt::CaseInsensitive) == 0 && ix.Active) {
            if (options)
                *options = ix.Options;
            return ix.Fields;
        }
    return {};
}
