#pragma once

// Figures of a statement's rows worked out by the server: the one row an aggregate gives, the same
// aggregate over parts of the rows cut by an integer key and put together as the whole gives it, and
// where to cut.

#include "data/db/dataset.h"
#include "data/db/db_driver.h"

#include <optional>
#include <vector>

// The one row of an aggregate: its columns as the server describes them, and its values as read.
struct TFigureRow {
    TFieldDefs Columns;
    QVariantList Raw;
};

// Runs an aggregate and reads its row.
TFigureRow RunFigureRow(IDriverConnection& connection, IDriverTransaction* transaction, const QString& sql,
                        const std::vector<TParamValue>& params);

// The row count and the figures of the rows of every part, from rows whose first column is COUNT(*)
// followed, for each column, by SUM, MIN and MAX as its kinds ask. Sums are exact for integers and
// decimals (a float column's parts are added as floats, as the server adds its rows); a figure of no
// rows stays null.
void CombineFigureRows(const std::vector<TFigureRow>& parts, const std::vector<unsigned>& kinds,
                       qint64& count, std::vector<TColumnFigures>& figures);

// The smallest and largest key of a table, the largest known to within 1/32 of the range; nothing for
// an empty table or keys less than minWidth apart. Each question is answered from the key's index: an
// ascending index gives no maximum cheaply, so keys are looked for above points that first double their
// distance from the smallest, then divide the range found.
struct TKeyRange {
    qint64 Low = 0;
    qint64 High = 0;
};
std::optional<TKeyRange> ProbeKeyRange(IDriverConnection& connection, IDriverTransaction* transaction,
                                       const QString& table, const QString& column, TFieldType type,
                                       qint64 minWidth);

// The keys at which parts parts of [range.Low, range.High] of about the same width begin, the first
// part's excepted.
std::vector<qint64> KeyCuts(const TKeyRange& range, int parts);
