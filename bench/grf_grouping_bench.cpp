// A graphic report's grouping over 1,000,000 rows (region text, sales time, amount with nulls): our
// grouping in memory over the rows of a dataset, against SQLite grouping the same rows in an in-memory
// database (GROUP BY, the same groups), in the same run; beside them the grouped query of the Firebird
// path on the same rows in an embedded Firebird database. Two reports: by region (a text) and by hour of
// the day (analysis type 6). Goal: the grouping in memory at least as fast as SQLite.
// Usage: bench_grf_grouping_bench [--rows=N] [benchmark options]

#include "bench_support.h"
#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "data/db/sql_script.h"
#include "platform/date_time.h"
#include "support/temp_folder.h"
#include "ui/reports/grf_memory_grouping.h"
#include "ui/reports/grf_rapor_sql.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Row count for all three stores; main can replace it from --rows= before any data is built, so
// every store and every rate uses the same figure.
int Rows = 1000000;
// Number of distinct regions, and so the group count the region reports must return.
constexpr int Regions = 25;

// Row i: region i % 25, time 2024-01-01 plus i * 37 seconds, amount i % 1000 * 0.25 (null every 10th),
// count i % 7.
QString Region(int I) {
    // Row 123 gives "Bölge 23" (123 % 25); rows 0, 25, 50 … all share "Bölge 0".
    return QStringLiteral("Bölge %1").arg(I % Regions);
}
TDateTime Moment(int I) {
    // Adds i * 37 seconds as a fraction of a day. Row 100 is 3,700 s in, that is 01:01:40; the
    // last of 1,000,000 rows is 37,000,000 s (about 428 days) in, so every hour recurs.
    return EncodeDate(2024, 1, 1) + double(I) * 37 / 86400;
}

// Each of these stores is built once in main before registration and only read by the benchmarks,
// so building them is never timed.
std::unique_ptr<TQzMemoryData> Source;
sqlite3* Lite = nullptr;
std::unique_ptr<TempFolder> Folder;
std::unique_ptr<TConnection> Firebird;

// SQLITE_DONE and SQLITE_ROW count as success, so the same check covers exec, prepare and step
// results.
void Check(int Rc, const char* What) {
    if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW)
        throw std::runtime_error(std::string(What) + ": " + sqlite3_errmsg(Lite));
}

// Builds the in-memory dataset with the same row formulas that the SQLite and Firebird loaders
// use.
void MakeSource() {
    Source = std::make_unique<TQzMemoryData>();
    // Each field joins Source through SetDataSet. Size matters only for the text field BOLGE (20);
    // the others pass 0.
    auto add = [&](const char* Name, TFieldType Type, int Size = 0) {
        TField* f = NewField(Type);
        f->SetFieldName(QString::fromLatin1(Name));
        f->SetSize(Size);
        f->SetDataSet(Source.get());
    };
    add("BOLGE", TFieldType::ftString, 20);
    add("TARIH", TFieldType::ftDateTime);
    add("MIKTAR", TFieldType::ftFloat);
    add("ADET", TFieldType::ftInteger);
    Source->Open();
    Source->DisableControls();
    for (int i = 0; i < Rows; ++i)
        Source->AppendRecord(
            {Region(i), Moment(i), i % 10 == 0 ? QVariant() : QVariant(i % 1000 * 0.25), i % 7});
    Source->EnableControls();
}

void MakeSQLite() {
    Check(sqlite3_open(":memory:", &Lite), "open");
    // The trailing BEGIN opens one transaction for all inserts, closed by the COMMIT after the
    // loop.
    Check(sqlite3_exec(Lite, "CREATE TABLE SATIS (BOLGE TEXT, TARIH TEXT, MIKTAR REAL, ADET INTEGER); BEGIN",
                       nullptr, nullptr, nullptr),
          "create");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(Lite, "INSERT INTO SATIS VALUES (?, ?, ?, ?)", -1, &insert, nullptr), "prepare");
    for (int i = 0; i < Rows; ++i) {
        const QByteArray region = Region(i).toUtf8();
        // The time is stored as text so that strftime('%H', TARIH) in SQLiteByHour can read the
        // hour back.
        const QByteArray moment = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Moment(i)).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because region and moment
        // are destroyed at the end of each pass.
        sqlite3_bind_text(insert, 1, region.constData(), int(region.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, moment.constData(), int(moment.size()), SQLITE_TRANSIENT);
        if (i % 10 == 0)
            sqlite3_bind_null(insert, 3);
        else
            sqlite3_bind_double(insert, 3, i % 1000 * 0.25);
        sqlite3_bind_int(insert, 4, i % 7);
        Check(sqlite3_step(insert), "insert");
        // Reset lets the one prepared statement be stepped again. All four parameters are rebound
        // each row, so no value carries over.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(Lite, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

void MakeFirebird() {
    Folder = std::make_unique<TempFolder>();
    Firebird = std::make_unique<TConnection>();
    Firebird->SetDriverName(QStringLiteral("IB"));
    Firebird->Params().SetValues(QStringLiteral("Database"), Folder->File(QStringLiteral("grf.fdb")));
    Firebird->Params().SetValues(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    Firebird->Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Create"));
    Firebird->Open();
    TSQLScript script;
    script.Connection = Firebird.get();
    // SET TERM lets the semicolons inside EXECUTE BLOCK stay inside it; the block's formulas match
    // Region, Moment and MakeSource's amount and count.
    script.SQL().SetText(
        QStringLiteral("CREATE TABLE SATIS (BOLGE VARCHAR(20), TARIH TIMESTAMP, MIKTAR DOUBLE PRECISION, "
                       "ADET INTEGER);\n"
                       "COMMIT;\n"
                       "SET TERM ^ ;\n"
                       "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                       "INSERT INTO SATIS VALUES ('Bölge ' || MOD(:I, %2), "
                       "DATEADD(:I * 37 SECOND TO TIMESTAMP '2024-01-01 00:00:00'), "
                       "IIF(MOD(:I, 10) = 0, NULL, MOD(:I, 1000) * 0.25), MOD(:I, 7)); "
                       "I = I + 1; END END^\n"
                       "SET TERM ; ^\n"
                       "COMMIT;")
            .arg(Rows)
            .arg(Regions));
    script.Execute();
}

// ---- the three ways

int MemoryGroups(int AnalizTipi, const char* GroupField) {
    // The grouping is rebuilt on each call, so its setup is timed along with the walk. The
    // field/number pairs are the same ones FirebirdGroups hands to GrfGroupedSql.
    TGrfMemoryGrouping grouping(Source->FieldByName(QString::fromLatin1(GroupField)), AnalizTipi,
                                {{Source->FieldByName(QStringLiteral("MIKTAR")), 1},
                                 {Source->FieldByName(QStringLiteral("ADET")), 2}});
    grouping.Walk(*Source);
    return grouping.GroupCount();
}

int SQLiteGroups(const char* Sql) {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(Lite, Sql, -1, &select, nullptr), "prepare");
    int groups = 0;
    double sink = 0;
    // The loop ends on the first result that is not a row, so an error yields a short count that
    // Expect then flags.
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++groups;
        // Every column of every group is read so that the work is consumed. A NULL sum reads as
        // 0.0.
        sink += sqlite3_column_double(select, 1) + sqlite3_column_int64(select, 2);
        benchmark::DoNotOptimize(sqlite3_column_text(select, 0));
    }
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(select);
    return groups;
}

int FirebirdGroups(int AnalizTipi, const char* GroupField) {
    // The SQL comes from GrfGroupedSql, so this side times the report's own Firebird query, not a
    // handwritten one.
    const QString sql =
        GrfGroupedSql(TDatabaseType::dbtFirebird, {QString::fromLatin1(GroupField), AnalizTipi},
                      {{QStringLiteral("MIKTAR"), QStringLiteral("MIKTAR"), 1},
                       {QStringLiteral("ADET"), QStringLiteral("ADET"), 2}},
                      QStringLiteral("SATIS"));
    TQuery q;
    q.SetConnection(Firebird.get());
    q.SQL().SetText(sql);
    q.Open();
    int groups = 0;
    // Groups are counted by walking the result to Eof, which fetches every group row.
    for (; !q.Eof(); q.Next())
        ++groups;
    return groups;
}

void Expect(benchmark::State& State, int Groups, int Wanted) {
    // A wrong count marks the run as failed instead of reporting a time for a wrong answer.
    if (Groups != Wanted)
        State.SkipWithError("wrong number of groups");
    State.counters["groups"] = Groups;
    // With Iterations(1) this is Rows per repetition, giving a rows-per-second rate.
    State.SetItemsProcessed(State.iterations() * Rows);
}

// Every 25th row has the same region; the hours of 1,000,000 rows 37 s apart cover all 24.
void OursByRegion(benchmark::State& State) {
    int groups = 0;
    for (auto _ : State)
        groups = MemoryGroups(-1, "BOLGE");
    Expect(State, groups, Regions);
}
void SQLiteByRegion(benchmark::State& State) {
    int groups = 0;
    for (auto _ : State)
        groups = SQLiteGroups("SELECT BOLGE, SUM(MIKTAR), COUNT(*) FROM SATIS GROUP BY BOLGE");
    Expect(State, groups, Regions);
}
void FirebirdByRegion(benchmark::State& State) {
    int groups = 0;
    for (auto _ : State)
        groups = FirebirdGroups(-1, "BOLGE");
    Expect(State, groups, Regions);
}
void OursByHour(benchmark::State& State) {
    int groups = 0;
    for (auto _ : State)
        groups = MemoryGroups(6, "TARIH");
    Expect(State, groups, 24);
}
void SQLiteByHour(benchmark::State& State) {
    int groups = 0;
    for (auto _ : State)
        groups =
            SQLiteGroups("SELECT CAST(strftime('%H', TARIH) AS INTEGER) H, SUM(MIKTAR), COUNT(*) FROM SATIS "
                         "GROUP BY H");
    Expect(State, groups, 24);
}
void FirebirdByHour(benchmark::State& State) {
    int groups = 0;
    for (auto _ : State)
        groups = FirebirdGroups(6, "TARIH");
    Expect(State, groups, 24);
}

const std::pair<const char*, void (*)(benchmark::State&)> Benchmarks[] = {
    {"OursByRegion", &OursByRegion},
    {"SQLiteByRegion", &SQLiteByRegion},
    {"FirebirdSqlByRegion", &FirebirdByRegion},
    {"OursByHour", &OursByHour},
    {"SQLiteByHour", &SQLiteByHour},
    {"FirebirdSqlByHour", &FirebirdByHour}};

void Register() {
    // Each benchmark runs once per repetition, five times over. Only aggregates are reported,
    // including a min from QzBench::Min, and timing uses wall-clock time.
    for (auto [name, fn] : Benchmarks)
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", QzBench::Min)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // --rows is read before anything is built, because all three stores take their size from Rows.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            Rows = std::atoi(argv[i] + 7);
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> names;
    for (const auto& benchmark : Benchmarks)
        names.push_back(benchmark.first);
    QzBench::StopUnlessPicked(names);
    // The data is built before Register and the run, so loading never enters a measurement.
    MakeSource();
    MakeSQLite();
    MakeFirebird();
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Release order: the Firebird connection first, then the folder holding its database file,
    // then SQLite.
    Firebird.reset();
    Folder.reset();
    sqlite3_close(Lite);
    return 0;
}
