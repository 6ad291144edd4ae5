#include "foundation/core/utils_log.h"
#include "installer/package_folders.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

// The one way the installer removes folders: only below its own Temp folder, named in full; a link there
// goes, never what it points to.
TEST(PackageFoldersTest, OnlyFoldersBelowTheTempFolderAreRemoved) {
    TempFolder root;
    TUtils::SetErrorLogFile(root.File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    const QString temp = root.Path() + "/Installer/Temp/";
    root.Write("Installer/Temp/setup/setup.exe", "x");
    root.Write("Installer/Temp/setup/sub/a.txt", "x");
    root.Write("Installer/settings.ini", "keep");
    root.Write("outside/keep.txt", "keep");
    root.Write("outside/sub/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(root.File("outside"), temp + "link"));
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.File("outside")));
    const auto back = qScopeGuard([&] { QDir::setCurrent(startedIn); });

    const std::pair<QString, QString> refused[] = {
        {temp, ""},                              // empty: the working folder to QDir
        {temp, "setup"},                         // relative
        {temp, temp},                            // Temp itself
        {temp, root.File("outside")},            // outside
        {temp, temp + "setup/../.."},            // out again
        {temp, temp + "link/sub"},               // out through a link on the way down
        {temp, "/"},                             // the root
        {"", root.File("Installer/Temp/setup")}, // no Temp folder known
        {"Installer/Temp", "Installer/Temp/setup"},
    };
    for (const auto& [base, folder] : refused) {
        SCOPED_TRACE(base.toStdString() + " | " + folder.toStdString());
        EXPECT_FALSE(RemoveTempFolder(base, folder));
        EXPECT_TRUE(QFileInfo::exists(temp + "setup/sub/a.txt"));
        EXPECT_TRUE(QFileInfo::exists(root.File("outside/keep.txt")));
        EXPECT_TRUE(QFileInfo::exists(root.File("outside/sub/keep.txt")));
        EXPECT_TRUE(QFileInfo::exists(root.File("Installer/settings.ini")));
    }
    EXPECT_TRUE(root.Read("Error.Log").contains("Refused to remove"));

    EXPECT_TRUE(RemoveTempFolder(temp, temp + "link"));
    EXPECT_FALSE(QFileInfo(temp + "link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(root.File("outside/keep.txt")));
    EXPECT_TRUE(RemoveTempFolder(temp, temp + "setup/"));
    EXPECT_FALSE(QFileInfo::exists(temp + "setup"));
    EXPECT_TRUE(RemoveTempFolder(temp, temp + "setup")); // gone already
    EXPECT_TRUE(QFileInfo::exists(temp));
}
