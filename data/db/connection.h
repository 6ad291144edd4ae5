#pragma once

#include "data/db/db_driver.h"
#include "data/db/db_session.h"
#include "data/db/transaction.h"
#include "platform/component.h"
#include "platform/event.h"
#include "platform/string_list.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <thread>
#include <vector>

// A text step that every statement of the connection goes through just before it is prepared (where the
// SQL dialect rewriting plugs in). It gets the connection and the text and returns the text to run.
using TSQLTransformEvent = TEvent<QString(TConnection* Connection, const QString& SQL)>;

// A session with a database through one of the native clients. DriverName is "IB" (Firebird), "MSSQL"
// (SQL Server through ODBC) or "SQLite"; Params are name=value lines:
//   IB:     Database (a path, "host:path" or "host/port:path"), Server, Port, User_Name, Password,
//           CharacterSet (UTF8), RoleName, Protocol (TCPIP or Local)
//   SQLite: Database (the file)
//   MSSQL:  Server ("host" or "host\instance"), Port, Database, User_Name, Password, ODBCDriver (FreeTDS),
//           TDSVersion, ApplicationName
// A DriverID line stands in for DriverName when that is empty. A connection belongs to the thread that
// connected it; work on another thread opens a connection of its own. Transactions see it only as their
// session; queries and transactions register as users of the session, so it knows neither of them.
class TSessionPool;

class TConnection : public TComponent, public IDbSession {
public:
    explicit TConnection(TComponent* owner = nullptr);
    ~TConnection() override;

    const QString& DriverName() const { return FDriverName; }
    void SetDriverName(const QString& name);
    // The driver actually used: DriverName, or the DriverID parameter.
    QString ActualDriverName() const;
    TStringList& Params() { return FParams; }
    const TStringList& Params() const { return FParams; }

    bool Connected() const override { return FDriver && FDriver->Connected(); }
    // Every connect and disconnect goes through here (Open and Close too), so a subclass can add its steps.
    virtual void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The connection's own transaction, used by queries that name none.
    TTransaction* Transaction() const { return FTransaction.get(); }
    void StartTransaction() { FTransaction->StartTransaction(); }
    void Commit() { FTransaction->Commit(); }
    void CommitRetaining() { FTransaction->CommitRetaining(); }
    void Rollback() { FTransaction->Rollback(); }
    void RollbackRetaining() { FTransaction->RollbackRetaining(); }
    // Whether the caller started a transaction (one a command runs in for itself is not the caller's).
    bool InTransaction() const { return FTransaction->InTransaction(); }

    // Runs one statement with positional values for its parameters (":NAME" in order of appearance) in the
    // connection's transaction; returns the rows it touched. Both run the statement as a TQuery (and are
    // defined with it).
    qint64 ExecSQL(const QString& sql, const QVariantList& params = {});
    // The first column of the first row (Null when there is none).
    QVariant ExecSQLScalar(const QString& sql, const QVariantList& params = {});

    TSQLTransformEvent OnTransformSQL;
    QString TransformSQL(const QString& sql);

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    // For the dataset layer.
    TConnection* Connection() override { return this; }
    IDriverConnection& Driver() override;
    void CheckThread() const override;
    void AddSessionUser(ISessionUser* user, TSessionUserKind kind) override;
    void RemoveSessionUser(ISessionUser* user) override;
    const TTableKeyInfo& TableKeyInfo(const QString& table);
    // More sessions of the database for statements run at once on other threads, kept until the
    // connection closes; nullptr where the driver opens none.
    TSessionPool* Siblings();

private:
    QString FDriverName;
    TStringList FParams;
    std::unique_ptr<IDriverConnection> FDriver;
    std::unique_ptr<TSessionPool> FSiblings;
    std::unique_ptr<TTransaction> FTransaction;
    std::thread::id FThread;
    QHash<QString, TTableKeyInfo> FKeyInfo;
    std::vector<ISessionUser*> FStatements;
    std::vector<ISessionUser*> FTransactions;
};
