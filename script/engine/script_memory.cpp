#include "script/engine/script_memory.h"

#include "script/engine/script_value.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace ScriptMemory {

namespace {

// /proc/self/statm, kept open (a forked child opens its own).
int StatmFile() {
    static int fd = -1;
    static pid_t owner = 0;
    const pid_t pid = getpid();
    if (fd < 0 || owner != pid) {
        if (fd >= 0 && owner != pid)
            close(fd);
        fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        owner = pid;
    }
    return fd;
}

// MemAvailable of /proc/meminfo in bytes, read at most once a second; 0 when it cannot be read.
size_t AvailableBytes() {
    static std::mutex lock;
    static size_t cached = 0;
    static std::chrono::steady_clock::time_point readAt;
    const std::lock_guard<std::mutex> hold(lock);
    const auto now = std::chrono::steady_clock::now();
    if (cached && now - readAt < std::chrono::seconds(1))
        return cached;
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f)
        return 0;
    char line[128];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
            break;
    std::fclose(f);
    cached = static_cast<size_t>(kb) * 1024;
    readAt = now;
    return cached;
}

// The address-space limit of the process, SIZE_MAX when none.
size_t AddressLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
}

} // namespace

TUsage Now() {
    const int fd = StatmFile();
    char buf[128];
    const ssize_t n = fd < 0 ? -1 : pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return {};
    buf[n] = '\0';
    unsigned long size = 0, resident = 0;
    if (std::sscanf(buf, "%lu %lu", &size, &resident) != 2)
        return {};
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return {resident * page, size * page};
}

size_t DefaultBudget(const TUsage& now) {
    size_t budget = AvailableBytes() / 2;
    if (budget == 0)
        budget = size_t(1) << 30;
    if (const size_t limit = AddressLimit(); limit != SIZE_MAX)
        budget = std::min(budget, limit > now.Mapped ? (limit - now.Mapped) / 2 : 0);
    return budget;
}

void TGuard::Start(int64_t bytes) {
    FKnown = false;
    FAsked = bytes;
    FLastCheck = std::chrono::steady_clock::now();
}

void TGuard::Baseline() {
    if (FKnown)
        return;
    FKnown = true;
    const TUsage now = Now();
    FStartResident = now.Resident;
    FLast = now;
    FBudget = FAsked > 0 ? static_cast<size_t>(FAsked) : DefaultBudget(now);
    // the address space the run may reach: a quarter of what was left kept for the host
    const size_t limit = AddressLimit();
    FMappedCeiling = limit == SIZE_MAX || limit <= now.Mapped ? limit : limit - (limit - now.Mapped) / 4;
}

bool TGuard::Past(const TUsage& u, size_t more) const {
    if (more > FBudget)
        return true;
    if (u.Resident == 0)
        return false; // nothing known: nothing refused
    const size_t gained = u.Resident > FStartResident ? u.Resident - FStartResident : 0;
    return gained + more > FBudget || u.Mapped + more > FMappedCeiling;
}

bool TGuard::Exceeded(std::chrono::steady_clock::time_point now) {
    if (now - FLastCheck < kInterval)
        return false;
    FLastCheck = now;
    Baseline();
    FLast = Now();
    return Past(FLast, 0);
}

bool TGuard::Refuses(size_t bytes) {
    Baseline();
    // what the process held is read again at most every kInterval (a string appended to in a loop)
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastCheck >= kInterval || FLast.Resident == 0) {
        FLastCheck = now;
        FLast = Now();
    }
    return Past(FLast, bytes);
}

TGuard*& Current() {
    thread_local TGuard* guard = nullptr;
    return guard;
}

void Reserve(size_t bytes) {
    if (bytes < kCheckedBlock)
        return;
    if (TGuard* g = Current(); g && g->Refuses(bytes))
        ScriptConv::OutOfMemory();
}

} // namespace ScriptMemory
