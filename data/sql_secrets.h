#pragma once

#include <QString>
#include <QStringList>

// Passwords never reach a trace in the clear.

// What stands in a trace where a password was.
inline const QString SecretMask = QStringLiteral("****");

// Whether a parameter or setting names a password: its name contains PASS, PWD, SIFRE or PAROLA (any
// case; Turkish letters count as their plain forms, so ŞİFRE is SIFRE).
bool IsSecretName(const QString& Name);

// SQL with every literal that follows a password name masked: "PASSWORD 'x'", "SIFRE = 'x'",
// "T.PAROLA=N'x'" (the literal keeps its quotes).
QString MaskSqlSecrets(const QString& Sql);

// name=value lines (connection parameters) with the values of password names masked.
QStringList MaskConnectionParams(const QStringList& Lines);
