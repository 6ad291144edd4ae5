#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ScriptJit {

// Machine code in pages of its own: written while the pages are read-write, then turned read-execute
// for good. The pages are never writable and executable at once.
class TExecMemory {
public:
    // The code copied into fresh pages made executable; throws std::runtime_error when the system
    // refuses either step.
    explicit TExecMemory(const std::vector<uint8_t>& code);
    ~TExecMemory();
    TExecMemory(const TExecMemory&) = delete;
    TExecMemory& operator=(const TExecMemory&) = delete;

    const void* Entry() const { return FBase; }
    size_t Size() const { return FSize; }

private:
    void* FBase = nullptr;
    size_t FSize = 0;
};

} // namespace ScriptJit
