#include "data/db/ending_signals.h"

#include "platform/gui_thread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QSet>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// How long the orderly quit a signal asked for may take before the signal ends the program.
constexpr std::chrono::seconds QuitGrace{3};

std::mutex KeeperLock;             // one keeper at a time looks at the dispositions and changes them
std::atomic<int> PendingSignal{0}; // the ending signal whose quit is under way
int QuitPipe[2] = {-1, -1};        // the handler's word to the thread that asks for the quit

// Ends the program as the signal's default action does: from the handler once it returns, from the
// quitting thread at once.
void EndBySignal(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    kill(getpid(), sig);
}

// Async-signal-safe: a word through the pipe, or the end.
void OnEndingSignal(int sig) {
    const int savedErrno = errno;
    int none = 0;
    const char word = static_cast<char>(sig);
    if (!PendingSignal.compare_exchange_strong(none, sig) || write(QuitPipe[1], &word, 1) != 1)
        EndBySignal(sig);
    errno = savedErrno;
}

// An ending signal is never an answer: each open modal dialog, the innermost first, gets the Esc key, so
// that it answers with its escape button (No of a Yes/No question, Cancel where there is one) before the
// quit ends its modal loop. A dialog that ignores Esc is left to the quit.
void AnswerOpenDialogsAsEsc() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QSet<QWidget*> answered;
    while (QWidget* dialog = QApplication::activeModalWidget()) {
        if (answered.contains(dialog))
            return;
        answered.insert(dialog);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &esc);
    }
}

void QuitOnSignals() {
    for (;;) {
        char word = 0;
        const ssize_t got = read(QuitPipe[0], &word, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return;
        const int sig = word;
        if (QCoreApplication::instance()) {
            PostToGuiThread([sig] {
                AnswerOpenDialogsAsEsc();
                QCoreApplication::exit(128 + sig);
            });
            std::this_thread::sleep_for(QuitGrace); // the program ends meanwhile, unless its thread is held
        }
        EndBySignal(sig);
    }
}

// The pipe and the thread that turn a signal into a quit, made once; false where they cannot be.
bool QuitReady() {
    static const bool ready = [] {
        if (pipe2(QuitPipe, O_CLOEXEC) != 0)
            return false;
        // The thread is made with the ending signals blocked, so that none is handled on it: a handler
        // held back until the thread leaves its read (as ThreadSanitizer holds them) would wait forever.
        sigset_t ending, before;
        sigemptyset(&ending);
        for (const int sig : EndingSignals)
            sigaddset(&ending, sig);
        pthread_sigmask(SIG_BLOCK, &ending, &before);
        bool started = true;
        try {
            std::thread(QuitOnSignals).detach(); // lives as long as the program
        } catch (...) {
            started = false;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (!started) {
            close(QuitPipe[0]);
            close(QuitPipe[1]);
        }
        return started;
    }();
    return ready;
}

void* HandlerOf(const struct sigaction& action) {
    return reinterpret_cast<void*>(action.sa_sigaction);
}

// The program's own quit in place of the signal's default action.
void QuitOn(int sig) {
    struct sigaction quit {};
    quit.sa_handler = OnEndingSignal;
    quit.sa_flags = SA_RESTART;
    sigemptyset(&quit.sa_mask);
    sigaction(sig, &quit, nullptr);
}

} // namespace

// The quit is in place before the call: a client that puts its handlers in place during the call
// (libfbclient at its first attachment) keeps a handler it finds there and calls it on the signal, so a
// signal that comes while the call is held (an attach to a server that never answers) still ends the
// program.
TKeepEndingSignals::TKeepEndingSignals() {
    const std::lock_guard lock(KeeperLock);
    for (size_t i = 0; i < std::size(EndingSignals); ++i) {
        sigaction(EndingSignals[i], nullptr, &FBefore[i]);
        if (FBefore[i].sa_handler == SIG_DFL && !(FBefore[i].sa_flags & SA_SIGINFO) && QuitReady())
            QuitOn(EndingSignals[i]);
    }
}

TKeepEndingSignals::~TKeepEndingSignals() {
    const std::lock_guard lock(KeeperLock);
    for (size_t i = 0; i < std::size(EndingSignals); ++i) {
        struct sigaction now {};
        sigaction(EndingSignals[i], nullptr, &now);
        if (HandlerOf(now) == HandlerOf(FBefore[i]) ||
            HandlerOf(now) == reinterpret_cast<void*>(&OnEndingSignal))
            continue; // left alone, or given back already by a keeper of another thread
        if (FBefore[i].sa_handler != SIG_DFL || !QuitReady())
            sigaction(EndingSignals[i], &FBefore[i], nullptr);
        else
            QuitOn(EndingSignals[i]);
    }
}
