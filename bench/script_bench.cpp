// Script engine against the same programs compiled by Free Pascal with -O2, in one run: each workload
// runs several times on each side, and the table gives the fastest and the median time of each and
// their ratio (goal: within 3 times of native code). Both sides time the workload inside the program,
// so that starting a process counts on neither: the native program through a unit whose
// initialization and finalization bracket its main block, the engine around compiling and running
// the script. The engine runs each workload in a fresh process of this program and warm, in this one.
// The memory lines give what an array of ten million Booleans and one of a million records take.
// "--workload=<name>" runs one workload once in the engine alone and prints its seconds and output
// (also for valgrind --tool=callgrind: instruction counts do not depend on the load of the machine);
// "--sequence=<name>,<name>..." runs several in this process, one after the other;
// QZ_BENCH_WORKLOADS=<name>,<name>... limits the comparison to those. --benchmark_filter=<regex> picks among
// the comparison with native code (Native), the memory lines (Memory) and the compile loop
// (BM_ScriptCompileExpression); one that picks none stops at once.
#include "bench_support.h"
#include "platform/format_settings.h"
#include "script/engine/script_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

struct Workload {
    const char* Name;
    const char* Script;
};

const Workload kWorkloads[] = {
    {"loop", R"(var i, sum: Integer;
begin
  sum := 0;
  for i := 1 to 50000000 do
    sum := sum + i;
  Print(IntToStr(sum));
end.)"},
    {"arithmetic", R"(var i, x: Integer; f: Double;
begin
  x := 1; f := 0;
  for i := 1 to 10000000 do
  begin
    x := (x * 31 + i) mod 1000003;
    f := f + i / 3.0;
  end;
  Print(IntToStr(x) + ' ' + IntToStr(Round(f)));
end.)"},
    {"string-building", R"(var i: Integer; s: string;
begin
  s := '';
  for i := 1 to 2000000 do
    s := s + 'abc';
  Print(IntToStr(Length(s)));
end.)"},
    {"procedure-calls", R"(function Add(a, b: Integer): Integer;
begin
  Result := a + b;
end;
var i, t: Integer;
begin
  t := 0;
  for i := 1 to 5000000 do
    t := Add(t, i) mod 1000;
  Print(IntToStr(t));
end.)"},
    {"stringlist", R"(var sl: TStringList; i, n: Integer;
begin
  sl := TStringList.Create;
  try
    for i := 1 to 200000 do
      sl.Add(IntToStr((i * 7919) mod 200003));
    sl.Sort;
    n := 0;
    for i := 0 to sl.Count - 1 do
      if Length(sl[i]) > 4 then
        n := n + 1;
    Print(IntToStr(n) + ' ' + sl[0]);
  finally
    sl.Free;
  end;
end.)"},
    {"trial-division", R"(var n, d, count: Integer; prime: Boolean;
begin
  count := 0;
  for n := 2 to 150000 do
  begin
    prime := True;
    d := 2;
    while d * d <= n do
    begin
      if n mod d = 0 then
      begin
        prime := False;
        Break;
      end;
      Inc(d);
    end;
    if prime then
      Inc(count);
  end;
  Print(IntToStr(count));
end.)"},
    {"sieve", R"(var flags: array of Boolean; i, j, count, round: Integer;
begin
  SetLength(flags, 2000001);
  for round := 1 to 5 do
  begin
    for i := 2 to High(flags) do
      flags[i] := True;
    count := 0;
    for i := 2 to High(flags) do
      if flags[i] then
      begin
        Inc(count);
        j := i + i;
        while j <= High(flags) do
        begin
          flags[j] := False;
          j := j + i;
        end;
      end;
  end;
  Print(IntToStr(count));
end.)"},
    {"fib", R"(function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;
begin
  Print(IntToStr(Fib(32)));
end.)"},
    {"record-calls", R"(type
  TPoint = record
    X, Y: Integer;
  end;
function Distance(a, b: TPoint): Integer;
begin
  Result := Abs(a.X - b.X) + Abs(a.Y - b.Y);
end;
function Moved(p: TPoint; d: Integer): TPoint;
begin
  Result.X := p.X + d;
  Result.Y := p.Y - d;
end;
var p, q: TPoint; i, t: Integer;
begin
  p.X := 0; p.Y := 0; q.X := 3; q.Y := 4; t := 0;
  for i := 1 to 2000000 do
  begin
    q := Moved(q, 1);
    t := (t + Distance(p, q)) mod 1000003;
  end;
  Print(IntToStr(t));
end.)"},
    // Programs of the same kinds written other ways: a static array in a local, a prime test as a
    // function, two-dimensional arrays of Doubles, Int64 recursion and a var parameter, records in an
    // array passed as var and const, characters of a string compared one by one.
    {"sieve-static", R"(procedure Run;
var flags: array[0..2000000] of Boolean; i, j, count, round: Integer;
begin
  for round := 1 to 5 do
  begin
    for i := 0 to 2000000 do
      flags[i] := i >= 2;
    count := 0;
    for i := 2 to 2000000 do
      if flags[i] then
      begin
        count := count + 1;
        j := i * 2;
        while j <= 2000000 do
        begin
          flags[j] := False;
          Inc(j, i);
        end;
      end;
  end;
  Print(IntToStr(count));
end;
begin
  Run;
end.)"},
    {"prime-function", R"(function IsPrime(n: Integer): Boolean;
var d: Integer;
begin
  Result := n >= 2;
  d := 2;
  while Result and (d * d <= n) do
  begin
    if n mod d = 0 then
      Result := False;
    d := d + 1;
  end;
end;
var n, count: Integer;
begin
  count := 0;
  for n := 1 to 150000 do
    if IsPrime(n) then
      count := count + 1;
  Print(IntToStr(count));
end.)"},
    {"matrix", R"(var a, b, m: array of array of Double; i, j, k, n: Integer; s: Double;
begin
  n := 250;
  SetLength(a, n, n);
  SetLength(b, n, n);
  SetLength(m, n, n);
  for i := 0 to n - 1 do
    for j := 0 to n - 1 do
    begin
      a[i][j] := i + j;
      b[i][j] := i - j;
    end;
  for i := 0 to n - 1 do
    for j := 0 to n - 1 do
    begin
      s := 0;
      for k := 0 to n - 1 do
        s := s + a[i][k] * b[k][j];
      m[i][j] := s;
    end;
  Print(FloatToStr(m[n - 1][n - 1]));
end.)"},
    {"fib-int64", R"(function Fib(n: Int64): Int64;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;
procedure Count(n: Integer; var total: Integer);
begin
  Inc(total);
  if n > 1 then
  begin
    Count(n - 1, total);
    Count(n - 2, total);
  end;
end;
var t: Integer;
begin
  Print(IntToStr(Fib(31)));
  t := 0;
  Count(30, t);
  Print(IntToStr(t));
end.)"},
    {"record-array", R"(type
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
end;
var items: array of TItem; i, r: Integer; sum: Double;
begin
  SetLength(items, 1000);
  for i := 0 to High(items) do
  begin
    items[i].Code := i;
    items[i].Qty := i mod 7;
    items[i].Price := i / 10;
  end;
  sum := 0;
  for r := 1 to 2000 do
    for i := 0 to High(items) do
    begin
      Bump(items[i]);
      sum := sum + Total(items[i]);
    end;
  Print(IntToStr(Round(sum)));
end.)"},
    {"char-scan", R"(var s: string; i, r, vowels: Integer; c: Char;
begin
  s := '';
  for i := 1 to 1000 do
    s := s + 'the quick brown fox jumps over the lazy dog ';
  vowels := 0;
  for r := 1 to 500 do
    for i := 1 to Length(s) do
    begin
      c := s[i];
      if (c = 'a') or (c = 'e') or (c = 'i') or (c = 'o') or (c = 'u') then
        Inc(vowels);
    end;
  Print(IntToStr(vowels));
end.)"},
    // The kinds of code scripts of the system are made of, each its own program: fields of records of
    // Doubles (a particle step: nested records in an array), calls of a host object's methods, set
    // operations, case chains and exceptions raised and handled in a loop.
    {"record-doubles", R"(type
  TVec = record
    X, Y, Z: Double;
  end;
  TParticle = record
    Pos, Vel: TVec;
    Mass: Double;
  end;
function Energy(const p: TParticle): Double;
begin
  Result := p.Mass * (p.Vel.X * p.Vel.X + p.Vel.Y * p.Vel.Y + p.Vel.Z * p.Vel.Z) / 2;
end;
var ps: array of TParticle; i, step: Integer; dt, e: Double;
begin
  SetLength(ps, 1000);
  for i := 0 to High(ps) do
  begin
    ps[i].Pos.X := i;
    ps[i].Pos.Y := i / 2;
    ps[i].Pos.Z := 0;
    ps[i].Vel.X := 1;
    ps[i].Vel.Y := 0.5;
    ps[i].Vel.Z := 0.25;
    ps[i].Mass := 1 + i mod 3;
  end;
  dt := 0.001;
  for step := 1 to 5000 do
    for i := 0 to High(ps) do
    begin
      ps[i].Vel.Y := ps[i].Vel.Y - 9.81 * dt;
      ps[i].Pos.X := ps[i].Pos.X + ps[i].Vel.X * dt;
      ps[i].Pos.Y := ps[i].Pos.Y + ps[i].Vel.Y * dt;
      ps[i].Pos.Z := ps[i].Pos.Z + ps[i].Vel.Z * dt;
    end;
  e := 0;
  for i := 0 to High(ps) do
    e := e + Energy(ps[i]);
  Print(IntToStr(Round(e)) + ' ' + IntToStr(Round(ps[500].Pos.Y)));
end.)"},
    // small routines taking records of three Doubles as const and var, called from a hot loop
    {"vec3-calls", R"(type
  TVec3 = record
    X, Y, Z: Double;
  end;
function Dot(const a, b: TVec3): Double;
begin
  Result := a.X * b.X + a.Y * b.Y + a.Z * b.Z;
end;
procedure Scale(var v: TVec3; k: Double);
begin
  v.X := v.X * k;
  v.Y := v.Y * k;
  v.Z := v.Z * k;
end;
var a, b: TVec3; i: Integer; s: Double;
begin
  a.X := 1; a.Y := 2; a.Z := 3;
  b.X := 0.5; b.Y := 0.25; b.Z := 0.125;
  s := 0;
  for i := 1 to 3000000 do
  begin
    s := s + Dot(a, b);
    Scale(b, 0.999);
    if i mod 1000 = 0 then
    begin
      b.X := 0.5; b.Y := 0.25; b.Z := 0.125;
    end;
  end;
  Print(IntToStr(Round(s)));
end.)"},
    {"method-calls", R"(var sl: TStringList; i, n: Integer;
begin
  sl := TStringList.Create;
  try
    n := 0;
    for i := 1 to 300000 do
    begin
      sl.Add('item' + IntToStr(i mod 100));
      if sl.Count > 20 then
      begin
        n := n + Length(sl[0]) + sl.IndexOf('item5');
        sl.Delete(0);
      end;
    end;
    Print(IntToStr(n) + ' ' + IntToStr(sl.Count));
  finally
    sl.Free;
  end;
end.)"},
    {"sets", R"(type
  TDay = (dMon, dTue, dWed, dThu, dFri, dSat, dSun);
  TDays = set of TDay;
var s, t: set of Byte; days: TDays; i, n: Integer; d: TDay; w: string;
begin
  n := 0;
  for i := 1 to 1000000 do
  begin
    s := [i mod 256, (i * 7) mod 256];
    t := s + [i mod 13];
    if (i mod 256) in t then
      Inc(n);
    if 5 in t * s then
      Inc(n);
    Include(s, i mod 200);
    Exclude(s, (i + 1) mod 200);
    if s <= t + [i mod 200] then
      Inc(n);
  end;
  days := [];
  for i := 1 to 1000000 do
  begin
    d := TDay(i mod 7);
    if d in [dSat, dSun] then
      days := days + [d]
    else
      days := days - [d];
    if days = [dSat, dSun] then
      Inc(n);
  end;
  w := 'Set operations, 2024 edition!';
  for i := 1 to 2000000 do
    if w[i mod Length(w) + 1] in ['a'..'z', 'A'..'Z'] then
      Inc(n);
  Print(IntToStr(n));
end.)"},
    {"case-chains", R"(var i, n: Integer; w: string;
begin
  n := 0;
  for i := 1 to 5000000 do
    case i mod 10 of
      0: n := n + 1;
      1, 2: n := n + 3;
      3..5: n := n - 1;
      6: n := n xor i;
      7: n := n + i mod 7;
      8: n := (n * 3) mod 1000003;
    else
      n := n - 2;
    end;
  w := 'the quick brown fox jumps over the lazy dog';
  for i := 1 to 2000000 do
    case w[i mod Length(w) + 1] of
      'a', 'e', 'i', 'o', 'u': n := n + 1;
      'b'..'d', 'f'..'h': n := n + 2;
      ' ': n := n - 1;
      'x', 'y', 'z': n := n + 3;
    else
      n := n xor 1;
    end;
  Print(IntToStr(n));
end.)"},
    {"exceptions", R"(var i, n: Integer;
begin
  n := 0;
  for i := 1 to 200000 do
  begin
    try
      if i mod 3 = 0 then
        raise Exception.Create('bad ' + IntToStr(i));
      n := n + 1;
    except
      on E: Exception do
        n := n + Length(E.Message);
    end;
    try
      n := n + i mod 5;
    finally
      n := n - 1;
    end;
  end;
  for i := 1 to 50000 do
    try
      n := n + StrToInt('z' + IntToStr(i));
    except
      on E: EConvertError do
        Inc(n);
    end;
  Print(IntToStr(n));
end.)"},
    {"record-sort", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
var a: array of TPair; t: TPair; i, j, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  for i := 0 to n - 2 do
    for j := i + 1 to n - 1 do
      if a[j].Key < a[i].Key then
      begin
        t := a[i];
        a[i] := a[j];
        a[j] := t;
      end;
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    {"case-nested", R"(function Score(n: Integer): Integer;
  function Weight(k: Integer): Integer;
  begin
    Result := k * 3 + 1;
  end;
begin
  case n mod 8 of
    0: Result := Weight(n mod 5);
    1, 2: Result := n mod 11;
    3..5: Result := Weight(2) - n mod 3;
    6: Result := n xor 5;
  else
    Result := -1;
  end;
end;
var i, t: Integer;
begin
  t := 0;
  for i := 1 to 5000000 do
    t := (t + Score(i)) mod 1000003;
  Print(IntToStr(t));
end.)"},
    // The same swap sort as record-sort written the other usual ways: in a routine taking the array as
    // an open array or as a var dynamic array, with the swap in a nested routine; and case-nested's
    // helper reading a local of its host, one level down and two.
    {"sort-open-array", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
procedure Sort(var a: array of TPair);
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
var a: array of TPair; i, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  Sort(a);
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    {"sort-var-dynarray", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
  TPairs = array of TPair;
procedure Sort(var a: TPairs);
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
var a: TPairs; i, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  Sort(a);
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    {"sort-nested-swap", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
  TPairs = array of TPair;
procedure Sort(var a: TPairs);
var i, j: Integer;
  procedure Swap(x, y: Integer);
  var t: TPair;
  begin
    t := a[x];
    a[x] := a[y];
    a[y] := t;
  end;
begin
  for i := 0 to High(a) - 1 do
    for j := i + 1 to High(a) do
      if a[j].Key < a[i].Key then
        Swap(i, j);
end;
var a: TPairs; i, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  Sort(a);
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    // Sorts of records written the other usual ways: by a Double field, an insertion sort over a var
    // open array, the comparison in a function taking const records, the exchange in a routine with
    // var parameters on the elements; sums through var parameters on elements and on a variable.
    {"sort-double-key", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
var a: array of TPair; t: TPair; i, j, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  for i := 0 to n - 2 do
    for j := i + 1 to n - 1 do
      if a[j].Val < a[i].Val then
      begin
        t := a[i];
        a[i] := a[j];
        a[j] := t;
      end;
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    {"insertion-sort", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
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
var a: array of TPair; i, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  Sort(a);
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    {"sort-less", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
function Less(const x, y: TPair): Boolean;
begin
  Result := (x.Key < y.Key) or ((x.Key = y.Key) and (x.Val < y.Val));
end;
var a: array of TPair; t: TPair; i, j, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  for i := 0 to n - 2 do
    for j := i + 1 to n - 1 do
      if Less(a[j], a[i]) then
      begin
        t := a[i];
        a[i] := a[j];
        a[j] := t;
      end;
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    {"sort-swap-call", R"(type
  TPair = record
    Key: Integer;
    Val: Double;
  end;
procedure Swap(var x, y: TPair);
var t: TPair;
begin
  t := x;
  x := y;
  y := t;
end;
procedure SwapInt(var x, y: Integer);
var t: Integer;
begin
  t := x;
  x := y;
  y := t;
end;
var a: array of TPair; k: array of Integer; i, j, n, seed: Integer; sum: Double;
begin
  n := 3000;
  SetLength(a, n);
  seed := 12345;
  for i := 0 to n - 1 do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i].Key := seed;
    a[i].Val := seed / 7;
  end;
  SetLength(k, n);
  for i := 0 to n - 1 do
    k[i] := a[n - 1 - i].Key;
  for i := 0 to n - 2 do
    for j := i + 1 to n - 1 do
    begin
      if a[j].Key < a[i].Key then
        Swap(a[i], a[j]);
      if k[j] < k[i] then
        SwapInt(k[i], k[j]);
    end;
  if k[0] <> a[0].Key then
    Print('unsorted');
  sum := 0;
  for i := 0 to n - 1 do
    sum := sum + a[i].Val * (i mod 13);
  Print(IntToStr(a[0].Key) + ' ' + IntToStr(a[n - 1].Key) + ' ' + IntToStr(Round(sum)));
end.)"},
    {"add-to-elements", R"(procedure AddTo(var x: Double; v: Double);
begin
  x := x + v;
end;
procedure Count(var c: Integer; n: Integer);
begin
  c := c + n;
end;
var totals: array of Double; counts: array[0..15] of Integer; i, k: Integer; sum: Double;
begin
  SetLength(totals, 16);
  for i := 1 to 5000000 do
  begin
    k := (i * 7) mod 16;
    AddTo(totals[k], i / 4);
    Count(counts[k], i mod 3);
  end;
  sum := 0;
  for k := 0 to 15 do
    sum := sum + totals[k] + counts[k];
  Print(FloatToStr(sum));
end.)"},
    {"accumulate-var", R"(procedure Accumulate(var total: Integer; n: Integer);
begin
  total := total + n;
end;
procedure AddAll(var total: Int64; n: Integer);
var i: Integer;
begin
  for i := 1 to n do
    total := total + i mod 7;
end;
var i, t: Integer; u: Int64;
begin
  t := 0;
  for i := 1 to 10000000 do
    Accumulate(t, i mod 1000);
  u := 0;
  AddAll(u, 20000000);
  Print(IntToStr(t) + ' ' + IntToStr(u));
end.)"},
    {"currency-sum", R"(procedure AddTo(var total: Currency; v: Currency);
begin
  total := total + v;
end;
var prices: array of Currency; i, k: Integer; total: Currency;
begin
  SetLength(prices, 1000);
  for i := 0 to 999 do
    prices[i] := (i mod 97) * 0.25 + 0.0125;
  total := 0;
  for k := 1 to 10000 do
    for i := 0 to 999 do
      AddTo(total, prices[i] * 3);
  Print(CurrToStr(total));
end.)"},
    {"nested-host-local", R"(function Score(n: Integer): Integer;
var base: Integer;
  function Weight(k: Integer): Integer;
  begin
    Result := k * 3 + base;
  end;
begin
  base := n mod 4;
  case n mod 8 of
    0: Result := Weight(n mod 5);
    1, 2: Result := n mod 11;
    3..5: Result := Weight(2) - n mod 3;
    6: Result := n xor 5;
  else
    Result := -1;
  end;
end;
var i, t: Integer;
begin
  t := 0;
  for i := 1 to 5000000 do
    t := (t + Score(i)) mod 1000003;
  Print(IntToStr(t));
end.)"},
    {"nested-two-levels", R"(function Score(n: Integer): Integer;
var base: Integer;
  function Weight(k: Integer): Integer;
    function Bias: Integer;
    begin
      Result := base + k mod 2;
    end;
  begin
    Result := k * 3 + Bias;
  end;
begin
  base := n mod 4;
  case n mod 8 of
    0: Result := Weight(n mod 5);
    1, 2: Result := n mod 11;
    3..5: Result := Weight(2) - n mod 3;
    6: Result := n xor 5;
  else
    Result := -1;
  end;
end;
var i, t: Integer;
begin
  t := 0;
  for i := 1 to 5000000 do
    t := (t + Score(i)) mod 1000003;
  Print(IntToStr(t));
end.)"},
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Compiles and runs a script; the time includes the compile, as a host pays it.
double EngineSeconds(const QString& script, QString& output) {
    output.clear();
    TScriptEngine engine;
    engine.RegisterFunction("procedure Print(const S: string);", [&output](TScriptCall& c) {
        output += c.Str(0) + "\n";
        return TScriptValue();
    });
    engine.SetScript(script);
    const auto start = std::chrono::steady_clock::now();
    if (!engine.Compile() || !engine.Execute()) {
        output = "error: " + engine.ErrorText() + engine.LastError();
        return -1;
    }
    return Seconds(start);
}

// The same in a fresh process of this program (--workload), which prints the seconds, then the output.
double EngineFreshSeconds(const char* name, QString& output) {
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--workload=") + name});
    run.waitForFinished(600000);
    output = QString::fromUtf8(run.readAllStandardOutput());
    const qsizetype eol = output.indexOf('\n');
    bool ok = false;
    const double secs = output.left(eol).toDouble(&ok);
    output = output.mid(eol + 1);
    return ok ? secs : -1;
}

// A unit whose initialization (after the run-time library's) and finalization (right after the main
// block) time the program's main block, written to the error output.
const char* kTimingUnit = R"(unit benchtime;
{$mode objfpc}
interface
implementation
uses Linux, UnixType;
var started: timespec;
function Elapsed: Double;
var now: timespec;
begin
  clock_gettime(CLOCK_MONOTONIC, @now);
  Result := (now.tv_sec - started.tv_sec) + (now.tv_nsec - started.tv_nsec) / 1e9;
end;
initialization
  clock_gettime(CLOCK_MONOTONIC, @started);
finalization
  WriteLn(StdErr, 'benchtime ', Elapsed:0:6);
  Flush(StdErr);
end.
)";

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Builds the program with fpc -O2 into the folder; false when fpc is missing or fails.
bool BuildNative(const QString& fpc, const QTemporaryDir& dir, const QString& script) {
    const QString program = "program t;\n{$mode delphiunicode}{$H+}\nuses SysUtils, Classes, benchtime;\n"
                            "procedure Print(const S: string); begin WriteLn(S); end;\n" +
                            script;
    if (!WriteFile(dir.filePath("benchtime.pas"), kTimingUnit) ||
        !WriteFile(dir.filePath("t.pas"), program.toUtf8()))
        return false;
    QProcess build;
    build.setWorkingDirectory(dir.path());
    build.start(fpc, {"-v0", "-O2", "t.pas"});
    return build.waitForFinished(120000) && build.exitCode() == 0;
}

// Runs the native program: the seconds its main block took.
double NativeSeconds(const QTemporaryDir& dir, QString& output) {
    QProcess run;
    run.start(dir.filePath("t"), {});
    run.waitForFinished(600000);
    output = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    const qsizetype at = err.lastIndexOf(QLatin1String("benchtime "));
    return at < 0 ? -1 : err.mid(at + 10).trimmed().toDouble();
}

struct Spread {
    double Min = -1, Median = -1;
};

Spread SpreadOf(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

int Repetitions() {
    const int n = qEnvironmentVariableIntValue("QZ_BENCH_REPS");
    return n > 0 ? n : 5;
}

QString RatioText(const Spread& a, const Spread& b) {
    return QString::asprintf("%5.1f / %5.1f", a.Min / b.Min, a.Median / b.Median);
}

void CompareWithNative() {
    const QString fpc = QStandardPaths::findExecutable("fpc");
    QTemporaryDir dir;
    const int reps = Repetitions();
    std::printf("%d runs each; seconds as min / median, each side timing the workload inside its program\n",
                reps);
    std::printf("%-15s %17s %17s %17s %13s %13s\n", "workload", "engine fresh", "engine warm", "fpc -O2",
                "ratio fresh", "ratio warm");
    // QZ_BENCH_WORKLOADS=<name>,<name>... compares only those
    const QStringList only = qEnvironmentVariable("QZ_BENCH_WORKLOADS").split(',', Qt::SkipEmptyParts);
    for (const Workload& w : kWorkloads) {
        if (!only.isEmpty() && !only.contains(QString::fromUtf8(w.Name)))
            continue;
        std::vector<double> fresh, warm, native;
        QString freshOut, warmOut, nativeOut;
        const bool built = !fpc.isEmpty() && BuildNative(fpc, dir, QString::fromUtf8(w.Script));
        for (int i = 0; i < reps; ++i) {
            fresh.push_back(EngineFreshSeconds(w.Name, freshOut));
            warm.push_back(EngineSeconds(w.Script, warmOut));
            if (built)
                native.push_back(NativeSeconds(dir, nativeOut));
        }
        const Spread f = SpreadOf(fresh), e = SpreadOf(warm), n = SpreadOf(native);
        std::printf("%-15s %7.4f / %7.4f %7.4f / %7.4f ", w.Name, f.Min, f.Median, e.Min, e.Median);
        if (!built) {
            std::printf("%17s\n", "n/a");
            continue;
        }
        const bool same = freshOut == nativeOut && warmOut == nativeOut;
        std::printf("%7.4f / %7.4f %s %s%s\n", n.Min, n.Median, qPrintable(RatioText(f, n)),
                    qPrintable(RatioText(e, n)), same ? "" : "  (outputs differ)");
    }
}

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd; // small blocks and mapped ones
}

// Heap the engine holds while the script below is at Measure (a big array, every element of it
// written), against what the same data takes in native code.
void MemoryOf(const char* what, const char* script, double nativeMb) {
    TScriptEngine engine;
    size_t held = 0;
    engine.RegisterFunction("procedure Measure;", [&held](TScriptCall&) {
        held = HeapInUse();
        return TScriptValue();
    });
    engine.SetScript(script);
    if (!engine.Compile())
        return;
    const size_t before = HeapInUse();
    if (!engine.Execute())
        return;
    const double mb = static_cast<double>(held - before) / 1e6;
    std::printf("memory of %s: %.1f MB (native %.1f MB, %.2f times)\n", what, mb, nativeMb, mb / nativeMb);
}

void Memory() {
    MemoryOf("Boolean[10,000,000]",
             "var a: array of Boolean; begin SetLength(a, 10000000); a[9999999] := True; Measure; end.", 10);
    MemoryOf("record of two Integers and a Double [1,000,000]",
             "type TItem = record A, B: Integer; D: Double; end;\n"
             "var a: array of TItem; i: Integer;\n"
             "begin SetLength(a, 1000000); for i := 0 to High(a) do a[i].D := i; Measure; end.",
             16);
}

// Engine set-up and compile of a one-line program, as the arithmetic-expression evaluator does it.
void BM_ScriptCompileExpression(benchmark::State& state) {
    for (auto _ : state) {
        TScriptEngine engine;
        engine.RegisterFunction("procedure MathScriptSonuc(AValue: Extended)",
                                [](TScriptCall&) { return TScriptValue(); });
        engine.SetScript("BEGIN\nMathScriptSonuc(12.0/5.0*(3.0+1.0));\nEND.");
        benchmark::DoNotOptimize(engine.Compile() && engine.Execute());
    }
}
BENCHMARK(BM_ScriptCompileExpression)->Unit(benchmark::kMicrosecond);

// "--sequence=a,b,..." runs the workloads one after the other in this process, each time printed:
// what a warm run meets, for profiling it alone ("all" stands for every workload, "fresh:a" runs a
// in a fresh process, as the table's runs alternate).
int RunSequence(const QStringList& names) {
    for (const QString& name : names)
        for (const Workload& w : kWorkloads) {
            QString out;
            if (name == QLatin1String("all") || name == QLatin1String(w.Name))
                std::printf("%-15s %.6f\n", w.Name, EngineSeconds(w.Script, out));
            else if (name == QLatin1String("fresh:") + QLatin1String(w.Name))
                std::printf("%-15s %.6f fresh\n", w.Name, EngineFreshSeconds(w.Name, out));
        }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FormatSettings().DecimalSeparator = '.';
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--workload=", 11) == 0) {
            for (const Workload& w : kWorkloads)
                if (std::strcmp(argv[i] + 11, w.Name) == 0) {
                    QString out;
                    const double secs = EngineSeconds(w.Script, out);
                    std::printf("%.6f\n%s", secs, qPrintable(out));
                    return 0;
                }
            std::fprintf(stderr, "no workload %s\n", argv[i] + 11);
            return 1;
        } else if (std::strncmp(argv[i], "--sequence=", 11) == 0) {
            return RunSequence(QString::fromUtf8(argv[i] + 11).split(','));
        }
    benchmark::Initialize(&argc, argv);
    QzBench::StopUnlessPicked({"Native", "Memory", "BM_ScriptCompileExpression"});
    if (QzBench::Picked("Native"))
        CompareWithNative();
    if (QzBench::Picked("Memory"))
        Memory();
    if (QzBench::Picked("BM_ScriptCompileExpression"))
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
