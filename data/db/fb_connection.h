#pragma once

#include "data/db/db_driver.h"

#include <memory>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

// The Firebird client over libfbclient's object API. The session talks the character set CharacterSet names
// (UTF8 by default); texts are turned into Unicode and back in the set each column, parameter and statement
// is in (TFbCharset), so that a session of WIN1254, ISO8859_9 or NONE reads and writes Turkish text as a
// UTF8 one does. Several transactions may run at once. Params:
//   Database   a file path for the embedded engine, or "host:path" / "host/port:path"
//   Server, Port  put in front of Database when given ("Server/Port:Database")
//   User_Name, Password, RoleName, CharacterSet (UTF8), ConnectTimeout (seconds, default 15)
//   OpenMode   Open (default), Create (a new database; fails when the file exists) or OpenOrCreate
//   PageSize   for a new database
class TFbConnection : public IDriverConnection {
public:
    TFbConnection();
    ~TFbConnection() override;

    void Open(const TStringList& params) override;
    void Close() override;
    bool Connected() const override;
    std::unique_ptr<IDriverTransaction> CreateTransaction() override;
    std::unique_ptr<IDriverCommand> CreateCommand() override;
    TTableKeyInfo TableKeyInfo(IDriverTransaction* transaction, const QString& table) override;
    QStringList SessionBoundNames(IDriverTransaction* transaction) override;
    QStringList RoutineCallingNames(IDriverTransaction* transaction) override;
    bool MultipleTransactions() const override { return true; }
    bool SortsWholeRows() const override { return true; }
    std::unique_ptr<IDriverConnection> OpenSibling() const override;
    bool OpensSiblings() const override { return true; }
    void CancelRunning() override;
    void AbortRunning() override;
    std::optional<quint64> RowsWritten() override;

    Firebird::IAttachment* Attachment() const;

    // The text that names the database for the client library.
    static QString DatabaseString(const TStringList& params);

private:
    void ReadTextRules();
    void ReadTextRulesOrClose();

    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The native transaction behind a Firebird transaction handle of the interface.
Firebird::ITransaction* FbTransactionOf(IDriverTransaction* transaction);
