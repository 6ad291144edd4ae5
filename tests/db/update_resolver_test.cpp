/*
 * Checks TUpdateSQLBuilder, which turns a changed dataset row into an UPDATE, DELETE or INSERT for
 * one base table, quoting names for the connection's dialect and binding values as parameters. A
 * memory dataset whose fields carry Origin table and column names has the fields of a joined
 * query, and TUpdateRow supplies old and new values by field index. Further tests check the ODBC
 * connection string built from parameters, the error from an unreachable SQL Server, and
 * TConnection's driver choice and owning-thread check.
 */
#include "data/db/connection.h"
#include "data/db/fb_connection.h"
#include "data/db/odbc_connection.h"
#include "data/db/qz_memory_data.h"
#include "data/db/update_resolver.h"
#include "platform/string_list.h"
#include "support/firebird_server.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// Fields as a query of CARI joined with GRUP would have them: a key, two columns of CARI, a column of
// GRUP under an alias and an expression.
struct JoinedRow : ::testing::Test {
    TQzMemoryData ds;
    // Old and new values are held by field index, in the order the fields are added.
    TUpdateRow row;

    void SetUp() override {
        // Origin names the base table and column. When the builder targets CARI, only fields with
        // a CARI origin are written; TOPLAM, with no Origin, is left out even though its value
        // changes.
        Add(QStringLiteral("ID"), ftInteger, QStringLiteral("CARI.ID"))->ProviderFlags |= pfInKey;
        Add(QStringLiteral("UNVAN"), ftString, QStringLiteral("CARI.ADI"));
        Add(QStringLiteral("BAKIYE"), ftFloat, QStringLiteral("CARI.BAKIYE"));
        Add(QStringLiteral("GRUP_ADI"), ftString, QStringLiteral("GRUP.ADI"));
        Add(QStringLiteral("TOPLAM"), ftFloat, QString());
        ds.Open();
        // UNVAN is the only CARI column that changes; BAKIYE is Null in both. GRUP_ADI and TOPLAM
        // change but map to no CARI column.
        row.OldValues = {7LL, QStringLiteral("eski"), QVariant(), QStringLiteral("g"), 1.0};
        row.NewValues = {7LL, QStringLiteral("yeni"), QVariant(), QStringLiteral("g2"), 2.0};
    }
    TField* Add(const QString& name, TFieldType type, const QString& origin) {
        TField* f = NewField(type);
        f->SetFieldName(name);
        f->Origin = origin;
        f->SetDataSet(&ds);
        return f;
    }
};

// Describes one builder call, checked against both dialects: Firebird double quotes and SQL Server
// brackets.
struct StatementCase {
    TUpdateKind Kind;
    bool WithKey;
    QString FirebirdSql;
    QString SqlServerSql;
    int ParamCount;
};

} // namespace

TEST_F(JoinedRow, StatementsWriteTheBaseColumnsOfOneTableWithParameters) {
    TFbConnection firebird;
    TOdbcConnection sqlServer;
    // UPDATE sets only ADI, the one changed column, and finds the row by ID, giving two
    // parameters. INSERT leaves BAKIYE out because its new value is Null. The keyless DELETE
    // compares ID and ADI by parameter and BAKIYE by IS NULL, so it binds two.
    const StatementCase cases[] = {
        {TUpdateKind::ukModify, true, QStringLiteral("UPDATE \"CARI\" SET \"ADI\" = ? WHERE \"ID\" = ?"),
         QStringLiteral("UPDATE [CARI] SET [ADI] = ? WHERE [ID] = ?"), 2},
        {TUpdateKind::ukDelete, true, QStringLiteral("DELETE FROM \"CARI\" WHERE \"ID\" = ?"),
         QStringLiteral("DELETE FROM [CARI] WHERE [ID] = ?"), 1},
        {TUpdateKind::ukInsert, true, QStringLiteral("INSERT INTO \"CARI\" (\"ID\", \"ADI\") VALUES (?, ?)"),
         QStringLiteral("INSERT INTO [CARI] ([ID], [ADI]) VALUES (?, ?)"), 2},
        // Without a key every comparable column finds the row, Null by IS NULL.
        {TUpdateKind::ukDelete, false,
         QStringLiteral("DELETE FROM \"CARI\" WHERE \"ID\" = ? AND \"ADI\" = ? AND \"BAKIYE\" IS NULL"),
         QStringLiteral("DELETE FROM [CARI] WHERE [ID] = ? AND [ADI] = ? AND [BAKIYE] IS NULL"), 2},
    };
    for (const StatementCase& c : cases) {
        // The key flag on ID is switched per case; without it, the row is found by its old values.
        ds.FieldByName(QStringLiteral("ID"))->ProviderFlags.setFlag(pfInKey, c.WithKey);
        for (auto [driver, expected] :
             {std::pair<const IDriverConnection*, QString>{&firebird, c.FirebirdSql},
              std::pair<const IDriverConnection*, QString>{&sqlServer, c.SqlServerSql}}) {
            const TUpdateStatement st =
                TUpdateSQLBuilder(ds, *driver, QStringLiteral("CARI")).Build(c.Kind, row);
            EXPECT_EQ(st.SQL, expected);
            EXPECT_EQ(static_cast<int>(st.Params.size()), c.ParamCount) << expected.toStdString();
        }
    }
    const TUpdateStatement update =
        TUpdateSQLBuilder(ds, firebird, QStringLiteral("CARI")).Build(TUpdateKind::ukModify, row);
    // SET parameters come first, followed by WHERE parameters from the old key value 7.
    EXPECT_EQ(update.Params[0].Value, QVariant(QStringLiteral("yeni")));
    EXPECT_EQ(update.Params[1].Value, QVariant(7));
    // A statement that finds its row by key expects to affect exactly one row.
    EXPECT_TRUE(update.ExpectOneRow);
    // With no table given, BaseTableOf yields CARI for these fields; a name that is given comes
    // back trimmed.
    EXPECT_EQ(TUpdateSQLBuilder::BaseTableOf(ds, {}), QStringLiteral("CARI"));
    EXPECT_EQ(TUpdateSQLBuilder::BaseTableOf(ds, QStringLiteral(" GRUP ")), QStringLiteral("GRUP"));
}

TEST_F(JoinedRow, AServerMadeKeyComesBackAndNamesAreQuoted) {
    TFbConnection firebird;
    TOdbcConnection sqlServer;
    ds.FieldByName(QStringLiteral("ID"))->ProviderFlags |= pfInKey;
    // A key field whose new value is Null is left out of the INSERT and read back from the server,
    // through RETURNING on Firebird.
    row.NewValues[0] = QVariant();
    EXPECT_EQ(TUpdateSQLBuilder(ds, firebird, QStringLiteral("CARI")).Build(TUpdateKind::ukInsert, row).SQL,
              QStringLiteral("INSERT INTO \"CARI\" (\"ADI\") VALUES (?) RETURNING \"ID\""));
    const TUpdateStatement st =
        TUpdateSQLBuilder(ds, sqlServer, QStringLiteral("CARI")).Build(TUpdateKind::ukInsert, row);
    // SQL Server takes OUTPUT on a table with triggers only INTO a table: the batch selects from it.
    EXPECT_EQ(st.SQL, QStringLiteral("DECLARE @INSERTED TABLE ([ID] INT); INSERT INTO [CARI] ([ADI]) OUTPUT "
                                     "INSERTED.[ID] INTO @INSERTED VALUES (?); SELECT [ID] FROM @INSERTED"));
    // ReturningColumns lists the field indexes that receive the returned values, here ID at index
    // 0.
    EXPECT_EQ(st.ReturningColumns, std::vector<int>{0});
    // With no value left to insert, the SQL Server batch uses DEFAULT VALUES.
    row.NewValues[1] = QVariant();
    EXPECT_EQ(
        TUpdateSQLBuilder(ds, sqlServer, QStringLiteral("CARI")).Build(TUpdateKind::ukInsert, row).SQL,
        QStringLiteral("DECLARE @INSERTED TABLE ([ID] INT); INSERT INTO [CARI] OUTPUT INSERTED.[ID] INTO "
                       "@INSERTED DEFAULT VALUES; SELECT [ID] FROM @INSERTED"));
    // A closing quote character inside a name is doubled.
    EXPECT_EQ(sqlServer.QuoteName(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
    EXPECT_EQ(firebird.QuoteName(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    // An update that changed nothing writes nothing.
    row.NewValues = row.OldValues;
    EXPECT_TRUE(TUpdateSQLBuilder(ds, firebird, QStringLiteral("CARI"))
                    .Build(TUpdateKind::ukModify, row)
                    .SQL.isEmpty());
}

// The table variable holds each value the server makes in a type that keeps it exactly.
TEST(SqlServerInsert, ServerMadeValuesComeBackThroughATableVariableOfTheirTypes) {
    TQzMemoryData ds;
    // Each entry gives name, field type, size and precision. Every field is flagged as a key, so
    // each one with a Null new value is returned.
    const std::tuple<const char*, TFieldType, int, int> columns[] = {
        {"ID", ftLargeint, 0, 0}, {"G", ftGuid, 38, 0},       {"KOD", ftWideString, 20, 0},
        {"TUTAR", ftBCD, 0, 18},  {"ANI", ftTimeStamp, 0, 0}, {"NOT", ftWideMemo, 0, 0},
        {"ADI", ftString, 40, 0},
    };
    for (const auto& [name, type, size, precision] : columns) {
        TField* f = NewField(type);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetSize(size);
        f->Precision = precision;
        f->Origin = QStringLiteral("CARI.") + f->FieldName();
        f->ProviderFlags |= pfInKey;
        f->SetDataSet(&ds);
    }
    ds.Open();
    TUpdateRow row;
    // Only ADI, at index 6, has a value: it is inserted, and the six Null keys are returned in
    // field order.
    row.NewValues = {QVariant(), QVariant(), QVariant(),         QVariant(),
                     QVariant(), QVariant(), QStringLiteral("a")};
    TOdbcConnection sqlServer;
    const TUpdateStatement st =
        TUpdateSQLBuilder(ds, sqlServer, QStringLiteral("CARI")).Build(TUpdateKind::ukInsert, row);
    // Each returned column is declared by its field type: wide strings keep their size, the BCD
    // field becomes DECIMAL(38,20) and the wide memo NVARCHAR(MAX).
    EXPECT_EQ(st.SQL, QStringLiteral(
                          "DECLARE @INSERTED TABLE ([ID] BIGINT, [G] UNIQUEIDENTIFIER, [KOD] NVARCHAR(20), "
                          "[TUTAR] DECIMAL(38,20), [ANI] DATETIME2, [NOT] NVARCHAR(MAX)); "
                          "INSERT INTO [CARI] ([ADI]) OUTPUT INSERTED.[ID], INSERTED.[G], INSERTED.[KOD], "
                          "INSERTED.[TUTAR], INSERTED.[ANI], INSERTED.[NOT] INTO @INSERTED VALUES (?); "
                          "SELECT [ID], [G], [KOD], [TUTAR], [ANI], [NOT] FROM @INSERTED"));
    EXPECT_EQ(st.ReturningColumns, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SqlServerClient, ConnectionStringKeepsEachValueInItsAttribute) {
    TStringList params;
    // Params are lines of Name=Value, and this Password holds a semicolon and a closing brace.
    params.SetText(QStringLiteral("Server=db\\SQLEXPRESS\r\nDatabase=BRIVAN\r\nUser_Name=sa\r\n"
                                  "Password=p;w}d=x\r\nApplicationName=trelk9"));
    // Such a value is wrapped in braces with each closing brace doubled, so it cannot end its
    // attribute early. TDS_Version and ClientCharset are added in both cases, and APP appears only
    // when ApplicationName is given.
    EXPECT_EQ(TOdbcConnection::ConnectionString(params),
              QStringLiteral("DRIVER=FreeTDS;SERVER=db\\SQLEXPRESS;DATABASE=BRIVAN;UID=sa;PWD={p;w}}d=x};"
                             "TDS_Version=7.4;ClientCharset=UTF-8;APP=trelk9;"));
    // The whole rest of the line, including spaces and text that looks like a DRIVER attribute, is
    // the password and is braced into PWD; Port becomes PORT.
    params.SetText(QStringLiteral("Server=10.0.0.5\r\nPort=1433\r\nPassword= a b ;DRIVER={x}"));
    EXPECT_EQ(
        TOdbcConnection::ConnectionString(params),
        QStringLiteral("DRIVER=FreeTDS;SERVER=10.0.0.5;PORT=1433;PWD={ a b ;DRIVER={x}}};TDS_Version=7.4;"
                       "ClientCharset=UTF-8;"));
}

TEST(SqlServerClient, NobodyListeningGivesAClearErrorSoon) {
    TConnection db;
    db.SetDriverName(QStringLiteral("MSSQL"));
    // FreeLocalPort gives a port the test expects nothing to listen on, and the 5-second
    // ConnectTimeout sits well under the 30-second limit checked below.
    db.Params().SetText(
        QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\nDatabase=x\r\nUser_Name=sa\r\nPassword=secret\r\n"
                       "ConnectTimeout=5")
            .arg(FreeLocalPort()));
    QElapsedTimer clock;
    clock.start();
    try {
        db.Open();
        FAIL() << "connected";
    } catch (const EDBEngineError& e) {
        // SQLSTATE class 08 is the standard class for connection exceptions.
        EXPECT_TRUE(e.SQLState().startsWith(QLatin1String("08")))
            << e.SQLState().toStdString(); // a link failure
        EXPECT_TRUE(e.Message().contains(QLatin1String("FreeTDS"))) << e.Message().toStdString();
        EXPECT_EQ(e.Kind(), TDBErrorKind::ekServerGone);
        EXPECT_FALSE(e.Message().isEmpty());
        // The message must not repeat the password given in the parameters.
        EXPECT_FALSE(e.Message().contains(QLatin1String("secret")));
    }
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(db.Connected());
}

TEST(Connections, UnknownDriverAndTheOwningThread) {
    TConnection db;
    db.SetDriverName(QStringLiteral("ORACLE"));
    // A driver name with no known driver fails at Open.
    EXPECT_THROW(db.Open(), EDatabaseError);
    db.SetDriverName(QString());
    // With no driver name set, the DriverID parameter chooses the driver, as ActualDriverName
    // shows.
    db.Params().SetText(QStringLiteral("DriverID=SQLite\r\nDatabase=:memory:"));
    db.Open();
    EXPECT_EQ(db.ActualDriverName(), QStringLiteral("SQLite"));
    bool refused = false;
    // A call from another thread is refused with EDatabaseError, while the connection stays usable
    // on the thread that opened it.
    std::thread worker([&] {
        try {
            db.ExecSQL(QStringLiteral("SELECT 1"));
        } catch (const EDatabaseError&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT 1 + 1")).toInt(), 2);
}
