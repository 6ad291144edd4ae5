#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/string_list.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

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

} // namespace
