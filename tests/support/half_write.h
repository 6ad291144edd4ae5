#pragma once

#include <QString>
#include <functional>
#include <sys/types.h>

// A save run in a child process as the user nobody (plain_user.h), stopped (SIGSTOP) right after half the
// bytes of its first write at an offset (pwrite) into the file are written: a write over a file in place
// caught half way, for the test to look at and end with Kill (SIGKILL), at the latest with the object.
class TStoppedWrite {
public:
    TStoppedWrite(const QString& AFileName, const std::function<void()>& ASave);
    ~TStoppedWrite() { Kill(); }
    TStoppedWrite(const TStoppedWrite&) = delete;
    TStoppedWrite& operator=(const TStoppedWrite&) = delete;

    // Whether the child stopped there (it did not end first).
    bool Stopped() const { return FChild > 0; }
    void Kill();

private:
    pid_t FChild = -1;
};
