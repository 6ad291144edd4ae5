#include "data/db/update_resolver.h"

#include "data/db/variants.h"

#include <QStringList>

namespace {

QString Unquoted(QString name) {
    return name.remove(QLatin1Char('"'));
}

bool SameValue(const QVariant& a, const QVariant& b) {
    return VarIsNull(a) == VarIsNull(b) && CompareVariants(a, b) == 0;
}

} // namespace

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
    for (const QString& k : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << k.trimmed();
    for (TField* f : dataSet.Fields()) {
        if (f->FieldKind() != TFieldKind::fkData || f->FieldNo() <= 0)
            continue;
        const QString origin = Unquoted(f->Origin);
        if (origin.section(QLatin1Char('.'), 0, 0).compare(table, Qt::CaseInsensitive) != 0 ||
            !origin.contains(QLatin1Char('.')))
            continue;
        const bool key = keys.isEmpty() ? f->ProviderFlags.testFlag(pfInKey)
                                        : keys.contains(f->FieldName(), Qt::CaseInsensitive);
        FHasKey = FHasKey || key;
        FColumns.push_back({f, f->FieldNo() - 1, driver.QuoteName(origin.section(QLatin1Char('.'), 1)), key,
                            key || f->AutoGenerateValue == TAutoGenerateValue::arAutoInc});
    }
}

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
    if (FTable.isEmpty() || FColumns.empty())
        throw EDatabaseError(QStringLiteral("The dataset has no base table to write to"));
    TUpdateStatement st;
    const QString table = FDriver.QuoteName(FTable);
    switch (kind) {
    case TUpdateKind::ukInsert: {
        QStringList names, markers, returning;
        for (const TColumn& c : FColumns) {
            const QVariant& value = row.NewValues[static_cast<size_t>(c.Index)];
            if (VarIsNull(value)) {
                if (c.Returned) {
                    returning << c.Name;
                    st.ReturningColumns.push_back(c.Index);
                }
                continue;
            }
            if (!c.Field->ProviderFlags.testFlag(pfInUpdate) || c.Field->ReadOnly)
                continue;
            names << c.Name;
            markers << QStringLiteral("?");
            st.Params.push_back({c.Field->ConvertValue(value), c.Field->DataType()});
        }
        const bool output =
            !returning.isEmpty() && FDriver.ReturningStyle() == TReturningStyle::rsOutputInserted;
        QString outputClause;
        if (output) {
            QStringList inserted;
            for (const QString& n : returning)
                inserted << QStringLiteral("INSERTED.") + n;
            outputClause = QStringLiteral(" OUTPUT ") + inserted.join(QStringLiteral(", "));
        }
        st.SQL = QStringLiteral("INSERT INTO ") + table;
        if (names.isEmpty())
            st.SQL += outputClause + QStringLiteral(" DEFAULT VALUES");
        else
            st.SQL += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')') +
                      outputClause + QStringLiteral(" VALUES (") + markers.join(QStringLiteral(", ")) +
                      QLatin1Char(')');
        if (!returning.isEmpty() && !output)
            st.SQL += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
        break;
    }
    case TUpdateKind::ukModify: {
        QStringList sets;
        for (const TColumn& c : FColumns) {
            const QVariant& value = row.NewValues[static_cast<size_t>(c.Index)];
            if (!c.Field->ProviderFlags.testFlag(pfInUpdate) || c.Field->ReadOnly ||
                SameValue(value, row.OldValues[static_cast<size_t>(c.Index)]))
                continue;
            sets << c.Name + QStringLiteral(" = ?");
            st.Params.push_back({c.Field->ConvertValue(value), c.Field->DataType()});
        }
        if (sets.isEmpty())
            return {};
        st.SQL =
            QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        AddWhere(st.SQL, st.Params, row.OldValues);
        st.ExpectOneRow = true;
        break;
    }
    case TUpdateKind::ukDelete:
        st.SQL = QStringLiteral("DELETE FROM ") + table;
        AddWhere(st.SQL, st.Params, row.OldValues);
        st.ExpectOneRow = true;
        break;
    }
    return st;
}
