// What the curl transport makes of a server that misbehaves on a kept connection between calls, and of
// replies whose headers or compressed bodies are wrong: a raw server on loopback sends the bytes.
#include "platform/soap/soap_body_decoder.h"
#include "platform/soap/soap_curl_transport.h"
#include "support/raw_http_server.h"
#include "support/soap/soap_stand_in.h"
#include "support/tcp_relay.h"
#include "tables/SoapTestLiteral.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace SoapTestLiteral;

namespace {

std::string EchoReply(const char* AName) {
    return Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>%1</Name></EchoResponse>")
                          .arg(QString::fromUtf8(AName)))
        .toStdString();
}

// The name APort reads from the server, or the error's message.
QString CallEcho(ITestPort& APort) {
    EchoRequest request;
    try {
        return APort.Echo(QStringLiteral("t"), &request)->Name();
    } catch (const ESOAPError& e) {
        return QStringLiteral("error: ") + e.Message();
    }
}

QString CallEcho(const QString& AUrl) {
    ITestPort port;
    port.Settings().Url = AUrl;
    return CallEcho(port);
}

class SoapConnection : public ::testing::Test {
protected:
    void SetUp() override { SoapTestLiteral::Initialize(); }
};

// What a server may leave on a kept connection once it answered: bytes after the answer (sent once the
// client has read it), whether it then closes; the answer in HTTP/1.0 with keep-alive, or 1.1.
struct TLeftOver {
    const char* Name;
    std::string After;
    bool Close;
    bool Http10 = false;
    bool Clean() const { return After.empty() && !Close; }
    std::string Answer(const char* AName) const {
        std::string answer = RawHttpServer::Answer(EchoReply(AName));
        if (Http10)
            answer.replace(0, answer.find("\r\n"), "HTTP/1.0 200 OK\r\nConnection: keep-alive");
        return answer;
    }
};

const TLeftOver LeftOvers[] = {
    {"kept clean", "", false},
    {"408 on the idle connection",
     "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true},
    {"stray bytes", "\r\n\r\nxyz", false},
    {"an unasked reply", RawHttpServer::Answer(EchoReply("unasked")), false},
    {"closed", "", true},
    {"HTTP/1.0 kept clean", "", false, true},
    {"HTTP/1.0, then an unasked reply", RawHttpServer::Answer(EchoReply("unasked")), false, true},
    {"HTTP/1.0, then closed", "", true, true},
};

// Whatever waits on a kept connection once a reply is read, the next call reads only its own reply: the
// connection is dropped, and the call goes out once, on a new one. A clean connection is kept. Plain and
// over TLS.
TEST_F(SoapConnection, AKeptConnectionWithBytesWaitingIsNotReused) {
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    for (const bool tls : {false, true})
        for (const TLeftOver& c : LeftOvers) {
            SCOPED_TRACE(std::string(c.Name) + (tls ? ", TLS" : ""));
            RawHttpServer server({{c.Answer("first"), c.After, c.Close, false, true},
                                  {RawHttpServer::Answer(EchoReply("second"))}},
                                 tls ? &certificate : nullptr);
            ITestPort port;
            port.Settings().Url = server.Url();
            port.Settings().CAFile = certificate.Cert;
            EXPECT_EQ(CallEcho(port), QStringLiteral("first"));
            server.Release(1); // what comes after the reply is out before the next call
            EXPECT_EQ(CallEcho(port), QStringLiteral("second"));
            EXPECT_EQ(server.Requests(), 2);
            EXPECT_EQ(server.Connections(), c.Clean() ? 1 : 2);
        }
}

// A kept connection reset between calls (RST, from a relay in front of the server) is not used again
// either: HTTP/1.0 with keep-alive and HTTP/1.1, plain and over TLS.
TEST_F(SoapConnection, AKeptConnectionResetBetweenCallsIsNotReused) {
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    for (const bool tls : {false, true})
        for (const TLeftOver& c : {LeftOvers[0], LeftOvers[5]}) {
            SCOPED_TRACE(std::string(c.Name) + (tls ? ", TLS" : ""));
            RawHttpServer server({{c.Answer("first")}, {RawHttpServer::Answer(EchoReply("second"))}},
                                 tls ? &certificate : nullptr);
            TcpRelay relay(QUrl(server.Url()).port());
            ITestPort port;
            QUrl url(server.Url());
            url.setPort(relay.Port());
            port.Settings().Url = url.toString();
            port.Settings().CAFile = certificate.Cert;
            EXPECT_EQ(CallEcho(port), QStringLiteral("first"));
            relay.ResetAll();
            EXPECT_EQ(CallEcho(port), QStringLiteral("second"));
            EXPECT_EQ(server.Requests(), 2);
            EXPECT_EQ(server.Connections(), 2);
        }
}

// libcurl keeps a connection to each server it talked to. A port that moves between two servers, and two
// ports that share one transport: the connection to the first server, left dirty while the second is
// called, is checked when a call goes back to it; plain and over TLS. A clean one is kept meanwhile.
TEST_F(SoapConnection, AConnectionKeptToAnotherAddressIsCheckedToo) {
    QTemporaryDir folder;
    const TestCertificate certificate = MakeTestCertificate(folder.path());
    const auto transport = std::make_shared<TSoapCurlTransport>();
    for (const bool tls : {false, true})
        for (const bool shared : {false, true})
            for (const TLeftOver& c : LeftOvers) {
                SCOPED_TRACE(std::string(c.Name) + (tls ? ", TLS" : "") +
                             (shared ? ", shared transport" : ""));
                RawHttpServer first({{c.Answer("first"), c.After, c.Close, false, true},
                                     {RawHttpServer::Answer(EchoReply("third"))}},
                                    tls ? &certificate : nullptr);
                RawHttpServer second({{RawHttpServer::Answer(EchoReply("second"))}},
                                     tls ? &certificate : nullptr);
                ITestPort port, other;
                for (ITestPort* p : {&port, &other}) {
                    p->Settings().CAFile = certificate.Cert;
                    p->SetTransport(transport);
                }
                port.Settings().Url = first.Url();
                EXPECT_EQ(CallEcho(port), QStringLiteral("first"));
                ITestPort& next = shared ? other : port;
                next.Settings().Url = second.Url();
                EXPECT_EQ(CallEcho(next), QStringLiteral("second"));
                first.Release(1);
                port.Settings().Url = first.Url();
                EXPECT_EQ(CallEcho(port), QStringLiteral("third"));
                EXPECT_EQ(first.Requests(), 2);
                EXPECT_EQ(second.Requests(), 1);
                EXPECT_EQ(first.Connections(), c.Clean() ? 1 : 2);
            }
}

// A kept connection that closes once the request is on it may have delivered it: the call fails and the
// request is not sent again on another connection.
TEST_F(SoapConnection, ARequestIsNeverSentTwice) {
    RawHttpServer server({{RawHttpServer::Answer(EchoReply("first"))}, {"", "", true}});
    ITestPort port;
    port.Settings().Url = server.Url();
    EchoRequest request;
    EXPECT_EQ(port.Echo(QStringLiteral("t"), &request)->Name(), QStringLiteral("first"));
    try {
        port.Echo(QStringLiteral("t"), &request);
        ADD_FAILURE() << "a call without a reply succeeded";
    } catch (const ESOAPError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not sent again"))) << e.what();
    }
    server.WaitForStep(2);
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(server.Connections(), 1);
}

// A call that fails before its body went out says that the server did not get the request (a caller may
// send it again); one that may have reached it says so (above).
TEST_F(SoapConnection, AFailureBeforeTheRequestWentOutSaysSo) {
    const QString read = CallEcho(QStringLiteral("http://127.0.0.1:1/refused"));
    EXPECT_TRUE(read.contains(QStringLiteral("the server did not get the request"))) << read.toStdString();
}

std::string Compressed(const std::string& AText, int AWindowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(AText.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AText.data()));
    stream.avail_in = uInt(AText.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Gzip(const std::string& AText) {
    return Compressed(AText, 16 + MAX_WBITS);
}

// Compressed bodies as servers send them: several gzip members (RFC 1952), raw deflate; and bodies that
// are broken, refused as such (not as a failure to write them).
TEST_F(SoapConnection, CompressedBodies) {
    const std::string reply = EchoReply("sıkıştırılmış");
    const size_t half = reply.size() / 2;
    const std::string gzip = "Content-Encoding: gzip\r\n";
    struct Case {
        const char* Name;
        std::string Answer;
        const char* Expected;
    };
    const Case cases[] = {
        {"two gzip members",
         RawHttpServer::Answer(Gzip(reply.substr(0, half)) + Gzip(reply.substr(half)), gzip),
         "sıkıştırılmış"},
        {"raw deflate", RawHttpServer::Answer(Compressed(reply, -MAX_WBITS), "Content-Encoding: deflate\r\n"),
         "sıkıştırılmış"},
        {"zlib deflate", RawHttpServer::Answer(Compressed(reply, MAX_WBITS), "Content-Encoding: deflate\r\n"),
         "sıkıştırılmış"},
        {"gzip and junk", RawHttpServer::Answer(Gzip(reply) + "junk after it", gzip),
         "error: The reply's body is not valid gzip data: bytes that are no gzip member follow its end"},
        {"gzip cut short", RawHttpServer::Answer(Gzip(reply).substr(0, 30), gzip),
         "error: The reply's body is not valid gzip data: the reply ends before the compressed stream does"},
        {"not gzip", RawHttpServer::Answer(reply, gzip), "error: The reply's body is not valid gzip data"},
        {"unknown encoding", RawHttpServer::Answer(reply, "Content-Encoding: br\r\n"),
         "error: The reply's body is encoded as \"br\", which is not read"},
    };
    for (const Case& c : cases) {
        RawHttpServer server({{c.Answer}});
        const QString read = CallEcho(server.Url());
        EXPECT_TRUE(read.startsWith(QString::fromUtf8(c.Expected))) << c.Name << ": " << read.toStdString();
    }
}

// Whichever way a compressed body is cut into the pieces it comes in, it decodes the same: at every split
// in two, and a byte at a time (the first byte of raw deflate alone says nothing of its form).
TEST(SoapBodyDecoder, EverySplitDecodesTheSame) {
    const std::string text = EchoReply("parça parça gelen yanıt");
    const size_t half = text.size() / 2;
    const struct {
        const char* Name;
        TSoapBodyDecoder::TCoding Coding;
        std::string Bytes;
    } cases[] = {
        {"two gzip members", TSoapBodyDecoder::TCoding::Gzip,
         Gzip(text.substr(0, half)) + Gzip(text.substr(half))},
        {"zlib deflate", TSoapBodyDecoder::TCoding::Deflate, Compressed(text, MAX_WBITS)},
        {"raw deflate", TSoapBodyDecoder::TCoding::Deflate, Compressed(text, -MAX_WBITS)},
    };
    const auto decode = [](const auto& ACase, const std::vector<size_t>& ACuts) {
        TSoapBody body;
        TSoapBodyDecoder decoder(ACase.Coding, body);
        size_t at = 0;
        for (const size_t cut : ACuts) {
            decoder.Write(ACase.Bytes.data() + at, cut - at);
            at = cut;
        }
        decoder.Finish();
        return std::string(body.data(), body.size());
    };
    for (const auto& c : cases) {
        const size_t n = c.Bytes.size();
        for (size_t split = 0; split <= n; ++split)
            EXPECT_EQ(decode(c, {split, n}), text) << c.Name << ", split at " << split;
        std::vector<size_t> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = i + 1;
        EXPECT_EQ(decode(c, bytes), text) << c.Name << ", a byte at a time";
    }
    // A body of one byte is cut short, not refused as another form.
    TSoapBody body;
    TSoapBodyDecoder decoder(TSoapBodyDecoder::TCoding::Deflate, body);
    decoder.Write("x", 1);
    try {
        decoder.Finish();
        ADD_FAILURE() << "one byte read as a whole stream";
    } catch (const ESOAPError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ends before"))) << e.what();
    }
}

// Two lengths leave the end of the body unknown: refused as soon as the headers are in, not after the
// time-out (the server sends nothing more and keeps the connection open).
TEST_F(SoapConnection, TwoDifferentLengthsAreRefusedAtOnce) {
    for (const char* headers :
         {"Content-Length: 10\r\nContent-Length: 20\r\n", "Content-Length: 10, 20\r\n"}) {
        RawHttpServer server(
            {{std::string("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n") + headers + "\r\n", "", false,
              true}});
        ITestPort port;
        port.Settings().Url = server.Url();
        port.Settings().TimeoutMs = 600000;
        EchoRequest request;
        try {
            port.Echo(QStringLiteral("t"), &request);
            ADD_FAILURE() << headers;
        } catch (const ESOAPError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("two different lengths"))) << e.what();
        }
    }
}

// A figure of /proc/self/status in bytes, or -1.
qint64 ConnectionTestStatus(const char* AName) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(QByteArray(AName) + ':'))
            return line.mid(qsizetype(strlen(AName)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// An announced length takes memory only as the bytes come: 200 MB announced and 4 bytes sent.
TEST_F(SoapConnection, AnAnnouncedLengthTakesNoMemoryAhead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine make the resident peak no measure";
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || ConnectionTestStatus("VmHWM") < 0)
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    RawHttpServer server(
        {{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 200000000\r\n\r\n<soa", "", true}});
    const qint64 before = ConnectionTestStatus("VmRSS");
    clear.write("5");
    clear.close();
    const QString read = CallEcho(server.Url());
    EXPECT_TRUE(read.startsWith(QStringLiteral("error: "))) << read.toStdString();
    const qint64 peak = ConnectionTestStatus("VmHWM") - before;
    EXPECT_LT(peak, qint64(32) << 20) << "peak " << (peak >> 20) << " MiB";
}

} // namespace
