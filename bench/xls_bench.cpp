// The workbook library against the programs a user would pick instead, each side in a fresh process
// and warm, with the peak memory of its process:
//  - reading: the same files of 100,000 and 1,000,000 cells (numbers, Turkish texts, dates, formats),
//    every value used through each library's API: ours (TXLSFile, TCell::Value), FreeXL (C, Debian's
//    libfreexl, bench_xls_freexl_peer) and python3-xlrd;
//  - writing: the same data built and saved by ours and by python3-xlwt.
// Fresh: a new process for each round, timed inside around the work, so that no side's start-up or
// imports count (our reader's check of a few cells read back comes after the clock, as the peers have
// none). Warm: the rounds repeated in one process after a first one. Min and median of the
// rounds, the ratios (theirs / ours), the page faults of the work and each process's peak resident
// memory (and its growth over what it held before the work).
// Then the in-process benchmark of before: write and read 100,000 cells in one process, every value
// used, against xlwt and xlrd doing the same in one Python process, with the heap a cell takes.
//
// With QZ_BENCH_BASELINE_DIR set, the same program of another build is one more side ("baseline").
//
// Last, edits of a book of 100,000 formulas, built in memory and read from its file: deleting and
// renaming sheets, inserting and moving rows, saving.
//
//   bench_xls_bench [--cells N[,N...]] [--rounds R] [--in-process-only | --no-in-process]
//                   [--edits-only | --no-edits]
//                   [--ours-env NAME=VALUE]...  (our side with another allocator or malloc tuning)
//   bench_xls_bench --ours-only [rounds] [write|read]        (profiling, no peers)
//   bench_xls_bench --child read|write PATH CELLS ROUNDS     (one side of a measurement)
#include "bench_support.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int Columns = 10;
constexpr int RowsPerSheet = 50000; // a sheet holds 65,536 rows at most

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "xls_bench: %s\n", qPrintable(what));
    std::exit(1);
}

int SheetCount(int Rows) {
    return (Rows + RowsPerSheet - 1) / RowsPerSheet;
}

// The same data as FillRow below; each column is one kind of value and format.
const char* const PeerScript = R"PY(
import resource, sys, time, xlwt, xlrd

def status_kb(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1

def build(path, rows, per_sheet):
    book = xlwt.Workbook(encoding="utf-8")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    date = xlwt.easyxf(num_format_str="dd.mm.yyyy")
    percent = xlwt.easyxf(num_format_str="0.00%")
    bold = xlwt.easyxf("font: bold on")
    for r in range(rows):
        if r % per_sheet == 0:
            sheet = book.add_sheet("Veri" if r == 0 else "Veri%d" % (r // per_sheet + 1))
        w = sheet.row(r % per_sheet).write
        w(0, r)
        w(1, r * 1.5 + 0.25)
        w(2, r * 3.14159, money)
        w(3, "Ürün %d" % (r % 1000))
        w(4, "Müşteri %d" % r)
        w(5, xlrd.xldate.xldate_from_date_tuple((2000 + r % 20, 1 + r % 12, 1 + r % 28), 0), date)
        w(6, (r % 100) / 100.0, percent)
        w(7, "Şehir İçi Ölçüm %d" % (r % 50))
        w(8, -r * 0.001)
        w(9, "Toplam", bold)
    book.save(path)

def read(path, cells):
    book = xlrd.open_workbook(path)
    n = 0
    check = 0.0
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for v in sheet.row_values(r):
                n += 1
                check += len(v) if isinstance(v, str) else v
    assert n == cells, n
    return check

mode, path, cells, rounds, per_sheet = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
def faults():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_minflt + usage.ru_majflt

before = status_kb("VmRSS")
for _ in range(rounds):
    f = faults()
    t = time.perf_counter()
    if mode == "write":
        build(path, cells // 10, per_sheet)
    else:
        read(path, cells)
    print("ms %.3f" % ((time.perf_counter() - t) * 1e3), flush=True)
    print("faults %d" % (faults() - f), flush=True)
print("memory %d %d" % (before, status_kb("VmHWM")))
)PY";

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The page faults of this process so far.
long PageFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKB(const char* Field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray key = QByteArray(Field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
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
    Cells.GetCell(at, 3)->SetValue(Numbered(u"Ürün ", Row % 1000));
    Cells.GetCell(at, 4)->SetValue(Numbered(u"Müşteri ", Row));
    TCell* date = Cells.GetCell(at, 5);
    date->SetValue(VarFromDate(DateSerial(2000 + Row % 20, 1 + Row % 12, 1 + Row % 28)));
    date->SetFormatStringIndex(Formats.Date);
    TCell* percent = Cells.GetCell(at, 6);
    percent->SetValue((Row % 100) / 100.0);
    percent->SetFormatStringIndex(Formats.Percent);
    Cells.GetCell(at, 7)->SetValue(Numbered(u"Şehir İçi Ölçüm ", Row % 50));
    Cells.GetCell(at, 8)->SetValue(-Row * 0.001);
    TCell* bold = Cells.GetCell(at, 9);
    bold->SetValue(QStringLiteral("Toplam"));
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

void Write(const QString& Path, int Rows, bool Measure = false) {
    const size_t before = Measure ? HeapInUse() : 0;
    TXLSFile file;
    TWorkbook& wb = file.Workbook();
    wb.Sheets()[0].SetName("Veri");
    for (int s = 2; s <= SheetCount(Rows); ++s)
        wb.Sheets().Add(QStringLiteral("Veri%1").arg(s));
    const TFormats formats{wb.FormatStrings().AddFormat("#,##0.00"),
                           wb.FormatStrings().AddFormat("dd.mm.yyyy"), wb.FormatStrings().AddFormat("0.00%")};
    for (int row = 0; row < Rows; ++row)
        FillRow(wb.Sheets()[row / RowsPerSheet].Cells(), row, formats);
    if (Measure)
        FilledBytesPerCell = double(HeapInUse() - before) / (double(Rows) * Columns);
    file.SaveAs(Path);
}

// Every value of every cell, through the cell's value as a program sees it, folded into a sum so that
// no read can be skipped: numbers and dates by their value, texts by their length.
struct TTouched {
    int64_t Cells = 0;
    double Sum = 0;
};

// A text value's length, read where the variant holds it, as the peers read theirs (len() of xlrd's
// string, strlen() of FreeXL's pointer): a QString copied out only to be measured would add two atomic
// reference-count steps per text (a sixth of the time of reading and walking a million cells) that no
// use of the value needs.
qsizetype TextLength(const QVariant& Value) {
    if (VarType(Value) == QMetaType::QString)
        return static_cast<const QString*>(Value.constData())->size();
    return VarToWide(Value).size(); // code-page text, made UTF-16
}

TTouched TouchEveryValue(TWorkbook& Book) {
    TTouched touched;
    TSheets& sheets = Book.Sheets();
    for (int s = 0; s < sheets.Count(); ++s) {
        sheets[s].Cells().ForEachItem([&](const TCell* cell) {
            const QVariant value = cell->Value();
            if (VarIsStr(value))
                touched.Sum += double(TextLength(value));
            else if (VarIsBool(value))
                touched.Sum += value.toBool();
            else
                touched.Sum += XlsVarToFloat(value);
            ++touched.Cells;
        });
    }
    return touched;
}

// What a read leaves to be checked once the clock has stopped: how many values it used, and a few
// cells of every kind, taken out of the workbook before it goes.
struct TReadBack {
    TTouched Touched;
    int Sheets = 0;
    bool Found = false;
    double Number = 0, Date = 0;
    bool IsDate = false, Bold = false;
    QString Text;
};

// Reads the file, uses every value and lets the workbook go: what a program that reads a file waits for.
TReadBack ReadAndTouch(const QString& Path, int Rows, bool Measure = false) {
    const size_t before = Measure ? HeapInUse() : 0;
    TXLSFile file;
    file.OpenFile(Path);
    if (Measure)
        ReadBytesPerCell = double(HeapInUse() - before) / (double(Rows) * Columns);
    TReadBack back;
    back.Touched = TouchEveryValue(file.Workbook());
    TSheets& sheets = file.Workbook().Sheets();
    back.Sheets = sheets.Count();
    const int row = Rows - 7;
    if (row / RowsPerSheet >= sheets.Count())
        return back;
    TCells& cells = sheets[row / RowsPerSheet].Cells();
    const int at = row % RowsPerSheet;
    const TCell* number = cells.FindCell(at, 1);
    const TCell* text = cells.FindCell(at, 4);
    const TCell* date = cells.FindCell(at, 5);
    const TCell* bold = cells.FindCell(at, 9);
    back.Found = number && text && date && bold;
    if (!back.Found)
        return back;
    back.Number = XlsVarToFloat(number->Value());
    back.Text = VarToWide(text->Value());
    back.IsDate = VarIsDate(date->Value());
    back.Date = XlsVarToFloat(date->Value());
    back.Bold = bold->FontBold();
    return back;
}

// Checks the count and the cells taken, so that a reader that skips work is caught.
void CheckReadBack(const TReadBack& Back, int Rows) {
    if (Back.Sheets != SheetCount(Rows) || Back.Touched.Cells != int64_t(Rows) * Columns)
        Fail(QStringLiteral("read %1 cells").arg(Back.Touched.Cells));
    const int row = Rows - 7;
    if (!Back.Found || Back.Number != row * 1.5 + 0.25 ||
        Back.Text != QString::fromUtf8("Müşteri %1").arg(row) || !Back.IsDate ||
        Back.Date != DateSerial(2000 + row % 20, 1 + row % 12, 1 + row % 28) || !Back.Bold)
        Fail("read back differs");
}

void Read(const QString& Path, int Rows, bool Measure = false) {
    CheckReadBack(ReadAndTouch(Path, Rows, Measure), Rows);
}

// ---- one side of a measurement, in a process of its own

int RunChild(const QStringList& Args) {
    if (Args.size() < 4)
        Fail("--child read|write PATH CELLS ROUNDS");
    const QString mode = Args[0], path = Args[1];
    const int rows = std::max(1, Args[2].toInt() / Columns);
    const int rounds = std::max(1, Args[3].toInt());
    const long before = StatusKB("VmRSS");
    for (int i = 0; i < rounds; ++i) {
        const long faults = PageFaults();
        TReadBack back;
        const double seconds = Seconds([&] {
            if (mode == "write")
                Write(path, rows);
            else
                back = ReadAndTouch(path, rows);
        });
        std::printf("ms %.3f\nfaults %ld\n", seconds * 1e3, PageFaults() - faults);
        if (mode != "write")
            CheckReadBack(back, rows);
    }
    std::printf("memory %ld %ld\n", before, StatusKB("VmHWM"));
    return 0;
}

// ---- the comparison

// What one process reported: its rounds and its memory.
struct TRun {
    std::vector<double> Ms, Faults;
    long BeforeKB = 0, PeakKB = 0;
};

TRun RunSide(const QString& Program, const QStringList& Args, const QStringList& Env = {}) {
    QProcess process;
    if (!Env.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : Env)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process.setProcessEnvironment(env);
    }
    process.start(Program, Args);
    if (!process.waitForStarted(30000) || !process.waitForFinished(1800000) || process.exitCode() != 0)
        Fail(Program + " failed: " + QString::fromUtf8(process.readAllStandardError()));
    TRun run;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2 && parts[0] == "ms")
            run.Ms.push_back(parts[1].toDouble());
        else if (parts.size() == 2 && parts[0] == "faults")
            run.Faults.push_back(parts[1].toDouble());
        else if (parts.size() == 3 && parts[0] == "memory") {
            run.BeforeKB = parts[1].toLong();
            run.PeakKB = parts[2].toLong();
        }
    }
    if (run.Ms.empty())
        Fail(Program + " reported no time");
    return run;
}

// A side's figures over its rounds: times in ms, memory in MB (the process's peak, and the peak's growth
// over what the process held before its work).
struct TFigures {
    std::vector<double> Ms, Faults;
    std::vector<double> PeakMB, GrowthMB;
    void Add(const TRun& Run, bool DropFirst) {
        Ms.insert(Ms.end(), Run.Ms.begin() + (DropFirst && Run.Ms.size() > 1 ? 1 : 0), Run.Ms.end());
        Faults.insert(Faults.end(), Run.Faults.begin() + (DropFirst && Run.Faults.size() > 1 ? 1 : 0),
                      Run.Faults.end());
        PeakMB.push_back(Run.PeakKB / 1024.0);
        GrowthMB.push_back((Run.PeakKB - Run.BeforeKB) / 1024.0);
    }
    static double Min(std::vector<double> V) { return V.empty() ? 0 : *std::min_element(V.begin(), V.end()); }
    static double Median(std::vector<double> V) {
        if (V.empty())
            return 0;
        std::sort(V.begin(), V.end());
        const size_t n = V.size();
        return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
    }
};

struct TSide {
    QString Name;
    QString Program;
    std::function<QStringList(int Rounds)> Args;
    TFigures Fresh, Warm;
    QStringList Env;       // given to the side's processes besides the environment
    const char* Goal = ""; // of the ratio to ours
};

QString PeerScriptPath(const QTemporaryDir& Dir) {
    const QString path = Dir.filePath("peer.py");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(PeerScript) < 0)
        Fail("cannot write the peer script");
    return path;
}

void PrintSides(const char* What, int64_t Cells, const std::vector<TSide>& Sides) {
    std::printf("\n%s, %lld cells (time ms min / median; by median: page faults, peak MB, growth MB)\n", What,
                static_cast<long long>(Cells));
    for (const char* kind : {"fresh process", "warm"}) {
        const bool fresh = kind[0] == 'f';
        std::printf("  %s:\n", kind);
        const TFigures& ours = fresh ? Sides[0].Fresh : Sides[0].Warm;
        for (size_t i = 0; i < Sides.size(); ++i) {
            const TFigures& f = fresh ? Sides[i].Fresh : Sides[i].Warm;
            std::printf("    %-7s %9.1f / %9.1f ms  %7.0f faults  %6.1f MB peak, %6.1f MB growth",
                        qPrintable(Sides[i].Name), TFigures::Min(f.Ms), TFigures::Median(f.Ms),
                        TFigures::Median(f.Faults), TFigures::Median(f.PeakMB), TFigures::Median(f.GrowthMB));
            if (i > 0)
                std::printf("   ratio %5.1f / %5.1f%s%s%s", TFigures::Min(f.Ms) / TFigures::Min(ours.Ms),
                            TFigures::Median(f.Ms) / TFigures::Median(ours.Ms), *Sides[i].Goal ? " (" : "",
                            Sides[i].Goal, *Sides[i].Goal ? ")" : "");
            std::printf("\n");
        }
    }
}

void Compare(int64_t Cells, int Rounds, const QTemporaryDir& Dir, const QString& Python, const QString& Self,
             const QString& FreeXL, const QString& Baseline, const QStringList& OursEnv) {
    const QString cells = QString::number(Cells);
    const QString file = Dir.filePath(QStringLiteral("data_%1.xls").arg(Cells));
    const QString ourOut = Dir.filePath(QStringLiteral("ours_%1.xls").arg(Cells));
    const QString peerOut = Dir.filePath(QStringLiteral("xlwt_%1.xls").arg(Cells));
    const auto python = [&](const char* Mode, const QString& Path) {
        return [=](int R) {
            return QStringList{Python, QString::fromLatin1(Mode), Path,
                               cells,  QString::number(R),        QString::number(RowsPerSheet)};
        };
    };
    const auto ours = [&](const char* Mode, const QString& Path) {
        return [=](int R) {
            return QStringList{"--child", QString::fromLatin1(Mode), Path, cells, QString::number(R)};
        };
    };
    RunSide(Self, ours("write", file)(1)); // the file every reader reads

    std::vector<TSide> writers{{"ours", Self, ours("write", ourOut), {}, {}, OursEnv}};
    std::vector<TSide> readers{{"ours", Self, ours("read", file), {}, {}, OursEnv}};
    if (!Baseline.isEmpty()) {
        writers.push_back({"baseline", Baseline, ours("write", ourOut), {}, {}, OursEnv});
        readers.push_back({"baseline", Baseline, ours("read", file), {}, {}, OursEnv});
    }
    writers.push_back({"xlwt", "/usr/bin/python3", python("write", peerOut), {}, {}, {}});
    const auto freexl = [=](int R) { return QStringList{file, QString::number(R)}; };
    if (!FreeXL.isEmpty())
        readers.push_back({"FreeXL", FreeXL, freexl, {}, {}, {}, "goal: median at least 1.5"});
    readers.push_back({"xlrd", "/usr/bin/python3", python("read", file), {}, {}, {}});

    // Rounds of the sides taken in turn, so that the machine's load and what the process before leaves
    // behind fall on all of them alike.
    for (std::vector<TSide>* sides : {&writers, &readers}) {
        const size_t count = sides->size();
        for (int r = 0; r < Rounds; ++r)
            for (size_t i = 0; i < count; ++i) {
                TSide& side = (*sides)[QzBench::TurnOf(r, i, count)];
                side.Fresh.Add(RunSide(side.Program, side.Args(1), side.Env), false);
            }
        for (TSide& side : *sides)
            side.Warm.Add(RunSide(side.Program, side.Args(Rounds + 1), side.Env), true);
    }
    PrintSides("write", Cells, writers);
    PrintSides("read", Cells, readers);
    std::fflush(stdout);
}

// ---- the in-process benchmark

// Writes and reads in this process, best of the rounds, against xlwt and xlrd in one Python process.
void InProcess(int Rows, int Rounds, const QTemporaryDir& Dir, const QString& Python) {
    const QString path = Dir.filePath("inprocess.xls");
    double write = 1e30, read = 1e30;
    for (int i = 0; i < Rounds; ++i) {
        write = std::min(write, Seconds([&] { Write(path, Rows); }));
        read = std::min(read, Seconds([&] { Read(path, Rows); }));
    }
    Write(path, Rows, true);
    Read(path, Rows, true);
    const TRun peerWrite =
        RunSide("/usr/bin/python3",
                {Python, "write", Dir.filePath("inprocess_xlwt.xls"), QString::number(Rows * Columns),
                 QString::number(Rounds), QString::number(RowsPerSheet)});
    const TRun peerRead =
        RunSide("/usr/bin/python3", {Python, "read", path, QString::number(Rows * Columns),
                                     QString::number(Rounds), QString::number(RowsPerSheet)});
    std::printf("\nin one process, %d cells, best of %d rounds, every value read\n", Rows * Columns, Rounds);
    std::printf("  write: ours %.1f ms, xlwt %.1f ms, ratio %.1f\n", write * 1e3, TFigures::Min(peerWrite.Ms),
                TFigures::Min(peerWrite.Ms) / (write * 1e3));
    std::printf("  read:  ours %.1f ms, xlrd %.1f ms, ratio %.1f\n", read * 1e3, TFigures::Min(peerRead.Ms),
                TFigures::Min(peerRead.Ms) / (read * 1e3));
    std::printf("  heap per cell: %.1f bytes filled, %.1f bytes read\n", FilledBytesPerCell,
                ReadBytesPerCell);
}

// ---- sheet edits

// A book of Formulas formulas on Hesap reading Veri's data (a plain reference and a range each), and a
// sheet Bos that no formula names.
void MakeFormulaBook(TXLSFile& File, int Formulas) {
    File.SetListSeparator(u',');
    TSheets& sheets = File.Workbook().Sheets();
    sheets[0].SetName("Veri");
    TSheet& hesap = sheets.Add("Hesap");
    sheets.Add("Bos").Cells().GetCell(0, 0)->SetValue(1);
    for (int row = 0; row < 1000; ++row)
        sheets[0].Cells().GetCell(row, 1)->SetValue(row);
    for (int i = 0; i < Formulas; ++i) {
        const QString row = QString::number(1 + i % 990);
        hesap.Cells().GetCell(i / 4, i % 4)->SetFormula("Veri!B" + row + "*2+SUM(Veri!B" + row + ":B1000)");
    }
}

// Edits of a 100,000-formula book, each on a fresh copy of the book: the time of the edit alone, min and
// median of the rounds, for the book built in memory and for the same book read from its file (its
// formulas as the reader makes them).
void SheetEdits(int Formulas, int Rounds, const QTemporaryDir& Dir) {
    const struct {
        const char* Name;
        std::function<void(TXLSFile&)> Edit;
    } edits[] = {
        {"delete a sheet no formula names", [](TXLSFile& f) { f.Workbook().Sheets().DeleteByName("Bos"); }},
        {"rename a sheet no formula names",
         [](TXLSFile& f) { f.Workbook().SheetByName("Bos")->SetName("Arsiv"); }},
        {"rename the sheet every formula names",
         [](TXLSFile& f) { f.Workbook().SheetByName("Veri")->SetName("Data"); }},
        {"insert rows where every formula reads",
         [](TXLSFile& f) { f.Workbook().SheetByName("Veri")->Rows().InsertRows(0, 2); }},
        {"insert rows on the formulas' sheet",
         [](TXLSFile& f) { f.Workbook().SheetByName("Hesap")->Rows().InsertRows(0, 2); }},
        {"ten single-row inserts where every formula reads (goal 2000)",
         [](TXLSFile& f) {
             for (int i = 0; i < 10; ++i)
                 f.Workbook().SheetByName("Veri")->Rows().InsertRows(i * 3, 1);
         }},
        {"move a row every formula reads",
         [](TXLSFile& f) { f.Workbook().SheetByName("Veri")->Rows().MoveRows(500, 500, 2000); }},
        {"delete a column of a sheet no formula reads",
         [](TXLSFile& f) { f.Workbook().SheetByName("Bos")->Columns().DeleteColumns(0, 0); }},
        {"save", [&Dir](TXLSFile& f) { f.SaveAs(Dir.filePath("edits.xls")); }},
    };
    const QString stored = Dir.filePath("formulas.xls");
    {
        TXLSFile file;
        MakeFormulaBook(file, Formulas);
        file.SaveAs(stored);
    }
    const struct {
        const char* Name;
        std::function<void(TXLSFile&)> Make;
    } books[] = {
        {"built in memory", [Formulas](TXLSFile& f) { MakeFormulaBook(f, Formulas); }},
        {"read from its file",
         [&stored](TXLSFile& f) {
             f.SetListSeparator(u',');
             f.OpenFile(stored);
         }},
    };
    for (const auto& book : books) {
        std::printf(
            "\nsheet edits of a book of %d formulas %s (time ms min / median of %d rounds; goal: below "
            "500)\n",
            Formulas, book.Name, Rounds);
        for (const auto& edit : edits) {
            std::vector<double> ms;
            for (int i = 0; i < Rounds; ++i) {
                TXLSFile file;
                book.Make(file);
                ms.push_back(Seconds([&] { edit.Edit(file); }) * 1e3);
            }
            std::printf("  %-62s %8.1f %8.1f\n", edit.Name, TFigures::Min(ms), TFigures::Median(ms));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"XlsReadWrite"});
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == "--child")
        return RunChild(args.mid(1));

    std::vector<int64_t> sizes{100000, 1000000};
    int rounds = 5;
    bool inProcess = true, compare = true, edits = true;
    QStringList oursEnv;
    while (!args.isEmpty() && args[0].startsWith("--")) {
        const QString option = args.takeFirst();
        if (option == "--cells" && !args.isEmpty()) {
            sizes.clear();
            for (const QString& n : args.takeFirst().split(','))
                sizes.push_back(std::max<int64_t>(Columns, n.toLongLong() / Columns * Columns));
        } else if (option == "--rounds" && !args.isEmpty()) {
            rounds = std::max(1, args.takeFirst().toInt());
        } else if (option == "--ours-env" && !args.isEmpty()) {
            oursEnv << args.takeFirst();
        } else if (option == "--in-process-only") {
            compare = edits = false;
        } else if (option == "--no-in-process") {
            inProcess = false;
        } else if (option == "--edits-only") {
            compare = inProcess = false;
        } else if (option == "--no-edits") {
            edits = false;
        } else if (option == "--ours-only") {
            const int r = !args.isEmpty() ? std::max(1, args.takeFirst().toInt()) : rounds;
            const QString only = args.value(0);
            QTemporaryDir dir;
            const QString path = dir.filePath("bench.xls");
            const int rows = int(sizes[0] / Columns);
            double write = 1e30, read = 1e30;
            for (int i = 0; i < r; ++i) {
                if (only != "read" || i == 0)
                    write = std::min(write, Seconds([&] { Write(path, rows); }));
                if (only != "write")
                    read = std::min(read, Seconds([&] { Read(path, rows); }));
            }
            std::printf("write: %.1f ms, read: %.1f ms\n", write * 1e3, only == "write" ? 0 : read * 1e3);
            return 0;
        } else {
            Fail("unknown option " + option);
        }
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail("no temporary folder");
    const QString python = PeerScriptPath(dir);
    const QString freexl = QDir(app.applicationDirPath()).filePath("bench_xls_freexl_peer");
    const bool haveFreeXL = QFileInfo(freexl).isExecutable();
    if (!haveFreeXL)
        std::printf("bench_xls_freexl_peer not built (install libfreexl-dev): FreeXL left out\n");
    if (compare)
        for (const int64_t cells : sizes)
            Compare(cells, rounds, dir, python, app.applicationFilePath(), haveFreeXL ? freexl : QString(),
                    QzBench::BaselineProgram(), oursEnv);
    if (inProcess)
        InProcess(10000, rounds, dir, python);
    if (edits)
        SheetEdits(100000, rounds, dir);
    return 0;
}
