// Tracing is off unless the caller asks, and masks secrets when on.
#include "platform/soap/soap_trace.h"
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <gtest/gtest.h>

using namespace SoapTestLiteral;

TEST(SoapTrace, RedactsSecrets) {
    struct Case {
        const char* Xml;
        const char* Expected;
    };
    const Case cases[] = {
        {"<a:PASSWORD>p@ss</a:PASSWORD>", "<a:PASSWORD>***</a:PASSWORD>"},
        {"<SECRET_KEY x=\"1\">k</SECRET_KEY><USER_NAME>u</USER_NAME>",
         "<SECRET_KEY x=\"1\">***</SECRET_KEY><USER_NAME>u</USER_NAME>"},
        {"<SESSION_ID>s</SESSION_ID><SESION_ID>s2</SESION_ID>",
         "<SESSION_ID>***</SESSION_ID><SESION_ID>***</SESION_ID>"},
        {"<Ticket>t</Ticket><ticket>t</ticket><AuthToken>a</AuthToken>",
         "<Ticket>***</Ticket><ticket>***</ticket><AuthToken>***</AuthToken>"},
        {"<accessToken>x</accessToken><Password/>", "<accessToken>***</accessToken><Password/>"},
        {"<Login Password=\"p\" user=\"u\"/>", "<Login Password=\"***\" user=\"u\"/>"},
        {"<Name>Password</Name>", "<Name>Password</Name>"},
        {"<GetFormsAuthenticationTicketResult>b</GetFormsAuthenticationTicketResult>",
         "<GetFormsAuthenticationTicketResult>***</GetFormsAuthenticationTicketResult>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSoapTrace::Redact(QString::fromUtf8(c.Xml)), QString::fromUtf8(c.Expected)) << c.Xml;
}

TEST(SoapTrace, TracedEnvelopesAreMasked) {
    SoapTestLiteral::Initialize();
    SoapStandIn server;
    server.Answer(
        Envelope11(QStringLiteral("<Token>new-secret</Token><EchoResponse><Name>n</Name></EchoResponse>")));
    ITestPort port;
    port.Settings().Url = server.Url();
    QStringList traced;
    port.Settings().OnTrace = [&](TSoapTraceKind, const QString& AText) { traced << AText; };
    QString token = QStringLiteral("old-secret");
    EchoRequest request;
    port.Second(token, &request);
    ASSERT_EQ(traced.size(), 2);
    EXPECT_FALSE(traced.join(QString()).contains(QStringLiteral("secret")));
    EXPECT_TRUE(traced[1].contains(QStringLiteral("<Name>n</Name>")));
    EXPECT_EQ(token, QStringLiteral("new-secret"));
}
