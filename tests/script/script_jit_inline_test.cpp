// Calls of small routines compiled in place of the call in compiled loops and routines, against the
// run loop.
#include "script_jit_harness.h"

using namespace ScriptJitTest;

// Small routines that only compute from their parameters run in place of their calls: results,
// faults (raised inside the callee, at its position), step budgets and records passed by reference
// must be those of the run loop, and the calls must really have been compiled in place.
namespace {

const char* const kVec3 = R"(type
  TVec3 = record
    X, Y, Z: Double;
  end;
function Dot(const a, b: TVec3): Double;
begin
  Result := a.X * b.X + a.Y * b.Y + a.Z * b.Z;
end;
)";

void ExpectInlined(const QString& script, const char* expected, const TScriptBudget& budget = {}) {
    const uint64_t before = ScriptJit::CallsInlined();
    ExpectSameRun(kVec3 + script, expected, budget);
    EXPECT_GT(ScriptJit::CallsInlined(), before) << "nothing inlined: " << script.toStdString();
}

} // namespace

TEST_F(ScriptJitTier, SmallRoutinesInlinedMatchTheRunLoop) {
    // one record as both parameters, results taken as Double and as Extended, Double and Integer
    // value parameters, a callee whose result is a field as it is, one whose Result stays unset
    ExpectInlined(R"(function Weighted(const a: TVec3; k: Double; n: Integer): Double;
begin
  Result := a.X * k + a.Y / k - n * a.Z;
end;
function First(const a: TVec3): Double;
begin
  Result := a.X;
end;
function Unset(const a: TVec3): Double;
begin
  if a.X > 1e9 then Result := 1;
end;
procedure Scale(var v: TVec3; k: Double);
begin
  v.X := v.X * k;
  v.Y := v.Y * k;
  v.Z := v.Z * k;
end;
var a, b: TVec3; i, m: Integer; s, f, k: Double; e: Extended;
begin
  k := 1.5;
  a.X := 1; a.Y := 2; a.Z := 3;
  b.X := 0.5; b.Y := 0.25; b.Z := 0.125;
  s := 0; e := 0; f := 0;
  for i := 1 to 2000 do
  begin
    s := s + Dot(a, b) + Dot(b, b) + Dot(a, a);
    m := i mod 7;
    e := e + Weighted(b, k, m);
    e := e + First(b);
    f := f + First(a) + Unset(a);
    Scale(b, 0.999);
    if i mod 100 = 0 then
    begin
      b.X := 0.5; b.Y := 0.25; b.Z := 0.125;
    end;
  end;
  Print(FloatToStr(s) + ' ' + FloatToStr(e) + ' ' + FloatToStr(f));
end.)",
                  "31213.5721607493 1983.48562405952 2000");
    // inlined into a compiled routine: its var and const record parameters and array elements passed
    // on by reference, the record written between the calls
    ExpectInlined(R"(function Energy(var v: TVec3; const w: TVec3): Double;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 3 do
  begin
    Result := Result + Dot(v, w) + Dot(w, v);
    v.X := v.X + 1;
  end;
end;
var ps: array of TVec3; i, r: Integer; s: Double;
begin
  SetLength(ps, 50);
  for i := 0 to High(ps) do
  begin
    ps[i].X := i; ps[i].Y := i / 2; ps[i].Z := 1;
  end;
  s := 0;
  for r := 1 to 40 do
    for i := 1 to High(ps) do
      s := s + Energy(ps[i], ps[i - 1]) + Dot(ps[i], ps[i]) + Energy(ps[0], ps[0]);
  Print(FloatToStr(s) + ' ' + FloatToStr(ps[7].X) + ' ' + FloatToStr(ps[0].X));
end.)",
                  "135673227230 127 5880");
}

TEST_F(ScriptJitTier, FaultsInsideInlinedRoutinesMatchTheRunLoop) {
    // overflow and division by zero inside the callee, caught in the loop and uncaught
    ExpectInlined(R"(function Ratio(const a, b: TVec3): Double;
begin
  Result := a.X / b.X + a.Y;
end;
var a, b: TVec3; i, n: Integer; s: Double;
begin
  a.X := 1; a.Y := 2; a.Z := 3;
  b := a;
  s := 0; n := 0;
  for i := 1 to 3000 do
    try
      if i mod 500 = 0 then a.Y := 1e300 else a.Y := 2;
      if i mod 700 = 0 then b.X := 0 else b.X := 1;
      s := s + Dot(a, a) + Ratio(a, b);
    except
      on E: Exception do
      begin
        n := n + 1;
        if n < 3 then Print(E.ClassName + ': ' + E.Message);
      end;
    end;
  Print(FloatToStr(s) + ' ' + IntToStr(n));
  for i := 1 to 3000 do
  begin
    if i = 2500 then
    begin
      a.Z := 1e300; b.Z := 1e300;
    end;
    s := s + Dot(a, b);
  end;
  Print('not reached');
end.)",
                  "EOverflow: Floating point overflow EZeroDivide: Floating point division by zero 50830 10 "
                  "Floating point overflow");
    // a step budget ending at an inlined call
    ExpectInlined(R"(var a: TVec3; n: Integer; s: Double;
begin
  a.X := 1; a.Y := 2; a.Z := 3;
  s := 0; n := 0;
  try
    while True do
    begin
      s := s + Dot(a, a);
      n := n + 1;
    end;
  finally
    Print(IntToStr(n) + ' ' + FloatToStr(s));
  end;
end.)",
                  "2500 35000 Script step limit of 5000 steps exceeded", {0, 5000});
}

// Routines that write fields of their var record parameters run in place too: the writes must reach
// the caller's record wherever it lives, show through a const parameter naming the same record, and
// be undone when the callee's code leaves early, so that the run loop, running the call again,
// writes each field once.
TEST_F(ScriptJitTier, RoutinesWritingVarRecordsInlinedMatchTheRunLoop) {
    const QString scale = R"(procedure Scale(var v: TVec3; k: Double);
begin
  v.X := v.X * k;
  v.Y := v.Y * k;
  v.Z := v.Z * k;
end;
)";
    // a global, a var parameter passed on, an array element and a field of another record through
    // it, a constant and a variable factor, the record read through a const parameter after the write
    ExpectInlined(scale + R"(type
  TBody = record
    Pos: TVec3;
    N: Integer;
  end;
procedure AddTo(var v: TVec3; const w: TVec3);
begin
  v.X := v.X + w.X;
  v.Y := v.Y + w.X;
  v.X := v.X * 0.25 + w.Y;
end;
procedure Grow(var v: TVec3; k: Double);
begin
  Scale(v, k);
  AddTo(v, v);
end;
var a, b: TVec3; ps: array of TVec3; w: TBody; i: Integer; s, k: Double;
begin
  a.X := 1; a.Y := 2; a.Z := 3;
  b := a; w.Pos := a;
  SetLength(ps, 4);
  s := 0; k := 1.001;
  for i := 1 to 2000 do
  begin
    s := s + Dot(a, b);
    Scale(b, 0.999);
    AddTo(a, b);
    Grow(b, k);
    if i mod 10 = 0 then
    begin
      a.X := 1; a.Y := 2; b.X := 0.5; b.Y := 0.25;
    end;
  end;
  for i := 1 to 2000 do
  begin
    Grow(ps[i mod 4], k);
    Grow(w.Pos, 0.5);
    if i mod 10 = 3 then
    begin
      ps[i mod 4].X := i; w.Pos.X := 1; w.Pos.Y := 2;
    end;
  end;
  Print(FloatToStr(s) + ' ' + FloatToStr(b.Z) + ' ' + FloatToStr(ps[3].X) + ' ' + FloatToStr(w.Pos.Y));
end.)",
                  "92063424814.3588 2.99400599300735 4.54595914972877E205 42.838623046875");
    // overflow after a field is written, caught (in a routine, whose loop is the run loop's) and
    // uncaught; an Integer field written before it; a record shared with a copy (the copy keeps
    // its fields)
    ExpectInlined(scale + R"(type
  TTagged = record
    N: Integer;
    X: Double;
  end;
procedure Put(var r: TTagged; n: Integer; k: Double);
begin
  r.N := n;
  r.X := r.X * k;
end;
procedure Apply(var v: TVec3; var r: TTagged; n: Integer);
begin
  Scale(v, 1e10);
  Put(r, n, 2);
end;
var a, b, c: TVec3; t: TTagged; i, n, sn: Integer; sx: Double;
begin
  n := 0; sn := 0; sx := 0; t.X := 1;
  for i := 1 to 3000 do
  begin
    a.X := 1; a.Y := 1; a.Z := 1;
    if i mod 1000 = 0 then a.Y := 1e300;
    if i mod 1500 = 0 then t.X := 1e308;
    try
      Apply(a, t, i);
    except
      n := n + 1;
      sx := sx + a.X;
      sn := sn + t.N;
    end;
    t.X := 1;
    b := a;
    c := b;
    Scale(b, 2);
    sx := sx + c.X - a.X;
  end;
  Print(IntToStr(n) + ' ' + IntToStr(sn) + ' ' + FloatToStr(sx) + ' ' + FloatToStr(b.X) + ' ' + FloatToStr(c.X));
  for i := 1 to 3000 do
  begin
    if i = 2500 then a.Z := 1.7e308;
    Scale(a, 1.001);
  end;
  Print('not reached');
end.)",
                  "4 7497 40000000000 20000000000 10000000000 Floating point overflow");
}

// A loop whose every call runs in place checks the depth and the value stack's room once on entry:
// entered at the depth where the run loop looks at the memory held (every 256 levels), it leaves
// that round to the run loop and goes on.
TEST_F(ScriptJitTier, LoopsOfInlinedCallsDeepInRecursionMatchTheRunLoop) {
    ExpectInlined(R"(procedure Sum(n: Integer);
var i: Integer; s: Double; a: TVec3;
begin
  a.X := n; a.Y := 1; a.Z := 0.5; s := 0;
  for i := 1 to 300 do
    s := s + Dot(a, a);
  if n mod 100 = 0 then Print(FloatToStr(s));
end;
procedure Deep(n: Integer);
begin
  Sum(n);
  if n > 0 then Deep(n - 1);
end;
begin
  Deep(600);
end.)",
                  "108000375 75000375 48000375 27000375 12000375 3000375 375");
}

// A routine that only exchanges its two var records through a local runs as the exchange of their
// bytes: on elements of each array kind, on variables, on one element twice and on a record a copy
// shares; an element out of range in either position fails as in the run loop, at the call.
TEST_F(ScriptJitTier, RecordExchangesInPlaceMatchTheRunLoop) {
    const QString swap = R"(type
  TTagged = record
    N: Integer;
    X: Double;
    B: Byte;
  end;
procedure Swap(var x, y: TTagged);
var t: TTagged;
begin
  t := x;
  x := y;
  y := t;
end;
procedure SortOpen(var a: array of TTagged);
var i, j: Integer;
begin
  for i := 0 to High(a) - 1 do
    for j := i + 1 to High(a) do
      if a[j].N < a[i].N then
        Swap(a[i], a[j]);
end;
var d: array of TTagged; s: array[0..9] of TTagged; p, q, c: TTagged; i, j, n: Integer; sum: Double;
begin
  SetLength(d, 40);
  for i := 0 to 39 do
  begin
    d[i].N := (i * 17) mod 41; d[i].X := i / 4; d[i].B := i;
  end;
)";
    ExpectInlined(swap + R"(
  SortOpen(d);
  for i := 0 to 9 do
    s[i] := d[39 - i];
  for i := 0 to 8 do
    for j := i + 1 to 9 do
      if s[j].N < s[i].N then
        Swap(s[i], s[j]);
  p.N := 1; p.X := 1.5; p.B := 7; q.N := 2; q.X := 2.5; q.B := 9;
  c := p;
  for i := 1 to 5 do
  begin
    Swap(p, q);
    Swap(d[i], d[i]);
  end;
  n := 0;
  for i := 35 to 45 do
    try
      if i mod 2 = 0 then Swap(d[i], d[i - 1]) else Swap(d[i - 1], d[i]);
    except
      on E: Exception do
      begin
        n := n + 1;
        if n < 3 then Print(E.Message);
      end;
    end;
  sum := 0;
  for i := 0 to 39 do
    sum := sum + d[i].X * d[i].N + d[i].B;
  Print(FloatToStr(sum) + ' ' + IntToStr(d[0].N) + ' ' + IntToStr(d[39].N) + ' ' + IntToStr(s[0].B) + ' ' +
    IntToStr(p.N) + ' ' + IntToStr(q.B) + ' ' + FloatToStr(c.X) + ' ' + IntToStr(n));
  for i := 30 to 45 do
    Swap(d[i - 1], d[i]);
end.)",
                  "Out Of Range Out Of Range 4711.75 0 35 38 2 7 1.5 6 Out Of Range");
    // a step budget ending at an exchange
    ExpectInlined(swap + R"(
  n := 0;
  try
    while True do
    begin
      Swap(d[n mod 40], d[(n * 7) mod 40]);
      n := n + 1;
    end;
  finally
    Print(IntToStr(n) + ' ' + IntToStr(d[0].N) + ' ' + IntToStr(d[1].B));
  end;
end.)",
                  "2480 0 1 Script step limit of 5000 steps exceeded", {0, 5000});
}
