#include "script_jit_harness.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

namespace {

QString Out(const QString& body, const QString& decls = {}) {
    const TScriptRun r = RunScript(decls + "\nbegin\n" + body + "\nend.");
    if (!r.Compiled)
        return "COMPILE: " + r.Errors;
    if (!r.Ran)
        return r.Output + "RUN: " + r.Errors;
    return r.Output.trimmed();
}

struct Case {
    const char* Decls;
    const char* Body;
    const char* Expected;
};

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(Out(c.Body, c.Decls), c.Expected) << c.Body;
}

// The rules scripts written for the original engine rely on.
TEST(ScriptSemantics, Traps) {
    Check({
        // both operands of and/or run
        {"var n: Integer; function T(b: Boolean): Boolean; begin n := n + 1; Result := b; end;",
         "if T(False) and T(True) then; if T(True) or T(False) then; Print(IntToStr(n));", "4"},
        // div and mod truncate toward zero
        {"", "Print(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 mod -2));", "-3 -1 1"},
        // shr is logical on the operand's size
        {"var i: Integer; x: Int64;",
         "i := -1; x := -1; Print(IntToStr(i shr 28) + ' ' + IntToStr(x shr 60));", "15 15"},
        // Round is banker's rounding
        {"",
         "Print(IntToStr(Round(0.5)) + IntToStr(Round(1.5)) + IntToStr(Round(2.5)) + IntToStr(Round(-1.5)));",
         "022-2"},
        // Integer wraps silently, Int64 does not at 32 bits
        {"var i: Integer; x: Int64;",
         "i := MaxInt; i := i + 1; x := MaxInt; x := x + 1; Print(IntToStr(i) + ' ' + IntToStr(x));",
         "-2147483648 2147483648"},
        // float division by zero raises, 0/0 too
        {"var a, b: Double;",
         "a := 1; b := 0; try a := a / b; except on E: EZeroDivide do Print('zero'); end;", "zero"},
        {"var a, b: Double;",
         "a := 0; b := 0; try a := a / b; except on E: EInvalidOp do Print('invalid'); end;", "invalid"},
        // strings meet numbers as numbers inside variants
        {"var v: Variant;",
         "v := '10'; if v > 5 then Print('numeric'); v := '10'; if v > '5' then Print('text');", "numeric"},
        {"var v: Variant;", "v := 'ab'; v := v + 1.5;",
         "RUN: Could not convert variant of type (UnicodeString) into type (Double)"},
        {"var v: Variant;", "v := '2'; v := v + 1.5; Print(VarToStr(v));", "3.5"},
        // strings are 1-based and UTF-16
        {"var s: string;", "s := 'çay'; Print(IntToStr(Length(s)) + s[1]);", "3ç"},
        // records copy, dynamic arrays share
        {"type R = record A: Integer; end; var x, y: R; p, q: array of Integer;",
         "x.A := 1; y := x; y.A := 2; SetLength(p, 1); q := p; q[0] := 7; Print(IntToStr(x.A) + "
         "IntToStr(p[0]));",
         "17"},
        // characters literals and codes
        {"", "Print(IntToStr(Length(#13#10)) + IntToStr(Ord(#$41)));", "265"},
    });
}

TEST(ScriptSemantics, RunTimeErrorsAreSafeAndCarryThePosition) {
    const TScriptRun r =
        RunScript("var a: array[1..3] of Integer; i: Integer;\nbegin\n  i := 4;\n  a[i] := 1;\nend.");
    EXPECT_FALSE(r.Ran);
    EXPECT_EQ(r.Errors, "Out Of Range");
    EXPECT_EQ(r.ErrorRow, 4);
    EXPECT_EQ(r.ErrorCol, 3);
}

// An element out of range in a with statement's header is reported where the with statement is,
// tier off and on.
TEST_F(ScriptJitTier, WithHeaderErrorsCarryTheirPosition) {
    const char* decls = "type TP = record X, Y: Integer; end;\n"
                        "var a: array of TP; s: array[1..2] of TP; k: Integer;\n";
    struct TCase {
        const char* Body;
        int Row, Col;
    };
    const TCase cases[] = {
        {"begin\n  SetLength(a, 2);\n  k := 5;\n  with a[k] do X := 1;\nend.", 4, 3},
        {"begin\n  SetLength(a, 2);\n  k := 3;\n  with a[0], s[k] do\n    X := 1;\nend.", 4, 3},
        {"procedure P(n: Integer);\nbegin\n  with s[n] do\n    Y := 2;\nend;\nbegin\n  P(1);\n  P(0);\nend.",
         3, 3},
        {"begin\n  SetLength(a, 3);\n  for k := 0 to 3 do\n    with a[k] do\n      X := k;\nend.", 4, 5},
    };
    for (const TCase& c : cases) {
        const auto [off, on] = ScriptJitTest::BothTiers(QString(decls) + c.Body);
        for (const TScriptRun& r : {off, on}) {
            EXPECT_EQ(r.Errors, "Out Of Range") << c.Body;
            EXPECT_EQ(r.ErrorRow, c.Row + 2) << c.Body;
            EXPECT_EQ(r.ErrorCol, c.Col) << c.Body;
        }
    }
}

// Nesting of any shape, far beyond what the native stack holds, ends in a compile error or the
// catchable stack overflow; nesting of a sane depth still runs.
TEST(ScriptSemantics, DeepNestingNeverCrashes) {
    auto repeat = [](const char* s, int n) { return QString(s).repeated(n); };
    const int n = 100000;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int sane = 500; // instrumented frames are several times bigger
    const int chain = 2000;
#else
    const int sane = 2000;
    const int chain = 9000;
#endif
    const QByteArray chainSum = QByteArray::number(chain + 1);
    struct Deep {
        QString Body;
        const char* Expected; // a prefix of the output
    };
    const Deep cases[] = {
        {"x := " + repeat("(", n) + "1" + repeat(")", n) + ";", "Program nested too deeply"},
        {"x := 1" + repeat(" + x", n) + ";", "Expression too complex"},
        {"x := " + repeat("-", n) + "1;", "nested too deeply|Expression too complex"},
        {repeat("begin ", n) + "x := 1;" + repeat(" end", n) + ";", "Program nested too deeply"},
        {repeat("if x = 0 then ", n) + "x := 1;", "Program nested too deeply"},
        {"x := " + repeat("F(", n) + "1" + repeat(")", n) + ";", "Program nested too deeply"},
        // a long chain and deep statement nesting that fit are evaluated
        {"x := 1; x := x" + repeat(" + 1", chain) + "; Print(IntToStr(x));", chainSum.constData()},
        {repeat("if x = 0 then begin ", sane) + "x := 2" + repeat(" end", sane) + "; Print(IntToStr(x));",
         "2"},
    };
    for (const Deep& d : cases) {
        const QString out =
            Out(d.Body, "var x: Integer; function F(a: Integer): Integer; begin Result := a; end;");
        EXPECT_TRUE(out.contains(QRegularExpression(d.Expected)))
            << d.Body.left(60).toStdString() << " -> " << out.left(200).toStdString();
    }
    EXPECT_TRUE(Out("", "type R = " + repeat("record a: ", n) + "Integer" + repeat("; end", n) + ";")
                    .contains("Program nested too deeply"));
}

// Routines whose frames hold only numbers and Booleans are called the short way: results, Boolean
// and Int64 arguments, errors raised several calls deep (caught, or ending the run at their line),
// and a recursion that overflows the stack, after which calls work as before; var parameters of
// integers passed on through calls, to a variable and to an element that keeps its array.
TEST(ScriptSemantics, CallsOfRoutinesWithPlainFrames) {
    const char* decls =
        "var Total: Integer;\n"
        "function F(n: Integer; up: Boolean): Int64;\nbegin\n"
        "  if n = 0 then Result := 10 div n\n"
        "  else if up then Result := F(n - 1, not up) + 1\n"
        "  else Result := F(n - 1, not up) * 2;\nend;\n"
        "function G(x: Int64; b: Boolean): Int64; begin if b then Result := x * x else Result := -x; end;\n"
        "procedure Add(n: Integer); begin Total := Total + n; end;\n"
        "function Down(n: Integer): Integer; begin Result := Down(n + 1) + 1; end;\n";
    Check({
        {decls, "Print(IntToStr(G(3000000000, True)) + ' ' + IntToStr(G(5, 1 > 2)));",
         "9000000000000000000 -5"},
        {decls, "Add(2); Add(3); G(1, True); Print(IntToStr(Total));", "5"},
        {decls, "try Print(IntToStr(F(5, True))); except on E: Exception do Print(E.ClassName); end;",
         "EDivByZero"},
        {decls,
         "try Down(0); except on E: Exception do Print(E.ClassName); end; Print(IntToStr(G(7, True)));",
         "EStackOverflow\n49"},
        {"var a: array of Integer; t: Integer;\n"
         "procedure Bump(var x: Integer; n: Integer); begin x := x + 1; if n > 0 then Bump(x, n - 1); end;",
         "SetLength(a, 3); Bump(a[1], 4); Bump(t, 2); Print(IntToStr(a[1]) + ' ' + IntToStr(t));", "5 3"},
        // references left in frames that an exception or an overflow leaves; a string by reference
        {"var a: array of Integer; s: string;\n"
         "procedure Fail(var x: Integer; n: Integer); begin Inc(x); if n = 0 then x := 10 div n; Fail(x, n - "
         "1); end;\n"
         "procedure Deep(var x: Integer); begin Inc(x); Deep(x); end;\n"
         "procedure App(var s: string; n: Integer); begin s := s + 'x'; if n > 0 then App(s, n - 1); end;",
         "SetLength(a, 2); try Fail(a[1], 3); except on E: Exception do Print(E.ClassName); end;\n"
         "try Deep(a[0]); except on E: Exception do Print(E.ClassName); end;\n"
         "App(s, 2); SetLength(a, 1); Print(IntToStr(Ord(a[0] > 100)) + ' ' + s);",
         "EDivByZero\nEStackOverflow\n1 xxx"},
    });
    const TScriptRun r = RunScript(QString(decls) + "begin\n  Total := F(3, False);\nend.");
    EXPECT_EQ(r.Errors, "Division by zero");
    EXPECT_EQ(r.ErrorRow, 4);
}

// A runaway recursion whose frames each hold a filled string list ends in the same catchable
// stack overflow, long before its lists take gigabytes.
TEST(ScriptSemantics, RunawayRecursionIsBoundedByMemory) {
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const QString out =
        Out("try Walk(0); except on E: Exception do Print(E.ClassName + ': ' + E.Message); end;\n"
            "if Deepest > 1000 then Print('deep');",
            "var Deepest: Integer;\n"
            "procedure Walk(n: Integer);\nvar sl: TStringList; i: Integer;\nbegin\n"
            "  if n > Deepest then Deepest := n;\n"
            "  sl := TStringList.Create;\n"
            "  for i := 1 to 500 do sl.Add('line ' + IntToStr(i) + ' of frame ' + IntToStr(n));\n"
            "  try\n    Walk(n + 1);\n  finally\n    sl.Free;\n  end;\nend;");
    EXPECT_EQ(out, "EStackOverflow: Stack overflow\ndeep");
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 1024 * 1024) << "kB"; // under a gigabyte more
}

// Routines nested deeper than the engine allows give one error, at the first one too deep, however
// many more are nested in it.
TEST(ScriptSemantics, DeeplyNestedRoutinesAreReportedOnce) {
    const int n = 2000;
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("procedure P%1;\n").arg(i);
    text += QStringLiteral("begin end;\n").repeated(n) + "begin\nend.";
    TScriptEngine engine;
    engine.SetScript(text);
    EXPECT_FALSE(engine.Compile());
    ASSERT_EQ(engine.Messages().size(), 1u) << engine.ErrorText().left(300).toStdString();
    EXPECT_EQ(engine.Messages().front().ToString(), "[Error] (16:1): Routines nested too deeply");
}

// A set of Char keeps characters above #255 (Delphi narrows them to bytes): the script compiles,
// with a warning where it relies on one.
TEST(ScriptSemantics, WideCharInSetWarns) {
    TScriptEngine engine;
    engine.SetScript("var c: Char;\nbegin\n  c := 'a';\n  if c in ['a', 'ş'] then c := 'b';\nend.");
    ASSERT_TRUE(engine.Compile()) << engine.ErrorText().toStdString();
    ASSERT_EQ(engine.Messages().size(), 1u);
    const TScriptMessage& m = engine.Messages().front();
    EXPECT_EQ(m.Kind, TScriptMessageKind::Warning);
    EXPECT_EQ(m.ToString(),
              "[Warning] (4:17): Set element #$015F is above #255: kept here, narrowed to a byte by Delphi");
}

// Float results too big for their type, or no number at all, raise as Delphi's default settings do;
// infinities and NaNs a script already holds go through quietly.
TEST(ScriptSemantics, FloatOverflowAndInvalidOperationsRaise) {
    const char* d = "var a, b: Double; e: Extended; s: Single; v: Variant;";
    Check({
        {d, "a := 1e308; b := a * 10;", "RUN: Floating point overflow"},
        {d, "a := 1e308; b := a + a;", "RUN: Floating point overflow"},
        {d, "a := -1e308; b := a - 1e308;", "RUN: Floating point overflow"},
        {d, "a := 1e300; b := 1e-300; a := a / b;", "RUN: Floating point overflow"},
        {d,
         "a := 1e308; try b := a * 10; except on E: EOverflow do Print(E.ClassName + ' ' + FloatToStr(b)); "
         "end;",
         "EOverflow 0"},
        // Extended holds what a Double cannot: the overflow comes where it is stored into one
        {d, "e := 1e308; e := e * 10; Print(FloatToStr(e / 1e300)); a := e;",
         "1000000000\nRUN: Floating point overflow"},
        {d, "e := 1e39; s := e;", "RUN: Floating point overflow"},
        {d, "e := 1e4000; e := e * e;", "RUN: Floating point overflow"},
        {d, "a := Infinity; b := a - a;", "RUN: Invalid floating point operation"},
        {d, "a := Infinity; b := 0; try a := a * b; except on E: EInvalidOp do Print(E.ClassName); end;",
         "EInvalidOp"},
        {d, "e := 1e4000; v := e; v := v * v;", "RUN: Floating point overflow"},
        // a variant's float is a Double: its arithmetic is Double's, overflow included
        {d, "v := 1e308; v := v * 10;", "RUN: Floating point overflow"},
        {d,
         "v := 1e308; try v := v + v; except on E: EOverflow do Print(E.ClassName + ' ' + VarToStr(v)); end;",
         "EOverflow 1E308"},
        {d,
         "a := 1; b := 1.1102230246251568E-16; v := a; v := v + b - 1; a := a + b - 1;"
         " Print(VarToStr(v) + ' ' + FloatToStr(a));",
         "2.22044604925031E-16 2.22044604925031E-16"},
        // what already is no finite number stays quiet
        {d,
         "a := Infinity; b := a * 2 + 1; e := NaN; e := e + 1; a := e;"
         " Print(FloatToStr(b) + ' ' + BoolToStr(IsNan(e), True) + ' ' + BoolToStr(IsNan(a), True));",
         "INF True True"},
    });
}

// A set holds the ordinals 0..255: a constant element outside them is refused.
TEST(ScriptSemantics, SetElementsOutsideTheSetRangeAreRefused) {
    const char* d = "var i: Integer; b: Byte; s: set of Byte;";
    const char* refused =
        "COMPILE: [Error] (3:%1): Constant expression violates subrange bounds: set element %2 "
        "is outside 0..255";
    EXPECT_EQ(Out("i := 255; b := 0; if (i in [0, 255]) and (b in [0..255]) then Print('in');", d), "in");
    EXPECT_EQ(Out("i := -5; if i in [-5, 1, 2] then Print('in');", d), QString(refused).arg(19).arg(-5));
    EXPECT_EQ(Out("s := [1, 256];", d), QString(refused).arg(10).arg(256));
    EXPECT_EQ(Out("i := 1; if i in [-3..2] then Print('in');", d), QString(refused).arg(18).arg(-3));
}

// Building a long string in a loop stays linear: a million appends finish quickly.
TEST(ScriptSemantics, StringBuildingIsLinear) {
    const TScriptRun r =
        RunScript("var s: string; i: Integer;\nbegin\n  for i := 1 to 1000000 do\n    s := s + 'ab';\n"
                  "  Print(IntToStr(Length(s)));\nend.");
    ASSERT_TRUE(r.Ran) << r.Errors.toStdString();
    EXPECT_EQ(r.Output, "2000000\n");
}

// Arrays of simple types hold their elements unboxed: ten million Booleans take about a byte each, as
// in native code, and a value cell takes 32 bytes.
// The nodes that hot loops are specialised into raise where the general ones do (Free Pascal, which
// the corpus compares with, checks no ranges by default).
// A script's raise reaches the handlers and finally parts of its own routine and of its callers in
// their order, whichever replaces whichever.
TEST(ScriptSemantics, RaiseReachesHandlersInOrder) {
    const char* p = "procedure P(k: Integer); begin try if k > 0 then raise EConvertError.Create('p');"
                    " Print('not here'); finally Print('fin'); end; end;";
    Check({
        {"var e: Exception;",
         "e := nil; try raise e; except on x: EAccessViolation do Print(x.ClassName); end;",
         "EAccessViolation"},
        {p,
         "try P(1); except on E: EListError do Print('list'); on E: EConvertError do Print('caught ' + "
         "E.Message);"
         " end;",
         "fin\ncaught p"},
        {"",
         "try try raise Exception.Create('a'); except on E: Exception do raise EListError.Create('b'); end;"
         " except on E: Exception do Print(E.ClassName + ' ' + E.Message); end;",
         "EListError b"},
        {"",
         "try try raise Exception.Create('a'); finally raise Exception.Create('b'); end;"
         " except on E: Exception do Print(E.Message); end;",
         "b"},
        {"",
         "try raise EConvertError.Create('a'); except on E: EListError do Print('list'); end; "
         "Print('after');",
         "RUN: a"},
        {p, "P(1); Print('after');", "fin\nRUN: p"},
    });
}

TEST(ScriptSemantics, SpecialisedPathsRaiseAsTheGeneralOnes) {
    const char* grid = "var m: array of array of Double; g: array[1..3] of array[2..4] of Integer;"
                       " h: array[-2..2, 1..2] of Double; d: Double; i, n: Integer;";
    const char* flags = "type TFlags = array[5..12] of Boolean; var f: TFlags; i, n: Integer;";
    const char* rec =
        "type TVec = record X, Y: Double; end; TRec = record N: Integer; V: TVec; D: Double; end;"
        " var a: array of TRec; s: array[1..3] of TRec; d: Double; i, n: Integer;";
    const char* out = "RUN: Out Of Range";
    Check({
        // two-dimensional reads: row and column checked, a missing row too
        {grid, "SetLength(m, 2, 3); i := 2; d := d + m[i][0] * 2;", out},
        {grid, "SetLength(m, 2, 3); i := 3; d := d + m[1][i] * 2;", out},
        {grid, "SetLength(m, 2); d := d + m[1][0] * 2;", out},
        {grid, "i := 0; n := n + g[i][2];", out},
        {grid, "i := 5; n := n + g[1][i];", out},
        {grid, "i := 3; d := d + h[i, 1] * 2;", out},
        {grid, "i := -3; d := d + h[i][1] * 2;", out},
        {grid, "g[3][4] := 7; i := 3; n := g[i][4] + g[i, 4]; Print(IntToStr(n));", "14"},
        // Double arithmetic in place on a variable: a division by zero leaves it as it was
        {grid,
         "d := 2; SetLength(m, 1, 1); d := m[0][0] + d; d := d * 2 - 1; i := 0; d := 3 / d;"
         " Print(FloatToStr(d)); d := 0; try d := 1 / d; except Print(FloatToStr(d)); raise; end;",
         "1\n0\nRUN: Floating point division by zero"},
        // an extended result rounded into a Double variable, the variable it came from kept as it was
        {"var e, e2: Extended; d, d2: Double;",
         "e := 1; e := e / 3; d := e; e2 := 1; d2 := e2 / 3;"
         " Print(BoolToStr(e = 1, True) + ' ' + BoolToStr(d = e, True) + ' ' + BoolToStr(d2 = d, True));",
         "False False True"},
        // constants stored into elements: wrapped to the element's type, the index checked
        {"var a: array of Integer; b: array[1..3] of Byte; f: array[0..1] of Boolean; i: Integer;",
         "SetLength(a, 2); i := 1; a[i] := -7; b[i] := 255; f[i] := True; f[0] := False;"
         " Print(IntToStr(a[1] + b[1]) + ' ' + BoolToStr(f[1], True) + ' ' + BoolToStr(f[0], True));"
         " i := 2; a[i] := 5;",
         "248 True False\nRUN: Out Of Range"},
        // Boolean elements with a lower bound, read and written
        {flags, "i := 4; if f[i] then Print('x');", out},
        {flags, "i := 13; if f[i] then Print('x');", out},
        {flags, "i := 13; f[i] := True;", out},
        {flags, "i := 4; f[i] := i > 2;", out},
        {flags, "f[12] := True; i := 12; if f[i] then Print('last');", "last"},
        // an element of a typed array passed by reference, incremented there
        {"procedure B(var v: Byte); begin Inc(v, 250); end; var a: array of Byte; i: Integer;",
         "SetLength(a, 2); a[1] := 10; B(a[1]); Print(IntToStr(a[1])); i := 2; B(a[i]);",
         "4\nRUN: Out Of Range"},
        // fields of record elements, dynamic and static, read and written: the element is checked
        {rec, "SetLength(a, 2); i := 2; a[i].D := 1;", out},
        {rec, "SetLength(a, 2); i := -1; d := a[i].V.Y * 2;", out},
        {rec, "SetLength(a, 2); i := 2; n := a[i].N + 1;", out},
        {rec, "i := 0; s[i].N := 1;", out},
        {rec, "i := 4; d := s[i].V.Y;", out},
        {rec,
         "SetLength(a, 1); i := 0; a[i].N := 5; a[i].V.Y := 0.5; s[3] := a[0]; s[3].N := s[3].N + 2;"
         " Print(IntToStr(a[i].N) + ' ' + IntToStr(s[3].N) + ' ' + FloatToStr(s[3].V.Y * 3));",
         "5 7 1.5"},
        // comparison chains over Char, Integer and Int64 values of the same code
        {"var c: Char; x: Int64; i: Integer;",
         "c := 'A'; i := 65; x := 65 + 4294967296;"
         " if (c = 'A') or (c = 'B') then Print('c');"
         " if (i = 65) or (i = 66) then Print('i');"
         " if (x = 65) or (x = 66) then Print('x wrong') else Print('x');",
         "c\ni\nx"},
    });
}

TEST(ScriptSemantics, ArraysOfSimpleTypesAreCompact) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators do not report the heap in use";
#else
    static_assert(sizeof(TScriptValue) == 32);
    auto heapInUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const struct {
        const char* Decl;
        double MaxBytesPerElement;
    } cases[] = {{"array of Boolean", 1.1}, {"array[0..9999999] of Boolean", 1.1},
                 {"array of Byte", 1.1},    {"array of Char", 2.1},
                 {"array of Integer", 4.1}, {"array of Double", 8.1}};
    for (const auto& k : cases) {
        TScriptEngine engine;
        size_t held = 0;
        engine.RegisterFunction("procedure Measure;", [&](TScriptCall&) {
            held = heapInUse();
            return TScriptValue();
        });
        const bool dynamic = QByteArray(k.Decl).startsWith("array of");
        engine.SetScript(QStringLiteral("var a: %1;\nbegin\n  %2\n  a[9999999] := a[0];\n  Measure;\nend.")
                             .arg(k.Decl, dynamic ? "SetLength(a, 10000000);" : ""));
        const size_t before = heapInUse(); // a static array may be laid out by the compile
        ASSERT_TRUE(engine.Compile()) << engine.ErrorText().toStdString();
        ASSERT_TRUE(engine.Execute()) << engine.LastError().toStdString();
        EXPECT_LT(static_cast<double>(held - before) / 1e7, k.MaxBytesPerElement) << k.Decl;
    }
#endif
}

// Each integer operation works at the size of its operands: two Cardinals in 32 unsigned bits, a
// Cardinal with a signed type or an Int64 in 64 bits; "v := v + a - b" adds a to v first.
TEST(ScriptSemantics, IntegerOperationsKeepTheSizeOfTheirOperands) {
    Check({
        {"var c, d: Cardinal; l: Int64; i: Integer;",
         "c := 4000000000; d := 0; i := 1;\n"
         "l := c * c; Print(IntToStr(l)); l := c + c; Print(IntToStr(l)); l := d - c; Print(IntToStr(l));\n"
         "l := c + i; Print(IntToStr(l)); l := d - i; Print(IntToStr(l));",
         "1983905792\n3705032704\n294967296\n4000000001\n-1"},
        {"var a, b, i: Integer; l: Int64;",
         "a := 2147483647; b := -1; l := 0; l := l + a - b; Print(IntToStr(l));\n"
         "l := 1; a := 1; b := 1; l := l + a xor b; Print(IntToStr(l));\n"
         "i := 1; a := 1; b := 2; i := i + a or b; Print(IntToStr(i));\n"
         "i := 5; i := i + a * 3 - b; Print(IntToStr(i));",
         "2147483648\n3\n2\n6"},
        // in a loop, as the machine-code tier compiles it
        {"var c, d: Cardinal; l: Int64; i: Integer;",
         "c := 7; d := 4000000000; l := 0;\n"
         "for i := 1 to 1000 do begin c := c * d + c; l := l + c - i; end;\n"
         "Print(IntToStr(c) + ' ' + IntToStr(l));",
         "3339567111 2170348525636"},
    });
}

// A Currency sum or product past the type's range is an overflow, typed or in a Variant; a Float too
// big for a Currency stays an invalid operation, as the processor's conversion reports it.
TEST(ScriptSemantics, CurrencyResultsPastTheRangeOverflow) {
    const char* d = "var c: Currency; v: Variant; e: Extended;";
    Check({
        {d, "c := 922337203685477.5807; c := c + 1;", "RUN: Floating point overflow"},
        {d, "c := -922337203685477.5807; c := c - 2;", "RUN: Floating point overflow"},
        {d, "c := 922337203685477; c := c * 10;", "RUN: Floating point overflow"},
        {d, "c := 922337203685477.5807; v := c; v := v + 1;", "RUN: Floating point overflow"},
        {d, "c := 922337203685477.5806; c := c + 0.0001; Print(CurrToStr(c));", "922337203685477.5807"},
        {d, "e := 1e20; c := e;", "RUN: Invalid floating point operation"},
    });
}

// A count past the end takes the rest, a string's precision only shortens it, months past the
// calendar raise as the other date routines do, only pointers are dereferenced, a procedure used as
// a value is named, and the variables of a script are bounded together as each one is.
TEST(ScriptSemantics, EdgesOfCopyFormatDatesAndDeclarations) {
    const char* nums = "var a, b: array of Integer; i, n: Integer;";
    CheckScriptCases({
        {nums,
         "SetLength(a, 200); for i := 0 to 199 do a[i] := i; b := Copy(a, 100, High(Int64));"
         " Print(IntToStr(Length(b)) + ' ' + IntToStr(b[0]) + ' ' + IntToStr(b[99]));",
         "100 100 199"},
        // in a loop, as the machine-code tier runs it
        {nums,
         "SetLength(a, 200); for i := 0 to 199 do a[i] := i; n := 0;"
         " for i := 1 to 300 do n := n + Length(Copy(a, i, MaxInt)) + Length(Copy(a, -i, High(Int64)));"
         " Print(IntToStr(n));",
         "79900"},
        {"", "Print(Format('[%.999999999s|%.2s|%.0s]', ['abc', 'abc', 'abc']));", "[abc|ab|]"},
        {"var d: TDateTime;",
         "try d := IncMonth(EncodeDate(9999, 12, 1), 1); except on E: EConvertError do Print(E.Message); end;"
         " try d := IncMonth(EncodeDate(1, 1, 31), -1); except on E: EConvertError do Print('before 1'); end;"
         " Print(FormatDateTime('yyyy-mm-dd', IncMonth(EncodeDate(9999, 11, 30), 1)));",
         "Invalid argument to date encode before 1 9999-12-30"},
        {"var x: Integer;", "x^ := 1;", "COMPILE: Illegal qualifier"},
        {"var s: string;", "s^ := 'a';", "COMPILE: Illegal qualifier"},
        {"var p: ^Integer;", "p^ := nil; Print('pointer');", "pointer"},
        {"function F(a: Integer): Integer; begin Result := a; end; procedure P; begin end; var x: Integer;",
         "x := F(P());", "COMPILE: Type mismatch: 'P' has no value"},
        {"var a1, a2: array[0..199999999] of Double;", "", "COMPILE: Out of memory"},
        // locals, built by each call, count as well
        {"procedure P; var a: array[0..199999999] of Double; n: Integer; b: array[0..99999999] of Double;"
         " begin end;",
         "", "COMPILE: Out of memory"},
    });
}

} // namespace
