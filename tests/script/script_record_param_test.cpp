#include "script/engine/jit/jit_tier.h"
#include "script_harness.h"

#include <gtest/gtest.h>

// Records passed to const parameters: the callee sees the caller's record itself, so a write made
// through a var parameter (or a routine it calls) shows through the const one, whatever the
// argument is and whether the routines run as machine code or not.
namespace {

// The script with the machine-code tier off and on: the same output; the output with the tier on.
QString SameOnBothTiers(const QString& script) {
    const bool wasOn = ScriptJit::Enabled();
    ScriptJit::SetEnabled(false);
    const TScriptRun off = RunScript(script);
    ScriptJit::SetEnabled(true);
    const TScriptRun on = RunScript(script);
    ScriptJit::SetEnabled(wasOn);
    EXPECT_EQ(on.Output, off.Output) << script.toStdString();
    EXPECT_EQ(on.Errors, off.Errors) << script.toStdString();
    return (on.Output + on.Errors).trimmed().replace('\n', ' ');
}

// Declarations shared by the cases: UpdR writes through its var parameter, then reads the const one;
// the call is made 200 times, enough for the tier to compile the routines and the loop.
constexpr const char* kDecls = R"(type
  TInner = record
    X, Y: Double;
  end;
  TRec = record
    A: Integer;
    V: TInner;
    Name: string;
  end;
  THolder = record
    Inner: TRec;
  end;
var g, g2: TRec; d: Double; arr: array of TRec; st: array[1..3] of TRec; h: THolder; i, seen: Integer;
function UpdR(var r: TRec; const c: TRec): Integer;
begin
  r.A := r.A + 1;
  Result := c.A;
end;
function UpdInner(var r: TInner; const c: TInner): Double;
begin
  r.X := r.X + 1;
  Result := c.X;
end;
function Peek(const c: TRec): Integer;
begin
  g.A := g.A + 10;
  Result := c.A;
end;
function Twice(var r, q: TRec): Integer;
begin
  r.A := r.A + 1;
  q.A := q.A + 1;
  Result := r.A;
end;
procedure Grow(var r: TRec; k: Double);
begin
  r.V.X := r.V.X * k;
  r.V.Y := r.V.Y * k;
end;
function Dot(const a, b: TInner): Double;
begin
  Result := a.X * b.X + a.Y * b.Y;
end;
function Half(const a: TInner): Double;
begin
  if a.X > 3 then
    Result := a.X / 2
  else
    Result := a.Y;
end;
function Made(n: Integer): TRec;
begin
  Result.A := n;
  Result.Name := 'made';
end;
function Pass(var r: TRec; const c: TRec): Integer;
begin
  Result := UpdR(r, c);
end;
)";

struct TCase {
    const char* Body;
    const char* Expected;
};

TEST(ScriptConstRecord, ConstParameterSeesWritesToTheCallersRecord) {
    const TCase cases[] = {
        // a variable passed to both parameters
        {"g.A := 0; for i := 1 to 200 do seen := UpdR(g, g); Print(IntToStr(seen) + ' ' + IntToStr(g.A));",
         "200 200"},
        // an element of a dynamic array and of a static one
        {"SetLength(arr, 3); for i := 1 to 200 do seen := UpdR(arr[1], arr[1]); Print(IntToStr(seen));",
         "200"},
        {"for i := 1 to 200 do seen := UpdR(st[2], st[2]); Print(IntToStr(seen) + ' ' + IntToStr(st[1].A));",
         "200 0"},
        // a field of a record, and a record nested in one
        {"for i := 1 to 200 do seen := UpdR(h.Inner, h.Inner); Print(IntToStr(seen));", "200"},
        {"for i := 1 to 200 do Print(FloatToStr(UpdInner(g.V, g.V)));", nullptr},
        // a global the callee writes while it holds the const parameter
        {"g.A := 0; for i := 1 to 200 do seen := Peek(g); Print(IntToStr(seen));", "2000"},
        // two var parameters naming one record nested in another, or one element of a static array:
        // a write through either is kept
        {"for i := 1 to 200 do seen := Twice(h.Inner, h.Inner); Print(IntToStr(seen) + ' ' + "
         "IntToStr(h.Inner.A));",
         "400 400"},
        {"for i := 1 to 200 do seen := Twice(st[3], st[3]); Print(IntToStr(seen) + ' ' + IntToStr(st[3].A));",
         "400 400"},
        // floats passed by value beside records passed by reference; a record shared with a copy
        // made before is written alone (the copy keeps its values)
        {"g.V.X := 1; g.V.Y := 2; g2 := g; for i := 1 to 200 do Grow(g, 1.5); "
         "Print(IntToStr(Round(Dot(g.V, g2.V) / Dot(g2.V, g2.V) / Power(1.5, 200))) + ' ' + "
         "FloatToStr(g2.V.Y));",
         "1 2"},
        // Double results taken into double arithmetic: made right before the return, or not
        {"d := 0; g.V.Y := 0.1; for i := 1 to 200 do begin g.V.X := i; d := d + Dot(g.V, g.V) * 0.5 + "
         "Half(g.V); end; "
         "Print(FloatToStr(d));",
         "1353398.3"},
        // a const parameter passed on to another routine's const parameter
        {"g.A := 0; for i := 1 to 200 do seen := Pass(g, g); Print(IntToStr(seen));", "200"},
    };
    const uint64_t compiled = ScriptJit::RoutinesCompiled();
    for (const TCase& c : cases) {
        const QString out = SameOnBothTiers(QString(kDecls) + "begin\n" + c.Body + "\nend.");
        if (c.Expected)
            EXPECT_EQ(out, c.Expected) << c.Body;
        else
            EXPECT_TRUE(out.endsWith(" 200")) << c.Body << " gave " << out.right(40).toStdString();
    }
    EXPECT_GT(ScriptJit::RoutinesCompiled(), compiled) << "no routine ran as machine code";
}

TEST(ScriptConstRecord, TemporariesStillPass) {
    const TCase cases[] = {
        // a function's result and a copy made by an assignment's right side
        {"seen := 0; for i := 1 to 200 do seen := seen + Peek(Made(i)); Print(IntToStr(seen) + ' ' + "
         "Made(3).Name);",
         "20100 made"},
        {"g.A := 7; for i := 1 to 200 do seen := UpdR(g, Made(g.A)); Print(IntToStr(seen) + ' ' + "
         "IntToStr(g.A));",
         "206 207"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SameOnBothTiers(QString(kDecls) + "begin\n" + c.Body + "\nend."), c.Expected) << c.Body;
}

// A whole record stored through a var parameter naming an element, from a local, a const parameter
// and a value parameter: the values arrive, and under the address sanitizer's leak check no copy
// made on the way outlives the call.
TEST(ScriptConstRecord, WholeRecordsStoredIntoElements) {
    const char* decls = R"(
procedure Init(var r: TRec; n: Integer);
var t: TRec;
begin
  t.A := n;
  t.Name := IntToStr(n);
  r := t;
end;
procedure AssignR(var x: TRec; const y: TRec);
begin
  x := y;
end;
procedure ByValue(var x: TRec; y: TRec);
begin
  y.A := y.A + 1;
  x := y;
end;
)";
    const TCase cases[] = {
        {"SetLength(arr, 3); for i := 1 to 200 do begin Init(arr[i mod 3], i); Init(st[i mod 3 + 1], -i); "
         "end; "
         "Print(arr[0].Name + ' ' + arr[2].Name + ' ' + st[1].Name + ' ' + IntToStr(st[3].A));",
         "198 200 -198 -200"},
        {"SetLength(arr, 3); for i := 1 to 200 do begin g.A := i; g.Name := 'g'; AssignR(arr[i mod 3], g); "
         "AssignR(st[i mod 3 + 1], arr[i mod 3]); end; Print(IntToStr(arr[1].A) + st[2].Name + "
         "IntToStr(st[2].A));",
         "199g199"},
        {"SetLength(arr, 3); for i := 1 to 200 do begin g.A := i; ByValue(arr[i mod 3], g); "
         "ByValue(st[i mod 3 + 1], arr[i mod 3]); end; Print(IntToStr(arr[0].A) + ' ' + IntToStr(st[1].A) + "
         "' ' + IntToStr(g.A));",
         "199 200 200"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SameOnBothTiers(QString(kDecls) + decls + "begin\n" + c.Body + "\nend."), c.Expected)
            << c.Body;
}

// What may not be written: a const parameter (its fields, the elements of its static arrays) and a
// for loop's control variable inside the loop.
TEST(ScriptConstRecord, LockedVariablesAreRefused) {
    CheckScriptCases({
        {"type R = record A: Integer; S: array[0..1] of Integer; end;\n"
         "procedure P(const c: R); begin c.A := 1; end;",
         "", "COMPILE: Left side cannot be assigned to"},
        {"type R = record A: Integer; S: array[0..1] of Integer; end;\n"
         "procedure P(const c: R); begin c.S[1] := 1; end;",
         "", "COMPILE: Left side cannot be assigned to"},
        {"procedure P(const n: Integer); begin Inc(n); end;", "", "COMPILE: Left side cannot be assigned to"},
        {"procedure P(const s: string); begin s[1] := 'x'; end;", "",
         "COMPILE: Left side cannot be assigned to"},
        {"type R = record A: Integer; end;\nprocedure Q(var x: Integer); begin end;\n"
         "procedure P(const c: R); begin Q(c.A); end;",
         "", "COMPILE: Constant object cannot be passed as var parameter"},
        {"var i: Integer;", "for i := 1 to 3 do i := 5;",
         "COMPILE: For loop control variable cannot be assigned to"},
        {"var i: Integer;", "for i := 1 to 3 do begin Inc(i); end;",
         "COMPILE: For loop control variable cannot be assigned to"},
        {"var i, j: Integer;", "for i := 1 to 2 do for j := 1 to 2 do for i := 1 to 2 do ;",
         "COMPILE: For loop control variable cannot be assigned to"},
        // after its loop, and in a loop on another variable, it is a variable again; a const
        // record's fields may be read, and a dynamic array in it written
        {"type R = record A: Integer; D: array of Integer; end;\n"
         "function P(const c: R): Integer; begin c.D[0] := 7; Result := c.A + c.D[0]; end;\n"
         "var i, j: Integer; v: R;",
         "for i := 1 to 2 do ; i := 10; for j := 1 to 2 do i := i + j; SetLength(v.D, 1); v.A := 1; "
         "Print(IntToStr(i) + ' ' + IntToStr(P(v)) + ' ' + IntToStr(v.D[0]));",
         "13 8 7"},
    });
}

} // namespace
