// Server administration: SQL Server discovery against a stand-in browser on loopback (never a broadcast),
// the Firebird helpers against a throw-away server and the embedded engine.
#include "data/db/fb_service.h"
#include "data/db/query.h"
#include "data/qz_ad_connection.h"
#include "data/qz_genel_data_types.h"
#include "data/ssrp_client.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "desktop_fixture.h"
#include "platform/string_list.h"
#include "support/firebird_server.h"
#include "support/peer_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Each case feeds one reply (the three-byte header, then semicolon-separated key/value text) to
// ParseSsrpReply and expects the instances in answer order. The expectations show that names come
// back upper-cased as SERVER\INSTANCE and that key order inside an entry does not matter. They
// also show that an entry without InstanceName yields nothing, and a one-byte reply yields an
// empty list.
TEST(SsrpReply, InstancesOfOneAnswer) {
    const QByteArray Header("\x05\x00\x00", 3);
    struct Case {
        QByteArray Reply;
        QStringList Expected;
    };
    const Case cases[] = {
        {Header + "ServerName;SRV1;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;tcp;1433;;",
         {"SRV1\\SQLEXPRESS"}},
        // The default instance is "(local)", wherever the answer came from.
        {Header + "ServerName;far;InstanceName;MSSQLSERVER;tcp;1433;;ServerName;far;InstanceName;dev;;",
         {"(local)", "FAR\\DEV"}},
        {Header + "InstanceName;A;Version;9;ServerName;S;;", {"S\\A"}},
        {Header + "ServerName;S;;;", {}},
        {"\x05", {}},
    };
    // The reply bytes are printed on failure so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(ParseSsrpReply(c.Reply), c.Expected) << c.Reply.toStdString();
}

class SsrpDiscovery : public ::testing::Test {
protected:
    QStringList Find(int Port, bool OnlyLocalMachine, int TimeoutMs = 400) {
        TStringList list;
        list.Add("eski");
        Genel.FindSQLServers(&list, OnlyLocalMachine, "127.0.0.1", uint16_t(Port), TimeoutMs);
        return list.ToStringList();
    }

    TempFolder temp;
    TQzGenelCmp Genel;
};

TEST_F(SsrpDiscovery, EveryAnswerUntilTheBrowsersFallSilent) {
    // The responder records every request datagram into the "requests" file and sends each --reply
    // text as a separate answer. With OnlyLocalMachine false, both answers are collected in
    // arrival order: the first gives SRV1\SQLEXPRESS and (local), the second SRV2\MUHASEBE, which
    // is missing once only the first answer counts.
    PeerProcess browser(
        "ssrp_responder.py",
        {"--record", temp.File("requests"), "--reply",
         "ServerName;SRV1;InstanceName;SQLEXPRESS;tcp;1433;;ServerName;SRV1;InstanceName;MSSQLSERVER;;",
         "--reply", "ServerName;srv2;InstanceName;Muhasebe;;"});
    EXPECT_EQ(Find(browser.Port(), false), (QStringList{"SRV1\\SQLEXPRESS", "(local)", "SRV2\\MUHASEBE"}));
    EXPECT_EQ(temp.Read("requests"), "02\n"); // one request, the one byte 0x02
    // One machine asked: its first answer is enough.
    EXPECT_EQ(Find(browser.Port(), true), (QStringList{"SRV1\\SQLEXPRESS", "(local)"}));
}

TEST_F(SsrpDiscovery, NoBrowserGivesAnEmptyListAfterTheWait) {
    QElapsedTimer timer;
    timer.start();
    // FreeLocalPort yields a port where nothing answers, so the call can only end by running out
    // its 300 ms timeout.
    EXPECT_TRUE(Find(FreeLocalPort(), true, 300).isEmpty());
    // The bound sits a little under the 300 ms timeout, which still proves the wait was not cut
    // short.
    EXPECT_GE(timer.elapsed(), 250);
    TStringList list;
    // An address text that cannot be used raises Exception instead of giving an empty list.
    EXPECT_THROW(Genel.FindSQLServers(&list, true, "nicht eine Adresse", 1434, 100), Exception);
}

// ---- the local Firebird server ----

class FirebirdAdmin : public ::testing::Test {
protected:
    // Points the helpers under test at the throw-away server's port and at the temp folder as
    // ProgramFolder.
    void SetUp() override {
        Genel.FirebirdLocalPort = server.Port();
        Genel.ProgramFolder = temp.Path();
    }

    FirebirdServer server;
    TempFolder temp;
    TQzGenelCmp Genel;
    // Collects each message text in Texts; its answer counts as declined, as the EAbort in the UDF
    // test shows.
    TRecordingPresenter presenter;
    // Built from temp, so temp must be declared above it: members are initialised in declaration
    // order.
    TIsolatedDesktop desktop{temp.File("desktop")};
};

TEST_F(FirebirdAdmin, BaseFolderAndWaitingForTheServer) {
    // With the right password the result is the server's folder plus a trailing slash; a wrong
    // password raises EDBEngineError.
    EXPECT_EQ(Genel.GetFirebirdPath(server.Password()), server.Folder() + "/");
    EXPECT_THROW(Genel.GetFirebirdPath("yanlis"), EDBEngineError);
    EXPECT_TRUE(Genel.WaitForFirebird(server.Password(), 3, 50, true));

    // A wrong password fails at once: it is no server that is still starting.
    QElapsedTimer timer;
    timer.start();
    // Five attempts with 2000 ms between them would take at least 8 s if retried, so a rejected
    // password ends the loop on the first attempt.
    EXPECT_FALSE(Genel.WaitForFirebird("yanlis", 5, 2000, false));
    EXPECT_LT(timer.elapsed(), 2000);
    // With the last argument true the same failure is raised as EDatabaseError, and its message is
    // not a "cannot attach" text.
    try {
        Genel.WaitForFirebird("yanlis", 5, 2000, true);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().toLower().contains("cannot attach")) << e.Message().toStdString();
    }
    // Zero attempts tries nothing and returns false without raising, even with the raise flag set.
    EXPECT_FALSE(Genel.WaitForFirebird(server.Password(), 0, 10, true));
}

TEST(FirebirdWait, AStoppedServerIsTriedAgainAndThenGivenUp) {
    TQzGenelCmp genel;
    genel.FirebirdLocalPort = FreeLocalPort(); // nothing listens there
    QElapsedTimer timer;
    timer.start();
    // Each attempt fails to connect and is retried: three attempts with 200 ms between them take
    // at least 2 × 200 = 400 ms.
    EXPECT_FALSE(genel.WaitForFirebird("x", 3, 200, false));
    EXPECT_GE(timer.elapsed(), 400); // two waits between three attempts
    // With the raise flag true, the final connection failure surfaces as EDatabaseError.
    EXPECT_THROW(genel.WaitForFirebird("x", 2, 50, true), EDatabaseError);
}

// Answers every question with "Yes".
class YesPresenter : public IMessagePresenter {
public:
    // Registration through SetMessagePresenter is process-wide; the destructor sets it to nullptr
    // rather than back to an earlier presenter, so the object is scoped tightly.
    YesPresenter() { SetMessagePresenter(this); }
    ~YesPresenter() override { SetMessagePresenter(nullptr); }
    int Execute(QDialog&) override {
        ++Asked;
        return QMessageBox::Yes;
    }
    int Asked = 0;
};

TEST_F(FirebirdAdmin, UdfLibrariesAreInstalledByContent) {
    const QString udf = server.Folder() + "/UDF/";
    const QString first = temp.Write("src/qzudf.so", "sürüm 1");
    const QString second = temp.Write("src/qzudf2.so", "ikinci");
    // Each command appends one word to service.log, passed to sh as $0, so the log records whether
    // and in which order the server was stopped and started.
    Genel.FirebirdStopCommand = {"/bin/sh", "-c", "echo stop >> \"$0\"", temp.File("service.log")};
    Genel.FirebirdStartCommand = {"/bin/sh", "-c", "echo start >> \"$0\"", temp.File("service.log")};

    // Not there yet: copied without asking and without stopping the server.
    Genel.FirebirdUDFKopyala({first, second}, server.Password());
    // Compares against the UTF-8 byte size of the source text.
    EXPECT_EQ(QFile(udf + "qzudf.so").size(), QByteArray("sürüm 1").size());
    EXPECT_TRUE(QFile::exists(udf + "qzudf2.so"));
    // No log file means neither the stop nor the start command ran.
    EXPECT_FALSE(QFile::exists(temp.File("service.log")));
    EXPECT_TRUE(presenter.Texts.isEmpty());
    // Unchanged content raises nothing and asks nothing; the count of one recorded text below
    // confirms no question came from this call.
    Genel.FirebirdUDFKopyala({first}, server.Password()); // the same content: nothing to do

    // Rewrites the source in place, so first now differs from the installed copy.
    temp.Write("src/qzudf.so", "sürüm 2");
    // A declined question aborts the whole call with EAbort before anything is stopped or copied,
    // as the log below holds only one stop/start pair.
    EXPECT_THROW(Genel.FirebirdUDFKopyala({first}, server.Password()), EAbort); // the user says no
    EXPECT_EQ(presenter.Texts.size(), 1);
    EXPECT_TRUE(presenter.Texts[0].contains("Devam etmek istiyor musunuz?"));
    {
        YesPresenter yes;
        Genel.FirebirdUDFKopyala({first}, server.Password());
        EXPECT_EQ(yes.Asked, 1);
    }
    // Only the accepted replacement stopped the server, copied, then started it again.
    EXPECT_EQ(temp.Read("service.log"), "stop\nstart\n");
    QFile copied(udf + "qzudf.so");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "sürüm 2");
}

TEST_F(FirebirdAdmin, AUdfThatCannotBeCopiedIsReported) {
    // A plain file named UDF takes the place of the folder, so the copy into it has to fail.
    QFile udf(server.Folder() + "/UDF"); // a file stands where the library folder should be
    ASSERT_TRUE(udf.open(QIODevice::WriteOnly));
    udf.close();
    const QString first = temp.Write("src/qzudf.so", "sürüm 1");
    // The failure is shown through the presenter, then raised as EAbort; the message names the
    // library, the destination folder and the source path.
    EXPECT_THROW(Genel.FirebirdUDFKopyala({first}, server.Password()), EAbort);
    ASSERT_EQ(presenter.Texts.size(), 1);
    EXPECT_TRUE(presenter.Texts[0].contains("\"qzudf.so\" dosyası kopyalanamadı"))
        << presenter.Texts[0].toStdString();
    EXPECT_TRUE(presenter.Texts[0].contains(server.Folder() + "/UDF"));
    EXPECT_TRUE(presenter.Texts[0].contains(first));
}

TEST(FirebirdClient, OnlyTheAcceptedVersionsPass) {
    TRecordingPresenter presenter;
    TempFolder temp;
    TIsolatedDesktop desktop(temp.File("desktop"));
    TQzGenelCmp genel;
    genel.ProgramFolder = temp.Path();
    // The client library loaded by the tests is a 3.0 release, which FirebirdSurumKontrol rejects
    // with a single message joined by CRLF.
    const QString version = FbClientVersion();
    EXPECT_TRUE(QRegularExpression("^3\\.0\\.\\d+\\.\\d+$").match(version).hasMatch())
        << version.toStdString();
    EXPECT_FALSE(genel.FirebirdSurumKontrol());
    EXPECT_EQ(presenter.Texts, QStringList{"Uyumsuz firebird sürümü : \r\nKullanılan Sürüm : " + version +
                                           "\r\nGerekli Sürüm : 2.5.xxxx"});
}

// ---- engine versions, indexes and work tables (embedded engine) ----

const char* const AdminSchema = R"(
CREATE TABLE CARI (BLKODU INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40), KOD VARCHAR(10));
CREATE INDEX IDX_CARI_ADI ON CARI (ADI);
CREATE UNIQUE INDEX IDX_CARI_KOD ON CARI (KOD);
CREATE TABLE HAREKET (BLKODU INTEGER NOT NULL PRIMARY KEY, CARIKODU INTEGER REFERENCES CARI (BLKODU));
CREATE DESCENDING INDEX IDX_HAREKET_TARIH ON HAREKET (BLKODU);
CREATE TABLE RAPOR_TMP (USERID BIGINT, X INTEGER);
COMMIT;
INSERT INTO RAPOR_TMP VALUES (1, 10);
INSERT INTO RAPOR_TMP VALUES (1, 11);
INSERT INTO RAPOR_TMP VALUES (2, 20);
COMMIT;
)";

class FirebirdIndexes : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test works on a new i.fdb loaded with AdminSchema: secondary indexes of three kinds
        // and RAPOR_TMP rows for users 1 and 2.
        ConnectFirebirdFile(db, temp.File("i.fdb"), true);
        RunScript(db, QString::fromUtf8(AdminSchema));
    }
    // Index name and whether it is switched off, as another session sees them.
    QString Inactive() {
        TConnection check;
        // A separate connection sees only committed changes, so the checks below also prove that
        // the helpers commit.
        ConnectFirebirdFile(check, temp.File("i.fdb"));
        QStringList rows;
        TQuery q;
        q.SetConnection(&check);
        // System indexes and the key constraints' own indexes, whose names do not start with IDX_,
        // are left out. A NULL inactive flag counts as 0, meaning active.
        q.SQL().SetText("SELECT TRIM(RDB$INDEX_NAME), COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$INDEX_NAME STARTING WITH 'IDX_' "
                        "ORDER BY 1");
        q.Open();
        for (; !q.Eof(); q.Next())
            rows << q.Fields()[0]->AsString() + "=" + q.Fields()[1]->AsString();
        return rows.join(' ');
    }

    TempFolder temp;
    TConnection db;
    TQzGenelCmp Genel;
};

TEST_F(FirebirdIndexes, SecondaryIndexesSwitchOffAndOn) {
    // Switching off deactivates the plain and descending indexes but leaves the unique
    // IDX_CARI_KOD active; switching on reactivates all.
    Genel.DBIndexSetEnabled(&db, false);
    EXPECT_EQ(Inactive(), "IDX_CARI_ADI=1 IDX_CARI_KOD=0 IDX_HAREKET_TARIH=1");
    Genel.DBIndexSetEnabled(&db, true);
    EXPECT_EQ(Inactive(), "IDX_CARI_ADI=0 IDX_CARI_KOD=0 IDX_HAREKET_TARIH=0");

    // Through a statement object, committed by its transaction's owner.
    TTransaction trs(&db);
    TQuery statement;
    statement.SetConnection(&db);
    statement.SetTransaction(&trs);
    trs.StartTransaction();
    Genel.DBIndexSetEnabled(&statement, false);
    // Before this commit the other connection would still see every index active.
    trs.Commit();
    EXPECT_EQ(Inactive(), "IDX_CARI_ADI=1 IDX_CARI_KOD=0 IDX_HAREKET_TARIH=1");
    TQzGenelCmp other;
    // A DatabaseType that matches no named engine makes DBIndexSetEnabled do nothing, so the
    // indexes keep the state of the previous step.
    other.DatabaseType = static_cast<TDatabaseType>(5);
    other.DBIndexSetEnabled(&db, true); // an unknown engine: nothing
    EXPECT_EQ(Inactive(), "IDX_CARI_ADI=1 IDX_CARI_KOD=0 IDX_HAREKET_TARIH=1");

    EXPECT_TRUE(Genel.ReBuildIndexInFB(&db));
    Genel.DatabaseType = TDatabaseType::dbtSQLServer;
    // A SQL Server DatabaseType gives false; the type is set back to Firebird before the SQLite
    // call so that its false comes from failing statements.
    EXPECT_FALSE(Genel.ReBuildIndexInFB(&db));
    Genel.DatabaseType = TDatabaseType::dbtFirebird;
    TConnection sqlite;
    ConnectSQLite(sqlite, temp.File("x.sqlite"));
    EXPECT_FALSE(Genel.ReBuildIndexInFB(&sqlite)); // errors are the answer, not raised
}

TEST_F(FirebirdIndexes, WorkTablesAndEngineVersions) {
    // After these calls only user 2's row remains, so user 1's rows go and passing 0 does not
    // empty the table.
    Genel.EmptyTempTable(&db, "RAPOR_TMP", 0);
    Genel.EmptyTempTable(&db, "RAPOR_TMP", 1);
    Genel.EmptyTempTable(&db, "YOK_TMP", 1); // a missing table is no error
    // A table name carrying extra SQL raises EDatabaseError and, as the LIST check shows, deletes
    // nothing.
    EXPECT_THROW(Genel.EmptyTempTable(&db, "RAPOR_TMP WHERE 1=1 OR USERID", 2), EDatabaseError);
    TConnection check;
    ConnectFirebirdFile(check, temp.File("i.fdb"));
    EXPECT_EQ(check.ExecSQLScalar("SELECT LIST(USERID) FROM RAPOR_TMP").toString(), "2");

    TQzAdConnection ad;
    ConnectFirebirdFile(ad, temp.File("i.fdb"));
    // Works on the TQzAdConnection and on a plain TConnection with the same text, and gives an
    // empty string for a component that is no connection.
    const QString version = Genel.GetDBEngineVersion(&ad);
    EXPECT_TRUE(version.startsWith("3.0.")) << version.toStdString();
    EXPECT_EQ(Genel.GetDBEngineVersion(&db), version);
    TQuery notAConnection;
    EXPECT_EQ(Genel.GetDBEngineVersion(&notAConnection), "");
    // Yields 3 here, the major number of the 3.0 version, which maps to msDBEngVrsOther.
    EXPECT_EQ(Genel.GetMSSQLEngineVersionInt(&ad), 3);
    EXPECT_EQ(Genel.GetMSSQLEngineVersion(&ad), TMSSQLDBEnginge::msDBEngVrsOther);
}

} // namespace
