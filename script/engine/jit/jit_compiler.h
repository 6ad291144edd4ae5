#pragma once

#include "script/engine/jit/jit_memory.h"
#include "script/engine/vm/script_vm_code.h"

#include <memory>

namespace ScriptJit {

// Where machine code hands the run back: the instruction the run loop goes on with and the frame it
// runs in (a frame a compiled call pushed, when the code left inside a callee).
struct TResume {
    const ScriptVm::TIns* Pc;
    TScriptValue* Fp;
};

// A compiled loop: run with the frame, the context and the routine running in that frame (null for
// the code the run loop was entered with), it returns where the run loop goes on (the instruction
// after the loop, a jump's target outside it, or an instruction to run again in the run loop: a
// failing check, the end of the steps before a poll, a call of a routine without machine code).
using TRegionFn = TResume (*)(TScriptValue* fp, TScriptContext* c, const TScriptRoutine* rt);
// A compiled routine, entered with the frame a call has just pushed for it: where the run loop goes
// on once it returned (the instruction after the call, in the caller's frame) or left early.
using TRoutineFn = TResume (*)(TScriptValue* fp, TScriptContext* c);

struct TCompiled {
    std::unique_ptr<TExecMemory> Memory; // null when refused
    uint32_t RefusedAt = 0;              // the first instruction without a template
    size_t BodyAt = 0;                   // a routine: where compiled calls of it enter
    const void* Code() const { return Memory->Entry(); }
    TRegionFn Fn() const { return reinterpret_cast<TRegionFn>(const_cast<void*>(Code())); }
    TRoutineFn RoutineFn() const { return reinterpret_cast<TRoutineFn>(const_cast<void*>(Code())); }
    const void* Body() const { return static_cast<const uint8_t*>(Code()) + BodyAt; }
};

// The loop of code from the instruction head to its back-edge back into machine code, when every
// instruction in it has a template.
TCompiled CompileRegion(const ScriptVm::TCode& code, uint32_t head, uint32_t back, const TScriptContext& c);

// The whole code of the routine r into machine code, when every instruction has a template and it
// ends in a return.
TCompiled CompileRoutine(const ScriptVm::TCode& code, const TScriptRoutine* r, const TScriptContext& c);

} // namespace ScriptJit
