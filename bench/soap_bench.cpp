// Writes a SUPER request and reads a 5 MB reply with 10,000 list items (registered-user aliases) from the
// spyne peer, and has python3-zeep read the same reply with a client built from the peer's WSDL in the
// same run; prints min/median of both and the ratio (goal: at least 20 times faster).
// Usage: bench_soap_bench [items, default 10000] [Google Benchmark options]

#include "edocument/edocument_modules.h"
#include "edocument/super/GibUserListServis_SUPER.h"
#include "platform/soap/soap_curl_transport.h"
#include "support/peer_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace GibUserListServis_SUPER;

namespace {

// Keeps what the real transport received; then answers the saved reply without the network.
struct TReplayTransport : ISoapTransport {
    // On the first call the real curl transport fetches the reply into Saved, and every later call
    // only copies Saved into AReply. Timed reads therefore measure parsing and not the network. If
    // the real reply comes back with an empty body, each call goes to the network again.
    void Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings, TSoapHttpReply& AReply) override {
        if (Saved.Body.empty())
            TSoapCurlTransport().Post(ARequest, ASettings, Saved);
        AReply = Saved;
    }
    // This reply is shared by main, BM_ParseReply and the zeep run. Its body size feeds the
    // bytes-processed figure and the file that zeep parses.
    TSoapHttpReply Saved;
};

// A single global instance, so the reply that main fetches is reused by every port that the
// benchmarks create.
std::shared_ptr<TReplayTransport> GReplay = std::make_shared<TReplayTransport>();
QString GUrl;

// The request's identifier only matters on the call that reaches the network. After that, the
// replay transport answers the saved reply whatever is asked, so every read parses the same items.
std::unique_ptr<UserAliasesResponse> Read(IGibUserListServicePortType& APort) {
    UserAliasesRequest request;
    request.SetIdentifier(QStringLiteral("count:0"));
    return APort.UserAliases(QStringLiteral("tok-77777777"), &request);
}

void BM_WriteRequest(benchmark::State& AState) {
    IGibUserListServicePortType port;
    LastChangedUserListRequest request;
    request.SetLastDayCount(7);
    request.SetFilterStartDate(std::make_unique<TXSDateTime>(QStringLiteral("2024-01-01T00:00:00")));
    request.SetListType(LastChangedUserListType::ZippedXml);
    const QString token = QStringLiteral("tok-77777777");
    // Type-erased arguments, in operation parameter order: the token first, then the request seen
    // as its TRemotable base.
    const void* args[] = {&token, static_cast<const TRemotable*>(&request)};
    for (auto _ : AState)
        benchmark::DoNotOptimize(port.BuildRequest(4, args));
}

// Relies on main having filled GReplay before the benchmarks run. Otherwise the first iteration
// would post to GUrl over the network.
void BM_ParseReply(benchmark::State& AState) {
    IGibUserListServicePortType port;
    port.Settings().Url = GUrl;
    port.SetTransport(GReplay);
    for (auto _ : AState) {
        auto reply = Read(port);
        benchmark::DoNotOptimize(reply->Aliases().Count());
    }
    // Bytes processed are iterations times the body size. For example, 40 iterations of a
    // 5,000,000-byte reply count as 200,000,000 bytes.
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(GReplay->Saved.Body.size()));
}

BENCHMARK(BM_WriteRequest);
BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond);

// Sorts a copy and returns its first and middle elements. With an even count the upper middle is
// used. With 15 values the median is index 7. Needs at least one value.
std::pair<double, double> MinMedian(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return {AValues.front(), AValues[AValues.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The first argument is taken as the item count only when it does not start with '-', so
    // Google Benchmark flags still pass through. std::atoi gives 0 for text that is not a number.
    const int items = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 10000;
    RegisterEDocumentModules();
    PeerProcess peer(QStringLiteral("super_spyne_peer.py"),
                     {QStringLiteral("--lifetime"), QStringLiteral("900")}, 30000);
    GUrl = peer.Url(QStringLiteral("userlist"));

    // One real call fetches the reply the rest of the run reads.
    IGibUserListServicePortType port;
    port.Settings().Url = GUrl;
    port.SetTransport(GReplay);
    UserAliasesRequest request;
    request.SetIdentifier(QStringLiteral("count:%1").arg(items));
    // The only real network call of the run. It fills GReplay->Saved with the reply that every
    // later read parses.
    const auto first = port.UserAliases(QStringLiteral("tok-77777777"), &request);
    std::printf("reply: %.2f MB, %d items\n", GReplay->Saved.Body.size() / 1e6, first->Aliases().Count());

    std::vector<double> ours;
    // Fifteen reads timed by hand, outside Google Benchmark, so the comparison with zeep uses the
    // same min and median method on both sides.
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto reply = Read(port);
        ours.push_back(timer.nsecsElapsed() / 1e6);
    }

    QTemporaryDir dir;
    const QString replyFile = dir.filePath(QStringLiteral("reply.xml"));
    QFile file(replyFile);
    // Writes the exact saved bytes, so zeep parses the same reply our code read.
    file.open(QIODevice::WriteOnly);
    file.write(GReplay->Saved.Body.data(), qint64(GReplay->Saved.Body.size()));
    file.close();
    QProcess zeep;
    zeep.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zeep.start(QStringLiteral("/usr/bin/python3"),
               {PeerScript(QStringLiteral("zeep_parse.py")), GUrl + QStringLiteral("?wsdl"),
                QStringLiteral("UserAliases"), replyFile, QStringLiteral("5")});
    zeep.waitForFinished(600000);
    // If zeep prints nothing parseable, this is an empty object and every value read from it
    // becomes 0.
    const QJsonObject z = QJsonDocument::fromJson(zeep.readAllStandardOutput()).object();

    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();

    // Our times are already milliseconds, from nanoseconds divided by 1e6, so they compare
    // directly with zeep's min_ms and median_ms.
    const auto [oursMin, oursMedian] = MinMedian(ours);
    const double zeepMin = z.value(QStringLiteral("min_ms")).toDouble();
    const double zeepMedian = z.value(QStringLiteral("median_ms")).toDouble();
    std::printf(
        "read %d items: ours min %.1f ms median %.1f ms; zeep (%d items) min %.1f ms median %.1f ms\n",
        first->Aliases().Count(), oursMin, oursMedian, z.value(QStringLiteral("items")).toInt(), zeepMin,
        zeepMedian);
    std::printf("ratio (zeep / ours): min %.1f, median %.1f (goal: at least 20)\n", zeepMin / oursMin,
                zeepMedian / oursMedian);
    return 0;
}
