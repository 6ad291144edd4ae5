// Writes a workbook of 100,000 cells (numbers, strings, dates, a few formats) with TXLSFile and reads it
// back, against python3-xlwt writing and python3-xlrd reading the same data in the same run; prints
// both times and the ratios (theirs / ours). Python times itself, so its start-up does not count.
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int Rows = 10000;
constexpr int Columns = 10;
constexpr int Rounds = 5;

// The same data as Cell() below; each column is one kind of value and format.
const char* const PeerScript = R"PY(
import sys, time, xlwt, xlrd

ROWS, COLS, ROUNDS = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
path = sys.argv[1]

def build():
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Data")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    date = xlwt.easyxf(num_format_str="dd.mm.yyyy")
    percent = xlwt.easyxf(num_format_str="0.00%")
    bold = xlwt.easyxf("font: bold on")
    for r in range(ROWS):
        w = sheet.row(r).write
        w(0, r)
        w(1, r * 1.5 + 0.25)
        w(2, r * 3.14159, money)
        w(3, "Item %d" % (r % 1000))
        w(4, "Name %d" % r)
        w(5, xlrd.xldate.xldate_from_date_tuple((2000 + r % 20, 1 + r % 12, 1 + r % 28), 0), date)
        w(6, (r % 100) / 100.0, percent)
        w(7, "Größe %d" % (r % 50))
        w(8, -r * 0.001)
        w(9, "Total", bold)
    book.save(path)

def read():
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    n = 0
    for r in range(sheet.nrows):
        for v in sheet.row_values(r):
            n += 1
    assert n == ROWS * COLS, n

write_best = read_best = 1e30
for _ in range(ROUNDS):
    t = time.perf_counter(); build(); write_best = min(write_best, time.perf_counter() - t)
    t = time.perf_counter(); read(); read_best = min(read_best, time.perf_counter() - t)
print(write_best, read_best)
)PY";

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "xls_bench: %s\n", qPrintable(what));
    std::exit(1);
}

// Days since 1899-12-30 of a calendar date, as the peer's date tuple gives it.
double DateSerial(int Year, int Month, int Day) {
    return double(QDate(1899, 12, 30).daysTo(QDate(Year, Month, Day)));
}

struct TFormats {
    int Money, Date, Percent;
};

void FillRow(TCells& Cells, int Row, const TFormats& Formats) {
    Cells.GetCell(Row, 0)->SetValue(Row);
    Cells.GetCell(Row, 1)->SetValue(Row * 1.5 + 0.25);
    TCell* money = Cells.GetCell(Row, 2);
    money->SetValue(Row * 3.14159);
    money->SetFormatStringIndex(Formats.Money);
    Cells.GetCell(Row, 3)->SetValue(QStringLiteral("Item %1").arg(Row % 1000));
    Cells.GetCell(Row, 4)->SetValue(QStringLiteral("Name %1").arg(Row));
    TCell* date = Cells.GetCell(Row, 5);
    date->SetValue(VarFromDate(DateSerial(2000 + Row % 20, 1 + Row % 12, 1 + Row % 28)));
    date->SetFormatStringIndex(Formats.Date);
    TCell* percent = Cells.GetCell(Row, 6);
    percent->SetValue((Row % 100) / 100.0);
    percent->SetFormatStringIndex(Formats.Percent);
    Cells.GetCell(Row, 7)->SetValue(QString::fromUtf8("Größe %1").arg(Row % 50));
    Cells.GetCell(Row, 8)->SetValue(-Row * 0.001);
    TCell* bold = Cells.GetCell(Row, 9);
    bold->SetValue(QStringLiteral("Total"));
    bold->SetFontBold(true);
}

void Write(const QString& Path) {
    TXLSFile file;
    TWorkbook& wb = file.Workbook();
    TSheet& sheet = wb.Sheets()[0];
    sheet.SetName("Data");
    const TFormats formats{wb.FormatStrings().AddFormat("#,##0.00"),
                           wb.FormatStrings().AddFormat("dd.mm.yyyy"), wb.FormatStrings().AddFormat("0.00%")};
    for (int row = 0; row < Rows; ++row)
        FillRow(sheet.Cells(), row, formats);
    file.SaveAs(Path);
}

// Reads the file and checks a few cells of every kind, so that a reader that skips work is caught.
void Read(const QString& Path) {
    TXLSFile file;
    file.OpenFile(Path);
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    if (cells.Count() != Rows * Columns)
        Fail(QStringLiteral("read %1 cells").arg(cells.Count()));
    const int row = Rows - 7;
    const TCell* number = cells.FindCell(row, 1);
    const TCell* text = cells.FindCell(row, 4);
    const TCell* date = cells.FindCell(row, 5);
    const TCell* bold = cells.FindCell(row, 9);
    if (!number || XlsVarToFloat(number->Value()) != row * 1.5 + 0.25 || !text ||
        VarToWide(text->Value()) != QStringLiteral("Name %1").arg(row) || !date ||
        !VarIsDate(date->Value()) ||
        XlsVarToFloat(date->Value()) != DateSerial(2000 + row % 20, 1 + row % 12, 1 + row % 28) || !bold ||
        !bold->FontBold())
        Fail("read back differs");
}

// The peer's best write and read times.
std::pair<double, double> PeerTimes(const QString& Path) {
    QProcess python;
    python.start("/usr/bin/python3", {"-c", PeerScript, Path, QString::number(Rows), QString::number(Columns),
                                      QString::number(Rounds)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        Fail("python3-xlwt/xlrd failed: " + QString::fromUtf8(python.readAllStandardError()));
    const QStringList times = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
    if (times.size() != 2)
        Fail("unexpected peer output");
    return {times[0].toDouble(), times[1].toDouble()};
}

} // namespace

// --ours-only [rounds] [write|read]: without the peer, for profiling; "write" or "read" repeats only that
// half (reading needs one write first).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool oursOnly = argc > 1 && QByteArray(argv[1]) == "--ours-only";
    const int rounds = oursOnly && argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : Rounds;
    const QByteArray only = oursOnly && argc > 3 ? QByteArray(argv[3]) : QByteArray();
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail("no temporary folder");
    const QString path = dir.filePath("bench.xls");

    double write = 1e30, read = 1e30;
    for (int i = 0; i < rounds; ++i) {
        if (only != "read" || i == 0)
            write = std::min(write, Seconds([&] { Write(path); }));
        if (only != "write")
            read = std::min(read, Seconds([&] { Read(path); }));
    }
    if (oursOnly) {
        std::printf("write: %.1f ms", write * 1e3);
        if (only != "write")
            std::printf(", read: %.1f ms", read * 1e3);
        std::printf("\n");
        return 0;
    }
    const auto [peerWrite, peerRead] = PeerTimes(dir.filePath("peer.xls"));

    std::printf("%d cells, best of %d rounds\n", Rows * Columns, Rounds);
    std::printf("write: ours %.1f ms, xlwt %.1f ms, ratio %.1f (goal: at least 20)\n", write * 1e3,
                peerWrite * 1e3, peerWrite / write);
    std::printf("read:  ours %.1f ms, xlrd %.1f ms, ratio %.1f (goal: at least 20)\n", read * 1e3,
                peerRead * 1e3, peerRead / read);
    return 0;
}
