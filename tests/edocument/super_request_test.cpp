// What the SUPER clients send and read, through a transport that records and answers in process.
#include "edocument/edocument_modules.h"
#include "edocument/super/AutServis_SUPER.h"
#include "edocument/super/EArsivServis_SUPER.h"
#include "edocument/super/EFaturaServis_SUPER.h"
#include "edocument/super/EIrsaliyeServis_SUPER.h"

#include <gtest/gtest.h>

namespace {

// This transport keeps every posted request and answers each one with the current Status and
// Reply. A test can change those two fields between calls to script the next answer.
struct TRecorder : ISoapTransport {
    void Post(const TSoapHttpRequest& ARequest, const TSoapSettings&, TSoapHttpReply& AReply) override {
        Requests.push_back(ARequest);
        // Every answer is sent as text/xml, with Reply converted to a UTF-8 std::string as the
        // body.
        AReply = {Status, QStringLiteral("text/xml"), TSoapBody(Reply.toStdString())};
    }
    std::vector<TSoapHttpRequest> Requests;
    QString Reply;
    long Status = 200;
    // This reads the last request, so at least one call must have been posted first.
    QString Body() const { return QString::fromStdString(Requests.back().Body); }
};

// This wraps a body fragment in a SOAP 1.1 envelope that uses the prefix s.
QString Envelope(const QString& ABody) {
    return QStringLiteral("<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body>") +
           ABody + QStringLiteral("</s:Body></s:Envelope>");
}

// The members an e-archive invoice record must carry, the currency TRY.
QString ArchiveInvoiceRequired(const QString& AId) {
    return QStringLiteral("<Id>%1</Id><ProfileId>EARSIVFATURA</ProfileId><DocumentType>SATIS</DocumentType>"
                          "<DocumentCurrencyCode>TRY</DocumentCurrencyCode><FromArchive>0</FromArchive>"
                          "<IsRead>1</IsRead><StoreType>Db</StoreType><Status>Draft</Status>")
        .arg(AId);
}

// The URL only has to be set, because the recorder answers in place of any network call. The
// shared pointer is returned so the test can read requests and rescript replies.
template <class TPort> std::shared_ptr<TRecorder> Attach(TPort& APort, const QString& AReply) {
    RegisterEDocumentModules();
    auto recorder = std::make_shared<TRecorder>();
    recorder->Reply = Envelope(AReply);
    APort.Settings().Url = QStringLiteral("http://127.0.0.1:1/");
    APort.SetTransport(recorder);
    return recorder;
}

TEST(SuperRequest, LoginRequestShapes) {
    AutServis_SUPER::IAuthServicePortType port;
    // An empty loginResponse is enough for the call to return a reply object.
    auto recorder = Attach(port, QStringLiteral("<loginResponse/>"));
    AutServis_SUPER::loginRequest request;
    const auto reply = port.Login(&request);
    // An empty request is written as a self-closing element in the module's urn namespace.
    EXPECT_TRUE(recorder->Body().contains(QStringLiteral("<loginRequest xmlns=\"urn:AutServis_SUPER\"/>")));
    // The SOAP action is sent quoted.
    EXPECT_EQ(recorder->Requests.back().SoapAction, QByteArray("\"Login\""));
    // A reply without the element reports the member as not specified.
    EXPECT_FALSE(reply->accessToken_Specified());
    request.SetPassword(QStringLiteral("p"));
    request.SetEMail(QString());
    // EMail is set after Password yet written first, so element order follows the declaration, not
    // the order of the calls. An empty EMail is still written, so a set member is sent even when
    // empty.
    port.Login(&request);
    EXPECT_TRUE(
        recorder->Body().contains(QStringLiteral("<loginRequest xmlns=\"urn:AutServis_SUPER\"><EMail></EMail>"
                                                 "<Password>p</Password></loginRequest>")));
}

TEST(SuperRequest, ParameterOrderElementsAndActions) {
    EFaturaServis_SUPER::IEInvoiceServicePortType invoice;
    auto recorder = Attach(
        invoice,
        QStringLiteral("<ApproveDraftInvoiceResType><Status>OK</Status></ApproveDraftInvoiceResType>"));
    EFaturaServis_SUPER::ApproveDraftInvoiceReqType2 approve;
    approve.SetInvoiceUUIDList({QStringLiteral("u1")});
    // The request class ApproveDraftInvoiceReqType2 is written as the element
    // ApproveDraftInvoiceReqType. Because it is the first parameter, it comes before AuthToken in
    // the body.
    EXPECT_EQ(invoice.ApproveDraftInvoice(&approve, QStringLiteral("tk"))->Status(), QStringLiteral("OK"));
    const QString body = recorder->Body();
    EXPECT_LT(body.indexOf(QStringLiteral("<ApproveDraftInvoiceReqType ")),
              body.indexOf(QStringLiteral("<AuthToken")));
    // String-list items are written as string elements.
    EXPECT_TRUE(body.contains(QStringLiteral("<InvoiceUUIDList><string>u1</string></InvoiceUUIDList>")));

    recorder->Reply = Envelope(
        QStringLiteral("<CancelDraftInvoiceResponse><Status>NotFound</Status></CancelDraftInvoiceResponse>"));
    EFaturaServis_SUPER::CancelDraftInvoiceWsReqType2 cancel;
    // The Status text NotFound is parsed into the HttpStatusCode enumeration.
    EXPECT_EQ(invoice.CancelDraftInvoice(QStringLiteral("tk"), &cancel)->Status(),
              EFaturaServis_SUPER::HttpStatusCode::NotFound);
    EXPECT_TRUE(recorder->Body().contains(QStringLiteral("<CancelDraftInvoiceWsReqType xmlns")));
    EXPECT_EQ(recorder->Requests.back().SoapAction, QByteArray("\"CancelDraftInvoice\""));

    EIrsaliyeServis_SUPER::IEDespatchServicePortType despatch;
    // Each port needs its own recorder, because Attach replaces the transport of only that port.
    auto despatchRecorder = Attach(despatch, QStringLiteral("<GetDespatchAdviceSystemResponseResponse/>"));
    EIrsaliyeServis_SUPER::GetDespatchAdviceSystemResponseRequest system;
    despatch.GetDespatchAdviceSystemResponse(QStringLiteral("tk"), &system);
    // The action sent is the registered one, GetInvoiceSystemResponse, not the method's name.
    EXPECT_EQ(despatchRecorder->Requests.back().SoapAction, QByteArray("\"GetInvoiceSystemResponse\""));
}

TEST(SuperRequest, ArchiveCurrencyUnqualifiedMembersAndFaultClass) {
    EArsivServis_SUPER::IEArchiveInvoice port;
    auto recorder =
        Attach(port, QStringLiteral("<GetDocumentResponse><EarchiveInvoice>%1<TaxTotal>18.00</TaxTotal>"
                                    "</EarchiveInvoice><Status>Success</Status></GetDocumentResponse>")
                         .arg(ArchiveInvoiceRequired(QStringLiteral("1"))));
    EArsivServis_SUPER::GetDocumentRequest get;
    const auto document = port.GetDocument(QStringLiteral("tk"), &get);
    // The text TRY is read back as the member TRY_.
    EXPECT_EQ(document->EarchiveInvoice()->DocumentCurrencyCode(), EArsivServis_SUPER::CurrencyCode::TRY_);
    // TaxTotal keeps its text exactly as received, here "18.00".
    EXPECT_EQ(document->EarchiveInvoice()->TaxTotal()->Text(), QStringLiteral("18.00"));

    EArsivServis_SUPER::SendEArchiveInvoiceRequest send;
    send.SetSendingType(EArsivServis_SUPER::SendingType::KAGIT);
    recorder->Reply =
        Envelope(QStringLiteral("<SendInvoiceResponse><Status>Accepted</Status></SendInvoiceResponse>"));
    port.SendEReceipt(QStringLiteral("tk"), &send);
    // SendingType is written with xmlns="" under the qualified request element, so members are
    // unqualified.
    EXPECT_TRUE(recorder->Body().contains(
        QStringLiteral("<SendEArchiveInvoiceRequest xmlns=\"urn:EArsivServis_SUPER\">"
                       "<SendingType xmlns=\"\">KAGIT</SendingType>")));
    EXPECT_EQ(recorder->Requests.back().SoapAction, QByteArray("\"SendEReceipt\""));

    // A 500 status with a ServiceFaultType detail is raised as that typed exception rather than
    // returned.
    recorder->Status = 500;
    recorder->Reply = Envelope(
        QStringLiteral("<s:Fault><faultcode>s:Server</faultcode><faultstring>x</faultstring>"
                       "<detail><ServiceFaultType><code>C</code></ServiceFaultType></detail></s:Fault>"));
    EXPECT_THROW(port.SendDocument(QStringLiteral("tk"), &send), EArsivServis_SUPER::ServiceFaultType);
}

// The SUPER namespaces are placeholders: elements are matched by local names in whatever namespace they
// come; array items by their item name, other elements among them skipped.
TEST(SuperRequest, LocalNamesAndArrayItemsByName) {
    // The list holds a Summary, a DTO in the r namespace, a plain EarchiveInvoice element and a
    // DTO in urn:any. The plain element also has Id 8, because %2 is used twice.
    EArsivServis_SUPER::IEArchiveInvoice port;
    Attach(
        port,
        QStringLiteral("<r:GetDocumentListResponse xmlns:r='http://super.example/earchive'>"
                       "<r:Status>Success</r:Status><r:EarchiveInvoices><r:Summary>2</r:Summary>"
                       "<r:EarchiveInvoiceDTO>%1</r:EarchiveInvoiceDTO><EarchiveInvoice>%2"
                       "</EarchiveInvoice><EarchiveInvoiceDTO xmlns='urn:any'>%2</EarchiveInvoiceDTO>"
                       "</r:EarchiveInvoices></r:GetDocumentListResponse>")
            .arg(ArchiveInvoiceRequired(QStringLiteral("7")), ArchiveInvoiceRequired(QStringLiteral("8"))));
    EArsivServis_SUPER::GetDocumentListRequest request;
    const auto list = port.GetDocumentList(QStringLiteral("tk"), &request);
    EXPECT_EQ(list->Status(), EArsivServis_SUPER::EArchiveReturnStatus::Success);
    // The count is 2, not 3, so the EarchiveInvoice element among the items was skipped even
    // though it holds a full invoice.
    ASSERT_EQ(list->EarchiveInvoices().Count(), 2);
    // The Id text "7" is read as a number.
    EXPECT_EQ(list->EarchiveInvoices()[0]->Id(), 7);
    EXPECT_EQ(list->EarchiveInvoices()[1]->Id(), 8);
    EXPECT_EQ(list->EarchiveInvoices()[1]->ProfileId(), EArsivServis_SUPER::ProfileIdEArchive::EARSIVFATURA);
}

} // namespace
