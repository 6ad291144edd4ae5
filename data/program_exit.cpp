/*
 * Routes every program-exit request through one replaceable hook kept under a mutex. ProgramExit
 * copies the hook under the lock and calls it after releasing it, so a hook may itself call
 * SetProgramExitHook without deadlocking. With no hook set it falls back to DefaultExit.
 */
#include "data/program_exit.h"

#include "platform/exe_path.h"
#include "platform/process.h"

#include <QApplication>
#include <QMetaObject>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex HookLock;
TProgramExitHook Hook;

void DefaultExit(TProgramExit Kind) {
    switch (Kind) {
    case TProgramExit::peRestart:
        try {
            StartDetached(ApplicationExeName(), QString());
        } catch (...) {
        }
        // The process ends here whether or not StartDetached threw. std::_Exit skips atexit
        // handlers and static destructors.
        std::_Exit(0);
    case TProgramExit::peTerminate:
        std::_Exit(0);
    case TProgramExit::peCloseMainForm:
        // After the handler that asked for it has returned, as closing the main form does.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            QMetaObject::invokeMethod(
                app, [] { QApplication::closeAllWindows(); }, Qt::QueuedConnection);
        break;
    }
}

} // namespace

TProgramExitHook SetProgramExitHook(TProgramExitHook NewHook) {
    std::lock_guard lock(HookLock);
    // Moving in an empty function puts ProgramExit back on DefaultExit.
    return std::exchange(Hook, std::move(NewHook));
}

void ProgramExit(TProgramExit Kind) {
    TProgramExitHook hook;
    {
        std::lock_guard lock(HookLock);
        hook = Hook;
    }
    if (hook)
        hook(Kind);
    else
        DefaultExit(Kind);
}
