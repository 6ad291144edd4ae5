#pragma once

#include "platform/event.h"
#include "platform/exception.h"

#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class TScriptClass;
struct TScriptValue;

// Static types of the script language.
enum class TScriptTypeKind : uint8_t {
    Integer,
    Int64,
    Byte,
    ShortInt,
    Word,
    SmallInt,
    Cardinal,
    Boolean,
    Char,
    String,
    Extended,
    Double,
    Single,
    Currency,
    DateTime,
    Enum,
    Set,
    Record,
    StaticArray,
    DynArray,
    OpenArray,
    Variant,
    Class,
    Nil,
    Pointer,
    Untyped,
    Procedure
};

struct TScriptType;

struct TScriptRecordField {
    QString Name;
    TScriptType* Type = nullptr;
};

struct TScriptType {
    TScriptTypeKind Kind = TScriptTypeKind::Integer;
    QString Name;
    QStringList EnumNames;                            // Enum
    TScriptType* Elem = nullptr;                      // Set, arrays
    TScriptType* Index = nullptr;                     // StaticArray: the type of its indexes
    int64_t Low = 0, High = 0;                        // StaticArray bounds; ordinal range of a subrange
    bool Subrange = false;                            // an ordinal type limited to Low..High
    std::vector<TScriptRecordField> Fields;           // Record
    TScriptClass* Class = nullptr;                    // Class
    const struct TScriptRoutine* Signature = nullptr; // Procedure: parameters and result

    bool IsInteger() const { return Kind <= TScriptTypeKind::Cardinal; }
    bool IsOrdinal() const {
        return IsInteger() || Kind == TScriptTypeKind::Boolean || Kind == TScriptTypeKind::Char ||
               Kind == TScriptTypeKind::Enum;
    }
    bool IsFloat() const { return Kind >= TScriptTypeKind::Extended && Kind <= TScriptTypeKind::DateTime; }
    bool IsNumeric() const { return IsInteger() || IsFloat(); }
    bool IsArray() const {
        return Kind == TScriptTypeKind::StaticArray || Kind == TScriptTypeKind::DynArray ||
               Kind == TScriptTypeKind::OpenArray;
    }
    // Aggregates copied on assignment.
    bool IsValueAggregate() const {
        return Kind == TScriptTypeKind::Record || Kind == TScriptTypeKind::StaticArray;
    }
    int FieldIndex(const QString& name) const;
    // Lowest and highest ordinal value.
    int64_t OrdLow() const;
    int64_t OrdHigh() const;
    QString DisplayName() const;
};

// Dynamic kind of a value; for Variant variables it is the variant's type.
enum class TScriptValueKind : uint8_t {
    Empty,
    Null,
    Int,
    Float,
    Currency, // I holds the value times 10000, exactly
    Bool,
    Str,
    Obj,
    Array,
    Record,
    Set,
    Ref,
    Proc
};

// Sub-kind of a float value: keeps the variant type of dates.
enum class TScriptFloatKind : uint8_t { Plain, Date };

// A live host object as the script sees it. The same object always has one box, so freeing it
// through one reference makes every other reference fail cleanly instead of touching freed memory.
struct TScriptObjectBox {
    TObject* Instance = nullptr;
    TScriptClass* Class = nullptr;
    bool Owned = false; // created by the script (or handed over): Free destroys it
    bool Alive = true;
    int32_t Handle = 0; // the number Integer(obj) gives, once asked
};

struct TScriptArrayData {
    std::vector<TScriptValue> Items;
    int64_t Low = 0; // variant arrays only: typed arrays take their lowest index from their type
    int Dims = 1;    // a variant array of several dimensions holds its rows as arrays
};

struct TScriptRecordData {
    std::vector<TScriptValue> Fields;
};

// The members of a set: 0..255 as bits, the characters above #255 that a set of Char may also
// hold in a sorted list.
class TScriptSetData {
public:
    static constexpr int64_t kMax = 0xFFFF;

    bool Has(int64_t v) const;
    void Set(int64_t v, bool on = true); // values outside 0..kMax are no members
    void SetRange(int64_t low, int64_t high);
    TScriptSetData Union(const TScriptSetData& o) const;
    TScriptSetData Minus(const TScriptSetData& o) const;
    TScriptSetData Intersect(const TScriptSetData& o) const;
    bool SubsetOf(const TScriptSetData& o) const;
    bool operator==(const TScriptSetData& o) const = default;

private:
    std::bitset<256> FBits;
    std::vector<uint16_t> FWide;
};

struct TScriptRoutine;

// A procedure value: a script routine of a compiled program, or a handler the host made. The
// program is held weakly, so a value kept past a new compile fails cleanly when called.
struct TScriptProcData {
    std::weak_ptr<void> Program;
    const TScriptRoutine* Routine = nullptr;
    std::function<TScriptValue(std::vector<TScriptValue>& args)> Host;
    // Equal values name the same routine or are the same host handler.
    const void* Identity() const { return Routine ? static_cast<const void*>(Routine) : this; }
};

struct TScriptValue {
    TScriptValueKind Kind = TScriptValueKind::Empty;
    TScriptFloatKind FloatKind = TScriptFloatKind::Plain;
    union {
        int64_t I;
        long double F;
        bool B;
        TScriptValue* R;
    };
    QString S;
    std::shared_ptr<void> P;

    TScriptValue() { std::memset(&F, 0, sizeof(F)); }
    // The payload is copied as raw bytes: loading integer bits as an 80-bit float could alter them.
    TScriptValue(const TScriptValue& o) : Kind(o.Kind), FloatKind(o.FloatKind), S(o.S), P(o.P) {
        std::memcpy(&F, &o.F, sizeof(F));
    }
    TScriptValue(TScriptValue&& o) noexcept
        : Kind(o.Kind), FloatKind(o.FloatKind), S(std::move(o.S)), P(std::move(o.P)) {
        std::memcpy(&F, &o.F, sizeof(F));
    }
    TScriptValue& operator=(const TScriptValue& o) {
        Kind = o.Kind;
        FloatKind = o.FloatKind;
        std::memcpy(&F, &o.F, sizeof(F));
        S = o.S;
        P = o.P;
        return *this;
    }
    TScriptValue& operator=(TScriptValue&& o) noexcept {
        Kind = o.Kind;
        FloatKind = o.FloatKind;
        std::memcpy(&F, &o.F, sizeof(F));
        S = std::move(o.S);
        P = std::move(o.P);
        return *this;
    }

    static TScriptValue Int(int64_t v) {
        TScriptValue r;
        r.Kind = TScriptValueKind::Int;
        r.I = v;
        return r;
    }
    static TScriptValue Float(long double v, TScriptFloatKind k = TScriptFloatKind::Plain) {
        TScriptValue r;
        r.Kind = TScriptValueKind::Float;
        r.F = v;
        r.FloatKind = k;
        return r;
    }
    static TScriptValue Curr(int64_t scaled) {
        TScriptValue r;
        r.Kind = TScriptValueKind::Currency;
        r.I = scaled;
        return r;
    }
    static TScriptValue Bool(bool v) {
        TScriptValue r;
        r.Kind = TScriptValueKind::Bool;
        r.I = 0;
        r.B = v;
        return r;
    }
    static TScriptValue Str(QString v) {
        TScriptValue r;
        r.Kind = TScriptValueKind::Str;
        r.S = std::move(v);
        return r;
    }
    static TScriptValue Null() {
        TScriptValue r;
        r.Kind = TScriptValueKind::Null;
        return r;
    }
    static TScriptValue Object(const std::shared_ptr<TScriptObjectBox>& box);
    static TScriptValue Array(std::shared_ptr<TScriptArrayData> data);
    static TScriptValue NilObject() {
        TScriptValue r;
        r.Kind = TScriptValueKind::Obj;
        return r;
    }

    bool IsEmpty() const { return Kind == TScriptValueKind::Empty; }
    bool IsNull() const { return Kind == TScriptValueKind::Null; }
    TScriptObjectBox* Box() const { return static_cast<TScriptObjectBox*>(P.get()); }
    TScriptArrayData* ArrayData() const { return static_cast<TScriptArrayData*>(P.get()); }
    TScriptRecordData* RecordData() const { return static_cast<TScriptRecordData*>(P.get()); }
    TScriptSetData* SetData() const { return static_cast<TScriptSetData*>(P.get()); }
    TScriptProcData* ProcData() const { return static_cast<TScriptProcData*>(P.get()); }
    // The live object, or nil; raises for a reference to a freed object.
    TObject* Obj() const;

    // Conversions with variant rules; raise EScriptError for impossible ones.
    int64_t ToInt() const;
    long double ToFloat() const;
    bool ToBool() const;
    QString ToStr() const;
};

// A script-level error: the exception class name and message, raised through C++.
class EScriptError : public Exception {
public:
    explicit EScriptError(const QString& message, QString className = QStringLiteral("Exception"))
        : Exception(message), FClassName(std::move(className)) {}
    const QString& ClassName() const { return FClassName; }

private:
    QString FClassName;
};

// Conversion helpers shared by the runtime and the library.
namespace ScriptConv {
// The longest string any routine or operator builds; a longer one raises EOutOfMemory.
constexpr int64_t kMaxStringLength = int64_t(1) << 28;
void CheckStringLength(int64_t length);
[[noreturn]] void OutOfMemory();
// Renders a date-time value as text (set by the library).
extern QString (*DateToText)(long double);
QString FloatToText(long double v);
// Currency values are held times 10000; their texts and literals are exact.
QString CurrToText(int64_t scaled);
bool TextToCurrency(const QString& text, int64_t& scaled); // "." decimals, an exponent allowed
int64_t FloatToCurrency(long double v);                    // rounds to even; EInvalidOp when too big
int64_t ScaledToCurrency(long double scaled);
bool TextToFloat(const QString& text, long double& out);
bool TextToInt(const QString& text, int64_t& out);
int64_t WrapToType(int64_t v, TScriptTypeKind kind);
// Converts a value to the representation of a static type (truncation, char from string...).
TScriptValue ConvertTo(const TScriptValue& v, const TScriptType* type);
// Deep copy of records and static arrays (dynamic arrays stay shared).
TScriptValue CloneAggregate(const TScriptValue& v, const TScriptType* type);
// The default (zero) value of a type.
TScriptValue DefaultValue(const TScriptType* type);
// Variant arithmetic and comparison.
TScriptValue VariantBinary(int op, const TScriptValue& a, const TScriptValue& b);
int VariantCompare(const TScriptValue& a, const TScriptValue& b, bool& unordered);
[[noreturn]] void InvalidCast();
// EVariantTypeCastError naming the variant's type and the one wanted ("Double").
[[noreturn]] void CannotConvert(const TScriptValue& v, const char* into);
QString VarTypeName(const TScriptValue& v);
} // namespace ScriptConv
