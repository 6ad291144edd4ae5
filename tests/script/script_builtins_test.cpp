/*
 * Checks the built-ins the compiler types itself (Inc, Dec, Length, High, Low, SetLength, Ord,
 * Succ, Copy, Delete, Insert, SizeOf, Exit and others) with two tables handed to CheckScriptCases
 * from the harness. Each case gives declarations, a main-block body and the expected text. The
 * first table expects what the Print calls write; when a case prints several times, the expected
 * text shows the calls joined by single spaces. The second table expects the compiler's refusal
 * after "COMPILE: ", or a run-time error after "RUN: ". Expected strings must match exactly,
 * including message wording and capitals, so a reworded compiler message means editing these
 * tables.
 */
#include "script_harness.h"

#include <gtest/gtest.h>

namespace {

// The built-ins the compiler types itself, each with its argument forms.
TEST(ScriptBuiltins, Results) {
    // Many expected texts join several values with no separator, so each digit must be traced.
    // "320254411" is Length(a)=3, High(a)=2, Low(a)=0, Low(s)=2, High(s)=5, Length(t)=4,
    // High(t)=4, Low(t)=1 and Length('x')=1. A Byte at 255, incremented, wraps to 0 instead of
    // failing, and i ends at 5+1-3=3. In "bcd|def|ab| 29" the space only separates two Print
    // calls: Copy('abc', 5, 1), starting past the end, gives an empty string, and Copy('abc', 0,
    // 2) gives 'ab'. Exit(x * 2) leaves F before Result := -1, so F(5) is 10 and F(0) is -1.
    CheckScriptCases({
        {"var i: Integer; b: Byte; c: Char; e: (eA, eB, eC);",
         "i := 5; Inc(i); Dec(i, 3); b := 255; Inc(b); c := 'a'; Inc(c, 2); e := eA; Inc(e);"
         "Print(IntToStr(i) + ' ' + IntToStr(b) + ' ' + c + ' ' + IntToStr(Ord(e)));",
         "3 0 c 1"},
        {"var v: Variant;", "v := 1.5; Inc(v); Print(VarToStr(v));", "2.5"},
        {"var a: array of Integer; s: array[2..5] of Char; t: string;",
         "SetLength(a, 3); t := 'abcd';"
         "Print(IntToStr(Length(a)) + IntToStr(High(a)) + IntToStr(Low(a)) + IntToStr(Low(s)) + "
         "IntToStr(High(s))"
         " + IntToStr(Length(t)) + IntToStr(High(t)) + IntToStr(Low(t)) + IntToStr(Length('x')));",
         "320254411"},
        {"var c: Char;", "c := 'x'; Print(IntToStr(Length(c)) + IntToStr(Length(c + c)));", "12"},
        {"var a: array of Integer;", "Print(IntToStr(High(a)) + ' ' + IntToStr(Length(a)));", "-1 0"},
        {"", "Print(IntToStr(High(Integer)) + ' ' + IntToStr(Low(ShortInt)) + ' ' + IntToStr(High(Byte)));",
         "2147483647 -128 255"},
        {"var s: string; a: array of string;",
         "s := 'ab'; SetLength(s, 4); SetLength(a, 2); a[1] := 'x'; SetLength(a, 3);"
         "Print(Copy(s, 1, 2) + IntToStr(Length(s)) + a[1] + IntToStr(Length(a[2])));",
         "ab4x0"},
        {"type TE = (eA, eB, eC);",
         "Print(IntToStr(Ord(True)) + IntToStr(Ord('A')) + IntToStr(Ord(eC)) + Chr(66) + "
         "IntToStr(Ord(Succ(eA)))"
         " + IntToStr(Pred(10)) + Succ('a'));",
         "1652B19b"},
        {"type TS = set of 0..9; var s: TS;",
         "s := [1]; Include(s, 3); Include(s, 1); Exclude(s, 1); Exclude(s, 7);"
         "if (3 in s) and not (1 in s) then Print('ok');",
         "ok"},
        {"var o: TObject; p: array of Integer;",
         "o := nil; if not Assigned(o) then Print('nil'); o := TObject.Create; if Assigned(o) then "
         "Print('obj');"
         "o.Free; if not Assigned(p) then Print('empty');",
         "nil obj empty"},
        {"var i: Integer; x: Int64;",
         "i := -7; x := -2147483648; x := x * 2;"
         "Print(IntToStr(Abs(i)) + ' ' + IntToStr(Sqr(i)) + ' ' + IntToStr(Abs(x)) + ' ' + "
         "FloatToStr(Abs(-2.5))"
         " + ' ' + FloatToStr(Sqr(1.5)));",
         "7 49 4294967296 2.5 2.25"},
        {"var a, b: array of Integer;",
         "Print(Copy('abcdef', 2, 3) + '|' + Copy('abcdef', 4) + '|' + Copy('abc', 0, 2) + '|' + Copy('abc', "
         "5, 1));"
         "SetLength(a, 4); a[2] := 9; b := Copy(a, 1, 2); Print(IntToStr(Length(b)) + IntToStr(b[1]));",
         "bcd|def|ab| 29"},
        {"var s: string;",
         "s := 'abcdef'; Delete(s, 2, 2); Print(s); Delete(s, 3, 100); Print(s); Insert('XY', s, 2); "
         "Print(s);"
         "Insert('!', s, 99); Print(s);",
         "adef ad aXYd aXYd!"},
        {"",
         "Print(IntToStr(SizeOf(Integer)) + IntToStr(SizeOf(Int64)) + IntToStr(SizeOf(Byte)) + "
         "IntToStr(SizeOf(Char))"
         " + IntToStr(SizeOf(Extended)) + IntToStr(SizeOf(Variant)));",
         "48121016"},
        {"var n: Integer; function F(x: Integer): Integer; begin Result := 1; if x > 0 then Exit(x * 2); "
         "Result := -1; end;",
         "for n := 1 to 10 do begin if n = 2 then Continue; if n = 4 then Break; Print(IntToStr(n)); end;"
         "Print(IntToStr(F(5)) + IntToStr(F(0)));",
         "1 3 10-1"},
    });
}

// What the compiler reports for a built-in used wrongly.
TEST(ScriptBuiltins, Errors) {
    // Every case here fails at compile time except SetLength with a negative length, which
    // compiles and then raises "RUN: Out Of Range". The name quoted for a statement word keeps the
    // script's spelling, so break and Break give 'break' and 'Break'. Exit with an argument in the
    // main block counts as the wrong number of parameters, while inside a function, as in the
    // Results table, it returns that value. array[Integer] of Byte is refused as too large, and
    // the range 5..1 is refused because its low bound exceeds its high bound.
    CheckScriptCases({
        {"", "Inc(1);", "COMPILE: Variable expected"},
        {"var i: Integer;", "Inc(i, 1, 2);", "COMPILE: Invalid number of parameters"},
        {"var s: string;", "Inc(s);", "COMPILE: Type mismatch: 'ordinal type' and 'String'"},
        {"var i: Integer;", "i := Length;", "COMPILE: Invalid number of parameters"},
        {"", "Length;", "COMPILE: Invalid number of parameters"},
        {"var i: Integer;", "i := Length(i);", "COMPILE: Type mismatch: 'string or array' and 'Integer'"},
        {"var d: Double;", "d := High(d);", "COMPILE: Type mismatch: 'ordinal type' and 'Double'"},
        {"", "SetLength('a', 2);", "COMPILE: Variable expected"},
        {"var i: Integer;", "SetLength(i, 2);",
         "COMPILE: Type mismatch: 'string or dynamic array' and 'Integer'"},
        {"var d: Double;", "d := Ord(d);", "COMPILE: Type mismatch: 'ordinal type' and 'Double'"},
        {"var d: Double;", "d := Succ(d);", "COMPILE: Type mismatch: 'ordinal type' and 'Double'"},
        {"var i: Integer;", "Include(i, 1);", "COMPILE: Type mismatch: 'set' and 'Integer'"},
        {"var s: string;", "s := Abs(s);", "COMPILE: Type mismatch: 'number' and 'String'"},
        {"var s: string;", "Delete(s, 1);", "COMPILE: Invalid number of parameters"},
        {"var s: string;", "Insert('a', 'b', 1);", "COMPILE: Variable expected"},
        {"var i: Integer;", "Insert('a', i, 1);", "COMPILE: Type mismatch: 'String' and 'Integer'"},
        {"var i: Integer;", "i := SizeOf(i, i);", "COMPILE: Invalid number of parameters"},
        // the statement words keep the spelling the script used
        {"var i: Integer;", "i := break;", "COMPILE: 'break' is a statement"},
        {"var i: Integer;", "i := Exit(1);", "COMPILE: 'Exit' is a statement"},
        {"", "Break;", "COMPILE: 'Break' outside a loop"},
        {"", "Exit(1);", "COMPILE: Invalid number of parameters"},
        {"var a: array of Integer;", "SetLength(a, -1);", "RUN: Out Of Range"},
        // arrays indexed by a type take indexes of that type only, and must fit in memory
        {"type TE = (eA, eB); var a: array[TE] of Integer;", "a[0] := 1;",
         "COMPILE: Type mismatch: 'TE' and 'Integer'"},
        {"var a: array[Integer] of Byte;", "", "COMPILE: Data type too large"},
        {"var a: array[5..1] of Byte;", "", "COMPILE: Low bound exceeds high bound"},
    });
}

} // namespace
