#pragma once

#include <QObject>
#include <functional>

// The process-wide state of the script hosts' runs, on the GUI thread.
namespace QzScriptRuntime {
// Runs of host scripts now on the stack (a script calling a host routine that runs another script
// counts twice).
int RunDepth();
// The innermost run is pumping the event loop from its idle handler: whatever starts now was not
// called by that script.
bool InIdle();
// A handler that starts now was called by a running script (its errors go back to that script),
// not by the event loop (its errors are reported and go no further).
inline bool CalledFromScript() {
    return RunDepth() > 0 && !InIdle();
}

// Held while a host runs a script.
class TRunScope {
public:
    TRunScope();
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    bool FSavedIdle;
};

// Held while a running script's idle handler pumps the event loop.
class TIdleScope {
public:
    TIdleScope();
    ~TIdleScope();
    TIdleScope(const TIdleScope&) = delete;
    TIdleScope& operator=(const TIdleScope&) = delete;

private:
    bool FSavedIdle;
};

// Runs the procedure from the event loop once no host script is on the stack (at once when none is and
// there is no event loop); it goes with its context object. Errors are reported, never raised.
void WhenNoScriptRuns(QObject* AContext, std::function<void()> AProc, int ADelayMs = 0);
// Pumps the event loop for a running script without user input, so that the GUI repaints and timers
// run while the script works (the idle handler of every host's engine).
void PumpForScript();
} // namespace QzScriptRuntime
