#include "script/engine/script_stack.h"

#include "script/engine/script_value.h"

#include <cstdio>
#include <pthread.h>
#include <unistd.h>

namespace ScriptStack {

namespace {

// Room kept below the limit: host routines, the raising and unwinding of the error, and the
// nesting a script may add between two checks. Instrumented builds use far bigger frames.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kReserve = 2 * 1024 * 1024;
#else
constexpr size_t kReserve = 256 * 1024;
#endif

const char* Measure() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    void* low = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok || !low)
        return nullptr;
    // a stack too small for the reserve leaves a quarter of itself to scripts
    const size_t reserve = size > 2 * kReserve ? kReserve : size * 3 / 4;
    return static_cast<const char*>(low) + reserve;
}

} // namespace

const char* Limit() {
    thread_local const char* limit = Measure();
    return limit;
}

size_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long size = 0, resident = 0;
    const bool ok = std::fscanf(f, "%lu %lu", &size, &resident) == 2;
    std::fclose(f);
    return ok ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void Overflow() {
    throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
}

} // namespace ScriptStack
