#include "script/host/qz_script_variant.h"

#include "platform/bcd.h"
#include "platform/date_time.h"

#include <QDateTime>
#include <charconv>
#include <cmath>

namespace {

// The decimal an Extended reads as, by its shortest text; false when that text has more digits than a
// decimal read from a database gives (19: NUMERIC(18,s) is a 64-bit whole number).
bool ExtendedDecimal(long double AValue, TBcd& ADecimal) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, AValue);
    if (written.ec != std::errc() ||
        !TBcd::TryParse(QString::fromLatin1(text, written.ptr - text), ADecimal, InvariantFormatSettings()))
        return false;
    return ADecimal.Digits().Digits.size() <= 19;
}

// The Extended nearest to a decimal, when it reads back as that decimal: every decimal of up to 19 digits
// whose whole number fits 64 bits does.
bool DecimalExtended(const TBcd& ADecimal, long double& AValue) {
    const QByteArray text = ADecimal.ToString(InvariantFormatSettings()).toLatin1();
    if (std::from_chars(text.constData(), text.constData() + text.size(), AValue).ec != std::errc())
        return false;
    TBcd back;
    return ExtendedDecimal(AValue, back) && back == ADecimal;
}

// A decimal as a script sees it: a Currency when it fits one, else an Extended that keeps every digit.
TScriptValue DecimalValue(const TBcd& ADecimal) {
    qint64 scaled = 0;
    if (ADecimal.Scale() <= 4 && ADecimal.TryScaled(4, scaled))
        return TScriptValue::Curr(scaled);
    long double value = 0;
    if (!DecimalExtended(ADecimal, value))
        throw EScriptError(QStringLiteral("%1 has more digits than a script number holds")
                               .arg(ADecimal.ToString(InvariantFormatSettings())),
                           QStringLiteral("EConvertError"));
    return TScriptValue::Float(value);
}

// A float for the host: a Double, or the decimal it holds when a Double cannot (a decimal field's value
// that a script read and writes back), so that M := M changes no digit.
QVariant FloatVariant(long double AValue) {
    const double narrow = static_cast<double>(AValue);
    if (static_cast<long double>(narrow) == AValue || !std::isfinite(AValue))
        return narrow;
    TBcd decimal;
    if (ExtendedDecimal(AValue, decimal) && decimal != TBcd::FromDouble(narrow))
        return QVariant::fromValue(decimal);
    return narrow;
}

} // namespace

namespace QzScriptVariant {

TScriptValue FromVariant(const QVariant& AValue) {
    if (!AValue.isValid() || AValue.isNull())
        return TScriptValue::Null();
    if (AValue.metaType() == QMetaType::fromType<TBcd>())
        return DecimalValue(AValue.value<TBcd>());
    switch (AValue.typeId()) {
    case QMetaType::Bool:
        return TScriptValue::Bool(AValue.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TScriptValue::Int(AValue.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return TScriptValue::Float(AValue.toDouble());
    case QMetaType::QDateTime:
        return TScriptValue::Float(QDateTimeToDateTime(AValue.toDateTime()), TScriptFloatKind::Date);
    case QMetaType::QDate:
        return TScriptValue::Float(QDateToDateTime(AValue.toDate()), TScriptFloatKind::Date);
    case QMetaType::QTime:
        return TScriptValue::Float(QTimeToDateTime(AValue.toTime()), TScriptFloatKind::Date);
    case QMetaType::QByteArray:
        // a blob reads as the original's byte string
        return TScriptValue::Str(QString::fromLatin1(AValue.toByteArray()));
    default:
        break;
    }
    if (AValue.canConvert<QString>())
        return TScriptValue::Str(AValue.toString());
    return {};
}

QVariant ToVariant(const TScriptValue& AValue) {
    const TScriptValue v = AValue.Deref();
    switch (v.Kind) {
    case TScriptValueKind::Int:
        return QVariant::fromValue<qlonglong>(v.ToInt());
    case TScriptValueKind::Bool:
        return v.ToBool();
    case TScriptValueKind::Float:
        if (v.FloatKind() == TScriptFloatKind::Date)
            return DateTimeToQDateTime(static_cast<double>(v.ToFloat()));
        return FloatVariant(v.ToFloat());
    case TScriptValueKind::Currency:
        return QVariant::fromValue(TBcd::FromScaled(v.I, 4));
    case TScriptValueKind::Str:
        return v.ToStr();
    default:
        // Empty and Null, and what has no variant form (objects, arrays)
        return {};
    }
}

} // namespace QzScriptVariant
