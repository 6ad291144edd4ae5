// The EDM e-despatch client against the loopback stand-in: the actions that depart from the naming
// pattern, the despatch record both ways, its fault class and list replies.
#include "edocument/edm/EIrsaliyeServis_EDM.h"
#include "edocument/edocument_modules.h"
#include "support/soap/soap_stand_in.h"

#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

// A namespace of its own: the invoice tests beside it use the invoice service's names.
namespace EdmDespatchTest {

using namespace EIrsaliyeServis_EDM;

namespace {

// Tests the EDM despatch port over SOAP 1.1. Each test starts with "<Reply/>" queued, so a call
// made only to capture its request gets a reply with no result.
class EdmDespatch : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEDocumentModules();
        FPort.Settings().Url = FServer.Url();
        Reply(QStringLiteral("<Reply/>"));
    }
    // ABody's element in the service's namespace, its members unqualified.
    void Reply(const QString& ABody, int AStatus = 200) {
        // Qualified puts ABody's top element in the tempuri namespace and leaves its members
        // unqualified. Envelope11 wraps it in a SOAP 1.1 envelope, and AStatus 500 is used for
        // faults.
        FServer.Answer(Envelope11(Qualified(ABody, QStringLiteral("http://tempuri.org/"))), AStatus);
    }
    // SOAP 1.1 carries the action in the soapaction header, where the checks below expect it in
    // quotes.
    QString Action() const {
        return FServer.Request()
            .value(QStringLiteral("headers"))
            .toObject()
            .value(QStringLiteral("soapaction"))
            .toString();
    }
    // Makes a call for what it sends: the stand-in's reply carries no result for it.
    void Send(const std::function<void()>& ACall) {
        // Only the "carries no result" error is swallowed; any other error, or a fault, still
        // propagates to the test.
        try {
            ACall();
        } catch (const ESOAPError& e) {
            if (!e.Message().contains(QStringLiteral("carries no result")))
                throw;
        }
    }
    TXml Sent() const { return TXml(FServer.Request().value(QStringLiteral("body")).toString()); }
    SoapStandIn FServer;
    EIrsaliyeEDMPort FPort;
};

TEST_F(EdmDespatch, ActionsAndRequestElements) {
    const struct {
        // Used only to label failures through SCOPED_TRACE.
        int Operation;
        std::function<void()> Call;
        const char* Action;
        const char* Element;
    } cases[] = {
        {1, [&] { FPort.Login(std::make_unique<LoginRequest2>().get()); }, "LoginRequest", "LoginRequest"},
        {6, [&] { FPort.SendDespatchModel(std::make_unique<SendDespatchModelRequest>().get()); },
         "SendDespatchRequestModel", "SendDespatchModelRequest"},
        {14, [&] { FPort.SendDespatchUblResponse(std::make_unique<SendDespatchResponseRequest2>().get()); },
         "SendDespatchUblResponseRequest", "SendDespatchResponseRequest"},
        {21, [&] { FPort.GetDespatchResponse(std::make_unique<GetDespatchResponseRequest2>().get()); },
         "GetDespatchResponseRequest", "GetDespatchResponseRequest"},
    };
    // Each case checks the quoted action, that the Body holds only the expected element, and that
    // element's namespace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Operation);
        Send(c.Call);
        // The action need not match the element. For example, SendDespatchModel sends the action
        // SendDespatchRequestModel with the element SendDespatchModelRequest.
        EXPECT_EQ(Action(), QLatin1Char('"') + QString::fromUtf8(c.Action) + QLatin1Char('"'));
        const TXml xml = Sent();
        const pugi::xml_node body = xml.At(QStringLiteral("Envelope/Body"));
        EXPECT_EQ(ChildNames(body), QStringList({QString::fromUtf8(c.Element)}));
        EXPECT_EQ(Attr(body.first_child(), "xmlns"), QStringLiteral("http://tempuri.org/"));
    }

    // The model send is answered as "LoadInvoiceResponse", with the members of the model reply.
    Reply(QStringLiteral(
        "<LoadInvoiceResponse><DESPATCH TRXID='41' ID='IRS2024000000001'/><SONUC>false</SONUC>"
        "<ERROR>Kayıt zaten var</ERROR><OPERATION>AlreadyExist</OPERATION></LoadInvoiceResponse>"));
    SendDespatchModelRequest model;
    // The reply replaces the default "<Reply/>", so this call returns a result instead of raising
    // "carries no result".
    const std::unique_ptr<LoadInvoiceResponse> reply = FPort.SendDespatchModel(&model);
    EXPECT_FALSE(reply->SONUC());
    EXPECT_EQ(reply->ERROR(), QStringLiteral("Kayıt zaten var"));
    // The OPERATION text is mapped to the DataOperation enumeration.
    EXPECT_EQ(reply->OPERATION(), DataOperation::AlreadyExist);
    ASSERT_TRUE(reply->DESPATCH());
    // The DESPATCH record's TRXID attribute is read as an integer, and ID is read as text.
    EXPECT_EQ(reply->DESPATCH()->TRXID(), 41);
    EXPECT_EQ(reply->DESPATCH()->ID(), QStringLiteral("IRS2024000000001"));
}

TEST_F(EdmDespatch, DespatchRecordWritten) {
    LoginRequest2 login;
    login.SetUSER_NAME(QStringLiteral("u"));
    login.SetPASSWORD(QStringLiteral("p"));
    Send([&] { FPort.Login(&login); });
    EXPECT_EQ(ChildNames(Sent().At(QStringLiteral("Envelope/Body/LoginRequest"))),
              QStringList({"USER_NAME", "PASSWORD"}));

    // Each part is built as a unique_ptr and moved into its owner's setter, so the request owns
    // the whole tree.
    auto despatch = std::make_unique<DESPATCH>();
    despatch->SetUUID(QStringLiteral("6f1c"));
    auto header = std::make_unique<HEADER>();
    // TO_ is written under the contract name TO.
    header->SetTO_(QStringLiteral("urn:mail:irsaliyepk"));
    auto amount = std::make_unique<AmountType>();
    // The amount's text is a decimal, and its currency is written as the currencyID attribute.
    amount->SetText(std::make_unique<TXSDecimal>(QStringLiteral("1250.50")));
    amount->SetcurrencyID(CurrencyCodeContentType::TRY_);
    header->SetDESPATCH_AMOUNT(std::move(amount));
    despatch->SetHEADER(std::move(header));
    ArrayOfDESPATCH despatches;
    despatches.Add(std::move(despatch));
    // Add with no argument appends a default-constructed DESPATCH, which is still written with
    // TRXID "0".
    despatches.Add();
    LoadDespatchRequest2 load;
    load.SetDESPATCH(std::move(despatches));
    Send([&] { FPort.LoadDespatch(&load); });
    const TXml xml = Sent();
    const pugi::xml_node request = xml.At(QStringLiteral("Envelope/Body/LoadDespatchRequest"));
    // GENERATEDESPATCHIDONLOAD is written although it was never set.
    EXPECT_EQ(ChildNames(request), QStringList({"DESPATCH", "DESPATCH", "GENERATEDESPATCHIDONLOAD"}));
    const pugi::xml_node first = request.child("DESPATCH");
    // TRXID is written as an attribute even when unset (its value is 0), while the unset ID
    // attribute is left out.
    EXPECT_EQ(Attr(first, "TRXID"), QStringLiteral("0"));
    EXPECT_EQ(Attr(first, "UUID"), QStringLiteral("6f1c"));
    EXPECT_FALSE(first.attribute("ID"));
    EXPECT_EQ(Attr(first.next_sibling(), "TRXID"), QStringLiteral("0"));
    // The contract's own "...Specified" members and SUPPLIER_MOBILE are required, so always written.
    EXPECT_EQ(ChildNames(first.child("HEADER")),
              QStringList({"ISSUE_DATESpecified", "DESPATCH_AMOUNT", "TO", "GIB_STATUS_CODESpecified",
                           "CDATESpecified", "EARCHIVESpecified", "SUPPLIER_MOBILE"}));
    const pugi::xml_node written = first.child("HEADER").child("DESPATCH_AMOUNT");
    // The TRY_ enumeration value is written as "TRY".
    EXPECT_EQ(Attr(written, "currencyID"), QStringLiteral("TRY"));
    EXPECT_STREQ(written.child_value(), "1250.50");
}

TEST_F(EdmDespatch, RepliesFaultsAndLists) {
    // The reply mirrors the shape written in the previous test, with SUPPLIER_MOBILE sent as nil.
    Reply(QStringLiteral("<GetDespatchResponse><DESPATCH TRXID='7' UUID='u-7'><HEADER><TO>urn:mail:pk</TO>"
                         "<DESPATCH_AMOUNT currencyID='TRY'>10.00</DESPATCH_AMOUNT><ISSUE_DATESpecified>false"
                         "</ISSUE_DATESpecified><GIB_STATUS_CODESpecified>false</GIB_STATUS_CODESpecified>"
                         "<CDATESpecified>false</CDATESpecified><EARCHIVESpecified>true"
                         "</EARCHIVESpecified><SUPPLIER_MOBILE xsi:nil='true'/></HEADER></DESPATCH>"
                         "</GetDespatchResponse>"));
    GetDespatchRequest2 get;
    // The response type is the list itself, returned by value.
    const GetDespatchResponse found = FPort.GetDespatch(&get);
    ASSERT_EQ(found.Count(), 1);
    const HEADER* header = found[0]->HEADER();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->TO_(), QStringLiteral("urn:mail:pk"));
    EXPECT_EQ(header->DESPATCH_AMOUNT()->currencyID(), CurrencyCodeContentType::TRY_);
    EXPECT_EQ(header->DESPATCH_AMOUNT()->Text()->Text(), QStringLiteral("10.00"));
    // These are two different members. The contract's own EARCHIVESpecified reads true, while
    // EARCHIVE_Specified reports that no EARCHIVE element came.
    EXPECT_TRUE(header->EARCHIVESpecified());
    EXPECT_FALSE(header->EARCHIVE_Specified());
    EXPECT_TRUE(header->SUPPLIER_MOBILE_IsNil());

    // An empty response element gives an empty list.
    Reply(QStringLiteral("<GetDespatchResponse/>"));
    EXPECT_TRUE(FPort.GetDespatch(&get).IsEmpty());

    // A SOAP 1.1 fault whose detail holds a RequestFault in this module's namespace, sent with
    // status 500.
    Reply(QStringLiteral(
              "<s:Fault><faultcode>s:Client</faultcode><faultstring>Yetki yok</faultstring><detail>"
              "<r:RequestFault xmlns:r='http://tempuri.org/'><ERROR_CODE>403</ERROR_CODE><STACKTRACE>at "
              "x</STACKTRACE>"
              "</r:RequestFault>"
              "</detail></s:Fault>"),
          500);
    try {
        FPort.GetDespatch(&get);
        FAIL() << "the fault was not raised";
    } catch (const RequestFault& e) { // this module's own fault class
        // The detail's ERROR_CODE text is read as an integer.
        EXPECT_EQ(e.ERROR_CODE(), 403);
        EXPECT_EQ(e.STACKTRACE(), QStringLiteral("at x"));
        // FaultCode keeps the prefix exactly as received.
        EXPECT_EQ(e.FaultCode(), QStringLiteral("s:Client"));
    }
}

} // namespace

} // namespace EdmDespatchTest
