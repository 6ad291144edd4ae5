// XML rules the reply reader keeps beyond well-formedness: line ends, "]]>" in text, simple values without
// elements, the lexical forms of numbers and dates, and nil or empty text results.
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
    QString EchoName(const QString& AContent) {
        FServer.Answer(Envelope11(
            QStringLiteral("<EchoResponse xmlns='urn:test-types'>%1</EchoResponse>").arg(AContent)));
        SoapTestLiteral::EchoRequest request;
        try {
            const auto reply = FLiteral.Echo(QStringLiteral("t"), &request);
            return reply->Name_Specified() ? reply->Name() : QStringLiteral("(no name)");
        } catch (const ESOAPError& e) {
            return QStringLiteral("error: ") + e.Message();
        }
    }
    // The text result of GetTicket answered with AResult inside its wrapper, or the error.
    QString Ticket(const QString& AResult) {
        FServer.Answer(
            Envelope12(QStringLiteral("<GetTicketResponse xmlns='http://tempuri.org/'>%1</GetTicketResponse>")
                           .arg(AResult)),
            200, QStringLiteral("application/soap+xml"));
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

TEST_F(SoapXmlRules, OneTableOfRules) {
    struct Case {
        bool Wrapped;
        const char* Reply;
        const char* Expected; // the value read, or the start of the error's text
    };
    const Case cases[] = {
        // Line ends: CR LF and a lone CR are LF, in text and in CDATA alike.
        {false, "<Name>a\r\nb\rc\n</Name>", "a\nb\nc\n"},
        {false, "<Name><![CDATA[a\r\nb\rc]]>\r</Name>", "a\nb\nc\n"},
        {false, "<Name><![CDATA[a\r]]>\n</Name>", "a\n\n"},
        {false, "<Name>a&#13;b</Name>", "a\rb"}, // a character reference is the character itself
        // "]]>" only ends a CDATA section.
        {false, "<Name>a]]>b</Name>", "error: The reply is not well-formed XML: \"]]>\" in text"},
        {false, "<Name>a</Name>]]>", "error: The reply is not well-formed XML: \"]]>\" in text"},
        {false, "<Name><![CDATA[a]]]]><![CDATA[>b]]></Name>", "a]]>b"},
        {false, "<Name>a]]&gt;b</Name>", "a]]>b"},
        // A simple value holds no elements.
        {false, "<Name>a<b>x</b>c</Name>", "error: Reply element Name holds child elements"},
        {false, "<Name><!-- note -->a<?pi x?>b</Name>", "ab"},
        // Lexical forms.
        {false, "<Count>+-5</Count>", "error: Reply element Count holds \"+-5\""},
        {false, "<Big>-+5</Big>", "error: Reply element Big holds \"-+5\""},
        {false, "<Price>+-5</Price>", "error: Reply element Price holds \"+-5\""},
        {false, "<Count>+5</Count><Name>n</Name>", "n"},
        {false, "<When>2024-02-30T10:00:00</When>",
         "error: Reply element When holds \"2024-02-30T10:00:00\""},
        {false, "<When>2023-02-29T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>2100-02-29T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>0000-01-01T10:00:00</When>",
         "error: Reply element When holds \"0000-01-01T10:00:00\""},
        {false, "<When>02024-01-01T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>2024-04-31T10:00:00</When>", "error: Reply element When holds"},
        {false, "<When>2024-01-01T24:00:01</When>", "error: Reply element When holds"},
        {false, "<When>2000-02-29T24:00:00Z</When><Name>n</Name>", "n"},
        // A nil text result and an empty one read alike, whichever way the element is written.
        {true, "<GetTicketResult xsi:nil='true'/>", ""},
        {true, "<GetTicketResult xsi:nil='true'></GetTicketResult>", ""},
        {true, "<GetTicketResult/>", ""},
        {true, "<GetTicketResult></GetTicketResult>", ""},
        {true, "", ""},
        {true, "<GetTicketResult>B-1</GetTicketResult>", "B-1"},
    };
    for (const Case& c : cases) {
        const QString reply = QString::fromUtf8(c.Reply);
        const QString value = c.Wrapped ? Ticket(reply) : EchoName(reply);
        const QString expected = QString::fromUtf8(c.Expected);
        if (expected.startsWith(QStringLiteral("error: ")))
            EXPECT_TRUE(value.startsWith(expected)) << c.Reply << ": " << value.toStdString();
        else
            EXPECT_EQ(value, expected) << c.Reply;
    }
}

} // namespace
