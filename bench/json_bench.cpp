// TJSON parsing and writing a 20 MB document (records of the suite's kind: numbers, Turkish texts,
// nested objects and arrays, some escapes), against Python's json module (json.loads / json.dumps,
// compact, ensure_ascii off) on the same file in the same run. Prints the min and median of both and the
// ratio (theirs / ours; goal: at least 1.5). Python times itself, so its start-up does not count; both
// sides start from the text already in memory.
#include "bench_support.h"
#include "foundation/core/json.h"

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

constexpr int PeerRounds = 10;

const char* const MakeDocument = R"PY(
import json, random, sys
random.seed(7)
path, size = sys.argv[1], int(sys.argv[2])
words = ["Ürün", "açıklama", "İstanbul", "Kadıköy", "şube", "Güneş", "çay", "stok", "kart", "fatura"]
records, total, n = [], 0, 0
while total < size:
    r = {
        "id": n,
        "kod": "STK-%06d" % n,
        "ad": " ".join(random.choice(words) for _ in range(4)),
        "fiyat": round(random.uniform(0, 10000), 2),
        "miktar": random.randint(-50, 5000),
        "aktif": n % 3 != 0,
        "not": None if n % 5 else "satır \"%d\"\nikinci\\satır" % n,
        "etiketler": [random.choice(words) for _ in range(3)],
        "adres": {"il": "İstanbul", "ilce": "Kadıköy", "posta": "34%03d" % (n % 1000)},
    }
    records.append(r)
    total += len(json.dumps(r, ensure_ascii=False, separators=(",", ":")).encode("utf-8")) + 1
    n += 1
with open(path, "w", encoding="utf-8") as f:
    json.dump({"kayitlar": records, "adet": n}, f, ensure_ascii=False, separators=(",", ":"))
)PY";

const char* const PeerScript = R"PY(
import json, statistics, sys, time
path, rounds = sys.argv[1], int(sys.argv[2])
text = open(path, encoding="utf-8").read()
parse, write, load = [], [], []
for _ in range(rounds):
    start = time.perf_counter()
    doc = json.loads(text)
    parse.append(time.perf_counter() - start)
    start = time.perf_counter()
    out = json.dumps(doc, ensure_ascii=False, separators=(",", ":"))
    write.append(time.perf_counter() - start)
    start = time.perf_counter()
    with open(path, encoding="utf-8") as f:
        json.load(f)
    load.append(time.perf_counter() - start)
same = out == text
print(json.dumps({name: {"min": min(v), "median": statistics.median(v)}
                  for name, v in (("parse", parse), ("write", write), ("load", load))} | {"same": same}))
)PY";

QByteArray RunPython(const char* Script, const QStringList& Arguments) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(Script)} + Arguments);
    if (!python.waitForFinished(900000) || python.exitCode() != 0)
        Fail(QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError()));
    return python.readAllStandardOutput();
}

void Register(const char* Name, std::function<void()> Body) {
    QzBench::Repeated(benchmark::RegisterBenchmark(Name,
                                                   [Body](benchmark::State& state) {
                                                       for (auto _ : state)
                                                           Body();
                                                   }),
                      10);
}

} // namespace

// --ours-only: without the peer, for profiling. --size=<bytes>: another document size. Other arguments go
// to Google Benchmark.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool oursOnly = false;
    qint64 size = 20 * 1000 * 1000;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--ours-only")
            oursOnly = true;
        else if (arg.startsWith("--size="))
            size = arg.mid(7).toLongLong();
    }
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    const QString path = dir.filePath(QStringLiteral("document.json"));
    RunPython(MakeDocument, {path, QString::number(size)});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    const QString text = QString::fromUtf8(file.readAll());

    TJSON parsed;
    parsed.SetCode(text);
    const bool same = parsed.getJSON() == text;
    std::printf("document: %.1f MB, %d records; written back unchanged: %s\n", double(file.size()) / 1e6,
                parsed.Item(QStringLiteral("adet"))->getInt(0), same ? "yes" : "NO");

    Register("TJSON_Parse", [&text] {
        TJSON json;
        json.SetCode(text);
        benchmark::DoNotOptimize(json.Count());
    });
    Register("TJSON_Write", [&parsed] { benchmark::DoNotOptimize(parsed.getJSON()); });
    Register("TJSON_LoadFromFile", [&path] {
        TJSON json;
        json.LoadFromFile(path, true);
        benchmark::DoNotOptimize(json.Count());
    });
    TCaptureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (oursOnly)
        return same ? 0 : 1;

    const QJsonObject peer =
        QJsonDocument::fromJson(RunPython(PeerScript, {path, QString::number(PeerRounds)})).object();
    std::printf("\n%.1f MB document, Python's json %d rounds (its output equals the file: %s)\n",
                double(file.size()) / 1e6, PeerRounds,
                peer.value(QStringLiteral("same")).toBool() ? "yes" : "no");
    const struct {
        const char *ours, *theirs, *label;
    } pairs[] = {{"TJSON_Parse", "parse", "parse  (SetCode / json.loads)"},
                 {"TJSON_Write", "write", "write  (getJSON / json.dumps)"},
                 {"TJSON_LoadFromFile", "load", "file   (LoadFromFile / json.load)"}};
    for (const auto& p : pairs) {
        const auto& ours = reporter.Results[p.ours];
        const QJsonObject theirs = peer.value(QLatin1String(p.theirs)).toObject();
        const double oursMin = ours.count("min") ? ours.at("min") : 0;
        const double oursMedian = ours.count("median") ? ours.at("median") : 0;
        const double peerMin = theirs.value(QStringLiteral("min")).toDouble() * 1e3;
        const double peerMedian = theirs.value(QStringLiteral("median")).toDouble() * 1e3;
        if (oursMin <= 0 || oursMedian <= 0)
            Fail(QStringLiteral("no figures for ") + QLatin1String(p.ours));
        std::printf(
            "%s: TJSON min %.1f ms, median %.1f ms; Python min %.1f ms, median %.1f ms; ratio min %.2f, "
            "median %.2f (goal: at least 1.5)\n",
            p.label, oursMin, oursMedian, peerMin, peerMedian, peerMin / oursMin, peerMedian / oursMedian);
    }
    return same ? 0 : 1;
}
