/*
 * Tests TQzSqlTrace, which writes executed SQL into a folder only while a sqldebug.txt marker is
 * there, and the masking that keeps passwords out of those files. TraceQuery inlines parameter
 * values into sqlquery.txt, which is read back through AnsiToUnicode. TraceIBQuery writes
 * sqlquery.txt as UTF-8 with the statement followed by the listed values, and TraceScript writes
 * sqlquery2.txt. An ALLSQL=1 line in the marker makes TraceQuery append instead of replace, up to
 * AllSqlSizeLimit. MaskSqlSecrets, MaskConnectionParams and MaskStatement are also tested
 * directly, on long inputs and on the SecretForms tables, and SecretMarker is the text that must
 * never appear.
 */
#include "data/sql_secrets.h"
#include "data/sql_trace.h"
#include "platform/codepage.h"
#include "support/secret_forms.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Each test gets its own TempFolder and a tracer pointed at it, so marker and trace files never
// carry over between tests.
class SqlTrace : public ::testing::Test {
protected:
    // TraceQuery output is read in the ANSI code page; the tests read TraceIBQuery output with
    // fromUtf8 instead.
    QString TraceText(const QString& Name = "sqlquery.txt") const { return AnsiToUnicode(temp.Read(Name)); }
    QFileDevice::Permissions Permissions(const QString& Name) const {
        // Keeps only the nine user, group and other bits, so an owner-only file compares equal to
        // ReadUser|WriteUser whatever other flags Qt reports.
        return QFileInfo(temp.File(Name)).permissions() &
               (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser |
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

    TempFolder temp;
    // Declared after temp, so the folder already exists when the tracer takes its path: members
    // are built in declaration order.
    TQzSqlTrace trace{temp.Path()};
};

// Without the marker file, every trace call returns false and no trace file appears.
TEST_F(SqlTrace, NothingWithoutTheMarkerFile) {
    EXPECT_FALSE(trace.TraceQuery("SELECT 1", {}));
    EXPECT_FALSE(trace.TraceIBQuery("SELECT 1", {}));
    EXPECT_FALSE(trace.TraceScript("SELECT 1;"));
    EXPECT_FALSE(QFile::exists(temp.File("sqlquery.txt")));
    EXPECT_FALSE(QFile::exists(temp.File("sqlquery2.txt")));
}

TEST_F(SqlTrace, QueryTraceInlinesValuesFromTheLastParameter) {
    temp.Write("SQLDEBUG.TXT", ""); // found whatever its case, as on Windows
    // P1 and P10 share a prefix, so :P10 must get its own value and not P1's followed by a 0.
    // String values are quoted with their quotes doubled, the Memo value goes in raw with its line
    // break, and the Other value goes in as it is.
    const std::vector<TSqlParamText> params = {
        {"P1", "bir", TSqlParamKind::String},
        {"P10", "İstanbul'da", TSqlParamKind::String},
        {"NOT", "uzun\r\nmetin", TSqlParamKind::Memo},
        {"ID", "42", TSqlParamKind::Other},
    };
    ASSERT_TRUE(
        trace.TraceQuery("SELECT * FROM T\r\nWHERE A = :P1 AND B = :P10\nAND C = :NOT AND ID = :ID", params));
    // Line endings come out as CRLF: the lone \n before "AND C" becomes CRLF as well, and the
    // memo's own break also splits a line.
    const QStringList lines = TraceText().split("\r\n");
    ASSERT_EQ(lines.size(), 7) << TraceText().toStdString();
    // The first line is a header that ends in " : " and 107 dashes.
    EXPECT_TRUE(lines[0].endsWith(" : " + QString(107, '-'))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "SELECT * FROM T");
    EXPECT_EQ(lines[2], "WHERE A = 'bir' AND B = 'İstanbul''da'");
    EXPECT_EQ(lines[3], "AND C = uzun");
    EXPECT_EQ(lines[4], "metin AND ID = 42");
    // An empty line follows the statement and the file ends with CRLF, which gives the two empty
    // items after split.
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "");
    // The trace file is created readable and writable by its owner only.
    EXPECT_EQ(Permissions("sqlquery.txt"), QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(SqlTrace, EachTraceReplacesTheFileUnlessAllSql) {
    // ALLSQL=0 makes each TraceQuery replace the file, so only the second statement remains.
    temp.Write("sqldebug.txt", "ALLSQL=0\r\n");
    trace.TraceQuery("SELECT 1", {});
    trace.TraceQuery("SELECT 2", {});
    EXPECT_FALSE(TraceText().contains("SELECT 1"));
    EXPECT_TRUE(TraceText().contains("SELECT 2"));

    // ALLSQL=1 on any line of the marker switches to appending, so the earlier SELECT 2 is kept.
    temp.Write("sqldebug.txt", "X=1\r\nALLSQL=1\r\n");
    trace.TraceQuery("SELECT 3", {});
    EXPECT_TRUE(TraceText().contains("SELECT 2"));
    EXPECT_TRUE(TraceText().contains("SELECT 3"));
}

TEST_F(SqlTrace, AllSqlAppendsUpToTheSizeLimit) {
    temp.Write("sqldebug.txt", "ALLSQL=1");
    const QString path = temp.File("sqlquery.txt");
    // At exactly AllSqlSizeLimit bytes the file is still appended to; one byte more and it is
    // emptied before the new trace is written.
    for (qint64 size : {TQzSqlTrace::AllSqlSizeLimit, TQzSqlTrace::AllSqlSizeLimit + 1}) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // resize pads the file to the wanted size without writing any text.
            ASSERT_TRUE(file.resize(size));
        }
        ASSERT_TRUE(trace.TraceQuery("SELECT 1", {}));
        const qint64 after = QFileInfo(path).size();
        if (size == TQzSqlTrace::AllSqlSizeLimit)
            EXPECT_GT(after, size); // appended
        else
            EXPECT_LT(after, 1000); // emptied first
    }
}

TEST_F(SqlTrace, PasswordsNeverReachTheFiles) {
    temp.Write("sqldebug.txt", "");
    temp.Write("sqlquery.txt", "old");
    // The existing file is first opened up to group and other readers; tracing must narrow it back
    // to owner-only.
    QFile::setPermissions(temp.File("sqlquery.txt"), QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Names that look like password words in several spellings, across all three kinds; only
    // USER_NAME must keep its value.
    const std::vector<TSqlParamText> params = {
        {"USER_NAME", "ali", TSqlParamKind::String}, {"PASSWORD", "gizli1", TSqlParamKind::String},
        {"ŞİFRE", "gizli2", TSqlParamKind::String},  {"KullaniciParola", "gizli3", TSqlParamKind::Memo},
        {"DbPass", "gizli4", TSqlParamKind::Other},
    };
    // Secrets also stand as a literal compared with a SIFRE column, after ALTER USER ... PASSWORD,
    // and as an N-prefixed literal in CREATE LOGIN.
    const QString sql = "UPDATE K SET SIFRE = :ŞİFRE, PAROLA = :KullaniciParola, X = :DbPass, P = :PASSWORD "
                        "WHERE AD = :USER_NAME AND T.SIFRE='gizli5';\nALTER USER ALI PASSWORD 'gizli6';\n"
                        "CREATE LOGIN ali WITH PASSWORD = N'gizli7'";
    ASSERT_TRUE(trace.TraceQuery(sql, params));
    const QString text = TraceText();
    EXPECT_FALSE(text.contains("gizli")) << text.toStdString();
    // String parameters show as '****' in quotes, Memo and Other ones as a bare ****, in the same
    // form each kind is inlined.
    EXPECT_TRUE(text.contains("SIFRE = '****', PAROLA = ****, X = ****, P = '****' WHERE AD = 'ali' AND "
                              "T.SIFRE='****';"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("PASSWORD '****'") && text.contains("PASSWORD = N'****'"))
        << text.toStdString();
    EXPECT_EQ(Permissions("sqlquery.txt"), QFileDevice::ReadUser | QFileDevice::WriteUser);

    // The listed-values trace and the script trace get the same input and must not show any secret
    // either.
    ASSERT_TRUE(trace.TraceIBQuery(sql, params));
    EXPECT_FALSE(QString::fromUtf8(temp.Read("sqlquery.txt")).contains("gizli"));
    ASSERT_TRUE(trace.TraceScript(sql));
    EXPECT_FALSE(TraceText("sqlquery2.txt").contains("gizli"));
    EXPECT_EQ(Permissions("sqlquery2.txt"), QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(SqlTrace, InterBaseQueryTraceListsTheValues) {
    temp.Write("sqldebug.txt", "");
    temp.Write("sqlquery.txt", "an earlier trace");
    ASSERT_TRUE(
        trace.TraceIBQuery("SELECT * FROM T\nWHERE A = :A AND B = :B",
                           {{"A", "İzmir", TSqlParamKind::String}, {"B", "7", TSqlParamKind::Other}}));
    // TraceIBQuery replaces the earlier content. It writes three leading bytes, then the statement
    // with CRLF endings, then a //Parameters line, then each value on its own line in the given
    // order.
    EXPECT_EQ(
        temp.Read("sqlquery.txt"),
        "\xEF\xBB\xBF" +
            QString("SELECT * FROM T\r\nWHERE A = :A AND B = :B\r\n//Parameters\r\nİzmir\r\n7\r\n").toUtf8());
    // With no parameters, the //Parameters section is left out.
    ASSERT_TRUE(trace.TraceIBQuery("SELECT 1 FROM RDB$DATABASE", {}));
    EXPECT_EQ(temp.Read("sqlquery.txt"), "\xEF\xBB\xBFSELECT 1 FROM RDB$DATABASE\r\n");
}

// Each script trace replaces sqlquery2.txt, and the script path never creates sqlquery.txt.
TEST_F(SqlTrace, ScriptTraceReplacesTheScriptFile) {
    temp.Write("sqldebug.txt", "");
    ASSERT_TRUE(trace.TraceScript("SET NOCOUNT ON;\nINSERT INTO T VALUES ('Şişli');"));
    ASSERT_TRUE(trace.TraceScript("DELETE FROM T;"));
    EXPECT_EQ(TraceText("sqlquery2.txt"), "DELETE FROM T;\r\n");
    EXPECT_FALSE(QFile::exists(temp.File("sqlquery.txt")));
}

TEST(SqlSecrets, ConnectionParameterLines) {
    // Connection lines are masked by their key: Password and PWD lose their value and the other
    // lines stay as written.
    EXPECT_EQ(MaskConnectionParams({"DriverID=IB", "Database=/srv/x.fdb", "User_Name=SYSDBA",
                                    "Password=masterkey", "PWD=x", "OSAuthent=No"}),
              QStringList({"DriverID=IB", "Database=/srv/x.fdb", "User_Name=SYSDBA", "Password=****",
                           "PWD=****", "OSAuthent=No"}));
    // A password word inside a literal is data and leaves its neighbour alone; in a -- comment the
    // value after SIFRE = is masked, with three stars.
    EXPECT_EQ(MaskSqlSecrets("SELECT 'PASSWORD' FROM T WHERE A = 'x' -- SIFRE = 'y'"),
              "SELECT 'PASSWORD' FROM T WHERE A = 'x' -- SIFRE = '***'");
}

// A password given as a literal anywhere in a statement: by the column it goes to, the procedure it is
// handed to, the expression it is compared with; the literals around it stay.
TEST(SqlSecrets, EveryPlaceOfAPasswordLiteral) {
    // Where a literal counts as a password: in the INSERT column list, as any argument of a
    // procedure named with SIFRE or PASSWORD, on either side of a comparison with SIFRE, in each
    // part of a || or HASH expression, and in an IN list. It also counts as a select item aliased
    // or placed at SIFRE in INSERT ... SELECT or MERGE, and after CONNECT ... PASSWORD in any
    // quoting. A number compared with PIN is masked too. Cases with no secret column come back
    // unchanged.
    const struct {
        const char* Sql;
        const char* Masked;
    } cases[] = {
        {"INSERT INTO K (AD, SIFRE, YAS) VALUES ('ali', 'gizli', 7)",
         "INSERT INTO K (AD, SIFRE, YAS) VALUES ('ali', '****', 7)"},
        {"INSERT INTO K (AD, \"Parola\") VALUES ('a', N'g1'), ('b', 'g2')",
         "INSERT INTO K (AD, \"Parola\") VALUES ('a', N'****'), ('b', '****')"},
        {"UPDATE OR INSERT INTO K (AD, KULLANICI_SIFRESI) VALUES ('ali', 'gizli') MATCHING (AD)",
         "UPDATE OR INSERT INTO K (AD, KULLANICI_SIFRESI) VALUES ('ali', '****') MATCHING (AD)"},
        {"EXECUTE PROCEDURE SP_SIFRE_DEGISTIR('ali', 'gizli')",
         "EXECUTE PROCEDURE SP_SIFRE_DEGISTIR('****', '****')"},
        {"EXEC SetPassword 'ali', 'gizli'", "EXEC SetPassword '****', '****'"},
        {"SELECT * FROM SP_PASSWORD_CHECK('gizli') WHERE X = 'a'",
         "SELECT * FROM SP_PASSWORD_CHECK('****') WHERE X = 'a'"},
        {"UPDATE K SET SIFRE = HASH('g' || 'izli'), AD = 'ali' WHERE PIN = 1234 AND B = 'b'",
         "UPDATE K SET SIFRE = HASH('****' || '****'), AD = 'ali' WHERE PIN = **** AND B = 'b'"},
        {"SELECT 1 FROM K WHERE SIFRE IN ('a', 'b') OR AD LIKE 'x%'",
         "SELECT 1 FROM K WHERE SIFRE IN ('****', '****') OR AD LIKE 'x%'"},
        {"INSERT INTO LOG (MSG) VALUES ('user=ali;password=gizli') /* token: t */",
         "INSERT INTO LOG (MSG) VALUES ('user=ali;password=***') /* token: *** */"},
        {"INSERT INTO K (AD) SELECT 'ali' FROM RDB$DATABASE",
         "INSERT INTO K (AD) SELECT 'ali' FROM RDB$DATABASE"},
        {"SELECT ID FROM K WHERE 'gizli' = SIFRE AND AD = 'ali'",
         "SELECT ID FROM K WHERE '****' = SIFRE AND AD = 'ali'"},
        {"SELECT ID FROM K WHERE HASH('g' || 'izli') <> T.\"Sifre\" OR AD = 'ali'",
         "SELECT ID FROM K WHERE HASH('****' || '****') <> T.\"Sifre\" OR AD = 'ali'"},
        {"INSERT INTO K (AD, SIFRE) SELECT 'ali', 'gizli' FROM RDB$DATABASE WHERE 1 = 1",
         "INSERT INTO K (AD, SIFRE) SELECT 'ali', '****' FROM RDB$DATABASE WHERE 1 = 1"},
        {"MERGE INTO K USING (SELECT 'ali' AS AD, 'g' || 'izli' AS SIFRE FROM RDB$DATABASE) Y ON K.AD = Y.AD",
         "MERGE INTO K USING (SELECT 'ali' AS AD, '****' || '****' AS SIFRE FROM RDB$DATABASE) Y ON K.AD = "
         "Y.AD"},
        {"MERGE INTO K USING (SELECT 'ali', CAST('g' AS VARCHAR(9)), 7 FROM RDB$DATABASE) AS S (AD, SIFRE, "
         "N) ON 1 = 1",
         "MERGE INTO K USING (SELECT 'ali', CAST('****' AS VARCHAR(9)), 7 FROM RDB$DATABASE) AS S (AD, "
         "SIFRE, N) ON 1 "
         "= 1"},
        {"SELECT * FROM (SELECT 'ali', 'x' FROM K) S (AD, N), (SELECT 'y' FROM K) T",
         "SELECT * FROM (SELECT 'ali', 'x' FROM K) S (AD, N), (SELECT 'y' FROM K) T"},
        {"CONNECT \"ali.fdb\" USER \"SYSDBA\" PASSWORD \"gizli\";\nCONNECT ali.fdb USER SYSDBA PASSWORD "
         "gizli;",
         "CONNECT \"ali.fdb\" USER \"SYSDBA\" PASSWORD \"****\";\nCONNECT ali.fdb USER SYSDBA PASSWORD "
         "****;"},
        {"SELECT FIRST 10 'a' AS AD, SIFRE FROM K WHERE SIFRE IS NULL ORDER BY SIFRE",
         "SELECT FIRST 10 'a' AS AD, SIFRE FROM K WHERE SIFRE IS NULL ORDER BY SIFRE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskSqlSecrets(QString::fromUtf8(c.Sql)), QString::fromUtf8(c.Masked)) << c.Sql;
}

// A parameter given to a secret column, in each place it can stand, shows no value in either trace that
// lists values; the other parameter's value stays.
TEST_F(SqlTrace, ParameterGivenToASecretIsMaskedWhereverItStands) {
    temp.Write("sqldebug.txt", "");
    // Each statement puts :S where SIFRE gets or is compared with its value, in a different
    // syntax, and :AD where an ordinary column does. The lower-case :s in the HASH case must be
    // masked as well, though the parameter is named S.
    const char* const statements[] = {
        "SELECT ID FROM K WHERE AD = :AD AND SIFRE = :S",
        "SELECT ID FROM K WHERE :S = SIFRE AND AD = :AD",
        "SELECT ID FROM K WHERE HASH(:S) <> K.SIFRE AND AD = :AD",
        "UPDATE K SET SIFRE = :S WHERE AD = :AD",
        "UPDATE K SET SIFRE = HASH(:s || 'tuz'), AD = :AD",
        "INSERT INTO K (AD, SIFRE) VALUES (:AD, :S)",
        "INSERT INTO K (SIFRE, AD) SELECT :S, :AD FROM RDB$DATABASE",
        "SELECT ID FROM K WHERE SIFRE IN (:S) AND AD = :AD",
        "SELECT ID FROM K WHERE T.\"Sifre\" LIKE :S AND AD = :AD",
        "SELECT :AD AS AD, :S AS SIFRE FROM RDB$DATABASE",
        "MERGE INTO K USING (SELECT :AD AD, :S SIFRE FROM RDB$DATABASE) Y ON K.AD = Y.AD\n"
        "WHEN NOT MATCHED THEN INSERT (AD, SIFRE) VALUES (Y.AD, Y.SIFRE)",
        "MERGE INTO K USING (SELECT :AD, :S FROM RDB$DATABASE) Y (AD, SIFRE) ON K.AD = Y.AD",
    };
    // The value must be masked whether it is inlined quoted as a String or bare as Other.
    for (const TSqlParamKind kind : {TSqlParamKind::String, TSqlParamKind::Other})
        for (const char* sql : statements) {
            const std::vector<TSqlParamText> params = {{"AD", "ali", TSqlParamKind::String},
                                                       {"S", "S3CR4711", kind}};
            ASSERT_TRUE(trace.TraceIBQuery(sql, params));
            const QString ib = QString::fromUtf8(temp.Read("sqlquery.txt"));
            // The listed value of S must not show, while AD's value stays on its own line.
            EXPECT_FALSE(ib.contains(SecretMarker)) << ib.toStdString();
            EXPECT_TRUE(ib.contains("\r\nali\r\n")) << ib.toStdString();
            ASSERT_TRUE(trace.TraceQuery(sql, params));
            EXPECT_FALSE(TraceText().contains(SecretMarker)) << TraceText().toStdString();
            EXPECT_TRUE(TraceText().contains("'ali'")) << TraceText().toStdString();
        }
}

// Statements that give a secret its value before its name, or in a list the name stands in elsewhere,
// reach none of the three trace files with the secret.
TEST_F(SqlTrace, SecretsBeforeTheirNamesReachNoTrace) {
    temp.Write("sqldebug.txt", "");
    // The secret literal comes before its column name, in an INSERT ... SELECT list, in a MERGE
    // source by alias or by column list, in CONNECT with three quoting styles, and after CREATE
    // USER ... PASSWORD.
    const char* const statements[] = {
        "SELECT ID FROM K WHERE 'S3CRx' = SIFRE AND AD = 'ali'",
        "INSERT INTO K (AD, SIFRE) SELECT 'ali', 'S3CRx' FROM RDB$DATABASE",
        "MERGE INTO K USING (SELECT 'ali' AS AD, 'S3CRx' AS SIFRE FROM RDB$DATABASE) Y ON K.AD = Y.AD "
        "WHEN NOT MATCHED THEN INSERT (AD, SIFRE) VALUES (Y.AD, Y.SIFRE)",
        "MERGE INTO K USING (SELECT 'ali', 'S3CRx' FROM RDB$DATABASE) S (AD, SIFRE) ON K.AD = S.AD",
        "CONNECT 'ali.fdb' USER 'SYSDBA' PASSWORD 'S3CRx'",
        "CONNECT \"ali.fdb\" USER \"SYSDBA\" PASSWORD \"S3CRx\"",
        "CONNECT ali.fdb USER SYSDBA PASSWORD S3CRx;",
        "CREATE USER ali PASSWORD 'S3CRx'",
    };
    for (const char* sql : statements) {
        ASSERT_TRUE(trace.TraceQuery(sql, {}));
        ASSERT_TRUE(trace.TraceScript(sql));
        // Read before TraceIBQuery overwrites sqlquery.txt with its UTF-8 form.
        const QString traced = TraceText() + TraceText("sqlquery2.txt");
        ASSERT_TRUE(trace.TraceIBQuery(sql, {}));
        const QString ib = QString::fromUtf8(temp.Read("sqlquery.txt"));
        for (const QString& text : {traced, ib}) {
            EXPECT_FALSE(text.contains(SecretMarker)) << text.toStdString();
            // 'ali' must still show, so masking has not blanked the whole statement.
            EXPECT_TRUE(text.contains("ali")) << text.toStdString();
        }
    }
}

// Text of 256 KiB made of one piece.
QString Repeated(const QString& APiece) {
    QString text;
    // Appends whole pieces until at least 262144 UTF-16 units are reached, so the text can run a
    // little past that and always ends with a complete piece.
    while (text.size() < (256 << 10))
        text += APiece;
    return text;
}

// The shapes that made the masker read a text again for each secret name in it (its time then grew with
// the square of the length: minutes for these), and one of each way it looks before or around a name.
// One pass reads them at once; the benchmark times them, here they only have to finish masked.
TEST(SqlSecrets, LongStatementsAreReadInOnePass) {
    // Each piece is repeated to 256 KiB; after masking, no 'x' literal may remain and the kept
    // form of the piece must still be found.
    const struct {
        const char* Piece;
        const char* Kept; // what stays of the piece: the secret is gone
    } cases[] = {
        {"?token=x&", "?token="},
        {"password=", "password="},
        {"SIFRE = 'x' || ", "SIFRE = '****' || "},
        {"'x' = SIFRE = ", "'****' = SIFRE = "},
        {"'x' AS SIFRE, ", "'****' AS SIFRE, "},
        {"HASH('x') <> SIFRE AND ", "HASH('****') <> SIFRE AND "},
        {"SP_SIFRE('x', (", "SP_SIFRE('****', ("},
        {"INSERT INTO T (AD, SIFRE) VALUES ('a', 'x'), ", "VALUES ('a', '****'), "},
        {"INTO T (", "INTO T ("},
        {"(SELECT 'a', 'x' FROM T) S (A, SIFRE), ", "(SELECT 'a', '****' FROM T) S (A, SIFRE), "},
        {"EXEC SetPassword 'x', ", "EXEC SetPassword '****', "},
        {"Kadıköy şube ", "Kadıköy şube "},
    };
    for (const auto& c : cases) {
        const QString masked = MaskSqlSecrets(Repeated(QString::fromUtf8(c.Piece)));
        EXPECT_FALSE(masked.contains("'x'")) << c.Piece;
        EXPECT_TRUE(masked.contains(QString::fromUtf8(c.Kept))) << c.Piece;
    }
    // MaskStatement masks the values, not the text: P, compared with SIFRE, becomes **** while A
    // keeps ali, and the SQL comes back identical.
    const QString sql = Repeated(":P = SIFRE AND A = :A AND ");
    const TMaskedStatement masked =
        MaskStatement(sql, {{"P", "gizli", TSqlParamKind::String}, {"A", "ali", TSqlParamKind::String}});
    EXPECT_EQ(masked.Values, std::vector<QString>({"****", "ali"}));
    EXPECT_EQ(masked.Sql, sql);
}

// A memo parameter of 64 KiB, inlined as it is or listed, with a password given in it.
TEST_F(SqlTrace, LongMemoParameterIsTracedInOnePass) {
    temp.Write("sqldebug.txt", "");
    // The memo has a secret after şifre= and one in a literal after SIFRE =. It is repeated and
    // then cut to 64 KiB, which can split its last piece.
    const QString memo = Repeated("Not: şifre=S3CRx ve SIFRE = 'S3CRy', ").left(64 << 10);
    const std::vector<TSqlParamText> params = {{"NOT", memo, TSqlParamKind::Memo}};
    ASSERT_TRUE(trace.TraceQuery("UPDATE T SET ACIKLAMA = :NOT", params));
    EXPECT_FALSE(TraceText().contains(SecretMarker));
    // The text up to şifre= must remain, so only the value after it is removed.
    EXPECT_TRUE(TraceText().contains("Not: şifre=")) << TraceText().left(200).toStdString();
    ASSERT_TRUE(trace.TraceIBQuery("UPDATE T SET ACIKLAMA = :NOT", params));
    EXPECT_FALSE(QString::fromUtf8(temp.Read("sqlquery.txt")).contains(SecretMarker));
}

// Every form of the table, written as a literal, a comment or a parameter's value, reaches neither trace
// file.
TEST_F(SqlTrace, EverySecretFormIsMaskedInTheTraces) {
    temp.Write("sqldebug.txt", "");
    QString sql;
    std::vector<TSqlParamText> params;
    // Every secret form goes in as a literal, in a block comment, and as the value of a parameter
    // P0, P1, ... selected on its own line.
    for (const QString& form : SecretForms()) {
        sql += "INSERT INTO LOG (MSG) VALUES ('" + form + "');\n/* " + form + " */\n";
        params.push_back({QStringLiteral("P%1").arg(params.size()), form, TSqlParamKind::String});
        // params.size() - 1 is the index just pushed, so each :Pn pairs with the Pn it names.
        sql += QStringLiteral("SELECT :P%1 FROM RDB$DATABASE;\n").arg(params.size() - 1);
    }
    // ReadableForms go in as -- comments and must come out intact, so masking does not reach past
    // the secrets.
    for (const QString& text : ReadableForms())
        sql += "-- " + text + "\n";
    ASSERT_TRUE(trace.TraceQuery(sql, params));
    EXPECT_FALSE(TraceText().contains(SecretMarker)) << TraceText().toStdString();
    for (const QString& text : ReadableForms())
        EXPECT_TRUE(TraceText().contains(text)) << text.toStdString();
    ASSERT_TRUE(trace.TraceIBQuery(sql, params));
    EXPECT_FALSE(QString::fromUtf8(temp.Read("sqlquery.txt")).contains(SecretMarker));
    ASSERT_TRUE(trace.TraceScript(sql));
    EXPECT_FALSE(TraceText("sqlquery2.txt").contains(SecretMarker))
        << TraceText("sqlquery2.txt").toStdString();
}

} // namespace
