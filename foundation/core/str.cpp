/*
 * Implements TStr, a text with a 1-based cursor, and the process-wide TQzFormat settings. Every
 * change builds a new text and hands it to Set, which refreshes FSize, clears FError and moves the
 * cursor to 1, or to 0 for an empty text; methods ending in Str only return a result. Positions
 * are 1-based and are clamped or ignored when out of range; only the cursor may stand outside the
 * text. Searches match case except in Remove, ContainsStrs and Replace with rfIgnoreCase. The
 * static language-file helpers at the end use no instance.
 */
#include "foundation/core/str.h"

#include "platform/exception.h"
#include "platform/rtl.h"
#include "platform/string_list.h"

#include <algorithm>
#include <cmath>

namespace {

// Word separators used by Proper() and by CaseSmart when it is given an empty set.
const QString kDefaultWordSeparators = QStringLiteral(" \t\r\n.,;:!?-()[]{}/\\\"'");

bool InSet(const TCharSet& set, QChar c) { return set.contains(c); }

// The symbol goes in double quotes beside the number pattern; e.g. CurrencyFormat 3 with "$" gives
// #,###,##0.00 "$", and any value other than 0 to 2 takes that last form.
QString CurrencyFormatFor(const TFormatSettings& fs, const QString& floatFormat) {
    const QString symbol = QLatin1Char('"') + fs.CurrencyString + QLatin1Char('"');
    switch (fs.CurrencyFormat) {
    case 0:
        return symbol + floatFormat;
    case 1:
        return floatFormat + symbol;
    case 2:
        return symbol + QLatin1Char(' ') + floatFormat;
    default:
        return floatFormat + QLatin1Char(' ') + symbol;
    }
}

// isDigit alone would also accept digits of other scripts; the < 128 test keeps ASCII 0-9 only, so
// "+90 (5x) 1" gives "9051".
QString DigitsOf(const QString& s) {
    QString digits;
    for (QChar c : s)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    return digits;
}

// Upper-cases the first character and each one after a separator; the rest keep their case.
QString CapitaliseWords(QString text, const TCharSet& separators) {
    // A separator makes the next character a word start, so with the default set "o'neil-smith"
    // becomes "O'Neil-Smith"; runs of separators change nothing.
    bool atWordStart = true;
    for (QChar& c : text) {
        bool separator = InSet(separators, c);
        if (atWordStart && !separator)
            c = c.toUpper();
        atWordStart = separator;
    }
    return text;
}

} // namespace

// The texts for true, false and null and the number patterns are fixed; the separators and the
// date and time formats come from the current FormatSettings, with the date-time format joining
// the short date to the long time.
TQzFormat TQzFormat::Defaults() {
    const TFormatSettings& fs = FormatSettings();
    TQzFormat f;
    f.qzTrue = QStringLiteral("true");
    f.qzFalse = QStringLiteral("false");
    f.qzNullString = QStringLiteral("null");
    f.qzFloatFormat = QStringLiteral("#,###,##0.00");
    f.qzCurrencyFormat = CurrencyFormatFor(fs, f.qzFloatFormat);
    f.qzIntegerFormat = QStringLiteral("#,###,##0");
    f.qzTimeFormat = fs.ShortTimeFormat;
    f.qzDateFormat = fs.ShortDateFormat;
    f.qzDateTimeFormat = fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat;
    f.qzNewLineFormat = QStringLiteral("\r\n");
    f.TextQuote = QChar(0);
    f.qzDecimalSeparator = fs.DecimalSeparator;
    f.qzThousandSeparator = fs.ThousandSeparator;
    f.qzDateSeparator = fs.DateSeparator;
    f.qzTimeSeparator = fs.TimeSeparator;
    return f;
}

TQzFormat& QzFormat() {
    // Built once on first use; callers may change the returned settings, and every later caller
    // sees the change.
    static TQzFormat format = TQzFormat::Defaults();
    return format;
}

TStr::TStr(const QString& AValue) { SetValue(AValue); }

IShared<TStr> TStr::New(const QString& AValue) { return std::make_shared<TStr>(AValue); }

void TStr::SetValue(const QString& AValue) {
    FValue = AValue;
    FSize = static_cast<int>(FValue.size());
    FError.clear();
    // An empty text leaves the cursor at 0, so Bof and Eof are then both true.
    MoveTo(FSize > 0 ? 1 : 0);
}

TStr& TStr::Set(const QString& AValue) {
    SetValue(AValue);
    return *this;
}

void TStr::MoveTo(int APosition) {
    FPosition = APosition;
    // Any position is stored as given; outside 1..FSize FChar becomes QChar(0), e.g. Next from the
    // last character gives FSize + 1 and Eof.
    FChar = (FPosition >= 1 && FPosition <= FSize) ? FValue[FPosition - 1] : QChar(0);
}

// ---- cursor and scanning

TStr& TStr::First() {
    MoveTo(1);
    return *this;
}

TStr& TStr::Last() {
    MoveTo(FSize);
    return *this;
}

TStr& TStr::Next() {
    MoveTo(FPosition + 1);
    return *this;
}

TStr& TStr::Prior() {
    MoveTo(FPosition - 1);
    return *this;
}

bool TStr::Eof() const { return FSize == 0 || FPosition > FSize; }

bool TStr::Bof() const { return FSize == 0 || FPosition <= 0; }

// Visits positions 1..FSize with their characters until the callback returns true; the cursor does
// not move.
void TStr::Eof(const std::function<bool(int, QChar)>& AFunc) const {
    for (int i = 1; i <= FSize; ++i)
        if (AFunc(i, FValue[i - 1]))
            return;
}

void TStr::EofRange(int AStart, int AStop, const std::function<void(int, QChar)>& AProc) const {
    // Bounds are clamped first: on "abc", (-3, 99) visits 1 to 3, and a start past the stop visits
    // nothing.
    AStart = std::clamp(AStart, 0, FSize);
    AStop = std::clamp(AStop, 0, FSize);
    for (int i = std::max(AStart, 1); i <= AStop; ++i)
        AProc(i, FValue[i - 1]);
}

// "a,,b," gives "a", "" and "b": empty pieces between separators are passed on, a trailing
// separator adds no empty last piece, and an empty text gives none.
void TStr::Eof(QChar ASeparator, const std::function<void(const QString&)>& AProc) const {
    int start = 0;
    for (int i = 0; i < FSize; ++i) {
        if (FValue[i] == ASeparator) {
            AProc(FValue.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < FSize)
        AProc(FValue.mid(start));
}

void TStr::Eof(const QString& AText, QChar ASeparator, const std::function<void(const QString&)>& AProc) {
    New(AText)->Eof(ASeparator, AProc);
}

// Both ends are inclusive: CopyIndex(2, 4) on "abcdef" gives "bcd".
QString TStr::CopyIndex(int AStart, int AStop) const { return MidStr(AStart, AStop - AStart + 1); }

// ---- pieces

QString TStr::AfterStr(const QString& S) const {
    // A missing marker gives an empty text here, while BeforeStr then returns the whole value.
    int p = static_cast<int>(FValue.indexOf(S));
    return p < 0 ? QString() : FValue.mid(p + S.size());
}

TStr& TStr::After(const QString& S) { return Set(AfterStr(S)); }

// Keeps position N itself: N = 3 on "abcdef" gives "cdef".
QString TStr::AfterStr(int N) const { return MidStr(N, FSize); }

TStr& TStr::After(int N) { return Set(AfterStr(N)); }

QString TStr::BeforeStr(const QString& S) const {
    int p = static_cast<int>(FValue.indexOf(S));
    return p < 0 ? FValue : FValue.left(p);
}

TStr& TStr::Before(const QString& S) { return Set(BeforeStr(S)); }

QString TStr::BetweenStr(const QString& AStart, const QString& AStop) const {
    int p1 = static_cast<int>(FValue.indexOf(AStart));
    if (p1 < 0)
        return QString();
    // The stop is sought from just after the start marker's first character, and a hit inside that
    // marker gives empty: in "abxb" with "ab" and "b", the first "b" is found at 1, before the
    // content begins at 2.
    int p2 = static_cast<int>(FValue.indexOf(AStop, p1 + 1));
    int from = p1 + static_cast<int>(AStart.size());
    if (p2 < from)
        return QString();
    return FValue.mid(from, p2 - from);
}

TStr& TStr::Between(const QString& AStart, const QString& AStop) { return Set(BetweenStr(AStart, AStop)); }

// Negative counts act as 0.
QString TStr::LeftStr(int N) const { return FValue.left(std::max(N, 0)); }
TStr& TStr::Left(int N) { return Set(LeftStr(N)); }
QString TStr::RightStr(int N) const { return FValue.right(std::max(N, 0)); }
TStr& TStr::Right(int N) { return Set(RightStr(N)); }

QString TStr::MidStr(int AStart, int ACount) const {
    // A start below 1 eats into the count: MidStr(-1, 4) keeps 4 + (-1 - 1) = 2 characters from
    // position 1.
    if (ACount <= 0 || AStart > FSize)
        return QString();
    if (AStart < 1) {
        ACount += AStart - 1;
        AStart = 1;
    }
    return ACount <= 0 ? QString() : FValue.mid(AStart - 1, ACount);
}

TStr& TStr::Mid(int AStart, int ACount) { return Set(MidStr(AStart, ACount)); }

// A count past the size empties the text; a negative count keeps the text.
TStr& TStr::RemoveLeft(int N) { return Set(FValue.mid(std::clamp(N, 0, FSize))); }
TStr& TStr::RemoveRight(int N) { return Set(FValue.left(FSize - std::clamp(N, 0, FSize))); }

// Removes every occurrence, ignoring case; an empty search leaves both the text and the cursor
// untouched.
TStr& TStr::Remove(const QString& S) {
    if (S.isEmpty())
        return *this;
    QString v = FValue;
    v.remove(S, Qt::CaseInsensitive);
    return Set(v);
}

TStr& TStr::Remove(const QStringList& AList) {
    // Applied in list order to the running result, so "aXbc" with ("X", "ab") first becomes "abc"
    // and then "c".
    for (const QString& s : AList)
        Remove(s);
    return *this;
}

bool TStr::ContainsStrs(const QStringList& AList) const {
    // Case is ignored, and an empty entry in the list matches any value.
    for (const QString& s : AList)
        if (FValue.contains(s, Qt::CaseInsensitive))
            return true;
    return false;
}

QString TStr::Join(const QString& ASeparator, const QStringList& AArray, int AFirst, int ALast) {
    QString result;
    // Bounds are clamped to the list: indices 1 to 99 on (a, b, c) with "-" give "b-c", and a
    // first index past the last gives empty.
    AFirst = std::max(AFirst, 0);
    ALast = std::min(ALast, static_cast<int>(AArray.size()) - 1);
    for (int i = AFirst; i <= ALast; ++i) {
        if (i > AFirst)
            result += ASeparator;
        result += AArray[i];
    }
    return result;
}

// ---- changes

TStr& TStr::Replace(const QString& ASearch, const QString& AReplace, int AFlags) {
    // Without rfReplaceAll only the first hit is replaced; rfIgnoreCase applies in both cases.
    if (ASearch.isEmpty())
        return *this;
    Qt::CaseSensitivity cs = (AFlags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString v = FValue;
    if (AFlags & rfReplaceAll) {
        v.replace(ASearch, AReplace, cs);
    } else {
        int p = static_cast<int>(v.indexOf(ASearch, 0, cs));
        if (p >= 0)
            v.replace(p, ASearch.size(), AReplace);
    }
    return Set(v);
}

TStr& TStr::Replace(const TCharSet& ASet, const QString& AReplace) {
    QString v;
    // Each character of the set becomes the whole AReplace; an empty AReplace deletes it.
    for (QChar c : FValue)
        v += InSet(ASet, c) ? AReplace : QString(c);
    return Set(v);
}

TStr& TStr::Replace(const TCharSet& ASet, const QStringList& AReplaces) {
    QString v;
    for (QChar c : FValue) {
        // Maps by position in the set, and a set character without a replacement is dropped: set
        // "abc" with ("1", "2") turns "cab" into "12".
        int i = static_cast<int>(ASet.indexOf(c));
        if (i < 0)
            v += c;
        else if (i < AReplaces.size())
            v += AReplaces[i];
    }
    return Set(v);
}

TStr& TStr::ReplaceChar(QChar AOld, QChar ANew) {
    QString v = FValue;
    v.replace(AOld, ANew);
    return Set(v);
}

TStr& TStr::ReplaceChars(const TCharSet& ASet, QChar ANew) {
    QString v = FValue;
    for (QChar& c : v)
        if (InSet(ASet, c))
            c = ANew;
    return Set(v);
}

TStr& TStr::ReplaceButChars(const TCharSet& ASet, QChar ANew) {
    // The opposite of ReplaceChars: every character outside the set becomes ANew.
    QString v = FValue;
    for (QChar& c : v)
        if (!InSet(ASet, c))
            c = ANew;
    return Set(v);
}

TStr& TStr::RemoveChars(const TCharSet& ASet) {
    QString v;
    for (QChar c : FValue)
        if (!InSet(ASet, c))
            v += c;
    return Set(v);
}

TStr& TStr::KeepChars(const TCharSet& ASet) {
    QString v;
    for (QChar c : FValue)
        if (InSet(ASet, c))
            v += c;
    return Set(v);
}

TStr& TStr::TrimCharsLeft(const TCharSet& ASet) {
    int i = 0;
    while (i < FSize && InSet(ASet, FValue[i]))
        ++i;
    return Set(FValue.mid(i));
}

TStr& TStr::TrimCharsRight(const TCharSet& ASet) {
    int n = FSize;
    while (n > 0 && InSet(ASet, FValue[n - 1]))
        --n;
    return Set(FValue.left(n));
}

TStr& TStr::RemoveLeadingChars(const TCharSet& ASet) { return TrimCharsLeft(ASet); }
TStr& TStr::RemoveEndChars(const TCharSet& ASet) { return TrimCharsRight(ASet); }
TStr& TStr::TrimCharLeft(QChar AChar) { return TrimCharsLeft(QString(AChar)); }
TStr& TStr::TrimCharRight(QChar AChar) { return TrimCharsRight(QString(AChar)); }

TStr& TStr::PadLeft(int ALength, QChar AChar) {
    // Never shortens: a text at or over ALength stays as it is.
    return FSize >= ALength ? *this : Set(QString(ALength - FSize, AChar) + FValue);
}

TStr& TStr::PadRight(int ALength, QChar AChar) {
    return FSize >= ALength ? *this : Set(FValue + QString(ALength - FSize, AChar));
}

TStr& TStr::StrCenter(int ALength, QChar AChar) {
    if (FSize >= ALength)
        return *this;
    // An odd remainder goes to the right: "ab" centred to 5 with '*' gives "*ab**".
    int left = (ALength - FSize) / 2;
    return Set(QString(left, AChar) + FValue + QString(ALength - FSize - left, AChar));
}

TStr& TStr::StrRepeat(int ACount) { return Set(ACount > 0 ? FValue.repeated(ACount) : QString()); }

TStr& TStr::RepeatLength(int ALength) {
    if (FSize == 0 || ALength <= 0)
        return Set(QString());
    // Repeats once more than needed and then cuts: "abc" to 7 gives "abcabcabc" cut to "abcabca".
    return Set(FValue.repeated(ALength / FSize + 1).left(ALength));
}

TStr& TStr::Quote(QChar AChar) { return Set(AChar + FValue + AChar); }

TStr& TStr::PrefixAdd(const QString& APrefix) {
    // Case-sensitive; an empty prefix always matches, so nothing is added.
    return FValue.startsWith(APrefix) ? *this : Set(APrefix + FValue);
}

TStr& TStr::PrefixRemove(const QString& APrefix) {
    // With an empty prefix the value and the cursor stay as they are.
    return !APrefix.isEmpty() && FValue.startsWith(APrefix) ? Set(FValue.mid(APrefix.size())) : *this;
}

TStr& TStr::SuffixAdd(const QString& ASuffix) { return FValue.endsWith(ASuffix) ? *this : Set(FValue + ASuffix); }

TStr& TStr::SuffixRemove(const QString& ASuffix) {
    return !ASuffix.isEmpty() && FValue.endsWith(ASuffix) ? Set(FValue.chopped(ASuffix.size())) : *this;
}

TStr& TStr::LowerChar(int APosition) {
    if (APosition < 1 || APosition > FSize)
        return *this;
    QString v = FValue;
    v[APosition - 1] = v[APosition - 1].toLower();
    return Set(v);
}

TStr& TStr::UpperChar(int APosition) {
    if (APosition < 1 || APosition > FSize)
        return *this;
    QString v = FValue;
    v[APosition - 1] = v[APosition - 1].toUpper();
    return Set(v);
}

// Proper lower-cases everything first, so "McDONALD" becomes "Mcdonald"; the overload with a set
// keeps the other letters' case.
TStr& TStr::Proper() { return Set(CapitaliseWords(FValue.toLower(), kDefaultWordSeparators)); }

TStr& TStr::Proper(const TCharSet& ASet) { return Set(CapitaliseWords(FValue, ASet)); }

TStr& TStr::CaseSmart(const TCharSet& ASet) {
    return Set(CapitaliseWords(FValue, ASet.isEmpty() ? kDefaultWordSeparators : ASet));
}

TStr& TStr::FixNumber(QChar ADecmial, bool AFix, double ADefault) {
    const QChar localeDecimal = FormatSettings().DecimalSeparator;
    if (ADecmial.isNull())
        ADecmial = localeDecimal;
    QString text = FValue;
    // With AFix, '.', ',' and the locale's mark are all rewritten to ADecmial before the scan.
    if (AFix)
        for (QChar& c : text)
            if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == localeDecimal)
                c = ADecmial;

    // Right to left: the rightmost decimal mark wins, a "-" counts as the sign only when a digit,
    // the decimal mark or white space stood to its right.
    QString kept;
    bool decimalSeen = false, negative = false;
    QChar right(0);
    // Trace for "1.234,56" with ',' and no fix: 6 and 5 are kept, ',' adds ".", 234 is kept, '.'
    // is neither a digit nor the mark and is dropped, then 1 gives "1234.56".
    for (int i = static_cast<int>(text.size()) - 1; i >= 0; --i) {
        QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128)
            kept.prepend(c);
        else if (c == ADecmial) {
            if (!decimalSeen)
                kept.prepend(QLatin1Char('.'));
            decimalSeen = true;
        } else if (c == QLatin1Char('-') &&
                   ((right.isDigit() && right.unicode() < 128) || right == ADecmial || right.isSpace()))
            negative = true;
        right = c;
    }
    bool ok = false;
    double value = QString((negative ? QStringLiteral("-") : QString()) + kept).toDouble(&ok);
    // Zero, an empty result or an unparsable one all fall back to ADefault before formatting.
    if (!ok || value == 0)
        value = ADefault;
    return Set(FloatToStr(value));
}

// ---- conversions

double TStr::ToFloat(QChar ADecimal, bool AFix, double ADefault) const {
    double value;
    // Text the locale already parses is used unchanged; other text is cleaned by FixNumber first,
    // and if that still does not parse, ADefault is returned.
    if (TryStrToFloat(FValue, value))
        return value;
    TStr fixed(FValue);
    fixed.FixNumber(ADecimal, AFix, ADefault);
    return TryStrToFloat(fixed.Value(), value) ? value : ADefault;
}

int TStr::ToInt(int ADefault, QChar ADecimal, bool AFix) const {
    // Truncates toward zero: "-2,7" read with ',' gives -2.
    return static_cast<int>(std::trunc(ToFloat(ADecimal, AFix, ADefault)));
}

qint64 TStr::ToIntMax(qint64 ADefault) const {
    bool ok = false;
    // Only ASCII digits count and the sign is lost: "-12a3" gives 123; no digits, or more than a
    // qint64 holds, gives ADefault.
    qint64 value = DigitsOf(FValue).toLongLong(&ok);
    return ok ? value : ADefault;
}

QString TStr::ToHexStr() const {
    QString hex;
    // At least two hex digits per UTF-16 unit, more when needed: "A" gives "41" and U+0100 gives
    // "100", so a character has no fixed width in the output.
    for (QChar c : FValue)
        hex += QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return hex;
}

double TStr::ToDateTime() const {
    // Digit groups fill three slots; each full triple is a date or a time depending on the separators
    // seen. The end of the text closes the last group as any other non-digit would.
    const QString text = FValue.trimmed();
    const int n = static_cast<int>(text.size());
    enum class Kind { None, Date, Time } kind = Kind::None;
    QString groupSlots[3];
    int filled = 0;
    bool haveDate = false, haveTime = false, bad = false;
    double date = 0, time = 0;
    QString group;
    for (int i = 0; i <= n; ++i) {
        QChar c = i < n ? text[i] : QChar(0);
        if (i < n && c.isDigit() && c.unicode() < 128) {
            group += c;
            continue;
        }
        if (group.isEmpty())
            continue;
        // For "dd.mm.yyyy hh:nn:ss" the four-digit year marks the first triple as a date, read as
        // day, month, year because the year comes last; the hours end at ':' and mark the second
        // triple as a time.
        if (c == QLatin1Char(':') || c == QLatin1Char('T'))
            kind = Kind::Time;
        else if (group.size() == 4)
            kind = Kind::Date;
        groupSlots[filled++] = group;
        group.clear();
        if (filled < 3)
            continue;
        int a = groupSlots[0].toInt(), b = groupSlots[1].toInt(), d = groupSlots[2].toInt();
        // A triple whose kind is still None, or a second date or time, is read and discarded.
        if (!haveDate && kind == Kind::Date) {
            int year = 0, month = 0, day = 0;
            if (groupSlots[0].size() == 4) {
                year = a, month = b, day = d;
            } else if (groupSlots[2].size() == 4) {
                day = a, month = b, year = d;
            }
            // A month over 12 swaps with the day, so "12/25/yyyy" reads as month 12, day 25.
            if (month > 12)
                std::swap(month, day);
            haveDate = true;
            bad |= !TryEncodeDate(year, month, day, date);
        } else if (!haveTime && kind == Kind::Time) {
            // rest starts after the character that closed the seconds: " PM" turns hour 3 into 15,
            // "AM" turns 12 into 0, and ".250" gives 250 ms.
            const QString rest = text.mid(i + 1);
            int ms = 0;
            if (rest.startsWith(QLatin1String("PM")) && a <= 11)
                a += 12;
            else if (rest.startsWith(QLatin1String("AM")) && a == 12)
                a = 0;
            else if (rest.size() >= 3 && rest[0].isDigit() && rest[1].isDigit() && rest[2].isDigit())
                ms = rest.left(3).toInt();
            haveTime = true;
            bad |= !TryEncodeTime(a, b, d, ms, time);
        }
        filled = 0;
    }
    // Any invalid date or time makes the whole result 0; for a negative date the time is
    // subtracted, so the fraction's size is still the time of day.
    if (bad)
        return 0;
    return date + (date < 0 ? -time : time);
}

double TStr::ToDate() const { return std::trunc(ToDateTime()); }

double TStr::ToTime() const {
    double v = ToDateTime();
    return std::fabs(v - std::trunc(v));
}

QString TStr::ToDateTimeStr(const QString& AFormat) const { return FormatDateTime(AFormat, ToDateTime()); }

void TStr::ToStrings(const QString& Sep, TStringList* List, bool AllowEmptyString, bool AllowTrim) const {
    // A missing list asserts in debug builds and throws otherwise.
    Q_ASSERT_X(List, "core\\HelperQz", "TStr.ToStrings needs a list");
    if (!List)
        throw Exception(QStringLiteral("Assertion failed (core\\HelperQz)"));
    List->BeginUpdate();
    List->Clear();
    QString rest = FValue;
    // An empty separator keeps the whole text as one item. Pieces before a separator are trimmed
    // and filtered by the flags, while the piece after the last one is added as it stands,
    // untrimmed, and only when it is not empty.
    if (!Sep.isEmpty()) {
        for (int p = static_cast<int>(rest.indexOf(Sep)); p >= 0; p = static_cast<int>(rest.indexOf(Sep))) {
            QString part = rest.left(p);
            if (AllowTrim)
                part = part.trimmed();
            if (!part.isEmpty() || AllowEmptyString)
                List->Add(part);
            rest.remove(0, p + Sep.size());
        }
    }
    if (!rest.isEmpty())
        List->Add(rest);
    List->EndUpdate();
}

QStringList TStr::Split(const QString& AText, const QString& ASep, bool AllowEmptyString, bool AllowTrim) {
    TStringList list;
    New(AText)->ToStrings(ASep, &list, AllowEmptyString, AllowTrim);
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << list[i].trimmed();
    return result;
}

void TStr::Split(const std::function<void(const QString&)>& AProc, const TCharSet& ASet, bool AllowEmptyString,
                 bool AllowTrim) const {
    int start = 0;
    for (int i = 0; i < FSize; ++i) {
        // Each part keeps the separator that closed it, and the last character always closes one:
        // "a,b" with "," gives "a," and "b".
        if (!InSet(ASet, FValue[i]) && i != FSize - 1)
            continue;
        QString part = FValue.mid(start, i - start + 1);
        if (AllowTrim)
            part = part.trimmed();
        if (!part.isEmpty() || AllowEmptyString)
            AProc(part);
        start = i + 1;
    }
}

QStringList TStr::SplitChars(const TCharSet& ASet, bool AllowEmptyString, bool AllowTrim) const {
    QStringList parts;
    Split([&](const QString& part) { parts << part; }, ASet, AllowEmptyString, AllowTrim);
    return parts;
}

QString TStr::ToJson() const {
    auto quoted = [](const QString& s) {
        QString out = QStringLiteral("\"");
        for (QChar c : s) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\') + QString(c);
            else if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
        return out + QLatin1Char('"');
    };
    return QStringLiteral("{\"FValue\":%1,\"FSize\":%2,\"FPosition\":%3,\"FChar\":%4,\"FError\":%5}")
        .arg(quoted(FValue))
        .arg(FSize)
        .arg(FPosition)
        .arg(quoted(FChar.isNull() ? QString() : QString(FChar)))
        .arg(quoted(FError));
}

TStr& TStr::GetByIndex(int AIndex) {
    const TCharSet digits = QStringLiteral("0123456789");
    // The index picks the change: 0 lower case, 1 Proper, 2 CaseSmart, 3 reverse, 4 all white
    // space removed, 5 white space collapsed, 6 hex, 7 and 14 the first letter lower or upper, 8
    // upper case, 9 to 11 trim left, right or both, 12 and 13 drop or keep digits; any other index
    // changes nothing.
    switch (AIndex) {
    case 0:
        return Set(FValue.toLower());
    case 1:
        return Proper();
    case 2:
        return CaseSmart();
    case 3: {
        QString reversed = FValue;
        std::reverse(reversed.begin(), reversed.end());
        return Set(reversed);
    }
    case 4:
        return Set(FValue.simplified().remove(QLatin1Char(' ')));
    case 5:
        return Set(FValue.simplified());
    case 6:
        return Set(ToHexStr());
    case 7:
        return LowerChar(1);
    case 8:
        return Set(FValue.toUpper());
    case 9: {
        int i = 0;
        while (i < FSize && FValue[i].isSpace())
            ++i;
        return Set(FValue.mid(i));
    }
    case 10: {
        int n = FSize;
        while (n > 0 && FValue[n - 1].isSpace())
            --n;
        return Set(FValue.left(n));
    }
    case 11:
        return Set(FValue.trimmed());
    case 12:
        return RemoveChars(digits);
    case 13:
        return KeepChars(digits);
    case 14:
        return UpperChar(1);
    default:
        return *this;
    }
}

// ---- language-file forms

QString TStr::QzEncodeLineBreak(const QString& AText, const QString& ASeparator) {
    // CR LF is replaced before a lone CR or LF, so a pair becomes one separator, not two; '&' is
    // dropped, and decoding does not restore it.
    QString s = AText;
    s.replace(QLatin1String("\r\n"), ASeparator);
    s.replace(QLatin1Char('\r'), ASeparator);
    s.replace(QLatin1Char('\n'), ASeparator);
    s.remove(QLatin1Char('&'));
    return s;
}

QString TStr::QzDecodeLineBreak(const QString& AText, const QString& ASeparator) {
    QString s = AText;
    // Only CR LF is restored; an empty separator leaves the text unchanged.
    if (!ASeparator.isEmpty())
        s.replace(ASeparator, QLatin1String("\r\n"));
    return s;
}

QString TStr::QzLangStrEncode(const QString& AText) {
    // Apostrophes become "^T"; a literal "^M" or "^T" already in the text decodes to a line break
    // or an apostrophe.
    return QzEncodeLineBreak(AText, QStringLiteral("^M")).replace(QLatin1Char('\''), QLatin1String("^T"));
}

QString TStr::QzLangStrDecode(const QString& AText) {
    return QzDecodeLineBreak(AText, QStringLiteral("^M")).replace(QLatin1String("^T"), QLatin1String("'"));
}
