// Exports a data grid of 100,000 rows and 10 columns (texts, integers, floats with display formats,
// dates, a hundred records a day) to a formatted .xls workbook, against a headless LibreOffice converting the
// same data from a CSV file to .xls, in the same run. The grid's export is timed from the first record to the
// file on disk; LibreOffice from its start to its file (its profile made beforehand, so that only the
// conversion counts). Prints min and median of each side and their ratio (goal: ours at least 20 times
// faster), for the plain table and for a realistic one (money as exact decimals, date-times, long Turkish
// texts). The processor time of each side (ours, and LibreOffice's processes) is printed too, since a
// shared machine's load moves wall times about. Usage: bench_grid_spreadsheet_bench [--rows N] [--rounds N]
#include "bench_support.h"
#include "data/db/data_source.h"
#include "data/db/qz_memory_data.h"
#include "platform/date_time.h"
#include "platform/format_float.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/spreadsheet/qz_grid_formatted_export.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

int Rows = 100000;
int Rounds = 5;

[[noreturn]] void Fail(const QString& Message) {
    std::fprintf(stderr, "%s\n", qPrintable(Message));
    std::exit(1);
}

double CpuSeconds(int Who) {
    rusage usage{};
    getrusage(Who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time, and the processor time of Who (RUSAGE_SELF or RUSAGE_CHILDREN) into Cpu.
double Seconds(const std::function<void()>& Work, int Who, std::vector<double>& Cpu) {
    const double cpu = CpuSeconds(Who);
    const auto start = std::chrono::steady_clock::now();
    Work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Cpu.push_back(CpuSeconds(Who) - cpu);
    return wall;
}

struct TStats {
    double Min, Median;
};
TStats Stats(std::vector<double> Times) {
    std::sort(Times.begin(), Times.end());
    return {Times.front(), Times[Times.size() / 2]};
}

// Ten columns: code, name, price, rate, quantity, count, date, group, note, amount. The realistic table
// has money as exact decimals in "#,##0.00 TL", a date and a date-time, and long Turkish texts instead.
void Fill(TQzMemoryData& Table, bool Realistic) {
    const struct {
        const char* Name;
        TFieldType Type, RealType;
        int Size;
    } fields[] = {{"KOD", TFieldType::ftString, TFieldType::ftString, 40},
                  {"AD", TFieldType::ftString, TFieldType::ftString, 200},
                  {"FIYAT", TFieldType::ftFloat, TFieldType::ftBCD, 0},
                  {"ORAN", TFieldType::ftFloat, TFieldType::ftFloat, 0},
                  {"MIKTAR", TFieldType::ftInteger, TFieldType::ftInteger, 0},
                  {"ADET", TFieldType::ftInteger, TFieldType::ftDateTime, 0},
                  {"TARIH", TFieldType::ftDate, TFieldType::ftDate, 0},
                  {"GRUP", TFieldType::ftString, TFieldType::ftString, 40},
                  {"ACIKLAMA", TFieldType::ftString, TFieldType::ftString, 400},
                  {"TUTAR", TFieldType::ftFloat, TFieldType::ftBCD, 0}};
    for (const auto& f : fields) {
        TField* field = NewField(Realistic ? f.RealType : f.Type);
        field->SetFieldName(QString::fromLatin1(f.Name));
        if (f.Size > 0)
            field->SetSize(f.Size);
        field->SetDataSet(&Table);
    }
    Table.Open();
    Table.FieldByName("FIYAT")->DisplayFormat = QStringLiteral("#,##0.00 TL;-#,##0.00 TL");
    Table.FieldByName("ORAN")->DisplayFormat = QStringLiteral("0.000;-0.000");
    Table.FieldByName("TUTAR")->DisplayFormat = QStringLiteral("#,##0.00;-#,##0.00");
    const QString longName =
        QStringLiteral("Şükrü Öztürk İnşaat Gıda Çelik Sanayi ve Ticaret Anonim Şirketi ");
    const QString longNote = QStringLiteral(
        "Ağustos ayı sevkiyatına ait fatura; ödeme vadesi otuz gün, iskonto uygulanmıştır. Çıkış deposu: "
        "İstanbul Ümraniye, teslim yeri: İzmir Çiğli organize sanayi bölgesi. ");
    Table.DisableControls();
    for (int i = 0; i < Rows; ++i) {
        const QString code = QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0'));
        if (Realistic)
            Table.AppendRecord({code, longName + QString::number(i), i * 1.25, (i % 1000) / 1000.0, i % 5000,
                                DateTimeToQDateTime(45000 + i / 100.0 + (i % 97) / 97.0),
                                DateTimeToQDateTime(45000 + i / 100), QStringLiteral("Grup %1").arg(i % 20),
                                longNote + QString::number(i % 333), i * 3.5});
        else
            Table.AppendRecord({code, QStringLiteral("Müşteri %1").arg(i), i * 1.25, (i % 1000) / 1000.0,
                                i % 5000, i % 7, DateTimeToQDateTime(45000 + i / 100),
                                QStringLiteral("Grup %1").arg(i % 20),
                                QStringLiteral("Açıklama satırı %1").arg(i % 333), i * 3.5});
    }
    Table.First();
    Table.EnableControls();
}

// The same rows as CSV, the way a user would hand them to LibreOffice.
void WriteCsv(TQzMemoryData& Table, const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        Fail("cannot write " + Path);
    QByteArray out;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        QStringList line;
        for (TField* f : Table.Fields())
            line << (f->DataType() == TFieldType::ftFloat || f->DataType() == TFieldType::ftBCD
                         ? FloatToStr(f->AsFloat(), InvariantFormatSettings())
                         : QLatin1Char('"') +
                               f->DisplayText().replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                               QLatin1Char('"'));
        out += line.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    file.write(out);
    Table.First();
}

void Soffice(const QString& Profile, const QString& Input, const QString& OutDir) {
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                  {"-env:UserInstallation=" + QUrl::fromLocalFile(Profile).toString(), "--headless",
                   "--norestore", "--infilter=Text - txt - csv (StarCalc):44,34,76", "--convert-to",
                   "xls:MS Excel 97", "--outdir", OutDir, Input});
    if (!soffice.waitForFinished(600000) || soffice.exitCode() != 0)
        Fail("soffice failed: " + QString::fromUtf8(soffice.readAll()));
}

// One table: our export, the first round in a fresh process (the first use of the exporter) and the
// rest warm; then LibreOffice on the same rows, each conversion a fresh process.
void RunTable(const QTemporaryDir& Dir, const QString& Profile, bool Realistic, bool Peer) {
    TQzMemoryData table;
    Fill(table, Realistic);
    TDataSource source;
    source.SetDataSet(&table);
    TQZRXDBGrid grid;
    grid.SetDataSource(&source);
    grid.OnShellExec = [](const QString&, const QString&) { return true; };
    const QString folder = Dir.filePath(Realistic ? QStringLiteral("realistic") : QStringLiteral("plain"));
    std::vector<double> ours, oursCpu;
    for (int i = 0; i < Rounds + 1; ++i) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ours.push_back(Seconds(
            [&] {
                TQzGridFormattedExport exporter(grid, false);
                exporter.Export(folder + QStringLiteral("/Temp"));
            },
            RUSAGE_SELF, oursCpu));
    }
    const double first = ours.front();
    ours.erase(ours.begin());
    oursCpu.erase(oursCpu.begin());
    const TStats our = Stats(ours), ourCpu = Stats(oursCpu);
    std::printf("%s table: %d rows x 10 columns, %d warm rounds\n", Realistic ? "realistic" : "plain", Rows,
                Rounds);
    std::printf("grid export:   first %.1f ms; warm min %.1f ms, median %.1f ms (%lld bytes)\n", first * 1e3,
                our.Min * 1e3, our.Median * 1e3,
                static_cast<long long>(QFile(folder + QStringLiteral("/Temp1.XLS")).size()));
    std::printf("  processor:   min %.1f ms, median %.1f ms\n", ourCpu.Min * 1e3, ourCpu.Median * 1e3);
    if (!Peer) {
        std::printf("soffice not found: no peer\n");
        return;
    }
    const QString csv = folder + QStringLiteral("/peer.csv");
    WriteCsv(table, csv);
    std::vector<double> theirs, theirsCpu;
    for (int i = 0; i < Rounds; ++i)
        theirs.push_back(Seconds([&] { Soffice(Profile, csv, folder + QStringLiteral("/out")); },
                                 RUSAGE_CHILDREN, theirsCpu));
    const TStats their = Stats(theirs), theirCpu = Stats(theirsCpu);
    std::printf("LibreOffice:   min %.1f ms, median %.1f ms\n", their.Min * 1e3, their.Median * 1e3);
    std::printf("  processor:   min %.1f ms, median %.1f ms\n", theirCpu.Min * 1e3, theirCpu.Median * 1e3);
    std::printf("ratio (theirs / ours): min %.1f, median %.1f, against our first %.1f (goal: at least 20); "
                "processor time: min %.1f, median %.1f\n",
                their.Min / our.Min, their.Median / our.Median, their.Median / first,
                theirCpu.Min / ourCpu.Min, theirCpu.Median / ourCpu.Median);
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"GridSpreadsheetExport"});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            Rows = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--rounds"))
            Rounds = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail("no temporary folder");
    const bool peer = !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
    const QString profile = dir.filePath(QStringLiteral("profile"));
    if (peer) {
        QFile tiny(dir.filePath(QStringLiteral("tiny.csv")));
        tiny.open(QIODevice::WriteOnly);
        tiny.write("a,1\n");
        tiny.close();
        Soffice(profile, tiny.fileName(), dir.filePath(QStringLiteral("out"))); // makes the profile
    }
    for (const bool realistic : {false, true})
        RunTable(dir, profile, realistic, peer);
    return 0;
}
