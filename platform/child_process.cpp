/*
 * Starts a program with posix_spawnp and keeps track of its pid until the child is reaped. The
 * constructor builds argv and a merged environment as owned byte arrays, fills a TSpawnSetup with
 * file actions and attributes, and spawns the child. Wait, Kill, KillGroup and Detach then act on
 * the stored pid. Once Wait or Detach sets FEnded, all of them and the destructor leave that pid
 * alone.
 */
#include "platform/child_process.h"

#include "platform/exception.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Owned C strings for argv/envp.
class TCStrings {
public:
    void Add(const QByteArray& text) { FItems.push_back(text); }
    // Rebuilds the null-terminated pointer array on every call. The pointers stay valid only while
    // this object lives and no item is added, so argv and envp are kept alive until posix_spawnp
    // returns.
    char** Pointers() {
        FPointers.clear();
        for (QByteArray& item : FItems)
            FPointers.push_back(item.data());
        FPointers.push_back(nullptr);
        return FPointers.data();
    }

private:
    std::vector<QByteArray> FItems;
    std::vector<char*> FPointers;
};

// Entries keep the order in which each name first appears, and a later entry with the same name
// replaces the earlier one in place, so an extra "PATH=..." overrides ours. An entry without "="
// is keyed by its whole text.
TCStrings MergedEnvironment(const QStringList& extra) {
    std::map<QByteArray, QByteArray> entries;
    std::vector<QByteArray> order;
    auto put = [&](const QByteArray& entry) {
        QByteArray name = entry.left(entry.indexOf('='));
        if (!entries.count(name))
            order.push_back(name);
        entries[name] = entry;
    };
    for (char** e = environ; *e; ++e)
        put(QByteArray(*e));
    for (const QString& entry : extra)
        put(entry.toLocal8Bit());
    TCStrings result;
    for (const QByteArray& name : order)
        result.Add(entries[name]);
    return result;
}

class TSpawnSetup {
public:
    TSpawnSetup() {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attributes);
    }
    ~TSpawnSetup() {
        posix_spawn_file_actions_destroy(&Actions);
        posix_spawnattr_destroy(&Attributes);
    }
    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attributes;
};

// The child runs the file actions in the order they are added: stdin, then stdout, then stderr
// duplicated from the stdout just opened, then the change of directory. A relative StdoutFile is
// therefore opened against our working directory, not WorkingDir.
void Apply(TSpawnSetup& setup, const TChildOptions& options, const QByteArray& stdoutPath,
           const QByteArray& workingDir) {
    if (options.NullStdin)
        posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!stdoutPath.isEmpty()) {
        posix_spawn_file_actions_addopen(&setup.Actions, STDOUT_FILENO, stdoutPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (options.MergeStderr)
            posix_spawn_file_actions_adddup2(&setup.Actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (!workingDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.Actions, workingDir.constData());
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.NewSession)
        flags |= POSIX_SPAWN_SETSID;
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process blocks or ignores.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.Attributes, &none);
    posix_spawnattr_setsigdefault(&setup.Attributes, &all);
    posix_spawnattr_setflags(&setup.Attributes, flags);
}

} // namespace

TChildProcess::TChildProcess(const QString& program, const QStringList& arguments,
                             const TChildOptions& options) {
    QByteArray path = QFile::encodeName(program);
    TCStrings argv;
    argv.Add(path);
    for (const QString& argument : arguments)
        argv.Add(argument.toLocal8Bit());
    TCStrings envp = MergedEnvironment(options.Environment);
    TSpawnSetup setup;
    Apply(setup, options, QFile::encodeName(options.StdoutFile), QFile::encodeName(options.WorkingDir));
    // posix_spawnp searches PATH when the program name has no slash, and it returns its error code
    // rather than setting errno.
    int error = posix_spawnp(&FPid, path.constData(), &setup.Actions, &setup.Attributes, argv.Pointers(),
                             envp.Pointers());
    if (error != 0) {
        FPid = -1;
        throw Exception(QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(strerror(error))));
    }
    // Set only after a successful start, so KillGroup signals a group only for a child that was
    // started as a session leader.
    FOwnGroup = options.NewSession;
}

TChildProcess::~TChildProcess() {
    // Killing and then waiting without a limit reaps the child, so it is not left behind as a
    // zombie.
    if (FPid > 0 && !FEnded) {
        Kill();
        Wait(-1);
    }
}

bool TChildProcess::Wait(int timeoutMs) {
    if (FEnded || FPid <= 0)
        return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int status = 0;
        // A negative timeout blocks inside waitpid. Otherwise WNOHANG polls and the loop sleeps at
        // most 5 ms between looks, so a timeout of 0 looks once and returns false while the child
        // still runs.
        pid_t done = waitpid(FPid, &status, timeoutMs < 0 ? 0 : WNOHANG);
        // ECHILD means the pid is no longer ours to reap, so it counts as ended with exit code -1.
        if (done == FPid || (done < 0 && errno == ECHILD)) {
            FEnded = true;
            FExitCode = done == FPid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
    }
}

void TChildProcess::Kill() {
    if (FPid > 0 && !FEnded)
        ::kill(FPid, SIGKILL);
}

void TChildProcess::KillGroup() {
    if (FPid <= 0 || FEnded)
        return;
    // The session leader's process group has its process id; while the leader is not reaped that id
    // cannot belong to another group.
    ::kill(FOwnGroup ? -FPid : FPid, SIGKILL);
}

void TChildProcess::Detach() {
    if (FPid <= 0 || FEnded)
        return;
    pid_t pid = FPid;
    // FEnded is set before the thread starts, so Wait, Kill, KillGroup and the destructor no
    // longer touch a pid that the thread may reap and the system may then reuse.
    FEnded = true;
    // The thread captures only the pid, not this object, so it may outlive the TChildProcess.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}
