#pragma once

#include "script/engine/script_nodes.h"

#include <cstring>

// The frames of calls of script routines on the value stack, and the calls of host routines.
namespace ScriptFrame {

// The cells of a new frame at base from the routine's template. The parameters' cells are left to
// the arguments, which fill them in place; a frame that holds nothing to release may leave them
// as they are until then (InitFrom).
[[gnu::always_inline]] inline void Init(const TScriptRoutine* r, TScriptValue* base) {
    const TScriptValue* init = r->FrameInit.data();
    if (!r->TrivialInit) {
        std::uninitialized_copy_n(init, r->FrameSize, base);
        return;
    }
    const int n = r->InitTo;
    const int from = r->InitFrom;
    void* to = base + from;
    const void* src = init + from;
    constexpr size_t kCell = sizeof(TScriptValue);
    auto* d = static_cast<char*>(to);
    const auto* s = static_cast<const char*>(src);
    switch (n - from) { // few cells, mostly: copied inline, a cell at a time
    case 8:
        std::memcpy(d + 7 * kCell, s + 7 * kCell, kCell);
        [[fallthrough]];
    case 7:
        std::memcpy(d + 6 * kCell, s + 6 * kCell, kCell);
        [[fallthrough]];
    case 6:
        std::memcpy(d + 5 * kCell, s + 5 * kCell, kCell);
        [[fallthrough]];
    case 5:
        std::memcpy(d + 4 * kCell, s + 4 * kCell, kCell);
        [[fallthrough]];
    case 4:
        std::memcpy(d + 3 * kCell, s + 3 * kCell, kCell);
        [[fallthrough]];
    case 3:
        std::memcpy(d + 2 * kCell, s + 2 * kCell, kCell);
        [[fallthrough]];
    case 2:
        std::memcpy(d + kCell, s + kCell, kCell);
        [[fallthrough]];
    case 1:
        std::memcpy(d, s, kCell);
        [[fallthrough]];
    case 0:
        break;
    default:
        std::memcpy(to, src, static_cast<size_t>(n - from) * kCell);
    }
}

// A reference that neither keeps nor pins anything (to a variable): copied and dropped as bytes.
[[gnu::always_inline]] inline bool BareRef(const TScriptValue& v) {
    return v.Kind == TScriptValueKind::Ref && !v.To.Keep && !v.Aux;
}

// A reference into a cell that holds nothing yet.
[[gnu::always_inline]] inline void CopyRef(TScriptValue* cell, const TScriptValue& ref) {
    if (BareRef(ref))
        std::memcpy(static_cast<void*>(cell), static_cast<const void*>(&ref), sizeof(TScriptValue));
    else
        new (cell) TScriptValue(ref);
}

// Releases what the cells of a frame hold.
[[gnu::always_inline]] inline void Drop(const TScriptRoutine* r, TScriptValue* base) {
    if (!r->TrivialFrame)
        for (const int i : r->DropSlots)
            if (!base[i].Trivial() && !BareRef(base[i]))
                std::destroy_at(base + i);
}

// Before a return drops the frame: a record of a spare slot that no one else holds moves into the
// routine's spare of that slot, when that is free.
inline void KeepSpares(const TScriptRoutine* r, TScriptValue* base) {
    for (const int i : r->DropSlots) {
        TScriptValue& cell = base[i];
        TScriptValue& spare = r->Spares[static_cast<size_t>(i)];
        if (cell.Kind == TScriptValueKind::Record && cell.H && cell.H->Refs == 1 && spare.Trivial() &&
            r->SpareSlot(i))
            spare = std::move(cell);
    }
}

// A frame of a call made from C++: popped (and the caller's frame restored) whatever way the
// call ends.
struct TScope {
    TScriptContext& C;
    const TScriptRoutine* R;
    TScriptValue* Base;
    TScriptValue* Saved;
    [[gnu::always_inline]] TScope(TScriptContext& c, const TScriptRoutine* r)
        : C(c), R(r), Base((c.CheckDepth(), c.Alloc(r->FrameSize))), Saved(c.Frame) {
        Init(r, Base);
        ++c.Depth;
    }
    [[gnu::always_inline]] ~TScope() {
        --C.Depth;
        C.Frame = Saved;
        Drop(R, Base);
        C.Release(Base, R->FrameSize, true);
    }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
};

// Cells for the arguments of a host call, Empty to begin with, and the pointers the call reads
// them through (TScriptCall::Args), each to its cell until the caller points it elsewhere.
struct TArgs {
    TScriptContext& C;
    TScriptValue* Base;
    int Size;
    TScriptValue** Ptrs;
    TArgs(TScriptContext& c, int size) : C(c), Base(c.Alloc(size)), Size(size), Ptrs(FInline) {
        std::uninitialized_default_construct_n(Base, size);
        if (size > kInline) {
            FMore.resize(static_cast<size_t>(size));
            Ptrs = FMore.data();
        }
        for (int i = 0; i < size; ++i)
            Ptrs[i] = Base + i;
    }
    ~TArgs() { C.Release(Base, Size, false); }
    TArgs(const TArgs&) = delete;
    TArgs& operator=(const TArgs&) = delete;

private:
    static constexpr int kInline = 8;
    TScriptValue* FInline[kInline];
    std::vector<TScriptValue*> FMore;
};

// How a call of a script routine passes one argument into its parameter's cell. RecBytes: a
// reference to the bytes of a record, keeping nothing, for a callee that changes nothing outside
// its frame (given by the code of calls alone). TempRef: a const record given a value that names no
// record (a call's result): a reference to a copy the call holds (the code of calls: to a register).
// Cur: a Currency, its scaled integer copied.
enum class TPass : uint8_t { Int, Float, Date, Bool, Str, Value, Copy, Ref, RecBytes, TempRef, Cur };
TPass PassOf(const TScriptParam& p);

// Makes the parameter's cell (which holds nothing yet) from the argument's value.
void PassValue(TScriptValue* cell, TPass how, TScriptValue& v);
// What a parameter that takes a copy (Copy: a record, a static array, an open array by value) holds
// of the argument: a share of it, copied when written.
TScriptValue CopyOf(const TScriptValue& v);

// A reference to a copy of v that the reference keeps, into the cell (which holds nothing yet): a
// value for a parameter that takes a reference.
void PassCopyRef(TScriptValue* cell, TScriptValue v);

// Runs the body of a prepared routine in its frame at base.
void RunBody(TScriptContext& c, const TScriptRoutine* r, TScriptValue* base);

// The object a host method r is called on into call (self: dereferenced); false when there is
// nothing to call (Free on nil); raises the access violation of a call on nil.
bool BindSelf(TScriptCall& call, const TScriptRoutine* r, const TScriptValue& self);

// Calls a host routine; its failures reach the script as its exceptions (or the host's error event).
TScriptValue CallNative(TScriptContext& c, const TScriptRoutine* r, TScriptCall& call);
// The same, a failure the routine returns (TScriptCall::Fail) left in call.Failure for the caller
// to raise its own way (the run loop without a native throw).
TScriptValue CallNativeKeepFailure(TScriptContext& c, const TScriptRoutine* r, TScriptCall& call);

// A host routine may store a value of another kind into a var parameter: the cell gets its
// declared type's kind back, which typed code relies on.
void KeepKind(TScriptValue& cell, const TScriptType* type);

} // namespace ScriptFrame
