// A host function of the script host's table called 1,000,000 times against the same script calling a
// script function doing the same work (goal: the host call costs at most twice the script call). Run with
// --benchmark_repetitions=5 for the fastest and the median of each.
#include "bench_support.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "script/host/functions/qz_script_functions.h"
#include "script/host/qz_pascal_script.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

const char* const kHostCall = R"(procedure Main;
var i: Integer; x: Extended;
begin
  x := 0;
  for i := 1 to 1000000 do
    x := Max(x, i);
end;)";

const char* const kScriptCall = R"(function SMax(const A, B: Extended): Extended;
begin
  if A > B then Result := A else Result := B;
end;

procedure Main;
var i: Integer; x: Extended;
begin
  x := 0;
  for i := 1 to 1000000 do
    x := SMax(x, i);
end;)";

void RunScript(benchmark::State& state, const char* AScript) {
    QzScriptFunctions::Install();
    TQzGenelCmp genel;
    TQzPascalScript host;
    host.SetComponent(&genel, nullptr);
    host.Budget = {};
    if (!host.Compile(QString::fromUtf8(AScript)).Compile) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state)
        host.CallProc(QStringLiteral("Main"));
}

void BM_HostFunctionCall(benchmark::State& state) {
    RunScript(state, kHostCall);
}
void BM_ScriptFunctionCall(benchmark::State& state) {
    RunScript(state, kScriptCall);
}

BENCHMARK(BM_HostFunctionCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFunctionCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QzBench::RunPicked(argv[0]);
    benchmark::Shutdown();
    return 0;
}
