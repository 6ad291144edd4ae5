#pragma once

#include "data/db/field_type.h"
#include "data/db/record_store.h"
#include "platform/bcd.h"
#include "platform/component.h"
#include "platform/date_time.h"
#include "platform/event.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QVariant>
#include <vector>

class TDataSet;
class TField;
struct TFieldDef;

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TProviderFlag { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TAutoGenerateValue { arNone, arAutoInc, arDefault };

using TFieldNotifyEvent = TEvent<void(TField* Sender)>;
using TFieldGetTextEvent = TEvent<void(TField* Sender, QString& Text, bool DisplayText)>;
using TFieldSetTextEvent = TEvent<void(TField* Sender, const QString& Text)>;

// A field of a dataset: a column of its rows (data), or a value the program works out for each row
// (calculated, lookup). A field lives on its own: it is made with a data type, attached to a dataset (which
// then owns it and frees it with itself) and can be detached, freed or replaced at run time; freeing it
// takes it out of its dataset. Values are variants in which Null is not an empty text.
class TField : public TComponent {
public:
    explicit TField(TFieldType dataType = TFieldType::ftString, TComponent* owner = nullptr);
    ~TField() override;

    // Identity and layout.
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);
    TFieldType DataType() const { return FDataType; }
    const TFieldClass& FieldClass() const { return FieldClassOf(FDataType); }
    // Whether the field's class is, or derives from, the class of that data type.
    bool InheritsFrom(TFieldType type) const { return FieldClass().InheritsFrom(type); }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind);
    bool IsCalculated() const { return FFieldKind != TFieldKind::fkData; }
    int Size() const { return FSize; }
    void SetSize(int size) { FSize = size; }
    int Precision = 0;
    int FieldNo() const; // 1-based column of the result, 0 for calculated and lookup fields
    int Index() const;
    void SetIndex(int index);
    TDataSet* DataSet() const { return FDataSet; }
    // Attaches the field to a dataset (taking it out of another); nullptr detaches it, and the caller owns
    // it again.
    void SetDataSet(TDataSet* dataSet);

    // Presentation.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& label) { FDisplayLabel = label; }
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { FDisplayWidth = width; }
    QString DisplayFormat;
    QString EditFormat;
    QString DisplayValues; // Booleans: "true text;false text", default "True;False"
    TAlignment Alignment;
    bool Currency = false;
    // The characters an editor lets the user type; empty accepts every character. Numeric fields start
    // with their digits, signs and (for decimals) the decimal separator and exponent.
    QString ValidChars;
    bool IsValidChar(QChar c) const { return ValidChars.isEmpty() || ValidChars.contains(c); }
    bool Visible = true;
    bool Transliterate = true;

    // Data rules.
    QString Origin; // "TABLE.FIELD" of the base column
    TProviderFlags ProviderFlags = TProviderFlags(pfInUpdate) | pfInWhere;
    bool ReadOnly = false;
    bool Required = false;
    TAutoGenerateValue AutoGenerateValue = TAutoGenerateValue::arNone;

    // Lookup fields: the value of LookupResultField of the LookupDataSet row whose LookupKeyFields equal
    // this dataset's KeyFields (names separated by ";").
    TDataSet* LookupDataSet = nullptr;
    QString KeyFields;
    QString LookupKeyFields;
    QString LookupResultField;

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;
    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;

    // Values of the row the dataset shows (or reads). A decimal field's Value holds a TBcd with every digit
    // (it reads as a double, a whole number or a text through QVariant too), so that a copy through
    // SetValue(other->Value()) keeps them all.
    bool IsNull() const;
    QVariant Value() const;
    void SetValue(const QVariant& value);
    void Clear() { SetValue(QVariant()); }
    // The value before the current change: the row as the server has it while a change is pending, Null
    // for a new row.
    QVariant OldValue() const;
    QString AsString() const;
    void SetAsString(const QString& value);
    QString AsWideString() const { return AsString(); }
    void SetAsWideString(const QString& value) { SetAsString(value); }
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    // Exact decimals: a NUMERIC or DECIMAL field keeps every digit it holds; any other number comes as its
    // shortest text. AsCurrency is the value at four decimals (rounded half away from zero).
    TBcd AsBCD() const;
    void SetAsBCD(const TBcd& value);
    TBcd AsCurrency() const { return AsBCD().Rounded(4); }
    void SetAsCurrency(const TBcd& value) { SetAsBCD(value.Rounded(4)); }
    void SetAsCurrency(double value) { SetAsCurrency(TBcd::FromDouble(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value);
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant& value) { SetValue(value); }

    // Texts: Text is what an editor shows and takes (EditFormat), DisplayText what a grid shows
    // (DisplayFormat); OnGetText and OnSetText replace the built-in conversions.
    QString Text() const { return GetText(false); }
    void SetText(const QString& text);
    QString DisplayText() const { return GetText(true); }

    bool IsBlob() const { return IsBlobType(FDataType); }
    int BlobSize() const { return static_cast<int>(AsBytes().size()); }

    // The field's value converted to its own data type (QString, int, qlonglong, double, TBcd for decimals,
    // bool, QDate, QTime, QDateTime with sub-millisecond parts cut off, QByteArray), or Null.
    QVariant ConvertValue(const QVariant& value) const;
    bool IsBcd() const { return FDataType == TFieldType::ftBCD || FDataType == TFieldType::ftFMTBcd; }

private:
    friend class TDataSet;

    // The value an integer field takes: refused, naming the field and the value, when it has a fraction
    // or lies outside the type's range.
    QVariant CheckedInteger(const QVariant& value) const;
    // The stored row the field reads now when its column keeps values of that kind (nullptr otherwise):
    // the typed accessors read their value where it lies, without a variant.
    const TRecord* StoredRow(TStorageKind kind) const;
    // The value of a stored row, read where it lies.
    QVariant StoredValue(const TRecord* row) const;
    QString GetText(bool displayText) const;
    QString BuiltInText(bool displayText) const;
    void SetBuiltInText(const QString& text);
    // A float or decimal text as an editor shows it; refused, naming the field, when it is no number.
    void SetNumberText(const QString& text);

    // What every read of a value asks, side by side.
    TDataSet* FDataSet = nullptr;
    int FColumn = -1; // data fields: the column of the result they are bound to
    TFieldType FDataType;
    TFieldKind FFieldKind = TFieldKind::fkData;
    QString FFieldName;
    int FSize = 0;
    QString FDisplayLabel;
    int FDisplayWidth = -1;
    int FCalcIndex = -1;   // calculated and lookup fields: their place in the calculated values
    bool FDefault = false; // made by the dataset from the result's description; freed when it closes
};

// A new field of the data type's class, with the description of a result column copied into it.
TField* NewField(TFieldType dataType, TComponent* owner = nullptr);
TField* NewFieldFromDef(const TFieldDef& def);
// A new data field of the given type (the source's by default) with the source's layout: name, size,
// precision, origin, label, width, formats, Boolean texts, visibility, alignment, currency flag. Not
// attached to any dataset.
TField* NewFieldLike(const TField& source, TFieldType dataType = TFieldType::ftUnknown,
                     TComponent* owner = nullptr);

// The fields of a dataset in order.
class TFields {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TField* operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
    TField* Fields(int index) const { return (*this)[index]; }
    // Names are compared without regard to case.
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const; // raises EDatabaseError when missing
    int IndexOf(const TField* field) const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    friend class TDataSet;
    std::vector<TField*> FItems;
};
