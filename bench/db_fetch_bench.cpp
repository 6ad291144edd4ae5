// Fetches rows from Firebird on the same database of a throw-away server on 127.0.0.1, in the same run,
// through
//   - our dataset: "OursCached" keeps the rows as they are read (the default), "OursForward" reads them once
//     (unidirectional), "OursFetchAll" reads every row at Open (fmAll) and walks them afterwards;
//   - Qt's QIBASE driver: "QIBASECached" (a default QSqlQuery keeps the rows), "QIBASEForward"
//   (forward-only);
//   - "Bare": a fetch loop over libfbclient's object API written here, the floor any client pays;
//     "BareTyped" and "BareValue": the same loop making of each value what our typed accessors and Value()
//     give (QString, TBcd, TDateTime; a zoned QDateTime), the floors of our two styles of reading.
// Two selects of the same table: "all" its seven mixed columns (integer, text, double, decimal, time stamp,
// date, fixed text), "dates" only ID, TIMESTAMP and DATE. Each select runs under two time zones: TZ unset
// (the system's zone) and TZ=Europe/Istanbul (a zone with daylight-saving changes, as on many desktops),
// each pair in a process of its own so that nothing of one zone stays in the other.
// Every side reads every value of every row: ours in two styles, through each field's typed accessor
// (AsLargeInt, AsBCD, AsDateTime, AsFloat, AsString) as application code reads them, and through Value()
// ("...Value" sides: a variant of each value, as QIBASE hands them out); QIBASE through value(), its only
// way. Each runs warm (repetitions in this process, every side's runs shuffled among the others') and fresh
// (each run in a new process of this program, which connects, fetches once and ends), so that a slow spell
// of a busy machine falls on all sides alike. Each run counts wall time and the process's CPU time (the
// client's: the server is another process). bytes_per_row is the heap the kept rows cost (malloc's count
// before the open and after the walk). Goals in client CPU per row at the median: forward-only through
// the typed accessors at most 0.7x QIBASE's forward-only and 1.5x the bare loop; through Value() at most
// 1.15x the bare loop making the same values, and never above QIBASE; cached at most 0.7x QIBASE's cached.
// Usage: bench_db_fetch_bench [--rows=N] [--fresh=N] [--columns=all,dates] [--zones=unset,Europe/Istanbul]
//        [benchmark options]
// To profile one side in a fresh process: "--serve" keeps the server and its database until stdin ends and
// prints the line to export; then run "bench_db_fetch_bench --side=OursForward" under the profiler.

#include "bench_firebird.h"
#include "data/db/connection.h"
#include "data/db/fb_api.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "data/db/zone_readings.h"
#include "platform/bcd.h"
#include "support/firebird_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <firebird/Interface.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

int Rows = 300000;
int FreshRuns = 5;
// The selects by name; a run uses one.
const std::map<std::string, const char*> Selects = {
    {"all", "SELECT ID, NAME, AMOUNT, PRICE, CREATED, DUE, CODE FROM BENCH"},
    {"dates", "SELECT ID, CREATED, DUE FROM BENCH"}};
std::string Columns = "all";
const char* Select = Selects.at(Columns);
const QString DatabaseFile = QStringLiteral("bench.fdb");

// Where the database is: the parent's server, handed to a fresh child through the environment.
QzBench::TFirebirdTarget Target;
const char* const TargetVariable = "QZ_DB_FETCH_BENCH_TARGET";

// The heap in use, the blocks malloc maps on their own (QIBASE's row cache, large vectors) included.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void Connect(TConnection& db, const QString& mode = QStringLiteral("Open")) {
    Target.Connect(db, mode);
}

void MakeDatabase() {
    TConnection db;
    Connect(db, QStringLiteral("Create"));
    TSQLScript script;
    script.Connection = &db;
    script.SQL().SetText(
        QStringLiteral(
            "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION,"
            " PRICE NUMERIC(15,2), CREATED TIMESTAMP, DUE DATE, CODE CHAR(10));\n"
            "COMMIT;\n"
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO BENCH VALUES (:I, 'Müşteri adı ' || :I, :I * 1.25, :I / 100.0, "
            "DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00'), DATEADD(MOD(:I, 20000) DAY TO DATE "
            "'1990-01-01'), 'K' || MOD(:I, 1000)); "
            "I = I + 1; END END^\n"
            "SET TERM ; ^\n"
            "COMMIT;")
            .arg(Rows));
    script.Execute();
}

// One fetch of every row, touching every value; the connection is made before, outside the count.
struct TRun {
    double Ms = 0;
    double CpuMs = 0; // this process's CPU time: the client's
    size_t Heap = 0;  // the kept rows
};

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class ISide {
public:
    virtual ~ISide() = default;
    virtual TRun Fetch() = 0;
};

TRun Timed(const std::function<int64_t(size_t& heap)>& body) {
    TRun run;
    QElapsedTimer clock;
    const double cpu = ProcessCpuMs();
    clock.start();
    const int64_t count = body(run.Heap);
    run.Ms = double(clock.nsecsElapsed()) / 1e6;
    run.CpuMs = ProcessCpuMs() - cpu;
    if (count != Rows)
        throw std::runtime_error("wrong row count: " + std::to_string(count));
    return run;
}

// A value read the way application code reads it: through the field's typed accessor.
int64_t Touch(const TField& f) {
    if (f.IsNull())
        return 0;
    const TFieldType type = f.DataType();
    if (IsIntegerType(type))
        return f.AsLargeInt();
    if (f.IsBcd())
        return f.AsBCD().Sign();
    if (IsDateTimeType(type))
        return static_cast<int64_t>(f.AsDateTime());
    if (IsFloatType(type))
        return static_cast<int64_t>(f.AsFloat());
    return f.AsString().size();
}

// A value read as a variant, the way QIBASE hands out each one.
int64_t TouchValue(const TField& f) {
    return f.Value().isValid();
}

class TOurs : public ISide {
public:
    TOurs(bool unidirectional, TFetchMode mode, bool variants = false)
        : FUnidirectional(unidirectional), FMode(mode), FVariants(variants) {
        Connect(FDb);
    }
    TRun Fetch() override {
        return Timed([this](size_t& heap) {
            TQuery q;
            q.SetConnection(&FDb);
            q.SQL().SetText(QString::fromLatin1(Select));
            q.FetchOptions.Unidirectional = FUnidirectional;
            q.FetchOptions.Mode = FMode;
            q.UpdateOptions.ReadOnly = true;
            const size_t before = HeapInUse();
            q.Open();
            int64_t sink = 0, count = 0;
            const TFields& fields = q.Fields();
            for (; !q.Eof(); q.Next(), ++count)
                for (TField* f : fields)
                    sink += FVariants ? TouchValue(*f) : Touch(*f);
            heap = HeapInUse() - before;
            benchmark::DoNotOptimize(sink);
            return count;
        });
    }

private:
    TConnection FDb;
    bool FUnidirectional;
    TFetchMode FMode;
    bool FVariants;
};

class TQtSide : public ISide {
public:
    explicit TQtSide(bool forwardOnly) : FForwardOnly(forwardOnly) { FDb = Target.OpenQibase(FName); }
    ~TQtSide() override {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    TRun Fetch() override {
        return Timed([this](size_t& heap) {
            QSqlQuery q(FDb);
            q.setForwardOnly(FForwardOnly);
            const size_t before = HeapInUse();
            if (!q.exec(QString::fromLatin1(Select)))
                throw std::runtime_error("QIBASE: " + q.lastError().text().toStdString());
            int64_t sink = 0, count = 0;
            const int columns = q.record().count();
            for (; q.next(); ++count)
                for (int c = 0; c < columns; ++c)
                    sink += q.value(c).isValid();
            heap = HeapInUse() - before;
            benchmark::DoNotOptimize(sink);
            return count;
        });
    }

private:
    const QString FName = QStringLiteral("bench");
    QSqlDatabase FDb;
    bool FForwardOnly;
};

// libfbclient's object API and nothing else: one message buffer, each value read where it lies or made into
// what our fields give of it.
class TBare : public ISide {
public:
    // What each value is read into, with nothing of a dataset around it: Raw leaves it where it lies; Typed
    // makes what the typed accessors give (a text as QString, a decimal as TBcd, a time stamp as TDateTime),
    // the floor of "OursForward"; Variants makes the variant Value() gives (a zoned QDateTime for a time
    // stamp), the floor of "OursForwardValue".
    enum class TReads { Raw, Typed, Variants };
    explicit TBare(TReads reads = TReads::Raw) : FReads(reads) {
        using namespace Firebird;
        fb::TParamBlock dpb(FStatus, IXpbBuilder::DPB);
        dpb.Text(isc_dpb_user_name, Target.User);
        dpb.Text(isc_dpb_password, Target.Password);
        dpb.Text(isc_dpb_lc_ctype, QStringLiteral("UTF8"));
        const QByteArray name = QStringLiteral("127.0.0.1/%1:%2").arg(Target.Port).arg(Target.Path).toUtf8();
        fb::TRef<IProvider> provider(fb::Master()->getDispatcher());
        FAttachment.reset(provider->attachDatabase(&FStatus, name.constData(), dpb.Length(), dpb.Buffer()));
        FStatus.Check();
    }
    ~TBare() override {
        FAttachment->detach(&FStatus);
        if (!FStatus.Failed())
            FAttachment.release();
    }
    TRun Fetch() override {
        using namespace Firebird;
        return Timed([this](size_t& heap) {
            heap = 0;
            fb::TRef<ITransaction> tx(FAttachment->startTransaction(&FStatus, 0, nullptr));
            FStatus.Check();
            fb::TRef<IStatement> st(FAttachment->prepare(&FStatus, tx.get(), 0, Select, SQL_DIALECT_V6,
                                                         IStatement::PREPARE_PREFETCH_METADATA));
            FStatus.Check();
            fb::TRef<IMessageMetadata> meta(st->getOutputMetadata(&FStatus));
            FStatus.Check();
            const unsigned n = meta->getCount(&FStatus);
            std::vector<unsigned> offsets(n), nulls(n), types(n), lengths(n);
            std::vector<int> scales(n);
            for (unsigned i = 0; i < n; ++i) {
                offsets[i] = meta->getOffset(&FStatus, i);
                nulls[i] = meta->getNullOffset(&FStatus, i);
                types[i] = meta->getType(&FStatus, i) & ~1u;
                lengths[i] = meta->getLength(&FStatus, i);
                scales[i] = meta->getScale(&FStatus, i);
            }
            std::vector<uint64_t> buffer((meta->getMessageLength(&FStatus) + 7) / 8);
            auto* data = reinterpret_cast<unsigned char*>(buffer.data());
            fb::TRef<IResultSet> rs(st->openCursor(&FStatus, tx.get(), nullptr, nullptr, meta.get(), 0));
            FStatus.Check();
            int64_t sink = 0, count = 0;
            for (;;) {
                int rc;
                {
                    const fb::TFloatFlagsKept kept; // as our dataset does: the library keeps its environment
                    rc = rs->fetchNext(&FStatus, data);
                }
                if (rc != IStatus::RESULT_OK)
                    break;
                ++count;
                for (unsigned i = 0; i < n; ++i) {
                    if (*reinterpret_cast<const ISC_SHORT*>(data + nulls[i]))
                        continue;
                    const unsigned char* p = data + offsets[i];
                    if (FReads != TReads::Raw) {
                        sink += FReads == TReads::Typed
                                    ? Typed(types[i], p, lengths[i], scales[i])
                                    : Variant(types[i], p, lengths[i], scales[i]).isValid();
                        continue;
                    }
                    switch (types[i]) {
                    case SQL_VARYING:
                        sink += *reinterpret_cast<const uint16_t*>(p) + p[2];
                        break;
                    case SQL_TEXT:
                        sink += p[0];
                        break;
                    case SQL_LONG:
                        sink += *reinterpret_cast<const int32_t*>(p);
                        break;
                    case SQL_INT64:
                        sink += *reinterpret_cast<const int64_t*>(p);
                        break;
                    case SQL_DOUBLE:
                        sink += static_cast<int64_t>(*reinterpret_cast<const double*>(p));
                        break;
                    case SQL_TIMESTAMP:
                        sink += reinterpret_cast<const ISC_TIMESTAMP*>(p)->timestamp_time;
                        break;
                    case SQL_TYPE_DATE:
                        sink += *reinterpret_cast<const ISC_DATE*>(p);
                        break;
                    default:
                        ++sink;
                    }
                }
            }
            FStatus.Check();
            rs->close(&FStatus);
            FStatus.Check();
            rs.release();
            st->free(&FStatus);
            st.release();
            tx->commit(&FStatus);
            tx.release();
            benchmark::DoNotOptimize(sink);
            return count;
        });
    }

private:
    static QString Text(unsigned type, const unsigned char* p, unsigned length) {
        if (type == SQL_VARYING)
            return QString::fromUtf8(reinterpret_cast<const char*>(p + 2),
                                     *reinterpret_cast<const uint16_t*>(p));
        // A fixed-width text as our fields give it: its characters with their padding up to the declared
        // width (a UTF-8 column's bytes are four a character).
        unsigned bytes = 0;
        for (unsigned n = 0; bytes < length && n < length / 4; ++n)
            bytes += p[bytes] < 0x80 ? 1 : p[bytes] < 0xE0 ? 2 : p[bytes] < 0xF0 ? 3 : 4;
        return QString::fromUtf8(reinterpret_cast<const char*>(p), std::min(bytes, length));
    }
    static int64_t Typed(unsigned type, const unsigned char* p, unsigned length, int scale) {
        switch (type) {
        case SQL_VARYING:
        case SQL_TEXT:
            return Text(type, p, length).size();
        case SQL_LONG:
            return *reinterpret_cast<const int32_t*>(p);
        case SQL_INT64:
            return TBcd::FromScaled(*reinterpret_cast<const int64_t*>(p), -scale).Sign();
        case SQL_DOUBLE:
            return static_cast<int64_t>(*reinterpret_cast<const double*>(p));
        case SQL_TIMESTAMP: {
            const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(p);
            return static_cast<int64_t>(DaysSince1899(stamp->timestamp_date) +
                                        stamp->timestamp_time / (86400.0 * ISC_TIME_SECONDS_PRECISION));
        }
        case SQL_TYPE_DATE:
            return static_cast<int64_t>(DaysSince1899(*reinterpret_cast<const ISC_DATE*>(p)));
        default:
            return 1;
        }
    }
    // Firebird counts days from 1858-11-17, TDateTime from 1899-12-30.
    static double DaysSince1899(ISC_DATE day) { return double(day) - 15018; }
    QVariant Variant(unsigned type, const unsigned char* p, unsigned length, int scale) {
        switch (type) {
        case SQL_VARYING:
        case SQL_TEXT:
            return Text(type, p, length);
        case SQL_LONG:
            return *reinterpret_cast<const int32_t*>(p);
        case SQL_INT64:
            return QVariant::fromValue(TBcd::FromScaled(*reinterpret_cast<const int64_t*>(p), -scale));
        case SQL_DOUBLE:
            return *reinterpret_cast<const double*>(p);
        case SQL_TIMESTAMP: {
            const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(p);
            return FReadings.At(FirebirdDay.addDays(stamp->timestamp_date),
                                QTime::fromMSecsSinceStartOfDay(
                                    int(stamp->timestamp_time / (ISC_TIME_SECONDS_PRECISION / 1000))));
        }
        case SQL_TYPE_DATE:
            return FirebirdDay.addDays(*reinterpret_cast<const ISC_DATE*>(p));
        default:
            return {};
        }
    }

    static inline const QDate FirebirdDay{1858, 11, 17};
    fb::TStatus FStatus;
    fb::TRef<Firebird::IAttachment> FAttachment;
    TReads FReads;
    TZoneReadings FReadings{QTimeZone::systemTimeZone()};
};

const char* const SideNames[] = {"OursCached",       "OursCachedValue", "QIBASECached", "OursForward",
                                 "OursForwardValue", "QIBASEForward",   "OursFetchAll", "Bare",
                                 "BareTyped",        "BareValue"};

std::unique_ptr<ISide> MakeSide(const std::string& name) {
    if (name == "OursCached")
        return std::make_unique<TOurs>(false, TFetchMode::fmOnDemand);
    if (name == "OursForward")
        return std::make_unique<TOurs>(true, TFetchMode::fmOnDemand);
    if (name == "OursFetchAll")
        return std::make_unique<TOurs>(false, TFetchMode::fmAll);
    if (name == "OursCachedValue")
        return std::make_unique<TOurs>(false, TFetchMode::fmOnDemand, true);
    if (name == "OursForwardValue")
        return std::make_unique<TOurs>(true, TFetchMode::fmOnDemand, true);
    if (name == "QIBASECached")
        return std::make_unique<TQtSide>(false);
    if (name == "QIBASEForward")
        return std::make_unique<TQtSide>(true);
    if (name == "Bare")
        return std::make_unique<TBare>();
    if (name == "BareTyped")
        return std::make_unique<TBare>(TBare::TReads::Typed);
    if (name == "BareValue")
        return std::make_unique<TBare>(TBare::TReads::Variants);
    throw std::runtime_error("unknown side " + name);
}

// ---- warm: Google Benchmark repetitions in this process ----

using QzBench::Figures;
using QzBench::TFigures;

// The wall and CPU times of each side's runs, in ms.
struct TSeries {
    std::vector<double> Wall, Cpu;
    void Add(const TRun& run) {
        Wall.push_back(run.Ms);
        Cpu.push_back(run.CpuMs);
    }
};
using TResults = std::map<std::string, TSeries>;

std::map<std::string, double> BytesPerRow;
TResults Warm;

void Register() {
    for (const char* name : SideNames)
        benchmark::RegisterBenchmark(name,
                                     [name = std::string(name)](benchmark::State& state) {
                                         std::unique_ptr<ISide> side = MakeSide(name);
                                         TRun run;
                                         for (auto _ : state) {
                                             run = side->Fetch();
                                             state.SetIterationTime(run.Ms / 1e3);
                                             Warm[name].Add(run);
                                         }
                                         state.counters["bytes_per_row"] = double(run.Heap) / Rows;
                                         state.counters["cpu_ms"] = run.CpuMs;
                                         BytesPerRow[name] = double(run.Heap) / Rows;
                                         state.SetItemsProcessed(state.iterations() * Rows);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", QzBench::Min)
            ->ReportAggregatesOnly(true)
            ->UseManualTime();
}

// ---- fresh: each run in a new process ----

TResults RunFresh(const QString& program) {
    TResults result;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Target.Pass(env, TargetVariable);
    // Round by round, every side once a round: a slow spell of a busy machine then falls on all sides alike
    // rather than on the one whose runs it meets.
    for (int i = 0; i < FreshRuns; ++i) {
        for (const char* name : SideNames) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(program, {QStringLiteral("--side=") + QLatin1String(name),
                                  QStringLiteral("--rows=%1").arg(Rows),
                                  QStringLiteral("--columns=") + QString::fromStdString(Columns)});
            if (!child.waitForFinished(600000) || child.exitCode() != 0)
                QzBench::Fail(QStringLiteral("the fresh run of %1 failed").arg(QLatin1String(name)));
            const QStringList times =
                QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            TRun run;
            run.Ms = times.value(0).toDouble();
            run.CpuMs = times.value(1).toDouble();
            result[name].Add(run);
        }
    }
    return result;
}

int RunChild(const std::string& side) {
    Target.Receive(TargetVariable);
    const TRun run = MakeSide(side)->Fetch();
    std::printf("%.3f %.3f\n", run.Ms, run.CpuMs);
    return 0;
}

void PrintTimes(const char* name, const TSeries& series) {
    const TFigures wall = Figures(series.Wall), cpu = Figures(series.Cpu);
    std::printf("  %-17s wall min %8.1f median %8.1f ms | CPU min %8.1f median %8.1f ms | CPU %6.3f us/row\n",
                name, wall.Min, wall.Median, cpu.Min, cpu.Median, cpu.Median * 1e3 / Rows);
}

// Ours against a peer: the peer's time over ours (above 1: ours is faster), and our CPU over the peer's.
void PrintRatio(const char* what, const TSeries& ours, const TSeries& peer, const char* goal) {
    const TFigures ow = Figures(ours.Wall), pw = Figures(peer.Wall);
    const TFigures oc = Figures(ours.Cpu), pc = Figures(peer.Cpu);
    std::printf("  %-30s speed-up wall min %.2f median %.2f | CPU ours/peer min %.2f median %.2f%s\n", what,
                pw.Min / ow.Min, pw.Median / ow.Median, oc.Min / pc.Min, oc.Median / pc.Median, goal);
}

QString ZoneName() {
    return qEnvironmentVariableIsSet("TZ") ? QStringLiteral("TZ=") + qEnvironmentVariable("TZ")
                                           : QStringLiteral("TZ unset");
}

void Summary(const char* title, const TResults& f) {
    std::printf("\n%s (%d rows, columns \"%s\", %s)\n", title, Rows, Columns.c_str(), qPrintable(ZoneName()));
    for (const char* name : SideNames)
        PrintTimes(name, f.at(name));
    PrintRatio("cached vs QIBASE", f.at("OursCached"), f.at("QIBASECached"), " (goal: CPU <= 0.7)");
    PrintRatio("cached Value() vs QIBASE", f.at("OursCachedValue"), f.at("QIBASECached"), "");
    PrintRatio("forward vs QIBASE", f.at("OursForward"), f.at("QIBASEForward"), " (goal: CPU <= 0.7)");
    PrintRatio("forward Value() vs QIBASE", f.at("OursForwardValue"), f.at("QIBASEForward"),
               " (goal: CPU <= 1)");
    PrintRatio("fetch-all vs QIBASE", f.at("OursFetchAll"), f.at("QIBASECached"), "");
    PrintRatio("forward vs bare", f.at("OursForward"), f.at("Bare"), " (goal: CPU <= 1.5)");
    PrintRatio("forward Value() vs bare", f.at("OursForwardValue"), f.at("Bare"), "");
    PrintRatio("cached vs bare", f.at("OursCached"), f.at("Bare"), "");
    PrintRatio("QIBASE forward vs bare", f.at("QIBASEForward"), f.at("Bare"), "");
    PrintRatio("bare typed vs QIBASE", f.at("BareTyped"), f.at("QIBASEForward"), "");
    PrintRatio("forward vs bare typed", f.at("OursForward"), f.at("BareTyped"), "");
    PrintRatio("bare Value() vs QIBASE", f.at("BareValue"), f.at("QIBASEForward"), "");
    PrintRatio("forward Value() vs bare Value()", f.at("OursForwardValue"), f.at("BareValue"),
               " (goal: CPU <= 1.15)");
}

// One select under the zone this process has: the warm repetitions here, then the fresh runs.
int RunZone(int argc, char** argv) {
    Target.Receive(TargetVariable);
    benchmark::Initialize(&argc, argv);
    Register();
    QzBench::TCaptureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* name : SideNames)
        if (!Warm.count(name))
            return 0; // a filter left sides out: no comparison
    const TResults fresh = RunFresh(QCoreApplication::applicationFilePath());
    Summary("warm: repetitions in one process", Warm);
    Summary("fresh: each run in a new process", fresh);
    std::printf("\nheap per kept row: ours cached %.1f B, ours fetch-all %.1f B, QIBASE cached %.1f B; "
                "forward-only: ours %.1f B, QIBASE %.1f B, bare %.1f B\n",
                BytesPerRow["OursCached"], BytesPerRow["OursFetchAll"], BytesPerRow["QIBASECached"],
                BytesPerRow["OursForward"], BytesPerRow["QIBASEForward"], BytesPerRow["Bare"]);
    std::fflush(stdout);
    return 0;
}

// Each select under each zone, in a process of its own (Qt and the C library keep the zone they first
// read); "unset" runs without TZ.
int RunAll(const QStringList& columns, const QStringList& zones, const QStringList& arguments) {
    FirebirdServer server;
    Target.Take(server, DatabaseFile);
    MakeDatabase();
    for (const QString& zone : zones)
        for (const QString& set : columns) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            Target.Pass(env, TargetVariable);
            if (zone == QLatin1String("unset"))
                env.remove(QStringLiteral("TZ"));
            else
                env.insert(QStringLiteral("TZ"), zone);
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList{QStringLiteral("--zone-run"), QStringLiteral("--columns=") + set,
                                    QStringLiteral("--benchmark_enable_random_interleaving=true")} +
                            arguments);
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0)
                QzBench::Fail(QStringLiteral("the run of \"%1\" under %2 failed").arg(set, zone));
        }
    return 0;
}

// The server and its database for runs started by hand, until stdin ends.
int Serve() {
    FirebirdServer server;
    Target.Take(server, DatabaseFile);
    MakeDatabase();
    QProcessEnvironment env;
    Target.Pass(env, TargetVariable);
    std::printf("export %s='%s'\n", TargetVariable, qPrintable(env.value(QLatin1String(TargetVariable))));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string side;
    bool zoneRun = false;
    QStringList columns{QStringLiteral("all"), QStringLiteral("dates")};
    QStringList zones{QStringLiteral("unset"), QStringLiteral("Europe/Istanbul")};
    QStringList passed; // what a zone's run is given again
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            Rows = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--fresh=", 8) == 0)
            FreshRuns = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--side=", 7) == 0)
            side = argv[i] + 7;
        else if (std::strcmp(argv[i], "--zone-run") == 0)
            zoneRun = true;
        else if (std::strcmp(argv[i], "--serve") == 0)
            return Serve();
        else if (arg.startsWith(QLatin1String("--columns=")))
            columns = arg.mid(10).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg.startsWith(QLatin1String("--zones=")))
            zones = arg.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (!arg.startsWith(QLatin1String("--columns=")) && !arg.startsWith(QLatin1String("--zones=")))
            passed << arg;
    }
    for (const QString& set : columns)
        if (!Selects.count(set.toStdString()))
            QzBench::Fail(QStringLiteral("unknown column set ") + set);
    if (columns.isEmpty() || zones.isEmpty())
        QzBench::Fail(QStringLiteral("no column set or no zone"));
    Columns = columns.first().toStdString();
    Select = Selects.at(Columns);
    if (!side.empty())
        return RunChild(side);
    if (zoneRun)
        return RunZone(argc, argv);
    benchmark::Initialize(&argc, argv); // for the filter alone: the zones' runs are given it again
    QzBench::StopUnlessPicked({std::begin(SideNames), std::end(SideNames)});
    return RunAll(columns, zones, passed);
}
