#pragma once

#include "data/db/field_type.h"
#include "platform/bcd.h"
#include "platform/date_time.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// One statement parameter. Its value is a variant in which an invalid QVariant is Null (an empty text is
// not Null); setting a value of unknown type takes the type from the value.
class TParam {
public:
    explicit TParam(const QString& name = {}) : FName(name) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType type) { FDataType = type; }
    TParamType ParamType = TParamType::ptInput;
    int Size = 0;
    // The value is SQL text, not data: the library's queries rewrite it for their server's dialect with the
    // statement. Off by default, so values are never read as SQL.
    bool HoldsSql = false;

    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& value);
    bool IsNull() const { return !FValue.isValid() || FValue.isNull(); }
    void Clear() { FValue = QVariant(); }

    QString AsString() const;
    void SetAsString(const QString& value) { Set(TFieldType::ftString, value); }
    void SetAsWideString(const QString& value) { Set(TFieldType::ftWideString, value); }
    int AsInteger() const;
    void SetAsInteger(int value) { Set(TFieldType::ftInteger, value); }
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value) { Set(TFieldType::ftLargeint, static_cast<qlonglong>(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { Set(TFieldType::ftFloat, value); }
    void SetAsCurrency(double value) { Set(TFieldType::ftCurrency, value); }
    // An exact decimal: every digit reaches the server.
    TBcd AsBCD() const;
    void SetAsBCD(const TBcd& value) { Set(TFieldType::ftBCD, QVariant::fromValue(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { Set(TFieldType::ftBoolean, value); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value) { Set(TFieldType::ftDateTime, DateTimeToQDateTime(value)); }
    void SetAsDate(TDateTime value) { Set(TFieldType::ftDate, DateTimeToQDate(value)); }
    void SetAsTime(TDateTime value) { Set(TFieldType::ftTime, DateTimeToQTime(value)); }
    QByteArray AsBlob() const { return FValue.toByteArray(); }
    void SetAsBlob(const QByteArray& value) { Set(TFieldType::ftBlob, value); }
    void SetAsMemo(const QString& value) { Set(TFieldType::ftMemo, value); }

    void Assign(const TParam& source);

private:
    void Set(TFieldType type, const QVariant& value) {
        FDataType = type;
        FValue = value;
    }

    QString FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    QVariant FValue;
};

// The data type a value of this variant type has when nothing else is known.
TFieldType FieldTypeOfVariant(const QVariant& value);

// The parameters of a statement; names are compared without regard to case.
class TParams {
public:
    TParams() = default;
    TParams(const TParams& other) { Assign(other); }
    TParams& operator=(const TParams& other) {
        if (this != &other)
            Assign(other);
        return *this;
    }

    int Count() const { return static_cast<int>(FItems.size()); }
    TParam& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
    TParam& operator[](int index) const { return Items(index); }
    TParam* FindParam(const QString& name) const;
    // Raises EDatabaseError when there is no such parameter.
    TParam& ParamByName(const QString& name) const;
    TParam& CreateParam(const QString& name, TFieldType type = TFieldType::ftUnknown,
                        TParamType paramType = TParamType::ptInput);
    void Clear() { FItems.clear(); }

    // A full copy of the other list; AssignValues copies only the values of same-named parameters.
    void Assign(const TParams& source);
    void AssignValues(const TParams& source);

    // Rebuilds the list from the parameter names of a statement (first appearance decides the order);
    // with keepValues, a parameter whose name was there before keeps its type and value.
    void ParseSQL(const QString& sql, bool keepValues = true);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};
