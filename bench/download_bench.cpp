// Downloads a large file from the loopback file server with TDownloadThread and with the curl command
// line in the same run, and prints the throughput ratio (goal: at least 0.9) and the peak memory.
// Usage: bench_download_bench [MiB, default 256] [rounds, default 3]

#include "foundation/net/download_thread.h"

#include "support/peer_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 256;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    const qint64 size = mib * 1024 * 1024;
    try {
        QTemporaryDir served, out;
        WriteSource(served.filePath(QStringLiteral("package.bin")), size);
        PeerProcess peer({QStringLiteral("panel"), QStringLiteral("--root"), served.path()});
        const QString url = peer.Url(QStringLiteral("package.bin"));
        const QString target = out.filePath(QStringLiteral("package.bin"));

        const long rssBefore = PeakRssKiB();
        double ours = 1e9, curl = 1e9;
        // Alternating rounds, best of each, so that a busy moment of the machine hits both alike.
        for (int i = 0; i < rounds; ++i) {
            ours = std::min(ours, OursSeconds(url, target));
            if (QFileInfo(target).size() != size)
                throw std::runtime_error("the downloaded file has the wrong size");
            curl = std::min(curl, CurlSeconds(url, target));
        }
        const long rssAfter = PeakRssKiB();
        const double oursRate = mib / ours, curlRate = mib / curl;
        std::printf("file %lld MiB, best of %d rounds\n", static_cast<long long>(mib), rounds);
        std::printf("TDownloadThread %.1f MiB/s, curl command line %.1f MiB/s\n", oursRate, curlRate);
        std::printf("ratio %.3f (goal >= 0.9)\n", oursRate / curlRate);
        std::printf("peak memory %ld KiB before the downloads, %ld KiB after\n", rssBefore, rssAfter);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
