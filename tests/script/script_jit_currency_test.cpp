// Currency in compiled code: sums, differences, comparisons, Integer and Int64 widened, locals and
// var parameters, against the run loop and Free Pascal.
#include "fpc_batch.h"
#include "script_jit_harness.h"

#include <QStandardPaths>

using namespace ScriptJitTest;

namespace {

// A script, what it prints (or the error it ends in) and whether Free Pascal prints the same: it
// rounds products halfway between two ten-thousandths otherwise, and reports errors its own way.
struct TCurrencyCase {
    const char* Script;
    const char* Expected;
    bool Fpc;
};

// Each script's loop runs hot before the value it prints is reached; an error comes once the loop
// runs compiled.
const TCurrencyCase kCurrencyCases[] = {
    // four decimals, negatives, a comparison keeping the sum in range
    {R"(var i: Integer; t, p, q: Currency;
begin
  t := 0; p := 1.2345; q := -0.0007;
  for i := 1 to 1000 do
  begin
    t := t + p;
    t := t - q;
    if t > 500 then
      t := t - 1000.5;
  end;
  Print(CurrToStr(t));
end.)",
     "234.7", true},
    // Integer and Int64 operands widened, each comparison spelt
    {R"(var i, n: Integer; b: Int64; t, u: Currency;
begin
  t := -3.5; u := 0; n := 0; b := 900000000000;
  for i := 1 to 300 do
  begin
    t := i - t;
    u := u + b - i;
    if t = u then n := n + 1;
    if t <> u then n := n + 2;
    if t < 0 then n := n + 4;
    if t <= 1 then n := n + 8;
    if t >= 2 then n := n + 16;
  end;
  Print(CurrToStr(t) + ' ' + CurrToStr(u) + ' ' + IntToStr(n));
end.)",
     "146.5 269999999954850 5364", true},
    // next to the ends of the range, both ways
    {R"(var i: Integer; hi, lo, d: Currency;
begin
  hi := 922337203685477.5807; lo := -922337203685477.5807; d := 0.0001;
  for i := 1 to 500 do
  begin
    hi := hi - d; hi := hi + d;
    lo := lo + d; lo := lo - d;
  end;
  hi := hi - d * 0 - d;
  Print(CurrToStr(hi) + ' ' + CurrToStr(lo) + ' ' + CurrToStr(lo + hi));
end.)",
     "922337203685477.5806 -922337203685477.5807 -0.0001", true},
    // a sum past the top of the range overflows
    {R"(var i: Integer; c: Currency;
begin
  c := 922337203685000;
  for i := 1 to 1000 do
    c := c + 1;
  Print(CurrToStr(c));
end.)",
     "Floating point overflow", false},
    // a difference past the bottom too
    {R"(var i: Integer; c, d: Currency;
begin
  c := -922337203685000; d := 1.5;
  for i := 1 to 1000 do
    c := c - d;
  Print(CurrToStr(c));
end.)",
     "Floating point overflow", false},
    // an Int64 too big for a Currency is an invalid operation
    {R"(var i: Integer; n: Int64; c: Currency;
begin
  n := 922337203685000;
  for i := 1 to 1000 do
    c := n + i;
  Print(CurrToStr(c));
end.)",
     "Invalid floating point operation", false},
    // products rounded to even at the fourth place, negated values
    {R"(var i: Integer; t, u, p, h: Currency;
begin
  t := 0; u := 0; h := 0.5; p := -0.0015;
  for i := 1 to 400 do
  begin
    p := p + 0.0001;
    t := t + p * h;
    u := -u - p * 3;
  end;
  Print(CurrToStr(t) + ' ' + CurrToStr(u) + ' ' + CurrToStr(-p));
end.)",
     "3.71 -0.06 -0.0385", false},
    // products of values next to the ends of the range, rounded from 80 bits
    {R"(var i: Integer; hi, lo, h, t, u, v: Currency;
begin
  hi := 922337203685477.5807; lo := -922337203685477.5807; h := 0.5;
  for i := 1 to 100 do
  begin
    t := hi * h;
    u := lo * 0.3333;
    v := hi * -0.9999;
  end;
  Print(CurrToStr(t) + ' ' + CurrToStr(u) + ' ' + CurrToStr(v));
end.)",
     "461168601842738.7904 -307414989988369.6776 -922244969965109.033", true},
    // products next to 2^63 ten-thousandths squared, exact ties both ways, and negative ones
    {R"(var i: Integer; a, b, h, t, u, v: Currency;
begin
  a := 303700.0499; b := -0.0003; h := 0.5; t := 0; u := 0; v := 0;
  for i := 1 to 200 do
  begin
    t := a * a;
    u := u + b * h + (-b) * h;
    v := v + (b - 0.0002) * h - 0.0003 * 3;
    b := -b;
  end;
  Print(CurrToStr(t) + ' ' + CurrToStr(u) + ' ' + CurrToStr(v));
end.)",
     "92233720309.2625 0 -0.2", false},
    // products of pseudo-random values with four decimals, many past 2^63 ten-thousandths squared
    {R"(var i: Integer; x, y, z, s, f: Currency; k: Int64;
begin
  k := 12345; s := 0; f := 0.0007;
  for i := 1 to 3000 do
  begin
    k := (k * 1103515245 + 12345) mod 2147483648;
    y := k mod 999983;
    y := y * f;
    x := k;
    x := x + y;
    z := x * y;
    s := z - s;
  end;
  Print(CurrToStr(s) + ' ' + CurrToStr(z));
end.)",
     "-26355722144586.3895 401949968045.5624", true},
    // a product past the range overflows
    {R"(var i: Integer; c, k: Currency;
begin
  c := 1; k := 1.5;
  for i := 1 to 1000 do
    c := c * k;
  Print(CurrToStr(c));
end.)",
     "Floating point overflow", false},
    // quotients, Currency made Double and Extended and back, rounded to even
    {R"(var i: Integer; c, s: Currency; d: Double; e: Extended;
begin
  s := 0;
  for i := 1 to 500 do
  begin
    c := i;
    c := c / 3;
    s := s + c;
    d := c;
    e := d * 2;
    c := e;
    s := s - c / 7;
  end;
  Print(CurrToStr(s) + ' ' + FloatToStr(d));
end.)",
     "29821.4286 166.6667", true},
    // a float too big for a Currency is an invalid operation
    {R"(var i: Integer; c: Currency; e: Extended;
begin
  e := 1e12;
  for i := 1 to 1000 do
  begin
    e := e * 1.01;
    c := e;
  end;
  Print(CurrToStr(c));
end.)",
     "Invalid floating point operation", false},
    // elements of each kind of array read and written, a var parameter naming one
    {R"(type
  TPrices = array of Currency;
procedure Work(var o: array of Currency; var dv: TPrices);
var d: array of Currency; s: array[1..10] of Currency; i, k: Integer; t: Currency;
begin
  SetLength(d, 10);
  for i := 0 to 9 do
  begin
    d[i] := i * 1.25 + 0.0001;
    s[i + 1] := -d[i];
    o[i] := d[i] * 2;
    dv[i] := 0;
  end;
  t := 0;
  for k := 1 to 100 do
    for i := 0 to 9 do
    begin
      t := t + d[i] - s[10 - i] + o[(i + k) mod 10];
      dv[i] := dv[i] + d[i] * k;
      if s[i + 1] < -5 then
        s[i + 1] := s[i + 1] + 0.0002;
    end;
  Print(CurrToStr(t) + ' ' + CurrToStr(dv[9]) + ' ' + CurrToStr(s[10]));
end;
var a, v: TPrices;
begin
  SetLength(a, 10); SetLength(v, 10);
  Work(a, v);
end.)",
     "22495.43 56813.005 -11.2301", true},
    // an element out of range once the loop runs compiled
    {R"(var d: array of Currency; i: Integer; t: Currency;
begin
  SetLength(d, 100);
  for i := 0 to 99 do
    d[i] := i;
  t := 0;
  for i := 0 to 200 do
    t := t + d[i div 2 + i mod 3];
  Print(CurrToStr(t));
end.)",
     "Out Of Range", false},
    // an overflow in a call run in place of its own, on a variable and on an element
    {R"(procedure AddTo(var x: Currency; v: Currency);
begin
  x := x + v;
end;
var i: Integer; c: Currency; a: array of Currency;
begin
  SetLength(a, 3); c := 922337203685000; a[1] := c;
  for i := 1 to 1000 do
  begin
    AddTo(a[1], 0.5);
    AddTo(c, 1);
  end;
  Print(CurrToStr(c));
end.)",
     "Floating point overflow", false},
    // a routine's locals and a var parameter accumulated through a call passing Currency values
    {R"(procedure AddTo(var x: Currency; v: Currency);
begin
  x := x + v;
end;
procedure Run;
var i: Integer; total, price: Currency; a: array of Currency; s: array[0..3] of Currency;
begin
  total := 0; price := 0.0125; SetLength(a, 4);
  for i := 1 to 2000 do
  begin
    AddTo(total, price);
    AddTo(a[i mod 4], -price);
    AddTo(s[i mod 4], total);
    price := price + 0.0125;
    if price >= 10 then
      price := price - 9.99;
  end;
  Print(CurrToStr(total) + ' ' + CurrToStr(a[1]) + ' ' + CurrToStr(s[3]));
end;
begin
  Run;
end.)",
     "9008.52 -2247.75 2170051.75", true},
};

} // namespace

// Each case the same tier off and on, its loops compiled.
TEST_F(ScriptJitTier, CurrencyRunsCompiledAsInTheRunLoop) {
    for (const TCurrencyCase& c : kCurrencyCases)
        ExpectSameRun(c.Script, c.Expected);
}

// A routine of Currency locals and var parameters is compiled whole, and its small callee runs in
// place of its calls.
TEST_F(ScriptJitTier, CurrencyRoutinesRunCompiled) {
    const uint64_t inlined = ScriptJit::CallsInlined();
    ExpectSameRun(kCurrencyCases[16].Script, kCurrencyCases[16].Expected, {}, true);
    EXPECT_GT(ScriptJit::CallsInlined(), inlined);
}

// The cases built by Free Pascal print what the engine prints.
TEST(ScriptFpc, CurrencyMatchesFreePascal) {
    if (qEnvironmentVariableIsEmpty("QZ_SCRIPT_FPC"))
        GTEST_SKIP() << "differential run only under the script-fpc label";
    const QString fpc = QStandardPaths::findExecutable("fpc");
    ASSERT_FALSE(fpc.isEmpty()) << "fpc is not installed (Debian package fp-compiler)";
    TFpcBatch batch(fpc, {"-v0", "-O1"});
    std::vector<const TCurrencyCase*> cases;
    for (const TCurrencyCase& c : kCurrencyCases)
        if (c.Fpc) {
            cases.push_back(&c);
            batch.Add({"{$mode delphiunicode}{$B+}{$H+}", "SysUtils, Math, prelude", c.Script});
        }
    const std::vector<TFpcResult> native = batch.Run();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i]->Script);
        ASSERT_TRUE(native[i].Built) << native[i].BuildMessages.toStdString();
        EXPECT_EQ(RunScript(cases[i]->Script).Output, native[i].Output);
    }
}
