// Unpacks a setup package of 5,000 files in one folder and two of 100,000 entries in 100 folders, one
// folder after another and cycling through the folders entry by entry, the way the installer unpacks a
// package (TZipExtractor into a folder it makes anew) and with the unzip command into a new folder, in
// rounds of the same run that take turns on which side goes first. Prints min and median of each, their
// ratio (goal: within 1.5x unzip) and the load of the machine. Ours includes syncing the files it wrote;
// unzip does not sync. On a shared machine pin it: taskset -c 2,3 build/bench/zip_unpack_bench.
// Options: --rounds N (default 5), --only LABEL (one archive: one-folder, hundred-folders or
// hundred-folders-interleaved), --dir FOLDER (where the archives are made and unpacked, default the
// temporary folder; use a disk, not a tmpfs).
#include "bench_support.h"
#include "foundation/archive/zip_extractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <zip.h>

namespace {

struct TStats {
    double Min, Median;
};

TStats Stats(std::vector<double> Times) {
    std::sort(Times.begin(), Times.end());
    return {Times.front(), Times[Times.size() / 2]};
}

[[noreturn]] void Fail(const QString& Message) {
    std::fprintf(stderr, "%s\n", qPrintable(Message));
    std::exit(1);
}

enum class TOrder { Grouped, Interleaved };

// An archive of folders x files, each file a few hundred bytes of text as in a real package; grouped
// stores a folder's files together, interleaved stores one file of each folder in turn.
void MakeArchive(const QString& Path, int Folders, int Files, TOrder Order) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(Path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        Fail(QStringLiteral("cannot make %1").arg(Path));
    std::vector<QByteArray> texts;
    for (int outer = 0; outer < (Order == TOrder::Grouped ? Folders : Files); ++outer)
        for (int inner = 0; inner < (Order == TOrder::Grouped ? Files : Folders); ++inner) {
            const int folder = Order == TOrder::Grouped ? outer : inner;
            const int file = Order == TOrder::Grouped ? inner : outer;
            const QString name = Folders == 1
                                     ? QStringLiteral("setup/file%1.dat").arg(file)
                                     : QStringLiteral("app/module%1/file%2.dat").arg(folder).arg(file);
            texts.push_back(QByteArray("Kurulum dosyasi ") + name.toUtf8() + QByteArray(300, '.'));
            zip_source_t* source =
                zip_source_buffer(zip, texts.back().constData(), zip_uint64_t(texts.back().size()), 0);
            if (!source || zip_file_add(zip, name.toUtf8().constData(), source, 0) < 0)
                Fail(QStringLiteral("cannot add %1").arg(name));
        }
    if (zip_close(zip) != 0)
        Fail(QStringLiteral("cannot write %1").arg(Path));
}

double Seconds(const std::function<void()>& Work) {
    QElapsedTimer timer;
    timer.start();
    Work();
    return double(timer.nsecsElapsed()) / 1e9;
}

QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("?");
}

void Run(const QTemporaryDir& Dir, const QString& Label, int Folders, int Files, int Rounds,
         TOrder Order = TOrder::Grouped) {
    const QString archive = Dir.filePath(Label + QStringLiteral(".zip"));
    MakeArchive(archive, Folders, Files, Order);
    const QString target = Dir.filePath(Label);
    TZipExtractSettings installer;
    installer.NewFolder = true;
    std::vector<double> ours, theirs;
    const auto our = [&] {
        QDir(target).removeRecursively();
        ours.push_back(Seconds([&] { TZipExtractor::Extract(archive, target, installer); }));
    };
    const auto unzip = [&] {
        QDir(target).removeRecursively();
        theirs.push_back(Seconds([&] {
            if (QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-qq"), QStringLiteral("-o"),
                                                            archive, QStringLiteral("-d"), target}) != 0)
                Fail(QStringLiteral("unzip failed on %1").arg(archive));
        }));
    };
    const QString loadBefore = LoadAverage();
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2 == 0) {
            our();
            unzip();
        } else {
            unzip();
            our();
        }
        // As it goes: a run stopped early still tells what it measured.
        std::fprintf(stderr, "%s round %d: ours %.3f s, unzip %.3f s\n", qPrintable(Label), round + 1,
                     ours.back(), theirs.back());
    }
    QDir(target).removeRecursively();
    const TStats mine = Stats(ours), their = Stats(theirs);
    std::printf("%s: %d entries in %d folder(s), %d rounds\n", qPrintable(Label), Folders * Files, Folders,
                Rounds);
    std::printf("  TZipExtractor: min %8.3f s  median %8.3f s\n", mine.Min, mine.Median);
    std::printf("  unzip        : min %8.3f s  median %8.3f s\n", their.Min, their.Median);
    std::printf("  ours / unzip : min %.2f  median %.2f (goal <= 1.5)\n", mine.Min / their.Min,
                mine.Median / their.Median);
    std::printf("  load average : %s before, %s after\n", qPrintable(loadBefore), qPrintable(LoadAverage()));
    std::fflush(stdout);
}

// The value given after the option, or empty.
QString Option(const QStringList& AArgs, const QString& AName) {
    const qsizetype at = AArgs.indexOf(AName);
    return at > 0 && at + 1 < AArgs.size() ? AArgs[at + 1] : QString();
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"ZipUnpack"});
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = std::max(1, Option(args, QStringLiteral("--rounds")).isEmpty()
                                       ? 5
                                       : Option(args, QStringLiteral("--rounds")).toInt());
    const QString only = Option(args, QStringLiteral("--only"));
    const QString base = Option(args, QStringLiteral("--dir"));
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        Fail(QStringLiteral("the unzip command is missing (apt-get install unzip)"));
    QTemporaryDir dir((base.isEmpty() ? QDir::tempPath() : base) +
                      QStringLiteral("/zip_unpack_bench-XXXXXX"));
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    struct TCase {
        QString Label;
        int Folders, Files;
        TOrder Order;
    };
    const TCase cases[] = {{QStringLiteral("one-folder"), 1, 5000, TOrder::Grouped},
                           {QStringLiteral("hundred-folders"), 100, 1000, TOrder::Grouped},
                           {QStringLiteral("hundred-folders-interleaved"), 100, 1000, TOrder::Interleaved}};
    try {
        for (const TCase& c : cases)
            if (only.isEmpty() || only == c.Label)
                Run(dir, c.Label, c.Folders, c.Files, rounds, c.Order);
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return 0;
}
