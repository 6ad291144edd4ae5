/*
 * Checks archive extraction, unique file names, the in-use test, waiting and program launch in
 * TUtils against real files in temporary folders. The zip tests read fixture archives and check
 * both the written tree and the last error text. That text is cleared before each bad archive, so
 * the message checked comes from that call. The launch and wait tests depend on the Qt event loop
 * and on a child process that runs on its own, so they poll with time limits.
 */
#include "foundation/archive/utils_zip.h"
#include "foundation/core/utils_files.h"
#include "foundation/core/utils_log.h"
#include "foundation/core/utils_process.h"
#include "platform/rtl.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

// Archives made with the zip command (good.zip, slip.zip with a "../" entry), python3's zipfile
// (absolute.zip, since zip strips a leading "/"), the first 200 bytes of good.zip (truncated.zip)
// and a text file (notzip.zip).
namespace {

QString ZipFixture(const char* name) {
    return FixturePath(QStringLiteral("foundation/") + QLatin1String(name));
}

} // namespace

TEST(UtilsZipTest, UnpacksEveryEntry) {
    TempFolder folder;
    const QString target = folder.File(QStringLiteral("out"));
    // The target folder and its parents are created, and the execute bit and empty directory
    // entries come through as well.
    ASSERT_TRUE(TUtils::ZipUnpack(ZipFixture("good.zip"), target));
    EXPECT_EQ(folder.Read(QStringLiteral("out/setup/App.exe")), QByteArray("MZ fake setup\n"));
    EXPECT_EQ(folder.Read(QStringLiteral("out/setup/readme.txt")), QByteArray("readme\r\n"));
    EXPECT_TRUE(QFileInfo(folder.File(QStringLiteral("out/setup/run.sh"))).isExecutable());
    EXPECT_TRUE(QFileInfo(folder.File(QStringLiteral("out/data"))).isDir());
}

TEST(UtilsZipTest, FileSpecsOverwriteAndFolderCase) {
    TempFolder folder;
    folder.Write(QStringLiteral("SETUP/readme.txt"), "mine");
    // The masks are separated by commas, may carry spaces and are matched without regard to case.
    ASSERT_TRUE(TUtils::ZipUnpack(ZipFixture("good.zip"), folder.Path(), QStringLiteral("*.txt, *.none")));
    // "setup" lands in the existing "SETUP"; without the option an existing file stays.
    EXPECT_EQ(folder.Read(QStringLiteral("SETUP/readme.txt")), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("SETUP/App.exe"))));
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("setup"))));
    // With OverwriteExisting the existing file is replaced, and "*.TXT" still matches the
    // lower-case name.
    ASSERT_TRUE(TUtils::ZipUnpack(ZipFixture("good.zip"), folder.Path(), QStringLiteral("*.TXT"),
                                  {TZipExtractOption::OverwriteExisting}));
    EXPECT_EQ(folder.Read(QStringLiteral("SETUP/readme.txt")), QByteArray("readme\r\n"));
}

TEST(UtilsZipTest, UnsafeAndBadArchivesAreReportedAndNothingIsWritten) {
    QFile::remove(QStringLiteral("/tmp/qz_zip_absolute_entry.txt"));
    for (const char* name : {"slip.zip", "absolute.zip", "truncated.zip", "notzip.zip"}) {
        TempFolder folder;
        const QString target = folder.File(QStringLiteral("a/b"));
        // Clears the last error so the check below sees only the text this call leaves.
        TUtils::MakeError({}, 0, false);
        EXPECT_FALSE(TUtils::ZipUnpack(ZipFixture(name), target)) << name;
        EXPECT_TRUE(TUtils::LastErrorText().contains(QStringLiteral("Bad archive"))) << name;
        // At most one entry may appear under "a", so nothing from the archive lands beside or
        // inside the target.
        EXPECT_TRUE(QDir(folder.File(QStringLiteral("a")))
                        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                        .size() <= 1)
            << name;
        EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("a/evil.txt")))) << name;
        EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("a/b/sub/good.txt")))) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/qz_zip_absolute_entry.txt")));
    TempFolder folder;
    EXPECT_FALSE(TUtils::ZipUnpack(folder.File(QStringLiteral("missing.zip")), folder.Path()));
}

TEST(UtilsFilesTest, NextFileName) {
    TempFolder folder;
    const QString free = folder.File(QStringLiteral("report.txt"));
    EXPECT_EQ(TUtils::NextFileName(free, QStringLiteral("yyyymmdd")), free);
    folder.Write(QStringLiteral("report.txt"), "x");
    const QString stamp = FormatDateTime(QStringLiteral("yyyymmdd"), Now());
    const QString next = TUtils::NextFileName(free, QStringLiteral("yyyymmdd"));
    // A taken name gets the formatted date and a counter before the extension, starting at 1 and
    // rising while that name exists.
    EXPECT_EQ(next, folder.File(QStringLiteral("report") + stamp + QStringLiteral("1.txt")));
    folder.Write(QStringLiteral("report") + stamp + QStringLiteral("1.txt"), "x");
    EXPECT_EQ(TUtils::NextFileName(free, QStringLiteral("yyyymmdd")),
              folder.File(QStringLiteral("report") + stamp + QStringLiteral("2.txt")));
}

TEST(UtilsFilesTest, IsFileInUseIsTrueForAFreeFile) {
    TempFolder folder;
    const QString file = folder.Write(QStringLiteral("f.bin"), "x");
    // Expected to be true for an existing file nobody locks, false for a missing one, and false
    // while another descriptor holds an exclusive flock.
    EXPECT_TRUE(TUtils::IsFileInUse(file));
    EXPECT_FALSE(TUtils::IsFileInUse(folder.File(QStringLiteral("missing"))));
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(TUtils::IsFileInUse(file));
    ::close(fd);
}

TEST(UtilsFilesTest, WaitPumpsEvents) {
    bool fired = false;
    QTimer::singleShot(100, [&] { fired = true; });
    QElapsedTimer timer;
    timer.start();
    TUtils::Wait(0);
    EXPECT_LT(timer.elapsed(), 50);
    // The argument counts seconds, and events are processed while waiting, so the 100 ms timer
    // fires inside this call.
    TUtils::Wait(1);
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_TRUE(fired);
}

TEST(UtilsFilesTest, ShellExecExpandsEnvironmentVariables) {
    TempFolder folder;
    const QString script = folder.Write(QStringLiteral("run.sh"), "#!/bin/sh\necho started > \"$1\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QZ_TEST_OUT", folder.File(QStringLiteral("out.txt")).toUtf8());
    EXPECT_TRUE(TUtils::ShellExecEx(script, QStringLiteral("\"%QZ_TEST_OUT%\"")));
    // The launch returns before the script has run, so the test waits up to 100 × 50 ms for the
    // output file.
    for (int i = 0; i < 100 && !QFileInfo::exists(folder.File(QStringLiteral("out.txt"))); ++i)
        QThread::msleep(50);
    EXPECT_EQ(folder.Read(QStringLiteral("out.txt")), QByteArray("started\n"));
    EXPECT_FALSE(TUtils::ShellExecEx(folder.File(QStringLiteral("no-such-program"))));
}
