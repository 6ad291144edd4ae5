// Replies a reader must refuse without harm, and a transport that gives up in time.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"
#include "tables/SoapTestWrapped.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace SoapTestLiteral;

namespace {

// Only the literal table is initialized here; the test that needs the wrapped port initializes it
// itself.
class SoapRobustness : public ::testing::Test {
protected:
    void SetUp() override {
        SoapTestLiteral::Initialize();
        // No answer is queued here: each test queues the reply it wants refused.
        FPort.Settings().Url = FServer.Url();
    }
    // Returns the ESOAPError message, or a null QString if the call succeeds. Other exception
    // types escape and fail the test.
    QString CallError() {
        EchoRequest request;
        try {
            FPort.Echo(QStringLiteral("t"), &request);
        } catch (const ESOAPError& e) {
            return e.Message();
        }
        return {};
    }
    SoapStandIn FServer;
    ITestPort FPort;
};

TEST_F(SoapRobustness, MalformedAndHostileReplies) {
    // The 10000 nested elements must be refused with a depth error, not read by deep recursion.
    const QString deep = QStringLiteral("<a>").repeated(10000) + QStringLiteral("</a>").repeated(10000);
    struct Case {
        QString Reply;
        QString Expected;
    };
    // Each case pairs a reply with a piece that the error message must contain: a truncated
    // envelope, a DOCTYPE, an undeclared entity, excessive depth, a non-envelope, an empty reply,
    // an empty body, several malformed documents, bad character references, and envelopes of the
    // wrong SOAP version or namespace.
    const Case cases[] = {
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Count>1</Count>")).left(120),
         QStringLiteral("well-formed")},
        {QStringLiteral("<!DOCTYPE e [<!ENTITY x 'y'>]>") +
             Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")).mid(38),
         QStringLiteral("document type")},
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>&xxe;</Name></EchoResponse>")),
         QStringLiteral("entity")},
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'>") + deep +
                    QStringLiteral("</EchoResponse>")),
         QStringLiteral("nested deeper")},
        {QStringLiteral("<notsoap/>"), QStringLiteral("not a SOAP envelope")},
        {QString(), QStringLiteral("well-formed")},
        {Envelope11(QString()), QStringLiteral("no result")},
        // Not well-formed, each in its own way.
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>n</EchoResponse></Name>")),
         QStringLiteral("does not match")},
        {Envelope11(QStringLiteral("<EchoResponse a='1' a='2'/>")), QStringLiteral("attribute given twice")},
        {Envelope11(QStringLiteral("<EchoResponse a='<'/>")), QStringLiteral("well-formed")},
        {Envelope11(QStringLiteral("<EchoResponse a=1/>")), QStringLiteral("well-formed")},
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")) + QStringLiteral("<second/>"),
         QStringLiteral("content after the document element")},
        {QStringLiteral("text") + Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")),
         QStringLiteral("well-formed")},
        {QStringLiteral("<![CDATA[x]]>") +
             Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")).mid(38),
         QStringLiteral("well-formed")},
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><!-- open </EchoResponse>")),
         QStringLiteral("unclosed comment")},
        // A character reference to a character XML does not have cuts nothing short: it is refused.
        {Envelope11(
             QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>ab&#0;cd</Name></EchoResponse>")),
         QStringLiteral("character XML does not allow")},
        {Envelope11(QStringLiteral(
             "<EchoResponse xmlns='urn:test-types'><Name>&#x1;&#xD800;</Name></EchoResponse>")),
         QStringLiteral("character XML does not allow")},
        {Envelope11(
             QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>&#x110000;</Name></EchoResponse>")),
         QStringLiteral("character XML does not allow")},
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>&#;</Name></EchoResponse>")),
         QStringLiteral("malformed character reference")},
        // Only a SOAP 1.1 envelope answers a SOAP 1.1 port.
        {Envelope12(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")),
         QStringLiteral("is a SOAP 1.2 envelope, but port ITestPort speaks SOAP 1.1")},
        {QStringLiteral("<s:Envelope xmlns:s='urn:other'><s:Body><EchoResponse "
                        "xmlns='urn:test-types'/></s:Body></s:Envelope>"),
         QStringLiteral("envelope of the namespace \"urn:other\"")},
        {QStringLiteral("<Envelope><Body><EchoResponse xmlns='urn:test-types'/></Body></Envelope>"),
         QStringLiteral("envelope without a namespace")},
    };
    // Each answer replaces the one before. On failure CallError runs again, only to print the
    // message actually produced.
    for (const Case& c : cases) {
        FServer.Answer(c.Reply);
        EXPECT_TRUE(CallError().contains(c.Expected))
            << c.Expected.toStdString() << ": " << CallError().toStdString();
    }
    // Escapes and CDATA are fine.
    FServer.Answer(Envelope11(QStringLiteral(
        "<EchoResponse xmlns='urn:test-types'><Name>&lt;&#x131;&amp;<![CDATA[&x;]]></Name></EchoResponse>")));
    EchoRequest request;
    // &lt; becomes <, &#x131; becomes ı and &amp; becomes &, while "&x;" inside CDATA stays
    // literal, so together they give "<ı&&x;".
    EXPECT_EQ(FPort.Echo(QStringLiteral("t"), &request)->Name(), QStringLiteral("<ı&&x;"));
}

// An "&" is legal inside CDATA and comments (an HTML fragment, a list of URLs); however many there are,
// reading takes time in proportion to the reply.
TEST_F(SoapRobustness, AmpersandsInCdataAndCommentsTakeLinearTime) {
    // Each piece is 29 characters, so the Name holds about 5.8 million characters in all.
    const int pieces = 200000; // 5 MB
    const QString piece = QStringLiteral("<![CDATA[a&b]]><!-- x & y -->");
    FServer.Answer(Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>") +
                              piece.repeated(pieces) + QStringLiteral("</Name></EchoResponse>")));
    QElapsedTimer timer;
    timer.start();
    EchoRequest request;
    const auto reply = FPort.Echo(QStringLiteral("t"), &request);
    // Comments are dropped and the CDATA contents are joined, so Name is "a&b" once per piece.
    EXPECT_EQ(reply->Name(), QStringLiteral("a&b").repeated(pieces));
    EXPECT_LT(timer.elapsed(), 10000); // read quadratically, 2 MB took 20 s
}

TEST_F(SoapRobustness, Soap12PortRefusesSoap11Envelope) {
    // SetUp initialized only the literal table.
    SoapTestWrapped::Initialize();
    SoapTestWrapped::IntegrationTest port;
    port.Settings().Url = FServer.Url();
    FServer.Answer(Envelope11(QStringLiteral("<GetTicketResponse xmlns='http://tempuri.org/'/>")));
    try {
        port.GetTicket(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("t"));
        ADD_FAILURE() << "a SOAP 1.1 envelope was read";
    } catch (const ESOAPError& e) {
        EXPECT_TRUE(e.Message().contains(
            QStringLiteral("is a SOAP 1.1 envelope, but port IntegrationTest speaks SOAP 1.2")))
            << e.what();
    }
}

TEST_F(SoapRobustness, LimitsAndTimeOut) {
    // The Name alone holds 5000 characters, so the reply is over 2000 in any unit and must be
    // refused by its size.
    FPort.Settings().MaxReplySize = 2000;
    FServer.Answer(Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Name>") +
                              QString(5000, QLatin1Char('x')) + QStringLiteral("</Name></EchoResponse>")));
    EXPECT_TRUE(CallError().contains(QStringLiteral("larger than 2000")));

    // With a 400 ms time-out, this answer must end in a "timed out" error, not in a read reply.
    FPort.Settings().TimeoutMs = 400;
    FServer.Answer(Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")), 200,
                   QStringLiteral("text/xml"), {}, 3);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(CallError().contains(QStringLiteral("timed out"), Qt::CaseInsensitive));
    // 2500 ms leaves room above the 400 ms time-out but fails a call that waits for the server
    // instead.
    EXPECT_LT(timer.elapsed(), 2500);
}

TEST_F(SoapRobustness, OnlyHttpAndHttpsUrls) {
    // A URL taken before does not let another through unchecked.
    FServer.Answer(Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")));
    // A valid URL is used first, and its call succeeds, giving a null message.
    EXPECT_EQ(CallError(), QString());
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url", ""}) {
        FPort.Settings().Url = QString::fromLatin1(url);
        // Each scheme other than http and https, malformed text and an empty URL must be refused,
        // with a message that names http.
        EXPECT_TRUE(CallError().contains(QStringLiteral("http"))) << url;
    }
    // Only the first call reached the server.
    EXPECT_EQ(FServer.RequestCount(), 1);
}

} // namespace
