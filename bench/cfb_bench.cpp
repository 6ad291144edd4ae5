// Writes a compound file with one 64 MiB stream and reads it back, against a plain file write and
// read of the same bytes; prints both times and their ratio.
#include "bench_support.h"
#include "workbook/cfb/cfile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr qsizetype StreamSize = qsizetype(64) * 1024 * 1024;
constexpr int Rounds = 5;

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "cfb_bench: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"CompoundFileStream"});
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail("no temporary folder");
    QByteArray data(StreamSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 2654435761u >> 24);

    const QString plainPath = dir.filePath("plain.bin");
    const auto plainRound = [&] {
        {
            QFile out(plainPath);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size())
                Fail("plain write");
        }
        QFile in(plainPath);
        if (!in.open(QIODevice::ReadOnly) || in.readAll() != data)
            Fail("plain read");
    };

    const QString cfbPath = dir.filePath("stream.cfb");
    // handOver: the stream takes the caller's bytes (shared, copied only when changed); otherwise
    // they are copied in through the byte-pointer write the record writer uses.
    const auto compoundRound = [&](bool handOver) {
        {
            TCFile out(cfCreateNew, cfbPath);
            TCFileStream* stream = out.Root()->AddNewStream("Workbook");
            const bool written = handOver ? stream->WriteBytes(data)
                                          : stream->WriteBytes(data.constData(), int32_t(data.size()));
            if (!written)
                Fail("stream write");
            out.Root()->Commit();
        }
        TCFile in(cfCreateFromFile, cfbPath);
        auto* stream = dynamic_cast<TCFileStream*>(in.Root()->FindItem("Workbook"));
        if (!stream || stream->Data() != data)
            Fail("stream read back differs");
    };

    // Rounds alternate so that a busy machine weighs on all three alike; the best of each counts.
    double plain = 1e30, shared = 1e30, copied = 1e30;
    for (int i = 0; i < Rounds; ++i) {
        plain = std::min(plain, Seconds(plainRound));
        shared = std::min(shared, Seconds([&] { compoundRound(true); }));
        copied = std::min(copied, Seconds([&] { compoundRound(false); }));
    }

    std::printf("plain write+read:         %.3f s\n", plain);
    std::printf("compound file write+read: %.3f s (bytes handed over), %.3f s (bytes copied in)\n", shared,
                copied);
    std::printf("ratio: %.2f (goal: at most 1.5); with the copy in: %.2f\n", shared / plain, copied / plain);
    return 0;
}
