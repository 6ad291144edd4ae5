// Translates 10,000 texts through a 2 MB language file with TQzGenelCmp::_ (an index lookup) and compares
// the time with a plain QString::indexOf search of the same keys over the same text, in alternating
// rounds of the same run. Prints min and median of each and the speed-up (goal: at least 20).
#include "bench_support.h"
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int Texts = 10000;
constexpr qint64 FileBytes = 2 * 1024 * 1024;

QString Key(int i) {
    return QStringLiteral("Kayıt listesi satırı %1 için açıklama metni").arg(i, 6, 10, QLatin1Char('0'));
}

// Lines "key=translation" up to the wanted size; returns the number of entries.
int WriteLanguageFile(const QString& path) {
    QByteArray bytes = "; language file\r\n";
    int n = 0;
    while (bytes.size() < FileBytes) {
        bytes += (Key(n) + QStringLiteral("=Description text of list row %1\r\n").arg(n)).toUtf8();
        ++n;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(bytes);
    return n;
}

QString LoadText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The same work as _ with QString::indexOf as the search.
QString IndexOfTranslate(const QString& text, const QString& value) {
    const QString key = TQzGenelCmp::LangStrEncode(value);
    const qsizetype at = text.indexOf(QLatin1Char('\n') + key + QLatin1Char('='));
    if (at < 0)
        return TQzGenelCmp::LangStrDecode(key);
    const qsizetype start = at + key.size() + 2;
    const qsizetype end = text.indexOf(QLatin1Char('\r'), start);
    const QString found = text.mid(start, (end < 0 ? text.size() : end) - start);
    return TQzGenelCmp::LangStrDecode(found.isEmpty() ? value : found);
}
} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"FileSearchTranslate"});
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("language.lng"));
    const int entries = WriteLanguageFile(path);
    if (entries == 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    // Keys spread over the whole file, one in ten missing.
    QStringList texts;
    QRandomGenerator random(42);
    for (int i = 0; i < Texts; ++i)
        texts << (i % 10 == 9 ? QStringLiteral("Bulunmayan metin %1").arg(i)
                              : Key(int(random.bounded(entries))));

    QElapsedTimer timer;
    timer.start();
    TFileSearch search;
    search.SetFilename(path); // loads the file and builds its index
    const double loadMs = timer.nsecsElapsed() / 1e6;
    TQzGenelCmp genel;
    genel.FileSearch = &search;
    const QString text = LoadText(path);

    constexpr int Rounds = 7;
    qint64 checksum = 0;
    std::vector<double> ours, indexOf;
    for (int round = 0; round < Rounds; ++round) {
        timer.start();
        for (const QString& t : texts)
            checksum += genel._(t).size();
        ours.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        for (const QString& t : texts)
            checksum -= IndexOfTranslate(text, t).size();
        indexOf.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(indexOf.begin(), indexOf.end());
    const double median = indexOf[Rounds / 2] / ours[Rounds / 2];
    const double best = indexOf.front() / ours.front();
    std::printf("language file: %d entries, %lld bytes; %d texts; load with index %.1f ms\n", entries,
                static_cast<long long>(FileBytes), Texts, loadMs);
    std::printf("_       : min %8.2f ms  median %8.2f ms\n", ours.front(), ours[Rounds / 2]);
    std::printf("indexOf : min %8.2f ms  median %8.2f ms\n", indexOf.front(), indexOf[Rounds / 2]);
    std::printf("speed-up: min/min %.0f x  median/median %.0f x (goal >= 20)%s\n", best, median,
                checksum == 0 ? "" : "  RESULTS DIFFER");
    return checksum == 0 ? 0 : 2;
}
