/*
 * Converts text between QString and the byte forms BIFF8 keeps: code-page bytes, raw little-endian
 * UTF-16, and an option byte followed by compressed or wide characters. It also maps case byte by
 * byte in the current code page, and keeps several tagged texts inside one byte string. Case
 * tables are built on first use for each code page and direction, then cached under a lock for the
 * rest of the process. Tagged values are found with FindBytes using a key built on the stack, and
 * each value ends at the next mark.
 */
#include "workbook/core/xls_strings.h"

#include "platform/codepage.h"
#include "workbook/core/xls_base.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace {

const QByteArray TagMark("\xFF\x00\xFF\x63", 4);

using TByteTable = std::array<char, 256>;

// Each byte's single-character case mapping in a code page; bytes without one map to themselves.
TByteTable BuildCaseTable(int codePage, bool upper) {
    // Starts as the identity, so byte 0, and any byte that fails a test below, maps to itself.
    TByteTable table;
    for (int b = 0; b < 256; ++b) {
        table[size_t(b)] = char(b);
        if (b == 0)
            continue;
        // A byte is mapped only if it decodes to one character, that character has a one-character
        // case mapping, and the mapping encodes back to one byte. A '?' from the encoder counts
        // only when the mapped character is '?' itself, so a '?' put in for an unencodable
        // character never replaces the byte.
        const QString text = AnsiToUnicode(QByteArray(1, char(b)), codePage);
        if (text.size() != 1 || text[0] == QChar::ReplacementCharacter)
            continue;
        const QString mapped = upper ? text.toUpper() : text.toLower();
        if (mapped.size() != 1)
            continue;
        const QByteArray back = UnicodeToAnsi(mapped, codePage);
        if (back.size() == 1 && (back[0] != '?' || mapped[0] == u'?'))
            table[size_t(b)] = back[0];
    }
    return table;
}

const TByteTable& CaseTable(bool upper) {
    static std::mutex lock;
    static std::map<std::pair<int, bool>, TByteTable> tables;
    // The code page is read before the lock is taken. The returned reference stays valid after
    // later insertions, because std::map does not move its elements.
    const int codePage = XLSEffectiveCodePage();
    std::lock_guard guard(lock);
    auto it = tables.find({codePage, upper});
    if (it == tables.end())
        it = tables.emplace(std::make_pair(codePage, upper), BuildCaseTable(codePage, upper)).first;
    return it->second;
}

bool IsAscii(const QByteArray& S) {
    return std::all_of(S.begin(), S.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// ASCII text (stream names, most sheet names) maps alike in every code page: no table to build, and no
// converter to load for it in a fresh process.
QByteArray MapAsciiCase(const QByteArray& S, bool upper) {
    // For bytes below 0x80, QByteArray's case mapping is the plain ASCII one.
    return upper ? S.toUpper() : S.toLower();
}

QByteArray MapBytes(const QByteArray& S, const TByteTable& table) {
    QByteArray result = S;
    for (char& c : result)
        c = table[uint8_t(c)];
    return result;
}

} // namespace

int AnsiToWideBuffer(const QByteArray& S, char16_t* Buffer, int Capacity) {
    if (Capacity <= 0)
        return 0;
    const QString text = AnsiToWide(S);
    // One unit is kept back for the terminating 0. With Capacity 5 and 7 characters, 4 are copied
    // and Buffer[4] is set to 0; longer text is cut short.
    const int count = int(std::min<qsizetype>(text.size(), Capacity - 1));
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), count, Buffer);
    Buffer[count] = 0;
    return count;
}

QByteArray WideBufferToAnsi(const char16_t* Buffer, int Count) {
    if (Count <= 0)
        return {};
    return WideToAnsi(QString::fromUtf16(Buffer, Count));
}

QString AnsiToWide(const QByteArray& S) {
    if (S.isEmpty())
        return {};
    try {
        return AnsiToUnicode(S, XLSEffectiveCodePage());
    } catch (const std::exception&) {
        return {};
    }
}

QByteArray WideToAnsi(const QString& W) {
    return W.isEmpty() ? QByteArray() : UnicodeToAnsi(W, XLSEffectiveCodePage());
}

QByteArray ExpandCompressed(const QByteArray& S) {
    // Each byte becomes the low byte of a UTF-16 unit whose high byte is zero: "AB" becomes 41 00
    // 42 00.
    QByteArray raw(S.size() * 2, '\0');
    for (qsizetype i = 0; i < S.size(); ++i)
        raw[2 * i] = S[i];
    return raw;
}

bool IsCompressible(const QByteArray& Raw) {
    // Only the odd (high) bytes are tested, so the result is true when every unit is below U+0100.
    // Empty or one-byte input counts as compressible.
    for (qsizetype i = 1; i < Raw.size(); i += 2)
        if (Raw[i] != 0)
            return false;
    return true;
}

QString CompressedToWide(const char* Chars, qsizetype Count) {
    return QString::fromLatin1(Chars, Count);
}

QByteArray AnsiToXLSString(const QByteArray& S) {
    return WideToXLSString(AnsiToWide(S));
}

QByteArray WideToXLSString(const QString& W) {
    const QByteArray raw = WideToRawBytes(W);
    if (!IsCompressible(raw))
        return '\1' + raw;
    // Otherwise option byte 0 followed by each character's low byte: "Ab" gives 00 41 62.
    QByteArray result(W.size() + 1, '\0');
    for (qsizetype i = 0; i < W.size(); ++i)
        result[i + 1] = char(W[i].unicode());
    return result;
}

void XLSStringToWide(const QByteArray& Data, QString& W) {
    // Empty data, or data with option byte 0, leaves W untouched.
    if (!Data.isEmpty() && Data[0] == 1)
        W = RawBytesToWide(Data.mid(1));
}

QByteArray WideToRawBytes(const QString& W) {
    QByteArray raw(W.size() * 2, Qt::Uninitialized);
    if (!raw.isEmpty()) // data() would allocate an empty array
        qToLittleEndian<char16_t>(W.constData(), W.size(), raw.data());
    return raw;
}

QString RawBytesToWide(const QByteArray& Raw) {
    // An odd trailing byte is dropped: 5 bytes give 2 characters.
    QString text(Raw.size() / 2, Qt::Uninitialized);
    if (!text.isEmpty()) // data() would allocate an empty string
        qFromLittleEndian<char16_t>(Raw.constData(), text.size(), text.data());
    return text;
}

QByteArray AnsiToRawUTF16(const QByteArray& S) {
    return WideToRawBytes(AnsiToWide(S));
}

QByteArray RawUTF16ToAnsi(const QByteArray& Raw) {
    const QString text = RawBytesToWide(Raw);
    return WideBufferToAnsi(reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
}

QString WideReplaceAll(const QString& S, const QString& Old, const QString& New) {
    // An empty Old would match between every pair of characters, so S is returned unchanged.
    if (Old.isEmpty())
        return S;
    QString result = S;
    return result.replace(Old, New, Qt::CaseSensitive);
}

QString WideLowerCaseBytes(const QString& W) {
    // Works on the raw little-endian bytes. If every unit is below U+0080, the plain ASCII mapping
    // is used. Otherwise every byte, the high bytes of the units too, goes through the code page's
    // lower-case table.
    const QByteArray raw = WideToRawBytes(W);
    return RawBytesToWide(IsAscii(raw) ? MapAsciiCase(raw, false) : MapBytes(raw, CaseTable(false)));
}

QByteArray AnsiUpperCaseBytes(const QByteArray& S) {
    return IsAscii(S) ? MapAsciiCase(S, true) : MapBytes(S, CaseTable(true));
}

qsizetype FindBytes(QByteArrayView Text, QByteArrayView Needle, qsizetype From) {
    // Returns -1 when From is negative or Needle cannot fit in the bytes from From on; an empty
    // Needle is found at From itself.
    if (From < 0 || Needle.size() > Text.size() - From)
        return -1;
    if (Needle.isEmpty())
        return From;
    const char* at = Text.data() + From;
    const char* const last = Text.data() + Text.size() - Needle.size();
    while (at <= last) {
        // memchr jumps to the next possible first byte, searching only where a whole Needle still
        // fits, and memcmp then checks the rest. For "ab" in "xxab", last is index 2, memchr stops
        // at 2, memcmp matches, and 2 is returned.
        at = static_cast<const char*>(std::memchr(at, Needle.front(), size_t(last - at + 1)));
        if (!at)
            return -1;
        if (std::memcmp(at, Needle.data(), size_t(Needle.size())) == 0)
            return at - Text.data();
        ++at;
    }
    return -1;
}

namespace {

// The key of a tag, "MARK tag MARK", made on the stack: tagged values are looked up for every formula.
struct TTagKey {
    char Bytes[32];
    qsizetype Size;
    // A tag longer than 24 bytes is cut to its first 24. With the two 4-byte marks, the key then
    // fills at most the 32 bytes of Bytes.
    TTagKey(const QByteArray& Tag) : Size(2 * TagMark.size() + std::min<qsizetype>(Tag.size(), 24)) {
        const qsizetype tag = Size - 2 * TagMark.size();
        std::memcpy(Bytes, TagMark.constData(), size_t(TagMark.size()));
        std::memcpy(Bytes + TagMark.size(), Tag.constData(), size_t(tag));
        std::memcpy(Bytes + TagMark.size() + tag, TagMark.constData(), size_t(TagMark.size()));
    }
    QByteArrayView View() const { return {Bytes, Size}; }
};

} // namespace

QByteArray SetTaggedValue(const QByteArray& Data, const QByteArray& Tag, const QByteArray& Value) {
    QByteArray result = Data;
    // If Data has a key with no closing mark, the result is an empty array, not a copy of Data.
    return ReplaceTaggedValue(result, Tag, Value) ? result : QByteArray();
}

bool ReplaceTaggedValue(QByteArray& Data, const QByteArray& Tag, QByteArrayView Value) {
    const TTagKey key(Tag);
    const QByteArrayView keyView = key.View();
    const qsizetype at = FindBytes(Data, keyView);
    if (at < 0) {
        // A missing tag with an empty value leaves Data as it is; otherwise the new entry is
        // appended at the end.
        if (!Value.isEmpty())
            Data.append(keyView).append(Value).append(TagMark);
        return true;
    }
    // The value runs up to the first mark after the key.
    const qsizetype end = FindBytes(Data, TagMark, at + keyView.size());
    if (end < 0)
        return false;
    if (Value.isEmpty())
        Data.remove(at, end + TagMark.size() - at);
    else
        Data.replace(at + keyView.size(), end - at - keyView.size(), Value);
    return true;
}

QByteArray GetTaggedValue(const QByteArray& Data, const QByteArray& Tag) {
    return TaggedValueView(Data, Tag).toByteArray();
}

QByteArrayView TaggedValueView(const QByteArray& Data, const QByteArray& Tag) {
    // Most cells carry no tagged text: no key to build.
    if (Data.isEmpty())
        return {};
    const TTagKey key(Tag);
    const qsizetype at = FindBytes(Data, key.View());
    if (at < 0)
        return {};
    const qsizetype end = FindBytes(Data, TagMark, at + key.Size);
    // A key without a closing mark gives an empty view.
    return end < 0 ? QByteArrayView() : QByteArrayView(Data).sliced(at + key.Size, end - at - key.Size);
}
