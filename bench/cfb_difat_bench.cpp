// Reads a workbook of 72,000 cells whose compound-file header gives 0 as the start of the extra
// sector-table chain (as some writers leave it when there is no such chain) against the same file
// with the end-of-chain mark there; prints the best and median time of each and their ratio. A file
// given on the command line is read in both forms instead of the sample; two files are read as they
// are, the second taken for the one with start 0.
#include "bench_support.h"
#include "workbook/file/xls_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Rows = 6000;
constexpr int Columns = 12;
constexpr int Rounds = 15;

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "cfb_difat_bench: %s\n", what);
    std::exit(1);
}

void WriteSample(const QString& path) {
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column) {
            if (column % 3 == 0)
                cells.GetCell(row, column)->SetValue(QStringLiteral("Satır %1 / %2").arg(row).arg(column));
            else
                cells.GetCell(row, column)->SetValue(row * 1.5 + column);
        }
    file.SaveAs(path);
}

// The file with its header's extra sector-table start set to Start.
void CopyWithDifatStart(const QString& from, const QString& to, uint32_t Start) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        Fail("sample not there");
    QByteArray bytes = in.readAll();
    qToLittleEndian(Start, bytes.data() + 0x44);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        Fail("copy not written");
}

int CellCount(const QString& path) {
    TXLSFile file;
    file.OpenFile(path);
    int cells = 0;
    for (int s = 0; s < file.Workbook().Sheets().Count(); ++s)
        cells += file.Workbook().Sheets()[s].Cells().Count();
    return cells;
}

void Read(const QString& path, int Cells) {
    if (CellCount(path) != Cells)
        Fail("cells missing");
}

struct TTimes {
    std::vector<double> Seconds;
    double Best() const { return *std::min_element(Seconds.begin(), Seconds.end()); }
    double Median() const {
        std::vector<double> sorted = Seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"CompoundFileDifatStart"});
    // --read FILE: one read in a fresh process, for timing from outside.
    if (argc == 3 && QByteArray(argv[1]) == "--read") {
        std::printf("%d cells\n", CellCount(QString::fromLocal8Bit(argv[2])));
        return 0;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail("no temporary folder");
    QString sample = dir.filePath("sample.xls");
    if (argc > 1)
        sample = QString::fromLocal8Bit(argv[1]);
    else
        WriteSample(sample);
    QString proper = dir.filePath("proper.xls"), zero = dir.filePath("zero.xls");
    CopyWithDifatStart(sample, proper, 0xFFFFFFFE);
    CopyWithDifatStart(sample, zero, 0);
    if (argc > 2) {
        proper = sample;
        zero = QString::fromLocal8Bit(argv[2]);
    }
    const int cells = CellCount(proper);

    // Rounds alternate so that a busy machine weighs on both alike.
    TTimes properTimes, zeroTimes;
    for (int i = 0; i < Rounds; ++i) {
        properTimes.Seconds.push_back(Seconds([&] { Read(proper, cells); }));
        zeroTimes.Seconds.push_back(Seconds([&] { Read(zero, cells); }));
    }
    std::printf("%d cells, end-of-chain start: best %.4f s, median %.4f s\n", cells, properTimes.Best(),
                properTimes.Median());
    std::printf("%d cells, start 0:            best %.4f s, median %.4f s\n", cells, zeroTimes.Best(),
                zeroTimes.Median());
    std::printf("ratio of medians: %.2f (goal: at most 1.2)\n", zeroTimes.Median() / properTimes.Median());
    return 0;
}
