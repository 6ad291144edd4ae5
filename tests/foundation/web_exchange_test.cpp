// TQzGenelCmp's web-exchange family: the texts without a network, and the requests against the loopback
// stand-in tests/peers/web_exchange_peer.py (multipart bodies read by Python's email parser).
#include "foundation/core/json.h"
#include "foundation/core/web_exchange.h"
#include "foundation/net/web_requests.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace TQzGenel;

namespace {

// The stand-in with its request log.
struct TWebPeer {
    // Declared before Log because members are initialised in declaration order, and Log's
    // initialiser reads Folder.Path().
    TempFolder Folder;
    QString Log = Folder.Path() + QStringLiteral("/requests.jsonl");
    // Created in the constructor body, after Log is set, so the peer starts with its log path
    // already known.
    std::unique_ptr<PeerProcess> Peer;

    // Passes the log option first and appends any extra arguments, such as the certificate and key
    // options used by the HTTPS test.
    explicit TWebPeer(QStringList AArguments = {}) {
        Peer = std::make_unique<PeerProcess>(QStringLiteral("web_exchange_peer.py"),
                                             QStringList{QStringLiteral("--log"), Log} + AArguments);
    }
    QString Url(const QString& APath, const QString& AScheme = QStringLiteral("http")) const {
        return Peer->Url(APath, AScheme);
    }
    // Reads the peer's log as JSON lines, one object per non-blank line. A line that is not a JSON
    // object becomes an empty object. A log that cannot be opened gives an empty list, and the
    // header test relies on that to prove that nothing was sent.
    QList<QJsonObject> Requests() const {
        QList<QJsonObject> result;
        QFile file(Log);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                result << QJsonDocument::fromJson(line).object();
        return result;
    }
};

// A port on which nothing listens.
int ClosedPort() {
    // Port 0 lets the system pick a free port. The server closes when it goes out of scope, so the
    // port returned has no listener unless another process takes it meanwhile.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Text that is not a JSON object gives an empty object, so a failed reply shows up as empty fields
// rather than as a throw.
QJsonObject JsonOf(const QString& AText) {
    return QJsonDocument::fromJson(AText.toUtf8()).object();
}

} // namespace

// Splits on the text's own separators, one level deep, into name=value entries.
TEST(WebExchange, ParseSimpleJsonFlattensOneLevel) {
    EXPECT_EQ(ParseSimpleJson(R"({"a":"1","b":"2"})"), QStringList({"a=1", "b=2"}));
    // No JSON parsing: a value with a comma or a colon is split or changed.
    EXPECT_EQ(ParseSimpleJson(R"({"t":"10:30","n":"x,y"})"), QStringList({"t=10=30", "n=x", "y"}));
    // An empty input gives an empty list.
    EXPECT_TRUE(ParseSimpleJson(QString()).isEmpty());
    // The class's own version returns a list that can be looked up by name.
    auto list = TQzGenelCmp::ParseSimpleJson(R"({"uniqueId":"42"})");
    EXPECT_EQ(list->Values("uniqueId"), "42");
}

// Paths use dots for keys and [n] for array indexes. Strings come back unescaped, numbers and
// booleans as their text, and arrays as compact JSON.
TEST(WebExchange, JsonValueFollowsThePath) {
    const QString json = R"({"a":{"b":{"c":"metin \"alıntı\""},"n":12.5,"t":true,"z":null},
                             "list":[{"id":7},{"id":8}],"o":{"k":[1,2]}})";
    EXPECT_EQ(JsonValue(json, "a.b.c"), "metin \"alıntı\"");
    EXPECT_EQ(JsonValue(json, "a.n"), "12.5");
    EXPECT_EQ(JsonValue(json, "a.t"), "true");
    // JSON null, a missing key, a step into a string and an index past the end all give an empty
    // string rather than a throw.
    EXPECT_EQ(JsonValue(json, "a.z"), "");
    EXPECT_EQ(JsonValue(json, "list[1].id"), "8");
    EXPECT_EQ(JsonValue(json, "o.k"), "[1,2]");
    EXPECT_EQ(JsonValue(json, "a.missing"), "");
    EXPECT_EQ(JsonValue(json, "a.b.c.d"), "");
    EXPECT_EQ(JsonValue(json, "list[5].id"), "");
    // Only text that is not valid JSON raises EJSONError.
    EXPECT_THROW(JsonValue(R"({"a":)", "a"), EJSONError);
    EXPECT_THROW(TQzGenelCmp::JsonValue("no json", "a"), EJSONError);
}

TEST(WebExchange, IntegratorCodes) {
    // Codes 1 to 5 have names; 0 and 6 fall outside and give an empty string.
    EXPECT_EQ(TQzGenelCmp::EDevletEntegratorStr(4), "QNB");
    EXPECT_EQ(TQzGenelCmp::EDevletEntegratorStr(0), "");
    EXPECT_EQ(TQzGenelCmp::EDevletEntegratorStr(1), "DTP");
    EXPECT_EQ(TQzGenelCmp::EDevletEntegratorStr(5), "SUPER");
    EXPECT_EQ(TQzGenelCmp::EDevletEntegratorStr(6), "");
    // With code -1, the name given as the second argument comes back as it is.
    EXPECT_EQ(EDevletEntegratorStr(-1, "EDM"), "EDM");
}

TEST(WebExchange, FormValuesArePercentEncoded) {
    // Works on UTF-8 bytes: é becomes %C3%A9, a space becomes %20 rather than +, and the reserved
    // characters & = + / ? # are all escaped.
    EXPECT_EQ(PercentEncode("a b&c=d+é/?#"), "a%20b%26c%3Dd%2B%C3%A9%2F%3F%23");
    // Names are encoded as well as values, so the '=' inside "x=y" becomes %3D, and the pairs are
    // joined with '&'.
    EXPECT_EQ(FormUrlEncoded({{"ad", "Şükrü & Co"}, {"x=y", "1"}}),
              "ad=%C5%9E%C3%BCkr%C3%BC%20%26%20Co&x%3Dy=1");
    // Only the first '=' separates the name, so the path keeps its later '='.
    const TPostItem item = SplitPostItem("file_1=/tmp/a=b.txt");
    EXPECT_EQ(item.Name, "file_1");
    EXPECT_EQ(item.Value, "/tmp/a=b.txt");
    EXPECT_TRUE(item.IsFile);
    EXPECT_FALSE(SplitPostItem("profile=x").IsFile);
    EXPECT_TRUE(SplitPostItem("myfile_x=y").IsFile); // any name holding "file_"
}

TEST(WebExchange, SwitchboardRequests) {
    // Every [PHONE] is replaced by the number's digits only: "+90 (532) 123-45-67" becomes
    // 905321234567.
    EXPECT_EQ(SantralAdresi("https://s.example/call?to=[PHONE]&again=[PHONE]", "+90 (532) 123-45-67"),
              "https://s.example/call?to=905321234567&again=905321234567");
    EXPECT_EQ(SantralCagriKimligi(R"({"status":"ok","uniqueId":"abc"})"), "abc");
    // A placeholder uniqueId counts as no identifier.
    EXPECT_EQ(SantralCagriKimligi(R"({"uniqueId":"<unknown>"})"), "");
    // The address is followed directly by a JSON object. ApiKey is taken out of the fields, and
    // the rest keep their document order, with the phone reduced to digits and its leading 0 kept.
    const TKobikomIstek request = KobikomIstegi(
        R"(https://santral.kobikom.com.tr/api/call{"ApiKey":"K1","phone":"[PHONE]","ext":"101"})",
        "0532 123 45 67");
    EXPECT_EQ(request.Adres, "https://santral.kobikom.com.tr/api/call");
    EXPECT_EQ(request.ApiKey, "K1");
    ASSERT_EQ(request.Alanlar.size(), 2u);
    EXPECT_EQ(request.Alanlar[0], std::make_pair(QString("phone"), QString("05321234567")));
    EXPECT_EQ(request.Alanlar[1], std::make_pair(QString("ext"), QString("101")));
}

TEST(WebExchange, PostAndGetAgainstTheStandIn) {
    TWebPeer peer;
    TQzGenelCmp genel;
    // The echo path answers with a JSON description of the request, so the non-ASCII body can be
    // compared after the round trip.
    const QJsonObject post = JsonOf(genel.HTTPPostData(peer.Url("echo"), "gövde: {\"a\":1}", false, 5000));
    EXPECT_EQ(post["method"].toString(), "POST");
    EXPECT_EQ(post["body"].toString(), "gövde: {\"a\":1}");
    const QJsonObject headers = post["headers"].toObject();
    // Both no-cache headers are sent with a POST.
    EXPECT_EQ(headers["Pragma"].toString(), "no-cache");
    EXPECT_EQ(headers["Cache-Control"].toString(), "no-cache");
    const QJsonObject get = JsonOf(genel.HTTPGetData(peer.Url("echo?x=1"), false, 5000));
    EXPECT_EQ(get["method"].toString(), "GET");
    EXPECT_EQ(get["query"].toString(), "x=1");
    // With the flag set, the reply comes back with <br> between its lines.
    EXPECT_EQ(genel.HTTPGetData(peer.Url("br"), true, 5000), "line1<br>line2");
    // HTTP errors and unreachable servers raise.
    EXPECT_THROW(genel.HTTPGetData(peer.Url("status/500"), false, 5000), Exception);
    // A refused connection raises as well, within the 2000 ms given.
    EXPECT_THROW(
        genel.HTTPPostData(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), "x", false, 2000),
        Exception);
    // The read time-out is the one given.
    QElapsedTimer timer;
    timer.start();
    // The peer's slow path outlasts the 1000 ms read time-out. The 4000 ms bound leaves slack
    // while still ruling out a much longer default time-out.
    EXPECT_THROW(genel.HTTPGetData(peer.Url("slow"), false, 1000), Exception);
    EXPECT_LT(timer.elapsed(), 4000);
    // Only http and https are spoken.
    EXPECT_THROW(genel.HTTPGetData("file:///etc/passwd", false, 1000), Exception);
}

// The certificate is made for the test only, so it is refused until it is set as the CA file.
TEST(WebExchange, HttpsIsVerified) {
    TempFolder folder;
    const TestCertificate certificate = MakeTestCertificate(folder.Path());
    TWebPeer peer({"--cert", certificate.Cert, "--key", certificate.Key});
    TQzGenelCmp genel;
    // Kept so that the global settings can be put back for later tests.
    const THttpSettings saved = THttpSettings::Current();
    EXPECT_THROW(genel.HTTPGetData(peer.Url("br", "https"), true, 5000), Exception); // not trusted
    THttpSettings settings = saved;
    settings.CAFile = certificate.Cert;
    THttpSettings::SetCurrent(settings);
    EXPECT_EQ(genel.HTTPGetData(peer.Url("br", "https"), true, 5000), "line1<br>line2");
    // Restores the settings the other tests expect.
    THttpSettings::SetCurrent(saved);
}

// Both CR LF and a bare LF inside a header value are refused.
TEST(WebExchange, HeaderValuesCannotStartHeadersOfTheirOwn) {
    TWebPeer peer;
    TWebRequest request;
    request.Url = peer.Url("echo");
    request.Headers = {QStringLiteral("API: K\r\nX-Evil: 1")};
    EXPECT_THROW(WebExchange(request), Exception);
    request.Headers = {QStringLiteral("API: K\nX-Evil: 1")};
    EXPECT_THROW(WebExchange(request), Exception);
    // The empty log shows the refusal happens before any bytes reach the peer.
    EXPECT_TRUE(peer.Requests().isEmpty());
}

TEST(WebExchange, PostDataToServerSendsAMultipartForm) {
    TWebPeer peer;
    TempFolder files;
    const QString report = files.Path() + "/rapor.pdf";
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // The pattern i*7 mod 256 runs through every byte value, including CR, LF and '-', so the
    // file's part must be carried byte for byte. At 70000 bytes it is also larger than 64 KiB.
    for (int i = 0; i < 70000; ++i)
        bytes += char(i * 7 % 256);
    file.write(bytes);
    file.close();
    TQzGenelCmp genel;
    // Covers a non-ASCII field, a value that holds CR LF and a boundary-like line, a present file,
    // and a file that does not exist.
    const QString reply = genel.PostDataToServer(peer.Url("upload"),
                                                 {"user=Ayşe", "note=a=b&c\r\n--boundary", "file_1=" + report,
                                                  "file_2=" + files.Path() + "/missing.txt"},
                                                 false);
    ASSERT_TRUE(reply.endsWith("\r\nend")) << reply.toStdString(); // "<br>" made CR LF
    // Drops the five characters of "\r\nend" to leave the peer's JSON.
    const QJsonObject answer = JsonOf(reply.left(reply.size() - 5));
    // The email parser found nothing malformed in the multipart body.
    EXPECT_TRUE(answer["defects"].toArray().isEmpty());
    const QJsonArray parts = answer["parts"].toArray();
    ASSERT_EQ(parts.size(), 3); // the missing file is left out
    EXPECT_EQ(parts[0]["name"].toString(), "user");
    EXPECT_EQ(parts[0]["value"].toString(), "Ayşe");
    EXPECT_EQ(parts[1]["name"].toString(), "note");
    EXPECT_EQ(parts[1]["value"].toString(), "a=b&c\r\n--boundary");
    EXPECT_EQ(parts[2]["name"].toString(), "file_1");
    EXPECT_EQ(parts[2]["filename"].toString(), "rapor.pdf");
    // The content type follows the .pdf extension.
    EXPECT_EQ(parts[2]["content_type"].toString(), "application/pdf");
    EXPECT_EQ(parts[2]["size"].toInt(), bytes.size());
    EXPECT_EQ(parts[2]["sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// Failures come back as text rather than as a throw.
TEST(WebExchange, PostDataToServerReportsFailuresAsText) {
    TQzGenelCmp genel;
    const QString unreachable = genel.PostDataToServer(
        QStringLiteral("http://127.0.0.1:%1/upload").arg(ClosedPort()), {"a=1"}, false);
    EXPECT_TRUE(unreachable.startsWith("CONNECTIONERROR")) << unreachable.toStdString();
    // Some detail follows the CONNECTIONERROR prefix.
    EXPECT_GT(unreachable.size(), QString("CONNECTIONERROR").size());
    TWebPeer peer;
    // An HTTP error status is reported the same way as an unreachable server.
    EXPECT_TRUE(genel.PostDataToServer(peer.Url("status/404"), {"a=1"}, false).startsWith("CONNECTIONERROR"));
}

TEST(WebExchange, SwitchboardCallsAgainstTheStandIn) {
    TWebPeer peer;
    TQzGenelCmp genel;
    QStringList shown;
    // Accepts every message and records its text, so each call's notice can be counted.
    genel.FOnMessageHook = [&](bool& accept, TMesajHookType, const QString& text, int&) {
        accept = true;
        shown << text;
    };
    // The result is the call identifier the peer returns for the digits 05321112233.
    EXPECT_EQ(genel.SanalSantralCagri(peer.Url("santral/call1?number=[PHONE]"), "0 (532) 111 22 33", nullptr),
              "call1-05321112233");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Telefon çağrısı isteği gönderildi.\r\n"));
    // A reply without an identifier gives an empty result.
    EXPECT_EQ(genel.SanalSantralCagri(peer.Url("santral/unknown?number=[PHONE]"), "5321112233", nullptr), "");

    // Kobikom: chosen by the configured address part; the key goes in the header API, not the form.
    genel.KobikomSantralAlani = QStringLiteral("127.0.0.1");
    // The configured address part appears in the loopback URL, and that selects the form request.
    EXPECT_EQ(genel.SanalSantralCagri(peer.Url("kobikom") +
                                          R"({"ApiKey":"SECRET 1","phone":"[PHONE]","ext":"10 1"})",
                                      "0532 111 22 33", nullptr),
              "kbk-05321112233");
    EXPECT_TRUE(shown.last().startsWith("Kobikom telefon çağrısı isteği gönderildi.\r\n"));
    const QJsonObject kobikom = peer.Requests().last();
    EXPECT_EQ(kobikom["api"].toString(), "SECRET 1");
    const QJsonObject form = kobikom["form"].toObject();
    // QJsonObject keeps its keys sorted, so the form holds exactly ext and phone, with no ApiKey
    // among them.
    EXPECT_EQ(form.keys(), QStringList({"ext", "phone"}));
    // The space in the value survives the form encoding.
    EXPECT_EQ(form["ext"].toString(), "10 1");

    // Failures tell the user and give an empty identifier.
    shown.clear();
    // The closed-port URL no longer holds the configured part, so it takes the plain path.
    genel.KobikomSantralAlani = QStringLiteral("kobikom.com.tr");
    EXPECT_EQ(genel.SanalSantralCagri(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()), "5321112233",
                                      nullptr),
              "");
    // The failure produces exactly one message.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(
        "Sanal santral bağlantısı yapılamadı. API linkinin doğruluğunu kontrol ediniz.\r\n"));
}
