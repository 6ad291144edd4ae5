/*
 * Copies machine code into freshly mapped private pages, then switches them from read-write to
 * read-execute, and unmaps them when the object is destroyed; a failure of either system call
 * throws with errno's text.
 */
#include "script/engine/jit/jit_memory.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace ScriptJit {

namespace {

[[noreturn]] void FailMemory(const char* what) {
    throw std::runtime_error(std::string("machine code memory: ") + what + ": " + std::strerror(errno));
}

} // namespace

TExecMemory::TExecMemory(const std::vector<uint8_t>& code) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, e.g. 5000 bytes with 4096-byte pages map 8192; empty code still
    // maps one page.
    FSize = (code.size() + page - 1) / page * page;
    if (FSize == 0)
        FSize = page;
    void* p = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        FailMemory("mmap");
    FBase = p;
    std::memcpy(FBase, code.data(), code.size());
    if (mprotect(FBase, FSize, PROT_READ | PROT_EXEC) != 0) {
        munmap(FBase, FSize);
        FBase = nullptr;
        FailMemory("mprotect");
    }
}

TExecMemory::~TExecMemory() {
    if (FBase)
        munmap(FBase, FSize);
}

} // namespace ScriptJit
