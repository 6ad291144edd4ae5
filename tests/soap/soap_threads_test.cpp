// One port shared by threads: every call reads its own reply and its own headers and traces both
// envelopes, while another thread changes the headers the port sends.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>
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
