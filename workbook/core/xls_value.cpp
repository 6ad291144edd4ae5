#include "workbook/core/xls_value.h"

#include "platform/date_time.h"
#include "workbook/core/xls_strings.h"

#include <QDateTime>

QVariant VarFromDate(double Value) {
    return QVariant::fromValue(TXLSDate{Value});
}

QVariant VarNull() {
    return QVariant::fromValue(nullptr);
}

int VarDateTypeId() {
    static const int id = qMetaTypeId<TXLSDate>();
    return id;
}

bool VarIsNumber(const QVariant& V) {
    switch (VarType(V)) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool VarIsCellType(const QVariant& V) {
    const int id = VarType(V);
    if (id == VarDateTypeId())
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

double XlsVarToFloat(const QVariant& V) {
    switch (VarType(V)) {
    case QMetaType::QDate:
        return QDateToDateTime(V.toDate());
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(V.toDateTime());
    default:
        if (VarType(V) == VarDateTypeId())
            return V.value<TXLSDate>().Value;
        return V.toDouble();
    }
}

QString VarToWide(const QVariant& V) {
    if (VarType(V) == QMetaType::QByteArray)
        return AnsiToWide(V.toByteArray());
    return V.toString();
}

bool VarSame(const QVariant& A, const QVariant& B) {
    return VarType(A) == VarType(B) && A == B;
}
