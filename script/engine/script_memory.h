#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// The memory a run of scripts may take, as its time budget bounds its time. A run's budget is what
// the process may gain while it runs: its resident set beyond what it held when the run began, and,
// under an address-space limit, its address space up to a reserve below that limit, so that the run
// ends in the script's "Out of memory" while the host still has room to go on. The run looks at it as
// it polls (see TScriptEngine::PollRun) and before taking a big block at once (Reserve).
namespace ScriptMemory {

// What the process holds now, in bytes; zeros when it cannot be read.
struct TUsage {
    size_t Resident = 0;
    size_t Mapped = 0;
};
TUsage Now();

// The budget of a run that names none: half of what the system has available, and under an
// address-space limit half of what is left below it.
size_t DefaultBudget(const TUsage& now);

// The memory guard of one run.
class TGuard {
public:
    // bytes: the budget (0: DefaultBudget). What the process holds is read when first needed.
    void Start(int64_t bytes);
    size_t Budget() {
        Baseline();
        return FBudget;
    }
    // Whether the process now holds more than the run may, read at most every kInterval.
    bool Exceeded(std::chrono::steady_clock::time_point now);
    // Whether bytes more would pass the budget.
    bool Refuses(size_t bytes);

private:
    void Baseline();
    bool Past(const TUsage& u, size_t more) const;
    bool FKnown = false;
    int64_t FAsked = 0;
    size_t FBudget = 0;
    size_t FStartResident = 0;
    size_t FMappedCeiling = SIZE_MAX;
    TUsage FLast; // what the process held at FLastCheck
    std::chrono::steady_clock::time_point FLastCheck;
};

// How often a run looks at what the process holds: reading it costs a few microseconds.
constexpr std::chrono::milliseconds kInterval{2};

// The guard of the run on this thread; null while none runs.
TGuard*& Current();

// A block this big or bigger is checked against the run's budget before it is taken.
constexpr size_t kCheckedBlock = size_t(1) << 20;
// A block of bytes the running script is about to take at once (an array, a long string): raises
// the script's EOutOfMemory, before anything is taken, when it would pass the run's budget.
void Reserve(size_t bytes);

} // namespace ScriptMemory
