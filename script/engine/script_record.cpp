/*
 * Lays out record types and manages record storage as raw bytes. Layout must run on a record type
 * before the other routines use its Size, Align, Plain flag and field offsets. Init, Copy and
 * Destroy handle the simple bytes with memset or memcpy, and they visit only the managed fields
 * (value cells and non-plain nested records) through ForManaged, recursing into nested records.
 * Assign and Store write into a record that is already constructed, while Load wraps a copy of the
 * bytes as a heap record value.
 */
#include "script/engine/script_record.h"

#include <algorithm>
#include <cstring>

namespace ScriptRecord {

namespace {

using S = TScriptStore;

// The size and alignment of a field stored as s (a record field: its type's).
std::pair<uint32_t, uint32_t> SizeAlign(TScriptStore s, const TScriptType* t) {
    // A nested record uses the size and alignment that its own Layout computed; every other store
    // is aligned to its native size, capped at 8.
    if (s == S::Rec)
        return {t->Size, t->Align};
    const auto size = static_cast<uint32_t>(ScriptStore::Size(s));
    return {size, std::min<uint32_t>(size, 8)};
}

// Calls f(offset, field) for each field that is not plain: value cells (Value) and records that
// hold some (Rec).
template <typename F> void ForManaged(const TScriptType* t, F f) {
    for (const TScriptRecordField& field : t->Fields)
        if (field.Store == S::Value || (field.Store == S::Rec && !field.Type->Plain))
            f(field.Offset, field);
}

} // namespace

void Layout(TScriptType* record) {
    uint32_t offset = 0, align = 1;
    bool plain = true;
    for (TScriptRecordField& f : record->Fields) {
        f.Store = ScriptStore::Of(f.Type);
        const auto [size, a] = SizeAlign(f.Store, f.Type);
        // Rounds offset up to a multiple of a: after a 1-byte field at offset 0, a 4-byte field
        // moves from offset 1 to offset 4.
        offset = (offset + a - 1) / a * a;
        f.Offset = offset;
        offset += size;
        align = std::max(align, a);
        // A single cell, or a nested record that is not plain, makes the whole record non-plain.
        plain = plain && f.Store != S::Value && (f.Store != S::Rec || f.Type->Plain);
    }
    // The size is padded to the largest alignment, so that consecutive records stay aligned: an
    // 8-byte field followed by a 1-byte field gives 9, rounded up to 16.
    record->Size = (offset + align - 1) / align * align;
    record->Align = align;
    record->Plain = plain;
}

void Init(void* p, const TScriptType* t) {
    // Zeroing first gives every simple field its zero value; the cells are then constructed in
    // place over the zeroed bytes.
    std::memset(p, 0, t->Size);
    ForManaged(t, [p](uint32_t offset, const TScriptRecordField& f) {
        char* at = static_cast<char*>(p) + offset;
        if (f.Store == S::Rec)
            Init(at, f.Type);
        else
            new (at) TScriptValue(ScriptConv::DefaultValue(f.Type));
    });
}

void Destroy(void* p, const TScriptType* t) {
    ForManaged(t, [p](uint32_t offset, const TScriptRecordField& f) {
        char* at = static_cast<char*>(p) + offset;
        if (f.Store == S::Rec)
            Destroy(at, f.Type);
        else
            std::destroy_at(reinterpret_cast<TScriptValue*>(at));
    });
}

void Copy(void* dst, const void* src, const TScriptType* t, bool deep) {
    // the simple fields as bytes; the cells copied over their raw copies
    std::memcpy(dst, src, t->Size);
    ForManaged(t, [dst, src, deep](uint32_t offset, const TScriptRecordField& f) {
        char* to = static_cast<char*>(dst) + offset;
        const char* from = static_cast<const char*>(src) + offset;
        if (f.Store == S::Rec) {
            Copy(to, from, f.Type, deep);
            return;
        }
        const auto& v = *reinterpret_cast<const TScriptValue*>(from);
        new (to) TScriptValue(deep ? ScriptConv::CloneAggregate(v) : ScriptConv::CopyValue(v));
    });
}

void Assign(void* dst, const void* src, const TScriptType* t) {
    if (dst == src)
        return;
    // A plain record holds no cells, so its bytes are enough; otherwise each cell is assigned
    // through its operator, which releases the value dst held.
    if (t->Plain) {
        std::memcpy(dst, src, t->Size);
        return;
    }
    // field by field: the cells release what they held
    for (const TScriptRecordField& f : t->Fields) {
        char* to = static_cast<char*>(dst) + f.Offset;
        const char* from = static_cast<const char*>(src) + f.Offset;
        if (f.Store == S::Rec)
            Assign(to, from, f.Type);
        else if (f.Store == S::Value)
            *reinterpret_cast<TScriptValue*>(to) =
                ScriptConv::CopyValue(*reinterpret_cast<const TScriptValue*>(from));
        else
            std::memcpy(to, from, ScriptStore::Size(f.Store));
    }
}

TScriptValue Load(const void* p, const TScriptType* t) {
    return TScriptValue::Heap(TScriptValueKind::Record, TScriptRecordData::CopyOf(t, p, false));
}

void Store(void* p, const TScriptType* t, const TScriptValue& v) {
    // A reference is followed first, so that the record it refers to is the one written into p.
    if (v.Kind == TScriptValueKind::Ref) {
        Store(p, t, v.Deref());
        return;
    }
    const TScriptRecordData* d = v.RecordData();
    // A value that carries no record data raises through InvalidCast.
    if (!d)
        ScriptConv::InvalidCast();
    Assign(p, d->Bytes(), t);
}

char* BytesAt(const TScriptLoc& loc) {
    if (loc.Store == S::Rec)
        return static_cast<char*>(loc.Addr);
    // A record that is not inline must sit in a value cell that holds record data; any other
    // store, or an empty cell, raises ERangeError.
    TScriptRecordData* d =
        loc.Store == S::Value ? static_cast<TScriptValue*>(loc.Addr)->RecordData() : nullptr;
    if (!d)
        throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
    return d->Bytes();
}

} // namespace ScriptRecord
