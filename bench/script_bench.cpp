// Script engine against the same programs compiled by Free Pascal with -O2, in one run: each workload
// runs several times in both, and the table gives the fastest and the median time of each and their
// ratio (goal: within 10 times of native code). The native times include starting the program; the
// first line gives what that takes (an empty program). The memory line gives what an array of ten
// million Booleans costs the engine. "--workload=<name>" runs one workload once in the engine alone, for
// valgrind --tool=callgrind (instruction counts do not depend on the load of the machine).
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

// Builds the program with fpc -O2 into the folder; false when fpc is missing or fails.
bool BuildNative(const QString& fpc, const QTemporaryDir& dir, const QString& script) {
    const QString program = "program t;\n{$mode delphiunicode}{$H+}\nuses SysUtils, Classes;\n"
                            "procedure Print(const S: string); begin WriteLn(S); end;\n" +
                            script;
    QFile f(dir.filePath("t.pas"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(program.toUtf8());
    f.close();
    QProcess build;
    build.setWorkingDirectory(dir.path());
    build.start(fpc, {"-v0", "-O2", "t.pas"});
    return build.waitForFinished(120000) && build.exitCode() == 0;
}

double NativeSeconds(const QTemporaryDir& dir, QString& output) {
    QProcess run;
    const auto start = std::chrono::steady_clock::now();
    run.start(dir.filePath("t"), {});
    run.waitForFinished(600000);
    const double secs = Seconds(start);
    output = QString::fromUtf8(run.readAllStandardOutput());
    return secs;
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

// What starting a native program costs, which every native time above includes: an empty program.
Spread NativeStartUp(const QString& fpc, const QTemporaryDir& dir, int reps) {
    if (fpc.isEmpty() || !BuildNative(fpc, dir, QStringLiteral("begin Print('0'); end.")))
        return {};
    std::vector<double> times;
    QString out;
    for (int i = 0; i < reps; ++i)
        times.push_back(NativeSeconds(dir, out));
    return SpreadOf(times);
}

void CompareWithNative() {
    const QString fpc = QStandardPaths::findExecutable("fpc");
    QTemporaryDir dir;
    const int reps = Repetitions();
    const Spread start = NativeStartUp(fpc, dir, std::max(reps, 9));
    std::printf("%d runs each; seconds as min / median; the fpc -O2 times include starting the program "
                "(an empty one: %.4f / %.4f)\n",
                reps, start.Min, start.Median);
    std::printf("%-16s %19s %19s %15s\n", "workload", "engine", "fpc -O2", "ratio");
    for (const Workload& w : kWorkloads) {
        std::vector<double> ours, native;
        QString ourOut, nativeOut;
        const bool built = !fpc.isEmpty() && BuildNative(fpc, dir, QString::fromUtf8(w.Script));
        for (int i = 0; i < reps; ++i) {
            ours.push_back(EngineSeconds(w.Script, ourOut));
            if (built)
                native.push_back(NativeSeconds(dir, nativeOut));
        }
        const Spread e = SpreadOf(ours), n = SpreadOf(native);
        if (!built) {
            std::printf("%-16s %9.3f / %7.3f %19s %15s\n", w.Name, e.Min, e.Median, "n/a", "n/a");
            continue;
        }
        std::printf("%-16s %9.3f / %7.3f %9.3f / %7.3f %6.1f / %6.1f%s\n", w.Name, e.Min, e.Median, n.Min,
                    n.Median, e.Min / n.Min, e.Median / n.Median,
                    ourOut == nativeOut ? "" : "  (outputs differ)");
    }
}

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd; // small blocks and mapped ones
}

// Heap the engine holds for an array of ten million Booleans (native: 10 MB).
void MemoryOfBooleans() {
    TScriptEngine engine;
    size_t held = 0;
    engine.RegisterFunction("procedure Measure;", [&held](TScriptCall&) {
        held = HeapInUse();
        return TScriptValue();
    });
    engine.SetScript(
        "var a: array of Boolean; begin SetLength(a, 10000000); a[9999999] := True; Measure; end.");
    if (!engine.Compile())
        return;
    const size_t before = HeapInUse();
    if (!engine.Execute())
        return;
    std::printf("memory of Boolean[10,000,000]: %.1f MB (native 10.0 MB)\n",
                static_cast<double>(held - before) / 1e6);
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
                    std::printf("%s %.3f s: %s", w.Name, secs, qPrintable(out));
                    return 0;
                }
            std::fprintf(stderr, "no workload %s\n", argv[i] + 11);
            return 1;
        }
    CompareWithNative();
    MemoryOfBooleans();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
