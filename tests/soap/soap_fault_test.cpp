// Faults: typed by the module's fault classes from the detail's first child, else generic; also with
// HTTP 500, and HTTP errors that carry no envelope.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"
#include "tables/SoapTestWrapped.h"

#include <gtest/gtest.h>

using namespace SoapTestLiteral;

namespace {

// SOAP 1.1 Fault body with a fixed faultcode and faultstring; QString::arg puts each test's detail
// content in place of %1.
const char* const Fault11 = "<s:Fault><faultcode>s:Server</faultcode><faultstring>Hata oluştu</faultstring>"
                            "<detail>%1</detail></s:Fault>";

class SoapFault : public ::testing::Test {
protected:
    void SetUp() override {
        SoapTestLiteral::Initialize();
        SoapTestWrapped::Initialize();
        FPort.Settings().Url = FServer.Url();
    }
    // One Echo call whose result is dropped: the tests look only at what it throws.
    void Call() {
        EchoRequest request;
        FPort.Echo(QStringLiteral("t"), &request);
    }
    SoapStandIn FServer;
    ITestPort FPort;
};

TEST_F(SoapFault, TypedByTheDetailsFirstChild) {
    // The same typed fault must come out whether the server sends it with HTTP 500 or 200.
    for (int status : {500, 200}) {
        // TestFault is the detail's first child and picks the class; the following <More/> is not
        // typed but stays in FaultDetail, which the last check reads.
        FServer.Answer(
            Envelope11(QString::fromUtf8(Fault11).arg(
                "<TestFault xmlns='urn:x'><code>E-12</code><errorCode>12</errorCode></TestFault><More/>")),
            status);
        try {
            Call();
            FAIL() << "no fault raised";
        } catch (const TestFault& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Hata oluştu"));
            EXPECT_EQ(e.FaultCode(), QStringLiteral("s:Server"));
            EXPECT_EQ(e.code(), QStringLiteral("E-12"));
            // errorCode is read as an integer from the text "12", while code stays the string
            // "E-12".
            EXPECT_EQ(e.errorCode(), 12);
            EXPECT_TRUE(e.FaultDetail().contains(QStringLiteral("<More")));
        }
    }
}

// A detail field that does not read leaves its member unset and is reported beside the fault, whose text
// is what the caller needs.
TEST_F(SoapFault, ADetailFieldThatDoesNotReadKeepsTheFault) {
    // This TestFault has no namespace and its errorCode holds "n/a", which cannot be read as an
    // integer.
    FServer.Answer(
        Envelope11(QStringLiteral(
            "<s:Fault><faultcode>s:Client</faultcode><faultstring>Oturum süresi doldu</faultstring>"
            "<detail><TestFault><code>E-7</code><errorCode>n/a</errorCode></TestFault></detail>"
            "</s:Fault>")),
        500);
    try {
        Call();
        FAIL() << "no fault raised";
    } catch (const TestFault& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Oturum süresi doldu"));
        EXPECT_EQ(e.code(), QStringLiteral("E-7"));
        // The field that failed stays unspecified instead of taking a default, and DetailError
        // names it with the text it held.
        EXPECT_FALSE(e.errorCode_Specified());
        EXPECT_TRUE(e.DetailError().contains(QStringLiteral("errorCode holds \"n/a\"")))
            << e.DetailError().toStdString();
        EXPECT_TRUE(e.FaultDetail().contains(QStringLiteral("<errorCode>n/a</errorCode>")));
    }
}

TEST_F(SoapFault, UnknownDetailIsAGenericFault) {
    FServer.Answer(Envelope11(QString::fromUtf8(Fault11).arg("<OtherFault><code>1</code></OtherFault>")),
                   500);
    // The TestFault handler comes ahead of ESOAPFault so that a typed fault fails the test instead
    // of passing as the generic one.
    try {
        Call();
        FAIL() << "no fault raised";
    } catch (const TestFault&) {
        FAIL() << "typed by a name the module does not declare as a fault";
    } catch (const ESOAPFault& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Hata oluştu"));
        EXPECT_TRUE(e.FaultDetail().contains(QStringLiteral("OtherFault")));
    }
}

TEST_F(SoapFault, Soap12Fault) {
    // A port from the other module, which speaks SOAP 1.2; the answer goes out as
    // application/soap+xml.
    SoapTestWrapped::IntegrationTest port;
    port.Settings().Url = FServer.Url();
    FServer.Answer(
        Envelope12(QStringLiteral(
            "<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>m:BadTicket"
            "</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang='tr'>Geçersiz bilet"
            "</env:Text></env:Reason><env:Detail><TestFault><code>X</code></TestFault></env:Detail>"
            "</env:Fault>")),
        500, QStringLiteral("application/soap+xml"));
    try {
        port.GetTicket(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("t"));
        FAIL() << "no fault raised";
    } catch (const ESOAPFault& e) {
        // The code is Value and Subcode Value joined by " / "; the message is the Reason's Text.
        EXPECT_EQ(e.FaultCode(), QStringLiteral("env:Sender / m:BadTicket"));
        EXPECT_EQ(e.Message(), QStringLiteral("Geçersiz bilet"));
    }
}

TEST_F(SoapFault, HttpErrorWithoutEnvelope) {
    // An HTML page with status 500 has no envelope, so the call raises ESOAPHttpError carrying the
    // status, the content type and the page's text.
    FServer.Answer(
        QStringLiteral("<html><body><h1>500 Internal Server Error</h1><p>upstream down</p></body></html>"),
        500, QStringLiteral("text/html"));
    try {
        Call();
        FAIL() << "no error raised";
    } catch (const ESOAPHttpError& e) {
        EXPECT_EQ(e.Status(), 500);
        EXPECT_EQ(e.ContentType(), QStringLiteral("text/html"));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("upstream down"))) << e.what();
    }
    // An envelope without a Fault, of the port's SOAP version or another, is said to be one.
    const struct {
        QString Envelope;
        const char* What;
    } envelopes[] = {
        {Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")),
         "HTTP 500 (text/xml) with a SOAP 1.1 envelope that holds no Fault"},
        {Envelope12(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")),
         "HTTP 500 (text/xml) with a SOAP 1.2 envelope, but port ITestPort speaks SOAP 1.1"},
    };
    // Each body is a well-formed envelope at HTTP 500 without a Fault; the message must state
    // which case it is.
    for (const auto& envelope : envelopes) {
        FServer.Answer(envelope.Envelope, 500, QStringLiteral("text/xml"));
        try {
            Call();
            ADD_FAILURE() << envelope.What << ": no error raised";
        } catch (const ESOAPHttpError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(envelope.What))) << e.what();
        }
    }
    // A redirect is not followed, also not one that would repeat the POST (307, 308); the message says
    // where it points.
    int requests = FServer.RequestCount();
    for (int status : {301, 302, 303, 307, 308}) {
        FServer.SetRules(
            {QJsonObject{{"status", status}, {"location", FServer.Url(QStringLiteral("elsewhere"))}}});
        try {
            Call();
            ADD_FAILURE() << status << ": no error raised";
        } catch (const ESOAPHttpError& e) {
            EXPECT_EQ(e.Status(), status);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("moving the service to ") +
                                             FServer.Url(QStringLiteral("elsewhere"))))
                << e.what();
        }
        // The count rises by exactly one per status: following the redirect would add a second
        // request.
        EXPECT_EQ(FServer.RequestCount(), ++requests) << status;
        // The last request seen is still on /service, so no call reached the Location.
        EXPECT_EQ(FServer.Request().value(QStringLiteral("path")).toString(), QStringLiteral("/service"));
    }
}

} // namespace
