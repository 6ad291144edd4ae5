#pragma once

#include "script/engine/jit/jit_compiler.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The machine-code tier of the run loop: a loop whose back-edge has been taken often enough is
// compiled once (or marked as never, when an instruction in it has no template), and from then on
// each time the run loop takes that back-edge it runs the compiled loop instead.
namespace ScriptJit {

// Whether code compiled from now on gets the tier: on x86-64 unless the environment variable
// QZ_SCRIPT_JIT is "0"; SetEnabled changes it for later compiles (ignored where it cannot run).
bool Enabled();
void SetEnabled(bool on);
// Loops compiled into machine code so far in this process.
uint64_t LoopsCompiled();

class TCodeTier {
public:
    explicit TCodeTier(size_t instructions) : FHeat(instructions, 0) {}

    // The run loop at the back-edge pc of code (its step taken), about to jump back: the
    // instruction to go on with when the loop ran as machine code, null to jump as usual.
    [[gnu::always_inline]] const ScriptVm::TIns* Back(TScriptContext& c, const ScriptVm::TCode& code,
                                                      const ScriptVm::TIns* pc, TScriptValue* fp) {
        uint16_t& heat = FHeat[static_cast<size_t>(pc - code.Ins.data())];
        if (heat == kNever)
            return nullptr;
        if (heat < kHot) {
            ++heat;
            return nullptr;
        }
        return Run(c, code, pc, fp);
    }

    // Back-edges taken before their loop is compiled.
    static constexpr uint16_t kHot = 64;

private:
    static constexpr uint16_t kNever = 0xFFFF;
    const ScriptVm::TIns* Run(TScriptContext& c, const ScriptVm::TCode& code, const ScriptVm::TIns* pc,
                              TScriptValue* fp);
    std::vector<uint16_t> FHeat;
    std::unordered_map<uint32_t, TCompiled> FLoops; // by back-edge
};

} // namespace ScriptJit
