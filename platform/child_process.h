#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

// A child program started with posix_spawn and owned by this object: the destructor kills and reaps it
// unless it has ended or was detached. posix_spawn (rather than QProcess's clone) keeps thread
// sanitizer builds able to follow the parent's locks after a start.
struct TChildOptions {
    QString WorkingDir;       // empty: ours
    QString StdoutFile;       // empty: our stdout; "/dev/null" silences it
    bool MergeStderr = false; // stderr into the stdout target
    bool NullStdin = true;
    bool NewSession = false; // its own session, so signals to our group do not reach it
    QStringList Environment; // "NAME=value" entries added to or replacing ours
};

class TChildProcess {
public:
    // Raises Exception with the system's reason when the program cannot be started.
    TChildProcess(const QString& program, const QStringList& arguments, const TChildOptions& options = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    // Waits up to timeoutMs (0: only looks, negative: for ever); true once the child has ended.
    bool Wait(int timeoutMs);
    bool Running() { return !Wait(0); }
    // The exit code once ended; -1 when a signal ended it.
    int ExitCode() const { return FExitCode; }
    void Kill();
    // For a child started in a session of its own: kills its whole process group (the programs it
    // started that are still in it), and no other process. Otherwise as Kill.
    void KillGroup();
    // Stops owning the child: a background thread reaps it when it ends.
    void Detach();

private:
    pid_t FPid = -1;
    bool FEnded = false;
    int FExitCode = -1;
    bool FOwnGroup = false;
};
