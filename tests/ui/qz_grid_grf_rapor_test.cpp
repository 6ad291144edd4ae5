// Graphic reports: the report file, the grouped SQL of both engines as text, and the grouped table made
// by the grouped query on a real Firebird database and by the grouping in memory, which must agree.
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "data/db_fixture.h"
#include "data/qz_ad_query.h"
#include "grid_test_support.h"
#include "ui/charts/qz_grafik_f.h"
#include "ui/reports/grf_group_labels.h"
#include "ui/reports/grf_memory_grouping.h"
#include "ui/reports/grf_rapor_file.h"
#include "ui/reports/grf_rapor_sql.h"
#include "ui/reports/qz_grid_grf_rapor.h"

#include <QFile>
#include <gtest/gtest.h>

using enum TFieldType;

namespace {

// ---- the grouped SQL as text

struct SqlCase {
    TDatabaseType Engine;
    int Tip;
    bool DayOnly;
    const char* Expected;
};

const std::vector<TGrfSqlDeger> Degerler{{"S.MIKTAR", "MIKTAR", 1}, {"ADET", "ADET", 2}};
constexpr TDatabaseType FB = TDatabaseType::dbtFirebird, MS = TDatabaseType::dbtSQLServer;

const SqlCase SqlCases[] = {
    {FB, -1, false,
     "SELECT S.TARIH AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE 1=1 GROUP BY "
     "S.TARIH"},
    {FB, -1, true,
     "SELECT CAST(S.TARIH AS DATE) AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE 1=1 "
     "GROUP BY CAST(S.TARIH AS DATE)"},
    {FB, 0, false,
     "SELECT ANALIZGUNBUL(0,S.TARIH) AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE 1=1 "
     "GROUP BY ANALIZGUNBUL(0,S.TARIH)"},
    {FB, 5, false,
     "SELECT ANALIZGUNBUL(5,S.TARIH) AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE 1=1 "
     "GROUP BY ANALIZGUNBUL(5,S.TARIH)"},
    {FB, 6, false,
     "SELECT EXTRACT(HOUR FROM S.TARIH) AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE "
     "1=1 GROUP BY EXTRACT(HOUR FROM S.TARIH)"},
    {FB, 7, false,
     "SELECT MOD(EXTRACT(WEEKDAY FROM S.TARIH) + 6, 7) + 1 AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET "
     "FROM SATIS S WHERE 1=1 GROUP BY MOD(EXTRACT(WEEKDAY FROM S.TARIH) + 6, 7) + 1"},
    {MS, -1, false,
     "SELECT S.TARIH AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE 1=1 GROUP BY "
     "S.TARIH"},
    {MS, -1, true,
     "SELECT CAST(S.TARIH AS DATE) AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE 1=1 "
     "GROUP BY CAST(S.TARIH AS DATE)"},
    {MS, 2, false,
     "SELECT dbo.ANALIZGUNBUL1(2,COALESCE(S.TARIH,0)) As GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM "
     "SATIS S WHERE 1=1 GROUP BY dbo.ANALIZGUNBUL1(2,COALESCE(S.TARIH,0))"},
    {MS, 4, false,
     "SELECT dbo.ANALIZGUNBUL1(4,COALESCE(S.TARIH,0)) As GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM "
     "SATIS S WHERE 1=1 GROUP BY dbo.ANALIZGUNBUL1(4,COALESCE(S.TARIH,0))"},
    {MS, 6, false,
     "SELECT DATEPART(HOUR, S.TARIH) AS GRUPFIELD, SUM(S.MIKTAR) MIKTAR,COUNT(*) ADET FROM SATIS S WHERE 1=1 "
     "GROUP BY DATEPART(HOUR, S.TARIH)"},
    {MS, 7, false,
     "SELECT (DATEPART(WEEKDAY, S.TARIH) + @@DATEFIRST + 5) % 7 + 1 AS GRUPFIELD, SUM(S.MIKTAR) "
     "MIKTAR,COUNT(*) "
     "ADET FROM SATIS S WHERE 1=1 GROUP BY (DATEPART(WEEKDAY, S.TARIH) + @@DATEFIRST + 5) % 7 + 1"},
};

TEST(GrfRaporSql, GroupedSelectPerTypeAndEngine) {
    const QString from = GrfFromPart("SELECT S.TARIH, S.MIKTAR, ADET\nfrom SATIS S WHERE 1=1");
    EXPECT_EQ(from, "SATIS S WHERE 1=1");
    for (const SqlCase& c : SqlCases)
        EXPECT_EQ(GrfGroupedSql(c.Engine, {"S.TARIH", c.Tip, c.DayOnly}, Degerler, from), c.Expected)
            << int(c.Engine) << " type " << c.Tip;
}

// Only column references of the resolved fields go into the text; anything else has no query.
TEST(GrfRaporSql, NamesThatAreNoColumnsGetNoQuery) {
    const QString from = "SATIS";
    EXPECT_TRUE(GrfGroupedSql(FB, {"TARIH) FROM X; --", -1, false}, Degerler, from).isEmpty());
    EXPECT_TRUE(GrfGroupedSql(FB, {"A.B.C", -1, false}, Degerler, from).isEmpty());
    EXPECT_TRUE(GrfGroupedSql(FB, {"TARIH", -1, false}, {{"MIKTAR+1", "MIKTAR", 1}}, from).isEmpty());
    EXPECT_TRUE(GrfGroupedSql(FB, {"TARIH", -1, false}, {{"MIKTAR", "M X", 1}}, from).isEmpty());
    EXPECT_TRUE(GrfGroupedSql(FB, {"TARIH", -1, false}, {}, from).isEmpty());
    EXPECT_TRUE(GrfGroupedSql(FB, {"TARIH", 8, false}, Degerler, from).isEmpty());
    EXPECT_TRUE(GrfGroupedSql(FB, {"TARIH", -1, false}, Degerler, "").isEmpty());
    EXPECT_TRUE(GrfFromPart("SELECT FROMAGE FROM_X").isEmpty());
}

// ---- the report file

TEST(GrfRaporFile, StoredValuesAndTheirDefaults) {
    TGrfRaporTanim tanim{"Satislar", "TARIH", {{"MIKTAR", 1, 255}}, 2};
    EXPECT_EQ(FormatGrfRaporValue(tanim), "Satislar=TARIH,MIKTAR=1=255,,[ANALIZGUN]=2");
    tanim.Degerler.push_back({"S.ADET", 2, 0x00FF00});
    EXPECT_EQ(FormatGrfRaporValue(tanim), "Satislar=TARIH,MIKTAR=1=255,S.ADET=2=65280,,[ANALIZGUN]=2");

    const TGrfRaporTanim read = ParseGrfRaporValue("R", "R=S.TARIH,MIKTAR=2,ADET=x=y,,[ANALIZGUN]=z");
    EXPECT_EQ(read.GrupFieldName, "S.TARIH");
    ASSERT_EQ(read.Degerler.size(), 2u);
    EXPECT_EQ(read.Degerler[0].FieldName, "MIKTAR");
    EXPECT_EQ(read.Degerler[0].IslemTuru, 2);
    EXPECT_EQ(read.Degerler[0].Color, 255); // no colour stored
    EXPECT_EQ(read.Degerler[1].IslemTuru, 1);
    EXPECT_EQ(read.AnalizTipi, -1);
}

TEST(GrfRaporFile, NamesThatWouldLeaveTheFolderOrBreakTheFileAreRefused) {
    for (const char* good : {"Satışlar", "Aylık satış 2024", "a.b"})
        EXPECT_TRUE(GrfRaporAdiGecerli(good)) << good;
    for (const char* bad : {"", "  ", "../x", "a/b", "a\\b", "..", "a=b", "[x]", "a]", "a\nb"})
        EXPECT_FALSE(GrfRaporAdiGecerli(bad)) << bad;
}

// ---- the grouped table

// A sales table: dates over a year end (with Sundays, many hours and a null), regions with a null,
// amounts with nulls.
struct SalesRow {
    QVariant Tarih, Bolge, Miktar;
    int Adet;
};

std::vector<SalesRow> SalesRows() {
    std::vector<SalesRow> rows;
    const QDateTime start(QDate(2024, 12, 20), QTime(8, 0));
    const QStringList regions{"Ankara", "İzmir", ""};
    for (int i = 0; i < 60; ++i) {
        SalesRow row;
        if (i % 7 != 3)
            row.Tarih = start.addSecs(qint64(i) * 37 * 3600);
        if (!regions[i % 3].isEmpty())
            row.Bolge = regions[i % 3];
        if (i % 5 != 0)
            row.Miktar = i * 1.25;
        row.Adet = i % 4;
        rows.push_back(row);
    }
    return rows;
}

// Every row of a grouped table as text: the group's label, then the values.
QStringList TableTexts(TDataSet& Table) {
    QStringList rows;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        QStringList cells;
        for (TField* field : Table.Fields())
            cells << (field->FieldName() == GrfGroupColumn ? field->DisplayText() : field->AsString());
        rows << cells.join(" | ");
    }
    return rows;
}

// A report over a source dataset: writes its definition and runs the preview without a window, keeping
// the grouped table's rows and the SQL it was made with.
struct ReportRun {
    QStringList Rows, Titles;
    QString Sql;
};

ReportRun RunReport(TQzGenelCmp& Genel, TDataSet& Source, const QString& IniFile,
                    const TGrfRaporTanim& Tanim) {
    TGrfRaporFile(IniFile).Write({}, Tanim);
    TQzGridGrfRapor rapor;
    rapor.SetComponent(&Genel, &Source, nullptr, IniFile);
    rapor.IniFileYukle(Tanim.RaporAdi);
    rapor.GrfShowing = false;
    ReportRun run;
    rapor.OnAfterGrfForm = [&](TQzGrafikF* Form) {
        run.Rows = TableTexts(*rapor.FDescDs);
        run.Sql = rapor.LastGroupedSql;
        for (const TFieldSeries& s : Form->FieldSeriesList)
            run.Titles << s.Series->Title;
    };
    rapor.Onizleme(nullptr);
    return run;
}

struct ReportFixture : ::testing::Test {
    TempFolder Temp;
    TFormatSettings Saved = FormatSettings();
    TQzGenelCmp Genel;
    ReportFixture() { FormatSettings() = TurkishFormatSettings(); }
    ~ReportFixture() override { FormatSettings() = Saved; }
    QString Ini() const { return Temp.File("Graphics_F_Grid.ini"); }
};

// The analysis types a comparison runs: the group field, the type.
const std::vector<std::pair<const char*, int>> Analyses{
    {"BOLGE", -1}, {"TARIH", -1}, {"TARIH", 0}, {"TARIH", 1}, {"TARIH", 2}, {"TARIH", 3},
    {"TARIH", 4},  {"TARIH", 5},  {"TARIH", 6}, {"TARIH", 7}, {"TARIH", 9}};

// The suite's period function stands in as PSQL: the key of a date's period.
const char* const AnalizGunBulPsql = R"(
CREATE FUNCTION ANALIZGUNBUL(T INTEGER, D TIMESTAMP) RETURNS VARCHAR(20)
AS
DECLARE Y VARCHAR(4);
DECLARE M INTEGER;
DECLARE TH DATE;
BEGIN
  IF (D IS NULL) THEN RETURN NULL;
  Y = EXTRACT(YEAR FROM D);
  M = EXTRACT(MONTH FROM D);
  IF (T = 0) THEN RETURN '0' || Y || LPAD(M, 2, '0') || LPAD(EXTRACT(DAY FROM D), 2, '0');
  IF (T = 1) THEN
  BEGIN
    TH = CAST(D AS DATE) - MOD(EXTRACT(WEEKDAY FROM D) + 6, 7) + 3;
    RETURN '1' || EXTRACT(YEAR FROM TH) || LPAD(EXTRACT(WEEK FROM TH), 2, '0') || LPAD(EXTRACT(MONTH FROM TH), 2, '0');
  END
  IF (T = 2) THEN RETURN '2' || Y || LPAD(M, 2, '0');
  IF (T = 3) THEN RETURN '3' || Y || ((M - 1) / 3 + 1);
  IF (T = 4) THEN RETURN '4' || Y || IIF(M <= 6, 1, 2);
  RETURN '5' || Y;
END)";

struct FirebirdSales : ReportFixture {
    TConnection Db;
    FirebirdSales() {
        ConnectFirebirdFile(Db, Temp.File("sales.fdb"), true);
        RunScript(Db,
                  "CREATE TABLE SATIS (ID INTEGER NOT NULL PRIMARY KEY, TARIH TIMESTAMP, BOLGE VARCHAR(10), "
                  "MIKTAR NUMERIC(15,2), ADET INTEGER);\nCOMMIT;\n");
        Db.ExecSQL(AnalizGunBulPsql);
        int id = 0;
        for (const SalesRow& row : SalesRows())
            Db.ExecSQL("INSERT INTO SATIS (ID, TARIH, BOLGE, MIKTAR, ADET) VALUES (:ID, :T, :B, :M, :A)",
                       {++id, row.Tarih, row.Bolge, row.Miktar, row.Adet});
        Db.Commit();
    }
};

TEST_F(FirebirdSales, TheGroupedQueryAndTheGroupingInMemoryGiveTheSameTable) {
    auto source = Genel.QueryCreate(&Db,
                                    "SELECT X.ID, X.TARIH, X.BOLGE, X.MIKTAR, X.ADET FROM SATIS X\n"
                                    "WHERE X.ID > :ALT\nORDER BY X.ID",
                                    false, nullptr);
    source->Close();
    source->AliasList.Add("SATIS=X");
    source->Params().ParamByName("ALT").SetValue(0);
    source->Open();
    // The same rows in a memory table: no query, so grouped in memory.
    TQzMemoryData copy;
    for (TField* field : source->Fields()) {
        TField* f = NewFieldLike(*field, field->DataType());
        f->Origin.clear();
        f->SetDataSet(&copy);
    }
    copy.Open();
    copy.LoadFromDataSet(source.get());
    ASSERT_EQ(copy.RecordCount(), 60);

    for (const auto& [group, tip] : Analyses) {
        const TGrfRaporTanim tanim{"Rapor", group, {{"MIKTAR", 1, 255}, {"ADET", 2, 65280}}, tip};
        const ReportRun sql = RunReport(Genel, *source, Ini(), tanim);
        const ReportRun memory = RunReport(Genel, copy, Ini(), tanim);
        if (tip <= 7) {
            EXPECT_FALSE(sql.Sql.isEmpty()) << group << " " << tip;
        }
        EXPECT_TRUE(memory.Sql.isEmpty());
        EXPECT_FALSE(memory.Rows.isEmpty()) << group << " " << tip;
        EXPECT_EQ(sql.Rows, memory.Rows) << group << " " << tip << "\n"
                                         << sql.Rows.join("\n").toStdString() << "\n--\n"
                                         << memory.Rows.join("\n").toStdString();
    }
    // What the tables hold: Monday first, hours as spans, periods by their labels, nulls as a group of
    // their own that counts every record and sums none.
    const TGrfRaporTanim weekday{"Rapor", "TARIH", {{"MIKTAR", 1, 255}, {"ADET", 2, 65280}}, 7};
    const QStringList days = RunReport(Genel, *source, Ini(), weekday).Rows;
    ASSERT_EQ(days.size(), 8);
    EXPECT_TRUE(days[0].startsWith(" | ")) << days[0].toStdString(); // the null dates
    EXPECT_TRUE(days[1].startsWith("Pazartesi | ")) << days[1].toStdString();
    EXPECT_TRUE(days[7].startsWith("Pazar | ")) << days[7].toStdString();
    const TGrfRaporTanim hours{"Rapor", "TARIH", {{"ADET", 2, 65280}}, 6};
    EXPECT_EQ(RunReport(Genel, *source, Ini(), hours).Rows.value(1), "00:00 - 00:59 | 2");
    const TGrfRaporTanim months{"Rapor", "TARIH", {{"MIKTAR", 1, 255}}, 2};
    const QStringList monthRows = RunReport(Genel, *source, Ini(), months).Rows;
    EXPECT_EQ(monthRows.value(1).section(" | ", 0, 0), "2024-Aralık");
    EXPECT_EQ(monthRows.value(2).section(" | ", 0, 0), "2025-Ocak");
}

// Without the alias replacement the grouped text names a table the statement does not know by that name:
// the query fails and the rows are grouped in memory, with the same result.
TEST_F(FirebirdSales, AFailingGroupedQueryFallsBackToMemory) {
    auto source = Genel.QueryCreate(&Db, "SELECT X.TARIH, X.BOLGE, X.MIKTAR FROM SATIS X", false, nullptr);
    const TGrfRaporTanim tanim{"Rapor", "BOLGE", {{"MIKTAR", 1, 255}}, -1};
    const ReportRun fallback = RunReport(Genel, *source, Ini(), tanim);
    EXPECT_TRUE(fallback.Sql.isEmpty());
    source->AliasList.Add("SATIS=X");
    const ReportRun grouped = RunReport(Genel, *source, Ini(), tanim);
    EXPECT_TRUE(grouped.Sql.contains("SUM(X.MIKTAR)")) << grouped.Sql.toStdString();
    EXPECT_EQ(fallback.Rows, grouped.Rows);
    ASSERT_EQ(grouped.Rows.size(), 3);
}

// On SQLite the hour has no EXTRACT: the rows are grouped in memory. Counting counts records whose field
// is null, summing skips them; two value columns appear in the order of their captions.
TEST_F(ReportFixture, SQLiteSourceGroupedInMemory) {
    TConnection db;
    ConnectSQLite(db, Temp.File("s.sqlite"));
    db.ExecSQL("CREATE TABLE SATIS (TARIH TIMESTAMP, MIKTAR NUMERIC(15,2), ADET INTEGER)");
    db.ExecSQL("INSERT INTO SATIS VALUES ('2024-03-04 09:15:00', 10, 1)");
    db.ExecSQL("INSERT INTO SATIS VALUES ('2024-03-05 09:45:00', NULL, 2)");
    db.ExecSQL("INSERT INTO SATIS VALUES ('2024-03-05 14:00:00', 2.5, NULL)");
    auto source = Genel.QueryCreate(&db, "SELECT TARIH, MIKTAR, ADET FROM SATIS", false, nullptr);
    const TGrfRaporTanim tanim{"Saatlik", "TARIH", {{"MIKTAR", 2, 255}, {"ADET", 1, 65280}}, 6};
    const ReportRun run = RunReport(Genel, *source, Ini(), tanim);
    EXPECT_TRUE(run.Sql.isEmpty());
    EXPECT_EQ(run.Rows, QStringList({"09:00 - 09:59 | 2 | 3", "14:00 - 14:59 | 1 | "}));
    EXPECT_EQ(run.Titles, QStringList({"ADET", "MIKTAR"})); // by caption, not by definition
    // One field twice, its count and its sum: a column each.
    const TGrfRaporTanim twice{"İki kez", "TARIH", {{"MIKTAR", 2, 255}, {"MIKTAR", 1, 65280}}, 7};
    const ReportRun both = RunReport(Genel, *source, Ini(), twice);
    EXPECT_EQ(both.Rows, QStringList({"Pazartesi | 1 | 10", "Salı | 2 | 2,5"}));
}

TEST(GrfMemoryGrouping, PeriodKeysAreWhatTheLabelsRead) {
    const TDateTime monday = EncodeDate(2024, 12, 30); // ISO week 1 of 2025
    EXPECT_EQ(GrfPeriodKey(0, monday), "020241230");
    EXPECT_EQ(GrfPeriodKey(1, monday), "120250101");
    EXPECT_EQ(GrfPeriodKey(2, monday), "2202412");
    EXPECT_EQ(GrfPeriodKey(3, monday), "320244");
    EXPECT_EQ(GrfPeriodKey(4, monday), "420242");
    EXPECT_EQ(GrfPeriodKey(5, monday), "52024");
    EXPECT_EQ(GrfAnalizGunBulDB(nullptr, GrfPeriodKey(1, monday)), "2025-Ocak-01.Hafta");
    EXPECT_EQ(GrfHourLabel(14), "14:00 - 14:59");
    EXPECT_EQ(GrfWeekdayLabel(nullptr, 7), "Pazar");
}

// A report whose fields the dataset does not have says so instead of showing an empty chart; deleting a
// report leaves its name in the loaded list until the next load.
TEST_F(ReportFixture, MissingFieldsAndDeletedReports) {
    TQzMemoryData data;
    DefineTable(data, {{"BOLGE", ftString, 10}, {"MIKTAR", ftFloat}});
    data.AppendRecord({"A", 1.0});
    TGrfRaporFile(Ini()).Write({}, {"Bir", "BOLGE", {{"YOK", 1, 255}}, -1});
    TGrfRaporFile(Ini()).Write({}, {"İki", "BOLGE", {{"MIKTAR", 1, 255}}, -1});
    TRecordingPresenter messages;
    TQzGridGrfRapor rapor;
    rapor.SetComponent(&Genel, &data, nullptr, Ini());
    rapor.IniFileYukle("Bir");
    rapor.Onizleme(nullptr);
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].contains("YOK")) << messages.Texts[0].toStdString();
    rapor.RaporSil("Bir");
    QStringList names;
    rapor.RaporStringsYukle(names, true);
    EXPECT_EQ(names, QStringList({"Bir", "İki"}));
    EXPECT_EQ(TGrfRaporFile(Ini()).RaporAdlari(), QStringList({"İki"}));
    rapor.IniFileYukle("Yok");
    EXPECT_TRUE(rapor.VerilerList.empty());
    EXPECT_EQ(rapor.RaporAdi, "Yok");
}

} // namespace

namespace {

// Over a grid: the series take the grid's column captions, and the grid's window is enabled again after
// the preview, also when the report fails (quietly, without the chart window).
TEST(GrfRaporOnGrid, CaptionsFromTheGridAndTheWaitStateEndsInEveryPath) {
    GridOnTable t;
    DefineTable(t.Table, {{"BOLGE", ftString, 10}, {"MIKTAR", ftFloat}});
    t.Table.AppendRecord({"A", 1.5});
    t.Table.AppendRecord({"B", 2.0});
    t.Show();
    t.Grid->GridColumns().FindFieldIgnoreCase("MIKTAR")->Look.TitleCaption = "Satış Miktarı";
    const QString ini = t.Folder.File("r.ini");
    TGrfRaporFile(ini).Write({}, {"Rapor", "BOLGE", {{"MIKTAR", 1, 255}}, -1});
    TGrfRaporFile(ini).Write({}, {"Bozuk", "BOLGE", {{"YOK", 1, 255}}, -1});
    TRecordingPresenter messages;
    TQzGridGrfRapor rapor;
    rapor.SetComponent(t.Genel.get(), &t.Table, t.Grid, ini);
    rapor.GrfShowing = false;
    QStringList titles;
    rapor.OnAfterGrfForm = [&](TQzGrafikF* Form) {
        for (const TFieldSeries& s : Form->FieldSeriesList)
            titles << s.Series->Title;
    };
    rapor.IniFileYukle("Rapor");
    rapor.Onizleme(nullptr);
    EXPECT_EQ(titles, QStringList({"Satış Miktarı"}));
    EXPECT_TRUE(t.Window->isEnabled());
    rapor.IniFileYukle("Bozuk");
    rapor.Onizleme(nullptr);
    EXPECT_TRUE(t.Window->isEnabled());
    EXPECT_TRUE(messages.Texts.isEmpty());
}

} // namespace

// A grouping by a nearly unique column is refused with a message as soon as it has more groups than a
// chart can show, without building them all; one at the limit is drawn.
TEST_F(ReportFixture, AGroupingWithTooManyGroupsIsRefused) {
    TQzMemoryData source;
    DefineTable(source, {{"KOD", ftString, 12}, {"MIKTAR", ftFloat}});
    const int rows = 200000;
    source.DisableControls();
    for (int i = 0; i < rows; ++i)
        source.AppendRecord({QStringLiteral("K%1").arg(i), 1.0});
    source.EnableControls();
    TAnswerPresenter presenter;
    SetMessagePresenter(&presenter);
    const TGrfRaporTanim tanim{"Kodlar", "KOD", {{"MIKTAR", 1, 255}}, -1};
    TGrfRaporFile(Ini()).Write({}, tanim);
    TQzGridGrfRapor rapor;
    rapor.SetComponent(&Genel, &source, nullptr, Ini());
    rapor.IniFileYukle(tanim.RaporAdi);
    bool drawn = false;
    rapor.OnAfterGrfForm = [&](TQzGrafikF*) { drawn = true; };
    rapor.Onizleme(nullptr);
    SetMessagePresenter(nullptr);
    EXPECT_FALSE(drawn);
    ASSERT_EQ(presenter.Count, 1);

    // The walk stopped at the first group over the limit.
    TGrfMemoryGrouping grouping(source.FieldByName("KOD"), -1, {{source.FieldByName("MIKTAR"), 1}});
    grouping.MaxGroups = TQzGridGrfRapor::GrfMaxGroups;
    EXPECT_FALSE(grouping.Walk(source));
    EXPECT_TRUE(grouping.TooManyGroups());
    EXPECT_EQ(grouping.GroupCount(), TQzGridGrfRapor::GrfMaxGroups + 1);
}
