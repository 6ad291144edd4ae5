/*
 * Checks TVersiyonRec's parsing, comparison and text forms, TAbstractLockable's reader/writer
 * lock, TRecFolder's folder paths, and TUtils' version lookups from an executable's resources and
 * from the registry. The registry tests run against a temporary Wine prefix. WinePrefix writes
 * system.reg and user.reg bodies into a temp folder and points WINEPREFIX at it for as long as it
 * exists, putting the old value back when it is destroyed.
 */
#include "foundation/core/abstract_lockable.h"
#include "foundation/core/rec_folder.h"
#include "foundation/core/utils_version.h"
#include "foundation/core/versiyon_rec.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {
// Every record gets the same URL so each case can check that parsing keeps FURL.
TVersiyonRec Parsed(const QString& text) {
    TVersiyonRec rec;
    rec.Create(text, "http://x/setup.zip");
    return rec;
}
} // namespace

TEST(VersiyonRecTest, ParsesThePartsAndTheComparableInteger) {
    // The integer joins the parts' decimal digits with no padding. So 26.2.3 gives 2623, and
    // 26..03 gives 2603 with the empty part read as 0. Letters and spaces around the parts are
    // dropped. A beta part does not enter the integer, and fewer than three parts leave every
    // field 0.
    struct Case {
        const char* text;
        uint32_t major, minor, release, beta, integer;
    } cases[] = {
        {"26.02.03", 26, 2, 3, 0, 260203},
        {"26.02.03.5", 26, 2, 3, 5, 260203},
        {"v26.02.03b", 26, 2, 3, 0, 260203},
        {"26.2.3", 26, 2, 3, 0, 2623},
        {" 26 . 02 . 03 ", 26, 2, 3, 0, 260203},
        {"26..03", 26, 0, 3, 0, 2603},
        {"26.02", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
        {"9999.9999.9999", 9999, 9999, 9999, 0, 0}, // the joined digits overflow: not a valid integer
    };
    for (const Case& c : cases) {
        TVersiyonRec rec = Parsed(c.text);
        EXPECT_EQ(rec.Major, c.major) << c.text;
        EXPECT_EQ(rec.Minor, c.minor) << c.text;
        EXPECT_EQ(rec.Release, c.release) << c.text;
        EXPECT_EQ(rec.Beta, c.beta) << c.text;
        EXPECT_EQ(rec.FVersiyonInt, c.integer) << c.text;
        EXPECT_EQ(rec.FURL, "http://x/setup.zip");
    }
}

TEST(VersiyonRecTest, TextFormsAndFloat) {
    EXPECT_EQ(Parsed("26.02.03").ToText(), "s26.02.03");
    EXPECT_EQ(Parsed("26.2.3.4").ToText(), "s26.02.03 (Beta-4)");
    // The version is appended to the format text, and the % in it is not read as a placeholder.
    EXPECT_EQ(Parsed("26.02.03").FormatText("100% v"), "100% v26.02.03");
    EXPECT_TRUE(Parsed("26.02.03.5").IsBeta());
    // The beta becomes two decimal places: 260203 + 5/100.
    EXPECT_DOUBLE_EQ(Parsed("26.02.03.5").AsFloat(), 260203.05);
}

TEST(VersiyonRecTest, CompareTextUsesTheIntegerPart) {
    TVersiyonRec rec = Parsed("26.02.03");
    // A beta of 5 compares equal to the plain version. Empty text and 26.2.3, whose integers 0 and
    // 2623 are smaller, give -1.
    EXPECT_EQ(rec.CompareText("26.02.03.5"), 0);
    EXPECT_EQ(rec.CompareText(""), -1);
    EXPECT_EQ(rec.CompareText("26.2.3"), -1);
    EXPECT_EQ(rec.CompareText("26.02.03.150"), 1);
    EXPECT_EQ(rec.CompareText("26.02.04"), 1);
}

TEST(VersiyonRecTest, AssignKeepsUrlLastAndParseLeavesItAlone) {
    TVersiyonRec rec = Parsed("26.02.03");
    // Parse changes the version but keeps FURL. Assign sets both, and Clear empties both.
    rec.Parse("27.01.01");
    EXPECT_EQ(rec.FURL, "http://x/setup.zip");
    rec.Assign("1.02.03", "u");
    EXPECT_EQ(rec.FURL, "u");
    EXPECT_EQ(rec.FVersiyonInt, 10203u);
    rec.Clear();
    EXPECT_EQ(rec.FURL, "");
    EXPECT_EQ(rec.FVersiyonInt, 0u);
}

TEST(AbstractLockableTest, WriterWaitsForReadersAndSwitchedOffLockDoesNothing) {
    TAbstractLockable lockable;
    // Two read locks are held, so the writer thread has to block until both are released.
    lockable.BeginRead();
    lockable.BeginRead(); // readers share
    std::atomic<bool> written{false};
    std::thread writer([&] {
        TWriteLock lock(lockable);
        written = true;
    });
    // 50 ms gives the writer time to try. written still being false shows that it is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written);
    lockable.EndRead();
    lockable.EndRead();
    writer.join();
    EXPECT_TRUE(written);

    // With FThreadSafe off, the Begin and End calls take no lock, so a second BeginWrite in the
    // same thread returns at once.
    lockable.FThreadSafe = false;
    lockable.BeginWrite();
    lockable.BeginWrite(); // would deadlock with the lock switched on
    lockable.EndWrite();
    lockable.EndWrite();
}

TEST(RecFolderTest, FoldersUnderTheProgramFoldersParent) {
    // Kind 0 is the program folder itself with a trailing slash added. Kinds 1, 2, 4 and 5 lie
    // under its parent folder, and kind 6 gives empty text.
    EXPECT_EQ(TRecFolder::ForProgramFolder("/A/B", 0), "/A/B/");
    EXPECT_EQ(TRecFolder::ForProgramFolder("/A/B/", 1), "/A/");
    EXPECT_EQ(TRecFolder::ForProgramFolder("/A/B/", 2), "/A/COMMONDATA/");
    EXPECT_EQ(TRecFolder::ForProgramFolder("/A/B/", 4), "/A/Utils/Voices/");
    EXPECT_EQ(TRecFolder::ForProgramFolder("/A/B/", 5), "/A/Setup/");
    EXPECT_EQ(TRecFolder::ForProgramFolder("/A/B/", 6), "");
    EXPECT_TRUE(TUtils::Folder().Get(0).endsWith('/'));
}

TEST(UtilsVersionTest, EmbeddedProductVersionOfTheInstallerReadsBack) {
    // An unknown item name or a missing file gives empty text instead of an error.
    EXPECT_EQ(TUtils::ExeVersion(QZ_TRELK9_PATH, "ProductVersion"), "26.02.03");
    EXPECT_EQ(TUtils::ExeVersion(QZ_TRELK9_PATH, "NoSuchItem"), "");
    EXPECT_EQ(TUtils::ExeVersion("/nonexistent/file.exe", "ProductVersion"), "");
}

namespace {
// A throw-away Wine prefix whose registry holds the given system.reg and user.reg bodies.
class WinePrefix {
public:
    WinePrefix(const QByteArray& system, const QByteArray& user) {
        FFolder.Write("system.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n" +
                                        system);
        FFolder.Write("user.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n" + user);
        FOld = qgetenv("WINEPREFIX");
        // Set after both files are written, so every lookup in the test reads this folder until
        // the destructor restores the old value.
        qputenv("WINEPREFIX", FFolder.Path().toLocal8Bit());
    }
    ~WinePrefix() { qputenv("WINEPREFIX", FOld); }

private:
    TempFolder FFolder;
    QByteArray FOld;
};
} // namespace

TEST(UtilsVersionTest, RegistryVersionFollowsTheLookupOrder) {
    WinePrefix prefix("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\BrivanServer_is1] 1700000000\n"
                      "\"DisplayVersion\"=\"26.01.01\"\n\n"
                      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\BrivanServer_is1] 1700000000\n"
                      "\"DisplayVersion\"=\"26.02.03\"\n\n"
                      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\FBDBServer_2_5_is1] 1700000000\n"
                      "\"DisplayName\"=\"Firebird 2.5\"\n",
                      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UserOnly] 1700000000\n"
                      "\"DisplayVersion\"=\"1.0.0\"\n");
    // The Wow6432Node entry is found before the plain one for the same key. A key that exists only
    // in user.reg is still found, and a missing key gives empty text.
    EXPECT_EQ(TUtils::ExeVersionRegistry("BrivanServer_is1"), "26.02.03");
    EXPECT_EQ(TUtils::ExeVersionRegistry("UserOnly"), "1.0.0");
    EXPECT_EQ(TUtils::ExeVersionRegistry("Missing"), "");
    // The FBDBServer_2_5_is1 key, which holds only a DisplayName, is enough for FireBirdIsInstall.
    EXPECT_TRUE(TUtils::FireBirdIsInstall());
    int calls = 0;
    // GetRegistry returns true and runs the callback once when the key opens. For a missing key it
    // returns false and never runs the callback.
    EXPECT_TRUE(TUtils::GetRegistry(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserOnly",
                                    [&](TRegistry& reg) { calls += reg.ReadString("DisplayVersion") == "1.0.0"; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(TUtils::GetRegistry(HKEY_CURRENT_USER, "Software\\Nope", [&](TRegistry&) { ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(UtilsVersionTest, NoFirebirdInAnEmptyPrefix) {
    WinePrefix prefix("", "");
    EXPECT_FALSE(TUtils::FireBirdIsInstall());
}
