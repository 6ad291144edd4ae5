// Arrays a routine reaches through a var parameter or in an enclosing routine's frame, variables of
// enclosing routines, and records a routine's frame holds, in compiled loops and routines against the
// run loop.
#include "script_jit_harness.h"

using namespace ScriptJitTest;

namespace {
const char* const kPair = R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
  TPairs = array of TPair;
)";
// Fills a with n pairs of pseudo-random keys, then prints the first and last keys and a checksum.
const char* const kFill = R"(  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed mod 1000;
    a[i].Val := seed / 7;
  end;
)";
// A routine nested in one with the array a, swapping two of its elements through a local record.
const char* const kSwap = R"(  procedure Swap(x, y: Integer);
  var t: TPair;
  begin
    t := a[x];
    a[x] := a[y];
    a[y] := t;
  end;
)";
const char* const kReport = R"(  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
)";
} // namespace

// Sorting an array a routine takes by var (open or dynamic), or one a nested routine reaches in its
// host's frame, swapping through a local record.
TEST_F(ScriptJitTier, ArraysOfVarParametersAndEnclosingRoutinesAreSortedInMachineCode) {
    const QString decls = QString(kPair) + "var a: TPairs; i, n, seed: Integer; sum: Double;\n";
    const QString main = QString("begin\n  n := 300;\n") + kFill + "  Sort(a);\n" + kReport + "end.";
    const QString sorts[] = {
        R"(procedure Sort(var a: array of TPair);
var t: TPair; i, j: Integer;
begin
  for i := 0 to High(a) - 1 do
    for j := i + 1 to High(a) do
      if a[j].Key < a[i].Key then
      begin
        t := a[i];
        a[i] := a[j];
        a[j] := t;
      end;
end;
)",
        QString("procedure Sort(var a: TPairs);\nvar i, j: Integer;\n") + kSwap + R"(begin
  for i := 0 to High(a) - 1 do
    for j := i + 1 to High(a) do
      if a[j].Key < a[i].Key then
        Swap(i, j);
end;
)",
        // the host's own local array, and a key read through the host's frame
        R"(procedure Sort(var out: TPairs);
var a: TPairs; i, j, swaps: Integer;
  procedure Swap(x, y: Integer);
  var t: TPair;
  begin
    t := a[x];
    a[x] := a[y];
    a[y] := t;
    swaps := swaps + 1;
  end;
begin
  a := Copy(out);
  swaps := 0;
  for i := 0 to High(a) - 1 do
    for j := i + 1 to High(a) do
      if a[j].Key < a[i].Key then
        Swap(i, j);
  out := a;
  Print(IntToStr(swaps));
end;
)",
    };
    const char* const expected[] = {"1 993 8428483", "1 993 8428483", "15066 1 993 8428483"};
    for (size_t k = 0; k < std::size(sorts); ++k)
        ExpectSameRun(decls + sorts[k] + main, expected[k]);
    // the second element of a nested swap out of range, after its first was taken
    ExpectSameRun(decls + "procedure Mix(var a: TPairs);\nvar i: Integer;\n" + kSwap + R"(begin
  try
    for i := 0 to High(a) do
      Swap(i, (i * 7) mod (Length(a) + 3));
  except
    on E: Exception do
      Print(E.Message + ' ' + IntToStr(i));
  end;
end;
)" + "begin\n  n := 300;\n" +
                      kFill + "  Mix(a);\n" + kReport + "end.",
                  "Out Of Range 43 928 217 8309236");
}

// A var open array written in a loop makes the static array it names its own first; one taken by
// value is the routine's own; Integers of the host read and written by a nested routine in a loop.
TEST_F(ScriptJitTier, OpenArraysAndHostVariablesKeepTheirValuesInMachineCode) {
    ExpectSameRuns({
        {R"(type TBlock = array[0..99] of Integer;
var s, u: TBlock; d: array of Integer; i: Integer;
procedure Fill(var a: array of Integer; k: Integer);
var i: Integer;
begin
  for i := 0 to High(a) do
    a[i] := a[i] + i * k;
end;
function Doubled(a: array of Integer): Integer;
var i: Integer;
begin
  for i := 0 to High(a) do
    a[i] := a[i] * 2;
  Result := a[High(a)];
end;
begin
  for i := 0 to 99 do s[i] := i;
  u := s;
  Fill(s, 3);
  SetLength(d, 100);
  Fill(d, 1);
  Print(IntToStr(s[9]) + ' ' + IntToStr(u[9]) + ' ' + IntToStr(Doubled(s)) + ' ' + IntToStr(s[9]) + ' ' +
    IntToStr(Doubled(d)) + ' ' + IntToStr(d[9]));
end.)",
         "36 9 792 36 198 9"},
        {R"(function Score(n: Integer): Integer;
var base, calls: Integer; flag: Boolean;
  function Weight(k: Integer): Integer;
    function Bias: Integer;
    begin
      Result := base + k mod 2;
      calls := calls + 1;
    end;
  begin
    flag := not flag;
    if flag then
      Result := k * 3 + Bias
    else
      Result := k - Bias;
  end;
var i: Integer;
begin
  base := n mod 4;
  calls := 0;
  flag := False;
  Result := 0;
  for i := 1 to 300 do
    Result := (Result + Weight(i + n)) mod 1000003;
  Result := Result + calls;
end;
var i, t: Integer;
begin
  t := 0;
  for i := 1 to 200 do
    t := (t + Score(i)) mod 1000003;
  Print(IntToStr(t));
end.)",
         "149910"},
    });
}

// A routine with a local record called recursively (the record its return keeps taken by the outer
// call) and left by an exception: the records it holds are freed or kept, never shared.
TEST_F(ScriptJitTier, LocalRecordsOfCalledRoutinesAreNeverShared) {
    ExpectSameRun(QString(kPair) + R"(var a: TPairs; i, n, total: Integer;
function Depth(k: Integer): Integer;
var t: TPair;
begin
  t := a[k mod n];
  t.Key := t.Key + k;
  if k > 0 then
    Result := Depth(k - 1) + t.Key
  else
    Result := t.Key;
  a[k mod n] := t;
end;
procedure Check(k: Integer);
var t: TPair;
begin
  t := a[k];
  if t.Key < 0 then
    raise Exception.Create('negative ' + IntToStr(k));
  a[k].Val := t.Val + 1;
end;
begin
  n := 10;
  SetLength(a, n);
  for i := 0 to n - 1 do
    a[i].Key := i;
  total := 0;
  for i := 1 to 200 do
    total := (total + Depth(i mod 7)) mod 1000003;
  a[3].Key := -1;
  for i := 0 to n - 1 do
    try
      Check(i);
    except
      on E: Exception do
        total := total + Length(E.Message);
    end;
  Print(IntToStr(total) + ' ' + IntToStr(a[9].Key) + ' ' + FloatToStr(a[0].Val + a[3].Val));
end.)",
                  "81769 9 1");
}
