#pragma once

#include <cstddef>

// Memory backed by 2 MB pages where the kernel offers them. A fresh process faults a large page in once
// where it would fault 512 small ones, and under a hypervisor each fault costs tens of microseconds.
inline constexpr size_t LargePageSize = size_t(2) << 20;

// A fresh private mapping of ASize bytes (whole large pages) that starts on a large page's boundary,
// advised for large pages; nullptr when the system has no memory for it.
char* MapLargePages(size_t ASize);

// Advises the whole pages of AGranule bytes inside [ABegin, ABegin + ASize) for large pages, leaving the
// memory around them alone, and faults them in at once when APopulate. Only advice: without it the pages
// are small and faulted in as they are used.
void AdviseLargePages(void* ABegin, size_t ASize, size_t AGranule, bool APopulate);

// Faults in the pages of [ABegin, ABegin + ASize) by writing to each, for a thread that brings a block in
// while its owner fills it. A populate call would hold the address space's lock for the whole block, and
// every mmap, heap growth or thread start of the other threads would wait for it; a fault takes only its
// own mapping's lock. The bytes keep their values: the owner may write them meanwhile. Where the block got
// large pages, the writes after each page's first find it in place.
void TouchLargePages(char* ABegin, size_t ASize);

// Makes the large page at ABegin (on a large page's boundary) one large page now, the small pages it holds
// copied in: for memory advised after something was written to it. Only advice: a kernel before 6.1, or one
// without a free large page, leaves it as it is.
void CollapseLargePage(void* ABegin);
