// The generated SUPER clients against an independent SOAP service written with spyne.
#include "edocument/edocument_modules.h"
#include "edocument/super/AutServis_SUPER.h"
#include "edocument/super/GibUserListServis_SUPER.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

namespace {

// One peer process serves the whole suite. SetUpTestSuite registers the modules before starting
// it, and TearDownTestSuite deletes it.
class SuperSpyne : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterEDocumentModules();
        FPeer = new PeerProcess(QStringLiteral("super_spyne_peer.py"),
                                {QStringLiteral("--lifetime"), QStringLiteral("120")});
    }
    static void TearDownTestSuite() { delete FPeer; }
    // The pointer is shared by all tests of the suite and is null until the suite is set up.
    static inline PeerProcess* FPeer = nullptr;
};

TEST_F(SuperSpyne, LoginAndAFaultOfTheLoginModule) {
    AutServis_SUPER::IAuthServicePortType port;
    // Each service is reached through the peer URL built for its path, here "auth".
    port.Settings().Url = FPeer->Url(QStringLiteral("auth"));
    AutServis_SUPER::loginRequest request;
    request.SetCustomerIdentity(QStringLiteral("1234567890"));
    request.SetPassword(QStringLiteral("gizli-parola"));
    const auto reply = port.Login(&request);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->accessToken_Specified());
    EXPECT_EQ(reply->accessToken(), QStringLiteral("tok-77777777"));

    // The peer rejects this password with a fault whose detail is read into the module's typed
    // exception.
    request.SetPassword(QStringLiteral("yanlış"));
    try {
        port.Login(&request);
        FAIL() << "a wrong password was accepted";
    } catch (const AutServis_SUPER::ServiceFaultType2& e) { // the login module's exception class
        EXPECT_EQ(e.Message(), QStringLiteral("Kullanıcı adı veya şifre hatalı"));
        EXPECT_EQ(e.code(), QStringLiteral("AUTH-401"));
        // errorCode is read back as the integer 401.
        EXPECT_EQ(e.errorCode(), 401);
        EXPECT_EQ(e.msg(), QStringLiteral("Kullanıcı doğrulanamadı"));
    }
}

TEST_F(SuperSpyne, TokenAsABodyPartReadBackInOut) {
    GibUserListServis_SUPER::IGibUserListServicePortType port;
    port.Settings().Url = FPeer->Url(QStringLiteral("userlist"));
    GibUserListServis_SUPER::IsEDespatchUserRequest request;
    request.SetIdentifier(QStringLiteral("1234567890"));
    request.SetAliasType(GibUserListServis_SUPER::AliasType::Pk);
    QString token = QStringLiteral("tok-77777777");
    // The token is passed by reference, and the value the peer sends back replaces it.
    const auto reply = port.IsEDespatchUser(token, &request);
    EXPECT_EQ(token, QStringLiteral("tok-77777777-renewed"));
    EXPECT_TRUE(reply->IsEInvoiceUser());
    EXPECT_EQ(reply->Status(), GibUserListServis_SUPER::UserListStatus::Success);
    EXPECT_EQ(reply->StatusDescription(), QStringLiteral("Kayıt bulundu"));

    // A fault without a detail is the generic fault, not the module's class.
    QString stale = QStringLiteral("expired");
    try {
        port.IsEDespatchUser(stale, &request);
        FAIL() << "a stale token was accepted";
    } catch (const GibUserListServis_SUPER::ServiceFaultType&) {
        FAIL() << "typed without a detail";
    } catch (const ESOAPFault& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Geçersiz erişim anahtarı"));
    }
    // When the call faults, the token variable is left as it was.
    EXPECT_EQ(stale, QStringLiteral("expired"));
}

TEST_F(SuperSpyne, ListReply) {
    GibUserListServis_SUPER::IGibUserListServicePortType port;
    port.Settings().Url = FPeer->Url(QStringLiteral("userlist"));
    GibUserListServis_SUPER::UserAliasesRequest request;
    // With this identifier the peer is expected to answer with three aliases, as checked below.
    request.SetIdentifier(QStringLiteral("count:3"));
    const auto reply = port.UserAliases(QStringLiteral("tok-77777777"), &request);
    EXPECT_EQ(reply->Status(), GibUserListServis_SUPER::UserListStatus::Success);
    // A present Status is not reported as nil.
    EXPECT_FALSE(reply->StatusEnumValue_IsNil());
    ASSERT_EQ(reply->Aliases().Count(), 3);
    const GibUserListServis_SUPER::UserAlias* alias = reply->Aliases()[1];
    EXPECT_EQ(alias->ServiceType(), GibUserListServis_SUPER::DocumentModelServiceType::usergb);
    EXPECT_EQ(alias->Type_(), QStringLiteral("Ozel")); // the element "Type"
    EXPECT_EQ(alias->Title(), QStringLiteral("Örnek Ticaret ve Sanayi Anonim Şirketi 00001"));
    // The date element is parsed into a date-time value.
    EXPECT_EQ(alias->FirstCreateDate()->AsDateTime().date(), QDate(2020, 1, 2));
}

} // namespace
