#pragma once

#include <QString>
#include <QStringList>

// One row of the suite's built-in product table.
struct TProductRow {
    QString Code;
    QString FolderName;
    QString ExeBase; // empty for an application without a program file of its own
    QString Release;
    QString Minimum;
    QString Name;
};

// The 26 product codes in their fixed order: the installer, the control-panel server, 23 application
// codes and one five-letter code.
const QStringList& ProductCodes();
// The row of a code (compared ignoring case), or null for a code without a row.
const TProductRow* FindProductRow(const QString& ACode);
// The 22 codes of the install list, in panel order.
const QStringList& InstallListCodes();
