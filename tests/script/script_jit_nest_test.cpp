#include "script_jit_harness.h"

#include <gtest/gtest.h>

// Doubles an inner loop of a nest keeps in registers for its own run: the nest around it compiled as
// one, the inner loop entered, left and left early in every way, against the run loop alone.
using namespace ScriptJitTest;

namespace {

TEST_F(ScriptJitTier, DoublesAnInnerLoopKeepsMatchTheRunLoop) {
    ExpectSameRuns({
        // a sum started anew before each run of the inner loop, stored after it, an inner loop that
        // runs no round, and two inner loops one after the other
        {R"(var a: array of array of Double; m: array of Double; i, j, n: Integer; s, t: Double;
begin
  n := 40;
  SetLength(a, n, n);
  SetLength(m, n);
  for i := 0 to n - 1 do
    for j := 0 to n - 1 do
      a[i][j] := (i * 7 + j * 3) mod 11 - 4.5;
  t := 0;
  for i := 0 to n - 1 do
  begin
    s := 0;
    for j := 0 to n - 1 do
      s := s + a[i][j] * a[j][i];
    m[i] := s;
    for j := 1 to i mod 3 - 1 do
      s := s * 0.5;
    for j := 0 to i do
      t := t - a[j][i];
    t := t + s;
  end;
  Print(FloatToStr(m[0]) + ' ' + FloatToStr(m[n - 1]) + ' ' + FloatToStr(s) + ' ' + FloatToStr(t));
end.)",
         "219.5 -131 -131 241"},
        // an error inside the inner loop after the sum changed, caught outside the nest: the sum as
        // far as it got
        {R"(var a: array of Double; i, j: Integer; s: Double;
begin
  SetLength(a, 300);
  s := 0;
  try
    for i := 1 to 1000 do
    begin
      s := i;
      for j := 0 to i do
        s := s + a[j] + 0.25;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(j) + ' ' + FloatToStr(s));
  end;
end.)",
         "Out Of Range 300 300 375"},
        // a Break out of the inner loop (which keeps the sum in its cell), and an overflow in it
        // after the nest was compiled
        {R"(var i, j: Integer; s, d, f: Double;
begin
  d := 1e300;
  for i := 1 to 5000 do
  begin
    s := 1;
    for j := 1 to 3 do
    begin
      s := s * 10;
      if s > 50 then Break;
    end;
    d := d + s;
  end;
  Print(FloatToStr(d - 1e300) + ' ' + FloatToStr(s));
  f := 1;
  try
    for i := 1 to 5000 do
    begin
      if i = 4000 then f := d;
      s := 1;
      for j := 1 to 20 do
        s := s * f;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(j) + ' ' + FloatToStr(s));
  end;
end.)",
         "5.24957629311249E283 100 Floating point overflow 4000 2 1E300"},
        // repeat and while loops inside a for loop
        {R"(var i, k: Integer; s, x: Double;
begin
  x := 0;
  for i := 1 to 300 do
  begin
    s := i;
    k := 0;
    repeat
      s := s * 0.75;
      Inc(k);
    until k >= 5;
    while k < 9 do
    begin
      s := s + 0.125;
      Inc(k);
    end;
    x := x + s;
  end;
  Print(FloatToStr(x));
end.)",
         "10864.306640625"},
    });
}

// The step budget runs out inside the inner loop: the run loop goes on with the sum it had.
TEST_F(ScriptJitTier, StepBudgetEndsAnInnerLoopThatKeepsDoubles) {
    const char* script = R"(var i, j: Integer; s: Double;
begin
  s := 0;
  try
    for i := 1 to 1000000 do
    begin
      s := i;
      for j := 1 to 7 do
        s := s * 0.5 + j;
    end;
  finally
    Print(IntToStr(i) + ' ' + IntToStr(j) + ' ' + FloatToStr(s));
  end;
end.)";
    ExpectSameRun(script, "626 7 16.8984375 Script step limit of 5000 steps exceeded", {0, 5000});
    ExpectSameRun(script, "626 3 159 Script step limit of 5003 steps exceeded", {0, 5003});
}

} // namespace
