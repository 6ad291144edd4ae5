// Replies a reader must refuse without harm, and a transport that gives up in time.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace SoapTestLiteral;

namespace {

class SoapRobustness : public ::testing::Test {
protected:
    void SetUp() override {
        SoapTestLiteral::Initialize();
        FPort.Settings().Url = FServer.Url();
    }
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
    const QString deep = QStringLiteral("<a>").repeated(10000) + QStringLiteral("</a>").repeated(10000);
    struct Case {
        QString Reply;
        QString Expected;
    };
    const Case cases[] = {
        {Envelope11(QStringLiteral("<EchoResponse><Count>1</Count>")).left(120),
         QStringLiteral("well-formed")},
        {QStringLiteral("<!DOCTYPE e [<!ENTITY x 'y'>]>") +
             Envelope11(QStringLiteral("<EchoResponse/>")).mid(38),
         QStringLiteral("document type")},
        {Envelope11(QStringLiteral("<EchoResponse><Name>&xxe;</Name></EchoResponse>")),
         QStringLiteral("entity")},
        {Envelope11(QStringLiteral("<EchoResponse>") + deep + QStringLiteral("</EchoResponse>")),
         QStringLiteral("nested deeper")},
        {QStringLiteral("<notsoap/>"), QStringLiteral("not a SOAP envelope")},
        {QString(), QStringLiteral("well-formed")},
        {Envelope11(QString()), QStringLiteral("no result")},
    };
    for (const Case& c : cases) {
        FServer.Answer(c.Reply);
        EXPECT_TRUE(CallError().contains(c.Expected))
            << c.Expected.toStdString() << ": " << CallError().toStdString();
    }
    // Escapes and CDATA are fine.
    FServer.Answer(Envelope11(
        QStringLiteral("<EchoResponse><Name>&lt;&#x131;&amp;<![CDATA[&x;]]></Name></EchoResponse>")));
    EchoRequest request;
    EXPECT_EQ(FPort.Echo(QStringLiteral("t"), &request)->Name(), QStringLiteral("<ı&&x;"));
}

TEST_F(SoapRobustness, LimitsAndTimeOut) {
    FPort.Settings().MaxReplySize = 2000;
    FServer.Answer(Envelope11(QStringLiteral("<EchoResponse><Name>") + QString(5000, QLatin1Char('x')) +
                              QStringLiteral("</Name></EchoResponse>")));
    EXPECT_TRUE(CallError().contains(QStringLiteral("larger than 2000")));

    FPort.Settings().TimeoutMs = 400;
    FServer.Answer(Envelope11(QStringLiteral("<EchoResponse/>")), 200, QStringLiteral("text/xml"), {}, 3);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(CallError().contains(QStringLiteral("timed out"), Qt::CaseInsensitive));
    EXPECT_LT(timer.elapsed(), 2500);
}

TEST_F(SoapRobustness, OnlyHttpAndHttpsUrls) {
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url", ""}) {
        FPort.Settings().Url = QString::fromLatin1(url);
        EXPECT_TRUE(CallError().contains(QStringLiteral("http"))) << url;
    }
    EXPECT_EQ(FServer.RequestCount(), 0);
}

} // namespace
