/*
 * Decides when the run loop hands a hot loop or routine to machine code, compiles each at most
 * once, and keeps process-wide switches and counters. Run is reached from a back-edge whose heat
 * has reached kHot: the first time, it finds the loop's head, compiles head..back and caches the
 * result by back-edge, or marks the back-edge never on refusal. Compile does the same once for a
 * whole routine and publishes its entry for later calls. Environment variables turn the tier off,
 * log each attempt with its instructions, and dump compiled code to files.
 */
#include "script/engine/jit/jit_tier.h"

#include "script/engine/jit/jit_layout.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ScriptJit {

namespace {

using ScriptVm::TCode;
using ScriptVm::TIns;
using ScriptVm::TOp;

const char* OpName(TOp op) {
    static const char* const kNames[] = {
#define SCRIPT_JIT_NAME(name) #name,
        SCRIPT_VM_OPS(SCRIPT_JIT_NAME)
#undef SCRIPT_JIT_NAME
    };
    // Indexed by the op's numeric value, in the order SCRIPT_VM_OPS lists the ops.
    return kNames[static_cast<size_t>(op)];
}

// QZ_SCRIPT_JIT_LOG=1: each loop compiled or refused, on stderr (to see what a loop lacks).
bool Logging() {
    static const bool on = [] {
        const char* v = std::getenv("QZ_SCRIPT_JIT_LOG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

// The first instruction of the loop whose back-edge is at back, or -1 when the jump goes forward.
int64_t LoopHead(const TCode& code, uint32_t back) {
    const TIns& in = code.Ins[back];
    const int32_t rel = ScriptVm::TargetInB(in.Op) ? in.B : in.C;
    // A jump offset of zero or less goes back: back 40 with offset -12 gives head 28, and offset 0
    // a one-instruction loop; a positive offset gives -1.
    return rel <= 0 ? static_cast<int64_t>(back) + rel : -1;
}

void Dump(const TCode& code, uint32_t head, uint32_t back) {
    for (uint32_t i = head; i <= back; ++i) {
        const TIns& in = code.Ins[i];
        std::fprintf(stderr, "  %u %s A=%d B=%d C=%d D=%d E=%d X=%#x\n", i, OpName(in.Op), in.A, in.B, in.C,
                     in.D, in.E, in.X);
    }
}

// QZ_SCRIPT_JIT_DUMP=<folder>: with the log, each compiled piece's machine code written there as
// <n>.bin (objdump -D -b binary -mi386:x86-64 reads it), n as the log names it.
void DumpCode(const TCompiled& compiled) {
    static const char* const folder = std::getenv("QZ_SCRIPT_JIT_DUMP");
    // Atomic, so dumps made from several threads get distinct file numbers.
    static std::atomic<int> count{0};
    if (!folder || !compiled.Memory)
        return;
    const int n = count.fetch_add(1);
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%d.bin", folder, n);
    if (FILE* f = std::fopen(path, "wb")) {
        // Writes the whole page-rounded mapping, so the file may hold trailing bytes past the
        // code.
        std::fwrite(compiled.Code(), 1, compiled.Memory->Size(), f);
        std::fclose(f);
        std::fprintf(stderr, "jit: code in %s\n", path);
    }
}

void LogLoop(const TCode& code, uint32_t head, uint32_t back, const TCompiled& compiled) {
    DumpCode(compiled);
    if (compiled.Memory)
        std::fprintf(stderr, "jit: loop %u..%u compiled\n", head, back);
    else
        std::fprintf(stderr, "jit: loop %u..%u refused at %u %s\n", head, back, compiled.RefusedAt,
                     OpName(code.Ins[compiled.RefusedAt].Op));
    Dump(code, head, back);
}

constexpr bool Supported() {
#if defined(__x86_64__) && defined(__linux__)
    return true;
#else
    return false;
#endif
}

std::atomic<bool>& EnabledState() {
    // Read once; on other platforms the tier stays off whatever the variable says.
    static std::atomic<bool> on{[] {
        const char* v = std::getenv("QZ_SCRIPT_JIT");
        return Supported() && !(v && std::strcmp(v, "0") == 0);
    }()};
    return on;
}

std::atomic<uint64_t> gLoopsCompiled{0};
std::atomic<uint64_t> gRoutinesCompiled{0};

void LogRoutine(const TCode& code, const TCompiled& compiled) {
    DumpCode(compiled);
    if (compiled.Memory)
        std::fprintf(stderr, "jit: routine of %zu instructions compiled\n", code.Ins.size());
    else if (compiled.RefusedAt < code.Ins.size())
        std::fprintf(stderr, "jit: routine refused at %u %s\n", compiled.RefusedAt,
                     OpName(code.Ins[compiled.RefusedAt].Op));
    if (!code.Ins.empty())
        Dump(code, 0, static_cast<uint32_t>(code.Ins.size() - 1));
}

} // namespace

bool Enabled() {
    return EnabledState().load(std::memory_order_relaxed);
}

void SetEnabled(bool on) {
    // Turning the tier on is ignored where the code cannot run.
    EnabledState().store(on && Supported(), std::memory_order_relaxed);
}

uint64_t LoopsCompiled() {
    return gLoopsCompiled.load(std::memory_order_relaxed);
}

uint64_t RoutinesCompiled() {
    return gRoutinesCompiled.load(std::memory_order_relaxed);
}

TResume TCodeTier::Compile(TScriptContext& c, const TCode& code, const TScriptRoutine* r, TScriptValue* fp) {
    try {
        FRoutine = CompileRoutine(code, r, c);
    } catch (const std::exception& e) { // no memory for code: the run loop runs it
        if (Logging())
            std::fprintf(stderr, "jit: routine not compiled: %s\n", e.what());
    }
    if (Logging())
        LogRoutine(code, FRoutine);
    // Refused or failed: FEntry stays null and FCallHeat stays at kHot, so Enter sends every later
    // call to the run loop.
    if (!FRoutine.Memory)
        return {nullptr, fp};
    gRoutinesCompiled.fetch_add(1, std::memory_order_relaxed);
    // From now on Enter jumps straight into the code, and compiled callers find it through
    // FNative; this call runs it at once.
    FEntry = FRoutine.RoutineFn();
    FNative = FRoutine.Body();
    return FEntry(fp, &c);
}

TResume TCodeTier::Run(TScriptContext& c, const TCode& code, const TIns* pc, TScriptValue* fp,
                       const TScriptRoutine* rt) {
    const auto back = static_cast<uint32_t>(pc - code.Ins.data());
    auto it = FLoops.find(back);
    if (it == FLoops.end()) {
        // First time at this back-edge past kHot; a forward jump gives no head and counts as a
        // refusal.
        const int64_t head = LoopHead(code, back);
        TCompiled compiled;
        if (head >= 0) {
            try {
                compiled = CompileRegion(code, static_cast<uint32_t>(head), back, c);
            } catch (const std::exception& e) { // no memory for code: the run loop runs it
                if (Logging())
                    std::fprintf(stderr, "jit: loop %lld..%u not compiled: %s\n",
                                 static_cast<long long>(head), back, e.what());
            }
        }
        if (Logging() && head >= 0)
            LogLoop(code, static_cast<uint32_t>(head), back, compiled);
        if (!compiled.Memory) {
            // kNever stops Back from calling Run again for this back-edge.
            FHeat[back] = kNever;
            return {nullptr, fp};
        }
        it = FLoops.emplace(back, std::move(compiled)).first;
        gLoopsCompiled.fetch_add(1, std::memory_order_relaxed);
    }
    // A compiled loop's heat stays at kHot, so each later back-edge comes here and finds the loop
    // in FLoops.
    return it->second.Fn()(fp, &c, rt);
}

} // namespace ScriptJit
