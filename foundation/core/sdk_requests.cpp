/*
 * Builds the SDK's request texts as plain strings. Queries are put together from fixed formats
 * with every value percent-encoded, and the login password is hashed unless it already has a
 * digest's length. Queries and replies are wrapped and unwrapped as Base64 of UTF-8. Nothing here
 * sends; the results are only text.
 */
#include "foundation/core/sdk_requests.h"

#include "foundation/core/web_exchange.h"
#include "platform/codepage.h"

#include <QCryptographicHash>

namespace {

QString XmlValue(const QString& AXML) {
    return QString(AXML).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

// The format's "%s" filled in order, each value percent-encoded.
QString Fill(const char* AFormat, std::initializer_list<QString> AValues) {
    // Example: "a=%s&b=%s" with "x" and "y" gives "a=", the encoded x, "&b=", the encoded y and
    // the empty tail; the format itself is taken as Latin-1 and never encoded.
    QString text = QString::fromLatin1(AFormat);
    QString out;
    qsizetype from = 0;
    for (const QString& value : AValues) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        out += text.mid(from, at - from) + TQzGenel::PercentEncode(value);
        from = at + 2;
    }
    return out + text.mid(from);
}

} // namespace

QString TQzGenel::KPServerHost(const QString& DBServer) {
    // "SRV\INST" gives "SRV"; a name without a backslash is returned whole.
    const qsizetype slash = DBServer.indexOf(u'\\');
    return slash < 0 ? DBServer : DBServer.left(slash);
}

QString TQzGenel::SdkBaseAddress(const QString& AHost, const QString& APort, TMessageType AMessageType,
                                 bool AHttps) {
    const QString scheme = AHttps ? QStringLiteral("https") : QStringLiteral("http");
    const QString page = AMessageType == TMessageType::HTTP_GET ? QStringLiteral("getdata.html?") : QString();
    return QStringLiteral("%1://%2:%3/%4").arg(scheme, AHost, APort, page);
}

QString TQzGenel::SdkLoginPassword(const QString& ALoginUserPass) {
    // Only the length is checked, so any 32-character text goes through unhashed.
    if (ALoginUserPass.size() == 32)
        return ALoginUserPass;
    return QString::fromLatin1(
        QCryptographicHash::hash(UnicodeToAnsi(ALoginUserPass), QCryptographicHash::Md5).toHex().toUpper());
}

QString TQzGenel::SdkLoginQuery(const QString& AUserName, const QString& APassword, const QString& ADevCode,
                                const QString& ADevPass) {
    return Fill("command=wlogin&username=%s&password=%s&devCode=%s&devPass=%s",
                {AUserName, APassword, ADevCode, ADevPass});
}

QString TQzGenel::SdkLogoutQuery(const QString& ATrsfPass) {
    return Fill("command=wlogout&tPwd=%s", {ATrsfPass});
}

QString TQzGenel::SdkCariBakiyeQuery(const QString& ATrsfPass, const QString& AAktifSirketKodu,
                                     const QString& AAktifCalismaYili, const QString& AEkSart,
                                     const QString& AField) {
    return Fill("&tpwd=%s&command=get_caribakiyeler&sirketKodu=%s&calismaYili=%s&ekSart=%s&fieldList=%s"
                "&XMLCData=1&",
                {ATrsfPass, AAktifSirketKodu, AAktifCalismaYili, AEkSart, AField});
}

QString TQzGenel::SdkXmlQuery(const QString& ACommand, const QString& ATrsfPass, const QString& AXML,
                              const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    // The multi-argument arg replaces all markers in one pass, so a value holding "%2" is not
    // substituted again.
    return QStringLiteral("&tpwd=%1&command=%2&sirketKodu=%3&calismaYili=%4&xmlValue=%5&")
        .arg(PercentEncode(ATrsfPass), PercentEncode(ACommand), PercentEncode(AAktifSirketKodu),
             PercentEncode(AAktifCalismaYili), PercentEncode(XmlValue(AXML)));
}

QByteArray TQzGenel::SdkEncode(const QString& AQuery) {
    return AQuery.toUtf8().toBase64();
}

QString TQzGenel::SdkDecode(const QByteArray& AReply) {
    QByteArray compact = AReply;
    // Line breaks and outer blanks are removed before decoding, so wrapped Base64 replies decode
    // the same as unwrapped ones.
    compact.replace('\r', QByteArray()).replace('\n', QByteArray());
    return QString::fromUtf8(QByteArray::fromBase64(compact.trimmed()));
}

QString TQzGenel::SdkLoginToken(const QString& AReply) {
    // mid(2) skips the "1" and the one character after it: "1|abc" gives "abc"; any other first
    // character, or an empty reply, gives empty.
    return AReply.startsWith(u'1') ? AReply.mid(2) : QString();
}
