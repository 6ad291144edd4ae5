#pragma once

#include <cstdint>

struct TScriptContext;

namespace ScriptJit {

// Where machine code finds the fields it reads in place: byte offsets within a value cell, within an
// array's data (from its heap pointer, as a cell holds it) and within a QString. Found once from
// live objects, so that the layout the compiler chose is the one used.
struct TLayout {
    int32_t Kind = 0, Sub = 0, Aux = 0;             // TScriptValue
    int32_t RefKeep = 0, RefType = 0;               // a reference's fields (its address first)
    int32_t Refs = 0;                               // TScriptHeap
    int32_t ArrCount = 0, ArrSize = 0, ArrData = 0; // TScriptArrayData
    int32_t ArrRecord = 0;                          // its record elements' type
    int32_t RecBytes = 0, RecType = 0;              // TScriptRecordData: where its fields start, its type
    int32_t StrData = 0, StrSize = 0;               // QString within a cell
    bool StrKnown = false;                          // QString's layout is the one expected
    static const TLayout& Get();
    // The context's fields by their offsets.
    static int32_t FuelOffset(const TScriptContext& c);
    static int32_t GlobalsOffset(const TScriptContext& c);
    // Any other field of the context, by its address in c.
    static int32_t ContextOffset(const TScriptContext& c, const void* field);

private:
    static TLayout Measure();
};

} // namespace ScriptJit
