#pragma once

#include <functional>

// The GUI thread is the application object's thread; without an application every thread counts as it.
bool IsGuiThread();
// Runs the procedure on the GUI thread and waits for it (directly when called there); its exception is
// raised to the caller. The GUI thread must be pumping events, as every waiting loop of the system does.
void RunOnGuiThread(const std::function<void()>& AProc);
