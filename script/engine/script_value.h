#pragma once

#include "platform/event.h"
#include "platform/exception.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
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

enum class TScriptStore : uint8_t;

// A field of a record: where it lies in the record's bytes and how it is stored there.
struct TScriptRecordField {
    QString Name;
    TScriptType* Type = nullptr;
    uint32_t Offset = 0;
    TScriptStore Store{};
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
    uint32_t Size = 0, Align = 1;                     // Record: its bytes (see ScriptRecord::Layout)
    bool Plain = true;                                // Record: only simple values (copied as bytes)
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

// Dynamic kind of a value; for Variant variables it is the variant's type. The kinds before Str hold
// no resources, so a cell of one of them is copied and dropped as plain bytes.
enum class TScriptValueKind : uint8_t {
    Empty,
    Null,
    Int,
    Float,
    Currency, // I holds the value times 10000, exactly
    Bool,     // I is 0 or 1
    Str,
    Obj,
    Array,
    Record,
    Set,
    Proc,
    Ref
};

// Sub-kind of a float value: keeps the variant type of dates.
enum class TScriptFloatKind : uint8_t { Plain, Date };

// Sub-kind of an array value: a dynamic array is a reference, which assignment shares; static and
// variant arrays are values, which assignment copies.
enum TScriptArrayKind : uint8_t { kDynamicArray = 0, kStaticArray = 1, kVariantArray = 2 };

// How an element of an array or a field of a record is stored: values of simple types unboxed,
// records inline (Rec: their layout comes with their type), others in value cells.
enum class TScriptStore : uint8_t {
    Value,
    Bool,
    I8,
    U8,
    I16,
    U16,
    I32,
    U32,
    I64,
    Char,
    F32,
    F64,
    Date,
    F80,
    Cur,
    Rec
};

// A live host object as the script sees it. The same object always has one box, so freeing it
// through one reference makes every other reference fail cleanly instead of touching freed memory.
struct TScriptObjectBox {
    TObject* Instance = nullptr;
    TScriptClass* Class = nullptr;
    bool Owned = false; // created by the script (or handed over): Free destroys it
    bool Alive = true;
    int32_t Handle = 0; // the number Integer(obj) gives, once asked
    // the run that made it keeps it on a list while it lives (see TScriptEngine::TRunObjects)
    TScriptObjectBox* RunPrev = nullptr;
    TScriptObjectBox* RunNext = nullptr;
};

// A reference-counted payload of values: arrays, records, sets and procedure values. Scripts run on
// one thread, so the count is a plain integer (see script_heap.h for the payloads).
class TScriptHeap {
public:
    TScriptHeap() = default;
    TScriptHeap(const TScriptHeap&) = delete;
    TScriptHeap& operator=(const TScriptHeap&) = delete;
    virtual ~TScriptHeap() = default;
    int Refs = 0;
    // Of Refs, those of pinning references into it (see ScriptConv::Pins): the record or static
    // array they point into stays its one owner's, which writes it in place.
    int Pinned = 0;

private:
    friend void ScriptDelete(TScriptHeap* h) noexcept;
    TScriptHeap* FNextDead = nullptr;
};

inline void ScriptRetain(TScriptHeap* h) {
    if (h)
        ++h->Refs;
}
// Deletes a payload no one holds. What it held and no one else holds goes with it, one after the
// other rather than nested: a chain of payloads a script built a million deep goes without a
// million native frames.
void ScriptDelete(TScriptHeap* h) noexcept;
inline void ScriptRelease(TScriptHeap* h) {
    if (h && --h->Refs == 0)
        ScriptDelete(h);
}

// An owning reference to a payload.
template <typename T> class TScriptRef {
public:
    TScriptRef() = default;
    explicit TScriptRef(T* p) : FP(p) { ScriptRetain(FP); }
    TScriptRef(const TScriptRef& o) : FP(o.FP) { ScriptRetain(FP); }
    TScriptRef(TScriptRef&& o) noexcept : FP(o.FP) { o.FP = nullptr; }
    template <typename U> TScriptRef(const TScriptRef<U>& o) : FP(o.get()) { ScriptRetain(FP); }
    ~TScriptRef() { ScriptRelease(FP); }
    TScriptRef& operator=(TScriptRef o) noexcept {
        std::swap(FP, o.FP);
        return *this;
    }
    T* get() const { return FP; }
    T* operator->() const { return FP; }
    T& operator*() const { return *FP; }
    explicit operator bool() const { return FP != nullptr; }
    void reset() { *this = TScriptRef(); }

private:
    T* FP = nullptr;
};

class TScriptArrayData;
class TScriptRecordData;
class TScriptSetData;
struct TScriptProcData;

// An 80-bit float kept at any address (value cells are 8-byte aligned).
struct __attribute__((packed)) TScriptF80 {
    long double V;
};

// One value: 32 bytes, the payload chosen by Kind. Cells of the statically typed variables of a
// script always hold their type's kind, so typed code reads the payload without checking.
struct TScriptValue {
    union {
        int64_t I;
        TScriptF80 FX;
        double D; // a register of Double arithmetic (the VM's), never a variable's cell
        QString S;
        std::shared_ptr<TScriptObjectBox> O;
        TScriptHeap* H;
        // a by-reference cell: the storage it refers to, the container that keeps it alive and, for
        // an inline record, its type
        struct {
            void* Addr;
            TScriptHeap* Keep;
            const TScriptType* Type;
        } To;
    };
    TScriptValueKind Kind = TScriptValueKind::Empty;
    uint8_t Sub = 0; // Float: TScriptFloatKind; Ref: TScriptStore of the storage; Array: TScriptArrayKind
    int32_t Aux = 0; // Obj without a box: the number cast to an object (TObject(5))

    TScriptValue() : I(0) {}
    TScriptValue(const TScriptValue& o) : Kind(TScriptValueKind::Empty) {
        if (o.Trivial())
            std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(TScriptValue));
        else
            CopyFrom(o);
    }
    TScriptValue(TScriptValue&& o) noexcept : Kind(TScriptValueKind::Empty) { MoveFrom(o); }
    TScriptValue& operator=(const TScriptValue& o) {
        if (this != &o) {
            TScriptValue t(o);
            Reset();
            MoveFrom(t);
        }
        return *this;
    }
    TScriptValue& operator=(TScriptValue&& o) noexcept {
        if (this != &o) {
            Reset();
            MoveFrom(o);
        }
        return *this;
    }
    ~TScriptValue() {
        if (!Trivial())
            Drop();
    }

    bool Trivial() const { return Kind < TScriptValueKind::Str; }
    // Back to Empty, releasing what the value held.
    void Reset() {
        if (!Trivial())
            Drop();
        Kind = TScriptValueKind::Empty;
        I = 0;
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
        r.FX.V = v;
        r.Sub = static_cast<uint8_t>(k);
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
        r.I = v ? 1 : 0;
        return r;
    }
    static TScriptValue Str(QString v) {
        TScriptValue r;
        r.Kind = TScriptValueKind::Str;
        new (&r.S) QString(std::move(v));
        return r;
    }
    static TScriptValue Null() {
        TScriptValue r;
        r.Kind = TScriptValueKind::Null;
        return r;
    }
    static TScriptValue Object(const std::shared_ptr<TScriptObjectBox>& box);
    // A payload value: an array, a record, a set (of those kinds) or a procedure value; null: nil.
    static TScriptValue Heap(TScriptValueKind kind, TScriptHeap* h);
    static inline TScriptValue Array(TScriptArrayData* data);
    static TScriptValue NilObject() {
        TScriptValue r;
        r.Kind = TScriptValueKind::Obj;
        new (&r.O) std::shared_ptr<TScriptObjectBox>();
        return r;
    }
    // A by-reference cell to storage of the given kind, keeping its container alive; pin: the
    // container is a record or static array (see ScriptConv::Pins); type: that of an inline record.
    static TScriptValue RefTo(void* addr, TScriptStore store, TScriptHeap* keep, bool pin = false,
                              const TScriptType* type = nullptr);

    // Typed writes: the value becomes that kind.
    void SetInt(int64_t v) {
        if (!Trivial())
            Drop();
        Kind = TScriptValueKind::Int;
        I = v;
    }
    void SetBool(bool v) {
        if (!Trivial())
            Drop();
        Kind = TScriptValueKind::Bool;
        I = v ? 1 : 0;
    }
    void SetFloat(long double v, TScriptFloatKind k = TScriptFloatKind::Plain) {
        if (!Trivial())
            Drop();
        Kind = TScriptValueKind::Float;
        Sub = static_cast<uint8_t>(k);
        FX.V = v;
    }
    void SetStr(QString v) {
        if (Kind == TScriptValueKind::Str) {
            S = std::move(v);
            return;
        }
        Reset();
        new (&S) QString(std::move(v));
        Kind = TScriptValueKind::Str;
    }

    long double Flt() const { return FX.V; }
    TScriptFloatKind FloatKind() const { return static_cast<TScriptFloatKind>(Sub); }
    bool IsEmpty() const { return Kind == TScriptValueKind::Empty; }
    bool IsNull() const { return Kind == TScriptValueKind::Null; }
    // The payload of an array, record, set or procedure value (null for nil ones).
    bool HasHeap() const {
        return Kind >= TScriptValueKind::Array && Kind <= TScriptValueKind::Proc && H != nullptr;
    }
    TScriptObjectBox* Box() const { return Kind == TScriptValueKind::Obj ? O.get() : nullptr; }
    inline TScriptArrayData* ArrayData() const;
    inline TScriptRecordData* RecordData() const;
    inline TScriptSetData* SetData() const;
    inline TScriptProcData* ProcData() const;
    // The value a by-reference cell refers to (the cell itself otherwise); typed storage is loaded.
    TScriptValue Deref() const&;
    TScriptValue Deref() && {
        return Kind == TScriptValueKind::Ref ? std::as_const(*this).Deref() : std::move(*this);
    }
    // The live object, or nil; raises for a reference to a freed object.
    TObject* Obj() const;

    // Conversions with variant rules; raise EScriptError for impossible ones.
    int64_t ToInt() const;
    long double ToFloat() const;
    bool ToBool() const;
    QString ToStr() const;

private:
    void Drop();
    void CopyFrom(const TScriptValue& o);
    void MoveFrom(TScriptValue& o) noexcept {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(TScriptValue));
        o.Kind = TScriptValueKind::Empty;
        o.I = 0;
    }
};
static_assert(sizeof(TScriptValue) == 32, "a value cell is 32 bytes");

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
// Float faults as Delphi's default floating-point settings raise them: a result too big for its
// type is EOverflow, one that is no number (Inf - Inf, 0 * Inf) EInvalidOp. Infinities and NaNs a
// script already holds (the Infinity and NaN constants) go through operations quietly.
[[noreturn, gnu::cold]] void FloatOverflow();
[[noreturn, gnu::cold]] void InvalidFloatOp();
[[gnu::cold]] void CheckFloatFault(long double r, long double a, long double b);
// The result r of a float operation on a and b, checked.
template <typename T> [[gnu::always_inline]] inline T FloatResult(T r, T a, T b) {
    if (!std::isfinite(r)) [[unlikely]]
        CheckFloatFault(r, a, b);
    return r;
}
// A float rounded to a Double or a Single, which it must fit.
template <typename T> [[gnu::always_inline]] inline T Narrowed(long double v) {
    const T r = static_cast<T>(v);
    if (std::isinf(r) && !std::isinf(v)) [[unlikely]]
        FloatOverflow();
    return r;
}
// Renders a date-time value as text (set by the library).
extern QString (*DateToText)(long double);
QString FloatToText(long double v);
// Currency values are held times 10000; their texts and literals are exact.
QString CurrToText(int64_t scaled);
bool TextToCurrency(const QString& text, int64_t& scaled); // "." decimals, an exponent allowed
int64_t FloatToCurrency(long double v);                    // rounds to even; EInvalidOp when too big
int64_t ScaledToCurrency(long double scaled);
// A product of Currencies (scaled values), rounded to even; past the range an overflow.
int64_t CurrencyProduct(int64_t x, int64_t y);
bool TextToFloat(const QString& text, long double& out);
bool TextToInt(const QString& text, int64_t& out);
inline int64_t WrapToType(int64_t v, TScriptTypeKind kind) {
    switch (kind) {
    case TScriptTypeKind::Integer:
        return static_cast<int32_t>(v);
    case TScriptTypeKind::Byte:
        return static_cast<uint8_t>(v);
    case TScriptTypeKind::ShortInt:
        return static_cast<int8_t>(v);
    case TScriptTypeKind::Word:
    case TScriptTypeKind::Char:
        return static_cast<uint16_t>(v);
    case TScriptTypeKind::SmallInt:
        return static_cast<int16_t>(v);
    case TScriptTypeKind::Cardinal:
        return static_cast<uint32_t>(v);
    default:
        return v;
    }
}
// Converts a value to the representation of a static type (truncation, char from string...).
TScriptValue ConvertTo(const TScriptValue& v, const TScriptType* type);
// Records, static arrays and variant arrays are values: a copy shares the payload until either side
// writes, which first makes its own (Unshare). A by-reference cell that points into such a payload
// (a var parameter naming a field or an element, a with on one) pins it: while any is alive, copies
// are made at once, since writes through the reference bypass Unshare.
inline bool IsValueAggregate(const TScriptValue& v) {
    return v.Kind == TScriptValueKind::Record ||
           (v.Kind == TScriptValueKind::Array && v.Sub != kDynamicArray);
}
// The number of live pinning references on this thread.
inline int64_t& Pins() {
    thread_local int64_t pins = 0;
    return pins;
}
// A copy that shares nothing with v, nested records and static arrays included (dynamic arrays
// inside stay shared, as they are references).
TScriptValue CloneAggregate(const TScriptValue& v);
// A value as an assignment copies it.
inline TScriptValue CopyValue(TScriptValue v) {
    return IsValueAggregate(v) && Pins() != 0 ? CloneAggregate(v) : std::move(v);
}
// Makes the record, static or variant array in cell its own before it is written.
void UnshareSlow(TScriptValue& cell);
inline void Unshare(TScriptValue& cell) {
    if (IsValueAggregate(cell) && cell.H && cell.H->Refs - cell.H->Pinned > 1) [[unlikely]]
        UnshareSlow(cell);
}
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
