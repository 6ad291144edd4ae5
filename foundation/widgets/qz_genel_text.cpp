/*
 * String utilities for the component. Named blocks are kept inside text values between <[name]>
 * and </[name]> lines, and values are split or picked apart by separators. Letters are folded to
 * ASCII capitals, text is percent-coded in the ANSI codepage or UTF-8, and colours, bytes and
 * Base64 streams are converted. The block functions work on line lists and join them with CRLF
 * after every line, so StringDeletePart and StringSetPart always end with a line break.
 */
#include "foundation/core/crypto_utils.h"
#include "foundation/core/str.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/format.h"
#include "platform/format_float.h"
#include "platform/string_list.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>

namespace {
// Splits using TStringList's line-break rules.
QStringList TextLines(const QString& Value) {
    TStringList lines;
    lines.SetText(Value);
    return lines.ToStringList();
}

// Every line, the last included, gets CRLF, so an empty list gives an empty string and a single
// line "a" gives "a\r\n".
QString ListText(const QStringList& Lines) {
    QString text;
    for (const QString& line : Lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Whole-line, case-insensitive match; returns the first occurrence or -1.
int IndexOfLine(const QStringList& Lines, const QString& Line) {
    for (int i = 0; i < Lines.size(); ++i)
        if (Lines[i].compare(Line, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString OpenMarker(const QString& Name) {
    return QStringLiteral("<[%1]>").arg(Name);
}
QString CloseMarker(const QString& Name) {
    return QStringLiteral("</[%1]>").arg(Name);
}

// Only the low four bits are used, and callers pass the byte both shifted and unshifted, so 0xA7
// gives 'A' and then '7'.
char HexDigit(int v) {
    return "0123456789ABCDEF"[v & 15];
}

// Valid UTF-8 survives a round trip unchanged; invalid bytes become U+FFFD.
bool IsValidUtf8(const QByteArray& Bytes) {
    return QString::fromUtf8(Bytes).toUtf8() == Bytes;
}
} // namespace

QString TQzGenelCmp::AccellTemizle(const QString& MenuCaption) {
    return QString(MenuCaption).remove(QLatin1Char('&'));
}

QString TQzGenelCmp::EncodeLineBreak(const QString& Value, const QString& Seperator) {
    return TStr::QzEncodeLineBreak(Value, Seperator);
}

QString TQzGenelCmp::DecodeLineBreak(const QString& Value, const QString& Seperator) {
    return TStr::QzDecodeLineBreak(Value, Seperator);
}

// Each delimiter character ends a piece, so "a,,b" split on ',' gives "a", "" and "b", and a
// trailing delimiter adds a final empty piece. Empty input gives no pieces at all.
QStringList TQzGenelCmp::SplitString(const QString& S, const QString& Delimiters) {
    if (S.isEmpty())
        return {};
    QStringList result;
    QString piece;
    for (QChar c : S) {
        if (Delimiters.contains(c)) {
            result << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    result << piece;
    return result;
}

// Items are counted from 1, and only a one-character separator splits. For example, "a; b;c" with
// index 2 and ";" gives "b". An index past the end gives an empty string, and a longer or empty
// separator leaves the whole value as item 1.
QString TQzGenelCmp::GetValueItems(const QString& AValue, int ItemIndex, const QString& AAyrac) {
    int item = 1;
    QString collected;
    for (QChar c : AValue) {
        if (AAyrac.size() == 1 && c == AAyrac[0]) {
            if (item == ItemIndex)
                break;
            ++item;
        } else if (item == ItemIndex) {
            collected += c;
        }
    }
    return collected.trimmed();
}

bool TQzGenelCmp::StringEmpty(const QString& Text) {
    // True for empty text and for text made only of characters with codes up to 32, such as spaces
    // and control characters.
    return std::all_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() <= ' '; });
}

// Splits at the last space, so "Ali Veli Can" gives "Ali Veli" for DonusTipi 1 and "Can" for any
// other value. Text without a space gives an empty string either way.
QString TQzGenelCmp::AdSoyadAyir(const QString& Str, int16_t DonusTipi) {
    const qsizetype space = Str.lastIndexOf(QLatin1Char(' '));
    if (space < 0)
        return {};
    return DonusTipi == 1 ? Str.left(space) : Str.mid(space + 1);
}

bool TQzGenelCmp::QzIn(const QString& Value, const QStringList& Values) {
    // Exact, case-sensitive match.
    return Values.contains(Value);
}

// Fills empty slots in order, and values beyond the free slots are silently dropped. An empty
// value leaves its slot empty, so the next value takes the same slot.
void TQzGenelCmp::SetStringArrayYuz(THundredSlots& Slots, std::initializer_list<QString> Values, bool Clear) {
    if (Clear)
        Slots.fill(QString());
    for (const QString& value : Values) {
        auto free = std::find_if(Slots.begin(), Slots.end(), [](const QString& s) { return s.isEmpty(); });
        if (free != Slots.end())
            *free = value;
    }
}

// Returns the lines between the first opening and first closing marker, joined by CRLF without a
// trailing break. With no closing marker it returns an empty string.
QString TQzGenelCmp::StringGetPart(const QString& Value, const QString& BlockName) {
    const QStringList lines = TextLines(Value);
    const int open = IndexOfLine(lines, OpenMarker(BlockName));
    const int close = IndexOfLine(lines, CloseMarker(BlockName));
    if (open >= close)
        return {};
    return lines.mid(open + 1, close - open - 1).join(QStringLiteral("\r\n"));
}

// A closing marker without an opening one counts as no block.
QString TQzGenelCmp::StringDeletePart(const QString& Value, const QString& BlockName) {
    QStringList lines = TextLines(Value);
    const int open = IndexOfLine(lines, OpenMarker(BlockName));
    const int close = IndexOfLine(lines, CloseMarker(BlockName));
    // Erases both markers and everything between them.
    if (open >= 0 && open < close)
        lines.erase(lines.begin() + open, lines.begin() + close + 1);
    return ListText(lines);
}

QString TQzGenelCmp::StringSetPart(const QString& OldValue, const QString& BlockName,
                                   const QString& BlockValue) {
    // The value is one line of the list, so an empty value keeps its line and a trailing line break
    // survives: StringGetPart gives the value back.
    QString value = BlockValue;
    // Turns CRLF and lone CR into LF first, and then every LF into CRLF, so "a\rb\nc" becomes
    // "a\r\nb\r\nc".
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    value.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // Deleting the old block first keeps the name unique, and the new block is always appended at
    // the end.
    QStringList lines = TextLines(StringDeletePart(OldValue, BlockName));
    lines << OpenMarker(BlockName) << value << CloseMarker(BlockName);
    return ListText(lines);
}

void TQzGenelCmp::StringSaveToFile(const QString& Str, const QString& FileName) {
    // Writes the text in the ANSI codepage with CRLF endings, and SaveFileAtomic keeps the old
    // file until the new one is complete.
    SaveFileAtomic(FileName, UnicodeToAnsi(ListText(TextLines(Str))));
}

// Orders by numeric value and keeps the original order of equal values, so "10", "9" and "9.5"
// become "9", "9.5" and "10".
void TQzGenelCmp::StringListExtendedSort(TStringList& SList) {
    std::vector<std::pair<double, QString>> items;
    for (int i = 0; i < SList.Count(); ++i)
        items.emplace_back(StrToFloat(SList[i]), SList[i]);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    SList.BeginUpdate();
    for (int i = 0; i < SList.Count(); ++i)
        SList.SetStrings(i, items[size_t(i)].second);
    SList.EndUpdate();
}

QString TQzGenelCmp::QzLowerCase(const QString& Value) {
    // Case follows the default QLocale's rules.
    return Value.isEmpty() ? Value : QLocale().toLower(Value);
}

QString TQzGenelCmp::QzUpperCase(const QString& Value) {
    return Value.isEmpty() ? Value : QLocale().toUpper(Value);
}

// Lower-case ASCII letters move up by 32, so 'a' (97) becomes 'A' (65). Each listed code point
// maps to the ASCII capital returned for it, and all other characters pass through.
QChar TQzGenelCmp::CharFUpEng(QChar AStr) {
    const char16_t c = AStr.unicode();
    if (c >= 'a' && c <= 'z')
        return QChar(c - 32);
    switch (c) {
    case 199:
    case 231:
        return QLatin1Char('C');
    case 214:
    case 246:
        return QLatin1Char('O');
    case 220:
    case 252:
        return QLatin1Char('U');
    case 286:
    case 287:
        return QLatin1Char('G');
    case 304:
    case 305:
        return QLatin1Char('I');
    case 350:
    case 351:
        return QLatin1Char('S');
    case 39:
        return QChar(0);
    default:
        return AStr;
    }
}

QString TQzGenelCmp::FUPEng(const QString& AStr) {
    QString result = AStr;
    for (QChar& c : result)
        c = CharFUpEng(c);
    return result;
}

// Encodes the ANSI bytes, not UTF-8: letters, digits and *@._-$!'() pass, a space becomes '+', and
// anything else becomes %XX in upper-case hex, so "a b/" gives "a+b%2F".
QString TQzGenelCmp::HttpEncode(const QString& Text) {
    QByteArray out;
    for (const char b : UnicodeToAnsi(Text)) {
        const auto u = static_cast<unsigned char>(b);
        // The u != 0 test keeps strchr from matching the string's terminating NUL, which would let
        // a zero byte through unencoded.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            (u != 0 && strchr("*@._-$!'()", u)))
            out += char(u);
        else if (u == ' ')
            out += '+';
        else
            out += QByteArray("%") + HexDigit(u >> 4) + HexDigit(u);
    }
    return QString::fromLatin1(out);
}

// Decodes "%%" to a single '%'. A '%' with fewer than two characters after it, or followed by
// non-hex digits, throws with its 1-based position.
QString TQzGenelCmp::HttpDecode(const QString& Text) {
    const QByteArray in = UnicodeToAnsi(Text);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < in.size() && in[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            if (i + 2 >= in.size())
                throw Exception(
                    Format(QStringLiteral("Error decoding URL style (%%XX) encoded string at position %d"),
                           {int(i) + 1}));
            const int hi = HexDigitValue(QChar::fromLatin1(in[i + 1])),
                      lo = HexDigitValue(QChar::fromLatin1(in[i + 2]));
            if (hi < 0 || lo < 0)
                throw Exception(Format(QStringLiteral("Invalid URL encoded character (%s) at position %d"),
                                       {QString::fromLatin1(in.mid(i, 3)), int(i) + 1}));
            out += char(hi * 16 + lo);
            i += 2;
        }
    }
    return AnsiToUnicode(out);
}

// Encodes the UTF-8 bytes. Only letters, digits and '.' pass unchanged, so a space becomes %20
// rather than '+'.
QString TQzGenelCmp::UrlEncode(const QString& Text) {
    QByteArray out;
    for (const char b : Text.toUtf8()) {
        const auto u = static_cast<unsigned char>(b);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.')
            out += char(u);
        else
            out += QByteArray("%") + HexDigit(u >> 4) + HexDigit(u);
    }
    return QString::fromLatin1(out);
}

// Lenient: malformed % sequences pass through literally. The decoded bytes are read as UTF-8 when
// valid and as ANSI otherwise, so the output of both encoders decodes back.
QString TQzGenelCmp::UrlDecode(const QString& Text) {
    const QByteArray in = UnicodeToAnsi(Text);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < in.size() && HexDigitValue(QChar::fromLatin1(in[i + 1])) >= 0 &&
                   HexDigitValue(QChar::fromLatin1(in[i + 2])) >= 0) {
            out += char(HexDigitValue(QChar::fromLatin1(in[i + 1])) * 16 + HexDigitValue(QChar::fromLatin1(in[i + 2])));
            i += 2;
        } else {
            out += c;
        }
    }
    return IsValidUtf8(out) ? QString::fromUtf8(out) : AnsiToUnicode(out);
}

QString TQzGenelCmp::ColorToHTML(uint32_t aColor) {
    // Swaps the byte order, so the value's low byte becomes the first pair: 0x0000FF gives
    // "#FF0000".
    const QString hex = QStringLiteral("%1").arg(aColor, 6, 16, QLatin1Char('0')).toUpper();
    return QLatin1Char('#') + hex.mid(4, 2) + hex.mid(2, 2) + hex.mid(0, 2);
}

QString TQzGenelCmp::BytesToString(const QByteArray& AValue, int ACodePage) {
    // 65001 selects UTF-8 and any other nonzero value names a codepage. Zero keeps the ASCII bytes
    // and turns each byte of 0x80 or more into '?'.
    if (ACodePage == 65001)
        return QString::fromUtf8(AValue);
    if (ACodePage != 0)
        return AnsiToUnicode(AValue, ACodePage);
    QString result;
    result.reserve(AValue.size());
    for (const char b : AValue)
        result += static_cast<unsigned char>(b) < 0x80 ? QChar::fromLatin1(b) : QLatin1Char('?');
    return result;
}

QString TQzGenelCmp::StreamToBase64(QIODevice& AStream) {
    // 5700 is a multiple of 57, so every line but possibly the last holds 57 bytes, which encode
    // to 76 characters. Full lines end in CRLF, while a short final line does not, and a read
    // shorter than 5700 ends the loop.
    constexpr qint64 Chunk = 5700;
    QString result;
    for (;;) {
        const QByteArray chunk = AStream.read(Chunk);
        for (qsizetype at = 0; at < chunk.size(); at += 57) {
            result += QString::fromLatin1(chunk.mid(at, 57).toBase64());
            if (at + 57 <= chunk.size())
                result += QStringLiteral("\r\n");
        }
        if (chunk.size() < Chunk)
            break;
    }
    return result;
}

std::unique_ptr<QBuffer> TQzGenelCmp::Base64ToDecodeStream(const QByteArray& Base64) {
    // Drops everything outside the Base64 alphabet, such as line breaks, before decoding; the
    // buffer comes back open at position 0.
    QByteArray clean;
    for (const char c : Base64)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')
            clean += c;
    auto stream = std::make_unique<QBuffer>();
    stream->setData(QByteArray::fromBase64(clean));
    stream->open(QIODevice::ReadWrite);
    return stream;
}

void TQzGenelCmp::Base64ToDecodeFile(const QByteArray& Base64, const QString& AFileName) {
    const auto stream = Base64ToDecodeStream(Base64);
    // As every saver: the old file stays until the new one is whole on the disk.
    SaveFileAtomic(AFileName, stream->data());
}

QString TQzGenelCmp::GenerateRandomString() {
    // Seeds from the current time plus a number below 5000 and hashes the seed with MD5, giving 32
    // upper-case hex characters.
    const QString seed = FormatDateTime(QStringLiteral("hhmmyyyyhhmmsszzz"), Now()) +
                         QString::number(QRandomGenerator::global()->bounded(5000));
    return QString::fromLatin1(QCryptographicHash::hash(UnicodeToAnsi(seed), QCryptographicHash::Md5).toHex())
        .toUpper();
}
