#include "data/db/variants.h"

#include "platform/exception.h"
#include "platform/format_float.h"

#include <QDateTime>
#include <cmath>

namespace {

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

TDateTime TruncToMSec(TDateTime value) {
    constexpr double TicksPerDay = 864000000.0; // tenths of a millisecond
    const double days = std::trunc(value);
    const double fraction = std::abs(value - days);
    const qint64 ticks = std::llround(fraction * TicksPerDay);
    if (ticks >= qint64(TicksPerDay)) // within half a tick of midnight: it is the next day
        return value < 0 ? days - 1 : days + 1;
    const double time = double(ticks / 10) / 86400000.0;
    return value < 0 ? days - time : days + time;
}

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
        return VarIsBcd(v) ? v.value<TBcd>().ToString() : v.toString();
    }
}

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

int CompareVariants(const QVariant& a, const QVariant& b, bool caseInsensitive) {
    const bool an = VarIsNull(a), bn = VarIsNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (IsWhole(a) && IsWhole(b)) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if ((VarIsBcd(a) || VarIsBcd(b)) && (VarIsBcd(a) || IsWhole(a)) && (VarIsBcd(b) || IsWhole(b)))
        return VarToBcd(a).Compare(VarToBcd(b));
    if ((IsNumber(a) || IsDate(a)) && (IsNumber(b) || IsDate(b))) {
        const double x = VarToFloat(a), y = VarToFloat(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const int c =
        QString::compare(VarToStr(a), VarToStr(b), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
