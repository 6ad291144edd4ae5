#pragma once

#include "data/sql_param.h"

#include <QString>
#include <vector>

// SQL of the suite is written once, in the Firebird dialect with the suite's own markers and functions,
// and rewritten for the driver of the connection that runs it.

// The driver names the rewriting tells apart; "MSSQL" selects Microsoft SQL Server, every other name the
// Firebird path (exact, case-sensitive).
inline const QString SqlDriverIB = QStringLiteral("IB");
inline const QString SqlDriverMSSQL = QStringLiteral("MSSQL");

// The process-wide Unicode switch, the one TQzGenelCmp::SetDBIsUnicode writes: on Microsoft SQL Server,
// literals get the "N" prefix and VARCHAR becomes NVARCHAR.
void SetSQLDialectUnicode(bool Value);
bool SQLDialectUnicode();

// The text rewritten for the driver, with the process-wide Unicode switch or the given one. Words are
// rewritten only where they stand as whole words outside quoted literals, quoted names and comments; a
// marker pair works where both its markers stand in the same part of the text (both in code, or both in
// one literal), never across literals. Rewriting converted text again changes nothing.
QString SQLDialectConvert(const QString& DriverName, const QString& Sql);
QString SQLDialectConvert(const QString& DriverName, const QString& Sql, bool Unicode);

// A value as a literal that reaches the server as it is: quotes doubled, and the literal cut in two
// ('K1#'||'004') after every "#" or "!" that a digit follows, so that no marker of the rewriting appears in
// it. The cut literals are joined with the Firebird dialect's "||", which the rewriting turns into "+" for
// SQL Server. SQLValueLiteralText is the same without the outer quotes, for a place between quotes.
QString SQLValueLiteral(const QString& Value);
QString SQLValueLiteralText(const QString& Value);

// What a query runs: on "IB" marker pair 3 keeps its content (only its markers go), then the text is
// converted.
QString SQLDialectConvertQuery(const QString& DriverName, const QString& Sql);

// Parameter values are data and stay as they are; only a text parameter whose caller opted in with
// HoldsSql is rewritten like a statement.
void SQLDialectConvertParams(const QString& DriverName, std::vector<TSqlParamText>& Params);
