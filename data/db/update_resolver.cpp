/*
 * Builds the INSERT, UPDATE and DELETE statements, with "?" markers and their values, that write
 * one dataset row back to its base table. The constructor takes the data fields whose Origin reads
 * TABLE.COLUMN for the given table and marks keys from a semicolon list, or else from pfInKey;
 * Build makes the statement for one row from its new and old values, and AddWhere finds the row by
 * its old values. An insert asks back key and auto-increment columns left null, with RETURNING or,
 * for drivers with SQL Server's OUTPUT style, through a table variable.
 */
#include "data/db/update_resolver.h"

#include "data/db/variants.h"

#include <QStringList>
#include <algorithm>

namespace {

QString Unquoted(QString name) {
    // Removes every double quote, so "T"."C" (quoted) becomes T.C.
    return name.remove(QLatin1Char('"'));
}

bool SameValue(const QVariant& a, const QVariant& b) {
    // Two nulls are the same value; a null and a non-null differ whatever CompareVariants says.
    return VarIsNull(a) == VarIsNull(b) && CompareVariants(a, b) == 0;
}

// A length in parentheses, or MAX where the field knows none or the type's limit is passed.
QString Sized(const char* type, int size, int limit) {
    // Sized("VARCHAR", 50, 8000) gives VARCHAR(50); a size of 0 or 9000 gives VARCHAR(MAX).
    const QString length = size > 0 && size <= limit ? QString::number(size) : QStringLiteral("MAX");
    return QLatin1String(type) + QLatin1Char('(') + length + QLatin1Char(')');
}

// The SQL Server type that holds a field's value exactly (decimals: any DECIMAL of up to 19 digits).
QString SqlServerTypeOf(const TField& field) {
    using enum TFieldType;
    switch (field.DataType()) {
    case ftByte:
        return QStringLiteral("TINYINT");
    case ftShortint:
    case ftSmallint:
        return QStringLiteral("SMALLINT");
    case ftWord:
    case ftInteger:
    case ftAutoInc:
        return QStringLiteral("INT");
    case ftLongWord:
    case ftLargeint:
        return QStringLiteral("BIGINT");
    case ftBoolean:
        return QStringLiteral("BIT");
    case ftSingle:
        return QStringLiteral("REAL");
    case ftFloat:
    case ftExtended:
        return QStringLiteral("FLOAT");
    case ftCurrency:
        return QStringLiteral("MONEY");
    case ftBCD:
    case ftFMTBcd:
        // Precision 18 gives DECIMAL(38,20), precision 40 is held at 38 and gives DECIMAL(38,0),
        // and no precision gives DECIMAL(38,10).
        return field.Precision > 0 ? QStringLiteral("DECIMAL(38,%1)").arg(38 - std::min(field.Precision, 38))
                                   : QStringLiteral("DECIMAL(38,10)");
    case ftDate:
        return QStringLiteral("DATE");
    case ftTime:
        return QStringLiteral("TIME");
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("DATETIME2");
    case ftTimeStampOffset:
        return QStringLiteral("DATETIMEOFFSET");
    case ftGuid:
        return QStringLiteral("UNIQUEIDENTIFIER");
    case ftString:
        return Sized("VARCHAR", field.Size(), 8000);
    case ftWideString:
        // NVARCHAR's limit is 4000, against 8000 for the byte types.
        return Sized("NVARCHAR", field.Size(), 4000);
    case ftMemo:
        return QStringLiteral("VARCHAR(MAX)");
    case ftWideMemo:
        return QStringLiteral("NVARCHAR(MAX)");
    case ftBytes:
    case ftVarBytes:
        return Sized("VARBINARY", field.Size(), 8000);
    case ftBlob:
    case ftGraphic:
        return QStringLiteral("VARBINARY(MAX)");
    default:
        // Any other field type is declared as SQL_VARIANT.
        return QStringLiteral("SQL_VARIANT");
    }
}

} // namespace

// An explicit table name wins, trimmed; otherwise the first data field whose Origin has a dot
// gives its part before the dot, so an Origin of "ORDERS"."ID" (quoted) gives ORDERS. Empty when
// no field has such an Origin.
QString TUpdateSQLBuilder::BaseTableOf(const TDataSet& dataSet, const QString& updateTableName) {
    if (!updateTableName.trimmed().isEmpty())
        return updateTableName.trimmed();
    for (TField* f : dataSet.Fields())
        if (f->FieldKind() == TFieldKind::fkData && !f->Origin.isEmpty() &&
            f->Origin.contains(QLatin1Char('.')))
            return Unquoted(f->Origin).section(QLatin1Char('.'), 0, 0);
    return {};
}

TUpdateSQLBuilder::TUpdateSQLBuilder(const TDataSet& dataSet, const IDriverConnection& driver,
                                     const QString& table, const QString& keyFields)
    : FDriver(driver), FTable(table) {
    QStringList keys;
    // "ID; CODE" gives ID and CODE; empty parts between semicolons are skipped.
    for (const QString& k : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << k.trimmed();
    for (TField* f : dataSet.Fields()) {
        // Only data fields with a positive FieldNo are written; FieldNo - 1 is the column's index
        // into a row's values.
        if (f->FieldKind() != TFieldKind::fkData || f->FieldNo() <= 0)
            continue;
        const QString origin = Unquoted(f->Origin);
        // The table is compared without regard to case with the part before the first dot; an
        // Origin with no dot is never a column.
        if (origin.section(QLatin1Char('.'), 0, 0).compare(table, Qt::CaseInsensitive) != 0 ||
            !origin.contains(QLatin1Char('.')))
            continue;
        // A key list given by the caller replaces the fields' pfInKey flags.
        const bool key = keys.isEmpty() ? f->ProviderFlags.testFlag(pfInKey)
                                        : keys.contains(f->FieldName(), Qt::CaseInsensitive);
        FHasKey = FHasKey || key;
        // The column name is everything after the first dot, quoted by the driver; keys and
        // auto-increment columns are the ones an insert asks back.
        FColumns.push_back({f, f->FieldNo() - 1, driver.QuoteName(origin.section(QLatin1Char('.'), 1)), key,
                            key || f->AutoGenerateValue == TAutoGenerateValue::arAutoInc});
    }
}

// With any key column only keys identify the row; without one, every pfInWhere column that is not
// a blob does. A null old value becomes IS NULL with no parameter, so markers and values stay in
// step; raises when no column is left.
void TUpdateSQLBuilder::AddWhere(QString& sql, std::vector<TParamValue>& params,
                                 const std::vector<QVariant>& old) const {
    QStringList conditions;
    for (const TColumn& c : FColumns) {
        const bool use =
            FHasKey ? c.Key : c.Field->ProviderFlags.testFlag(pfInWhere) && !IsBlobType(c.Field->DataType());
        if (!use)
            continue;
        const QVariant& value = old[static_cast<size_t>(c.Index)];
        if (VarIsNull(value)) {
            conditions << c.Name + QStringLiteral(" IS NULL");
        } else {
            conditions << c.Name + QStringLiteral(" = ?");
            params.push_back({c.Field->ConvertValue(value), c.Field->DataType()});
        }
    }
    if (conditions.isEmpty())
        throw EDatabaseError(QStringLiteral("Table %1: no column identifies the row to write").arg(FTable));
    sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

TUpdateStatement TUpdateSQLBuilder::Build(TUpdateKind kind, const TUpdateRow& row) const {
    // Raises without a base table or without columns of it.
    if (FTable.isEmpty() || FColumns.empty())
        throw EDatabaseError(QStringLiteral("The dataset has no base table to write to"));
    TUpdateStatement st;
    const QString table = FDriver.QuoteName(FTable);
    switch (kind) {
    case TUpdateKind::ukInsert: {
        QStringList names, markers, returning;
        std::vector<const TField*> returningFields;
        for (const TColumn& c : FColumns) {
            const QVariant& value = row.NewValues[static_cast<size_t>(c.Index)];
            // A null new value is left out of the insert; where it is a key or auto-increment
            // column, its value is asked back.
            if (VarIsNull(value)) {
                if (c.Returned) {
                    returning << c.Name;
                    returningFields.push_back(c.Field);
                    st.ReturningColumns.push_back(c.Index);
                }
                continue;
            }
            // A column not flagged for updates, or read-only, is not written, but it may still be
            // asked back above.
            if (!c.Field->ProviderFlags.testFlag(pfInUpdate) || c.Field->ReadOnly)
                continue;
            names << c.Name;
            markers << QStringLiteral("?");
            st.Params.push_back({c.Field->ConvertValue(value), c.Field->DataType()});
        }
        // The OUTPUT form is used only where something is asked back and the driver uses that
        // style.
        const bool output =
            !returning.isEmpty() && FDriver.ReturningStyle() == TReturningStyle::rsOutputInserted;
        QString outputClause;
        if (output) {
            // SQL Server refuses a bare OUTPUT on a table with triggers: the values go INTO a table
            // variable, and the batch ends by selecting them from it.
            QStringList inserted, declared;
            // returning and returningFields were filled together, so index i names the same column
            // in both.
            for (qsizetype i = 0; i < returning.size(); ++i) {
                inserted << QStringLiteral("INSERTED.") + returning[i];
                declared << returning[i] + QLatin1Char(' ') + SqlServerTypeOf(*returningFields[size_t(i)]);
            }
            st.SQL = QStringLiteral("DECLARE @INSERTED TABLE (") + declared.join(QStringLiteral(", ")) +
                     QStringLiteral("); ");
            outputClause = QStringLiteral(" OUTPUT ") + inserted.join(QStringLiteral(", ")) +
                           QStringLiteral(" INTO @INSERTED");
        }
        st.SQL += QStringLiteral("INSERT INTO ") + table;
        // With no value to write the row gets DEFAULT VALUES, with OUTPUT before it.
        if (names.isEmpty())
            st.SQL += outputClause + QStringLiteral(" DEFAULT VALUES");
        else
            st.SQL += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')') +
                      outputClause + QStringLiteral(" VALUES (") + markers.join(QStringLiteral(", ")) +
                      QLatin1Char(')');
        // For an ID asked back and NAME written, the batch reads: DECLARE @INSERTED TABLE (ID
        // INT); INSERT INTO T (NAME) OUTPUT INSERTED.ID INTO @INSERTED VALUES (?); SELECT ID FROM
        // @INSERTED, with names as the driver quotes them.
        if (output)
            st.SQL += QStringLiteral("; SELECT ") + returning.join(QStringLiteral(", ")) +
                      QStringLiteral(" FROM @INSERTED");
        else if (!returning.isEmpty())
            st.SQL += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
        break;
    }
    case TUpdateKind::ukModify: {
        QStringList sets;
        for (const TColumn& c : FColumns) {
            const QVariant& value = row.NewValues[static_cast<size_t>(c.Index)];
            // Only writable columns whose new value differs from the old are set.
            if (!c.Field->ProviderFlags.testFlag(pfInUpdate) || c.Field->ReadOnly ||
                SameValue(value, row.OldValues[static_cast<size_t>(c.Index)]))
                continue;
            sets << c.Name + QStringLiteral(" = ?");
            st.Params.push_back({c.Field->ConvertValue(value), c.Field->DataType()});
        }
        // Nothing changed: an empty statement is returned in place of an UPDATE with no SET.
        if (sets.isEmpty())
            return {};
        st.SQL =
            QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        AddWhere(st.SQL, st.Params, row.OldValues);
        // The WHERE should match exactly one row.
        st.ExpectOneRow = true;
        break;
    }
    // A delete finds its row by the old values only.
    case TUpdateKind::ukDelete:
        st.SQL = QStringLiteral("DELETE FROM ") + table;
        AddWhere(st.SQL, st.Params, row.OldValues);
        st.ExpectOneRow = true;
        break;
    }
    return st;
}
