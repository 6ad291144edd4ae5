#include "platform/large_pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

char* MapLargePages(size_t ASize) {
    // Mapped with a large page to spare, then cut down to the aligned part.
    const size_t mapped = ASize + LargePageSize;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + LargePageSize - 1) & ~(LargePageSize - 1);
    const size_t head = size_t(start - reinterpret_cast<uintptr_t>(memory));
    if (head > 0)
        munmap(memory, head);
    if (mapped - head > ASize)
        munmap(reinterpret_cast<void*>(start + ASize), mapped - head - ASize);
    madvise(reinterpret_cast<void*>(start), ASize, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(start);
}

void AdviseLargePages(void* ABegin, size_t ASize, size_t AGranule, bool APopulate) {
    const uintptr_t from = (reinterpret_cast<uintptr_t>(ABegin) + AGranule - 1) & ~(AGranule - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(ABegin) + ASize) & ~(AGranule - 1);
    if (from >= to)
        return;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (APopulate)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

void CollapseLargePage(void* ABegin) {
#ifndef MADV_COLLAPSE
    constexpr int MADV_COLLAPSE = 25; // Linux 6.1; the C library's headers may not name it yet
#endif
    madvise(ABegin, LargePageSize, MADV_COLLAPSE);
}

// Uninstrumented under ThreadSanitizer: the write changes no value, so it cannot race with the owner's.
#if defined(__SANITIZE_THREAD__)
__attribute__((no_sanitize("thread")))
#endif
void TouchLargePages(char* ABegin, size_t ASize) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t at = 0; at < ASize; at += page)
        __atomic_fetch_or(ABegin + at, char(0), __ATOMIC_RELAXED);
}
