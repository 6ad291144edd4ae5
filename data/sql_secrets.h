#pragma once

#include <QString>
#include <QStringList>

// Passwords never reach a trace in the clear. Names are judged as every log judges them
// (IsSecretName of platform/secret_redaction.h).

// What stands in a trace where a password was.
inline const QString SecretMask = QStringLiteral("****");

// SQL with every literal that gives a secret its value masked (the literal keeps its quotes):
// - after a secret name and an operator or none: "PASSWORD 'x'", "SIFRE = 'x'", "T.PAROLA=N'x'",
//   "SIFRE = HASH('x' || 'y')", "SIFRE IN ('x')", up to the end of that expression;
// - in the place of a secret column of INSERT, UPDATE OR INSERT and REPLACE column lists:
//   "INSERT INTO K (AD, SIFRE) VALUES ('ali', 'x')", every row of the VALUES;
// - every argument of a procedure or function whose name is secret: "EXECUTE PROCEDURE SIFRE_DEGISTIR
//   ('ali', 'x')", "SELECT * FROM SP_PASSWORD('x')", "EXEC SetPassword 'x'".
// The other literals and the comments go through the redaction of every log ('pwd=x;...' in a
// connection string).
QString MaskSqlSecrets(const QString& Sql);

// name=value lines (connection parameters) with the values of secret names masked.
QStringList MaskConnectionParams(const QStringList& Lines);
