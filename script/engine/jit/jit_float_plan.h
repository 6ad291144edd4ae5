#pragma once

#include "script/engine/vm/script_vm_code.h"

#include <cstdint>
#include <vector>

// Which float results of a region may stay in the processor, 80-bit ones on the x87 stack and
// doubles in SSE registers, instead of going through their registers in the frame.
namespace ScriptJit {

enum class TFloatUnit : uint8_t { X87, Sse };

// How an instruction takes part in keeping floats of the unit in the processor.
enum class TFloatRole : uint8_t {
    None,     // touches no float register the stack may hold
    Producer, // writes a float of the unit into A, which may be kept
    Consumer, // reads floats its template may take from the unit (B, C, or A for a store)
    Both,     // reads from the unit and writes A
};
TFloatRole FloatRole(ScriptVm::TOp op, TFloatUnit unit);
// The instruction's operand registers that the unit may provide, -1 where none.
struct TFloatInputs {
    int32_t First = -1, Second = -1;
};
TFloatInputs FloatInputs(const ScriptVm::TIns& in, TFloatUnit unit);
// Whether the instruction neither jumps, calls nor reads registers other than its operands.
bool StraightOp(ScriptVm::TOp op);
// Instructions that write no register but A (and a for loop's D), and memory only in arrays and
// records they find themselves: in a loop of these, a register no instruction names as A keeps
// its value from the entry on.
bool WritesOnlyItsRegisters(ScriptVm::TOp op);
// Whether the instruction names the register at off in any operand.
bool Mentions(const ScriptVm::TIns& in, int32_t off);

// The float variables a loop from head to back may keep in SSE registers as doubles for its whole
// run: it writes each only from doubles (D2F, a double operation widened into it) and reads it only
// as a double (F2D, the operand narrowed of a double operation), names it in nothing else and passes
// it to no call, so that it holds a double all along.
std::vector<int32_t> DoubleHomes(const ScriptVm::TCode& code, uint32_t head, uint32_t back);

// The float variables a loop from head to back may keep as doubles for its whole run because it
// writes each only with an 80-bit result rounded to a double (X of AddF .. DivFK) and reads it only as
// an operand of such arithmetic, names it in nothing else and passes it to no call.
std::vector<int32_t> RoundedHomes(const ScriptVm::TCode& code, uint32_t head, uint32_t back);

// For each instruction from head to back: whether the float it writes (a temporary of the code
// generator) may stay in the processor, because the next instruction of the same statement that
// names it takes it from there and nothing reads it afterwards. targets: the region's jump targets.
std::vector<bool> FloatsKept(const ScriptVm::TCode& code, uint32_t head, uint32_t back,
                             const std::vector<bool>& targets);

} // namespace ScriptJit
