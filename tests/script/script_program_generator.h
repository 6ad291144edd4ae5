#pragma once

#include <QString>
#include <cstdint>
#include <random>

// Random script programs whose results are defined: integers of every width (wrapping), Doubles kept
// in range, arrays indexed within their bounds, records, loops hot enough for the machine-code tier,
// case, calls with value, var and const parameters, and exceptions raised and caught. Each program
// prints every variable, one per line, at its end; the same seed gives the same program. floatFaults:
// also overflows caught as EOverflow (left out against Free Pascal, whose x87 code raises them late).
class TScriptProgramGenerator {
public:
    explicit TScriptProgramGenerator(uint64_t seed, bool floatFaults = true)
        : FRandom(seed), FFloatFaults(floatFaults) {}
    QString Program();

private:
    int Pick(int n) { return static_cast<int>(FRandom() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    QString IntVar();
    QString IntConst();
    QString IntAtom(int depth);
    QString IntExpr(int depth);
    QString Condition();
    QString DoubleAtom();
    QString DoubleExpr(int depth);
    QString Statement(int depth);
    QString Statements(int count, int depth);
    QString Routines();

    std::mt19937_64 FRandom;
    bool FFloatFaults = true;
};
