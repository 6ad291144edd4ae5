// TJSON against Python's json module and nlohmann::json on a 20 MB document of the suite's kind (numbers,
// Turkish texts, nested objects and arrays, some escapes), every side in the same run.
//
// Fresh: each round starts a new process per side that loads the file, touches every key and value, and
// writes the document to a file: a single load as a program does it, timed from inside the process (start-
// up does not count), with its page faults and peak memory. TJSON is also run under Debian's mimalloc and
// jemalloc when they are installed, under glibc tuned to keep freed memory and with glibc's heap in huge
// pages, for the allocator choice.
// With QZ_BENCH_BASELINE_DIR set, the same program of another build is one more fresh side ("baseline
// TJSON", its ratio to this build's TJSON printed as a peer's); its warm loops run on their own
// (--ours-only). Warm: the same steps repeated in one process (Google Benchmark for the C++ sides, Python
// timing itself). A filter (--benchmark_filter=<regex>) picks among the warm loops (TJSON_Parse, TJSON_Touch,
// TJSON_Write, TJSON_LoadFromFile and their nlohmann_ twins) and the fresh rounds (Fresh); one that picks
// none stops at once. Every time is taken as wall time and as the process's processor time (user and system,
// so page faults count), as a shared machine stretches wall times. Ratios are theirs / ours; goals against
// Python: fresh load and load+write at least 2, peak memory at most Python's, warm at least 3.
#include "bench_support.h"
#include "foundation/core/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using QzBench::Fail;

constexpr int PeerRounds = 10;
constexpr int FreshRounds = 7;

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

// Python's side of both parts. Touching walks every key and value as the C++ sides do.
const char* const PeerScript = R"PY(
import json, resource, statistics, sys, time
def touch(v):
    if isinstance(v, dict):
        return sum(len(k) + touch(x) for k, x in v.items())
    if isinstance(v, list):
        return sum(touch(x) for x in v)
    if isinstance(v, str):
        return len(v)
    return 1 if v is None else float(v)
def timed(figures, name, step):
    wall, cpu = time.perf_counter(), time.process_time()
    result = step()
    figures[name].append(time.perf_counter() - wall)
    figures[name + "_cpu"].append(time.process_time() - cpu)
    return result
def usage():
    with open("/proc/self/status") as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    return peak, resource.getrusage(resource.RUSAGE_SELF).ru_minflt
def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)
def dump(doc, out):
    with open(out, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, separators=(",", ":"))
mode, path = sys.argv[1], sys.argv[2]
figures = {k: [] for s in ("parse", "touch", "write", "load") for k in (s, s + "_cpu")}
if mode == "fresh":
    out = sys.argv[3]
    faults = usage()[1]
    doc = timed(figures, "load", lambda: load(path))
    timed(figures, "touch", lambda: touch(doc))
    peak_load, faults_load = usage()
    timed(figures, "write", lambda: dump(doc, out))
    peak, faults_end = usage()
    result = {k: v[0] for k, v in figures.items() if v}
    result.update(peak_load=peak_load, peak=peak, faults_load=faults_load - faults, faults=faults_end - faults)
    print(json.dumps(result))
else:
    rounds, steps = int(sys.argv[3]), sys.argv[4].split(",")
    text = open(path, encoding="utf-8").read()
    doc = json.loads(text) if "parse" not in steps else None
    out = None
    for _ in range(rounds):
        if "parse" in steps:
            doc = timed(figures, "parse", lambda: json.loads(text))
        if "touch" in steps:
            timed(figures, "touch", lambda: touch(doc))
        if "write" in steps:
            out = timed(figures, "write", lambda: json.dumps(doc, ensure_ascii=False, separators=(",", ":")))
        if "load" in steps:
            timed(figures, "load", lambda: load(path))
    result = {k: {"min": min(v) * 1e3, "median": statistics.median(v) * 1e3} for k, v in figures.items() if v}
    if out is not None:
        result["same"] = out == text
    print(json.dumps(result))
)PY";

QByteArray RunPython(const QStringList& Arguments) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), Arguments);
    if (!python.waitForFinished(900000) || python.exitCode() != 0)
        Fail(QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError()));
    return python.readAllStandardOutput();
}

// ---- touching every key and value

double Touch(TJSON& Node) {
    double sum = Node.Name().size();
    switch (Node.getType(dtUnset)) {
    case dtObject:
    case dtArray:
        for (int i = 0; i < Node.Count(); ++i)
            sum += Touch(*Node.Value(i));
        break;
    default:
        switch (Node.getValType()) {
        case vtText:
            sum += Node.getStr(QString()).size();
            break;
        case vtNumber:
            sum += Node.getNum(0);
            break;
        case vtBoolean:
            sum += Node.getBool(false);
            break;
        case vtNull:
            sum += Node.isNull();
            break;
        }
    }
    return sum;
}

double Touch(const nlohmann::json& Node) {
    double sum = 0;
    switch (Node.type()) {
    case nlohmann::json::value_t::object:
        for (const auto& [key, value] : Node.items())
            sum += double(key.size()) + Touch(value);
        break;
    case nlohmann::json::value_t::array:
        for (const auto& value : Node)
            sum += Touch(value);
        break;
    case nlohmann::json::value_t::string:
        sum += double(Node.get_ref<const std::string&>().size());
        break;
    case nlohmann::json::value_t::boolean:
        sum += Node.get<bool>();
        break;
    case nlohmann::json::value_t::null:
        sum += 1;
        break;
    default:
        sum += Node.get<double>();
    }
    return sum;
}

std::string ReadFile(const QString& Path) {
    std::ifstream in(Path.toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void WriteFile(const QString& Path, const std::string& Bytes) {
    std::ofstream(Path.toStdString(), std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
}

// ---- one fresh process

// The process's peak memory (VmHWM: unlike ru_maxrss it starts afresh with the program, not with the
// parent's size at the fork) and its page faults so far.
struct TUsage {
    long PeakKiB = 0;
    long Faults = 0;
};

TUsage Usage() {
    TUsage result;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                result.PeakKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.Faults = usage.ru_minflt;
    return result;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Times one step into Figures as Python's side does: wall and processor seconds.
template <typename F> auto Timed(QJsonObject& Figures, const char* Name, F Step) {
    QElapsedTimer wall;
    const double cpu = CpuSeconds();
    wall.start();
    auto result = Step();
    Figures[QLatin1String(Name)] = double(wall.nsecsElapsed()) / 1e9;
    Figures[QLatin1String(Name) + QLatin1String("_cpu")] = CpuSeconds() - cpu;
    return result;
}

// Loads, touches and writes once, printing the figures as Python's side does.
template <typename TDoc>
int RunSide(const std::function<TDoc()>& Load, const std::function<void(const TDoc&)>& Write) {
    QJsonObject figures;
    const long faults = Usage().Faults;
    const TDoc doc = Timed(figures, "load", Load);
    const double sum = Timed(figures, "touch", [&] { return Touch(*doc); });
    const TUsage loaded = Usage();
    Timed(figures, "write", [&] {
        Write(doc);
        return 0;
    });
    const TUsage end = Usage();
    figures[QStringLiteral("peak_load")] = double(loaded.PeakKiB);
    figures[QStringLiteral("peak")] = double(end.PeakKiB);
    figures[QStringLiteral("faults_load")] = double(loaded.Faults - faults);
    figures[QStringLiteral("faults")] = double(end.Faults - faults);
    figures[QStringLiteral("sum")] = sum;
    std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    return 0;
}

int RunChild(const QString& Side, const QString& Path, const QString& Out) {
    if (Side == QLatin1String("tjson"))
        return RunSide<std::shared_ptr<TJSON>>(
            [&] {
                auto json = std::make_shared<TJSON>();
                json->LoadFromFile(Path, true);
                return json;
            },
            [&](const std::shared_ptr<TJSON>& Json) { Json->SaveToFile(Out); });
    return RunSide<std::shared_ptr<nlohmann::json>>(
        [&] { return std::make_shared<nlohmann::json>(nlohmann::json::parse(ReadFile(Path))); },
        [&](const std::shared_ptr<nlohmann::json>& Json) { WriteFile(Out, Json->dump()); });
}

// ---- the fresh rounds

// One side of the fresh rounds: how to start it, and its figures per round.
struct TFreshSide {
    QString Label;
    QString Program;
    QStringList Arguments;
    QStringList Environment;
    std::vector<QJsonObject> Rounds;
};

QJsonObject RunFresh(const TFreshSide& Side) {
    QProcess child;
    if (!Side.Environment.isEmpty())
        child.setEnvironment(QProcess::systemEnvironment() + Side.Environment);
    child.start(Side.Program, Side.Arguments);
    if (!child.waitForFinished(900000) || child.exitCode() != 0)
        Fail(Side.Label + QStringLiteral(" failed: ") + QString::fromUtf8(child.readAllStandardError()));
    return QJsonDocument::fromJson(child.readAllStandardOutput()).object();
}

struct TStat {
    double Min = 0, Median = 0;
};

// Min and median over the rounds of a figure, in ms for times: the sum of the named fields.
TStat StatOf(const std::vector<QJsonObject>& Rounds, std::initializer_list<const char*> Fields,
             double Scale = 1e3) {
    std::vector<double> values;
    for (const QJsonObject& round : Rounds) {
        double value = 0;
        for (const char* field : Fields)
            value += round.value(QLatin1String(field)).toDouble() * Scale;
        values.push_back(value);
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}

// The figures of the fresh rounds: a time as the sum of steps, wall or processor.
struct TFigure {
    const char* Label;
    std::initializer_list<const char*> Wall, Cpu;
    const char* Goal;
};

const TFigure FreshFigures[] = {
    {"load", {"load"}, {"load_cpu"}, " (goal: at least 2)"},
    {"load+touch", {"load", "touch"}, {"load_cpu", "touch_cpu"}, ""},
    {"write", {"write"}, {"write_cpu"}, ""},
    {"load+write", {"load", "write"}, {"load_cpu", "write_cpu"}, " (goal: at least 2)"},
};

void ReportFresh(const std::vector<TFreshSide>& Sides) {
    std::printf(
        "\nFresh process, %d rounds: ms min / median, wall and processor; peak memory MB and page faults "
        "(median) after load+touch and at the end\n",
        FreshRounds);
    for (const TFreshSide& side : Sides) {
        std::printf("%-22s", qPrintable(side.Label));
        for (const TFigure& figure : FreshFigures) {
            const TStat wall = StatOf(side.Rounds, figure.Wall), cpu = StatOf(side.Rounds, figure.Cpu);
            std::printf("  %s %.0f/%.0f cpu %.0f/%.0f", figure.Label, wall.Min, wall.Median, cpu.Min,
                        cpu.Median);
        }
        std::printf(
            "  peak %.0f/%.0f MB  faults %.0f/%.0f\n", StatOf(side.Rounds, {"peak_load"}, 1).Median / 1024,
            StatOf(side.Rounds, {"peak"}, 1).Median / 1024, StatOf(side.Rounds, {"faults_load"}, 1).Median,
            StatOf(side.Rounds, {"faults"}, 1).Median);
    }
    const TFreshSide& ours = Sides[1];
    for (const TFreshSide& theirs : Sides) {
        if (theirs.Label.startsWith(QLatin1String("TJSON")))
            continue;
        const bool python = &theirs == &Sides.front();
        std::printf("%s / TJSON, min and median:\n", qPrintable(theirs.Label));
        for (const TFigure& figure : FreshFigures) {
            const TStat tw = StatOf(theirs.Rounds, figure.Wall), ow = StatOf(ours.Rounds, figure.Wall);
            const TStat tc = StatOf(theirs.Rounds, figure.Cpu), oc = StatOf(ours.Rounds, figure.Cpu);
            std::printf("  %-11s wall %.2f / %.2f, processor %.2f / %.2f%s\n", figure.Label, tw.Min / ow.Min,
                        tw.Median / ow.Median, tc.Min / oc.Min, tc.Median / oc.Median,
                        python ? figure.Goal : "");
        }
        const TStat tp = StatOf(theirs.Rounds, {"peak"}, 1), op = StatOf(ours.Rounds, {"peak"}, 1);
        std::printf("  %-11s %.2f / %.2f%s\n", "peak memory", tp.Min / op.Min, tp.Median / op.Median,
                    python ? " (goal: at least 1)" : "");
    }
}

// ---- warm loops

// Keeps the min and median of each benchmark in ms, wall and processor.
class TReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& run : Runs)
            if (run.run_type == Run::RT_Aggregate) {
                const double scale = benchmark::GetTimeUnitMultiplier(run.time_unit) /
                                     benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond);
                auto& figures = Results[run.run_name.function_name];
                figures[run.aggregate_name] = run.GetAdjustedRealTime() * scale;
                figures[run.aggregate_name + "_cpu"] = run.GetAdjustedCPUTime() * scale;
            }
        ConsoleReporter::ReportRuns(Runs);
    }

    std::map<std::string, std::map<std::string, double>> Results;
};

void Register(const char* Name, std::function<void()> Body) {
    QzBench::Repeated(benchmark::RegisterBenchmark(Name,
                                                   [Body](benchmark::State& state) {
                                                       for (auto _ : state)
                                                           Body();
                                                   }),
                      10);
}

struct TWarmRow {
    const char *label, *ours, *nlohmann, *python;
};
const TWarmRow WarmRows[] = {
    {"parse (SetCode / parse / loads)", "TJSON_Parse", "nlohmann_Parse", "parse"},
    {"touch every value", "TJSON_Touch", "nlohmann_Touch", "touch"},
    {"write (getJSON / dump / dumps)", "TJSON_Write", "nlohmann_Write", "write"},
    {"file (LoadFromFile / parse / load)", "TJSON_LoadFromFile", "nlohmann_Load", "load"}};

// Python's steps of the warm rows whose loops ran, as its script takes them; empty when none did.
QString PythonSteps(const TReporter& Reporter) {
    QStringList steps;
    for (const TWarmRow& row : WarmRows)
        if (Reporter.Results.contains(row.ours) && Reporter.Results.contains(row.nlohmann))
            steps << QLatin1String(row.python);
    return steps.join(u',');
}

void ReportWarm(const TReporter& Reporter, const QJsonObject& Python) {
    std::printf("\nWarm loops (Python %d rounds): ms min / median, wall and processor\n", PeerRounds);
    for (const TWarmRow& row : WarmRows) {
        // A filter given on the command line may have left the loops of a row out.
        if (!Reporter.Results.contains(row.ours) || !Reporter.Results.contains(row.nlohmann))
            continue;
        const auto& ours = Reporter.Results.at(row.ours);
        const auto& theirs = Reporter.Results.at(row.nlohmann);
        const auto py = [&](const char* Kind, const char* Stat) {
            return Python.value(QLatin1String(row.python) + QLatin1String(Kind))
                .toObject()
                .value(QLatin1String(Stat))
                .toDouble();
        };
        std::printf("%s\n", row.label);
        for (const char* kind : {"", "_cpu"}) {
            const std::string min = std::string("min") + kind, median = std::string("median") + kind;
            std::printf(
                "  %-9s TJSON %.0f/%.0f  nlohmann %.0f/%.0f  Python %.0f/%.0f  Python/TJSON %.2f / %.2f "
                "(goal: at least 3)  nlohmann/TJSON %.2f / %.2f\n",
                *kind ? "processor" : "wall", ours.at(min), ours.at(median), theirs.at(min),
                theirs.at(median), py(kind, "min"), py(kind, "median"), py(kind, "min") / ours.at(min),
                py(kind, "median") / ours.at(median), theirs.at(min) / ours.at(min),
                theirs.at(median) / ours.at(median));
        }
    }
}

// The installed general allocators to try TJSON under.
QStringList Allocators() {
    QStringList found;
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/libmimalloc.so.2", "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2"})
        if (QFile::exists(QLatin1String(lib)))
            found << QLatin1String(lib);
    return found;
}

} // namespace

// --child=<tjson|nlohmann> <file> <out>: one fresh round of that side. --ours-only: TJSON's warm loops only,
// for profiling. --size=<bytes>: another document size. Other arguments go to Google Benchmark.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool oursOnly = false;
    qint64 size = 20 * 1000 * 1000;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--child=") && i + 2 < argc)
            return RunChild(QString::fromUtf8(arg.mid(8)), QString::fromLocal8Bit(argv[i + 1]),
                            QString::fromLocal8Bit(argv[i + 2]));
        if (arg == "--ours-only")
            oursOnly = true;
        else if (arg.startsWith("--size="))
            size = arg.mid(7).toLongLong();
    }
    benchmark::Initialize(&argc, argv);
    const std::vector<std::string> loops = {"TJSON_Parse",        "TJSON_Touch",    "TJSON_Write",
                                            "TJSON_LoadFromFile", "nlohmann_Parse", "nlohmann_Touch",
                                            "nlohmann_Write",     "nlohmann_Load"};
    std::vector<std::string> names = loops;
    names.push_back("Fresh");
    QzBench::StopUnlessPicked(names);

    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    const QString path = dir.filePath(QStringLiteral("document.json"));
    const QString out = dir.filePath(QStringLiteral("written.json"));
    RunPython({QStringLiteral("-c"), QString::fromUtf8(MakeDocument), path, QString::number(size)});
    std::printf("document: %.1f MB\n", double(QFileInfo(path).size()) / 1e6);

    // The fresh rounds first, while this process is small; the sides take turns in each round.
    if (!oursOnly && QzBench::Picked("Fresh")) {
        const QString self = QCoreApplication::applicationFilePath();
        const QStringList tjson = {QStringLiteral("--child=tjson"), path, out};
        std::vector<TFreshSide> sides = {
            {QStringLiteral("Python json"),
             QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(PeerScript), QStringLiteral("fresh"), path, out},
             {},
             {}},
            {QStringLiteral("TJSON"), self, tjson, {}, {}},
            {QStringLiteral("nlohmann::json"), self, {QStringLiteral("--child=nlohmann"), path, out}, {}, {}},
            {QStringLiteral("TJSON, glibc keeping"),
             self,
             tjson,
             {QStringLiteral("GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:"
                             "glibc.malloc.mmap_threshold=1073741824:glibc.malloc.top_pad=67108864")},
             {}},
            {QStringLiteral("TJSON, glibc huge pages"),
             self,
             tjson,
             {QStringLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=1")},
             {}},
        };
        const QString baseline = QzBench::BaselineProgram();
        if (!baseline.isEmpty())
            sides.insert(sides.begin() + 2, {QStringLiteral("baseline TJSON"), baseline, tjson, {}, {}});
        for (const QString& lib : Allocators())
            sides.push_back(
                {QStringLiteral("TJSON, ") + QFileInfo(lib).fileName().section(QLatin1Char('.'), 0, 0),
                 self,
                 tjson,
                 {QStringLiteral("LD_PRELOAD=") + lib},
                 {}});
        for (int round = 0; round < FreshRounds; ++round)
            for (size_t i = 0; i < sides.size(); ++i) {
                TFreshSide& side = sides[QzBench::TurnOf(round, i, sides.size())];
                side.Rounds.push_back(RunFresh(side));
            }
        ReportFresh(sides);
    }
    if (!QzBench::AnyPicked(loops))
        return 0;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    const std::string stdText(bytes.constData(), size_t(bytes.size()));
    TJSON parsed;
    parsed.SetCode(text);
    const bool same = parsed.getJSON() == text;
    std::printf("\n%d records; TJSON writes the file back unchanged: %s\n",
                parsed.Item(QStringLiteral("adet"))->getInt(0), same ? "yes" : "NO");

    Register("TJSON_Parse", [&text] {
        TJSON json;
        json.SetCode(text);
        benchmark::DoNotOptimize(json.Count());
    });
    Register("TJSON_Touch", [&parsed] { benchmark::DoNotOptimize(Touch(parsed)); });
    Register("TJSON_Write", [&parsed] { benchmark::DoNotOptimize(parsed.getJSON()); });
    Register("TJSON_LoadFromFile", [&path] {
        TJSON json;
        json.LoadFromFile(path, true);
        benchmark::DoNotOptimize(json.Count());
    });
    nlohmann::json theirs;
    if (!oursOnly) {
        // The parsed twin only for the loops that use it.
        if (QzBench::AnyPicked({"nlohmann_Touch", "nlohmann_Write"}))
            theirs = nlohmann::json::parse(stdText);
        Register("nlohmann_Parse",
                 [&stdText] { benchmark::DoNotOptimize(nlohmann::json::parse(stdText).size()); });
        Register("nlohmann_Touch", [&theirs] { benchmark::DoNotOptimize(Touch(theirs)); });
        Register("nlohmann_Write", [&theirs] { benchmark::DoNotOptimize(theirs.dump()); });
        Register("nlohmann_Load",
                 [&path] { benchmark::DoNotOptimize(nlohmann::json::parse(ReadFile(path)).size()); });
    }
    TReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const QString steps = PythonSteps(reporter);
    if (oursOnly || steps.isEmpty())
        return same ? 0 : 1;

    const QJsonObject python =
        QJsonDocument::fromJson(RunPython({QStringLiteral("-c"), QString::fromUtf8(PeerScript),
                                           QStringLiteral("warm"), path, QString::number(PeerRounds), steps}))
            .object();
    if (python.contains(QStringLiteral("same")))
        std::printf("\nPython's json.dumps gives the file back unchanged: %s\n",
                    python.value(QStringLiteral("same")).toBool() ? "yes" : "no");
    ReportWarm(reporter, python);
    return same ? 0 : 1;
}
