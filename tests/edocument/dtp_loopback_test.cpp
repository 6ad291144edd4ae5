// The DTP clients against the loopback stand-in: document-wrapped SOAP 1.2 calls.
#include "edocument/dtp/EFaturaServis_DTP.h"
#include "edocument/dtp/EIrsaliyeServis_DTP.h"
#include "edocument/edocument_modules.h"
#include "support/soap/soap_stand_in.h"

#include <gtest/gtest.h>

namespace dtp_inv = EFaturaServis_DTP;
namespace dtp_des = EIrsaliyeServis_DTP;

namespace {

// Namespace of every DTP operation element, and the prefix of each SOAP 1.2 action checked in this
// file.
const char* const TempuriNs = "http://tempuri.org/";

// Points both DTP clients at one loopback server. Each test queues a reply with Answer, makes a
// call, and then reads the most recent recorded request through Sent or ContentType.
class DtpLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        // Module registration runs before either URL is set. Both clients then target the same
        // FServer, so a test can alternate between them and read every request in one place.
        RegisterEDocumentModules();
        FInvoice.Settings().Url = FServer.Url();
        FDespatch.Settings().Url = FServer.Url();
    }
    // A reply wrapper for AOperation holding ABody.
    void Answer(const QString& AOperation, const QString& ABody) {
        FServer.Answer(Envelope12(QStringLiteral("<%1Response xmlns='%2'>%3</%1Response>")
                                      .arg(AOperation, QLatin1String(TempuriNs), ABody)),
                       200, QStringLiteral("application/soap+xml; charset=utf-8"));
    }
    // Parses the "body" of the latest request the server recorded; each recorded request is a JSON
    // object with "body" and "headers".
    TXml Sent() const { return TXml(FServer.Request().value(QStringLiteral("body")).toString()); }
    // Header names are looked up in lower case. SOAP 1.2 carries the action as a parameter of this
    // header instead of a SOAPAction header.
    QString ContentType() const {
        return FServer.Request()
            .value(QStringLiteral("headers"))
            .toObject()
            .value(QStringLiteral("content-type"))
            .toString();
    }
    // Declared before the clients, so it is constructed before them and destroyed after them.
    SoapStandIn FServer;
    dtp_inv::IntegrationServiceSoap FInvoice;
    dtp_des::IntegrationServiceSoap FDespatch;
};

// Checks the SOAP 1.2 framing of one call: the action parameter on the content type, no soapaction
// header, the 2003 envelope namespace, and a Body holding only the wrapper element.
TEST_F(DtpLoopback, Soap12EnvelopeActionAndWrappedParameters) {
    Answer(QStringLiteral("SendInvoiceData"),
           QStringLiteral(
               "<SendInvoiceDataResult><ServiceResult>Successful</ServiceResult><ErrorCode>0</ErrorCode>"
               "<InstanceIdentifier>ENV-1</InstanceIdentifier></SendInvoiceDataResult>"));
    // MapCode is passed as an empty QString, and the child list below shows it is still written as
    // an element.
    const auto state =
        FInvoice.SendInvoiceData(QStringLiteral("bilet"), dtp_inv::File_::UBL, QByteArray("<Invoice/>"),
                                 QStringLiteral("K1"), QString(), QStringLiteral("urn:mail:pk"));
    EXPECT_EQ(
        ContentType(),
        QStringLiteral("application/soap+xml; charset=utf-8; action=\"http://tempuri.org/SendInvoiceData\""));
    // The header lookup uses the lower-cased name, the same as ContentType.
    EXPECT_FALSE(
        FServer.Request().value(QStringLiteral("headers")).toObject().contains(QStringLiteral("soapaction")));
    const TXml sent = Sent();
    EXPECT_EQ(QString::fromUtf8(sent.Document.document_element().attribute("xmlns:soap").value()),
              QStringLiteral("http://www.w3.org/2003/05/soap-envelope"));
    // The envelope has only a Body, because this client has attached no headers.
    EXPECT_EQ(ChildNames(sent.At(QStringLiteral("Envelope"))), QStringList({"Body"}));
    const pugi::xml_node op = sent.At(QStringLiteral("Envelope/Body/SendInvoiceData"));
    EXPECT_EQ(Attr(op, "xmlns"), QLatin1String(TempuriNs));
    // Parameters become children in declaration order, under their contract names, including the
    // empty ones.
    EXPECT_EQ(ChildNames(op), QStringList({"Ticket", "FileType", "InvoiceRawData", "CorporateCode", "MapCode",
                                           "ReceiverPostboxName"}));
    // The File_ enumeration value is written by its name.
    EXPECT_STREQ(op.child("FileType").child_value(), "UBL");
    // The QByteArray argument is written as base64 text.
    EXPECT_STREQ(op.child("InvoiceRawData").child_value(), "PEludm9pY2UvPg==");
    EXPECT_EQ(state->ServiceResult(), dtp_inv::Result::Successful);
    EXPECT_EQ(state->InstanceIdentifier(), QStringLiteral("ENV-1"));
    // Members absent from the reply read as not specified, rather than as empty arrays or objects.
    EXPECT_FALSE(state->Invoices_Specified());
    EXPECT_FALSE(state->Source_Specified());

    // Each operation is sent with the namespace and its own name, misspellings included.
    Answer(QStringLiteral("SendReceiptAdviceDataWithTemplateCodeWithOutComplextType"), QString());
    // The despatch client uses the same server. Its reply is an empty wrapper, so only the action
    // header is checked.
    FDespatch.SendReceiptAdviceDataWithTemplateCodeWithOutComplextType(
        QStringLiteral("t"), QStringLiteral("UBL"), QByteArray(), QString(), QString(), QString(),
        QStringLiteral("T1"));
    EXPECT_TRUE(ContentType().endsWith(QStringLiteral(
        "action=\"http://tempuri.org/SendReceiptAdviceDataWithTemplateCodeWithOutComplextType\"")));
}

// Table-driven check: each case makes one call and lists the children its wrapper must have. The
// casing comes from the contract (ticket beside Ticket, despatchRawData), and renamed C++
// parameters come out under their contract names.
TEST_F(DtpLoopback, ParameterNamesAsTheContractSpellsThem) {
    struct Case {
        std::function<void()> Call;
        const char* Operation;
        QStringList Children;
    };
    // Passed by pointer. The written text keeps its trailing zero, "118.50", as checked after the
    // loop.
    const TXSDecimal amount(QStringLiteral("118.50"));
    const Case cases[] = {
        {[&] {
             // The null last argument still yields a CancelDate child; the check after the loop
             // shows it is written with xsi:nil.
             FInvoice.CancelEArchiveInvoice(QStringLiteral("t"), QStringLiteral("F1"), QStringLiteral("ID"),
                                            &amount, nullptr);
         },
         "CancelEArchiveInvoice",
         {"Ticket", "Value", "Type", "TotalAmount", "CancelDate"}},
        {[&] { FInvoice.GetInvoicePDF(QStringLiteral("t"), QStringLiteral("u")); },
         "GetInvoicePDF",
         {"Ticket", "UUID"}},
        {[&] {
             FInvoice.GetInvoicePDFByInvoiceId(QStringLiteral("t"), QStringLiteral("F1"),
                                               dtp_inv::Direction::EArchive);
         },
         "GetInvoicePDFByInvoiceId",
         {"ticket", "InvoiceId", "Direction"}},
        {[&] {
             // A null first argument still yields accessDate as the first child.
             FInvoice.LogServerStatus(nullptr, QStringLiteral("K"), QStringLiteral("m"), QStringLiteral("d"));
         },
         "LogServerStatus",
         {"accessDate", "corpCode", "message", "messageDescriptor"}},
        {[&] {
             // FileType::None is still written, which is why FileType appears among the children.
             FDespatch.SendDespatchDataWithTemplateCode(QStringLiteral("t"), dtp_des::FileType::None,
                                                        QByteArray(), QString(), QString(),
                                                        QStringLiteral("pk"), QStringLiteral("T1"));
         },
         "SendDespatchDataWithTemplateCode",
         {"Ticket", "FileType", "despatchRawData", "CorporateCode", "MapCode", "receiverPostboxName",
          "templateCode"}},
        {[&] {
             FDespatch.SendDespatchData(QStringLiteral("t"), dtp_des::FileType::Xml, QByteArray(), QString(),
                                        QString(), QString());
         },
         "SendDespatchData",
         {"Ticket", "FileType", "despatchRawData", "CorporateCode", "MapCode", "ReceiverPostboxName"}},
    };
    // Each case queues its own reply first, so no call reads a reply meant for another operation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Operation);
        Answer(QLatin1String(c.Operation), QString());
        c.Call();
        const TXml sent = Sent();
        // The wrapper path is built from the case's operation name, for example
        // "Envelope/Body/GetInvoicePDF".
        const pugi::xml_node op = sent.At(QStringLiteral("Envelope/Body/") + QLatin1String(c.Operation));
        EXPECT_EQ(ChildNames(op), c.Children);
    }
    // Requests are numbered from 1 in the order they were sent. Request 1 is the
    // CancelEArchiveInvoice case and request 3 is the GetInvoicePDFByInvoiceId case.
    const TXml cancel(FServer.Request(1).value(QStringLiteral("body")).toString());
    const pugi::xml_node op = cancel.At(QStringLiteral("Envelope/Body/CancelEArchiveInvoice"));
    EXPECT_STREQ(op.child("TotalAmount").child_value(), "118.50");
    // The null CancelDate argument is written as an element carrying xsi:nil="true".
    EXPECT_EQ(Attr(op.child("CancelDate"), "xsi:nil"), QStringLiteral("true"));
    const TXml pdf(FServer.Request(3).value(QStringLiteral("body")).toString());
    // The Direction enumeration is written by name, like FileType above.
    EXPECT_STREQ(pdf.At(QStringLiteral("Envelope/Body/GetInvoicePDFByInvoiceId/Direction")).child_value(),
                 "EArchive");

    // An object parameter under its contract name, its members qualified in the service's namespace.
    Answer(QStringLiteral("OutSidersSendEmail"), QString());
    // An object parameter: only the members that were set appear in the request.
    dtp_inv::OutsiderMailMessage message;
    message.SetSubject(QStringLiteral("Fatura"));
    message.SetMailCC({QStringLiteral("a@b"), QStringLiteral("c@d")});
    FInvoice.OutSidersSendEmail(QStringLiteral("t"), &message);
    const TXml mail = Sent();
    const pugi::xml_node sent = mail.At(QStringLiteral("Envelope/Body/OutSidersSendEmail/message"));
    // Members follow the type's declaration order (MailCC, then Subject), not the order in which
    // the setters were called.
    EXPECT_EQ(ChildNames(sent), QStringList({"MailCC", "Subject"}));
    // Each list entry is written as its own "string" element, so two addresses give two children.
    EXPECT_EQ(ChildNames(sent.child("MailCC")), QStringList({"string", "string"}));
    EXPECT_EQ(Attr(sent, "xmlns"), QString()); // inherits the operation element's namespace
}

// Reads a GetInvoice result: a nested array, renamed members, enumerations, a nil date, and
// decimals and date-times that keep their received text.
TEST_F(DtpLoopback, ResultsRenamesNilsAndOwnership) {
    Answer(
        QStringLiteral("GetInvoice"),
        QStringLiteral(
            "<GetInvoiceResult><Options><InvoiceOption><index>3</index><Key>Şube</Key></InvoiceOption>"
            "</Options><ServiceResult>Error</ServiceResult><StatusCode>40</StatusCode><ErrorCode>7"
            "</ErrorCode><Issuedate>2024-03-01T00:00:00</Issuedate><Issuetime>2024-03-01T10:00:00</Issuetime>"
            "<AllowanceTotalAmount>0</AllowanceTotalAmount><ChargeTotalAmount>0.00</ChargeTotalAmount>"
            "<TaxTotalAmount>18.00</TaxTotalAmount><SendingType>1</SendingType><PaymentMeans>0</PaymentMeans>"
            "<PaymentDueDate xsi:nil='true'/><Createdate>2024-03-02T09:30:00+03:00</Createdate>"
            "<Direction>EArchive</Direction></GetInvoiceResult>"));
    const auto info = FInvoice.GetInvoice(QStringLiteral("t"), QStringLiteral("u"));
    // The Options wrapper holds one InvoiceOption entry.
    ASSERT_EQ(info->Options().Count(), 1);
    // The contract's "index" member is read through index_.
    EXPECT_EQ(info->Options()[0]->index_(), 3);
    EXPECT_EQ(info->Options()[0]->Key(), QString::fromUtf8("Şube"));
    EXPECT_EQ(info->ServiceResult(), dtp_inv::Result::Error);
    EXPECT_EQ(info->ErrorCode(), 7);
    // An absent optional member reports not specified instead of an empty string.
    EXPECT_FALSE(info->ServiceResultDescription_Specified());
    // A nil element reports IsNil, and its pointer accessor returns null.
    EXPECT_TRUE(info->PaymentDueDate_IsNil());
    EXPECT_EQ(info->PaymentDueDate(), nullptr);
    // The date-time keeps its text as received, offset included.
    EXPECT_EQ(info->Createdate()->Text(), QStringLiteral("2024-03-02T09:30:00+03:00"));
    EXPECT_EQ(info->TaxTotalAmount()->Text(), QStringLiteral("18.00"));
    // Decimals keep their received text, so "0.00" is not shortened to "0".
    EXPECT_EQ(info->ChargeTotalAmount()->Text(), QStringLiteral("0.00"));
    EXPECT_EQ(info->Direction(), dtp_inv::Direction::EArchive);

    Answer(
        QStringLiteral("CheckCustomerTaxId"),
        QStringLiteral(
            "<CheckCustomerTaxIdResult><ServiceResult>Successful</ServiceResult><ErrorCode>0</ErrorCode>"
            "<CustomerInfoList><EDespatchCustomerResult><Type>Ozel</Type><Name>Örnek A.Ş.</Name>"
            "<RegisterTime>2020-01-01T00:00:00</RegisterTime><IsExist>true</IsExist><AliasCreateDate>"
            "2020-01-01T00:00:00</AliasCreateDate><FirstCreationTime>2020-01-01T00:00:00</FirstCreationTime>"
            "</EDespatchCustomerResult></CustomerInfoList></CheckCustomerTaxIdResult>"));
    // The despatch client reads its own customer type, whose Type and Name members are reached as
    // Type_ and Name_.
    const auto customers = FDespatch.CheckCustomerTaxId(QStringLiteral("t"), QStringLiteral("1234567890"));
    ASSERT_EQ(customers->CustomerInfoList().Count(), 1);
    EXPECT_EQ(customers->CustomerInfoList()[0]->Type_(), QStringLiteral("Ozel"));
    EXPECT_EQ(customers->CustomerInfoList()[0]->Name_(), QString::fromUtf8("Örnek A.Ş."));

    // The e-despatch module's own Direction: a value only the integration service knows is refused.
    const QString despatch = QStringLiteral(
        "<GetAvailableDespatchesResult><ServiceResult>Successful</ServiceResult><ErrorCode>0"
        "</ErrorCode><Despatches><DespatchInfoResult><ServiceResult>Successful</ServiceResult>"
        "<StatusCode>1</StatusCode><ErrorCode>0</ErrorCode><Issuedate>2024-01-01T00:00:00</Issuedate>"
        "<Issuetime>2024-01-01T00:00:00</Issuetime>"
        "<TotalAmount>5</TotalAmount><Createdate xsi:nil='true'/>"
        "<Direction>%1</Direction></DespatchInfoResult></Despatches>"
        "</GetAvailableDespatchesResult>");
    // AllDirection is one of the despatch Direction's three values, so it is read.
    Answer(QStringLiteral("GetAvailableDespatches"), despatch.arg(QStringLiteral("AllDirection")));
    const auto pack = FDespatch.GetAvailableDespatches(QStringLiteral("t"), QStringLiteral("K"));
    ASSERT_EQ(pack->Despatches().Count(), 1);
    EXPECT_EQ(pack->Despatches()[0]->Direction(), dtp_des::Direction::AllDirection);
    EXPECT_EQ(pack->Despatches()[0]->TotalAmount()->Text(), QStringLiteral("5"));
    // The same reply with EArchive fails the whole call with ESOAPError instead of yielding a
    // default Direction.
    Answer(QStringLiteral("GetAvailableDespatches"), despatch.arg(QStringLiteral("EArchive")));
    EXPECT_THROW(FDespatch.GetAvailableDespatches(QStringLiteral("t"), QStringLiteral("K")), ESOAPError);
}

// An array result with two entries, an empty wrapper, and no result element at all.
TEST_F(DtpLoopback, ArrayResultsEmptyOrLeftOut) {
    // %1 completes the UUID, so item.arg(2) gives an entry whose invoice UUID is "u2".
    const QString item =
        QStringLiteral("<EnvelopeStateResult><Invoices><InvoiceStateResult><ServiceResult>Successful"
                       "</ServiceResult><UUID>u%1</UUID><StatusCode>1</StatusCode><ErrorCode>0</ErrorCode>"
                       "</InvoiceStateResult></Invoices><ServiceResult>Successful</ServiceResult>"
                       "<ErrorCode>0</ErrorCode></EnvelopeStateResult>");
    // The same call is repeated against each queued reply.
    const auto send = [&] {
        return FInvoice.SendCumulativeInvoiceData(QStringLiteral("t"), dtp_inv::File_::Xml, QByteArray("x"),
                                                  QString(), QString(), QString());
    };
    // The two filled-in entries are placed side by side inside one result wrapper.
    Answer(QStringLiteral("SendCumulativeInvoiceData"), QStringLiteral("<SendCumulativeInvoiceDataResult>%1%2"
                                                                       "</SendCumulativeInvoiceDataResult>")
                                                            .arg(item.arg(1), item.arg(2)));
    // The result type is the array itself, returned by value.
    const dtp_inv::ArrayOfEnvelopeStateResult two = send();
    ASSERT_EQ(two.Count(), 2);
    EXPECT_EQ(two[1]->Invoices()[0]->UUID(), QStringLiteral("u2"));
    // A self-closing result element gives an empty array.
    Answer(QStringLiteral("SendCumulativeInvoiceData"), QStringLiteral("<SendCumulativeInvoiceDataResult/>"));
    EXPECT_TRUE(send().IsEmpty());
    // With an empty body the reply has no result element, yet the call still returns an empty
    // array instead of throwing.
    Answer(QStringLiteral("SendCumulativeInvoiceData"), QString());
    EXPECT_TRUE(send().IsEmpty());
}

// Checks that the ticket and password are kept out of the trace texts, and that a fault from a
// service with no declared fault type raises the generic fault.
TEST_F(DtpLoopback, TicketAndPasswordNotTracedAndUntypedFaults) {
    QStringList trace;
    // Collects every traced text, so the checks below can search all of them joined together.
    FInvoice.Settings().OnTrace = [&](TSoapTraceKind, const QString& AText) { trace << AText; };
    Answer(
        QStringLiteral("GetFormsAuthenticationTicket"),
        QStringLiteral("<GetFormsAuthenticationTicketResult>BILET-123</GetFormsAuthenticationTicketResult>"));
    EXPECT_EQ(FInvoice.GetFormsAuthenticationTicket(QStringLiteral("K1"), QStringLiteral("ali"),
                                                    QStringLiteral("gizli")),
              QStringLiteral("BILET-123"));
    // Neither the password sent nor the ticket received is traced in the clear.
    EXPECT_FALSE(trace.join(QString()).contains(QStringLiteral("gizli")));
    // Searching for the prefix catches the ticket even if only part of it were traced.
    EXPECT_FALSE(trace.join(QString()).contains(QStringLiteral("BILET")));
    // The service declares no fault type: a fault is the generic one, with its SOAP 1.2 reason.
    FServer.Answer(
        Envelope12(QStringLiteral("<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code>"
                                  "<env:Reason><env:Text xml:lang='tr'>Bilet geçersiz</env:Text></env:Reason>"
                                  "</env:Fault>")),
        500, QStringLiteral("application/soap+xml"));
    // FAIL runs only if the call returned, so the test passes only if the fault was raised.
    try {
        FInvoice.GetInvoiceSummary(QStringLiteral("BILET-123"));
        FAIL() << "no fault";
    } catch (const ESOAPFault& e) {
        // Message holds the fault's Reason text, with its non-ASCII characters decoded.
        EXPECT_EQ(e.Message(), QString::fromUtf8("Bilet geçersiz"));
        // The generic fault is not a TRemotable, so it carries no typed detail object.
        EXPECT_EQ(dynamic_cast<const TRemotable*>(&e), nullptr);
    }
}

// A wrapped reply's result is the element of its name, and its members are found by their names: an
// element before them is no result, and a required member that did not come fails the call.
TEST_F(DtpLoopback, ResultAndMembersAreFoundByTheirNames) {
    // Queues AWrapped as the reply body and makes the call with two null pointer arguments,
    // returning whatever the client parsed.
    const auto cancel = [&](const QString& AWrapped) {
        Answer(QStringLiteral("CancelInvoiceDataForTaxFree"), AWrapped);
        return FInvoice.CancelInvoiceDataForTaxFree(QStringLiteral("t"), QStringLiteral("u"), nullptr,
                                                    QStringLiteral("1"), nullptr);
    };
    // %1 falls before ServiceResult and %2 after AcceptOrRejectInvoice. With both left empty, the
    // result holds ServiceResult Error and ErrorCode 12.
    const QString result = QStringLiteral(
        "<CancelInvoiceDataForTaxFreeResult>%1<ServiceResult>Error</"
        "ServiceResult><AcceptOrRejectInvoice>false"
        "</AcceptOrRejectInvoice>%2<ErrorCode>12</ErrorCode></CancelInvoiceDataForTaxFreeResult>");
    // Each prefix is placed before the real result element: an unknown element, an element whose
    // child has a member's name, and a same-named result in another namespace. None of them is
    // taken as the result.
    for (const QString& before :
         {QStringLiteral("<Unknown>x</Unknown>"),
          QStringLiteral("<Meta><ServiceResult>Successful</ServiceResult></Meta>"),
          QStringLiteral("<CancelInvoiceDataForTaxFreeResult xmlns='urn:other'><ServiceResult>Successful"
                         "</ServiceResult></CancelInvoiceDataForTaxFreeResult>")}) {
        // Both slots are filled with empty strings, so only the prefix differs between rounds.
        const auto reply = cancel(before + result.arg(QString(), QString()));
        ASSERT_TRUE(reply) << before.toStdString();
        EXPECT_EQ(reply->ServiceResult(), dtp_inv::Result::Error) << before.toStdString();
        EXPECT_EQ(reply->ErrorCode(), 12);
    }
    // Elements of another namespace or name inside the result are passed over.
    const auto reply =
        cancel(result.arg(QStringLiteral("<ServiceResult xmlns='urn:other'>Successful</ServiceResult>"),
                          QStringLiteral("<ErrorCodes>0</ErrorCodes>")));
    EXPECT_EQ(reply->ServiceResult(), dtp_inv::Result::Error);
    EXPECT_EQ(reply->ErrorCode(), 12);

    struct Missing {
        QString Result;
        const char* Member;
    };
    // Each entry drops one required member from an otherwise complete result.
    const Missing missing[] = {
        {QStringLiteral(
             "<CancelInvoiceDataForTaxFreeResult><AcceptOrRejectInvoice>true</AcceptOrRejectInvoice>"
             "<ErrorCode>0</ErrorCode></CancelInvoiceDataForTaxFreeResult>"),
         "ServiceResult"},
        {QStringLiteral(
             "<CancelInvoiceDataForTaxFreeResult><ServiceResult>Successful</ServiceResult>"
             "<AcceptOrRejectInvoice>true</AcceptOrRejectInvoice></CancelInvoiceDataForTaxFreeResult>"),
         "ErrorCode"},
    };
    for (const Missing& m : missing) {
        try {
            cancel(m.Result);
            ADD_FAILURE() << m.Member << " was not missed";
        } catch (const ESOAPError& e) {
            // The error names both the result element and the missing member, for example "…lacks
            // its required member ErrorCode".
            EXPECT_TRUE(e.Message().contains(
                QStringLiteral("Reply element CancelInvoiceDataForTaxFreeResult lacks its required member %1")
                    .arg(QLatin1String(m.Member))))
                << e.what();
        }
    }
}

} // namespace
