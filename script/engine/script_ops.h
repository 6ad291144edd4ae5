#pragma once

#include "script/engine/script_expr_nodes.h"

#include <cmath>

// The semantics of the operators on values of simple types, shared by the nodes (evaluated as a
// tree) and the VM's instructions.
namespace ScriptOps {

using ScriptNodes::Op;

[[noreturn, gnu::cold]] inline void RangeError() {
    throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
}

[[noreturn, gnu::cold]] inline void StringRangeError() {
    throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
}

[[noreturn, gnu::cold]] inline void DivByZero() {
    throw EScriptError(QStringLiteral("Division by zero"), QStringLiteral("EDivByZero"));
}

// An integer operator on values of the given kind, the result wrapped to it: the processor's
// wrapping arithmetic, shifts masked to the operand's size, div and mod by 0 raising, and the
// lowest value divided by -1 overflowing.
int64_t IntOp(Op op, int64_t a, int64_t b, TScriptTypeKind kind);

// div and mod where the divisor is neither 0 nor -1.
[[gnu::always_inline]] inline int64_t DivMod(bool mod, int64_t a, int64_t b) {
    return mod ? a % b : a / b;
}

template <typename T> [[gnu::always_inline]] inline bool Compare(Op op, T a, T b) {
    switch (op) {
    case Op::Eq:
        return a == b;
    case Op::Ne:
        return a != b;
    case Op::Lt:
        return a < b;
    case Op::Le:
        return a <= b;
    case Op::Gt:
        return a > b;
    default:
        return a >= b;
    }
}

// A comparison operator on the sign of a three-way comparison.
inline bool CmpResult(Op op, int cmp) {
    return Compare(op, cmp, 0);
}

// Float division: by zero raises (0/0 and NaN/0 are invalid operations).
long double FloatDivide(long double a, long double b);

// A string built by an operator or a routine; a longer one than allowed raises.
inline void CheckLength(qsizetype a, qsizetype b) {
    ScriptConv::CheckStringLength(static_cast<int64_t>(a) + b);
}

} // namespace ScriptOps
