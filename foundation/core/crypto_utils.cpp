/*
 * Implements the text cipher and its encodings: text becomes UTF-16LE bytes, AesCbc runs
 * AES-128-CBC through OpenSSL's EVP interface with a key from SHA-256 of the password and a zero
 * initial vector, and the result is base64, optionally rewritten as hex units. Deciphering runs
 * the same chain backwards and trims the text. Strict and lenient base64 decoders, a digest-based
 * comparison and a wipe for secret strings complete it.
 */
#include "foundation/core/crypto_utils.h"

#include "platform/exception.h"

#include <algorithm>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace {

// Low byte first per UTF-16 unit, surrogates passing as two units: U+00E9 gives E9 00.
QByteArray Utf16Le(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// An odd trailing byte is dropped.
QString FromUtf16Le(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
    return text;
}

void CheckPassword(const QString& password) {
    if (password.isEmpty())
        throw Exception(QStringLiteral("Şifre Boş Olamaz"));
}

// Only 16 of the 32 digest bytes are used, and the same password always yields the same key.
QByteArray DeriveAES128Key(const QString& password) {
    const QByteArray bytes = Utf16Le(password);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), 16);
}

QByteArray AesCbc(const QByteArray& input, const QString& password, bool encrypt) {
    using TCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
    TCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const QByteArray key = DeriveAES128Key(password);
    const unsigned char iv[16] = {};
    auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, iv, encrypt ? 1 : 0) != 1)
        throw Exception(QStringLiteral("AES cipher could not be initialised"));
    // Room for one extra block, the most padding can add; the buffer is then cut to the bytes
    // actually produced.
    QByteArray out(input.size() + 16, '\0');
    int len1 = 0, len2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // With a wrong key, deciphering almost always fails the padding check in EVP_CipherFinal_ex
    // and raises.
    if (EVP_CipherUpdate(ctx.get(), o, &len1, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + len1, &len2) != 1)
        throw Exception(encrypt ? QStringLiteral("AES encryption failed")
                                : QStringLiteral("Bad data: the text could not be deciphered"));
    out.truncate(len1 + len2);
    return out;
}

} // namespace

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

namespace {

int AlphabetIndex(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

} // namespace

// Every unit up to 0x20 counts, so spaces and control characters are stripped from both ends; an
// all-blank text gives an empty one.
QString TrimControls(const QString& value) {
    qsizetype start = 0, end = value.size();
    while (start < end && value[start].unicode() <= ' ')
        ++start;
    while (end > start && value[end - 1].unicode() <= ' ')
        --end;
    return value.mid(start, end - start);
}

QString AES128EncryptStr(const QString& value, const QString& password) {
    CheckPassword(password);
    if (value.isEmpty())
        return {};
    return TrimControls(BytesToBase64(AesCbc(Utf16Le(value), password, true)));
}

QString AES128DecryptStr(const QString& value, const QString& password) {
    CheckPassword(password);
    if (value.isEmpty())
        return {};
    // Trimming the plain text means "  x " is returned as "x".
    return TrimControls(FromUtf16Le(AesCbc(Base64ToBytes(value), password, false)));
}

QString AES128EncryptHex(const QString& value, const QString& password) {
    return StrToHexUnits(AES128EncryptStr(value, password));
}

QString AES128DecryptHex(const QString& value, const QString& password) {
    return AES128DecryptStr(HexUnitsToStr(value), password);
}

// "A" becomes "41"; units above 0xFF give three or four digits, e.g. U+0130 gives "130", while
// base64 text is ASCII, so AES128EncryptHex always gets two digits per unit.
QString StrToHexUnits(const QString& value) {
    QString out;
    out.reserve(value.size() * 2);
    for (QChar c : value)
        out += QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    return out;
}

QString HexUnitsToStr(const QString& value) {
    QString out;
    out.reserve(value.size() / 2);
    // Each pair becomes one unit below 0x100: "4A" gives 'J'.
    for (qsizetype i = 0; i + 1 < value.size(); i += 2) {
        const int high = HexDigitValue(value[i]), low = HexDigitValue(value[i + 1]);
        if (high < 0 || low < 0)
            throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(value.mid(i, 2)));
        out.append(QChar(char16_t(high << 4 | low)));
    }
    return out;
}

QString BytesToBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Base64ToBytes(const QString& text) {
    // toLatin1 turns characters outside Latin-1 into '?', which decoding rejects; the length check
    // also demands whole quartets, so "QQ" fails while "QQ==" gives "A".
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.size() % 4 != 0)
        throw EConvertError(QStringLiteral("Invalid base64 text"));
    return *result;
}

QString Base64EncodeStr(const QByteArray& bytes) {
    return BytesToBase64(bytes);
}

QByteArray Base64DecodeStr(const QString& text) {
    QByteArray out;
    if (text.isEmpty() || text.size() % 4 != 0)
        return out;
    for (qsizetype g = 0; g < text.size(); g += 4) {
        int v[4] = {0, 0, 0, 0};
        int valid = 0;
        // A failed lookup leaves -1 in v[valid].
        while (valid < 4 && (v[valid] = AlphabetIndex(text[g + valid])) >= 0)
            ++valid;
        // Reset to 0 so the -1 does not spill into the assembled bits. For "QQ==", v = {16,16,0,0}
        // and n = 0x410000, giving the single byte 0x41.
        if (valid < 4)
            v[valid] = 0;
        const uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        if (valid == 4) {
            out.append(char(n >> 16)).append(char(n >> 8)).append(char(n));
            continue;
        }
        out.append(char(n >> 16));
        if (valid == 3)
            out.append(char(n >> 8));
        break;
    }
    return out;
}

// Hashing first gives CRYPTO_memcmp equal-length inputs, so secrets of different lengths are
// compared in the same time too.
bool SecretEquals(const QByteArray& a, const QByteArray& b) {
    unsigned char da[SHA256_DIGEST_LENGTH], db[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(a.constData()), size_t(a.size()), da);
    SHA256(reinterpret_cast<const unsigned char*>(b.constData()), size_t(b.size()), db);
    return CRYPTO_memcmp(da, db, SHA256_DIGEST_LENGTH) == 0;
}

void WipeSecret(QString& value) {
    // A shared text has other owners still holding it; only a text of our own is overwritten.
    if (value.isDetached())
        std::fill(value.data(), value.data() + value.size(), QChar(u'\0'));
    // The text is empty on return whether or not its units were overwritten.
    value.clear();
}
