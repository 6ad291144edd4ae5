// Translates 10,000 texts through a 2 MB language file with TQzGenelCmp::_ and compares the time with
// a plain QString::indexOf search of the same keys over the same text. Prints the ratio (goal <= 1.0).
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>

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

    TFileSearch search;
    search.SetFilename(path);
    TQzGenelCmp genel;
    genel.FileSearch = &search;
    const QString text = LoadText(path);

    // Alternating rounds; the best round of each counts, so that load from elsewhere weighs less.
    constexpr int Rounds = 3;
    qint64 checksum = 0;
    qint64 oursNs = std::numeric_limits<qint64>::max();
    qint64 indexOfNs = oursNs;
    QElapsedTimer timer;
    for (int round = 0; round < Rounds; ++round) {
        timer.start();
        for (const QString& t : texts)
            checksum += genel._(t).size();
        oursNs = std::min(oursNs, timer.nsecsElapsed());

        timer.start();
        for (const QString& t : texts)
            checksum -= IndexOfTranslate(text, t).size();
        indexOfNs = std::min(indexOfNs, timer.nsecsElapsed());
    }

    const double ratio = double(oursNs) / double(indexOfNs);
    std::printf("language file: %d entries, %lld bytes; %d texts\n", entries,
                static_cast<long long>(FileBytes), Texts);
    std::printf("_            : %.1f ms\n", oursNs / 1e6);
    std::printf("indexOf      : %.1f ms\n", indexOfNs / 1e6);
    std::printf("ratio        : %.3f (goal <= 1.0)%s\n", ratio, checksum == 0 ? "" : "  RESULTS DIFFER");
    return checksum == 0 ? 0 : 2;
}
