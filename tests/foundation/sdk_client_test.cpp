// The SDK client of the suite server's web API: the query texts, the password, the Base64 wrapping, and
// the requests against the loopback stand-in (tests/peers/web_exchange_peer.py), which reads the DATA field.
#include "foundation/core/sdk_requests.h"
#include "foundation/net/sdk_client.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/codepage.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace TQzGenel;

namespace {

QJsonObject LastRequest(const QString& ALog) {
    QFile file(ALog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// The component pointed at the stand-in: DBServer "127.0.0.1\INSTANCE", the update port the peer's.
void PointAt(TQzGenelCmp& AGenel, const PeerProcess& APeer) {
    // Only the host part before the backslash ends up in the base address, as the test
    // BaseAddressesAndReplies shows.
    AGenel.DBServer = QStringLiteral("127.0.0.1\\SQLEXPRESS");
    AGenel.Server_UpdatePort = QString::number(APeer.Port());
}

} // namespace

TEST(SdkClient, QueryTextsWithEveryValuePercentEncoded) {
    // The logout text puts the command first, then the password in the field tPwd.
    EXPECT_EQ(TQzGenelCmp::_SDK_GetLogoutUrl("T1"), "command=wlogout&tPwd=T1");
    // Each value is percent-encoded, so the >, blanks, &, = and quotes in the condition cannot
    // split the query. The text begins and ends with &.
    EXPECT_EQ(TQzGenelCmp::_SDK_CariBakiyeUrl("T1", "01", "2024", "BAKIYE>0 & X='a'", "KOD,ADI"),
              "&tpwd=T1&command=get_caribakiyeler&sirketKodu=01&calismaYili=2024"
              "&ekSart=BAKIYE%3E0%20%26%20X%3D%27a%27&fieldList=KOD%2CADI&XMLCData=1&");
    // Line breaks of the XML become blanks before the value is encoded.
    EXPECT_EQ(TQzGenelCmp::_SDK_GetFaturaUrl("T1", "<F>\r\n<A>1</A>\r\n</F>", "01", "2024"),
              "&tpwd=T1&command=postxml_fatura&sirketKodu=01&calismaYili=2024"
              "&xmlValue=%3CF%3E%20%3CA%3E1%3C%2FA%3E%20%3C%2FF%3E&");
    // These builders all take token, XML, company and year, and differ only in the command name,
    // so one pattern checks them all.
    const std::pair<QString (*)(const QString&, const QString&, const QString&, const QString&), const char*>
        builders[] = {
            {&TQzGenelCmp::_SDK_GetFaturaIptalUrl, "postxml_faturaiptal"},
            {&TQzGenelCmp::_SDK_GetSiparisUrl, "postxml_siparis"},
            {&TQzGenelCmp::_SDK_StokUrl, "postxml_stok"},
            {&TQzGenelCmp::_SDK_GetIrsaliyeUrl, "postxml_irsaliye"},
            {&TQzGenelCmp::_SDK_GetIrsaliyeIptalUrl, "postxml_irsaliyeiptal"},
            {&TQzGenelCmp::_SDK_CariUrl, "postxml_cari"},
            {&TQzGenelCmp::_SDK_CariHrUrl, "postxml_carihrk"},
            {&TQzGenelCmp::_SDK_CariHrIptalUrl, "postxml_carihrkiptal"},
            {&TQzGenelCmp::_SDK_TeklifUrl, "postxml_teklif"},
        };
    for (const auto& [builder, command] : builders)
        EXPECT_EQ(builder("T", "<x/>", "S", "Y"),
                  QStringLiteral("&tpwd=T&command=%1&sirketKodu=S&calismaYili=Y&xmlValue=%3Cx%2F%3E&")
                      .arg(command));
    // A value cannot add a field of its own.
    const QUrlQuery query(TQzGenelCmp::_SDK_GetLogoutUrl("x&command=drop"));
    // QUrlQuery reads the value back with its & and = intact, and the query keeps a single command
    // field.
    EXPECT_EQ(query.queryItemValue("tPwd", QUrl::FullyDecoded), "x&command=drop");
    EXPECT_EQ(query.allQueryItemValues("command"), QStringList({"wlogout"}));
}

TEST(SdkClient, LoginPasswordAndDeveloperSettings) {
    TQzGenelCmp genel;
    genel.LoginUserName = QStringLiteral("ADMIN");
    genel.LoginUserPass = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // A value that already looks like a 32-character upper-case hexadecimal digest passes through
    // unchanged.
    EXPECT_EQ(SdkLoginPassword(genel.LoginUserPass), genel.LoginUserPass); // already a digest
    genel.LoginUserPass = QStringLiteral("şifre");
    // Any other password is hashed: the MD5 of its ANSI bytes, written as upper-case hex.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(UnicodeToAnsi(QStringLiteral("şifre")), QCryptographicHash::Md5)
            .toHex()
            .toUpper());
    EXPECT_EQ(SdkLoginPassword(genel.LoginUserPass), md5);
    EXPECT_EQ(md5.size(), 32);
    // The developer code has a built-in value, and the built-in developer password has five
    // characters.
    EXPECT_EQ(genel.SDK_DevCode, "KT73958");
    EXPECT_EQ(genel.SDK_DevPass().size(), 5);
    genel.SDK_DevPasses = {"AAAAA", "BBBBB", "CCCCC"};
    // A selector past the end of the three passes still picks one. Here 4 gives the second entry,
    // BBBBB.
    genel.SDK_DevPassSelector = 4;
    EXPECT_EQ(genel.SDK_DevPass(), "BBBBB");
    // The login text carries the user name, the hashed password and the developer settings, in
    // that order.
    EXPECT_EQ(genel._SDK_GetLoginUrl(),
              "command=wlogin&username=ADMIN&password=" + md5 + "&devCode=KT73958&devPass=BBBBB");
}

TEST(SdkClient, BaseAddressesAndReplies) {
    TQzGenelCmp genel;
    genel.DBServer = QStringLiteral("SUNUCU\\SQLEXPRESS");
    genel.Server_UpdatePort = QStringLiteral("8085");
    // POST goes to the root of host and port, and GET goes to getdata.html with the query
    // appended. The instance name after the backslash is dropped.
    EXPECT_EQ(genel._SDK_GetLinkOrj(TMessageType::HTTP_POST), "http://SUNUCU:8085/");
    EXPECT_EQ(genel._SDK_GetLinkOrj(TMessageType::HTTP_GET), "http://SUNUCU:8085/getdata.html?");
    genel.SDK_Https = true;
    // SDK_Https changes only the scheme.
    EXPECT_EQ(genel._SDK_GetLinkOrj(TMessageType::HTTP_POST), "https://SUNUCU:8085/");
    EXPECT_EQ(KPServerHost("10.0.0.5"), "10.0.0.5");
    EXPECT_EQ(SdkEncode("command=ş"), QByteArray("Y29tbWFuZD3Fnw=="));
    // Decoding ignores the CR LF breaks inside the Base64 text.
    EXPECT_EQ(SdkDecode("Y29tbWFu\r\nZD3Fnw==\r\n"), "command=ş");
    // A login reply has the form status|token. Status 1 yields the token. Any other reply, an
    // empty one included, gives an empty token.
    EXPECT_EQ(SdkLoginToken("1|ABC"), "ABC");
    EXPECT_EQ(SdkLoginToken("0|ABC"), "");
    EXPECT_EQ(SdkLoginToken(""), "");
}

TEST(SdkClient, RequestsAgainstTheStandIn) {
    TempFolder folder;
    const QString log = folder.Path() + "/requests.jsonl";
    const QString md5 = SdkLoginPassword(QStringLiteral("gizli"));
    PeerProcess peer(QStringLiteral("web_exchange_peer.py"),
                     {"--log", log, "--sdk-user", "AYSE", "--sdk-password", md5, "--sdk-dev-pass", "PASS5",
                      "--sdk-token", "TKN-42"});
    TQzGenelCmp genel;
    PointAt(genel, peer);
    genel.LoginUserName = QStringLiteral("AYSE");
    genel.LoginUserPass = QStringLiteral("gizli");
    genel.SDK_DevPasses = {"PASS5"};
    THttpSettings http;
    EXPECT_EQ(genel.SDK_Login(http), "TKN-42");
    EXPECT_EQ(http.LowSpeedTimeSec, 10); // the operation sets the read time-out
    QJsonObject request = LastRequest(log);
    EXPECT_EQ(request["method"].toString(), "POST");
    EXPECT_EQ(request["fields"].toObject()["username"].toString(), "AYSE");

    genel.LoginUserPass = QStringLiteral("yanlış");
    // A wrong password gives an empty token.
    EXPECT_EQ(genel.SDK_Login(http), ""); // "0|hata"

    const QString xml = "<FATURA>\r\n<NOT>a&b=c ş</NOT>\r\n</FATURA>";
    const QString reply = genel.SDK_FaturaKaydet(http, "TKN-42", xml, "01", "2024");
    // Saving a document sets a read time-out of 20 s, where login set 10.
    EXPECT_EQ(http.LowSpeedTimeSec, 20);
    const QJsonObject fields = QJsonDocument::fromJson(reply.toUtf8()).object();
    EXPECT_EQ(fields["command"].toString(), "postxml_fatura");
    // The CR LF breaks in the XML arrive as blanks, and &, = and ş arrive unchanged after the
    // encoding.
    EXPECT_EQ(fields["xmlValue"].toString(), "<FATURA> <NOT>a&b=c ş</NOT> </FATURA>");
    EXPECT_EQ(fields["tpwd"].toString(), "TKN-42");
    // The five fields are tpwd, command, sirketKodu, calismaYili and xmlValue. The & at the end
    // adds no field.
    EXPECT_EQ(fields.size(), 5);

    EXPECT_EQ(genel.SDK_Logout(http, "TKN-42"), "OK:TKN-42");
    const QJsonObject balances =
        QJsonDocument::fromJson(
            genel.SDK_CariBakiyeleri(http, "TKN-42", "01", "2024", "KOD LIKE '1%'", "KOD,BAKIYE").toUtf8())
            .object();
    EXPECT_EQ(balances["ekSart"].toString(), "KOD LIKE '1%'");
    EXPECT_EQ(balances["XMLCData"].toString(), "1");

    // GET: the encoded request appended to getdata.html.
    const QString got =
        genel._SDK_HttpMessage(http, TQzGenelCmp::_SDK_GetLogoutUrl("G1"), TMessageType::HTTP_GET, 10);
    EXPECT_EQ(got, "OK:G1");
    EXPECT_EQ(LastRequest(log)["method"].toString(), "GET");
}

TEST(SdkClient, FailedRequestsGiveEmptyReplies) {
    TQzGenelCmp genel;
    QTcpServer closed;
    // Listening on port 0 takes a free port, and closing the server leaves that port with nothing
    // listening.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    genel.DBServer = QStringLiteral("127.0.0.1");
    genel.Server_UpdatePort = QString::number(port);
    THttpSettings http;
    // A refused connection gives empty replies, not an exception.
    EXPECT_EQ(genel.SDK_Login(http), "");
    EXPECT_EQ(genel.SDK_StokKaydet(http, "T", "<x/>", "01", "2024"), "");
}

TEST(SdkClient, HttpsService) {
    TempFolder folder;
    const TestCertificate certificate = MakeTestCertificate(folder.Path());
    PeerProcess peer(QStringLiteral("web_exchange_peer.py"),
                     {"--cert", certificate.Cert, "--key", certificate.Key});
    TQzGenelCmp genel;
    PointAt(genel, peer);
    genel.SDK_Https = true;
    THttpSettings http;
    EXPECT_EQ(genel.SDK_Logout(http, "X"), ""); // the certificate is not trusted
    // Naming the test certificate as the CA file makes the same request succeed.
    http.CAFile = certificate.Cert;
    EXPECT_EQ(genel.SDK_Logout(http, "X"), "OK:X");
}
