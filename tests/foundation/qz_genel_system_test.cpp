/*
 * Tests the component's system-facing members against files and environment variables prepared in
 * temporary folders. The members covered are the machine name from a Wine prefix registry, the
 * desktop's program for Word documents, the remote-session program count, the registered version
 * source, Linux answers to WMI queries, printing through a spool command, and form position
 * storage. TEnvironment changes variables for one scope and, when it is destroyed, restores what
 * it found before the first change. Each test builds its own TQzGenelCmp after writing its files.
 * The association test points all four XDG search variables at its temporary folder.
 */
#include "foundation/core/utils_environment.h"
#include "foundation/core/utils_log.h"
#include "foundation/core/wbem_query.h"
#include "foundation/widgets/form_storage.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/ini_file.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Sets environment variables for one scope and puts the old values back.
class TEnvironment {
public:
    // Only the first Set of a name records the old value, so a later Set or Unset of the same name
    // cannot replace it with a value this object put there. An unset variable is recorded as
    // nullopt, which keeps it apart from a variable that is set but empty.
    void Set(const char* AName, const QByteArray& AValue) {
        if (!FOld.count(AName))
            FOld[AName] = qEnvironmentVariableIsSet(AName) ? std::optional(qgetenv(AName)) : std::nullopt;
        qputenv(AName, AValue);
    }
    // Goes through Set with an empty value only to record the previous state, then removes the
    // variable.
    void Unset(const char* AName) {
        Set(AName, {});
        qunsetenv(AName);
    }
    // Each recorded name gets its value back, and a nullopt entry means the variable was unset
    // before, so it is unset again.
    ~TEnvironment() {
        for (const auto& [name, value] : FOld)
            value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
    }

private:
    // Keyed by std::string, so each name is copied and outlives the char pointer the caller
    // passed.
    std::map<std::string, std::optional<QByteArray>> FOld;
};

} // namespace

// The registry key supplies the name; once system.reg is rewritten without it, the same component
// falls back to the host name, so the name is looked up again on that call.
TEST(GenelSystem, MachineNameComesFromThePrefixRegistryWhenItHasOne) {
    TempFolder prefix;
    prefix.Write("user.reg", "WINE REGISTRY Version 2\n");
    prefix.Write("system.reg", "WINE REGISTRY Version 2\n"
                               ";; All keys relative to \\\\Machine\n\n"
                               "[System\\\\CurrentControlSet\\\\Control\\\\ComputerName\\\\ComputerName] 1600000000\n"
                               "\"ComputerName\"=\"MUHASEBE-PC\"\n");
    TEnvironment environment;
    environment.Set("WINEPREFIX", prefix.Path().toUtf8());
    TQzGenelCmp genel;
    EXPECT_EQ(genel.GetMachine(), "MUHASEBE-PC");
    prefix.Write("system.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n");
    EXPECT_EQ(genel.GetMachine(), QSysInfo::machineHostName());
}

TEST(GenelSystem, AssociationIsTheDesktopsProgramForWordDocuments) {
    TempFolder home;
    const QString program = home.Write("bin/wordproc", "#!/bin/sh\n");
    // The Exec line ends in the %U field code, which the expected result shows is dropped from the
    // returned path.
    home.Write("data/applications/wordproc.desktop",
               ("[Desktop Entry]\nType=Application\nName=Word\nExec=" + program + " %U\n").toUtf8());
    home.Write("data/applications/other.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/false\n");
    TEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", (home.Path() + "/config").toUtf8());
    environment.Set("XDG_CONFIG_DIRS", (home.Path() + "/etc").toUtf8());
    environment.Set("XDG_DATA_HOME", (home.Path() + "/data").toUtf8());
    environment.Set("XDG_DATA_DIRS", (home.Path() + "/share").toUtf8());
    TQzGenelCmp genel;
    // With neither mimeinfo.cache nor mimeapps.list, nothing names a program for Word documents
    // and the result is empty; the file name argument makes no difference in any of the three
    // checks.
    EXPECT_EQ(genel.GetAssociation("ignored.doc"), "");
    home.Write("data/applications/mimeinfo.cache", "[MIME Cache]\napplication/msword=other.desktop;\n");
    // The cache offers other.desktop for application/msword, and its Exec is /bin/false.
    EXPECT_EQ(genel.GetAssociation({}), "/bin/false");
    // The user's choice comes before what the programs offer.
    home.Write("config/mimeapps.list", "[Default Applications]\ntext/plain=other.desktop\n"
                                       "application/msword=wordproc.desktop;other.desktop;\n");
    // wordproc.desktop is listed first for the type, so it is chosen over the cache; the
    // text/plain line belongs to another type and is passed over.
    EXPECT_EQ(genel.GetAssociation({}), program);
}

TEST(GenelSystem, TerminalSessionCountsThisProgramOnlyInARemoteSession) {
    TEnvironment environment;
    // All four remote-session variables are cleared first, so a test run started over SSH still
    // sees a local session and a count of zero.
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION"})
        environment.Unset(name);
    TQzGenelCmp genel;
    EXPECT_EQ(genel.GetTerServExeCount(), 0);
    environment.Set("SSH_CONNECTION", "10.0.0.2 50000 10.0.0.1 22");
    // This test program itself at least; ctest may run more copies of it meanwhile.
    EXPECT_GE(genel.GetTerServExeCount(), 1);
}

TEST(GenelSystem, BrivanVersionIsTheRegisteredConstants) {
    TQzGenelCmp genel;
    // The source is global state; it is cleared before and after so neither an earlier test nor
    // this one leaves a version behind.
    TUtils::SetBrivanVersionSource(nullptr);
    EXPECT_EQ(genel.GetBrivanVersion(), 0);
    TUtils::SetBrivanVersionSource([] { return uint8_t(9); });
    EXPECT_EQ(genel.GetBrivanVersion(), 9);
    TUtils::SetBrivanVersionSource(nullptr);
}

// WbemQuery reads etc, proc and sys under the given root, so every expected value below follows
// from the files written here.
TEST(GenelSystem, WmiQueriesAreAnsweredFromLinux) {
    TempFolder root;
    root.Write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    root.Write("proc/meminfo", "MemTotal:       16318712 kB\nMemFree:  100 kB\nMemAvailable:   8123456 kB\n");
    // The sysfs size counts 512-byte sectors: 1953525168 × 512 = 1000204886016 bytes, the Size
    // expected below.
    root.Write("sys/block/sda/size", "1953525168\n");
    root.Write("sys/block/sda/removable", "0\n");
    root.Write("sys/block/sda/device/model", "Samsung SSD 870\n");
    root.Write("sys/block/sda/device/serial", "S5Y1NX0R\n");
    root.Write("sys/block/sdb/size", "62914560\n");
    root.Write("sys/block/sdb/removable", "1\n");
    root.Write("sys/block/sdb/device/model", "USB Flash\n");
    root.Write("sys/block/loop0/size", "8\n"); // no device: not a disk

    auto disks = WbemQuery("Win32_DiskDrive", root.Path());
    ASSERT_NE(disks, nullptr);
    // loop0 has no device folder, so only sda and sdb are counted.
    ASSERT_EQ(disks->Count(), 2);
    QVariantMap row;
    ASSERT_TRUE(disks->Next(row));
    EXPECT_EQ(row["DeviceID"], "/dev/sda");
    EXPECT_EQ(row["Model"], "Samsung SSD 870");
    EXPECT_EQ(row["SerialNumber"], "S5Y1NX0R");
    EXPECT_EQ(row["Size"], "1000204886016");
    EXPECT_EQ(row["MediaType"], "Fixed hard disk media");
    // sdb's removable flag of 1 gives Removable Media, and rows are indexed from zero in the order
    // sda, sdb.
    ASSERT_TRUE(disks->Next(row));
    EXPECT_EQ(row["MediaType"], "Removable Media");
    EXPECT_EQ(row["Index"], 1);
    EXPECT_FALSE(disks->Next(row));

    auto os = WbemQuery("cim_operatingsystem", root.Path());
    ASSERT_NE(os, nullptr);
    ASSERT_TRUE(os->Next(row));
    EXPECT_EQ(row["Caption"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(row["TotalVisibleMemorySize"], "16318712");
    // FreePhysicalMemory comes from MemAvailable, not MemFree.
    EXPECT_EQ(row["FreePhysicalMemory"], "8123456");
    EXPECT_FALSE(row["Version"].toString().isEmpty());

    // A class with no Linux answer gives nullptr rather than an empty result.
    EXPECT_EQ(WbemQuery("Win32_Product", root.Path()), nullptr);
    // The component's members ask the machine itself.
    TQzGenelCmp genel;
    EXPECT_NE(genel.GetWIN32_WBEM_Windows(), nullptr);
    EXPECT_NE(genel.GetWIN32_WBEM_DiskDrive(), nullptr);
    EXPECT_EQ(genel.GetWIN32_WBEM("Win32_Nothing"), nullptr);
}

// The script writes each argument as its own line to lp.log. It exits with status 1 and a message
// on stderr when the printer after -d is Kapali, and otherwise copies the file named by its last
// argument to printed.
TEST(GenelSystem, PrintFilesGoToTheSpoolerUnchanged) {
    TempFolder dir;
    const QString log = dir.File("lp.log");
    // A stand-in for CUPS's lp: records its arguments and the bytes it was given, fails for one printer.
    const QString lp = dir.Write("lp", QString("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\n"
                                               "if [ \"$2\" = Kapali ]; then echo 'lp: printer is stopped' >&2; exit 1; fi\n"
                                               "for last in \"$@\"; do :; done; cat \"$last\" > '%2'\n")
                                           .arg(log, dir.File("printed"))
                                           .toUtf8());
    // The script needs the owner's execute bit for SpoolFile to start it.
    QFile::setPermissions(lp, QFile::permissions(lp) | QFile::ExeOwner);
    const QString job = dir.Write("job.prn", QByteArray("\x1b@raw printer bytes\x0c", 21));
    TQzGenelCmp genel;
    genel.SpoolCommand = lp;
    // A named printer gives -d NAME, then -o raw, then -- before the file, so the bytes reach the
    // printer unconverted and a name starting with a dash is not read as an option.
    EXPECT_EQ(genel.SpoolFile(job, "Muhasebe Yazici"), 0);
    EXPECT_EQ(dir.Read("lp.log"), "-d\nMuhasebe Yazici\n-o\nraw\n--\n" + job.toUtf8() + "\n");
    EXPECT_EQ(dir.Read("printed"), QByteArray("\x1b@raw printer bytes\x0c", 21));

    QFile::remove(log);
    EXPECT_EQ(genel.SpoolFile(job, ""), 0); // the default printer: no destination named
    EXPECT_EQ(dir.Read("lp.log"), "-o\nraw\n--\n" + job.toUtf8() + "\n");

    // A non-zero exit of the command becomes EIO, and the command's stderr is kept in
    // LastErrorText.
    EXPECT_EQ(genel.SpoolFile(job, "Kapali"), EIO);
    EXPECT_NE(TUtils::LastErrorText().indexOf("printer is stopped"), -1);
    // A missing print file and a missing spool command both give ENOENT.
    EXPECT_EQ(genel.SpoolFile(dir.File("missing.prn"), ""), ENOENT);
    genel.SpoolCommand = dir.File("no-such-lp");
    EXPECT_EQ(genel.SpoolFile(job, ""), ENOENT);
}

namespace {
// The class name matters: the settings file is named after it, and the section name drops its
// leading T.
class TF_CariListeF : public QWidget, public TComponent {
public:
    TF_CariListeF() : TComponent(nullptr) {}
};
} // namespace

TEST(GenelSystem, FormStorageKeepsTheWindowsPlaceInTheFormSettingsFolder) {
    TempFolder dir;
    TQzGenelCmp genel;
    genel.ProgramFolder = dir.Path();
    const QString file = genel.FormAyarDizini() + "TF_CariListeF.ini";
    {
        TF_CariListeF form;
        auto* storage = new TJvFormStorage(&form);
        // CreateJvStorage gives the storage an ini storage named JvAppIniFileStorage1. That
        // storage writes to the class's file in FormAyarDizini, under the form name without T plus
        // a backslash.
        genel.CreateJvStorage(&form, storage);
        ASSERT_NE(storage->AppStorage, nullptr);
        EXPECT_EQ(storage->AppStorage->Name(), "JvAppIniFileStorage1");
        EXPECT_EQ(storage->AppStoragePath, "F_CariListeF\\");
        EXPECT_EQ(QFileInfo(storage->AppStorage->FileName), QFileInfo(file));
        form.setGeometry(120, 90, 640, 480);
        // Closing the shown form stores its geometry, so the file holds 640 by 480 once the scope
        // ends.
        form.show();
        form.close();
    }
    const TMemIniFile saved(file);
    EXPECT_EQ(saved.ReadInteger("F_CariListeF", "Width", 0), 640);
    EXPECT_EQ(saved.ReadInteger("F_CariListeF", "Height", 0), 480);

    // The next window of the class opens where the last one was, also as an MDI child.
    QWidget main;
    auto* area = new QMdiArea(&main);
    area->resize(1200, 900);
    main.show();
    auto* form = new TF_CariListeF;
    auto* storage = new TJvFormStorage(form);
    genel.CreateJvStorage(form, storage);
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->show();
    // Inside an MDI area, the new form's sub-window takes the stored size and position; resizing
    // it and closing it writes the new width back.
    EXPECT_EQ(sub->size(), QSize(640, 480));
    EXPECT_EQ(sub->pos(), QPoint(120, 90));
    sub->resize(500, 400);
    sub->close();
    EXPECT_EQ(TMemIniFile(file).ReadInteger("F_CariListeF", "Width", 0), 500);
}
