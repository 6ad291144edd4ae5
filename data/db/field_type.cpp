/*
 * Keeps a fixed table of field classes and answers lookups over it. Each class sits at the slot of
 * its TFieldType value, with the root "TField" entry at slot 0. FieldClassOf looks a class up by
 * type, FindFieldClass by name, and FieldClassCount and FieldClassAt by list position; the name
 * and position lookups all skip slot 0. InheritsFrom follows the Parent links between entries of
 * the same table. FieldTypeName trims a class name down to a short type name.
 */
#include "data/db/field_type.h"

#include <array>

namespace {

using enum TFieldType;

// In the order of the system's field-class list; ftUnknown first so that the array is indexed by type.
constexpr std::array<TFieldClass, 37> Classes{{
    {"TField", ftUnknown, ftUnknown},
    {"TStringField", ftString, ftUnknown},
    {"TSmallintField", ftSmallint, ftInteger},
    {"TIntegerField", ftInteger, ftUnknown},
    {"TWordField", ftWord, ftInteger},
    {"TBooleanField", ftBoolean, ftUnknown},
    {"TFloatField", ftFloat, ftUnknown},
    {"TCurrencyField", ftCurrency, ftFloat},
    {"TBCDField", ftBCD, ftUnknown},
    {"TDateField", ftDate, ftDateTime},
    {"TTimeField", ftTime, ftDateTime},
    {"TDateTimeField", ftDateTime, ftUnknown},
    {"TBytesField", ftBytes, ftUnknown},
    {"TVarBytesField", ftVarBytes, ftBytes},
    {"TAutoIncField", ftAutoInc, ftInteger},
    {"TBlobField", ftBlob, ftUnknown},
    {"TMemoField", ftMemo, ftBlob},
    {"TGraphicField", ftGraphic, ftBlob},
    {"TWideStringField", ftWideString, ftString},
    {"TLargeintField", ftLargeint, ftUnknown},
    {"TADTField", ftADT, ftUnknown},
    {"TArrayField", ftArray, ftUnknown},
    {"TReferenceField", ftReference, ftUnknown},
    {"TDataSetField", ftDataSet, ftUnknown},
    {"TVariantField", ftVariant, ftUnknown},
    {"TInterfaceField", ftInterface, ftUnknown},
    {"TIDispatchField", ftIDispatch, ftInterface},
    {"TGuidField", ftGuid, ftString},
    {"TSQLTimeStampField", ftTimeStamp, ftUnknown},
    {"TFMTBcdField", ftFMTBcd, ftUnknown},
    {"TWideMemoField", ftWideMemo, ftMemo},
    {"TLongWordField", ftLongWord, ftUnknown},
    {"TShortintField", ftShortint, ftUnknown},
    {"TByteField", ftByte, ftUnknown},
    {"TExtendedField", ftExtended, ftUnknown},
    {"TSQLTimeStampOffsetField", ftTimeStampOffset, ftUnknown},
    {"TSingleField", ftSingle, ftUnknown},
}};

} // namespace

// Starts at the class's own type, so every class inherits from itself, then follows Parent links
// until the ancestor or ftUnknown turns up. For example, TWideMemoField goes ftWideMemo, ftMemo,
// ftBlob, ftUnknown, so InheritsFrom(ftBlob) is true. Because the ancestor is tested before the
// stop, asking for ftUnknown is true for every class.
bool TFieldClass::InheritsFrom(TFieldType ancestor) const {
    for (TFieldType t = DataType;; t = FieldClassOf(t).Parent) {
        if (t == ancestor)
            return true;
        if (t == ftUnknown)
            return false;
    }
}

const TFieldClass& FieldClassOf(TFieldType type) {
    // at() throws std::out_of_range for a type value past the table instead of reading beyond it.
    return Classes.at(static_cast<size_t>(type));
}

const TFieldClass* FindFieldClass(const QString& name) {
    const QString wanted = name.trimmed();
    // Starts at 1, so the root entry can never be found by name.
    for (size_t i = 1; i < Classes.size(); ++i)
        if (wanted.compare(QLatin1String(Classes[i].Name), Qt::CaseInsensitive) == 0)
            return &Classes[i];
    return nullptr;
}

int FieldClassCount() {
    // The root entry is not counted.
    return static_cast<int>(Classes.size()) - 1;
}

const TFieldClass& FieldClassAt(int index) {
    // Shifted by one past the root entry: index 0 gives TStringField.
    return Classes.at(static_cast<size_t>(index) + 1);
}

QString FieldTypeName(TFieldType type) {
    // "TWideStringField" loses its "T" and "Field" to become "WideString". "TField" is left empty,
    // which is why ftUnknown is reported as "Unknown".
    QString name = QString::fromLatin1(FieldClassOf(type).Name);
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1String("Field")))
        name.chop(5);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}
