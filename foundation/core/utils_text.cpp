/*
 * Small conversions between text, bytes and numbers: hex strings, digit filtering, fixed-point
 * assembly, line-break and accelerator encoding, byte-size labels, progress percentages, wrapped
 * Base64 and upper-case MD5 digests. MD5 can mix in TCipherKeys' run key.
 */
#include "foundation/core/utils_text.h"

#include "foundation/core/cipher_keys.h"
#include "foundation/core/crypto_utils.h"
#include "platform/codepage.h"
#include "platform/rtl.h"

#include <QCryptographicHash>

namespace {

const char* const kByteUnits[] = {"Byte(s)", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

// QChar::isDigit also accepts non-ASCII digits, and these pass on to StrToInt64Def in StrToNumber.
QString KeepDigits(const QString& value, bool digits) {
    QString out;
    for (QChar c : value)
        if (c.isDigit() == digits)
            out += c;
    return out;
}

} // namespace

QString TUtils::BoolToStr(bool AValue, const QString& TrueStr, const QString& FalseStr) {
    return AValue ? TrueStr : FalseStr;
}

QString TUtils::BytesToHexStr(const QByteArray& AByteArray, const QString& ABefore,
                              const QString& ASeparator) {
    QString out;
    // Each byte gets the separator and prefix, then the leading separator is cut: bytes 0A FF with
    // prefix "0x" and separator "," give "0x0A,0xFF"; no bytes give "".
    for (char b : AByteArray)
        out += ASeparator + ABefore + QString::asprintf("%02X", uint(uint8_t(b)));
    return out.mid(ASeparator.size());
}

QByteArray TUtils::CombineBytes(std::initializer_list<QByteArray> AArrays) {
    QByteArray out;
    for (const QByteArray& a : AArrays)
        out += a;
    return out;
}

QString TUtils::StringToHex(const QString& AValue) {
    return StrToHexUnits(AValue);
}

QString TUtils::HexToString(const QString& AValue) {
    return HexUnitsToStr(AValue);
}

QString TUtils::StrRemoveNonNumber(const QString& AValue) {
    return KeepDigits(AValue, true);
}

QString TUtils::StrRemoveNumber(const QString& AValue) {
    return KeepDigits(AValue, false);
}

int64_t TUtils::StrToNumber(const QString& AValue, int64_t ADefault) {
    // Sign and decimal point are dropped with the other non-digits, so "-12.5" gives 125.
    return StrToInt64Def(StrRemoveNonNumber(AValue), ADefault);
}

double TUtils::IntToFloat(int64_t Ondalik, int ABasamakSayisi, int64_t TamSayi) {
    return double(TamSayi) + double(Ondalik) / std::pow(10.0, ABasamakSayisi);
}

QString TUtils::ExtractLast(const QString& AValue, const QString& ADelimiter) {
    // ADelimiter is a set of characters: "a/b\c" with "/\" gives "c"; when none is found the whole
    // text returns.
    for (qsizetype i = AValue.size() - 1; i >= 0; --i)
        if (ADelimiter.contains(AValue[i]))
            return AValue.mid(i + 1);
    return AValue;
}

QString TUtils::MakeStr(QChar AChar, int ACount) {
    return ACount > 0 ? QString(ACount, AChar) : QString();
}

QString TUtils::EncodeLineBreak(const QString& AValue, const QString& Seperator) {
    QString text = AValue;
    // CRLF is replaced first so the pair becomes one separator, not two.
    text.replace(QStringLiteral("\r\n"), Seperator).replace(u'\r', Seperator).replace(u'\n', Seperator);
    // A caption's accelerator marks: "&&" is a literal ampersand, a single "&" goes.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

QString TUtils::DecodeLineBreak(const QString& AValue, const QString& Seperator) {
    if (Seperator.isEmpty())
        return AValue;
    return QString(AValue).replace(Seperator, QStringLiteral("\r\n"));
}

QString TUtils::FormatBytes(int64_t ABytes, bool Spaced) {
    int e = 0;
    // The unit grows while the value exceeds the next power of 1024, up to YB: exactly 1024 stays
    // "1024 Byte(s)", and 1600 becomes 1.5625 and prints "2 KB"; from MB on two decimals show.
    while (e < 8 && double(ABytes) > std::pow(1024.0, e + 1))
        ++e;
    const double value = double(ABytes) / std::pow(1024.0, e);
    const QString space = Spaced ? QStringLiteral(" ") : QString();
    return Format(e <= 1 ? QStringLiteral("%.0f%s%s") : QStringLiteral("%.2f%s%s"),
                  {value, space, QString::fromLatin1(kByteUnits[e])});
}

int64_t TUtils::ProgresCalc(int64_t APosition, int64_t ASize) {
    // No size yet means no progress, not a division by zero.
    if (ASize == 0)
        return 0;
    // Example: position 50 of 200 gives 25.
    return Round(double(APosition) / double(ASize) * 100);
}

QString TUtils::EncodeBase64(const QByteArray& AStream) {
    const QString flat = BytesToBase64(AStream);
    QString out;
    // Lines of 76 characters joined by CRLF, with none after the last: 100 bytes give 136
    // characters, a 76-character line and a 60-character line.
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out += QStringLiteral("\r\n");
        out += flat.mid(i, 76);
    }
    return out;
}

QString TUtils::MD5(const QVariant& AValue, bool IncludeChacheKey) {
    // The hash is over the text's ANSI bytes and comes back as 32 upper-case hex digits.
    QString text = AValue.toString();
    if (IncludeChacheKey)
        text += QString::fromUtf8(TCipherKeys::RunKey());
    return QString::fromLatin1(
        QCryptographicHash::hash(UnicodeToAnsi(text), QCryptographicHash::Md5).toHex().toUpper());
}
