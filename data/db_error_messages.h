#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Turkish problem/solution texts for the errors a database server reports.

// What the caller does after it has shown the text.
enum class THataAction {
    None,
    CloseConnectionAndMainForm, // the server is unreachable: close the main connection and the main window
    DisconnectConnection,       // the database file cannot be opened: disconnect the main connection
};

struct THataMesaj {
    QString Text;
    THataAction Action = THataAction::None;
};

struct TDbErrorContext {
    // DatabaseType is Microsoft SQL Server (otherwise Firebird).
    bool SQLServer = false;
    // Runs a select on the main connection and returns its first row's values (none when it has no row);
    // its errors go through to the caller.
    std::function<QStringList(const QString& Sql)> FirstRow;
    // The library's translator (_): each text goes through it on its own, and it turns "^M" into line
    // breaks. Without it the texts stay as written.
    std::function<QString(const QString&)> Translate;
};

// The explanation of an error text; an unknown error gives "Programda bir hatayla karşılaşıldı!.." and
// the text as received.
THataMesaj HataMesajBul(const TDbErrorContext& Context, const QString& Mesaj);

// The explanation of a unique-key violation with the table and column that the violated constraint
// covers, looked up in the server's catalogue; empty when Mesaj is no unique-key violation.
QString UNIQUEMesajBul(const TDbErrorContext& Context, const QString& Mesaj);

// The name of the constraint an error text names ("constraint "INTEG_3"", "constraint 'UQ_X'").
QString ConstraintNameOf(const QString& Mesaj);
