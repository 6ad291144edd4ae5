// SQLDialectConvert over a corpus of 10,000 suite-style statements (tools/sql_corpus.py), against
// python3-sqlglot transpiling the same statements (in generic SQL) to T-SQL in the same run. Prints the
// min and median of both and the ratio (theirs / ours; goal: at least 50). Python times itself, so its
// start-up does not count.
#include "bench_support.h"
#include "data/sql_dialect.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using QzBench::Fail;
using QzBench::TCaptureReporter;

// Both the generator's requested count and the check on what it wrote back.
constexpr int Statements = 10000;
constexpr int PeerRounds = 3;

// Reads only the "generic" field of each JSON line. A statement that sqlglot rejects is counted in
// the first round only, because r == 0 adds 1 just then, so the failure count does not grow with
// the number of rounds. Times are whole rounds in seconds.
const char* const PeerScript = R"PY(
import json, statistics, sys, time
import sqlglot

path, rounds = sys.argv[1], int(sys.argv[2])
statements = [json.loads(line)["generic"] for line in open(path, encoding="utf-8")]
failed = 0
times = []
for r in range(rounds):
    start = time.perf_counter()
    for s in statements:
        try:
            sqlglot.transpile(s, write="tsql")
        except Exception:
            failed += r == 0
    times.append(time.perf_counter() - start)
print(json.dumps({"min": min(times), "median": statistics.median(times), "failed": failed}))
)PY";

// Parallel lists: the same index in Suite and Generic holds the same statement in its two forms.
struct TCorpus {
    QStringList Suite;
    QStringList Generic;
};

// Runs the generator to write one JSON object per line into Path, then reads the lines back. Any
// failure ends the run through Fail.
TCorpus MakeCorpus(const QString& Path) {
    const QString script = QStringLiteral(QZ_SOURCE_DIR "/tools/sql_corpus.py");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {script, Path, QString::number(Statements)});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        Fail(QStringLiteral("sql_corpus.py failed: ") + QString::fromUtf8(python.readAllStandardError()));
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + Path);
    TCorpus corpus;
    while (!file.atEnd()) {
        // A line that is not a JSON object still appends two empty strings, which the count check
        // below then catches.
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        corpus.Suite << o.value(QStringLiteral("suite")).toString();
        corpus.Generic << o.value(QStringLiteral("generic")).toString();
    }
    if (corpus.Suite.size() != Statements)
        Fail(QStringLiteral("the corpus has %1 statements").arg(corpus.Suite.size()));
    return corpus;
}

// Corpus is captured by reference, so the list must outlive the benchmark run. In main it lives
// until return. Items processed are iterations times the corpus size, for example 10 × 10,000 =
// 100,000.
void Register(const char* Name, const QString& Driver, const QStringList& Corpus) {
    QzBench::Repeated(benchmark::RegisterBenchmark(
                          Name,
                          [Driver, &Corpus](benchmark::State& state) {
                              for (auto _ : state)
                                  for (const QString& sql : Corpus)
                                      benchmark::DoNotOptimize(SQLDialectConvert(Driver, sql, true));
                              state.SetItemsProcessed(state.iterations() * Corpus.size());
                          }),
                      10);
}

// Statements whose conversion changes when converted again; none expected.
int NotIdempotent(const QString& Driver, const QStringList& Corpus) {
    // Converts each statement, then converts the result again and counts the cases where the
    // second pass changes it. If a rewrite added brackets a second time, that statement would
    // count as 1.
    int n = 0;
    for (const QString& sql : Corpus) {
        const QString once = SQLDialectConvert(Driver, sql, true);
        n += SQLDialectConvert(Driver, once, true) != once;
    }
    return n;
}

} // namespace

// --ours-only: without the peer, for profiling. Other arguments go to Google Benchmark.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool oursOnly = false;
    // Scanned by hand, because Google Benchmark's own options are handled separately through
    // benchmark::Initialize.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--ours-only")
            oursOnly = true;
    benchmark::Initialize(&argc, argv);
    QzBench::StopUnlessPicked({"SQLDialectConvert_MSSQL", "SQLDialectConvert_IB"});

    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    const QString path = dir.filePath(QStringLiteral("corpus.jsonl"));
    const TCorpus corpus = MakeCorpus(path);
    std::printf("corpus: %d statements; converted twice differs from once: MSSQL %d, IB %d\n", Statements,
                NotIdempotent(QStringLiteral("MSSQL"), corpus.Suite),
                NotIdempotent(QStringLiteral("IB"), corpus.Suite));

    Register("SQLDialectConvert_MSSQL", QStringLiteral("MSSQL"), corpus.Suite);
    Register("SQLDialectConvert_IB", QStringLiteral("IB"), corpus.Suite);
    TCaptureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The peer only does T-SQL, so it runs only when the MSSQL benchmark produced results.
    // --ours-only skips it entirely.
    if (oursOnly || !reporter.Results.contains("SQLDialectConvert_MSSQL"))
        return 0; // sqlglot is compared with the T-SQL loop only

    QProcess python;
    // The script is passed inline with -c. Its sys.argv[1] is the corpus path and sys.argv[2] is
    // the number of rounds.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(PeerScript), path, QString::number(PeerRounds)});
    if (!python.waitForFinished(900000) || python.exitCode() != 0)
        Fail(QStringLiteral("python3-sqlglot failed: ") + QString::fromUtf8(python.readAllStandardError()));
    const QJsonObject peer = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The peer reports seconds, which are converted to milliseconds to match our figures.
    const double peerMin = peer.value(QStringLiteral("min")).toDouble() * 1e3;
    const double peerMedian = peer.value(QStringLiteral("median")).toDouble() * 1e3;

    const auto& ours = reporter.Results["SQLDialectConvert_MSSQL"];
    // Checking count before at() avoids an exception when an aggregate is missing. A missing value
    // becomes 0, and the check below then ends the run.
    const double oursMin = ours.count("min") ? ours.at("min") : 0;
    const double oursMedian = ours.count("median") ? ours.at("median") : 0;
    if (oursMin <= 0 || oursMedian <= 0)
        Fail(QStringLiteral("no figures for SQLDialectConvert_MSSQL"));
    std::printf("\n%d statements to T-SQL (sqlglot: %d rounds, %d statements it could not read)\n",
                Statements, PeerRounds, peer.value(QStringLiteral("failed")).toInt());
    std::printf("SQLDialectConvert: min %.2f ms, median %.2f ms\n", oursMin, oursMedian);
    std::printf("sqlglot          : min %.1f ms, median %.1f ms\n", peerMin, peerMedian);
    // Ratio of their time to ours. For example, 3,000 ms for sqlglot against 40 ms for ours prints
    // 75.
    std::printf("ratio            : min %.0f, median %.0f (goal: at least 50)\n", peerMin / oursMin,
                peerMedian / oursMedian);
    return 0;
}
