// Fetches 1,000,000 rows of six mixed columns (integer, text, double, decimal, time stamp, fixed text) from
// Firebird through our dataset and through Qt's QIBASE driver, on the same database of a throw-away server
// on 127.0.0.1, in the same run. Each side reads every value of every row; "cached" keeps the rows as they
// are read (our default dataset, a default QSqlQuery), "forward" reads them once (unidirectional,
// forward-only); "OursFetchAll" reads every row at Open first (fmAll) and walks them afterwards.
// bytes_per_row is what the kept rows cost in the heap (malloc's count before and after the fetch).
// Goal: ours at least as fast. Usage: bench_db_fetch_bench [--rows=N] [benchmark options]

#include "bench_support.h"
#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "support/firebird_server.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <stdexcept>

namespace {

int Rows = 1000000;
const char* const Select = "SELECT ID, NAME, AMOUNT, PRICE, CREATED, CODE FROM BENCH";

FirebirdServer* Server = nullptr;
const QString DatabaseFile = QStringLiteral("bench.fdb");

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

void Connect(TConnection& db, const QString& mode = QStringLiteral("Open")) {
    db.SetDriverName(QStringLiteral("IB"));
    db.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    db.Params().SetValues(QStringLiteral("Port"), QString::number(Server->Port()));
    db.Params().SetValues(QStringLiteral("Database"), Server->DatabasePath(DatabaseFile));
    db.Params().SetValues(QStringLiteral("User_Name"), Server->User());
    db.Params().SetValues(QStringLiteral("Password"), Server->Password());
    db.Params().SetValues(QStringLiteral("OpenMode"), mode);
    db.Open();
}

void MakeDatabase() {
    TConnection db;
    Connect(db, QStringLiteral("Create"));
    TSQLScript script;
    script.Connection = &db;
    script.SQL().SetText(
        QStringLiteral(
            "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION,"
            " PRICE NUMERIC(15,2), CREATED TIMESTAMP, CODE CHAR(10));\n"
            "COMMIT;\n"
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO BENCH VALUES (:I, 'Müşteri adı ' || :I, :I * 1.25, :I / 100.0, "
            "DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00'), 'K' || MOD(:I, 1000)); "
            "I = I + 1; END END^\n"
            "SET TERM ; ^\n"
            "COMMIT;")
            .arg(Rows));
    script.Execute();
}

QSqlDatabase QtDatabase() {
    const QString name = QStringLiteral("bench");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(Server->Port());
    db.setDatabaseName(Server->DatabasePath(DatabaseFile));
    db.setUserName(Server->User());
    db.setPassword(Server->Password());
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open())
        throw std::runtime_error("QIBASE: " + db.lastError().text().toStdString());
    return db;
}

void Report(benchmark::State& state, size_t heapDelta) {
    state.counters["rows"] = Rows;
    state.counters["bytes_per_row"] = static_cast<double>(heapDelta) / Rows;
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Reads every value of the current row, as a caller walking the rows would.
int64_t ReadRow(const TFields& fields) {
    int64_t sink = 0;
    for (TField* f : fields)
        sink += f->Value().isValid();
    return sink;
}

void Ours(benchmark::State& state, bool unidirectional, TFetchMode mode) {
    TConnection db;
    Connect(db);
    size_t heap = 0;
    for (auto _ : state) {
        TQuery q;
        q.SetConnection(&db);
        q.SQL().SetText(QString::fromLatin1(Select));
        q.FetchOptions.Unidirectional = unidirectional;
        q.FetchOptions.Mode = mode;
        q.UpdateOptions.ReadOnly = true;
        const size_t before = HeapInUse();
        q.Open();
        int64_t sink = 0, count = 0;
        for (; !q.Eof(); q.Next(), ++count)
            sink += ReadRow(q.Fields());
        heap = HeapInUse() - before;
        benchmark::DoNotOptimize(sink);
        if (count != Rows)
            state.SkipWithError("wrong row count");
    }
    Report(state, heap);
}

void Qt(benchmark::State& state, bool forwardOnly) {
    QSqlDatabase db = QtDatabase();
    size_t heap = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(forwardOnly);
        const size_t before = HeapInUse();
        if (!q.exec(QString::fromLatin1(Select)))
            state.SkipWithError(q.lastError().text().toUtf8().constData());
        int64_t sink = 0, count = 0;
        const int columns = q.record().count();
        for (; q.next(); ++count)
            for (int c = 0; c < columns; ++c)
                sink += q.value(c).isValid();
        heap = HeapInUse() - before;
        benchmark::DoNotOptimize(sink);
        if (count != Rows)
            state.SkipWithError("wrong row count");
    }
    Report(state, heap);
}

void OursCached(benchmark::State& state) {
    Ours(state, false, TFetchMode::fmOnDemand);
}
void OursFetchAll(benchmark::State& state) {
    Ours(state, false, TFetchMode::fmAll);
}
void QtCached(benchmark::State& state) {
    Qt(state, false);
}
void OursForward(benchmark::State& state) {
    Ours(state, true, TFetchMode::fmOnDemand);
}
void QtForward(benchmark::State& state) {
    Qt(state, true);
}

void Register() {
    for (auto [name, fn] : {std::pair{"OursCached", &OursCached}, std::pair{"QIBASECached", &QtCached},
                            std::pair{"OursForward", &OursForward}, std::pair{"QIBASEForward", &QtForward},
                            std::pair{"OursFetchAll", &OursFetchAll}})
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
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            Rows = std::atoi(argv[i] + 7);
    benchmark::Initialize(&argc, argv);
    FirebirdServer server;
    Server = &server;
    MakeDatabase();
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    Server = nullptr;
    return 0;
}
