#pragma once

#include <QByteArray>
#include <QString>

// AES-128-CBC text cipher of the web-service texts: the key is the first 16 bytes of the SHA-256 of
// the password's UTF-16LE bytes, the initial vector is zero, the plain bytes are the text's UTF-16LE
// bytes with PKCS#5 padding, and the cipher text is base64. Deciphered text is trimmed.
// An empty password raises Exception "Şifre Boş Olamaz"; an empty value gives ''.
QString AES128EncryptStr(const QString& value, const QString& password);
// Raises Exception on bad base64 or a wrong password (the padding check fails).
QString AES128DecryptStr(const QString& value, const QString& password);
// The same with the base64 text written as hex units.
QString AES128EncryptHex(const QString& value, const QString& password);
QString AES128DecryptHex(const QString& value, const QString& password);

// Every UTF-16 unit as upper-case hex of at least two digits, and back from pairs of hex digits.
// The value of a hexadecimal digit, -1 for any other character.
int HexDigitValue(QChar c);
QString StrToHexUnits(const QString& value);
// Raises EConvertError for a pair that is not hexadecimal; an odd last character is ignored.
QString HexUnitsToStr(const QString& value);

// Strict base64 (RFC 4648, "=" padding, no line breaks); a malformed text raises EConvertError.
QString BytesToBase64(const QByteArray& bytes);
QByteArray Base64ToBytes(const QString& text);

// The lenient base64 of the string cipher: a text whose length is not a positive multiple of 4
// decodes to nothing; the first character outside the alphabet ends decoding.
QString Base64EncodeStr(const QByteArray& bytes);
QByteArray Base64DecodeStr(const QString& text);

// Delphi's Trim: drops leading and trailing spaces and control characters.
QString TrimControls(const QString& value);

// Whether two secrets are equal, in a time that does not depend on where they differ (their SHA-256
// digests are compared).
bool SecretEquals(const QByteArray& a, const QByteArray& b);
// Overwrites the text's units before it is dropped, so that a secret does not linger in freed memory.
void WipeSecret(QString& value);
