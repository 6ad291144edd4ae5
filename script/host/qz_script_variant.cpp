#include "script/host/qz_script_variant.h"

#include "platform/bcd.h"
#include "platform/date_time.h"

#include <QDateTime>

namespace QzScriptVariant {

TScriptValue FromVariant(const QVariant& AValue) {
    if (!AValue.isValid() || AValue.isNull())
        return TScriptValue::Null();
    if (AValue.metaType() == QMetaType::fromType<TBcd>()) {
        // A decimal keeps its digits as a Currency when it fits one.
        const TBcd decimal = AValue.value<TBcd>();
        qint64 scaled = 0;
        if (decimal.Scale() <= 4 && decimal.TryScaled(4, scaled))
            return TScriptValue::Curr(scaled);
        return TScriptValue::Float(decimal.ToDouble());
    }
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
        return static_cast<double>(v.ToFloat());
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
