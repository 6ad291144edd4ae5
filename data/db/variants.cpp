/*
 * Converts QVariants into texts, whole numbers, doubles, booleans, date-times and TBcd decimals,
 * and orders two variants for comparison. The helpers IsNumber, IsWhole and IsDate sort a variant
 * into a kind, and every converter and CompareVariants chooses its path by that kind. Null always
 * comes first in each check, so a null variant never reaches the other paths. TruncToMSec and
 * SplitAtMSec share MSecParts, which splits a date-time into whole days and milliseconds using
 * integer ticks.
 */
#include "data/db/variants.h"

#include "platform/exception.h"
#include "platform/format_float.h"

#include <QDateTime>
#include <cmath>

namespace {

// A TBcd and a Bool both count as numbers, so true and false take the numeric paths: VarToFloat
// gives 1 or 0, and CompareVariants orders them against integers.
bool IsNumber(const QVariant& v) {
    if (VarIsBcd(v))
        return true;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Bool and the character types are whole numbers too, so CompareVariants compares them exactly
// through toLongLong.
bool IsWhole(const QVariant& v) {
    return IsNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float && !VarIsBcd(v);
}

bool IsDate(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate ||
           v.typeId() == QMetaType::QTime;
}

} // namespace

bool VarIsBcd(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<TBcd>();
}

namespace {

// 86,400,000 milliseconds in a day times 10, so one tick is a tenth of a millisecond.
constexpr double TicksPerDay = 864000000.0; // tenths of a millisecond
// Whole days on either side of 1899-12-30 that the whole-number split reads; the rest takes the long way.
constexpr double SplitDays = 2900000.0;
constexpr qint64 JulianDayOfDayOne = 1721425; // the day before 0001-01-01 (day 1 of DecodeDays)
constexpr qint64 DaysToDayOne = 693594;       // days from 0001-01-01 (day 1) to 1899-12-30

// The whole days (with a carry at midnight) and the milliseconds of the day TruncToMSec keeps.
struct TMSecParts {
    double Days;
    qint64 MSecs;
};

// std::llround of a count of ticks (not negative), without a call into the maths library for each time
// stamp read: below 2^53 the whole part and the fraction are exact.
qint64 RoundTicks(double ticks) {
    // NaN fails this test as well and goes to std::llround, as do counts of 2^53 or more.
    if (!(ticks < 0x1p53))
        return std::llround(ticks);
    const qint64 whole = static_cast<qint64>(ticks);
    // For 2.5 ticks the whole part is 2 and the fraction is 0.5, so the result is 3. This matches
    // llround for a count that is not negative.
    return whole + (ticks - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// For 1.5, days is 1, and 0.5 × 864,000,000 gives 432,000,000 ticks, so MSecs is 43,200,000
// (noon). For -1.25, days is -1 and the fraction 0.25 gives 21,600,000 ms.
inline TMSecParts MSecParts(TDateTime value) {
    const double days = std::trunc(value);
    const qint64 ticks = RoundTicks(std::abs(value - days) * TicksPerDay);
    // A fraction so close to 1 that it rounds to 864,000,000 ticks cannot be a time of day. It
    // moves one whole day away from zero with 0 ms, so it never lands on 24:00.
    if (ticks >= qint64(TicksPerDay)) // within half a tick of midnight: it is the next day
        return {value < 0 ? days - 1 : days + 1, 0};
    return {days, ticks / 10};
}

} // namespace

// For -1.25 the parts are -1 and 21,600,000 ms, and the time is subtracted again to give -1.25. A
// negative value keeps its fraction on the negative side.
TDateTime TruncToMSec(TDateTime value) {
    if (value == std::trunc(value))
        return value; // a date: nothing to cut
    const TMSecParts parts = MSecParts(value);
    const double time = double(parts.MSecs) / 86400000.0;
    return value < 0 ? parts.Days - time : parts.Days + time;
}

void SplitAtMSec(TDateTime value, QDate& date, QTime& time) {
    // Days before 1899-12-30 count their time forwards too, so the day and the time split the same way on
    // both sides; before 0001-01-01 the calendar of the long way holds.
    if (!(std::abs(value) < SplitDays) || value <= -double(DaysToDayOne)) {
        const TDateTime cut = TruncToMSec(value);
        date = DateTimeToQDate(cut);
        time = DateTimeToQTime(cut);
        return;
    }
    const TMSecParts parts = MSecParts(value);
    // A value of 0 gives the Julian day of 1899-12-30 by the two constants' definitions, and -1.25
    // gives the day before it at 06:00.
    date = QDate::fromJulianDay(JulianDayOfDayOne + DaysToDayOne + static_cast<qint64>(parts.Days));
    time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(parts.MSecs));
}

// The checks run in order: a TBcd as it is, exact integers, then doubles and dates through
// VarToFloat, and last the trimmed text through TBcd::Parse, which decides what an unreadable text
// gives.
TBcd VarToBcd(const QVariant& v) {
    if (VarIsNull(v))
        return {};
    if (VarIsBcd(v))
        return v.value<TBcd>();
    if (IsWhole(v))
        return TBcd::FromInt64(v.toLongLong());
    if (IsNumber(v) || IsDate(v))
        return TBcd::FromDouble(VarToFloat(v));
    return TBcd::Parse(v.toString().trimmed());
}

bool VarIsNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

QString VarToStr(const QVariant& v) {
    if (VarIsNull(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        // These fixed words are the same ones VarToBool reads back.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDateTime:
        return DateTimeToStr(QDateTimeToDateTime(v.toDateTime()));
    case QMetaType::QDate:
        return DateToStr(QDateToDateTime(v.toDate()));
    case QMetaType::QTime:
        return TimeToStr(QTimeToDateTime(v.toTime()));
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        // A TBcd has no QMetaType case of its own, so it is caught here before QVariant::toString.
        return VarIsBcd(v) ? v.value<TBcd>().ToString() : v.toString();
    }
}

// Doubles and dates are rounded, not cut off. A TBcd must fit at scale 0. Text is tried first as
// an integer and then as a float, so " 2.5 " gives 3.
qint64 VarToInt64(const QVariant& v) {
    if (VarIsNull(v))
        return 0;
    if (VarIsBcd(v)) {
        qint64 whole = 0;
        if (!v.value<TBcd>().TryScaled(0, whole))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(VarToStr(v)));
        return whole;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || IsDate(v))
        return static_cast<qint64>(std::llround(VarToFloat(v)));
    if (IsNumber(v))
        return v.toLongLong();
    const QString text = v.toString().trimmed();
    qint64 value = 0;
    if (TryStrToInt64(text, value))
        return value;
    double d = 0;
    if (TryStrToFloat(text, d))
        return static_cast<qint64>(std::llround(d));
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

double VarToFloat(const QVariant& v) {
    if (VarIsNull(v))
        return 0;
    if (VarIsBcd(v))
        return v.value<TBcd>().ToDouble();
    if (IsNumber(v))
        return v.toDouble();
    if (IsDate(v))
        return VarToDateTime(v);
    return StrToFloat(v.toString().trimmed());
}

// Text other than True or False (in any case) must read as a number, and any non-zero value is
// true. "yes" raises EConvertError.
bool VarToBool(const QVariant& v) {
    if (VarIsNull(v))
        return false;
    if (VarIsBcd(v))
        return !v.value<TBcd>().IsZero();
    if (IsNumber(v))
        return v.toDouble() != 0;
    const QString text = v.toString().trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    double d = 0;
    if (TryStrToFloat(text, d))
        return d != 0;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// A number is taken as days since the date-time base, with the fraction as the time of day.
TDateTime VarToDateTime(const QVariant& v) {
    if (VarIsNull(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(v.toDateTime());
    case QMetaType::QDate:
        return QDateToDateTime(v.toDate());
    case QMetaType::QTime:
        return QTimeToDateTime(v.toTime());
    default:
        if (IsNumber(v))
            return VarToFloat(v);
        return StrToDateTime(v.toString().trimmed());
    }
}

// Each branch returns only -1, 0 or 1, and two nulls are equal.
int CompareVariants(const QVariant& a, const QVariant& b, bool caseInsensitive) {
    const bool an = VarIsNull(a), bn = VarIsNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (IsWhole(a) && IsWhole(b)) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A TBcd is compared exactly only with another TBcd or a whole number. A TBcd against a double
    // falls through to the double comparison below.
    if ((VarIsBcd(a) || VarIsBcd(b)) && (VarIsBcd(a) || IsWhole(a)) && (VarIsBcd(b) || IsWhole(b)))
        return VarToBcd(a).Compare(VarToBcd(b));
    if ((IsNumber(a) || IsDate(a)) && (IsNumber(b) || IsDate(b))) {
        const double x = VarToFloat(a), y = VarToFloat(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Byte arrays are ordered byte by byte, which keeps them out of the UTF-8 text path.
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Everything else, including mixed kinds such as a date against a text, is compared as the
    // texts VarToStr gives.
    const int c =
        QString::compare(VarToStr(a), VarToStr(b), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
