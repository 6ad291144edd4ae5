/*
 * Cuts a save short in a child process. The child notes the target file's device and inode. The
 * pwrite defined here stands in for the C library's, writes half of the first write into that file
 * and then stops the child with SIGSTOP. The parent keeps the stopped child's pid until Kill reaps
 * it.
 */
#include "support/half_write.h"

#include "support/plain_user.h"

#include <QFile>
#include <csignal>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The file whose next pwrite is cut in half and followed by a stop (set in the child only).
struct stat StopIn {};
bool StopArmed = false;

} // namespace

extern "C" ssize_t pwrite(int AFd, const void* AData, size_t ASize, off_t AOffset) {
    using TPwrite = ssize_t (*)(int, const void*, size_t, off_t);
    static const auto real = reinterpret_cast<TPwrite>(dlsym(RTLD_NEXT, "pwrite"));
    struct stat info {};
    const bool stop =
        StopArmed && ::fstat(AFd, &info) == 0 && info.st_dev == StopIn.st_dev && info.st_ino == StopIn.st_ino;
    const ssize_t written = real(AFd, AData, stop ? ASize / 2 : ASize, AOffset);
    if (stop) {
        // Disarmed before the stop, so writes after a resume go through whole.
        StopArmed = false;
        ::raise(SIGSTOP);
    }
    return written;
}

TStoppedWrite::TStoppedWrite(const QString& AFileName, const std::function<void()>& ASave) {
    const pid_t child = StartAsNobody([&] {
        StopArmed = ::stat(QFile::encodeName(AFileName).constData(), &StopIn) == 0;
        ASave();
        return true;
    });
    int status = 0;
    // WUNTRACED makes waitpid return on the stop; a child that ended first is reaped here and
    // FChild stays -1.
    if (child > 0 && ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status))
        FChild = child;
}

void TStoppedWrite::Kill() {
    if (FChild <= 0) // never a group or every process
        return;
    int status = 0;
    ::kill(FChild, SIGKILL);
    ::waitpid(FChild, &status, 0);
    FChild = -1;
}
