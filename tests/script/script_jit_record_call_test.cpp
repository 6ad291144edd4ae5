// Whole records and calls of routines with nested routines in compiled loops, against the run loop.
#include "script_jit_harness.h"

using namespace ScriptJitTest;

namespace {
// An exchange sort of the records in a by their Key, swapping whole records through t.
const char* const kSwapSort = R"(
  for i := 0 to n - 2 do
    for j := i + 1 to n - 1 do
      if a[j].Key < a[i].Key then
      begin
        t := a[i];
        a[i] := a[j];
        a[j] := t;
      end;
)";
} // namespace

// Whole records copied between a variable and an element, and between elements, inside compiled loops:
// a sort swapping through a temporary, a static array, a copy changed afterwards, a range error.
TEST_F(ScriptJitTier, RecordElementsSwappedThroughATemporaryMatchTheRunLoop) {
    ExpectSameRun(R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
var a: array of TPair; s: array[1..5] of TPair; t, u: TPair; i, j, n, sum: Integer; tot: Double;
begin
  n := 200;
  SetLength(a, n);
  for i := 0 to n - 1 do
  begin
    a[i].Key := (i * 7919) mod 211;
    a[i].Val := a[i].Key / 4;
  end;
)" + QString(kSwapSort) +
                      R"(  sum := 0; tot := 0;
  for i := 0 to n - 1 do
  begin
    if i > 0 then
      if a[i - 1].Key > a[i].Key then
        sum := sum + 100000;
    sum := sum + a[i].Key * (i mod 5);
    tot := tot + a[i].Val * (i mod 3);
  end;
  for i := 1 to 5 do
  begin
    s[i].Key := 10 * i; s[i].Val := i / 2;
  end;
  for i := 1 to 100 do
  begin
    j := i mod 5 + 1;
    u := s[j];
    u.Key := u.Key + 1;
    s[j] := s[(j mod 5) + 1];
    s[(j mod 5) + 1] := u;
  end;
  t := s[1];
  t.Key := -1;
  Print(IntToStr(sum) + ' ' + FloatToStr(tot) + ' ' + IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' +
    IntToStr(s[1].Key) + ' ' + IntToStr(s[2].Key) + ' ' + IntToStr(s[3].Key) + ' ' + IntToStr(s[4].Key) + ' ' +
    IntToStr(s[5].Key) + ' ' + FloatToStr(s[5].Val) + ' ' + IntToStr(t.Key));
end.)",
                  "42214 5207.5 0 210 10 120 30 40 50 2.5 -1");
    // a temporary that held a record of another type, and an index out of range mid-swap
    ExpectSameRun(R"(type
  TPair = record Key: Integer; Val: Double; end;
  TOther = record A, B, C: Integer; end;
var a: array of TPair; o: array of TOther; p: TOther; t: TPair; i, k: Integer;
begin
  SetLength(a, 10); SetLength(o, 3);
  k := 0;
  for i := 0 to 200 do
  begin
    p := o[i mod 3];
    t := a[i mod 10];
    t.Key := t.Key + i;
    a[(i * 3) mod 10] := a[(i + 1) mod 10];
    a[(i * 7) mod 10] := t;
    k := k + t.Key + p.A;
    if i = 150 then
      a[i] := t;
  end;
end.)",
                  "Out Of Range");
}

// A record with a string field takes the same statements in the run loop: copies stay copies.
TEST_F(ScriptJitTier, RecordsWithStringFieldsStayCopiesWhenSwapped) {
    const QString named = R"(type
  TNamed = record
    Key: Integer;
    Name: string;
  end;
  TNames = array of TNamed;
)";
    // a of n records keyed in a scrambled order, each named after its key
    const QString fill = R"(begin
  n := 100;
  SetLength(a, n);
  for i := 0 to n - 1 do
  begin
    a[i].Key := (i * 37) mod 101;
    a[i].Name := 'n' + IntToStr(a[i].Key);
  end;
)";
    const auto expectBoth = [](const QString& script, const char* expected) {
        const auto [off, on] = BothTiers(script);
        EXPECT_EQ(off.Output.trimmed().replace('\n', ' '), expected) << off.Errors.toStdString();
        EXPECT_EQ(on.Output, off.Output) << on.Errors.toStdString();
    };
    expectBoth(named + "var a: TNames; t: TNamed; i, j, n: Integer; s: string;\n" + fill + kSwapSort +
                   R"(  t := a[0];
  t.Name := t.Name + 'x';
  a[1] := t;
  t.Name := 'changed';
  s := '';
  for i := 0 to 3 do
    s := s + a[i].Name + ',';
  Print(s + a[n - 1].Name + ' ' + t.Name);
end.)",
               "n0,n0x,n2,n3,n100 changed");
    // swapped by a nested routine whose local record is changed after the swap
    expectBoth(named + R"(procedure Sort(var a: TNames);
var i, j: Integer; log: string;
  procedure Swap(x, y: Integer);
  var t: TNamed;
  begin
    t := a[x];
    a[x] := a[y];
    a[y] := t;
    t.Name := t.Name + '!';
    if Length(log) < 30 then
      log := log + t.Name;
  end;
begin
  log := '';
  for i := 0 to High(a) - 1 do
    for j := i + 1 to High(a) do
      if a[j].Key < a[i].Key then
        Swap(i, j);
  Print(log);
end;
var a: TNames; i, n: Integer; s: string;
)" + fill + R"(  Sort(a);
  s := '';
  for i := 0 to 3 do
    s := s + a[i].Name + ',';
  Print(s + a[n - 1].Name);
end.)",
               "n37!n10!n3!n2!n74!n37!n20!n10! n0,n1,n2,n3,n100");
}

// Routines with nested routines called from compiled loops: the nested one reads and writes the
// caller's variables through the display, the outer one recurses, and an exception raised in the
// nested one leaves the display as the calls found it.
TEST_F(ScriptJitTier, CalleesWithNestedRoutinesRunFromCompiledLoops) {
    ExpectSameRun(R"(function Score(n: Integer): Integer;
var base: Integer;
  function Weight(k: Integer): Integer;
  begin
    Result := k * 3 + base;
    base := base + 1;
  end;
begin
  base := n mod 4;
  case n mod 6 of
    0: Result := Weight(n mod 5);
    1, 2: Result := n mod 11;
    3..4: Result := Weight(2) - base;
  else
    if n mod 12 = 5 then Result := Score(n div 2) + 1 else Result := -1;
  end;
end;
var i, t: Integer;
begin
  t := 0;
  for i := 1 to 3000 do
    t := (t + Score(i)) mod 1000003;
  Print(IntToStr(t));
end.)",
                  "14748", {}, true);
    ExpectSameRun(R"(function F(n: Integer): Integer;
  function G(k: Integer): Integer;
  begin
    if k = 777 then
      raise Exception.Create('bad ' + IntToStr(n));
    Result := k + n;
  end;
begin
  Result := G(n) mod 7;
end;
var i, t: Integer;
begin
  t := 0;
  try
    for i := 1 to 1000 do
      t := t + F(i);
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(t));
  end;
  for i := 1 to 500 do
    t := t + F(i);
  Print(IntToStr(t));
end.)",
                  "bad 777 2331 3834");
}
