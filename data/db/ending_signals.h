#pragma once

#include <signal.h>

// Keeps what SIGINT, SIGTERM and SIGHUP do to the program across a call into a database client library
// that puts handlers of its own in place (libfbclient, at its first attachment, turns SIGINT and SIGTERM
// into a shutdown of its connections that leaves the program running). Put one around each such call.
// A signal the call took over is given back: a handler of the program's, or an ignored signal, as it was.
// A signal that ended the program ends it again, also while the call runs: where a Qt application object
// exists, the open modal dialogs are answered as Esc answers them (an ending signal is never consent)
// and its event loops are left (QCoreApplication::exit with 128 and the signal's number, as a shell
// reports an ending by a signal), so that the program's windows and connections close in order as it
// returns from main; it ends by the signal itself a few seconds later when it has not ended by then (a
// call still held, an attach to a server that never answers), at once when no application object
// exists, and at a second such signal.
class TKeepEndingSignals {
public:
    TKeepEndingSignals();
    ~TKeepEndingSignals();
    TKeepEndingSignals(const TKeepEndingSignals&) = delete;
    TKeepEndingSignals& operator=(const TKeepEndingSignals&) = delete;

private:
    struct sigaction FBefore[3]; // of SIGINT, SIGTERM, SIGHUP
};
