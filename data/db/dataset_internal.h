#pragma once

#include "data/db/dataset.h"

#include <QStringList>

// Shared by the units that make up TDataSet.

inline bool IsEditing(TDataSetState state) {
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

// The names of a field list ("A; B"), trimmed, empty ones left out.
inline QStringList SplitFieldNames(const QString& names) {
    QStringList result;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            result << n.trimmed();
    return result;
}

// Shows every row, the hidden ones in their places, for as long as it lives (the work of cached updates
// reaches every change); then the filter and the master link hide again what they reject.
class TDataSet::TAllRowsShown {
public:
    explicit TAllRowsShown(TDataSet& dataSet);
    ~TAllRowsShown();
    TAllRowsShown(const TAllRowsShown&) = delete;
    TAllRowsShown& operator=(const TAllRowsShown&) = delete;

private:
    TDataSet& FDataSet;
    bool FActive;
};
