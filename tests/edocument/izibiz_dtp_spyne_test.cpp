// The generated IZIBIZ and DTP clients against independent SOAP services written with spyne.
#include "edocument/dtp/EFaturaServis_DTP.h"
#include "edocument/edocument_modules.h"
#include "edocument/izibiz/AutServis_IZIBIZ.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

namespace aut = AutServis_IZIBIZ;
namespace dtp = EFaturaServis_DTP;

namespace {

// One peer process serves the whole suite. It is created before the first test and deleted after
// the last, and the "--lifetime" argument of 120 is handed to the peer script.
class IzibizDtpSpyne : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterEDocumentModules();
        FPeer = new PeerProcess(QStringLiteral("izibiz_dtp_spyne_peer.py"),
                                {QStringLiteral("--lifetime"), QStringLiteral("120")});
    }
    static void TearDownTestSuite() { delete FPeer; }
    static inline PeerProcess* FPeer = nullptr;
};

// Builds the header that each IZIBIZ request carries. Login is sent with an empty session, and
// later calls use the session it returned.
std::unique_ptr<aut::REQUEST_HEADERType> Header(const QString& ASession) {
    auto header = std::make_unique<aut::REQUEST_HEADERType>();
    header->SetSESSION_ID(ASession);
    return header;
}

// Logs in, is refused with a wrong password, then lists users with the returned session. The
// expected texts and numbers are the replies the peer gives for these inputs.
TEST_F(IzibizDtpSpyne, IzibizLoginFaultAndUserList) {
    aut::AuthenticationServicePort port;
    port.Settings().Url = FPeer->Url(QStringLiteral("izibiz"));
    aut::LoginRequest2 login;
    login.SetREQUEST_HEADER(Header(QString()));
    login.SetUSER_NAME(QStringLiteral("izibiz-kullanici"));
    login.SetPASSWORD(QStringLiteral("gizli-parola"));
    const auto session = port.Login(&login);
    EXPECT_EQ(session->SESSION_ID(), QStringLiteral("oturum-44444444"));
    EXPECT_FALSE(session->ERROR_TYPE_Specified());

    // The same request object is reused with only the password changed. The refusal must arrive as
    // the module's RequestFault, with the detail's code, transaction id and short description read
    // into it.
    login.SetPASSWORD(QStringLiteral("yanlış"));
    try {
        port.Login(&login);
        FAIL() << "a wrong password was accepted";
    } catch (const aut::RequestFault& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Kullanıcı adı veya şifre hatalı"));
        EXPECT_EQ(e.ERROR_CODE(), 1003);
        EXPECT_EQ(e.INTL_TXN_ID(), 901);
        EXPECT_EQ(e.ERROR_SHORT_DES(), QStringLiteral("AUTH"));
    }

    aut::CheckUserRequest2 check;
    // The session id returned by Login is sent back in the header of the next call.
    check.SetREQUEST_HEADER(Header(session->SESSION_ID()));
    auto user = std::make_unique<aut::GIBUSER>();
    user->SetIDENTIFIER(QStringLiteral("1234567890"));
    check.SetUSER(std::move(user));
    check.SetDOCUMENT_TYPE(QStringLiteral("3"));
    const auto users = port.CheckUser(&check);
    ASSERT_EQ(users->USER().Count(), 3);
    EXPECT_EQ(users->ERROR_TYPE()->ERROR_SHORT_DES(), QStringLiteral("OK"));
    EXPECT_EQ(users->USER()[0]->TYPE_(), QStringLiteral("KAMU"));
    EXPECT_EQ(users->USER()[1]->UNIT_(), QStringLiteral("PK"));
    EXPECT_EQ(users->USER()[2]->TITLE(), QString::fromUtf8("Örnek Şirket 2"));
    EXPECT_EQ(users->USER()[2]->IDENTIFIER(), QStringLiteral("1234567890"));
    // With DOCUMENT_TYPE "0" the peer lists no users, and the reply reads as an empty array rather
    // than failing.
    check.SetDOCUMENT_TYPE(QStringLiteral("0"));
    EXPECT_TRUE(port.CheckUser(&check)->USER().IsEmpty());
}

// Gets a ticket over SOAP 1.2, then passes it as the first argument of a wrapped call whose
// parameters are plain arguments rather than one request object.
TEST_F(IzibizDtpSpyne, DtpSoap12TicketAndWrappedCall) {
    dtp::IntegrationServiceSoap port;
    port.Settings().Url = FPeer->Url(QStringLiteral("dtp"));
    const QString ticket = port.GetFormsAuthenticationTicket(QStringLiteral("K1"), QStringLiteral("ali"),
                                                             QStringLiteral("gizli-parola"));
    EXPECT_EQ(ticket, QStringLiteral("bilet-99999999-K1"));

    // The decimal and the date are passed by pointer and must stay alive for the whole call.
    const TXSDecimal amount(QStringLiteral("100.50"));
    const TXSDateTime date(QStringLiteral("2024-05-06T07:08:09Z"));
    const auto result =
        port.CancelEArchiveInvoice(ticket, QStringLiteral("U-1"), QStringLiteral("UUID"), &amount, &date);
    EXPECT_EQ(result->ServiceResult(), dtp::Result::Successful);
    EXPECT_EQ(result->UUID(), QStringLiteral("U-1"));
    EXPECT_EQ(result->StatusCode(), 130);
    ASSERT_EQ(result->Options().Count(), 3);
    // What the peer read of our parameters: the one named Type_ here, the decimal and the date.
    EXPECT_EQ(result->Options()[0]->index_(), 1);
    EXPECT_EQ(result->Options()[0]->Value(), QStringLiteral("UUID"));
    // "201.00" is twice the 100.50 sent; the checks on this line and the next show the peer read
    // the decimal as a number and the date with its UTC offset.
    EXPECT_EQ(result->Options()[1]->Value(), QStringLiteral("201.00"));
    EXPECT_EQ(result->Options()[2]->Value(), QStringLiteral("2024-05-06T07:08:09+00:00"));
    EXPECT_EQ(result->TaxTotalAmount()->Text(), QStringLiteral("18.0900"));
    // A nil PaymentDueDate is reported through its own IsNil flag.
    EXPECT_TRUE(result->PaymentDueDate_IsNil());
    EXPECT_EQ(result->Createdate()->AsDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    EXPECT_EQ(result->Direction(), dtp::Direction::EArchive);

    // A stale ticket is answered with an Error result and code 401 inside a normal reply, not with
    // a fault, so no exception is raised.
    const auto refused =
        port.CancelEArchiveInvoice(QStringLiteral("eski"), QString(), QString(), &amount, &date);
    EXPECT_EQ(refused->ServiceResult(), dtp::Result::Error);
    EXPECT_EQ(refused->ErrorCode(), 401);
    EXPECT_TRUE(refused->Options().IsEmpty());
}

} // namespace
