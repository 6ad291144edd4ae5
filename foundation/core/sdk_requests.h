#pragma once

// The requests of the suite server's SDK web API, without a network: the query texts (every value
// percent-encoded), the login password, the server's base address, the Base64 wrapping both ways and the
// login reply. foundation/net/sdk_client.h sends them.

#include <QByteArray>
#include <QString>

// How a request travels: a form posted to the server's root, or appended to its getdata.html page.
enum class TMessageType { HTTP_POST = 0, HTTP_GET = 1 };

namespace TQzGenel {

// The host of the database server's name: the text before any backslash (instance names dropped).
QString KPServerHost(const QString& DBServer);
// "http://host:port/" for POST, "http://host:port/getdata.html?" for GET; https when AHttps.
QString SdkBaseAddress(const QString& AHost, const QString& APort, TMessageType AMessageType, bool AHttps);

// The password sent at login: a 32-character text as it stands (already a digest), else the MD5 digest of
// its bytes in the system's ANSI code page as 32 upper-case hexadecimal digits.
QString SdkLoginPassword(const QString& ALoginUserPass);

QString SdkLoginQuery(const QString& AUserName, const QString& APassword, const QString& ADevCode,
                      const QString& ADevPass);
QString SdkLogoutQuery(const QString& ATrsfPass);
QString SdkCariBakiyeQuery(const QString& ATrsfPass, const QString& AAktifSirketKodu,
                           const QString& AAktifCalismaYili, const QString& AEkSart, const QString& AField);
// A document posted as XML under ACommand ("postxml_fatura", ...); CR LF in the XML become blanks first.
QString SdkXmlQuery(const QString& ACommand, const QString& ATrsfPass, const QString& AXML,
                    const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);

// The query as UTF-8 in Base64 (standard alphabet, "=" padding, no line breaks).
QByteArray SdkEncode(const QString& AQuery);
// A reply: Base64 (line breaks ignored) of UTF-8 text.
QString SdkDecode(const QByteArray& AReply);
// The transfer pass of a login reply: from its third character on when it begins with "1", else empty.
QString SdkLoginToken(const QString& AReply);

} // namespace TQzGenel
