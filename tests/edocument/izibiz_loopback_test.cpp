// The IZIBIZ clients against the loopback stand-in: what they send on the wire and what they read back.
#include "edocument/edocument_modules.h"
#include "edocument/izibiz/AutServis_IZIBIZ.h"
#include "edocument/izibiz/EArsivServis_IZIBIZ.h"
#include "edocument/izibiz/EFaturaServis_IZIBIZ.h"
#include "edocument/izibiz/EIrsaliyeServis_IZIBIZ.h"
#include "support/soap/soap_stand_in.h"

#include <gtest/gtest.h>

namespace aut = AutServis_IZIBIZ;
namespace inv = EFaturaServis_IZIBIZ;
namespace arc = EArsivServis_IZIBIZ;
namespace des = EIrsaliyeServis_IZIBIZ;

namespace {

// The namespaces the replies are built in and the sent elements are checked against; the e-archive
// module uses its own.
const char* const WsdlNs = "http://schemas.i2i.com/ei/wsdl";
const char* const ArchiveNs = "http://schemas.i2i.com/ei/wsdl/archive";

// Each test gets a new server. Attach points any port at it, Answer wraps a reply body in a SOAP
// 1.1 envelope, and Sent and Headers read back the last request the server received.
class IzibizLoopback : public ::testing::Test {
protected:
    void SetUp() override { RegisterEDocumentModules(); }
    // A template so that the ports of all four modules can be attached, each having
    // Settings().Url.
    template <class TPort> void Attach(TPort& APort) { APort.Settings().Url = FServer.Url(); }
    void Answer(const QString& ABody) { FServer.Answer(Envelope11(ABody)); }
    // The body's one element of the last request.
    TXml Sent() const { return TXml(FServer.Request().value(QStringLiteral("body")).toString()); }
    // Header names are looked up in lower case, as the checks on "soapaction" and "content-type"
    // do.
    QJsonObject Headers() const { return FServer.Request().value(QStringLiteral("headers")).toObject(); }
    SoapStandIn FServer;
};

// Works for every module: the header type is taken from what the request's REQUEST_HEADER() getter
// returns, so each module's own header type is built.
template <class T> std::unique_ptr<T> WithSession(const QString& ASession) {
    auto request = std::make_unique<T>();
    // The getter returns a pointer, so the pointer is stripped to get the type to create.
    auto header = std::make_unique<typename std::remove_pointer_t<decltype(request->REQUEST_HEADER())>>();
    header->SetSESSION_ID(ASession);
    request->SetREQUEST_HEADER(std::move(header));
    return request;
}

TEST_F(IzibizLoopback, RequestElementsEmptyActionAndTwinReplies) {
    aut::AuthenticationServicePort port;
    Attach(port);
    // The reply element uses the r prefix for the WSDL namespace, while its members carry no
    // prefix, so they are read as unqualified.
    Answer(QStringLiteral("<r:LogoutResponse xmlns:r='%1'><REQUEST_RETURN><INTL_TXN_ID>77</INTL_TXN_ID>"
                          "<RETURN_CODE>0</RETURN_CODE><WARNINGS>bir</WARNINGS><WARNINGS>iki</WARNINGS>"
                          "</REQUEST_RETURN></r:LogoutResponse>")
               .arg(QLatin1String(WsdlNs)));
    // The request is a temporary whose pointer stays valid until Logout returns, at the end of the
    // full expression.
    const auto reply = port.Logout(WithSession<aut::LogoutRequest2>(QString()).get());
    // SetUp has already registered the modules, so a second Initialize reports that nothing was
    // done.
    EXPECT_FALSE(aut::Initialize()); // registered once only
    // The parameter is "request"; the element is the twin's contract name in the port's namespace, and the
    // members are unqualified. Nothing is in a SOAP header.
    const TXml sent = Sent();
    // The envelope has only a Body, which shows the session is sent in the request element and not
    // in a SOAP header.
    EXPECT_EQ(ChildNames(sent.At(QStringLiteral("Envelope"))), QStringList({"Body"}));
    const pugi::xml_node logout = sent.At(QStringLiteral("Envelope/Body/LogoutRequest"));
    EXPECT_EQ(Attr(logout, "xmlns"), QLatin1String(WsdlNs));
    EXPECT_EQ(ChildNames(logout), QStringList({"REQUEST_HEADER"}));
    EXPECT_EQ(Attr(logout.first_child(), "xmlns"), QString());
    EXPECT_EQ(ChildNames(logout.first_child()), QStringList({"SESSION_ID"}));
    // The SOAPAction header is sent as a quoted empty string.
    EXPECT_EQ(Headers().value(QStringLiteral("soapaction")).toString(), QStringLiteral("\"\""));
    EXPECT_TRUE(
        Headers().value(QStringLiteral("content-type")).toString().startsWith(QStringLiteral("text/xml")));

    ASSERT_TRUE(reply->REQUEST_RETURN());
    // The reply keeps the serialization option it was read with.
    EXPECT_EQ(reply->SerializationOptions(), xoLiteralParam);
    EXPECT_EQ(reply->REQUEST_RETURN()->INTL_TXN_ID(), 77);
    // Repeated WARNINGS elements are gathered into one list, in document order.
    EXPECT_EQ(reply->REQUEST_RETURN()->WARNINGS(), QStringList({"bir", "iki"}));
    EXPECT_FALSE(reply->ERROR_TYPE_Specified());
}

TEST_F(IzibizLoopback, PasswordNeverInTheTrace) {
    aut::AuthenticationServicePort port;
    Attach(port);
    QStringList trace;
    // Every traced text is collected. Exactly two are expected (the request first), and neither
    // may contain the password or the session id, though the user name appears as it was written.
    port.Settings().OnTrace = [&](TSoapTraceKind, const QString& AText) { trace << AText; };
    Answer(QStringLiteral(
               "<r:LoginResponse xmlns:r='%1'><SESSION_ID xmlns=''>oturum-1</SESSION_ID></r:LoginResponse>")
               .arg(QLatin1String(WsdlNs)));
    auto request = WithSession<aut::LoginRequest2>(QString());
    request->SetUSER_NAME(QStringLiteral("kullanici"));
    request->SetPASSWORD(QStringLiteral("gizli-parola"));
    EXPECT_EQ(port.Login(request.get())->SESSION_ID(), QStringLiteral("oturum-1"));
    const QStringList login = ChildNames(Sent().At(QStringLiteral("Envelope/Body/LoginRequest")));
    EXPECT_EQ(login, QStringList({"REQUEST_HEADER", "USER_NAME", "PASSWORD"}));
    ASSERT_EQ(trace.size(), 2);
    EXPECT_FALSE(trace.join(QString()).contains(QStringLiteral("gizli-parola")));
    EXPECT_FALSE(trace.join(QString()).contains(QStringLiteral("oturum-1")));
    // The first trace entry shows the member as written on the wire, unqualified through xmlns="".
    EXPECT_TRUE(trace[0].contains(QStringLiteral("<USER_NAME xmlns=\"\">kullanici</USER_NAME>")));
}

// Members held as TYPE_ and UNIT_ are written and read as TYPE and UNIT. Enumerations are written
// by their value's name, and a value with blanks on the wire maps to and from its identifier.
TEST_F(IzibizLoopback, RenamesAndEnumerationsBothWays) {
    aut::AuthenticationServicePort auth;
    Attach(auth);
    Answer(QStringLiteral("<r:CheckUserResponse xmlns:r='%1'><ERROR_TYPE><INTL_TXN_ID>1</INTL_TXN_ID>"
                          "<ERROR_CODE>0</ERROR_CODE><ERROR_SHORT_DES/></ERROR_TYPE>"
                          "<USER><IDENTIFIER>1</IDENTIFIER><TYPE>OZEL</TYPE><UNIT>GB</UNIT></USER><USER/>"
                          "<USER><TYPE>KAMU</TYPE></USER></r:CheckUserResponse>")
               .arg(QLatin1String(WsdlNs)));
    auto check = WithSession<aut::CheckUserRequest2>(QStringLiteral("s"));
    auto user = std::make_unique<aut::GIBUSER>();
    user->SetTYPE_(QStringLiteral("OZEL"));
    check->SetUSER(std::move(user));
    const auto users = auth.CheckUser(check.get());
    EXPECT_STREQ(Sent().At(QStringLiteral("Envelope/Body/CheckUserRequest/USER/TYPE")).child_value(), "OZEL");
    ASSERT_TRUE(users->ERROR_TYPE_Specified());
    ASSERT_EQ(users->USER().Count(), 3);
    EXPECT_EQ(users->USER()[0]->TYPE_(), QStringLiteral("OZEL"));
    EXPECT_EQ(users->USER()[0]->UNIT_(), QStringLiteral("GB"));
    // The empty second USER leaves TYPE_ unset, which its Specified flag reports, while the other
    // two users are read in order.
    EXPECT_FALSE(users->USER()[1]->TYPE__Specified());
    EXPECT_EQ(users->USER()[2]->TYPE_(), QStringLiteral("KAMU"));

    // An empty reply element in the default namespace is enough here; only the request is checked.
    Answer(QStringLiteral("<GetGibUserListResponse xmlns='%1'/>").arg(QLatin1String(WsdlNs)));
    auto list = WithSession<aut::GetGibUserListRequest2>(QStringLiteral("s"));
    list->SetTYPE_(QStringLiteral("XML"));
    list->SetALIAS_TYPE(aut::ALIAS_TYPE::PK);
    auth.GetGibUserList(list.get());
    const TXml listed = Sent();
    const pugi::xml_node sent = listed.At(QStringLiteral("Envelope/Body/GetGibUserListRequest"));
    // TYPE_ and ALIAS_TYPE are written after the header, under their wire names.
    EXPECT_EQ(ChildNames(sent), QStringList({"REQUEST_HEADER", "TYPE", "ALIAS_TYPE"}));
    EXPECT_STREQ(sent.child("ALIAS_TYPE").child_value(), "PK");

    // The e-invoice module's enumeration held as TYPE_ is written "TYPE" with the value's name.
    inv::EFaturaOIBPort invoice;
    Attach(invoice);
    Answer(QStringLiteral("<GetUserListBinaryResponse xmlns='%1'/>").arg(QLatin1String(WsdlNs)));
    auto binary = WithSession<inv::GetUserListBinaryRequest2>(QStringLiteral("s"));
    // This TYPE_ is an enumeration in the e-invoice module, unlike the string TYPE_ of the user
    // list request.
    binary->SetTYPE_(inv::TYPE_::CSV);
    invoice.GetUserListBinary(binary.get());
    EXPECT_STREQ(Sent().At(QStringLiteral("Envelope/Body/GetUserListBinaryRequest/TYPE")).child_value(),
                 "CSV");

    // Values with blanks on the wire, and a value whose spelling is the contract's.
    arc::EFaturaArchivePort archive;
    Attach(archive);
    Answer(QStringLiteral("<GenericReadResponse xmlns='%1'/>").arg(QLatin1String(ArchiveNs)));
    auto read = WithSession<arc::GenericReadRequest2>(QStringLiteral("s"));
    // The header is reached through the request after WithSession has filled in the session.
    read->REQUEST_HEADER()->SetCOMPRESSED(QStringLiteral("N"));
    // The wire text of this value is its identifier letter for letter.
    read->REQUEST_HEADER()->SetSIGN_STATUS(arc::SIGN_STATUS::SIGN_BY_CLIENTCER_TIFICATE);
    arc::Array_Of_ATTRIBUTESTYPE attributes;
    // The NAME_ member of an ATTRIBUTES item is written as an attribute named NAME.
    attributes.Add()->SetNAME_(QStringLiteral("KANAL"));
    read->REQUEST_HEADER()->SetATTRIBUTES(std::move(attributes));
    arc::Array_Of_DOCUMENT documents;
    // GIB_YEVMIYE_BERATI is written with blanks as "GIB YEVMIYE BERATI".
    documents.Add()->SetDOC_TYPE(arc::DOC_TYPE::GIB_YEVMIYE_BERATI);
    read->SetDOCUMENT(std::move(documents));
    archive.GenericRead(read.get());
    const TXml generic = Sent();
    const pugi::xml_node header =
        generic.At(QStringLiteral("Envelope/Body/GenericReadRequest/REQUEST_HEADER"));
    EXPECT_EQ(ChildNames(header), QStringList({"SESSION_ID", "COMPRESSED", "SIGN_STATUS", "ATTRIBUTES"}));
    EXPECT_EQ(Attr(header.child("ATTRIBUTES"), "NAME"), QStringLiteral("KANAL"));
    EXPECT_STREQ(header.child("SIGN_STATUS").child_value(), "SIGN_BY_CLIENTCER_TIFICATE");
    const pugi::xml_node document = generic.At(QStringLiteral("Envelope/Body/GenericReadRequest/DOCUMENT"));
    // Only DOC_TYPE was set, yet DONEM and DOC_NAME are written as well, ahead of it.
    EXPECT_EQ(ChildNames(document), QStringList({"DONEM", "DOC_NAME", "DOC_TYPE"}));
    EXPECT_STREQ(document.child("DOC_TYPE").child_value(), "GIB YEVMIYE BERATI");
    // The type's enumeration is looked up by its wire spelling; the identifier's spelling with an
    // underscore finds nothing and gives -1.
    const TTypeInfo& docType = arc::Module().RemClassRegistry().Info(arc::desc::DOC_TYPE());
    EXPECT_EQ(docType.FindEnumValue("KEBIR DEFTERI"), int(arc::DOC_TYPE::KEBIR_DEFTERI));
    EXPECT_EQ(docType.FindEnumValue("KEBIR_DEFTERI"), -1);
}

// Covers an empty reply, an empty search key that is still written, a required enumeration written
// without being set, and a list of enumeration values read back.
TEST_F(IzibizLoopback, EmptyArraysAndAnArrayOfEnumerations) {
    inv::EFaturaOIBPort invoice;
    Attach(invoice);
    Answer(QStringLiteral("<GetInvoiceResponse xmlns='%1'/>").arg(QLatin1String(WsdlNs)));
    auto get = WithSession<inv::GetInvoiceRequest2>(QStringLiteral("s"));
    get->SetINVOICE_SEARCH_KEY(std::make_unique<inv::INVOICE_SEARCH_KEY>());
    const auto none = invoice.GetInvoice(get.get());
    // A reply without INVOICE elements gives an empty array that is also marked as not specified.
    EXPECT_TRUE(none->INVOICE().IsEmpty());
    EXPECT_FALSE(none->INVOICE_Specified());
    // An empty search key is still written, after the header; HEADER_ONLY only once assigned.
    const TXml sent = Sent();
    EXPECT_EQ(ChildNames(sent.At(QStringLiteral("Envelope/Body/GetInvoiceRequest"))),
              QStringList({"REQUEST_HEADER", "INVOICE_SEARCH_KEY"}));
    EXPECT_TRUE(
        ChildNames(sent.At(QStringLiteral("Envelope/Body/GetInvoiceRequest/INVOICE_SEARCH_KEY"))).isEmpty());

    aut::AuthenticationServicePort auth;
    Attach(auth);
    // Queues a reply that holds AList, then asks for the ESMM product. Each call replaces the
    // previous reply and reuses the same port.
    const auto authorization = [&](const QString& AList) {
        Answer(QStringLiteral("<r:GetUserAuthorizationResponse xmlns:r='%1'><AUTHORIZED>Y</AUTHORIZED>%2"
                              "</r:GetUserAuthorizationResponse>")
                   .arg(QLatin1String(WsdlNs), AList));
        auto request = WithSession<aut::GetUserAuthorizationRequest2>(QStringLiteral("s"));
        request->SetPRODUCT(aut::PRODUCT::ESMM);
        return auth.GetUserAuthorization(request.get());
    };
    const auto products = authorization(
        QStringLiteral("<PRODUCT_LIST><PRODUCT>EINVOICE</PRODUCT><PRODUCT>ESMM</PRODUCT></PRODUCT_LIST>"));
    const TXml asked = Sent();
    const pugi::xml_node request = asked.At(QStringLiteral("Envelope/Body/GetUserAuthorizationRequest"));
    EXPECT_STREQ(request.child("PRODUCT").child_value(), "ESMM");
    // PRODUCT_DETAIL_FLAG was never set, yet it is written with "Y".
    EXPECT_STREQ(request.child("PRODUCT_DETAIL_FLAG").child_value(), "Y"); // required: its first value
    EXPECT_EQ(products->AUTHORIZED(), aut::AUTHORIZED::Y);
    // The list is read as the integer values of the PRODUCT enumeration, in document order.
    EXPECT_EQ(products->PRODUCT_LIST(),
              QList<int32_t>({int(aut::PRODUCT::EINVOICE), int(aut::PRODUCT::ESMM)}));
    const auto empty = authorization(QStringLiteral("<PRODUCT_LIST/>"));
    // An empty PRODUCT_LIST element counts as specified but holds no values, unlike a list that is
    // absent.
    EXPECT_TRUE(empty->PRODUCT_LIST_Specified());
    EXPECT_TRUE(empty->PRODUCT_LIST().isEmpty());
}

// Calls ACall, which must raise TFault with the members of the fault's detail.
template <class TFault, class TCall> void ExpectRequestFault(TCall ACall) {
    // The expected values match the record that TypedFaultsOfEachModule puts in the fault detail.
    try {
        ACall();
        ADD_FAILURE() << "no fault";
    } catch (const TFault& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Oturum geçersiz"));
        EXPECT_EQ(e.INTL_TXN_ID(), 9);
        EXPECT_EQ(e.ERROR_CODE(), 2005);
        EXPECT_EQ(e.ERROR_SHORT_DES(), QStringLiteral("SESSION"));
        // The record has no STACKTRACE, so the fault reports it as not specified.
        EXPECT_FALSE(e.STACKTRACE_Specified());
    }
}

TEST_F(IzibizLoopback, TypedFaultsOfEachModule) {
    // %1 is the fault detail's namespace and %2 the error record placed inside RequestFault.
    const QString fault =
        QStringLiteral("<s:Fault><faultcode>s:Server</faultcode><faultstring>Oturum geçersiz</faultstring>"
                       "<detail><r:RequestFault xmlns:r='%1'>%2</r:RequestFault></detail></s:Fault>");
    const QString record = QStringLiteral("<INTL_TXN_ID>9</INTL_TXN_ID><ERROR_CODE>2005</ERROR_CODE>"
                                          "<ERROR_SHORT_DES>SESSION</ERROR_SHORT_DES>");
    // The fault is answered with HTTP status 500 through the server directly, since the fixture's
    // Answer takes no status.
    FServer.Answer(Envelope11(fault.arg(QLatin1String(WsdlNs), record)), 500);
    // Each module raises its own class.
    aut::AuthenticationServicePort auth;
    Attach(auth);
    // All three ports get the same fault, but each must raise the RequestFault of its own module.
    ExpectRequestFault<aut::RequestFault>(
        [&] { auth.Logout(WithSession<aut::LogoutRequest2>(QString()).get()); });
    inv::EFaturaOIBPort invoice;
    Attach(invoice);
    ExpectRequestFault<inv::RequestFault>(
        [&] { invoice.CancelDraftInvoice(WithSession<inv::CancelDraftInvoiceRequest2>(QString()).get()); });
    des::EIrsaliyeServicePort despatch;
    Attach(despatch);
    ExpectRequestFault<des::RequestFault>(
        [&] { despatch.GetDespatchAdvice(WithSession<des::GetDespatchAdviceRequest2>(QString()).get()); });
    // The e-archive fault nests the error record, which the exception owns.
    FServer.Answer(
        Envelope11(fault.arg(QLatin1String(ArchiveNs),
                             QStringLiteral("<RequestFaultResponse>%1</RequestFaultResponse>").arg(record))),
        500);
    // Here the record is nested in RequestFaultResponse, which the exception holds as an object of
    // its own.
    arc::EFaturaArchivePort archive;
    Attach(archive);
    try {
        archive.EArchiveInvoiceCount(
            WithSession<arc::EArchiveInvoiceCountRequest2>(QStringLiteral("s")).get());
        FAIL() << "no fault";
    } catch (const arc::RequestFault& e) {
        // ASSERT because the pointer is dereferenced next.
        ASSERT_TRUE(e.RequestFaultResponse());
        EXPECT_EQ(e.RequestFaultResponse()->ERROR_CODE(), 2005);
        EXPECT_EQ(e.RequestFaultResponse()->ERROR_SHORT_DES(), QStringLiteral("SESSION"));
    }
    // A value that does not parse is refused, also through a named integer type.
    Answer(
        QStringLiteral("<r:EArchiveInvoiceCountResponse xmlns:r='%1'><ERROR_TYPE><INTL_TXN_ID>1</INTL_TXN_ID>"
                       "<ERROR_CODE>bes</ERROR_CODE></ERROR_TYPE></r:EArchiveInvoiceCountResponse>")
            .arg(QLatin1String(ArchiveNs)));
    // "bes" does not parse as the integer ERROR_CODE expects, so reading the reply throws
    // ESOAPError. This reply, with the default status, has replaced the fault queued above.
    EXPECT_THROW(
        archive.EArchiveInvoiceCount(WithSession<arc::EArchiveInvoiceCountRequest2>(QString()).get()),
        ESOAPError);
}

// This operation is in its own namespace and has no REQUEST_HEADER, so the request is built
// directly rather than through WithSession.
TEST_F(IzibizLoopback, TaxAuthorityOperationHasNoHeader) {
    inv::EFaturaOIBPort invoice;
    Attach(invoice);
    Answer(QStringLiteral("<r:getAppRespResponse xmlns:r='http://gib.gov.tr/vedop3/eFatura'>"
                          "<applicationResponse>PEFwcC8+</applicationResponse></r:getAppRespResponse>"));
    inv::getAppRespRequest request;
    request.SetinstanceIdentifier(QStringLiteral("ENV-1"));
    const auto reply = invoice.getApplicationResponse(&request);
    // The value is returned as the same text that was in the reply.
    EXPECT_EQ(reply->applicationResponse(), QStringLiteral("PEFwcC8+"));
    const TXml asked = Sent();
    const pugi::xml_node sent = asked.At(QStringLiteral("Envelope/Body/getAppRespRequest"));
    EXPECT_EQ(Attr(sent, "xmlns"), QStringLiteral("http://gib.gov.tr/vedop3/eFatura"));
    EXPECT_EQ(ChildNames(sent), QStringList({"instanceIdentifier"}));
}

// The MARK and SENDER members are written as attributes, an unset attribute is left out, and
// binary content is written as base64.
TEST_F(IzibizLoopback, AttributesBeforeChildrenAndOnlyWhenAssigned) {
    inv::EFaturaOIBPort invoice;
    Attach(invoice);
    Answer(QStringLiteral("<MarkEnvelopeResponse xmlns='%1'/>").arg(QLatin1String(WsdlNs)));
    auto mark = WithSession<inv::MarkEnvelopeRequest2>(QStringLiteral("s"));
    auto envelopes = std::make_unique<inv::MARK2>();
    inv::Array_Of_ENVELOPE2 items;
    items.Add()->SetINSTANCEIDENTIFIER(QStringLiteral("E-1"));
    // The second envelope has nothing set and must be written with no attributes at all.
    items.Add();
    envelopes->SetENVELOPE(std::move(items));
    envelopes->Setvalue(QStringLiteral("READ"));
    mark->SetMARK(std::move(envelopes));
    invoice.MarkEnvelope(mark.get());
    const TXml sent = Sent();
    const pugi::xml_node marked = sent.At(QStringLiteral("Envelope/Body/MarkEnvelopeRequest/MARK"));
    EXPECT_EQ(Attr(marked, "value"), QStringLiteral("READ"));
    EXPECT_EQ(ChildNames(marked), QStringList({"ENVELOPE", "ENVELOPE"}));
    EXPECT_EQ(Attr(marked.first_child(), "INSTANCEIDENTIFIER"), QStringLiteral("E-1"));
    // An empty attribute range shows the unset INSTANCEIDENTIFIER was left out, not written empty.
    EXPECT_TRUE(marked.last_child().attributes().begin() == marked.last_child().attributes().end());

    des::EIrsaliyeServicePort despatch;
    Attach(despatch);
    Answer(QStringLiteral("<SendReceiptAdviceResponse xmlns='%1'/>").arg(QLatin1String(WsdlNs)));
    auto send = WithSession<des::SendReceiptAdviceRequest2>(QStringLiteral("s"));
    auto sender = std::make_unique<des::SENDER2>();
    sender->Setvkn(QStringLiteral("1234567890"));
    sender->Setalias(QStringLiteral("urn:mail:gb@ornek.com.tr"));
    send->SetSENDER(std::move(sender));
    des::Array_Of_RECEIPTADVICE advices;
    des::RECEIPTADVICE* advice = advices.Add();
    advice->SetDIRECTION(QStringLiteral("OUT"));
    advice->SetCONTENT(std::make_unique<des::base64Binary>());
    // The four bytes are written base64-encoded, as the last check expects.
    advice->CONTENT()->SetText(QByteArray("<x/>"));
    send->SetRECEIPTADVICE(std::move(advices));
    despatch.SendReceiptAdvice(send.get());
    const TXml receipt = Sent();
    const pugi::xml_node body = receipt.At(QStringLiteral("Envelope/Body/SendReceiptAdviceRequest"));
    EXPECT_EQ(ChildNames(body), QStringList({"REQUEST_HEADER", "SENDER", "RECEIPTADVICE"}));
    EXPECT_EQ(Attr(body.child("SENDER"), "vkn"), QStringLiteral("1234567890"));
    EXPECT_EQ(Attr(body.child("SENDER"), "alias"), QStringLiteral("urn:mail:gb@ornek.com.tr"));
    EXPECT_EQ(Attr(body.child("RECEIPTADVICE"), "DIRECTION"), QStringLiteral("OUT"));
    // ID was never set, so no value is written for it.
    EXPECT_EQ(Attr(body.child("RECEIPTADVICE"), "ID"), QString());
    EXPECT_STREQ(body.child("RECEIPTADVICE").child("CONTENT").child_value(), "PHgvPg==");
}

// Nested replies are freed with their owner, items, records and value objects alike (run under the
// sanitizers to see it).
TEST_F(IzibizLoopback, NestedRepliesOwnWhatTheyHold) {
    // Builds replies with nested records, lists and values, reads parts of them, then drops them.
    des::EIrsaliyeServicePort despatch;
    Attach(despatch);
    const QString header = QStringLiteral(
        "<DESPATCHADVICE_STATUS><ISSUE_DATE>2024-02-01</ISSUE_DATE><ACTUAL_SHIPMENT_DATE>2024-02-02"
        "</ACTUAL_SHIPMENT_DATE><SENDER VKN='1'/><RECEIVER VKN='2' ALIAS='a'/>"
        "<AMOUNT currencyID='TRY'>118.00</AMOUNT><EMAIL>a@b</EMAIL><EMAIL>c@d</EMAIL>"
        "<CDATE>2024-02-01T10:00:00</CDATE></DESPATCHADVICE_STATUS>");
    // %2 is used twice, so the reply holds two identical status records.
    Answer(QStringLiteral(
               "<r:GetDespatchAdviceStatusResponse xmlns:r='%1'>%2%2<ERROR_TYPE><INTL_TXN_ID>1</INTL_TXN_ID>"
               "<ERROR_CODE>0</ERROR_CODE><ERROR_SHORT_DES>OK</ERROR_SHORT_DES></ERROR_TYPE></"
               "r:GetDespatchAdviceStatusResponse>")
               .arg(QLatin1String(WsdlNs), header));
    auto status =
        despatch.GetDespatchAdviceStatus(WithSession<des::GetDespatchAdviceStatusRequest2>(QString()).get());
    ASSERT_EQ(status->DESPATCHADVICE_STATUS().Count(), 2);
    const des::DESPATCHADVICEHEADER* first = status->DESPATCHADVICE_STATUS()[0];
    EXPECT_EQ(first->RECEIVER()->ALIAS(), QStringLiteral("a"));
    // AMOUNT keeps its decimal as an object whose own Text is the string from the wire, and keeps
    // its currency next to it.
    EXPECT_EQ(first->AMOUNT()->Text()->Text(), QStringLiteral("118.00"));
    EXPECT_EQ(first->AMOUNT()->currencyID(), QStringLiteral("TRY"));
    EXPECT_EQ(first->EMAIL(), QStringList({"a@b", "c@d"}));
    EXPECT_EQ(first->ACTUAL_SHIPMENT_DATE()->AsDate(), QDate(2024, 2, 2));
    // The whole reply tree is freed here while the port is still alive; a leak or a double free
    // would show under the sanitizers.
    status.reset();

    arc::EFaturaArchivePort archive;
    Attach(archive);
    Answer(QStringLiteral(
               "<r:GetEArchiveReportResponse xmlns:r='%1'><REPORT><REPORT_NO>R1</REPORT_NO>"
               "<REPORT_PERIOD>2024-01</REPORT_PERIOD><REPORT_STATUS>OK</REPORT_STATUS><REPORT_SUB_STATUS/>"
               "</REPORT><INVOICE><INVOICE_ID>A1</INVOICE_ID><UUID>u</UUID><STATUS>S</STATUS><STATUS_DESC/>"
               "<INVOICE_DATE>2024-01-05</INVOICE_DATE><CDATE>2024-01-05T08:00:00Z</CDATE>"
               "<PAYABLE_AMOUNT>10</PAYABLE_AMOUNT></INVOICE></r:GetEArchiveReportResponse>")
               .arg(QLatin1String(ArchiveNs)));
    const auto report =
        archive.GetEArchiveReport(WithSession<arc::GetEArchiveReportRequest2>(QString()).get());
    EXPECT_EQ(report->REPORT()[0]->REPORT_NO(), QStringLiteral("R1"));
    // CDATE keeps the text it was read from, including the trailing Z.
    EXPECT_EQ(report->INVOICE()[0]->CDATE()->Text(), QStringLiteral("2024-01-05T08:00:00Z"));
}

} // namespace

// A null invoice in the inline list: the contract has no nil for it, so the request is refused, naming
// the element, before anything is sent (leaving it out would send fewer invoices than asked).
TEST(IzibizRequestWriter, ANullItemOfAnInlineListIsRefused) {
    // This test builds its own server and port and registers the modules itself, because it is not
    // part of the fixture.
    RegisterEDocumentModules();
    SoapStandIn server;
    inv::EFaturaOIBPort port;
    port.Settings().Url = server.Url();
    auto request = std::make_unique<inv::LoadInvoiceRequest2>();
    inv::Array_Of_INVOICE invoices;
    invoices.Add()->SetUUID(QStringLiteral("U-1")); // its members are not the list the error names
    // The null item is the second one, which the error message reports as item 2, counting from 1.
    invoices.Append(nullptr);
    request->SetINVOICE(std::move(invoices));
    try {
        port.LoadInvoice(request.get());
        ADD_FAILURE() << "a null item was sent";
    } catch (const ESOAPError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Element INVOICE of LoadInvoiceRequest2: item 2 is null, which its "
                                 "contract does not allow"));
    }
    // No request reached the server: the null item was refused while the request was being
    // written.
    EXPECT_EQ(server.RequestCount(), 0);
}
