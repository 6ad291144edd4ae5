/*
 * Parses JSON text into a TJSON tree, either as UTF-16 units or as UTF-8 bytes, through one parser
 * template instantiated for each unit type. Run makes a short-lived TJSONParser whose recursive
 * ParseValue dispatches on the first character to strings, numbers, words, arrays and objects.
 * Each open array or object collects its children on the parser's shared FStack through a TLevel,
 * and that level's destructor turns them into the node's list, also when a failure unwinds. Values
 * point into the source text or into room the pool decodes into. Keys are lowered, and a repeated
 * key parses again into the member it names.
 */
#include "foundation/core/json_parser.h"

#include "foundation/core/json.h"
#include "foundation/core/json_pool.h"
#include "platform/decimal_digits.h"
#include "platform/format.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>

// Word hands the addresses of these texts to SetValue for every boolean and null node.
const QString JSONTrueText = QStringLiteral("true");
const QString JSONFalseText = QStringLiteral("false");
const QString JSONNullText = QStringLiteral("null");

// Lowers a key, sharing the original when nothing changes: the scan stops at the first capital or
// non-ASCII unit, and only from there is a copy lowered, so "userId" is copied at the 'I' and
// becomes "userid". The key's length in units never changes.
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

// Digits hold the significant figures and Exponent where the point falls among them: "125" gives
// "1.25" at 1, "0.125" at 0, "0.00125" at -2 and "12500" at 5.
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

// Out needs room for Count units, which UTF-8 never outgrows. An ASCII prefix is copied unit by
// unit, and only the rest goes through a decoder; the result is the end of what was written.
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

// Made Count units long, as decoding never yields more, then cut to what was written.
QString JSONUtf8Text(const char* From, size_t Count) {
    QString text(qsizetype(Count), Qt::Uninitialized);
    auto* begin = reinterpret_cast<char16_t*>(text.data());
    text.truncate(JSONUtf8Into(begin, From, Count) - begin);
    return text;
}

namespace {

// Objects with more members than this find a repeated key through an index while they are parsed.
constexpr size_t LevelIndexFrom = 32;

// Beyond these a number is no double: 10^309 overflows, below 10^-330 it is zero.
constexpr int LargestExponent = 309;
constexpr int SmallestExponent = -330;

// The byte overload goes through unsigned char, so bytes from 0x80 become units 0x80 to 0xFF
// instead of sign-extended values.
char16_t Unit(char16_t C) {
    return C;
}

char16_t Unit(char C) {
    return static_cast<unsigned char>(C);
}

// Only JSON's four blanks; other control characters are not skipped.
bool IsBlank(char16_t u) {
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r';
}

bool IsDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

int HexDigit(char16_t u) {
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString TextOf(const char16_t* From, const char16_t* To) {
    return QString(reinterpret_cast<const QChar*>(From), To - From);
}

QString TextOf(const char* From, const char* To) {
    return JSONUtf8Text(From, size_t(To - From));
}

char16_t* Copy(char16_t* Out, const char16_t* From, const char16_t* To) {
    std::memcpy(Out, From, size_t(To - From) * sizeof(char16_t));
    return Out + (To - From);
}

char16_t* Copy(char16_t* Out, const char* From, const char* To) {
    return JSONUtf8Into(Out, From, size_t(To - From));
}

// A number read with an exponent (Mantissa: [sign] digits [. digits]; Exponent: [sign] digits) with every
// digit it was written with, in plain form; false when it is too large for a double.
bool PlainOfExponent(const QString& Mantissa, const QString& Exponent, QString& Plain) {
    // Traced for "-0.0012" with "3": the integer zero is passed over, each fraction zero before
    // the first digit lowers Exponent to -2, "12" follows, and the shift of 3 gives Exponent 1, so
    // "-1.2". Both texts are never empty, as Number has checked their digits.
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
    // Trailing zeros go, since Exponent alone fixes the place of the point.
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    int shift = 0;
    // The shift stops growing once it reaches 100000, which keeps the int from overflowing and is
    // already far past either limit.
    for (qsizetype j = Exponent[0] == u'+' || Exponent[0] == u'-' ? 1 : 0;
         j < Exponent.size() && shift < 100000; ++j)
        shift = shift * 10 + (Exponent[j].unicode() - u'0');
    d.Exponent += Exponent[0] == u'-' ? -shift : shift;
    // A zero mantissa is allowed any exponent and gives "0".
    if (!d.IsZero() && d.Exponent > LargestExponent)
        return false;
    // A value this small becomes "0", its sign dropped along with its digits.
    if (d.Exponent < SmallestExponent)
        d.Digits.clear();
    Plain = JSONPlainDigits(d);
    return true;
}

// Keys as written in the text, to the tree's key: an open-addressing table with a cheap hash, as records
// repeat a handful of short keys many times.
template <typename C> class TKeyTable {
public:
    // Linear probing: an empty slot ends the search, and one always exists because Add keeps the
    // table at most half full.
    const TJSONKey* Find(const C* Raw, size_t Size) const {
        if (FSlots.empty())
            return nullptr;
        for (size_t i = Hash(Raw, Size) & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (!slot.Key)
                return nullptr;
            if (slot.Size == Size && std::memcmp(slot.Raw, Raw, Size * sizeof(C)) == 0)
                return slot.Key;
        }
    }

    // The caller adds a spelling only after Find missed it, so no duplicates are checked for.
    // Sizes start at 64 and double, keeping FMask a power of two less one.
    void Add(const C* Raw, size_t Size, const TJSONKey* Key) {
        if ((FCount + 1) * 2 > FSlots.size())
            Rehash(std::max<size_t>(64, FSlots.size() * 2));
        ++FCount;
        Place(TSlot{Raw, Size, Key});
    }

private:
    struct TSlot {
        const C* Raw = nullptr;
        size_t Size = 0;
        const TJSONKey* Key = nullptr;
    };

    // Hashes units through Unit, so a byte and the same value as a unit hash alike.
    static size_t Hash(const C* Raw, size_t Size) {
        uint32_t h = 2166136261u; // FNV-1a
        for (size_t i = 0; i < Size; ++i)
            h = (h ^ Unit(Raw[i])) * 16777619u;
        return h;
    }

    void Place(const TSlot& Slot) {
        size_t i = Hash(Slot.Raw, Slot.Size) & FMask;
        while (FSlots[i].Key)
            i = (i + 1) & FMask;
        FSlots[i] = Slot;
    }

    // FMask is set before the entries are placed again, as Place masks with it.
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

template <typename C> class TJSONParser {
public:
    // Parses one value into Node; the parser's destructor runs afterwards, also when the parse
    // throws.
    static void Run(TJSON& Node, TJSONSource* Source, const C* Begin, const C* End) {
        TJSONParser(Source, Node.Pool(), Begin, End).ParseValue(Node, 0);
    }

private:
    // The children of one array or object while it is parsed, on the parser's stack; they become the node's
    // list, made to measure, when it closes, also when the parse fails on the way.
    class TLevel {
    public:
        // Base marks where this level's children start on the shared stack.
        TLevel(TJSONParser& AParser, TJSON& ANode) : P(AParser), Node(ANode), Base(AParser.FStack.size()) {
            // A node parsed again (a repeated key, a missing comma) keeps its children.
            P.FStack.insert(P.FStack.end(), Node.fChild, Node.fChild + Node.fCount);
            Node.DropIndex();
            Node.FreeList();
            // More than 32 carried-over children get an index at once, so Member does not scan
            // them.
            if (P.FStack.size() - Base > LevelIndexFrom)
                BuildIndex();
        }
        // Levels close innermost first, as their frames do, so this level's children are always on
        // top of the stack.
        ~TLevel() {
            const size_t count = P.FStack.size() - Base;
            if (count) {
                auto** list = reinterpret_cast<TJSON**>(P.FPool->NewFixedList(count));
                std::copy(P.FStack.begin() + qsizetype(Base), P.FStack.end(), list);
                Node.fChild = list;
                Node.fCount = uint32_t(count);
                Node.fCapacity = 0;
            }
            // Drops only this level's entries, leaving the enclosing level's children on top
            // again.
            P.FStack.resize(Base);
        }
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

        // The element at a position, the array growing to hold it.
        TJSON* At(size_t Index) {
            // Positions skipped by repeated commas get keyless nodes: in "[1,,3]" element 1 is
            // such a node and 3 goes to element 2.
            while (P.FStack.size() - Base <= Index)
                New(nullptr);
            return P.FStack[Base + Index];
        }

        // The member with that key, appended when missing.
        TJSON* Member(const TJSONKey* Key) {
            // Keys are compared by address, through the index once there are more than 32 members
            // and by a scan below that.
            if (FIndex) {
                const auto it = FIndex->find(Key);
                if (it != FIndex->end())
                    return P.FStack[Base + it->second];
            } else {
                for (size_t i = Base; i < P.FStack.size(); ++i)
                    if (P.FStack[i]->fKey == Key)
                        return P.FStack[i];
            }
            TJSON* child = New(Key);
            const size_t count = P.FStack.size() - Base;
            // The new member sits at count - 1; a level that has just passed 32 members indexes
            // them all instead.
            if (FIndex)
                FIndex->emplace(Key, count - 1);
            else if (count > LevelIndexFrom)
                BuildIndex();
            return child;
        }

    private:
        void BuildIndex() {
            FIndex = std::make_unique<std::unordered_map<const TJSONKey*, size_t>>();
            for (size_t i = P.FStack.size() - Base; i-- > 0;)
                (*FIndex)[P.FStack[Base + i]->fKey] = i; // the first of equal keys wins
        }

        // The child is built in a pool slot and takes its own use of its key, besides the one the
        // parser holds.
        TJSON* New(const TJSONKey* Key) {
            TJSON* child = new (P.FPool->NewSlot()) TJSON(Key);
            P.FStack.push_back(child);
            if (Key)
                TJSONPool::UseKey(Key);
            return child;
        }

        TJSONParser& P;
        TJSON& Node;
        const size_t Base;
        std::unique_ptr<std::unordered_map<const TJSONKey*, size_t>> FIndex;
    };

    TJSONParser(TJSONSource* ASource, TJSONPool* APool, const C* ABegin, const C* AEnd)
        : FSource(ASource), FPool(APool), FPos(ABegin), FEnd(AEnd) {}

    // Gives back the uses taken in HeldKey and hands the source back to the pool, also after a
    // failure.
    ~TJSONParser() {
        for (const TJSONKey* key : FHeldKeys)
            FPool->ReleaseKey(key);
        FPool->ReleaseSource(FSource);
    }
    TJSONParser(const TJSONParser&) = delete;
    TJSONParser& operator=(const TJSONParser&) = delete;

    // Leading blanks go, but the text's last character always stays.
    void Skip() {
        // A text of blanks alone thus leaves its last blank in place, and ParseValue fails on it.
        while (FEnd - FPos > 1 && IsBlank(Unit(*FPos)))
            ++FPos;
    }

    // The message quotes the text from From, or from the current position, to the end; UTF-8 is
    // decoded for it.
    [[noreturn]] void Fail(const C* From = nullptr) const {
        throw EJSONError(Format(QStringLiteral("JSON parsing error \"%s\" is a bullshit"),
                                {TextOf(From ? From : FPos, FEnd)}));
    }

    // Depth counts the arrays and objects that are open and is checked only at an opening bracket,
    // bounding the recursion by JSONMaxDepth.
    void ParseValue(TJSON& Node, int Depth) {
        Skip();
        if (FPos >= FEnd)
            Fail();
        const char16_t c = Unit(*FPos);
        if ((c == u'[' || c == u'{') && Depth >= JSONMaxDepth)
            throw EJSONError(
                QStringLiteral("JSON parsing error: nested deeper than %1 levels").arg(JSONMaxDepth));
        switch (c) {
        case u'"':
            String(Node);
            break;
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
        case u'9':
            Number(Node);
            break;
        // Capitals are accepted here, since Matches ignores case.
        case u't':
        case u'T':
        case u'f':
        case u'F':
            Node.SetValue(vtBoolean, &Word({{"true", &JSONTrueText}, {"false", &JSONFalseText}}));
            break;
        case u'n':
        case u'N':
            Node.SetValue(vtNull, &Word({{"null", &JSONNullText}}));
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

    // An escaped text is decoded into pool room, a plain one points into the source, and an empty
    // one holds no pointer at all.
    void String(TJSON& Node) {
        const C *from = nullptr, *to = nullptr;
        if (Quoted(from, to)) {
            const QStringView text = Decode(from, to);
            Node.SetValue(vtText, FSource, text.utf16(), size_t(text.size()));
        } else if (to > from) {
            Node.SetValue(vtText, FSource, from, size_t(to - from));
        } else {
            Node.SetValue(vtText, QString());
        }
    }

    // OR-ing 0x20 maps only a capital onto its lower-case letter, so "TRUE" and "True" match
    // "true"; units above 0xFF keep their high bits and never match.
    bool Matches(const char* Word) const {
        const qsizetype size = qsizetype(std::strlen(Word));
        if (FEnd - FPos < size)
            return false;
        for (qsizetype i = 0; i < size; ++i)
            if ((Unit(FPos[i]) | 0x20) != char16_t(Word[i])) // the words are lower-case letters
                return false;
        return true;
    }

    const QString& Word(std::initializer_list<std::pair<const char*, const QString*>> Words) {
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
        // A leading '+' and leading zeros are accepted, and without an exponent the number is kept
        // exactly as written, "+007.50" included; ".5" and "1." fail in Digits.
        const C* start = FPos;
        if (*FPos == C('+') || *FPos == C('-'))
            ++FPos;
        Digits(start);
        if (FPos < FEnd && *FPos == C('.')) {
            ++FPos;
            Digits(start);
        }
        if (FPos == FEnd || (*FPos != C('e') && *FPos != C('E'))) {
            Node.SetValue(vtNumber, FSource, start, size_t(FPos - start));
            return;
        }
        // mantissaEnd is the 'e', so the mantissa text ends before it and the exponent text starts
        // after it.
        const C* const mantissaEnd = FPos++;
        const C* const exponent = FPos;
        if (FPos < FEnd && (*FPos == C('+') || *FPos == C('-')))
            ++FPos;
        Digits(start);
        QString plain;
        // "1.5e2" becomes "150" here; a value too large fails, quoting the text from the number
        // onwards.
        if (!PlainOfExponent(TextOf(start, mantissaEnd), TextOf(exponent, FPos), plain))
            Fail(start);
        // Room is asked for first and then committed with Decoded for the units used, as in
        // Decode.
        char16_t* room = FPool->DecodeRoom(FSource, size_t(plain.size()));
        std::memcpy(room, plain.constData(), size_t(plain.size()) * sizeof(char16_t));
        FPool->Decoded(size_t(plain.size()));
        Node.SetValue(vtNumber, FSource, room, size_t(plain.size()));
    }

    // One digit or more, else the number that began at Start is none.
    void Digits(const C* Start) {
        const C* first = FPos;
        while (FPos < FEnd && IsDigit(Unit(*FPos)))
            ++FPos;
        if (FPos == first)
            Fail(Start);
    }

    // From the opening quote to past the closing one; the text between them in From/To; whether it holds
    // an escape.
    bool Quoted(const C*& From, const C*& To) {
        // A backslash is skipped together with the character after it, so \" does not end the
        // text; the escapes are checked later in Decode.
        const C* open = FPos;
        const C* p = ++FPos;
        bool escaped = false;
        for (;;) {
            while (p < FEnd && *p != C('"') && *p != C('\\'))
                ++p;
            if (p >= FEnd)
                Fail(open);
            if (*p == C('"'))
                break;
            escaped = true;
            if (++p >= FEnd) // past the backslash to the character it escapes
                Fail(open);
            ++p;
        }
        From = FPos;
        To = p;
        FPos = p + 1;
        return escaped;
    }

    QStringView Decode(const C* From, const C* To) {
        // To - From units are always enough: a two- or six-unit escape yields one unit, and UTF-8
        // bytes never yield more units than bytes.
        char16_t* const room = FPool->DecodeRoom(FSource, size_t(To - From));
        char16_t* out = room;
        for (const C* p = From; p < To;) {
            const C* run = p;
            while (p < To && *p != C('\\'))
                ++p;
            out = Copy(out, run, p);
            if (p == To)
                break;
            const C* const backslash = p;
            const char16_t e = p + 1 < To ? Unit(p[1]) : u'\0';
            p += 2;
            if (e == u'u') {
                int value = To - backslash >= 6 ? 0 : -1;
                for (int i = 2; i < 6 && value >= 0; ++i) {
                    const int h = HexDigit(Unit(backslash[i]));
                    value = h < 0 ? -1 : value * 16 + h;
                }
                if (value < 0)
                    Fail(backslash);
                *out++ = char16_t(value);
                p = backslash + 6;
                continue;
            }
            // Any other escape letter is looked up in JSONEscapes.
            const auto escape = std::find_if(std::begin(JSONEscapes), std::end(JSONEscapes),
                                             [e](const TJSONEscape& x) { return x.Letter == e; });
            if (escape == std::end(JSONEscapes)) // an escape that JSON does not know
                Fail(backslash);
            *out++ = escape->Character;
        }
        FPool->Decoded(size_t(out - room));
        return QStringView(room, out - room);
    }

    // Every key use taken through the pool is recorded here, so the destructor can give each one
    // back.
    const TJSONKey* HeldKey(const QString& Lower) {
        const TJSONKey* key = FPool->UseKey(Lower);
        FHeldKeys.push_back(key);
        return key;
    }

    const TJSONKey* Key() {
        // An escaped key is decoded and lowered on each occurrence; a plain one is lowered only
        // for the first occurrence of its spelling.
        if (*FPos == C('"')) {
            const C *from = nullptr, *to = nullptr;
            const TJSONKey* key =
                Quoted(from, to) ? HeldKey(JSONLowerKey(Decode(from, to).toString())) : SharedKey(from, to);
            Skip();
            if (FPos >= FEnd || *FPos != C(':'))
                Fail();
            ++FPos;
            return key;
        }
        // Not in double quotes: the old rule, the text between the first character and the one before the
        // colon ('a':1 gives a).
        const C* colon = FPos;
        while (colon < FEnd && *colon != C(':'))
            ++colon;
        if (colon >= FEnd)
            Fail();
        // A raw text of two characters or fewer gives the empty key.
        const QString raw = TextOf(FPos, colon); // characters, not bytes
        const QString key = raw.size() > 2 ? raw.mid(1, raw.size() - 2) : QString();
        FPos = colon + 1;
        return HeldKey(JSONLowerKey(key));
    }

    // The table is keyed on the spelling in the source, so later occurrences reuse the key with no
    // lowering.
    const TJSONKey* SharedKey(const C* From, const C* To) {
        const size_t size = size_t(To - From);
        const TJSONKey* key = FRawKeys.Find(From, size);
        if (!key) {
            key = HeldKey(JSONLowerKey(TextOf(From, To)));
            FRawKeys.Add(From, size, key);
        }
        return key;
    }

    // Only a comma moves to the next position, so in "[1 2]" the 2 is parsed again into element 0.
    // In "[1,]" the comma raises the position to 1 but ']' comes before At creates it.
    void Array(TJSON& Node, int Depth) {
        ++FPos;
        Skip();
        Node.setType(dtArray);
        TLevel level(*this, Node);
        size_t i = 0;
        for (;;) {
            if (FPos >= FEnd)
                Fail();
            if (*FPos == C(']'))
                break;
            ParseValue(*level.At(i), Depth + 1);
            Skip();
            while (FPos < FEnd && *FPos == C(',')) {
                ++FPos;
                Skip();
                ++i;
            }
        }
        ++FPos;
    }

    // Commas are optional and may repeat. A repeated key parses again into the member it names, so
    // {"a":{"x":1},"a":{"y":2}} leaves one "a" holding both x and y, while a repeated scalar
    // replaces the old value.
    void Object(TJSON& Node, int Depth) {
        ++FPos;
        Skip();
        Node.setType(dtObject);
        TLevel level(*this, Node);
        for (;;) {
            if (FPos >= FEnd)
                Fail();
            if (*FPos == C('}'))
                break;
            ParseValue(*level.Member(Key()), Depth + 1);
            Skip();
            while (FPos < FEnd && *FPos == C(',')) {
                ++FPos;
                Skip();
            }
        }
        ++FPos;
    }

    // Every value points into this source or into the room the pool decodes for it.
    TJSONSource* const FSource;
    TJSONPool* const FPool;
    // The next unit to read; FEnd is one past the last.
    const C* FPos;
    const C* const FEnd;
    // Children of the open arrays and objects, each level's above the one that holds it.
    std::vector<TJSON*> FStack;
    // The parser holds a use of every key it met, so that a node replaced on the way cannot drop what later
    // nodes need.
    std::vector<const TJSONKey*> FHeldKeys;
    TKeyTable<C> FRawKeys; // as written, pointing into the text
};

void ParseJSON(TJSON& Node, TJSONSource* Source, const char16_t* Begin, const char16_t* End) {
    TJSONParser<char16_t>::Run(Node, Source, Begin, End);
}

// Reads the text as UTF-8 bytes, with no byte-order mark check made here.
void ParseJSON(TJSON& Node, TJSONSource* Source, const char* Begin, const char* End) {
    TJSONParser<char>::Run(Node, Source, Begin, End);
}
