#pragma once

#include <cstddef>

// The one place the library's large blocks and pools take memory from the system and give it back.
//
// Blocks are whole large pages (2 MB), start on a large page's boundary and are advised for large pages:
// a fresh process faults a large page in once where it would fault 512 small ones. A block given back is
// kept for the next one while all kept blocks stay within the budget (the newest kept, the oldest given
// back first); past it the block goes back to the system at once. A kept block serves only a request of
// at least half its size, so that a small request does not hold a large block. Trim() gives back
// everything kept. The pools built on the store (slot pools, medium blocks, the SOAP objects' slabs) hold
// nothing without use: what they no longer use comes back here, within the budget.
//
// Content: memory handed out is NOT zeroed. A kept block holds what its last user wrote; a fresh one
// reads as zeros but nobody may count on that. Whoever needs zeros writes them.
//
// Settings: the budget is QZ_MEMORY_KEEP_KB (kilobytes in decimal; default DefaultBudget) or SetBudget;
// QZ_LARGE_PAGES=0 (or false, off, no) or SetLargePages(false) turns all keeping off and large pages off
// for memory whose pages come in as they are used (machines with little memory or many users): every
// block goes back to the system when released, and the memory a process holds is what it wrote. Memory
// faulted in whole takes large pages either way (see AdviseWhole). A value that cannot be read is said in the
// error log and leaves the default. Once a setter has returned, nothing is kept against the new setting,
// whatever other threads give back meanwhile.
//
// Under AddressSanitizer kept memory is poisoned: a use after release is reported.
class TPageStore {
public:
    TPageStore() = delete;

    static constexpr size_t LargePageSize = size_t(2) << 20;
    static constexpr size_t DefaultBudget = size_t(4) << 20;

    // At least ASize bytes, rounded up to whole large pages (ACapacity tells how many), from the kept
    // blocks (AFresh false) or a fresh mapping (AFresh true). Throws std::bad_alloc when the system has no
    // memory for them.
    static char* Take(size_t ASize, size_t& ACapacity, bool* AFresh = nullptr);
    // ASize (at least 1) rounded up to whole large pages; throws std::bad_alloc where that would pass
    // what an address can count.
    static size_t RoundUp(size_t ASize);
    // A block from Take (or moved within one) back to the store.
    static void Give(char* AData, size_t ACapacity) noexcept;
    // Everything kept back to the system.
    static void Trim();

    static size_t Budget();
    static void SetBudget(size_t ABytes);
    // Bytes of the blocks kept now.
    static size_t Kept();
    static bool LargePages();
    // Off: nothing kept (what is kept goes at once), and large pages only where they cost no memory
    // (see above).
    static void SetLargePages(bool AOn);

    // Advises the whole large pages inside [ABegin, ABegin + ASize) for large pages, for memory whose pages
    // come in as they are used. Only advice; nothing when large pages are off.
    static void Advise(void* ABegin, size_t ASize);
    // The same for memory that is faulted in whole: now when APopulate (see FaultIn), else by FaultIn
    // soon. Advised also while large pages are off: written whole, it takes no more memory in large pages
    // than in small ones, and in small ones each page is a fault of its own.
    static void AdviseWhole(void* ABegin, size_t ASize, bool APopulate);
    // Faults [ABegin, ABegin + ASize) in without touching a byte, a large page at a time: safe beside a
    // thread that writes the same memory meanwhile.
    static void FaultIn(void* ABegin, size_t ASize);
};

// Memory kept for reuse is poisoned under AddressSanitizer and unpoisoned when handed out again.
void PoisonKept(const void* ABegin, size_t ASize) noexcept;
void UnpoisonKept(const void* ABegin, size_t ASize) noexcept;
