// Certificates are always verified; a CA file is the only way to trust a test server's own certificate.
// Connections over TLS are kept, HTTP/1.1 and HTTP/2 alike.
#include "bench/bench_nginx.h"
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SoapTestLiteral;

TEST(SoapHttps, SelfSignedCertificateNeedsTheCAFile) {
    SoapTestLiteral::Initialize();
    SoapStandIn server(true);
    server.Answer(
        Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Count>3</Count></EchoResponse>")));
    ITestPort port;
    port.Settings().Url = server.Url();
    EchoRequest request;
    try {
        port.Echo(QStringLiteral("t"), &request);
        FAIL() << "a self-signed certificate was accepted";
    } catch (const ESOAPError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << e.what();
    }
    port.Settings().CAFile = server.CAFile();
    EXPECT_EQ(port.Echo(QStringLiteral("t"), &request)->Count(), 3);
}

// Many small calls over TLS keep their one connection, over HTTP/1.1 and over HTTP/2 (libcurl offers h2
// to a server that speaks it): nginx answers each call with the protocol and its connection's number.
// Then the server closes each connection after five requests (HTTP/2: GOAWAY): the calls after it go out
// on new ones, each once.
TEST(SoapHttps, SmallCallsKeepTheirConnectionOverHttp1AndHttp2) {
    SoapTestLiteral::Initialize();
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    const QString reply = Envelope11(QStringLiteral("<EchoResponse xmlns=\"urn:test-types\"><Name>"
                                                    "$server_protocol $connection</Name></EchoResponse>"));
    const QString location =
        QStringLiteral("location / { default_type \"text/xml; charset=utf-8\"; return 200 '%1'; }")
            .arg(reply);
    constexpr int Calls = 30;
    for (const int perConnection : {0, 5})
        for (const auto& [listen, protocol] :
             {std::pair{QzBench::TNginx::TListen::Https, QStringLiteral("HTTP/1.1")},
              std::pair{QzBench::TNginx::TListen::Http2, QStringLiteral("HTTP/2.0")}}) {
            SCOPED_TRACE(protocol.toStdString() + ", closed after " + std::to_string(perConnection));
            const QString lines =
                (perConnection ? QStringLiteral("keepalive_requests %1; ").arg(perConnection) : QString()) +
                location;
            QzBench::TNginx nginx(folder.filePath(protocol.right(3) + QString::number(perConnection)),
                                  folder.path(), lines, listen, {certificate.Cert, certificate.Key});
            ITestPort port;
            port.Settings().Url = nginx.Url(QStringLiteral("service"));
            port.Settings().CAFile = certificate.Cert;
            QStringList connections;
            for (int i = 0; i < Calls; ++i) {
                EchoRequest request;
                const QStringList read =
                    port.Echo(QStringLiteral("t"), &request)->Name().split(QLatin1Char(' '));
                ASSERT_EQ(read.value(0), protocol);
                connections << read.value(1);
            }
            connections.removeDuplicates();
            EXPECT_EQ(connections.size(), perConnection ? Calls / perConnection : 1)
                << connections.join(QLatin1Char(',')).toStdString();
        }
}
