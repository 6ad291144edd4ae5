// Decimals searched for: a filter's numbers, Locate and Lookup keys given as doubles, and a decimal key
// looked up in an integer column, each compared the way the server compares them, against a real Firebird
// server and an SQLite file.

#include "data/db/query.h"
#include "data/db/variants.h"
#include "db_test_support.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

using enum TFieldType;

// Amounts side by side that a double cannot tell apart, and their neighbours.
const char* const DecimalSchema = R"(
CREATE TABLE TUTAR (ID INTEGER NOT NULL PRIMARY KEY, TUTAR NUMERIC(18,4));
CREATE TABLE ANA (MK NUMERIC(9,2) NOT NULL PRIMARY KEY, AD VARCHAR(10));
CREATE TABLE ALT (IK INTEGER NOT NULL PRIMARY KEY, AD VARCHAR(10));
COMMIT;
INSERT INTO TUTAR VALUES (1, 12345678901234.5677);
INSERT INTO TUTAR VALUES (2, 12345678901234.5678);
INSERT INTO TUTAR VALUES (3, -12345678901234.5678);
INSERT INTO TUTAR VALUES (4, 1.005);
INSERT INTO TUTAR VALUES (5, 1.01);
INSERT INTO TUTAR VALUES (6, NULL);
INSERT INTO TUTAR VALUES (7, 99999999999999.9999);
INSERT INTO ANA VALUES (1.50, 'bucuk');
INSERT INTO ANA VALUES (2.00, 'iki');
INSERT INTO ANA VALUES (3.00, 'uc');
INSERT INTO ALT VALUES (1, 'bir');
INSERT INTO ALT VALUES (2, 'iki');
INSERT INTO ALT VALUES (3, 'uc');
COMMIT;
)";

class DecimalSearch : public EngineDatabaseTest {
protected:
    void SetUp() override {
        Create(QStringLiteral("search"));
        QString schema = QString::fromLatin1(DecimalSchema);
        if (!IsFirebird()) {
            // A column without affinity keeps a decimal's digits, given as a text.
            schema.replace(QStringLiteral("NUMERIC("), QStringLiteral("DECIMAL BLOB("));
            schema.replace(QRegularExpression(QStringLiteral("VALUES \\((\\d+), (-?[\\d.]+)\\)")),
                           QStringLiteral("VALUES (\\1, '\\2')"));
        }
        Run(schema);
    }
    std::unique_ptr<TQuery> Open(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&Db);
        q->SQL().SetText(sql);
        q->Open();
        return q;
    }
    // The ids the server's own WHERE picks, in order (Firebird compares decimals exactly; SQLite would
    // compare these texts with numbers as no number equals a text).
    QString ServerIds(const QString& where) {
        return ColumnTexts(*Open(QStringLiteral("SELECT ID FROM TUTAR WHERE %1 ORDER BY ID").arg(where)),
                           QStringLiteral("ID"))
            .join(u',');
    }
};

} // namespace

TEST_P(DecimalSearch, AFiltersNumbersAreComparedExactlyAsTheServerDoes) {
    auto q = Open(QStringLiteral("SELECT ID, TUTAR FROM TUTAR ORDER BY ID"));
    ASSERT_EQ(q->FieldByName(QStringLiteral("TUTAR"))->DataType(), ftBCD);
    // Each filter is also the server's WHERE, whose rows it must show.
    const struct {
        const char* Filter;
        const char* Ids;
    } cases[] = {
        {"TUTAR = 12345678901234.5678", "2"},
        {"TUTAR <> 12345678901234.5678", "1,3,4,5,7"},
        {"TUTAR = 12345678901234.5677", "1"},
        {"TUTAR > 12345678901234.5677", "2,7"},
        {"TUTAR <= 12345678901234.5677", "1,3,4,5"},
        {"TUTAR = -12345678901234.5678", "3"},
        {"TUTAR IN (12345678901234.5678, 1.01)", "2,5"},
        {"TUTAR NOT IN (12345678901234.5678, 1.01)", "1,3,4,7"},
        {"TUTAR = 1.0050", "4"},
        {"TUTAR = 99999999999999.9999", "7"},
        {"TUTAR - 0.0001 = 12345678901234.5677", "2"},
        {"TUTAR + 1 = 100000000000000.9999", "7"},
        {"TUTAR < 1.01", "3,4"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.Filter);
        q->SetFiltered(false);
        q->SetFilter(text);
        q->SetFiltered(true);
        EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), QString::fromLatin1(c.Ids)) << c.Filter;
        if (IsFirebird()) {
            EXPECT_EQ(ServerIds(text), QString::fromLatin1(c.Ids)) << c.Filter;
        }
    }
}

TEST_P(DecimalSearch, ADoubleKeyFindsTheDecimalItStandsFor) {
    auto q = Open(QStringLiteral("SELECT ID, TUTAR FROM TUTAR ORDER BY ID DESC"));
    const struct {
        QVariant Key;
        int Id; // 0: not found
    } cases[] = {
        // A double reads 12345678901234.5678 and ...5677 alike: it finds the first of them (in the order
        // ID descending, 2).
        {12345678901234.5678, 2},
        {-12345678901234.5678, 3},
        {99999999999999.9999, 7},
        {1.005, 4},
        {1.01, 5},
        {2.0, 0},
        // Exact keys find exactly.
        {QVariant::fromValue(TBcd::Parse(QStringLiteral("12345678901234,5677"))), 1},
        {QStringLiteral("12345678901234,5677"), 1},
        {QVariant::fromValue(TBcd::Parse(QStringLiteral("1,005"))), 4},
    };
    for (const auto& c : cases) {
        const bool found = q->Locate(QStringLiteral("TUTAR"), c.Key);
        EXPECT_EQ(found, c.Id != 0) << VarToStr(c.Key).toStdString();
        if (found) {
            EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), c.Id)
                << VarToStr(c.Key).toStdString();
        }
        EXPECT_EQ(q->Lookup(QStringLiteral("TUTAR"), c.Key, QStringLiteral("ID")),
                  c.Id ? QVariant(c.Id) : QVariant())
            << VarToStr(c.Key).toStdString();
    }
}

TEST_P(DecimalSearch, ADecimalKeyWithAFractionFindsNoWholeNumber) {
    // A lookup field of ANA (key MK, NUMERIC) into ALT (key IK, INTEGER): 1.50 = 1 and 1.50 = 2 are both
    // false on the server, so it finds nothing; 2.00 finds 2.
    auto alt = Open(QStringLiteral("SELECT IK, AD FROM ALT"));
    auto ana = std::make_unique<TQuery>();
    ana->SetConnection(&Db);
    ana->SQL().SetText(QStringLiteral("SELECT MK, AD FROM ANA ORDER BY MK"));
    for (const char* name : {"MK", "AD"}) {
        TField* f = NewField(QLatin1String(name) == QLatin1String("MK") ? ftBCD : ftString);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetSize(QLatin1String(name) == QLatin1String("MK") ? 2 : 10);
        f->SetDataSet(ana.get());
    }
    TField* altAd = NewField(ftString);
    altAd->SetFieldName(QStringLiteral("ALT_AD"));
    altAd->SetSize(10);
    altAd->SetFieldKind(TFieldKind::fkLookup);
    altAd->LookupDataSet = alt.get();
    altAd->KeyFields = QStringLiteral("MK");
    altAd->LookupKeyFields = QStringLiteral("IK");
    altAd->LookupResultField = QStringLiteral("AD");
    altAd->SetDataSet(ana.get());
    ana->Open();
    EXPECT_EQ(ColumnTexts(*ana, QStringLiteral("ALT_AD")).join(u','), QStringLiteral(",iki,uc"));
    EXPECT_EQ(ColumnTexts(*Open(QStringLiteral("SELECT L.AD FROM ANA A LEFT JOIN ALT L ON L.IK = A.MK "
                                               "ORDER BY A.MK")),
                          QStringLiteral("AD"))
                  .join(u','),
              QStringLiteral(",iki,uc"));

    // The same keys given to Locate directly; a key past an INTEGER is not cut down to one.
    const struct {
        QVariant Key;
        int Found; // 0: none
    } cases[] = {
        {QVariant::fromValue(TBcd::Parse(QStringLiteral("1,50"))), 0}, {1.5, 0}, {QStringLiteral("1,5"), 0},
        {QVariant::fromValue(TBcd::Parse(QStringLiteral("2,00"))), 2}, {2.0, 2}, {QStringLiteral("3"), 3},
        {QVariant::fromValue<qlonglong>(Q_INT64_C(4294967297)), 0}, // 2^32 + 1 is not 1
    };
    for (const auto& c : cases) {
        const bool found = alt->Locate(QStringLiteral("IK"), c.Key);
        EXPECT_EQ(found, c.Found != 0) << VarToStr(c.Key).toStdString();
        if (found) {
            EXPECT_EQ(alt->FieldByName(QStringLiteral("IK"))->AsInteger(), c.Found);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DecimalSearch, ::testing::Values("Firebird", "SQLite"));
