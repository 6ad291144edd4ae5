// TQzGenelCmp: database connection, statement execution and transactions.
#include "data/busy_cursor.h"
#include "data/db/connection.h"
#include "data/db/sql_lexer.h"
#include "data/db/sql_script.h"
#include "data/db/transaction.h"
#include "data/db/variants.h"
#include "data/program_exit.h"
#include "data/qz_ad_query.h"
#include "data/qz_ib_query.h"
#include "data/sql_dialect.h"
#include "data/sql_secrets.h"
#include "data/sql_trace.h"
#include "foundation/core/thread_string_list.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/line_break.h"
#include "platform/safe_call.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {

// Error texts that mean the link to the server is gone; the last two are Firebird 3's wording when the
// server went away under an open connection.
constexpr const char16_t* LostLinkTexts[] = {
    u"connection lost",
    u"zorla kapatıldı",
    u"session provider: physical connection is not usable",
    u"error reading data from the connection",
    u"error writing data to the connection",
};

// A transaction that is not yet the caller's (not active, or only started by a command for itself) is
// started, so that what follows is committed or rolled back as one.
void StartTransaction(TTransaction* Trs) {
    if (Trs && (!Trs->Active() || Trs->Implicit()))
        Trs->StartTransaction();
}

TTransaction* TransactionOf(TConnection* Connection) {
    return Connection ? Connection->Transaction() : nullptr;
}

bool IsCommand(const QString& Sql) {
    const QString lower = Sql.toLower();
    return lower.startsWith(QLatin1String("insert into")) || lower.startsWith(QLatin1String("delete from")) ||
           lower.startsWith(QLatin1String("update ")) || !lower.contains(QLatin1String("select"));
}

// The first value of the query's current row, or DefaultValue for none or Null.
QVariant FirstValue(const TQuery& Query, const QVariant& DefaultValue) {
    if (!Query.Active() || Query.FieldCount() == 0 || Query.IsEmpty())
        return DefaultValue;
    const QVariant value = Query.Fields()[0]->Value();
    return VarIsNull(value) ? DefaultValue : value;
}

// The lines of the lists, each ended with the terminator; the lists are emptied.
QString TakeScriptLines(const std::vector<TStringList*>& Lists, const QString& CommandEndChar) {
    QStringList lines;
    for (TStringList* list : Lists) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i)
            lines << (*list)[i] + CommandEndChar;
        list->Clear();
    }
    return lines.join(CRLF);
}

uint32_t TickCount() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One second of the server clock: it runs on from the last reading, and reads the server again when no
// time has passed (the first tick) or the counter wrapped.
void ServerClockTick(TQzGenelCmp& Genel, uint32_t Now) {
    if (!Genel.Master_DB)
        return;
    if (Now > Genel.BaslangicSure)
        Genel.ServerDate += double(Now - Genel.BaslangicSure) / MSecsPerDay;
    else
        Genel.ServerDate = Genel.GetServerDate(Genel.Master_DB);
    Genel.BaslangicSure = Now;
}

void EditFirstQuery(const std::vector<TQzAdQuery*>& Query) {
    if (Query.empty() || !Query.front() || !Query.front()->Active())
        return;
    try {
        Query.front()->Edit();
    } catch (const std::exception&) { // the caller hears the error that brought it here
    }
}

} // namespace

// ---- connecting ----

void TQzGenelCmp::ConnectDatabase(TConnection* SourceDB, TConnection* DestDB, const QString& DatabaseName,
                                  bool Connected) {
    // The destination is closed first so that the new parameters and driver take effect on the
    // next connect.
    DestDB->Close();
    DestDB->Params().Clear();
    // The source's parameters are copied whole and only Database is replaced, so DestDB reaches
    // the same server with the same settings but opens DatabaseName instead.
    DestDB->Params().Assign(SourceDB->Params());
    DestDB->Params().SetValues(QStringLiteral("Database"), DatabaseName);
    DestDB->SetDriverName(SourceDB->DriverName());
    // A failed connect is raised again as EDatabaseError that names the database, with the
    // original message on the next line.
    try {
        DestDB->SetConnected(Connected);
    } catch (const std::exception& e) {
        throw EDatabaseError(_(QStringLiteral("Veritabanı")) + QStringLiteral(" : ") + DatabaseName + u' ' +
                             _(QStringLiteral("Bağlantısı Başarısız!")) + CRLF + ExceptionMessage(e));
    }
    // After a successful connect an idle transaction of the connection is started, so later
    // statements run inside it.
    if (Connected && DestDB->Transaction() && !DestDB->Transaction()->Active())
        DestDB->StartTransaction();
}

// The parameters come from thread-shared string lists instead of another connection. The whole
// close, configure and connect sequence runs under ThreadCriticalSec, so two threads do not
// interleave it. Unlike ConnectDatabase, a connect failure goes out unwrapped.
void TQzGenelCmp::ConnectDatabaseT(TThreadStringList& SourceDBParams, TThreadStringList& StrParams,
                                   TConnection* DestDB, const QString& DatabaseName, bool Connected) {
    std::lock_guard lock(ThreadCriticalSec);
    DestDB->Close();
    DestDB->Params().SetText(SourceDBParams.GetText());
    DestDB->Params().SetValues(QStringLiteral("Database"), DatabaseName);
    DestDB->SetDriverName(StrParams.GetValue(QStringLiteral("DriverName")));
    DestDB->SetConnected(Connected);
    if (Connected && DestDB->Transaction() && !DestDB->Transaction()->Active())
        DestDB->StartTransaction();
}

// The message is lower-cased once and LostLinkTexts are all lower case, so matching ignores case.
bool TQzGenelCmp::ConnectionLost(TConnection* Connection, const QString& ErrorMsg) {
    const QString text = ErrorMsg.toLower();
    bool lost = std::any_of(std::begin(LostLinkTexts), std::end(LostLinkTexts),
                            [&](const char16_t* t) { return text.contains(QStringView(t)); });
    // The network wording counts as a lost link only while the connection still reports itself
    // connected.
    if (!lost && text.contains(QLatin1String("unable to complete network")))
        lost = Connection && Connection->Connected(); // a first connection that failed ends nothing
    if (!lost)
        return false;
    // A lost link is fatal: the user is told, termination is requested and true is returned; any
    // other error gives false and nothing happens.
    MesajBilgi(_(QStringLiteral("Dikkat : Veritabanı bağlantısı koptu!.^MŞimdi program kapatılacaktır.")), 1);
    ProgramExit(TProgramExit::peTerminate);
    return true;
}

// ---- queries ----

std::unique_ptr<TQzAdQuery> TQzGenelCmp::QueryCreate(TConnection* Connection, const QString& Sql,
                                                     bool UniDirectional, TComponent* AOwner) {
    // When the component itself is passed as owner, the query gets no owner, leaving the returned
    // unique_ptr as its only owner; QueryCreateT relies on this.
    auto query = std::make_unique<TQzAdQuery>(AOwner == this ? nullptr : AOwner);
    query->SQL().SetText(Sql);
    query->FetchOptions.Unidirectional = UniDirectional;
    // A unidirectional query also fetches all its rows at once.
    if (UniDirectional)
        query->FetchOptions.Mode = TFetchMode::fmAll;
    query->SetConnection(Connection);
    // Blank SQL gives an unopened query that the caller fills in and opens later, as
    // OzelAlanTanimCreate does.
    if (!Sql.trimmed().isEmpty())
        query->Open();
    return query;
}

std::unique_ptr<TQzAdQuery> TQzGenelCmp::QueryCreateT(TConnection* Connection, const QString& Sql,
                                                      bool UniDirectional) {
    // The lock covers only creating and opening the query; whatever the caller does with it
    // afterwards runs outside the lock.
    std::lock_guard lock(ThreadCriticalSec);
    return QueryCreate(Connection, Sql, UniDirectional, this);
}

std::unique_ptr<TQzIBQuery> TQzGenelCmp::QueryCreateIB(TConnection* Connection, const QString& Sql,
                                                       bool UniDirectional) {
    // Unlike QueryCreate this query has no owner and keeps the default fetch mode even when
    // unidirectional.
    auto query = std::make_unique<TQzIBQuery>();
    query->SQL().SetText(Sql);
    query->FetchOptions.Unidirectional = UniDirectional;
    query->SetConnection(Connection);
    if (!Sql.trimmed().isEmpty())
        query->Open();
    return query;
}

// ---- statements ----

QVariant TQzGenelCmp::SQLCalistir1(TConnection* Connection, const QString& SQLStr,
                                   const QVariant& DefaultValue, bool ShowException, bool AExecSQL) {
    // The connection is opened on demand and its transaction started before the statement.
    // Example: "select count(*) from t" is opened and its first value returned; "update t set a=1"
    // runs through ExecSQL, leaves the query inactive, and DefaultValue comes back.
    TQzAdQuery query;
    query.SetConnection(Connection);
    if (!Connection->Connected())
        Connection->Open();
    StartTransaction(Connection->Transaction());
    query.SQL().SetText(SQLStr);
    try {
        if (AExecSQL || IsCommand(query.SQL().Text()))
            query.ExecSQL();
        else
            query.Open();
    } catch (const std::exception&) {
        // With ShowException the transaction is still committed before the error goes on; without
        // it the error is dropped, the commit below still runs and DefaultValue is returned.
        if (ShowException) {
            TrsCommit(Connection);
            throw;
        }
    }
    TrsCommit(Connection);
    return FirstValue(query, DefaultValue);
}

bool TQzGenelCmp::SQLCalistir2(TQzAdQuery* Query, const QString& SQLStr) {
    // No commit here: the transaction stays open for the caller. The result is only whether any
    // row came back.
    StartTransaction(Query->Transaction());
    Query->Close();
    Query->SQL().SetText(SQLStr);
    Query->Open();
    return Query->RecordCount() > 0;
}

QVariant TQzGenelCmp::SQLCalistirIB1(TQuery* IBSQL, const QString& SQLStr, const QVariant& DefaultValue,
                                     bool SonucuKapat, bool Commit) {
    QVariant result = DefaultValue;
    if (IBSQL->Connection() && !IBSQL->Connection()->Connected())
        IBSQL->Connection()->Open();
    // The query is closed before its text changes, so it can be reused for one statement after
    // another.
    StartTransaction(IBSQL->Transaction());
    IBSQL->Close();
    IBSQL->SQL().SetText(SQLStr);
    // ran is set only after the statement finished and its value was read; a failed statement
    // therefore is never committed.
    bool ran = false;
    try {
        if (IBSQL->ReturnsRows())
            IBSQL->Open();
        else
            IBSQL->ExecSQL();
        result = FirstValue(*IBSQL, DefaultValue);
        ran = true;
    } catch (const std::exception&) {
    }
    // A statement's failure gives the default value; a commit's is the caller's to hear: no value is
    // handed out whose row is not stored.
    std::exception_ptr error;
    // HoldError keeps the commit's error, so the close below still runs before the error is raised
    // again.
    if (ran && Commit)
        HoldError(error, [&] { TrsCommitIB(IBSQL->Transaction()); });
    if (SonucuKapat)
        HoldError(error, [&] { IBSQL->Close(); });
    if (error)
        std::rethrow_exception(error);
    return result;
}

// Delegates to SQLCalistirIB4, which takes the query as a plain TQuery.
bool TQzGenelCmp::SQLCalistirIB2(TQzIBQuery* Query, const QString& SQLStr) {
    return SQLCalistirIB4(Query, SQLStr);
}

// A temporary statement bound to Trs and its connection; it is closed after use (SonucuKapat is
// true), since it dies on return.
QVariant TQzGenelCmp::SQLCalistirIB3(TTransaction* Trs, const QString& SQLStr, const QVariant& DefaultValue,
                                     bool Commit) {
    TQuery statement;
    statement.SetConnection(Trs->Connection());
    statement.SetTransaction(Trs);
    return SQLCalistirIB1(&statement, SQLStr, DefaultValue, true, Commit);
}

bool TQzGenelCmp::SQLCalistirIB4(TQuery* DataSet, const QString& SQLStr) {
    if (DataSet->Connection() && !DataSet->Connection()->Connected())
        DataSet->Connection()->Open();
    StartTransaction(DataSet->Transaction());
    DataSet->Close();
    DataSet->SQL().SetText(SQLStr);
    DataSet->Open();
    // A scrollable dataset steps one row forward and back to its first row before RecordCount is
    // read; a unidirectional one is left where Open put it.
    if (!DataSet->FetchOptions.Unidirectional) {
        DataSet->Next();
        DataSet->First();
    }
    return DataSet->RecordCount() > 0;
}

// ---- scripts ----

bool TQzGenelCmp::SQLCalistirScr(TConnection* Connection, const std::vector<TStringList*>& List, bool Commit,
                                 const QString& CommandEndChar, bool CursorChange) {
    // Returns false, running nothing, without a connected connection or with no lists at all.
    if (!Connection || !Connection->Connected() || List.empty())
        return false;
    TBusyCursor cursor(CursorChange);
    TTransaction* trs = Connection->Transaction();
    StartTransaction(trs);

    TSQLScript script;
    script.Connection = Connection;
    // A blank terminator falls back to ";". The script's terminator is the trimmed text, while the
    // lines get CommandEndChar untrimmed. Example: "^" gives lines "a^" and "b^" split on "^".
    script.Terminator = CommandEndChar.trimmed().isEmpty() ? QStringLiteral(";") : CommandEndChar.trimmed();
    QString text = TakeScriptLines(List, CommandEndChar);
    // BreakOnError stops at the first failing statement. FUpdateError is cleared, so an earlier
    // script's error is not taken for this one's.
    script.BreakOnError = true;
    FUpdateError.clear();
    // The error and where it happened; passwords in the statement stay masked.
    script.OnError = [this](TSQLScript*, const TSQLScriptStatement& Statement, EDatabaseError& E, bool&) {
        FUpdateError =
            E.Message() + CRLF + QStringLiteral("[%1] ").arg(Statement.Line) + MaskSqlSecrets(Statement.Text);
    };
    // The dialect is converted after the lines are joined, for the driver the connection actually
    // uses.
    text = SQLDialectConvert(Connection->ActualDriverName(), text);
    // On SQL Server the text starts with SET NOCOUNT ON, which stops row-count messages for the
    // statements that follow. The trace below sees the final text, with this prefix.
    if (DatabaseType == TDatabaseType::dbtSQLServer)
        text = QStringLiteral("SET NOCOUNT ON;") + CRLF + text;
    script.SQL().SetText(text);
    TQzSqlTrace().TraceScript(text);

    try {
        script.Execute();
    } catch (const EDatabaseError&) {
        if (FUpdateError.isEmpty())
            throw;
    }
    if (!FUpdateError.isEmpty()) {
        // Nothing of a failed script may be committed later by the next statement's commit.
        if (Commit && trs && trs->Active())
            trs->RollbackRetaining();
        throw EDatabaseError(FUpdateError);
    }
    // The commit follows TrsCommit's per-database rule.
    if (Commit && trs)
        TrsCommit(Connection);
    return true;
}

// No dialect rewriting here: the statements are Firebird's.
bool TQzGenelCmp::SQLCalistirScrIB(TTransaction* Trs, const std::vector<TStringList*>& List, bool Commit,
                                   const QString& CommandEndChar, bool CursorChange) {
    // The connection comes from the transaction, and the script is bound to Trs itself.
    TConnection* database = Trs ? Trs->Connection() : nullptr;
    if (!database || !database->Connected() || List.empty())
        return false;
    TBusyCursor cursor(CursorChange);
    StartTransaction(Trs);

    TSQLScript script;
    script.Connection = database;
    script.Transaction = Trs;
    script.Terminator = CommandEndChar.trimmed().isEmpty() ? QStringLiteral(";") : CommandEndChar.trimmed();
    const QString text = TakeScriptLines(List, CommandEndChar);
    FUpdateError.clear();
    // Only the message is kept, without the statement's line or text.
    script.OnError = [this](TSQLScript*, const TSQLScriptStatement&, EDatabaseError& E, bool&) {
        FUpdateError = E.Message();
    };
    script.SQL().SetText(text);
    TQzSqlTrace().TraceScript(text);

    try {
        script.Execute();
    } catch (const EDatabaseError&) {
        if (FUpdateError.isEmpty())
            throw;
    }
    if (!FUpdateError.isEmpty()) {
        // On failure the rollback, like the commit below, happens only when Commit is asked.
        if (Commit)
            TrsRollbackIB(Trs);
        throw EDatabaseError(FUpdateError);
    }
    if (Commit)
        TrsCommitIB(Trs);
    return true;
}

void TQzGenelCmp::ExecProc(TQzAdQuery* Query) {
    // Only SQL Server commits after a procedure; on other databases the work stays in the open
    // transaction.
    StartTransaction(Query->Transaction());
    Query->ExecSQL();
    if (DatabaseType == TDatabaseType::dbtSQLServer)
        TrsCommit(Query->Connection());
}

TParam& TQzGenelCmp::ParamByName(TQuery* Proc, const QString& ParamName) {
    // SQL Server parameter names carry an "@": "KOD" is looked up as "@KOD".
    const QString name = DatabaseType == TDatabaseType::dbtSQLServer ? u'@' + ParamName : ParamName;
    return Proc->ParamByName(name);
}

// ---- transactions ----

void TQzGenelCmp::TrsCommit(TConnection* Connection) {
    // Null or idle transactions are ignored. Firebird commits retaining the transaction context;
    // SQL Server commits plainly; any other DatabaseType commits nothing.
    TTransaction* trs = TransactionOf(Connection);
    if (!trs || !trs->Active())
        return;
    if (DatabaseType == TDatabaseType::dbtFirebird)
        trs->CommitRetaining();
    else if (DatabaseType == TDatabaseType::dbtSQLServer)
        trs->Commit();
}

void TQzGenelCmp::TrsRollBack(TConnection* Connection) {
    // Unlike TrsCommit, this rolls back retaining whatever the DatabaseType.
    TTransaction* trs = TransactionOf(Connection);
    if (trs && trs->Active())
        trs->RollbackRetaining();
}

// The IB variants take the transaction directly and always keep its context.
void TQzGenelCmp::TrsCommitIB(TTransaction* Trs) {
    if (Trs && Trs->Active())
        Trs->CommitRetaining();
}

void TQzGenelCmp::TrsRollbackIB(TTransaction* Trs) {
    if (Trs && Trs->Active())
        Trs->RollbackRetaining();
}

// The order matters. Each query's cached updates are applied first, then the SQL lists run without
// their own commit. Only then are the updates marked committed and the transaction committed when
// asked. A positive result from ApplyUpdates(-1) counts as failure, with the query's last error as
// its message.
void TQzGenelCmp::TrsCommitA(TConnection* Connection, const std::vector<TQzAdQuery*>& Query,
                             const std::vector<TStringList*>& SQLList, bool CursorChange, bool Commit) {
    TBusyCursor cursor(CursorChange);
    try {
        StartTransaction(TransactionOf(Connection));
        for (TQzAdQuery* q : Query)
            if (q && q->Active() && q->UpdatesPending() && q->ApplyUpdates(-1) > 0)
                throw EDatabaseError(q->GetLastError());
        SQLCalistirScr(Connection, SQLList, false, QStringLiteral(";"), false);
        // Cached changes are marked committed only after the scripts succeeded, so an earlier
        // failure leaves them pending for another try.
        for (TQzAdQuery* q : Query)
            if (q && q->Active())
                q->CommitUpdates();
        if (Commit)
            TrsCommit(Connection);
    } catch (const std::exception& e) {
        // On failure the cursor comes back first and the transaction rolls back. The first query
        // returns to edit when it still holds pending updates, so the user's changes stay
        // editable. The error is raised again as EDatabaseError.
        cursor.Restore();
        TrsRollBack(Connection);
        if (!Query.empty() && Query.front() && Query.front()->Active() && Query.front()->UpdatesPending())
            EditFirstQuery(Query);
        throw EDatabaseError(ExceptionMessage(e));
    }
}

void TQzGenelCmp::TrsCommitA1(TConnection* Connection, const std::vector<TQzAdQuery*>& Query,
                              std::vector<std::unique_ptr<TStringList>> SQLList, bool CursorChange,
                              bool Commit) {
    // The lists are owned here and freed on return; TakeScriptLines has already emptied them by
    // then.
    std::vector<TStringList*> lists;
    for (const auto& list : SQLList)
        lists.push_back(list.get());
    TrsCommitA(Connection, Query, lists, CursorChange, Commit);
}

// Saves across two connections. Both parts run with Commit false, and the main connection commits
// only after the second part also succeeded, then the second one commits. MhList runs only while
// MhConnection is connected.
void TQzGenelCmp::TrsCommitB(TConnection* Connection, const std::vector<TQzAdQuery*>& Query,
                             const std::vector<TStringList*>& SQLList, TConnection* MhConnection,
                             TStringList* MhList) {
    // The cursor is changed once here; the inner calls pass false so they leave it alone.
    TBusyCursor cursor(true);
    try {
        TrsCommitA(Connection, Query, SQLList, false, false);
        if (MhConnection && MhConnection->Connected())
            TrsCommitA(MhConnection, {}, {MhList}, false, false);
        TrsCommit(Connection);
        if (MhConnection)
            TrsCommit(MhConnection);
    } catch (const std::exception& e) {
        cursor.Restore();
        // The main transaction is rolled back fully, not retaining, and the second connection's
        // retaining. The first query goes back to edit, which EditFirstQuery skips for an inactive
        // query.
        if (TTransaction* trs = TransactionOf(Connection); trs && trs->Active())
            trs->Rollback();
        EditFirstQuery(Query);
        if (MhConnection)
            TrsRollBack(MhConnection);
        throw EDatabaseError(ExceptionMessage(e));
    }
}

void TQzGenelCmp::TrsRollbackA(const std::vector<TQzAdQuery*>& Query) {
    // Only cached updates of active queries are discarded; no transaction is touched.
    for (TQzAdQuery* q : Query)
        if (q && q->Active())
            q->CancelUpdates();
}

std::unique_ptr<TTransaction> TQzGenelCmp::CreateTransactionIB(TConnection* aConnection) {
    auto trs = std::make_unique<TTransaction>(aConnection, aConnection ? aConnection->Owner() : nullptr);
    // Firebird read-committed, record-version and nowait parameters: a locked row gives an error
    // at once instead of waiting.
    trs->SetParams(
        {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    return trs;
}

// The user name is data: bound on Firebird, a quoted literal in the SQL Server batch.
void TQzGenelCmp::CreateAuditConstsOnDB(TConnection* aConnection) {
    // Firebird stores the login name in the session's USER_SESSION context through a bound
    // parameter; the transaction is committed whether the statement failed or not.
    if (DatabaseType == TDatabaseType::dbtFirebird) {
        TQzAdQuery query;
        query.SetConnection(aConnection);
        query.SQL().SetText(QStringLiteral(
            "SELECT RDB$SET_CONTEXT('USER_SESSION', 'USER_NAME', :USER_NAME) FROM RDB$DATABASE"));
        query.ParamByName(QStringLiteral("USER_NAME")).SetAsString(LoginUserName);
        StartTransaction(aConnection->Transaction());
        try {
            query.Open();
        } catch (const std::exception&) {
            TrsCommit(aConnection);
            throw;
        }
        TrsCommit(aConnection);
        return;
    }
    if (DatabaseType != TDatabaseType::dbtSQLServer)
        return;
    // SQL Server keeps the name in a global temporary table named after the session, for example
    // ##SESSION_INFO_57 for SPID 57. An existing one is dropped and the table is created again,
    // and the name is inserted through an sp_executesql parameter.
    const QString batch =
        QStringLiteral("DECLARE @TNAME VARCHAR(32); \r\n"
                       "DECLARE @SQL1 NVARCHAR(1000);\r\n"
                       "DECLARE @USER NVARCHAR(32);\r\n"
                       "SET @TNAME = '##SESSION_INFO_' + CAST(@@SPID AS VARCHAR); \r\n"
                       "IF OBJECT_ID('tempdb..' + @TNAME) IS NOT NULL \r\n"
                       "BEGIN\r\n"
                       "SET @SQL1 = 'DROP TABLE ##SESSION_INFO_' + CAST(@@SPID AS VARCHAR);\r\n"
                       "EXEC sp_executesql @SQL1;\r\n"
                       "END\r\n"
                       "SET @SQL1 = 'CREATE TABLE ##SESSION_INFO_' + CAST(@@SPID AS VARCHAR) + "
                       "'(USER_NAME NVARCHAR(32));';\r\n") +
        QStringLiteral("SET @USER = %1;\r\n").arg(SqlQuotedStr(LoginUserName)) +
        QStringLiteral(
            "EXEC sp_executesql @SQL1;\r\n"
            "SET @SQL1 = 'INSERT INTO ##SESSION_INFO_' + CAST(@@SPID AS VARCHAR) + ' VALUES(@USER)';\r\n"
            "EXEC sp_executesql @SQL1, N'@USER NVARCHAR(32)', @USER;\r\n");
    // The batch runs directly on the connection, with no transaction started or committed here.
    aConnection->ExecSQL(batch);
}

// ---- server clock and names ----

TDateTime TQzGenelCmp::GetServerDate(TObject* Connection) {
    // Anything other than a TConnection gives 0. Firebird needs FROM RDB$DATABASE for a single-row
    // select.
    auto* connection = dynamic_cast<TConnection*>(Connection);
    if (!connection)
        return 0;
    QString sql = QStringLiteral("SELECT CURRENT_TIMESTAMP");
    if (DatabaseType == TDatabaseType::dbtFirebird)
        sql += QStringLiteral(" FROM RDB$DATABASE");
    // With ShowException false a failed query gives the default 0, and an unconvertible value also
    // gives 0.
    const QVariant value = SQLCalistir1(connection, sql, 0, false, false);
    try {
        return VarToDateTime(value);
    } catch (const EConvertError&) {
        return 0;
    }
}

void TQzGenelCmp::ServerTarihCreate() {
    // The timer is created once, on the hidden window, and each tick runs inside SafeCall. Later
    // calls only restart it and read the server again.
    if (!ServerTimer) {
        ServerTimer = new QTimer(HiddenWindow()); // freed with the component
        QObject::connect(ServerTimer, &QTimer::timeout, HiddenWindow(),
                         [this] { SafeCall([this] { ServerClockTick(*this, TickCount()); }); });
    }
    ServerTimer->setInterval(1000);
    ServerTimer->start();
    // BaslangicSure equals the tick passed in, so ServerClockTick sees no time passed and reads
    // the server.
    BaslangicSure = TickCount();
    ServerClockTick(*this, BaslangicSure); // no time has passed: the server is read
}

void TQzGenelCmp::ServerTarihSet(TDateTime ADateTime) {
    // The timer is stopped while the clock changes, and restarted only if it was running.
    const bool enabled = ServerTimer && ServerTimer->isActive();
    if (ServerTimer)
        ServerTimer->stop();
    // One millisecond behind now, so the next tick runs on from ADateTime instead of reading the
    // server; when TickCount is 0 the subtraction wraps and the server is read instead.
    BaslangicSure = TickCount() - 1;
    ServerDate = ADateTime;
    if (enabled)
        ServerTimer->start();
}

QString TQzGenelCmp::GetTableSuffix(int64_t UserId) const {
    // Only SQL Server gets a suffix: user 42 gives "_42"; other databases give an empty string.
    return DatabaseType == TDatabaseType::dbtSQLServer ? u'_' + QString::number(UserId) : QString();
}

QString TQzGenelCmp::GetOrigin(const QString& Origin) {
    // Every double quote is removed: "\"T\".\"A\"" becomes "T.A".
    return QString(Origin).remove(u'"');
}
