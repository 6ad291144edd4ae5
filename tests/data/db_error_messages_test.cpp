/*
 * Checks how HataMesajBul turns raw error texts from Firebird, SQLite and SQL Server into Turkish
 * Problem/Çözüm messages with an action for the caller. It also checks how UNIQUEMesajBul names
 * the table and field of a unique violation by asking the catalogue through the context's FirstRow
 * callback. A TDbErrorContext carries the SQL Server flag, that callback and a translator, and
 * Decode stands in as the translator unless a test replaces it. Table-driven cases check prefixes
 * and actions. Fixture tests start real isql-fb and sqlite3 processes and skip when those tools
 * are missing.
 */
#include "data/db_error_messages.h"
#include "firebird_isql.h"
#include "support/temp_folder.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Line break used both in the decoded Turkish texts and when joining the engine's continuation
// lines.
const QString CRLF = "\r\n";

// What _ does when the language file has no translation.
QString Decode(const QString& s) {
    // Every ^M becomes CR LF and every ^T a single quote, so "a^Mb^Tc" becomes "a\r\nb'c".
    return QString(s).replace("^M", CRLF).replace("^T", "'");
}

// By default the context is not SQL Server and has an empty FirstRow, so only tests that reach the
// catalogue pass a callback.
TDbErrorContext Context(bool SQLServer = false, std::function<QStringList(const QString&)> FirstRow = {}) {
    return {SQLServer, std::move(FirstRow), Decode};
}

// Texts as the engines report them (Firebird 3 through isql-fb and the embedded engine, SQLite 3.40 through
// the sqlite3 command line, Microsoft SQL Server as FreeTDS passes it on); continuation lines joined by CR
// LF.
struct TErrorCase {
    // Raw engine text handed to HataMesajBul.
    const char* Mesaj;
    const char* Starts; // the result starts with this (decoded)
    // Network and lost-connection texts expect CloseConnectionAndMainForm and an unopenable file
    // expects DisconnectConnection. Every other row here expects None.
    THataAction Action;
};

// Each Starts string needs to cover only the part that tells the matched row apart. 'database is
// locked' without the '[SQLite]' tag and 'Connection failed' after 'Socket error' are expected to
// fall to the general 'Programda bir hatayla karşılaşıldı' text followed by the raw message.
const TErrorCase ErrorCases[] = {
    {"Unable to complete network request to host \"127.0.0.1\".\r\nFailed to establish a connection.",
     "Problem  :\r\n   Server bilgisayar ile bağlantı kurulamadı...",
     THataAction::CloseConnectionAndMainForm},
    {"Error writing data to the connection.\r\nconnection lost to database",
     "Veritabanı ile bağlantı kurulamadı...", THataAction::CloseConnectionAndMainForm},
    {"deadlock\r\nupdate conflicts with concurrent update\r\nconcurrent transaction number is 10",
     "Problem  :\r\n   İşlem yapmaya çalıştığınız kayıt baska bir", THataAction::None},
    {"Your user name and password are not defined. Ask your database administrator to set up a Firebird "
     "login.",
     "Problem  :\r\n   Geçersiz kullanıcı adı veya parolası...", THataAction::None},
    {"[FreeTDS][SQL Server]Login failed for user 'sa'.",
     "Problem  :\r\n   Geçersiz kullanıcı adı veya parolası...", THataAction::None},
    {"I/O error during \"open\" operation for file \"/srv/db/BRIVAN.FDB\"\r\nError while trying to open "
     "file\r\n"
     "No such file or directory",
     "Problem  :\r\n   Veritabanı dosyasına bağlanılamadı.\r\n   \"/srv/db/BRIVAN.FDB\"\r\n\r\nÇözüm",
     THataAction::DisconnectConnection},
    {"I/O error for file \"C:\\DATA\\BRIVAN.FDB\"\r\nError while trying to open file",
     "Problem  :\r\n   Veritabanı dosyasına bağlanılamadı.\r\n   \"C:\\DATA\\BRIVAN.FDB\"\r\n\r\nÇözüm",
     THataAction::DisconnectConnection},
    {"Canvas does not allow drawing", "Problem  :\r\n   Yetersiz sistem kaynakları...", THataAction::None},
    {"Connection failed", "Problem  :\r\n   Aktif bir internet bağlantısı bulunamadı...", THataAction::None},
    {"Socket error\r\nConnection failed", "Programda bir hatayla karşılaşıldı!..\r\nSocket error",
     THataAction::None},
    {"Cannot insert into dataset", "Problem  :\r\n   Kayıt eklemek için yetkiniz yok.", THataAction::None},
    {"Cannot modify a read-only dataset", "Problem  :\r\n   Kayıt düzenlemek için yetkiniz yok.",
     THataAction::None},
    {"Cannot delete from dataset", "Problem  :\r\n   Kayıt silmek için yetkiniz yok.", THataAction::None},
    {"unsuccessful metadata update\r\nALTER TABLE Z failed\r\nNew size specified for column AD must be at "
     "least 20 "
     "characters.",
     "Problem  :\r\n   Girilen alan boyutu önceki alan boyutundan küçük olamaz.", THataAction::None},
    {"[SQLite] database is locked",
     "Yerel veritabanı üzerinde şuan devam eden bir işlem var ve veritabanı kilitli!\r\n"
     "Lütfen daha sonra tekrar deneyiniz.",
     THataAction::None},
    // SQLite's own wording names neither SQLite nor a unique key the table knows.
    {"database is locked", "Programda bir hatayla karşılaşıldı!..\r\ndatabase is locked", THataAction::None},
    {"UNIQUE constraint failed: T.AD",
     "Programda bir hatayla karşılaşıldı!..\r\nUNIQUE constraint failed: T.AD", THataAction::None},
    {"file is not a database", "Programda bir hatayla karşılaşıldı!..\r\nfile is not a database",
     THataAction::None},
    {"Dynamic SQL Error\r\nSQL error code = -204\r\nTable unknown\r\nNOPE",
     "Programda bir hatayla karşılaşıldı!..\r\nDynamic SQL Error\r\nSQL error code = -204",
     THataAction::None},
};

// The action is compared exactly and the text only by its start. On failure the raw message and
// the whole produced text are printed.
TEST(HataMesajBul, FirstMatchingRowDecides) {
    for (const TErrorCase& c : ErrorCases) {
        const THataMesaj m = HataMesajBul(Context(), QString::fromUtf8(c.Mesaj));
        EXPECT_TRUE(m.Text.startsWith(QString::fromUtf8(c.Starts))) << c.Mesaj << "\n"
                                                                    << m.Text.toStdString();
        EXPECT_EQ(m.Action, c.Action) << c.Mesaj;
    }
}

// The full texts show the layout: Problem, Çözüm and NOT paragraphs are separated by one empty
// line (CR LF CR LF), while line breaks inside a paragraph stay single CR LF. A message starting
// with 'lock conflict' gets the same record-in-use text as the table's deadlock row.
TEST(HataMesajBul, ParagraphsAreJoinedWithAnEmptyLine) {
    EXPECT_EQ(
        HataMesajBul(Context(), "Unable to complete network request to host \"srv\".").Text,
        "Problem  :\r\n   Server bilgisayar ile bağlantı kurulamadı...\r\n\r\n"
        "Çözüm  :\r\n   Ağ komşularından Server bilgisayarın göründüğünden\r\nemin olduktan sonra yeniden "
        "deneyiniz.\r\n\r\n"
        "NOT : Eğer herhangi bir firewall programı kullanıyorsanız,\r\n3050 nolu portu açmanız gerekir.");
    EXPECT_EQ(HataMesajBul(Context(), "lock conflict on no wait transaction\r\ndeadlock").Text,
              "Problem  :\r\n   İşlem yapmaya çalıştığınız kayıt baska bir\r\nkullanıcı tarafından "
              "kullanılmaktadır."
              "\r\n\r\nÇözüm  :\r\n   Diğer kullanıcı işlemini bitirdikten sonra yeniden deneyiniz...\r\n\r\n"
              "NOT : Düzenleme işlemine başlamadan önce mutlaka,\r\n\"Kaydı Yenile (Refresh)\" butonuna "
              "basınız...");
}

TEST(HataMesajBul, EachTextGoesThroughTheTranslator) {
    TDbErrorContext c = Context();
    // Wrapping every translated piece in angle brackets shows which pieces pass through the
    // translator. The fixed Turkish sentences do, each line separately, while the engine's own
    // message appended after the general text does not.
    c.Translate = [](const QString& s) { return "<" + s + ">"; };
    EXPECT_EQ(HataMesajBul(c, "no such table: X").Text,
              "<Programda bir hatayla karşılaşıldı!..>\r\nno such table: X");
    EXPECT_EQ(HataMesajBul(c, "SQLite: table is locked").Text,
              "<Yerel veritabanı üzerinde şuan devam eden bir işlem var ve veritabanı kilitli!>\r\n"
              "<Lütfen daha sonra tekrar deneyiniz.>");
}

// For SQL Server, the name between single quotes is looked up in SYS.indexes, and the callback
// answers column first, then table. The expected text shows the table as returned and the field
// USERNAME as 'KULLANICI ADI'.
TEST(UNIQUEMesajBul, SQLServerLooksUpTheQuotedConstraintName) {
    QString asked;
    const auto c = Context(true, [&](const QString& sql) {
        asked = sql;
        return QStringList{"USERNAME", "KULLANICILAR"};
    });
    const QString mesaj =
        "[FreeTDS][SQL Server]Violation of UNIQUE KEY constraint 'UQ_KULLANICI_AD'. Cannot insert "
        "duplicate key in object 'dbo.KULLANICILAR'. The duplicate key value is (ali).";
    EXPECT_EQ(HataMesajBul(c, mesaj).Text, "Problem  :\r\n   Bu veri değeri daha önce kaydedilmiş.\r\n"
                                           "Veri Tablosu\t: KULLANICILAR\r\n"
                                           "Veri Alanı\t\t: KULLANICI ADI\r\n\r\n"
                                           "Çözüm  :\r\n   Veri değerini değiştirerek yeniden kaydediniz...");
    EXPECT_TRUE(
        asked.startsWith("SELECT c.name column_name, object_name(i.object_id) table_name FROM SYS.indexes"));
    EXPECT_TRUE(asked.endsWith("WHERE i.name = 'UQ_KULLANICI_AD'")) << asked.toStdString();
    // A PRIMARY KEY violation gives an empty text even though the callback could answer.
    EXPECT_EQ(UNIQUEMesajBul(c, "Violation of PRIMARY KEY constraint 'PK_T'."), "");
}

// The Firebird form takes two queries: the first maps the constraint to its index and table, with
// the quote in UQ'X doubled. The second reads the index's field using the trimmed index name. The
// field is shown trimmed, while the table name keeps its trailing blanks.
TEST(UNIQUEMesajBul, ConstraintNameIsQuotedInTheCatalogueQuery) {
    QStringList asked;
    const auto c = Context(false, [&](const QString& sql) {
        asked << sql;
        return QStringList{"IX_1 ", "T  "};
    });
    const QString text =
        UNIQUEMesajBul(c, "violation of PRIMARY or UNIQUE KEY constraint \"UQ'X\" on table \"T\"");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], "SELECT RDB$INDEX_NAME, RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS WHERE "
                        "RDB$CONSTRAINT_NAME='UQ''X'");
    EXPECT_EQ(asked[1], "SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME='IX_1'");
    EXPECT_TRUE(text.contains("Veri Tablosu\t: T  \r\nVeri Alanı\t\t: IX_1\r\n")) << text.toStdString();
}

// An exception from the catalogue callback is not caught and reaches the caller.
TEST(UNIQUEMesajBul, CatalogueErrorsGoThrough) {
    const auto c =
        Context(false, [](const QString&) -> QStringList { throw std::runtime_error("connection lost"); });
    EXPECT_THROW(
        UNIQUEMesajBul(c, "violation of PRIMARY or UNIQUE KEY constraint \"INTEG_3\" on table \"T\""),
        std::runtime_error);
}

// A unique violation provoked on a real database, explained from that database's own catalogue.
class FirebirdUniqueViolation : public ::testing::Test {
protected:
    void SetUp() override {
        // Builds the scratch database only when isql is available. Its GRUP_ADI unique gets an
        // engine-generated INTEG_ name, KOD's unique is named UQ_GRUP_KOD, and a committed row
        // gives later inserts something to collide with.
        if (!TFirebirdScratch::Available())
            GTEST_SKIP() << "isql-fb (firebird3.0-utils) is not installed";
        db = std::make_unique<TFirebirdScratch>(temp.Path(),
                                                "CREATE TABLE GRUP (ID INTEGER NOT NULL PRIMARY KEY, "
                                                "GRUP_ADI VARCHAR(20) UNIQUE, KOD VARCHAR(5), "
                                                "CONSTRAINT UQ_GRUP_KOD UNIQUE (KOD));\n"
                                                "COMMIT;\n"
                                                "INSERT INTO GRUP VALUES (1, 'A', 'K1');\nCOMMIT;\n");
    }

    // The engine's message for a statement, continuation lines joined by CR LF without isql's "-".
    QString ErrorOf(const QString& Sql) const {
        const auto r = db->Run(Sql + ";\n", false);
        QStringList lines;
        // Dropping isql's location lines and the '-' before continuation lines leaves text shaped
        // like the raw messages in the table cases.
        for (const QString& line : r.Errors.split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("Statement failed") && !line.startsWith("After line") &&
                !line.startsWith("At line"))
                lines << (line.startsWith('-') ? line.mid(1) : line);
        return lines.join(CRLF);
    }

    TDbErrorContext FirebirdContext() const {
        // Catalogue questions are answered from the scratch database's first result row.
        return Context(false, [this](const QString& sql) { return db->FirstRow(sql); });
    }

    // Declared before db, so the folder outlives the database file inside it, since members are
    // destroyed in reverse order.
    TempFolder temp;
    std::unique_ptr<TFirebirdScratch> db;
};

TEST_F(FirebirdUniqueViolation, GeneratedConstraintName) {
    // Repeating GRUP_ADI 'A' breaks the unnamed unique. The whole message path must still find
    // table GRUP and show the field as 'GRUP ADI'.
    const QString mesaj = ErrorOf("INSERT INTO GRUP VALUES (2, 'A', 'K2')");
    ASSERT_TRUE(mesaj.startsWith("violation of PRIMARY or UNIQUE KEY constraint \"INTEG_"))
        << mesaj.toStdString();
    const QString text = HataMesajBul(FirebirdContext(), mesaj).Text;
    EXPECT_TRUE(text.contains("Veri Tablosu\t: GRUP")) << text.toStdString();
    EXPECT_TRUE(text.contains("Veri Alanı\t\t: GRUP ADI\r\n\r\nÇözüm")) << text.toStdString();
}

TEST_F(FirebirdUniqueViolation, ConstraintNamedByTheSchema) {
    // Repeating KOD 'K1' breaks the named constraint, and ConstraintNameOf must pull that name out
    // of the real message before the lookup.
    const QString mesaj = ErrorOf("INSERT INTO GRUP VALUES (2, 'B', 'K1')");
    ASSERT_EQ(ConstraintNameOf(mesaj), "UQ_GRUP_KOD") << mesaj.toStdString();
    const QString text = UNIQUEMesajBul(FirebirdContext(), mesaj);
    EXPECT_TRUE(text.contains("Veri Tablosu\t: GRUP")) << text.toStdString();
    EXPECT_TRUE(text.contains("Veri Alanı\t\t: KOD\r\n")) << text.toStdString();
}

TEST_F(FirebirdUniqueViolation, FileThatCannotBeOpened) {
    const QString missing = temp.File("yok.fdb");
    // Connecting to a missing file yields the I/O error. The message repeats the quoted path and
    // the action only drops the connection.
    const QString mesaj = ErrorOf("CONNECT '" + missing + "'");
    const THataMesaj m = HataMesajBul(FirebirdContext(), mesaj);
    EXPECT_EQ(m.Action, THataAction::DisconnectConnection) << mesaj.toStdString();
    EXPECT_TRUE(m.Text.contains("\r\n   \"" + missing + "\"\r\n\r\nÇözüm")) << m.Text.toStdString();
}

TEST(SQLiteErrors, RealWordingFallsBackToTheGeneralText) {
    // sqlite3's own unique-violation text gives UNIQUEMesajBul nothing to look up, so it returns
    // empty and the general text is used instead.
    const QString sqlite = QStandardPaths::findExecutable("sqlite3");
    if (sqlite.isEmpty())
        GTEST_SKIP() << "sqlite3 is not installed";
    TempFolder temp;
    QProcess p;
    p.start(sqlite, {temp.File("t.db"), "CREATE TABLE T (AD TEXT UNIQUE); INSERT INTO T VALUES ('a'); "
                                        "INSERT INTO T VALUES ('a');"});
    // A 30-second bound makes a hung sqlite3 fail the test instead of blocking it.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString error = QString::fromUtf8(p.readAllStandardError());
    ASSERT_TRUE(error.contains("UNIQUE constraint failed: T.AD")) << error.toStdString();
    EXPECT_EQ(UNIQUEMesajBul(Context(), error), "");
    EXPECT_TRUE(HataMesajBul(Context(), error).Text.startsWith("Programda bir hatayla karşılaşıldı!..\r\n"));
}

} // namespace
