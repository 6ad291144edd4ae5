#pragma once

#include "data/db/connection.h"
#include "data/db/data_source.h"
#include "data/db/dataset.h"
#include "support/firebird_server.h"

#include <QProcess>
#include <QString>
#include <QStringList>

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
    c.Params().SetValues(QStringLiteral("CharacterSet"), characterSet);
    if (create)
        c.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Create"));
}
