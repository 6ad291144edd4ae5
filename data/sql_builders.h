#pragma once

// The statement texts TQzGenelCmp's data helpers run, built for each engine without a database, so that
// the SQL Server texts (no server runs here) are checked as text. Names that go into a statement's text
// are checked first: a table, generator or column name is letters, digits, "_" and "$" only.

#include "data/qz_genel_data_types.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include <QString>
#include <QStringList>

class TStringList;

// ---- names and values

// Letters, digits, "_" and "$", at least one.
bool IsSqlIdentifier(const QString& Name);
// Raise EDatabaseError naming What ("tablo", "generator", ...) when Name is no identifier; a column name
// may be qualified by one table name or alias ("C.BLKODU"); a table may carry an alias ("CARI C").
void CheckSqlIdentifier(const QString& Name, const QString& What);
void CheckSqlColumnName(const QString& Name);
void CheckSqlTableWithAlias(const QString& Name);
// A whole number in decimal (blanks around allowed); raises EDatabaseError naming What otherwise.
qint64 ParseSqlInteger(const QString& Value, const QString& What);

// ---- date and time literals

// The month abbreviation the servers read (1 "Jan" ... 12 "Dec"), whatever the user's locale.
QString SqlMonthAbbreviation(int Month);
// Every "|" of Text made the engine's time separator: "." for Firebird, ":" for SQL Server.
QString SqlEngineTimeText(TDatabaseType Engine, QString Text);
// A date literal's text without quotes: day.Mon.year, with AWithTime followed by a blank and hour, minute
// and second in the engine's separator; NullValue when the date is not above 0.
QString SqlDateText(TDatabaseType Engine, TDateTime Tarih, bool AWithTime, const QString& NullValue);

// ---- clauses

// " FIRST ", " TOP " or "ROWS " in the text (case-sensitive).
bool IsSQLFirst(const QString& SQLStr);
// Removes the ORDER BY clause: the first line whose first 8 characters (of the trimmed line when
// TrimStart) are "ORDER BY", and the lines after it, which continue the clause (it is a select's last).
// True when there was one.
bool RemoveOrderByClause(QStringList& Lines, bool TrimStart);
// Prepares a statement's lines so that line 0 can be replaced by an aggregate head: without a row limit the
// ORDER BY clause and the first GROUP BY line go; with one the statement is wrapped as
// "SELECT * FROM" / "( " ... ") MTH". Returns the list's text.
QString QueryMathText(TDatabaseType Engine, TStringList& Lines);
// A select rewritten into a count over its key field (its first line holds the start of its FROM).
QString CountOverSelectText(TDatabaseType Engine, const QString& SQLText, const QString& BlKoduField);
// "SELECT COUNT(key) FROM table [WHERE ]condition".
QString CountSql(const QString& BlKoduName, const QString& TableName, const QString& Sart);

// ---- numbering

// The next value of a generator: Firebird's GEN_ID, or the suite's SP_GEN_ID on SQL Server; empty for
// another engine.
QString NewKoduSql(TDatabaseType Engine, const QString& GenName, int Step);
// The statements that read or set a generator, in the order they run (SQL Server first makes sure the
// generator exists); Version decides between sequences (2012 on) and the suite's GEN_IDT table.
QStringList GeneratorGetValueSql(TDatabaseType Engine, TMSSQLDBEnginge Version, const QString& GenName);
QStringList GeneratorSetValueSql(TDatabaseType Engine, TMSSQLDBEnginge Version, const QString& GenName,
                                 qint64 NewValue);
// The statement that sets GEN_IDT's row to a table's highest key (SQL Server before 2012 only).
QString GeneratorSetValueStrSql(TDatabaseType Engine, TMSSQLDBEnginge Version, const QString& Table,
                                const QString& BlKodu, const QString& GenName);
bool MSSQL2012OrLater(TMSSQLDBEnginge Version);

// ---- record navigation

enum class TPriorNextMove { First, Last, Prior, Next };
// The key of the first, last, previous or next record of a table ("FIRST 1", rewritten to TOP on SQL
// Server by the query), with an extra condition that starts with AND.
QString PriorNextSql(TPriorNextMove Move, const QString& BlKodu, const QString& Table, qint64 Key,
                     const QString& EkSart);

// ---- server administration

// The integer before the first "." of an engine version text (0 when there is none) and its release.
int MSSQLMajorVersion(const QString& Version);
TMSSQLDBEnginge MSSQLEngineFromMajor(int Major);
// Switches the secondary indexes off (before a bulk load) or on (rebuilding them on SQL Server).
QString DBIndexSetEnabledSql(TDatabaseType Engine, bool IndexEnabled);
// Recomputes the selectivity of every Firebird index.
QString ReBuildIndexSql();
// Empties a user's work table: drops the user's own table on SQL Server, deletes the user's rows on
// Firebird.
QString EmptyTempTableSql(TDatabaseType Engine, const QString& TableName, qint64 UserId);
