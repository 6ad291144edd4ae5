#pragma once

#include "data/db/dataset.h"
#include "data/db/db_session.h"
#include "data/db/params.h"
#include "data/db/sql_text.h"
#include "data/db/transaction.h"
#include "platform/string_list.h"

#include <QHash>
#include <memory>
#include <optional>

class TConnection;
class TKeysetRows;
struct TFigureRow;
class TMasterDataLink;
struct TUpdateStatement;

enum class TFetchMode { fmOnDemand, fmAll };

// Unidirectional: rows are read once, forwards, and not kept. fmOnDemand reads RowsetSize rows at a time as
// the cursor moves (and as RecordCount, Last or Locate need them); fmAll reads every row at Open, so that
// an implicitly started transaction ends at once.
struct TFetchOptions {
    bool Unidirectional = false;
    TFetchMode Mode = TFetchMode::fmOnDemand;
    int RowsetSize = 50;
};

// What Post and ApplyUpdates may write, and to which table. Without UpdateTableName the table of the
// first column that has one is written; KeyFields ("A;B") overrides the table's primary key.
// How the server works out figures of the rows: over one table whose one-column integer key spans at
// least PartsFrom keys, in Parts statements at once, each over a range of keys on a session of its own
// (the first on the query's); in one statement otherwise. Parts 0: as many as the processors, up to
// AutoParts. One by default: parts pay where the server scans for several sessions in parallel (a
// Firebird Classic or SuperClassic server); the sessions of a SuperServer wait on one another's scans of
// one table, and parts take longer there than the whole.
struct TFigureOptions {
    static constexpr int AutoParts = 4;
    int Parts = 1;
    qint64 PartsFrom = 50000;
};

struct TUpdateOptions {
    bool ReadOnly = false;
    bool EnableInsert = true;
    bool EnableUpdate = true;
    bool EnableDelete = true;
    QString UpdateTableName;
    QString KeyFields;
};

using TExecuteErrorEvent = TEvent<void(TDataSet* DataSet, EDatabaseError& E)>;

// A dataset over one SQL statement of a connection. The SQL is a list of lines; its ":NAME" parameters are
// parsed from the text and keep their values by name when the text changes. Without cached updates Post and
// Delete write at once: INSERT, UPDATE or DELETE on the base table of the fields' origins, the key taken
// from the fields flagged in key, every value bound as a parameter; keys the server makes on insert are
// read back.
class TQuery : public TDataSet, private ITransactionUser, private ISessionUser {
public:
    explicit TQuery(TComponent* owner = nullptr);
    ~TQuery() override;

    TStringList& SQL() { return FSQL; }
    const TStringList& SQL() const { return FSQL; }
    TParams& Params() { return FParams; }
    const TParams& Params() const { return FParams; }
    TParam& ParamByName(const QString& name) { return FParams.ParamByName(name); }
    int ParamCount() const { return FParams.Count(); }

    TConnection* Connection() const { return FConnection; }
    void SetConnection(TConnection* connection);
    // The transaction the query runs in; nullptr means the connection's own.
    TTransaction* Transaction() const;
    void SetTransaction(TTransaction* transaction);

    TFetchOptions FetchOptions;
    TUpdateOptions UpdateOptions;
    TFigureOptions FigureOptions;

    // A detail query: its parameters named like fields of the data source's dataset take that dataset's
    // current values when the query opens or runs, and an open query runs again (from its first row) when
    // those values change; not while the master's controls are disabled or the data source is switched
    // off (it catches up when that ends). MasterSource and MasterFields work as on every dataset.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* MasterDataSet() const override;
    void FollowMaster() override;

    void Prepare();
    void Unprepare();
    bool Prepared() const { return static_cast<bool>(FCommand); }
    // Runs the statement without opening it as a dataset. The row a statement other than a select gives
    // back (a Firebird EXECUTE PROCEDURE, RETURNING) goes into the parameters named like its columns:
    // output parameters, made when there are none; an input parameter keeps the value it was given.
    void ExecSQL();
    // Prepares the statement and tells whether it gives rows (then it is opened, otherwise executed).
    bool ReturnsRows();
    qint64 RowsAffected() const { return FRowsAffected; }
    // The text last sent to the server, after the connection's transform step.
    const QString& ExecutedSQL() const { return FExecutedSQL; }
    // The table Post and ApplyUpdates write to ("" when the result has no base table).
    QString UpdateTable() const;

    bool CanModify() const override;
    bool CanFetchMore() const override { return FCursorOpen && !FetchOptions.Unidirectional; }
    // One aggregate over the statement as a derived table, the parameters bound as they are; false (the
    // rows are then walked) where the server would not see the rows shown: cached updates, a filter or
    // master range, a statement other than a select, a column it cannot name, a statement it refuses.
    // Where the rows the server sees are those of the query's own transaction (it reads committed rows
    // and wrote nothing not yet committed), the statement over a large one-table key runs in parts at once
    // (FigureOptions).
    bool ServerFigures(const std::vector<TField*>& fields, const std::vector<unsigned>& kinds, qint64& count,
                       std::vector<TColumnFigures>& figures) override;
    // Where the query's transaction reads committed rows, the aggregate of ServerFigures as one statement
    // on a session of its own, in a read-only transaction that reads committed rows as the query's does.
    std::unique_ptr<TFigureJob> StartServerFigures(const std::vector<TField*>& fields,
                                                   const std::vector<unsigned>& kinds,
                                                   std::function<void()> done) override;
    // Opens the session of StartServerFigures beside the query's own ahead, where its connection is open,
    // and starts the aggregate of the figures on it as the query opens: StartServerFigures takes that
    // job over when it asks for the same statement over the same rows, else stops it. What it asks for
    // is expected from then on.
    void ExpectServerFigures(const QStringList& fieldNames, const std::vector<unsigned>& kinds) override;
    // Whether the expected figures began beside the query as it opened, not yet taken over or stopped.
    bool FiguresBegunAhead() const { return FAheadFigures != nullptr; }
    // The statements the last server figures took (0 when the server worked out none).
    int FigureStatements() const { return FFigureStatements; }

    TDataSetNotifyEvent BeforeExecute, AfterExecute;
    TExecuteErrorEvent OnExecuteError;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool FetchMore() override;
    void RowLeft(TRecordPtr row) override { FSpareRow = std::move(row); }
    void InternalRefresh() override;
    // Numbers, dates and Booleans are ordered by the server (the statement run again as a derived table
    // with ORDER BY); texts stay with the client, whose Turkish collation the server's does not follow.
    bool OrderAtSource(const std::vector<TSortKey>& keys) override;
    bool IsUnidirectional() const override { return FetchOptions.Unidirectional; }
    void InternalApplyUpdate(TUpdateKind kind, TUpdateRow& row) override;
    void StartApplyUpdates() override;
    void FinishApplyUpdates(bool success) override;
    void CheckCanModify(TUpdateKind kind) const override;
    // A column of another table than the one Post writes (a joined table's) cannot be changed: the
    // change would be lost. Clearing pfInUpdate keeps it as a value of the row alone.
    void CheckFieldWritable(const TField& field) const override;

    QString NameForMessages() const override;

    virtual void DoBeforeExecute() { BeforeExecute(this); }
    virtual void DoAfterExecute() { AfterExecute(this); }

private:
    void TransactionEnding(bool retaining) override;
    void TransactionEnded(bool committed) override;
    TCursorWrites CursorWrites() const override;
    bool CursorMayWriteLater() override;
    void FinishCursorWrites() override;
    void SessionClosing() override;
    void SessionGone() override { SetConnection(nullptr); }

    struct TPreparedCommand {
        std::unique_ptr<IDriverCommand> Command;
        std::vector<TSQLParamRef> Refs;
        QString Sql;
    };

    TTransaction& ActiveTransaction() const;
    TConnection& CheckConnection() const;
    void SQLChanged();
    std::vector<TParamValue> BoundParams() const;
    TPreparedCommand PrepareCommand(const QString& text);
    void InstallCommand(TPreparedCommand prepared, const QString& text);
    // The text run: the SQL, or the SQL in the order the server was asked for.
    QString RunText() const;
    // The statement as a derived table in the server order, giving the columns of select.
    QString OrderedText(const QString& select) const;
    void Execute();
    void BeginCursorWrite(TTransaction& tx);
    void Reexecute(bool keepPosition, bool sameRows);
    void ReadKeyInfo(TFieldDefs& defs);
    // Server-side work on the rows shown.
    bool ServerSideReady() const;
    QString DerivedTable() const;
    QString DerivedColumn(int column) const;
    QString DerivedName(const QString& name) const; // a column of the derived table by its name
    // A statement as its driver runs it: the text after the connection's transform step with markers, and
    // the values of its parameters (named ones from own, the rest from the query's).
    struct TDriverStatement {
        QString Sql;
        std::vector<TParamValue> Params;
    };
    TDriverStatement DriverStatement(const QString& text,
                                     const std::vector<std::pair<QString, TParamValue>>& own = {}) const;
    // The aggregate of the figures kinds asks of fields; "" where the server cannot name a column.
    QString FigureAggregate(const std::vector<TField*>& fields, const std::vector<unsigned>& kinds) const;
    // The aggregate over columns of the derived table, one for each of kinds ("" where it is fkNone).
    QString FigureSelect(const QStringList& columns, const std::vector<unsigned>& kinds) const;
    bool FiguresBeside();
    // Whether the rows are the query's session's own, so that another session would not see them: its
    // temporary tables' rows, rows chosen by its context variables or its number. Asked once an open.
    bool RowsOfSession();
    int FigurePartCount() const;
    std::unique_ptr<TFigureJob> MakeFigureJob(std::vector<TDriverStatement> statements,
                                              const std::vector<unsigned>& kinds, std::function<void()> done,
                                              std::unique_ptr<TFigureJob> ahead);
    // The expected figures' job, begun as the query opens.
    void StartExpectedFigures();
    std::vector<TFigureRow> FigureRows(const QString& aggregate);
    TTxOptions SiblingOptions();
    // Where parts of the rows begin by the key, the first part's excepted; none where one statement runs.
    std::vector<qint64> FigureCuts();
    std::vector<TDriverStatement> PartStatements(const QString& aggregate,
                                                 const std::vector<qint64>& cuts) const;
    std::vector<TFigureRow> FigureRowsInParts(const QString& aggregate, const std::vector<qint64>& cuts);
    std::vector<TSortKey> ServerSortTerms(const std::vector<TSortKey>& keys) const;
    QString ServerOrderFor(const std::vector<TSortKey>& terms) const;
    // Runs the statement again ordered by order (terms: its columns); false when the server refuses it.
    bool RunInServerOrder(const QString& order, std::vector<TSortKey> terms);
    // The derived table's key column where the key is unique for the rows and the server sorts whole
    // rows (then the order is worked out over the key alone); "" otherwise.
    QString KeysetColumn() const;
    std::unique_ptr<TKeysetRows> MakeKeyset();
    bool FetchRows(int count);
    // The next row of the open cursor, made with an id of the store; nullptr after the last.
    TRecord* NextRow(int wanted);
    void KeepCursorWrites();
    void ReleaseCursor(bool success);
    IDriverCommand& UpdateCommand(const QString& sql);
    void ReadOutputParams();
    void SetParamsFromMaster();
    void MasterParamsChanged();
    void MasterLeaving();
    void FollowParamNames();
    void RunSavepoint(TSavepointStep step);
    template <class F> void RunWrite(TTransaction& tx, bool savepoints, F&& work);
    void WriteRow(const TUpdateStatement& st, TUpdateRow& row);

    TStringList FSQL;
    TParams FParams;
    TConnection* FConnection = nullptr;
    TTransaction* FTransaction = nullptr;
    std::unique_ptr<IDriverCommand> FCommand;
    QString FPreparedText;              // the text the command was prepared from (RunText)
    QString FServerOrder;               // the ORDER BY the server was asked for, until the query closes
    std::vector<TSortKey> FServerTerms; // its columns, before the table's key
    bool FRowsInServerOrder = false;    // the rows are as the statement run gave them, not sorted since
    QString FKeysetColumn;              // the key the server order gives, the rows then read by key
    std::unique_ptr<TKeysetRows> FKeyset;
    int FUniqueKey = -1; // the column holding the whole primary key of the one table read, or -1
    int FFigureStatements = 0;
    std::optional<bool> FRowsOfSession; // RowsOfSession's answer while the query is open
    QStringList FExpectedFields;        // of ExpectServerFigures
    std::vector<unsigned> FExpectedKinds;
    std::unique_ptr<TFigureJob> FAheadFigures; // StartExpectedFigures's, over the rows of FAheadRows
    uint64_t FAheadRows = 0;
    std::vector<TSQLParamRef> FParamRefs;
    QString FExecutedSQL;
    qint64 FRowsAffected = -1;
    bool FCursorOpen = false;
    std::unique_ptr<TRecordBuilder> FBuilder;
    TRecordPtr FSpareRow = OwnedRecord(); // unidirectional: the row left, whose memory takes the next
    bool FUsingTransaction = false;
    bool FWritingCursor = false;        // the open cursor's statement writes: a write use of the transaction
    bool FMayWriteCursor = false;       // the open cursor's statement may write: asked as it reads and closes
    bool FCursorWrote = false;          // the session counted rows written while the open cursor read
    bool FCursorShown = false;          // the open cursor's first rows were read: it can be read on
    std::optional<bool> FMayWriteLater; // CursorMayWriteLater's answer while the cursor is open
    qint64 FRowsRead = 0;               // by the open cursor
    qint64 FNextWritesCheck = 0;        // the rows read when KeepCursorWrites asks the session next
    TTransaction* FApplyTransaction = nullptr;
    bool FApplyStarted = false;
    QHash<QString, std::shared_ptr<IDriverCommand>> FUpdateCommands;
    std::unique_ptr<TMasterDataLink> FParamLink;
};
