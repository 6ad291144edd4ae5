#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/string_list.h"
#include "support/half_write.h"
#include "support/plain_user.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Each fsync of the program passes here first, so that a test can see which folder was synced and what
// stood in it at that moment.
std::function<void(const QString& AFolder)> OnFolderSync;

extern "C" int fsync(int AFd) {
    using TFsync = int (*)(int);
    static const auto real = reinterpret_cast<TFsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (OnFolderSync && ::fstat(AFd, &info) == 0 && S_ISDIR(info.st_mode))
        OnFolderSync(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(AFd)).symLinkTarget());
    return real(AFd);
}

namespace {

// Every atomic writer of this layer, writing a few bytes over "target".
struct TWriter {
    const char* Name;
    std::function<void(const QString& file)> Save;
};

const TWriter Writers[] = {
    {"SaveFileAtomic", [](const QString& f) { SaveFileAtomic(f, "new contents"); }},
    {"TMemIniFile::UpdateFile",
     [](const QString& f) {
         TMemIniFile ini(f);
         ini.WriteString("Ayar", "InstallType", "2");
         ini.UpdateFile();
     }},
    {"TIniFile",
     [](const QString& f) {
         TIniFile ini(f);
         ini.WriteString("Ayar", "InstallType", "2");
     }},
    {"TStringList::SaveToFile",
     [](const QString& f) {
         TStringList list;
         list.Add("new line");
         list.SaveToFile(f, TTextEncoding::UTF8);
     }},
};

TEST(AtomicFile, FullDiskKeepsTheOldFileAndReportsTheError) {
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QByteArray old = "[Ayar]\r\nInstallType=1\r\n";
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        disk.Free();
        ASSERT_TRUE(disk.Write("target", old));
        disk.Fill();
        EXPECT_THROW(writer.Save(disk.File("target")), Exception);
        disk.Free();
        EXPECT_EQ(disk.Read("target"), old);
        EXPECT_EQ(disk.Names(), QStringList{"target"}) << "a temporary file was left behind";
    }
}

// The replacement is on the disk only once its folder is: the folder is synced after the rename, and the
// file in it is the new one by then.
TEST(AtomicFile, CommitSyncsTheFolderAfterTheRename) {
    TempFolder folder;
    const QString file = folder.Write("target", "old contents");
    QStringList synced;
    OnFolderSync = [&](const QString& AFolder) {
        synced << AFolder;
        QFile now(file);
        EXPECT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), "new contents");
    };
    SaveFileAtomic(file, "new contents");
    OnFolderSync = nullptr;
    EXPECT_EQ(synced, QStringList{QFileInfo(folder.Path()).canonicalFilePath()});
}

TEST(AtomicFile, ReplacesTheFileKeepingItsPermissions) {
    TempFolder dir;
    const QString file = dir.Write("settings.ini", "old");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    SaveFileAtomic(file, "new");
    EXPECT_EQ(dir.Read("settings.ini"), "new");
    EXPECT_EQ(QFile::permissions(file),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Nothing reaches the file without Commit, and no temporary file stays.
    {
        TAtomicFile pending(file);
        pending.Write("never");
    }
    EXPECT_EQ(dir.Read("settings.ini"), "new");
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
    // A missing folder is an error, not created here.
    EXPECT_THROW(SaveFileAtomic(dir.File("missing/a.ini"), "x"), Exception);
}

TEST(AtomicFile, ASymlinkedFileIsWrittenBesideTheLinksTarget) {
    TempFolder dir;
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        QDir(dir.Path()).removeRecursively();
        const QString real = dir.Write("real/settings.ini", "[Ayar]\r\nInstallType=1\r\n");
        QDir().mkpath(dir.File("app"));
        // A link to a link, the first one relative.
        ASSERT_TRUE(QFile::link(real, dir.File("app/middle.ini")));
        ASSERT_EQ(::symlink("middle.ini", QFile::encodeName(dir.File("app/settings.ini")).constData()), 0);
        writer.Save(dir.File("app/settings.ini"));
        EXPECT_TRUE(QFileInfo(dir.File("app/settings.ini")).isSymLink());
        EXPECT_TRUE(QFileInfo(dir.File("app/middle.ini")).isSymLink());
        EXPECT_NE(dir.Read("real/settings.ini"), "[Ayar]\r\nInstallType=1\r\n");
        EXPECT_EQ(dir.Read("app/settings.ini"), dir.Read("real/settings.ini"));
        EXPECT_EQ(QDir(dir.File("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
    }
    // A dangling link gets the file it names.
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        QFile::remove(dir.File("app/new.ini"));
        QFile::remove(dir.File("real/new.ini"));
        ASSERT_TRUE(QFile::link(dir.File("real/new.ini"), dir.File("app/new.ini")));
        writer.Save(dir.File("app/new.ini"));
        EXPECT_FALSE(dir.Read("real/new.ini").isEmpty());
        EXPECT_TRUE(QFileInfo(dir.File("app/new.ini")).isSymLink());
    }
    // A loop of links is an error, not a hang.
    ASSERT_TRUE(QFile::link(dir.File("app/loop2"), dir.File("app/loop1")));
    ASSERT_TRUE(QFile::link(dir.File("app/loop1"), dir.File("app/loop2")));
    EXPECT_THROW(SaveFileAtomic(dir.File("app/loop1"), "x"), Exception);
}

// Runs the work as a user who may write the file but not its folder: in a child that drops root (CI runs
// as root, who may write anywhere), else directly with the folder made read-only.
bool AsPlainUser(const QString& AFolder, const QString& AFile, const std::function<bool()>& AWork) {
    if (::geteuid() != 0) {
        QFile::setPermissions(AFolder, QFile::ReadOwner | QFile::ExeOwner);
        const bool ok = AWork();
        QFile::setPermissions(AFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return ok;
    }
    if (::chown(QFile::encodeName(AFile).constData(), NobodyId, NobodyId) != 0 ||
        ::chmod(QFile::encodeName(AFolder).constData(), 0755) != 0)
        return false;
    OpenFoldersAbove(AFolder);
    return RunAsNobody(AWork);
}

TEST(AtomicFile, AWritableFileInAFolderWeCannotWriteIsWrittenInPlace) {
    TempFolder dir;
    const TSharedTemp temp(dir.File("tmp"));
    const QString folder = dir.File("locked");
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        const QString file =
            dir.Write("locked/settings.ini", "[Ayar]\r\nInstallType=1\r\nEski=uzun bir deger\r\n");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
        EXPECT_TRUE(AsPlainUser(folder, file, [&] {
            writer.Save(file);
            return true;
        }));
        const QByteArray written = dir.Read("locked/settings.ini");
        EXPECT_FALSE(written.contains("InstallType=1")) << written.constData();
        if (&writer == &Writers[0]) { // shorter than the old bytes: their tail is cut
            EXPECT_EQ(written, "new contents");
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
        EXPECT_EQ(temp.Copies(::geteuid() == 0 ? NobodyId : ::geteuid()), QStringList());
        QFile::remove(file);
    }
    // Without a copy of the old bytes (a temporary folder the user may not write) nothing is written.
    const QString kept = dir.Write("locked/settings.ini", "old");
    ::chmod(QFile::encodeName(kept).constData(), 0666);
    qputenv("TMPDIR", QFile::encodeName(folder));
    EXPECT_TRUE(AsPlainUser(folder, kept, [&] {
        try {
            SaveFileAtomic(kept, "new");
        } catch (const Exception& e) {
            return e.Message().contains("No copy of its content can be kept");
        }
        return false;
    }));
    EXPECT_EQ(dir.Read("locked/settings.ini"), "old");
    QFile::remove(kept);
    // A file that is not writable either stays an error.
    const QString file = dir.Write("locked/settings.ini", "old");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_TRUE(AsPlainUser(folder, file, [&] {
        try {
            SaveFileAtomic(file, "new");
        } catch (const Exception& e) {
            return e.Message().contains("Cannot create file");
        }
        return false;
    }));
    EXPECT_EQ(dir.Read("locked/settings.ini"), "old");
}

TEST(AtomicFile, AFailedWriteInPlacePutsTheOldBytesBack) {
    SmallDisk disk(64 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QByteArray old = "[Ayar]\r\nInstallType=1\r\n";
    ASSERT_TRUE(disk.Write("ini/settings.ini", old));
    const QString file = disk.File("ini/settings.ini");
    ::chmod(QFile::encodeName(file).constData(), 0666);
    // Larger than the disk: the write runs out of space past the old bytes.
    const QByteArray huge(128 * 1024, 'x');
    const TempFolder dir;
    const TSharedTemp temp(dir.File("tmp"));
    EXPECT_TRUE(AsPlainUser(disk.File("ini"), file, [&] {
        try {
            SaveFileAtomic(file, huge);
        } catch (const Exception& e) {
            return e.Message().contains("Cannot write file");
        }
        return false;
    }));
    EXPECT_EQ(disk.Read("ini/settings.ini"), old);
    EXPECT_EQ(temp.Copies(::geteuid() == 0 ? NobodyId : ::geteuid()), QStringList());
}

TEST(AtomicFile, AFileTheUserMayNotWriteIsRefusedAndAReplacedOneKeepsOwnerAndMode) {
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to act as two users";
    TempFolder dir;
    const QString folder = dir.File("shared");
    const QByteArray old = "[Ayar]\r\nInstallType=1\r\n";
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        const QString file = dir.Write("shared/settings.ini", old);
        ::chmod(QFile::encodeName(folder).constData(), 0777); // the user may write the folder
        OpenFoldersAbove(folder);
        ::chmod(QFile::encodeName(file).constData(), 0444);
        EXPECT_TRUE(RunAsNobody([&] {
            try {
                writer.Save(file);
            } catch (const Exception& e) {
                return e.Message().contains(QStringLiteral("read-only"));
            }
            return false;
        }));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0444u);
        EXPECT_EQ(dir.Read("shared/settings.ini"), old);

        // Root saving another user's file leaves it theirs, with its mode.
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), NobodyId, NobodyId), 0);
        ::chmod(QFile::encodeName(file).constData(), 0640);
        writer.Save(file);
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, NobodyId);
        EXPECT_EQ(info.st_gid, NobodyId);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_NE(dir.Read("shared/settings.ini"), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
        QFile::remove(file);
    }
}

TEST(AtomicFile, AKilledSavesTemporaryFileGoesWithTheNextSaveOfTheFile) {
    TempFolder dir;
    const auto hidden = [&] {
        return QDir(dir.File("app")).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
    };
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        QDir(dir.File("app")).removeRecursively();
        const QString file = dir.Write("app/settings.ini", "[Ayar]\r\nInstallType=1\r\n");
        const QString other = dir.Write("app/other.ini", "other");
        // A save of this file under way in this process, and saves killed before their end: one of this
        // file, one of another.
        TAtomicFile running(file);
        for (const QString& target : {file, other}) {
            const pid_t child = ::fork();
            if (child == 0) {
                TAtomicFile pending(target);
                pending.Write("half");
                ::raise(SIGKILL);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        ASSERT_EQ(hidden().size(), 3);
        writer.Save(file);
        EXPECT_EQ(hidden().size(), 2) << hidden().join(' ').toStdString();
        running.Write("done");
        EXPECT_NO_THROW(running.Commit());
        EXPECT_EQ(hidden().size(), 1) << "the other file's stays until it is saved";
    }
}

// A save in place ended by SIGKILL while it writes over the old bytes (the folder is not writable) is
// undone by the next save or open of the file; until the kill it is left alone, and a file written whole
// after it keeps what it was given.
TEST(AtomicFile, ASaveInPlaceKilledHalfWayIsUndoneByTheNextSaveOrOpen) {
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to act as a plain user";
    TempFolder dir;
    const TSharedTemp temp(dir.File("tmp"));
    QByteArray old;
    QByteArray next;
    for (int i = 0; i < 5000; ++i) {
        old += QByteArray::number(i).rightJustified(8, 'o');
        next += QByteArray::number(i * 7).rightJustified(14, 'n');
    }
    const QString folder = dir.File("locked");
    const QString file = dir.Write("locked/book.xls", old);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), NobodyId, NobodyId), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    OpenFoldersAbove(folder);
    const auto save = [&] { SaveFileAtomic(file, next); };
    const auto nextSave = [&] {
        const TAtomicFile unused(file);
        return true;
    };
    const auto open = [&] {
        UndoInterruptedSave(file);
        return true;
    };
    const std::pair<const char*, std::function<bool()>> ways[] = {{"the next save", nextSave},
                                                                  {"an open", open}};
    for (const auto& [way, undo] : ways) {
        SCOPED_TRACE(way);
        TStoppedWrite killed(file, save);
        ASSERT_TRUE(killed.Stopped());
        const QByteArray half = dir.Read("locked/book.xls");
        EXPECT_TRUE(half.startsWith(next.left(1000)) && half.endsWith(old.right(1000)));
        ASSERT_EQ(temp.Copies(NobodyId).size(), 1);
        struct stat copy {};
        const QString copyPath = dir.File("tmp/qz-saves-65534/") + temp.Copies(NobodyId).value(0);
        ASSERT_EQ(::stat(QFile::encodeName(copyPath).constData(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, 0600u);
        // Another save or open meanwhile leaves the write under way alone.
        EXPECT_TRUE(RunAsNobody([&] {
            UndoInterruptedSave(file);
            try {
                SaveFileAtomic(file, "other");
            } catch (const Exception& e) {
                return e.Message().contains("under way");
            }
            return false;
        }));
        EXPECT_EQ(dir.Read("locked/book.xls"), half);
        killed.Kill();
        EXPECT_TRUE(RunAsNobody(undo));
        EXPECT_TRUE(dir.Read("locked/book.xls") == old);
        EXPECT_EQ(temp.Copies(NobodyId), QStringList());
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xls"});
    }
    ASSERT_TRUE(TStoppedWrite(file, save).Stopped());
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly | QIODevice::Truncate));
    whole.write("someone else's");
    whole.close();
    EXPECT_TRUE(RunAsNobody(open));
    EXPECT_EQ(dir.Read("locked/book.xls"), "someone else's");
    EXPECT_EQ(temp.Copies(NobodyId), QStringList());
}

// Another user's file that the user may write, in a shared sticky folder (mode 1777) where a rename over
// it is not allowed, is written in place and stays theirs.
TEST(AtomicFile, AnotherUsersWritableFileInAStickyFolderIsWrittenInPlace) {
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to act as two users";
    TempFolder dir;
    const TSharedTemp temp(dir.File("tmp"));
    const QString folder = dir.File("shared");
    const QByteArray old = "[Ayar]\r\nInstallType=1\r\n";
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        const QString file = dir.Write("shared/settings.ini", old);
        ::chmod(QFile::encodeName(folder).constData(), 01777);
        ::chmod(QFile::encodeName(file).constData(), 0666);
        OpenFoldersAbove(folder);
        EXPECT_TRUE(RunAsNobody([&] {
            writer.Save(file);
            return true;
        }));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_NE(dir.Read("shared/settings.ini"), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
        EXPECT_EQ(temp.Copies(NobodyId), QStringList());
        QFile::remove(file);
    }
}

// A file with a second hard link is written in place, so that both names see the new bytes.
TEST(AtomicFile, AHardLinkedFileIsWrittenInPlaceForEveryName) {
    TempFolder dir;
    const TSharedTemp temp(dir.File("tmp"));
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        const QString file = dir.Write("app/settings.ini", "[Ayar]\r\nInstallType=1\r\n");
        QDir().mkpath(dir.File("other"));
        ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                         QFile::encodeName(dir.File("other/settings.ini")).constData()),
                  0);
        writer.Save(file);
        EXPECT_FALSE(dir.Read("app/settings.ini").contains("InstallType=1"));
        EXPECT_EQ(dir.Read("other/settings.ini"), dir.Read("app/settings.ini"));
        EXPECT_EQ(QDir(dir.File("app")).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
        EXPECT_EQ(temp.Copies(::geteuid()), QStringList());
        QFile::remove(file);
        QFile::remove(dir.File("other/settings.ini"));
    }
}

TEST(AtomicFile, TheLongestNamesCanBeSaved) {
    TempFolder dir;
    const QString file = dir.File(QString(255, u'n'));
    SaveFileAtomic(file, "long");
    SaveFileAtomic(file, "longer");
    EXPECT_EQ(dir.Read(QString(255, u'n')), "longer");
}

} // namespace
