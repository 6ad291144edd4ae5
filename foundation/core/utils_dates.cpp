/*
 * Compares, converts and formats TDateTime values, whose whole part counts days and whose fraction
 * is the time of day. Range checks reduce values to whole days, to milliseconds since year 1, or
 * to milliseconds of the day. The string helpers parse an invariant or locale-separated number, or
 * split a day-month-year text into digit groups. The SQL helpers print day.Mon.year and an
 * unpadded time, and return the caller's NullValue for non-positive dates.
 */
#include "foundation/core/utils_dates.h"

#include "platform/exception.h"
#include "platform/rtl.h"

#include <cmath>

namespace {

constexpr int64_t kDateDelta = 693594; // days from 1 January of year 1 to 30 December 1899
constexpr double kMSecsPerDay = 86400000.0;

const char* const kSqlMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <typename T> bool InRange(T value, T start, T end, bool inclusive) {
    return inclusive ? start <= value && value <= end : start < value && value < end;
}

} // namespace

bool TUtils::DateInRange(TDateTime ADate, TDateTime AStartDate, TDateTime AEndDate, bool AInclusive) {
    return InRange(Trunc(ADate), Trunc(AStartDate), Trunc(AEndDate), AInclusive);
}

bool TUtils::DateTimeInRange(TDateTime ADateTime, TDateTime AStartDateTime, TDateTime AEndDateTime,
                             bool AInclusive) {
    return InRange(DateTimeToMilliseconds(ADateTime), DateTimeToMilliseconds(AStartDateTime),
                   DateTimeToMilliseconds(AEndDateTime), AInclusive);
}

bool TUtils::TimeInRange(TDateTime ATime, TDateTime AStartTime, TDateTime AEndTime, bool AInclusive) {
    const int32_t time = TimeToMilliSeconds(ATime);
    const int32_t start = TimeToMilliSeconds(AStartTime);
    const int32_t end = TimeToMilliSeconds(AEndTime);
    // A range whose end is before its start wraps past midnight: start 22:00 and end 02:00 accept
    // 23:00 and 01:00 but not 12:00.
    if (end < start)
        return AInclusive ? time >= start || time <= end : time > start || time < end;
    return InRange(time, start, end, AInclusive);
}

// Example: 1.5 (noon of 31 December 1899) gives 693595 days, so 693595 × 86400000 + 43200000 ms.
int64_t TUtils::DateTimeToMilliseconds(TDateTime ADateTime) {
    const int64_t days = kDateDelta + Trunc(ADateTime);
    return days * int64_t(kMSecsPerDay) + TimeToMilliSeconds(ADateTime);
}

// The fraction's absolute value is used, so a date before the base still yields a non-negative
// time of day; 0.25 and -1.25 both give 21600000.
int32_t TUtils::TimeToMilliSeconds(TDateTime ATime) {
    return int32_t(Round(std::fabs(Frac(ATime)) * kMSecsPerDay));
}

QString TUtils::DateTimeToStr(TDateTime ADateTime) {
    return FloatToStr(ADateTime, InvariantFormatSettings());
}

// Only the first '.' becomes the locale's decimal separator, so "45000.5" parses under a comma
// locale too; text that doesn't parse gives 0.
TDateTime TUtils::StrToDateTime(const QString& AValue) {
    QString text = AValue;
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0)
        text[dot] = FormatSettings().DecimalSeparator;
    double value = 0;
    return TryStrToFloat(text, value, FormatSettings()) ? value : 0;
}

QString TUtils::StrToDateTimeFormat(const QString& AValue, const QString& AFormat) {
    return FormatDateTime(AFormat, TUtils::StrToDateTime(AValue));
}

// Appending '.' closes the last digit group. Any character but an ASCII digit ends a group, and an
// empty group counts as 0 and so fails the check. "31.12.2023" gives groups 31, 12, 2023 and
// EncodeDate(2023, 12, 31); "2023-12-31" matches with the year first; anything else gives 0.
TDateTime TUtils::StrToDateLocale(const QString& AValue) {
    const QString text = AValue + u'.';
    int groups[3] = {0, 0, 0};
    qsizetype widths[3] = {0, 0, 0};
    int ended = 0;
    QString current;
    for (qsizetype i = 0; i < text.size() && ended < 3; ++i) {
        if (text[i].isDigit() && text[i].unicode() < 128) {
            current += text[i];
            continue;
        }
        bool ok = false;
        const int value = current.toInt(&ok);
        widths[ended] = current.size();
        groups[ended++] = ok ? value : 0;
        current.clear();
    }
    const int a = groups[0], b = groups[1], c = groups[2];
    if (ended < 3 || a <= 0 || b <= 0 || c <= 0)
        return 0;
    // A year is 32 or more and has at least three digits: "31.12.99" is no date of the year 99.
    auto isYear = [&](int index) { return groups[index] >= 32 && widths[index] >= 3; };
    if (isYear(2))
        return EncodeDate(c, b, a);
    if (isYear(0))
        return EncodeDate(a, b, c);
    return 0;
}

int TUtils::DateToInt(TDateTime ADate) {
    return int(Trunc(ADate));
}

QString TUtils::DateToStr(TDateTime ADate) {
    return QString::number(DateToInt(ADate));
}

QString TUtils::SQLConvertDate(const QString& NullValue, TDateTime Tarih) {
    // !(x > 0) also catches NaN. Example: 1.0 prints "31.Dec.1899", the day unpadded.
    if (!(Tarih > 0))
        return NullValue;
    int year = 0, month = 0, day = 0;
    DecodeDate(Tarih, year, month, day);
    return QStringLiteral("%1.%2.%3").arg(day).arg(QLatin1String(kSqlMonths[month - 1])).arg(year);
}

QString TUtils::SQLConvertTime(const QString& NullValue, const QString& ASperator, TDateTime Tarih) {
    if (!(Tarih > 0))
        return NullValue;
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeTime(Tarih, hour, min, sec, msec);
    // Fields are unpadded and joined by ASperator: 14:05:09.250 with ":" gives "14:5:9:250".
    return QStringLiteral("%1|%2|%3|%4").arg(hour).arg(min).arg(sec).arg(msec).replace(u'|', ASperator);
}

QString TUtils::SQLConvertDateTime(const QString& NullValue, const QString& ASperator, TDateTime Tarih) {
    if (!(Tarih > 0))
        return NullValue;
    return SQLConvertDate(NullValue, Tarih) + u' ' + SQLConvertTime(NullValue, ASperator, Tarih);
}

QString TUtils::SQLTarihCevir(const QString& NullValue, const QString& ASperator, bool ATimeStamp,
                              TDateTime Tarih) {
    if (!(Tarih > 0))
        return NullValue;
    QString result = SQLConvertDate(NullValue, Tarih);
    if (ATimeStamp) {
        const QString time = SQLConvertTime(NullValue, ASperator, Tarih);
        if (time != NullValue)
            result += u' ' + time;
    }
    return result;
}
