/*
 * Integer arithmetic and float division for the operators declared in the header. IntOp works on
 * unsigned 64-bit copies of its operands, so that addition, subtraction and multiplication wrap
 * instead of overflowing a signed type, and it narrows every result to the operand kind through
 * ScriptConv::WrapToType. FloatDivide raises on a zero divisor before it divides, and it passes
 * the quotient with both operands to ScriptConv::FloatResult.
 */
#include "script/engine/script_ops.h"

namespace ScriptOps {

using K = TScriptTypeKind;

int64_t IntOp(Op op, int64_t a, int64_t b, TScriptTypeKind kind) {
    // The unsigned copies make overflow defined: INT64_MAX + 1 computed on them comes back as
    // INT64_MIN after the cast back to int64_t.
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    int64_t r = 0;
    switch (op) {
    case Op::Add:
        r = static_cast<int64_t>(ua + ub);
        break;
    case Op::Sub:
        r = static_cast<int64_t>(ua - ub);
        break;
    case Op::Mul:
        r = static_cast<int64_t>(ua * ub);
        break;
    case Op::IntDiv:
    case Op::Mod:
        // A zero divisor raises for both div and mod before any division is attempted.
        if (b == 0)
            DivByZero();
        if (b == -1) {
            // the lowest value has no opposite: the processor's division faults
            if ((kind == K::Integer && a == INT32_MIN) || (kind == K::Int64 && a == INT64_MIN))
                throw EScriptError(QStringLiteral("Integer overflow"), QStringLiteral("EIntOverflow"));
            // The quotient by -1 is the negation, taken as 0 - ua so that it wraps rather than
            // overflows; the remainder is always 0.
            r = op == Op::Mod ? 0 : static_cast<int64_t>(0 - ua);
        } else {
            // C++ division truncates toward zero and the remainder takes the dividend's sign: -7
            // div 2 is -3 and -7 mod 2 is -1.
            r = op == Op::Mod ? a % b : a / b;
        }
        break;
    case Op::And:
        r = a & b;
        break;
    case Op::Or:
        r = a | b;
        break;
    case Op::Xor:
        r = a ^ b;
        break;
    // the count is masked to the operand's size, as the processor does
    case Op::Shl:
        // An Int64 shifts by the count mod 64. Other kinds shift only their low 32 bits by the
        // count mod 32, so an Integer shl 33 is the same as shl 1.
        if (kind == K::Int64)
            r = static_cast<int64_t>(ua << (b & 63));
        else
            r = static_cast<int64_t>(static_cast<uint32_t>(ua) << (b & 31));
        break;
    case Op::Shr:
        if (kind == K::Int64)
            r = static_cast<int64_t>(ua >> (b & 63));
        else
            r = static_cast<int64_t>(static_cast<uint32_t>(ua) >> (b & 31));
        break;
    default:
        break;
    }
    // Every branch, including the bitwise ones, ends here, so the narrowing to the kind is done
    // once and not in each case.
    return ScriptConv::WrapToType(r, kind);
}

long double FloatDivide(long double a, long double b) {
    if (b == 0) {
        // As the header states, 0/0 and NaN/0 report an invalid operation; any other dividend over
        // zero raises EZeroDivide.
        if (a == 0 || std::isnan(a))
            ScriptConv::InvalidFloatOp();
        throw EScriptError(QStringLiteral("Floating point division by zero"), QStringLiteral("EZeroDivide"));
    }
    return ScriptConv::FloatResult(a / b, a, b);
}

} // namespace ScriptOps
