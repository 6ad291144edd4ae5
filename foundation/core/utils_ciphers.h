#pragma once

// TUtils' ciphers (keys from TCipherKeys).

#include <QByteArray>
#include <QString>

namespace TUtils {

QString AES128_Encrypt(const QString& Value, const QString& Password);
QString AES128_Decrypt(const QString& Value, const QString& Password);
QString Json_Encrypt(const QString& Value, const QString& AKey = {});
QString Json_Decrypt(const QString& AJson, const QString& AKey = {});
QString MadSifrele(const QByteArray& DataStr, const QByteArray& PasswordStr);
QString MadSifreCoz(const QByteArray& DataStr, const QByteArray& PasswordStr);
// The same with the texts converted to the ANSI code page and the result back from it.
QString MadSifrele(const QString& DataStr, const QString& PasswordStr);
QString MadSifreCoz(const QString& DataStr, const QString& PasswordStr);
// Vigenère cipher under key 3, in place over the whole buffer.
void StreamCipher(QByteArray& AStream, bool AEncode);
QString StrCipher1(const QString& AValue, bool AEncode, bool ABase64);

} // namespace TUtils
