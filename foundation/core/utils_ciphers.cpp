/*
 * Wraps the project's AES-128, Blowfish and Base64 helpers into TUtils' string ciphers and adds a
 * byte-wise stream cipher under a stored key. The JSON pair puts AES text in a {"data": ...}
 * object, the Mad pair chains Blowfish with Base64 over ANSI bytes, and StrCipher1 runs
 * StreamCipher with optional Base64. The decrypting paths turn exceptions into an empty string.
 */
#include "foundation/core/utils_ciphers.h"

#include "foundation/core/blowfish.h"
#include "foundation/core/cipher_keys.h"
#include "foundation/core/crypto_utils.h"
#include "platform/codepage.h"

#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;

namespace {

// An empty key falls back to the stored cipher key, so callers may leave AKey out.
QString KeyOrDefault(const QString& AKey) {
    return AKey.isEmpty() ? GetCipherKey(-1) : AKey;
}

// Turns the |^13| and |^10| markers back into CR and LF; both directions of StrCipher1 apply it to
// their output.
QString RestoreLineBreaks(QString text) {
    return text.replace(QStringLiteral("|^13|"), QStringLiteral("\r"))
        .replace(QStringLiteral("|^10|"), QStringLiteral("\n"));
}

} // namespace

QString TUtils::AES128_Encrypt(const QString& Value, const QString& Password) {
    return AES128EncryptStr(Value, Password);
}

QString TUtils::AES128_Decrypt(const QString& Value, const QString& Password) {
    try {
        return AES128DecryptStr(Value, Password);
    } catch (const std::exception&) {
        return {};
    }
}

QString TUtils::Json_Encrypt(const QString& Value, const QString& AKey) {
    const QString cipher = AES128_Encrypt(Value, KeyOrDefault(AKey));
    TJson object = TJson::object();
    object["data"] = cipher.toStdString();
    return QString::fromStdString(object.dump());
}

// The decrypted text must itself parse as JSON and comes back re-serialised compactly; a parse or
// decrypt failure, or a missing or non-string "data", gives an empty string.
QString TUtils::Json_Decrypt(const QString& AJson, const QString& AKey) {
    try {
        const TJson outer = TJson::parse(AJson.toStdString());
        if (!outer.is_object() || !outer.contains("data") || !outer["data"].is_string())
            return {};
        const QString cipher = QString::fromStdString(outer["data"].get<std::string>());
        const QString plain = AES128DecryptStr(cipher, KeyOrDefault(AKey));
        return QString::fromStdString(TJson::parse(plain.toStdString()).dump());
    } catch (const std::exception&) {
        return {};
    }
}

QString TUtils::MadSifrele(const QByteArray& DataStr, const QByteArray& PasswordStr) {
    return Base64EncodeStr(BlowfishEncryptStr(DataStr, PasswordStr));
}

QString TUtils::MadSifreCoz(const QByteArray& DataStr, const QByteArray& PasswordStr) {
    return AnsiToUnicode(BlowfishDecryptStr(Base64DecodeStr(QString::fromLatin1(DataStr)), PasswordStr));
}

QString TUtils::MadSifrele(const QString& DataStr, const QString& PasswordStr) {
    return MadSifrele(UnicodeToAnsi(DataStr), UnicodeToAnsi(PasswordStr));
}

QString TUtils::MadSifreCoz(const QString& DataStr, const QString& PasswordStr) {
    return MadSifreCoz(UnicodeToAnsi(DataStr), UnicodeToAnsi(PasswordStr));
}

// Adds (encode) or subtracts (decode) the key's bytes modulo 256, repeating the key along the
// buffer: byte 0xF0 with key byte 0x20 encodes to 0x10 and decodes back to 0xF0. An empty key
// leaves the buffer unchanged.
void TUtils::StreamCipher(QByteArray& AStream, bool AEncode) {
    const QByteArray key = UnicodeToAnsi(GetCipherKey(3));
    if (key.isEmpty())
        return;
    const qsizetype length = key.size();
    char* data = AStream.data();
    for (qsizetype i = 0; i < AStream.size(); ++i) {
        const uint8_t k = uint8_t(key[i % length]);
        data[i] = char(AEncode ? uint8_t(data[i]) + k : uint8_t(data[i]) - k);
    }
}

QString TUtils::StrCipher1(const QString& AValue, bool AEncode, bool ABase64) {
    try {
        QByteArray bytes;
        if (AEncode) {
            bytes = UnicodeToAnsi(AValue);
            StreamCipher(bytes, true);
            return RestoreLineBreaks(ABase64 ? BytesToBase64(bytes) : AnsiToUnicode(bytes));
        }
        bytes = ABase64 ? Base64ToBytes(AValue) : UnicodeToAnsi(AValue);
        StreamCipher(bytes, false);
        return RestoreLineBreaks(AnsiToUnicode(bytes));
    } catch (const std::exception&) {
        return {};
    }
}
