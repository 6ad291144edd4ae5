/*
 * Provides the shared true, false and null texts, key lowering that keeps a key's length, decimal
 * digits written without an exponent, and UTF-8 decoding with an ASCII fast path ahead of Qt's
 * stateless decoder.
 */
#include "foundation/core/json_text.h"

#include "platform/decimal_digits.h"

#include <QStringDecoder>

const QString JSONTrueText = QStringLiteral("true");
const QString JSONFalseText = QStringLiteral("false");
const QString JSONNullText = QStringLiteral("null");

// ASCII without capitals is returned as is, without a copy. After that, a pair or a BMP character
// is written back only when its lower case needs the same number of units, and lone surrogates
// stay.
QString JSONLowerKey(const QString& Key) {
    qsizetype i = 0;
    while (i < Key.size() && Key[i].unicode() < 0x80 && (Key[i].unicode() < u'A' || Key[i].unicode() > u'Z'))
        ++i;
    if (i == Key.size())
        return Key;
    QString lower = Key;
    QChar* p = lower.data();
    for (const qsizetype n = lower.size(); i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                p[i] = QChar(char16_t(c + 32));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate()) {
            const char32_t mapped = QChar::toLower(QChar::surrogateToUcs4(c, p[i + 1].unicode()));
            if (QChar::requiresSurrogates(mapped)) {
                p[i] = QChar(QChar::highSurrogate(mapped));
                p[i + 1] = QChar(QChar::lowSurrogate(mapped));
            }
            ++i;
        } else if (c == 0x130) {
            p[i] = QLatin1Char('i'); // İ: Qt keeps it, as its full lower case is two characters
        } else if (!QChar::isSurrogate(c)) {
            const char32_t mapped = QChar::toLower(char32_t(c));
            if (!QChar::requiresSurrogates(mapped))
                p[i] = QChar(char16_t(mapped));
        }
    }
    return lower;
}

// Exponent counts the digits before the point. Digits 125 give 1.25 with exponent 1, 12500 with
// exponent 5, and 0.0125 with exponent -1.
QString JSONPlainDigits(const TDecimalDigits& Digits) {
    if (Digits.IsZero())
        return QStringLiteral("0");
    const QString digits = QString::fromStdString(Digits.Digits);
    QString text = Digits.Negative ? QStringLiteral("-") : QString();
    if (Digits.Exponent <= 0)
        text += QStringLiteral("0.") + QString(-Digits.Exponent, QLatin1Char('0')) + digits;
    else if (Digits.Exponent >= digits.size())
        text += digits + QString(Digits.Exponent - digits.size(), QLatin1Char('0'));
    else
        text += digits.left(Digits.Exponent) + QLatin1Char('.') + digits.mid(Digits.Exponent);
    return text;
}

// ASCII bytes are widened one to one until the first byte of 0x80 or more. Only the rest is
// decoded, and it is appended after them.
char16_t* JSONUtf8Into(char16_t* Out, const char* From, size_t Count) {
    size_t i = 0;
    for (; i < Count && static_cast<unsigned char>(From[i]) < 0x80; ++i)
        Out[i] = char16_t(From[i]);
    if (i == Count)
        return Out + Count;
    // Each call stands alone, and a byte-order mark inside a text is a character like any other.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return reinterpret_cast<char16_t*>(decoder.appendToBuffer(
        reinterpret_cast<QChar*>(Out + i), QByteArrayView(From + i, qsizetype(Count - i))));
}

// The text is sized at one character per byte and then cut to what was decoded: a two-byte "é"
// gives size 2, cut to 1.
QString JSONUtf8Text(const char* From, size_t Count) {
    QString text(qsizetype(Count), Qt::Uninitialized);
    auto* begin = reinterpret_cast<char16_t*>(text.data());
    text.truncate(JSONUtf8Into(begin, From, Count) - begin);
    return text;
}
