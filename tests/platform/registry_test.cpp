/*
 * Reads a wine prefix's registry files through TRegistry and maps drive letters with the drive
 * helpers. Each test points WINEPREFIX, through PrefixGuard, at either a prefix from the test data
 * or a temp folder holding a hand-written system.reg, then opens keys under a root key and a view.
 * The checks cover Wow32 redirection into Wow6432Node, case-insensitive key and value names,
 * skipping of malformed lines, following of link keys, reloading of a changed file and memory use
 * on a very deep key. The drive tests map between Windows and local paths through dosdevices links
 * and drive folders in both directions.
 */
#include "platform/drives.h"
#include "platform/registry.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>

namespace {

// The trailing backslash lets a subkey name be appended directly.
const QString UninstallKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString Wow32UninstallKey =
    QStringLiteral("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString Brivan = QStringLiteral("Korventa Brivan Velmora 9_is1");

// Points WINEPREFIX at a prefix for one test and puts the old value back.
class PrefixGuard {
public:
    // std::optional keeps an unset variable apart from one set to an empty value, so the
    // destructor can restore or unset accordingly.
    explicit PrefixGuard(const QString& prefix)
        : FOld(qEnvironmentVariableIsSet("WINEPREFIX") ? std::optional(qgetenv("WINEPREFIX"))
                                                       : std::nullopt) {
        qputenv("WINEPREFIX", prefix.toUtf8());
    }
    ~PrefixGuard() {
        if (FOld)
            qputenv("WINEPREFIX", *FOld);
        else
            qunsetenv("WINEPREFIX");
    }

private:
    std::optional<QByteArray> FOld;
};

// cleanPath removes redundant separators and dot segments, so the result compares equal to what
// WinePrefix returns.
QString Prefix() {
    return QDir::cleanPath(FixturePath("wineprefix"));
}

// The guard member sets WINEPREFIX before each test body runs and restores it when the fixture is
// destroyed.
class Registry : public ::testing::Test {
protected:
    PrefixGuard guard{Prefix()};
};

QString DisplayVersion(TRootKey root, TRegistryView view, const QString& key) {
    TRegistry reg(root, view);
    return reg.OpenKeyReadOnly(key) ? reg.ReadString("DisplayVersion") : QStringLiteral("<none>");
}

// In the Default view the plain and Wow6432Node paths give different versions, while in the Wow32
// view both give the 32-bit one: Wow32 redirects the plain path and leaves an explicit Wow6432Node
// path as is. Lookups ignore case, and keys of the current user hive are not seen from the machine
// hive, nor the other way round.
TEST_F(Registry, UninstallEntriesInEveryHiveAndView) {
    using enum TRegistryView;
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Default, UninstallKey + Brivan), "26.02.03");
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Default, Wow32UninstallKey + Brivan), "26.01.10");
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Wow32, UninstallKey + Brivan), "26.01.10");
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Wow32, Wow32UninstallKey + Brivan), "26.01.10");
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Default, UninstallKey.toLower() + Brivan.toUpper()),
              "26.02.03");
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Default, UninstallKey + "FBDBServer_2_5_is1"),
              "2.5.9.27139");
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Default, UninstallKey + "FBDBServer_2_1_is1"), "<none>");
    EXPECT_EQ(DisplayVersion(HKEY_CURRENT_USER, Default, UninstallKey + "UserOnly_is1"), "1.0.0");
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, Default, UninstallKey + "UserOnly_is1"), "<none>");
    EXPECT_EQ(DisplayVersion(HKEY_CURRENT_USER, Default, UninstallKey + Brivan), "<none>");
}

TEST_F(Registry, ValueTypesAndEscapes) {
    // Reads back typed values: backslashes and quotes unescaped, a line break inside a string,
    // non-ASCII text, expand strings with their % references left unexpanded, an integer, a string
    // list and raw bytes; publisher shows value names match whatever their case.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(UninstallKey + Brivan));
    EXPECT_EQ(reg.ReadString("InstallLocation"), "C:\\Korventa\\Brivan9\\");
    EXPECT_EQ(reg.ReadString("publisher"), QStringLiteral("Korventa Yazılım"));
    EXPECT_EQ(reg.ReadString("Comments"), "line one\nline \"two\"");
    EXPECT_EQ(reg.ReadString("UninstallString"), "\"%ProgramFiles%\\Korventa\\unins000.exe\" /SILENT");
    EXPECT_EQ(reg.GetDataType("UninstallString"), TRegDataType::rdExpandString);
    EXPECT_EQ(reg.ReadString("Path"), "%PATH%");
    EXPECT_EQ(reg.GetDataType("Path"), TRegDataType::rdExpandString);
    EXPECT_EQ(reg.ReadInteger("EstimatedSize"), 0xA000);
    EXPECT_EQ(reg.ReadMultiString("Tags"), QStringList({"a", "bc"}));
    EXPECT_EQ(reg.ReadBinaryData("Blob"), QByteArray("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(reg.GetDataType("Blob"), TRegDataType::rdBinary);

    // A missing string reads as empty; a value of another type is an error, as is a missing integer.
    EXPECT_EQ(reg.ReadString("NoSuchValue"), "");
    EXPECT_THROW(reg.ReadString("EstimatedSize"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("DisplayVersion"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("NoSuchValue"), ERegistryException);
    // Unlike the reads above, asking the type of a missing value does not throw.
    EXPECT_EQ(reg.GetDataType("NoSuchValue"), TRegDataType::rdUnknown);
}

// Broken value lines are dropped without losing the rest: only the valid names are listed, and
// keys following a broken key header still load.
TEST_F(Registry, MalformedLinesAreSkipped) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(UninstallKey + Brivan));
    EXPECT_FALSE(reg.ValueExists("Broken"));
    EXPECT_FALSE(reg.ValueExists("Unterminated"));
    EXPECT_FALSE(reg.ValueExists("Orphan"));
    EXPECT_EQ(reg.GetValueNames(),
              QStringList({"DisplayName", "DisplayVersion", "EstimatedSize", "InstallLocation",
                           "UninstallString", "Publisher", "Comments", "Tags", "Path", "Blob"}));
    // A leading backslash makes the path absolute from the root key even while another key is
    // open.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Broken"));
    // Keys after the broken header still load.
    EXPECT_TRUE(reg.KeyExists("\\System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"));
}

// OpenKey with its create flag set still fails on a missing key, creates nothing and leaves no
// current key.
TEST_F(Registry, OpeningKeysNeverCreatesThem) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey("Software\\Korventa\\New", true));
    EXPECT_FALSE(reg.KeyExists("Software\\Korventa\\New"));
    EXPECT_EQ(reg.CurrentPath(), "");

    ASSERT_TRUE(reg.OpenKey(UninstallKey, false));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"FBDBServer_2_5_is1", Brivan}));
    EXPECT_TRUE(reg.HasSubKeys());
    // Names without a leading backslash resolve against the open key, and opening one extends
    // CurrentPath.
    EXPECT_TRUE(reg.KeyExists(Brivan)); // relative to the open key
    ASSERT_TRUE(reg.OpenKeyReadOnly(Brivan));
    EXPECT_EQ(reg.CurrentPath(), UninstallKey + Brivan);
    EXPECT_FALSE(reg.HasSubKeys());
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"));
    EXPECT_EQ(reg.ReadString("ComputerName"), "KORVENTA-PC");
    // After CloseKey the root's own subkeys are listed, in the spelling stored in the file.
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"Software", "System"}));
}

TEST(RegistryLinks, LinkKeysAreFollowedInTheFormatsOfWine8AndBefore) {
    // Wine 8 writes "REGISTRY\\Machine" as the root, links to "\Registry\Machine\..." and CurrentControlSet
    // as a real key; older versions "\\Machine", links to "\REGISTRY\Machine\..." and CurrentControlSet as
    // a link to ControlSet001.
    for (const char* fixture : {"wineprefix", "wineprefix-old"}) {
        SCOPED_TRACE(fixture);
        PrefixGuard guard(QDir::cleanPath(FixturePath(fixture)));
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName"));
        EXPECT_EQ(reg.ReadString("ComputerName"), "KORVENTA-PC");
        // The linked key lists the target's children, and the link's own SymbolicLinkValue is not
        // exposed as a value.
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\System\\CurrentControlSet"));
        EXPECT_EQ(reg.GetKeyNames(), QStringList({"Control"}));
        EXPECT_FALSE(reg.ValueExists("SymbolicLinkValue"));
        // A link that points at itself ends as a missing key.
        EXPECT_FALSE(reg.KeyExists("\\Software\\Loop\\Below"));
    }
    // The 32-bit classes of a Wine 8 prefix are a link to Software\Classes\Wow6432Node.
    PrefixGuard guard(Prefix());
    // Both views reach the same 32-bit data: Wow32 redirects Software\Classes, and in the Default
    // view the explicit Wow6432Node path goes through the link. The empty name reads the key's
    // default value.
    for (const auto view : {TRegistryView::Default, TRegistryView::Wow32}) {
        TRegistry reg(HKEY_LOCAL_MACHINE, view);
        ASSERT_TRUE(reg.OpenKeyReadOnly(view == TRegistryView::Wow32
                                            ? "Software\\Classes\\.txt"
                                            : "Software\\Wow6432Node\\Classes\\.txt"));
        EXPECT_EQ(reg.ReadString(""), "txtfile32");
    }
}

// The user's .txt entry wins in HKEY_CLASSES_ROOT while other class keys still resolve; HKEY_USERS
// shows .DEFAULT but not S-1-5-18.
TEST_F(Registry, ClassesRootPrefersTheUserAndUsersHoldTheDefaultUser) {
    TRegistry reg(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKeyReadOnly(".txt"));
    EXPECT_EQ(reg.ReadString(""), "usertxt");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\txtfile\\Shell\\Open\\Command"));
    EXPECT_EQ(reg.ReadString(""), "\"C:\\Windows\\notepad.exe\" \"%1\"");

    // SetRootKey switches hives on the same object, and the next absolute path is taken from the
    // new root.
    reg.SetRootKey(HKEY_USERS);
    ASSERT_TRUE(reg.OpenKeyReadOnly(".DEFAULT\\Control Panel\\International"));
    EXPECT_EQ(reg.ReadString("sShortDate"), "dd.MM.yyyy");
    EXPECT_FALSE(reg.KeyExists("\\S-1-5-18"));
}

// The #arch=win32 line marks a 32-bit prefix, where Wow32 and Default reach the same keys. Each
// write sets the modification time explicitly, the second 10 s later, so a new TRegistry sees the
// change and reads 2.0 rather than a kept 1.0.
TEST(RegistryFiles, Win32PrefixHasNoRedirectionAndChangedFilesReload) {
    TempFolder prefix;
    PrefixGuard guard(prefix.Path());
    // The C++ literal's four backslashes become two in the file, an escaped single separator in
    // the key name.
    const auto write = [&](const QByteArray& version, const QDateTime& time) {
        const QString path = prefix.Write("system.reg", "WINE REGISTRY Version 2\n#arch=win32\n\n"
                                                        "[Software\\\\Korventa] 1700000000\n"
                                                        "\"DisplayVersion\"=\"" +
                                                            version + "\"\n");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // setFileTime needs an open file; if it failed, the reload check below would prove
        // nothing.
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // Starting 100 s back keeps both modification times in the past.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
    write("1.0", t0);
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, TRegistryView::Wow32, "Software\\Korventa"), "1.0");
    write("2.0", t0.addSecs(10));
    EXPECT_EQ(DisplayVersion(HKEY_LOCAL_MACHINE, TRegistryView::Default, "Software\\Korventa"), "2.0");
    // No user.reg: an empty hive, not an error.
    EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists("Software"));
}

// The file spells the 20,000 levels with doubled backslashes and lowercase k, while the lookup
// uses single backslashes and uppercase K, so the case-insensitive walk runs the full depth, for
// both the found key and the missing one below it.
TEST(RegistryFiles, AVeryDeepKeyCostsMemoryInProportionToTheFile) {
    TempFolder prefix;
    PrefixGuard guard(prefix.Path());
    // One key 20,000 levels deep (80 KB), its value at the bottom.
    constexpr int depth = 20000;
    QByteArray path;
    QString key;
    for (int i = 0; i < depth; ++i) {
        path += i ? "\\\\k" : "k";
        path += QByteArray::number(i % 10);
        key += QStringLiteral("%1K%2").arg(i ? "\\" : "").arg(i % 10);
    }
    prefix.Write("system.reg", "WINE REGISTRY Version 2\n#arch=win32\n\n[" + path + "] 1700000000\n\"Derin\"=\"dip\"\n");
    // ru_maxrss is a peak in kilobytes on Linux, so the difference counts only growth beyond the
    // earlier high mark; the limit is 100 MB.
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.ReadString("Derin"), "dip");
    EXPECT_FALSE(reg.KeyExists(key + "\\missing"));
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // Each prefix's full path kept took over a gigabyte; the tree takes a few megabytes.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes";
}

// D: is a dosdevices link to data_d and is followed, while E: has no link and falls back to
// drive_e. WindowsPathToLocal takes existing names' case from disk and keeps a trailing separator;
// a rooted path without a drive goes to C:, and a relative one only has its separators turned.
TEST(Drives, LettersMapThroughDosDevicesOrDriveFolders) {
    PrefixGuard guard(Prefix());
    EXPECT_EQ(WinePrefix(), Prefix());
    EXPECT_EQ(DriveFolder(u'C'), Prefix() + "/drive_c");
    EXPECT_EQ(DriveFolder(u'd'), Prefix() + "/data_d");  // the link is followed
    EXPECT_EQ(DriveFolder(u'E'), Prefix() + "/drive_e"); // no link: the drive folder

    EXPECT_EQ(WindowsPathToLocal("C:\\korventa\\BRIVAN9\\brivan.exe"),
              Prefix() + "/drive_c/Korventa/Brivan9/Brivan.exe");
    EXPECT_EQ(WindowsPathToLocal("c:/Korventa/Brivan9/Setup\\"),
              Prefix() + "/drive_c/Korventa/Brivan9/Setup/");
    EXPECT_EQ(WindowsPathToLocal("\\Korventa"), Prefix() + "/drive_c/Korventa");
    EXPECT_EQ(WindowsPathToLocal("D:\\README.TXT"), Prefix() + "/data_d/readme.txt");
    EXPECT_EQ(WindowsPathToLocal("Temp\\x.zip"), "Temp/x.zip");

    // LocalPathToWindows maps through drive folders or dosdevices entries, a drive folder itself
    // becomes the drive's root, and any other path becomes Z: plus its canonical path with
    // backslashes.
    EXPECT_EQ(LocalPathToWindows(Prefix() + "/drive_c/Korventa/Brivan9/Brivan.exe"),
              "C:\\Korventa\\Brivan9\\Brivan.exe");
    EXPECT_EQ(LocalPathToWindows(Prefix() + "/dosdevices/c:/Korventa/new.txt"), "C:\\Korventa\\new.txt");
    EXPECT_EQ(LocalPathToWindows(Prefix() + "/data_d"), "D:\\");
    TempFolder outside;
    const QString real = QFileInfo(outside.Path()).canonicalFilePath();
    EXPECT_EQ(LocalPathToWindows(real + "/a b.txt"), "Z:" + QString(real + "/a b.txt").replace('/', '\\'));
}

TEST(Drives, DefaultPrefixIsInTheHomeFolder) {
    PrefixGuard guard(QString{});
    qunsetenv("WINEPREFIX");
    EXPECT_EQ(WinePrefix(), QDir::homePath() + "/.wine");
}

} // namespace
