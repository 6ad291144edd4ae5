#pragma once

#include "data/sql_param.h"

#include <QString>
#include <QStringList>
#include <vector>

// Passwords never reach a trace in the clear. Names are judged as every log judges them
// (IsSecretName of platform/secret_redaction.h).

// What stands in a trace where a password was.
inline const QString SecretMask = QStringLiteral("****");

// SQL with every value given to a secret masked (a literal keeps its quotes, a parameter its name):
// - after a secret name and an operator or none: "PASSWORD 'x'", "SIFRE = 'x'", "T.PAROLA=N'x'",
//   "SIFRE = HASH('x' || :P)", "SIFRE IN ('x')", "SIFRE LIKE :P", up to the end of that expression;
// - before a secret name: what is compared with it ("'x' = SIFRE", "HASH(:P) <> SIFRE") and what is
//   named by it ("'x' AS SIFRE", "SELECT 'x' SIFRE" in a MERGE's USING);
// - in the place of a secret column of INSERT, UPDATE OR INSERT, REPLACE and MERGE column lists, in every
//   row of the VALUES and in the SELECT list: "INSERT INTO K (AD, SIFRE) VALUES ('ali', 'x')";
// - in the place of a secret column of a subquery's column list: "USING (SELECT 'ali', 'x' FROM
//   RDB$DATABASE) S (AD, SIFRE)";
// - every argument of a procedure or function whose name is secret: "EXECUTE PROCEDURE SIFRE_DEGISTIR
//   ('ali', 'x')", "SELECT * FROM SP_PASSWORD('x')", "EXEC SetPassword 'x'";
// - the password of a CONNECT, quoted or not.
// The other literals and the comments go through the redaction of every log ('pwd=x;...' in a
// connection string). One pass: the time grows with the length of the text alone.
QString MaskSqlSecrets(const QString& Sql);

// A statement and its parameters' values as a trace may show them: the SQL as MaskSqlSecrets masks it,
// and in Values (one per parameter, in order) the value of a parameter named like a secret or given to
// one in any of those places masked, the others redacted as every log is. Every trace that shows a
// parameter's value takes it from here.
struct TMaskedStatement {
    QString Sql;
    std::vector<QString> Values;
};
TMaskedStatement MaskStatement(const QString& Sql, const std::vector<TSqlParamText>& Params);

// name=value lines (connection parameters) with the values of secret names masked.
QStringList MaskConnectionParams(const QStringList& Lines);
