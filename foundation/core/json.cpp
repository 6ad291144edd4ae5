/*
 * Implements TJSON nodes on top of a pool: the root owns the pool, and each child is
 * placement-constructed in one of its slots and points at an interned key. A value's characters
 * are held in one of five forms, chiefly stretches of a parsed text or of a file's bytes that the
 * pool keeps alive by counted uses, so parsing need not copy each value. SetCode and LoadFromFile
 * hand a source to ParseJSON, while Code, getJSON and SaveToFile stream the tree through
 * TJSONWriter. Plain numbers are read straight from a value's characters, others through the
 * locale-free conversions, and larger objects build a key index on demand.
 */
#include "foundation/core/json.h"

#include "foundation/core/json_parser.h"
#include "foundation/core/json_pool.h"
#include "foundation/core/json_writer.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/decimal_digits.h"
#include "platform/format.h"
#include "platform/format_float.h"

#include <QFile>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Objects with more children than this get a key index on their first look-up.
constexpr uint32_t IndexFrom = 16;

// Up to 15 significant digits, never an exponent.
QString PlainNumber(double Value) {
    // The general form is kept unless it carries an exponent; only then are the value's decimal
    // digits rounded to 15 significant and written out plainly.
    const QString general = FloatToStr(Value, InvariantFormatSettings());
    if (!general.contains(QLatin1Char('E')))
        return general;
    TDecimalDigits d = TDecimalDigits::FromDouble(Value);
    d.RoundToSignificant(15);
    return JSONPlainDigits(d);
}

// A number as the parser reads it ([sign] digits [. digits]), the common case, read straight from its
// characters; false for any other text.
template <typename C>
bool PlainNumberOf(const C* Text, size_t Size, double& Value, bool& Whole, int64_t& WholeValue) {
    // Each character adds at most one character to digits (a '+' adds none), so any text under 64
    // units fits; empty or longer texts go to the slower readers.
    char digits[64];
    if (Size == 0 || Size >= sizeof(digits))
        return false;
    size_t n = 0, i = 0;
    // A '+' is dropped and a '-' kept, as from_chars takes only the minus: "+12" is read as "12".
    if (Text[0] == C('+') || Text[0] == C('-'))
        if (Text[i++] == C('-'))
            digits[n++] = '-';
    const size_t first = i;
    bool point = false;
    for (; i < Size; ++i) {
        const auto c = Text[i];
        if (c >= C('0') && c <= C('9')) {
            digits[n++] = char(c);
        } else if (c == C('.') && !point && i > first && i + 1 < Size) {
            point = true;
            digits[n++] = '.';
        } else {
            return false;
        }
    }
    if (i == first)
        return false;
    // Whole only without a point and within int64, so "99999999999999999999" is read as a double
    // alone.
    Whole = !point && std::from_chars(digits, digits + n, WholeValue).ec == std::errc();
    return std::from_chars(digits, digits + n, Value).ec == std::errc();
}

bool IsWholeText(const QString& Text) {
    qsizetype i = !Text.isEmpty() && (Text[0] == u'-' || Text[0] == u'+') ? 1 : 0;
    if (i >= Text.size())
        return false;
    for (; i < Text.size(); ++i)
        if (Text[i].unicode() < u'0' || Text[i].unicode() > u'9')
            return false;
    return true;
}

// A value text as a number: "true" 1, "false" 0, else decimal with "."; false when it is none.
bool NumberOf(const QString& Text, double& Value) {
    if (Text == JSONTrueText || Text == JSONFalseText) {
        Value = Text == JSONTrueText ? 1 : 0;
        return true;
    }
    return TryStrToFloat(Text, Value, InvariantFormatSettings());
}

// The whole part of a number within the given range; false when there is none.
bool WholeOf(double Number, int64_t Min, int64_t Max, int64_t& Value) {
    if (!std::isfinite(Number))
        return false;
    const double cut = std::trunc(Number);
    // 2^63 is refused on its own because the int64 maximum converts to exactly 2^63 as a double,
    // which the range test lets through but int64 cannot hold.
    if (cut < double(Min) || cut > double(Max) || cut >= 0x1p63)
        return false;
    Value = static_cast<int64_t>(cut);
    return true;
}

bool WholeOf(const QString& Text, int64_t Min, int64_t Max, int64_t& Value) {
    qint64 whole = 0;
    // Whole texts go through the 64-bit integer reader, which is exact beyond a double's 53 bits
    // ("9007199254740993" stays odd); one out of range is refused without trying the double path.
    if (IsWholeText(Text) && TryStrToInt64(Text, whole)) {
        Value = whole;
        return whole >= Min && whole <= Max;
    }
    double number = 0;
    // Other texts: "true" gives 1, "false" 0, and decimals are cut toward zero, "-2.9" giving -2.
    return NumberOf(Text, number) && WholeOf(number, Min, Max, Value);
}

// The file's lines, each trimmed of characters up to the blank at both ends, joined without separators,
// in place; the new size.
size_t JoinTrimmedLines(char* Bytes, size_t Size) {
    // out never runs ahead of first, as it advances only by bytes already read, so the compaction
    // works in place, with memmove covering the overlap.
    char* out = Bytes;
    const char* p = Bytes;
    const char* const end = Bytes + Size;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        // A carriage return also ends a line's content, whether alone or before a line feed.
        if (const void* cr = std::memchr(p, '\r', size_t(lineEnd - p)))
            lineEnd = static_cast<const char*>(cr);
        const char* first = p;
        const char* last = lineEnd;
        // Bytes up to the blank are trimmed, but bytes of 0x80 and above count as text, so UTF-8
        // characters and a byte-order mark stay. E.g. the lines '  {"a":' and ' 1 }' become
        // '{"a":1 }'.
        while (first < last && static_cast<unsigned char>(*first) <= ' ')
            ++first;
        while (last > first && static_cast<unsigned char>(last[-1]) <= ' ')
            --last;
        if (out != first)
            std::memmove(out, first, size_t(last - first));
        out += last - first;
        p = lineEnd;
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    return size_t(out - Bytes);
}

// The whole file; raises the load error when it cannot be read.
std::unique_ptr<char[], TJSONFree> ReadAll(const QString& FileName, size_t& Size) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EJSONError(Format(QStringLiteral("JSON: Failed to load %s"), {FileName}));
    // A sequential device has no size to read against, so it is read whole and copied into a pool
    // buffer.
    if (file.isSequential()) {
        const QByteArray bytes = file.readAll();
        Size = size_t(bytes.size());
        std::unique_ptr<char[], TJSONFree> copy(static_cast<char*>(TJSONPool::Allocate(Size)));
        std::memcpy(copy.get(), bytes.constData(), Size);
        return copy;
    }
    const qint64 expected = file.size();
    std::unique_ptr<char[], TJSONFree> bytes(static_cast<char*>(TJSONPool::Allocate(size_t(expected))));
    qint64 got = 0;
    while (got < expected) {
        const qint64 n = file.read(bytes.get() + got, expected - got);
        if (n < 0)
            throw EJSONError(Format(QStringLiteral("JSON: Failed to load %s"), {FileName}));
        if (n == 0)
            break;
        got += n;
    }
    Size = size_t(got);
    return bytes;
}

// Text for a file in the system code page; a character the code page lacks is written as its \u escape
// (outside ASCII only texts and keys hold characters, so an escape always lands in a string). Each character
// is asked of the code page once; ASCII is taken as it stands where the code page keeps it.
class TAnsiEncoder {
public:
    // Finds whether the code page maps each of the 128 ASCII characters to its own byte; if not,
    // Encode escapes the whole text first and then converts it.
    TAnsiEncoder() {
        QString ascii(0x80, Qt::Uninitialized);
        for (char16_t c = 0; c < 0x80; ++c)
            ascii[c] = QChar(c);
        QByteArray same(0x80, Qt::Uninitialized);
        for (int c = 0; c < 0x80; ++c)
            same[c] = char(c);
        FAsciiKept = UnicodeToAnsi(ascii) == same;
    }

    void Encode(QStringView Text, QByteArray& Out) {
        if (!FAsciiKept) {
            Out += UnicodeToAnsi(Escaped(Text));
            return;
        }
        const qsizetype start = Out.size();
        Out.resize(start + Text.size() * 6); // an escape is the longest form of a character
        char* out = Out.data() + start;
        const char16_t* p = Text.utf16();
        const char16_t* const end = p + Text.size();
        while (p < end) {
            // Four ASCII characters at a time, the common case.
            for (uint64_t four = 0; end - p >= 4; p += 4, out += 4) {
                std::memcpy(&four, p, sizeof(four));
                // The mask covers bits 7 to 15 of each 16-bit unit, so any unit of 0x80 or more
                // stops the fast copy and is left to the unit-by-unit step below.
                if (four & 0xFF80FF80FF80FF80u)
                    break;
                out[0] = char(four);
                out[1] = char(four >> 16);
                out[2] = char(four >> 32);
                out[3] = char(four >> 48);
            }
            if (p == end)
                break;
            const char16_t c = *p++;
            if (c < 0x80) {
                *out++ = char(c);
                continue;
            }
            const TCode& code = CodeOf(c);
            if (code.Size == Escape) {
                static constexpr char Hex[] = "0123456789abcdef";
                *out++ = '\\';
                *out++ = 'u';
                for (int shift = 12; shift >= 0; shift -= 4)
                    *out++ = Hex[(c >> shift) & 0xF];
            } else {
                std::memcpy(out, code.Bytes, code.Size);
                out += code.Size;
            }
        }
        Out.truncate(out - Out.constData());
    }

private:
    // A table entry's size: Unknown until the code page has been asked, Escape when the character
    // does not fit, else its 1 to 4 bytes.
    static constexpr uint8_t Unknown = 0, Escape = 0xFF;
    struct TCode {
        uint8_t Size = Unknown;
        char Bytes[4] = {};
    };

    const TCode& CodeOf(char16_t C) {
        TCode& code = FCodes[C - 0x80];
        if (code.Size == Unknown) {
            const QString one(QChar{C});
            const QByteArray bytes = UnicodeToAnsi(one);
            // A character fits only when its bytes convert back to it, so one the code page writes
            // as a replacement is escaped; surrogates always are.
            const bool fits = !QChar::isSurrogate(C) && bytes.size() <= 4 && AnsiToUnicode(bytes) == one;
            code.Size = fits ? uint8_t(bytes.size()) : Escape;
            if (fits)
                std::memcpy(code.Bytes, bytes.constData(), size_t(bytes.size()));
        }
        return code;
    }

    // The slower path: ASCII and characters that fit stay, the others become their escapes, and
    // the whole text is then converted in one call.
    QString Escaped(QStringView Text) {
        QString text;
        text.reserve(Text.size());
        for (const QChar c : Text)
            if (c.unicode() < 0x80 || CodeOf(c.unicode()).Size != Escape)
                text += c;
            else
                text += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        return text;
    }

    // One entry for each UTF-16 unit from 0x80 up, 65408 in all at 5 bytes each, filled in as
    // characters are met.
    std::vector<TCode> FCodes = std::vector<TCode>(0x10000 - 0x80);
    bool FAsciiKept = false;
};

} // namespace

// ---- the node

static_assert(sizeof(TJSON) <= 32, "a large document has a node per value");

TJSON::TJSON() : fOwnPool(new TJSONPool(sizeof(TJSON), alignof(TJSON))), fOwnsPool(true) {}

TJSON::TJSON(const TJSONKey* AKey) : fKey(AKey) {}

// The children go before the pool, as freeing them uses it; a child ends by giving back its use of
// its key.
TJSON::~TJSON() {
    if (fType == dtValue)
        ReleaseValue();
    else
        FreeChildren();
    if (fOwnsPool)
        delete fOwnPool;
    else
        Pool()->ReleaseKey(fKey);
}

TJSONPool* TJSON::Pool() const {
    return fOwnsPool ? fOwnPool : TJSONPool::OfSlot(this);
}

// Nodes live in pool slots made with placement new, so the destructor is run by hand before the
// slot is returned.
void TJSON::DeleteNode(TJSONPool* APool, TJSON* Node) {
    Node->~TJSON();
    APool->FreeSlot(Node);
}

// Walks the subtree for values that own a QString; every other part of these nodes goes with the
// pool.
void TJSON::DropOwned(const TJSON* Node) {
    if (Node->fType == dtValue) {
        if (Node->fForm == fmOwned)
            delete static_cast<const QString*>(Node->fText);
        return;
    }
    for (uint32_t i = 0; i < Node->fCount; ++i)
        DropOwned(Node->fChild[i]);
}

void TJSON::FreeList() {
    // A capacity of 0 marks a list the pool made to measure, which is not the node's to free.
    if (fCapacity)
        Pool()->FreeList(reinterpret_cast<void**>(fChild), fCapacity);
    fChild = nullptr;
    fCount = fCapacity = 0;
}

void TJSON::FreeChildren() {
    if (fType == dtValue)
        return;
    DropIndex();
    if (!fCount) {
        FreeList();
        return;
    }
    TJSONPool* pool = Pool();
    if (fOwnsPool) {
        // The root: the whole pool goes at once, with a walk only for texts that nodes own.
        if (pool->Owned())
            for (uint32_t i = 0; i < fCount; ++i)
                DropOwned(fChild[i]);
        fChild = nullptr;
        fCount = fCapacity = 0;
        pool->Reset();
        return;
    }
    for (uint32_t i = 0; i < fCount; ++i)
        DeleteNode(pool, fChild[i]);
    FreeList();
}

void TJSON::DropIndex() {
    if (fIndexed) {
        Pool()->DropIndex(this);
        fIndexed = false;
    }
}

void TJSON::Clear() {
    FreeChildren();
}

void TJSON::Remove(int n) {
    if (n < 0 || n >= Count())
        return;
    TJSON* child = fChild[n];
    Reserve(fCount); // a list made to measure is the pool's: take one of the node's own
    std::memmove(fChild + n, fChild + n + 1, (fCount - uint32_t(n) - 1) * sizeof(TJSON*));
    --fCount;
    DeleteNode(Pool(), child);
    // Positions after n have moved, so the key index is dropped and rebuilt at the next look-up.
    DropIndex();
}

void TJSON::LoadFromFile(const QString& filename, bool utf) {
    Clear();
    size_t size = 0;
    std::unique_ptr<char[], TJSONFree> bytes = ReadAll(filename, size);
    size = JoinTrimmedLines(bytes.get(), size);
    if (!utf) {
        // The code-page path decodes to UTF-16 and parses that text through SetCode.
        SetCode(AnsiToUnicode(QByteArray::fromRawData(bytes.get(), qsizetype(size))));
        return;
    }
    // UTF-8 is parsed as it stands: values point into the bytes, which take half the room of the text.
    const size_t bom = size >= 3 && std::memcmp(bytes.get(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // The start is taken before the bytes move into the pool. The byte-order mark is still first,
    // as trimming keeps bytes above the blank.
    const char* begin = bytes.get();
    TJSONSource* source = Pool()->AddSource(std::move(bytes), size);
    ParseJSON(*this, source, begin + bom, begin + size);
}

void TJSON::SaveToFile(const QString& filename) const {
    // Written in pieces, so that a large tree needs no copy of itself as text or bytes.
    TAtomicFile file(filename);
    TAnsiEncoder encoder;
    QByteArray bytes;
    TJSONWriter writer([&](QStringView Piece) {
        bytes.clear();
        encoder.Encode(Piece, bytes);
        file.Write(bytes);
    });
    writer.Node(*this, !Name().isEmpty());
    writer.Finish();
    file.Commit();
}

void TJSON::ReleaseValue() {
    // Owned texts are deleted and counted off in the pool, and stretches give back their use of
    // the source; shared texts and empty values hold nothing.
    switch (fForm) {
    case fmOwned:
        delete static_cast<const QString*>(fText);
        Pool()->OwnedRemoved();
        break;
    case fmUtf16:
    case fmUtf8:
        Pool()->ReleaseSourceOf(fText);
        break;
    default:
        break;
    }
    // Zeroing fText and fLength also zeroes fChild and fCount, so a former value starts as an
    // empty container.
    fForm = fmNone;
    fText = nullptr;
    fLength = 0;
}

void TJSON::SetValue(JVType Kind, QString Value) {
    // setType frees a container's children; when the node is already a value, the ReleaseValue
    // below is what drops the old text.
    setType(dtValue);
    fValType = Kind;
    ReleaseValue();
    // An empty text is held as fmNone, with nothing allocated.
    if (Value.isEmpty())
        return;
    fText = new QString(std::move(Value));
    fForm = fmOwned;
    Pool()->OwnedAdded();
}

void TJSON::SetValue(JVType Kind, const QString* Shared) {
    setType(dtValue);
    fValType = Kind;
    ReleaseValue();
    fText = Shared;
    fForm = fmShared;
}

void TJSON::SetValue(JVType Kind, TJSONSource* Source, const char16_t* From, size_t Length) {
    SetView(Kind, Source, From, Length, fmUtf16);
}

void TJSON::SetValue(JVType Kind, TJSONSource* Source, const char* From, size_t Length) {
    SetView(Kind, Source, From, Length, fmUtf8);
}

void TJSON::SetView(JVType Kind, TJSONSource* Source, const void* From, size_t Length, TForm Form) {
    // A stretch longer than the 32-bit fLength can hold is copied into a text of the node's own.
    if (Length > std::numeric_limits<uint32_t>::max()) {
        SetValue(Kind, Form == fmUtf8 ? JSONUtf8Text(static_cast<const char*>(From), Length)
                                      : QString(static_cast<const QChar*>(From), qsizetype(Length)));
        return;
    }
    setType(dtValue);
    fValType = Kind;
    TJSONPool::UseSource(Source); // before letting go of the old value, which may point into the same
    ReleaseValue();
    fText = From;
    fLength = uint32_t(Length);
    fForm = Form;
}

QStringView TJSON::ValueView() const {
    // A UTF-8 value gives an empty view, so its readers branch on fmUtf8 or use ValueText.
    switch (fForm) {
    case fmUtf16:
        return QStringView(static_cast<const char16_t*>(fText), fLength);
    case fmShared:
    case fmOwned:
        return *static_cast<const QString*>(fText);
    default:
        return QStringView();
    }
}

QString TJSON::ValueText() const {
    switch (fForm) {
    case fmUtf8:
        return JSONUtf8Text(static_cast<const char*>(fText), fLength);
    case fmShared:
    case fmOwned:
        return *static_cast<const QString*>(fText);
    default:
        return ValueView().toString();
    }
}

void TJSON::setStr(const QString& value) {
    SetValue(vtText, value);
}

void TJSON::setInt(int32_t value) {
    SetValue(vtNumber, QString::number(value));
}

void TJSON::setInt64(int64_t value) {
    SetValue(vtNumber, QString::number(value));
}

void TJSON::setNum(double value) {
    // JSON has no text for NaN or infinities, so they become null.
    if (std::isfinite(value))
        SetValue(vtNumber, PlainNumber(value));
    else
        setNull();
}

// Booleans and null point at shared constant texts and allocate nothing.
void TJSON::setBool(bool value) {
    SetValue(vtBoolean, value ? &JSONTrueText : &JSONFalseText);
}

void TJSON::setNull() {
    SetValue(vtNull, &JSONNullText);
}

void TJSON::setType(JDType aType) {
    if (aType == fType)
        return;
    if (aType == dtValue) {
        FreeChildren();
        fValType = vtText;
    }
    if (fType == dtValue)
        ReleaseValue();
    TJSONPool* pool = Pool();
    // Array to object keys each element by its position, so [a,b] becomes {"0":a,"1":b}; object to
    // array drops every key.
    if (fType == dtArray && aType == dtObject)
        for (uint32_t i = 0; i < fCount; ++i) {
            pool->ReleaseKey(fChild[i]->fKey);
            fChild[i]->fKey = pool->UseKey(QString::number(i));
        }
    if (fType == dtObject && aType == dtArray)
        for (uint32_t i = 0; i < fCount; ++i) {
            pool->ReleaseKey(fChild[i]->fKey);
            fChild[i]->fKey = nullptr;
        }
    fType = aType;
    DropIndex();
}

void TJSON::setArray(int newLength) {
    setType(dtArray);
    // Only grows: an array already longer than newLength keeps all its elements.
    while (Count() < newLength)
        Append(nullptr);
}

QString TJSON::getStr(const QString& def) const {
    return fType == dtValue ? ValueText() : def;
}

bool TJSON::WholeValue(int64_t& Value) const {
    if (fType != dtValue)
        return false;
    constexpr int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    double number = 0;
    bool whole = false;
    // Plain numbers are read from the raw characters, UTF-8 ones from the bytes, since ValueView
    // gives those no view. "12.9" is plain but not whole, so it is cut to 12; an empty value is no
    // number.
    if (fForm == fmUtf8
            ? PlainNumberOf(static_cast<const char*>(fText), fLength, number, whole, Value)
            : PlainNumberOf(ValueView().utf16(), size_t(ValueView().size()), number, whole, Value))
        return whole || WholeOf(number, min, max, Value);
    return WholeOf(ValueText(), min, max, Value);
}

int32_t TJSON::getInt(int32_t def) const {
    int64_t value = 0;
    // A value outside int32's range gives the default rather than a wrapped value: "3000000000"
    // returns def.
    return WholeValue(value) && value >= std::numeric_limits<int32_t>::min() &&
                   value <= std::numeric_limits<int32_t>::max()
               ? int32_t(value)
               : def;
}

int64_t TJSON::getInt64(int64_t def) const {
    int64_t value = 0;
    return WholeValue(value) ? value : def;
}

double TJSON::getNum(double def) const {
    if (fType != dtValue)
        return def;
    double value = 0;
    bool whole = false;
    int64_t unused = 0;
    const bool plain =
        fForm == fmUtf8
            ? PlainNumberOf(static_cast<const char*>(fText), fLength, value, whole, unused)
            : PlainNumberOf(ValueView().utf16(), size_t(ValueView().size()), value, whole, unused);
    return plain || NumberOf(ValueText(), value) ? value : def;
}

bool TJSON::getBool(bool def) const {
    // A container's fForm is fmNone, so its ValueText is empty and the default follows.
    const QString text = ValueText();
    if (fType != dtValue || text.isEmpty())
        return def;
    if (text.compare(JSONTrueText, Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(JSONFalseText, Qt::CaseInsensitive) == 0)
        return false;
    // Any other text is true when its number is above 0: "2" gives true, "-1" false, and text that
    // is no number gives def.
    return StrToFloatDef(text, def ? 1 : 0, InvariantFormatSettings()) > 0;
}

QString TJSON::getJSON() const {
    TJSONWriter writer;
    if (fOwnsPool) // a parsed tree is written back at about the length of its text
        writer.Reserve(qsizetype(fOwnPool->SourceUnits()) + 64);
    writer.Node(*this, false);
    return writer.Finish();
}

const QString& TJSON::Name() const {
    static const QString none;
    // A root holds its pool where a key would be, so its name is empty.
    return fKey && !fOwnsPool ? fKey->Text : none;
}

QString TJSON::Code() const {
    TJSONWriter writer;
    writer.Node(*this, !Name().isEmpty());
    return writer.Finish();
}

void TJSON::SetCode(const QString& text) {
    Clear();
    // Values point into the text, so one that does not own its characters (raw data) is copied first.
    TJSONSource* source =
        Pool()->AddSource(text.data_ptr().isMutable() ? text : QString(text.constData(), text.size()));
    // The parse runs over the source's text, which the pool keeps, so values point into that and
    // not into the caller's string.
    const auto* begin = reinterpret_cast<const char16_t*>(source->Text.constData());
    ParseJSON(*this, source, begin, begin + source->Text.size());
}

void TJSON::Reserve(uint32_t Count) {
    if (Count <= fCapacity)
        return;
    uint32_t capacity = 0;
    // Grows to at least twice the count: 16 children needing 17 ask for 32. The pool may round the
    // capacity up and reports it back.
    auto** list = reinterpret_cast<TJSON**>(Pool()->NewList(std::max(Count, fCount * 2), capacity));
    if (fCount)
        std::memcpy(list, fChild, fCount * sizeof(TJSON*));
    // FreeList zeroes fCount, so the count is carried across it.
    const uint32_t count = fCount;
    FreeList();
    fChild = list;
    fCount = count;
    fCapacity = capacity;
}

TJSON* TJSON::Append(const TJSONKey* Key) {
    Reserve(fCount + 1); // room first, so that adding cannot fail with a node in hand
    TJSONPool* pool = Pool();
    TJSON* child = new (pool->NewSlot()) TJSON(Key);
    fChild[fCount++] = child;
    if (Key) {
        TJSONPool::UseKey(Key);
        // An indexed object takes the new key only when it is absent, keeping the first of equal
        // keys as the build does.
        if (QHash<const TJSONKey*, int>* index = fIndexed ? pool->IndexOf(this) : nullptr)
            if (!index->contains(Key))
                index->insert(Key, Count() - 1);
    }
    return child;
}

TJSON* TJSON::ItemKey(const TJSONKey* Key) {
    // Keys are interned in the pool and compared by pointer; an object past 16 children builds its
    // index once, at its first look-up.
    if (!fIndexed && fCount > IndexFrom) {
        QHash<const TJSONKey*, int>& index = Pool()->NewIndex(this);
        index.reserve(Count());
        for (int i = Count() - 1; i >= 0; --i) // the first of equal keys wins
            index.insert(fChild[i]->fKey, i);
        fIndexed = true;
    }
    if (fIndexed) {
        const QHash<const TJSONKey*, int>& index = *Pool()->IndexOf(this);
        const auto it = index.constFind(Key);
        if (it != index.constEnd())
            return fChild[*it];
    } else {
        for (uint32_t i = 0; i < fCount; ++i)
            if (fChild[i]->fKey == Key)
                return fChild[i];
    }
    return Append(Key);
}

TJSON* TJSON::Item(const QString& Name) {
    setType(dtObject);
    TJSONPool* pool = Pool();
    const TJSONKey* key = pool->UseKey(JSONLowerKey(Name));
    TJSON* child = ItemKey(key);
    pool->ReleaseKey(key); // the child holds its own use
    return child;
}

TJSON* TJSON::Value(int Index) {
    // Negative positions and value nodes give null, and an object gives null past its last child.
    // An array grows instead: Value(5) on an empty array appends six elements.
    if (Index < 0 || (fType != dtObject && fType != dtArray))
        return nullptr;
    if (fType == dtObject)
        return Index < Count() ? fChild[Index] : nullptr;
    while (Count() <= Index)
        Append(nullptr);
    return fChild[Index];
}

QString TJSON::Key(int Index) {
    // Goes through Value, so asking an array grows it; array elements have no key and give an
    // empty name.
    const TJSON* child = Value(Index);
    return child ? child->Name() : QString();
}

bool TJSON::Has(const QString& Name) const {
    // A name with no interned key cannot be held by any child; this const look-up never builds an
    // index.
    const TJSONKey* key = Pool()->FindKey(JSONLowerKey(Name));
    if (!key)
        return false;
    if (fIndexed)
        return Pool()->IndexOf(this)->contains(key);
    for (uint32_t i = 0; i < fCount; ++i)
        if (fChild[i]->fKey == key)
            return true;
    return false;
}
