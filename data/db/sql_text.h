#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Reading SQL text the way the servers read it: quoted literals ('...' with '' inside), quoted names
// ("..." with "" inside, [...] for SQL Server), line comments (--) and block comments (/* */) are passed
// over whole, so that nothing inside them counts as a parameter or a statement end.

// One ":NAME" (or ":"Quoted Name"") in a statement: its name and where it stands in the text.
struct TSQLParamRef {
    QString Name;
    qsizetype Start = 0;
    qsizetype Length = 0;
};

// The parameters of one statement, in the order they appear (a name may appear more than once). The body
// of an EXECUTE BLOCK (after its AS) and the text of CREATE/ALTER/RECREATE PROCEDURE, TRIGGER, FUNCTION
// and PACKAGE statements hold local variables, not parameters.
std::vector<TSQLParamRef> FindSQLParams(const QString& sql);

// The statement with each parameter reference replaced by the positional marker "?".
QString SQLWithMarkers(const QString& sql, const std::vector<TSQLParamRef>& params);

// One statement of a script and the line (1-based) where it starts.
struct TSQLScriptStatement {
    QString Text;
    int Line = 1;
};

// Cuts a script into statements at the terminator; "SET TERM <new> <current>" changes the terminator
// and is not a statement itself. Empty statements (only blanks and comments) are dropped.
std::vector<TSQLScriptStatement> SplitSQLScript(const QString& script,
                                                const QString& terminator = QStringLiteral(";"));

// The first word of a statement in upper case, passing over leading blanks and comments ("SELECT",
// "INSERT", "EXECUTE", ...), and the first two words joined by one blank ("EXECUTE BLOCK").
QString SQLFirstWords(const QString& sql, int count = 1);

// Whether a select reads one table alone: one FROM naming one table, no join, no set operation, no
// derived table or subquery; its rows are then that table's rows.
bool SelectsFromOneTable(const QString& sql);
// Whether a select keeps or drops each row by itself: no row limit, DISTINCT, grouping, window or lock.
// The statement over a part of its table's rows then gives its rows of that part.
bool SelectsRowsOneByOne(const QString& sql);

// The names a statement uses, once each in the order they first appear: its words outside literals and
// comments upper-cased, and its quoted names as they are written (without the quotes).
QStringList SQLNames(const QString& sql);
// The words by which a statement or a stored object's source reads the session or transaction that
// runs it: the connection's or transaction's number, its context variables, the monitoring tables'
// snapshot (a word ending in "$" begins names).
const QStringList& SessionStateWords();
// Whether a statement's rows depend on the session or transaction that reads them, by its words alone.
bool ReadsSessionState(const QStringList& names);
