/*
 * Thin wrappers over the cipher helpers: Blowfish with base64 text, a per-unit complement, and a
 * database-side function.
 */
#include "foundation/core/blowfish.h"
#include "foundation/core/crypto_utils.h"
#include "foundation/core/qz_connection.h"
#include "foundation/core/qz_storage.h"
#include "foundation/core/utils_ciphers.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format.h"

QByteArray TQzGenelCmp::MadSifrele(const QByteArray& DataStr, const QByteArray& PasswordStr) {
    return TUtils::MadSifrele(DataStr, PasswordStr).toLatin1(); // base64: ASCII
}

QByteArray TQzGenelCmp::MadSifreCoz(const QByteArray& DataStr, const QByteArray& PasswordStr) {
    // Reverses MadSifrele: the Latin-1 text is base64-decoded first and the bytes are then
    // Blowfish-decrypted with the password.
    return BlowfishDecryptStr(Base64DecodeStr(QString::fromLatin1(DataStr)), PasswordStr);
}

QString TQzGenelCmp::EnDeCrypt(const QString& Value) {
    return TStoredValue::EnDeCrypt(Value);
}

QString TQzGenelCmp::EnDeCryptDB(IQzConnection& Connection, const QString& Value, int Index) {
    // The value enters the statement as a quoted SQL literal and Index as a number; the single
    // result is read back as text.
    return Connection
        .SingleValue(Format(QStringLiteral("SELECT ENDECRYPT(%s,%d) FROM RDB$DATABASE"),
                            {QuotedSqlText(Value), Index}))
        .toString();
}
