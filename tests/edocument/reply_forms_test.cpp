// Replies of the e-document services written by our own writer, re-shaped as servers send them, read by
// the generated clients and, in the same run, by zeep and lxml under the same contracts.
#include "edocument/dtp/EFaturaServis_DTP.h"
#include "edocument/edm/EFaturaServis_EDM.h"
#include "edocument/edocument_modules.h"
#include "edocument/izibiz/AutServis_IZIBIZ.h"
#include "edocument/izibiz/EFaturaServis_IZIBIZ.h"
#include "edocument/izibiz/EIrsaliyeServis_IZIBIZ.h"
#include "support/soap/soap_contract.h"
#include "support/soap/soap_reference.h"
#include "support/soap/soap_reply_forms.h"
#include "support/soap/soap_stand_in.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace aut = AutServis_IZIBIZ;
namespace inv = EFaturaServis_IZIBIZ;
namespace des = EIrsaliyeServis_IZIBIZ;
namespace dtp = EFaturaServis_DTP;
namespace edm = EFaturaServis_EDM;

namespace {

// A reply's result in the storage of its kind, as the test builds it.
struct TResult {
    // Object holds a result whose kind is an object. Users holds the one array-valued result used
    // here directly. The run picks between them by the operation's result kind.
    TOwnedBase Object;
    edm::CheckUserResponse Users;
};

struct TFormCase {
    const char* Name;
    // A function returning the port description, so the table can refer to the generated desc
    // functions statically.
    const TPortDesc& (*Port)();
    const char* Operation;
    std::function<void(TResult&)> Build;
    // How ReplyBody reshapes the namespace qualification of the written body before any
    // replacement.
    TReplyForm Form;
    bool ContractValid = true; // lxml finds the body valid under the contract
    // A server's departure that the reader must refuse: the text replaced in the body ("" for the whole
    // body; none: With is an entry after the body's), and the error. Where zeep refuses it too: a text of
    // zeep's error.
    const char* Replace = nullptr;
    // Replace decides the mode: null appends With after the body, "" replaces the whole body with
    // With, and any other text is replaced by With.
    const char* With = nullptr;
    const char* Error = nullptr;
    // Zeep "" still requires that zeep reported some error, because every text contains the empty
    // string.
    const char* Zeep = nullptr;
};

// A server that fails after it began writing its answer puts the Fault after the result.
const char* const Fault11 =
    "<s:Fault xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><faultcode>s:Server</faultcode>"
    "<faultstring>Oturum süresi doldu</faultstring></s:Fault>";
// The SOAP 1.2 form, with Code, Value, Reason and Text; Fault11 uses the 1.1 faultcode and
// faultstring.
const char* const Fault12 =
    "<e:Fault xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Code><e:Value>e:Receiver</e:Value>"
    "</e:Code><e:Reason><e:Text xml:lang=\"tr\">Bilet geçersiz</e:Text></e:Reason></e:Fault>";

// QJsonDocument serializes only objects or arrays, so the value is wrapped under a single key.
// That way scalars and nulls compare as text too and print readably on failure.
QString Text(const QJsonValue& AValue) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), AValue}}).toJson());
}

// Templated because each module has its own error class with the same setters. The long
// description has non-ASCII text, so a lossy reading shows up as a mismatch.
template <class TError> std::unique_ptr<TError> ErrorRecord() {
    auto error = std::make_unique<TError>();
    error->SetINTL_TXN_ID(9001);
    error->SetERROR_CODE(2005);
    error->SetERROR_SHORT_DES(QStringLiteral("YETKİ"));
    error->SetERROR_LONG_DES(QString::fromUtf8("Kullanıcının bu ürüne yetkisi yok"));
    return error;
}

// An IZIBIZ error reply: ERROR_TYPE alone, its required array left without items.
template <class TReply> std::function<void(TResult&)> ErrorReply() {
    return [](TResult& AResult) {
        auto reply = std::make_unique<TReply>();
        // The error class is taken from the return type of ERROR_TYPE() with the pointer stripped,
        // so each reply gets its own module's error type.
        reply->SetERROR_TYPE(ErrorRecord<std::remove_pointer_t<decltype(reply->ERROR_TYPE())>>());
        AResult.Object.Exchange(std::move(reply));
    };
}

void Authorization(TResult& AResult) {
    auto reply = std::make_unique<aut::GetUserAuthorizationResponse2>();
    reply->SetAUTHORIZED(aut::AUTHORIZED::N);
    reply->SetERROR_TYPE(ErrorRecord<aut::REQUEST_ERRORType>());
    // Products are stored as int32 values of the enumeration. The written ESMM item gives the
    // ">ESMM</PRODUCT>" text that the nil and fault cases search for.
    reply->SetPRODUCT_LIST({int32_t(aut::PRODUCT::EARCHIVE), int32_t(aut::PRODUCT::ESMM)});
    AResult.Object.Exchange(std::move(reply));
}

// An error at the top with one successful invoice inside, so the body holds the enumeration
// ServiceResult and the number ErrorCode 404 that the nil cases replace.
void EnvelopeState(TResult& AResult) {
    auto reply = std::make_unique<dtp::EnvelopeStateResult>();
    reply->SetServiceResult(dtp::Result::Error);
    reply->SetServiceResultDescription(QString::fromUtf8("Zarf bulunamadı"));
    reply->SetErrorCode(404);
    dtp::ArrayOfInvoiceStateResult invoices;
    auto* invoice = invoices.Add();
    invoice->SetServiceResult(dtp::Result::Successful);
    invoice->SetUUID(QStringLiteral("U-1"));
    invoice->SetStatusCode(130);
    reply->SetInvoices(std::move(invoices));
    AResult.Object.Exchange(std::move(reply));
}

void Users(TResult& AResult) {
    auto* user = AResult.Users.Add();
    user->SetIDENTIFIER(QStringLiteral("1234567890"));
    user->SetTITLE(QString::fromUtf8("Örnek Şirket"));
    // The second entry sets ALIAS alone, so the reply carries a user with its other members unset.
    AResult.Users.Add()->SetALIAS(QStringLiteral("urn:mail:defaultpk"));
}

// Consecutive cases of one port are read by the reference readers in one batch. A nil object case
// keeps the real ERROR_TYPE after an inserted nil one. The nil enumeration item turns
// <PRODUCT>ESMM</PRODUCT> into <PRODUCT xsi:nil="true"/>. The two cases with a fault after the
// result have a null Replace, so the fault is appended after the body.
const TFormCase FormCases[] = {
    // Members qualified where the contract leaves them unqualified, and the other way round.
    {"authorization", &aut::desc::AuthenticationServicePort, "GetUserAuthorization", Authorization,
     TReplyForm::AsWritten},
    {"authorization qualified", &aut::desc::AuthenticationServicePort, "GetUserAuthorization", Authorization,
     TReplyForm::Qualified, false},
    {"authorization unqualified", &aut::desc::AuthenticationServicePort, "GetUserAuthorization",
     Authorization, TReplyForm::Unqualified, false},
    {"EDM users", &edm::desc::EFaturaEDMPort, "CheckUser", Users, TReplyForm::AsWritten},
    {"EDM users qualified", &edm::desc::EFaturaEDMPort, "CheckUser", Users, TReplyForm::Qualified, false},
    {"DTP envelope state", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState", EnvelopeState,
     TReplyForm::AsWritten},
    {"DTP envelope state unqualified", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState",
     EnvelopeState, TReplyForm::Unqualified, false},
    // Error replies without the array the contract marks required: the provider's text comes through.
    {"envelope status error", &inv::desc::EFaturaOIBPort, "GetEnvelopeStatus",
     ErrorReply<inv::GetEnvelopeStatusResponse2>(), TReplyForm::AsWritten, false},
    {"envelope status error qualified", &inv::desc::EFaturaOIBPort, "GetEnvelopeStatus",
     ErrorReply<inv::GetEnvelopeStatusResponse2>(), TReplyForm::Qualified, false},
    {"invoice response error", &inv::desc::EFaturaOIBPort, "PrepareInvoiceResponse",
     ErrorReply<inv::PrepareInvoiceResponseResponse2>(), TReplyForm::AsWritten, false},
    {"receipt advice status error", &des::desc::EIrsaliyeServicePort, "GetReceiptAdviceStatus",
     ErrorReply<des::GetReceiptAdviceStatusResponse2>(), TReplyForm::AsWritten, false},
    {"despatch advice status error", &des::desc::EIrsaliyeServicePort, "GetDespatchAdviceStatus",
     ErrorReply<des::GetDespatchAdviceStatusResponse2>(), TReplyForm::AsWritten, false},
    // Nil where the contract does not allow it.
    {"nil enumeration member", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState", EnvelopeState,
     TReplyForm::AsWritten, false, "<ServiceResult>Error</ServiceResult>",
     "<ServiceResult xsi:nil=\"true\"/>",
     "Reply element ServiceResult is nil, which its contract does not allow"},
    {"nil number member", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState", EnvelopeState,
     TReplyForm::AsWritten, false, "<ErrorCode>404</ErrorCode>", "<ErrorCode xsi:nil=\"1\"></ErrorCode>",
     "Reply element ErrorCode is nil"},
    {"nil object member", &aut::desc::AuthenticationServicePort, "GetUserAuthorization", Authorization,
     TReplyForm::AsWritten, false, "<ERROR_TYPE xmlns=\"\">",
     "<ERROR_TYPE xmlns=\"\" xsi:nil=\"true\"/><ERROR_TYPE xmlns=\"\">", "Reply element ERROR_TYPE is nil"},
    {"nil enumeration item", &aut::desc::AuthenticationServicePort, "GetUserAuthorization", Authorization,
     TReplyForm::AsWritten, false, ">ESMM</PRODUCT>", " xsi:nil=\"true\"/>", "Reply element PRODUCT is nil"},
    // The members of another namespace's type written in the reply's default namespace.
    {"authorization half-qualified", &aut::desc::AuthenticationServicePort, "GetUserAuthorization",
     Authorization, TReplyForm::DefaultNamespace, false},
    {"envelope status error half-qualified", &inv::desc::EFaturaOIBPort, "GetEnvelopeStatus",
     ErrorReply<inv::GetEnvelopeStatusResponse2>(), TReplyForm::DefaultNamespace, false},
    // A Fault anywhere in the body, or unqualified, is the answer; a result or wrapper of another
    // namespace is none.
    {"fault after a bare result", &aut::desc::AuthenticationServicePort, "GetUserAuthorization",
     Authorization, TReplyForm::AsWritten, false, nullptr, Fault11, "Oturum süresi doldu",
     "Oturum süresi doldu"},
    {"fault after a wrapped result", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState", EnvelopeState,
     TReplyForm::AsWritten, false, nullptr, Fault12, "Bilet geçersiz", "Bilet geçersiz"},
    {"unqualified fault", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState", EnvelopeState,
     TReplyForm::AsWritten, false, "",
     "<Fault><Code><Value>Receiver</Value></Code><Reason><Text>Bilet geçersiz</Text></Reason></Fault>",
     "Bilet geçersiz", ""},
    {"wrapped result of another namespace", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState",
     EnvelopeState, TReplyForm::AsWritten, false, "<CheckEnvelopeStateResult>",
     "<CheckEnvelopeStateResult xmlns=\"urn:foreign\">",
     "The reply to CheckEnvelopeState carries no result, only CheckEnvelopeStateResult in the namespace "
     "\"urn:foreign\"",
     ""},
    // A second Body, or a Fault inside the response after the result, is no answer.
    {"second body", &aut::desc::AuthenticationServicePort, "GetUserAuthorization", Authorization,
     TReplyForm::AsWritten, false, nullptr, "</s:Body><s:Body><Other/>",
     "The reply envelope has a second body"},
    {"fault inside a bare result", &aut::desc::AuthenticationServicePort, "GetUserAuthorization",
     Authorization, TReplyForm::AsWritten, false, ">ESMM</PRODUCT>",
     ">ESMM</PRODUCT><s:Fault xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><faultcode>s:Server"
     "</faultcode><faultstring>Oturum süresi doldu</faultstring></s:Fault>",
     "holds a SOAP Fault"},
    {"fault inside the wrapper after the result", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState",
     EnvelopeState, TReplyForm::AsWritten, false, "</CheckEnvelopeStateResult>",
     "</CheckEnvelopeStateResult><e:Fault xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Code>"
     "<e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text xml:lang=\"tr\">Bilet geçersiz</e:Text>"
     "</e:Reason></e:Fault>",
     "Reply element CheckEnvelopeStateResponse holds a SOAP Fault"},
    {"wrapper of another namespace", &dtp::desc::IntegrationServiceSoap, "CheckEnvelopeState", EnvelopeState,
     TReplyForm::AsWritten, false, "<CheckEnvelopeStateResponse xmlns=\"http://tempuri.org/\">",
     "<CheckEnvelopeStateResponse xmlns=\"urn:foreign\">",
     "The reply to CheckEnvelopeState carries no result, only CheckEnvelopeStateResponse in the namespace "
     "\"urn:foreign\"",
     ""},
};

class ReplyForms : public ::testing::Test {
protected:
    // Registration runs before each test, and the test relies on it to find each port's module and
    // registry.
    void SetUp() override { RegisterEDocumentModules(); }
    SoapStandIn FServer;
};

// Runs in three passes: write and call every case, then read all envelopes with the reference
// readers batched per port, then compare each run with its verdict.
TEST_F(ReplyForms, ReadAsZeepReadsThemAndNilRefusedAsLxmlRefusesIt) {
    struct TRun {
        const TFormCase* Case;
        QJsonValue Expected;
        TCallOutcome Outcome;
        TReferenceCase Reference;
    };
    std::vector<TRun> runs;
    for (const TFormCase& c : FormCases) {
        const TPortDesc& port = c.Port();
        const int operation = OperationIndex(port, c.Operation);
        const TValueDesc& result = port.Operations[operation].Result;
        TResult value;
        c.Build(value);
        // Only the object and array storages exist. ReplyBody and Comparable read whichever one
        // matches the result kind.
        const void* storage =
            result.Kind == TValueKind::Object ? static_cast<const void*>(&value.Object) : &value.Users;
        // The body as the writer emits it, then reshaped by Form; replacements apply to this
        // reshaped text.
        QString body = ReplyBody(port, operation, storage, c.Form);
        if (c.Replace && !*c.Replace) {
            body = QString::fromUtf8(c.With);
        } else if (c.Replace) {
            // ASSERT ends the whole test when a case's text is absent, naming the case and
            // printing the body.
            ASSERT_TRUE(body.contains(QString::fromUtf8(c.Replace))) << c.Name << ": " << body.toStdString();
            body.replace(QString::fromUtf8(c.Replace), QString::fromUtf8(c.With));
        } else if (c.With) {
            body += QString::fromUtf8(c.With);
        }
        const TPortInfo& info = port.Module().InvRegistry().Info(port);
        // The content type follows the port's SOAP version, so the client sees the header its
        // version expects.
        const QString contentType = info.Soap12 ? QStringLiteral("application/soap+xml; charset=utf-8")
                                                : QStringLiteral("text/xml; charset=utf-8");
        const QString envelope = ReplyEnvelope(port, body);
        // The answer is set before the call, so the client receives this case's envelope.
        FServer.Answer(envelope, 200, contentType);
        const QString resultName =
            info.Wrapped() ? QLatin1String(c.Operation) + QStringLiteral("Result") : QString();
        // Expected and Outcome are both taken now, while value and its storage still live.
        runs.push_back({&c,
                        Comparable(result, storage),
                        CallOperation(port, operation, FServer.Url()),
                        {envelope.toUtf8(), QLatin1String(c.Operation), resultName}});
    }
    // The reference readers, one run per port's contract.
    std::vector<TReferenceVerdict> verdicts(runs.size());
    // Groups runs by the address of their port description and reads each group once under that
    // port's contract. With the table's order, the first three authorization cases form one batch.
    for (size_t first = 0; first < runs.size();) {
        const TPortDesc& port = runs[first].Case->Port();
        std::vector<TReferenceCase> cases;
        size_t end = first;
        for (; end < runs.size() && &runs[end].Case->Port() == &port; ++end)
            cases.push_back(runs[end].Reference);
        const std::vector<TReferenceVerdict> read = ReferenceRead(cases, ContractWsdl(port));
        // Verdicts are copied back at the group's start, so verdicts[i] lines up with runs[i].
        std::copy(read.begin(), read.end(), verdicts.begin() + qsizetype(first));
        first = end;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const TRun& run = runs[i];
        const TReferenceVerdict& reference = verdicts[i];
        SCOPED_TRACE(run.Case->Name);
        // An empty lxml message means the body is valid under the contract, which must agree with
        // ContractValid.
        EXPECT_EQ(reference.Lxml.isEmpty(), run.Case->ContractValid) << reference.Lxml.toStdString();
        // For a refused case, the client's error must contain the expected text and lxml must call
        // the body invalid. The value is not compared; continue skips that.
        if (run.Case->Error) {
            EXPECT_TRUE(run.Outcome.Error.contains(QString::fromUtf8(run.Case->Error)))
                << run.Outcome.Error.toStdString();
            EXPECT_TRUE(reference.Lxml.contains(QLatin1String("invalid"))) << reference.Lxml.toStdString();
            // Zeep is checked only where it is set; "" only demands that zeep failed.
            if (run.Case->Zeep) {
                EXPECT_TRUE(!reference.ZeepError.isEmpty() &&
                            reference.ZeepError.contains(QString::fromUtf8(run.Case->Zeep)))
                    << reference.ZeepError.toStdString();
            }
            continue;
        }
        EXPECT_TRUE(run.Outcome.Error.isEmpty()) << run.Outcome.Error.toStdString();
        EXPECT_EQ(Text(run.Outcome.Value), Text(run.Expected));
        // zeep reads the same; strictly too where the reply keeps to the contract.
        EXPECT_EQ(Text(reference.Zeep), Text(run.Expected)) << reference.ZeepError.toStdString();
        if (run.Case->ContractValid) {
            EXPECT_TRUE(reference.ZeepError.isEmpty()) << reference.ZeepError.toStdString();
        }
    }
}

} // namespace
