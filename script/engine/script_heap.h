#pragma once

#include "script/engine/script_value.h"

#include <bitset>
#include <functional>
#include <memory>
#include <vector>

struct TScriptRoutine;
namespace ScriptJit {
struct TLayout;
}

// The storage of an element of the given kind, and typed access to it.
namespace ScriptStore {

TScriptStore Of(const TScriptType* elem);
size_t Size(TScriptStore s);
bool IsFloat(TScriptStore s);

// The most memory one variable's value may take; a larger type is refused when it is declared.
constexpr uint64_t kMaxDataBytes = uint64_t(1) << 31;
// The memory count elements of the type take, at least: their cells and the blocks their static
// arrays (and those of their records' fields) hold apart. Past kMaxDataBytes it gives kMaxDataBytes + 1.
uint64_t DataBytes(const TScriptType* elem, uint64_t count = 1);

// The element as a value (a copy of its cell for the Value store); rec: the type of an inline record.
TScriptValue Load(const void* p, TScriptStore s, const TScriptType* rec = nullptr);
// v is of the element's type already.
void Put(void* p, TScriptStore s, const TScriptValue& v, const TScriptType* rec = nullptr);

template <typename T> T ReadAs(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T> void WriteAs(void* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

long double LoadFloat(const void* p, TScriptStore s);
void PutFloat(void* p, TScriptStore s, long double v);

// Typed access is inline: a node's store never changes, so its switch is well predicted.
inline int64_t LoadInt(const void* p, TScriptStore s) {
    switch (s) {
    case TScriptStore::Bool:
    case TScriptStore::U8:
        return ReadAs<uint8_t>(p);
    case TScriptStore::I8:
        return ReadAs<int8_t>(p);
    case TScriptStore::I16:
        return ReadAs<int16_t>(p);
    case TScriptStore::U16:
    case TScriptStore::Char:
        return ReadAs<uint16_t>(p);
    case TScriptStore::I32:
        return ReadAs<int32_t>(p);
    case TScriptStore::U32:
        return ReadAs<uint32_t>(p);
    case TScriptStore::I64:
    case TScriptStore::Cur:
        return ReadAs<int64_t>(p);
    case TScriptStore::Value: {
        const auto* v = static_cast<const TScriptValue*>(p);
        return v->Kind == TScriptValueKind::Int ? v->I : v->ToInt();
    }
    default:
        return static_cast<int64_t>(LoadFloat(p, s));
    }
}

inline void PutInt(void* p, TScriptStore s, int64_t v) {
    switch (s) {
    case TScriptStore::Bool:
        WriteAs<uint8_t>(p, v != 0);
        break;
    case TScriptStore::I8:
    case TScriptStore::U8:
        WriteAs<uint8_t>(p, static_cast<uint8_t>(v));
        break;
    case TScriptStore::I16:
    case TScriptStore::U16:
    case TScriptStore::Char:
        WriteAs<uint16_t>(p, static_cast<uint16_t>(v));
        break;
    case TScriptStore::I32:
    case TScriptStore::U32:
        WriteAs<uint32_t>(p, static_cast<uint32_t>(v));
        break;
    case TScriptStore::I64:
    case TScriptStore::Cur:
        WriteAs<int64_t>(p, v);
        break;
    case TScriptStore::Value:
        static_cast<TScriptValue*>(p)->SetInt(v);
        break;
    default:
        PutFloat(p, s, static_cast<long double>(v));
    }
}

} // namespace ScriptStore

// Where an assignable value lives: a value cell, a value of a simple type stored unboxed (an element
// of an array, a field of a record) or a record stored inline.
struct TScriptLoc {
    void* Addr = nullptr;
    TScriptStore Store = TScriptStore::Value;
    bool Pin = false;                  // inside a record or static array: a lasting reference pins it
    const TScriptType* Type = nullptr; // Rec: the record's type

    TScriptValue* Cell() const {
        return Store == TScriptStore::Value ? static_cast<TScriptValue*>(Addr) : nullptr;
    }
    TScriptValue Load() const { return ScriptStore::Load(Addr, Store, Type); }
    int64_t LoadInt() const { return ScriptStore::LoadInt(Addr, Store); }
    void Put(const TScriptValue& v) const { ScriptStore::Put(Addr, Store, v, Type); }
    void PutInt(int64_t v) const {
        if (Store == TScriptStore::Value)
            Cell()->SetInt(v);
        else
            ScriptStore::PutInt(Addr, Store, v);
    }
    void PutFloat(long double v) const { ScriptStore::PutFloat(Addr, Store, v); }
};

// An array: static, dynamic, open or a variant array. Elements of simple types are stored unboxed
// (a Boolean takes one byte), records inline, others as value cells.
class TScriptArrayData final : public TScriptHeap {
public:
    // count elements of the type's default value.
    TScriptArrayData(const TScriptType* elem, size_t count);
    // count cells, empty (variant arrays, arrays of constants).
    explicit TScriptArrayData(size_t count);
    ~TScriptArrayData() override;

    TScriptStore Store() const { return FStore; }
    size_t Count() const { return FCount; }
    size_t ElementSize() const { return FSize; }
    const TScriptType* RecordType() const { return FRecord; } // Rec: the elements' type
    void* At(size_t i) const { return FData + i * FSize; }
    char* Data() const { return FData; } // element i at i times the element's size
    TScriptValue* Cells() const { return reinterpret_cast<TScriptValue*>(FData); }
    TScriptLoc Loc(size_t i) const { return {At(i), FStore, false, FRecord}; }
    TScriptValue Get(size_t i) const { return ScriptStore::Load(At(i), FStore, FRecord); }
    // Grows with defaults of the element type or shrinks, in place.
    void Resize(size_t count);
    // count elements from from, copied; deep: records and static arrays in them too.
    TScriptArrayData* Slice(size_t from, size_t count, bool deep = false) const;
    std::vector<TScriptValue> Values() const;

    int64_t Low = 0; // variant arrays only: typed arrays take their lowest index from their type
    int Dims = 1;    // a variant array of several dimensions holds its rows as arrays

private:
    friend struct ScriptJit::TLayout; // machine code reads the count, size and data in place
    void Fill(size_t from, size_t to);
    void Destroy(size_t from, size_t to);

    TScriptValue FProto; // what a new cell starts as (copied, records cloned)
    const TScriptType* FRecord = nullptr;
    TScriptStore FStore = TScriptStore::Value;
    size_t FSize = sizeof(TScriptValue);
    size_t FCount = 0;
    size_t FCapacity = 0;
    char* FData = nullptr;
};

// A record: its fields laid out as its type says (see ScriptRecord), in one block with its header.
class TScriptRecordData final : public TScriptHeap {
public:
    // Every field at its type's default.
    static TScriptRecordData* Make(const TScriptType* type);
    // A copy of the record whose bytes are at bytes (deep: see Clone).
    static TScriptRecordData* CopyOf(const TScriptType* type, const void* bytes, bool deep);
    ~TScriptRecordData() override;
    static void operator delete(void* p);

    const TScriptType* Type() const { return FType; }
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
    // deep: records and static arrays in value cells copied too, else shared.
    TScriptRecordData* Clone(bool deep) const;
    // Field i as a value, and set from a value of its type.
    TScriptValue Get(size_t i) const;
    void Set(size_t i, const TScriptValue& v);

private:
    friend struct ScriptJit::TLayout; // machine code passes its bytes and type as a reference
    explicit TScriptRecordData(const TScriptType* type) : FType(type) {}
    // A record whose bytes are still raw storage.
    static TScriptRecordData* Allocate(const TScriptType* type);
    const TScriptType* FType;
};
static_assert(sizeof(TScriptRecordData) % alignof(TScriptValue) == 0);

// The members of a set: 0..255 as bits, the characters above #255 that a set of Char may also
// hold in a sorted list.
class TScriptSetData final : public TScriptHeap {
public:
    static constexpr int64_t kMax = 0xFFFF;

    bool Has(int64_t v) const;
    void Set(int64_t v, bool on = true); // values outside 0..kMax are no members
    void SetRange(int64_t low, int64_t high);
    TScriptSetData* Union(const TScriptSetData& o) const;
    TScriptSetData* Minus(const TScriptSetData& o) const;
    TScriptSetData* Intersect(const TScriptSetData& o) const;
    TScriptSetData* Clone() const;
    bool SubsetOf(const TScriptSetData& o) const;
    bool Equals(const TScriptSetData& o) const { return FBits == o.FBits && FWide == o.FWide; }

private:
    std::bitset<256> FBits;
    std::vector<uint16_t> FWide;
};

// A procedure value: a script routine of a compiled program, or a handler the host made. The
// program is held weakly, so a value kept past a new compile fails cleanly when called.
struct TScriptProcData final : TScriptHeap {
    std::weak_ptr<void> Program;
    const TScriptRoutine* Routine = nullptr;
    std::function<TScriptValue(std::vector<TScriptValue>& args)> Host;
    // Equal values name the same routine or are the same host handler.
    const void* Identity() const { return Routine ? static_cast<const void*>(Routine) : this; }
};

TScriptValue TScriptValue::Array(TScriptArrayData* data) {
    return Heap(TScriptValueKind::Array, data);
}
TScriptArrayData* TScriptValue::ArrayData() const {
    return Kind == TScriptValueKind::Array ? static_cast<TScriptArrayData*>(H) : nullptr;
}
TScriptRecordData* TScriptValue::RecordData() const {
    return Kind == TScriptValueKind::Record ? static_cast<TScriptRecordData*>(H) : nullptr;
}
TScriptSetData* TScriptValue::SetData() const {
    return Kind == TScriptValueKind::Set ? static_cast<TScriptSetData*>(H) : nullptr;
}
TScriptProcData* TScriptValue::ProcData() const {
    return Kind == TScriptValueKind::Proc ? static_cast<TScriptProcData*>(H) : nullptr;
}
