// Record counts, numbering and generator maintenance on a real Firebird database (embedded engine).
#include "data/db/field.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/qz_ib_query.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "platform/string_list.h"

#include <gtest/gtest.h>

namespace {

// The suite's generator procedure, as its schema has it: the value after adding the step.
const char* const NumberingSchema = R"(
CREATE SEQUENCE GEN_CARI;
CREATE TABLE CARI (BLKODU BIGINT NOT NULL PRIMARY KEY, ADI VARCHAR(40), DESCRIPTION VARCHAR(40), GRUP INTEGER);
SET TERM ^ ;
CREATE PROCEDURE SP_GEN_ID (GEN_NAME VARCHAR(31), INCREMENT_BY BIGINT = 0) RETURNS (GEN_VALUE BIGINT) AS
BEGIN
  EXECUTE STATEMENT 'SELECT GEN_ID(' || GEN_NAME || ', ' || INCREMENT_BY || ') FROM RDB$DATABASE' INTO :GEN_VALUE;
  SUSPEND;
END^
SET TERM ; ^
COMMIT;
INSERT INTO CARI VALUES (1, 'Ankara', 'DESC', 1);
INSERT INTO CARI VALUES (2, 'Bursa', 'B', 1);
INSERT INTO CARI VALUES (3, 'Ceyhan', 'C', 2);
INSERT INTO CARI VALUES (4, 'Düzce', 'D', 2);
INSERT INTO CARI VALUES (5, 'Edirne', 'E', 3);
COMMIT;
)";

// Every test gets a new Firebird file holding the CARI table, its generator, the SP_GEN_ID
// procedure and five rows in groups 1, 1, 2, 2 and 3.
class GenelNumbering : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectFirebirdFile(db, temp.File("n.fdb"), true);
        RunScript(db, QString::fromUtf8(NumberingSchema));
    }
    // Builds a query on db with no owner, so the caller holds it through the returned pointer. The
    // SQL is set but not opened.
    std::unique_ptr<TQzAdQuery> Query(const QString& Sql) {
        auto q = Genel.QueryCreate(&db, QString(), false, nullptr);
        q->SQL().SetText(Sql);
        return q;
    }

    TempFolder temp;
    TConnection db;
    TQzGenelCmp Genel;
};

TEST_F(GenelNumbering, NewKoduDrawsFromTheGeneratorIn64Bits) {
    // The value after adding the step: 0 + 1 = 1, then 1 + 10 = 11.
    EXPECT_EQ(Genel.NewKodu(&db, "GEN_CARI", 1), 1);
    EXPECT_EQ(Genel.NewKodu(&db, "GEN_CARI", 10), 11);
    // 4294967296 is 2^32. Adding 1 gives a value that needs more than 32 bits, and it comes back
    // intact.
    db.ExecSQL("ALTER SEQUENCE GEN_CARI RESTART WITH 4294967296");
    EXPECT_EQ(Genel.NewKodu(&db, "GEN_CARI", 1), 4294967297);
    // An unknown generator is the numbering's failure value; a name that is no identifier never reaches SQL.
    EXPECT_EQ(Genel.NewKodu(&db, "GEN_YOK", 1), -1);
    EXPECT_THROW(Genel.NewKodu(&db, "GEN_CARI, 1) FROM RDB$DATABASE; --", 1), EDatabaseError);
    // A database type that matches none of the known ones yields 0 instead of a number.
    Genel.DatabaseType = static_cast<TDatabaseType>(7);
    EXPECT_EQ(Genel.NewKodu(&db, "GEN_CARI", 1), 0);
}

TEST_F(GenelNumbering, KeyFieldsTakeANewKodeOnlyWhenEmpty) {
    TQzMemoryData table;
    TField* key = NewField(TFieldType::ftLargeint);
    key->SetFieldName("BLKODU");
    key->SetDataSet(&table);
    table.Open();
    table.Append();
    // That is 2^53 + 1. The drawn value 2^53 + 2 has to come back exactly.
    db.ExecSQL("ALTER SEQUENCE GEN_CARI RESTART WITH 9007199254740993"); // not a double
    Genel.NewKoduField(&db, key, "GEN_CARI");
    EXPECT_EQ(key->AsLargeInt(), 9007199254740994);
    // The field already holds a value, so nothing is drawn. The next call gives ...995, which
    // shows the generator did not move here.
    Genel.NewKoduField(&db, key, "GEN_CARI");
    EXPECT_EQ(key->AsLargeInt(), 9007199254740994);

    TTransaction trs(&db);
    key->Clear();
    Genel.NewKoduFieldIB(&trs, key, "GEN_CARI");
    EXPECT_EQ(key->AsLargeInt(), 9007199254740995);
    EXPECT_FALSE(trs.Active()); // started and committed for the one number
    // An unknown generator gives -1, and the transaction is still left inactive.
    EXPECT_EQ(Genel.NewKoduFBIB(&db, &trs, 1, "GEN_YOK"), -1);
    EXPECT_FALSE(trs.Active());
}

TEST_F(GenelNumbering, GeneratorMaintenanceThroughTheSuiteProcedure) {
    // The value arrives as text, and reading it back gives it as a 64-bit integer.
    Genel.GeneratorSetValue(&db, "GEN_CARI", "6000000000");
    EXPECT_EQ(Genel.GeneratorGetValue(&db, "GEN_CARI"), 6000000000);
    EXPECT_EQ(Genel.NewKodu(&db, "GEN_CARI", 1), 6000000001);
    // A value that is no integer changes nothing.
    EXPECT_THROW(Genel.GeneratorSetValue(&db, "GEN_CARI", "1; DROP TABLE CARI"), EDatabaseError);
    EXPECT_EQ(Genel.GeneratorGetValue(&db, "GEN_CARI"), 6000000001);
    EXPECT_THROW(Genel.GeneratorGetValue(&db, "GEN_YOK"), EDatabaseError);
    // Without a connection, the result is an empty string.
    EXPECT_EQ(Genel.GeneratorSetValueStr(nullptr, "CARI", "BLKODU", "GEN_CARI"), "");
}

TEST_F(GenelNumbering, CountsOverAQueryStatement) {
    auto ds = Query(
        "SELECT BLKODU, ADI, DESCRIPTION FROM CARI\nWHERE GRUP <= :G\nORDER BY ADI,\n DESCRIPTION DESC");
    ds->ParamByName("G").SetAsInteger(2);
    ds->Open();
    // GRUP <= 2 matches keys 1 to 4. Neither the parameter nor the multi-line ORDER BY changes the
    // count.
    EXPECT_EQ(Genel.KayitSayisiAl1(ds.get(), "CARI", "BLKODU"), 4);
    EXPECT_EQ(ds->SQL().Count(), 4); // the query itself is untouched

    auto first = Query("SELECT FIRST 3 BLKODU FROM CARI\nORDER BY BLKODU");
    // FIRST 3 limits the count to 3 instead of all 5 rows.
    EXPECT_EQ(Genel.KayitSayisiAl1(first.get(), "CARI", "BLKODU"), 3);
    auto broken = Query("SELECT NOPE FROM CARI");
    // A statement that fails to run gives -1 instead of throwing.
    EXPECT_EQ(Genel.KayitSayisiAl1(broken.get(), "CARI", "NOPE"), -1);
    EXPECT_THROW(Genel.KayitSayisiAl1(ds.get(), "CARI; DELETE FROM CARI", "BLKODU"), EDatabaseError);

    TQzIBQuery ib;
    ib.SetConnection(&db);
    ib.SQL().SetText("SELECT BLKODU, ADI FROM CARI\nWHERE GRUP = :G");
    ib.ParamByName("G").SetAsInteger(2);
    // This query is never opened, yet its parameter is used: GRUP = 2 matches keys 3 and 4. The
    // IB3 variant needs no table name and gets the same 2.
    EXPECT_EQ(Genel.KayitSayisiAlIB1(&ib, "CARI", "BLKODU"), 2);
    EXPECT_EQ(Genel.KayitSayisiAlIB3(&ib, "BLKODU"), 2);
    TQzIBQuery empty;
    empty.SetConnection(&db);
    // A query with no SQL counts as -1.
    EXPECT_EQ(Genel.KayitSayisiAlIB3(&empty, "BLKODU"), -1);
}

TEST_F(GenelNumbering, CountsOverATable) {
    // The condition works with or without a leading WHERE: GRUP = 2 and GRUP = 1 each match two
    // rows.
    EXPECT_EQ(Genel.KayitSayisiAl2(&db, "CARI", "BLKODU", "GRUP = 2", -5), 2);
    EXPECT_EQ(Genel.KayitSayisiAl2(&db, "CARI", "*", "WHERE GRUP = 1", -5), 2);
    EXPECT_EQ(Genel.KayitSayisiAl2(&db, "CARI", "*", "", -5), 5);
    // An unknown column returns the last argument, -5, as the count.
    EXPECT_EQ(Genel.KayitSayisiAl2(&db, "CARI", "NOPE", "", -5), -5);
    TQuery statement;
    statement.SetConnection(&db);
    EXPECT_EQ(Genel.KayitSayisiAlIB2(&statement, "CARI", "BLKODU", "GRUP = 3", -5), 1);
    EXPECT_THROW(Genel.KayitSayisiAl2(&db, "CARI WHERE 1=1 --", "*", "", -5), EDatabaseError);
}

TEST_F(GenelNumbering, SumsOverTheFilterQuery) {
    auto filter = Query("SELECT BLKODU, ADI FROM CARI\nWHERE GRUP >= :G\nORDER BY ADI DESC");
    filter->ParamByName("G").SetAsInteger(2);
    filter->Open();
    auto sum = Query(QString());
    // The filter GRUP >= 2 selects keys 3, 4 and 5, and the extra AND GRUP < 3 leaves 3 and 4.
    // That gives a sum of 7 and a count of 2.
    Genel.SQLSUM(sum.get(), filter.get(), "SELECT SUM(BLKODU), COUNT(*) FROM CARI", "AND GRUP < 3");
    EXPECT_EQ(sum->Fields()[0]->AsLargeInt(), 7);
    EXPECT_EQ(sum->Fields()[1]->AsLargeInt(), 2);

    auto limited = Query("SELECT FIRST 2 BLKODU FROM CARI\nORDER BY BLKODU DESC");
    Genel.SQLSUM(sum.get(), limited.get(), "SELECT SUM(BLKODU) FROM", "");
    // FIRST 2 with descending order keeps keys 5 and 4, so the sum honours the limit: 9.
    EXPECT_EQ(sum->Fields()[0]->AsLargeInt(), 9);

    TQzIBQuery ibFilter, ibSum;
    ibFilter.SetConnection(&db);
    ibSum.SetConnection(&db);
    ibFilter.SQL().SetText("SELECT BLKODU FROM CARI\nWHERE GRUP = :G\nGROUP BY BLKODU");
    ibFilter.ParamByName("G").SetAsInteger(1);
    Genel.SQLSUMIB(&ibSum, &ibFilter, "SELECT SUM(BLKODU) FROM CARI", "");
    // GRUP = 1 selects keys 1 and 2, so the sum is 3 even though the filter has a GROUP BY.
    EXPECT_EQ(ibSum.Fields()[0]->AsLargeInt(), 3);
}

} // namespace
