#pragma once

#include "data/db/connection.h"
#include "data/db/data_source.h"
#include "data/db/dataset.h"
#include "data/db/sql_script.h"
#include "foundation/core/utils_log.h"
#include "platform/safe_call.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// An observer that writes down what its dataset tells it, as short words.
class RecordingLink : public TDataLink {
public:
    explicit RecordingLink(TDataSource* source) { SetDataSource(source); }
    QStringList Events;
    QStringList Take() {
        QStringList e = Events;
        Events.clear();
        return e;
    }

protected:
    void ActiveChanged() override { Events << QStringLiteral("active"); }
    void DataSetChanged() override { Events << QStringLiteral("changed"); }
    void DataSetScrolled(int distance) override { Events << QStringLiteral("scrolled%1").arg(distance); }
    void LayoutChanged() override { Events << QStringLiteral("layout"); }
    void RecordChanged(TField* field) override {
        Events << (field ? QStringLiteral("field:") + field->FieldName() : QStringLiteral("record"));
    }
    void EditingChanged() override { Events << QStringLiteral("editing"); }
};

// While it lives, the errors reported with no caller left to hear them: as the user is shown them (the
// application's error handler) and as the error log keeps them.
class UnheardErrors {
public:
    UnheardErrors() {
        SetApplicationErrorHandler([this](const QString& text) { Shown << text; });
        TUtils::SetErrorLogFile(FFolder.File(QStringLiteral("Error.Log")));
    }
    ~UnheardErrors() {
        SetApplicationErrorHandler(nullptr);
        TUtils::SetErrorLogFile(QString());
    }
    UnheardErrors(const UnheardErrors&) = delete;
    UnheardErrors& operator=(const UnheardErrors&) = delete;

    QStringList Shown;
    // The error log's text (its messages are ASCII here).
    QString Logged() const {
        QFile file(FFolder.File(QStringLiteral("Error.Log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

private:
    TempFolder FFolder;
};

// The values of one field over all rows, walked with controls disabled; the cursor is put back.
inline QStringList ColumnTexts(TDataSet& ds, const QString& field) {
    QStringList values;
    ds.DisableControls();
    const TBookmark mark = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        values << ds.FieldByName(field)->AsString();
    if (ds.BookmarkValid(mark))
        ds.GotoBookmark(mark);
    ds.EnableControls();
    return values;
}

// Runs the sqlite3 command line on a database file; returns what it printed (one line per row, "|"
// between columns).
inline QString Sqlite3(const QString& file, const QString& sql) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAll()).trimmed();
}

// Points a connection at a database of a throw-away Firebird server over TCP, as SYSDBA, made when Create.
inline void ConnectToServer(TConnection& c, const FirebirdServer& server, const QString& fileName,
                            const QString& characterSet, bool create) {
    c.SetDriverName(QStringLiteral("IB"));
    c.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    c.Params().SetValues(QStringLiteral("Port"), QString::number(server.Port()));
    c.Params().SetValues(QStringLiteral("Database"), server.DatabasePath(fileName));
    c.Params().SetValues(QStringLiteral("User_Name"), server.User());
    c.Params().SetValues(QStringLiteral("Password"), server.Password());
    if (!characterSet.isEmpty())
        c.Params().SetValues(QStringLiteral("CharacterSet"), characterSet);
    if (create)
        c.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Create"));
}

// A test run against a database of either engine, named by its parameter: "Firebird", a database of the
// suite's throw-away server on 127.0.0.1, or "SQLite", a file in the test's own folder.
class EngineDatabaseTest : public FirebirdSuite<::testing::TestWithParam<const char*>> {
protected:
    bool IsFirebird() const { return QLatin1String(GetParam()) == QLatin1String("Firebird"); }
    // Makes the test's database (named after its stem) and connects Db to it.
    void Create(const QString& stem) {
        static int made = 0;
        File = IsFirebird() ? QStringLiteral("%1%2.fdb").arg(stem).arg(++made)
                            : Folder.File(stem + QStringLiteral(".qzdb"));
        Connect(Db, true);
    }
    void Connect(TConnection& c, bool create = false) const {
        if (IsFirebird()) {
            ConnectToServer(c, *Server, File, QString(), create);
        } else {
            c.SetDriverName(QStringLiteral("SQLite"));
            c.Params().SetValues(QStringLiteral("Database"), File);
        }
        c.Open();
    }
    void Run(const QString& sql) {
        TSQLScript script;
        script.Connection = &Db;
        script.SQL().SetText(sql);
        script.Execute();
    }

    TempFolder Folder;
    QString File;
    TConnection Db;
};
