/*
 * Maps each script type to a storage kind with a byte width, and reads and writes values of that
 * kind at a raw address; anything not stored unboxed falls back to a full value cell. Array data
 * keeps its elements in one raw block sized by that width. Value cells are placement-constructed
 * from a prototype, non-plain records are initialised through ScriptRecord, and everything else is
 * zeroed; growth moves the bytes with memcpy. Record data sits behind a 16-byte header that holds
 * its size class, so delete can return small blocks to a per-thread free list that Allocate
 * reuses. Sets keep 0..255 in a bitset and higher members in a sorted vector that the standard set
 * algorithms merge directly.
 */
#include "script/engine/script_heap.h"

#include "script/engine/script_memory.h"
#include "script/engine/script_record.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace ScriptStore {

namespace {
using K = TScriptTypeKind;
using S = TScriptStore;
} // namespace

// A null type and any kind not listed get a full value cell. An enum is stored in one byte only
// when its highest ordinal is below 256: OrdHigh 255 gives U8, and 256 gives I32.
TScriptStore Of(const TScriptType* elem) {
    if (!elem)
        return S::Value;
    switch (elem->Kind) {
    case K::Integer:
        return S::I32;
    case K::Int64:
        return S::I64;
    case K::Byte:
        return S::U8;
    case K::ShortInt:
        return S::I8;
    case K::Word:
        return S::U16;
    case K::SmallInt:
        return S::I16;
    case K::Cardinal:
        return S::U32;
    case K::Boolean:
        return S::Bool;
    case K::Char:
        return S::Char;
    case K::Enum:
        return elem->OrdHigh() < 256 ? S::U8 : S::I32;
    case K::Single:
        return S::F32;
    case K::Double:
        return S::F64;
    case K::DateTime:
        return S::Date;
    case K::Extended:
        return S::F80;
    case K::Currency:
        return S::Cur;
    case K::Record:
        return S::Rec;
    default:
        return S::Value;
    }
}

// Rec gives 0 because a record's width comes from its type's Size, which DataBytes and the array
// constructor use instead, taking at least 1 byte.
size_t Size(TScriptStore s) {
    switch (s) {
    case S::Bool:
    case S::I8:
    case S::U8:
        return 1;
    case S::I16:
    case S::U16:
    case S::Char:
        return 2;
    case S::I32:
    case S::U32:
    case S::F32:
        return 4;
    case S::I64:
    case S::F64:
    case S::Date:
    case S::Cur:
        return 8;
    case S::F80:
        return 16;
    case S::Rec: // as its type says
        return 0;
    default:
        return sizeof(TScriptValue);
    }
}

namespace {

// What a value holds beyond its cell: each static array's block of elements, apart from the
// cell that refers to it; a record's fields as they are nested.
uint64_t HeldBytes(const TScriptType* t) {
    if (!t)
        return 0;
    // A High below Low counts as 0 elements. For example, array[1..10] of Integer holds
    // sizeof(TScriptArrayData) + 40. The cap at kMaxDataBytes + 1 keeps saturated sums from
    // growing further up the nesting.
    if (t->Kind == K::StaticArray) {
        constexpr uint64_t header = sizeof(TScriptArrayData);
        return std::min(kMaxDataBytes + 1,
                        header + DataBytes(t->Elem, uint64_t(std::max<int64_t>(t->High - t->Low + 1, 0))));
    }
    if (t->Kind != K::Record)
        return 0;
    // Fields of other kinds add 0, since their cells are already counted in the record's Size.
    // Each addition is capped, so a huge nested field saturates instead of wrapping.
    uint64_t sum = 0;
    for (const TScriptRecordField& f : t->Fields)
        sum = std::min(kMaxDataBytes + 1, sum + HeldBytes(f.Type));
    return sum;
}

} // namespace

uint64_t DataBytes(const TScriptType* elem, uint64_t count) {
    const TScriptStore s = Of(elem);
    // A record element takes its type's Size (at least 1) because Size(Rec) is 0. Every element
    // also adds the blocks it holds apart.
    const uint64_t each = (s == S::Rec ? std::max<size_t>(elem->Size, 1) : Size(s)) + HeldBytes(elem);
    // This divides instead of multiplying so each * count cannot overflow. With each 16 and count
    // 2^28, (2^31 + 1) / 2^28 is 8, and 16 > 8, so the result saturates. A count of 0 gives 0.
    if (count > 0 && each > (kMaxDataBytes + 1) / count)
        return kMaxDataBytes + 1;
    return each * count;
}

bool IsFloat(TScriptStore s) {
    return s == S::F32 || s == S::F64 || s == S::Date || s == S::F80;
}

// Currency is an int64 scaled by 10000, so a stored 12345 reads as 1.2345. Integer stores go
// through LoadInt.
long double LoadFloat(const void* p, TScriptStore s) {
    switch (s) {
    case S::F32:
        return ReadAs<float>(p);
    case S::F64:
    case S::Date:
        return ReadAs<double>(p);
    case S::F80:
        return ReadAs<long double>(p);
    case S::Cur:
        return static_cast<long double>(ReadAs<int64_t>(p)) / 10000;
    case S::Value:
        return static_cast<const TScriptValue*>(p)->ToFloat();
    default:
        return static_cast<long double>(LoadInt(p, s));
    }
}

// Date keeps its Date float kind, and Currency stays a scaled integer rather than becoming a
// float. An inline record without its type goes to ScriptConv::InvalidCast.
TScriptValue Load(const void* p, TScriptStore s, const TScriptType* rec) {
    switch (s) {
    case S::Value:
        return *static_cast<const TScriptValue*>(p);
    case S::Rec:
        if (!rec)
            ScriptConv::InvalidCast();
        return ScriptRecord::Load(p, rec);
    case S::Bool:
        return TScriptValue::Bool(ReadAs<uint8_t>(p) != 0);
    case S::Cur:
        return TScriptValue::Curr(ReadAs<int64_t>(p));
    case S::Date:
        return TScriptValue::Float(ReadAs<double>(p), TScriptFloatKind::Date);
    default:
        if (IsFloat(s))
            return TScriptValue::Float(LoadFloat(p, s));
        return TScriptValue::Int(LoadInt(p, s));
    }
}

// F32 and F64 pass through ScriptConv::Narrowed, while F80 is written as is. Integer stores
// truncate toward zero, so 2.9 becomes 2.
void PutFloat(void* p, TScriptStore s, long double v) {
    switch (s) {
    case S::F32:
        WriteAs<float>(p, ScriptConv::Narrowed<float>(v));
        break;
    case S::F64:
    case S::Date:
        WriteAs<double>(p, ScriptConv::Narrowed<double>(v));
        break;
    case S::F80:
        WriteAs<long double>(p, v);
        break;
    case S::Value:
        static_cast<TScriptValue*>(p)->SetFloat(v);
        break;
    default:
        PutInt(p, s, static_cast<int64_t>(v));
    }
}

// A value that already has the matching kind is written from its payload; any other value is
// converted first. A non-currency value bound for Cur goes through FloatToCurrency.
void Put(void* p, TScriptStore s, const TScriptValue& v, const TScriptType* rec) {
    switch (s) {
    case S::Value:
        *static_cast<TScriptValue*>(p) = v;
        break;
    case S::Rec:
        if (!rec)
            ScriptConv::InvalidCast();
        ScriptRecord::Store(p, rec, v);
        break;
    case S::Bool:
        WriteAs<uint8_t>(p, v.ToBool());
        break;
    case S::Cur:
        WriteAs<int64_t>(p, v.Kind == TScriptValueKind::Currency ? v.I
                                                                 : ScriptConv::FloatToCurrency(v.ToFloat()));
        break;
    default:
        if (IsFloat(s))
            PutFloat(p, s, v.Kind == TScriptValueKind::Float ? v.Flt() : v.ToFloat());
        else
            PutInt(p, s, v.Kind == TScriptValueKind::Int ? v.I : v.ToInt());
    }
}

} // namespace ScriptStore

// FSize's initialiser reads FStore, which works because FStore is declared before FSize. Records
// then replace the width with their type's Size, at least 1. Only the Value store needs a
// prototype.
TScriptArrayData::TScriptArrayData(const TScriptType* elem, size_t count)
    : FStore(ScriptStore::Of(elem)), FSize(ScriptStore::Size(FStore)) {
    if (FStore == TScriptStore::Value)
        FProto = ScriptConv::DefaultValue(elem);
    if (FStore == TScriptStore::Rec) {
        FRecord = elem;
        FSize = std::max<size_t>(elem->Size, 1);
    }
    Resize(count);
}

// count cells in the Value store, each a copy of a default-constructed FProto.
TScriptArrayData::TScriptArrayData(size_t count) {
    Resize(count);
}

// Elements are torn down before the raw block is freed, because cells and non-plain records may
// own resources.
TScriptArrayData::~TScriptArrayData() {
    Destroy(0, FCount);
    ::operator delete(FData);
}

// [from, to) must be raw storage. Each value cell gets its own CopyValue of FProto. Simple stores
// and plain records are just zeroed.
void TScriptArrayData::Fill(size_t from, size_t to) {
    if (FStore == TScriptStore::Value) {
        for (size_t i = from; i < to; ++i)
            new (Cells() + i) TScriptValue(ScriptConv::CopyValue(FProto));
    } else if (FStore == TScriptStore::Rec && !FRecord->Plain) {
        for (size_t i = from; i < to; ++i)
            ScriptRecord::Init(At(i), FRecord);
    } else {
        std::memset(At(from), 0, (to - from) * FSize);
    }
}

// Only value cells and non-plain records need teardown; unboxed bytes are simply abandoned.
void TScriptArrayData::Destroy(size_t from, size_t to) {
    if (FStore == TScriptStore::Value)
        std::destroy(Cells() + from, Cells() + to);
    else if (FStore == TScriptStore::Rec && !FRecord->Plain)
        for (size_t i = from; i < to; ++i)
            ScriptRecord::Destroy(At(i), FRecord);
}

// Growing from capacity 10 to count 11 reserves max(11, 15) = 15. An empty array reserves exactly
// count. ScriptMemory::Reserve is called before allocating. Shrinking keeps the capacity.
void TScriptArrayData::Resize(size_t count) {
    if (count > FCapacity) {
        // room to grow by appending one element at a time in amortised constant time
        const size_t capacity = std::max(count, FCount == 0 ? count : FCapacity + FCapacity / 2);
        ScriptMemory::Reserve(capacity * FSize);
        char* data = static_cast<char*>(::operator new(capacity* FSize));
        if (FCount)
            std::memcpy(data, FData, FCount * FSize); // value cells move as plain bytes
        ::operator delete(FData);
        FData = data;
        FCapacity = capacity;
    }
    if (count > FCount)
        Fill(FCount, count);
    else
        Destroy(count, FCount);
    FCount = count;
}

// The caller keeps from + count within Count(). TScriptArrayData(0) allocates nothing, so FData
// can be set directly. At least one element is allocated even for count 0. With deep, aggregates
// in cells are cloned; otherwise CopyValue shares them.
TScriptArrayData* TScriptArrayData::Slice(size_t from, size_t count, bool deep) const {
    auto* r = new TScriptArrayData(0);
    r->FStore = FStore;
    r->FSize = FSize;
    r->FProto = FProto;
    r->FRecord = FRecord;
    r->Low = Low;
    r->Dims = Dims;
    ScriptMemory::Reserve(count * FSize);
    r->FData = static_cast<char*>(::operator new(std::max<size_t>(count, 1) * FSize));
    r->FCapacity = std::max<size_t>(count, 1);
    if (FStore == TScriptStore::Value)
        for (size_t i = 0; i < count; ++i)
            new (r->Cells() + i) TScriptValue(deep ? ScriptConv::CloneAggregate(Cells()[from + i])
                                                   : ScriptConv::CopyValue(Cells()[from + i]));
    else if (FStore == TScriptStore::Rec && !FRecord->Plain)
        for (size_t i = 0; i < count; ++i)
            ScriptRecord::Copy(r->At(i), At(from + i), FRecord, deep);
    else
        std::memcpy(r->FData, At(from), count * FSize);
    r->FCount = count;
    return r;
}

// Every element is loaded as a value, which boxes unboxed elements.
std::vector<TScriptValue> TScriptArrayData::Values() const {
    std::vector<TScriptValue> r;
    r.reserve(FCount);
    for (size_t i = 0; i < FCount; ++i)
        r.push_back(Get(i));
    return r;
}

namespace {

// Records come and go with calls: blocks of small records are kept for reuse on their thread, one
// list per size in steps of 16 bytes. Each block starts with its size, ahead of the record.
constexpr size_t kBlockHeader = 16;
// Classes are rounded-up multiples of 16 bytes, so class c covers records of up to 16 * c bytes.
constexpr size_t kSizeStep = 16;
// Classes 0..16 are pooled, which covers records of up to 256 bytes.
constexpr size_t kPooledSizes = 16;
// A list at this length no longer takes freed blocks; they go back to the system instead.
constexpr size_t kPooledBlocks = 4096;

// Free is indexed by size class. Being thread_local, the pool frees its blocks when its thread
// ends.
struct TRecordPool {
    std::vector<void*> Free[kPooledSizes + 1];
    ~TRecordPool() {
        for (auto& list : Free)
            for (void* block : list)
                ::operator delete(block);
    }
};

TRecordPool& Pool() {
    thread_local TRecordPool pool;
    return pool;
}

// Sizes 1..16 give class 1, 17 gives class 2, and 0 gives class 0.
size_t SizeClass(size_t bytes) {
    return (bytes + kSizeStep - 1) / kSizeStep;
}

} // namespace

// The block holds the header, the object and cls * 16 bytes, so the record's bytes follow the
// object at this + 1, which is where Bytes() looks. Classes above 16 are always newly allocated.
// The bytes stay raw until Make or CopyOf fills them.
TScriptRecordData* TScriptRecordData::Allocate(const TScriptType* type) {
    const size_t cls = SizeClass(type->Size);
    void* block = nullptr;
    auto& free = Pool().Free;
    if (cls <= kPooledSizes && !free[cls].empty()) {
        block = free[cls].back();
        free[cls].pop_back();
    } else {
        block = ::operator new(kBlockHeader + sizeof(TScriptRecordData) + cls * kSizeStep);
    }
    *static_cast<size_t*>(block) = cls;
    return new (static_cast<char*>(block) + kBlockHeader) TScriptRecordData(type);
}

TScriptRecordData* TScriptRecordData::Make(const TScriptType* type) {
    TScriptRecordData* r = Allocate(type);
    ScriptRecord::Init(r->Bytes(), type);
    return r;
}

TScriptRecordData* TScriptRecordData::CopyOf(const TScriptType* type, const void* bytes, bool deep) {
    TScriptRecordData* r = Allocate(type);
    ScriptRecord::Copy(r->Bytes(), bytes, type, deep);
    return r;
}

// Runs after the destructor. It steps back over the header to read the size class, then pools the
// block or frees it.
void TScriptRecordData::operator delete(void* p) {
    void* block = static_cast<char*>(p) - kBlockHeader;
    const size_t cls = *static_cast<const size_t*>(block);
    if (cls <= kPooledSizes && Pool().Free[cls].size() < kPooledBlocks)
        Pool().Free[cls].push_back(block);
    else
        ::operator delete(block);
}

TScriptRecordData::~TScriptRecordData() {
    // Plain records own nothing, so their bytes need no teardown.
    if (!FType->Plain)
        ScriptRecord::Destroy(Bytes(), FType);
}

TScriptRecordData* TScriptRecordData::Clone(bool deep) const {
    return CopyOf(FType, Bytes(), deep);
}

TScriptValue TScriptRecordData::Get(size_t i) const {
    // FieldLoc takes mutable bytes, but Load only reads through them.
    return ScriptRecord::FieldLoc(const_cast<char*>(Bytes()), FType, i).Load();
}

void TScriptRecordData::Set(size_t i, const TScriptValue& v) {
    // The value is converted to the field's type first, because Put expects a value of the
    // element's type.
    ScriptRecord::FieldLoc(Bytes(), FType, i).Put(ScriptConv::ConvertTo(v, FType->Fields[i].Type));
}

// Negatives and values above kMax are never members. Values 256..kMax are looked up by binary
// search in the sorted FWide.
bool TScriptSetData::Has(int64_t v) const {
    if (v >= 0 && v < 256)
        return FBits.test(static_cast<size_t>(v));
    return v > 0 && v <= kMax && std::binary_search(FWide.begin(), FWide.end(), static_cast<uint16_t>(v));
}

// Inserting at lower_bound only when the value is absent keeps FWide sorted and free of
// duplicates, which Has and the set algorithms rely on. Out-of-range values are ignored.
void TScriptSetData::Set(int64_t v, bool on) {
    if (v >= 0 && v < 256) {
        FBits.set(static_cast<size_t>(v), on);
        return;
    }
    if (v < 0 || v > kMax)
        return;
    const auto w = static_cast<uint16_t>(v);
    const auto it = std::lower_bound(FWide.begin(), FWide.end(), w);
    const bool has = it != FWide.end() && *it == w;
    if (on && !has)
        FWide.insert(it, w);
    else if (!on && has)
        FWide.erase(it);
}

// low > high adds nothing. SetRange(250, 260) sets bits 250..255 and merges 256..260 into FWide.
// Values above kMax are dropped.
void TScriptSetData::SetRange(int64_t low, int64_t high) {
    for (int64_t i = std::max<int64_t>(low, 0); i <= high && i < 256; ++i)
        FBits.set(static_cast<size_t>(i));
    if (high < 256)
        return;
    std::vector<uint16_t> range;
    for (int64_t i = std::max<int64_t>(low, 256); i <= std::min(high, kMax); ++i)
        range.push_back(static_cast<uint16_t>(i));
    std::vector<uint16_t> merged;
    std::set_union(FWide.begin(), FWide.end(), range.begin(), range.end(), std::back_inserter(merged));
    FWide = std::move(merged);
}

// Union, Minus and Intersect each return a new set, which works because both FWide lists are
// sorted.
TScriptSetData* TScriptSetData::Union(const TScriptSetData& o) const {
    auto* r = new TScriptSetData;
    r->FBits = FBits | o.FBits;
    std::set_union(FWide.begin(), FWide.end(), o.FWide.begin(), o.FWide.end(), std::back_inserter(r->FWide));
    return r;
}

TScriptSetData* TScriptSetData::Minus(const TScriptSetData& o) const {
    auto* r = new TScriptSetData;
    r->FBits = FBits & ~o.FBits;
    std::set_difference(FWide.begin(), FWide.end(), o.FWide.begin(), o.FWide.end(),
                        std::back_inserter(r->FWide));
    return r;
}

TScriptSetData* TScriptSetData::Intersect(const TScriptSetData& o) const {
    auto* r = new TScriptSetData;
    r->FBits = FBits & o.FBits;
    std::set_intersection(FWide.begin(), FWide.end(), o.FWide.begin(), o.FWide.end(),
                          std::back_inserter(r->FWide));
    return r;
}

TScriptSetData* TScriptSetData::Clone() const {
    auto* r = new TScriptSetData;
    r->FBits = FBits;
    r->FWide = FWide;
    return r;
}

// Holds when none of this set's bits lie outside o's bits and o's sorted list includes every wide
// member.
bool TScriptSetData::SubsetOf(const TScriptSetData& o) const {
    return (FBits & ~o.FBits).none() &&
           std::includes(o.FWide.begin(), o.FWide.end(), FWide.begin(), FWide.end());
}
