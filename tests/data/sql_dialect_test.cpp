#include "data/sql_dialect.h"
#include "data/sql_dialect_cases.h"
#include "platform/exception.h"

#include <gtest/gtest.h>

namespace {

QString Convert(const TDialectCase& c) {
    return SQLDialectConvert(c.Driver, c.Sql, c.Unicode);
}

std::string Describe(const TDialectCase& c) {
    return (c.Driver + (c.Unicode ? " unicode: " : ": ") + c.Sql).toStdString();
}

TEST(SQLDialectConvert, CaseTable) {
    for (const TDialectCase& c : DialectCases())
        EXPECT_EQ(Convert(c), c.Expected) << Describe(c);
}

TEST(SQLDialectConvert, ConvertingTwiceGivesTheSameAsOnce) {
    for (const TDialectCase& c : DialectCases()) {
        const QString once = Convert(c);
        EXPECT_EQ(SQLDialectConvert(c.Driver, once, c.Unicode), once) << Describe(c);
    }
}

TEST(SQLDialectConvert, DriverNameIsExact) {
    const QString sql = "SELECT FIRST 1 A||B FROM T";
    EXPECT_EQ(SQLDialectConvert("MSSQL", sql, false), "SELECT TOP 1 A+B FROM T");
    EXPECT_EQ(SQLDialectConvert("mssql", sql, false), sql); // any other name takes the Firebird path
    EXPECT_EQ(SQLDialectConvert("SQLite", "SELECT #001X#001, #002Y#002 FROM T", false), "SELECT ,  FROM T");
}

TEST(SQLDialectConvert, UnicodeSwitchIsProcessWide) {
    const QString sql = "SELECT CAST(A AS VARCHAR(10)) FROM T WHERE B = 'ş'";
    SetSQLDialectUnicode(true);
    EXPECT_EQ(SQLDialectConvert("MSSQL", sql), "SELECT CAST(A AS NVARCHAR(10)) FROM T WHERE B = N'ş'");
    SetSQLDialectUnicode(false);
    EXPECT_EQ(SQLDialectConvert("MSSQL", sql), sql);
}

TEST(SQLDialectConvert, HashBeforeGeneratorCallMustCarryADigit) {
    EXPECT_THROW(SQLDialectConvert("MSSQL", "INSERT INTO T (A) VALUES (#,GEN_ID(G,1))", false),
                 EConvertError);
}

TEST(SQLDialectConvert, UnbalancedInputEnds) {
    const char* texts[] = {
        "SELECT EXTRACT(DAY FROM X",           "INSERT INTO T VALUES (GEN_ID(G, 1",
        "INSERT INTO T VALUES (GEN_ID(G) , 1", "SELECT SUBSTRING(A FROM 1 FOR 2 FROM T",
        "UPDATE T SET NO = GM_FISNOURET(1",    "SELECT #001A FROM T",
        "SELECT GEN_ID(G FROM RDB$DATABASE",
    };
    for (const char* t : texts)
        for (const char* driver : {"MSSQL", "IB"}) {
            const QString once = SQLDialectConvert(driver, t, true);
            EXPECT_EQ(SQLDialectConvert(driver, once, true), once) << driver << ": " << t;
        }
    EXPECT_EQ(SQLDialectConvert("MSSQL", "SELECT #001A FROM T", false), "SELECT #001A FROM T");
}

TEST(SQLDialectConvertQuery, MarkerPairThreeKeepsItsContentOnFirebird) {
    EXPECT_EQ(SQLDialectConvert("IB", "SELECT A #003, B#003 FROM T", false), "SELECT A  FROM T");
    EXPECT_EQ(SQLDialectConvertQuery("IB", "SELECT A #003, B#003 FROM T"), "SELECT A , B FROM T");
    EXPECT_EQ(SQLDialectConvertQuery("MSSQL", "SELECT A #003, B#003 FROM T"), "SELECT A  FROM T");
    // The rest of the Firebird path runs as well.
    EXPECT_EQ(SQLDialectConvertQuery("IB", "SELECT A#002,B#002, GEN_ID(G,1) FROM T"),
              "SELECT A,B, (SELECT GEN_VALUE FROM SP_GEN_ID('G',1)) FROM T");
}

TEST(SQLDialectConvertParams, ValuesAreDataUnlessTheCallerOptsIn) {
    std::vector<TSqlParamText> params = {
        {"SEHIR", "İstanbul'da", TSqlParamKind::String},
        {"NOT", "#001 A || B STARTING WITH #001 FIRST", TSqlParamKind::Memo},
        {"KOSUL", "X STARTING WITH 'K#004#004' AND Y = A||B", TSqlParamKind::String, true},
        {"SAYI", "#002 1 #002", TSqlParamKind::Other, true}, // not text: never rewritten
    };
    const auto before = params;
    SQLDialectConvertParams("MSSQL", params);
    EXPECT_EQ(params[0].Value, before[0].Value);
    EXPECT_EQ(params[1].Value, before[1].Value);
    EXPECT_EQ(params[2].Value, "X LIKE 'K%' AND Y = A+B");
    EXPECT_EQ(params[3].Value, before[3].Value);

    params = before;
    SQLDialectConvertParams("IB", params);
    EXPECT_EQ(params[0].Value, "İstanbul'da");
    EXPECT_EQ(params[2].Value, "X STARTING WITH 'K' AND Y = A||B");
}

} // namespace
