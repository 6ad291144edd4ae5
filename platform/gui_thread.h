#pragma once

#include <functional>

class QObject;

// The GUI thread is the application object's thread; without an application every thread counts as it.
bool IsGuiThread();
// Runs the procedure on the GUI thread and waits for it (directly when called there); its exception is
// raised to the caller. The GUI thread must be pumping events, as every waiting loop of the system does.
// When the application ends before the procedure could run, it is dropped and the call returns.
void RunOnGuiThread(const std::function<void()>& AProc);
// Queues the procedure for the GUI thread's event loop and returns at once; it is dropped when AContext
// (if given) is gone by then, or when there is no application. Every hand-over from another thread goes
// through here: what the posting thread did before the call happens before the procedure, also for the
// thread sanitizer, which does not see Qt's own locks.
void PostToGuiThread(std::function<void()> AProc, QObject* AContext = nullptr);
