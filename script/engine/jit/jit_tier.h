#pragma once

#include "script/engine/jit/jit_compiler.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The machine-code tier of the run loop: a loop whose back-edge has been taken often enough is
// compiled once (or marked as never, when an instruction in it has no template), and from then on
// each time the run loop takes that back-edge it runs the compiled loop instead. A routine called
// often enough is compiled whole the same way: the run loop's calls of it run its machine code, and
// compiled calls of it call that code natively.
namespace ScriptJit {

// Whether code compiled from now on gets the tier: on x86-64 unless the environment variable
// QZ_SCRIPT_JIT is "0"; SetEnabled changes it for later compiles (ignored where it cannot run).
bool Enabled();
void SetEnabled(bool on);
// Loops and routines compiled into machine code so far in this process.
uint64_t LoopsCompiled();
uint64_t RoutinesCompiled();
// Calls compiled in place of the callee's code (small routines that only compute from their
// parameters) so far in this process.
uint64_t CallsInlined();

class TCodeTier {
public:
    explicit TCodeTier(size_t instructions) : FHeat(instructions, 0) {}

    // The run loop at the back-edge pc of code (its step taken), about to jump back, in the frame fp
    // of the routine rt: where to go on when the loop ran as machine code, a null Pc to jump as usual.
    [[gnu::always_inline]] TResume Back(TScriptContext& c, const ScriptVm::TCode& code,
                                        const ScriptVm::TIns* pc, TScriptValue* fp,
                                        const TScriptRoutine* rt) {
        uint16_t& heat = FHeat[static_cast<size_t>(pc - code.Ins.data())];
        if (heat == kNever)
            return {nullptr, fp};
        if (heat < kHot) {
            ++heat;
            return {nullptr, fp};
        }
        return Run(c, code, pc, fp, rt);
    }

    // The run loop has pushed the frame fp of a call of r, whose code this is, and is about to run
    // its first instruction: where to go on when the routine ran as machine code, a null Pc to run it
    // in the run loop.
    [[gnu::always_inline]] TResume Enter(TScriptContext& c, const ScriptVm::TCode& code,
                                         const TScriptRoutine* r, TScriptValue* fp) {
        if (FEntry)
            return FEntry(fp, &c);
        if (FCallHeat >= kHot)
            return {nullptr, fp};
        if (++FCallHeat < kHot)
            return {nullptr, fp};
        return Compile(c, code, r, fp);
    }

    // Where compiled calls of this code's routine find the address of its machine code, null while
    // it has none.
    const void* const* NativeSlot() const { return &FNative; }

    // Back-edges taken before their loop is compiled, calls before their routine is.
    static constexpr uint16_t kHot = 64;

private:
    static constexpr uint16_t kNever = 0xFFFF;
    TResume Run(TScriptContext& c, const ScriptVm::TCode& code, const ScriptVm::TIns* pc, TScriptValue* fp,
                const TScriptRoutine* rt);
    TResume Compile(TScriptContext& c, const ScriptVm::TCode& code, const TScriptRoutine* r,
                    TScriptValue* fp);
    std::vector<uint16_t> FHeat;
    std::unordered_map<uint32_t, TCompiled> FLoops; // by back-edge
    uint16_t FCallHeat = 0;                         // past kHot: compiled or refused
    TCompiled FRoutine;
    TRoutineFn FEntry = nullptr;
    const void* FNative = nullptr;
};

} // namespace ScriptJit
