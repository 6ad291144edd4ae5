#pragma once

#include "script/engine/jit/jit_memory.h"
#include "script/engine/vm/script_vm_code.h"

#include <memory>

namespace ScriptJit {

// A compiled loop: run with the frame and the context, it returns the instruction the run loop goes
// on with (the one after the loop, a jump's target outside it, or an instruction to run again in the
// run loop: a failing check, the end of the steps before a poll).
using TRegionFn = const ScriptVm::TIns* (*)(TScriptValue* fp, TScriptContext* c);

struct TCompiled {
    std::unique_ptr<TExecMemory> Memory; // null when refused
    uint32_t RefusedAt = 0;              // the first instruction without a template
    TRegionFn Fn() const { return reinterpret_cast<TRegionFn>(const_cast<void*>(Memory->Entry())); }
};

// The loop of code from the instruction head to its back-edge back into machine code, when every
// instruction in it has a template.
TCompiled CompileRegion(const ScriptVm::TCode& code, uint32_t head, uint32_t back, const TScriptContext& c);

} // namespace ScriptJit
