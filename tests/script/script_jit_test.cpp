#include "script_jit_harness.h"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

// Loops run as machine code against the same programs run by the run loop alone: output, error text
// and error position must not differ, and the loops must really have been compiled.
using namespace ScriptJitTest;

namespace {

TEST_F(ScriptJitTier, IntegerLoopsWrapAndDivideAsTheRunLoopDoes) {
    ExpectSameRuns({
        {R"(var i, x: Integer; y: Int64; b: Byte; w: Word; c: Cardinal; s: ShortInt;
begin
  x := 1; y := 1; b := 0; w := 0; c := 0; s := 0;
  for i := 1 to 1000 do
  begin
    x := x * 31 + i; y := y * 1000003 - i; b := b + i; w := w * 7 + i; c := c - i; s := s + 3;
  end;
  Print(IntToStr(x) + ' ' + IntToStr(y) + ' ' + IntToStr(b) + ' ' + IntToStr(w) + ' ' + IntToStr(c) + ' ' + IntToStr(s));
end.)",
         "-166839435 -4556275097481693763 20 10772 4294466796 -72"},
        {R"(var i, x, d: Integer;
begin
  x := 0;
  for i := 1 to 1000 do
  begin
    d := i - 500;
    if d <> 0 then
      x := x + (i * 7) div 3 + i mod 5 - d div 7 + d mod 7 + 1000 div d + 1000 mod d;
  end;
  Print(IntToStr(x));
end.)",
         "1272606"},
        {R"(var i, n, k: Integer; flag: Boolean;
begin
  n := 0; i := 0; k := 0;
  while i < 1000 do
    i := i + 3;
  repeat
    k := k + 1;
    flag := (k mod 7 = 0) and not (k mod 5 = 0);
    if flag then n := n + 1;
    if k > 900 then continue;
    if (k > 500) and (k mod 2 = 0) then n := n - 1;
  until k >= 1000;
  for i := 300 downto 1 do
  begin
    if i = 17 then break;
    n := n + i;
  end;
  Print(IntToStr(i) + ' ' + IntToStr(k) + ' ' + IntToStr(n));
end.)",
         "17 1000 44911"},
        // division by constants: every sign, powers of two, divisors past 32
        // bits, dividends at both ends of Int64
        {R"(var i: Integer; y, s, t: Int64;
begin
  s := 0; t := 0; y := 9223372036854775807;
  for i := 1 to 3000 do
  begin
    s := s * 31 + y div 3 + y div 7 + y div 10 + y div 16 + y div 1000 + y div -1000 + y div -3
      + y div 641 + y div 1000000007 + y div 4294967296 + y div -1099511627776
      + y div 9223372036854775807 + y div -9223372036854775807 + y div 6148914691236517205;
    t := t * 37 + y mod 3 + y mod 7 + y mod 10 + y mod 16 + y mod 1000 + y mod -1000 + y mod -3
      + y mod 641 + y mod 1000000007 + y mod 4294967296 + y mod -1099511627776
      + y mod 9223372036854775807 + y mod -9223372036854775807 + y mod 6148914691236517205;
    if i = 1 then y := -y - 1
    else if i mod 3 = 0 then y := -(y div 2)
    else y := y * 1000003 - i;
  end;
  Print(IntToStr(s) + ' ' + IntToStr(t));
end.)",
         "-3206809345032552435 -714094662202865895"},
        // a routine's loop reading a global beside its own variables
        {R"(var g, h: Integer;
procedure Sum(n: Integer);
var i, t: Integer;
begin
  t := 0;
  for i := 1 to n do
    t := t + (g + i) mod 7;
  h := t;
end;
begin
  g := 3;
  Sum(500);
  Print(IntToStr(g) + ' ' + IntToStr(h));
end.)",
         "3 1506"},
    });
}

TEST_F(ScriptJitTier, DoubleArraysRecordsAndStringsMatch) {
    ExpectSameRuns({
        {R"(var i, n: Integer; f, g, x: Double; e: Extended;
begin
  f := 0; g := 1; e := 0;
  for i := 1 to 1000 do
  begin
    f := f + i / 3.0;
    g := g * 1.0001 - f / (i + 1);
    e := e + i * 0.1;
  end;
  n := 0; x := 0;
  while x < 100.0 do
  begin
    x := x + 0.25;
    if x = 50.0 then n := n + 1000;
    if x <> 25.0 then n := n + 1;
    if (x >= 75.0) and (x <= 80.0) then n := n + 7;
    if x > 99.5 then n := n + 3;
  end;
  Print(FloatToStr(f) + ' ' + FloatToStr(g) + ' ' + FloatToStr(e) + ' ' + IntToStr(n));
end.)",
         "166833.333333333 -86264.0472094911 50050 1552"},
        {R"(type TItem = record Code: Integer; Price: Double; end;
var a: array of Integer; b: array of Boolean; d: array of Double; m: array of array of Double;
    items: array of TItem; i, j, n: Integer; s: Double;
begin
  SetLength(a, 300); SetLength(b, 300); SetLength(d, 300); SetLength(items, 300); SetLength(m, 20, 20);
  for i := 0 to High(a) do
  begin
    a[i] := i * i; b[i] := i mod 3 = 0; d[i] := i / 4;
    items[i].Code := i; items[i].Price := i * 1.5;
  end;
  for i := 0 to 19 do
    for j := 0 to 19 do
      m[i][j] := i - j;
  n := 0; s := 0;
  for i := 0 to High(a) do
  begin
    if b[i] then n := n + a[i];
    s := s + d[i] + items[i].Price * items[i].Code + m[i mod 20][(i * 3) mod 20];
  end;
  Print(IntToStr(n) + ' ' + FloatToStr(s) + ' ' + IntToStr(Length(a)));
end.)",
         "2955150 13443787.5 300"},
        // fields of a record variable, one shared by a copy, and of a record passed by reference
        {R"(type TPt = record X, Y: Integer; W: Double; end;
procedure Shift(var p: TPt; n: Integer);
var i: Integer;
begin
  for i := 1 to n do
  begin
    p.X := p.X + i; p.Y := p.Y - 1; p.W := p.W + 0.5;
  end;
end;
procedure Run;
var a, b: TPt; i: Integer;
begin
  a.X := 0; a.Y := 0; a.W := 0;
  for i := 1 to 300 do
  begin
    a.X := a.X + i; a.W := a.W * 1.01 + a.Y; a.Y := a.Y + 1;
  end;
  b := a;
  for i := 1 to 300 do
    b.X := b.X - 1;
  Shift(a, 200);
  Print(IntToStr(a.X) + ' ' + IntToStr(a.Y) + ' ' + FloatToStr(a.W) + ' ' + IntToStr(b.X));
end;
begin
  Run;
end.)",
         "65250 100 157984.662619244 44850"},
        // one element's address serves the instructions after it until the index changes
        {R"(var a: array of Integer; i, j, n: Integer;
begin
  SetLength(a, 300);
  for i := 0 to 299 do
  begin
    j := i;
    a[j] := a[j] + i;
    if i mod 3 = 0 then
      j := 299 - i;
    a[j] := a[j] + 1;
    j := j div 2;
    a[j] := a[j] * 3 mod 1000;
  end;
  n := 0;
  for i := 0 to 299 do
    n := n + a[i] * (i + 1);
  Print(IntToStr(n));
end.)",
         "12272702"},
        {R"(procedure Run;
var flags: array[0..999] of Boolean; copy: array[0..999] of Boolean; i, n: Integer;
begin
  for i := 0 to 999 do
    flags[i] := i >= 2;
  copy := flags;
  for i := 0 to 999 do
    if flags[i] then
      flags[i] := False;
  n := 0;
  for i := 0 to 999 do
    if copy[i] and not flags[i] then n := n + 1;
  Print(IntToStr(n));
end;
begin
  Run;
end.)",
         "998"},
        {R"(var s: string; i, r, v, o: Integer; c: Char;
begin
  s := 'the quick brown fox jumps over the lazy dog';
  v := 0; o := 0;
  for r := 1 to 20 do
    for i := 1 to Length(s) do
    begin
      c := s[i];
      if (c = 'a') or (c = 'e') or (c = 'i') or (c = 'o') or (c = 'u') then
        v := v + 1;
      case c of
        'a'..'m': o := o + 1;
        ' ': o := o - 1;
      else
        o := o + 2;
      end;
    end;
  Print(IntToStr(v) + ' ' + IntToStr(o));
end.)",
         "220 920"},
    });
}

// Float arithmetic of one statement keeps its intermediate values in the processor (x87 stack, SSE
// registers) instead of the frame: the same bits as the run loop, through Double fields of nested
// records in array elements, with infinities, NaN, denormals and rounding to Double where the run
// loop rounds.
TEST_F(ScriptJitTier, FloatIntermediatesKeptInTheProcessorMatchTheRunLoop) {
    ExpectSameRuns({
        {R"(type
  TVec = record X, Y, Z: Double; end;
  TParticle = record Pos, Vel: TVec; Mass: Double; end;
var ps: array of TParticle; i, step: Integer; dt: Double; e: Extended;
begin
  SetLength(ps, 50);
  for i := 0 to High(ps) do
  begin
    ps[i].Pos.X := i; ps[i].Pos.Y := i / 3; ps[i].Pos.Z := 0;
    ps[i].Vel.X := 1 / (i + 7); ps[i].Vel.Y := 0.1; ps[i].Vel.Z := i * 0.3;
    ps[i].Mass := 1 + i mod 3;
  end;
  dt := 0.001;
  for step := 1 to 40 do
    for i := 0 to High(ps) do
    begin
      ps[i].Vel.Y := ps[i].Vel.Y - 9.81 * dt;
      ps[i].Pos.X := ps[i].Pos.X + ps[i].Vel.X * dt;
      ps[i].Pos.Y := (ps[i].Pos.Y + ps[i].Vel.Y * 0.7) / 1.3 - ps[i].Pos.X * 0.1;
      ps[i].Vel.Z := ps[i].Mass * 1.1 - (ps[i].Vel.Z - 0.3) * (ps[i].Pos.Z + 2.2);
    end;
  e := 0;
  for i := 0 to High(ps) do
    e := e + ps[i].Pos.X * 1.7 + ps[i].Pos.Y / 3.3 - ps[i].Vel.Z * ps[i].Vel.Y;
  Print(FloatToStr(e) + ' ' + FloatToStr(ps[49].Pos.Y) + ' ' + FloatToStr(ps[7].Vel.Z));
end.)",
         "4.70215738243601E15 -21.838552219126 60026712550045.6"},
        // overflow to infinity, NaN from it, values that fall to denormals and to zero
        {R"(var d, r: array of Double; i, k: Integer; x: Extended; y: Double; t: string;
begin
  SetLength(d, 8); SetLength(r, 8);
  d[0] := 1e307; d[1] := -1e307; d[2] := 4.9e-324; d[3] := 2.2e-308;
  d[4] := 0; d[5] := 1e-320; d[6] := 3; d[7] := -0.5;
  for k := 0 to 799 do
  begin
    i := k mod 8;
    r[i] := d[i] * 1.5 + d[(i + 1) mod 8] * 10.1 - d[(i + 2) mod 8] / 3.3;
    x := d[(i + 5) mod 8] * 0.1 - d[i] * 1e-10;
    y := d[5] * 0.3 - d[2] * 0.7;
  end;
  t := '';
  for i := 0 to 7 do
    t := t + FloatToStr(r[i]) + ' ';
  Print(t + FloatToStr(x) + ' ' + FloatToStr(y));
end.)",
         "-8.6E307 -1.5E307 2.222E-307 3.2999999999997E-308 -0.909090909090909 30.4515151515152 "
         "-3.03030303030303E306 "
         "1.04030303030303E308 5E-11 2.99403781379795E-321"},
        // the run loop taking over in the middle of such a statement (a division by -1) and going on
        {R"(var d: array of Double; i, m: Integer; e: Extended;
begin
  SetLength(d, 500);
  for i := 0 to 499 do
    d[i] := i / 7;
  e := 0;
  for i := 0 to 499 do
  begin
    m := 1 - 2 * (i mod 2);
    e := e * 0.5 + d[i] * 1.1 + (i div m) * 2.2;
  end;
  Print(FloatToStr(e));
end.)",
         "-575.84126984127"},
        // Double statements: intermediates in SSE registers, a Double variable converted once for
        // several statements until one changes it, the run loop taking over in the middle
        {R"(var a, b: array of Double; i, m: Integer; x: Double;
begin
  SetLength(a, 400); SetLength(b, 400);
  x := 0.25;
  for i := 0 to 399 do
  begin
    a[i] := i * 0.5; b[i] := 400 - i;
  end;
  for i := 0 to 399 do
  begin
    m := 1 - 2 * (i mod 2);
    a[i] := a[i] * x + b[i] * x - (i div m);
    x := x + 0.5;
    b[i] := (b[i] + a[i]) * x / 4 - a[(i * 7) mod 400] * x;
  end;
  Print(FloatToStr(a[399]) + ' ' + FloatToStr(b[398]) + ' ' + FloatToStr(a[123] + b[321]) + ' ' + FloatToStr(x));
end.)",
         "40448.875 -5933261.640625 -3968133.3359375 200.25"},
        // the array growing between runs of the compiled inner loop: no element address outlives it
        {R"(var a: array of Double; i, n: Integer; s: Double;
begin
  s := 0;
  for n := 1 to 200 do
  begin
    SetLength(a, n);
    a[n - 1] := n * 0.5;
    for i := 0 to High(a) do
      a[i] := a[i] * 0.75 + s * 0.25 - a[(i * 3) mod n] / 8;
    s := s + a[0] - a[n - 1];
  end;
  Print(FloatToStr(s) + ' ' + FloatToStr(a[0]) + ' ' + FloatToStr(a[199]));
end.)",
         "-1.94926095364999E22 -7.39463487306214E21 -3.08305280757462E21"},
        // an Extended sum rounded into a Double at each step, and one kept in Extended
        {R"(var i: Integer; d: Double; e: Extended; a: array of Double;
begin
  SetLength(a, 1);
  d := 0; e := 0; a[0] := 0;
  for i := 1 to 1000 do
  begin
    d := d + 1 / 3 * 1.1;
    e := e + 1 / 3 * 1.1;
    a[0] := a[0] + i / 7.7 - 0.1;
  end;
  Print(FloatToStr(d) + ' ' + FloatToStr(e) + ' ' + FloatToStr(a[0]) + ' ' + FloatToStr(e - d));
end.)",
         "366.666666666671 366.666666666667 64900 -3.82607834303883E-12"},
        // d := d * 0.5 + d writes d back: the next statement reads the new d, not the one converted
        // for the addition (w: the frame's layout that keeps that conversion)
        {R"(type TRec = record A: Integer; end;
var w: Word; d: Double; f: array[0..7] of Double; r: array of TRec; i: Integer;
begin
  SetLength(r, 4);
  d := 38;
  for i := 0 to 264 do
  begin
    d := d * 0.5 + d;
    f[r[(i + 1) and 3].A and 7] := f[(i + 6) and 7] * 0.25 + d;
  end;
  Print(FloatToStr(f[0]));
end.)",
         "1.75374823264393E48"},
        // comparisons of floats in conditions, taken from the processor: each operator on elements,
        // record fields and sums, equal values, NaN (unordered: only <> holds), -0 against 0
        {R"(type TPair = record K: Integer; V: Double; end;
var d: array of Double; p: array of TPair; i, j, n, r: Integer; x: Extended;
begin
  SetLength(d, 8); SetLength(p, 8);
  d[0] := 1.5; d[1] := -2; d[2] := NaN; d[3] := 1.5; d[4] := -0.0; d[5] := 0; d[6] := 1e300; d[7] := 3;
  for i := 0 to 7 do
  begin
    p[i].K := i; p[i].V := d[7 - i];
  end;
  x := 0.1;
  for r := 1 to 50 do
  begin
  n := 0;
  for i := 0 to 7 do
    for j := 0 to 7 do
    begin
      if d[i] < d[j] then n := n + 1;
      if d[i] <= d[j] then n := n + 10;
      if d[i] > d[j] then n := n + 100;
      if d[i] >= d[j] then n := n + 1000;
      if d[i] = d[j] then n := n + 10000;
      if d[i] <> d[j] then n := n + 100000;
      if p[i].V < p[j].V then n := n + 1000000;
      if d[i] * 2 + x > p[j].V - x then n := n + 10000000;
      while (d[i] < d[j]) and (j > 100) do
        n := n - 1;
    end;
  end;
  Print(IntToStr(n));
end.)",
         "334442219"},
    });
}

// A check that fails inside a compiled loop: the run loop raises it, at the same statement, with the
// variables as the failing round left them.
TEST_F(ScriptJitTier, ErrorsInsideACompiledLoopKeepTextPositionAndState) {
    ExpectSameRuns({
        {R"(var a: array of Integer; i, s: Integer;
begin
  SetLength(a, 100);
  s := 0;
  try
    for i := 0 to 200 do
    begin
      s := s + i;
      a[i] := i;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(s));
  end;
  for i := 0 to 200 do
    a[i] := i;
end.)",
         "Out Of Range 100 5050 Out Of Range"},
        {R"(var i, s: Integer;
begin
  s := 0;
  for i := 100 downto -5 do
    s := s + 1000 div i;
end.)",
         "Division by zero"},
        {R"(var i: Integer; f: Double;
begin
  f := 0;
  for i := 1 to 300 do
    f := f + 1 / (i - 150);
end.)",
         "Floating point division by zero"},
        {R"(var s: string; i, n: Integer;
begin
  s := 'ab';
  n := 0;
  for i := 1 to 300 do
    if s[i div 100 + 1] = 'a' then
      n := n + 1;
end.)",
         "Out Of String Range"},
        // checks failing while the statement holds intermediate floats: an element out of range,
        // a nil array, a division by zero
        {R"(type TVec = record X, Y: Double; end;
var ps: array of TVec; i, k: Integer; x: Extended;
begin
  SetLength(ps, 100);
  x := 0;
  try
    for i := 0 to 300 do
    begin
      k := i div 2;
      x := x * 0.5 + ps[i mod 100].X * 1.1 - ps[k].Y * 2.2;
      ps[i mod 100].Y := x / 3.3 + i;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(x) + ' ' + FloatToStr(ps[99].Y));
  end;
  ps := nil;
  for i := 0 to 300 do
    x := x * 0.5 + 1.1 * ps[i].X;
end.)",
         "Out Of Range 200 -262.429341520328 119.475957115052 Out Of Range"},
        {R"(var d: array of Double; i: Integer;
begin
  SetLength(d, 3000);
  for i := 0 to 2999 do
    d[i] := i;
  try
    for i := 0 to 2999 do
      d[i] := d[i] * 2 + 3 / (d[i] - 2500) - d[(i + 1) mod 3000];
  finally
    Print(IntToStr(i) + ' ' + FloatToStr(d[2499]) + ' ' + FloatToStr(d[2500]));
  end;
end.)",
         "2500 2495 2500 Floating point division by zero"},
        {R"(var d: array of Double; i: Integer; e: Extended;
begin
  SetLength(d, 3000);
  for i := 0 to 2999 do
    d[i] := i;
  e := 0;
  try
    for i := 0 to 2999 do
      e := e + d[i] * 1.1 + 2.2 / (d[i] - 2500) * 0.3;
  finally
    Print(IntToStr(i) + ' ' + FloatToStr(e));
  end;
end.)",
         "2500 3436119.4550353 Floating point division by zero"},
        // the second of two elements of one array found one after the other out of range
        {R"(type TPair = record Key: Integer; Val: Double; end;
var a: array of TPair; b: array of Integer; i, j, k, n: Integer;
begin
  SetLength(a, 50);
  SetLength(b, 50);
  for i := 0 to 49 do
  begin
    a[i].Key := (i * 7) mod 50;
    b[i] := 50 - i;
  end;
  n := 0;
  try
    for i := 0 to 100 do
    begin
      j := i mod 50;
      k := i div 2;
      if a[j].Key < a[k].Key then
        n := n + 1;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(n));
  end;
  for i := 0 to 100 do
  begin
    j := i mod 50;
    k := 49 - i;
    if b[j] > b[k] then
      n := n + 1;
  end;
end.)",
         "Out Of Range 100 49 Out Of Range"},
    });
}

// Float overflow and invalid operations raise inside compiled loops where the run loop raises them,
// with the state the run loop leaves; infinities and NaNs the loop already holds go through.
TEST_F(ScriptJitTier, FloatFaultsInsideACompiledLoopMatchTheRunLoop) {
    ExpectSameRuns({
        // Double arithmetic in SSE registers
        {R"(var i: Integer; f, g: Double;
begin
  f := 1; g := 0;
  try
    for i := 1 to 3000 do
    begin
      f := f * 1.5;
      g := g + f;
    end;
  except
    on E: EOverflow do
      Print(IntToStr(i) + ' ' + FloatToStr(f) + ' ' + FloatToStr(g));
  end;
end.)",
         "1748 6.41979010921868E307 1.28395802184374E308"},
        // extended arithmetic rounded into a Double, and an Extended stored into a Double field
        {R"(type TVec = record X, Y: Double; end;
var ps: array of TVec; i: Integer; d: Double; e: Extended;
begin
  SetLength(ps, 10);
  d := 1; e := 1;
  try
    for i := 1 to 3000 do
      d := d * 1.7 + 0.1;
  except
    on E: EOverflow do
      Print(IntToStr(i) + ' ' + FloatToStr(d));
  end;
  try
    for i := 1 to 3000 do
    begin
      e := e * 3.3;
      ps[i mod 10].X := e;
    end;
  except
    on E: EOverflow do
      Print(IntToStr(i) + ' ' + FloatToStr(ps[(i - 1) mod 10].X));
  end;
  for i := 1 to 3000 do
    d := e * 0.5;
end.)",
         "1338 1.4729901060392E308 595 9.93757198228008E307"},
        // an infinity held goes through quietly; Inf - Inf is an invalid operation
        {R"(var i: Integer; a, s, t: Double; x: Extended;
begin
  a := Infinity; s := 0; x := 0;
  for i := 1 to 2000 do
  begin
    s := s + a * 0.5;
    x := x + a;
  end;
  Print(FloatToStr(s) + ' ' + FloatToStr(x));
  s := 1;
  for i := 1 to 2000 do
  begin
    if i = 1500 then
      s := a;
    t := s - s;
  end;
end.)",
         "INF INF Invalid floating point operation"},
    });
}

// Double variables and parameters live in 80-bit registers: normal doubles cross in integer
// registers, zeros, subnormals, values with bits a double lacks and values past its range do not.
// Doubles made after a call and a record's fields address stay in processor registers.
TEST_F(ScriptJitTier, DoublesAndRecordFieldsKeptInRegistersMatchTheRunLoop) {
    ExpectSameRuns({
        {R"(function Scaled(x, k: Double): Double;
begin
  Result := x * k;
end;
var ds: array of Double; i, k: Integer; s, d: Double; e: Extended;
begin
  SetLength(ds, 8);
  ds[0] := 0; ds[1] := 4.9e-324; ds[2] := -1e-310; ds[3] := 2.2250738585072014e-308;
  ds[4] := 1 / 3; ds[5] := -2.5; ds[6] := 1e300; ds[7] := -1.7976931348623157e308;
  e := 1;
  e := e / 3;
  for k := 0 to 7 do
  begin
    s := 0;
    for i := 1 to 300 do
    begin
      d := ds[k];
      s := s + d * 0.5;
      s := s - Scaled(d, 0.25) + Scaled(e, 3) * d;
    end;
    Print(FloatToStr(s) + ' ' + FloatToStr(d));
  end;
end.)",
         "0 0 1.48219693752374E-321 4.94065645841247E-324 -3.75000000000003E-308 -9.99999999999997E-311 "
         "8.34402696940201E-306 2.2250738585072E-308 "
         "125.000000000001 0.333333333333333 -937.5 -2.5 3.75000000000004E302 1E300 Floating point overflow"},
        // doubles made after a call stay in the processor; an overflow there leaves with them stored
        {R"(type TPt = record X, Y: Double; end;
function Grow(x: Double): Double;
begin
  Result := x * 1.5 + 1;
end;
var p: TPt; i: Integer; s: Double;
begin
  p.X := 1; p.Y := 2; s := 0;
  try
    for i := 1 to 3000 do
    begin
      p.Y := Grow(p.Y) * p.X - 0.5;
      s := s + Grow(s) * 2e-3 + p.Y / 7;
    end;
  except
    on E: EOverflow do
      Print(IntToStr(i) + ' ' + FloatToStr(p.Y) + ' ' + FloatToStr(s));
  end;
end.)",
         "1748 1.28395802184374E308 5.5358925920253E307"},
        // an Extended past a double's range read as a double raises where the run loop does
        {R"(var i: Integer; s, d: Double; e: Extended;
begin
  e := 1e300; s := 0;
  try
    for i := 1 to 500 do
    begin
      d := e;
      s := s + d;
      if i = 400 then
        e := e * 1e300;
    end;
  except
    on E: EOverflow do
      Print(IntToStr(i) + ' ' + FloatToStr(s));
  end;
end.)",
         "401 4.00000000000003E302"},
    });
    // a record's fields found once for a run of reads and writes; a shared one is copied first
    ExpectSameRun(R"(type TPt = record X, Y: Double; end;
procedure Swap(var p: TPt);
var t: Double;
begin
  t := p.X; p.X := p.Y; p.Y := t * 1.25; p.X := p.X + p.Y;
end;
var a, b: TPt; i: Integer; s: Double;
begin
  a.X := 1; a.Y := 2; s := 0;
  for i := 1 to 300 do
  begin
    b := a;
    Swap(b);
    s := s + b.X * b.Y;
    b.Y := b.X - 0.5;
    s := s + a.X - a.Y + b.X / 1e3 + b.Y / 1e4;
    if i mod 50 = 0 then
      a := b;
  end;
  Print(FloatToStr(s) + ' ' + FloatToStr(a.X) + ' ' + FloatToStr(b.Y));
end.)",
                  "945501.114548821 164.745361328125 164.245361328125", {}, true);
}

// A Double the loop only reads is converted once on its entry: its value at every entry (changed
// between inner loops, zero, subnormal, too big for the product) and faults mid-loop match.
TEST_F(ScriptJitTier, DoublesTheLoopOnlyReadsMatchTheRunLoop) {
    const char* particles = R"(type
  TVec = record X, Y, Z: Double; end;
  TParticle = record Pos, Vel: TVec; end;
var ps: array of TParticle; i, step, last: Integer; dt, g: Double;
procedure Fill;
begin
  SetLength(ps, 300);
  for i := 0 to High(ps) do
  begin
    ps[i].Pos.X := i; ps[i].Pos.Y := i / 3; ps[i].Pos.Z := -i;
    ps[i].Vel.X := 1 + i / 7; ps[i].Vel.Y := 0.5; ps[i].Vel.Z := 0.25;
  end;
end;
function Sum: Double;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(ps) do
    Result := Result + ps[k].Pos.X + ps[k].Pos.Y * 3 + ps[k].Pos.Z / 7 + ps[k].Vel.Y;
end;
)";
    const TJitCase cases[] = {
        // dt changed between the inner loops, which reads it, by the outer loop, which writes it
        {R"(begin
  Fill; dt := 0.001; g := 9.81;
  for step := 1 to 100 do
  begin
    for i := 0 to High(ps) do
    begin
      ps[i].Vel.Y := ps[i].Vel.Y - g * dt;
      ps[i].Pos.X := ps[i].Pos.X + ps[i].Vel.X * dt;
      ps[i].Pos.Y := ps[i].Pos.Y + ps[i].Vel.Y * dt;
      ps[i].Pos.Z := ps[i].Pos.Z + ps[i].Vel.Z * g;
    end;
    dt := dt * 1.05 - 1e-5;
  end;
  Print(FloatToStr(Sum) + ' ' + FloatToStr(dt));
end.)",
         "82739.8153298207 0.105401006277043"},
        // zero and subnormal steps, converted outside a double's normal range
        {R"(begin
  Fill;
  for step := 0 to 1 do
  begin
    if step = 0 then dt := 0 else dt := 5e-324;
    for i := 0 to High(ps) do
    begin
      ps[i].Pos.X := ps[i].Pos.X + ps[i].Vel.X * dt;
      ps[i].Pos.Z := ps[i].Vel.X * 1e300 * dt;
    end;
  end;
  Print(FloatToStr(Sum) + ' ' + FloatToStr(ps[7].Pos.Z));
end.)",
         "89850 9.88131291682493E-24"},
        // the product too big at one element: raised at that statement, the elements before it written
        {R"(begin
  Fill; dt := 1e306;
  ps[230].Vel.X := 1e3;
  try
    for i := 0 to High(ps) do
    begin
      ps[i].Pos.Y := ps[i].Pos.Y + 1;
      ps[i].Pos.X := ps[i].Pos.X + ps[i].Vel.X * dt;
    end;
  except
    on E: EOverflow do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(ps[230].Pos.Y) + ' ' + FloatToStr(ps[230].Pos.X));
  end;
end.)",
         "Floating point overflow 230 77.6666666666667 230"},
        // one check for a chain of doubles: the infinity of the first product, a NaN by the second,
        // raised as the overflow it was; then a sum too big with every product finite
        {R"(begin
  Fill; dt := 1e300;
  ps[150].Vel.Z := 0; ps[150].Vel.X := 1e10;
  for step := 0 to 1 do
  try
    for i := 0 to High(ps) do
      ps[i].Pos.Z := ps[i].Vel.X * dt * ps[i].Vel.Z - ps[i].Pos.X * 1e307 * step;
  except
    on E: EOverflow do
    begin
      Print('EOverflow ' + IntToStr(i) + ' ' + FloatToStr(ps[i - 1].Pos.Z) + ' ' + FloatToStr(ps[i].Pos.Z));
      ps[150].Vel.X := 1;
    end;
    on E: Exception do
      Print(E.Message);
  end;
end.)",
         "EOverflow 150 5.57142857142857E300 -150 EOverflow 18 -1.69999999142857E308 8.92857142857143E299"},
        // a float of such a register and a constant worked out once: too big only in a branch a late
        // round takes, then too big for the double it is rounded to from the first round on
        {R"(var e: Extended;
begin
  Fill; g := 9.81; e := 1e4900;
  try
    for i := 0 to High(ps) do
    begin
      ps[i].Vel.Y := ps[i].Vel.Y - g * 9.81;
      if i = 250 then
        ps[i].Vel.X := ps[i].Vel.X - e * 1e100;
    end;
  except
    on E: EOverflow do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(ps[250].Vel.Y) + ' ' + FloatToStr(ps[251].Vel.Y));
  end;
  g := 1e308;
  try
    for i := 0 to High(ps) do
      ps[i].Vel.Y := ps[i].Vel.Y - g * 9.81;
  except
    on E: EOverflow do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(ps[0].Vel.Y));
  end;
end.)",
         "Floating point overflow 250 -95.7361 0.5 Floating point overflow 0 -95.7361"},
        // an index past the end inside the run of statements: the same error, the element before written
        {R"(begin
  Fill; dt := 0.5; last := High(ps) + 1;
  for i := 0 to last do
  begin
    ps[i].Pos.X := ps[i].Pos.X + ps[i].Vel.X * dt;
    ps[i].Pos.Y := ps[i].Pos.Y - dt;
  end;
end.)",
         "Out Of Range"},
        {R"(begin
  Fill; dt := 0.5; last := High(ps) + 1;
  try
    for i := 0 to last do
    begin
      ps[i - 1 + 1].Pos.X := ps[i].Pos.X + ps[i].Vel.X * dt;
      ps[i].Pos.Y := ps[i].Pos.Y - dt;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(Sum));
  end;
end.)",
         "Out Of Range 300 86346.4285714286"},
    };
    for (const TJitCase& c : cases)
        ExpectSameRun(QString(particles) + c.Script, c.Expected);
}

// A Double the loop writes and reads only as a double stays in a register for the whole run: its value
// must be back in the variable at every way out (the end, a fault mid-loop; a step budget below).
TEST_F(ScriptJitTier, DoublesKeptForAWholeLoopMatchTheRunLoop) {
    ExpectSameRuns({
        // two sums, one read by the other, written as x + s and s + x, zero and negative zero
        {R"(var s, t, d: Double; i: Integer;
begin
  s := -0.0; t := 0; d := 0.5;
  for i := 1 to 3000 do
  begin
    s := s + d;
    t := d * s + t;
    if i mod 500 = 0 then s := 0;
  end;
  Print(FloatToStr(s) + ' ' + FloatToStr(t));
end.)",
         "0 187875"},
        // overflow after the sum was written in the same round, caught around the loop
        {R"(var i: Integer; s, d: Double;
begin
  s := 1; d := 1e305;
  try
    for i := 1 to 3000 do
    begin
      s := s + i;
      if i = 2900 then s := s * d;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(s));
  end;
end.)",
         "Floating point overflow 2900 4206451"},
    });
}

// Budgets and stops end an endless compiled loop after exactly the steps the run loop takes.
TEST_F(ScriptJitTier, StepBudgetEndsACompiledLoopAtTheSameStep) {
    // (a sum the loop keeps in a register back in its variable)
    ExpectSameRun(R"(var n: Integer; s: Double;
begin
  n := 0; s := 0;
  try
    while True do
    begin
      n := n + 1;
      s := s + 0.5;
    end;
  finally
    Print(IntToStr(n) + ' ' + FloatToStr(s));
  end;
end.)",
                  "5000 2500 Script step limit of 5000 steps exceeded", {0, 5000});
    // nested loops, the budget ending in the inner one after both were compiled
    ExpectSameRun(R"(var i, j, n: Integer;
begin
  n := 0;
  try
    for i := 1 to 1000 do
      for j := 1 to 100 do
        n := n + 1;
  finally
    Print(IntToStr(i) + ' ' + IntToStr(j) + ' ' + IntToStr(n));
  end;
end.)",
                  "199 2 19801 Script step limit of 20000 steps exceeded", {0, 20000});
}

// Runs an endless script with the tier on, another thread asking it to stop until it has: the row
// it stopped at, or 0 when it did not stop.
int RowStoppedAt(const char* script) {
    ScriptJit::SetEnabled(true);
    TScriptEngine engine;
    QString output;
    RegisterPrint(engine, output);
    engine.SetScript(script);
    if (!engine.Compile())
        return 0;
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        while (!ended.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            engine.RequestStop();
        }
    });
    const bool ran = engine.Execute();
    ended.store(true);
    stopper.join();
    return !ran && engine.Stopped() ? engine.LastErrorPos().Row : 0;
}

TEST_F(ScriptJitTier, StopRequestEndsACompiledLoop) {
    const uint64_t before = ScriptJit::LoopsCompiled();
    EXPECT_EQ(RowStoppedAt("var i: Integer; begin i := 0; while i >= 0 do i := (i + 1) mod 1000; end."), 1);
    EXPECT_GT(ScriptJit::LoopsCompiled(), before);
}

// Routines compiled whole: recursion, calls from compiled loops, and every way out of nested
// compiled calls back to the run loop.
TEST_F(ScriptJitTier, CompiledRoutinesRecurseAndReturnAsTheRunLoopDoes) {
    ExpectSameRuns(
        {
            {R"(function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;
begin
  Print(IntToStr(Fib(20)));
end.)",
             "6765"},
            // Int64 results, wrapping; a Byte parameter wraps as its type
            {R"(function Mix(n: Int64; b: Byte): Int64;
begin
  if n <= 0 then
    Result := b
  else
    Result := Mix(n - 1, b + 7) * 6364136223846793005 + 1442695040888963407;
end;
var i: Integer; s: Int64;
begin
  s := 0;
  for i := 1 to 200 do
    s := s xor Mix(i mod 40, i);
  Print(IntToStr(s));
end.)",
             "-8993640992084016320"},
            // mutual recursion through a forward declaration, Boolean results and arguments
            {R"(function IsOdd(n: Integer; flip: Boolean): Boolean; forward;
function IsEven(n: Integer; flip: Boolean): Boolean;
begin
  if n = 0 then Result := not flip else Result := IsOdd(n - 1, flip);
end;
function IsOdd(n: Integer; flip: Boolean): Boolean;
begin
  if n = 0 then Result := flip else Result := IsEven(n - 1, flip);
end;
var i, k: Integer;
begin
  k := 0;
  for i := 0 to 300 do
    if IsEven(i, i mod 3 = 0) then k := k + i;
  Print(IntToStr(k));
end.)",
             "22500"},
            // float results into Double and Extended variables and into Double arithmetic
            {R"(function Half(n: Integer): Double;
begin
  Result := n / 2;
end;
function Third(n: Integer): Extended;
begin
  Result := n / 3;
end;
var i: Integer; d: Double; e: Extended;
begin
  d := 0; e := 0;
  for i := 1 to 300 do
  begin
    d := d + Half(i) * 1.5;
    e := e + Third(i);
    d := Half(i) - d;
  end;
  Print(FloatToStr(d) + ' ' + FloatToStr(e));
end.)",
             "-37.5 15050"},
            // a procedure with a loop of calls, a result ignored, a global written by the callee
            {R"(var total: Integer;
function Sq(x: Integer): Integer;
begin
  Inc(total);
  Result := x * x;
end;
procedure Sum(n: Integer);
var i, s: Integer;
begin
  s := 0;
  for i := 1 to n do
  begin
    s := s + Sq(i);
    Sq(i);
  end;
  total := total + s;
end;
var j: Integer;
begin
  total := 0;
  for j := 1 to 100 do
    Sum(j);
  Print(IntToStr(total));
end.)",
             "8680950"},
        },
        true);
}

TEST_F(ScriptJitTier, ErrorsThreeCallsDeepInCompiledCodeKeepTextPositionAndState) {
    ExpectSameRuns(
        {
            {R"(var depth: Integer;
function C(n: Integer): Integer;
begin
  depth := 3;
  Result := 1000 div (n - 150);
end;
function B(n: Integer): Integer;
begin
  depth := 2;
  Result := C(n) + 1;
  depth := 0;
end;
function A(n: Integer): Integer;
begin
  depth := 1;
  Result := B(n) + 1;
end;
var i, s: Integer;
begin
  s := 0;
  try
    for i := 1 to 300 do
      s := s + A(i);
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(s) + ' ' + IntToStr(depth));
  end;
  s := A(150);
end.)",
             "Division by zero 150 -5216 3 Division by zero"},
            // a value stack overflow deep in compiled recursion: caught, and the run goes on
            {R"(var deepest: Integer;
function Down(n: Integer): Integer;
begin
  deepest := n;
  Result := Down(n + 1) + 1;
end;
begin
  try
    Down(0);
  except
    on E: Exception do
      Print(E.ClassName + ' ' + E.Message + ' ' + IntToStr(Ord(deepest > 1000)));
  end;
  Print(IntToStr(Down(0)));
end.)",
             "EStackOverflow Stack overflow 1 Stack overflow"},
        },
        true);
}

// Compiled calls keep the depth of calls and the value stack's top to themselves and hand integer
// results back in a register: results taken and dropped by compiled callers and by the run loop, a
// var parameter written all the way down a recursion many depth checks deep, and exceptions raised
// that deep, unwound through the compiled frames and caught halfway, after which compiled calls go
// on from the frames the run loop left.
TEST_F(ScriptJitTier, DeepCompiledRecursionKeepsDepthFramesAndResults) {
    ExpectSameRuns(
        {
            {R"(function Fib(n: Int64): Int64;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
function Even(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := not Even(n - 1);
end;
procedure Visit(n: Integer; var total: Integer);
begin
  Fib(n mod 3);
  total := total + 1;
  if n > 1 then
  begin
    Visit(n - 2, total);
    Visit(n - 1, total);
  end;
end;
procedure Line(n: Integer; var total: Integer);
begin
  Inc(total);
  if n > 0 then Line(n - 1, total);
end;
var t: Integer; s: Int64;
begin
  t := 0;
  Visit(18, t);
  Line(5000, t);
  Fib(12);
  s := Fib(22);
  if Even(3001) then s := s + 1;
  Print(IntToStr(t) + ' ' + IntToStr(s) + ' ' + IntToStr(Ord(Even(3000))));
end.)",
             "13362 17711 1"},
            {R"(function Deep(n: Integer; var hits: Integer): Int64;
begin
  Inc(hits);
  if n = 0 then
    Result := 100 div (hits - hits)
  else
    Result := Deep(n - 1, hits) + n;
end;
function Guard(n: Integer; var hits: Integer): Int64;
begin
  try
    if n mod 2 = 0 then Result := Deep(n, hits) else Result := Guard(n - 1, hits) * 2;
  except
    on E: Exception do Result := Length(E.Message);
  end;
end;
var i, hits: Integer; s: Int64;
begin
  hits := 0; s := 0;
  for i := 1 to 150 do
    s := s + Guard(i * 13, hits);
  Print(IntToStr(s) + ' ' + IntToStr(hits));
  Print(IntToStr(Deep(4000, hits)));
end.)",
             "3600 147300 Division by zero"},
        },
        true);
    // two var parameters naming one variable and two, written on both sides of a jump in a loop
    ExpectSameRun(R"(procedure Bump(n: Integer; var a, b: Integer);
var k: Integer;
begin
  for k := 1 to n do
  begin
    b := b - a;
    if k mod 3 = 0 then
      a := a - k
    else
      b := b - k;
  end;
end;
var t, u, v: Integer;
begin
  t := 1;
  Bump(200, t, t);
  u := 1;
  v := 2;
  Bump(200, u, v);
  Print(IntToStr(t) + ' ' + IntToStr(u) + ' ' + IntToStr(v));
end.)",
                  "-200 -6632 430746");
}

// The callee is compiled while its caller runs in the run loop, and a compiled caller meets a callee
// without machine code (yet, and never: one the tier refuses).
TEST_F(ScriptJitTier, CompiledAndInterpretedCallersAndCalleesMix) {
    ExpectSameRun(R"(function Leaf(n: Integer): Integer;
begin
  Result := n * 3 + 1;
end;
function Refused(n: Integer): Integer;
begin
  try
    Result := n + 1;
  finally
    Result := Result + 1;
  end;
end;
function Late(n: Integer): Integer;
begin
  Result := n - 1;
end;
function Mid(n: Integer): Integer;
begin
  Result := Leaf(n);
  if n mod 50 = 0 then Result := Result + Refused(n);
  if n > 500 then Result := Result + Late(n);
end;
var i, s: Integer;
begin
  s := 0;
  for i := 1 to 100 do
    s := s + Leaf(i);
  for i := 1 to 1000 do
    s := s + Mid(i);
  for i := 1 to 100 do
    s := s + Late(i);
  Print(IntToStr(s));
end.)",
                  "1907990", {}, true);
}

TEST_F(ScriptJitTier, StepBudgetEndsInsideACompiledCalleeAtTheSameStep) {
    ExpectSameRun(R"(function Fib(n: Integer; var calls: Integer): Integer;
begin
  Inc(calls);
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1, calls) + Fib(n - 2, calls);
end;
var calls: Integer;
begin
  calls := 0;
  try
    Fib(25, calls);
  finally
    Print(IntToStr(calls));
  end;
end.)",
                  "20000 Script step limit of 20000 steps exceeded", {0, 20000}, true);
}

TEST_F(ScriptJitTier, StopRequestEndsDeepCompiledRecursion) {
    const uint64_t before = ScriptJit::RoutinesCompiled();
    const int row = RowStoppedAt(R"(function Spin(n: Integer): Integer;
begin
  if n > 0 then Result := Spin(n - 1) + 1 else Result := 0;
end;
var i: Integer;
begin
  i := 0;
  while True do i := i + Spin(5000);
end.)");
    EXPECT_TRUE(row == 3 || row == 8) << row; // a step: a call in Spin, or the main loop's
    EXPECT_GT(ScriptJit::RoutinesCompiled(), before);
}

// Compiled calls nest on the native stack: on a thread with little of it, deep recursion goes on
// in the run loop when the stack runs low, instead of overflowing it (once the steps between polls
// have grown, a recursion no deeper than an earlier one leaves machine code for nothing else).
TEST_F(ScriptJitTier, DeepCompiledRecursionOnASmallThreadStackGoesOnInTheRunLoop) {
    ScriptJit::SetEnabled(true);
    struct TJob {
        TScriptRun Run;
        static void* Go(void* p) {
            static_cast<TJob*>(p)->Run = RunScript(R"(function Down(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Down(n - 1) + 1;
end;
var i, s: Integer;
begin
  s := 0;
  for i := 1 to 100 do
    s := s + Down(40000);
  Print(IntToStr(s));
end.)");
            return nullptr;
        }
    } job;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    const uint64_t before = ScriptJit::RoutinesCompiled();
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &TJob::Go, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.Run.Output.trimmed(), QStringLiteral("4000000")) << job.Run.Errors.toStdString();
    EXPECT_GT(ScriptJit::RoutinesCompiled(), before);
}

} // namespace

// Records into compiled callees: an element passed by var and by const (a reference to it), a
// record variable by const, Double fields read and written through the reference.
TEST_F(ScriptJitTier, RecordArgumentsReachCompiledCalleesAsReferences) {
    ExpectSameRun(R"(type
  TItem = record
    Code: Integer;
    Qty: Integer;
    Price: Double;
  end;
function Total(const it: TItem): Double;
begin
  Result := it.Qty * it.Price;
end;
procedure Bump(var it: TItem);
begin
  it.Qty := it.Qty + 1;
  it.Price := it.Price * 1.5;
end;
var items: array of TItem; one: TItem; i, r: Integer; sum: Double;
begin
  SetLength(items, 20);
  for i := 0 to High(items) do
  begin
    items[i].Code := i;
    items[i].Qty := i mod 7;
    items[i].Price := i / 4;
  end;
  one.Qty := 3; one.Price := 0.5;
  sum := 0;
  for r := 1 to 30 do
    for i := 0 to High(items) do
    begin
      if r mod 5 = 0 then Bump(items[i]);
      sum := sum + Total(items[i]) + Total(one);
    end;
  Print(FloatToStr(sum) + ' ' + IntToStr(items[5].Qty) + ' ' + FloatToStr(items[5].Price));
end.)",
                  "38776.0546875 11 14.23828125", {}, true);
    // a callee that writes a global keeps the array it is given an element of
    ExpectSameRun(R"(type
  TItem = record
    Qty: Integer;
    Price: Double;
  end;
var items: array of TItem; calls, i, r: Integer;
procedure Note(var it: TItem);
begin
  it.Qty := it.Qty + 1;
  calls := calls + 1;
end;
begin
  SetLength(items, 10);
  calls := 0;
  for r := 1 to 200 do
    for i := 0 to High(items) do
      Note(items[i]);
  Print(IntToStr(calls) + ' ' + IntToStr(items[9].Qty));
end.)",
                  "2000 200");
}

TEST_F(ScriptJitTier, ElementsPassedToCompiledCalleesFailAsTheRunLoopDoes) {
    const char* head = R"(type
  TItem = record
    Qty: Integer;
    Price: Double;
  end;
procedure Bump(var it: TItem);
begin
  it.Qty := it.Qty + 1;
end;
function Total(const it: TItem): Double;
begin
  Result := it.Qty * it.Price;
end;
var items: array of TItem; i, n: Integer; s: Double;
begin
  SetLength(items, 10);
  n := 0; s := 0;
  try
)";
    const char* tail = R"(
  except
    on E: Exception do
      Print(E.ClassName + ' ' + IntToStr(i) + ' ' + IntToStr(n) + ' ' + FloatToStr(s));
  end;
)";
    const struct {
        const char* Body;
        const char* Expected;
    } cases[] = {
        // past the end by var, then by const
        {"    for i := 0 to 1000 do begin Bump(items[i mod 10 + i div 900]); n := n + 1; end;",
         "ERangeError 909 909 0"},
        {"    for i := 0 to 1000 do begin s := s + Total(items[i mod 10 + i div 900]); n := n + 1; end;",
         "ERangeError 909 909 0"},
    };
    for (const auto& c : cases) {
        const QString script = QString::fromUtf8(head) + c.Body + tail + "  Bump(items[10]);\nend.";
        ExpectSameRun(script, (std::string(c.Expected) + " Out Of Range").c_str(), {}, true);
    }
    // the loop compiled on a full array meets an empty one
    ExpectSameRun(R"(type
  TItem = record
    Qty: Integer;
  end;
  TItems = array of TItem;
procedure Bump(var it: TItem);
begin
  it.Qty := it.Qty + 1;
end;
function Walk(a: TItems; n: Integer): Integer;
var i: Integer;
begin
  Result := 0;
  for i := 0 to n do
  begin
    Bump(a[i mod 10]);
    Result := Result + 1;
  end;
end;
var items: TItems; done: Integer;
begin
  SetLength(items, 10);
  done := Walk(items, 500);
  items := nil;
  try
    done := done + Walk(items, 500);
  except
    on E: Exception do
      Print(E.ClassName + ' ' + IntToStr(done));
  end;
end.)",
                  "ERangeError 501");
}

// Record results of compiled callees: made in the record the temporary held, moved to the caller,
// left untaken, an error inside, and holding strings (the run loop's).
TEST_F(ScriptJitTier, RecordResultsOfCompiledCalleesMatch) {
    ExpectSameRuns(
        {
            {R"(type
  TPoint = record
    X, Y: Integer;
    W: Double;
  end;
function Moved(p: TPoint; d: Integer): TPoint;
begin
  Result.X := p.X + d;
  Result.Y := p.Y - d;
  Result.W := p.W + d / 4;
end;
function Far(const a, b: TPoint): Integer;
begin
  Result := Abs(a.X - b.X) + Abs(a.Y - b.Y);
end;
var p, q: TPoint; i, t: Integer;
begin
  p.X := 0; p.Y := 0; q.X := 3; q.Y := 4; q.W := 0.5; t := 0;
  for i := 1 to 300 do
  begin
    q := Moved(q, 1);
    t := (t + Far(p, q)) mod 1000003;
  end;
  Moved(p, 2);
  p := Moved(q, -5);
  Print(IntToStr(t) + ' ' + IntToStr(q.X) + ' ' + FloatToStr(q.W) + ' ' + IntToStr(p.Y) + ' ' + FloatToStr(p.W));
end.)",
             "90012 303 75.5 -291 74.25"},
            {R"(type
  TPoint = record
    X, Y: Integer;
  end;
function Step(const p: TPoint): TPoint;
begin
  Result.X := p.X + 1;
  Result.Y := 1000 div (150 - p.X);
end;
var q: TPoint; i: Integer;
begin
  q.X := 0;
  try
    for i := 1 to 300 do
      q := Step(q);
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(q.X) + ' ' + IntToStr(q.Y));
  end;
  q := Step(q);
end.)",
             "Division by zero 151 150 1000 Division by zero"},
        },
        true);
    // a record holding a string: the run loop makes and releases it, around a compiled loop
    ExpectSameRun(R"(type
  TNamed = record
    N: Integer;
    S: string;
  end;
function Next(const r: TNamed): TNamed;
begin
  Result.N := r.N + 1;
  Result.S := 'n' + IntToStr(r.N mod 3);
end;
var r: TNamed; i, t: Integer;
begin
  r.N := 0; t := 0;
  for i := 1 to 200 do
    r := Next(r);
  for i := 1 to 200 do
    t := t + i;
  Print(IntToStr(r.N) + ' ' + r.S + ' ' + IntToStr(t));
end.)",
                  "200 n1 20100");
}
