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
bool VarIsEmpty(const QVariant& V);
bool VarIsNull(const QVariant& V);
bool VarIsDate(const QVariant& V);
bool VarIsStr(const QVariant& V);
bool VarIsBool(const QVariant& V);
// A value the library accepts in a cell.
bool VarIsCellType(const QVariant& V);
// Numbers, dates and Booleans as a double.
double VarToFloat(const QVariant& V);
// Text values as UTF-16 (8-bit text through the library's code page).
QString VarToWide(const QVariant& V);
// Same type and value.
bool VarSame(const QVariant& A, const QVariant& B);
