// One port shared by threads: every call reads its own reply and its own headers and traces both
// envelopes, while another thread changes the headers the port sends, or its settings.
#include "bench/bench_nginx.h"
#include "platform/soap/soap_curl_transport.h"
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace SoapTestLiteral;

namespace {

TEST(SoapThreads, EachCallReadsItsOwnReplyAndHeaders) {
    SoapTestLiteral::Initialize();
    SoapStandIn server;
    // The reply and its header carry the token the request sent.
    server.SetRules({QJsonObject{
        {QStringLiteral("body"),
         Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>{echo}</Name></EchoResponse>"),
                    QStringLiteral("<h:TraceHeader xmlns:h='urn:test-header'><h:Id>{echo}</h:Id>"
                                   "</h:TraceHeader>"))},
        {QStringLiteral("echo"), QStringLiteral("<Token[^>]*>([^<]*)</Token>")}}});
    ITestPort port;
    port.Settings().Url = server.Url();
    std::atomic<int> traced{0};
    port.Settings().OnTrace = [&](TSoapTraceKind, const QString& AText) {
        if (AText.contains(QStringLiteral("Envelope")))
            ++traced;
    };
    constexpr int Threads = 8, Calls = 60;
    std::atomic<int> wrong{0}, failed{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Calls; ++i) {
                const QString token = QStringLiteral("t%1-%2").arg(t).arg(i);
                EchoRequest request;
                try {
                    const auto reply = port.Echo(token, &request);
                    const auto& headers = port.ReceivedHeaders();
                    const auto* trace =
                        headers.size() == 1 ? dynamic_cast<const TraceHeader*>(headers[0].get()) : nullptr;
                    if (reply->Name() != token || !trace || trace->Id() != token)
                        ++wrong;
                } catch (const Exception& e) {
                    ADD_FAILURE() << e.what();
                    ++failed;
                }
            }
            ++done;
        });
    // The headers sent change while the calls run.
    while (done < Threads) {
        auto header = std::make_unique<TraceHeader>();
        header->SetId(QStringLiteral("client"));
        port.AddHeader(std::move(header));
        port.ClearHeaders();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(server.RequestCount(), Threads * Calls); // each call went out once
    EXPECT_EQ(traced, 2 * Threads * Calls);            // its request and its reply
    EXPECT_TRUE(port.ReceivedHeaders().empty());       // this thread made no call
}

} // namespace

namespace {

QString EchoEnvelope(const QString& AName) {
    return Envelope11(
        QStringLiteral("<EchoResponse xmlns=\"urn:test-types\"><Name>%1</Name></EchoResponse>").arg(AName));
}

// Answers at once with the URL the request went to.
class TUrlEcho : public ISoapTransport {
public:
    void Post(const TSoapHttpRequest& ARequest, const TSoapSettings&, TSoapHttpReply& AReply) override {
        AReply.Status = 200;
        AReply.ContentType = QStringLiteral("text/xml; charset=utf-8");
        AReply.Body.assign(EchoEnvelope(ARequest.Url).toStdString());
    }
};

// Where the calls go: a URL of two the port is aimed at, and the name a reply from there carries.
struct TEndpoints {
    QString Url[2];
    QString Name[2];
};

// Threads share one port and aim it at one of two URLs before their calls, each thread its own (the way to
// point a generated proxy at one of two endpoints), or one thread changes the URL, the trace and the
// time-outs all the while, and now and then puts a new transport in (the old one goes once the calls on
// it end); no call may fail, and each reads the reply of one of the URLs set.
void CallWhileTheSettingsChange(ITestPort& APort, const TEndpoints& AEnd, bool AOneChanges, int ACalls,
                                const std::function<std::shared_ptr<ISoapTransport>()>& ATransport) {
    APort.SetTransport(ATransport());
    constexpr int Threads = 8;
    std::atomic<int> wrong{0}, failed{0}, done{0}, calls{0};
    std::atomic<int> traced{0};
    const auto trace = [&](TSoapTraceKind, const QString&) { ++traced; };
    APort.Settings().Url = AEnd.Url[0];
    std::vector<std::thread> threads;
    for (int t = AOneChanges ? 1 : 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < ACalls; ++i) {
                if (!AOneChanges)
                    APort.Settings().Url = AEnd.Url[t % 2];
                EchoRequest request;
                try {
                    const QString name = APort.Echo(QStringLiteral("t"), &request)->Name();
                    if (name != AEnd.Name[0] && name != AEnd.Name[1]) {
                        ADD_FAILURE() << name.toStdString();
                        ++wrong;
                    }
                } catch (const Exception& e) {
                    ADD_FAILURE() << e.what();
                    ++failed;
                }
                ++calls;
            }
            ++done;
        });
    const int callers = int(threads.size());
    for (int change = 0; AOneChanges && done < callers; ++change) {
        APort.Settings().Url = AEnd.Url[change % 2];
        APort.Settings().OnTrace = change % 3 ? std::function(trace) : nullptr;
        APort.Settings().TimeoutMs = 60000 + change % 1000;
        if (change % 64 == 0)
            APort.SetTransport(ATransport());
        std::this_thread::yield();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(calls, callers * ACalls);
}

TEST(SoapThreads, SettingsChangedWhileThreadsCallOnAStandIn) {
    SoapTestLiteral::Initialize();
    const TEndpoints end{{QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("http://127.0.0.1:1/b")},
                         {QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("http://127.0.0.1:1/b")}};
    for (const bool oneChanges : {false, true}) {
        SCOPED_TRACE(oneChanges ? "one thread changes them" : "each thread sets its URL");
        ITestPort port;
        CallWhileTheSettingsChange(port, end, oneChanges, 2000, [] { return std::make_shared<TUrlEcho>(); });
    }
}

// The same over the network: nginx answers with the path each request went to.
TEST(SoapThreads, SettingsChangedWhileThreadsCallOverTheNetwork) {
    SoapTestLiteral::Initialize();
    QTemporaryDir folder;
    const QString location =
        QStringLiteral("location / { default_type \"text/xml; charset=utf-8\"; return 200 '%1'; }")
            .arg(EchoEnvelope(QStringLiteral("$uri")));
    QzBench::TNginx nginx(folder.filePath(QStringLiteral("nginx")), folder.path(), location);
    const TEndpoints end{{nginx.Url(QStringLiteral("a")), nginx.Url(QStringLiteral("b"))},
                         {QStringLiteral("/a"), QStringLiteral("/b")}};
    for (const bool oneChanges : {false, true}) {
        SCOPED_TRACE(oneChanges ? "one thread changes them" : "each thread sets its URL");
        ITestPort port;
        CallWhileTheSettingsChange(port, end, oneChanges, 250,
                                   [] { return std::make_shared<TSoapCurlTransport>(); });
    }
}

} // namespace

// The settings' lock is the thread's own again: a statement that reads them twice, and calls made while a
// view of them is kept, go on, each call with the settings as they are when it starts.
TEST(SoapThreads, AViewReadTwiceOrKeptWhileCallingIsTheThreadsOwn) {
    SoapTestLiteral::Initialize();
    ITestPort port;
    port.SetTransport(std::make_shared<TUrlEcho>());
    const QString base = QStringLiteral("http://127.0.0.1:1/a");
    const auto call = [&port] {
        EchoRequest request;
        return port.Echo(QStringLiteral("t"), &request)->Name();
    };
    port.Settings().Url = base;
    port.Settings().Url = port.Settings().Url + QStringLiteral("/b");
    EXPECT_EQ(call(), base + QStringLiteral("/b"));
    {
        auto settings = port.Settings();
        settings.Url = base + QStringLiteral("/c");
        EXPECT_EQ(call(), base + QStringLiteral("/c"));
        settings.Url = base + QStringLiteral("/d");
        EXPECT_EQ(call(), base + QStringLiteral("/d"));
    }
    EXPECT_EQ(call(), base + QStringLiteral("/d"));
}
