// Downloads a large file from nginx on loopback with TDownloadThread and with the curl command line in
// the same run, alternating, and prints min and median times of each and the throughput ratio (goal:
// at least 0.95 of curl). nginx runs as a child of the benchmark in a throw-away folder with its own
// configuration and a free port.
// Usage: bench_download_bench [MiB, default 200] [rounds, default 7]

#include "bench_nginx.h"
#include "bench_support.h"
#include "foundation/net/download_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

namespace {

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Written in slices so that making the source does not raise the peak memory.
void WriteSource(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the source file");
    QByteArray slice(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen{42};
    for (qint64 done = 0; done < size; done += slice.size()) {
        gen.fillRange(reinterpret_cast<quint32*>(slice.data()), slice.size() / 4);
        file.write(slice.constData(), std::min<qint64>(slice.size(), size - done));
    }
}

double OursSeconds(const QString& url, const QString& target) {
    QFile::remove(target);
    QElapsedTimer timer;
    timer.start();
    auto thread = TDownloadThread::Create(url, target);
    thread->Start();
    thread->WaitFor();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (thread->Status() != TDownloadStatus::dsCompleted)
        throw std::runtime_error("download failed: " + thread->ErrorMsg().toStdString());
    return seconds;
}

double CurlSeconds(const QString& url, const QString& target) {
    QFile::remove(target);
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), target, url});
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
        throw std::runtime_error("the curl command failed");
    return timer.nsecsElapsed() / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"Download"});
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 200;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 7;
    const qint64 size = mib * 1024 * 1024;
    try {
        QTemporaryDir work, out;
        const QString root = work.filePath(QStringLiteral("www"));
        QDir().mkpath(root);
        WriteSource(root + "/package.bin", size);
        // nginx's worker drops root for an unprivileged user, which must be able to read the file.
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(work.path(), readable);
        QFile::setPermissions(root, readable);
        QFile::setPermissions(root + "/package.bin", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QzBench::TNginx nginx(work.filePath(QStringLiteral("nginx")), root);
        const QString url = nginx.Url(QStringLiteral("package.bin"));
        const QString target = out.filePath(QStringLiteral("package.bin"));

        const long rssBefore = PeakRssKiB();
        std::vector<double> ours, curl;
        // Alternating rounds, so that a busy moment of the machine hits both alike; one round of each
        // first to warm the page cache and the server.
        OursSeconds(url, target);
        CurlSeconds(url, target);
        for (int i = 0; i < rounds; ++i) {
            ours.push_back(OursSeconds(url, target));
            if (QFileInfo(target).size() != size)
                throw std::runtime_error("the downloaded file has the wrong size");
            curl.push_back(CurlSeconds(url, target));
        }
        const long rssAfter = PeakRssKiB();
        const double oursMin = *std::min_element(ours.begin(), ours.end()), oursMedian = Median(ours);
        const double curlMin = *std::min_element(curl.begin(), curl.end()), curlMedian = Median(curl);
        std::printf("file %lld MiB from nginx on loopback, %d rounds\n", static_cast<long long>(mib), rounds);
        std::printf("TDownloadThread      min %.3f s (%.0f MiB/s), median %.3f s (%.0f MiB/s)\n", oursMin,
                    mib / oursMin, oursMedian, mib / oursMedian);
        std::printf("curl command line    min %.3f s (%.0f MiB/s), median %.3f s (%.0f MiB/s)\n", curlMin,
                    mib / curlMin, curlMedian, mib / curlMedian);
        std::printf("ratio of throughput  min %.3f, median %.3f (goal >= 0.95)\n", curlMin / oursMin,
                    curlMedian / oursMedian);
        std::printf("peak memory %ld KiB before the downloads, %ld KiB after\n", rssBefore, rssAfter);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
