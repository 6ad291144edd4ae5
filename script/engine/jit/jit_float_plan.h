#pragma once

#include "script/engine/vm/script_vm_code.h"

#include <cstdint>
#include <vector>

// Which 80-bit float results of a region may stay on the x87 stack instead of going through their
// registers in the frame.
namespace ScriptJit {

// How an instruction takes part in keeping floats on the x87 stack.
enum class TFloatRole : uint8_t {
    None,     // touches no float register the stack may hold
    Producer, // writes an 80-bit float into A, which may be kept
    Consumer, // reads the float its template takes from the stack (B, C, or A for a store)
    Both,     // reads B from the stack and writes A (rounding)
};
TFloatRole FloatRole(ScriptVm::TOp op);
// The instruction's operand registers that the stack may provide, -1 where none.
struct TFloatInputs {
    int32_t First = -1, Second = -1;
};
TFloatInputs FloatInputs(const ScriptVm::TIns& in);
// Whether the instruction neither jumps, calls nor reads registers other than its operands.
bool StraightOp(ScriptVm::TOp op);
// Whether the instruction names the register at off in any operand.
bool Mentions(const ScriptVm::TIns& in, int32_t off);

// For each instruction from head to back: whether the float it writes (a temporary of the code
// generator) may stay on the stack, because the next instruction of the same statement that names
// it reads it from there and nothing reads it afterwards. targets: the region's jump targets.
std::vector<bool> FloatsKept(const ScriptVm::TCode& code, uint32_t head, uint32_t back,
                             const std::vector<bool>& targets);

} // namespace ScriptJit
