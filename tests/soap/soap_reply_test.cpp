// What the runtime reads: replies driven by the static result type.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"
#include "tables/SoapTestWrapped.h"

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
    std::unique_ptr<EchoResponse> Reply(const QString& AResponse, const QString& AHeader = {}) {
        FServer.Answer(Envelope11(AResponse, AHeader));
        EchoRequest request;
        return FPort.Echo(QStringLiteral("t"), &request);
    }
    SoapStandIn FServer;
    ITestPort FPort;
};

TEST_F(SoapReply, AbsentNilAndPresentMembers) {
    const auto reply = Reply(QString::fromUtf8(
        "<r:EchoResponse xmlns:r='urn:other'><r:Count> 42 </r:Count><Big xsi:nil='true'/>"
        "<Price xsi:nil='true'/><Color>Light Blue</Color><Unknown><Deep>x</Deep></Unknown>"
        "<When>2024-01-31T10:00:00Z</When><SUPPIİERNAME>Tedarikçi</SUPPIİERNAME><Name/></r:EchoResponse>"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->SerializationOptions(), xoLiteralParam); // also for objects the reader creates
    EXPECT_TRUE(reply->Name_Specified());
    EXPECT_EQ(reply->Name(), QString());
    EXPECT_EQ(reply->Count(), 42);
    EXPECT_FALSE(reply->Flag_Specified());
    EXPECT_FALSE(reply->Data_Specified());
    EXPECT_FALSE(reply->Child_Specified());
    EXPECT_EQ(reply->Child(), nullptr);
    // A nillable number read as nil says so; 0 is not its value.
    EXPECT_TRUE(reply->Big_Specified());
    EXPECT_TRUE(reply->Big_IsNil());
    EXPECT_TRUE(reply->Price_IsNil());
    EXPECT_EQ(reply->Price(), nullptr);
    EXPECT_EQ(reply->Color(), Color::Light_Blue);
    EXPECT_EQ(reply->When()->Text(), QStringLiteral("2024-01-31T10:00:00Z"));
    EXPECT_EQ(reply->SUPPIIERNAME(), QStringLiteral("Tedarikçi"));
}

TEST_F(SoapReply, ArraysExternalNamesAndRepeatedElements) {
    const auto reply = Reply(QString::fromUtf8(
        "<EchoResponse><Color>TRY</Color><Tags>a</Tags><Lines><Line Id='7'><NAME>Bir</NAME><Qty>1.5</Qty>"
        "<INVOİCESENDTYPE>E</INVOİCESENDTYPE></Line><Line "
        "xsi:nil='true'/><Item><Qty>-2E3</Qty></Item></Lines>"
        "<Tags>b</Tags><Data>AP8=\n</Data><Child><NAME>c</NAME></Child></EchoResponse>"));
    EXPECT_EQ(reply->Color(), Color::TRY_);
    EXPECT_EQ(reply->Tags(), QStringList({"a", "b"}));
    ASSERT_EQ(reply->Lines().Count(), 3);
    EXPECT_EQ(reply->Lines()[0]->NAME_(), QStringLiteral("Bir"));
    EXPECT_EQ(reply->Lines()[0]->Id(), QStringLiteral("7"));
    EXPECT_EQ(reply->Lines()[0]->INVOICESENDTYPE(), QStringLiteral("E"));
    EXPECT_EQ(reply->Lines()[1], nullptr);
    EXPECT_EQ(reply->Lines()[2]->Qty(), -2000.0);
    EXPECT_EQ(reply->Data(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(reply->Child()->NAME_(), QStringLiteral("c"));
}

TEST_F(SoapReply, InOutParameterHeadersAndArrayResults) {
    FServer.Answer(Envelope11(
        QStringLiteral("<Token>renewed</Token><EchoResponse><Count>1</Count></EchoResponse>"),
        QStringLiteral("<h:TraceHeader xmlns:h='urn:test-header'><h:Id>srv</h:Id></h:TraceHeader>")));
    QString token = QStringLiteral("old");
    EchoRequest request;
    const auto reply = FPort.Second(token, &request);
    EXPECT_EQ(token, QStringLiteral("renewed"));
    EXPECT_EQ(reply->Count(), 1);
    ASSERT_EQ(FPort.ReceivedHeaders().size(), 1u);
    EXPECT_EQ(static_cast<TraceHeader*>(FPort.ReceivedHeaders()[0].get())->Id(), QStringLiteral("srv"));

    FServer.Answer(Envelope11(QStringLiteral("<ArrayOfLine><Line><Qty>3</Qty></Line><Line><Qty>4</Qty></Line>"
                                             "</ArrayOfLine>")));
    const ArrayOfLine lines = FPort.Third(&request);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1]->Qty(), 4.0);
}

TEST_F(SoapReply, ValuesThatCannotBeReadNameTheirElementOrAttribute) {
    struct Case {
        const char* Reply;
        const char* Expected;
    };
    const Case cases[] = {
        {"<EchoResponse><Count>12a</Count></EchoResponse>", "Reply element Count holds"},
        {"<EchoResponse><Count>2147483648</Count></EchoResponse>", "Reply element Count holds"},
        {"<EchoResponse><Flag>yes</Flag></EchoResponse>", "Reply element Flag holds"},
        {"<EchoResponse><Color>Blue</Color></EchoResponse>", "Reply element Color holds"},
        {"<EchoResponse><Price>1,5</Price></EchoResponse>", "Reply element Price holds"},
        {"<EchoResponse><When>31.01.2024</When></EchoResponse>", "Reply element When holds"},
        {"<EchoResponse><Data>@@@</Data></EchoResponse>", "Reply element Data holds"},
        {"<EchoResponse><Lines><Line><Qty>x</Qty></Line></Lines></EchoResponse>", "Reply element Qty holds"},
        {"<EchoResponse><Total currencyID='XYZ'>1.00</Total></EchoResponse>",
         "Attribute currencyID of reply element Total holds \"XYZ\", which is not a valid value of Currency"},
        {"<EchoResponse><Total currencyID='TRY'>1,00</Total></EchoResponse>", "Reply element Total holds"},
    };
    for (const Case& c : cases) {
        try {
            Reply(QString::fromUtf8(c.Reply));
            ADD_FAILURE() << c.Reply << " was read";
        } catch (const ESOAPError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Expected))) << e.what();
        }
    }
    const auto reply =
        Reply(QStringLiteral("<EchoResponse><Total currencyID=' TRY'>-1.50</Total></EchoResponse>"));
    EXPECT_EQ(reply->Total()->currencyID(), Currency::TRY_);
    EXPECT_EQ(reply->Total()->Text()->Text(), QStringLiteral("-1.50"));
}

TEST_F(SoapReply, WrappedSoap12Results) {
    SoapTestWrapped::IntegrationTest port;
    port.Settings().Url = FServer.Url();
    FServer.Answer(
        Envelope12(QStringLiteral(
            "<GetStateResponse xmlns='http://tempuri.org/'><GetStateResult><ServiceResult>OK</ServiceResult>"
            "<Code>5</Code><Created xsi:nil='true'/></GetStateResult></GetStateResponse>")),
        200, QStringLiteral("application/soap+xml"));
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
    EXPECT_EQ(port.GetState(QStringLiteral("tk"), SoapTestWrapped::Direction::Incoming, nullptr, 0), nullptr);
    FServer.Answer(Envelope12(QStringLiteral("<GetTicketResponse xmlns='http://tempuri.org/'/>")), 200,
                   QStringLiteral("application/soap+xml"));
    EXPECT_EQ(port.GetTicket(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("t")), QString());
    FServer.Answer(Envelope12(QString()), 200, QStringLiteral("application/soap+xml"));
    EXPECT_THROW(port.GetTicket(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("t")), ESOAPError);
}

} // namespace
