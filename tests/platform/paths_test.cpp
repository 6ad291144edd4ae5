/*
 * Checks the path helpers against a temporary folder: resolving relative paths written with either
 * separator onto existing names whatever their case, the containment test that runs after
 * resolution, the string helpers that split and rebuild file names in both separator styles, and
 * folder creation and existence checks that match names without regard to case. The Paths fixture
 * seeds the folder so that names differing only in case, Data and DATA, exist side by side.
 */
#include "platform/paths.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh TempFolder; SetUp leaves the tree holding TEMP/Setup/a.TXT, Settings/Ini
// and both Data and DATA.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        temp.Write("TEMP/Setup/a.TXT", "x");
        temp.Write("Settings/Ini/keep", "");
        temp.Write("Data/one", "");
        temp.Write("DATA/two", "");
    }
    QString Base() const { return temp.Path(); }
    TempFolder temp;
};

// Trailing separators survive, dot segments and doubled separators vanish, and once a component
// has no match on disk the rest keeps its given spelling, as in Temp\new\Setup where only TEMP is
// matched.
TEST_F(Paths, ResolvePathUsesExistingNamesWhateverTheirCase) {
    const struct {
        const char* relative;
        const char* expected;
    } cases[] = {
        {"Temp\\setup\\A.txt", "/TEMP/Setup/a.TXT"},
        {"temp/SETUP\\a.txt", "/TEMP/Setup/a.TXT"},
        {"Temp\\new\\Setup\\x.Log", "/TEMP/new/Setup/x.Log"}, // below a missing folder the case is kept
        {"Settings\\Ini\\", "/Settings/Ini/"},
        {"\\Temp\\\\.\\setup", "/TEMP/Setup"},
        {"DATA", "/DATA"}, // an exact match wins over another spelling
        {"Data", "/Data"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(Base(), c.relative), Base() + c.expected) << c.relative;
    // A base ending in a slash gives no doubled separator, and ResolveLocalPath resolves an
    // absolute path the same way.
    EXPECT_EQ(ResolvePath(Base() + "/", "temp"), Base() + "/TEMP");
    EXPECT_EQ(ResolveLocalPath(Base() + "\\temp\\setup"), Base() + "/TEMP/Setup");
}

// Paths are resolved first, so a drive-like or rooted name lands below Base and counts as inside;
// only .. climbing above Base is outside, as a/../../b nets one level up.
TEST_F(Paths, ContainmentCheck) {
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"Temp/a", true},     {"a\\..\\b", true},    {".", true},           {"..\\x", false},
        {"a/../../b", false}, {"C:\\Windows", true}, {"/etc/passwd", true}, // a leading separator is folded
                                                                            // into base, never the root
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInside(Base(), ResolvePath(Base(), c.path)), c.inside) << c.path;
    // Unresolved, comparison goes by whole components: BaseX is a sibling, and Base counts as
    // inside Base with a trailing slash.
    EXPECT_FALSE(IsInside(Base(), "/etc/passwd"));
    EXPECT_FALSE(IsInside(Base(), Base() + "X/file")); // a sibling sharing the name's start
    EXPECT_TRUE(IsInside(Base() + "/", Base()));
}

// A drive prefix like C: counts as the directory part, ExtractFileDir keeps the separator at a
// root, and the extension comes only from the last component.
TEST(PathHelpers, DelphiStyleNameParts) {
    EXPECT_EQ(ExtractFilePath("C:\\A\\b.txt"), "C:\\A\\");
    EXPECT_EQ(ExtractFilePath("/home/u/b.txt"), "/home/u/");
    EXPECT_EQ(ExtractFilePath("C:b.txt"), "C:");
    EXPECT_EQ(ExtractFilePath("b.txt"), "");
    EXPECT_EQ(ExtractFileDir("C:\\A\\b.txt"), "C:\\A");
    EXPECT_EQ(ExtractFileDir("C:\\b.txt"), "C:\\");
    EXPECT_EQ(ExtractFileDir("/b.txt"), "/");
    EXPECT_EQ(ExtractFileDir("/home/u/b.txt"), "/home/u");
    EXPECT_EQ(ExtractFileName("C:\\A/b.tar.gz"), "b.tar.gz");
    EXPECT_EQ(ExtractFileName("C:b"), "b");
    EXPECT_EQ(ExtractFileExt("C:\\A\\b.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileExt("C:\\a.b\\c"), "");
    EXPECT_EQ(ChangeFileExt("C:\\a.b\\c", ".json"), "C:\\a.b\\c.json");
    EXPECT_EQ(ChangeFileExt("trelk9.exe", ".json"), "trelk9.json");
    EXPECT_EQ(ChangeFileExt("trelk9.exe", ""), "trelk9");
    EXPECT_EQ(ExtractFileDrive("c:\\x"), "c:");
    EXPECT_EQ(ExtractFileDrive("\\\\server\\share\\x\\y"), "\\\\server\\share");
    EXPECT_EQ(ExtractFileDrive("//server/share"), "//server/share");
    EXPECT_EQ(ExtractFileDrive("/home/u"), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\x"), "C:\\x\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/x"), "/tmp/x/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("Temp"), "Temp\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\x\\"), "C:\\x");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp/x/"), "/tmp/x");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("x"), "x");
}

// ForceDirectories reuses existing folders whatever their case, so no separate Temp appears;
// FileExists is false for a folder, DirectoryExists false for a file.
TEST_F(Paths, ForceDirectoriesAndExistenceIgnoreCase) {
    EXPECT_TRUE(ForceDirectories(Base() + "\\Temp\\setup\\New\\Deeper"));
    EXPECT_TRUE(QFileInfo(Base() + "/TEMP/Setup/New/Deeper").isDir());
    EXPECT_FALSE(QFileInfo::exists(Base() + "/Temp"));
    EXPECT_FALSE(ForceDirectories(""));

    EXPECT_TRUE(FileExists(Base() + "/temp/setup/A.txt"));
    EXPECT_FALSE(FileExists(Base() + "/temp/setup"));
    EXPECT_FALSE(FileExists(Base() + "/temp/setup/b.txt"));
    EXPECT_TRUE(DirectoryExists(Base() + "\\SETTINGS\\ini\\"));
    EXPECT_FALSE(DirectoryExists(Base() + "/temp/setup/a.txt"));
    EXPECT_FALSE(FileExists(""));
}

} // namespace
