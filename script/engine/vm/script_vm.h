#pragma once

#include "script/engine/vm/script_vm_code.h"

namespace ScriptVm {

// Runs code in the frame fp (a routine's cells, or the globals for the main block) until it
// returns. The frame is the caller's to make and release.
void Run(TScriptContext& c, const TCode& code, TScriptValue* fp);

// The call instruction ins (a CallS) of code running in the frame fp: the script routine's frame
// made from the arguments, its body run, its result into the register A (none when negative).
void CallScript(TScriptContext& c, const TIns& ins, TScriptValue* fp);

// The cell at byte offset off of the frame fp.
inline TScriptValue& Cell(TScriptValue* fp, int32_t off) {
    return *reinterpret_cast<TScriptValue*>(reinterpret_cast<char*>(fp) + off);
}

// The handler of each operation, in the order of TOp.
const void* const* Handlers();

} // namespace ScriptVm
