#pragma once

#include "data/db/field_type.h"
#include "data/db/record_store.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class TStringList;

// One column of a result as the server describes it. BaseTable and BaseColumn name the column of the table
// it was read from (empty for an expression), whatever alias the select list gave it.
struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;      // characters for texts, bytes for byte strings
    int Precision = 0; // digits of decimals
    int Scale = 0;     // decimals
    bool Required = false;
    bool ReadOnly = false;
    bool InKey = false;
    bool AutoInc = false;
    QString BaseTable;
    QString BaseColumn;
    TColumnStorage Storage;

    QString Origin() const {
        return BaseTable.isEmpty() ? QString() : BaseTable + QLatin1Char('.') + BaseColumn;
    }
};

using TFieldDefs = std::vector<TFieldDef>;

// The storage a column of this data type uses in the row store.
TColumnStorage StorageOf(TFieldType type, int scale = 0);

enum class TTxIsolation {
    xiUnspecified,
    xiDirtyRead,
    xiReadCommitted,
    xiRepeatableRead,
    xiSnapshot,
    xiSerializable
};

// How a transaction runs. Unspecified isolation is the driver's default (Firebird: read committed with
// record versions; SQL Server: dirty read). Wait false: a lock conflict is an error at once; with Wait,
// LockTimeout (seconds, -1 for none) bounds the wait where the server supports it.
struct TTxOptions {
    TTxIsolation Isolation = TTxIsolation::xiUnspecified;
    bool RecVersion = true;
    bool ReadOnly = false;
    bool Wait = false;
    int LockTimeout = -1;
};

// One statement parameter as the client binds it.
struct TParamValue {
    QVariant Value;
    TFieldType DataType = TFieldType::ftUnknown;
};

class IDriverTransaction {
public:
    virtual ~IDriverTransaction() = default;
    virtual void Start(const TTxOptions& options) = 0;
    virtual void Commit() = 0;
    virtual void CommitRetaining() = 0;
    virtual void Rollback() = 0;
    virtual void RollbackRetaining() = 0;
    virtual bool Active() const = 0;
};

// What a statement does to the rows of the database: reads them only, may write them (a select can call
// stored routines that write), or writes them.
enum class TStatementWrites { swNo, swMaybe, swYes };

// A prepared statement. Parameters are positional ("?"); executing a select opens its cursor, whose rows
// Fetch writes into a record of the layout made from Columns().
class IDriverCommand {
public:
    virtual ~IDriverCommand() = default;
    virtual void Prepare(IDriverTransaction* transaction, const QString& sql) = 0;
    virtual int ParamCount() const = 0;
    virtual void Execute(IDriverTransaction* transaction, const std::vector<TParamValue>& params) = 0;
    virtual bool HasCursor() const = 0;
    // Whether the prepared statement gives rows when it runs (a select, a procedure with outputs).
    virtual bool ReturnsRows() const = 0;
    virtual const TFieldDefs& Columns() const = 0;
    virtual bool Fetch(TRecordBuilder& row) = 0; // false after the last row (the cursor is then closed)
    virtual void CloseCursor() = 0;
    virtual qint64 RowsAffected() const = 0;
    // What the prepared statement does to the rows; swMaybe where the client cannot tell from the statement
    // (the session's RowsWritten then tells whether something wrote).
    virtual TStatementWrites Writes() const { return TStatementWrites::swMaybe; }
};

// The key of a table: its primary-key columns and the columns the server fills itself on insert; and the
// declared precision of its decimal columns where the result's description lacks it (upper-case names).
struct TTableKeyInfo {
    QStringList KeyColumns;
    QStringList AutoIncColumns;
    QHash<QString, int> Precisions;
};

// The steps of a savepoint: set it, go back to it (undoing what came after), let it go.
enum class TSavepointStep { spSet, spRollback, spRelease };

// How an insert hands back the values the server made: Firebird and SQLite append "RETURNING a, b", SQL
// Server puts "OUTPUT INSERTED.a, INSERTED.b INTO" a table variable before VALUES and selects from it.
enum class TReturningStyle { rsReturning, rsOutputInserted };

// One native client session. Every call runs on the thread that owns the connection.
class IDriverConnection {
public:
    virtual ~IDriverConnection() = default;
    virtual void Open(const TStringList& params) = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    virtual std::unique_ptr<IDriverTransaction> CreateTransaction() = 0;
    virtual std::unique_ptr<IDriverCommand> CreateCommand() = 0;
    virtual TTableKeyInfo TableKeyInfo(IDriverTransaction* transaction, const QString& table) = 0;
    // The objects whose rows are the reading session's own (upper-case names as stored): temporary tables
    // of the session or its transaction, tables with a computed column, views and routines whose source
    // reads the session's context or number, and the views and routines that read one of these. None by
    // default.
    virtual QStringList SessionBoundNames(IDriverTransaction* /*transaction*/) { return {}; }
    // The objects a select can write through (upper-case names as stored): the stored routines and
    // packages, and the views and tables (by a computed column) that call one. None by default: a select
    // of such a driver never writes.
    virtual QStringList RoutineCallingNames(IDriverTransaction* /*transaction*/) { return {}; }
    virtual QString QuoteName(const QString& name) const;
    virtual TReturningStyle ReturningStyle() const { return TReturningStyle::rsReturning; }
    // The statement of one savepoint step (empty where the step needs none); standard SQL by default.
    virtual QString SavepointSQL(TSavepointStep step, const QString& name) const;
    // Whether several transactions may be active at once on the session (Firebird) or only one.
    virtual bool MultipleTransactions() const { return false; }
    // Whether the server sorts whole rows (every selected column goes into its sort records), so that a
    // large result is ordered faster by sorting its key alone and reading the rows by key.
    virtual bool SortsWholeRows() const { return false; }
    // Another session of the same database with the same parameters, for statements that run beside this
    // session's on other threads; nullptr where the driver opens none. May be called from any thread.
    virtual std::unique_ptr<IDriverConnection> OpenSibling() const { return nullptr; }
    virtual bool OpensSiblings() const { return false; }
    // Stops the statement the session is running, from another thread: it ends with an error. Nothing
    // where the driver cannot or nothing runs.
    virtual void CancelRunning() {}
    // Ends the session's link to the server, for a statement that cancels have not stopped: the statement
    // ends with an error and the session serves no more. A cancel where the driver has nothing stronger.
    virtual void AbortRunning() { CancelRunning(); }
    // The rows the session has inserted, updated or deleted since it opened, by any statement of any of its
    // transactions (what stored routines and triggers wrote included); nullopt where the client cannot tell.
    virtual std::optional<quint64> RowsWritten() { return std::nullopt; }
};

// Runs one statement on a driver session and gives its rows as value lists (for the drivers' own catalogue
// questions).
std::vector<QVariantList> DriverQuery(IDriverConnection& connection, IDriverTransaction* transaction,
                                      const QString& sql, const std::vector<TParamValue>& params = {});

// A client of one of the driver names "IB", "MSSQL" and "SQLite"; raises EDatabaseError for another name.
std::unique_ptr<IDriverConnection> CreateDriverConnection(const QString& driverName);
