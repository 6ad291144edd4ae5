#pragma once

#include "data/db/db_driver.h"

#include <memory>

// The SQL Server client over unixODBC with the FreeTDS driver (tdsodbc). Params: Server ("host" or
// "host\instance"), Port, Database, User_Name, Password, ODBCDriver (default FreeTDS), TDSVersion (default
// 7.4), ApplicationName, ConnectTimeout (seconds, default 15). Texts travel as UTF-16. Unspecified isolation
// is dirty read (READ UNCOMMITTED).
class TOdbcConnection : public IDriverConnection {
public:
    TOdbcConnection();
    ~TOdbcConnection() override;

    void Open(const TStringList& params) override;
    void Close() override;
    bool Connected() const override;
    std::unique_ptr<IDriverTransaction> CreateTransaction() override;
    std::unique_ptr<IDriverCommand> CreateCommand() override;
    TTableKeyInfo TableKeyInfo(IDriverTransaction* transaction, const QString& table) override;
    QString QuoteName(const QString& name) const override;
    TReturningStyle ReturningStyle() const override { return TReturningStyle::rsOutputInserted; }
    // SAVE TRANSACTION and ROLLBACK TRANSACTION; a savepoint needs no release.
    QString SavepointSQL(TSavepointStep step, const QString& name) const override;

    // The ODBC connection string for the parameters. Values that hold separators or braces are put in
    // braces (a closing brace doubled), so no value can add an attribute of its own.
    static QString ConnectionString(const TStringList& params);

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};
