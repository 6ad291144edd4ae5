#pragma once

// What the benchmark programs share: stopping with a message, the minimum as an extra statistic and a
// reporter that keeps each benchmark's aggregates for the same-run comparison with its peer.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace QzBench {

[[noreturn]] inline void Fail(const QString& Message) {
    std::fprintf(stderr, "%s\n", qPrintable(Message));
    std::exit(1);
}

// The same benchmark program built from another tree (the folder in QZ_BENCH_BASELINE_DIR, say a build of
// the commit before a change), run as one more side of this run so that both builds meet the same moment of
// the machine; empty when not asked for. A folder without the program stops the benchmark.
inline QString BaselineProgram() {
    const QString dir = qEnvironmentVariable("QZ_BENCH_BASELINE_DIR");
    if (dir.isEmpty())
        return {};
    const QString program = QDir(dir).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!QFileInfo(program).isExecutable())
        Fail(QStringLiteral("QZ_BENCH_BASELINE_DIR: no ") + program);
    return program;
}

// The side that goes AIndex-th of ACount in round ARound of a benchmark whose sides take turns: rounds
// alternate in direction and each pair starts one side later, so that no side always follows the same one
// (a fresh process right after a large one has ended runs slower, while the system takes the pages back).
inline size_t TurnOf(int ARound, size_t AIndex, size_t ACount) {
    const size_t shift = size_t(ARound / 2);
    return ARound % 2 == 0 ? (AIndex + shift) % ACount : (ACount - 1 - AIndex + shift) % ACount;
}

// Whether the filter given with --benchmark_filter (read by benchmark::Initialize, which must run first)
// picks Name, as Google Benchmark picks: a regular expression found anywhere in the name, "all" for
// every one, a leading '-' for those it does not match. The programs ask before the work that only
// some of their benchmarks need (making data, starting peers, fresh-process rounds).
inline bool Picked(const std::string& Name) {
    std::string spec = benchmark::GetBenchmarkFilter();
    if (spec.empty() || spec == "all")
        return true;
    const bool negative = spec.front() == '-';
    if (negative)
        spec.erase(0, 1);
    try {
        return std::regex_search(Name, std::regex(spec, std::regex::extended)) != negative;
    } catch (const std::regex_error&) {
        Fail(QStringLiteral("--benchmark_filter: not a regular expression: ") + QString::fromStdString(spec));
    }
}

// Ends the program before any work, saying so, when the filter picks none of Names (all it can run).
inline bool AnyPicked(const std::vector<std::string>& Names) {
    return std::any_of(Names.begin(), Names.end(), [](const std::string& name) { return Picked(name); });
}

inline void StopUnlessPicked(const std::vector<std::string>& Names) {
    std::string names;
    for (const std::string& name : Names) {
        if (Picked(name))
            return;
        names += "\n  " + name;
    }
    std::fprintf(stderr, "--benchmark_filter=%s matches none of this program's benchmarks:%s\n",
                 benchmark::GetBenchmarkFilter().c_str(), names.c_str());
    std::exit(2);
}

// For a program that measures outside the benchmark library's runner, Names being what it measures: the
// library's options on its command line are taken out and obeyed as the library's programs obey them.
// --benchmark_list_tests lists Names and ends the program; a --benchmark_filter that picks none of them
// ends it with exit code 2, listing them; an option of the library it cannot follow is refused. What
// stays of the command line is the program's own; Picked tells which of Names to run.
inline void TakeFilter(int& AArgc, char** AArgv, const std::vector<std::string>& Names) {
    bool list = false;
    for (int i = 1; i < AArgc; ++i) {
        const std::string arg = AArgv[i];
        if (arg == "--benchmark_list_tests" || arg == "--benchmark_list_tests=true" ||
            arg == "--benchmark_list_tests=1")
            list = true;
    }
    benchmark::Initialize(&AArgc, AArgv);
    for (int i = 1; i < AArgc; ++i)
        if (std::string(AArgv[i]).rfind("--benchmark_", 0) == 0)
            Fail(QStringLiteral("%1: not an option of this program").arg(QString::fromLocal8Bit(AArgv[i])));
    if (list) {
        for (const std::string& name : Names)
            if (Picked(name))
                std::printf("%s\n", name.c_str());
        std::exit(0);
    }
    StopUnlessPicked(Names);
}

// Runs the benchmarks the filter picks. One that picks none lists every benchmark of the program (as
// --benchmark_list_tests does) and ends it with exit code 2, so that a mistyped filter is not taken for a
// run. AProgram is argv[0]. Each run gets a reporter of ours: the library's default one is freed by the run
// that made it and would be used again, freed, by the next.
inline void RunPicked(char* AProgram, benchmark::BenchmarkReporter* AReporter = nullptr) {
    const std::string filter = benchmark::GetBenchmarkFilter();
    benchmark::ConsoleReporter console;
    if (benchmark::RunSpecifiedBenchmarks(AReporter ? AReporter : &console) > 0)
        return;
    std::fprintf(stderr, "--benchmark_filter=%s matches none of this program's benchmarks:\n",
                 filter.c_str());
    char list[] = "--benchmark_list_tests=true";
    char all[] = "--benchmark_filter=.";
    char* args[] = {AProgram, list, all, nullptr};
    int count = 3;
    benchmark::Initialize(&count, args);
    benchmark::ConsoleReporter lister;
    benchmark::RunSpecifiedBenchmarks(&lister);
    std::exit(2);
}

inline double Min(const std::vector<double>& Values) {
    return *std::min_element(Values.begin(), Values.end());
}

// Repeats a benchmark, reporting only its aggregates (mean, median, deviation and the minimum), in ms.
inline benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* Bench, int Repetitions) {
    return Bench->Unit(benchmark::kMillisecond)
        ->Repetitions(Repetitions)
        ->ComputeStatistics("min", Min)
        ->ReportAggregatesOnly(true);
}

// Keeps the min and median of each benchmark, in milliseconds, as Google Benchmark reports them.
class TCaptureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& run : Runs)
            if (run.run_type == Run::RT_Aggregate)
                Results[run.run_name.function_name][run.aggregate_name] =
                    run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(run.time_unit) /
                    benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond);
        ConsoleReporter::ReportRuns(Runs);
    }

    std::map<std::string, std::map<std::string, double>> Results;
};

} // namespace QzBench
