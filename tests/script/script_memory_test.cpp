#include "script/engine/jit/jit_tier.h"
#include "script_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

// Every way a script takes memory ends in its "Out of memory" when the run's memory runs out: the
// engine's own budget, or the system's (an address-space limit). The objects the run made go with
// it, and the next script in the same host runs.
namespace {

// A host's engine with a memory budget, counting the objects it boxes and frees.
struct THost {
    TScriptEngine Engine;
    QString Output;
    int Made = 0, Freed = 0;
    explicit THost(int64_t memory) {
        UsePointFormat();
        RegisterPrint(Engine, Output);
        Engine.SetBudget({0, 0, memory});
        Engine.OnObjectWrapped = [this](TObject*) { ++Made; };
        Engine.OnObjectFreeing = [this](TObject*) {
            ++Freed;
            return false;
        };
    }
    // The script's output on one line, then "RUN: " and its error; "COMPILE: " and the first error.
    QString Run(const QString& script) {
        Output.clear();
        Engine.SetScript(script);
        if (!Engine.Compile())
            return "COMPILE: " + Engine.Messages().front().Text;
        const bool ran = Engine.Execute();
        const QString out = Output.trimmed().replace('\n', ' ');
        return ran ? out : out + "RUN: " + Engine.LastError();
    }
};

struct TShape {
    const char* Name;
    const char* Script;
};

// Each takes memory without end, each its own way.
const TShape kShapes[] = {
    {"objects made and dropped",
     "var o: TStringList; i: Integer; begin for i := 1 to 100000000 do begin o := TStringList.Create;"
     " o.Add('item'); end; end."},
    {"a list filled", "var sl: TStringList; i: Integer; begin sl := TStringList.Create;"
                      " for i := 1 to 100000000 do sl.Add('item ' + IntToStr(i)); end."},
    {"objects kept in a list", "var l: TList; i: Integer; begin l := TList.Create;"
                               " for i := 1 to 100000000 do l.Add(TStringList.Create); end."},
    {"a string appended to", "var s: string; i: Integer; begin for i := 1 to 100000000 do"
                             " s := s + 'abcdefghij'; end."},
    {"a string doubled", "var s: string; begin s := 'x'; while True do s := s + s; end."},
    {"a dynamic array grown", "var a: array of string; i: Integer; begin for i := 1 to 100000000 do"
                              " begin SetLength(a, i); a[i - 1] := 'abc' + IntToStr(i); end; end."},
    {"records with strings", "type TRow = record Name: string; V: Variant; end;"
                             " var rows: array of TRow; i: Integer; begin for i := 0 to 100000000 do"
                             " begin SetLength(rows, i + 1); rows[i].Name := StringOfChar('r', 20);"
                             " rows[i].V := 'v' + IntToStr(i); end; end."},
    {"variant arrays nested", "var v: Variant; i: Integer; begin v := VarArrayOf([1, 2]);"
                              " for i := 1 to 100000000 do v := VarArrayOf([v, v, i]); end."},
    {"recursion in except parts",
     "var s: string; procedure R(n: Integer); begin try raise Exception.Create(s + IntToStr(n));"
     " except R(n + 1); end; end; begin s := StringOfChar('x', 100000); R(0); end."},
    {"recursion in finally parts",
     "var s: string; procedure R(n: Integer); var t: string; begin t := s + IntToStr(n); try R(n + 1);"
     " finally t := ''; end; end; begin s := StringOfChar('x', 100000); R(0); end."},
};

TEST(ScriptMemory, EveryWayOfTakingMemoryEndsInOutOfMemoryAndTheNextScriptRuns) {
    THost host(16 << 20);
    for (const TShape& shape : kShapes) {
        const int made = host.Made, freed = host.Freed;
        EXPECT_EQ(host.Run(shape.Script), "RUN: Out of memory") << shape.Name;
        EXPECT_TRUE(host.Engine.Stopped() || host.Engine.LastError() == "Out of memory") << shape.Name;
        // the objects the run made and did not free went with it
        EXPECT_EQ(host.Made - made, host.Freed - freed) << shape.Name;
        EXPECT_EQ(host.Run("var i: Integer; begin i := 2; Print(IntToStr(i * 21)); end."), "42")
            << shape.Name;
    }
}

// Memory running out is no exception a script handles: its finally parts still run.
TEST(ScriptMemory, ExceptPartsDoNotTakeTheStopFinallyPartsRun) {
    THost host(16 << 20);
    EXPECT_EQ(
        host.Run("var sl: TStringList; i: Integer; begin sl := TStringList.Create; try try"
                 " for i := 1 to 100000000 do sl.Add(StringOfChar('x', 100) + IntToStr(i));"
                 " except Print('caught'); end; finally Print('finally ' + IntToStr(Ord(sl.Count > 0)));"
                 " end; end."),
        "finally 1RUN: Out of memory");
    // a block refused before it is taken is the script's EOutOfMemory, which it may handle
    EXPECT_EQ(
        host.Run("var s: string; begin s := 'x'; try while True do s := s + s;"
                 " except on E: EOutOfMemory do Print(E.Message); end; Print(IntToStr(Ord(Length(s) > 0)));"
                 " end."),
        "Out of memory 1");
}

// However an object's life ends, the run lets go of it once: objects alive at a run's end stay the
// script's for its later calls, an exception nothing handled goes with the run, and an object the
// host destroyed is not freed again when the run ends out of memory.
TEST(ScriptMemory, EveryWayAnObjectsLifeEndsIsCountedOnce) {
    THost host(16 << 20);
    host.Engine.RegisterFunction("procedure HostFree(o: TObject);", [](TScriptCall& c) {
        TObject* o = c.Obj(0);
        c.Engine->ForgetObject(o);
        delete o;
        return TScriptValue();
    });
    EXPECT_EQ(host.Run("var o: TStringList; procedure UseIt; begin o.Add('x'); Print(IntToStr(o.Count)); end;"
                       " procedure Drop; begin o.Free; end; begin o := TStringList.Create; UseIt; end."),
              "1");
    EXPECT_EQ(host.Made - host.Freed, 1);
    host.Engine.CallProc("UseIt");
    host.Engine.CallProc("Drop");
    EXPECT_EQ(host.Output.trimmed().replace('\n', ' '), "1 2");
    EXPECT_EQ(host.Made, host.Freed);

    EXPECT_EQ(host.Run("begin try raise Exception.Create('inner'); finally Print('finally'); end; end."),
              "finallyRUN: inner");
    EXPECT_EQ(host.Made, host.Freed);

    const int made = host.Made, freed = host.Freed;
    EXPECT_EQ(host.Run("var a, b, c: TStringList; l: TList; i: Integer; begin a := TStringList.Create;"
                       " b := TStringList.Create; c := TStringList.Create; HostFree(b); c.Free;"
                       " l := TList.Create; for i := 1 to 100000000 do l.Add(TStringList.Create); end."),
              "RUN: Out of memory");
    // all but the one the host destroyed went through the script's freeing
    EXPECT_EQ(host.Made - made, host.Freed - freed + 1);
    EXPECT_EQ(host.Run("var i: Integer; begin i := 2; Print(IntToStr(i * 21)); end."), "42");
}

// Raising a message of any length costs no copy of it, so a loop of such raises reaches its budget
// of steps at once.
TEST(ScriptMemory, RaisesOfLongMessagesStayWithinTheBudget) {
    const TScriptRun r = RunScript("var s: string; begin s := StringOfChar('x', 10000000);"
                                   " while True do try raise Exception.Create(s); except end; end.",
                                   {0, 20000, 0});
    EXPECT_EQ(r.Errors, "Script step limit of 20000 steps exceeded");
}

// Caps this process's address space 128 MB above what it maps now.
void LimitAddressSpaceToNowPlus128MB() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
}

// Runs the shapes that make objects in this process under an address-space limit 128 MB above what
// it maps now: with the default budget, and with a budget past the limit (the system's memory runs
// out first). Exits 0 when each ended in "Out of memory" and a script ran after it.
[[noreturn]] void ShapesUnderAddressLimit() {
    LimitAddressSpaceToNowPlus128MB();
    bool ok = true;
    for (const int64_t budget : {int64_t(0), int64_t(1) << 40}) {
        THost host(budget);
        for (size_t i = 0; i < 3; ++i) {
            const QString ran = host.Run(kShapes[i].Script);
            const QString next = host.Run("var i: Integer; begin i := 2; Print(IntToStr(i * 21)); end.");
            std::fprintf(stderr, "%s: %s, %s (%d made, %d freed)\n", kShapes[i].Name, qPrintable(ran),
                         qPrintable(next), host.Made, host.Freed);
            ok = ok && ran == "RUN: Out of memory" && next == "42" && host.Made == host.Freed;
        }
    }
    std::_Exit(ok ? 0 : 1);
}

// Rounds that each make an object and let it go: freed, freed through FreeAndNil, raised and
// handled, or made by a host routine's failure and handled (a row of imported data checked with
// StrToInt). %1: the rounds.
const TShape kRoundShapes[] = {
    {"made and freed", "var o: TStringList; i: Integer; begin for i := 1 to %1 do begin"
                       " o := TStringList.Create; o.Add('x'); o.Free; end; Print('done'); end."},
    {"made and FreeAndNil", "var o: TStringList; i: Integer; begin for i := 1 to %1 do begin"
                            " o := TStringList.Create; o.Add('x'); FreeAndNil(o); end; Print('done'); end."},
    {"raised and handled", "var i, n: Integer; begin n := 0; for i := 1 to %1 do"
                           " try raise Exception.Create('x'); except on E: Exception do Inc(n); end;"
                           " Print(IntToStr(n - %1)); end."},
    {"StrToInt in try", "var i, n, bad: Integer; begin bad := 0; for i := 1 to %1 do"
                        " try n := StrToInt('x'); except on E: EConvertError do Inc(bad); end;"
                        " Print(IntToStr(bad - %1)); end."},
};

// The most the process has held since ResetPeak, in bytes (0 when it cannot be read).
size_t PeakResident() {
    size_t kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb * 1024;
}

void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Under an address-space limit 128 MB above what the process maps now and a run budget of 24 MB,
// runs the shape tier off and on, QZ_SCRIPT_MEMORY_ROUNDS rounds (default a million; more by hand),
// and writes the peak each run took. Exits 0 when both runs finished.
[[noreturn]] void RoundsUnderAddressLimit(const TShape& shape) {
    const char* asked = std::getenv("QZ_SCRIPT_MEMORY_ROUNDS");
    const long rounds = asked && *asked ? std::atol(asked) : 1000000;
    LimitAddressSpaceToNowPlus128MB();
    bool ok = true;
    const QString script = QString::fromLatin1(shape.Script).arg(rounds);
    for (const bool tier : {false, true}) {
        ScriptJit::SetEnabled(tier);
        THost host(24 << 20);
        // what the process freed before goes back to the system, so that it cannot hide the run's growth
        host.Run("begin end.");
        malloc_trim(0);
        ResetPeak();
        const size_t before = PeakResident();
        const QString ran = host.Run(script);
        const size_t peak = PeakResident();
        std::fprintf(stderr, "%s, tier %s, %ld rounds: %s, peak %+.1f MB\n", shape.Name, tier ? "on" : "off",
                     rounds, qPrintable(ran), (double(peak) - double(before)) / (1 << 20));
        ok = ok && (ran == "done" || ran == "0") && host.Made == host.Freed;
    }
    std::_Exit(ok ? 0 : 1);
}

// Objects the script frees, and exception objects once handled, give their memory back at once: a
// loop of a million of them runs in flat memory, tier off and on.
class ScriptMemoryRounds : public ::testing::TestWithParam<size_t> {};

TEST_P(ScriptMemoryRounds, FreedObjectsAndHandledExceptionsGiveTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RoundsUnderAddressLimit(kRoundShapes[GetParam()]), ::testing::ExitedWithCode(0), "");
#endif
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScriptMemoryRounds, ::testing::Range(size_t(0), std::size(kRoundShapes)));

TEST(ScriptMemory, TheSystemRunningOutEndsTheScriptNotTheHost) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShapesUnderAddressLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
