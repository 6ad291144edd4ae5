/*
 * Runs aggregate statements through a driver connection and puts their results together.
 * RunFigureRow reads an aggregate's one row into QVariants, using a record layout built from the
 * command's column descriptions. CombineFigureRows adds up the parts' counts, then handles each
 * SUM, MIN and MAX column through TFigureColumn, whose field converts values as the single
 * statement's field would. ProbeKeyRange finds a table's smallest key and then looks for keys
 * above points that move away from it, and KeyCuts splits the range it finds into parts of about
 * equal width.
 */
#include "data/db/server_figures.h"

#include "data/db/db_error.h"
#include "data/db/field.h"
#include "data/db/variants.h"

#include <QStringList>
#include <algorithm>
#include <limits>

TFigureRow RunFigureRow(IDriverConnection& connection, IDriverTransaction* transaction, const QString& sql,
                        const std::vector<TParamValue>& params) {
    std::unique_ptr<IDriverCommand> command = connection.CreateCommand();
    command->Prepare(transaction, sql);
    command->Execute(transaction, params);
    TFigureRow row{command->Columns(), {}};
    std::vector<TColumnStorage> storage;
    for (const TFieldDef& d : row.Columns)
        storage.push_back(d.Storage);
    const TRecordLayout layout(std::move(storage));
    TRecordBuilder builder(layout);
    // An error is raised if there is no cursor or the fetch gives no row; Fetch fills the builder
    // with that row.
    if (!command->HasCursor() || !command->Fetch(builder))
        throw EDatabaseError(QStringLiteral("The aggregate gave no row"));
    // The row is built on the heap with id 0, since it is only read here.
    const std::unique_ptr<TRecord, void (*)(TRecord*)> record(builder.Build(0), &FreeRecord);
    // A null value becomes an invalid QVariant.
    for (int c = 0; c < layout.ColumnCount(); ++c)
        row.Raw << layout.Raw(record.get(), c);
    command->CloseCursor();
    return row;
}

namespace {

// One figure column over the parts: its field reads the values as the single statement's field would.
class TFigureColumn {
public:
    // The field comes from the first part's column definition, so parts must not be empty, and
    // every part is read at the same column index.
    TFigureColumn(const std::vector<TFigureRow>& parts, int at)
        : FParts(parts), FAt(at), FField(NewFieldFromDef(parts.front().Columns[static_cast<size_t>(at)])) {}

    TBcd Sum() const {
        if (Inexact()) {
            double sum = 0;
            for (const TFigureRow& part : FParts)
                sum += VarIsNull(Raw(part)) ? 0.0 : VarToFloat(Raw(part));
            return VarToBcd(FField->ConvertValue(sum));
        }
        TBcd sum;
        for (const TFigureRow& part : FParts)
            if (!VarIsNull(Raw(part)))
                sum += VarToBcd(FField->ConvertValue(Raw(part)));
        return sum;
    }
    // The smallest (or largest) value of the parts, as the field's Value gives it.
    QVariant Extreme(bool largest) const {
        const QVariant* best = nullptr;
        for (const TFigureRow& part : FParts) {
            const QVariant& v = Raw(part);
            // When largest is true, a value replaces the best only if it is greater. When it is
            // false, a value replaces it unless it is greater, so a tie takes the later part. For
            // example, 5, null, 3 with largest false gives 3.
            if (!VarIsNull(v) && (!best || (Compare(v, *best) > 0) == largest))
                best = &v;
        }
        if (!best)
            return {};
        return FField->ConvertValue(*best);
    }

private:
    const QVariant& Raw(const TFigureRow& part) const { return part.Raw[FAt]; }
    // Floats are added and compared as floats; integers and decimals exactly.
    bool Inexact() const { return IsFloatType(FField->DataType()) && !FField->IsBcd(); }
    int Compare(const QVariant& a, const QVariant& b) const {
        if (Inexact()) {
            const double x = VarToFloat(a), y = VarToFloat(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return VarToBcd(a).Compare(VarToBcd(b));
    }

    const std::vector<TFigureRow>& FParts;
    int FAt;
    std::unique_ptr<TField> FField;
};

// Within each column's group of result columns, the figures follow this order.
const TFigureKind FigureOrder[] = {fkSum, fkMin, fkMax};

} // namespace

void CombineFigureRows(const std::vector<TFigureRow>& parts, const std::vector<unsigned>& kinds,
                       qint64& count, std::vector<TColumnFigures>& figures) {
    count = 0;
    for (const TFigureRow& part : parts)
        count += VarToInt64(part.Raw.value(0));
    figures.assign(kinds.size(), TColumnFigures{});
    // For example, kinds {fkSum|fkMax, fkMin} read result column 1 as the SUM of the first column,
    // 2 as its MAX, and 3 as the MIN of the second column.
    int at = 1;
    for (size_t i = 0; i < kinds.size(); ++i) {
        for (const TFigureKind kind : FigureOrder) {
            if (!(kinds[i] & kind))
                continue;
            const TFigureColumn column(parts, at++);
            if (kind == fkSum)
                figures[i].Sum = column.Sum();
            else
                (kind == fkMin ? figures[i].Min : figures[i].Max) = column.Extreme(kind == fkMax);
        }
    }
}

namespace {

// Caps the probe points so that they stay in the key type's range; for example, a smallint stops
// at 32767.
qint64 LargestKeyOf(TFieldType type) {
    switch (type) {
    case TFieldType::ftSmallint:
        return std::numeric_limits<qint16>::max();
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return std::numeric_limits<qint32>::max();
    default:
        return std::numeric_limits<qint64>::max();
    }
}

// For each point, the smallest key at or above it (nothing where none is), in one statement.
std::vector<std::optional<qint64>> NextKeys(IDriverConnection& connection, IDriverTransaction* transaction,
                                            const QString& table, const QString& column, TFieldType type,
                                            const std::vector<qint64>& points) {
    QStringList probes;
    std::vector<TParamValue> params;
    for (const qint64 point : points) {
        // Each probe is a scalar subquery with its own parameter. The column and table names go
        // into the text as given.
        probes << QStringLiteral("(SELECT MIN(%1) FROM %2 WHERE %1 >= ?)").arg(column, table);
        params.push_back({static_cast<qlonglong>(point), type});
    }
    // The statement needs a table of one row; the pool of sessions that uses the cuts is Firebird's.
    const std::vector<QVariantList> rows = DriverQuery(
        connection, transaction,
        QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(probes.join(QStringLiteral(", "))), params);
    std::vector<std::optional<qint64>> keys;
    for (size_t i = 0; i < points.size(); ++i) {
        // A missing row or value counts as null and gives no key.
        const QVariant v = rows.empty() ? QVariant() : rows.front().value(static_cast<int>(i));
        keys.push_back(VarIsNull(v) ? std::nullopt : std::optional<qint64>(VarToInt64(v)));
    }
    return keys;
}

} // namespace

std::optional<TKeyRange> ProbeKeyRange(IDriverConnection& connection, IDriverTransaction* transaction,
                                       const QString& table, const QString& column, TFieldType type,
                                       qint64 minWidth) {
    // One question settles the narrow ranges of most tables.
    const std::vector<QVariantList> low = DriverQuery(
        connection, transaction,
        QStringLiteral("SELECT L.LO, (SELECT MIN(%1) FROM %2 WHERE %1 >= L.LO + CAST(? AS BIGINT)) "
                       "FROM (SELECT MIN(%1) AS LO FROM %2) L")
            .arg(column, table),
        {{static_cast<qlonglong>(minWidth), TFieldType::ftLargeint}});
    // No smallest key (an empty table), or no key at least minWidth above it, gives nothing.
    if (low.empty() || VarIsNull(low.front().value(0)) || VarIsNull(low.front().value(1)))
        return std::nullopt;
    TKeyRange range{VarToInt64(low.front().value(0)), VarToInt64(low.front().value(1))};
    // __int128 keeps Low + 2^bit from overflowing qint64.
    const __int128 largest = LargestKeyOf(type);
    std::vector<qint64> points;
    // The points are Low+1, Low+2, Low+4, and so on, while they stay within the type. For example,
    // an integer key with Low 100 stops at 100 + 2^30, because 100 + 2^31 passes 2^31-1.
    for (int bit = 0; bit < 63 && range.Low + (__int128(1) << bit) <= largest; ++bit)
        points.push_back(static_cast<qint64>(range.Low + (__int128(1) << bit)));
    if (points.empty())
        return range;
    const std::vector<std::optional<qint64>> above =
        NextKeys(connection, transaction, table, column, type, points);
    size_t last = 0; // the farthest point with a key at or above it
    // A key at or above a point is also at or above every smaller point, so the answers run from
    // present to absent; last counts the present ones.
    while (last < above.size() && above[last])
        ++last;
    if (last == 0)
        return range; // one key
    range.High = std::max(range.High, *above[last - 1]);
    // The largest key lies between that point and the next one (or the type's end): divide that span.
    const __int128 from = points[last - 1];
    // The span ends one below the first point with no key, or at the type's end when every point
    // had one.
    const __int128 to = last < points.size() ? __int128(points[last]) - 1 : largest;
    constexpr int Divisions = 32;
    std::vector<qint64> inside;
    for (int i = 1; i < Divisions; ++i)
        inside.push_back(static_cast<qint64>(from + (to - from) * i / Divisions));
    for (const std::optional<qint64>& key : NextKeys(connection, transaction, table, column, type, inside))
        if (key && *key > range.High)
            range.High = *key;
    return range;
}

std::vector<qint64> KeyCuts(const TKeyRange& range, int parts) {
    std::vector<qint64> cuts;
    // The width counts both ends. For example, Low 1, High 100 and 4 parts give cuts at 26, 51 and
    // 76; one part or fewer gives no cuts.
    const __int128 width = __int128(range.High) - range.Low + 1;
    for (int i = 1; i < parts; ++i)
        cuts.push_back(static_cast<qint64>(range.Low + width * i / parts));
    return cuts;
}
