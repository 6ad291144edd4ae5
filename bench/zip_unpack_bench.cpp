// Unpacks a setup package of 5,000 files in one folder and two of 100,000 entries in 100 folders, one
// folder after another and cycling through the folders entry by entry, with TZipExtractor and with the
// unzip command into an empty folder, in alternating rounds of the same run. Prints min and median of
// each and their ratio (goal: within 1.5x unzip). Ours includes the one sync of
// the file system before the files take their places; unzip does not sync.
// Options: --rounds N (default 5), --only-small (the one-folder archive alone).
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

void Fresh(const QString& Folder) {
    QDir(Folder).removeRecursively();
    QDir().mkpath(Folder);
}

void Run(const QTemporaryDir& Dir, const QString& Label, int Folders, int Files, int Rounds,
         TOrder Order = TOrder::Grouped) {
    const QString archive = Dir.filePath(Label + QStringLiteral(".zip"));
    MakeArchive(archive, Folders, Files, Order);
    const QString target = Dir.filePath(Label);
    std::vector<double> ours, theirs;
    for (int round = 0; round < Rounds; ++round) {
        Fresh(target);
        ours.push_back(Seconds([&] { TZipExtractor::Extract(archive, target, {}); }));
        Fresh(target);
        theirs.push_back(Seconds([&] {
            if (QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-qq"), QStringLiteral("-o"),
                                                            archive, QStringLiteral("-d"), target}) != 0)
                Fail(QStringLiteral("unzip failed on %1").arg(archive));
        }));
    }
    QDir(target).removeRecursively();
    const TStats our = Stats(ours), their = Stats(theirs);
    std::printf("%s: %d entries in %d folder(s), %d rounds\n", qPrintable(Label), Folders * Files, Folders,
                Rounds);
    std::printf("  TZipExtractor: min %8.3f s  median %8.3f s\n", our.Min, our.Median);
    std::printf("  unzip        : min %8.3f s  median %8.3f s\n", their.Min, their.Median);
    std::printf("  ours / unzip : min %.2f  median %.2f (goal <= 1.5)\n", our.Min / their.Min,
                our.Median / their.Median);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"ZipUnpack"});
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rounds = 5;
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        Fail(QStringLiteral("the unzip command is missing (apt-get install unzip)"));
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    try {
        Run(dir, QStringLiteral("one-folder"), 1, 5000, rounds);
        if (!args.contains(QLatin1String("--only-small"))) {
            Run(dir, QStringLiteral("hundred-folders"), 100, 1000, rounds);
            Run(dir, QStringLiteral("hundred-folders-interleaved"), 100, 1000, rounds, TOrder::Interleaved);
        }
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return 0;
}
