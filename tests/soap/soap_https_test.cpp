// Certificates are always verified; a CA file is the only way to trust a test server's own certificate.
// Connections over TLS are kept, HTTP/1.1 and HTTP/2 alike.
#include "bench/bench_nginx.h"
#include "platform/net/curl_easy.h"
#include "support/soap/soap_stand_in.h"
#include "support/tcp_relay.h"
#include "tables/SoapTestLiteral.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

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

// A cookie a service sets goes back on the next calls whichever pooled handle makes them (a call with
// other time-outs takes a handle of its own, with a connection of its own), and that connection resumes
// the TLS session of the first; a new port starts with neither. nginx answers with the cookie it got,
// the connection's number and whether its TLS session was resumed ("r").
TEST(SoapHttps, CookiesAndTlsSessionsAreSharedByThePooledHandles) {
    SoapTestLiteral::Initialize();
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    const QString reply = Envelope11(QStringLiteral("<EchoResponse xmlns=\"urn:test-types\"><Name>"
                                                    "$http_cookie|$connection|$ssl_session_reused</Name>"
                                                    "</EchoResponse>"));
    const QString answer =
        QStringLiteral("default_type \"text/xml; charset=utf-8\"; return 200 '%1';").arg(reply);
    const QString lines = QStringLiteral("ssl_session_cache shared:SSL:1m; location /login { add_header "
                                         "Set-Cookie \"SID=s1; Path=/\"; %1 } "
                                         "location / { %1 }")
                              .arg(answer);
    for (const auto listen : {QzBench::TNginx::TListen::Https, QzBench::TNginx::TListen::Http2}) {
        SCOPED_TRACE(listen == QzBench::TNginx::TListen::Https ? "HTTP/1.1" : "HTTP/2");
        QzBench::TNginx nginx(folder.filePath(QStringLiteral("nginx%1").arg(int(listen))), folder.path(),
                              lines, listen, {certificate.Cert, certificate.Key});
        // Cookie, connection, resumed.
        const auto call = [&](ITestPort& APort, const char* APath, int ATimeoutMs) {
            APort.Settings().Url = nginx.Url(QString::fromLatin1(APath));
            APort.Settings().CAFile = certificate.Cert;
            APort.Settings().TimeoutMs = ATimeoutMs;
            EchoRequest request;
            return APort.Echo(QStringLiteral("t"), &request)->Name().split(QLatin1Char('|'));
        };
        QStringList first, second, third, other;
        {
            ITestPort port;
            first = call(port, "login", 120000);
            second = call(port, "service", 121000);
            third = call(port, "service", 120000);
        }
        ITestPort next;
        other = call(next, "service", 120000);
        ASSERT_EQ(first.size(), 3);
        EXPECT_EQ(first[0], QString());
        EXPECT_EQ(second[0], QStringLiteral("SID=s1"));
        EXPECT_NE(second[1], first[1]); // a handle of its own
        EXPECT_EQ(second[2], QStringLiteral("r"));
        EXPECT_EQ(third, (QStringList{QStringLiteral("SID=s1"), first[1], first[2]}));
        EXPECT_EQ(other[0], QString());
        EXPECT_EQ(other[2], QStringLiteral("."));
    }
}

namespace {

// The connection to APort made here that is open on both sides (the kernel's table of IPv4 connections:
// the server's FIN turns ours from ESTABLISHED to CLOSE_WAIT), and the bytes waiting on it; -1 when none.
long KeptConnectionWaiting(int APort) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        throw std::runtime_error("no /proc/net/tcp");
    const QByteArray remote = ':' + QByteArray::number(APort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        // "sl local remote st tx_queue:rx_queue ..."
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[2].endsWith(remote) && fields[3] == "01")
            return fields[4].mid(fields[4].indexOf(':') + 1).toLong(nullptr, 16);
    }
    return -1;
}

} // namespace

// A kept connection the server closes between calls costs no call: nginx reloaded (what a certificate
// renewal does: its old worker closes each idle HTTP/1.1 connection it held, and sends a GOAWAY on an
// HTTP/2 one) and an idle time-out, over HTTP/1.1 and HTTP/2. The next call goes once the server has
// spoken on the kept connection (the test sees it closed, or bytes come on it). Each call
// reads its reply, and nginx logs each request once.
TEST(SoapHttps, AKeptConnectionTheServerClosedCostsNoCall) {
    SoapTestLiteral::Initialize();
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    const QString reply =
        Envelope11(QStringLiteral("<EchoResponse xmlns=\"urn:test-types\"><Name>"
                                  "$server_protocol $pid-$connection</Name></EchoResponse>"));
    constexpr int Rounds = 6;
    for (const bool reload : {true, false})
        for (const auto& [listen, protocol] :
             {std::pair{QzBench::TNginx::TListen::Https, QStringLiteral("HTTP/1.1")},
              std::pair{QzBench::TNginx::TListen::Http2, QStringLiteral("HTTP/2.0")}}) {
            SCOPED_TRACE(protocol.toStdString() + (reload ? ", reloaded" : ", idle time-out"));
            const QString name = QStringLiteral("%1%2").arg(protocol.right(3)).arg(reload);
            const QString log = folder.filePath(name + QStringLiteral(".log"));
            const QString lines =
                QStringLiteral("access_log %1; keepalive_timeout %2; location / { default_type \"text/xml; "
                               "charset=utf-8\"; return 200 '%3'; }")
                    .arg(log, QLatin1String(reload ? "60s" : "300ms"), reply);
            QzBench::TNginx nginx(folder.filePath(name), folder.path(), lines, listen,
                                  {certificate.Cert, certificate.Key});
            ITestPort port;
            port.Settings().Url = nginx.Url(QStringLiteral("service"));
            port.Settings().CAFile = certificate.Cert;
            QStringList connections;
            int calls = 0;
            for (int round = 0; round < Rounds; ++round) {
                for (int i = 0; i < 2; ++i, ++calls) { // the second one on the kept connection, if still open
                    EchoRequest request;
                    QStringList read;
                    try {
                        read = port.Echo(QStringLiteral("t"), &request)->Name().split(QLatin1Char(' '));
                    } catch (const ESOAPError& e) {
                        ADD_FAILURE() << "round " << round << ": " << e.what();
                        continue;
                    }
                    EXPECT_EQ(read.value(0), protocol);
                    connections << read.value(1);
                }
                // The next call once the server has spoken on the kept connection: reloaded, closed it
                // or sent something (a GOAWAY, while its old worker lingers); timed out, closed it.
                const long waiting = KeptConnectionWaiting(nginx.Port());
                if (reload)
                    nginx.Reload();
                const auto spoke = [&] {
                    const long now = KeptConnectionWaiting(nginx.Port());
                    return now < 0 || (reload && now != waiting);
                };
                while (!spoke())
                    QThread::msleep(5);
            }
            connections.removeDuplicates();
            if (!reload)
                EXPECT_GE(connections.size(), Rounds); // each round on a new one
            QFile logged(log);
            ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
            EXPECT_EQ(logged.readAll().count('\n'), calls); // each request seen once
        }
}

// A kept connection reset between calls (RST: a relay in front of nginx drops it, as a middlebox that
// lost its state does) costs no call either, over HTTP/1.1 plain and over TLS, and HTTP/2; nginx logs each
// request once.
TEST(SoapHttps, AKeptConnectionResetBetweenCallsCostsNoCall) {
    SoapTestLiteral::Initialize();
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    const QString reply = Envelope11(QStringLiteral(
        "<EchoResponse xmlns=\"urn:test-types\"><Name>$server_protocol</Name></EchoResponse>"));
    constexpr int Calls = 6;
    for (const auto& [listen, protocol] :
         {std::pair{QzBench::TNginx::TListen::Http, QStringLiteral("HTTP/1.1")},
          std::pair{QzBench::TNginx::TListen::Https, QStringLiteral("HTTP/1.1")},
          std::pair{QzBench::TNginx::TListen::Http2, QStringLiteral("HTTP/2.0")}}) {
        const bool tls = listen != QzBench::TNginx::TListen::Http;
        SCOPED_TRACE(protocol.toStdString() + (tls ? ", TLS" : ", plain"));
        const QString name = QStringLiteral("reset%1%2").arg(protocol.right(3)).arg(tls);
        const QString log = folder.filePath(name + QStringLiteral(".log"));
        QzBench::TNginx nginx(
            folder.filePath(name), folder.path(),
            QStringLiteral(
                "access_log %1; location / { default_type \"text/xml; charset=utf-8\"; return 200 '%2'; }")
                .arg(log, reply),
            listen, {certificate.Cert, certificate.Key});
        TcpRelay relay(nginx.Port());
        ITestPort port;
        port.Settings().Url = QStringLiteral("%1://127.0.0.1:%2/service")
                                  .arg(QLatin1String(tls ? "https" : "http"))
                                  .arg(relay.Port());
        port.Settings().CAFile = certificate.Cert;
        for (int i = 0; i < Calls; ++i) {
            EchoRequest request;
            try {
                EXPECT_EQ(port.Echo(QStringLiteral("t"), &request)->Name(), protocol);
            } catch (const ESOAPError& e) {
                ADD_FAILURE() << "call " << i << ": " << e.what();
            }
            relay.ResetAll();
        }
        QFile logged(log);
        ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
        EXPECT_EQ(logged.readAll().count('\n'), Calls);
    }
}

// The check itself, before any call would need it: an idle HTTP/2 connection the server has closed (its
// idle time-out: a GOAWAY, then its FIN) is found stale, one it keeps is not, though bytes may wait on it
// (nginx resets each answered stream after its answer).
TEST(SoapHttps, AClosedHttp2ConnectionIsFoundStale) {
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    QzBench::TNginx nginx(folder.filePath(QStringLiteral("h2")), folder.path(),
                          QStringLiteral("keepalive_timeout 300ms; location / { return 200 'ok'; }"),
                          QzBench::TNginx::TListen::Http2, {certificate.Cert, certificate.Key});
    THttpSettings settings;
    settings.CAFile = certificate.Cert;
    TCurlEasy curl(nginx.Url(QStringLiteral("x")), settings);
    curl.WatchConnections();
    std::string body;
    curl_easy_setopt(curl.Handle(), CURLOPT_POSTFIELDS, "a=b");
    curl_easy_setopt(curl.Handle(), CURLOPT_WRITEFUNCTION, &TCurlEasy::AppendToString);
    curl_easy_setopt(curl.Handle(), CURLOPT_WRITEDATA, &body);
    curl.Perform();
    long version = 0;
    curl_easy_getinfo(curl.Handle(), CURLINFO_HTTP_VERSION, &version);
    ASSERT_EQ(version, long(CURL_HTTP_VERSION_2_0));
    EXPECT_FALSE(curl.KeptConnectionStale());
    while (KeptConnectionWaiting(nginx.Port()) >= 0)
        QThread::msleep(5);
    EXPECT_TRUE(curl.KeptConnectionStale());
}
