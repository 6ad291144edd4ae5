// What the runtime reads: replies driven by the static result type.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"
#include "tables/SoapTestWrapped.h"

#include <functional>
#include <gtest/gtest.h>

using namespace SoapTestLiteral;

namespace {

class SoapReply : public ::testing::Test {
protected:
    void SetUp() override {
        SoapTestLiteral::Initialize();
        SoapTestWrapped::Initialize();
        FPort.Settings().Url = FServer.Url();
    }
    // The answer is queued before Echo is called. Errors while reading the reply propagate to the
    // test.
    std::unique_ptr<EchoResponse> Reply(const QString& AResponse, const QString& AHeader = {}) {
        FServer.Answer(Envelope11(AResponse, AHeader));
        EchoRequest request;
        return FPort.Echo(QStringLiteral("t"), &request);
    }
    // FServer is declared before FPort, so the port is destroyed before the server it points at.
    SoapStandIn FServer;
    ITestPort FPort;
};

TEST_F(SoapReply, AbsentNilAndPresentMembers) {
    const auto reply = Reply(QString::fromUtf8(
        "<r:EchoResponse xmlns:r='urn:test-types'><r:Count> 42 </r:Count><Big xsi:nil='true' "
        "xmlns='urn:test-types'/>"
        "<r:Price xsi:nil='true'/><r:Color>Light Blue</r:Color><Unknown><Deep>x</Deep></Unknown>"
        "<r:When>2024-01-31T10:00:00Z</r:When><r:SUPPIİERNAME>Tedarikçi</r:SUPPIİERNAME><r:Name/></"
        "r:EchoResponse>"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->SerializationOptions(), xoLiteralParam); // also for objects the reader creates
    // An empty element counts as present, holding an empty string.
    EXPECT_TRUE(reply->Name_Specified());
    EXPECT_EQ(reply->Name(), QString());
    EXPECT_EQ(reply->Count(), 42);
    // Members with no element stay unspecified, and an absent object member stays null.
    EXPECT_FALSE(reply->Flag_Specified());
    EXPECT_FALSE(reply->Data_Specified());
    EXPECT_FALSE(reply->Child_Specified());
    EXPECT_EQ(reply->Child(), nullptr);
    // A nillable number read as nil says so; 0 is not its value.
    EXPECT_TRUE(reply->Big_Specified());
    EXPECT_TRUE(reply->Big_IsNil());
    EXPECT_TRUE(reply->Price_IsNil());
    // A nil object member reads as a null pointer.
    EXPECT_EQ(reply->Price(), nullptr);
    EXPECT_EQ(reply->Color(), Color::Light_Blue);
    EXPECT_EQ(reply->When()->Text(), QStringLiteral("2024-01-31T10:00:00Z"));
    EXPECT_EQ(reply->SUPPIIERNAME(), QStringLiteral("Tedarikçi"));
}

TEST_F(SoapReply, ArraysExternalNamesAndRepeatedElements) {
    // Tags appears before and after Lines and both values are collected in document order. Inside
    // Lines, the nil Line becomes a null item, Item is skipped, and "-2E3" reads as -2000.
    const auto reply = Reply(QString::fromUtf8(
        "<EchoResponse xmlns='urn:test-types'><Color>TRY</Color><Tags>a</Tags><Lines><Line "
        "Id='7'><NAME>Bir</NAME><Qty>1.5</Qty>"
        "<INVOİCESENDTYPE>E</INVOİCESENDTYPE></Line><Line "
        "xsi:nil='true'/><Item><Qty>5</Qty></Item><Line><Qty>-2E3</Qty></Line></Lines>"
        "<Tags>b</Tags><Data>AP8=\n</Data><Child><NAME>c</NAME><Qty>0</Qty></Child></EchoResponse>"));
    EXPECT_EQ(reply->Color(), Color::TRY_);
    EXPECT_EQ(reply->Tags(), QStringList({"a", "b"}));
    // Items are the array's item elements; another element among them is no item.
    ASSERT_EQ(reply->Lines().Count(), 3);
    EXPECT_EQ(reply->Lines()[0]->NAME_(), QStringLiteral("Bir"));
    EXPECT_EQ(reply->Lines()[0]->Id(), QStringLiteral("7"));
    EXPECT_EQ(reply->Lines()[0]->INVOICESENDTYPE(), QStringLiteral("E"));
    EXPECT_EQ(reply->Lines()[1], nullptr);
    EXPECT_EQ(reply->Lines()[2]->Qty(), -2000.0);
    // The base64 text "AP8=" with a trailing newline decodes to the two bytes 00 FF; the newline
    // is ignored.
    EXPECT_EQ(reply->Data(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(reply->Child()->NAME_(), QStringLiteral("c"));
}

TEST_F(SoapReply, InOutParameterHeadersAndArrayResults) {
    // The Token element before the response is the in-out parameter's new value, and the header
    // element is read into a TraceHeader.
    FServer.Answer(Envelope11(
        QStringLiteral(
            "<Token>renewed</Token><EchoResponse xmlns='urn:test-types'><Count>1</Count></EchoResponse>"),
        QStringLiteral("<h:TraceHeader xmlns:h='urn:test-header'><h:Id>srv</h:Id></h:TraceHeader>")));
    QString token = QStringLiteral("old");
    EchoRequest request;
    const auto reply = FPort.Second(token, &request);
    EXPECT_EQ(token, QStringLiteral("renewed"));
    EXPECT_EQ(reply->Count(), 1);
    ASSERT_EQ(FPort.ReceivedHeaders().size(), 1u);
    EXPECT_EQ(static_cast<TraceHeader*>(FPort.ReceivedHeaders()[0].get())->Id(), QStringLiteral("srv"));

    // Third returns its array by value, read from a bare ArrayOfLine element in the body.
    FServer.Answer(Envelope11(QStringLiteral("<ArrayOfLine><Line><Qty>3</Qty></Line><Line><Qty>4</Qty></Line>"
                                             "</ArrayOfLine>")));
    const ArrayOfLine lines = FPort.Third(&request);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1]->Qty(), 4.0);
}

// The headers received are those of the reply just read: a Fault's too, none after a reply that could not
// be read.
TEST_F(SoapReply, ReceivedHeadersAreThoseOfTheLastReply) {
    const auto trace = [](const char* AId) {
        return QStringLiteral("<h:TraceHeader xmlns:h='urn:test-header'><h:Id>%1</h:Id></h:TraceHeader>")
            .arg(QLatin1String(AId));
    };
    const auto received = [&] {
        const auto& headers = FPort.ReceivedHeaders();
        // "none" stands for any header count other than one, so both an empty list and an
        // unexpected extra header fail the check.
        return headers.size() == 1 ? static_cast<TraceHeader*>(headers[0].get())->Id()
                                   : QStringLiteral("none");
    };
    Reply(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>"), trace("T-1"));
    EXPECT_EQ(received(), QStringLiteral("T-1"));
    // The Fault comes with HTTP status 500. It raises ESOAPFault, and its header still replaces
    // T-1.
    FServer.Answer(Envelope11(QStringLiteral("<s:Fault><faultcode>s:Server</faultcode><faultstring>Hata"
                                             "</faultstring></s:Fault>"),
                              trace("T-2")),
                   500);
    EchoRequest request;
    EXPECT_THROW(FPort.Echo(QStringLiteral("t"), &request), ESOAPFault);
    EXPECT_EQ(received(), QStringLiteral("T-2"));
    // Count "x" cannot be read, so the call throws and T-3 is not kept either; the list is
    // emptied.
    FServer.Answer(Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Count>x</Count>"
                                             "</EchoResponse>"),
                              trace("T-3")));
    EXPECT_THROW(FPort.Echo(QStringLiteral("t"), &request), ESOAPError);
    EXPECT_EQ(received(), QStringLiteral("none"));
}

TEST_F(SoapReply, ValuesThatCannotBeReadNameTheirElementOrAttribute) {
    struct Case {
        const char* Reply;
        const char* Expected;
    };
    // Most cases check only the message prefix naming the element. 2147483648 is one past the
    // largest 32-bit int, so an overflow must be reported like a syntax error. The currency case
    // checks the full attribute message.
    const Case cases[] = {
        {"<EchoResponse xmlns='urn:test-types'><Count>12a</Count></EchoResponse>",
         "Reply element Count holds"},
        {"<EchoResponse xmlns='urn:test-types'><Count>2147483648</Count></EchoResponse>",
         "Reply element Count holds"},
        {"<EchoResponse xmlns='urn:test-types'><Flag>yes</Flag></EchoResponse>", "Reply element Flag holds"},
        {"<EchoResponse xmlns='urn:test-types'><Color>Blue</Color></EchoResponse>",
         "Reply element Color holds"},
        {"<EchoResponse xmlns='urn:test-types'><Price>1,5</Price></EchoResponse>",
         "Reply element Price holds"},
        {"<EchoResponse xmlns='urn:test-types'><When>31.01.2024</When></EchoResponse>",
         "Reply element When holds"},
        {"<EchoResponse xmlns='urn:test-types'><Data>@@@</Data></EchoResponse>", "Reply element Data holds"},
        {"<EchoResponse xmlns='urn:test-types'><Lines><Line><Qty>x</Qty></Line></Lines></EchoResponse>",
         "Reply element Qty holds"},
        {"<EchoResponse xmlns='urn:test-types'><Total currencyID='XYZ'>1.00</Total></EchoResponse>",
         "Attribute currencyID of reply element Total holds \"XYZ\", which is not a valid value of Currency"},
        {"<EchoResponse xmlns='urn:test-types'><Total currencyID='TRY'>1,00</Total></EchoResponse>",
         "Reply element Total holds"},
    };
    for (const Case& c : cases) {
        try {
            Reply(QString::fromUtf8(c.Reply));
            ADD_FAILURE() << c.Reply << " was read";
        } catch (const ESOAPError& e) {
            // e.what() is printed so a mismatched message shows in full.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Expected))) << e.what();
        }
    }
    // The padded attribute value " TRY" is still read as TRY_, and the decimal text is kept
    // exactly as written.
    const auto reply = Reply(QStringLiteral(
        "<EchoResponse xmlns='urn:test-types'><Total currencyID=' TRY'>-1.50</Total></EchoResponse>"));
    EXPECT_EQ(reply->Total()->currencyID(), Currency::TRY_);
    EXPECT_EQ(reply->Total()->Text()->Text(), QStringLiteral("-1.50"));
}

TEST_F(SoapReply, WrappedSoap12Results) {
    // This SOAP 1.2 port is separate from FPort but aimed at the same server. Replies are sent
    // with the soap+xml content type and status 200.
    SoapTestWrapped::IntegrationTest port;
    port.Settings().Url = FServer.Url();
    FServer.Answer(
        Envelope12(QStringLiteral(
            "<GetStateResponse xmlns='http://tempuri.org/'><GetStateResult><ServiceResult>OK</ServiceResult>"
            "<Code>5</Code><Created xsi:nil='true'/></GetStateResult></GetStateResponse>")),
        200, QStringLiteral("application/soap+xml"));
    // A UTC start time is sent with a "Z" suffix, as checked below.
    const TXSDateTime start(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    const auto result = port.GetState(QStringLiteral("tk"), SoapTestWrapped::Direction::Outgoing, &start, 3);
    EXPECT_EQ(result->ServiceResult(), QStringLiteral("OK"));
    EXPECT_EQ(result->Code(), 5);
    EXPECT_TRUE(result->Created_IsNil());
    const TXml sent(FServer.Request().value(QStringLiteral("body")).toString());
    const pugi::xml_node op = sent.At(QStringLiteral("Envelope/Body/GetState"));
    EXPECT_EQ(ChildNames(op), QStringList({"Ticket", "Direction", "StartDate", "Count"}));
    EXPECT_STREQ(op.child("Direction").child_value(), "Outgoing");
    EXPECT_STREQ(op.child("StartDate").child_value(), "2024-05-06T07:08:09Z");

    // A null result is left out of the wrapper: no object, an empty text. Without the wrapper the reply
    // is still refused.
    FServer.Answer(Envelope12(QStringLiteral("<GetStateResponse xmlns='http://tempuri.org/'/>")), 200,
                   QStringLiteral("application/soap+xml"));
    // An empty wrapper gives a null object here and an empty string for GetTicket. An empty body
    // with no wrapper at all throws.
    EXPECT_EQ(port.GetState(QStringLiteral("tk"), SoapTestWrapped::Direction::Incoming, nullptr, 0), nullptr);
    FServer.Answer(Envelope12(QStringLiteral("<GetTicketResponse xmlns='http://tempuri.org/'/>")), 200,
                   QStringLiteral("application/soap+xml"));
    EXPECT_EQ(port.GetTicket(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("t")), QString());
    FServer.Answer(Envelope12(QString()), 200, QStringLiteral("application/soap+xml"));
    EXPECT_THROW(port.GetTicket(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("t")), ESOAPError);
}

// Where the tables name a namespace, an element is its member only in that namespace or in none; xsi:nil
// counts only in its own; a prefix must be declared.
TEST_F(SoapReply, ElementsAreMatchedByNamespaceAndLocalName) {
    struct Case {
        const char* Reply;
        std::function<void(const EchoResponse&)> Check;
        // Exactly one of Check and Error is used per case. An empty Check is never called, because
        // cases with it set Error.
        const char* Error = nullptr;
    };
    const Case cases[] = {
        {"<EchoResponse xmlns='urn:test-types'><Count>1</Count><x:Count xmlns:x='urn:other'>9</x:Count>"
         "<x:Name xmlns:x='urn:other'>other</x:Name></EchoResponse>",
         [](const EchoResponse& r) {
             EXPECT_EQ(r.Count(), 1);
             EXPECT_FALSE(r.Name_Specified());
         }},
        // A foreign element of a member's name that would not even read as its type is passed over.
        {"<EchoResponse xmlns='urn:test-types'><x:When xmlns:x='urn:other'>gestern</x:When>"
         "<When>2024-01-31T10:00:00</When></EchoResponse>",
         [](const EchoResponse& r) { EXPECT_EQ(r.When()->Text(), QStringLiteral("2024-01-31T10:00:00")); }},
        {"<t:EchoResponse xmlns:t='urn:test-types'><Count xmlns=''>5</Count></t:EchoResponse>",
         [](const EchoResponse& r) { EXPECT_EQ(r.Count(), 5); }},
        {"<EchoResponse xmlns='urn:test-types' xmlns:q='urn:not-xsi'><Price q:nil='true'>2.5</Price>"
         "<Big xsi:nil='true'/></EchoResponse>",
         [](const EchoResponse& r) {
             EXPECT_FALSE(r.Price_IsNil());
             EXPECT_EQ(r.Price()->Text(), QStringLiteral("2.5"));
             EXPECT_TRUE(r.Big_IsNil());
         }},
        // An absent enumeration is no value of it, not its first.
        {"<EchoResponse xmlns='urn:test-types'/>",
         [](const EchoResponse& r) {
             EXPECT_FALSE(r.Color_Specified());
             EXPECT_NE(r.Color(), Color::Red);
         }},
        {"<EchoResponse xmlns='urn:test-types'><u:Name>x</u:Name></EchoResponse>",
         {},
         "undeclared namespace prefix"},
        {"<EchoResponse xmlns='urn:test-types'><Name u:a='1'>x</Name></EchoResponse>",
         {},
         "undeclared namespace prefix"},
        {"<EchoResponse xmlns='urn:other'><Count>1</Count></EchoResponse>", {}, "carries no result"},
        // A result and its members in no namespace are still the contract's; another namespace is not.
        {"<EchoResponse><Count>1</Count></EchoResponse>",
         [](const EchoResponse& r) { EXPECT_EQ(r.Count(), 1); }},
        // What the tables mark required must come.
        {"<EchoResponse xmlns='urn:test-types'><Child><NAME>c</NAME></Child></EchoResponse>",
         {},
         "Reply element Child lacks its required member Qty"},
        {"<EchoResponse xmlns='urn:test-types'><Lines><Line/></Lines></EchoResponse>",
         {},
         "Reply element Line lacks its required member Qty"},
        {"<EchoResponse xmlns='urn:test-types'><Total>1.00</Total></EchoResponse>",
         {},
         "Reply element Total lacks its required attribute currencyID"},
    };
    // A case with Error fails if the reply is read. A case without Error fails if it throws,
    // because the catch then requires c.Error.
    for (const Case& c : cases) {
        try {
            const auto reply = Reply(QString::fromUtf8(c.Reply));
            if (c.Error)
                ADD_FAILURE() << c.Reply << " was read";
            else
                c.Check(*reply);
        } catch (const ESOAPError& e) {
            EXPECT_TRUE(c.Error && e.Message().contains(QLatin1String(c.Error)))
                << c.Reply << ": " << e.what();
        }
    }
    // A header is matched by its registered namespace too.
    FServer.Answer(
        Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>"),
                   QStringLiteral("<h:TraceHeader xmlns:h='urn:other'><h:Id>x</h:Id></h:TraceHeader>")));
    EchoRequest request;
    // The header is in urn:other rather than urn:test-header, so it is not matched and nothing is
    // received.
    FPort.Echo(QStringLiteral("t"), &request);
    EXPECT_TRUE(FPort.ReceivedHeaders().empty());
}

} // namespace
