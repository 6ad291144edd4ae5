// Var parameters in compiled code: updates in place of every spelling through a var parameter, and
// var arguments naming elements and fields, against the run loop.
#include "script_jit_harness.h"

#include <functional>

using namespace ScriptJitTest;

namespace {

struct TSpelling {
    const char* Text; // of total and n
    std::function<uint64_t(uint64_t, uint64_t)> Step;
};

struct TIntKind {
    const char* Name;
    int Bits;
    bool Signed;
};

// The value a variable of the kind holds after the step applied for n = 1..rounds, twice (the
// second time through the parameter passed on), from 1.
QString Expected(const TSpelling& s, const TIntKind& k, int rounds) {
    const uint64_t mask = k.Bits == 64 ? ~0ULL : (1ULL << k.Bits) - 1;
    uint64_t t = 1;
    for (int pass = 0; pass < 2; ++pass)
        for (int n = 1; n <= rounds; ++n)
            t = s.Step(t, static_cast<uint64_t>(n)) & mask;
    if (k.Signed && k.Bits < 64 && (t >> (k.Bits - 1) & 1))
        t |= ~mask;
    return k.Signed ? QString::number(static_cast<int64_t>(t)) : QString::number(t);
}

// The script's output is the same tier off and on, as expected, with that many routines compiled.
void ExpectRoutinesCompiled(const QString& script, const QString& expected, uint64_t routines) {
    uint64_t compiled = 0;
    const auto [off, on] = BothTiers(script, {}, &compiled, true);
    EXPECT_EQ(on.Output, off.Output);
    EXPECT_EQ(on.Errors, off.Errors);
    EXPECT_EQ((off.Output + off.Errors).trimmed().replace('\n', ' '), expected);
    EXPECT_EQ(compiled, routines);
}

} // namespace

// Each spelling of an update in place, on a var parameter of each integer kind and on one passed on:
// the routine runs compiled and leaves what the run loop leaves.
TEST_F(ScriptJitTier, EveryUpdateSpellingOnAVarParameterRunsCompiled) {
    const TSpelling spellings[] = {
        {"total := total + n", [](uint64_t t, uint64_t n) { return t + n; }},
        {"total := n + total", [](uint64_t t, uint64_t n) { return n + t; }},
        {"total := total - n", [](uint64_t t, uint64_t n) { return t - n; }},
        {"total := total * 3 + n", [](uint64_t t, uint64_t n) { return t * 3 + n; }},
        {"total := total + n * n", [](uint64_t t, uint64_t n) { return t + n * n; }},
        {"total := total + total", [](uint64_t t, uint64_t) { return t + t; }},
        {"Inc(total, n)", [](uint64_t t, uint64_t n) { return t + n; }},
        {"Dec(total, n)", [](uint64_t t, uint64_t n) { return t - n; }},
        {"Inc(total)", [](uint64_t t, uint64_t) { return t + 1; }},
        {"Dec(total, 7)", [](uint64_t t, uint64_t) { return t - 7; }},
    };
    const TIntKind kinds[] = {{"Integer", 32, true},
                              {"Int64", 64, true},
                              {"Byte", 8, false},
                              {"Cardinal", 32, false},
                              {"SmallInt", 16, true}};
    const int rounds = 300;
    for (const TSpelling& s : spellings)
        for (const TIntKind& k : kinds) {
            const QString script = QString(R"(procedure Acc(var total: %1; n: Integer);
begin
  %2;
end;
procedure Outer(var total: %1; n: Integer);
begin
  Acc(total, n);
end;
var i: Integer; t: %1;
begin
  t := 1;
  for i := 1 to %3 do
    Acc(t, i);
  for i := 1 to %3 do
    Outer(t, i);
  Print(IntToStr(t));
end.)")
                                       .arg(k.Name, s.Text)
                                       .arg(rounds);
            SCOPED_TRACE(std::string(s.Text) + " on " + k.Name);
            ExpectRoutinesCompiled(script, Expected(s, k, rounds), 2);
        }
}
