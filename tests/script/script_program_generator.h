#pragma once

#include <QString>
#include <cstdint>
#include <random>

// Random script programs whose results are defined: integers of every width (wrapping), Doubles kept
// in range, arrays indexed within their bounds, records (also stored whole through var parameters
// naming array elements), loops hot enough for the machine-code tier, case, calls with value, var
// and const parameters, and exceptions raised and caught. Each program
// prints every variable, one per line, at its end; the same seed gives the same program. floatFaults:
// also overflows caught as EOverflow (left out against Free Pascal, whose x87 code raises them late).
//
// For Free Pascal on x86-64 the same program can be written with its intermediates made explicit, so
// that it computes what the engine computes: Int32Casts narrows every Integer operation to 32 bits
// (Free Pascal widens Integer arithmetic to 64 bits there), ExtendedTemps computes every floating
// operation in the precision the engine does: Double arithmetic on Doubles, Integers and constants a
// double holds, Extended where any other operand takes part (Free Pascal computes Integer * 0.5 and
// Int64 * Double in Double). The random choices do not depend on
// the spelling, so one seed gives the same program in every spelling.
class TScriptProgramGenerator {
public:
    enum Spelling { Plain = 0, Int32Casts = 1, ExtendedTemps = 2 };
    // The routines that ExtendedTemps spells a widening to Extended and a Double operand with; the
    // Free Pascal side declares them.
    static constexpr const char* kWiden = "Ext80";
    static constexpr const char* kNarrow = "Dbl64";

    explicit TScriptProgramGenerator(uint64_t seed, bool floatFaults = true, int spelling = Plain)
        : FRandom(seed), FFloatFaults(floatFaults), FSpelling(spelling) {}
    QString Program();

    // An expression and what the engine computes it as. Rank, for floating arithmetic: 2 for a
    // Double, 1 for what a double holds exactly (an Integer, 0.5), 0 for what needs Extended; -1:
    // that of the kind.
    enum class Kind { Int32, Card32, Int64, Float };
    struct Expr {
        QString Text;
        Kind Type = Kind::Int32;
        int Rank = -1;
    };

private:
    int Pick(int n) { return static_cast<int>(FRandom() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    Expr IntVar();
    Expr IntConst();
    Expr IntAtom(int depth);
    Expr IntExpr(int depth);
    QString Condition();
    Expr DoubleAtom();
    Expr DoubleExpr(int depth);
    Expr Arith(const Expr& l, const char* op, const Expr& r);
    Expr Shift(const Expr& l, bool left, int count);
    QString Operand(const Expr& e, int rank) const;
    QString Statement(int depth);
    QString Statements(int count, int depth);
    QString Routines();

    std::mt19937_64 FRandom;
    bool FFloatFaults = true;
    int FSpelling = Plain;
};
