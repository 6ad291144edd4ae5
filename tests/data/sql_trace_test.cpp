#include "data/sql_secrets.h"
#include "data/sql_trace.h"
#include "platform/codepage.h"
#include "support/secret_forms.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class SqlTrace : public ::testing::Test {
protected:
    QString TraceText(const QString& Name = "sqlquery.txt") const { return AnsiToUnicode(temp.Read(Name)); }
    QFileDevice::Permissions Permissions(const QString& Name) const {
        return QFileInfo(temp.File(Name)).permissions() &
               (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser |
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

    TempFolder temp;
    TQzSqlTrace trace{temp.Path()};
};

TEST_F(SqlTrace, NothingWithoutTheMarkerFile) {
    EXPECT_FALSE(trace.TraceQuery("SELECT 1", {}));
    EXPECT_FALSE(trace.TraceIBQuery("SELECT 1", {}));
    EXPECT_FALSE(trace.TraceScript("SELECT 1;"));
    EXPECT_FALSE(QFile::exists(temp.File("sqlquery.txt")));
    EXPECT_FALSE(QFile::exists(temp.File("sqlquery2.txt")));
}

TEST_F(SqlTrace, QueryTraceInlinesValuesFromTheLastParameter) {
    temp.Write("SQLDEBUG.TXT", ""); // found whatever its case, as on Windows
    const std::vector<TSqlParamText> params = {
        {"P1", "bir", TSqlParamKind::String},
        {"P10", "İstanbul'da", TSqlParamKind::String},
        {"NOT", "uzun\r\nmetin", TSqlParamKind::Memo},
        {"ID", "42", TSqlParamKind::Other},
    };
    ASSERT_TRUE(
        trace.TraceQuery("SELECT * FROM T\r\nWHERE A = :P1 AND B = :P10\nAND C = :NOT AND ID = :ID", params));
    const QStringList lines = TraceText().split("\r\n");
    ASSERT_EQ(lines.size(), 7) << TraceText().toStdString();
    EXPECT_TRUE(lines[0].endsWith(" : " + QString(107, '-'))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "SELECT * FROM T");
    EXPECT_EQ(lines[2], "WHERE A = 'bir' AND B = 'İstanbul''da'");
    EXPECT_EQ(lines[3], "AND C = uzun");
    EXPECT_EQ(lines[4], "metin AND ID = 42");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(Permissions("sqlquery.txt"), QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(SqlTrace, EachTraceReplacesTheFileUnlessAllSql) {
    temp.Write("sqldebug.txt", "ALLSQL=0\r\n");
    trace.TraceQuery("SELECT 1", {});
    trace.TraceQuery("SELECT 2", {});
    EXPECT_FALSE(TraceText().contains("SELECT 1"));
    EXPECT_TRUE(TraceText().contains("SELECT 2"));

    temp.Write("sqldebug.txt", "X=1\r\nALLSQL=1\r\n");
    trace.TraceQuery("SELECT 3", {});
    EXPECT_TRUE(TraceText().contains("SELECT 2"));
    EXPECT_TRUE(TraceText().contains("SELECT 3"));
}

TEST_F(SqlTrace, AllSqlAppendsUpToTheSizeLimit) {
    temp.Write("sqldebug.txt", "ALLSQL=1");
    const QString path = temp.File("sqlquery.txt");
    for (qint64 size : {TQzSqlTrace::AllSqlSizeLimit, TQzSqlTrace::AllSqlSizeLimit + 1}) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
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
    QFile::setPermissions(temp.File("sqlquery.txt"), QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const std::vector<TSqlParamText> params = {
        {"USER_NAME", "ali", TSqlParamKind::String}, {"PASSWORD", "gizli1", TSqlParamKind::String},
        {"ŞİFRE", "gizli2", TSqlParamKind::String},  {"KullaniciParola", "gizli3", TSqlParamKind::Memo},
        {"DbPass", "gizli4", TSqlParamKind::Other},
    };
    const QString sql = "UPDATE K SET SIFRE = :ŞİFRE, PAROLA = :KullaniciParola, X = :DbPass, P = :PASSWORD "
                        "WHERE AD = :USER_NAME AND T.SIFRE='gizli5';\nALTER USER ALI PASSWORD 'gizli6';\n"
                        "CREATE LOGIN ali WITH PASSWORD = N'gizli7'";
    ASSERT_TRUE(trace.TraceQuery(sql, params));
    const QString text = TraceText();
    EXPECT_FALSE(text.contains("gizli")) << text.toStdString();
    EXPECT_TRUE(text.contains("SIFRE = '****', PAROLA = ****, X = ****, P = '****' WHERE AD = 'ali' AND "
                              "T.SIFRE='****';"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("PASSWORD '****'") && text.contains("PASSWORD = N'****'"))
        << text.toStdString();
    EXPECT_EQ(Permissions("sqlquery.txt"), QFileDevice::ReadUser | QFileDevice::WriteUser);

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
    EXPECT_EQ(
        temp.Read("sqlquery.txt"),
        "\xEF\xBB\xBF" +
            QString("SELECT * FROM T\r\nWHERE A = :A AND B = :B\r\n//Parameters\r\nİzmir\r\n7\r\n").toUtf8());
    ASSERT_TRUE(trace.TraceIBQuery("SELECT 1 FROM RDB$DATABASE", {}));
    EXPECT_EQ(temp.Read("sqlquery.txt"), "\xEF\xBB\xBFSELECT 1 FROM RDB$DATABASE\r\n");
}

TEST_F(SqlTrace, ScriptTraceReplacesTheScriptFile) {
    temp.Write("sqldebug.txt", "");
    ASSERT_TRUE(trace.TraceScript("SET NOCOUNT ON;\nINSERT INTO T VALUES ('Şişli');"));
    ASSERT_TRUE(trace.TraceScript("DELETE FROM T;"));
    EXPECT_EQ(TraceText("sqlquery2.txt"), "DELETE FROM T;\r\n");
    EXPECT_FALSE(QFile::exists(temp.File("sqlquery.txt")));
}

TEST(SqlSecrets, ConnectionParameterLines) {
    EXPECT_EQ(MaskConnectionParams({"DriverID=IB", "Database=/srv/x.fdb", "User_Name=SYSDBA",
                                    "Password=masterkey", "PWD=x", "OSAuthent=No"}),
              QStringList({"DriverID=IB", "Database=/srv/x.fdb", "User_Name=SYSDBA", "Password=****",
                           "PWD=****", "OSAuthent=No"}));
    EXPECT_EQ(MaskSqlSecrets("SELECT 'PASSWORD' FROM T WHERE A = 'x' -- SIFRE = 'y'"),
              "SELECT 'PASSWORD' FROM T WHERE A = 'x' -- SIFRE = '***'");
}

// A password given as a literal anywhere in a statement: by the column it goes to, the procedure it is
// handed to, the expression it is compared with; the literals around it stay.
TEST(SqlSecrets, EveryPlaceOfAPasswordLiteral) {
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskSqlSecrets(QString::fromUtf8(c.Sql)), QString::fromUtf8(c.Masked)) << c.Sql;
}

// Every form of the table, written as a literal, a comment or a parameter's value, reaches neither trace
// file.
TEST_F(SqlTrace, EverySecretFormIsMaskedInTheTraces) {
    temp.Write("sqldebug.txt", "");
    QString sql;
    std::vector<TSqlParamText> params;
    for (const QString& form : SecretForms()) {
        sql += "INSERT INTO LOG (MSG) VALUES ('" + form + "');\n/* " + form + " */\n";
        params.push_back({QStringLiteral("P%1").arg(params.size()), form, TSqlParamKind::String});
        sql += QStringLiteral("SELECT :P%1 FROM RDB$DATABASE;\n").arg(params.size() - 1);
    }
    sql += "-- " + QString(SecretProse);
    ASSERT_TRUE(trace.TraceQuery(sql, params));
    EXPECT_FALSE(TraceText().contains(SecretMarker)) << TraceText().toStdString();
    EXPECT_TRUE(TraceText().contains(SecretProse));
    ASSERT_TRUE(trace.TraceIBQuery(sql, params));
    EXPECT_FALSE(QString::fromUtf8(temp.Read("sqlquery.txt")).contains(SecretMarker));
    ASSERT_TRUE(trace.TraceScript(sql));
    EXPECT_FALSE(TraceText("sqlquery2.txt").contains(SecretMarker))
        << TraceText("sqlquery2.txt").toStdString();
}

} // namespace
