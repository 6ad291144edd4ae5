// TQzGenelCmp's e-mail and SMS family: templates, SMS texts and mobile numbers without a network; mail
// through the loopback SMTP server tests/peers/smtp_peer.py (aiosmtpd, STARTTLS, its MIME tree read by
// Python's email parser); SMS through the stand-in sender tests/peers/sms_sender_stand_in.py.
#include "foundation/core/mail_message.h"
#include "foundation/core/mail_sms.h"
#include "foundation/core/sms_sender.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/net/http_settings.h"
#include "platform/string_list.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>

using namespace TQzGenel;

namespace {

// A template source over fixed tables.
TSablonKaynagi Tables(std::map<QString, std::map<QString, QString>> ATables) {
    // The lambda owns the moved tables and scans them in order. Table names are matched ignoring
    // case, so "cari" finds CARI. Field names are exact map keys. TabloYok is returned only after
    // no table name matched, and AlanYok as soon as the matching table lacks the field.
    return [tables = std::move(ATables)](const QString& table, const QString& field) -> TSablonDegeri {
        for (const auto& [name, fields] : tables) {
            if (name.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            const auto found = fields.find(field);
            if (found == fields.end())
                return {TSablonDegeri::AlanYok, {}};
            return {TSablonDegeri::Deger, found->second};
        }
        return {TSablonDegeri::TabloYok, {}};
    };
}

} // namespace

// Each placeholder is replaced once, from left to right. "[cari.UNVANI]" resolves because table
// lookup ignores case, and "[CARI.KODU]" appearing twice yields C1 both times.
TEST(MailTemplate, FillsPlaceholdersOnceEach) {
    const auto source =
        Tables({{"CARI", {{"UNVANI", "Yılmaz Ltd."}, {"KODU", "C1"}}}, {"FATURA", {{"NO", "F-9"}}}});
    // The last two arguments are the opening and closing characters; false turns strict mode off,
    // so unknown names are dropped instead of raising.
    EXPECT_EQ(MakeMailSMSSablon("Sayın [cari.UNVANI] ([CARI.KODU]), fatura [FATURA.NO]; yine [CARI.KODU].",
                                source, false, u'[', u']'),
              "Sayın Yılmaz Ltd. (C1), fatura F-9; yine C1.");
    // Unknown table: the placeholder goes; unknown field: an empty value.
    EXPECT_EQ(MakeMailSMSSablon("a[STOK.ADI]b[CARI.YOK]c", source, false, u'[', u']'), "abc");
    // No "." means an empty table name.
    EXPECT_EQ(MakeMailSMSSablon("x[UNVANI]y", source, false, u'[', u']'), "xy");
    // An opening without a closing is deleted, the rest stays.
    EXPECT_EQ(MakeMailSMSSablon("50 [ 60 [CARI.KODU", source, false, u'[', u']'), "50  60 CARI.KODU");
    // Other characters.
    EXPECT_EQ(MakeMailSMSSablon("{CARI.KODU}-[CARI.KODU]", source, false, u'{', u'}'), "C1-[CARI.KODU]");
}

// Substituted text goes straight to the output and scanning resumes after the placeholder, so
// brackets inside a value are never parsed again.
TEST(MailTemplate, ValuesAreNeverReadAsPlaceholders) {
    // A value holding "[" keeps its text; a value holding its own placeholder does not loop.
    const auto source = Tables({{"T", {{"A", "[x] ve [T.A]"}, {"B", "[T.B"}, {"C", "değer"}}}});
    // "[T.B" from a value keeps its lone bracket, although an unmatched bracket in the template
    // itself is deleted.
    EXPECT_EQ(MakeMailSMSSablon("<[T.A]|[T.B]|[T.C]>", source, false, u'[', u']'),
              "<[x] ve [T.A]|[T.B|değer>");
}

// With the third argument true, an unresolved name throws an Exception instead of being dropped.
TEST(MailTemplate, StrictModeRaises) {
    const auto source = Tables({{"CARI", {{"KODU", "C1"}}}});
    try {
        MakeMailSMSSablon("[CARI.ADI]", source, true, u'[', u']');
        FAIL();
    } catch (const Exception& e) {
        // For a known table with an unknown field, the message names only the field, after a CR
        // LF.
        EXPECT_EQ(e.Message(), "Tanımlanamayan Alan Adı : \r\nADI");
    }
    try {
        MakeMailSMSSablon("[STOK.ADI]", source, true, u'[', u']');
        FAIL();
    } catch (const Exception& e) {
        // For an unknown table, the message names only the table; the field is never looked at.
        EXPECT_EQ(e.Message(), "Tanımlanamayan Tablo Adı : \r\nSTOK");
    }
    // Identical opening and closing characters are rejected with an Exception even outside strict
    // mode.
    EXPECT_THROW(MakeMailSMSSablon("[CARI.KODU]", source, false, u'|', u'|'), Exception);
}

TEST(SmsTexts, LettersFitForSms) {
    // Turkish letters become their plain ASCII letters, and a bare "&" becomes "&#38;".
    EXPECT_EQ(CepTelHarfDuzelt("Şeker & Çay"), "Seker &#38; Cay");
    // An "&#38;" already present is left as it is, so escaping twice does not grow the text.
    EXPECT_EQ(CepTelHarfDuzelt("A &#38; B & C"), "A &#38; B &#38; C");
    // The double quote, tab, apostrophe, "<" and ">" each become one space. That is why "'<x>"
    // turns into two spaces, "x" and a trailing space.
    EXPECT_EQ(CepTelHarfDuzelt("\"ÖĞÜŞİÇ\"\tıöüğşç'<x>"), " OGUSIC  iougsc  x ");
    EXPECT_EQ(CepTelHarfDuzelt(""), "");
    // The class-level entry point gives the same escape as the free function.
    EXPECT_EQ(TQzGenelCmp::CepTelHarfDuzelt("&"), "&#38;");
}

TEST(SmsTexts, MobileNumbers) {
    // With true, the number is reduced to its digits and a leading 0 or 90 is dropped. The result
    // is shown as 90-AAA-NNNNNNN, so the 0532, bare 532 and +90 (532) forms all give the same
    // text.
    EXPECT_EQ(CepTelKontrol("0532 123 45 67", true), "90-532-1234567");
    EXPECT_EQ(CepTelKontrol("532 123 45 67", true), "90-532-1234567");
    EXPECT_EQ(CepTelKontrol("+90 (532) 123 45 67", true), "90-532-1234567");
    // A 0212 number, text without digits and blanks all give twelve question marks instead of a
    // number.
    EXPECT_EQ(CepTelKontrol("0212 123 45 67", true), "????????????");
    EXPECT_EQ(CepTelKontrol("telefon yok", true), "????????????");
    EXPECT_EQ(CepTelKontrol("   ", true), "????????????");
    // With false, only the digits are kept, the leading zeros included, and no hyphens are added.
    EXPECT_EQ(CepTelKontrol("0049 171 1234567", false), "00491711234567");
    EXPECT_EQ(CepTelKontrol("yok", false), "????????????");
    // CepTelKontrolInt gives the digits without hyphens, behind the given country code. Blank
    // input comes back unchanged, spaces included.
    EXPECT_EQ(CepTelKontrolInt("0532 123 45 67", "90"), "905321234567");
    EXPECT_EQ(CepTelKontrolInt("  ", "90"), "  ");
    // A default instance without a language file formats like the free function in its Turkish
    // mode.
    TQzGenelCmp genel; // no language file: the Turkish interface
    EXPECT_EQ(genel.CepTelKontrol("05321234567"), "90-532-1234567");
}

TEST(SmsTexts, LengthCaption) {
    const QString text(150, u'a');
    // With the first flag true, 150 characters count as 216. That is more than 160, so it needs 2
    // SMS.
    EXPECT_EQ(SmsMemoLabelCaption(text, true, true), "216 karakter 2 SMS");
    // With the second flag false, the caption shows what is left of 160: 160 − 216 = −56.
    EXPECT_EQ(SmsMemoLabelCaption(text, true, false), "-56/160");
    EXPECT_EQ(SmsMemoLabelCaption("", false, true), "0 karakter 0 SMS");
    // An empty text leaves the whole 160.
    EXPECT_EQ(SmsMemoLabelCaption("", false, false), "160/160");
    // Exactly 160 plain characters still fit in one SMS.
    EXPECT_EQ(SmsMemoLabelCaption(QString(160, u'x'), false, true), "160 karakter 1 SMS");

    TempFolder folder;
    TQzGenelCmp genel;
    // UzunSmsAktif looks for smsayar.txt under ProgramFolder, so the trailing slash is needed.
    genel.ProgramFolder = folder.Path() + "/";
    // No settings file means long SMS is off.
    EXPECT_FALSE(genel.UzunSmsAktif());
    folder.Write("smsayar.txt", "X=1\r\nKARAKTERSAYISISERBEST=true\r\n");
    // The value is compared case-sensitively; "true" in lower case leaves the setting off.
    EXPECT_FALSE(genel.UzunSmsAktif()); // exactly "True"
    folder.Write("smsayar.txt", "X=1\r\nKARAKTERSAYISISERBEST=True\r\n");
    EXPECT_TRUE(genel.UzunSmsAktif());
    // With the setting on, the member form gives the count caption, the same as the free function
    // with both flags true.
    EXPECT_EQ(genel.SmsMemoLabelCaption(text, true), "216 karakter 2 SMS");
}

// ---- the mail message

TEST(MailMessage, HeadersRefuseLineBreaksAndEncodeOtherText) {
    // Pure ASCII passes unchanged. Non-ASCII text becomes a UTF-8 base64 encoded word.
    EXPECT_EQ(MailBaslikMetni("Fatura 12"), "Fatura 12");
    EXPECT_EQ(MailBaslikMetni("Şubat faturası"), "=?UTF-8?B?xZ51YmF0IGZhdHVyYXPEsQ==?=");
    // A CR or LF anywhere throws, so header injection such as an extra Bcc line never reaches the
    // message.
    EXPECT_THROW(MailBaslikMetni("a\r\nBcc: x@y.z"), Exception);
    EXPECT_THROW(MailBaslikMetni("a\nb"), Exception);
    // Long text is folded; no encoded word splits a character.
    const QByteArray folded = MailBaslikMetni(QString(60, u'ğ'));
    for (const QByteArray& line : folded.split('\n'))
        EXPECT_LE(line.size(), 76);
    // Line breaks in the recipient list are refused, like those in headers.
    EXPECT_THROW(MailAdresleri("a@b.c\r\nRCPT TO:<x@y.z>"), Exception);
    EXPECT_THROW(MailAdresleri("not an address"), Exception);
    // A non-ASCII local part throws, even though non-ASCII domains are accepted.
    EXPECT_THROW(MailAdresi(QString(), "ş@b.c"), Exception); // no non-ASCII local part
    const QList<TMailAdresi> list = MailAdresleri("\"Yılmaz, Ali\" <ali@örnek.com.tr>; veli@b.c,,<c@d.e>");
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Ad, "Yılmaz, Ali");
    // The non-ASCII domain is sent in its ASCII-compatible IDNA form; the local part is untouched.
    EXPECT_EQ(MailAdresiAscii(list[0].Adres), "ali@xn--rnek-4qa.com.tr");
    EXPECT_EQ(list[1].Adres, "veli@b.c");
    EXPECT_EQ(list[2].Adres, "c@d.e");
}

namespace {

// The SMTP stand-in and the messages it received.
struct TSmtpPeer {
    // The test certificate files and the server's output files (n.json summaries and n.eml
    // messages) live here and go with the fixture.
    TempFolder Folder;
    TestCertificate Certificate;
    std::unique_ptr<PeerProcess> Peer;

    // Every mode except "plain" gets a generated certificate and key. ALogin makes the server
    // require the user and password that the tests pass to OtmMailGonder.
    TSmtpPeer(const QString& AMode, bool ALogin) {
        if (AMode != "plain")
            Certificate = MakeTestCertificate(Folder.Path());
        QStringList arguments{"--mode", AMode, "--out", Folder.Path()};
        if (AMode != "plain")
            arguments << "--cert" << Certificate.Cert << "--key" << Certificate.Key;
        if (ALogin)
            arguments << "--user"
                      << "posta"
                      << "--password"
                      << "p@ss word";
        Peer = std::make_unique<PeerProcess>(QStringLiteral("smtp_peer.py"), arguments);
    }
    int Port() const { return Peer->Port(); }
    // The summary of message n (1-based), waited for a little: the server writes it after its reply.
    QJsonObject Message(int n) const {
        const QString file = Folder.Path() + QStringLiteral("/%1.json").arg(n);
        for (int i = 0; i < 100 && !QFile::exists(file); ++i)
            QThread::msleep(20);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // No waiting here: callers sleep first when they expect nothing to arrive.
    bool Received(int n) const { return QFile::exists(Folder.Path() + QStringLiteral("/%1.eml").arg(n)); }
};

// The HTTP settings are process-wide, so SetUp saves them and TearDown restores them. This keeps
// one test's CA file and timeouts out of the next test.
class MailSend : public ::testing::Test {
protected:
    void SetUp() override { FSaved = THttpSettings::Current(); }
    void TearDown() override { THttpSettings::SetCurrent(FSaved); }
    // Builds on the saved settings. It adds the peer's certificate as the only CA file and short
    // connect and low-speed timeouts, so failures end within seconds.
    void Trust(const QString& ACert) {
        THttpSettings settings = FSaved;
        settings.CAFile = ACert;
        settings.ConnectTimeoutSec = 5;
        settings.LowSpeedTimeSec = 10;
        THttpSettings::SetCurrent(settings);
    }
    THttpSettings FSaved;
    TQzGenelCmp Genel;
};

// Lists each MIME node in the order the peer wrote it, indented two spaces per depth level, so the
// expected lists show the nesting.
QStringList TreeShape(const QJsonObject& AMessage) {
    QStringList shape;
    for (const QJsonValue& node : AMessage["tree"].toArray())
        shape << QString(node["depth"].toInt() * 2, u' ') + node["content_type"].toString();
    return shape;
}

// Both the defects of each node and the defects of the top-level header must be empty.
bool NoDefects(const QJsonObject& AMessage) {
    for (const QJsonValue& node : AMessage["tree"].toArray())
        if (!node["defects"].toArray().isEmpty())
            return false;
    return AMessage["header_defects"].toArray().isEmpty();
}

} // namespace

TEST_F(MailSend, StartTlsWithLoginAndTheMimeTree) {
    TSmtpPeer peer("starttls", true);
    Trust(peer.Certificate.Cert);
    TempFolder files;
    // A PDF header followed by 5000 bytes above 0x7F, so the attachment must survive a binary-safe
    // transfer encoding. Its size and SHA-256 are compared at the end.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(5000, '\x93');
    const QString attachment = files.Write("Fatura Şubat.pdf", pdf);
    TStringList attachments;
    attachments.Add(attachment);
    // The arguments are host, display name, sender, user, password, recipients, subject, body,
    // port, the SSL flag and the attachment list. An empty result means success.
    const QString result = Genel.OtmMailGonder(
        "127.0.0.1", "Korventa Muhasebe", "muhasebe@ornek.com.tr", "posta", "p@ss word",
        "\"Alıcı, Bir\" <bir@ornek.com.tr>; iki@ornek.com.tr", "Şubat faturanız hazır",
        "Merhaba,\r\nfaturanız ektedir.\r\n.\r\nSon satır", peer.Port(), true, &attachments);
    ASSERT_EQ(result, "") << result.toStdString();
    const QJsonObject message = peer.Message(1);
    EXPECT_TRUE(message["tls"].toBool());
    EXPECT_EQ(message["login"].toString(), "posta");
    EXPECT_EQ(message["mail_from"].toString(), "muhasebe@ornek.com.tr");
    // Both parsed addresses become envelope recipients, and the display name is not one of them.
    EXPECT_EQ(message["rcpt_tos"].toArray().size(), 2);
    EXPECT_EQ(message["subject"].toString(), "Şubat faturanız hazır");
    EXPECT_EQ(message["from"].toArray().at(0)["name"].toString(), "Korventa Muhasebe");
    EXPECT_EQ(message["to"].toArray().at(0)["name"].toString(), "Alıcı, Bir");
    EXPECT_EQ(message["to"].toArray().at(1)["address"].toString(), "iki@ornek.com.tr");
    // Reply-To is set to the sender address.
    EXPECT_EQ(message["reply_to"].toString(), "muhasebe@ornek.com.tr");
    // Every raw header byte is ASCII despite the Turkish subject and names, so all of them were
    // sent as encoded words.
    EXPECT_TRUE(message["raw_headers_ascii"].toBool());
    EXPECT_TRUE(NoDefects(message));
    // The attachment sits beside the related part under mixed. The plain text is nested three
    // levels deep.
    EXPECT_EQ(TreeShape(message),
              QStringList({"multipart/mixed", "  multipart/related", "    multipart/alternative",
                           "      text/plain", "  application/pdf"}));
    const QJsonArray tree = message["tree"].toArray();
    // The related part names its first child's type in its "type" parameter.
    EXPECT_EQ(tree[1]["params"].toObject()["type"].toString(), "multipart/alternative");
    // Base64 keeps the text as written, line breaks and the lone "." line included.
    EXPECT_EQ(tree[3]["text"].toString(), "Merhaba,\r\nfaturanız ektedir.\r\n.\r\nSon satır");
    // The body is declared as UTF-8.
    EXPECT_EQ(tree[3]["params"].toObject()["charset"].toString(), "utf-8");
    EXPECT_EQ(tree[4]["filename"].toString(), "Fatura Şubat.pdf");
    EXPECT_EQ(tree[4]["disposition"].toString(), "attachment");
    EXPECT_EQ(tree[4]["size"].toInt(), pdf.size());
    EXPECT_EQ(tree[4]["sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
}

// An HTML body goes out as text/html beside a text/plain alternative. That alternative holds the
// fixed text "HTML MESSAGE", not a conversion of the HTML.
TEST_F(MailSend, HtmlMessagesCarryAPlainStandIn) {
    TSmtpPeer peer("starttls", true);
    Trust(peer.Certificate.Cert);
    const QString html = "<HTML><body><p>Sayın müşterimiz</p></body></html>";
    ASSERT_EQ(Genel.OtmMailGonder("127.0.0.1", "", "a@ornek.com.tr", "posta", "p@ss word", "b@ornek.com.tr",
                                  "Konu", html, peer.Port(), true, nullptr),
              "");
    const QJsonObject message = peer.Message(1);
    EXPECT_TRUE(NoDefects(message));
    // An empty display name gives a From with no name.
    EXPECT_EQ(message["from"].toArray().at(0)["name"].toString(), "");
    EXPECT_EQ(TreeShape(message),
              QStringList({"multipart/mixed", "  multipart/related", "    multipart/alternative",
                           "      text/plain", "      text/html"}));
    const QJsonArray tree = message["tree"].toArray();
    EXPECT_EQ(tree[3]["text"].toString(), "HTML MESSAGE");
    EXPECT_EQ(tree[4]["text"].toString(), html);
}

// Each case puts a CR or LF into a different field: subject, name, sender or recipients.
TEST_F(MailSend, LineBreaksInHeadersAreRefusedBeforeAnythingIsSent) {
    TSmtpPeer peer("starttls", true);
    Trust(peer.Certificate.Cert);
    const struct {
        QString Name, Address, To, Subject;
    } cases[] = {
        {"Ad", "a@ornek.com.tr", "b@ornek.com.tr", "Konu\r\nBcc: gizli@ornek.com.tr"},
        {"Ad\nBcc: gizli@ornek.com.tr", "a@ornek.com.tr", "b@ornek.com.tr", "Konu"},
        {"Ad", "a@ornek.com.tr\r\n", "b@ornek.com.tr", "Konu"},
        {"Ad", "a@ornek.com.tr", "b@ornek.com.tr\r\nRCPT TO:<c@ornek.com.tr>", "Konu"},
    };
    for (const auto& c : cases) {
        const QString result = Genel.OtmMailGonder("127.0.0.1", c.Name, c.Address, "posta", "p@ss word", c.To,
                                                   c.Subject, "metin", peer.Port(), true, nullptr);
        // Each case fails with text that starts with "Hata : ".
        EXPECT_TRUE(result.startsWith("Hata : ")) << result.toStdString();
    }
    // The 200 ms pause gives the server time to write a message, so a missing 1.eml shows that
    // nothing was delivered.
    QThread::msleep(200);
    EXPECT_FALSE(peer.Received(1));
}

// Without Trust, the peer's self-made certificate is not in the CA file, so the handshake must
// fail.
TEST_F(MailSend, TlsIsRequiredAndTheCertificateChecked) {
    {
        // The certificate is not trusted.
        TSmtpPeer peer("starttls", true);
        const QString result = Genel.OtmMailGonder("127.0.0.1", "", "a@ornek.com.tr", "posta", "p@ss word",
                                                   "b@ornek.com.tr", "Konu", "x", peer.Port(), true, nullptr);
        EXPECT_TRUE(result.startsWith("Hata : ")) << result.toStdString();
        EXPECT_FALSE(peer.Received(1));
    }
    {
        // A server without STARTTLS gets neither the password nor the message.
        TSmtpPeer peer("plain", false);
        // The SSL flag is true but the server offers no STARTTLS. The send fails rather than
        // falling back to plain text.
        const QString result = Genel.OtmMailGonder("127.0.0.1", "", "a@ornek.com.tr", "posta", "p@ss word",
                                                   "b@ornek.com.tr", "Konu", "x", peer.Port(), true, nullptr);
        EXPECT_TRUE(result.startsWith("Hata : ")) << result.toStdString();
        QThread::msleep(200);
        EXPECT_FALSE(peer.Received(1));
    }
}

TEST_F(MailSend, WithoutSslNoLogin) {
    TSmtpPeer peer("plain", false);
    // With the SSL flag false, no AUTH is attempted even though a user and password are given, so
    // login stays null.
    ASSERT_EQ(Genel.OtmMailGonder("127.0.0.1", "Ad", "a@ornek.com.tr", "posta", "p@ss word", "b@ornek.com.tr",
                                  "Konu", "düz metin", peer.Port(), false, nullptr),
              "");
    const QJsonObject message = peer.Message(1);
    EXPECT_FALSE(message["tls"].toBool());
    EXPECT_TRUE(message["login"].isNull());
    // Index 3 is the text/plain node, in the same tree shape as with TLS.
    EXPECT_EQ(message["tree"].toArray().at(3)["text"].toString(), "düz metin");
}

TEST_F(MailSend, UnreachableServerGivesTheErrorWithTheTime) {
    // Listening on an ephemeral port and then closing it leaves a local port that refuses
    // connections.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    const QString result = Genel.OtmMailGonder("127.0.0.1", "", "a@ornek.com.tr", "u", "p", "b@ornek.com.tr",
                                               "Konu", "x", port, false, nullptr);
    // The error must look like "Hata : ", then a two-digit, two-digit, four-digit dotted group,
    // ":hh:mm", a space and some detail text.
    static const QRegularExpression form(QStringLiteral("^Hata : \\d\\d\\.\\d\\d\\.\\d{4}:\\d\\d:\\d\\d .+"));
    EXPECT_TRUE(form.match(result).hasMatch()) << result.toStdString();
    // A missing attachment is an error too.
    TStringList attachments;
    // A nonexistent attachment also yields an error, and the error text names the file.
    attachments.Add("/nonexistent/ek.pdf");
    EXPECT_TRUE(Genel
                    .OtmMailGonder("127.0.0.1", "", "a@ornek.com.tr", "u", "p", "b@ornek.com.tr", "Konu", "x",
                                   port, false, &attachments)
                    .contains("ek.pdf"));
}

// ---- SMS through the stand-in sender

namespace {

// SetUp shrinks every wait: 100 ms before the first look, looks every 50 ms, a limit of 10 looks,
// and 100 ms after stopping the sender. This keeps the hang test short.
class SmsSend : public ::testing::Test {
protected:
    void SetUp() override {
        App = Folder.Path() + "/";
        Genel.SmsIlkBeklemeMs = 100;
        Genel.SmsYoklamaMs = 50;
        Genel.SmsYoklamaSiniri = 10;
        Genel.SmsDurdurmaBeklemeMs = 100;
    }
    // QFile::copy does not overwrite an existing file, so the old copy is removed first. The mode
    // file tells the script how to behave.
    void InstallSender(const QString& AMode) {
        QFile::remove(App + "smsserver.exe");
        ASSERT_TRUE(QFile::copy(PeerScript("sms_sender_stand_in.py"), App + "smsserver.exe"));
        Folder.Write("stand-in-mode.txt", AMode.toUtf8());
    }
    // The script records its arguments and the request bytes (as hex) there. A missing file gives
    // an empty object.
    QJsonObject Call() const {
        QFile f(App + "stand-in-call.json");
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    QStringList RequestFiles() const {
        // Request files under App/SMS, sorted by name.
        return QDir(App + "SMS").entryList({"*.txt"}, QDir::Files, QDir::Name);
    }
    TempFolder Folder;
    QString App;
    TQzGenelCmp Genel;
};

// A process that has gone, or is only waiting to be reaped.
bool Gone(qint64 APid) {
    // No /proc entry means the process has gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name in stat may contain ")", so the state letter is found two characters after
    // the last ")". "Z" marks a zombie that is only waiting to be reaped.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST_F(SmsSend, InvalidNumberSendsNothing) {
    InstallSender("ok");
    // The error repeats the raw input. The SMS folder is never created, so nothing was queued.
    EXPECT_EQ(Genel.OtomatikSMSGonder(App, "0212 123 45 67", "x"),
              "Cep telefonu numarası girilmemiş veya hatalı - 0212 123 45 67");
    EXPECT_FALSE(QDir(App + "SMS").exists());
}

TEST_F(SmsSend, WithoutTheSenderTheRequestStays) {
    // Without smsserver.exe the request file is still written and left in place.
    const QString result = Genel.OtomatikSMSGonder(App, "0532 123 45 67", "Merhaba");
    EXPECT_TRUE(result.startsWith("SmsServer.exe programı bulunamadı.")) << result.toStdString();
    EXPECT_EQ(RequestFiles().size(), 1);
}

TEST_F(SmsSend, SuccessAndTheRequestFile) {
    InstallSender("ok");
    // An old result file would otherwise be read as this call's answer.
    Folder.Write("SMS/smserror.txt", "DESCRIPTION=eski"); // an old result is removed first
    // Quotes become spaces, and CR LF and a bare LF each become one space, so the request holds
    // one line.
    EXPECT_EQ(Genel.OtomatikSMSGonder(App, "+90 532 123 45 67|x", "Sayın \"Şükrü\",\r\nbakiye: 5 & 6\nTL"),
              "");
    const QStringList requests = RequestFiles();
    ASSERT_EQ(requests.size(), 1); // smsok.txt is removed at the end
    // Request files are named with 17 digits.
    EXPECT_TRUE(QRegularExpression("^\\d{17}\\.txt$").match(requests[0]).hasMatch())
        << requests[0].toStdString();
    const QJsonObject call = Call();
    // The sender receives TOPLUSMS_SILENT and the request file name.
    EXPECT_EQ(call["argv"].toArray().toVariantList(), QVariantList({"TOPLUSMS_SILENT", requests[0]}));
    // The request is written in the ANSI code page, so it is compared after AnsiToUnicode.
    const QByteArray bytes = QByteArray::fromHex(call["request_hex"].toString().toLatin1());
    // One line of text fit for an SMS, then the normalised digits, never the raw recipient text.
    EXPECT_EQ(AnsiToUnicode(bytes), "Sayin  Sukru , bakiye: 5 &#38; 6 TL\r\n905321234567|905321234567|\r\n");
}

TEST_F(SmsSend, TheSendersErrorText) {
    InstallSender("error Bakiye yetersiz");
    // The sender's DESCRIPTION text is returned as the result, and its error file is deleted
    // afterwards.
    EXPECT_EQ(Genel.OtomatikSMSGonder(App, "5321234567", "x"), "Bakiye yetersiz");
    EXPECT_FALSE(QFile::exists(App + "SMS/smserror.txt"));
    InstallSender("silent");
    // When the sender writes no result at all, the fixed "Mesaj gönderilemedi." is returned.
    EXPECT_EQ(Genel.OtomatikSMSGonder(App, "5321234567", "x"), "Mesaj gönderilemedi.");
}

TEST_F(SmsSend, AHangingSenderIsEndedAndNoOtherProgram) {
    // Another program of the same name, not started by this call, keeps running.
    TempFolder other;
    // A copy of sleep with the same executable name, started outside OtomatikSMSGonder, checks
    // that the process it ends is chosen by PID, not by name.
    ASSERT_TRUE(QFile::copy("/bin/sleep", other.Path() + "/smsserver.exe"));
    QFile::setPermissions(other.Path() + "/smsserver.exe", QFile::permissions("/bin/sleep"));
    TChildProcess bystander(other.Path() + "/smsserver.exe", {"60"});
    ASSERT_EQ(Genel.CalisanProgramSay("smsserver.exe"), 1);

    InstallSender("hang");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Genel.OtomatikSMSGonder(App, "5321234567", "x"), "Mesaj gönderilemedi.");
    // 100 ms, 11 looks of 50 ms, then the sender is ended and 100 ms pass.
    EXPECT_LT(timer.elapsed(), 5000);
    // The script writes its own PID and then the PID of the child it started.
    const QList<QByteArray> pids = Folder.Read("stand-in-pids.txt").split(' ');
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(Gone(pids[0].toLongLong())); // the sender
    // The child may take a moment to be signalled or reaped, so it gets up to 100 × 10 ms.
    for (int i = 0; i < 100 && !Gone(pids[1].toLongLong()); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(Gone(pids[1].toLongLong())); // and what it started
    EXPECT_TRUE(bystander.Running());
}
