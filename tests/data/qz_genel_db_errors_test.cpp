// Real database failures as the user hears of them: HataMesajBul, UNIQUEMesajBul and ConnectionLost,
// and the library's connection with its engine version and link watch.
#include "data/qz_ad_connection.h"
#include "db_fixture.h"
#include "support/firebird_server.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// GRUP has a unique GRUP_ADI and one committed row, 'Bayiler', for the duplicate and conflict
// cases.
const char* const ErrorSchema = R"(
CREATE TABLE GRUP (ID INTEGER NOT NULL PRIMARY KEY, GRUP_ADI VARCHAR(40) NOT NULL UNIQUE);
COMMIT;
INSERT INTO GRUP VALUES (1, 'Bayiler');
COMMIT;
)";

// Runs Body and returns the message of any std::exception it throws, or an empty string if nothing
// was thrown. Exceptions of other types pass through.
QString ErrorOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return {};
}

void ConnectTcp(TConnection& Db, int Port, const QString& File, const QString& Password,
                bool Create = false) {
    Db.SetDriverName("IB");
    Db.Params().SetText(QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\nDatabase=%2\r\nUser_Name=SYSDBA\r\n"
                                       "Password=%3\r\nOpenMode=%4")
                            .arg(Port)
                            .arg(File, Password, Create ? "Create" : "Open"));
    Db.Open();
    Db.Params().SetValues("OpenMode", "Open"); // copies of the parameters open it
}

class DbErrors : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectFirebirdFile(db, temp.File("e.fdb"), true);
        RunScript(db, QString::fromUtf8(ErrorSchema));
    }
    // Expected texts go through the component's own _ , so they match whatever text HataMesajBul
    // builds with it.
    QString Tr(const char* Text) const { return Genel._(QString::fromUtf8(Text)); }

    TempFolder temp;
    TConnection db;
    TQzGenelCmp Genel;
    // Records the program-exit requests, which are expected to stay empty unless the link is lost.
    TExitRecorder exits;
};

TEST_F(DbErrors, UniqueViolationNamesTableAndColumnFromTheCatalogue) {
    const QString error =
        ErrorOf([&] { Genel.SQLCalistir1(&db, "INSERT INTO GRUP VALUES (2, 'Bayiler')", 0, true, false); });
    // Firebird names the violated unique constraint INTEG_..., which HataMesajBul has to look up
    // in the catalogue.
    ASSERT_TRUE(error.contains("INTEG_")) << error.toStdString();
    const QString text = Genel.HataMesajBul(&db, nullptr, error);
    EXPECT_TRUE(text.startsWith(Tr("Problem  :^M   Bu veri değeri daha önce kaydedilmiş.") +
                                "\r\nVeri Tablosu\t: GRUP"))
        << text.toStdString();
    // The column GRUP_ADI is shown with its underscore turned into a space.
    EXPECT_TRUE(text.contains("\r\nVeri Alanı\t\t: GRUP ADI\r\n\r\n")) << text.toStdString();
    // UNIQUEMesajBul gives the same text for this error and an empty string for text with no
    // violation in it. The connection stays up and no exit is requested.
    EXPECT_EQ(text, Genel.UNIQUEMesajBul(&db, error));
    EXPECT_TRUE(Genel.UNIQUEMesajBul(&db, "no unique violation").isEmpty());
    EXPECT_TRUE(db.Connected());
    EXPECT_TRUE(exits.Kinds().empty());
}

TEST_F(DbErrors, SyntaxErrorAndMissingFile) {
    const QString syntax =
        ErrorOf([&] { Genel.SQLCalistir1(&db, "SELEC 1 FROM RDB$DATABASE", 0, true, false); });
    ASSERT_FALSE(syntax.isEmpty());
    // An error it does not recognise gets the general notice, a CRLF, and then the raw engine
    // text.
    EXPECT_EQ(Genel.HataMesajBul(&db, nullptr, syntax),
              Tr("Programda bir hatayla karşılaşıldı!..") + "\r\n" + syntax);

    TConnection dest;
    const QString missing = temp.File("none.fdb");
    // The missing file yields a message naming the path in quotes, followed by the advice to check
    // it.
    const QString io = ErrorOf([&] { Genel.ConnectDatabase(&db, &dest, missing, true); });
    const QString text = Genel.HataMesajBul(&db, nullptr, io);
    EXPECT_EQ(text, Tr("Problem  :^M   Veritabanı dosyasına bağlanılamadı.") + "\r\n   \"" + missing +
                        "\"\r\n\r\n" + Tr("Çözüm  :^M   Yolun doğruluğunu kontrol edip yeniden deneyiniz.."))
        << text.toStdString();
    EXPECT_FALSE(db.Connected()); // the main connection is let go
    EXPECT_TRUE(exits.Kinds().empty());
}

TEST_F(DbErrors, ConflictUnderNoWaitIsTheDeadlockTextAndNothingStays) {
    TConnection other;
    ConnectFirebirdFile(other, temp.File("e.fdb"));
    other.StartTransaction();
    // other keeps row 1 locked in an open transaction. The insert of row 2 then succeeds, and only
    // the update of row 1 conflicts.
    other.ExecSQL("UPDATE GRUP SET GRUP_ADI = 'Bayi' WHERE ID = 1");
    QElapsedTimer clock;
    clock.start();
    const QString error = ErrorOf([&] {
        Genel.SQLCalistir1(&db, "INSERT INTO GRUP VALUES (2, 'Yeni')", 0, true, false);
        Genel.SQLCalistir1(&db, "UPDATE GRUP SET GRUP_ADI = 'Bayim' WHERE ID = 1", 0, true, false);
    });
    // The conflict must surface within ten seconds instead of waiting for other.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(Genel.HataMesajBul(&db, nullptr, error)
                    .startsWith(Tr("Problem  :^M   İşlem yapmaya çalıştığınız kayıt baska bir^Mkullanıcı "
                                   "tarafından kullanılmaktadır.")))
        << error.toStdString();
    other.Rollback();
    // LIST shows 'Yeni' was committed while the update to 'Bayim' was not.
    EXPECT_EQ(other.ExecSQLScalar("SELECT LIST(GRUP_ADI) FROM GRUP"), QVariant("Bayiler,Yeni"));
}

TEST_F(DbErrors, LockedSQLiteDatabase) {
    TConnection writer, reader;
    ConnectSQLite(writer, temp.File("l.sqlite"));
    writer.ExecSQL("CREATE TABLE T (A INTEGER)");
    // The 50 ms busy timeout is set before connecting so it is in the parameters the connection
    // opens with. The reader's insert then fails quickly while writer holds its transaction.
    reader.Params().SetValues("BusyTimeout", "50");
    ConnectSQLite(reader, temp.File("l.sqlite"));
    writer.StartTransaction();
    writer.ExecSQL("INSERT INTO T VALUES (1)");
    const QString error =
        ErrorOf([&] { Genel.SQLCalistir1(&reader, "INSERT INTO T VALUES (2)", 0, true, false); });
    EXPECT_EQ(Genel.HataMesajBul(&reader, nullptr, error),
              Tr("Yerel veritabanı üzerinde şuan devam eden bir işlem var ve veritabanı kilitli!") + "\r\n" +
                  Tr("Lütfen daha sonra tekrar deneyiniz."))
        << error.toStdString();
    writer.Rollback();
}

// ---- through a server ----

TEST(DbErrorsServer, WrongPasswordUnreachableServerAndALostLink) {
    // The server is held in a unique_ptr so reset can stop it partway through the test.
    auto server = std::make_unique<FirebirdServer>();
    TQzGenelCmp genel;
    TExitRecorder exits;
    TRecordingPresenter boxes;
    TQzAdConnection db;
    ConnectTcp(db, server->Port(), server->DatabasePath("s.fdb"), server->Password(), true);

    TConnection wrong;
    const QString login =
        ErrorOf([&] { ConnectTcp(wrong, server->Port(), server->DatabasePath("s.fdb"), "yanlış"); });
    EXPECT_TRUE(genel.HataMesajBul(&db, nullptr, login)
                    .startsWith(genel._("Problem  :^M   Geçersiz kullanıcı adı veya parolası...")))
        << login.toStdString();
    // The wrong-password message must not reveal the real password, and the main connection is
    // unaffected.
    EXPECT_FALSE(login.contains(server->Password()));
    EXPECT_TRUE(db.Connected());

    // A lost link: the program ends, through the hook, after telling the user.
    db.StartTransaction();
    // Stopping the server while db is inside a transaction makes the next statement fail with a
    // lost-link error.
    server.reset();
    const QString lost = ErrorOf(
        [&] { genel.SQLCalistir1(&db, "SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE", 0, true, false); });
    ASSERT_FALSE(lost.isEmpty());
    // ConnectionLost recognises the error, shows exactly one box, and requests termination.
    EXPECT_TRUE(genel.ConnectionLost(&db, lost)) << lost.toStdString();
    EXPECT_EQ(boxes.Texts,
              QStringList{genel._("Dikkat : Veritabanı bağlantısı koptu!.^MŞimdi program kapatılacaktır.")});
    EXPECT_EQ(exits.Kinds(), std::vector<TProgramExit>{TProgramExit::peTerminate});

    // Nobody listening: a first connection that failed ends nothing; HataMesajBul closes the main window.
    TConnection nowhere;
    // FreeLocalPort gives a port nothing listens on, so connecting fails with the network-request
    // error.
    const QString unreachable = ErrorOf([&] { ConnectTcp(nowhere, FreeLocalPort(), "/x.fdb", "x"); });
    ASSERT_TRUE(unreachable.contains("Unable to complete network request")) << unreachable.toStdString();
    EXPECT_FALSE(genel.ConnectionLost(&nowhere, unreachable));
    EXPECT_EQ(boxes.Texts.size(), 1);
    // The same error passed to HataMesajBul disconnects db and records a main-window close as the
    // latest exit.
    EXPECT_TRUE(genel.HataMesajBul(&db, nullptr, unreachable)
                    .startsWith(genel._("Problem  :^M   Server bilgisayar ile bağlantı kurulamadı...")));
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(exits.Kinds().back(), TProgramExit::peCloseMainForm);
}

TEST(QzAdConnection, EngineVersionOnceAndTheLinkWatch) {
    auto server = std::make_unique<FirebirdServer>();
    TExitRecorder exits;
    TQzAdConnection db;
    // The link watch interval starts at 60000 ms.
    EXPECT_EQ(db.LinkWatchInterval(), 60000);
    int statements = 0;
    // The hook counts every statement db sends. Only the engine-version query runs at connect, and
    // repeated GetDBEngineVersion calls are answered without another statement.
    db.OnTransformSQL = [&](TConnection*, const QString& Sql) {
        ++statements;
        return Sql;
    };
    ConnectTcp(db, server->Port(), server->DatabasePath("w.fdb"), server->Password(), true);
    EXPECT_TRUE(db.GetDBEngineVersion().startsWith("3.")) << db.GetDBEngineVersion().toStdString();
    EXPECT_EQ(db.GetDBEngineVersion(), db.GetDBEngineVersion());
    EXPECT_EQ(statements, 1); // read when it connected, never again

    db.CheckLink(); // ConnSupply is off
    db.ConnSupply = true;
    // With ConnSupply on, the check finishes in the background. The loop pumps events for up to 20
    // s until LinkChecksDone reaches 1.
    db.CheckLink();
    QDeadlineTimer deadline(20000);
    while (db.LinkChecksDone() < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(db.LinkChecksDone(), 1);
    EXPECT_TRUE(exits.Kinds().empty()); // the server answered

    // Once the interval is 50 ms the timer runs the checks. Stopping the server leads to a restart
    // request within 20 s.
    db.SetLinkWatchInterval(50); // the timer drives it from now on
    server.reset();
    ASSERT_TRUE(exits.WaitFor(1, 20000));
    EXPECT_EQ(exits.Kinds().front(), TProgramExit::peRestart);
    // ConnSupply goes off before Close, and Close may throw because the server is gone. After it
    // the cached engine version is empty.
    db.ConnSupply = false;

    try {
        db.Close();
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(db.GetDBEngineVersion().isEmpty());
}

} // namespace
