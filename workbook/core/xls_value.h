#pragma once

#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <cstdint>

// Cell values are QVariants: invalid for empty, std::nullptr_t for null, numbers, Booleans, QString or
// QByteArray (text in the library's code page), dates as TXLSDate (QDate and QDateTime count too) and
// error values ("#DIV/0!" and the like) as TXLSErrorValue.

// A date-time as days since 1899-12-30, kept exact.
struct TXLSDate {
    double Value = 0;
    bool operator==(const TXLSDate&) const = default;
};
Q_DECLARE_METATYPE(TXLSDate)

// An error value by its code in the file format.
struct TXLSErrorValue {
    uint8_t Code = 0;
    bool operator==(const TXLSErrorValue&) const = default;
};
Q_DECLARE_METATYPE(TXLSErrorValue)

// The error values ("#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A").
const QStringList& XLSErrorTexts();
// By upper-case text; false when it is none.
bool XLSErrorCode(const QString& Text, uint8_t& Code);
// Empty for a code that names no error value.
QString XLSErrorText(uint8_t Code);
// The code of #REF!, what a reference to cells or a sheet that are gone gives.
constexpr uint8_t XLSErrorRef = 0x17;

// The kinds of value a cell holds in itself. Text is a number in the workbook's string pool (a QString
// or a QByteArray); Other stands for the rarer accepted types (QDate, QDateTime and the number types
// other than int and double), which a cell keeps beside it.
enum class TValueKind : uint8_t { Empty, Null, Bool, Int, Double, Date, Error, Text, Other };

// A cell value as a cell holds it: its kind and eight bytes.
struct TCellValue {
    TValueKind Kind = TValueKind::Empty;
    union {
        bool Bool;
        int32_t Int;
        double Number; // Double and Date (days since 1899-12-30)
        uint8_t Error;
        uint32_t Text;
        uint64_t Bits = 0;
    };

    static TCellValue OfNumber(double V) { return Make(TValueKind::Double, &TCellValue::Number, V); }
    static TCellValue OfDate(double V) { return Make(TValueKind::Date, &TCellValue::Number, V); }
    static TCellValue OfInt(int32_t V) { return Make(TValueKind::Int, &TCellValue::Int, V); }
    static TCellValue OfBool(bool V) { return Make(TValueKind::Bool, &TCellValue::Bool, V); }
    static TCellValue OfError(uint8_t V) { return Make(TValueKind::Error, &TCellValue::Error, V); }
    static TCellValue OfText(uint32_t V) { return Make(TValueKind::Text, &TCellValue::Text, V); }

private:
    template <typename T> static TCellValue Make(TValueKind Kind, T TCellValue::*Field, T V) {
        TCellValue value;
        value.Kind = Kind;
        value.*Field = V;
        return value;
    }
};

QVariant VarFromDate(double Value);
// A known error code's value; raises EXLSError EXLS_BADCELLVALUE for any other code.
QVariant VarFromError(uint8_t Code);
QVariant VarNull();

// The type tests run once or more per cell: read straight from the variant, without the out-of-line
// metaType() call.
inline int VarType(const QVariant& V) {
    return V.data_ptr().typeId();
}
// The type ids of TXLSDate and TXLSErrorValue, looked up once: the registry lookup costs more than the
// test itself.
int VarDateTypeId();
int VarErrorTypeId();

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
inline bool VarIsError(const QVariant& V) {
    return VarType(V) == VarErrorTypeId();
}
// The code of an error value.
inline uint8_t VarErrorCode(const QVariant& V) {
    return static_cast<const TXLSErrorValue*>(V.constData())->Code;
}
// Integer and floating-point numbers (not Booleans, not dates).
bool VarIsNumber(const QVariant& V);
// A value the library accepts in a cell.
bool VarIsCellType(const QVariant& V);
// Numbers, dates and Booleans as a double; numbers inline, taken as they lie.
double XlsOtherVarToFloat(const QVariant& V);
inline double XlsVarToFloat(const QVariant& V) {
    switch (VarType(V)) {
    case QMetaType::Double:
        return *static_cast<const double*>(V.constData());
    case QMetaType::Int:
        return *static_cast<const int*>(V.constData());
    default:
        return XlsOtherVarToFloat(V);
    }
}
// Text values as UTF-16 (8-bit text through the library's code page); a QString inline.
QString OtherVarToWide(const QVariant& V);
inline QString VarToWide(const QVariant& V) {
    return VarType(V) == QMetaType::QString ? *static_cast<const QString*>(V.constData()) : OtherVarToWide(V);
}
// Same type and value.
bool VarSame(const QVariant& A, const QVariant& B);
