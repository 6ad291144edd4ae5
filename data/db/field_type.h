#pragma once

#include <QString>

// The field data types, one per field class of the system's list and in the order of that list.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftWideMemo,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftTimeStampOffset,
    ftSingle,
};

// A field class: its name ("TStringField", ...), its data type and the class it derives from, so that
// callers can ask "is this a string field" the way the class tree answers it (a wide string field is a
// string field, an auto-increment field an integer field, a memo a blob).
struct TFieldClass {
    const char* Name;
    TFieldType DataType;
    TFieldType Parent; // ftUnknown for a root class

    bool InheritsFrom(TFieldType ancestor) const;
};

// The class of a data type, and the class of a name (trimmed, case-blind) or nullptr; FieldClassList gives
// all of them in the list's order.
const TFieldClass& FieldClassOf(TFieldType type);
const TFieldClass* FindFieldClass(const QString& name);
int FieldClassCount();
const TFieldClass& FieldClassAt(int index);

// Inline: the accessors of every value of every row ask them.
constexpr bool IsStringType(TFieldType type) { // string, wide string, guid
    using enum TFieldType;
    return type == ftString || type == ftWideString || type == ftGuid;
}
constexpr bool IsIntegerType(TFieldType type) { // the whole-number types
    using enum TFieldType;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        return true;
    default:
        return false;
    }
}
constexpr bool IsFloatType(TFieldType type) { // float, currency, BCD, FMT BCD, extended, single
    using enum TFieldType;
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return true;
    default:
        return false;
    }
}
constexpr bool IsNumericType(TFieldType type) { // integers and floats
    return IsIntegerType(type) || IsFloatType(type);
}
constexpr bool IsDateTimeType(TFieldType type) { // date, time, date-time, time stamp (and with offset)
    using enum TFieldType;
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp ||
           type == ftTimeStampOffset;
}
constexpr bool IsBlobType(TFieldType type) { // blob, memo, graphic, wide memo
    using enum TFieldType;
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftWideMemo;
}
constexpr bool IsTextBlobType(TFieldType type) { // memo, wide memo
    return type == TFieldType::ftMemo || type == TFieldType::ftWideMemo;
}
constexpr bool IsBinaryType(TFieldType type) { // bytes, var bytes, blob, graphic
    using enum TFieldType;
    return type == ftBytes || type == ftVarBytes || type == ftBlob || type == ftGraphic;
}

// The name of a data type without its prefix ("String", "Integer"), for messages.
QString FieldTypeName(TFieldType type);
