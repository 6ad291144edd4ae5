// What the curl transport takes from a server beyond a plain body: compressed replies, replies of no
// announced length, a long chunked reply refused at the size cap without holding much more than the cap,
// and the reply's memory given back once it is read.
#include "platform/page_store.h"
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QFile>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace SoapTestLiteral;

namespace {

class SoapTransport : public ::testing::Test {
protected:
    void SetUp() override {
        SoapTestLiteral::Initialize();
        FPort.Settings().Url = FServer.Url();
    }
    SoapStandIn FServer;
    ITestPort FPort;
};

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
qint64 StatusBytes(const char* AName) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(QByteArray(AName) + ':'))
            return line.mid(qsizetype(strlen(AName)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

TEST_F(SoapTransport, CompressedRepliesAreAskedForAndDecoded) {
    const QString name = QString::fromUtf8("Sıkıştırılmış ").repeated(200);
    for (const char* encoding : {"gzip", "deflate"}) {
        FServer.SetRules({QJsonObject{
            {QStringLiteral("body"), Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>%1"
                                                               "</Name></EchoResponse>")
                                                    .arg(name))},
            {QStringLiteral("encoding"), QLatin1String(encoding)}}});
        EchoRequest request;
        EXPECT_EQ(FPort.Echo(QStringLiteral("t"), &request)->Name(), name) << encoding;
        const QString accepted = FServer.Request()
                                     .value(QStringLiteral("headers"))
                                     .toObject()
                                     .value(QStringLiteral("accept-encoding"))
                                     .toString();
        EXPECT_TRUE(accepted.contains(QStringLiteral("gzip")) && accepted.contains(QStringLiteral("deflate")))
            << accepted.toStdString();
    }
}

// Doubling the body's buffer by copying would hold the old and the new one together past the cap; a
// body of unknown length grows by moving its pages.
TEST_F(SoapTransport, ChunkedReplyPastTheCapIsRefusedNearTheCap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine make the resident peak no measure";
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || StatusBytes("VmHWM") < 0)
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    const qint64 cap = qint64(48) << 20;
    FPort.Settings().MaxReplySize = cap;
    FServer.SetRules(
        {QJsonObject{{QStringLiteral("stream"),
                      QJsonObject{{QStringLiteral("prefix"), Envelope11(QString()).left(200)},
                                  {QStringLiteral("piece"), QString(64 * 1024, QLatin1Char('x'))},
                                  {QStringLiteral("count"), 1200}}}}}); // 75 MiB
    const qint64 before = StatusBytes("VmRSS");
    clear.write("5"); // the peak is now what is resident
    clear.close();
    EchoRequest request;
    try {
        FPort.Echo(QStringLiteral("t"), &request);
        ADD_FAILURE() << "a reply past the cap was read";
    } catch (const ESOAPError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("larger than %1 bytes").arg(cap))) << e.what();
    }
    const qint64 peak = StatusBytes("VmHWM") - before;
    EXPECT_LT(peak, cap + (qint64(8) << 20)) << "peak " << (peak >> 20) << " MiB over " << (before >> 20);
}

// Chunked, compressed or both, a reply is read as whole as one with a length: a small one and one past a
// megabyte, whose body grows as it comes.
TEST_F(SoapTransport, RepliesWithoutALengthReadAsThoseWithOne) {
    const QString small = QString::fromUtf8("Küçük yanıt");
    const QString large = QString::fromUtf8("Uzun yanıt ").repeated(300000); // 3.6 MB
    for (const QString& name : {small, large})
        for (const char* encoding : {"", "gzip", "deflate"})
            for (const bool chunked : {false, true}) {
                QJsonObject rule{{QStringLiteral("body"),
                                  Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>%1"
                                                            "</Name></EchoResponse>")
                                                 .arg(name))},
                                 {QStringLiteral("chunked"), chunked}};
                if (*encoding)
                    rule.insert(QStringLiteral("encoding"), QLatin1String(encoding));
                FServer.SetRules({rule});
                EchoRequest request;
                EXPECT_TRUE(FPort.Echo(QStringLiteral("t"), &request)->Name() == name)
                    << name.size() << " " << encoding << " " << chunked;
            }
}

// The heap the program holds now: the arena's blocks and those the C library maps on their own.
size_t TransportTestHeap() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A reply's bytes go back to the page store once read: ten ports that each read a 3.6 MB reply hold none
// of it, the store keeps no more than its budget, and Trim gives that back.
TEST_F(SoapTransport, AReplyGoesBackToThePageStoreOnceRead) {
    const size_t budget = TPageStore::Budget();
    const bool largePages = TPageStore::LargePages();
    TPageStore::SetLargePages(true);
    TPageStore::SetBudget(size_t(8) << 20);
    const QString name = QString::fromUtf8("Uzun yanıt ").repeated(300000);
    for (const bool chunked : {false, true}) {
        FServer.SetRules({QJsonObject{
            {QStringLiteral("body"), Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>%1"
                                                               "</Name></EchoResponse>")
                                                    .arg(name))},
            {QStringLiteral("chunked"), chunked}}});
        std::vector<std::unique_ptr<ITestPort>> ports;
        const size_t before = TransportTestHeap();
        for (int i = 0; i < 10; ++i) {
            ports.push_back(std::make_unique<ITestPort>());
            ports.back()->Settings().Url = FServer.Url();
            EchoRequest request;
            EXPECT_EQ(ports.back()->Echo(QStringLiteral("t"), &request)->Name().size(), name.size());
        }
        const size_t grown = TransportTestHeap() - std::min(before, TransportTestHeap());
        EXPECT_LT(grown, size_t(4) << 20) << "the ports hold " << (grown >> 20) << " MB of heap";
        EXPECT_GE(TPageStore::Kept(), size_t(4) << 20) << chunked; // the last reply's block
        EXPECT_LE(TPageStore::Kept(), TPageStore::Budget());
        TPageStore::Trim();
        EXPECT_EQ(TPageStore::Kept(), 0u);
    }
    TPageStore::SetBudget(budget);
    TPageStore::SetLargePages(largePages);
}

} // namespace
