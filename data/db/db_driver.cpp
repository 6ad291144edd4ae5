/*
 * Gives driver sessions their shared defaults: the row-store storage of each field type, the
 * quoting of names and the savepoint statements. It also picks the native client for a driver
 * name. DriverQuery prepares, executes and reads one statement to its end, copying each fetched
 * record into a value list.
 */
#include "data/db/db_driver.h"

#include "data/db/db_error.h"
#include "data/db/fb_connection.h"
#include "data/db/odbc_connection.h"
#include "data/db/sqlite_connection.h"

// The checks run in order and the first match wins. A decimal of scale 2 gets Int storage with
// scale 2. A decimal of scale 0 or above 18 goes on to the later checks, and any type no check
// matches is stored as Text.
TColumnStorage StorageOf(TFieldType type, int scale) {
    if (IsStringType(type) || IsTextBlobType(type))
        return {TStorageKind::Text, 0};
    if (IsBinaryType(type))
        return {TStorageKind::Bytes, 0};
    if (IsIntegerType(type) || type == TFieldType::ftBoolean)
        return {TStorageKind::Int, 0};
    if ((type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd) && scale > 0 && scale <= 18)
        return {TStorageKind::Int, scale};
    if (IsFloatType(type) || IsDateTimeType(type))
        return {TStorageKind::Float, 0};
    return {TStorageKind::Text, 0};
}

QString IDriverConnection::QuoteName(const QString& name) const {
    QString quoted = name;
    // Embedded double quotes are doubled, so a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString IDriverConnection::SavepointSQL(TSavepointStep step, const QString& name) const {
    switch (step) {
    case TSavepointStep::spSet:
        // The savepoint name goes in as given, unquoted.
        return QStringLiteral("SAVEPOINT ") + name;
    case TSavepointStep::spRollback:
        return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
    case TSavepointStep::spRelease:
        return QStringLiteral("RELEASE SAVEPOINT ") + name;
    }
    // Reached only for a value outside the three steps.
    return {};
}

// The name must match exactly, case included.
std::unique_ptr<IDriverConnection> CreateDriverConnection(const QString& driverName) {
    if (driverName == QLatin1String("IB"))
        return std::make_unique<TFbConnection>();
    if (driverName == QLatin1String("SQLite"))
        return std::make_unique<TSQLiteConnection>();
    if (driverName == QLatin1String("MSSQL"))
        return std::make_unique<TOdbcConnection>();
    throw EDatabaseError(
        QStringLiteral("Unknown database driver \"%1\" (IB, MSSQL or SQLite)").arg(driverName));
}

std::vector<QVariantList> DriverQuery(IDriverConnection& connection, IDriverTransaction* transaction,
                                      const QString& sql, const std::vector<TParamValue>& params) {
    std::unique_ptr<IDriverCommand> command = connection.CreateCommand();
    command->Prepare(transaction, sql);
    command->Execute(transaction, params);
    std::vector<QVariantList> rows;
    // A statement that opens no cursor (an update, say) gives an empty list.
    if (!command->HasCursor())
        return rows;
    std::vector<TColumnStorage> columns;
    for (const TFieldDef& d : command->Columns())
        columns.push_back(d.Storage);
    // The layout follows the columns' order, so Raw(record, c) reads column c.
    const TRecordLayout layout(std::move(columns));
    TRecordBuilder builder(layout);
    for (;;) {
        // The builder is cleared before each fetch so that no value of the previous row carries
        // over.
        builder.Clear();
        if (!command->Fetch(builder))
            break;
        TRecord* record = builder.Build(0);
        QVariantList row;
        for (int c = 0; c < layout.ColumnCount(); ++c)
            row << layout.Raw(record, c);
        // Each record is freed once its values are in the list.
        FreeRecord(record);
        rows.push_back(row);
    }
    return rows;
}
