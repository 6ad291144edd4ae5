#pragma once

#include <functional>

// How the data layer ends the program: the link watch restarts it when the database link is gone, a lost
// connection ends it at once, an unreachable server closes the main window. All of them go through one
// hook, so that tests (and a host that wants to save its work first) see them without the process ending.
enum class TProgramExit {
    peRestart,       // start a new instance of the executable, then end this one
    peTerminate,     // end the process at once
    peCloseMainForm, // close the application's windows, which ends the event loop
};

using TProgramExitHook = std::function<void(TProgramExit Kind)>;

// Puts a hook in place (an empty one restores the default) and returns the one it replaces.
TProgramExitHook SetProgramExitHook(TProgramExitHook Hook);

// Runs the hook; any thread may call it.
void ProgramExit(TProgramExit Kind);
