// Client-side indexes: the order of the rows, where a posted row goes, key search, Locate and Lookup.

#include "data/db/collation.h"
#include "data/db/dataset.h"
#include "data/db/dataset_internal.h"
#include "data/db/variants.h"
#include "platform/parts_runner.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <optional>

namespace {

QVariantList ValueList(const QVariant& values, int count) {
    if (count == 1 && values.typeId() != QMetaType::QVariantList)
        return {values};
    return values.toList();
}

// One key value of a row being sorted: a text is held by its collation key, worked out once per row (a
// column holds texts or nulls, and a null comes first).
struct TSortValue {
    QVariant Value; // a value other than a text
    std::optional<QCollatorSortKey> Key;

    TSortValue() = default;
    TSortValue(QVariant value, bool caseInsensitive) {
        if (value.typeId() == QMetaType::QString)
            Key = Collation::SortKey(value.toString(), caseInsensitive);
        else
            Value = std::move(value);
    }
    int Compare(const TSortValue& other, bool caseInsensitive) const {
        if (Key && other.Key)
            return Key->compare(*other.Key);
        if (Key || other.Key)
            return Key ? 1 : -1;
        return Collation::CompareValues(Value, other.Value, caseInsensitive);
    }
};

// Whether a row's value is the wanted one: texts by the language when case is ignored, the start of the
// text with a partial key.
bool KeyMatches(const QVariant& value, const QVariant& wanted, TLocateOptions options) {
    const bool noCase = options.testFlag(loCaseInsensitive);
    const bool text = value.typeId() == QMetaType::QString;
    if (text && options.testFlag(loPartialKey) && !VarIsNull(wanted))
        return Collation::StartsWith(value.toString(), VarToStr(wanted), noCase);
    if (text && wanted.typeId() == QMetaType::QString)
        return Collation::Equal(value.toString(), wanted.toString(), noCase);
    return VarIsNull(value) == VarIsNull(wanted) && CompareVariants(value, wanted, noCase) == 0;
}

// What a key value finds in a field: the value as the field's type, and for a decimal field searched with a
// double a second value it may equal.
struct TSearchKey {
    QVariant Value;
    QVariant Rounded; // a decimal field's double key: the decimal it rounds to at the field's decimals

    bool Matches(const QVariant& value, TLocateOptions options) const {
        return KeyMatches(value, Value, options) ||
               (Rounded.isValid() && KeyMatches(value, Rounded, options));
    }
};

// A key for a search in the field, compared the way SQL compares it: an integer field is never equal to a
// number with a fraction (1.5 does not find 2) nor narrowed to its type; a double finds the decimals that
// read as that double (a double cannot hold every digit of 12345678901234.5678, which it still finds) and
// the one it rounds to at the field's decimals.
TSearchKey SearchKey(const TField& field, const QVariant& key) {
    if (VarIsNull(key))
        return {field.ConvertValue(key), {}};
    const bool isDouble = key.typeId() == QMetaType::Double || key.typeId() == QMetaType::Float;
    if (IsIntegerType(field.DataType())) {
        const TBcd exact = VarToBcd(key);
        qint64 whole = 0;
        if (exact.Rounded(0) == exact && exact.TryScaled(0, whole))
            return {static_cast<qlonglong>(whole), {}};
        return {QVariant::fromValue(exact), {}}; // a fraction or past 64 bits: no row has it
    }
    if (field.IsBcd() && isDouble) {
        const TBcd decimal = TBcd::FromDouble(key.toDouble()); // raises for NaN and infinities
        if (field.Size() <= 0)                                 // decimals of any scale
            return {key.toDouble(), QVariant::fromValue(decimal)};
        return {key.toDouble(), QVariant::fromValue(decimal.Rounded(field.Size()))};
    }
    return {field.ConvertValue(key), {}};
}

// Rows a thread takes at least when the keys are worked out and the rows sorted on several threads.
constexpr size_t SortRowsPerThread = 50000;

size_t SortThreads(size_t rows) {
    const size_t cores = static_cast<size_t>(std::max(QThread::idealThreadCount(), 1));
    return std::clamp<size_t>(rows / SortRowsPerThread, 1, cores);
}

// The start of part i of count items cut into parts.
size_t PartStart(size_t count, size_t parts, size_t i) {
    return count * i / parts;
}

// Runs work(from, to) over parts of [0, count) at once, each on a thread of its own (whose heap is not the
// one the rows read and dropped before crowd); the first error goes on when every part has ended.
void RunInParts(size_t count, size_t parts, const std::function<void(size_t, size_t)>& work) {
    if (parts == 1) {
        work(0, count);
        return;
    }
    const TPartsRunner::TOutcome outcome = TPartsRunner::Run(
        parts, [&](size_t i) { work(PartStart(count, parts, i), PartStart(count, parts, i + 1)); }, {},
        [] {});
    if (const std::exception_ptr error = outcome.First())
        std::rethrow_exception(error);
}

// Sorts items by less (a strict total order) on several threads: each part sorted, then neighbours
// merged, a round at a time.
template <class Item, class Less> void SortInParts(std::vector<Item>& items, size_t parts, const Less& less) {
    RunInParts(items.size(), parts,
               [&](size_t from, size_t to) { std::sort(items.begin() + from, items.begin() + to, less); });
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = (parts + 2 * width - 1) / (2 * width);
        RunInParts(merges, merges, [&](size_t from, size_t to) {
            for (size_t m = from; m < to; ++m) {
                const size_t first = 2 * m * width;
                const size_t middle = std::min(first + width, parts);
                const size_t last = std::min(first + 2 * width, parts);
                if (middle < last)
                    std::inplace_merge(items.begin() + PartStart(items.size(), parts, first),
                                       items.begin() + PartStart(items.size(), parts, middle),
                                       items.begin() + PartStart(items.size(), parts, last), less);
            }
        });
    }
}

// Sorts the positions 0..n-1 by compare (-1, 0, 1), positions alike staying in their order.
template <class Compare>
void StableSortInParts(std::vector<size_t>& items, size_t parts, const Compare& compare) {
    SortInParts(items, parts, [&](size_t x, size_t y) {
        const int c = compare(x, y);
        return c ? c < 0 : x < y;
    });
}

// Collation keys of one text column as bytes, row by row, in one buffer per part (no allocation per row).
class TByteKeys {
public:
    // False when a key cannot be made so (the caller sorts by QCollator's keys).
    bool Make(const TRecordLayout& layout, const std::vector<TRecord*>& rows, int column,
              bool caseInsensitive, size_t parts) {
        FParts.assign(parts, {});
        FKeys.assign(rows.size(), {});
        std::atomic<bool> made{true};
        RunInParts(rows.size(), parts, [&](size_t from, size_t to) {
            size_t part = 0;
            while (PartStart(rows.size(), parts, part) != from)
                ++part;
            std::string& buffer = FParts[part];
            buffer.reserve((to - from) * 24);
            std::vector<std::pair<size_t, size_t>> spans(to - from, {0, std::string::npos});
            for (size_t i = from; i < to && made.load(std::memory_order_relaxed); ++i) {
                if (layout.IsNull(rows[i], column))
                    continue;
                const size_t start = buffer.size();
                if (!Collation::AppendSortKey(layout.Text(rows[i], column), caseInsensitive, buffer))
                    made = false;
                spans[i - from] = {start, buffer.size() - start};
            }
            for (size_t i = from; i < to; ++i)
                if (spans[i - from].second != std::string::npos)
                    FKeys[i] = std::string_view(buffer).substr(spans[i - from].first, spans[i - from].second);
        });
        return made;
    }
    // The row's key; null for a null.
    std::string_view Key(size_t row) const { return FKeys[row]; }

private:
    std::vector<std::string> FParts;
    std::vector<std::string_view> FKeys;
};

// The rows' order by one text column's byte keys: nulls first going up, last going down, rows alike in
// the order they had. The sort compares eight bytes held beside the row, taken after the start all keys
// share, and reads the keys only where those are alike.
std::vector<size_t> ByteKeyOrder(const TByteKeys& keys, size_t count, bool descending, size_t parts) {
    struct TItem {
        uint64_t Head;
        size_t Row;
    };
    std::vector<size_t> nulls;
    std::vector<TItem> items;
    items.reserve(count);
    std::string_view first;
    size_t shared = std::string_view::npos;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view k = keys.Key(i);
        if (!k.data()) {
            nulls.push_back(i);
            continue;
        }
        if (shared == std::string_view::npos)
            first = k, shared = k.size();
        size_t n = 0;
        while (n < shared && n < k.size() && k[n] == first[n])
            ++n;
        shared = n;
        items.push_back({0, i});
    }
    auto head = [&](std::string_view k) {
        uint64_t h = 0;
        for (size_t b = 0; b < 8; ++b)
            h = (h << 8) | (shared + b < k.size() ? uint8_t(k[shared + b]) : 0u);
        return h;
    };
    RunInParts(items.size(), parts, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            items[i].Head = head(keys.Key(items[i].Row));
    });
    const size_t rest = shared + 8;
    auto compare = [&](const TItem& x, const TItem& y) {
        if (x.Head != y.Head)
            return x.Head < y.Head ? -1 : 1;
        const std::string_view a = keys.Key(x.Row), b = keys.Key(y.Row);
        // A key ends in its only zero byte: alike heads that hold the end are alike keys.
        if (a.size() <= rest || b.size() <= rest)
            return 0;
        const int c = std::memcmp(a.data() + rest, b.data() + rest, std::min(a.size(), b.size()) - rest);
        return c ? c : (a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0));
    };
    SortInParts(items, parts, [&](const TItem& x, const TItem& y) {
        const int c = compare(x, y);
        return c ? (descending ? c > 0 : c < 0) : x.Row < y.Row;
    });
    std::vector<size_t> order;
    order.reserve(count);
    if (!descending)
        order = std::move(nulls);
    for (const TItem& item : items)
        order.push_back(item.Row);
    if (descending)
        order.insert(order.end(), nulls.begin(), nulls.end());
    return order;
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
    for (const QString& spec : SplitFieldNames(fields)) {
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
        int c = Collation::CompareValues(layout.Raw(a, k.Column), layout.Raw(b, k.Column), k.CaseInsensitive);
        if (c)
            return k.Descending ? -c : c;
    }
    return 0;
}

void TDataSet::SortRows() {
    const std::vector<TSortKey> keys = SortKeys();
    if (keys.empty() || !Active() || OrderAtSource(keys))
        return;
    FetchAll();
    auto& rows = FStore.Rows();
    const TBookmark mark = GetBookmark();
    const size_t threads = SortThreads(rows.size());
    if (keys.size() == 1 && FStore.Layout().Column(keys[0].Column).Kind == TStorageKind::Text) {
        TByteKeys bytes;
        if (bytes.Make(FStore.Layout(), rows, keys[0].Column, keys[0].CaseInsensitive, threads)) {
            PlaceRows(ByteKeyOrder(bytes, rows.size(), keys[0].Descending, threads), mark);
            return;
        }
    }
    // Keys are read once per row, not once per comparison; many rows share the work among the processors.
    const size_t width = keys.size();
    std::vector<TSortValue> values(rows.size() * width);
    RunInParts(rows.size(), threads, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            for (size_t k = 0; k < width; ++k)
                values[i * width + k] =
                    TSortValue(FStore.Layout().Raw(rows[i], keys[k].Column), keys[k].CaseInsensitive);
    });
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    StableSortInParts(order, threads, [&](size_t x, size_t y) {
        for (size_t k = 0; k < width; ++k) {
            const int c = values[x * width + k].Compare(values[y * width + k], keys[k].CaseInsensitive);
            if (c)
                return keys[k].Descending ? -c : c;
        }
        return 0;
    });
    PlaceRows(order, mark);
}

void TDataSet::PlaceRows(const std::vector<size_t>& order, const TBookmark& mark) {
    auto& rows = FStore.Rows();
    std::vector<TRecord*> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(rows[i]);
    rows = std::move(sorted);
    if (!mark.IsEmpty())
        FCurrent = FStore.IndexOf(mark.Id, mark.Hint);
}

TDataSet::TRowMark TDataSet::CurrentRowMark() const {
    if (FCurrent < 0 || FCurrent >= FStore.Count())
        return {};
    return RowMark(FStore.Rows()[static_cast<size_t>(FCurrent)]);
}

TDataSet::TRowMark TDataSet::RowMark(const TRecord* row) const {
    const TRecordLayout& layout = FStore.Layout();
    return MarkOf([&](int Column) { return layout.Raw(row, Column); });
}

TDataSet::TRowMark TDataSet::MarkOf(const std::function<QVariant(int)>& Value) const {
    TRowMark mark;
    for (size_t c = 0; c < FFieldDefs.size(); ++c)
        if (FFieldDefs[c].InKey)
            mark.emplace_back(static_cast<int>(c), Value(static_cast<int>(c)));
    if (mark.empty())
        for (int c = 0; c < FStore.Layout().ColumnCount(); ++c)
            mark.emplace_back(c, Value(c));
    return mark;
}

// The values of the row being inserted as they will be read back: those the server made in place of
// the nulls sent.
TDataSet::TRowMark TDataSet::PostingMark() const {
    const TUpdateRow& row = *FPostingRow;
    return MarkOf([&](int Column) {
        const auto c = static_cast<size_t>(Column);
        if (c < row.Returned.size() && row.Returned[c].isValid())
            return row.Returned[c];
        return c < row.NewValues.size() ? row.NewValues[c] : QVariant();
    });
}

bool TDataSet::Marked(const TRecord* row, const TRowMark& mark) const {
    const TRecordLayout& layout = FStore.Layout();
    return !mark.empty() && std::all_of(mark.begin(), mark.end(), [&](const auto& m) {
        return KeyMatches(layout.Raw(row, m.first), m.second, {});
    });
}

void TDataSet::DropPostedAgain(int from) {
    if (from == 0)
        FPostedAhead.clear(); // a fresh read: every row it brings is shown once
    // Read while the insert is written (its commit reads the cursor to its end): it may come now.
    const std::optional<TRowMark> posting =
        FPostingRow && !FPostingDropped ? std::optional(PostingMark()) : std::nullopt;
    if (!posting && FPostedAhead.empty())
        return; // the usual case: nothing to look for among the new rows
    auto& rows = FStore.Rows();
    for (int pos = static_cast<int>(rows.size()) - 1; pos >= from; --pos) {
        const TRecord* row = rows[static_cast<size_t>(pos)];
        if (pos == FCurrent)
            continue;
        if (posting && !FPostingDropped && Marked(row, *posting)) {
            FPostingDropped = true;
        } else {
            const auto posted = std::find_if(FPostedAhead.begin(), FPostedAhead.end(),
                                             [&](const TRowMark& mark) { return Marked(row, mark); });
            if (posted == FPostedAhead.end())
                continue;
            FPostedAhead.erase(posted);
        }
        FreeRecord(FStore.Take(pos));
    }
}

bool TDataSet::GoToMarkedRow(const TRowMark& mark) {
    const auto& rows = FStore.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (Marked(rows[i], mark)) {
            FCurrent = static_cast<int>(i);
            FBof = i == 0;
            FEof = false;
            return true;
        }
    return false;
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
    for (const QString& n : SplitFieldNames(names))
        result.push_back(FieldByName(n));
    return result;
}

int TDataSet::FindRow(const std::vector<TField*>& fields, const QVariantList& values, TLocateOptions options,
                      int from) const {
    if (static_cast<int>(fields.size()) != values.size())
        throw EDatabaseError(
            QStringLiteral("%1: The number of key values does not match the key fields").arg(Name()));
    std::vector<TSearchKey> wanted;
    for (size_t i = 0; i < fields.size(); ++i)
        wanted.push_back(SearchKey(*fields[i], values[static_cast<int>(i)]));
    for (int pos = from; pos < FStore.Count(); ++pos) {
        if (FInserting && pos == FCurrent)
            continue;
        TRowScope scope(*this, pos);
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i)
            match = wanted[i].Matches(fields[i]->Value(), options);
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
    for (const QString& spec : SplitFieldNames(CurrentIndexFields())) {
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
    const QStringList specs = SplitFieldNames(CurrentIndexFields());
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
