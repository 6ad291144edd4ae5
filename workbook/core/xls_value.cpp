/*
 * Maps worksheet error values between their texts and their file-format codes, and builds and
 * tests the QVariants that carry cell values. One constant table drives the text list and both the
 * text-to-code and code-to-text lookups. Custom type ids are looked up once and kept in function
 * statics. Conversions handle dates and byte strings themselves and leave other types to
 * QVariant's own conversions.
 */
#include "workbook/core/xls_value.h"

#include "platform/date_time.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"

#include <QDateTime>

namespace {

struct TErrorConstant {
    const char* Text;
    uint8_t Code;
};

// Pairs each error text with its code. Lookups walk the table in order, and the first match wins.
constexpr TErrorConstant ErrorConstants[] = {
    {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
    {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},
};

} // namespace

const QStringList& XLSErrorTexts() {
    // Built once on first use, in the table's order.
    static const QStringList texts = [] {
        QStringList list;
        for (const TErrorConstant& item : ErrorConstants)
            list << QString::fromLatin1(item.Text);
        return list;
    }();
    return texts;
}

bool XLSErrorCode(const QString& Text, uint8_t& Code) {
    for (const TErrorConstant& item : ErrorConstants)
        if (Text == QLatin1String(item.Text)) {
            Code = item.Code;
            return true;
        }
    return false;
}

QString XLSErrorText(uint8_t Code) {
    for (const TErrorConstant& item : ErrorConstants)
        if (item.Code == Code)
            return QString::fromLatin1(item.Text);
    return {};
}

QVariant VarFromError(uint8_t Code) {
    // Only codes in the table are accepted: 0x07 gives #DIV/0!, while 0x08 throws.
    if (XLSErrorText(Code).isEmpty())
        throw EXLSError(EXLS_BADCELLVALUE);
    return QVariant::fromValue(TXLSErrorValue{Code});
}

QVariant VarFromDate(double Value) {
    // A copy of a date made once, its value set in place: making a variant of a custom type looks its
    // type up on every call, several times what the copy costs.
    static const QVariant made = QVariant::fromValue(TXLSDate{});
    QVariant date(made);
    // When the value sits in a shared block, the copy points at the same block as made, and
    // writing through it would change the cached original. A fresh variant is built in that case.
    if (date.data_ptr().is_shared)
        return QVariant::fromValue(TXLSDate{Value});
    // With inline storage, date is already a separate copy, so the value is written straight into
    // it.
    static_cast<TXLSDate*>(const_cast<void*>(date.constData()))->Value = Value;
    return date;
}

QVariant VarNull() {
    // A null value is a variant of std::nullptr_t, which keeps it apart from the invalid variant
    // used for empty.
    return QVariant::fromValue(nullptr);
}

int VarDateTypeId() {
    static const int id = qMetaTypeId<TXLSDate>();
    return id;
}

int VarErrorTypeId() {
    static const int id = qMetaTypeId<TXLSErrorValue>();
    return id;
}

bool VarIsNumber(const QVariant& V) {
    // Bool and the date types fall to default, so they are not numbers here.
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
    // The custom type ids are tested before the switch, because they are not constants and cannot
    // be case labels.
    if (id == VarDateTypeId() || id == VarErrorTypeId())
        return true;
    switch (id) {
    // UnknownType (an invalid variant) and Nullptr stand for empty and null cells.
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

double XlsOtherVarToFloat(const QVariant& V) {
    switch (VarType(V)) {
    case QMetaType::QDate:
        // QDate and QDateTime are turned into a day count by the platform date helpers.
        return QDateToDateTime(V.toDate());
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(V.toDateTime());
    default:
        if (VarType(V) == VarDateTypeId())
            return static_cast<const TXLSDate*>(V.constData())->Value;
        // Any other type uses QVariant's conversion; a Bool gives 0 or 1.
        return V.toDouble();
    }
}

QString OtherVarToWide(const QVariant& V) {
    const int type = VarType(V);
    // Byte strings are decoded through the library's code page, not QVariant's own reading of the
    // bytes.
    if (type == QMetaType::QByteArray)
        return AnsiToWide(V.toByteArray());
    return V.toString();
}

bool VarSame(const QVariant& A, const QVariant& B) {
    // The types must match first, so an int 1 and a double 1.0 count as different, even where
    // QVariant's == would call them equal.
    return VarType(A) == VarType(B) && A == B;
}
