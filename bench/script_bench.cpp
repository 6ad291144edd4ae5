// Script engine against the same programs compiled natively by Free Pascal, in one run: prints the
// time of each workload and the ratio (goal: within 20 times of native code).
#include "platform/format_settings.h"
#include "script/engine/script_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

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
};

double EngineSeconds(const QString& script, QString& output) {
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
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds the program with fpc and returns its run time; negative when fpc is missing or fails.
double NativeSeconds(const QString& fpc, const QTemporaryDir& dir, const QString& script, QString& output) {
    const QString program = "program t;\n{$mode delphiunicode}{$H+}\nuses SysUtils, Classes;\n"
                            "procedure Print(const S: string); begin WriteLn(S); end;\n" +
                            script;
    QFile f(dir.filePath("t.pas"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    f.write(program.toUtf8());
    f.close();
    QProcess build;
    build.setWorkingDirectory(dir.path());
    build.start(fpc, {"-v0", "-O2", "t.pas"});
    if (!build.waitForFinished(120000) || build.exitCode() != 0)
        return -1;
    QProcess run;
    const auto start = std::chrono::steady_clock::now();
    run.start(dir.filePath("t"), {});
    run.waitForFinished(600000);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    output = QString::fromUtf8(run.readAllStandardOutput());
    return secs;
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
    const QString fpc = QStandardPaths::findExecutable("fpc");
    QTemporaryDir dir;
    std::printf("%-16s %12s %12s %8s\n", "workload", "engine (s)", "native (s)", "ratio");
    for (const Workload& w : kWorkloads) {
        QString ours, native;
        const double e = EngineSeconds(w.Script, ours);
        const double n = fpc.isEmpty() ? -1 : NativeSeconds(fpc, dir, w.Script, native);
        const bool same = n < 0 || ours == native;
        if (n > 0)
            std::printf("%-16s %12.3f %12.3f %8.1f%s\n", w.Name, e, n, e / n,
                        same ? "" : "  (outputs differ)");
        else
            std::printf("%-16s %12.3f %12s %8s\n", w.Name, e, "n/a", "n/a");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
