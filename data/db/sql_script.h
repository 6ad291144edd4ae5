#pragma once

#include "data/db/db_error.h"
#include "data/db/sql_text.h"
#include "platform/component.h"
#include "platform/event.h"
#include "platform/string_list.h"

class TConnection;
class TSQLScript;
class TTransaction;

// Continue: true goes on with the next statement, false stops the run and raises the error.
using TSQLScriptErrorEvent =
    TEvent<void(TSQLScript* Sender, const TSQLScriptStatement& Statement, EDatabaseError& E, bool& Continue)>;
using TSQLScriptStatementEvent = TEvent<void(TSQLScript* Sender, const TSQLScriptStatement& Statement)>;

// Runs a script: the text is cut at the terminator (outside quotes and comments, "SET TERM" aware) and
// each statement runs in the transaction (the connection's when none is given). COMMIT, COMMIT RETAIN,
// ROLLBACK and ROLLBACK RETAIN ("WORK" allowed) end or keep the transaction as isql does; isql's own
// settings (SET AUTODDL, SET SQL DIALECT, SET NAMES) are passed over on Firebird. A script that started the
// transaction itself commits it when every statement ran and rolls it back when it stops on an error.
class TSQLScript : public TComponent {
public:
    explicit TSQLScript(TComponent* owner = nullptr);

    TConnection* Connection = nullptr;
    TTransaction* Transaction = nullptr;
    TStringList& SQL() { return FSQL; }
    QString Terminator = QStringLiteral(";");
    bool BreakOnError = true;

    TSQLScriptErrorEvent OnError;
    TSQLScriptStatementEvent BeforeStatement;

    // The statements the text is made of.
    std::vector<TSQLScriptStatement> Statements() const { return SplitSQLScript(FSQL.Text(), Terminator); }
    // Runs the statements; true when none failed. A failure stops the run with the error unless
    // BreakOnError is off or OnError says to go on.
    bool Execute();
    int ErrorCount() const { return FErrorCount; }

private:
    bool RunControlStatement(TTransaction& transaction, const QString& statement);

    TStringList FSQL;
    int FErrorCount = 0;
};
