// What the runtime writes: request shapes, actions and content types, as the stand-in receives them.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"
#include "tables/SoapTestWrapped.h"

#include <gtest/gtest.h>

using namespace SoapTestLiteral;

namespace {

// The fixture gives each test one SOAP 1.1 port aimed at one local server, and queues a reply the
// port accepts, so that the tests only have to look at what the server received.
class SoapRequest : public ::testing::Test {
protected:
    // Both tables are initialized because ActionsAndContentTypes also calls the wrapped port. The
    // answer is queued before any call, so that every Echo reads a well-formed empty EchoResponse
    // instead of failing on the reply.
    void SetUp() override {
        SoapTestLiteral::Initialize();
        SoapTestWrapped::Initialize();
        FServer.Answer(Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'/>")));
        // Every call in these tests goes to the URL the server reports, copied here once.
        FPort.Settings().Url = FServer.Url();
    }
    // Sends ARequest with Echo and returns the request as the server got it.
    TXml Send(const EchoRequest& ARequest) {
        // The reply Echo returns is dropped. Request() without an index gives the latest request
        // the server recorded, and its "body" holds the envelope as text, which TXml parses.
        FPort.Echo(QStringLiteral("tok-1"), &ARequest);
        return TXml(FServer.Request().value(QStringLiteral("body")).toString());
    }
    // Records each request: its body, headers and path, indexed from 1 in call order.
    SoapStandIn FServer;
    ITestPort FPort;
};

// A default-constructed EchoRequest shows which members are written without any setter having run.
TEST_F(SoapRequest, FreshObjectWritesOnlyRequiredMembers) {
    EchoRequest request;
    const TXml xml = Send(request);
    // Two body parts: the token, in its simple type's default namespace, then the request element. The
    // request is a literal parameter, so its element is named after its type, not the parameter.
    EXPECT_EQ(ChildNames(xml.At(QStringLiteral("Envelope/Body"))), QStringList({"Token", "EchoRequest"}));
    // The token's text is exactly the string given to Echo.
    EXPECT_STREQ(xml.At(QStringLiteral("Envelope/Body/Token")).child_value(), "tok-1");
    EXPECT_EQ(Attr(xml.At(QStringLiteral("Envelope/Body/Token")), "xmlns"), QStringLiteral("urn:"));
    const pugi::xml_node body = xml.At(QStringLiteral("Envelope/Body/EchoRequest"));
    EXPECT_EQ(Attr(body, "xmlns"), QStringLiteral("urn:test-types"));
    // Only Count and When appear; members with no setter call, such as Name, Note, Big, Flag and
    // Data, are left out entirely.
    EXPECT_EQ(ChildNames(body), QStringList({"Count", "When"}));
    // An integer never set is written as its zero value, "0".
    EXPECT_STREQ(body.child("Count").child_value(), "0");
    // A required value object never set: an empty element, the object never touched.
    EXPECT_TRUE(body.child("When").empty() == false && !body.child("When").first_child());
}

// Each setter marks its member as assigned, so null QStrings and false are still written as
// elements.
TEST_F(SoapRequest, AssignedMembersAreWrittenEvenWhenEmpty) {
    EchoRequest request;
    request.SetName(QString());
    request.SetNote(QString());
    request.SetFlag(false);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the text checked below
    // shows that the integer is written digit for digit.
    request.SetBig(-9007199254740993);
    // The date-time keeps its milliseconds and its offset as given, as the check below shows.
    request.SetWhen(std::make_unique<TXSDateTime>(QStringLiteral("2024-02-29T23:59:59.125+03:00")));
    // The two bytes 0x00 and 0xFF in base64: 00000000 11111111 splits into 000000 001111 1111(00),
    // which gives "AP8" and one "=" pad.
    request.SetData(QByteArray("\x00\xff", 2));
    const TXml xml = Send(request);
    const pugi::xml_node body = xml.At(QStringLiteral("Envelope/Body/EchoRequest"));
    // Elements follow the type's member order, not the order of the setters: Flag was set before
    // Big but is written after it.
    EXPECT_EQ(ChildNames(body), QStringList({"Name", "Note", "Count", "Big", "Flag", "When", "Data"}));
    // An empty Name becomes an element with empty text.
    EXPECT_STREQ(body.child("Name").child_value(), "");
    EXPECT_EQ(Attr(body.child("Note"), "xmlns"), QString()); // unqualified: out of the default namespace
    // The attribute is present and empty, so Note is taken out of the inherited default namespace
    // rather than merely lacking a declaration.
    EXPECT_TRUE(body.child("Note").attribute("xmlns"));
    EXPECT_STREQ(body.child("Flag").child_value(), "false");
    EXPECT_STREQ(body.child("Big").child_value(), "-9007199254740993");
    EXPECT_STREQ(body.child("When").child_value(), "2024-02-29T23:59:59.125+03:00");
    EXPECT_STREQ(body.child("Data").child_value(), "AP8=");
}

TEST_F(SoapRequest, RenamesArraysAttributesAndText) {
    EchoRequest request;
    // Light_Blue goes out as "Light Blue", with a space, as the expected bytes below show.
    request.SetColor(Color::Light_Blue);
    auto total = std::make_unique<Amount>();
    // The decimal has 19 integer digits and 2 fraction digits. It is written as the same text,
    // with no rounding through a double.
    total->SetText(std::make_unique<TXSDecimal>(QStringLiteral("1234567890123456789.05")));
    // TRY_ is written as the attribute value "TRY" on Total, whose text comes from SetText.
    total->SetcurrencyID(Currency::TRY_);
    request.SetTotal(std::move(total));
    ArrayOfLine lines;
    // Add returns a pointer to a new item held by lines. The item has to be filled before lines is
    // moved into the request.
    Line* line = lines.Add();
    // SetNAME_ fills the element NAME. The text's &, < and > come out escaped, and its non-ASCII
    // letters come out as UTF-8.
    line->SetNAME_(QStringLiteral("Çay & <şeker>"));
    line->SetQty(0.1);
    // The double quote in the attribute value is written as &quot;.
    line->SetId(QStringLiteral("L\"1"));
    // On the wire this member's name has the dotted capital İ after the V, unlike the setter's
    // name.
    line->SetINVOICESENDTYPE(QStringLiteral("KAGIT"));
    // The second item sets only Qty, so it holds a single Qty element with the text "2".
    lines.Add()->SetQty(2);
    request.SetLines(std::move(lines));
    // Two tags become two sibling Tags elements, with no wrapping element.
    request.SetTags({QStringLiteral("a"), QStringLiteral("b")});
    const TXml xml = Send(request);
    // The bytes as they go out: escaped texts and attributes, a name beyond ASCII, a namespace declared
    // again on each item.
    EXPECT_EQ(
        FServer.Request().value(QStringLiteral("body")).toString(),
        QString::fromUtf8(
            R"(<?xml version="1.0" encoding="utf-8"?>)"
            R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">)"
            R"(<soap:Body><Token xmlns="urn:">tok-1</Token><EchoRequest xmlns="urn:test-types">)"
            R"(<Count>0</Count><When/><Color>Light Blue</Color>)"
            R"(<Total currencyID="TRY">1234567890123456789.05</Total><Lines>)"
            R"(<Line xmlns="urn:SoapTestLiteral" Id="L&quot;1"><NAME>Çay &amp; &lt;şeker&gt;</NAME>)"
            R"(<Qty>0.1</Qty><INVOİCESENDTYPE>KAGIT</INVOİCESENDTYPE></Line>)"
            R"(<Line xmlns="urn:SoapTestLiteral"><Qty>2</Qty></Line></Lines><Tags>a</Tags><Tags>b</Tags>)"
            R"(</EchoRequest></soap:Body></soap:Envelope>)"));
    const pugi::xml_node body = xml.At(QStringLiteral("Envelope/Body/EchoRequest"));
    EXPECT_STREQ(body.child("Color").child_value(), "Light Blue");
    EXPECT_STREQ(body.child("Total").child_value(), "1234567890123456789.05");
    EXPECT_EQ(Attr(body.child("Total"), "currencyID"), QStringLiteral("TRY"));
    // A wrapped array: one element holding items named after the item type.
    EXPECT_EQ(ChildNames(body.child("Lines")), QStringList({"Line", "Line"}));
    const pugi::xml_node first = body.child("Lines").child("Line");
    // Item members keep their declared order, and the unset members are left out.
    EXPECT_EQ(ChildNames(first), QStringList({"NAME", "Qty", QString::fromUtf8("INVOİCESENDTYPE")}));
    EXPECT_EQ(QString::fromUtf8(first.child("NAME").child_value()), QStringLiteral("Çay & <şeker>"));
    // 0.1 goes out as the shortest text that reads back to the same double, not as its full binary
    // expansion.
    EXPECT_STREQ(first.child("Qty").child_value(), "0.1");
    EXPECT_EQ(Attr(first, "Id"), QStringLiteral("L\"1"));
    // An unbounded array: the items repeat the member's element.
    QStringList tags;
    // next_sibling("Tags") skips any siblings with other names, so the loop collects only the
    // repeated Tags elements.
    for (pugi::xml_node t = body.child("Tags"); t; t = t.next_sibling("Tags"))
        tags << QString::fromUtf8(t.child_value());
    EXPECT_EQ(tags, QStringList({"a", "b"}));
}

TEST_F(SoapRequest, NilMembers) {
    EchoRequest request;
    // Passing nullptr marks the member as set but nil, unlike a member never set, which is left
    // out.
    request.SetPrice(nullptr);
    request.SetChild(nullptr);
    const TXml xml = Send(request);
    const pugi::xml_node body = xml.At(QStringLiteral("Envelope/Body/EchoRequest"));
    // The xsi prefix used by nil is declared on the Envelope, as the bytes expected in
    // RenamesArraysAttributesAndText show.
    EXPECT_EQ(Attr(body.child("Price"), "xsi:nil"), QStringLiteral("true"));
    EXPECT_EQ(Attr(body.child("Child"), "xsi:nil"), QStringLiteral("true"));
    // A nil object parameter is a nil element, never a dereference; its class still makes it literal.
    FPort.Echo(QStringLiteral("t"), nullptr);
    const TXml empty(FServer.Request().value(QStringLiteral("body")).toString());
    EXPECT_EQ(Attr(empty.At(QStringLiteral("Envelope/Body/EchoRequest")), "xsi:nil"), QStringLiteral("true"));
}

TEST_F(SoapRequest, RefusedBeforeAnythingIsSent) {
    // A Total with its text but no currencyID.
    EchoRequest amount;
    auto total = std::make_unique<Amount>();
    total->SetText(std::make_unique<TXSDecimal>(QStringLiteral("10")));
    amount.SetTotal(std::move(total));
    // If Echo returns, FAIL() ends the test at once. Otherwise the thrown ESOAPError is checked.
    try {
        FPort.Echo(QStringLiteral("t"), &amount);
        FAIL() << "an amount without its currency was sent";
    } catch (const ESOAPError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("currencyID"))) << e.what();
    }
    EchoRequest control;
    // \x07 (U+0007) is a control character that XML 1.0 cannot carry, so writing the request must
    // refuse it.
    control.SetName(QStringLiteral("bell\x07"));
    try {
        FPort.Echo(QStringLiteral("t"), &control);
        FAIL() << "a control character was sent";
    } catch (const ESOAPError& e) {
        // The message names the member and its class.
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Element Name of EchoRequest holds the character U+0007")))
            << e.what();
    }
    // The decimal refuses exponent notation in its constructor, before any port is involved.
    EXPECT_THROW(TXSDecimal(QStringLiteral("1e5")), EConvertError);
    // Neither refused call reached the server, so the refusals happen while the request is being
    // written.
    EXPECT_EQ(FServer.RequestCount(), 0);
}

TEST_F(SoapRequest, ActionsAndContentTypes) {
    EchoRequest request;
    QString token = QStringLiteral("t");
    // Request(1) and Request(2) below are these two calls, in this order.
    FPort.Echo(token, &request);
    FPort.Second(token, &request);
    const QJsonObject echo = FServer.Request(1).value(QStringLiteral("headers")).toObject();
    const QJsonObject second = FServer.Request(2).value(QStringLiteral("headers")).toObject();
    // SOAP 1.1 sends the action in a quoted SOAPAction header, here made of the namespace, "#" and
    // the operation name.
    EXPECT_EQ(echo.value(QStringLiteral("soapaction")).toString(), QStringLiteral("\"urn:test#Echo\""));
    EXPECT_EQ(second.value(QStringLiteral("soapaction")).toString(), QStringLiteral("\"urn:test#Second\""));
    EXPECT_EQ(echo.value(QStringLiteral("content-type")).toString(),
              QStringLiteral("text/xml; charset=utf-8"));
    // The request went to the path of the port's URL.
    EXPECT_EQ(FServer.Request(1).value(QStringLiteral("path")).toString(), QStringLiteral("/service"));

    // SOAP 1.2, document-wrapped: the action travels in the content type; parameters are the children
    // of an element named after the operation, in the port's namespace, renamed ones under their wire name.
    SoapTestWrapped::IntegrationTest wrapped;
    // The wrapped port gets its own URL from the same server, since it speaks SOAP 1.2.
    wrapped.Settings().Url = FServer.Url(QStringLiteral("asmx"));
    // The SOAP 1.2 reply carries a matching content type and status 200. GetTicketResult's text is
    // the value GetTicket returns.
    FServer.Answer(Envelope12(QStringLiteral("<GetTicketResponse xmlns=\"http://tempuri.org/\">"
                                             "<GetTicketResult>T-9</GetTicketResult></GetTicketResponse>")),
                   200, QStringLiteral("application/soap+xml; charset=utf-8"));
    EXPECT_EQ(wrapped.GetTicket(QStringLiteral("C1"), QStringLiteral("pw"), QStringLiteral("E")),
              QStringLiteral("T-9"));
    const QJsonObject request12 = FServer.Request();
    const QJsonObject headers = request12.value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("content-type")).toString(),
              QStringLiteral("application/soap+xml; charset=utf-8; action=\"http://tempuri.org/GetTicket\""));
    // With SOAP 1.2 the action lives only in the content type, so no SOAPAction header is sent.
    EXPECT_FALSE(headers.contains(QStringLiteral("soapaction")));
    const TXml xml(request12.value(QStringLiteral("body")).toString());
    EXPECT_EQ(Attr(xml.At(QStringLiteral("Envelope")), "xmlns:soap"),
              QStringLiteral("http://www.w3.org/2003/05/soap-envelope"));
    const pugi::xml_node op = xml.At(QStringLiteral("Envelope/Body/GetTicket"));
    EXPECT_EQ(Attr(op, "xmlns"), QStringLiteral("http://tempuri.org/"));
    // The children follow the order of GetTicket's arguments.
    EXPECT_EQ(ChildNames(op), QStringList({"CorporateCode", "Password", "Type"}));
}

TEST_F(SoapRequest, HeadersTheCallerAttaches) {
    auto header = std::make_unique<TraceHeader>();
    header->SetId(QStringLiteral("trace-7"));
    // The port takes ownership of the header and sends it with every call until ClearHeaders.
    FPort.AddHeader(std::move(header));
    EchoRequest request;
    const TXml xml = Send(request);
    // The header is written under Envelope/Header, in its own namespace.
    const pugi::xml_node h = xml.At(QStringLiteral("Envelope/Header/TraceHeader"));
    EXPECT_EQ(Attr(h, "xmlns"), QStringLiteral("urn:test-header"));
    EXPECT_STREQ(h.child("Id").child_value(), "trace-7");
    FPort.ClearHeaders();
    const TXml plain = Send(request);
    // Once the headers are cleared, no Header element is written at all, not even an empty one.
    EXPECT_FALSE(plain.At(QStringLiteral("Envelope/Header")));
}

} // namespace
