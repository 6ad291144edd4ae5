/*
 * Two globals hold the state. Depth counts nested script runs, and Idle marks an idle pump. Each
 * scope saves Idle and restores it on exit. WhenNoScriptRuns defers its procedure through
 * single-shot timers and re-posts it every 10 ms while any run is on the stack.
 */
#include "script/host/qz_script_runtime.h"

#include "platform/safe_call.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
int Depth = 0;
bool Idle = false;
// A procedure waits this long between looks when a script still runs.
constexpr int kRetryMs = 10;
} // namespace

namespace QzScriptRuntime {

int RunDepth() {
    return Depth;
}

bool InIdle() {
    return Idle;
}

// A script started from inside an idle pump counts as called from a script; the pump's Idle value
// comes back when that run ends.
TRunScope::TRunScope() : FSavedIdle(Idle) {
    ++Depth;
    Idle = false;
}

TRunScope::~TRunScope() {
    --Depth;
    Idle = FSavedIdle;
}

TIdleScope::TIdleScope() : FSavedIdle(Idle) {
    Idle = true;
}

TIdleScope::~TIdleScope() {
    Idle = FSavedIdle;
}

void WhenNoScriptRuns(QObject* AContext, std::function<void()> AProc, int ADelayMs) {
    QObject* context = AContext ? AContext : QCoreApplication::instance();
    if (!context) {
        if (Depth == 0)
            SafeCall(AProc);
        return;
    }
    QPointer<QObject> guard(context);
    QTimer::singleShot(ADelayMs, context, [guard, proc = std::move(AProc)]() mutable {
        if (!guard)
            return;
        if (Depth > 0) {
            // The procedure moves into the new timer's lambda, so it runs once, after the last run
            // has left the stack.
            WhenNoScriptRuns(guard, std::move(proc), kRetryMs);
            return;
        }
        SafeCall(proc);
    });
}

void PumpForScript() {
    if (!QCoreApplication::instance())
        return;
    TIdleScope idle;
    // The call processes events for at most 5 ms.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
}

} // namespace QzScriptRuntime
