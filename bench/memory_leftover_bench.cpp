// What a process keeps of its memory after a large piece of work is over, as a user of the library meets
// it: resident memory after reading a 1,000,000-cell workbook and closing it, after reading a 5.9 MB SOAP
// reply (10,000 registered-user aliases from the spyne peer) and freeing it, and after loading a 20 MB JSON
// document and freeing it, each against the resident memory of the same process just before. Every piece
// runs in a fresh process of its own (this program as a child), several times; min and median are printed.
// The environment reaches the children: QZ_LARGE_PAGES=0 or QZ_MEMORY_KEEP_KB change what is kept.
// Usage: bench_memory_leftover_bench [rounds, default 5] [folder to keep the inputs in]
//        bench_memory_leftover_bench --child=workbook|soap|json <input>   one piece, as the children run it

#include "bench_support.h"
#include "foundation/core/json.h"
#include "leftover/leftover_soap.h"
#include "workbook/file/xls_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using QzBench::Fail;

constexpr int Rows = 100000; // of ten columns
constexpr int RowsPerSheet = 65536;

long StatusKB(const char* AField) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(AField))
            return line.mid(qsizetype(qstrlen(AField))).trimmed().split(' ').first().toLong();
    return 0;
}

void WriteWorkbook(const QString& APath) {
    TXLSFile file;
    TWorkbook& book = file.Workbook();
    for (int s = 1; s < (Rows + RowsPerSheet - 1) / RowsPerSheet; ++s)
        book.Sheets().Add(QStringLiteral("Veri%1").arg(s + 1));
    for (int row = 0; row < Rows; ++row) {
        TCells& cells = book.Sheets()[row / RowsPerSheet].Cells();
        const int at = row % RowsPerSheet;
        for (int column = 0; column < 10; ++column)
            if (column % 3 == 2)
                cells.GetCell(at, column)->SetValue(QStringLiteral("Müşteri %1").arg(row * 10 + column));
            else
                cells.GetCell(at, column)->SetValue(row * 1.5 + column);
    }
    file.SaveAs(APath);
}

const char* const MakeJson = R"PY(
import json, sys
path, size = sys.argv[1], int(sys.argv[2])
words = ["Ürün", "açıklama", "İstanbul", "Kadıköy", "şube", "Güneş", "çay", "stok"]
records, total, n = [], 0, 0
while total < size:
    r = {"id": n, "kod": "STK-%06d" % n, "ad": " ".join(words[(n + i) % 8] for i in range(4)),
         "fiyat": n * 1.25, "aktif": n % 3 != 0, "not": None if n % 5 else "satır \"%d\"\nikinci" % n,
         "etiketler": [words[n % 8], words[(n + 3) % 8]], "adres": {"il": "İstanbul", "posta": "34%03d" % (n % 1000)}}
    records.append(r)
    total += len(json.dumps(r, ensure_ascii=False).encode("utf-8")) + 1
    n += 1
with open(path, "w", encoding="utf-8") as f:
    json.dump({"kayitlar": records, "adet": n}, f, ensure_ascii=False)
)PY";

// The child: one piece of work between two looks at the resident memory; prints the resident memory at the
// start, its peak and at the end, and the anonymous part of it at the start and the end (what the process
// holds itself, without the pages of its program and libraries that the first use brought in), in KB.
int RunChild(const QString& AKind, const QString& APath) {
    std::function<long()> call; // the port and the reply's bytes are there before the start
    if (AKind == QLatin1String("soap"))
        call = Leftover::PrepareAliasesCall(APath);
    const long start = StatusKB("VmRSS:");
    const long startAnon = StatusKB("RssAnon:");
    long items = 0;
    if (AKind == QLatin1String("workbook")) {
        TXLSFile file;
        file.OpenFile(APath);
        file.Workbook().Sheets()[0].Cells().ForEachItem([&](const TCell*) { ++items; });
    } else if (AKind == QLatin1String("soap")) {
        items = call();
    } else {
        TJSON json;
        json.LoadFromFile(APath, true);
        items = json.Count();
    }
    const long peak = StatusKB("VmHWM:");
    const long end = StatusKB("VmRSS:");
    const long endAnon = StatusKB("RssAnon:");
    std::printf("%ld %ld %ld %ld %ld %ld\n", start, peak, end, startAnon, endAnon, items);
    return items > 0 ? 0 : 1;
}

struct TFigures {
    std::vector<double> LeftMB, PeakMB, LeftAnonMB;
};

void Run(const QString& AKind, const QString& APath, TFigures& AFigures) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child=") + AKind, APath});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        Fail(AKind + QStringLiteral(": the child failed"));
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 6)
        Fail(AKind + QStringLiteral(": no figures"));
    AFigures.LeftMB.push_back((figures[2].toDouble() - figures[0].toDouble()) / 1024);
    AFigures.PeakMB.push_back((figures[1].toDouble() - figures[0].toDouble()) / 1024);
    AFigures.LeftAnonMB.push_back((figures[4].toDouble() - figures[3].toDouble()) / 1024);
}

double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"MemoryLeftover"});
    if (argc == 3 && QByteArray(argv[1]).startsWith("--child="))
        return RunChild(QString::fromUtf8(argv[1] + 8), QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/leftover-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/leftover-XXXXXX"));
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    dir.setAutoRemove(argc <= 2);

    const QString workbook = dir.filePath(QStringLiteral("cells.xls"));
    WriteWorkbook(workbook);
    const QString json = dir.filePath(QStringLiteral("document.json"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(MakeJson), json, QStringLiteral("20000000")});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        Fail(QStringLiteral("python3 made no JSON document"));

    // One real call to the peer gives the reply the children read.
    const std::string body = Leftover::FetchAliasesReply();
    const QString reply = dir.filePath(QStringLiteral("reply.xml"));
    QFile file(reply);
    if (!file.open(QIODevice::WriteOnly) || file.write(body.data(), qint64(body.size())) < 0)
        Fail(QStringLiteral("cannot write the reply"));
    file.close();

    std::printf(
        "workbook %d cells %.1f MB, SOAP reply %.1f MB, JSON %.1f MB; %d rounds, fresh process each\n",
        Rows * 10, double(QFile(workbook).size()) / 1e6, double(body.size()) / 1e6,
        double(QFile(json).size()) / 1e6, rounds);
    std::printf("%-10s %22s %22s %22s\n", "", "left MB min/median", "anon left MB", "peak MB min/median");
    const std::pair<const char*, QString> pieces[] = {
        {"workbook", workbook}, {"soap", reply}, {"json", json}};
    for (const auto& [kind, path] : pieces) {
        TFigures figures;
        for (int r = 0; r < rounds; ++r)
            Run(QString::fromLatin1(kind), path, figures);
        std::printf("%-10s %10.1f / %-10.1f %10.1f / %-10.1f %10.1f / %-10.1f\n", kind,
                    QzBench::Min(figures.LeftMB), Median(figures.LeftMB), QzBench::Min(figures.LeftAnonMB),
                    Median(figures.LeftAnonMB), QzBench::Min(figures.PeakMB), Median(figures.PeakMB));
    }
    return 0;
}
