// Writes a workbook of 100,000 cells (or as many as --cells asks; numbers, strings, dates, a few
// formats; rows of ten cells, 50,000 rows to a sheet) with TXLSFile and reads it back, against
// python3-xlwt writing and python3-xlrd reading the same data in the same run; prints both times, the
// ratios (theirs / ours) and the heap a cell takes in the workbook once written and once read. Python
// times itself, so its start-up does not count. Both sides make their texts the cheap way of their
// language: "%" in Python, digits written in place here.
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
#include <malloc.h>

namespace {

constexpr int Columns = 10;
constexpr int Rounds = 5;
constexpr int RowsPerSheet = 50000; // a sheet holds 65,536 rows at most
int Rows = 10000;

int SheetCount() {
    return (Rows + RowsPerSheet - 1) / RowsPerSheet;
}

// The same data as Cell() below; each column is one kind of value and format.
const char* const PeerScript = R"PY(
import sys, time, xlwt, xlrd

ROWS, COLS, ROUNDS, PER_SHEET = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
path = sys.argv[1]

def build():
    book = xlwt.Workbook(encoding="utf-8")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    date = xlwt.easyxf(num_format_str="dd.mm.yyyy")
    percent = xlwt.easyxf(num_format_str="0.00%")
    bold = xlwt.easyxf("font: bold on")
    for r in range(ROWS):
        if r % PER_SHEET == 0:
            sheet = book.add_sheet("Data" if r == 0 else "Data%d" % (r // PER_SHEET + 1))
        w = sheet.row(r % PER_SHEET).write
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
    n = 0
    for sheet in book.sheets():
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

// Prefix followed by N in decimal, made in place.
QString Numbered(QStringView Prefix, int N) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = char('0' + N % 10);
        N /= 10;
    } while (N > 0);
    QString text(Prefix.size() + count, Qt::Uninitialized);
    QChar* out = std::copy(Prefix.begin(), Prefix.end(), text.data());
    while (count > 0)
        *out++ = QLatin1Char(digits[--count]);
    return text;
}

// Row Row of the data, on row Row % RowsPerSheet of its sheet.
void FillRow(TCells& Cells, int Row, const TFormats& Formats) {
    const int at = Row % RowsPerSheet;
    Cells.GetCell(at, 0)->SetValue(Row);
    Cells.GetCell(at, 1)->SetValue(Row * 1.5 + 0.25);
    TCell* money = Cells.GetCell(at, 2);
    money->SetValue(Row * 3.14159);
    money->SetFormatStringIndex(Formats.Money);
    Cells.GetCell(at, 3)->SetValue(Numbered(u"Item ", Row % 1000));
    Cells.GetCell(at, 4)->SetValue(Numbered(u"Name ", Row));
    TCell* date = Cells.GetCell(at, 5);
    date->SetValue(VarFromDate(DateSerial(2000 + Row % 20, 1 + Row % 12, 1 + Row % 28)));
    date->SetFormatStringIndex(Formats.Date);
    TCell* percent = Cells.GetCell(at, 6);
    percent->SetValue((Row % 100) / 100.0);
    percent->SetFormatStringIndex(Formats.Percent);
    Cells.GetCell(at, 7)->SetValue(Numbered(u"Größe ", Row % 50));
    Cells.GetCell(at, 8)->SetValue(-Row * 0.001);
    TCell* bold = Cells.GetCell(at, 9);
    bold->SetValue(QStringLiteral("Total"));
    bold->SetFontBold(true);
}

// The heap in use now, in bytes: the arena's blocks and the blocks the C library maps on their own
// (large ones, such as the list of a sheet's cells).
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap per cell of the workbook as it stands: filled by the program, and read from the file. Measured
// in a round of its own: a look at the heap takes time of its own.
double FilledBytesPerCell = 0, ReadBytesPerCell = 0;

void Write(const QString& Path, bool Measure = false) {
    const size_t before = Measure ? HeapInUse() : 0;
    TXLSFile file;
    TWorkbook& wb = file.Workbook();
    wb.Sheets()[0].SetName("Data");
    for (int s = 2; s <= SheetCount(); ++s)
        wb.Sheets().Add(QStringLiteral("Data%1").arg(s));
    const TFormats formats{wb.FormatStrings().AddFormat("#,##0.00"),
                           wb.FormatStrings().AddFormat("dd.mm.yyyy"), wb.FormatStrings().AddFormat("0.00%")};
    for (int row = 0; row < Rows; ++row)
        FillRow(wb.Sheets()[row / RowsPerSheet].Cells(), row, formats);
    if (Measure)
        FilledBytesPerCell = double(HeapInUse() - before) / (Rows * Columns);
    file.SaveAs(Path);
}

// Reads the file and checks a few cells of every kind, so that a reader that skips work is caught.
void Read(const QString& Path, bool Measure = false) {
    const size_t before = Measure ? HeapInUse() : 0;
    TXLSFile file;
    file.OpenFile(Path);
    if (Measure)
        ReadBytesPerCell = double(HeapInUse() - before) / (Rows * Columns);
    TSheets& sheets = file.Workbook().Sheets();
    int count = 0;
    for (int s = 0; s < sheets.Count(); ++s)
        count += sheets[s].Cells().Count();
    if (sheets.Count() != SheetCount() || count != Rows * Columns)
        Fail(QStringLiteral("read %1 cells").arg(count));
    const int row = Rows - 7;
    TCells& cells = sheets[row / RowsPerSheet].Cells();
    const int at = row % RowsPerSheet;
    const TCell* number = cells.FindCell(at, 1);
    const TCell* text = cells.FindCell(at, 4);
    const TCell* date = cells.FindCell(at, 5);
    const TCell* bold = cells.FindCell(at, 9);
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
                                      QString::number(Rounds), QString::number(RowsPerSheet)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        Fail("python3-xlwt/xlrd failed: " + QString::fromUtf8(python.readAllStandardError()));
    const QStringList times = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
    if (times.size() != 2)
        Fail("unexpected peer output");
    return {times[0].toDouble(), times[1].toDouble()};
}

} // namespace

// [--cells N] [--ours-only [rounds] [write|read]]: --cells sets the size (a multiple of 10 cells);
// --ours-only runs without the peer, for profiling, and "write" or "read" repeats only that half
// (reading needs one write first).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == "--cells") {
        Rows = std::max(1, args[1].toInt() / Columns);
        args = args.mid(2);
    }
    const bool oursOnly = !args.isEmpty() && args[0] == "--ours-only";
    const int rounds = oursOnly && args.size() > 1 ? std::max(1, args[1].toInt()) : Rounds;
    const QString only = oursOnly && args.size() > 2 ? args[2] : QString();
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
    Write(path, true);
    Read(path, true);
    if (oursOnly) {
        std::printf("write: %.1f ms", write * 1e3);
        if (only != "write")
            std::printf(", read: %.1f ms", read * 1e3);
        std::printf("\n");
        return 0;
    }
    const auto [peerWrite, peerRead] = PeerTimes(dir.filePath("peer.xls"));

    std::printf("%d cells, best of %d rounds\n", Rows * Columns, Rounds);
    std::printf("write: ours %.1f ms, xlwt %.1f ms, ratio %.1f (goal: at least 30)\n", write * 1e3,
                peerWrite * 1e3, peerWrite / write);
    std::printf("read:  ours %.1f ms, xlrd %.1f ms, ratio %.1f (goal: at least 30)\n", read * 1e3,
                peerRead * 1e3, peerRead / read);
    std::printf("heap per cell: %.1f bytes filled, %.1f bytes read\n", FilledBytesPerCell, ReadBytesPerCell);
    return 0;
}
