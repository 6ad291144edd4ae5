// Tracing is off unless the caller asks, and masks secrets when on.
#include "platform/soap/soap_trace.h"
#include "support/raw_http_server.h"
#include "support/secret_forms.h"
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
        // Whatever the content holds: CDATA, comments, child elements, markup-like text.
        {"<p:Password><![CDATA[a<b>]]></p:Password><N>1</N>", "<p:Password>***</p:Password><N>1</N>"},
        {"<Password>p<!-- c --></Password>", "<Password>***</Password>"},
        {"<SESSION_ID><x>s</x><SESSION_ID>t</SESSION_ID></SESSION_ID>x", "<SESSION_ID>***</SESSION_ID>x"},
        {"<WEB_KEY>k</WEB_KEY><WEB_VALIDATION_KEY>v</WEB_VALIDATION_KEY><SEARCH_KEY>s</SEARCH_KEY>",
         "<WEB_KEY>***</WEB_KEY><WEB_VALIDATION_KEY>***</WEB_VALIDATION_KEY><SEARCH_KEY>s</SEARCH_KEY>"},
        {"<a token='t' b=\"1\"><!-- <Password>x</Password> --></a>",
         "<a token='***' b=\"1\"><!-- <Password>x</Password> --></a>"},
        // Cut off or broken: masked to the end, never shown.
        {"<Password>secret and more", "<Password>***"},
        {"<Password attr=\"x>secret", "<Password***"},
        {"<a><Password>s</b></a>", "<a><Password>***"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSoapTrace::Redact(QString::fromUtf8(c.Xml)), QString::fromUtf8(c.Expected)) << c.Xml;
}

// Replies that are not envelopes (JSON, HTML pages, plain text) go to logs masked the same way.
TEST(SoapTrace, RedactsSecretsInAnyText) {
    struct Case {
        const char* Text;
        const char* Expected;
    };
    const Case cases[] = {
        {R"({"success":false,"token":"t0k3n","Password": "p@ss","data":null})",
         R"({"success":false,"token":"***","Password": "***","data":null})"},
        {R"({"url":"https://u:pa55@h/f.zip?id=7&access_token=t0k3n#x"})",
         R"({"url":"https://***@h/f.zip?id=7&access_token=***#x"})"},
        {"<html><input name='q' password='p'><Token>t</Token> apikey = k1, sifre:gizli x",
         "<html><input name='q' password='***'><Token>***</Token> apikey = ***"},
        {"<html><input name='q' password='p'> x, sifre:gizli x",
         "<html><input name='q' password='***'> x, sifre:*** x"},
        {"error_message: Vergi numarası bulunamadı; request_id=7",
         "error_message: Vergi numarası bulunamadı; request_id=7"},
        {"this is not a cipher text", "this is not a cipher text"},
        {R"({"refresh_token":"r1","id_token":"i1","client_secret":"c1","api_key":"k1","jwt":"j1"})",
         R"({"refresh_token":"***","id_token":"***","client_secret":"***","api_key":"***","jwt":"***"})"},
        {"Authorization: Bearer abc.def-1 and more", "Authorization: Bearer ***"},
        {"x authorization=Basic dXNlcjpwYXNz; y", "x authorization=Basic ***"},
        {"x bearer x9y8z7 y", "x bearer *** y"},
        {"oturum eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl bitti", "oturum *** bitti"},
        {"X-Api-Key: k1\nclientSecret=c1 Basic bilgiler", "X-Api-Key: ***\nclientSecret=***"},
        {"Basic bilgiler", "Basic bilgiler"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSoapTrace::RedactText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected)) << c.Text;
}

// Names are matched by pattern, whatever the case or the separators; "auth" only as a name of its own,
// not inside an operation's or a flag's name.
TEST(SoapTrace, SecretNamesByPattern) {
    for (const char* name : {"token",
                             "refresh_token",
                             "ID_TOKEN",
                             "AuthToken",
                             "client_secret",
                             "Password",
                             "passwd",
                             "pwd",
                             "api_key",
                             "X-Api-Key",
                             "apikey",
                             "jwt",
                             "Authorization",
                             "Proxy-Authorization",
                             "x-auth",
                             "auth",
                             "auth_key",
                             "sessionId",
                             "SESION_ID",
                             "sifre",
                             "web_validation_key",
                             "Ticket",
                             "Cookie"})
        EXPECT_TRUE(TSoapTrace::IsSecretName(QString::fromLatin1(name))) << name;
    for (const char* name : {"GetUserAuthorization", "AUTHORIZED", "Author", "USER_NAME", "SEARCH_KEY",
                             "request_id", "error_message", "Name"})
        EXPECT_FALSE(TSoapTrace::IsSecretName(QString::fromLatin1(name))) << name;
}

TEST(SoapTrace, TracedEnvelopesAreMasked) {
    SoapTestLiteral::Initialize();
    SoapStandIn server;
    server.Answer(Envelope11(QStringLiteral(
        "<Token>new-secret</Token><EchoResponse xmlns='urn:test-types'><Name>n</Name></EchoResponse>")));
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

// Every form of the table, in the text of a reply's elements as servers write it (markup escaped, quotes
// as they are or as entities), reaches the trace masked.
TEST(SoapTrace, EverySecretFormIsMaskedInTheTrace) {
    SoapTestLiteral::Initialize();
    QString detail;
    for (const QString& form : SecretForms()) {
        detail += "<Line>" + form.toHtmlEscaped() + "</Line>";
        detail += "<Line>" + QString(form).replace('&', "&amp;").replace('<', "&lt;") + "</Line>\n";
    }
    SoapStandIn server;
    server.Answer(Envelope11(
        QStringLiteral("<Detail>") + detail +
        QStringLiteral("</Detail><EchoResponse xmlns='urn:test-types'><Name>n</Name></EchoResponse>")));
    ITestPort port;
    port.Settings().Url = server.Url();
    QStringList traced;
    port.Settings().OnTrace = [&](TSoapTraceKind, const QString& AText) { traced << AText; };
    EchoRequest request;
    port.Echo(QStringLiteral("t"), &request);
    ASSERT_EQ(traced.size(), 2);
    EXPECT_TRUE(traced[1].contains("<Line>")) << traced[1].toStdString();
    EXPECT_FALSE(traced[1].contains(SecretMarker)) << traced[1].toStdString();
}

// Whatever carries a credential out of a call (the URL or proxy refused or not reached, libcurl's own
// message, an error page that echoes the request) reaches the exception and the trace masked; a URL's
// user part is masked up to the last "@" before the host, whatever the password holds.
TEST(SoapTrace, CredentialsStayOutOfErrorsAndTheTrace) {
    SoapTestLiteral::Initialize();
    const std::string echoPage = "<html><body><h1>400 Bad Request</h1><pre>POST /x HTTP/1.1\r\n"
                                 "Authorization: Basic dXNlcjpFY2hvUHc=\r\nX-Auth-Token: Ech0T0ken\r\n"
                                 "Content-Type: text/xml</pre></body></html>";
    RawHttpServer echo({{"HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: " +
                         std::to_string(echoPage.size()) + "\r\n\r\n" + echoPage}});
    struct TCase {
        QString Url;
        QString Proxy;
        QStringList Secrets;
        QString Shown; // what the message still says
    };
    std::vector<TCase> cases = {
        {"http://soap.example.invalid/x", "htp://puser:Pr0xyPw@127.0.0.1:1", {"Pr0xyPw"}, "***@127.0.0.1"},
        {"http://user:pa55word@127.0.0.1:1/x?token=t0k3n&id=7", {}, {"pa55word", "t0k3n"}, "***@127.0.0.1"},
        {"ftp://user:pa55word@h/?token=t0k3n", {}, {"pa55word", "t0k3n"}, "***@h"},
        {echo.Url(), {}, {"dXNlcjpFY2hvUHc", "Ech0T0ken"}, "HTTP 400"},
    };
    for (const char* inPassword : {"/", "#", "?", " ", "@", "%40", ":"})
        cases.push_back({QStringLiteral("http://bob:Aa1%1Bb2@127.0.0.1:1/x").arg(QLatin1String(inPassword)),
                         {},
                         {"Aa1", "Bb2"},
                         "***@127.0.0.1"});
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.Url + ' ' + c.Proxy).toStdString());
        ITestPort port;
        port.Settings().Url = c.Url;
        port.Settings().Proxy = c.Proxy;
        QString traced;
        port.Settings().OnTrace = [&](TSoapTraceKind, const QString& AText) { traced += AText; };
        EchoRequest request;
        try {
            port.Echo(QStringLiteral("t"), &request);
            ADD_FAILURE() << "no error";
        } catch (const ESOAPError& e) {
            for (const QString& secret : c.Secrets) {
                EXPECT_FALSE(e.Message().contains(secret)) << e.what();
                EXPECT_FALSE(traced.contains(secret)) << traced.toStdString();
            }
            EXPECT_TRUE(e.Message().contains(c.Shown)) << e.what();
        }
    }
}
