// The Firebird path's results run on a real embedded Firebird database.
#include "data/sql_dialect.h"
#include "firebird_isql.h"
#include "sql_dialect_cases.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets a scratch database built from the suite schema in a fresh folder; without isql-fb
// the tests are skipped.
class FirebirdDialect : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TFirebirdScratch::Available())
            GTEST_SKIP() << "isql-fb (firebird3.0-utils) is not installed";
        db = std::make_unique<TFirebirdScratch>(temp.Path(), FirebirdDialectSchema());
    }

    // Converts the SQL for the IB driver in query or statement form, runs it, and returns the
    // first column of the first row, or an empty string when no row comes back.
    QString Value(const QString& Sql, bool Query = false) const {
        const QString sql = Query ? SQLDialectConvertQuery("IB", Sql) : SQLDialectConvert("IB", Sql, false);
        const QStringList row = db->FirstRow(sql);
        return row.isEmpty() ? QString() : row.first();
    }

    TempFolder temp;
    std::unique_ptr<TFirebirdScratch> db;
};

TEST_F(FirebirdDialect, EveryFirebirdCaseRuns) {
    for (const TDialectCase& c : DialectCases()) {
        if (!c.RunsOnFirebird)
            continue;
        // Each case runs with a ROLLBACK after it, so one case's changes do not reach the next.
        const auto r = db->Run(SQLDialectConvert(c.Driver, c.Sql, c.Unicode) + ";\nROLLBACK;\n");
        EXPECT_TRUE(r.Ok) << c.Sql.toStdString() << "\n" << r.Errors.toStdString();
    }
}

TEST_F(FirebirdDialect, ResultsMeanWhatTheSuiteWrote) {
    const QString first = Value("SELECT GEN_ID(GEN_X, 1) FROM RDB$DATABASE");
    // Each call of GEN_ID advances the generator by one.
    EXPECT_EQ(Value("SELECT GEN_ID(GEN_X, 1) FROM RDB$DATABASE").toLongLong(), first.toLongLong() + 1);
    EXPECT_EQ(Value("SELECT #001T.TARIH#001 FROM T WHERE ID = 1"), "2024-03-05 00:00:00.0000");
    EXPECT_EQ(Value("SELECT #005T.TARIH#005 FROM T WHERE ID = 2"), "23:59:59.0000");
    EXPECT_EQ(Value("SELECT ID FROM T WHERE AD STARTING WITH 'İst#004#004'"), "2");
    EXPECT_EQ(Value("SELECT GM_FISNOURET(5)) FROM RDB$DATABASE"), "1005");
    // The same text counts 2 rows when converted as a statement and 1 when converted as a query.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM T #003WHERE ID = 2#003"), "2");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM T #003WHERE ID = 2#003", true), "1");
    EXPECT_EQ(Value("SELECT !002!AD AD!002 FROM T WHERE ID = 2 UNION ALL SELECT #002#AD#002 FROM U"),
              "İstanbul");
}

} // namespace
