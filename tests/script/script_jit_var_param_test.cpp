// Var parameters in compiled code: updates in place of every spelling through a var parameter, and
// var arguments naming elements and fields, against the run loop.
#include "fpc_batch.h"
#include "script_jit_harness.h"

#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <vector>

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

// The script's output is the same tier off and on, as expected, with that many routines in machine
// code: compiled, or run in place of their calls.
void ExpectRoutinesCompiled(const QString& script, const QString& expected, uint64_t routines) {
    uint64_t compiled = 0;
    const uint64_t inlined = ScriptJit::CallsInlined();
    const auto [off, on] = BothTiers(script, {}, &compiled, true);
    EXPECT_EQ(on.Output, off.Output);
    EXPECT_EQ(on.Errors, off.Errors);
    EXPECT_EQ((off.Output + off.Errors).trimmed().replace('\n', ' '), expected);
    EXPECT_GE(compiled + (ScriptJit::CallsInlined() - inlined), routines);
    EXPECT_GT(compiled, 0u);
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

namespace {

// The ways a var argument names an element of 50 the script fills (A(k), k from 0 to 49): through
// one kind of container each, %1 the index.
struct TArgWay {
    const char* Name;
    const char* Element;
    const char* Fill; // makes the container hold 50 elements
};
const TArgWay kElementWays[] = {
    {"dynamic array", "d[%1]", "SetLength(d, 50);"},
    {"static array", "s[(%1) + 1]", ""},
    {"open array", "o[%1]", ""},
    {"field of a dynamic element", "b[%1].F", "SetLength(b, 50);"},
    {"field of a static element", "sb[%1].F", ""},
    {"dynamic array a var parameter names", "dv[%1]", "SetLength(dv, 50);"},
    {"nested element", "m[(%1) div 10][(%1) mod 10]", "SetLength(m, 5, 10);"},
};

// Sorts the values ((k * 37) mod 101) div, of type t, by exchanges through Swap's var parameters
// on the elements spelt by way (records whole, by their Key, when t is TPair), then adds 3 * k to
// each through AddTo's, and prints the first and the last.
QString SortScript(const TArgWay& way, const QString& t, const char* div) {
    const bool record = t == "TPair";
    const auto at = [&](const char* k) { return QString(way.Element).arg(k) + (record ? ".Key" : ""); };
    const auto ref = [&](const char* k) { return QString(way.Element).arg(k); };
    QString s = QString(R"(type
  TPair = record Key: Integer; Val: Double; end;
  TBox = record F, G: %1; end;
  TArr = array of %1;
procedure Swap(var x, y: %1);
var t: %1;
begin
  t := x; x := y; y := t;
end;
procedure AddTo(var x: %1; v: Integer);
begin
  x := x + v;
end;
procedure Work(var o: array of %1; var dv: TArr);
var d: array of %1; s: array[1..50] of %1; b: array of TBox; sb: array[0..49] of TBox;
  m: array of array of %1; i, j: Integer;
begin
  %2
)")
                    .arg(t, way.Fill);
    if (record) // AddTo is for numbers
        s.replace("  x := x + v;\n", "  x.Key := x.Key + v;\n");
    s += QString(R"(  for i := 0 to 49 do
    %1 := ((i * 37) mod 101) %2;
  for i := 0 to 48 do
    for j := 0 to 48 - i do
      if %3 > %4 then
        Swap(%5, %6);
  for j := 1 to 3 do
    for i := 0 to 49 do
      AddTo(%7, i);
  Print(FloatToStr(%8) + ' ' + FloatToStr(%9));
end;
var a, v: TArr;
begin
  SetLength(a, 50);
  Work(a, v);
end.)")
             .arg(at("i"), div, at("j"), at("j + 1"), ref("j"), ref("j + 1"), record ? ref("i") : at("i"),
                  at("0"), at("49"));
    return s;
}

// What SortScript prints.
QString Sorted(double div) {
    std::vector<int> v;
    for (int k = 0; k < 50; ++k)
        v.push_back(k * 37 % 101);
    std::sort(v.begin(), v.end());
    return QString::number(v.front() / div) + ' ' + QString::number(v.back() / div + 3 * 49);
}

// The script runs the same tier off and on, as expected, its loops and routines compiled.
void ExpectCompiledRun(const QString& script, const QString& expected, uint64_t routines) {
    const uint64_t loops = ScriptJit::LoopsCompiled();
    ExpectRoutinesCompiled(script, expected, routines);
    EXPECT_GT(ScriptJit::LoopsCompiled(), loops);
}

} // namespace

// Swap and AddTo on elements of each kind of array, on fields of elements and on nested elements,
// for each kind of var parameter: the calls run compiled (the loops around them too) and leave what
// the run loop leaves.
TEST_F(ScriptJitTier, VarArgumentsNamingElementsRunCompiled) {
    const struct {
        const char* Type;
        const char* Div;
        double By;
    } kinds[] = {
        {"Integer", "", 1}, {"Int64", "", 1}, {"Double", "/ 4", 4}, {"Currency", "/ 4", 4}, {"TPair", "", 1}};
    for (const auto& k : kinds)
        for (const TArgWay& way : kElementWays) {
            SCOPED_TRACE(std::string(k.Type) + " through " + way.Name);
            ExpectCompiledRun(SortScript(way, k.Type, k.Div), Sorted(k.By), 2);
        }
}

// An element out of range in each position of Swap and of AddTo, for each kind of container, once the
// calls run compiled: the same error at the same place as the run loop's.
TEST_F(ScriptJitTier, VarArgumentOutOfRangeFailsAsInTheRunLoop) {
    const char* const calls[] = {"Swap(%1, %2)", "Swap(%2, %1)", "AddTo(%1, 1)"};
    for (const TArgWay& way : kElementWays)
        for (const char* call : calls) {
            QString script = SortScript(way, "Integer", "");
            // the loop runs compiled before its index goes past the end
            const QString bad = QString(call)
                                    .replace("%1", QString(way.Element).arg("i div 6"))
                                    .replace("%2", QString(way.Element).arg("0"));
            script.replace("  Print(", QString("  for i := 0 to 400 do\n    %1;\n  Print(").arg(bad));
            SCOPED_TRACE(script.toStdString());
            uint64_t compiled = 0;
            const uint64_t loops = ScriptJit::LoopsCompiled(), inlined = ScriptJit::CallsInlined();
            const auto [off, on] = BothTiers(script, {}, &compiled, true);
            compiled += ScriptJit::CallsInlined() - inlined;
            EXPECT_EQ(off.Errors, "Out Of Range");
            EXPECT_EQ(on.Errors, off.Errors);
            EXPECT_EQ(on.ErrorRow, off.ErrorRow);
            EXPECT_EQ(on.ErrorCol, off.ErrorCol);
            EXPECT_EQ(on.Output, off.Output);
            EXPECT_GE(compiled, 2u);
            EXPECT_GT(ScriptJit::LoopsCompiled(), loops);
        }
}

namespace {

// Swap and AddTo on variables, on fields of a record variable and through Outer's var parameters
// passed on, for var parameters of type t.
QString VariablesScript(const char* t) {
    return QString(R"(type
  TBox = record F, G: %1; end;
procedure Swap(var x, y: %1);
var t: %1;
begin
  t := x; x := y; y := t;
end;
procedure AddTo(var x: %1; v: %1);
begin
  x := x + v;
end;
procedure AddHalf(var x: Double; v: Double);
begin
  x := x + v;
end;
procedure Outer(var x, y: %1; v: Integer);
begin
  Swap(x, y);
  AddTo(x, v);
end;
procedure Work;
var x, y: %1; r: TBox; i: Integer; t: Double;
begin
  x := 1; y := 2; r.F := 3; r.G := 4; t := 0;
  for i := 1 to 200 do
  begin
    Swap(x, y);
    AddTo(x, i * 2 - 1);
    Swap(r.F, r.G);
    AddTo(r.G, i mod 7);
    Outer(x, r.F, i div 3);
  end;
  for i := 1 to 400 do
    AddHalf(t, i / 4);
  Print(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(r.F) + ' ' + FloatToStr(r.G) + ' ' +
    FloatToStr(t));
end;
begin
  Work;
end.)")
        .arg(t);
}

} // namespace

// Swap and AddTo on variables, on fields of a record variable and on var parameters passed on, with
// value arguments that are expressions, for each kind of var parameter: compiled, as the run loop.
TEST_F(ScriptJitTier, VarArgumentsNamingVariablesAndFieldsRunCompiled) {
    int64_t x = 1, y = 2, f = 3, g = 4;
    for (int64_t i = 1; i <= 200; ++i) {
        std::swap(x, y);
        x += 2 * i - 1;
        std::swap(f, g);
        g += i % 7;
        std::swap(x, f);
        x += i / 3;
    }
    const QString expected = QString("%1 %2 %3 %4 20050").arg(x).arg(y).arg(f).arg(g);
    for (const char* t : {"Integer", "Int64", "Double", "Currency"}) {
        SCOPED_TRACE(t);
        const QString script = VariablesScript(t);
        const uint64_t loops = ScriptJit::LoopsCompiled();
        ExpectRoutinesCompiled(script, expected, 4);
        EXPECT_GE(ScriptJit::LoopsCompiled(), loops + 2);
    }
}

// The same scripts built by Free Pascal print what the engine prints.
TEST(ScriptFpc, VarArgumentsMatchFreePascal) {
    if (qEnvironmentVariableIsEmpty("QZ_SCRIPT_FPC"))
        GTEST_SKIP() << "differential run only under the script-fpc label";
    const QString fpc = QStandardPaths::findExecutable("fpc");
    ASSERT_FALSE(fpc.isEmpty()) << "fpc is not installed (Debian package fp-compiler)";
    TFpcBatch batch(fpc, {"-v0", "-O1"});
    QStringList scripts;
    for (const char* t : {"Integer", "Int64", "Double", "Currency", "TPair"})
        for (const TArgWay& way : kElementWays)
            scripts << SortScript(way, t, QString(t) == "Double" || QString(t) == "Currency" ? "/ 4" : "");
    for (const char* t : {"Integer", "Int64", "Double", "Currency"})
        scripts << VariablesScript(t);
    for (const QString& s : scripts)
        batch.Add({"{$mode delphiunicode}{$B+}{$H+}", "SysUtils, Math, prelude", s});
    const std::vector<TFpcResult> native = batch.Run();
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(scripts[i].toStdString());
        ASSERT_TRUE(native[static_cast<size_t>(i)].Built)
            << native[static_cast<size_t>(i)].BuildMessages.toStdString();
        EXPECT_EQ(RunScript(scripts[i]).Output, native[static_cast<size_t>(i)].Output);
    }
}

// One temporary holding the references into two arrays in turn, one of them shared with another
// variable and one let go of by its variable while the temporary still keeps it: compiled code lets
// go of the other array's reference or leaves it to the run loop when that would free it.
TEST_F(ScriptJitTier, ElementReferencesIntoTwoArraysInTurnMatchTheRunLoop) {
    const QString script = R"(procedure SwapI(var x, y: Integer);
var t: Integer;
begin
  t := x; x := y; y := t;
end;
procedure Work;
var a, b, c: array of Integer; i, r, s: Integer;
begin
  SetLength(a, 10); SetLength(c, 10);
  for i := 0 to 9 do
  begin
    a[i] := i; c[i] := 100 + i;
  end;
  b := a;
  for r := 1 to 4 do
  begin
    for i := 0 to 249 do
    begin
      SwapI(a[i mod 10], a[(i * 3 + 1) mod 10]);
      SwapI(c[(i * 7) mod 10], c[i mod 10]);
    end;
    c := nil;
    SetLength(c, 10);
    c[r] := r;
  end;
  s := 0;
  for i := 0 to 9 do
    s := s * 7 + a[i] + b[i] + c[i];
  Print(IntToStr(s));
end;
begin
  Work;
end.)";
    uint64_t compiled = 0;
    const uint64_t loops = ScriptJit::LoopsCompiled();
    const auto [off, on] = BothTiers(script, {}, &compiled, true);
    EXPECT_EQ(off.Errors, "");
    EXPECT_FALSE(off.Output.isEmpty());
    EXPECT_EQ(on.Output, off.Output);
    EXPECT_EQ(compiled, 1u);
    EXPECT_GT(ScriptJit::LoopsCompiled(), loops);
}

// A function of const records with a Boolean result, called from a sort's loop, runs in place of
// its call.
TEST_F(ScriptJitTier, ComparisonOfRecordsRunsInPlace) {
    const uint64_t inlined = ScriptJit::CallsInlined();
    ExpectSameRun(R"(type
  TPair = record Key: Integer; Val: Double; end;
function Less(const x, y: TPair): Boolean;
begin
  Result := (x.Key < y.Key) or ((x.Key = y.Key) and (x.Val < y.Val));
end;
var a: array of TPair; t: TPair; i, j: Integer;
begin
  SetLength(a, 100);
  for i := 0 to 99 do
  begin
    a[i].Key := (i * 37) mod 101 div 2;
    a[i].Val := -i;
  end;
  for i := 0 to 98 do
    for j := i + 1 to 99 do
      if Less(a[j], a[i]) then
      begin
        t := a[i]; a[i] := a[j]; a[j] := t;
      end;
  Print(IntToStr(a[0].Key) + ' ' + FloatToStr(a[0].Val) + ' ' + IntToStr(a[99].Key) + ' ' +
    FloatToStr(a[99].Val));
end.)",
                  "0 -71 50 -30");
    EXPECT_GT(ScriptJit::CallsInlined(), inlined);
}

// Whole records exchanged through var parameters naming variables, inline record fields and a var
// parameter passed on: compiled, as the run loop.
TEST_F(ScriptJitTier, RecordsExchangedThroughVarParametersMatchTheRunLoop) {
    const QString script = R"(type
  TPair = record Key: Integer; Val: Double; end;
  TTwo = record A, B: TPair; end;
procedure Swap(var x, y: TPair);
var t: TPair;
begin
  t := x; x := y; y := t;
end;
procedure Outer(var x, y: TPair);
begin
  Swap(x, y);
end;
procedure Work;
var p, q: TPair; r: TTwo; i: Integer;
begin
  p.Key := 1; p.Val := 0.5; q.Key := 2; q.Val := 1.5; r.A.Key := 3; r.B.Key := 4;
  for i := 1 to 300 do
  begin
    Swap(p, q);
    p.Key := p.Key + i;
    Swap(r.A, r.B);
    Outer(r.A, p);
    r.B.Val := r.B.Val + p.Val;
  end;
  Print(IntToStr(p.Key) + ' ' + IntToStr(q.Key) + ' ' + IntToStr(r.A.Key) + ' ' + IntToStr(r.B.Key) + ' ' +
    FloatToStr(p.Val + q.Val + r.A.Val + r.B.Val));
end;
begin
  Work;
end.)";
    uint64_t compiled = 0;
    const uint64_t loops = ScriptJit::LoopsCompiled();
    const auto [off, on] = BothTiers(script, {}, &compiled, true);
    EXPECT_EQ(off.Errors, "");
    EXPECT_FALSE(off.Output.isEmpty());
    EXPECT_EQ(on.Output, off.Output);
    EXPECT_EQ(compiled, 2u);
    EXPECT_GT(ScriptJit::LoopsCompiled(), loops);
}

// Sums through var Double parameters run in place of their calls until one is no finite number: the
// run loop then runs that call and fails as it does without machine code.
TEST_F(ScriptJitTier, SumsThroughVarDoublesFailAsInTheRunLoop) {
    const QString script = R"(procedure AddTo(var x: Double; v: Double);
begin
  x := x + v;
end;
var d: array of Double; s: array[0..3] of Double; t: Double; i: Integer;
begin
  SetLength(d, 4);
  t := 0;
  for i := 0 to 4000 do
  begin
    AddTo(s[i mod 4], 1.5);
    AddTo(t, i / 4);
    AddTo(d[i mod 4], 4e305);
  end;
  Print(FloatToStr(s[0]) + ' ' + FloatToStr(t));
end.)";
    const uint64_t loops = ScriptJit::LoopsCompiled(), inlined = ScriptJit::CallsInlined();
    const auto [off, on] = BothTiers(script);
    EXPECT_FALSE(off.Errors.isEmpty());
    EXPECT_EQ(on.Errors, off.Errors);
    EXPECT_EQ(on.ErrorRow, off.ErrorRow);
    EXPECT_EQ(on.ErrorCol, off.ErrorCol);
    EXPECT_EQ(on.Output, off.Output);
    EXPECT_GT(ScriptJit::LoopsCompiled(), loops);
    EXPECT_GT(ScriptJit::CallsInlined(), inlined);
}
