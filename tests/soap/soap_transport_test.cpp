// What the curl transport takes from a server beyond a plain body: compressed replies, and a long chunked
// reply of no announced length refused at the size cap without holding much more than the cap.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QFile>
#include <gtest/gtest.h>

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

// Doubling the body's buffer would hold the old and the new one together past the cap; the transport
// gives a body of unknown length room up to the cap once.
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

} // namespace
