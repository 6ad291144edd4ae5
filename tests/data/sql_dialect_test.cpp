/*
 * Checks SQLDialectConvert and its companions against a shared case table and single examples. It
 * covers the MSSQL rewrite of Firebird-style SQL, paired #NNN markers whose content is dropped or
 * kept, and the rule that markers pair only within one literal, comment or stretch of code.
 * Convert and Describe wrap table entries so a failure names the driver, the Unicode flag and the
 * input. The whole table is also checked for idempotence, and SetSQLDialectUnicode is shown to set
 * the default for later two-argument calls. SQLValueLiteral and SQLDialectConvertParams are
 * checked for keeping data from being rewritten.
 */
#include "data/sql_dialect.h"
#include "data/sql_dialect_cases.h"
#include "platform/exception.h"

#include <gtest/gtest.h>

namespace {

// Uses the three-argument form, so the Unicode flag comes from the case and not from the
// process-wide switch set by SetSQLDialectUnicode.
QString Convert(const TDialectCase& c) {
    return SQLDialectConvert(c.Driver, c.Sql, c.Unicode);
}

// Failure label such as "MSSQL unicode: SELECT ..."; when the Unicode flag is set, the word is
// added before the colon.
std::string Describe(const TDialectCase& c) {
    return (c.Driver + (c.Unicode ? " unicode: " : ": ") + c.Sql).toStdString();
}

// Each entry of DialectCases must give exactly its Expected text; the label identifies the failing
// entry in a long table.
TEST(SQLDialectConvert, CaseTable) {
    for (const TDialectCase& c : DialectCases())
        EXPECT_EQ(Convert(c), c.Expected) << Describe(c);
}

// Converting the output again with the same driver and flag must change nothing, for every entry
// of the table.
TEST(SQLDialectConvert, ConvertingTwiceGivesTheSameAsOnce) {
    for (const TDialectCase& c : DialectCases()) {
        const QString once = Convert(c);
        EXPECT_EQ(SQLDialectConvert(c.Driver, once, c.Unicode), once) << Describe(c);
    }
}

TEST(SQLDialectConvert, DriverNameIsExact) {
    // One input holds both a FIRST clause and || concatenation, so the MSSQL rewrite shows in two
    // places.
    const QString sql = "SELECT FIRST 1 A||B FROM T";
    EXPECT_EQ(SQLDialectConvert("MSSQL", sql, false), "SELECT TOP 1 A+B FROM T");
    EXPECT_EQ(SQLDialectConvert("mssql", sql, false), sql); // any other name takes the Firebird path
    // On SQLite the #001 and #002 pairs drop their enclosed text along with the markers: both
    // column names vanish and only the comma and spaces remain.
    EXPECT_EQ(SQLDialectConvert("SQLite", "SELECT #001X#001, #002Y#002 FROM T", false), "SELECT ,  FROM T");
}

TEST(SQLDialectConvert, UnicodeSwitchIsProcessWide) {
    // VARCHAR and a non-ASCII literal are the two things the Unicode rewrite changes on MSSQL:
    // NVARCHAR and the N prefix.
    const QString sql = "SELECT CAST(A AS VARCHAR(10)) FROM T WHERE B = 'ş'";
    SetSQLDialectUnicode(true);
    EXPECT_EQ(SQLDialectConvert("MSSQL", sql), "SELECT CAST(A AS NVARCHAR(10)) FROM T WHERE B = N'ş'");
    // Turned off again so later tests start with the flag off; the two-argument call picks up the
    // current value each time.
    SetSQLDialectUnicode(false);
    EXPECT_EQ(SQLDialectConvert("MSSQL", sql), sql);
}

// A bare # right before GEN_ID with no digit after it makes the converter throw EConvertError.
TEST(SQLDialectConvert, HashBeforeGeneratorCallMustCarryADigit) {
    EXPECT_THROW(SQLDialectConvert("MSSQL", "INSERT INTO T (A) VALUES (#,GEN_ID(G,1))", false),
                 EConvertError);
}

TEST(SQLDialectConvert, UnbalancedInputEnds) {
    // Truncated inputs: an unclosed EXTRACT, GEN_ID, SUBSTRING or GM_FISNOURET call, and a lone
    // #001 with no partner.
    const char* texts[] = {
        "SELECT EXTRACT(DAY FROM X",           "INSERT INTO T VALUES (GEN_ID(G, 1",
        "INSERT INTO T VALUES (GEN_ID(G) , 1", "SELECT SUBSTRING(A FROM 1 FOR 2 FROM T",
        "UPDATE T SET NO = GM_FISNOURET(1",    "SELECT #001A FROM T",
        "SELECT GEN_ID(G FROM RDB$DATABASE",
    };
    // With Unicode on, each input must come back from both the MSSQL and the Firebird path, and
    // converting the result again must give the same text.
    for (const char* t : texts)
        for (const char* driver : {"MSSQL", "IB"}) {
            const QString once = SQLDialectConvert(driver, t, true);
            EXPECT_EQ(SQLDialectConvert(driver, once, true), once) << driver << ": " << t;
        }
    // Without Unicode, an unpaired #001 stays where it was typed instead of cutting the text.
    EXPECT_EQ(SQLDialectConvert("MSSQL", "SELECT #001A FROM T", false), "SELECT #001A FROM T");
}

TEST(SQLDialectConvertQuery, MarkerPairThreeKeepsItsContentOnFirebird) {
    // Plain conversion drops a #003 pair together with its content, like any other pair.
    EXPECT_EQ(SQLDialectConvert("IB", "SELECT A #003, B#003 FROM T", false), "SELECT A  FROM T");
    // Only SQLDialectConvertQuery on Firebird keeps the content and removes just the markers: "A
    // #003, B#003 FROM" becomes "A , B FROM".
    EXPECT_EQ(SQLDialectConvertQuery("IB", "SELECT A #003, B#003 FROM T"), "SELECT A , B FROM T");
    // On MSSQL the query variant treats #003 the same way as the plain converter.
    EXPECT_EQ(SQLDialectConvertQuery("MSSQL", "SELECT A #003, B#003 FROM T"), "SELECT A  FROM T");
    // The rest of the Firebird path runs as well.
    EXPECT_EQ(SQLDialectConvertQuery("IB", "SELECT A#002,B#002, GEN_ID(G,1) FROM T"),
              "SELECT A,B, (SELECT GEN_VALUE FROM SP_GEN_ID('G',1)) FROM T");
}

// Values quoted plainly (as a script's QuotedStr writes them) between a designer's condition: a marker in
// one literal never pairs with one in another, on either path; the program's own pairs still work, in one
// literal or in code around a literal.
TEST(SQLDialectConvert, MarkersPairOnlyInOnePartOfTheText) {
    // Each literal holds one #004; if they paired across the code between them, the AND ID > 100
    // condition would be cut out. The text must come back unchanged on all three drivers.
    const QString across = "SELECT ID FROM T WHERE KOD='K1#004' AND ID > 100 AND AD='#004'";
    // The #002 markers in code must leave KOLON on every driver, while the !002 markers inside the
    // literal stay as written.
    const QString blocks = "SELECT #002#KOLON#002 FROM T WHERE AD='!002!KOLON 1 FROM T --!002'";
    for (const char* driver : {"IB", "MSSQL", "SQLite"}) {
        EXPECT_EQ(SQLDialectConvert(driver, across, false), across) << driver;
        EXPECT_EQ(SQLDialectConvert(driver, blocks, false),
                  "SELECT KOLON FROM T WHERE AD='!002!KOLON 1 FROM T --!002'")
            << driver;
        // A #003 in each of two literals must not pair through the code between them, even in the
        // query variant that keeps #003 content.
        EXPECT_EQ(SQLDialectConvertQuery(driver, "SELECT '#003' AS A, B FROM T WHERE AD = '#003'"),
                  "SELECT '#003' AS A, B FROM T WHERE AD = '#003'")
            << driver;
    }
    // The program's own pairs: #002 around code that holds a literal with its own #002, a #004
    // pair wholly inside the STARTING WITH literal, and a lone #004 in a literal and in a comment.
    const QString own = "SELECT #002 A || 'x#002' #002 FROM T WHERE AD STARTING WITH 'K#004 #004' AND "
                        "K = '#004' /* #004 */";
    // On Firebird the #004 pair takes its content out of the literal, leaving 'K'. The #002 pair
    // loses only its markers, so the literal 'x#002' between them is untouched.
    EXPECT_EQ(SQLDialectConvert("IB", own, false),
              "SELECT  A || 'x#002'  FROM T WHERE AD STARTING WITH 'K' AND K = '#004' /* #004 */");
    // MSSQL also turns || into + and STARTING WITH 'K' into LIKE 'K%'; the markers in the literal
    // and the comment stay.
    EXPECT_EQ(SQLDialectConvert("MSSQL", own, false),
              "SELECT  A + 'x#002'  FROM T WHERE AD LIKE 'K%' AND K = '#004' /* #004 */");
    // The #003 inside the literal does not count: the pair is the two in code, and their content
    // ", B" is kept.
    EXPECT_EQ(SQLDialectConvertQuery("IB", "SELECT A '#003' #003, B#003 FROM T"),
              "SELECT A '#003' , B FROM T");
}

// A value's literal holds no marker, so rewriting leaves it as it is; SQL Server gets "+" between the cut
// literals.
TEST(SQLValueLiteral, CutsTheLiteralWhereAMarkerWouldStand) {
    // Each pair is a value and the literal SQLValueLiteral must build. Quotes are doubled, and the
    // text is cut where # or ! is followed by a digit, with || joining the pieces: K1#004 becomes
    // 'K1#'||'004'. When no digit follows, as in "#" and "#a!b", nothing is cut.
    const std::pair<QString, QString> cases[] = {
        {"abc", "'abc'"},
        {"K1#004", "'K1#'||'004'"},
        {"!004!A x!004", "'!'||'004!A x!'||'004'"},
        {"O'N#1", "'O''N#'||'1'"},
        {"#", "'#'"},
        {"#a!b", "'#a!b'"},
        {"", "''"},
        {"#001x#001", "'#'||'001x#'||'001'"},
    };
    // Each literal must also come back unchanged from conversion on Firebird and SQLite, which
    // shows no marker is left for the converter to pair.
    for (const auto& [value, literal] : cases) {
        EXPECT_EQ(SQLValueLiteral(value), literal) << value.toStdString();
        for (const char* driver : {"IB", "SQLite"})
            EXPECT_EQ(SQLDialectConvert(driver, literal, false), literal) << driver;
    }
    // On MSSQL with Unicode each cut piece gets its N prefix, and the || between the pieces
    // becomes +.
    EXPECT_EQ(SQLDialectConvert("MSSQL", "X = " + SQLValueLiteral("K1#004"), true), "X = N'K1#'+N'004'");
}

// The statement rules of SQL Server look only at lines that start in code: a value running over lines
// keeps what it holds.
TEST(SQLDialectConvert, StatementLinesInsideAValueAreNoStatements) {
    EXPECT_EQ(
        SQLDialectConvert("MSSQL",
                          "INSERT INTO T (A, B) VALUES (GEN_ID(G, 1), 'x\r\nINSERT INTO U VALUES (GEN_ID(H, "
                          "2))')",
                          false),
        "DECLARE @GEN_VALUE2 BIGINT,@GEN_VALUE3 BIGINT\r\n"
        "EXECUTE SP_GEN_ID @GEN_NAME=G,@INCREMENT= 1,@GEN_VALUE=@GEN_VALUE2 OUTPUT\r\n"
        "INSERT INTO T (A, B) VALUES (@GEN_VALUE2, 'x\r\nINSERT INTO U VALUES (GEN_ID(H, 2))')");
    EXPECT_EQ(
        SQLDialectConvert("MSSQL", "UPDATE T SET NO = GM_FISNOURET(5), A = 'x\r\nGM_FISNOURET(9)'", false),
        "DECLARE @GM_FISNO BIGINT;\r\nEXECUTE FISNO_URET @FISTIPI=5,@FIS_NO=@GM_FISNO OUTPUT\r\n"
        "UPDATE T SET NO = @GM_FISNO, A = 'x\r\nGM_FISNOURET(9)'");
}

// A value is rewritten only when its fourth field is set and its kind is text. The String and Memo
// values without the flag keep their || and # markers, and the Other value stays as it is even
// with the flag set.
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
    // With the flag set, the String value is rewritten like SQL: the #004 pair inside the literal
    // goes with its content, STARTING WITH becomes LIKE 'K%', and || becomes +.
    EXPECT_EQ(params[2].Value, "X LIKE 'K%' AND Y = A+B");
    EXPECT_EQ(params[3].Value, before[3].Value);

    // Back to the original values, so the Firebird run starts from unconverted text.
    params = before;
    SQLDialectConvertParams("IB", params);
    // Firebird keeps the concatenation and STARTING WITH, and only the marker pair goes; a value
    // with a quote but no flag stays as it is.
    EXPECT_EQ(params[0].Value, "İstanbul'da");
    EXPECT_EQ(params[2].Value, "X STARTING WITH 'K' AND Y = A||B");
}

} // namespace
