// Replies in the encodings servers declare (byte order mark, HTTP charset, XML declaration) are read in
// that encoding; an unknown encoding, bytes invalid in it and characters XML does not allow are refused,
// never replaced.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace SoapTestLiteral;

namespace {

QByteArray Reply(const QByteArray& AEncoding, const QByteArray& AName) {
    const QByteArray declaration =
        AEncoding.isEmpty() ? QByteArray() : "<?xml version=\"1.0\" encoding=\"" + AEncoding + "\"?>";
    return declaration +
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<EchoResponse xmlns=\"urn:test-types\"><Name>" +
           AName + "</Name></EchoResponse></s:Body></s:Envelope>";
}

QByteArray Utf16(const QString& AText, QStringEncoder::Encoding AEncoding) {
    QStringEncoder encoder(AEncoding, QStringEncoder::Flag::WriteBom);
    return encoder.encode(AText);
}

class SoapEncoding : public ::testing::Test {
protected:
    void SetUp() override {
        SoapTestLiteral::Initialize();
        FPort.Settings().Url = FServer.Url();
    }
    QString Name(const QByteArray& ABody, const QString& AContentType) {
        FServer.AnswerBytes(ABody, AContentType);
        EchoRequest request;
        return FPort.Echo(QStringLiteral("t"), &request)->Name();
    }
    QString Error(const QByteArray& ABody, const QString& AContentType) {
        try {
            Name(ABody, AContentType);
        } catch (const ESOAPError& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    }
    SoapStandIn FServer;
    ITestPort FPort;
};

TEST_F(SoapEncoding, DeclaredEncodingsAreRead) {
    const QString turkish = QStringLiteral("şİğ Üç €");
    const QByteArray cp1254 = "\xFE\xDD\xF0 \xDC\xE7 \x80"; // the same in windows-1254
    EXPECT_EQ(Name(Reply("windows-1254", cp1254), QStringLiteral("text/xml")), turkish);
    EXPECT_EQ(Name(Reply({}, cp1254), QStringLiteral("text/xml; charset=\"Windows-1254\"")), turkish);
    // ISO-8859-9 has no euro sign; its letters are windows-1254's.
    EXPECT_EQ(Name(Reply("ISO-8859-9", cp1254.left(6)), QStringLiteral("text/xml")), turkish.left(6));
    // A byte order mark outranks the HTTP charset and the declaration.
    const QString reply = QString::fromUtf8(Reply("UTF-16", turkish.toUtf8()));
    EXPECT_EQ(Name(Utf16(reply, QStringEncoder::Utf16LE), QStringLiteral("text/xml; charset=iso-8859-9")),
              turkish);
    EXPECT_EQ(Name(Utf16(reply, QStringEncoder::Utf16BE), QStringLiteral("text/xml")), turkish);
    EXPECT_EQ(Name("\xEF\xBB\xBF" + Reply({}, turkish.toUtf8()), QStringLiteral("text/xml")), turkish);
}

TEST_F(SoapEncoding, UnknownEncodingsAndInvalidBytesAreRefused) {
    struct Case {
        QByteArray Body;
        QString ContentType;
        const char* Expected;
    };
    const Case cases[] = {
        {Reply("x-klingon", "a"), QStringLiteral("text/xml"), "encoding \"x-klingon\", which is not known"},
        // Plain ASCII reads alike in any charset; other bytes are not decoded in a charset nobody knows.
        {Reply({}, "\xC5\x9F"), QStringLiteral("text/xml; charset=x-klingon"), "not known"},
        {Reply({}, "\xC3\x28"), QStringLiteral("text/xml; charset=utf-8"), "not valid UTF-8"},
        {Reply({}, "\xFE\xDD"), QStringLiteral("text/xml"), "not valid UTF-8"}, // windows-1254, undeclared
        {Reply({}, "\xED\xA0\x80"), QStringLiteral("text/xml"), "not valid UTF-8"}, // a surrogate
        {Reply({}, "\xEF\xBF\xBF"), QStringLiteral("text/xml"), "not valid UTF-8"}, // U+FFFF
        {Reply({}, "a\x01z"), QStringLiteral("text/xml"), "character XML does not allow"},
        {Reply({}, QByteArray("a\0z", 3)), QStringLiteral("text/xml"), "character XML does not allow"},
        {Reply("windows-1254", "\x81"), QStringLiteral("text/xml"), "not valid windows-1254"},
        {Reply("windows-1254", "\x02"), QStringLiteral("text/xml"), "character XML does not allow"},
    };
    for (const Case& c : cases) {
        const QString error = Error(c.Body, c.ContentType);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Expected)))
            << c.Expected << ": " << error.toStdString();
    }
}

// Without a byte order mark, a declaration that names another encoding than the HTTP charset is followed
// when the text is valid in it; otherwise the reply is refused, naming both.
TEST_F(SoapEncoding, CharsetAndDeclarationThatDisagree) {
    const QString turkish = QStringLiteral("şİğ Üç €");
    const QByteArray cp1254 = "\xFE\xDD\xF0 \xDC\xE7 \x80";
    struct Case {
        QByteArray Body;
        const char* ContentType;
        QString Expected; // the name read, or the error's text
    };
    const Case cases[] = {
        {Reply("utf-8", turkish.toUtf8()), "text/xml; charset=iso-8859-9", turkish},
        {Reply("windows-1254", cp1254), "text/xml; charset=iso-8859-9", turkish},
        {Reply("windows-1254", cp1254), "text/xml; charset=utf-8", turkish},
        {Reply("ISO_8859-9", cp1254.left(6)), "text/xml; charset=iso-8859-9", turkish.left(6)},
        {"\xEF\xBB\xBF" + Reply("windows-1254", turkish.toUtf8()), "text/xml; charset=iso-8859-9", turkish},
        {Reply("UTF-8", cp1254), "text/xml; charset=windows-1254",
         QStringLiteral(
             "The reply is sent as windows-1254 but declares itself UTF-8, and is not valid UTF-8")},
        {Reply("windows-1254", "\x81"), "text/xml; charset=iso-8859-9",
         QStringLiteral("The reply is sent as iso-8859-9 but declares itself windows-1254, and is not valid "
                        "windows-1254")},
    };
    for (const Case& c : cases) {
        const QString contentType = QString::fromLatin1(c.ContentType);
        const QString read = Error(c.Body, contentType) == QStringLiteral("no error")
                                 ? Name(c.Body, contentType)
                                 : Error(c.Body, contentType);
        EXPECT_TRUE(read.startsWith(c.Expected)) << c.ContentType << ": " << read.toStdString();
    }
}

} // namespace
