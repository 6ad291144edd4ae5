/*
 * Tests how TQzGenelCmp lays out its folders below ProgramFolder, reads file headers and ini
 * values, and classifies Windows versions and running programs. The Folders fixture points
 * ProgramFolder at P/Bin inside a temporary folder. Under builds the expected paths from that
 * root, so Under("") ends in a slash just as the folder getters do. The getters read LoginUserName
 * when called, and they create the user's settings and temp folders as they go.
 */
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/exe_path.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
struct Folders : ::testing::Test {
    TempFolder dir;
    TQzGenelCmp genel;
    QString root;
    void SetUp() override {
        root = dir.Path() + "/P/Bin";
        QDir().mkpath(root);
        genel.ProgramFolder = root;
    }
    QString Under(const QString& relative) const { return root + "/" + relative; }
};
} // namespace

TEST_F(Folders, LayoutFollowsTheLoggedInUserAndIsCreatedOnDemand) {
    genel.LoginUserName = "ali";
    const struct {
        QString actual, expected;
        bool created;
    } cases[] = {
        {genel.ProgramDizini(), Under(""), true},
        {genel.DataDizini(), Under("Settings/"), true},
        {genel.IniDizini(), Under("Settings/Ini/ali/"), true},
        {genel.GridDizini(), Under("Settings/Ini/ali/Grid/"), true},
        {genel.KisayolDizini(), Under("Settings/Ini/ali/ShortCuts/"), true},
        {genel.FormAyarDizini(), Under("Settings/Ini/ali/FormSetting/"), true},
        {genel.RaporIniDizini(), Under("Settings/Ini/ali/Report/"), true},
        {genel.TempDizini(), Under("TEMP/ali/"), true},
        {genel.TempFileDizini(), Under("TEMP/ali/FileTemp/"), true},
        {genel.RaporDizini(), Under("Reports/"), false},
        {genel.DefDizaynDizini(), Under("DefDesign/"), false},
        {genel.UtilsDizini(), dir.Path() + "/P/Utils/", false},
        {genel.CommonDataDizini(), dir.Path() + "/P/CommonData/", false},
    };
    // Settings and TEMP folders are made when asked for. Reports, DefDesign and the Utils and
    // CommonData folders beside Bin are only named, not created.
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
        EXPECT_EQ(QFileInfo(c.actual).isDir(), c.created) << c.actual.toStdString();
    }
}

TEST_F(Folders, EmptyUserAndUserChangesTakeEffectAtOnce) {
    // An empty login name falls back to ADMIN under TEMP but adds no user level under
    // Settings/Ini; a new name applies on the next call.
    EXPECT_EQ(genel.TempDizini(), Under("TEMP/ADMIN/"));
    EXPECT_EQ(genel.IniDizini(), Under("Settings/Ini/"));
    genel.LoginUserName = "veli";
    EXPECT_EQ(genel.IniDizini(), Under("Settings/Ini/veli/"));
}

TEST_F(Folders, ExistingFoldersAreReusedWhateverTheirCase) {
    QDir().mkpath(Under("settings/ini"));
    QDir().mkpath(Under("Temp/admin"));
    // A folder that already exists in another case is returned with its on-disk spelling instead
    // of a second one being made.
    EXPECT_EQ(genel.IniDizini(), Under("settings/ini/"));
    EXPECT_EQ(genel.TempDizini(), Under("Temp/admin/"));
}

TEST_F(Folders, LoginNameCannotLeaveTheSettingsTree) {
    genel.LoginUserName = "../../x";
    // Each slash becomes an underscore, so ../../x stays one folder named .._.._x, and a name of
    // just .. becomes _.
    EXPECT_EQ(genel.IniDizini(), Under("Settings/Ini/.._.._x/"));
    genel.LoginUserName = "..";
    EXPECT_EQ(genel.TempDizini(), Under("TEMP/_/"));
}

TEST_F(Folders, FolderThatCannotBeMadeRaises) {
    dir.Write("P/Bin/Settings", "a file in the way");
    // A file at P/Bin/Settings blocks the folder, so DataDizini throws Exception instead of
    // returning a path.
    EXPECT_THROW(genel.DataDizini(), Exception);
}

TEST_F(Folders, DeleteFolderRemovesEverythingQuietly) {
    dir.Write("gone/a/b.txt", "x");
    // DeleteFolder removes a whole nested tree and stays silent for a path that does not exist.
    genel.DeleteFolder(dir.Path() + "/gone");
    EXPECT_FALSE(QFileInfo::exists(dir.Path() + "/gone"));
    EXPECT_NO_THROW(genel.DeleteFolder(dir.Path() + "/never"));
}

TEST(GenelFolders, ProgramFolderDefaultsToTheExecutable) {
    TQzGenelCmp genel;
    // Without a ProgramFolder, the root is the folder of the running executable.
    EXPECT_EQ(genel.ProgramDizini(), ApplicationExeFolder());
}

TEST(GenelFiles, HeadersPicturesAndValues) {
    TempFolder dir;
    TQzGenelCmp genel;
    const struct {
        QByteArray bytes;
        int header;
    } headers[] = {{"\xEF\xBB\xBFx", 1}, {"\xFE\xFF", 2}, {"\xFF\xFE\x41\x00", 3}, {"abc", 4}, {"", 4}};
    // Each byte sequence maps to a header code; plain text and an empty file both give 4, and a
    // missing file throws.
    for (const auto& h : headers)
        EXPECT_EQ(genel.GetFileHeader(dir.Write("h", h.bytes)), h.header) << h.bytes.toHex().toStdString();
    EXPECT_THROW(genel.GetFileHeader(dir.File("missing")), Exception);

    // Picture detection goes by extension alone: it ignores case and accepts backslash paths. A
    // bare jpg without a dot is not a picture, and neither is tiff.
    EXPECT_TRUE(genel.FileIsPicture("a.JPG"));
    EXPECT_TRUE(genel.FileIsPicture("c:\\x\\b.wmf"));
    EXPECT_FALSE(genel.FileIsPicture("a.tiff"));
    EXPECT_FALSE(genel.FileIsPicture("jpg"));

    const QString ini = dir.Write("v.ini", "A=1\r\nLANG=english.lng\r\n");
    // FileLoadToString returns the value after the equals sign of the named key, and empty for an
    // absent key or a missing file.
    EXPECT_EQ(genel.FileLoadToString(ini, "LANG"), "english.lng");
    EXPECT_EQ(genel.FileLoadToString(ini, "B"), "");
    EXPECT_EQ(genel.FileLoadToString(dir.File("none.ini"), "A"), "");
}

TEST(GenelSystem, WindowsVersionCodes) {
    const struct {
        QString version, caption;
        int code;
    } cases[] = {
        {"4.0.1381", "Windows NT Server", 1},
        {"4.0.1381", "Windows NT Workstation", 2},
        {"5.1.2600", "Microsoft Windows XP", 6},
        {"5.2.3790", "Microsoft Windows Server 2003", 7},
        {"6.1.7601", "Microsoft Windows 7", 12},
        {"6.3.9600", "Microsoft Windows SERVER 2012 R2", 15},
        {"10.0.19045", "Microsoft Windows 10 Pro", 18},
        {"10.0.20348", "Windows Server 2022", 17},
        {"11.2", "x", 19},
        {"3.5", "x", 0},
        {"", "", 0},
    };
    // Where the version number alone is not enough, words in the caption decide. The same 4.0.1381
    // gives 1 for Server and 2 for Workstation, and 10.0 gives 18 for a desktop and 17 for Server.
    // An early version such as 3.5 and an empty string give 0.
    for (const auto& c : cases)
        EXPECT_EQ(TQzGenelCmp::WindowsVersionCode(c.version, c.caption), c.code) << c.version.toStdString();
}

TEST(GenelSystem, MachineFacts) {
    TQzGenelCmp genel;
    EXPECT_FALSE(genel.GetMachine().isEmpty());
    EXPECT_FALSE(genel.GetWindowsCurrentUser().isEmpty());
    EXPECT_TRUE(genel.ProgramOSControl(18, "Brivan")); // no Windows version here: code 0
    // The running test program is counted at least once under its lower-case file name; an empty
    // or unknown name counts 0.
    EXPECT_GE(genel.CalisanProgramSay(QFileInfo(ApplicationExeName()).fileName().toLower()), 1);
    EXPECT_EQ(genel.CalisanProgramSay(""), 0);
    EXPECT_EQ(genel.CalisanProgramSay("no-such-program.exe"), 0);
}
