// The EDM e-invoice client against the loopback stand-in: actions and request elements, request shapes,
// headers, faults, contract spellings both ways and list replies.
#include "edocument/edm/EFaturaServis_EDM.h"
#include "edocument/edocument_modules.h"
#include "support/soap/soap_stand_in.h"

#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace EFaturaServis_EDM;

namespace {

// The namespace expected on most request elements below.
const QString Tempuri = QStringLiteral("http://tempuri.org/");

// Same pattern as the despatch fixture, except that Reply can also carry a SOAP header.
class EdmInvoice : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEDocumentModules();
        FPort.Settings().Url = FServer.Url();
        Reply(QStringLiteral("<Reply/>"));
    }
    void Reply(const QString& ABody, const QString& AHeader = {}, int AStatus = 200) {
        // AHeader goes to Envelope11 as the envelope's Header content, and AStatus allows fault
        // replies.
        FServer.Answer(Envelope11(Qualified(ABody, QStringLiteral("http://tempuri.org/")), AHeader), AStatus);
    }
    QString Action() const {
        // The soapaction header of the latest request, in quotes.
        return FServer.Request()
            .value(QStringLiteral("headers"))
            .toObject()
            .value(QStringLiteral("soapaction"))
            .toString();
    }
    // Makes a call for what it sends: the stand-in's reply carries no result for it.
    void Send(const std::function<void()>& ACall) {
        // Only the "carries no result" error is swallowed, so any other failure still fails the
        // test.
        try {
            ACall();
        } catch (const ESOAPError& e) {
            if (!e.Message().contains(QStringLiteral("carries no result")))
                throw;
        }
    }
    TXml Sent() const { return TXml(FServer.Request().value(QStringLiteral("body")).toString()); }
    SoapStandIn FServer;
    EFaturaEDMPort FPort;
};

TEST_F(EdmInvoice, ActionsAndRequestElements) {
    const struct {
        // Used only to label failures through SCOPED_TRACE.
        int Operation;
        std::function<void()> Call;
        const char* Action;
        const char* Element;
        QString Namespace;
    } cases[] = {
        {1, [&] { FPort.Login(std::make_unique<LoginRequest2>().get()); }, "LoginRequest", "LoginRequest",
         Tempuri},
        {4, [&] { FPort.LoadInvoiceModel(std::make_unique<LoadInvoiceModelRequest>().get()); },
         "LoadInvoiceModelRequest", "LoadInvoiceModelRequest", Tempuri},
        {19, [&] { FPort.getApplicationResponse(std::make_unique<getAppRespRequest>().get()); },
         "getApplicationResponseRequest", "getAppRespRequest",
         QStringLiteral("http://gib.gov.tr/vedop3/eFatura")},
        {21, [&] { FPort.DeCanceArchivelInvoice(std::make_unique<DeCancelInvoiceRequest2>().get()); },
         "DeCancelArchiveInvoiceRequest", "DeCancelInvoiceRequest", Tempuri},
        {32, [&] { FPort.GetErpsInv(std::make_unique<GetErpRequest2>().get()); }, "GetErpRequest",
         "GetErpRequest", Tempuri},
        {33, [&] { FPort.orderService(std::make_unique<orderService2>().get()); },
         "http://tempuri.org/EFaturaEDMPort/orderService", "orderService", Tempuri},
        {35, [&] { FPort.postEvent(std::make_unique<PostEventRequest2>().get()); },
         "http://tempuri.org/EFaturaEDMPort/postEvent", "PostEventRequest", Tempuri},
        {37, [&] { FPort.GetCompanyBasic(std::make_unique<GetCompanyRequest2>().get()); },
         "GetCompanyRequest", "GetCompanyRequest", Tempuri},
    };
    // Each case checks the quoted action, that the Body holds only the expected element, and that
    // element's namespace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Operation);
        Send(c.Call);
        EXPECT_EQ(Action(), QLatin1Char('"') + QString::fromUtf8(c.Action) + QLatin1Char('"'));
        const TXml xml = Sent();
        const pugi::xml_node body = xml.At(QStringLiteral("Envelope/Body"));
        EXPECT_EQ(ChildNames(body), QStringList({QString::fromUtf8(c.Element)}));
        // getApplicationResponse is the only case whose element is not in the tempuri namespace.
        EXPECT_EQ(Attr(body.first_child(), "xmlns"), c.Namespace);
    }
}

TEST_F(EdmInvoice, LoginWritesOnlyWhatWasAssigned) {
    // The members carry xmlns='' so they stay unqualified inside the qualified LoginResponse.
    Reply(QStringLiteral("<LoginResponse xmlns='http://tempuri.org/'><REQUEST_RETURN xmlns=''><INTL_TXN_ID>"
                         "9000000001</INTL_TXN_ID><RETURN_CODE>0</RETURN_CODE><WARNINGS>ilk</WARNINGS>"
                         "<WARNINGS>ikinci</WARNINGS></REQUEST_RETURN><SESSION_ID xmlns=''>s-1</SESSION_ID>"
                         "</LoginResponse>"));
    QStringList traces;
    // Collects every traced text for the masking checks below.
    FPort.Settings().OnTrace = [&](TSoapTraceKind, const QString& AText) { traces << AText; };
    LoginRequest2 login;
    login.SetUSER_NAME(QStringLiteral("kullanıcı"));
    login.SetPASSWORD(QStringLiteral("gizli"));
    const auto reply = FPort.Login(&login);
    // The password and the session identifier are masked in the traces.
    ASSERT_EQ(traces.size(), 2);
    EXPECT_FALSE(traces.join(QString()).contains(QStringLiteral("gizli")));
    EXPECT_FALSE(traces.join(QString()).contains(QStringLiteral("s-1")));
    const TXml xml = Sent();
    const pugi::xml_node request = xml.At(QStringLiteral("Envelope/Body/LoginRequest"));
    EXPECT_EQ(ChildNames(request), QStringList({"USER_NAME", "PASSWORD"}));
    // The members of the request element carry no namespace of their own.
    EXPECT_EQ(Attr(request.first_child(), "xmlns"), QString()); // unqualified
    EXPECT_EQ(QString::fromUtf8(request.child("USER_NAME").child_value()), QStringLiteral("kullanıcı"));
    ASSERT_TRUE(reply->REQUEST_RETURN());
    // 9000000001 is larger than a 32-bit integer can hold, so reading it intact shows a 64-bit
    // member.
    EXPECT_EQ(reply->REQUEST_RETURN()->INTL_TXN_ID(), 9000000001);
    // Repeated WARNINGS elements are read into a list in their received order.
    EXPECT_EQ(reply->REQUEST_RETURN()->WARNINGS(), QStringList({"ilk", "ikinci"}));
    EXPECT_FALSE(reply->REQUEST_RETURN()->CLIENT_TXN_ID_Specified());
    EXPECT_EQ(reply->SESSION_ID(), QStringLiteral("s-1"));

    // The session check spells its field SESION_ID; a nil EXISTFROM holds no date-time.
    Reply(QStringLiteral("<GetSessionInfoResponse><ISVALID>true</ISVALID><EXISTFROM xsi:nil='true'/>"
                         "</GetSessionInfoResponse>"));
    GetSessionInfoRequest2 session;
    // The contract's SESION_ID spelling is used both in the setter and in the written element.
    session.SetSESION_ID(QStringLiteral("s-1"));
    const auto info = FPort.GetSessionInfo(&session);
    EXPECT_EQ(ChildNames(Sent().At(QStringLiteral("Envelope/Body/GetSessionInfoRequest"))),
              QStringList({"SESION_ID"}));
    EXPECT_TRUE(info->ISVALID());
    EXPECT_TRUE(info->EXISTFROM_IsNil());
    EXPECT_EQ(info->EXISTFROM(), nullptr);
}

TEST_F(EdmInvoice, HeadersOnlyWhenAttached) {
    // No header has been attached yet, so the request has no Header element.
    CheckCounterRequest2 request;
    Send([&] { FPort.CheckCounter(&request); });
    EXPECT_FALSE(Sent().At(QStringLiteral("Envelope/Header")));

    auto trace = std::make_unique<traceIdentifiervf>();
    // timestamp is set before applicationId, but the check below shows they are written in
    // declaration order, applicationId first.
    trace->Settimestamp(std::make_unique<TXSDateTime>(QStringLiteral("2024-05-01T10:00:00")));
    trace->SetapplicationId(QStringLiteral("brivan"));
    auto plain = std::make_unique<vfHeader2>();
    plain->SettraceIdentifier(std::move(trace));
    // AddHeader takes ownership, and each attached header goes out with later requests.
    FPort.AddHeader(std::move(plain));
    auto extended = std::make_unique<vfExtendedHeader2>();
    auto customer = std::make_unique<customerIdvf>();
    // type_ is written under the contract name "type".
    customer->Settype_(QStringLiteral("MSISDN"));
    extended->SetcustomerId(std::move(customer));
    FPort.AddHeader(std::move(extended));
    Reply(QStringLiteral("<CheckCounterResponse><COUNTER_LEFT>12</COUNTER_LEFT></CheckCounterResponse>"),
          QStringLiteral(
              "<vfHeader xmlns='http://tempuri.org/'><traceIdentifier xmlns=''><referenceId>r-9"
              "</referenceId><timestamp>2024-05-01T10:00:01</timestamp></traceIdentifier></vfHeader>"));
    // The reply's vfHeader is parsed and kept in ReceivedHeaders.
    EXPECT_EQ(FPort.CheckCounter(&request)->COUNTER_LEFT(), 12);
    const TXml xml = Sent();
    const pugi::xml_node header = xml.At(QStringLiteral("Envelope/Header"));
    EXPECT_EQ(ChildNames(header), QStringList({"vfHeader", "vfExtendedHeader"}));
    EXPECT_EQ(Attr(header.first_child(), "xmlns"), Tempuri);
    EXPECT_EQ(ChildNames(xml.At(QStringLiteral("Envelope/Header/vfHeader/traceIdentifier"))),
              QStringList({"applicationId", "timestamp"}));
    EXPECT_EQ(ChildNames(xml.At(QStringLiteral("Envelope/Header/vfExtendedHeader/customerId"))),
              QStringList({"type"}));
    ASSERT_EQ(FPort.ReceivedHeaders().size(), 1u);
    // The received header comes back as this port's vfHeader2 class.
    const auto* received = dynamic_cast<const vfHeader2*>(FPort.ReceivedHeaders()[0].get());
    ASSERT_TRUE(received && received->traceIdentifier());
    EXPECT_EQ(received->traceIdentifier()->referenceId(), QStringLiteral("r-9"));

    // ClearHeaders removes the attached headers, so the next request again has no Header.
    FPort.ClearHeaders();
    Send([&] { FPort.CheckCounter(&request); });
    EXPECT_FALSE(Sent().At(QStringLiteral("Envelope/Header")));
    // A header class of another port is refused.
    EXPECT_THROW(FPort.AddHeader(std::make_unique<vfHeader>()), ESOAPError);
}

// A fault whose detail holds a RequestFault raises this module's typed RequestFault instead of the
// generic fault.
TEST_F(EdmInvoice, RequestFaultIsTyped) {
    Reply(QStringLiteral(
              "<s:Fault><faultcode>s:Server</faultcode><faultstring>Oturum geçersiz</faultstring>"
              "<detail><RequestFault xmlns='http://tempuri.org/'><INTL_TXN_ID xmlns=''>77</INTL_TXN_ID>"
              "<ERROR_CODE xmlns=''>2005</ERROR_CODE><ERROR_SHORT_DES xmlns=''>SESSION</ERROR_SHORT_DES>"
              "</RequestFault></detail></s:Fault>"),
          {}, 500);
    LogoutRequest2 logout;
    try {
        FPort.Logout(&logout);
        FAIL() << "the fault was not raised";
    } catch (const RequestFault& e) {
        // Message carries the faultstring text.
        EXPECT_EQ(e.Message(), QStringLiteral("Oturum geçersiz"));
        EXPECT_EQ(e.INTL_TXN_ID(), 77);
        EXPECT_EQ(e.ERROR_CODE(), 2005);
        EXPECT_EQ(e.ERROR_SHORT_DES(), QStringLiteral("SESSION"));
        // ERROR_LONG_DES did not come, so it reports not specified.
        EXPECT_FALSE(e.ERROR_LONG_DES_Specified());
    }
}

TEST_F(EdmInvoice, ContractSpellingsWritten) {
    GetInvoiceRequest2 get;
    auto key = std::make_unique<INVOICE_SEARCH_KEY>();
    // TO_ is written as TO, as the path checked below shows.
    key->SetTO_(QStringLiteral("urn:mail:defaultpk"));
    get.SetINVOICE_SEARCH_KEY(std::move(key));
    Send([&] { FPort.GetInvoice(&get); });
    TXml xml = Sent();
    // The content type is required, so it is written although never set.
    EXPECT_EQ(ChildNames(xml.At(QStringLiteral("Envelope/Body/GetInvoiceRequest"))),
              QStringList({"INVOICE_SEARCH_KEY", "INVOICE_CONTENT_TYPE"}));
    EXPECT_STREQ(
        xml.At(QStringLiteral("Envelope/Body/GetInvoiceRequest/INVOICE_SEARCH_KEY/TO")).child_value(),
        "urn:mail:defaultpk");
    // The content type was never set, yet it is written with the text "XML".
    EXPECT_STREQ(xml.At(QStringLiteral("Envelope/Body/GetInvoiceRequest/INVOICE_CONTENT_TYPE")).child_value(),
                 "XML");

    GetUserListBinaryRequest2 users;
    // TYPE_ and UNIT_ are written under the contract names TYPE and UNIT, and the enumeration
    // value is written by name.
    users.SetTYPE_(TYPE_::ZIP);
    users.SetUNIT_(QStringLiteral("GB"));
    Send([&] { FPort.GetUserListBinary(&users); });
    xml = Sent();
    EXPECT_EQ(ChildNames(xml.At(QStringLiteral("Envelope/Body/GetUserListBinaryRequest"))),
              QStringList({"TYPE", "UNIT"}));
    EXPECT_STREQ(xml.At(QStringLiteral("Envelope/Body/GetUserListBinaryRequest/TYPE")).child_value(), "ZIP");

    LoadInvoiceModelRequest model;
    auto invoice = std::make_unique<INVOICEMODEL>();
    auto header = std::make_unique<INVOICEHEADER>();
    // The sarjanlik enumeration value is written with a dotless ı, as "sarjanlık".
    header->SetINVOICETYPE(GibInvoiceType::sarjanlik);
    auto carrier = std::make_unique<CARRIERPARTY>();
    carrier->SetNAME_(QStringLiteral("Taşıyıcı"));
    header->SetCARRIERPARTY(std::move(carrier));
    invoice->SetINVOICEHEADER(std::move(header));
    model.SetINVOICE(std::move(invoice));
    Send([&] { FPort.LoadInvoiceModel(&model); });
    xml = Sent();
    const pugi::xml_node written =
        xml.At(QStringLiteral("Envelope/Body/LoadInvoiceModelRequest/INVOICE/INVOICEHEADER"));
    // PROFILEID, ISSUEDATE, ISACCOMODATION and ISDESPATCH are written although never set, and the
    // unset PROFILEID is written as "Kagit".
    EXPECT_EQ(ChildNames(written), QStringList({"PROFILEID", "ISSUEDATE", "INVOICETYPE", "ISACCOMODATION",
                                                "ISDESPATCH", "CARRIERPARTY"}));
    EXPECT_EQ(QString::fromUtf8(written.child("INVOICETYPE").child_value()), QStringLiteral("sarjanlık"));
    EXPECT_STREQ(written.child("PROFILEID").child_value(), "Kagit");
    EXPECT_EQ(QString::fromUtf8(written.child("CARRIERPARTY").child("NAME").child_value()),
              QStringLiteral("Taşıyıcı"));

    LoadExpenseSlipRequest2 slip;
    auto document = std::make_unique<GiderPusulasi>();
    // The member named xsi is written as a plain attribute called xsi on the ExpenseSlip element.
    document->Setxsi(QStringLiteral("x"));
    auto total = std::make_unique<Total>();
    // The contract's spelling ToolamOdenecekTutar is kept, and the total is text, so "100,00" is
    // sent as given.
    total->SetToolamOdenecekTutar(QStringLiteral("100,00"));
    document->SetToplam(std::move(total));
    slip.SetExpenseSlip(std::move(document));
    Send([&] { FPort.LoadExpenseSlip(&slip); });
    xml = Sent();
    const pugi::xml_node expense = xml.At(QStringLiteral("Envelope/Body/LoadExpenseSlipRequest/ExpenseSlip"));
    EXPECT_EQ(Attr(expense, "xsi"), QStringLiteral("x"));
    EXPECT_EQ(ChildNames(expense), QStringList({"Id", "Toplam"})); // BaseEntity's Id is always written
    EXPECT_EQ(ChildNames(expense.child("Toplam")), QStringList({"ToolamOdenecekTutar"}));
}

TEST_F(EdmInvoice, ContractSpellingsRead) {
    // The reply spells the send-type element with a dotted capital İ, and two of its members are
    // nil.
    Reply(QString::fromUtf8(
        "<GetInvoiceSerialResponse><Items><Items><INVOICESERIALCODE>ABC</INVOICESERIALCODE><YEAR>2024</YEAR>"
        "<COMPANYID xsi:nil='true'/><LASTINVOICEDATEUSED xsi:nil='true'/><LASTSERIALUSED>7</LASTSERIALUSED>"
        "<INVOİCESENDTYPE>ELEKTRONIK</INVOİCESENDTYPE></Items></Items>"
        "</GetInvoiceSerialResponse>"));
    GetInvoiceSerialRequest2 serial;
    // The request side writes the same field with a plain I.
    serial.SetINVOICESENDTYPE(QStringLiteral("KAGIT"));
    const auto serials = FPort.GetInvoiceSerial(&serial);
    EXPECT_EQ(ChildNames(Sent().At(QStringLiteral("Envelope/Body/GetInvoiceSerialRequest"))),
              QStringList({"INVOICESENDTYPE", "YEAR"})); // a plain I here
    ASSERT_TRUE(serials->Items_Specified());
    ASSERT_EQ(serials->Items().Count(), 1);
    // The entry is borrowed from serials, which keeps ownership of it.
    const Items2* entry = serials->Items()[0];
    EXPECT_EQ(entry->INVOICESENDTYPE(), QStringLiteral("ELEKTRONIK")); // read from "INVOİCESENDTYPE"
    EXPECT_TRUE(entry->COMPANYID_IsNil());
    EXPECT_EQ(entry->YEAR(), 2024);

    Reply(QString::fromUtf8(
        "<GetInvoiceResponseDateResponse><Items><Items><SUPPIİERNAME>Satıcı A.Ş.</SUPPIİERNAME>"
        "<INVOICERESPONSEDATE xsi:nil='1'/></Items></Items></GetInvoiceResponseDateResponse>"));
    GetInvoiceResponseDateRequest2 dates;
    const auto responses = FPort.GetInvoiceResponseDate(&dates);
    ASSERT_EQ(responses->Items().Count(), 1);
    // The reply's SUPPIİERNAME element is read through SUPPIIERNAME.
    EXPECT_EQ(responses->Items()[0]->SUPPIIERNAME(), QStringLiteral("Satıcı A.Ş."));
    // xsi:nil='1' counts as nil, like 'true', so the date pointer is null.
    EXPECT_EQ(responses->Items()[0]->INVOICERESPONSEDATE(), nullptr);

    // The first entry spells ISACTİVE with a dotted İ, and the second uses a plain I.
    Reply(QString::fromUtf8(
        "<GetStokResponse><Items><Items><ErpStockCode>S1</ErpStockCode><ISACTİVE>1</ISACTİVE>"
        "</Items><Items><ISACTIVE>dotless</ISACTIVE></Items></Items></GetStokResponse>"));
    GetStokRequest2 stock;
    const auto cards = FPort.GetStok(&stock);
    ASSERT_EQ(cards->Items().Count(), 2);
    // The value is a string member, so "1" is kept as text.
    EXPECT_EQ(cards->Items()[0]->ISACTIVE(), QStringLiteral("1"));
    EXPECT_FALSE(cards->Items()[1]->ISACTIVE_Specified()); // "ISACTIVE" is another name

    Reply(QStringLiteral("<LoadExpenseSlipResponse><SUCCES>true</SUCCES><MESSAGE>Yüklendi</MESSAGE>"
                         "</LoadExpenseSlipResponse>"));
    LoadExpenseSlipRequest2 slip;
    const auto loaded = FPort.LoadExpenseSlip(&slip);
    // SUCCES is read under the contract's spelling, and MESSAGE is reached through MESSAGE_.
    EXPECT_TRUE(loaded->SUCCES());
    EXPECT_EQ(loaded->MESSAGE_(), QStringLiteral("Yüklendi"));

    Reply(QStringLiteral(
        "<GetUserListResponse><Items><Items><IDENTIFIER>1234567890</IDENTIFIER><TYPE>Ozel</TYPE>"
        "<UNIT>PK</UNIT></Items></Items></GetUserListResponse>"));
    GetUserListRequest2 list;
    const auto users = FPort.GetUserList(&list);
    ASSERT_EQ(users->Items().Count(), 1);
    // The TYPE and UNIT elements are read through TYPE_ and UNIT_.
    EXPECT_EQ(users->Items()[0]->TYPE_(), QStringLiteral("Ozel"));
    EXPECT_EQ(users->Items()[0]->UNIT_(), QStringLiteral("PK"));

    // A value that is not of its type is an error, not a zero.
    Reply(QStringLiteral("<CheckCounterResponse><COUNTER_LEFT>on iki</COUNTER_LEFT></CheckCounterResponse>"));
    CheckCounterRequest2 counter;
    // "on iki" is not an integer, so reading COUNTER_LEFT throws instead of returning 0.
    EXPECT_THROW(FPort.CheckCounter(&counter), ESOAPError);
}

TEST_F(EdmInvoice, ListReplies) {
    Reply(QStringLiteral("<GetInvoiceResponse/>"));
    GetInvoiceRequest2 get;
    // An empty response element gives an empty list.
    EXPECT_TRUE(FPort.GetInvoice(&get).IsEmpty());

    Reply(QStringLiteral("<GetEnvelopeResponse><ENVELOPE INSTANCEIDENTIFIER='e1'><HEADER><TYPE>SENDERENVELOPE"
                         "</TYPE><TO>urn:mail:pk</TO></HEADER></ENVELOPE><ENVELOPE INSTANCEIDENTIFIER='e2'/>"
                         "</GetEnvelopeResponse>"));
    GetEnvelopeRequest2 envelopes;
    // Two ENVELOPE entries, each read with its INSTANCEIDENTIFIER attribute.
    const GetEnvelopeResponse found = FPort.GetEnvelope(&envelopes);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found[0]->INSTANCEIDENTIFIER(), QStringLiteral("e1"));
    EXPECT_EQ(found[0]->HEADER()->TYPE_(), QStringLiteral("SENDERENVELOPE"));
    EXPECT_EQ(found[0]->HEADER()->TO_(), QStringLiteral("urn:mail:pk"));
    // The second envelope came without a HEADER, so its pointer is null.
    EXPECT_EQ(found[1]->HEADER(), nullptr);

    Reply(QStringLiteral("<SetArchiveInvoiceResponse><REQUEST_RETURN><RESULT>ok</RESULT><SUCCES>true</SUCCES>"
                         "</REQUEST_RETURN></SetArchiveInvoiceResponse>"));
    SetArchiveInvoiceRequest2 archive;
    // The response is a list of REQUEST_RETURN entries, here holding one.
    const SetArchiveInvoiceResponse2 archived = FPort.SetArchiveInvoice(&archive);
    ASSERT_EQ(archived.Count(), 1);
    EXPECT_TRUE(archived[0]->SUCCES());

    Reply(QStringLiteral("<GetCompanyBasicResponse/>"));
    GetCompanyRequest2 companies;
    // The reply is empty, yet the request that produced it is still checked below.
    EXPECT_TRUE(FPort.GetCompanyBasic(&companies).IsEmpty());
    // SETCOMPANYMM is required: written although never set.
    EXPECT_EQ(ChildNames(Sent().At(QStringLiteral("Envelope/Body/GetCompanyRequest"))),
              QStringList({"SETCOMPANYMM"}));
}

} // namespace
