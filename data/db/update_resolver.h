#pragma once

#include "data/db/dataset.h"
#include "data/db/db_driver.h"

#include <QString>
#include <vector>

// One statement that writes a change: its text with "?" markers, the values of the markers, the columns
// whose values the server hands back (RETURNING / OUTPUT INSERTED), and whether it must touch one row.
struct TUpdateStatement {
    QString SQL;
    std::vector<TParamValue> Params;
    std::vector<int> ReturningColumns;
    bool ExpectOneRow = false;
};

// Builds INSERT, UPDATE and DELETE statements for the base table of a dataset's fields: the fields whose
// origin ("TABLE.FIELD") is in that table are written by their base column names, the fields flagged
// in key find the row (all comparable columns when none is flagged), and every value is a parameter.
class TUpdateSQLBuilder {
public:
    // keyFields ("A;B") overrides the key flags when not empty.
    TUpdateSQLBuilder(const TDataSet& dataSet, const IDriverConnection& driver, const QString& table,
                      const QString& keyFields = {});

    // An empty SQL when there is nothing to write (an update that changed no column).
    TUpdateStatement Build(TUpdateKind kind, const TUpdateRow& row) const;

    // The table a dataset writes to: the given name, else the table of the first field that has an origin.
    static QString BaseTableOf(const TDataSet& dataSet, const QString& updateTableName);
    // The table of an origin ("TABLE.FIELD", quotes taken off); empty for a field with no base column.
    static QString TableOfOrigin(const QString& origin);

private:
    struct TColumn {
        const TField* Field;
        int Index;    // column of the row
        QString Name; // quoted base column
        bool Key;
        bool Returned;
    };
    void AddWhere(QString& sql, std::vector<TParamValue>& params, const std::vector<QVariant>& old) const;

    const IDriverConnection& FDriver;
    QString FTable;
    std::vector<TColumn> FColumns;
    bool FHasKey = false;
};
