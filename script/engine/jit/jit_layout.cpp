/*
 * Measures, from live objects, the byte offsets machine code uses to read fields in place: each is
 * a field's address minus its object's start. Get measures once and keeps the result, while the
 * context's offsets are taken from whichever context is passed.
 */
#include "script/engine/jit/jit_layout.h"

#include "script/engine/script_heap.h"
#include "script/engine/script_nodes.h"

#include <cstring>
#include <memory>

namespace ScriptJit {

namespace {

int32_t Distance(const void* from, const void* to) {
    return static_cast<int32_t>(static_cast<const char*>(to) - static_cast<const char*>(from));
}

} // namespace

TLayout TLayout::Measure() {
    TLayout l;
    TScriptValue v;
    l.Kind = Distance(&v, &v.Kind);
    l.Sub = Distance(&v, &v.Sub);
    l.Aux = Distance(&v, &v.Aux);
    l.RefKeep = Distance(&v, &v.To.Keep);
    l.RefType = Distance(&v, &v.To.Type);
    TScriptArrayData a(size_t{3});
    // Array offsets are counted from the TScriptHeap base pointer, since that is the pointer a
    // cell holds, not the derived one.
    const TScriptHeap* h = &a;
    l.Refs = Distance(h, &a.Refs);
    l.ArrCount = Distance(h, &a.FCount);
    l.ArrSize = Distance(h, &a.FSize);
    l.ArrData = Distance(h, &a.FData);
    l.ArrRecord = Distance(h, &a.FRecord);
    TScriptType empty;
    empty.Kind = TScriptTypeKind::Record;
    // A record of a type with no fields is enough to find where fields start; it is freed at once.
    std::unique_ptr<TScriptHeap> r(TScriptRecordData::Make(&empty));
    auto* rd = static_cast<TScriptRecordData*>(r.get());
    l.RecBytes = Distance(r.get(), rd->Bytes());
    l.RecType = Distance(r.get(), &rd->FType);
    r.reset();
    // QString as Qt 6 keeps it: the shared block, the characters, the length
    const QString s = QStringLiteral("abc");
    const char* p = reinterpret_cast<const char*>(&s);
    const char16_t* chars = nullptr;
    qsizetype size = 0;
    std::memcpy(&chars, p + sizeof(void*), sizeof chars);
    std::memcpy(&size, p + 2 * sizeof(void*), sizeof size);
    // True only if QString is three pointers wide and its second and third words hold the
    // character pointer and the length; StrData and StrSize are set whether or not this check
    // holds.
    l.StrKnown = sizeof(QString) == 3 * sizeof(void*) &&
                 chars == reinterpret_cast<const char16_t*>(s.constData()) && size == s.size();
    l.StrData = static_cast<int32_t>(sizeof(void*));
    l.StrSize = static_cast<int32_t>(2 * sizeof(void*));
    return l;
}

const TLayout& TLayout::Get() {
    // Measured on the first call; C++ makes this local static's initialisation thread-safe.
    static const TLayout layout = Measure();
    return layout;
}

int32_t TLayout::FuelOffset(const TScriptContext& c) {
    return Distance(&c, &c.Fuel);
}

int32_t TLayout::GlobalsOffset(const TScriptContext& c) {
    return Distance(&c, &c.Globals);
}

int32_t TLayout::ContextOffset(const TScriptContext& c, const void* field) {
    return Distance(&c, field);
}

} // namespace ScriptJit
