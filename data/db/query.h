#pragma once

#include "data/db/dataset.h"
#include "data/db/db_session.h"
#include "data/db/params.h"
#include "data/db/sql_text.h"
#include "data/db/transaction.h"
#include "platform/string_list.h"

#include <QHash>
#include <memory>

class TConnection;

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

    void Prepare();
    void Unprepare();
    bool Prepared() const { return static_cast<bool>(FCommand); }
    // Runs the statement without opening it as a dataset.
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

    TDataSetNotifyEvent BeforeExecute, AfterExecute;
    TExecuteErrorEvent OnExecuteError;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool FetchMore() override;
    void InternalRefresh() override;
    bool IsUnidirectional() const override { return FetchOptions.Unidirectional; }
    void InternalApplyUpdate(TUpdateKind kind, TUpdateRow& row) override;
    void StartApplyUpdates() override;
    void FinishApplyUpdates(bool success) override;
    void CheckCanModify(TUpdateKind kind) const override;

    virtual void DoBeforeExecute() { BeforeExecute(this); }
    virtual void DoAfterExecute() { AfterExecute(this); }

private:
    void TransactionEnding(bool retaining) override;
    void TransactionEnded(bool committed) override;
    void SessionClosing() override;
    void SessionGone() override { SetConnection(nullptr); }

    TTransaction& ActiveTransaction() const;
    TConnection& CheckConnection() const;
    void SQLChanged();
    std::vector<TParamValue> BoundParams() const;
    void Execute();
    void ReadKeyInfo(TFieldDefs& defs);
    bool FetchRows(int count);
    void ReleaseCursor(bool success);
    IDriverCommand& UpdateCommand(const QString& sql);

    TStringList FSQL;
    TParams FParams;
    TConnection* FConnection = nullptr;
    TTransaction* FTransaction = nullptr;
    std::unique_ptr<IDriverCommand> FCommand;
    QString FPreparedText; // the SQL.Text the command was prepared from
    std::vector<TSQLParamRef> FParamRefs;
    QString FExecutedSQL;
    qint64 FRowsAffected = -1;
    bool FCursorOpen = false;
    std::unique_ptr<TRecordBuilder> FBuilder;
    bool FUsingTransaction = false;
    TTransaction* FApplyTransaction = nullptr;
    bool FApplyStarted = false;
    QHash<QString, std::shared_ptr<IDriverCommand>> FUpdateCommands;
};
