#include "script/engine/script_stack.h"

#include "script/engine/script_value.h"

#include <pthread.h>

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

void Overflow() {
    throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
}

} // namespace ScriptStack
