#pragma once

#include <QString>
#include <QStringList>

// A throw-away Firebird database on the embedded engine in a folder of its own, driven through isql-fb
// (firebird3.0-utils). Lock files stay in the folder too, so parallel tests never meet.
class TFirebirdScratch {
public:
    struct TResult {
        bool Ok = false; // isql ended in time and reported no error
        QString Output;
        QString Errors; // the engine's messages as isql prints them
    };

    // Whether isql-fb is installed; tests skip with a clear message when it is not.
    static bool Available();

    // Creates the database (UTF8) in Folder and runs Schema in it.
    TFirebirdScratch(const QString& Folder, const QString& Schema = {});

    const QString& Database() const { return FDatabase; }
    // Runs a script on the database; with List the rows come as "COLUMN value" lines.
    TResult Run(const QString& Script, bool List = true) const;
    // The values of the first row of a select, trimmed, in column order; empty when no row.
    QStringList FirstRow(const QString& Select) const;

private:
    TResult Isql(const QStringList& Arguments, const QString& Script) const;

    QString FFolder;
    QString FDatabase;
};
