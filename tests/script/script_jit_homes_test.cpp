#include "script_jit_harness.h"

#include <gtest/gtest.h>

// Double variables a compiled loop keeps out of their cells for its run, against the run loop alone:
// those an inner loop of a nest keeps in registers (the nest compiled as one, the inner loop entered,
// left and left early in every way), sums of 80-bit arithmetic rounded to doubles, and the address of
// an element every round of an inner loop finds (a[i] in a loop over j), and the arrays and records a
// loop finds once on entry.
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

// A Double variable written by 80-bit arithmetic rounded to a double, f := f + i / 3.0: exact
// roundings near the edges (subnormals, negative zero), faults after the sum changed, and sums read
// by one another.
TEST_F(ScriptJitTier, RoundedSumsKeptForAWholeLoopMatchTheRunLoop) {
    ExpectSameRuns({
        {R"(var i: Integer; f, g, h: Double;
begin
  f := 0; g := -0.0; h := 1;
  for i := 1 to 3000 do
  begin
    f := f + i / 3.0;
    g := g * 0.5 - f / 7;
    h := h * 0.5;
  end;
  Print(FloatToStr(f) + ' ' + FloatToStr(g) + ' ' + FloatToStr(h));
  h := 1e-300;
  for i := 1 to 3000 do
    h := h / 1.25;
  g := -0.0;
  for i := 1 to 3000 do
    g := g * 2.5;
  Print(FloatToStr(h) + ' ' + FloatToStr(g));
end.)",
         "1500500 -428428.666666667 0 9.88131291682493E-324 0"},
        // a sum started each round from a product the loop works out once
        {R"(var i: Integer; f, g, s: Double;
begin
  g := 2; s := 0;
  for i := 1 to 3000 do
  begin
    f := g * 9.81;
    f := f + i / 3.0;
    s := s + f / 3.1;
  end;
  Print(FloatToStr(f) + ' ' + FloatToStr(s));
end.)",
         "1019.62 503019.35483871"},
        // an overflow and a division by zero after the sum was written in the same round
        {R"(var i, k: Integer; f, g: Double;
begin
  f := 1; g := 1;
  try
    for i := 1 to 3000 do
    begin
      f := f + i / 3.0;
      if i = 2500 then f := f * 1e306 * 1e10;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(f));
  end;
  try
    for i := 1 to 3000 do
    begin
      f := f - 1 / 4.0;
      g := g + f / (i - 2600);
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + FloatToStr(f) + ' ' + FloatToStr(g));
  end;
end.)",
         "Floating point overflow 2500 1042084.33333333 Floating point division by zero 2600 "
         "1041434.33333333 -8790656.61103585"},
    });
}

TEST_F(ScriptJitTier, StepBudgetEndsALoopThatKeepsRoundedSums) {
    ExpectSameRun(R"(var i: Integer; f: Double;
begin
  f := 0;
  try
    for i := 1 to 1000000 do
      f := f + i / 3.0;
  finally
    Print(IntToStr(i) + ' ' + FloatToStr(f));
  end;
end.)",
                  "5001 4167500 Script step limit of 5000 steps exceeded", {0, 5000});
}

TEST_F(ScriptJitTier, ElementsAnInnerLoopFindsOnceMatchTheRunLoop) {
    ExpectSameRuns({
        // a swap sort: a[i] found once for each run over j, written whole and by field; the last
        // round of i out of range with an inner loop that runs no round
        {R"(type TPair = record Key: Integer; Val: Double; end;
var a: array of TPair; t: TPair; i, j, n, seed: Integer; sum: Double;
begin
  n := 300;
  SetLength(a, n);
  seed := 7;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  for i := 0 to n do
    for j := i + 1 to n - 1 do
      if a[j].Key < a[i].Key then
      begin
        t := a[i];
        a[i] := a[j];
        a[j] := t;
        a[i].Val := a[i].Val + 1;
      end;
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + FloatToStr(sum));
end.)",
         "23 64882 8852610.42857143"},
        // the element out of range when the inner loop is entered, after the nest was compiled
        {R"(type TItem = record Qty: Integer; end;
var a: array of TItem; i, j, n: Integer;
begin
  SetLength(a, 200);
  n := 0;
  try
    for i := 0 to 1000 do
      for j := 0 to 9 do
        n := n + a[i].Qty + a[j].Qty + 1;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(j) + ' ' + IntToStr(n));
  end;
end.)",
         "Out Of Range 200 0 2000"},
    });
}

TEST_F(ScriptJitTier, ArraysAndRecordsALoopFindsOnceOnEntryMatchTheRunLoop) {
    ExpectSameRuns({
        // an insertion sort over a var open array: the array's data and the local record found once,
        // the record loaded into in place each round
        {R"(type TPair = record Key: Integer; Val: Double; end;
procedure Sort(var a: array of TPair);
var t: TPair; i, j: Integer;
begin
  for i := 1 to High(a) do
  begin
    t := a[i];
    j := i - 1;
    while j >= 0 do
    begin
      if a[j].Key <= t.Key then
        Break;
      a[j + 1] := a[j];
      j := j - 1;
    end;
    a[j + 1] := t;
  end;
end;
var a: array of TPair; i, seed: Integer;
begin
  SetLength(a, 400);
  seed := 11;
  for i := 0 to High(a) do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := i;
  end;
  Sort(a);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[399].Key) + ' ' + FloatToStr(a[0].Val));
end.)",
         "94 65451 280"},
        // a condition over a Break or a Continue taken as one jump, the element found before it kept
        {R"(var a: array of Integer; i, j, s, t: Integer;
begin
  SetLength(a, 100);
  for i := 0 to 99 do
    a[i] := (i * 37) mod 101;
  s := 0;
  t := 0;
  for i := 0 to 99 do
  begin
    j := 0;
    while j < 100 do
    begin
      j := j + 1;
      if a[j - 1] < i then
        Continue;
      if a[j - 1] > 90 then
        Break;
      s := s + a[j - 1];
    end;
    t := t + j;
  end;
  Print(IntToStr(s) + ' ' + IntToStr(t));
end.)",
         "20188 977"},
        // elements compared and exchanged by calls run in place: a value array another shares sorted
        // apart from it, and an index past the end
        {R"(type TPair = record Key: Integer; Val: Double; end;
function Less(const x, y: TPair): Boolean;
begin
  Result := (x.Key < y.Key) or ((x.Key = y.Key) and (x.Val < y.Val));
end;
procedure Swap(var x, y: TPair);
var t: TPair;
begin
  t := x;
  x := y;
  y := t;
end;
var a: array of TPair; b, c: array[0..99] of TPair; i, j, n: Integer;
begin
  n := 100;
  SetLength(a, n);
  for i := 0 to n - 1 do
  begin
    a[i].Key := (i * 37) mod 101;
    a[i].Val := i;
    b[i] := a[i];
  end;
  c := b;
  for i := 0 to n - 2 do
    for j := i + 1 to n - 1 do
      if Less(b[j], b[i]) then
        Swap(b[i], b[j]);
  Print(IntToStr(b[1].Key) + ' ' + IntToStr(b[99].Key) + ' ' + IntToStr(c[1].Key));
  try
    for i := 0 to n - 1 do
      for j := i + 1 to n - 1 + i div 50 do
        if Less(a[j], a[i]) then
          Swap(a[i], a[j]);
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(j) + ' ' + IntToStr(a[0].Key));
  end;
end.)",
         "1 100 37 Out Of Range 50 100 0"},
        // the index past the end in a late round, through a var parameter and on a local array
        {R"(procedure Sum(var a: array of Integer; n: Integer);
var i, s: Integer;
begin
  s := 0;
  for i := 0 to n do
    s := s + a[i];
  Print(IntToStr(s));
end;
var a: array of Integer; b: array[1..50] of Integer; i, s: Integer;
begin
  SetLength(a, 100);
  for i := 0 to 99 do
    a[i] := i;
  for i := 1 to 50 do
    b[i] := i;
  try
    s := 0;
    for i := 1 to 60 do
      s := s + b[i];
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(s));
  end;
  Sum(a, 99);
  Sum(a, 100);
end.)",
         "Out Of Range 51 1275 4950 Out Of Range"},
        // a nil array in a loop that reads no element, then one that does
        {R"(var a: array of Integer; i, s: Integer;
begin
  s := 0;
  for i := 1 to 500 do
    if i > 1000 then
      s := s + a[i];
  Print(IntToStr(s));
  for i := 1 to 500 do
    s := s + a[0];
end.)",
         "0 Out Of Range"},
        // a value array another variable shares, first written late in the loop: made its own, the
        // other kept
        {R"(var a, b: array[0..99] of Integer; i, k, s: Integer;
begin
  for i := 0 to 99 do
    a[i] := i;
  s := 0;
  for k := 1 to 3 do
  begin
    b := a;
    for i := 0 to 99 do
    begin
      s := s + b[i];
      if i >= 80 then
        b[i] := b[i] + a[i] + k;
    end;
  end;
  Print(IntToStr(a[99]) + ' ' + IntToStr(b[99]) + ' ' + IntToStr(s));
end.)",
         "99 201 14850"},
        // a record another variable shares, its fields first written late in the loop
        {R"(type TAcc = record Total, Count: Integer; end;
var t, u: TAcc; i, k: Integer;
begin
  for k := 1 to 3 do
  begin
    u := t;
    for i := 1 to 100 do
      if i > 50 then
      begin
        t.Total := t.Total + i;
        t.Count := t.Count + u.Count + 1;
      end;
  end;
  Print(IntToStr(t.Total) + ' ' + IntToStr(t.Count) + ' ' + IntToStr(u.Total) + ' ' + IntToStr(u.Count));
end.)",
         "11325 132650 7550 2600"},
        // the array resized, or another assigned to its variable, inside the loop: found again after
        {R"(var a, b: array of Integer; i, s: Integer;
procedure Shrink;
begin
  SetLength(a, 10);
end;
begin
  SetLength(a, 100);
  SetLength(b, 100);
  for i := 0 to 99 do
  begin
    a[i] := i;
    b[i] := 2 * i;
  end;
  s := 0;
  for i := 0 to 99 do
  begin
    if i = 50 then
      a := b;
    s := s + a[i];
  end;
  Print(IntToStr(s));
  SetLength(a, 100);
  s := 0;
  try
    for i := 0 to 99 do
    begin
      s := s + a[i];
      if i = 70 then
        Shrink;
    end;
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(s));
  end;
end.)",
         "8675 Out Of Range 71 4970"},
    });
}

TEST_F(ScriptJitTier, RowsAnInnerLoopFindsOnceMatchTheRunLoop) {
    // rows a[i] and b[j] of arrays of arrays held for each run over k: a row too short, one of no
    // elements and a row index past the end leave as the run loop raises
    const char* const kProduct = R"(var a, b: array of array of Double; i, j, k, n: Integer; s, t: Double;
begin
  n := 40;
  SetLength(a, n, n);
  SetLength(b, n, n);
  for i := 0 to n - 1 do
    for j := 0 to n - 1 do
    begin
      a[i][j] := i + j;
      b[i][j] := i - j;
    end;
  %1
  t := 0;
  try
    for i := 0 to %2 do
      for j := 0 to n - 1 do
      begin
        s := 0;
        for k := 0 to n - 1 do
          s := s + a[i][k] * b[j][k];
        t := t + s;
      end;
    Print(FloatToStr(t));
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i) + ' ' + IntToStr(j) + ' ' + IntToStr(k) + ' ' + FloatToStr(s));
  end;
end.)";
    ExpectSameRuns({
        {qPrintable(QString(kProduct).arg("", "n - 1")), "-8528000"},
        {qPrintable(QString(kProduct).arg("SetLength(a[3], 25);", "n - 1")), "Out Of Range 3 0 25 -5800"},
        {qPrintable(QString(kProduct).arg("SetLength(a[5], 0);", "n - 1")), "Out Of Range 5 0 0 0"},
        {qPrintable(QString(kProduct).arg("", "n")), "Out Of Range 40 0 0 0"},
    });
}

} // namespace

TEST_F(ScriptJitTier, RecordFieldsALoopKeepsMatchTheRunLoop) {
    ExpectSameRuns({
        // the record changed inside the loop by a field's assignment, a with-statement, a call, a
        // whole record loaded into it and another sharing it changed
        {R"(type TPair = record Key: Integer; Val: Double; end;
procedure Bump(var p: TPair);
begin
  p.Key := p.Key + 1;
end;
var a: array of TPair; t, u: TPair; i, s: Integer;
begin
  SetLength(a, 200);
  for i := 0 to 199 do
    a[i].Key := i * 3;
  t.Key := 5;
  s := 0;
  for i := 0 to 199 do
  begin
    s := s + t.Key;
    if i mod 7 = 0 then
      t.Key := t.Key + 2;
  end;
  for i := 0 to 199 do
  begin
    s := s + t.Key;
    if i mod 5 = 0 then
      with t do
        Key := Key - 1;
  end;
  for i := 0 to 199 do
  begin
    s := s + t.Key;
    if i mod 3 = 0 then
      Bump(t);
  end;
  for i := 0 to 199 do
  begin
    if i mod 9 = 0 then
      t := a[i];
    s := s + t.Key;
  end;
  u := t;
  for i := 0 to 199 do
  begin
    s := s + t.Key;
    u.Key := u.Key + i;
  end;
  Print(IntToStr(s) + ' ' + IntToStr(t.Key) + ' ' + IntToStr(u.Key));
end.)",
         "202819 594 20494"},
        // a var record naming an element the loop writes: its field read each round
        {R"(type TPair = record Key: Integer; Val: Double; end;
procedure Walk(var a: array of TPair; var p: TPair);
var i, s: Integer;
begin
  s := 0;
  for i := 0 to 199 do
  begin
    a[0].Key := a[0].Key + 1;
    s := s + p.Key;
  end;
  Print(IntToStr(s));
end;
var a: array of TPair;
begin
  SetLength(a, 3);
  Walk(a, a[0]);
end.)",
         "20100"},
        // an element out of range in the loop that keeps the local record's field
        {R"(type TPair = record Key: Integer; Val: Double; end;
procedure Sort(var a: array of TPair);
var t: TPair; i, j: Integer;
begin
  for i := 1 to High(a) do
  begin
    t := a[i];
    j := i - 1;
    while j >= -1 do
    begin
      if a[j].Key <= t.Key then
        Break;
      a[j + 1] := a[j];
      j := j - 1;
    end;
    a[j + 1] := t;
  end;
end;
var a: array of TPair; i: Integer;
begin
  SetLength(a, 300);
  for i := 0 to High(a) do
    a[i].Key := 1000 - Abs(100 - i) * 3;
  try
    Sort(a);
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(a[0].Key) + ' ' + IntToStr(a[299].Key));
  end;
end.)",
         "Out Of Range 700 403"},
    });
}
