#pragma once

#include "script/engine/script_heap.h"

// Records laid out as bytes: a field of a simple type takes its native size, a record field lies
// inline, and a field of any other type (strings, objects, arrays, sets, variants) is a value cell.
// A record of simple fields alone is plain: copied as bytes, with nothing to release.
namespace ScriptRecord {

// Works out the offsets and stores of the fields, the size and alignment of the record type.
void Layout(TScriptType* record);

// Construction, release, copies and assignment of a record at p (raw storage for Init and Copy).
void Init(void* p, const TScriptType* t);
void Destroy(void* p, const TScriptType* t);
// deep: records and static arrays in value cells copied too, else shared until written.
void Copy(void* dst, const void* src, const TScriptType* t, bool deep);
void Assign(void* dst, const void* src, const TScriptType* t);

// The record at p as a value of its own, and p set from a record value of its type.
TScriptValue Load(const void* p, const TScriptType* t);
void Store(void* p, const TScriptType* t, const TScriptValue& v);

// Field i of the record whose bytes start at base.
inline TScriptLoc FieldLoc(char* base, const TScriptType* t, size_t i) {
    const TScriptRecordField& f = t->Fields[i];
    return {base + f.Offset, f.Store, false, f.Type};
}

// The bytes of a record kept where loc says: a cell holding a record value, or inline.
char* BytesAt(const TScriptLoc& loc);

} // namespace ScriptRecord
