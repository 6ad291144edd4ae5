// XML rules the reply reader keeps beyond well-formedness: line ends, "]]>" in text, "--" in comments,
// attributes of one expanded name, simple values without elements, the lexical forms of numbers, dates and
// base64, charsets no converter knows, and nil or empty text results.
#include "support/soap/soap_contract.h"
#include "support/soap/soap_reference.h"
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"
#include "tables/SoapTestWrapped.h"

#include <gtest/gtest.h>

namespace {

class SoapXmlRules : public ::testing::Test {
protected:
    void SetUp() override {
        SoapTestLiteral::Initialize();
        SoapTestWrapped::Initialize();
        FLiteral.Settings().Url = FServer.Url();
        FWrapped.Settings().Url = FServer.Url();
    }
    // The Name of an Echo reply whose EchoResponse holds AContent, or the error.
    QString EchoName(const QString& AEnvelope, const QString& AContentType) {
        FServer.Answer(AEnvelope, 200, AContentType);
        SoapTestLiteral::EchoRequest request;
        try {
            const auto reply = FLiteral.Echo(QStringLiteral("t"), &request);
            return reply->Name_Specified() ? reply->Name() : QStringLiteral("(no name)");
        } catch (const ESOAPError& e) {
            return QStringLiteral("error: ") + e.Message();
        }
    }
    // The text result of GetTicket answered with AResult inside its wrapper, or the error.
    QString Ticket(const QString& AEnvelope) {
        FServer.Answer(AEnvelope, 200, QStringLiteral("application/soap+xml"));
        try {
            return FWrapped.GetTicket(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("t"));
        } catch (const ESOAPError& e) {
            return QStringLiteral("error: ") + e.Message();
        }
    }
    SoapStandIn FServer;
    SoapTestLiteral::ITestPort FLiteral;
    SoapTestWrapped::IntegrationTest FWrapped;
};

// Each case is read by lxml too (parsed, and its body validated under the test services' contracts):
// the reader refuses what lxml refuses and reads what lxml reads.
TEST_F(SoapXmlRules, OneTableOfRules) {
    struct Case {
        bool Wrapped;
        const char* Reply;
        const char* Expected;              // the value read, or the start of the error's text
        const char* ContentType = nullptr; // the HTTP content type, when not UTF-8 XML
        bool Lax = false; // the reader passes over what the contract does not allow (an unknown attribute)
    };
    const Case cases[] = {
        // Line ends: CR LF and a lone CR are LF, in text and in CDATA alike.
        {false, "<Name>a\r\nb\rc\n</Name>", "a\nb\nc\n"},
        {false, "<Name><![CDATA[a\r\nb\rc]]>\r</Name>", "a\nb\nc\n"},
        {false, "<Name><![CDATA[a\r]]>\n</Name>", "a\n\n"},
        {false, "<Name>a&#13;b</Name>", "a\rb"}, // a character reference is the character itself
        // "]]>" only ends a CDATA section, "--" only a comment.
        {false, "<Name>a]]>b</Name>", "error: The reply is not well-formed XML: \"]]>\" in text"},
        {false, "<Name>a</Name>]]>", "error: The reply is not well-formed XML: \"]]>\" in text"},
        {false, "<Name><![CDATA[a]]]]><![CDATA[>b]]></Name>", "a]]>b"},
        {false, "<Name>a]]&gt;b</Name>", "a]]>b"},
        {false, "<Name>a<!-- x -- y -->b</Name>",
         "error: The reply is not well-formed XML: \"--\" in a comment"},
        {false, "<Name>a<!-- x --->b</Name>", "error: The reply is not well-formed XML: \"--\" in a comment"},
        {false, "<Name>a<!---->b<!-- - -->c</Name>", "abc"},
        // Attributes are told apart by namespace and local name, whatever their prefixes.
        {false, "<Name xmlns:p='urn:x' xmlns:q='urn:x' p:a='1' q:a='2'>n</Name>",
         "error: The reply is not well-formed XML: two attributes of one namespace and name"},
        {false, "<Name xmlns:p='urn:x' xmlns:q='urn:y' p:a='1' q:a='2' a='3'>n</Name>", "n", nullptr, true},
        // A simple value holds no elements.
        {false, "<Name>a<b>x</b>c</Name>", "error: Reply element Name holds child elements"},
        {false, "<Name><!-- note -->a<?pi x?>b</Name>", "ab"},
        // Lexical forms.
        {false, "<Count>+-5</Count>", "error: Reply element Count holds \"+-5\""},
        {false, "<Big>-+5</Big>", "error: Reply element Big holds \"-+5\""},
        {false, "<Price>+-5</Price>", "error: Reply element Price holds \"+-5\""},
        {false, "<Name>n</Name><Count>+5</Count>", "n"},
        {false, "<When>2024-02-30T10:00:00</When>",
         "error: Reply element When holds \"2024-02-30T10:00:00\""},
        {false, "<When>2023-02-29T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>2100-02-29T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>0000-01-01T10:00:00</When>",
         "error: Reply element When holds \"0000-01-01T10:00:00\""},
        {false, "<When>02024-01-01T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>2024-04-31T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>2024-01-01T24:00:01</When>", "error: Reply element When holds"},
        {false, "<Name>n</Name><When>2000-02-29T24:00:00Z</When>", "n"},
        {false, "<When>2024-01-01T10:00:60</When>", "error: Reply element When holds"},
        {false, "<When>2024-01-01T10:00:00+14:01</When>", "error: Reply element When holds"},
        {false, "<When>2024-01-01T10:00:00-14:01</When>", "error: Reply element When holds"},
        {false, "<Name>n</Name><When>2024-01-01T10:00:59-14:00</When>", "n"},
        {false, "<Data>AP8</Data>", "error: Reply element Data holds \"AP8\""},
        {false, "<Data>AP8=AP8=</Data>", "error: Reply element Data holds"},
        {false, "<Data>A===</Data>", "error: Reply element Data holds"},
        {false, "<Name>n</Name><Data>A P 8 =\n</Data>", "n"},
        // A charset no converter knows: plain ASCII reads as the XML parsers read the bytes.
        {false, "<Name>ascii</Name>", "ascii", "text/xml; charset=x-no-such-charset"},
        {false, "<Name>Şirket</Name>", "Şirket",
         "text/xml; charset=x-no-such-charset"}, // its declaration says UTF-8
        // A nil text result and an empty one read alike, whichever way the element is written.
        {true, "<GetTicketResult xsi:nil='true'/>", ""},
        {true, "<GetTicketResult xsi:nil='true'></GetTicketResult>", ""},
        {true, "<GetTicketResult/>", ""},
        {true, "<GetTicketResult></GetTicketResult>", ""},
        {true, "", ""},
        {true, "<GetTicketResult>B-1</GetTicketResult>", "B-1"},
    };
    std::vector<TReferenceCase> literal, wrapped;
    std::vector<QString> values;
    for (const Case& c : cases) {
        const QString reply = QString::fromUtf8(c.Reply);
        const QString contentType =
            c.ContentType ? QLatin1String(c.ContentType) : QStringLiteral("text/xml; charset=utf-8");
        const QString envelope =
            c.Wrapped
                ? Envelope12(
                      QStringLiteral("<GetTicketResponse xmlns='http://tempuri.org/'>%1</GetTicketResponse>")
                          .arg(reply))
                : Envelope11(
                      QStringLiteral("<EchoResponse xmlns='urn:test-types'>%1</EchoResponse>").arg(reply));
        (c.Wrapped ? wrapped : literal).push_back({envelope.toUtf8(), {}, {}});
        values.push_back(c.Wrapped ? Ticket(envelope) : EchoName(envelope, contentType));
        const QString expected = QString::fromUtf8(c.Expected);
        if (expected.startsWith(QStringLiteral("error: ")))
            EXPECT_TRUE(values.back().startsWith(expected)) << c.Reply << ": " << values.back().toStdString();
        else
            EXPECT_EQ(values.back(), expected) << c.Reply;
    }
    const std::vector<TReferenceVerdict> lxmlLiteral =
        ReferenceRead(literal, ContractWsdl(SoapTestLiteral::desc::ITestPort()));
    const std::vector<TReferenceVerdict> lxmlWrapped =
        ReferenceRead(wrapped, ContractWsdl(SoapTestWrapped::desc::IntegrationTest()));
    size_t nextLiteral = 0, nextWrapped = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString lxml = c.Wrapped ? lxmlWrapped[nextWrapped++].Lxml : lxmlLiteral[nextLiteral++].Lxml;
        if (c.Lax)
            continue;
        EXPECT_EQ(values[i].startsWith(QStringLiteral("error: ")), !lxml.isEmpty())
            << c.Reply << ": lxml " << (lxml.isEmpty() ? "reads it" : lxml.toStdString());
    }
}

} // namespace
