// SQL literals, fragments and statement texts for both engines, checked as text.
#include "data/db/dataset.h"
#include "data/db/db_error.h"
#include "data/db/field.h"
#include "data/db/qz_memory_data.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/sql_builders.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/rtl.h"
#include "platform/string_list.h"

#include <gtest/gtest.h>

namespace {

using enum TDatabaseType;

// 14:07:09 on 5 March 2024; the date cases show it without zero padding, as 14.7.9 or 14:7:9.
const TDateTime March5 = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);

// Every call returns the same static object after resetting engine, date type, collation and the
// Unicode switch. A reference held earlier therefore follows the latest call, and fields not reset
// here, such as DBServer, carry over between tests.
TQzGenelCmp& Genel(TDatabaseType Engine, TFiltreDateType DateType = TFiltreDateType::dtTimeStamp) {
    static TQzGenelCmp genel;
    genel.DatabaseType = Engine;
    genel.DBDateType = DateType;
    genel.DBCollate.clear();
    genel.SetDBIsUnicode(false);
    return genel;
}

// Joins the lines with a bar so one expected string shows every line break.
QString LinesText(const TStringList& List) {
    return List.ToStringList().join(u'|');
}

struct DateCase {
    TDatabaseType Engine;
    TFiltreDateType DateType;
    TQzGenelDateType Kind;
    TDateTime Value;
    QString Expected;
};

TEST(SqlBuilders, DateLiteralsFollowTheEngineAndTheDateKind) {
    using enum TQzGenelDateType;
    // Firebird separates the time parts with dots and SQL Server with colons. dtDateOrTime drops
    // the time unless the kind asks for adtTimeStamp. A midnight value still gets 0.0.0, and zero
    // or negative values give the null text passed in, here nul.
    const DateCase cases[] = {
        {dbtFirebird, TFiltreDateType::dtTimeStamp, adtDefault, March5, "5.Mar.2024 14.7.9"},
        {dbtSQLServer, TFiltreDateType::dtTimeStamp, adtDefault, March5, "5.Mar.2024 14:7:9"},
        {dbtFirebird, TFiltreDateType::dtDateOrTime, adtDefault, March5, "5.Mar.2024"},
        {dbtSQLServer, TFiltreDateType::dtDateOrTime, adtTimeStamp, March5, "5.Mar.2024 14:7:9"},
        // Date only never has a time part, whatever DBDateType says.
        {dbtFirebird, TFiltreDateType::dtTimeStamp, adtDateOrTime, March5, "5.Mar.2024"},
        {dbtFirebird, TFiltreDateType::dtTimeStamp, adtDefault, EncodeDate(1999, 12, 31),
         "31.Dec.1999 0.0.0"},
        {dbtSQLServer, TFiltreDateType::dtTimeStamp, adtDefault, 0, "nul"},
        {dbtFirebird, TFiltreDateType::dtTimeStamp, adtDefault, -3.5, "nul"},
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(Genel(c.Engine, c.DateType).SQLTarihCevir(c.Value, "nul", c.Kind), c.Expected)
            << c.Expected.toStdString();
    // The month names stay English under a Turkish locale.
    EXPECT_EQ(FormatSettings().ShortMonthNames[2], "Mar");
    // The Q form quotes the literal and gives NULL for zero.
    EXPECT_EQ(Genel(dbtFirebird).SQLTarihCevirQ(March5, TQzGenelDateType::adtDefault), "'5.Mar.2024 14.7.9'");
    EXPECT_EQ(Genel(dbtFirebird).SQLTarihCevirQ(0, TQzGenelDateType::adtDefault), "NULL");
}

TEST(SqlBuilders, DateLiteralsReadBack) {
    // Month names are read in any case, DEC as well as Dec, and a time with colons is read too;
    // text with no date throws EConvertError.
    EXPECT_EQ(TQzGenelCmp::SQLDateStrToDate("5.Mar.2024"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(TQzGenelCmp::SQLDateStrToDate("31.DEC.1999"), EncodeDate(1999, 12, 31));
    EXPECT_NEAR(TQzGenelCmp::SQLDateStrToDate("5.Mar.2024 14:7:9"), March5, 1e-9);
    EXPECT_THROW(TQzGenelCmp::SQLDateStrToDate("no date"), EConvertError);
}

TEST(SqlBuilders, TimeLiterals) {
    const TDateTime t = EncodeTime(8, 5, 3, 0);
    EXPECT_EQ(Genel(dbtFirebird).SQLSaatCevir1(t), "8.5.3");
    EXPECT_EQ(Genel(dbtSQLServer).SQLSaatCevir1(t), "8:5:3");
    // Both the plain and the insert form give an empty string for 1.0.
    EXPECT_EQ(Genel(dbtFirebird).SQLSaatCevir1(1.0), ""); // the time edits' "no time"
    EXPECT_EQ(Genel(dbtSQLServer).SQLSaatCevirIns2(t), "'8:5:3'");
    EXPECT_EQ(Genel(dbtSQLServer).SQLSaatCevirIns2(1.0), "");

    TQzMemoryData table;
    TField* saat = NewField(TFieldType::ftTime);
    saat->SetFieldName("SAAT");
    saat->SetDataSet(&table);
    table.Open();
    // Append leaves the field null, which both field forms turn into NULL; once set to 8:05:03,
    // the insert form quotes the literal and the plain form does not.
    table.Append();
    EXPECT_EQ(Genel(dbtFirebird).SQLSaatCevir2(saat), "NULL");
    EXPECT_EQ(Genel(dbtFirebird).SQLSaatCevirIns1(saat), "NULL");
    saat->SetAsDateTime(t);
    EXPECT_EQ(Genel(dbtFirebird).SQLSaatCevir2(saat), "8.5.3");
    EXPECT_EQ(Genel(dbtFirebird).SQLSaatCevirIns1(saat), "'8.5.3'");
}

TEST(SqlBuilders, NumbersUseAPointWhateverTheLocale) {
    ASSERT_EQ(FormatSettings().DecimalSeparator, u','); // the process runs with Turkish settings
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevir(1234.5), "1234.5");
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevir(-0.125), "-0.125");
    // Large values come out with an upper-case exponent and no plus sign: 1e20 gives 1E20.
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevir(1e20), "1E20");
    // The insert form gives the null text for 0 and quotes any other value; reading back returns
    // the default, -1 here, for text that is not a number.
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevirIns(0, "NULL"), "NULL");
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevirIns(2.5, "NULL"), "'2.5'");
    EXPECT_EQ(TQzGenelCmp::SQLdenSayiCevir("1234.5", -1), 1234.5);
    EXPECT_EQ(TQzGenelCmp::SQLdenSayiCevir("abc", -1), -1);
}

TEST(SqlBuilders, StringsAndComparisons) {
    // The literal null and blank text both give the default. With quoting on, an inner quote is
    // doubled, so O'Neil becomes 'O''Neil'; with quoting off, the text is returned as is.
    EXPECT_EQ(TQzGenelCmp::SQLGetStr("null", true, "D"), "D");
    EXPECT_EQ(TQzGenelCmp::SQLGetStr("   ", true, "D"), "D");
    EXPECT_EQ(TQzGenelCmp::SQLGetStr("O'Neil", true, "D"), "'O''Neil'");
    EXPECT_EQ(TQzGenelCmp::SQLGetStr("X", false, "D"), "X");

    using enum TSQLFilterTypeA;
    // Every comparison doubles the quote in a'b. Like1 matches a prefix and Like2 any position,
    // and the null tests take no value.
    const std::pair<TSQLFilterTypeA, QString> cases[] = {
        {sftEsitA, "='a''b'"},         {sftKucukA, "<'a''b'"},
        {sftBuyukA, ">'a''b'"},        {sftEsitDegilA, "<>'a''b'"},
        {sftKucukEsitA, "<='a''b'"},   {sftBuyukEsitA, ">='a''b'"},
        {sftLike1A, " LIKE 'a''b%'"},  {sftNotLike1A, " NOT LIKE 'a''b%'"},
        {sftLike2A, " LIKE '%a''b%'"}, {sftNotLike2A, " NOT LIKE '%a''b%'"},
        {sftIsNullA, " IS NULL"},      {sftIsNotNullA, " IS NOT NULL"},
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(TQzGenelCmp::SQLFiltreKodOlustur("a'b", kind), expected);

    // Each item is quoted with its quotes doubled. An empty middle item stays as '', a trailing
    // separator adds no item, spaces are kept, and empty input gives one empty literal.
    EXPECT_EQ(TQzGenelCmp::SQLInOlustur("a;b;c", ';'), "'a','b','c'");
    EXPECT_EQ(TQzGenelCmp::SQLInOlustur("a;;b", ';'), "'a','','b'");
    EXPECT_EQ(TQzGenelCmp::SQLInOlustur("a;b;", ';'), "'a','b'");
    EXPECT_EQ(TQzGenelCmp::SQLInOlustur(" x ;O'N", ';'), "' x ','O''N'");
    EXPECT_EQ(TQzGenelCmp::SQLInOlustur("", ';'), "''");

    // Firebird uses FROM ... FOR; SQL Server uses commas, and true quotes the first argument as a
    // literal.
    EXPECT_EQ(Genel(dbtFirebird).SQLSubStr("ADI", 2, 5, false), "SUBSTRING(ADI FROM 2 FOR 5)");
    EXPECT_EQ(Genel(dbtSQLServer).SQLSubStr("it's", 1, 3, true), "SUBSTRING('it''s',1,3)");

    TStringList list;
    // Each call appends one INSERT line ending in a semicolon, with columns and values joined by
    // commas and no spaces.
    TQzGenelCmp::SQLInsertEkle(&list, "T", {"F"}, {"V"});
    TQzGenelCmp::SQLInsertEkle(&list, "CARI", {"ID", "ADI"}, {"1", "'Rize'"});
    EXPECT_EQ(LinesText(list), "INSERT INTO T(F) VALUES(V);|INSERT INTO CARI(ID,ADI) VALUES(1,'Rize');");
}

TEST(SqlBuilders, ConditionGoesBeforeGroupOrOrderBy) {
    struct Case {
        QStringList Lines;
        QString Expected;
    };
    // The condition is inserted before the first ORDER BY or GROUP line written in upper case,
    // including GROUP  BY with two spaces; when there is neither, it is appended as the last line.
    const Case cases[] = {
        {{"SELECT * FROM T", "WHERE 1=1", "ORDER BY X"}, "SELECT * FROM T|WHERE 1=1|AND X=1|ORDER BY X"},
        {{"SELECT A, COUNT(*) FROM T WHERE 1=1", "GROUP  BY A", "ORDER BY A"},
         "SELECT A, COUNT(*) FROM T WHERE 1=1|AND X=1|GROUP  BY A|ORDER BY A"},
        // Lower case only: the keyword is not found, the condition goes last.
        {{"SELECT * FROM T WHERE 1=1", "order by X"}, "SELECT * FROM T WHERE 1=1|order by X|AND X=1"},
        {{"SELECT * FROM T WHERE 1=1"}, "SELECT * FROM T WHERE 1=1|AND X=1"},
    };
    for (const Case& c : cases) {
        TStringList sql(c.Lines);
        TQzGenelCmp::SqlSartEkle(&sql, "AND X=1");
        EXPECT_EQ(LinesText(sql), c.Expected);
    }
}

TEST(SqlBuilders, AliasesAndSchemaTexts) {
    TQzGenelCmp& fb = Genel(dbtFirebird);
    // Only CARI. as a whole prefix is replaced: CARI_HR. and MCARI. keep their text, and FROM
    // CARI, which has no dot, stays.
    EXPECT_EQ(fb.AliasReplaceStr("SELECT CARI.ADI, CARI_HR.ADI, MCARI.ADI FROM CARI", {"CARI"}, {"C"}),
              "SELECT C.ADI, CARI_HR.ADI, MCARI.ADI FROM CARI");
    EXPECT_EQ(fb.AliasReplaceStr("SELECT * FROM PTMP_X", {}, {}), "SELECT * FROM PTMP_X");
    // A PTMP_ prefix becomes ## on SQL Server only; lists of different lengths throw
    // EDatabaseError.
    EXPECT_EQ(Genel(dbtSQLServer).AliasReplaceStr("SELECT * FROM PTMP_X", {}, {}), "SELECT * FROM ##X");
    EXPECT_THROW(fb.AliasReplaceStr("X", {"A", "B"}, {"a"}), EDatabaseError);

    TQzAdQuery query;
    query.SQL().SetText("SELECT CARI.ADI FROM CARI");
    // AliasReplace rewrites the query's SQL, which then ends in CRLF, and records each pair as
    // name=alias in AliasList.
    fb.AliasReplace(&query, {"CARI"}, {"C"});
    EXPECT_EQ(query.SQL().Text(), "SELECT C.ADI FROM CARI\r\n");
    EXPECT_EQ(LinesText(query.AliasList), "CARI=C");

    const QString schema =
        "A BLOB SUB_TYPE 1 SEGMENT SIZE 80, B VARCHAR(10) COLLATE PXW_TURK_CI_AI, C TIMESTAMP";
    // For SQL Server, the BLOB text type becomes [text], TIMESTAMP becomes datetime, and the
    // COLLATE clause is removed but its space stays. With the Unicode switch on, [ntext] and
    // NVARCHAR are used instead.
    EXPECT_EQ(Genel(dbtSQLServer).UpdateSQLReplaceStr(schema), "A [text], B VARCHAR(10) , C datetime");
    TQzGenelCmp& unicode = Genel(dbtSQLServer);
    unicode.SetDBIsUnicode(true);
    EXPECT_EQ(unicode.UpdateSQLReplaceStr(schema), "A [ntext], B NVARCHAR(10) , C datetime");
    unicode.SetDBIsUnicode(false);
    // Firebird leaves the text alone until DBCollate is set; after that, the collation name is
    // swapped for it.
    EXPECT_EQ(Genel(dbtFirebird).UpdateSQLReplaceStr(schema), schema);
    fb.DBCollate = "UNICODE_CI_AI";
    EXPECT_EQ(fb.UpdateSQLReplaceStr("X COLLATE PXW_TURK_CI_AI"), "X COLLATE UNICODE_CI_AI");
}

TEST(SqlBuilders, SelectListFromFieldOrigins) {
    TQzMemoryData table;
    const std::tuple<QString, QString, TFieldKind> fields[] = {
        {"ID", "CARI.ID", TFieldKind::fkData},
        {"CARI_ADI", "CARI.ADI", TFieldKind::fkData},
        {"HESAP", "", TFieldKind::fkData},
        {"TOPLAM", "CARI.TOPLAM", TFieldKind::fkCalculated},
    };
    for (const auto& [name, origin, kind] : fields) {
        TField* f = NewField(TFieldType::ftString);
        f->SetFieldName(name);
        f->Origin = origin;
        f->SetFieldKind(kind);
        f->SetDataSet(&table);
    }
    // HESAP, which has no origin, and the calculated TOPLAM are left out. CARI_ADI differs from
    // its origin's column ADI and so gets AS, while ID matches its origin's column and does not.
    EXPECT_EQ(TQzGenelCmp::GetQuerySelectSQL(&table), "CARI.ID,CARI.ADI AS CARI_ADI");
}

TEST(SqlBuilders, AggregatePreparation) {
    struct Case {
        TDatabaseType Engine;
        QStringList Lines;
        QString Expected;
    };
    // The GROUP BY line goes in the first case as well. With a row limit, the select is wrapped as
    // a derived table named MTH: Firebird's FIRST keeps its ORDER BY inside, while SQL Server's
    // TOP loses it.
    const Case cases[] = {
        // Only the ORDER BY clause goes (its continuation lines too), never a line that merely says DESC.
        {dbtFirebird,
         {"SELECT ID, DESCRIPTION FROM T", "WHERE NOTE <> 'DESC'", "GROUP BY ID, DESCRIPTION", "ORDER BY ID,",
          "  DESCRIPTION DESC"},
         "SELECT ID, DESCRIPTION FROM T|WHERE NOTE <> 'DESC'"},
        {dbtFirebird,
         {"SELECT FIRST 10 ID FROM T", "ORDER BY ID"},
         "SELECT * FROM |( |SELECT FIRST 10 ID FROM T|ORDER BY ID|) MTH"},
        {dbtSQLServer,
         {"SELECT TOP 10 ID FROM T", "ORDER BY ID"},
         "SELECT * FROM |( |SELECT TOP 10 ID FROM T|) MTH"},
        // SQL Server has no FIRST: the order goes as without a limit.
        {dbtSQLServer, {"SELECT FIRST 10 ID FROM T", "ORDER BY ID"}, "SELECT FIRST 10 ID FROM T"},
    };
    for (const Case& c : cases) {
        TStringList sql(c.Lines);
        const QString text = Genel(c.Engine).QueryMathAyarlaBase(&sql);
        EXPECT_EQ(LinesText(sql), c.Expected);
        // The returned text is the same as the rewritten list's text.
        EXPECT_EQ(text, sql.Text());
    }
    // FIRST is found only in upper case, and ROWS counts as a limit too.
    EXPECT_TRUE(IsSQLFirst("SELECT FIRST 1 X FROM T"));
    EXPECT_TRUE(IsSQLFirst("SELECT X FROM T ROWS 5"));
    EXPECT_FALSE(IsSQLFirst("SELECT first 1 X FROM T"));
}

TEST(SqlBuilders, CountOverASelect) {
    // The select list is cut to the given column, ORDER BY is dropped, and COUNT uses the column's
    // name after the dot, so C.BLKODU gives CNT.BLKODU.
    EXPECT_EQ(Genel(dbtFirebird)
                  .KayitSayisiAlBase("SELECT C.BLKODU, C.ADI FROM CARI C\r\nWHERE C.X=1\r\n"
                                     "ORDER BY C.ADI",
                                     "C.BLKODU"),
              "SELECT COUNT(CNT.BLKODU) FROM (\r\nSELECT C.BLKODU FROM CARI C\r\nWHERE C.X=1\r\n) CNT\r\n");
    // A row limit keeps the order that chooses the rows.
    EXPECT_EQ(Genel(dbtFirebird).KayitSayisiAlBase("SELECT FIRST 5 ID FROM T\r\nORDER BY ID", "ID"),
              "SELECT COUNT(CNT.ID) FROM (\r\nSELECT ID FROM T\r\nORDER BY ID\r\n) CNT\r\n");
    // An ORDER BY line with a leading space is found too, and empty SQL gives an empty result.
    EXPECT_EQ(Genel(dbtSQLServer).KayitSayisiAlBase("SELECT ID FROM T\r\n ORDER BY ID", "ID"),
              "SELECT COUNT(CNT.ID) FROM (\r\nSELECT ID FROM T\r\n) CNT\r\n");
    EXPECT_EQ(Genel(dbtFirebird).KayitSayisiAlBase("", "ID"), "");

    // A condition without WHERE gets one; one that already has where is used as is after the
    // space, and an empty one leaves a trailing space.
    EXPECT_EQ(CountSql("ID", "CARI", "X=1"), "SELECT COUNT(ID) FROM CARI WHERE X=1");
    EXPECT_EQ(CountSql("ID", "CARI", " where X=1"), "SELECT COUNT(ID) FROM CARI  where X=1");
    EXPECT_EQ(CountSql("*", "CARI", ""), "SELECT COUNT(*) FROM CARI ");
}

TEST(SqlBuilders, GeneratorStatementsForEachEngineAndVersion) {
    using enum TMSSQLDBEnginge;
    // Firebird reads the next value from RDB$DATABASE; SQL Server runs SP_GEN_ID with an output
    // variable and then selects it.
    EXPECT_EQ(NewKoduSql(dbtFirebird, "GEN_CARI", 1), "SELECT GEN_ID(GEN_CARI, 1) FROM RDB$DATABASE");
    EXPECT_EQ(NewKoduSql(dbtSQLServer, "GEN_CARI", 2),
              "DECLARE @GEN_VALUE2 BIGINT EXECUTE SP_GEN_ID @GEN_NAME='GEN_CARI',@INCREMENT=2,"
              "@GEN_VALUE=@GEN_VALUE2 OUTPUT SELECT @GEN_VALUE2");

    const QString ensure =
        "DECLARE @GEN_VALUE2 BIGINT; EXEC SP_GEN_ID 'G', 0, @GEN_VALUE = @GEN_VALUE2 OUTPUT";
    // Every SQL Server form starts with the ensure statement, which calls SP_GEN_ID with increment
    // 0; 2008 then reads the GEN_IDT table and 2012 reads sys.sequences.
    EXPECT_EQ(GeneratorGetValueSql(dbtFirebird, msDBEngVrsOther, "G"),
              QStringList{"SELECT GEN_VALUE FROM SP_GEN_ID('G', 0)"});
    EXPECT_EQ(GeneratorGetValueSql(dbtSQLServer, msDBEngVrs2008, "G"),
              (QStringList{ensure, "SELECT GEN_VALUE FROM GEN_IDT WHERE GEN_NAME='G'"}));
    EXPECT_EQ(
        GeneratorGetValueSql(dbtSQLServer, msDBEngVrs2012, "G"),
        (QStringList{ensure, "SELECT CAST(CURRENT_VALUE AS BIGINT) FROM sys.sequences WHERE NAME='G'"}));
    // 5000000000 is past the 32-bit range and must come out whole.
    EXPECT_EQ(GeneratorSetValueSql(dbtFirebird, msDBEngVrsOther, "G", 5000000000),
              (QStringList{"SELECT GEN_VALUE FROM SP_GEN_ID('G')", "SET GENERATOR G TO 5000000000"}));
    EXPECT_EQ(GeneratorSetValueSql(dbtSQLServer, msDBEngVrs2005, "G", 7),
              (QStringList{ensure, "UPDATE GEN_IDT SET GEN_VALUE=7 WHERE GEN_NAME='G'"}));
    EXPECT_EQ(GeneratorSetValueSql(dbtSQLServer, msDBEngVrs2017Over, "G", 7),
              (QStringList{ensure, "ALTER SEQUENCE G RESTART WITH 7; SELECT NEXT VALUE FOR G"}));
    // Setting from a column's maximum exists for the GEN_IDT form only; it is empty for 2012 and
    // for Firebird.
    EXPECT_EQ(GeneratorSetValueStrSql(dbtSQLServer, msDBEngVrs2008, "CARI", "BLKODU", "G"),
              "UPDATE GEN_IDT SET GEN_VALUE=(SELECT MAX(COALESCE(BLKODU,0)) FROM CARI) WHERE GEN_NAME='G'");
    EXPECT_EQ(GeneratorSetValueStrSql(dbtSQLServer, msDBEngVrs2012, "CARI", "BLKODU", "G"), "");
    EXPECT_EQ(GeneratorSetValueStrSql(dbtFirebird, msDBEngVrsOther, "CARI", "BLKODU", "G"), "");
}

TEST(SqlBuilders, NamesAndValuesInStatementsAreChecked) {
    // Both builders reject empty names, semicolons, spaces, dots, quotes and slashes, while
    // letters, digits, _ and $ pass.
    for (const char* bad : {"", "G; DROP TABLE X", "A B", "T.X", "a'b", "../x"}) {
        EXPECT_THROW(NewKoduSql(dbtFirebird, bad, 1), EDatabaseError) << bad;
        EXPECT_THROW(EmptyTempTableSql(dbtFirebird, bad, 1), EDatabaseError) << bad;
    }
    EXPECT_NO_THROW(NewKoduSql(dbtFirebird, "GEN_$X1", 1));
    // A column may carry one alias prefix and a table one alias word, no more.
    EXPECT_NO_THROW(CheckSqlColumnName("C.BLKODU"));
    EXPECT_THROW(CheckSqlColumnName("A.B.C"), EDatabaseError);
    EXPECT_NO_THROW(CheckSqlTableWithAlias("CARI C"));
    EXPECT_THROW(CheckSqlTableWithAlias("CARI C WHERE 1=1"), EDatabaseError);
    // Spaces around the number are ignored, values past 32 bits are read, and the error for bad
    // text quotes that text.
    EXPECT_EQ(ParseSqlInteger(" 9000000000 ", "x"), 9000000000);
    try {
        ParseSqlInteger("12abc", "generator");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("12abc")) << e.Message().toStdString();
    }
}

TEST(SqlBuilders, RecordNavigationStatements) {
    // First and Last ignore the value and use WHERE 1=1. Prior takes smaller keys in descending
    // order and Next takes larger ones in ascending order, with the extra condition following the
    // key test.
    EXPECT_EQ(PriorNextSql(TPriorNextMove::First, "BLKODU", "CARI", 0, "AND AKTIF=1"),
              "SELECT FIRST 1 BLKODU FROM CARI WHERE 1=1 AND AKTIF=1 ORDER BY BLKODU ");
    EXPECT_EQ(PriorNextSql(TPriorNextMove::Last, "BLKODU", "CARI", 0, ""),
              "SELECT FIRST 1 BLKODU FROM CARI WHERE 1=1  ORDER BY BLKODU DESC");
    EXPECT_EQ(PriorNextSql(TPriorNextMove::Prior, "BLKODU", "CARI", 6000000000, ""),
              "SELECT FIRST 1 BLKODU FROM CARI WHERE BLKODU<6000000000  ORDER BY BLKODU DESC");
    EXPECT_EQ(PriorNextSql(TPriorNextMove::Next, "BLKODU", "CARI", 5, "AND X=1"),
              "SELECT FIRST 1 BLKODU FROM CARI WHERE BLKODU>5 AND X=1 ORDER BY BLKODU");
    // The table name is checked as well: a trailing semicolon throws.
    EXPECT_THROW(PriorNextSql(TPriorNextMove::Next, "BLKODU", "CARI;", 5, ""), EDatabaseError);
}

TEST(SqlBuilders, ServerAdministrationStatements) {
    const std::pair<QString, TMSSQLDBEnginge> versions[] = {
        {"9.00.5000", TMSSQLDBEnginge::msDBEngVrs2005},
        {"10.50.1600.1", TMSSQLDBEnginge::msDBEngVrs2008},
        {"11.0.2100.60", TMSSQLDBEnginge::msDBEngVrs2012},
        {"12.0.2000.8", TMSSQLDBEnginge::msDBEngVrs2014},
        {"13.0.1601.5", TMSSQLDBEnginge::msDBEngVrs2016},
        {"14.0.1000.169", TMSSQLDBEnginge::msDBEngVrs2017},
        {"15.0.2000.5", TMSSQLDBEnginge::msDBEngVrs2017Over},
        {"20.1", TMSSQLDBEnginge::msDBEngVrs2017Over},
        {"21.0", TMSSQLDBEnginge::msDBEngVrsOther},
        {"8.0.1", TMSSQLDBEnginge::msDBEngVrsOther},
        {"", TMSSQLDBEnginge::msDBEngVrsOther},
        {"15", TMSSQLDBEnginge::msDBEngVrsOther},
        {"x.1", TMSSQLDBEnginge::msDBEngVrsOther},
    };
    // The major number before the first dot decides: 9 is 2005, 10 is 2008, and so on up to 14 as
    // 2017, while 15 to 20 give 2017Over. 21, 8, an empty or non-numeric major, and a bare 15
    // without a dot all give Other.
    for (const auto& [text, engine] : versions)
        EXPECT_EQ(MSSQLEngineFromMajor(MSSQLMajorVersion(text)), engine) << text.toStdString();

    const QString head =
        "DECLARE @INDEXES TABLE( NUM INT IDENTITY(1,1) PRIMARY KEY CLUSTERED, TABLENAME NVARCHAR(255), "
        "INDEXNAME "
        "NVARCHAR(255)) INSERT INTO @INDEXES(TABLENAME,INDEXNAME) SELECT SYS.OBJECTS.NAME "
        "TABLENAME,SYS.indexes.NAME "
        "INDEXNAME FROM SYS.indexes JOIN SYS.OBJECTS ON SYS.indexes.OBJECT_ID = SYS.OBJECTS.OBJECT_ID WHERE "
        "SYS.indexes.TYPE_DESC = 'NONCLUSTERED' AND SYS.OBJECTS.TYPE_DESC = 'USER_TABLE' DECLARE @MAX INT,@I "
        "INT; SET "
        "@MAX = @@ROWCOUNT; SET @I = 1; DECLARE @TBLNAME NVARCHAR(255), @IDXNAME NVARCHAR(255), @SQL "
        "NVARCHAR(MAX); "
        "WHILE @I <= @MAX BEGIN SELECT @TBLNAME = TABLENAME, @IDXNAME = INDEXNAME FROM @INDEXES WHERE NUM = "
        "@I ";
    const QString tail = "EXEC SP_SQLEXEC @SQL SET @I = @I + 1 END ";
    // Both SQL Server forms loop over every non-clustered index of user tables and differ only in
    // REBUILD or DISABLE; Firebird sets indexes INACTIVE.
    EXPECT_EQ(DBIndexSetEnabledSql(dbtSQLServer, true),
              head + "SELECT @SQL = N'ALTER INDEX ' + @IDXNAME + N' ON ' + @TBLNAME + ' REBUILD ';" + tail);
    EXPECT_EQ(DBIndexSetEnabledSql(dbtSQLServer, false),
              head + "SELECT @SQL = N'ALTER INDEX ' + @IDXNAME + N' ON ' + @TBLNAME + ' DISABLE ';" + tail);
    EXPECT_TRUE(DBIndexSetEnabledSql(dbtFirebird, false).contains("' INACTIVE;'"));

    // SQL Server drops the per-user table named with the user suffix, while Firebird deletes that
    // user's rows from the shared table.
    EXPECT_EQ(EmptyTempTableSql(dbtSQLServer, "RAPOR_TMP", 17), "DROP TABLE RAPOR_TMP_17");
    EXPECT_EQ(EmptyTempTableSql(dbtFirebird, "RAPOR_TMP", 17), "DELETE FROM RAPOR_TMP WHERE USERID=17");

    TQzGenelCmp& genel = Genel(dbtSQLServer);
    genel.DBServer = "SRV\\SQLEXPRESS";
    // KPServer keeps the part before the backslash, or the whole name when there is none.
    EXPECT_EQ(genel.KPServer(), "SRV");
    genel.DBServer = "SRV";
    EXPECT_EQ(genel.KPServer(), "SRV");
}

} // namespace
