#include "script_harness.h"

#include <gtest/gtest.h>

// The everyday run-time routines, a table of cases each. The corpus compares the cases on which
// Free Pascal agrees with Delphi; these tables also hold Delphi's answers where Free Pascal differs.
namespace {

TEST(ScriptRtl, MidStrIsCopy) {
    CheckScriptCases({
        {"", "Print(MidStr('abcdef', 2, 3) + '|' + MidStr('abcdef', 1, 0) + '|' + MidStr('abcdef', -5, 3));",
         "bcd||abc"},
        {"",
         "Print(MidStr('abcdef', 6, 9) + '|' + MidStr('abcdef', 7, 1) + '|' + MidStr('ab', 2, -1) + '|');",
         "f|||"},
        {"var s: string;", "s := 'çğış'; Print(MidStr(s, 2, 2));", "ğı"},
    });
}

TEST(ScriptRtl, Sign) {
    CheckScriptCases({
        {"var i: Integer; n: Int64; b: Byte;",
         "i := -3; n := High(Int64); b := 0;"
         "Print(IntToStr(Sign(i)) + IntToStr(Sign(n)) + IntToStr(Sign(b)) + IntToStr(Sign(Low(Int64))));",
         "-110-1"},
        // -0.0 is zero; NaN is neither above nor below zero
        {"var d: Double;",
         "d := -0.0; Print(IntToStr(Sign(d)) + IntToStr(Sign(NaN)) + IntToStr(Sign(-1e-320)));", "00-1"},
        {"var c: Currency;", "c := -0.0001; Print(IntToStr(Sign(c)) + IntToStr(Sign(Infinity)));", "-11"},
    });
}

TEST(ScriptRtl, CharInSet) {
    CheckScriptCases({
        {"var c: Char;", "c := 'x'; Print(BoolToStr(CharInSet(c, ['a'..'z', '_']), True));", "True"},
        {"",
         "Print(BoolToStr(CharInSet('_', ['a'..'z', '_']), True) + BoolToStr(CharInSet('A', ['a'..'z']), "
         "True));",
         "TrueFalse"},
        // a set of AnsiChar never holds a wider character, even one whose low byte it holds
        {"", "Print(BoolToStr(CharInSet(#$0161, [#$61]), True) + BoolToStr(CharInSet(#255, [#255]), True));",
         "FalseTrue"},
        {"var s: string;", "s := 'a1'; Print(BoolToStr(CharInSet(s[2], ['0'..'9']), True));", "True"},
    });
}

TEST(ScriptRtl, FloatToStrF) {
    CheckScriptCases({
        {"", "Print(FloatToStrF(1234.5678, ffFixed, 15, 2) + ' ' + FloatToStrF(1234.5678, ffNumber, 15, 1));",
         "1234.57 1,234.6"},
        {"", "Print(FloatToStrF(1234.5, ffExponent, 4, 2) + ' ' + FloatToStrF(1234.5678, ffGeneral, 6, 0));",
         "1.235E+03 1234.57"},
        // Delphi's rules where Free Pascal differs: digits beyond the precision read 0, a value wider
        // than the precision turns scientific, and the general format is fixed from 0.0001 on only
        {"", "Print(FloatToStrF(12.345, ffFixed, 3, 2) + ' ' + FloatToStrF(1e10, ffFixed, 5, 2));",
         "12.30 1.0000E+10"},
        {"",
         "Print(FloatToStrF(0.000012345, ffGeneral, 4, 0) + ' ' + FloatToStrF(0.00012345, ffGeneral, 4, 0));",
         "1.235E-5 0.0001235"},
        {"", "Print(FloatToStrF(NaN, ffFixed, 15, 2) + ' ' + FloatToStrF(NegInfinity, ffGeneral, 15, 0));",
         "NAN -INF"},
        {"var f: TFloatFormat;",
         "f := ffCurrency; Print(IntToStr(Ord(f)) + FloatToStrF(2.675, ffFixed, 15, 2));", "42.68"},
    });
}

// An Extended beyond a Double's range keeps its digits; a subnormal Double is written with the
// digits of its exact value, as Free Pascal and Delphi write it.
TEST(ScriptRtl, FloatTextsBeyondADoublesNormalRange) {
    CheckScriptCases({
        {"var e: Extended;",
         "e := 1e308; e := e * 10; Print(FloatToStr(e) + ' ' + FloatToStr(e / 100) + ' ' + Format('%g', "
         "[e]));",
         "1E309 1E307 1E309"},
        {"var e: Extended;", "e := 1e4000; Print(FloatToStr(e) + ' ' + FloatToStr(-1 / e));",
         "1E4000 -1E-4000"},
        {"var d: Double;",
         "d := 3.7719936E-319; Print(Format('%.8e', [d]) + ' ' + FloatToStr(d) + ' ' + FloatToStrF(d, "
         "ffGeneral, 4, 0));",
         "3.7719936E-319 3.77199357973958E-319 3.772E-319"},
        {"var d: Double;",
         "d := -4.94065645841247E-324; Print(Format('%.9e|%.8e', [d, d]) + ' ' + FloatToStr(d));",
         "-4.94065646E-324|-4.9406565E-324 -4.94065645841247E-324"},
    });
}

TEST(ScriptRtl, Str) {
    CheckScriptCases({
        {"var s: string; b: Byte; n: Int64;",
         "b := 200; n := -9000000000; Str(b, s); Print(s); Str(n, s); Print(s); Str(0, s); Print(s);",
         "200 -9000000000 0"},
        // a real as Write puts it without a width: a blank or the sign, 15 digits, a 4-digit exponent
        {"var s: string; d: Double;", "d := 1.5; Str(d, s); Print('[' + s + ']');",
         "[ 1.50000000000000E+0000]"},
        {"var s: string;", "Str(-Pi, s); Print('[' + s + ']');", "[-3.14159265358979E+0000]"},
        {"var s: string;", "Str(0.0, s); Print('[' + s + ']'); Str(1e-7, s); Print('[' + s + ']');",
         "[ 0.00000000000000E+0000] [ 1.00000000000000E-0007]"},
        {"", "Str(1, 'x');",
         "COMPILE: There is no overloaded version of 'Str' that can be called with these arguments"},
    });
}

TEST(ScriptRtl, RoundTo) {
    CheckScriptCases({
        // Delphi's own examples: ties go to even, judged on the value as written
        {"", "Print(FloatToStr(RoundTo(1234567, 3)) + ' ' + FloatToStr(RoundTo(1.234, -2)));",
         "1235000 1.23"},
        {"", "Print(FloatToStr(RoundTo(1.235, -2)) + ' ' + FloatToStr(RoundTo(1.245, -2)));", "1.24 1.24"},
        {"",
         "Print(FloatToStr(RoundTo(0.5, 0)) + ' ' + FloatToStr(RoundTo(-1.5, 0)) + ' ' + "
         "FloatToStr(RoundTo(25, 1)));",
         "0 -2 20"},
        {"", "Print(FloatToStr(RoundTo(-1234.5678, -10)) + ' ' + FloatToStr(RoundTo(1e30, 37)));",
         "-1234.5678 0"},
        // the value scaled must fit Int64, as Round's argument must
        {"", "RoundTo(1e300, -20);", "RUN: Invalid floating point operation"},
    });
}

TEST(ScriptRtl, IsNanAndIsInfinite) {
    CheckScriptCases({
        {"var d: Double; e: Extended;",
         "d := NaN; e := d; Print(BoolToStr(IsNan(d), True) + BoolToStr(IsNan(e), True) + "
         "BoolToStr(IsNan(0), True));",
         "TrueTrueFalse"},
        {"var d: Double;",
         "d := Infinity; Print(BoolToStr(IsNan(d), True) + BoolToStr(IsInfinite(-d), True));", "FalseTrue"},
        {"", "Print(FloatToStr(NaN) + ' ' + FloatToStr(Infinity));", "NAN INF"},
    });
}

TEST(ScriptRtl, CopyOfADynamicArray) {
    CheckScriptCases({
        // the copy is its own array: writing it leaves the original as it was
        {"var a, b: array of Integer;",
         "SetLength(a, 3); a[0] := 1; a[2] := 3; b := Copy(a); b[0] := 9;"
         "Print(IntToStr(Length(b)) + IntToStr(a[0]) + IntToStr(b[0]) + IntToStr(b[2]));",
         "3193"},
        {"type TR = record S: string; end; var a, b: array of TR;",
         "SetLength(a, 1); a[0].S := 'x'; b := Copy(a); b[0].S := 'y'; Print(a[0].S + b[0].S);", "xy"},
        // a range partly before the array keeps its part inside
        {"var a: array of string;",
         "SetLength(a, 3); a[0] := 'p'; a[1] := 'q'; a[2] := 'r';"
         "Print(IntToStr(Length(Copy(a, -1, 2))) + Copy(a, -1, 2)[0] + IntToStr(Length(Copy(a, 3))));",
         "1p0"},
        {"procedure P(const x: array of Integer); var b: array of Integer; begin b := Copy(x); "
         "Print(IntToStr(Length(b)) + IntToStr(b[1])); end;",
         "P([4, 5, 6]);", "35"},
        {"var s: string;", "s := Copy(s);", "COMPILE: Invalid number of parameters"},
    });
}

TEST(ScriptRtl, ExceptionCreateFmt) {
    CheckScriptCases({
        {"",
         "try raise Exception.CreateFmt('%s: %d', ['a', 5]); except on E: Exception do Print(E.Message); "
         "end;",
         "a: 5"},
        {"",
         "try raise EConvertError.CreateFmt('%.1f%%', [12.25]); except on E: EConvertError do "
         "Print(E.ClassName + ' ' + E.Message); end;",
         "EConvertError 12.3%"},
        // a format its arguments do not fit fails as Format does
        {"", "try raise Exception.CreateFmt('%d', ['x']); except on E: Exception do Print(E.ClassName); end;",
         "EConvertError"},
    });
}

// A Currency is formatted from its exact digits, where a Double would lose the last ones; Doubles
// and Extendeds keep the routines' float forms.
TEST(ScriptRtl, CurrencyTextsKeepEveryDigit) {
    CheckScriptCases({
        {"var c: Currency;",
         "c := 922337203685477.5807; Print(Format('%.4f|%f|%.6f|%g|%n|%.4n', [c, c, c, c, c, c]));",
         "922337203685477.5807|922337203685477.58|922337203685477.580700|922337203685477.5807|"
         "922,337,203,685,477.58|922,337,203,685,477.5807"},
        {"var c: Currency;",
         "c := 922337203685477.5807; Print(BoolToStr(Pos('922,337,203,685,477.5807', Format('%.4m', [c])) > "
         "0, "
         "True) + ' ' + Format('%e|%.3g|%10.1f|%-8.2f|', [c, c, 1.25, -0.0001]));",
         "True 9.22337203685478E+014|9.22E14|       1.3|0.00    |"},
        {"var d: Currency;",
         "d := 12345678901234.5678; Print(FloatToStrF(d, ffFixed, 19, 4) + ' ' + FloatToStrF(d, ffGeneral, "
         "15, 0) + "
         "' ' + CurrToStrF(d, ffNumber, 4) + ' ' + FormatFloat('#,##0.0000', d) + ' ' + FormatCurr('0.00', "
         "d));",
         "12345678901234.5678 12345678901234.6 12,345,678,901,234.5678 12,345,678,901,234.5678 "
         "12345678901234.57"},
        {"var c: Currency;",
         "c := -922337203685477.5807 - 0.0001; Print(Format('%.4f', [c]) + ' ' + CurrToStrF(c, ffFixed, 2));",
         "-922337203685477.5808 -922337203685477.58"},
        {"var e: Currency;", "e := -0.0001; Print(Format('%.4f|%.2f|%g', [e, e, e]));",
         "-0.0001|0.00|-0.0001"},
        // a Currency given to %d or %s is refused as a float is
        {"var c: Currency;", "c := 1; Print(Format('%d', [c]));",
         "RUN: Format '%d' invalid or incompatible with argument"},
        // floats still take the float routines, not the Currency ones
        {"var d: Double; x: Extended;",
         "d := 0.1234567; x := 2.5; Print(FloatToStrF(d, ffFixed, 15, 6) + ' ' + FormatFloat('0.000000', d) "
         "+ ' ' + "
         "FloatToStrF(x, ffFixed, 15, 1) + ' ' + FloatToStrF(7, ffFixed, 15, 1));",
         "0.123457 0.123457 2.5 7.0"},
    });
}

// Fixed decimals show what the double holds; fewer decimals than the value's shortest text round
// that text half away from zero, as the value reads. An Extended shows its own digits.
TEST(ScriptRtl, FormatFixedDigits) {
    CheckScriptCases({
        {"var d: Double;", "d := 123456789012411.625; Print(Format('%.3f|%.2f|%.4f', [d, d, d]));",
         "123456789012411.625|123456789012411.63|123456789012411.6250"},
        // literals are Extendeds: 18 significant digits of their own, then the decimals asked
        {"", "Print(Format('%.17f|%.18f', [0.3, 0.1]));", "0.30000000000000000|0.100000000000000000"},
        {"var d, t: Double;", "d := 0.3; t := 0.1; Print(Format('%.17f|%.18f', [d, t]));",
         "0.29999999999999999|0.100000000000000006"},
        {"", "Print(Format('%.2f|%.3f|%.2f|%.3f', [2.675, 2.675, 1.005, -0.0005]));",
         "2.68|2.675|1.01|-0.001"},
        {"", "Print(Format('%.2n|%.0f|%.1f', [1234567.125, 0.5, 0.05]));", "1,234,567.13|1|0.1"},
    });
}

// An Extended's fixed texts (Format's f, n and m, FormatFloat, FloatToStrF) take its value to 18
// significant digits, then round those half away from zero at the decimals (or the precision) asked:
// a value just below a tie in binary but on it at 18 digits rounds up, one below it at 18 digits
// down. FloatToStr keeps the value's own digits.
TEST(ScriptRtl, ExtendedFixedTextsRoundAtEighteenDigits) {
    CheckScriptCases({
        {"", "Print(Format('%5.1f%%|%.1n|%.0f|%.0f|%.0f', [99.95, 99.95, 0.5, 2.5, -2.5]));",
         "100.0%|100.0|1|3|-3"},
        {"",
         "Print(Format('%.2f|%.2f|%.3f|%.1f|%.2n', [2.675, 2.67499999999999999, -0.0005, 0.05, "
         "1234567.125]));",
         "2.68|2.67|-0.001|0.1|1,234,567.13"},
        {"var x: Extended;", "x := 99.95; Print(Format('%.1m', [x]) + '|' + Format('%.2m', [-1.005]));",
         "₺100.0|-₺1.01"},
        {"",
         "Print(FormatFloat('0.0', 99.95) + '|' + FormatFloat('#,##0.00', 1234.565) + '|' + "
         "FormatFloat('0.00', -2.675) + '|' + FormatFloat('0.000', 2.67499999999999999));",
         "100.0|1,234.57|-2.68|2.675"},
        {"",
         "Print(FloatToStrF(99.95, ffFixed, 15, 1) + '|' + FloatToStrF(-1.045, ffNumber, 15, 2) + '|' + "
         "FloatToStrF(99.95, ffCurrency, 18, 1) + '|' + FloatToStrF(99.95, ffFixed, 2, 1));",
         "100.0|-1.05|₺100.0|1.0E+02"},
        // beyond 18 digits a fixed text is the exponent form, as a Double's
        {"var e: Extended;", "e := 9223372036854775807.0; e := e + 2; Print(Format('%.1f', [e]));",
         "9.22337203685477581E+18"},
        {"var e: Extended;", "e := 99.95; Print(FloatToStr(e) + '|' + FloatToStr(e / 3));",
         "99.95|33.3166666666667"},
    });
}

} // namespace
