/*
 * Tests filtering on an in-memory dataset. A fixture builds a six-row table with Turkish text and
 * one row whose fields other than ID are all Null, and Shown applies one filter text with its
 * options and returns the IDs left in view. The cases cover Null logic, LIKE and trailing-star
 * partial compare, Turkish case rules, and bad texts that are rejected while the current filter is
 * kept. They also cover OnFilterRecord working alongside the text, where hidden rows return after
 * edits, inserts and an index, what links and models are told, and cached changes to hidden rows.
 */
#include "data/db/dataset_table_model.h"
#include "data/db/qz_memory_data.h"
#include "db_test_support.h"

#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// CARI: ID, AD, IL, TUTAR, TARIH, AKTIF with six rows (one with Nulls).
struct FilterTable : ::testing::Test {
    // Shared by every test; its six fields are attached in SetUp before Open, in the order
    // AppendRecord's value lists follow.
    TQzMemoryData mem;
    void SetUp() override {
        // Each tuple is name, type and size; only the two string fields get a nonzero size.
        for (auto [name, type, size] : {std::tuple{"ID", ftInteger, 0},
                                        {"AD", ftString, 30},
                                        {"IL", ftString, 20},
                                        {"TUTAR", ftFloat, 0},
                                        {"TARIH", ftDate, 0},
                                        {"AKTIF", ftBoolean, 0}}) {
            TField* f = NewField(type);
            f->SetFieldName(QString::fromLatin1(name));
            f->SetSize(size);
            f->SetDataSet(&mem);
        }
        mem.SetName(QStringLiteral("Cari"));
        mem.Open();
        mem.AppendRecord(
            {1, QStringLiteral("Ankara Ltd"), QStringLiteral("Ankara"), 10.5, QDate(2024, 1, 2), true});
        mem.AppendRecord({2, QStringLiteral("İstanbul'da Şirket"), QStringLiteral("İstanbul"), 1234.5,
                          QDate(2024, 2, 3), false});
        mem.AppendRecord(
            {3, QStringLiteral("izmir A.Ş."), QStringLiteral("İzmir"), 100.0, QDate(2024, 3, 4), true});
        mem.AppendRecord(
            {4, QStringLiteral("ISPARTA GÜL"), QStringLiteral("Isparta"), -5.0, QDate(2023, 12, 31), true});
        // Row 5 has only an ID, so every Null case in the tests below hinges on it.
        mem.AppendRecord({5, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        mem.AppendRecord(
            {6, QStringLiteral("50% indirim_x"), QStringLiteral("Şırnak"), 0.0, QDate(2024, 1, 2), false});
        mem.First();
    }
    // The IDs of the rows in view, joined by commas, such as "1,3,5"; an empty view gives "".
    QString Ids() { return ColumnTexts(mem, QStringLiteral("ID")).join(u','); }
    // Filtering is turned off before the options and text change, so each case starts from the
    // whole table; for example Shown("ID = 2") returns "2".
    QString Shown(const QString& filter, TFilterOptions options = {}) {
        mem.SetFiltered(false);
        mem.SetFilterOptions(options);
        mem.SetFilter(filter);
        mem.SetFiltered(true);
        return Ids();
    }
};

} // namespace

TEST_F(FilterTable, ExpressionsChooseTheRows) {
    // One case per row: the filter text, its options and the expected visible IDs in table order.
    const struct {
        const char* Filter;
        TFilterOptions Options;
        const char* Ids;
    } cases[] = {
        {"ID = 2", {}, "2"},
        {"TUTAR <> 10.5 AND ID != 3", {}, "2,4,6"}, // Null is neither equal nor unequal
        {"TUTAR >= 100", {}, "2,3"},
        {"TUTAR > 0 OR AKTIF", {}, "1,2,3,4"},
        {"NOT (TUTAR > 0)", {}, "4,6"},
        {"NOT AKTIF", {}, "2,6"},
        {"AKTIF = FALSE", {}, "2,6"},
        {"TARIH < '01.02.2024'", {}, "1,4,6"},
        {"TARIH = '2024-01-02'", {}, "1,6"},
        {"TUTAR * 2 + 1 > 21.5 AND TUTAR / 2 < 60", {}, "1,3"},
        {"-TUTAR > 0", {}, "4"},
        {"AD IS NULL", {}, "5"},
        {"AD IS NOT NULL AND IL = NULL", {}, ""},
        {"AD = NULL OR IL <> NULL AND ID < 2", {}, "1,5"},
        {"IL IN ('Ankara', 'İzmir', NULL)", {}, "1,3"},
        {"ID NOT IN (1, 2, 3)", {}, "4,5,6"},
        // As in SQL, a Null in the list leaves a test without a match unknown.
        {"IL NOT IN ('Ankara', NULL)", {}, ""},
        {"NOT (IL IN ('Ankara', NULL))", {}, ""},
        {"IL IN ('Ankara', NULL) OR ID = 2", {}, "1,2"},
        {"ID NOT IN (1, NULL)", {}, ""},
        {"AD LIKE '%Ş%'", {}, "2,3"},
        {"AD LIKE 'i%'", {}, "3"},
        {"AD LIKE 'i%'", foCaseInsensitive, "2,3"}, // İ is the capital of i; I is the capital of ı
        {"AD LIKE '50%' AND AD LIKE '%m_x'", {}, "6"},
        {"AD LIKE '_zmir%'", {}, "3"},
        {"AD NOT LIKE '%a%'", {}, "3,4,6"},
        {"IL = 'ist*'", {}, ""},
        {"IL = 'İst*'", {}, "2"},
        {"IL = 'ist*'", foCaseInsensitive, "2"},
        {"IL = 'İst*'", foNoPartialCompare, ""},
        {"IL <> 'İ*'", {}, "1,4,6"},
        {"IL = 'izmir'", foCaseInsensitive, "3"},
        {"IL = 'isparta'", foCaseInsensitive, ""}, // the capital of ı is I
        {"IL = 'ısparta'", foCaseInsensitive, "4"},
        {"UPPER(IL) = 'İZMİR' AND LOWER(IL) = 'izmir'", {}, "3"},
        {"IL < 'İ'", {}, "1,4"}, // Turkish order: I before İ
        {"IL > 'S' AND IL < 'T'", {}, "6"},
        {"[IL] || '-' || \"ID\" = 'Ankara-1'", {}, "1"},
        {"IL + TRIM('  x ') = 'Ankarax'", {}, "1"},
        {"AD = 'İstanbul''da Şirket'", {}, "2"},
        {"  ", {}, "1,2,3,4,5,6"},
    };
    // The filter text is streamed into the failure so a failing case can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(Shown(QString::fromUtf8(c.Filter), c.Options), QString::fromLatin1(c.Ids)) << c.Filter;
}

// An active "ID > 1" filter is set first so every rejected text can be checked against it.
TEST_F(FilterTable, TextsThatAreNoFilterSayWhereAndChangeNothing) {
    mem.SetFilter(QStringLiteral("ID > 1"));
    mem.SetFiltered(true);
    const struct {
        QString Filter;
        const char* Says;
    } cases[] = {
        {QStringLiteral("AD = 'Ankara"), "no closing '"},
        {QStringLiteral("AD = "), "missing at the end"},
        {QStringLiteral("(ID = 1"), "\")\" missing"},
        {QStringLiteral("ID = 1)"), "unexpected \")\" at position 7"},
        {QStringLiteral("ID ; DROP TABLE CARI"), "unexpected \";\""},
        {QStringLiteral("AD IS 'x'"), "NULL expected"},
        {QStringLiteral("ID NOT 3"), "LIKE or IN expected"},
        {QStringLiteral("[AD = 1"), "no closing ]"},
        {QString(5000, u'(') + QStringLiteral("ID = 1") + QString(5000, u')'), "nests too deeply"},
        {QString(5000, u'-') + QStringLiteral("1 = 1"), "nests too deeply"},
        {QStringLiteral("NOT ").repeated(5000) + QStringLiteral("AKTIF"), "nests too deeply"},
    };
    // Each text must throw a message containing Says, and the filter text stays "ID > 1" either
    // way.
    for (const auto& c : cases) {
        try {
            mem.SetFilter(c.Filter);
            ADD_FAILURE() << c.Filter.left(40).toStdString() << " was taken";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.what();
        }
        EXPECT_EQ(mem.Filter(), QStringLiteral("ID > 1"));
    }
    EXPECT_EQ(Ids(), "2,3,4,5,6");

    // Names and values are checked against the fields when the filter is applied.
    EXPECT_THROW(mem.SetFilter(QStringLiteral("YOK = 1")), EDatabaseError);
    EXPECT_EQ(mem.Filter(), QStringLiteral("ID > 1"));
    EXPECT_EQ(Ids(), "2,3,4,5,6");
    // With filtering off the unknown field YOK is taken, and the error only comes when
    // SetFiltered(true) applies it; filtering then stays off.
    mem.SetFiltered(false);
    mem.SetFilter(QStringLiteral("YOK = 1"));
    EXPECT_THROW(mem.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(mem.Filtered());
    // The quoted text 'dün' parses, but it fails against the date field when the filter is
    // applied.
    mem.SetFilter(QStringLiteral("TARIH = 'dün'"));
    try {
        mem.SetFiltered(true);
        ADD_FAILURE() << "a date field took 'dün'";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'dün' is not a valid value for field 'TARIH'")))
            << e.what();
    }
    // After the failed applies all six rows are back in view.
    EXPECT_EQ(Ids(), "1,2,3,4,5,6");
}

TEST_F(FilterTable, OnFilterRecordAndTheTextMustBothAccept) {
    // Keeps odd IDs only. With the AKTIF text also in force, a row must pass both, so rows 1 and 3
    // remain.
    mem.OnFilterRecord = [](TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(QStringLiteral("ID"))->AsInteger() % 2 == 1;
    };
    EXPECT_EQ(Ids(), "1,2,3,4,5,6"); // not filtered yet
    mem.SetFiltered(true);
    EXPECT_EQ(Ids(), "1,3,5");
    // The cursor is moved to the end so that the next line can show a new filter text moving it
    // back to the first shown row.
    mem.Last();
    mem.SetFilter(QStringLiteral("AKTIF"));
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 1); // a new filter starts at the first row
    EXPECT_TRUE(mem.Bof());
    EXPECT_EQ(Ids(), "1,3");
    // RecordCount counts shown rows only.
    EXPECT_EQ(mem.RecordCount(), 2);
    mem.SetFiltered(false);
    EXPECT_EQ(Ids(), "1,2,3,4,5,6");
}

TEST_F(FilterTable, HiddenRowsComeBackInTheirPlaces) {
    mem.SetFilter(QStringLiteral("AKTIF"));
    mem.SetFiltered(true);
    EXPECT_EQ(Ids(), "1,3,4");
    ASSERT_TRUE(mem.Locate(QStringLiteral("ID"), 3));
    // ID 2 is hidden by AKTIF, so Locate does not land on it.
    EXPECT_FALSE(mem.Locate(QStringLiteral("ID"), 2)); // hidden rows are not found

    // Editing a row so that it no longer passes takes it out of view; the next row becomes current.
    mem.Edit();
    // Row 3 is the current row after the Locate above; clearing AKTIF hides it when posted.
    mem.FieldByName(QStringLiteral("AKTIF"))->SetAsBoolean(false);
    mem.Post();
    EXPECT_EQ(Ids(), "1,4");
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 4);

    // Rows inserted and deleted while others are hidden keep the order around them.
    mem.First();
    // In view the first row is 1, and hidden rows 2 and 3 follow it in the table.
    mem.Delete(); // 1 goes; hidden 2 and 3 came after it
    // Insert goes before the current row 4, so in table order 7 lands after hidden 2 and 3. The
    // later views show this as 3,7,4 and 2,3,7,4.
    mem.Insert();
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
    mem.FieldByName(QStringLiteral("AKTIF"))->SetAsBoolean(true);
    mem.Post();
    mem.Append();
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(8);
    mem.Post(); // Null AKTIF: gone from view at once
    EXPECT_EQ(Ids(), "7,4");
    mem.SetFilter(QStringLiteral("ID >= 3"));
    // A new text shows 3 again, in its old place before 7, and 8 at the end where it was appended.
    EXPECT_EQ(Ids(), "3,7,4,5,6,8");
    mem.SetFiltered(false);
    EXPECT_EQ(Ids(), "2,3,7,4,5,6,8");

    // With an index the rows come back in its order.
    mem.SetIndexFieldNames(QStringLiteral("ID:D"));
    // ID:D orders by ID descending, so 4,3,2 come back in that order rather than in table order.
    mem.SetFilter(QStringLiteral("ID < 5"));
    mem.SetFiltered(true);
    EXPECT_EQ(Ids(), "4,3,2");
    mem.Append();
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
    mem.Post();
    // The appended 0 is placed by the index, at the end of the descending order.
    EXPECT_EQ(Ids(), "4,3,2,0");
    mem.SetFiltered(false);
    EXPECT_EQ(Ids(), "8,7,6,5,4,3,2,0");
}

TEST_F(FilterTable, ViewsAndObserversSeeOnlyTheShownRows) {
    TDataSource source;
    source.SetDataSet(&mem);
    RecordingLink link(&source);
    TDataSetTableModel model(&source);
    EXPECT_EQ(model.rowCount(), 6);
    // Take clears what was recorded while the link and model were set up.
    link.Take();
    mem.SetFilter(QStringLiteral("TUTAR > 50"));
    EXPECT_TRUE(link.Take().isEmpty()); // not filtered yet
    mem.SetFiltered(true);
    EXPECT_EQ(link.Take(), QStringList{"changed"});
    EXPECT_EQ(model.rowCount(), 2);
    // Column 1 is AD. Rows 2 and 3 pass TUTAR > 50, so the second row shown is ID 3.
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("izmir A.Ş."));

    // While controls are disabled, changing options and text sends nothing; EnableControls then
    // sends one "changed".
    mem.DisableControls();
    mem.SetFilterOptions(foCaseInsensitive);
    mem.SetFilter(QStringLiteral("AD LIKE 'I%'"));
    EXPECT_TRUE(link.Take().isEmpty());
    mem.EnableControls();
    EXPECT_EQ(link.Take(), QStringList{"changed"});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("4"));
}

TEST_F(FilterTable, CachedChangesOfHiddenRowsAreKeptAndCancelled) {
    mem.SetCachedUpdates(true);
    mem.Locate(QStringLiteral("ID"), 2);
    mem.Edit();
    mem.FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(1.0);
    // Row 2's TUTAR drops from 1234.5 to 1.0 in the cache, so TUTAR > 50 leaves only row 3 in
    // view.
    mem.Post();
    mem.SetFilter(QStringLiteral("TUTAR > 50"));
    mem.SetFiltered(true);
    EXPECT_EQ(Ids(), "3");
    EXPECT_TRUE(mem.UpdatesPending()); // the changed row is hidden, its change is not lost
    // Cancelling restores 1234.5, so row 2 passes the filter again and reappears before 3.
    mem.CancelUpdates();
    EXPECT_EQ(Ids(), "2,3");
    EXPECT_FALSE(mem.UpdatesPending());
    mem.SetFiltered(false);
    EXPECT_EQ(Ids(), "1,2,3,4,5,6");
}
