/*
 * Runs a script statement by statement on one query, inside the given transaction or else the
 * connection's. Statements are split once before the run. BeforeStatement fires before each one,
 * transaction-control statements become calls on the transaction instead of being sent, and an
 * EDatabaseError goes to OnError, which decides whether the run goes on.
 */
#include "data/db/sql_script.h"

#include "data/db/connection.h"
#include "data/db/query.h"

TSQLScript::TSQLScript(TComponent* owner) : TComponent(owner) {}

// Transaction control and isql settings: handled here instead of being sent to the server.
bool TSQLScript::RunControlStatement(TTransaction& transaction, const QString& statement) {
    // Three words are read, so "COMMIT WORK RETAIN" still becomes "COMMIT RETAIN" once " WORK" is
    // removed.
    QString words = SQLFirstWords(statement, 3);
    words.replace(QLatin1String(" WORK"), QString());
    if (words == QLatin1String("COMMIT")) {
        // A new transaction is started right away, so the statements that follow still have one to
        // run in.
        transaction.Commit();
        transaction.StartTransaction();
        return true;
    }
    if (words == QLatin1String("COMMIT RETAIN")) {
        transaction.CommitRetaining();
        return true;
    }
    if (words == QLatin1String("ROLLBACK")) {
        transaction.Rollback();
        transaction.StartTransaction();
        return true;
    }
    if (words == QLatin1String("ROLLBACK RETAIN")) {
        transaction.RollbackRetaining();
        return true;
    }
    // On the "IB" driver these client-side settings are swallowed rather than sent.
    if (Connection->ActualDriverName() == QLatin1String("IB")) {
        const QString two = SQLFirstWords(statement, 2);
        if (two == QLatin1String("SET AUTODDL") || two == QLatin1String("SET SQL") ||
            two == QLatin1String("SET NAMES"))
            return true;
    }
    return false;
}

bool TSQLScript::Execute() {
    if (!Connection)
        throw EDatabaseError(
            QStringLiteral("%1: No connection").arg(Name().isEmpty() ? QStringLiteral("Script") : Name()));
    FErrorCount = 0;
    const std::vector<TSQLScriptStatement> statements = Statements();
    TTransaction& transaction = Transaction ? *Transaction : *Connection->Transaction();
    // Only a transaction this call started is committed or rolled back here; one that was already
    // active is left to its owner.
    const bool own = !transaction.Active();
    if (own)
        transaction.StartTransaction();
    TQuery query;
    query.SetConnection(Connection);
    query.SetTransaction(&transaction);
    try {
        for (const TSQLScriptStatement& statement : statements) {
            BeforeStatement(this, statement);
            if (RunControlStatement(transaction, statement.Text))
                continue;
            try {
                query.SQL().SetText(statement.Text);
                query.ExecSQL();
            } catch (EDatabaseError& e) {
                ++FErrorCount;
                // OnError gets BreakOnError's answer as its default and may change it.
                bool goOn = !BreakOnError;
                OnError(this, statement, e, goOn);
                if (!goOn)
                    throw;
            }
        }
    } catch (...) {
        // The error is rethrown after the rollback, so the caller still sees it.
        if (own && transaction.Active())
            transaction.Rollback();
        throw;
    }
    if (own && transaction.Active())
        transaction.Commit();
    return FErrorCount == 0;
}
