/*
 * Classifies and converts QVariant cell values by their meta type id. A null value is a QVariant
 * holding nullptr, while an empty one is an invalid QVariant. Dates may be TXLSDate serial
 * numbers, QDate or QDateTime, and byte arrays count as strings, decoded by AnsiToWide.
 */
#include "workbook/xls_value.h"

#include "platform/date_time.h"
#include "workbook/xls_strings.h"

#include <QDateTime>

QVariant VarFromDate(double Value) {
    // Wrapping the serial number keeps it apart from a plain double in the type tests below.
    return QVariant::fromValue(TXLSDate{Value});
}

QVariant VarNull() {
    return QVariant::fromValue(nullptr);
}

bool VarIsEmpty(const QVariant& V) {
    return !V.isValid();
}

bool VarIsNull(const QVariant& V) {
    return V.metaType().id() == QMetaType::Nullptr;
}

namespace {

// Looked up once: the registry lookup behind qMetaTypeId costs more than the test itself.
int DateTypeId() {
    static const int id = qMetaTypeId<TXLSDate>();
    return id;
}

} // namespace

bool VarIsDate(const QVariant& V) {
    const int id = V.metaType().id();
    return id == DateTypeId() || id == QMetaType::QDate || id == QMetaType::QDateTime;
}

bool VarIsStr(const QVariant& V) {
    const int id = V.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

bool VarIsBool(const QVariant& V) {
    return V.metaType().id() == QMetaType::Bool;
}

bool VarIsCellType(const QVariant& V) {
    // Integer, float, text, date, bool, null and empty values pass; any other type, such as
    // ULongLong or a list, is refused.
    const int id = V.metaType().id();
    if (id == DateTypeId())
        return true;
    switch (id) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

double VarToFloat(const QVariant& V) {
    switch (V.metaType().id()) {
    case QMetaType::QDate:
        return QDateToDateTime(V.toDate());
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(V.toDateTime());
    default:
        // A TXLSDate gives its stored serial; other values use QVariant's conversion, which yields
        // 0 for values it cannot convert.
        if (V.metaType().id() == qMetaTypeId<TXLSDate>())
            return V.value<TXLSDate>().Value;
        return V.toDouble();
    }
}

QString VarToWide(const QVariant& V) {
    // Byte arrays are decoded as ANSI text.
    if (V.metaType().id() == QMetaType::QByteArray)
        return AnsiToWide(V.toByteArray());
    return V.toString();
}

bool VarSame(const QVariant& A, const QVariant& B) {
    // The types must match first, so int 1 and double 1.0 are never the same here.
    return A.metaType() == B.metaType() && A == B;
}
