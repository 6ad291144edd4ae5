#include "script_harness.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

// A script that is wrong, too big or hungry ends in its own error; the host goes on, and the next
// script runs in the same engine.
namespace {

// Compiles and runs one script in a host's engine: its output on one line, or "COMPILE: " and the
// first error's text, or what is printed then "RUN: " and the run-time error.
QString RunIn(TScriptEngine& engine, QString& output, const QString& script) {
    output.clear();
    engine.SetScript(script);
    if (!engine.Compile())
        return "COMPILE: " + engine.Messages().front().Text;
    if (!engine.Execute())
        return output.trimmed().replace('\n', ' ') + "RUN: " + engine.LastError();
    return output.trimmed().replace('\n', ' ');
}

void CheckInOneHost(const std::vector<TScriptCase>& cases) {
    TScriptEngine engine;
    QString output;
    UsePointFormat();
    RegisterPrint(engine, output);
    for (const TScriptCase& c : cases) {
        const QString script = QString(c.Decls) + "\nbegin\n" + c.Body + "\nend.";
        EXPECT_EQ(RunIn(engine, output, script), c.Expected) << c.Decls << " " << c.Body;
        EXPECT_EQ(RunIn(engine, output, "var i: Integer; begin i := 2; Print(IntToStr(i * 21)); end."), "42")
            << "after " << c.Body;
    }
}

TEST(ScriptBadScript, ProcedureCallsCannotBeAssignedTo) {
    CheckInOneHost({
        {"", "Print('a') := -1;", "COMPILE: Argument cannot be assigned to"},
        {"procedure P; begin end;", "P() := 1;", "COMPILE: Argument cannot be assigned to"},
        {"var sl: TStringList;", "sl := TStringList.Create; sl.Clear() := 1;",
         "COMPILE: Argument cannot be assigned to"},
        {"procedure P; begin end;", "P()^ := 1;", "COMPILE: Argument cannot be assigned to"},
        // inside a routine, where the result's name is also assignable
        {"function F: Integer; begin Print('a') := 2; Result := 1; end;", "",
         "COMPILE: Argument cannot be assigned to"},
        {"function F: Integer; begin F := 1; end;", "Print(IntToStr(F));", "1"},
    });
}

TEST(ScriptBadScript, VariablesTooLargeAreRefusedBeforeTheyAreBuilt) {
    CheckInOneHost({
        {"const N = 100000000; var a: array[0..N-1, 0..N-1] of Double;", "Print('x');",
         "COMPILE: Data type too large"},
        {"type TItem = record A, B: Integer; C: Double; D: string; end; var a: array[0..100000000] of TItem;",
         "", "COMPILE: Data type too large"},
        {"var grid: array[1..100000000, 1..3] of Integer;", "", "COMPILE: Data type too large"},
        // a record whose fields fit one by one but not together
        {"type TR = record A, B: array[0..200000000] of Double; end; var v: TR;", "",
         "COMPILE: Data type too large"},
        {"procedure P; var a: array[1..30000, 1..30000] of Double; begin end;", "P;",
         "COMPILE: Data type too large"},
        // sizes a script may well use still compile
        {"var a: array[1..1000, 1..1000] of Double; b: array[0..9999999] of Byte;",
         "a[1000, 1000] := 1.5; Print(FloatToStr(a[1000, 1000]) + ' ' + IntToStr(High(b)));", "1.5 9999999"},
    });
}

TEST(ScriptBadScript, ArraysTooLargeAtRunTimeRaiseOutOfMemory) {
    CheckInOneHost({
        {"var a: array of Variant;", "SetLength(a, 100000000);", "RUN: Out of memory"},
        // past what an array may hold, the same error, which a script may handle
        {"var d: array of Double;", "SetLength(d, 268435457);", "RUN: Out of memory"},
        {"var d: array of Double; b: array of Byte; n: Int64;",
         "n := 1; n := n shl 40; try SetLength(d, n); except on E: EOutOfMemory do Print(E.ClassName); end; "
         "try SetLength(b, 100000001); except on E: EOutOfMemory do Print(E.Message); end; "
         "try SetLength(b, -1); except on E: ERangeError do Print(E.Message); end; "
         "SetLength(d, 3); Print(IntToStr(Length(d)));",
         "EOutOfMemory Out of memory Out Of Range 3"},
        // the rows count before the first is made
        {"var m: array of array of Double;", "SetLength(m, 100000, 100000);", "RUN: Out of memory"},
        {"var m: array of array of Byte;",
         "try SetLength(m, 100000, 100000); except on E: EOutOfMemory do Print(E.Message); end; "
         "SetLength(m, 1000, 1000); Print(IntToStr(Length(m[999])));",
         "Out of memory 1000"},
    });
}

TEST(ScriptBadScript, FormatWidthPastTheStringCapIsRefusedAtOnce) {
    CheckInOneHost({
        {"", "Print(Format('%999999999d', [1]));", "RUN: String too long: more than 268435456 characters"},
        {"", "Print(Format('%.999999999d', [1]));", "RUN: String too long: more than 268435456 characters"},
        {"", "Print(Format('%*.*f', [10, 999999999, 1.5]));",
         "RUN: String too long: more than 268435456 characters"},
        {"", "Print(Format('[%5d|%-5s|%.3d|%*.*f|%1:s|%%]', [42, 'ab', 7, 8, 2, 1.005]));",
         "[   42|ab   |007|    1.01|ab|%]"},
        {"", "Print(Format('%d %s', [1]));", "RUN: No argument for format '%d %s'"},
        {"", "Print(Format('%d', ['x']));", "RUN: Format '%d' invalid or incompatible with argument"},
    });
}

TEST(ScriptBadScript, RaisedObjectsOfAnyClassAreNamedAndFreed) {
    CheckInOneHost({
        {"", "raise TObject.Create;", "RUN: TObject"},
        {"", "raise TStringList.Create;", "RUN: TStringList"},
        // a bare except frees what it caught: the variable is left pointing at a freed object
        {"var o: TStringList;",
         "o := TStringList.Create; try raise o; except Print('caught'); end; "
         "try o.Add('x'); except on E: Exception do Print(E.ClassName); end;",
         "caught EAccessViolation"},
        {"var e: Exception;",
         "e := Exception.Create('kept'); try raise e; except on E: Exception do Print(E.Message); end;",
         "kept"},
    });
}

TEST(ScriptBadScript, VariantArrayElementsHoldCopies) {
    CheckInOneHost({
        {"var v: Variant;",
         "v := VarArrayCreate([0, 1], varVariant); v[1] := 5; v[0] := v; v[1] := 6; "
         "Print(VarToStr(v[0][1]) + VarToStr(v[1]) + IntToStr(VarArrayHighBound(v[0], 1)));",
         "561"},
        {"var v, w: Variant;",
         "v := VarArrayCreate([0, 1, 0, 1], varVariant); v[1][1] := 'a'; w := VarArrayCreate([0, 0], "
         "varVariant); "
         "w[0] := v; v[1][1] := 'b'; Print(VarToStr(w[0][1][1]) + VarToStr(v[1][1]));",
         "ab"},
    });
}

TEST(ScriptBadScript, DatesBeforeYearOneAreRefused) {
    CheckInOneHost({
        {"var d: TDateTime;", "d := EncodeDate(1, 1, 1) - 1; Print(FormatDateTime('yyyy-mm-dd', d));",
         "RUN: '-693594' is not a valid date"},
        {"", "Print(DateToStr(-1000000));", "RUN: '-1000000' is not a valid date"},
        {"", "Print(IntToStr(YearOf(3000000)));", "RUN: '3000000' is not a valid date"},
        // the first and the last day still print, at any time of the day
        {"",
         "Print(FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(1, 1, 1) - 0.75) + ' ' + "
         "FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(9999, 12, 31) + 0.75));",
         "0001-01-01 18:00 9999-12-31 18:00"},
    });
}

// Compiles an array that fits the size limit under an address-space limit a gigabyte above what the
// process maps already, and exits 0 when the compile ends in "Out of memory".
[[noreturn]] void CompileUnderAddressLimit() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    const TScriptRun r = RunScript("var a: array[0..200000000] of Double;\nbegin\nend.");
    std::fprintf(stderr, "%s\n", qPrintable(r.Errors));
    std::_Exit(!r.Compiled && r.Errors.contains("Out of memory") ? 0 : 1);
}

// Memory running out while the script is compiled is the script's error too.
TEST(ScriptBadScript, CompileOutOfMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CompileUnderAddressLimit(), ::testing::ExitedWithCode(0), "Out of memory");
#endif
}

} // namespace
