/*
 * Checks and converts the lexical forms of XML Schema date-time, date, time and decimal values,
 * and keeps them as text in TXSValue, which stores up to InlineSize characters in place and longer
 * texts on the heap. The text constructors trim their input, run the type's IsValid and throw
 * EConvertError on failure. Each IsValid chains DatePart, TimePart and ZoneAndEnd over one shared
 * position. The Qt-value constructors build the ISO text themselves, and the As... accessors parse
 * the kept text back into Qt types. TXSLexical reads and writes the locale-free integer, double
 * and boolean forms with from_chars and to_chars after trimming schema blanks.
 */
#include "platform/soap/xs_value.h"

#include "platform/exception.h"
#include "platform/soap/soap_desc.h"
#include "platform/soap/soap_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly ACount digits at APos as a number.
bool Digits(std::string_view s, size_t& APos, size_t ACount, int& AValue) {
    // On any failure APos stays where it was, though AValue may hold part of a number; callers
    // chain these checks with && and stop at the first false.
    if (APos + ACount > s.size())
        return false;
    AValue = 0;
    for (size_t i = 0; i < ACount; ++i) {
        if (!IsDigit(s[APos + i]))
            return false;
        AValue = AValue * 10 + (s[APos + i] - '0');
    }
    APos += ACount;
    return true;
}

bool Expect(std::string_view s, size_t& APos, char c) {
    if (APos >= s.size() || s[APos] != c)
        return false;
    ++APos;
    return true;
}

// "Z" or "+hh:mm" / "-hh:mm" up to 14 hours, or nothing; true when the text ends there.
bool ZoneAndEnd(std::string_view s, size_t APos) {
    // An empty zone means the value carries no offset.
    if (APos == s.size())
        return true;
    if (s[APos] == 'Z')
        return APos + 1 == s.size();
    if (s[APos] != '+' && s[APos] != '-')
        return false;
    ++APos;
    int hh = 0, mm = 0;
    // Hours below 14 take any minute up to 59; 14 takes only ":00". So "+14:00" and "-13:59" pass,
    // while "+14:30" fails.
    return Digits(s, APos, 2, hh) && Expect(s, APos, ':') && Digits(s, APos, 2, mm) && mm <= 59 &&
           (hh < 14 || (hh == 14 && mm == 0)) && APos == s.size();
}

// A year of four digits or more (no leading zero past four), never 0000; the day must exist in its
// month (the 29th of February in leap years of the proleptic Gregorian calendar only).
bool DatePart(std::string_view s, size_t& APos) {
    // A leading minus is passed over, so yearStart is the first digit and the padding check looks
    // at digits only.
    if (APos < s.size() && s[APos] == '-')
        ++APos;
    const size_t yearStart = APos;
    size_t yearDigits = 0;
    while (APos + yearDigits < s.size() && IsDigit(s[APos + yearDigits]))
        ++yearDigits;
    // "999" has too few digits, "02024" has a zero past four digits and fails, and "12024" passes.
    if (yearDigits < 4 || (yearDigits > 4 && s[yearStart] == '0'))
        return false;
    bool zero = true;
    int lastFour = 0; // enough for the leap-year rule: 400 divides 10,000
    for (size_t i = 0; i < yearDigits; ++i) {
        zero = zero && s[yearStart + i] == '0';
        // Keeping only the last four digits stops long years from overflowing. For the year
        // 123456, lastFour is 3456, which is a leap year because 3456 % 4 == 0 and 3456 % 100 !=
        // 0.
        lastFour = (lastFour * 10 + (s[yearStart + i] - '0')) % 10000;
    }
    if (zero)
        return false;
    APos += yearDigits;
    int month = 0, day = 0;
    if (!(Expect(s, APos, '-') && Digits(s, APos, 2, month) && Expect(s, APos, '-') &&
          Digits(s, APos, 2, day) && month >= 1 && month <= 12 && day >= 1))
        return false;
    // Years ending in 1900 are not leap years; years ending in 2000 are.
    const bool leap = lastFour % 4 == 0 && (lastFour % 100 != 0 || lastFour % 400 == 0);
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// "24:00:00" only as the end of a day; no leap second (the schema types have none, nor has QTime).
bool TimePart(std::string_view s, size_t& APos) {
    int hh = 0, mm = 0, ss = 0;
    if (!(Digits(s, APos, 2, hh) && Expect(s, APos, ':') && Digits(s, APos, 2, mm) && Expect(s, APos, ':') &&
          Digits(s, APos, 2, ss)))
        return false;
    // "24:00:00" passes, but "24:00:01" and "24:30:00" fail.
    if (hh > 24 || mm > 59 || ss > 59 || (hh == 24 && (mm != 0 || ss != 0)))
        return false;
    if (APos < s.size() && s[APos] == '.') {
        ++APos;
        const size_t start = APos;
        bool fraction = false;
        for (; APos < s.size() && IsDigit(s[APos]); ++APos)
            fraction = fraction || s[APos] != '0';
        // A dot needs at least one digit after it. A fraction made only of zeros is allowed at
        // 24:00:00, so "24:00:00.000" passes and "24:00:00.5" fails.
        if (APos == start || (hh == 24 && fraction))
            return false;
    }
    return true;
}

using SoapText::View;

QString CheckedText(const QString& AText, bool (*AValid)(std::string_view), const char* AWhat) {
    // The original, untrimmed text is quoted in the error; the trimmed text is what gets checked
    // and kept.
    const QString text = AText.trimmed();
    if (!AValid(View(text.toUtf8())))
        throw EConvertError(QStringLiteral("\"%1\" is not a valid %2").arg(AText, QLatin1String(AWhat)));
    return text; // ASCII: every valid form is
}

QString ZoneText(const QDateTime& AValue) {
    if (AValue.timeSpec() == Qt::UTC)
        return QStringLiteral("Z");
    // offsetFromUtc is in seconds and is turned into minutes here. For example, -19800 s gives
    // -330 min, written as "-05:30" (330 / 60 = 5 and 330 % 60 = 30).
    const int offset = AValue.offsetFromUtc() / 60;
    return QStringLiteral("%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// AStorage points to a std::unique_ptr of the concrete type, so an empty pointer yields null.
template <class T> const TXSValue* HeldAs(const void* AStorage) {
    return static_cast<const std::unique_ptr<T>*>(AStorage)->get();
}

} // namespace

const TXSValue* HeldXSValue(TValueKind AKind, const void* AStorage) {
    switch (AKind) {
    case TValueKind::DateTime:
        return HeldAs<TXSDateTime>(AStorage);
    case TValueKind::Date:
        return HeldAs<TXSDate>(AStorage);
    case TValueKind::Time:
        return HeldAs<TXSTime>(AStorage);
    // Any kind other than the three listed is read as decimal storage.
    default:
        return HeldAs<TXSDecimal>(AStorage);
    }
}

TXSValue& TXSValue::operator=(const TXSValue& AOther) {
    // Self-assignment is skipped because the source and target buffers would be the same.
    if (this != &AOther)
        Assign(AOther.Lexical());
    return *this;
}

void TXSValue::Assign(std::string_view AText) {
    std::unique_ptr<char[]> heap;
    char* target = FInline;
    // The heap is used only for text longer than InlineSize. Shorter text clears FHeap, so Lexical
    // reads FInline.
    if (AText.size() > InlineSize) {
        heap = std::make_unique<char[]>(AText.size());
        target = heap.get();
    }
    std::memcpy(target, AText.data(), AText.size());
    // FHeap is replaced only after the copy, so the previous heap buffer stays alive during
    // memcpy.
    FHeap = std::move(heap);
    FSize = uint32_t(AText.size());
}

TXSDateTime::TXSDateTime(const QString& AText) : TXSValue(CheckedText(AText, &IsValid, "date-time")) {}

// Milliseconds are written only when they are non-zero. A local-time value gets no zone, and a UTC
// value gets "Z". For example, UTC 10:15:00.250 ends in "T10:15:00.250Z".
TXSDateTime::TXSDateTime(const QDateTime& AValue)
    : TXSValue(AValue.date().toString(Qt::ISODate) + QLatin1Char('T') +
               AValue.time().toString(AValue.time().msec() ? QStringLiteral("HH:mm:ss.zzz")
                                                           : QStringLiteral("HH:mm:ss")) +
               (AValue.timeSpec() == Qt::LocalTime ? QString() : ZoneText(AValue))) {}

QDateTime TXSDateTime::AsDateTime() const {
    return QDateTime::fromString(Text(), Qt::ISODateWithMs);
}

bool TXSDateTime::IsValid(std::string_view AText) {
    size_t pos = 0;
    return DatePart(AText, pos) && Expect(AText, pos, 'T') && TimePart(AText, pos) && ZoneAndEnd(AText, pos);
}

TXSDate::TXSDate(const QString& AText) : TXSValue(CheckedText(AText, &IsValid, "date")) {}

TXSDate::TXSDate(const QDate& AValue) : TXSValue(AValue.toString(Qt::ISODate)) {}

QDate TXSDate::AsDate() const {
    // The first ten characters are the date without its zone, which Qt's ISO date parser expects.
    return QDate::fromString(Text().left(10), Qt::ISODate);
}

bool TXSDate::IsValid(std::string_view AText) {
    size_t pos = 0;
    return DatePart(AText, pos) && ZoneAndEnd(AText, pos);
}

TXSTime::TXSTime(const QString& AText) : TXSValue(CheckedText(AText, &IsValid, "time")) {}

TXSTime::TXSTime(const QTime& AValue)
    : TXSValue(AValue.toString(AValue.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"))) {
}

QTime TXSTime::AsTime() const {
    const std::string_view text = Lexical();
    // The scan passes the fraction digits, and the result is then clipped to 12 characters to keep
    // milliseconds at most. For example, "10:15:00.123456+01:00" reaches end = 15 and yields
    // "10:15:00.123".
    size_t end = 8; // "hh:mm:ss", then a fraction and a zone
    if (end < text.size() && text[end] == '.')
        while (++end < text.size() && IsDigit(text[end])) {
        }
    const QString clock = QString::fromLatin1(text.data(), qsizetype(std::min<size_t>(end, 12)));
    // QTime has no 24:00, so this end-of-day form maps to midnight.
    if (clock.startsWith(QLatin1String("24:")))
        return QTime(0, 0);
    return QTime::fromString(clock, Qt::ISODateWithMs);
}

std::optional<int> TXSTime::OffsetSeconds() const {
    const std::string_view text = Lexical();
    // The search starts after "hh:mm:ss", and a fraction holds only digits, so the first Z, + or -
    // found is the zone. For "10:15:00-05:30", zone is 8 and minutes is 5 * 60 + 30 = 330, so the
    // result is -19800.
    const size_t zone = text.find_first_of("Z+-", 8);
    if (zone == std::string_view::npos)
        return std::nullopt;
    if (text[zone] == 'Z')
        return 0;
    const int minutes = ((text[zone + 1] - '0') * 10 + (text[zone + 2] - '0')) * 60 +
                        (text[zone + 4] - '0') * 10 + (text[zone + 5] - '0');
    return (text[zone] == '-' ? -minutes : minutes) * 60;
}

bool TXSTime::IsValid(std::string_view AText) {
    size_t pos = 0;
    return TimePart(AText, pos) && ZoneAndEnd(AText, pos);
}

TXSDecimal::TXSDecimal(const QString& AText) : TXSValue(CheckedText(AText, &IsValid, "decimal")) {}

TXSDecimal::TXSDecimal(qint64 AValue) : TXSValue(QString::number(AValue)) {}

bool TXSDecimal::IsValid(std::string_view AText) {
    size_t pos = 0;
    // The form is an optional sign, digits, and an optional dot with digits, needing at least one
    // digit in all. ".5" and "5." pass; "-", "." and "1e3" fail.
    if (pos < AText.size() && (AText[pos] == '+' || AText[pos] == '-'))
        ++pos;
    size_t digits = 0;
    while (pos < AText.size() && IsDigit(AText[pos]))
        ++pos, ++digits;
    if (pos < AText.size() && AText[pos] == '.') {
        ++pos;
        while (pos < AText.size() && IsDigit(AText[pos]))
            ++pos, ++digits;
    }
    return digits > 0 && pos == AText.size();
}

std::string_view TXSLexical::Trim(std::string_view AText) {
    // Only these four characters count as schema blanks.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!AText.empty() && blank(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && blank(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

namespace {

template <class T> bool ParseInteger(std::string_view AText, T& AValue) {
    AText = TXSLexical::Trim(AText);
    // from_chars takes no '+', so it is dropped here. The digit check that follows keeps "+-5"
    // from being read as -5.
    if (!AText.empty() && AText.front() == '+') {
        AText.remove_prefix(1);
        if (AText.empty() || !IsDigit(AText.front())) // "+-5"
            return false;
    }
    if (AText.empty())
        return false;
    const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
    // The whole text must be used. A value out of the type's range gives result_out_of_range and
    // so false.
    return ec == std::errc() && end == AText.data() + AText.size();
}

} // namespace

bool TXSLexical::ParseInt32(std::string_view AText, int32_t& AValue) {
    return ParseInteger(AText, AValue);
}

bool TXSLexical::ParseInt64(std::string_view AText, int64_t& AValue) {
    return ParseInteger(AText, AValue);
}

bool TXSLexical::ParseDouble(std::string_view AText, double& AValue) {
    AText = Trim(AText);
    if (AText == "INF" || AText == "+INF") {
        AValue = std::numeric_limits<double>::infinity();
        return true;
    }
    if (AText == "-INF") {
        AValue = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (AText == "NaN") {
        AValue = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // A '-' after '+' is refused. The first remaining character must be a digit, '-' or '.', which
    // keeps out forms such as "inf" or "nan".
    const bool plus = !AText.empty() && AText.front() == '+';
    if (plus)
        AText.remove_prefix(1);
    // from_chars would also take "inf" and "nan" spellings that the schema does not allow.
    if (AText.empty() || !(IsDigit(AText.front()) || (AText.front() == '-' && !plus) || AText.front() == '.'))
        return false;
    const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
    return ec == std::errc() && end == AText.data() + AText.size();
}

bool TXSLexical::ParseBoolean(std::string_view AText, bool& AValue) {
    AText = Trim(AText);
    // The schema boolean has only these four spellings.
    if (AText == "true" || AText == "1")
        AValue = true;
    else if (AText == "false" || AText == "0")
        AValue = false;
    else
        return false;
    return true;
}

QString TXSLexical::FormatDouble(double AValue) {
    if (std::isnan(AValue))
        return QStringLiteral("NaN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back as the same value.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return QString::fromLatin1(buffer, end - buffer);
}
