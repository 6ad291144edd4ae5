#include "foundation/core/json.h"

#include "foundation/core/json_pool.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/decimal_digits.h"
#include "platform/format.h"
#include "platform/format_float.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QString TrueText = QStringLiteral("true");
const QString FalseText = QStringLiteral("false");
const QString NullText = QStringLiteral("null");

// Objects with more children than this get a key index on their first look-up.
constexpr size_t IndexFrom = 16;

bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r';
}

bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Keys compare in lower case, each letter mapped on its own (A-Z and the simple Unicode mapping beyond), so
// that a key keeps its length and "İsim" becomes "isim" rather than "i" with a combining dot.
QString LowerKey(const QString& Key) {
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

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The text between a string's quotes with its escapes decoded. An escape that JSON does not know leaves
// Bad at its backslash (the text is then of no use); otherwise Bad is null.
QString Unescape(const QChar* From, const QChar* To, const QChar*& Bad) {
    QString text;
    text.reserve(To - From);
    Bad = nullptr;
    for (const QChar* p = From; p < To; ++p) {
        if (*p != u'\\') {
            text += *p;
            continue;
        }
        const char16_t e = p + 1 < To ? p[1].unicode() : u'\0';
        char16_t decoded = 0;
        switch (e) {
        case u'"':
        case u'\\':
        case u'/':
            decoded = e;
            break;
        case u'b':
            decoded = u'\b';
            break;
        case u'f':
            decoded = u'\f';
            break;
        case u'n':
            decoded = u'\n';
            break;
        case u'r':
            decoded = u'\r';
            break;
        case u't':
            decoded = u'\t';
            break;
        case u'u': {
            int value = To - p >= 6 ? 0 : -1;
            for (int i = 2; i < 6 && value >= 0; ++i) {
                const int h = HexDigit(p[i]);
                value = h < 0 ? -1 : value * 16 + h;
            }
            if (value < 0) {
                Bad = p;
                return text;
            }
            text += QChar(char16_t(value));
            p += 5;
            continue;
        }
        default:
            Bad = p;
            return text;
        }
        text += QChar(decoded);
        ++p;
    }
    return text;
}

// Digits in plain decimal form, without an exponent.
QString PlainDigits(const TDecimalDigits& d) {
    if (d.IsZero())
        return QStringLiteral("0");
    const QString digits = QString::fromStdString(d.Digits);
    QString text = d.Negative ? QStringLiteral("-") : QString();
    if (d.Exponent <= 0)
        text += QStringLiteral("0.") + QString(-d.Exponent, QLatin1Char('0')) + digits;
    else if (d.Exponent >= digits.size())
        text += digits + QString(d.Exponent - digits.size(), QLatin1Char('0'));
    else
        text += digits.left(d.Exponent) + QLatin1Char('.') + digits.mid(d.Exponent);
    return text;
}

// Up to 15 significant digits, never an exponent.
QString PlainNumber(double Value) {
    const QString general = FloatToStr(Value, InvariantFormatSettings());
    if (!general.contains(QLatin1Char('E')))
        return general;
    TDecimalDigits d = TDecimalDigits::FromDouble(Value);
    d.RoundToSignificant(15);
    return PlainDigits(d);
}

// Beyond these a number is no double: 10^309 overflows, below 10^-330 it is zero.
constexpr int LargestExponent = 309;
constexpr int SmallestExponent = -330;

// A number read with an exponent ([sign] digits [. digits], then the exponent's [sign] digits), with every
// digit it was written with, in plain form; false when it is too large for a double.
bool PlainOfExponent(QStringView Mantissa, QStringView Exponent, QString& Plain) {
    TDecimalDigits d;
    qsizetype i = 0;
    if (Mantissa[0] == u'+' || Mantissa[0] == u'-')
        d.Negative = Mantissa[i++] == u'-';
    bool fraction = false;
    for (; i < Mantissa.size(); ++i) {
        const char16_t c = Mantissa[i].unicode();
        if (c == u'.') {
            fraction = true;
        } else if (c != u'0' || !d.Digits.empty()) {
            d.Digits += char(c);
            d.Exponent += fraction ? 0 : 1;
        } else if (fraction) {
            --d.Exponent; // a zero before the first digit of a fraction
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    i = Exponent[0] == u'+' || Exponent[0] == u'-' ? 1 : 0;
    int shift = 0;
    for (qsizetype j = i; j < Exponent.size() && shift < 100000; ++j)
        shift = shift * 10 + (Exponent[j].unicode() - u'0');
    d.Exponent += Exponent[0] == u'-' ? -shift : shift;
    if (!d.IsZero() && d.Exponent > LargestExponent)
        return false;
    if (d.Exponent < SmallestExponent)
        d.Digits.clear();
    Plain = PlainDigits(d);
    return true;
}

bool IsWholeText(const QString& Text) {
    qsizetype i = !Text.isEmpty() && (Text[0] == u'-' || Text[0] == u'+') ? 1 : 0;
    if (i >= Text.size())
        return false;
    for (; i < Text.size(); ++i)
        if (!IsDigit(Text[i]))
            return false;
    return true;
}

// A value text as a number: "true" 1, "false" 0, else decimal with "."; false when it is none.
bool NumberOf(const QString& Text, double& Value) {
    if (Text == TrueText || Text == FalseText) {
        Value = Text == TrueText ? 1 : 0;
        return true;
    }
    return TryStrToFloat(Text, Value, InvariantFormatSettings());
}

// The whole part of a value text within the given range; false when there is none.
bool WholeOf(const QString& Text, int64_t Min, int64_t Max, int64_t& Value) {
    qint64 whole = 0;
    if (IsWholeText(Text) && TryStrToInt64(Text, whole)) {
        Value = whole;
        return whole >= Min && whole <= Max;
    }
    double number = 0;
    if (!NumberOf(Text, number) || !std::isfinite(number))
        return false;
    const double cut = std::trunc(number);
    if (cut < double(Min) || cut > double(Max) || cut >= 0x1p63)
        return false;
    Value = static_cast<int64_t>(cut);
    return true;
}

// The file's lines, each trimmed of characters up to the blank at both ends, joined without separators.
QByteArray JoinTrimmedLines(const QByteArray& Bytes) {
    QByteArray joined;
    joined.reserve(Bytes.size());
    const char* p = Bytes.constData();
    const char* const end = p + Bytes.size();
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        const char* first = p;
        const char* last = lineEnd;
        while (first < last && static_cast<unsigned char>(*first) <= ' ')
            ++first;
        while (last > first && static_cast<unsigned char>(last[-1]) <= ' ')
            --last;
        joined.append(first, last - first);
        p = lineEnd;
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    return joined;
}

} // namespace

// ---- parsing

namespace {

// Keys as written in the text, to the tree's key: an open-addressing table with a cheap hash, as records
// repeat a handful of short keys many times.
class TKeyTable {
public:
    const TJSONKey* Find(QStringView Raw) const {
        if (FSlots.empty())
            return nullptr;
        for (size_t i = Hash(Raw) & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (!slot.Key)
                return nullptr;
            if (slot.Raw.size() == Raw.size() &&
                std::memcmp(slot.Raw.data(), Raw.data(), size_t(Raw.size()) * sizeof(QChar)) == 0)
                return slot.Key;
        }
    }

    void Add(QStringView Raw, const TJSONKey* Key) {
        if ((FCount + 1) * 2 > FSlots.size())
            Rehash(std::max<size_t>(64, FSlots.size() * 2));
        ++FCount;
        Place(TSlot{Raw, Key});
    }

private:
    struct TSlot {
        QStringView Raw;
        const TJSONKey* Key = nullptr;
    };

    static size_t Hash(QStringView Raw) {
        uint32_t h = 2166136261u; // FNV-1a
        for (QChar c : Raw)
            h = (h ^ c.unicode()) * 16777619u;
        return h;
    }

    void Place(const TSlot& Slot) {
        size_t i = Hash(Slot.Raw) & FMask;
        while (FSlots[i].Key)
            i = (i + 1) & FMask;
        FSlots[i] = Slot;
    }

    void Rehash(size_t Size) {
        std::vector<TSlot> old(Size);
        old.swap(FSlots);
        FMask = Size - 1;
        for (const TSlot& slot : old)
            if (slot.Key)
                Place(slot);
    }

    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    size_t FCount = 0;
};

} // namespace

class TJSONParser {
public:
    // Values that need no decoding stay stretches of the text, so the tree's pool keeps the text; one that
    // does not own its characters (raw data) is copied first.
    TJSONParser(const QString& AText, TJSON& ATarget)
        : FSource(AText.data_ptr().isMutable() ? AText : QString(AText.constData(), AText.size())),
          FPool(ATarget.Pool()), FBegin(FSource.constData()), FPos(FBegin), FEnd(FBegin + FSource.size()) {}

    // The parser holds a use of the text and of every key it met, so that a node replaced on the way
    // cannot drop what later nodes need.
    ~TJSONParser() {
        FPool->ReleaseSource(FSourceEntry);
        for (const TJSONKey* key : FHeldKeys)
            FPool->ReleaseKey(key);
    }
    TJSONParser(const TJSONParser&) = delete;
    TJSONParser& operator=(const TJSONParser&) = delete;

    void Parse(TJSON& Node) { ParseValue(Node, 0); }

private:
    // Leading blanks go, but the text's last character always stays.
    void Skip() {
        while (FEnd - FPos > 1 && IsBlank(*FPos))
            ++FPos;
    }

    [[noreturn]] void Fail(const QChar* From = nullptr) const {
        const QChar* from = From ? From : FPos;
        throw EJSONError(
            Format(QStringLiteral("JSON parsing error \"%s\" is a bullshit"), {QString(from, FEnd - from)}));
    }

    TJSONSource* Source() {
        if (!FSourceEntry) {
            FSourceEntry = FPool->AddSource(FSource);
            ++FSourceEntry->Uses;
        }
        return FSourceEntry;
    }

    const TJSONKey* HeldKey(const QString& Lower) {
        const TJSONKey* key = FPool->UseKey(Lower);
        FHeldKeys.push_back(key);
        return key;
    }

    bool Matches(const char* Word) const {
        const qsizetype size = qsizetype(std::strlen(Word));
        return FEnd - FPos >= size &&
               QStringView(FPos, size).compare(QLatin1String(Word), Qt::CaseInsensitive) == 0;
    }

    void ParseValue(TJSON& Node, int Depth) {
        Skip();
        if (FPos >= FEnd)
            Fail();
        if ((*FPos == u'[' || *FPos == u'{') && Depth >= JSONMaxDepth)
            throw EJSONError(
                QStringLiteral("JSON parsing error: nested deeper than %1 levels").arg(JSONMaxDepth));
        switch (FPos->unicode()) {
        case u'"': {
            const QChar *from = nullptr, *to = nullptr;
            if (Quoted(from, to))
                Node.SetValue(vtText, Decoded(from, to));
            else
                Node.SetValue(vtText, Source(), from, to - from);
            break;
        }
        case u'+':
        case u'-':
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7':
        case u'8':
        case u'9': {
            Number(Node);
            break;
        }
        case u't':
        case u'T':
        case u'f':
        case u'F':
            Node.SetValue(vtBoolean, Word({{"true", &TrueText}, {"false", &FalseText}}));
            break;
        case u'n':
        case u'N':
            Node.SetValue(vtNull, Word({{"null", &NullText}}));
            break;
        case u'[':
            Array(Node, Depth);
            break;
        case u'{':
            Object(Node, Depth);
            break;
        default:
            Fail();
        }
    }

    QString Word(std::initializer_list<std::pair<const char*, const QString*>> Words) {
        for (const auto& [word, text] : Words)
            if (Matches(word)) {
                FPos += std::strlen(word);
                return *text;
            }
        Fail();
    }

    // At most one sign, digits, after a point more digits, then an exponent. The tree writes numbers
    // without exponents, so one read with an exponent is kept in plain form.
    void Number(TJSON& Node) {
        const QChar* start = FPos;
        if (*FPos == u'+' || *FPos == u'-')
            ++FPos;
        Digits(start);
        if (FPos < FEnd && *FPos == u'.') {
            ++FPos;
            Digits(start);
        }
        if (FPos == FEnd || (*FPos != u'e' && *FPos != u'E')) {
            Node.SetValue(vtNumber, Source(), start, FPos - start);
            return;
        }
        const QChar* const mantissaEnd = FPos++;
        const QChar* const exponent = FPos;
        if (FPos < FEnd && (*FPos == u'+' || *FPos == u'-'))
            ++FPos;
        Digits(start);
        QString plain;
        if (!PlainOfExponent(QStringView(start, mantissaEnd), QStringView(exponent, FPos), plain))
            Fail(start);
        Node.SetValue(vtNumber, plain);
    }

    // One digit or more, else the number that began at Start is none.
    void Digits(const QChar* Start) {
        const QChar* first = FPos;
        while (FPos < FEnd && IsDigit(*FPos))
            ++FPos;
        if (FPos == first)
            Fail(Start);
    }

    // From the opening quote to past the closing one; the text between them in From/To; whether it holds
    // an escape.
    bool Quoted(const QChar*& From, const QChar*& To) {
        const QChar* open = FPos++;
        bool escaped = false;
        From = FPos;
        while (FPos < FEnd && *FPos != u'"') {
            if (*FPos == u'\\') {
                escaped = true;
                if (++FPos >= FEnd)
                    break;
            }
            ++FPos;
        }
        if (FPos >= FEnd)
            Fail(open);
        To = FPos++;
        return escaped;
    }

    QString Decoded(const QChar* From, const QChar* To) const {
        const QChar* bad = nullptr;
        QString text = Unescape(From, To, bad);
        if (bad)
            Fail(bad);
        return text;
    }

    const TJSONKey* Key() {
        if (*FPos == u'"') {
            const QChar *from = nullptr, *to = nullptr;
            const TJSONKey* key =
                Quoted(from, to) ? HeldKey(LowerKey(Decoded(from, to))) : SharedKey(from, to);
            Skip();
            if (FPos >= FEnd || *FPos != u':')
                Fail();
            ++FPos;
            return key;
        }
        // Not in double quotes: the old rule, the text between the first character and the one before the
        // colon ('a':1 gives a).
        const QChar* colon = FPos;
        while (colon < FEnd && *colon != u':')
            ++colon;
        if (colon >= FEnd)
            Fail();
        const QString key = colon - FPos > 2 ? QString(FPos + 1, colon - FPos - 2) : QString();
        FPos = colon + 1;
        return HeldKey(LowerKey(key));
    }

    const TJSONKey* SharedKey(const QChar* From, const QChar* To) {
        const QStringView raw(From, To - From);
        const TJSONKey* key = FRawKeys.Find(raw);
        if (!key) {
            key = HeldKey(LowerKey(raw.toString()));
            FRawKeys.Add(raw, key);
        }
        return key;
    }

    void Array(TJSON& Node, int Depth) {
        ++FPos;
        Skip();
        Node.setType(dtArray);
        int i = 0;
        for (;;) {
            if (FPos >= FEnd)
                Fail();
            if (*FPos == u']')
                break;
            ParseValue(*Node.Value(i), Depth + 1);
            Skip();
            while (FPos < FEnd && *FPos == u',') {
                ++FPos;
                Skip();
                ++i;
            }
        }
        ++FPos;
    }

    void Object(TJSON& Node, int Depth) {
        ++FPos;
        Skip();
        Node.setType(dtObject);
        for (;;) {
            if (FPos >= FEnd)
                Fail();
            if (*FPos == u'}')
                break;
            ParseValue(*Node.ItemKey(Key()), Depth + 1);
            Skip();
            while (FPos < FEnd && *FPos == u',') {
                ++FPos;
                Skip();
            }
        }
        ++FPos;
    }

    const QString FSource;
    TJSONPool* const FPool;
    TJSONSource* FSourceEntry = nullptr;
    std::vector<const TJSONKey*> FHeldKeys;
    TKeyTable FRawKeys; // as written (views into FSource)
    const QChar* const FBegin;
    const QChar* FPos;
    const QChar* const FEnd;
};

// ---- writing

// Writes into a buffer of its own that grows by doubling; the text is cut to size at the end.
class TJSONWriter {
public:
    QString Finish() {
        FText.resize(FPos ? FPos - FText.constData() : 0);
        return std::move(FText);
    }

    void Node(const TJSON& N, bool WithKey) {
        if (WithKey) {
            Put(u'"');
            Escaped(N.Name());
            Put(u'"');
            Put(u':');
        }
        switch (N.fType) {
        case dtValue:
            if (N.fValType == vtText) {
                Put(u'"');
                Escaped(N.ValueView());
                Put(u'"');
            } else {
                Put(N.ValueView());
            }
            break;
        case dtObject:
        case dtArray: {
            const bool object = N.fType == dtObject;
            Put(object ? u'{' : u'[');
            bool first = true;
            for (const TJSON* child : N.fChild) {
                if (!first)
                    Put(u',');
                first = false;
                // Every member of an object carries its key, also an empty one, so that the text is JSON.
                Node(*child, object || child->fKey);
            }
            Put(object ? u'}' : u']');
            break;
        }
        case dtUnset:
            Put(u'"');
            Put(u'"');
            break;
        }
    }

private:
    void Room(qsizetype Count) {
        if (FEnd - FPos >= Count)
            return;
        const qsizetype used = FPos ? FPos - FText.constData() : 0;
        const qsizetype size = std::max({used * 2, used + Count, qsizetype(256)});
        FText.resize(size);
        FPos = FText.data() + used;
        FEnd = FText.constData() + size;
    }

    void Put(char16_t C) {
        Room(1);
        *FPos++ = QChar(C);
    }

    void Put(QStringView S) {
        if (S.isEmpty())
            return;
        Room(S.size());
        std::memcpy(static_cast<void*>(FPos), S.data(), size_t(S.size()) * sizeof(QChar));
        FPos += S.size();
    }

    void Put(char16_t Backslash, char16_t C) {
        Put(Backslash);
        Put(C);
    }

    void Escaped(QStringView S) {
        const QChar* run = S.constData();
        const QChar* const end = run + S.size();
        for (const QChar* p = run; p < end; ++p) {
            const char16_t c = p->unicode();
            if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF))
                continue;
            if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1].unicode() >= 0xDC00 &&
                p[1].unicode() <= 0xDFFF) {
                ++p; // a whole surrogate pair
                continue;
            }
            Put(QStringView(run, p - run));
            run = p + 1;
            switch (c) {
            case u'"':
            case u'\\':
                Put(u'\\', c);
                break;
            case u'\b':
                Put(u'\\', u'b');
                break;
            case u'\f':
                Put(u'\\', u'f');
                break;
            case u'\n':
                Put(u'\\', u'n');
                break;
            case u'\r':
                Put(u'\\', u'r');
                break;
            case u'\t':
                Put(u'\\', u't');
                break;
            default: // other control characters and lone surrogates
                Put(QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')));
            }
        }
        Put(QStringView(run, end - run));
    }

    QString FText;
    QChar* FPos = nullptr;
    const QChar* FEnd = nullptr;
};

// ---- the node

TJSON::TJSON()
    : fOwnPool(std::make_unique<TJSONPool>(sizeof(TJSON), alignof(TJSON))), fChild(fOwnPool.get()) {}

TJSON::TJSON(TJSONPool* APool) : fChild(APool) {}

TJSON::~TJSON() {
    FreeChildren();
    ReleaseSource();
    Pool()->ReleaseKey(fKey);
}

void TJSON::DeleteNode(TJSONPool* APool, TJSON* Node) {
    Node->~TJSON();
    APool->FreeSlot(Node);
}

TJSONPool* TJSON::Pool() const {
    return static_cast<TJSONPool*>(fChild.get_allocator().resource());
}

void TJSON::FreeChildren() {
    DropIndex();
    if (fChild.empty())
        return;
    TJSONPool* pool = Pool();
    if (fOwnPool)
        pool->SetDropping(); // the root: the whole pool goes at once
    for (TJSON* child : fChild)
        DeleteNode(pool, child);
    if (fOwnPool) {
        std::pmr::vector<TJSON*>(pool).swap(fChild);
        pool->Reset();
    } else {
        fChild.clear();
    }
}

void TJSON::Clear() {
    FreeChildren();
}

void TJSON::Remove(int n) {
    if (n < 0 || n >= Count())
        return;
    TJSON* child = fChild[size_t(n)];
    fChild.erase(fChild.begin() + n);
    DeleteNode(Pool(), child);
    DropIndex();
}

void TJSON::LoadFromFile(const QString& filename, bool utf) {
    Clear();
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EJSONError(Format(QStringLiteral("JSON: Failed to load %s"), {filename}));
    QByteArray bytes = JoinTrimmedLines(file.readAll());
    if (utf && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    SetCode(utf ? QString::fromUtf8(bytes) : AnsiToUnicode(bytes));
}

void TJSON::SaveToFile(const QString& filename) const {
    const QString code = Code();
    // Outside ASCII only texts and keys hold characters, so an escape always lands in a string.
    QString text;
    QHash<char16_t, bool> fits;
    qsizetype run = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code[i].unicode();
        if (c < 0x80)
            continue;
        auto it = fits.constFind(c);
        if (it == fits.constEnd()) {
            const bool single = c < 0xD800 || c > 0xDFFF;
            it = fits.insert(c,
                             single && AnsiToUnicode(UnicodeToAnsi(QString(QChar(c)))) == QString(QChar(c)));
        }
        if (*it)
            continue;
        text += QStringView(code).mid(run, i - run);
        text += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        run = i + 1;
    }
    text += QStringView(code).mid(run);
    SaveFileAtomic(filename, UnicodeToAnsi(text));
}

void TJSON::SetValue(JVType Kind, QString Value) {
    setType(dtValue);
    fValType = Kind;
    fValue = std::move(Value);
    ReleaseSource();
}

void TJSON::SetValue(JVType Kind, TJSONSource* Source, const QChar* From, qsizetype Length) {
    setType(dtValue);
    fValType = Kind;
    fValue.clear();
    ++Source->Uses; // before letting go of the old one, which may be the same
    ReleaseSource();
    fSource = Source;
    fView = From;
    fLength = Length;
}

void TJSON::ReleaseSource() {
    if (!fSource)
        return;
    Pool()->ReleaseSource(fSource);
    fSource = nullptr;
    fView = nullptr;
    fLength = 0;
}

QStringView TJSON::ValueView() const {
    return fSource ? QStringView(fView, fLength) : QStringView(fValue);
}

QString TJSON::ValueText() const {
    return fSource ? QString(fView, fLength) : fValue;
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
    if (std::isfinite(value))
        SetValue(vtNumber, PlainNumber(value));
    else
        setNull();
}

void TJSON::setBool(bool value) {
    SetValue(vtBoolean, value ? TrueText : FalseText);
}

void TJSON::setNull() {
    SetValue(vtNull, NullText);
}

void TJSON::setType(JDType aType) {
    if (aType == fType)
        return;
    if (aType == dtValue) {
        FreeChildren();
        fValType = vtText;
    }
    if (fType == dtValue) {
        fValue.clear();
        ReleaseSource();
    }
    TJSONPool* pool = Pool();
    if (fType == dtArray && aType == dtObject)
        for (size_t i = 0; i < fChild.size(); ++i) {
            pool->ReleaseKey(fChild[i]->fKey);
            fChild[i]->fKey = pool->UseKey(QString::number(i));
        }
    if (fType == dtObject && aType == dtArray)
        for (TJSON* child : fChild) {
            pool->ReleaseKey(child->fKey);
            child->fKey = nullptr;
        }
    fType = aType;
    DropIndex();
}

void TJSON::setArray(int newLength) {
    setType(dtArray);
    while (Count() < newLength)
        Append(nullptr);
}

QString TJSON::getStr(const QString& def) const {
    return fType == dtValue ? ValueText() : def;
}

int32_t TJSON::getInt(int32_t def) const {
    int64_t value = 0;
    return fType == dtValue && WholeOf(ValueText(), std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max(), value)
               ? int32_t(value)
               : def;
}

int64_t TJSON::getInt64(int64_t def) const {
    int64_t value = 0;
    return fType == dtValue && WholeOf(ValueText(), std::numeric_limits<int64_t>::min(),
                                       std::numeric_limits<int64_t>::max(), value)
               ? value
               : def;
}

double TJSON::getNum(double def) const {
    double value = 0;
    return fType == dtValue && NumberOf(ValueText(), value) ? value : def;
}

bool TJSON::getBool(bool def) const {
    const QString text = ValueText();
    if (fType != dtValue || text.isEmpty())
        return def;
    if (text.compare(TrueText, Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(FalseText, Qt::CaseInsensitive) == 0)
        return false;
    return StrToFloatDef(text, def ? 1 : 0, InvariantFormatSettings()) > 0;
}

QString TJSON::getJSON() const {
    TJSONWriter writer;
    writer.Node(*this, false);
    return writer.Finish();
}

const QString& TJSON::Name() const {
    static const QString none;
    return fKey ? fKey->Text : none;
}

QString TJSON::Code() const {
    TJSONWriter writer;
    writer.Node(*this, !Name().isEmpty());
    return writer.Finish();
}

void TJSON::SetCode(const QString& text) {
    Clear();
    TJSONParser(text, *this).Parse(*this);
}

TJSON* TJSON::Append(const TJSONKey* Key) {
    if (fChild.size() == fChild.capacity()) // room first, so that the push cannot fail with a node in hand
        fChild.reserve(std::max<size_t>(4, fChild.capacity() * 2));
    TJSONPool* pool = Pool();
    TJSON* child = new (pool->NewSlot()) TJSON(pool);
    fChild.push_back(child);
    if (Key) {
        TJSONPool::UseKey(Key);
        child->fKey = Key;
        if (fIndex && !fIndex->contains(Key))
            fIndex->insert(Key, Count() - 1);
    }
    return child;
}

TJSON* TJSON::ItemKey(const TJSONKey* Key) {
    if (!fIndex && fChild.size() > IndexFrom) {
        fIndex = std::make_unique<QHash<const TJSONKey*, int>>();
        fIndex->reserve(Count());
        for (int i = Count() - 1; i >= 0; --i) // the first of equal keys wins
            fIndex->insert(fChild[size_t(i)]->fKey, i);
    }
    if (fIndex) {
        const auto it = fIndex->constFind(Key);
        if (it != fIndex->constEnd())
            return fChild[size_t(*it)];
    } else {
        for (TJSON* child : fChild)
            if (child->fKey == Key)
                return child;
    }
    return Append(Key);
}

TJSON* TJSON::Item(const QString& Name) {
    setType(dtObject);
    TJSONPool* pool = Pool();
    const TJSONKey* key = pool->UseKey(LowerKey(Name));
    TJSON* child = ItemKey(key);
    pool->ReleaseKey(key); // the child holds its own use
    return child;
}

TJSON* TJSON::Value(int Index) {
    if (Index < 0 || (fType != dtObject && fType != dtArray))
        return nullptr;
    if (fType == dtObject)
        return Index < Count() ? fChild[size_t(Index)] : nullptr;
    while (Count() <= Index)
        Append(nullptr);
    return fChild[size_t(Index)];
}

QString TJSON::Key(int Index) {
    const TJSON* child = Value(Index);
    return child ? child->Name() : QString();
}

bool TJSON::Has(const QString& Name) const {
    const TJSONKey* key = Pool()->FindKey(LowerKey(Name));
    if (!key)
        return false;
    if (fIndex)
        return fIndex->contains(key);
    for (const TJSON* child : fChild)
        if (child->fKey == key)
            return true;
    return false;
}
