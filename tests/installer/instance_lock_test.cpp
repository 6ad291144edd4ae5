#include "installer/instance_lock.h"
#include "platform/child_process.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The message of a refused lock, or empty when it was taken (and let go again).
QString Refusal(const QString& AFolder) {
    try {
        TInstanceLock lock(AFolder);
        return {};
    } catch (const Exception& e) {
        return e.Message();
    }
}

} // namespace

// A second installer on the same folder is refused with a message that says why, whether the first is
// this process or another; the lock goes with its holder, also when that is killed.
TEST(InstanceLockTest, ASecondInstallerOnTheFolderIsRefused) {
    TempFolder program;
    {
        const TInstanceLock first(program.Path());
        EXPECT_TRUE(QFileInfo::exists(program.File("Settings/trelk9.lock")));
        const QString message = Refusal(program.Path());
        EXPECT_TRUE(
            message.startsWith("Brivan Installer bu klasörde zaten çalışıyor (" + program.Path() + ")."))
            << message.toStdString();
        TempFolder other;
        EXPECT_TRUE(Refusal(other.Path()).isEmpty()); // another folder is another installation
    }
    EXPECT_TRUE(Refusal(program.Path()).isEmpty());

    // Another process holds it (flock(1) takes the same kind of lock), until it is killed.
    TChildOptions options;
    options.NewSession = true; // flock's sleep holds the lock too: both go
    TChildProcess holder("flock", {TInstanceLock::FileOf(program.Path()), "sleep", "600"}, options);
    const QDeadlineTimer deadline(30000);
    while (Refusal(program.Path()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(Refusal(program.Path()).isEmpty());
    holder.KillGroup();
    holder.Wait(30000);
    // flock is reaped; its sleep, killed with it, lets go of the lock once the system has ended it.
    const QDeadlineTimer gone(30000);
    while (!Refusal(program.Path()).isEmpty() && !gone.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(Refusal(program.Path()).isEmpty());
}
