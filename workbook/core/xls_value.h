#pragma once

#include <QMetaType>
#include <QVariant>

// Cell values are QVariants: invalid for empty, std::nullptr_t for null, numbers, Booleans, QString or
// QByteArray (text in the library's code page), and dates as TXLSDate (QDate and QDateTime count too).

// A date-time as days since 1899-12-30, kept exact.
struct TXLSDate {
    double Value = 0;
    bool operator==(const TXLSDate&) const = default;
};
Q_DECLARE_METATYPE(TXLSDate)

QVariant VarFromDate(double Value);
QVariant VarNull();

// The type tests run once or more per cell: read straight from the variant, without the out-of-line
// metaType() call.
inline int VarType(const QVariant& V) {
    return V.data_ptr().typeId();
}
// The type id of TXLSDate, looked up once: the registry lookup costs more than the test itself.
int VarDateTypeId();

inline bool VarIsEmpty(const QVariant& V) {
    return !V.isValid();
}
inline bool VarIsNull(const QVariant& V) {
    return VarType(V) == QMetaType::Nullptr;
}
inline bool VarIsDate(const QVariant& V) {
    const int id = VarType(V);
    return id == VarDateTypeId() || id == QMetaType::QDate || id == QMetaType::QDateTime;
}
inline bool VarIsStr(const QVariant& V) {
    const int id = VarType(V);
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}
inline bool VarIsBool(const QVariant& V) {
    return VarType(V) == QMetaType::Bool;
}
// Integer and floating-point numbers (not Booleans, not dates).
bool VarIsNumber(const QVariant& V);
// A value the library accepts in a cell.
bool VarIsCellType(const QVariant& V);
// Numbers, dates and Booleans as a double.
double XlsVarToFloat(const QVariant& V);
// Text values as UTF-16 (8-bit text through the library's code page).
QString VarToWide(const QVariant& V);
// Same type and value.
bool VarSame(const QVariant& A, const QVariant& B);
