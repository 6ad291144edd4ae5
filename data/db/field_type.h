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

bool IsStringType(TFieldType type);   // string, wide string, guid
bool IsIntegerType(TFieldType type);  // the whole-number types
bool IsFloatType(TFieldType type);    // float, currency, BCD, FMT BCD, extended, single
bool IsNumericType(TFieldType type);  // integers and floats
bool IsDateTimeType(TFieldType type); // date, time, date-time, time stamp (and with offset)
bool IsBlobType(TFieldType type);     // blob, memo, graphic, wide memo
bool IsTextBlobType(TFieldType type); // memo, wide memo
bool IsBinaryType(TFieldType type);   // bytes, var bytes, blob, graphic

// The name of a data type without its prefix ("String", "Integer"), for messages.
QString FieldTypeName(TFieldType type);
