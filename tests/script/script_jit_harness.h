#pragma once
// Programs run with the machine-code tier off and on: output, error text and error position must not
// differ, and the loops must really have been compiled.
#include "script/engine/jit/jit_tier.h"
#include "script_harness.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace ScriptJitTest {

inline uint64_t Compiled(bool routines) {
    return routines ? ScriptJit::RoutinesCompiled() : ScriptJit::LoopsCompiled();
}

// Runs the script with the machine-code tier off and on; *compiled: loops (routines: routines)
// compiled by the second run.
inline std::pair<TScriptRun, TScriptRun> BothTiers(const QString& script, const TScriptBudget& budget = {},
                                                   uint64_t* compiled = nullptr, bool routines = false) {
    ScriptJit::SetEnabled(false);
    TScriptRun off = RunScript(script, budget);
    ScriptJit::SetEnabled(true);
    const uint64_t before = Compiled(routines);
    TScriptRun on = RunScript(script, budget);
    if (compiled)
        *compiled = Compiled(routines) - before;
    return {std::move(off), std::move(on)};
}

inline void ExpectSameRun(const QString& script, const char* expected, const TScriptBudget& budget = {},
                          bool routines = false) {
    uint64_t compiled = 0;
    const auto [off, on] = BothTiers(script, budget, &compiled, routines);
    EXPECT_TRUE(off.Compiled) << off.Errors.toStdString();
    EXPECT_EQ(on.Output, off.Output) << script.toStdString();
    EXPECT_EQ(on.Errors, off.Errors) << script.toStdString();
    EXPECT_EQ(on.ErrorRow, off.ErrorRow) << script.toStdString();
    EXPECT_EQ(on.ErrorCol, off.ErrorCol) << script.toStdString();
    EXPECT_EQ((off.Output + off.Errors).trimmed().replace('\n', ' '), QString(expected))
        << script.toStdString();
    EXPECT_GT(compiled, 0u) << "nothing compiled: " << script.toStdString();
}

struct TJitCase {
    const char* Script;
    const char* Expected;
};

inline void ExpectSameRuns(const std::vector<TJitCase>& cases, bool routines = false) {
    for (const TJitCase& c : cases)
        ExpectSameRun(c.Script, c.Expected, {}, routines);
}

} // namespace ScriptJitTest

// The tier's setting is the process's: each test leaves it as it found it.
class ScriptJitTier : public ::testing::Test {
protected:
    void SetUp() override { FWasOn = ScriptJit::Enabled(); }
    void TearDown() override { ScriptJit::SetEnabled(FWasOn); }
    bool FWasOn = false;
};
