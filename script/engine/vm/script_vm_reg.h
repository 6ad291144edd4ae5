#pragma once

#include <cstdint>

// What the nodes and the code generator share about the code they make: registers and labels.
namespace ScriptVm {

class TCodeGen;

// The category of a value in a register: how its cell holds it. Ordinals (characters and
// enumerations among them) are integers in I, Booleans 0 or 1 in I, floats in FX, strings in S;
// anything else is a whole value. Dbl: a temporary of arithmetic on Doubles, a double in D (the
// variables of a Double hold it in FX, as Float).
enum class TCat : uint8_t { Int, Bool, Float, Str, Value, Dbl };

// A register: a cell of the running frame, by its byte offset. A variable's register always
// holds its type's kind; a temporary one holds whatever was last written to it.
struct TReg {
    int32_t Off = -1;
    TCat Cat = TCat::Value;
    bool Valid() const { return Off >= 0; }
};

// A place in the code that jumps go to, bound once.
struct TLabel {
    int32_t Id = -1;
};

} // namespace ScriptVm
