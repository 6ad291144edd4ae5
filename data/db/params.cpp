/*
 * Gives statement parameters their values and types, and keeps a parameter list in step with a
 * statement's text. A parameter of unknown type takes its type from the first value set on it,
 * through FieldTypeOfVariant. The typed readers convert the stored variant on each call. TParams
 * owns its parameters and finds them by name without regard to case. ParseSQL rebuilds the list
 * from the names FindSQLParams reports, moving over old objects whose names recur.
 */
#include "data/db/params.h"

#include "data/db/db_error.h"
#include "data/db/sql_text.h"
#include "data/db/variants.h"

// BCD is tested first because a variant holding a TBcd has a type id the switch does not list, so
// it would fall to ftUnknown.
TFieldType FieldTypeOfVariant(const QVariant& value) {
    if (VarIsBcd(value))
        return TFieldType::ftBCD;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return TFieldType::ftBoolean;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return TFieldType::ftInteger;
    // Unsigned 32-bit and all 64-bit kinds map to ftLargeint, since their values need not fit an
    // int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldType::ftFloat;
    case QMetaType::QDate:
        return TFieldType::ftDate;
    case QMetaType::QTime:
        return TFieldType::ftTime;
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    case QMetaType::QString:
    case QMetaType::QChar:
        return TFieldType::ftString;
    default:
        return TFieldType::ftUnknown;
    }
}

void TParam::SetValue(const QVariant& value) {
    // Null is stored in one form, an invalid QVariant. The type is derived only while unknown:
    // SetValue(5) then SetValue("x") keeps ftInteger.
    FValue = VarIsNull(value) ? QVariant() : value;
    if (FDataType == TFieldType::ftUnknown)
        FDataType = FieldTypeOfVariant(FValue);
}

QString TParam::AsString() const {
    return VarToStr(FValue);
}
int TParam::AsInteger() const {
    return static_cast<int>(VarToInt64(FValue));
}
qint64 TParam::AsLargeInt() const {
    return VarToInt64(FValue);
}
double TParam::AsFloat() const {
    return VarToFloat(FValue);
}
TBcd TParam::AsBCD() const {
    return VarToBcd(FValue);
}
bool TParam::AsBoolean() const {
    return VarToBool(FValue);
}
TDateTime TParam::AsDateTime() const {
    return VarToDateTime(FValue);
}

void TParam::Assign(const TParam& source) {
    FName = source.FName;
    FDataType = source.FDataType;
    FValue = source.FValue;
    ParamType = source.ParamType;
    Size = source.Size;
    HoldsSql = source.HoldsSql;
}

// A linear scan where the first match wins.
TParam* TParams::FindParam(const QString& name) const {
    for (const auto& p : FItems)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const {
    if (TParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

TParam& TParams::CreateParam(const QString& name, TFieldType type, TParamType paramType) {
    auto param = std::make_unique<TParam>(name);
    param->SetDataType(type);
    param->ParamType = paramType;
    // Only the unique_ptr moves when the vector grows, so the returned reference stays valid while
    // the parameter is in the list.
    FItems.push_back(std::move(param));
    return *FItems.back();
}

void TParams::Assign(const TParams& source) {
    // A deep copy: each parameter is a new object, so the two lists share none.
    FItems.clear();
    for (const auto& p : source.FItems) {
        auto copy = std::make_unique<TParam>();
        copy->Assign(*p);
        FItems.push_back(std::move(copy));
    }
}

void TParams::AssignValues(const TParams& source) {
    for (const auto& p : FItems)
        if (const TParam* from = source.FindParam(p->Name())) {
            // The type is copied before the value, so SetValue derives a type only when the
            // source's own type is unknown.
            p->SetDataType(from->DataType());
            p->SetValue(from->Value());
        }
}

void TParams::ParseSQL(const QString& sql, bool keepValues) {
    // The old objects are set aside so that FindParam sees only the new list. A name repeated in
    // the text, such as :ID twice, yields one parameter.
    std::vector<std::unique_ptr<TParam>> old = std::move(FItems);
    FItems.clear();
    for (const TSQLParamRef& ref : FindSQLParams(sql)) {
        if (FindParam(ref.Name))
            continue;
        auto same = std::find_if(old.begin(), old.end(), [&](const auto& p) {
            return p && p->Name().compare(ref.Name, Qt::CaseInsensitive) == 0;
        });
        // A kept parameter takes its name's spelling from the new text. Its old slot is left null,
        // which the lambda's null test skips. Old parameters not named again are freed along with
        // old.
        if (keepValues && same != old.end()) {
            FItems.push_back(std::move(*same));
            FItems.back()->SetName(ref.Name);
        } else {
            FItems.push_back(std::make_unique<TParam>(ref.Name));
        }
    }
}
