#include "foundation/core/utils_log.h"
#include "foundation/core/utils_text.h"
#include "foundation/net/utils_http.h"
#include "installer/package_folders.h"
#include "installer_fixture.h"
#include "platform/codepage.h"
#include "support/secret_forms.h"
#include "support/self_child.h"
#include "support/small_disk.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <cstdio>

namespace {

constexpr uint32_t V1 = 260201, V2 = 260202, V3 = 260203;

// The requests a peer logged, in order, of the paths that hold AName: "HEAD", "GET", or "GET 304" for one
// answered "not modified" (no body).
QStringList Methods(const QString& ARequestLog, const QString& AName = {}) {
    QStringList methods;
    for (const QString& line : Lines(ARequestLog))
        if (line.contains(AName))
            methods << (line.contains("\"method\": \"HEAD\"") ? "HEAD"
                        : line.contains("\"status\": 304")    ? "GET 304"
                                                              : "GET");
    return methods;
}

struct TActionCase {
    const char* Name;
    TActionInput In;
    bool Visible, Checked, Enabled;
    const char* Caption; // "" : not set
    int Image;
    const char* GuncelText = "";
};

TActionInput In(uint32_t AInstalled, uint32_t AOffered, bool AClient = false, bool AInstaller = false,
                bool AControlPanel = false, bool ADownload = false, bool AUrl = true, bool ACombo = false) {
    TActionInput in;
    in.Installed = AInstalled;
    in.InstalledMajor = AInstalled / 10000;
    in.Offered = in.Selected = AOffered;
    in.SelectedHasUrl = AUrl;
    in.Client = AClient;
    in.IsInstaller = AInstaller;
    in.IsControlPanel = AControlPanel;
    in.DownloadMode = ADownload;
    in.ComboShown = ACombo;
    return in;
}

// A stand-in setup's last lines: it runs on until the test writes the file (a minute at most).
QByteArray WaitForFile(const QString& AFile) {
    return QStringLiteral("i=0\nwhile [ ! -e '%1' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done\n")
        .arg(AFile)
        .toUtf8();
}

} // namespace

TEST(AppPanelTest, ActionDecisionTable) {
    const TActionCase cases[] = {
        {"older installed", In(V1, V3), true, true, true, "Güncelle", 1},
        {"installer older", In(V1, V3, false, true), true, true, false, "Güncelle", 1},
        {"newer installed", In(V3, V1), true, true, false, "Sürüm Uyuşmazlığı.", 1},
        {"installer newer", In(V3, V1, false, true), false, false, true, "", 0},
        {"current", In(V2, V2), false, false, true, "", 0},
        {"current, versions", In(V2, V2, false, false, false, false, true, true), false, false, true,
         "Versiyon Değiştir", 0},
        {"control panel missing", In(0, V3, false, false, true), true, true, false, "Yükle", -1},
        {"app missing", In(0, V3), true, false, true, "Yükle", -1},
        {"download only", In(V1, V3, false, false, false, true), true, false, true, "İndir", -1},
        {"nothing offered", In(V2, 0), false, false, true, "", 0},
        {"no url", In(0, V3, false, false, true, false, false), false, false, true, "", -1},
        {"no url, download only", In(V1, V3, false, false, false, true, false), false, false, true, "", 0},
        {"client current", In(V2, V2, true), false, false, true, "", 0, "Program sürümünüz güncel."},
        {"client older", In(V1, V2, true), true, true, true, "Güncelle", 1},
        {"client newer", In(V3, V2, true), true, true, false, "Sürüm Uyuşmazlığı.", 1, "Sürüm Uyuşmazlığı."},
        {"client missing", In(0, V2, true), true, true, true, "Yükle", 1},
        {"client control panel missing", In(0, V2, true, false, true), true, true, true, "Yükle", 1},
    };
    for (const TActionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TActionDecision d = DecideAction(c.In);
        EXPECT_EQ(d.Visible, c.Visible);
        EXPECT_EQ(d.Checked, c.Checked);
        EXPECT_EQ(d.Enabled, c.Enabled);
        EXPECT_EQ(d.Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(d.ImageIndex, c.Image);
        EXPECT_EQ(d.GuncelText, QString::fromUtf8(c.GuncelText));
        EXPECT_EQ(d.GuncelNoUrl,
                  c.In.Client && !c.In.IsInstaller && c.In.Selected != 0 && c.In.SelectedHasUrl);
    }
}

TEST(AppPanelTest, SetupCommandLineAndFileNames) {
    struct Case {
        const char* Setup;
        bool Fast, Firebird;
        const char* Folder;
        const char* Line;
        const char* Quick; // what the installer's own new setup gets
    } cases[] = {
        {"/t/setup.exe", false, false, R"(C:\Korventa\Brivan9)", R"(/RUN=false /DIR="C:\Korventa\Brivan9")",
         ""},
        {"/t/mhs9setup.exe", true, true, R"(D:\Korventa\Brivan9\)",
         R"(/RUN=false /NOCANCEL /SILENT /MERGETASKS="!fbserver" /DIR="D:\Korventa\Brivan9\")",
         "/NOCANCEL /SILENT"},
        // A Windows Installer package: the same requests in msiexec's words, and no restart mid-walk.
        {"/t/setup.msi", false, false, R"(C:\Korventa\Brivan9)",
         R"(RUN=false REBOOT=ReallySuppress TARGETDIR="C:\Korventa\Brivan9" INSTALLDIR="C:\Korventa\Brivan9")",
         "REBOOT=ReallySuppress"},
        {"/t/SETUP.MSI", true, true, R"(D:\Korventa\Brivan9\)",
         R"(RUN=false /qb! REBOOT=ReallySuppress MERGETASKS="!fbserver" TARGETDIR="D:\Korventa\Brivan9\" )"
         R"(INSTALLDIR="D:\Korventa\Brivan9\")",
         "/qb! REBOOT=ReallySuppress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Setup);
        EXPECT_EQ(SetupCommandLine(c.Setup, c.Fast, c.Firebird, c.Folder), c.Line);
        EXPECT_EQ(SetupQuickSwitches(c.Setup, c.Fast), c.Quick);
    }

    const std::pair<const char*, const char*> names[] = {
        {"http://h:1/files/stk9setup.exe", "stk9setup.exe"},
        {"http://h/a/pkg.zip?token=1#x", "pkg.zip"},
        {"http://h/a/..\\..\\evil.exe", "evil.exe"},
        {"http://h/a/../../evil.exe", "evil.exe"},
        {"http://h/a/", ""},
        {"http://h/a/..", ""},
        {"http://h/a/.?x", ""},
        {"", ""},
    };
    for (const auto& [url, name] : names)
        EXPECT_EQ(SafeFileName(url), name) << url;
}

// A server installation installs a zipped package: download, unpack, the stand-in setup records its
// arguments and installs the new program file, and the panel shows the new version. A stale package of
// another version in the Temp folder is not reused.
class PanelInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.WriteSettings(1);
        form = MakeForm(env);
        form->CheckBoxHizli->setChecked(true);
        code = PlainAppCode();
        record = TAppInfoList::Global().AddOrGet(code);
        payload = env.Folder().File("payload.exe");
        TPeWriter("26.02.05", {{"ProductVersion", "26.02.05"}}).WriteTo(payload);
        log = env.Folder().File("setup-args.txt");
        serverRoot = env.Folder().Path() + "/www";
        QDir().mkpath(serverRoot);
        peer = std::make_unique<PeerProcess>(QStringList{"panel", "--root", serverRoot, "--lifetime", "120"});
    }

    TAppPanel* ShowPanel(const QString& AFile) {
        record->FvWeb.Create("26.02.05", peer->Url("files/" + AFile));
        InstallerList().List = {record};
        InstallerList().LoadPanel(form->ScrollContent);
        TAppPanel* panel = PanelOf(code);
        if (panel)
            panel->CheckProcess->setChecked(true);
        return panel;
    }

    // "İptal Et" pressed at the first step of the unpack's progress, which reaches the window while the
    // unpack waits for it.
    void CancelWhileUnpacking(TAppPanel* APanel) {
        QObject::connect(
            APanel->AProgres, &QProgressBar::valueChanged, form.get(), [this, APanel](int AValue) {
                if (AValue > 0 && APanel->LabelDownload->text() == "Kuruluyor..." && !InstallerList().Iptal)
                    form->ButtonIslem->click();
            });
    }

    // Two ticked panels, this application's big.zip before the next one's small.zip, served by a stand-in
    // that logs its requests to requests.log; returns the next application's record.
    TAppInfoRef ShowTwoPanels() {
        peer = std::make_unique<PeerProcess>(QStringList{"panel", "--root", serverRoot, "--lifetime", "120",
                                                         "--log", env.Folder().File("requests.log")});
        return ShowPanels("big.zip", "small.zip");
    }

    // This application's panel for AFile before the next one's for ANextFile (below files/), both ticked;
    // returns the next application's record.
    TAppInfoRef ShowPanels(const QString& AFile, const QString& ANextFile) {
        TAppInfoRef next = TAppInfoList::Global().AddOrGet(PlainAppCode(1));
        record->FvWeb.Create("26.02.05", peer->Url("files/" + AFile));
        next->FvWeb.Create("26.02.05", peer->Url("files/" + ANextFile));
        InstallerList().List = {record, next};
        InstallerList().LoadPanel(form->ScrollContent);
        PanelOf(code)->CheckProcess->setChecked(true);
        PanelOf(next->_Code())->CheckProcess->setChecked(true);
        return next;
    }

    // A package below files/ whose setup installs this application, with AFiles small data files beside
    // it: enough steps of unpack progress for a test to act between them.
    void MakeManyFilesPackage(const QString& AFile, int AFiles) {
        QList<std::pair<QString, QByteArray>> files{{"setup.exe", StandInSetup(log, payload, code)}};
        for (int i = 0; i < AFiles; ++i)
            files.append({QStringLiteral("data/f%1.txt").arg(i), QByteArray::number(i)});
        MakeZip(serverRoot + "/files/" + AFile, files);
    }

    TAnsweringPresenter presenter;
    TInstallerEnv env;
    std::unique_ptr<TAnaFormF> form;
    QString code, payload, log, serverRoot;
    TAppInfoRef record;
    std::unique_ptr<PeerProcess> peer;
};

// A first installation and an update end with the same mark; while the setup runs, the progress bar
// says so too.
TEST_F(PanelInstallTest, ZipPackageRunsTheSetupWithTheSpecifiedSwitches) {
    const QString setupMayEnd = env.Folder().File("setup-may-end");
    MakeZip(
        serverRoot + "/files/pkg.zip",
        {{"readme.txt", "x"}, {"setup.exe", StandInSetup(log, payload, code) + WaitForFile(setupMayEnd)}});
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + code + "/pkg.zip",
                       "stale bytes of another version");
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + code + "/pkg.zip.version",
                       "26.02.04");
    TAppPanel* panel = ShowPanel("pkg.zip");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->LabelInstalled->text(), "Yüklü Değil");
    EXPECT_TRUE(panel->WarningImage->isHidden());
    QSet<QString> barTexts; // the progress bar's texts while the label says "Kuruluyor..."
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (PanelOf(code) && PanelOf(code)->LabelDownload->text() == "Kuruluyor...") {
            barTexts << PanelOf(code)->AProgres->text();
            env.Folder().Write("setup-may-end", ""); // the setup runs until the bar has been seen
        }
    });
    watch.start(5);

    InstallerList().StartInstall();

    EXPECT_EQ(Lines(log), QStringList({"/RUN=false", "/NOCANCEL", "/SILENT", "/DIR=C:\\Korventa\\Brivan9"}));
    EXPECT_EQ(panel->LabelInstalled->text(), "s26.02.05");
    EXPECT_TRUE(panel->CheckProcess->isHidden());
    EXPECT_FALSE(panel->WarningImage->isHidden());
    EXPECT_EQ(panel->ImageIndex(), 0);
    EXPECT_EQ(barTexts, QSet<QString>{"Kuruluyor..."});
    EXPECT_EQ(InstallerList().FTotalInstall, 1);
    EXPECT_FALSE(
        presenter.Messages.contains("Kur dosyası açılırken hata meydana geldi. Dosya bozulmuş olabilir."));
    EXPECT_FALSE(QFileInfo::exists(env.Temp() + "setup"));          // the unpack folder goes
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/pkg.zip")); // the package stays for the same version

    // Installed now: a second run installs into the suite root the program already lives in.
    const QString url = record->FvWeb.FURL;
    record->FvWeb.Create("26.02.06", url);
    TPeWriter("26.02.06", {{"ProductVersion", "26.02.06"}}).WriteTo(payload);
    InstallerList().LoadPanel(form->ScrollContent);
    PanelOf(code)->CheckProcess->setChecked(true);
    InstallerList().StartInstall();
    EXPECT_EQ(Lines(log),
              QStringList({"/RUN=false", "/NOCANCEL", "/SILENT", "/DIR=C:\\Korventa\\Brivan9\\"}));
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.06");
    EXPECT_FALSE(PanelOf(code)->WarningImage->isHidden());
    EXPECT_EQ(PanelOf(code)->ImageIndex(), 0);
    EXPECT_EQ(barTexts, QSet<QString>{"Kuruluyor..."});
}

// A package that cannot be used: one summary box, the reason's own words in the error log, the panel's
// red status, and the action still to do. A damaged package and one without a setup program are dropped
// (a package fixed on the server under the same version is fetched again); a good one whose setup cannot
// be started stays.
TEST_F(PanelInstallTest, UnusablePackagesAreReportedMarkedAndLogged) {
    const QString errorLog = env.Folder().File("Error.Log");
    TUtils::SetErrorLogFile(errorLog);
    qputenv("QZ_WINE", "/nonexistent/wine");
    const auto restore = qScopeGuard([] {
        TUtils::SetErrorLogFile(QString());
        qunsetenv("QZ_WINE");
    });
    TPeWriter("26.02.05", {{"ProductVersion", "26.02.05"}}).WriteTo(env.Folder().File("pe.exe"));
    const QString broken = "Kur dosyası açılırken hata meydana geldi. Dosya bozulmuş olabilir.";
    const QString noSetup = "Kurulum programı bulunamadı.";
    struct Case {
        const char* Name;
        QString Package;
        QString Status;
        QString Reason; // the start of the summary's words and the status's tip
        QString Logged; // in the log line, after the application and the address
        bool Kept;
    } cases[] = {
        {"damaged", "bad.zip", "Kur dosyası açılamadı.", broken, "bad.zip:", false},
        {"no setup program", "readme.zip", noSetup, noSetup, "it holds: BENIOKU.txt", false},
        {"setup cannot start", "pe.zip", "Kurulum programı çalıştırılamadı.",
         "Windows programı çalıştırılamadı: QZ_WINE ile verilen /nonexistent/wine programı bulunamadı (",
         "/nonexistent/wine programı bulunamadı", true},
        {"installer package cannot start", "msi.zip", "Kurulum programı çalıştırılamadı.",
         "Windows programı çalıştırılamadı: QZ_WINE ile verilen /nonexistent/wine programı bulunamadı (",
         "/nonexistent/wine programı bulunamadı", true},
    };
    env.Folder().Write("www/files/bad.zip", "PK\x03\x04 this is not a zip archive");
    MakeZip(serverRoot + "/files/readme.zip", {{"BENIOKU.txt", "Kurulum için setup.exe'yi çalıştırın."}});
    MakeZip(serverRoot + "/files/pe.zip", {{"setup.exe", env.Folder().Read("pe.exe")}});
    MakeZip(serverRoot + "/files/msi.zip", {{"setup.msi", "a Windows Installer package"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        presenter.Messages.clear();
        QFile::remove(errorLog);
        TAppPanel* panel = ShowPanel(c.Package);
        ASSERT_NE(panel, nullptr);
        InstallerList().StartInstall();
        ASSERT_EQ(presenter.Messages.size(), 1);
        EXPECT_TRUE(presenter.Messages[0].startsWith("Aşağıdaki programlarda işlem tamamlanamadı:\n- " +
                                                     record->NameApp() + ": " + c.Reason))
            << presenter.Messages[0].toStdString();
        const QStringList logged =
            AnsiToUnicode(env.Folder().Read("Error.Log")).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(logged.size(), 1) << logged.join('|').toStdString();
        EXPECT_TRUE(logged[0].contains(record->NameApp() + ": " + peer->Url("files/" + c.Package) + ": "))
            << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(c.Logged)) << logged[0].toStdString();
        EXPECT_EQ(panel->LabelGuncel->text(), c.Status);
        EXPECT_TRUE(panel->LabelGuncel->toolTip().startsWith(c.Reason))
            << panel->LabelGuncel->toolTip().toStdString();
        EXPECT_FALSE(panel->LabelGuncel->isHidden());
        EXPECT_FALSE(panel->LabelGuncel->styleSheet().isEmpty());
        EXPECT_EQ(panel->ImageIndex(), 1);
        EXPECT_FALSE(panel->WarningImage->isHidden());
        EXPECT_TRUE(panel->CheckProcess->isChecked()); // still to do
        EXPECT_EQ(panel->LabelInstalled->text(), "Yüklü Değil");
        EXPECT_FALSE(QFileInfo::exists(log));
        EXPECT_EQ(QFileInfo::exists(env.Temp() + code + "/" + c.Package), c.Kept);
        EXPECT_EQ(QFileInfo::exists(env.Temp() + code + "/" + c.Package + ".version"), c.Kept);
        EXPECT_FALSE(QFileInfo::exists(env.Temp() + "setup"));
        EXPECT_FALSE(panel->AProgres->isVisibleTo(panel));
        EXPECT_EQ(panel->height(), 50);
        EXPECT_EQ(InstallerList().FTotalInstall, 0);
    }
}

// A full disk while the package is unpacked is a full disk, not a damaged package: the walk stops there,
// the good package stays, and the summary names it and where room is needed. Once there is room, the
// next walk installs from the kept package without downloading it again.
TEST_F(PanelInstallTest, FullDiskWhileUnpackingKeepsThePackageAndStopsTheWalk) {
    SmallDisk disk(1024 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    ASSERT_TRUE(QFile::link(disk.Path(), env.ProgramFolder() + "/Temp"));
    const QString errorLog = env.Folder().File("Error.Log");
    TUtils::SetErrorLogFile(errorLog);
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    // A few kilobytes to download, 4 MiB once unpacked.
    MakeZip(serverRoot + "/files/big.zip",
            {{"setup.exe", StandInSetup(log, payload, code)}, {"data.bin", QByteArray(4 << 20, '\0')}});
    MakeZip(serverRoot + "/files/small.zip", {{"setup.exe", StandInSetup(log, payload, PlainAppCode(1))}});
    const TAppInfoRef next = ShowTwoPanels();
    const QString nextCode = next->_Code();

    InstallerList().StartInstall();

    TAppPanel* panel = PanelOf(code);
    ASSERT_EQ(presenter.Messages.size(), 1);
    const QString message = presenter.Messages[0];
    EXPECT_TRUE(message.contains(
        "- " + record->NameApp() +
        ": Kur dosyası açılamadı. (Diskte yeterli boş alan yok.) Kur dosyası saklandı: " + env.Temp() + code +
        "/big.zip. Açılabilmesi için " + QDir::cleanPath(env.Temp()) + " klasörünün"))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("işleme yeniden başlayınız.")) << message.toStdString();
    EXPECT_FALSE(message.contains("bozulmuş")) << message.toStdString();
    EXPECT_FALSE(message.contains(next->NameApp())) << message.toStdString();
    EXPECT_FALSE(QString::fromUtf8(env.Folder().Read("requests.log")).contains("small.zip"));
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/big.zip"));
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/big.zip.version"));
    EXPECT_FALSE(QFileInfo::exists(env.Temp() + "setup"));
    EXPECT_EQ(panel->LabelGuncel->text(), "Kur dosyası açılamadı.");
    EXPECT_EQ(panel->LabelGuncel->toolTip(), "Diskte yeterli boş alan yok.");
    EXPECT_EQ(panel->ImageIndex(), 1);
    EXPECT_TRUE(panel->CheckProcess->isChecked());
    EXPECT_TRUE(PanelOf(nextCode)->CheckProcess->isChecked());
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_TRUE(QString::fromUtf8(env.Folder().Read("Error.Log")).contains("No space left on device"));

    ASSERT_TRUE(disk.Resize(16 << 20));
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(panel->LabelInstalled->text(), "s26.02.05");
    EXPECT_EQ(Methods(env.Folder().File("requests.log"), "big.zip"), QStringList({"GET", "GET 304"}));
}

TEST_F(PanelInstallTest, FailedDownloadIsReportedAndNothingRuns) {
    TAppPanel* panel = ShowPanel("missing.zip"); // 404
    ASSERT_NE(panel, nullptr);
    InstallerList().StartInstall();
    EXPECT_EQ(panel->LabelGuncel->text(), "İndirme başarısız oldu.");
    EXPECT_FALSE(panel->LabelGuncel->isHidden());
    EXPECT_FALSE(panel->LabelGuncel->geometry().intersects(panel->CheckProcess->geometry()));
    EXPECT_EQ(InstallerList().FTotalInstall, 0);
    EXPECT_FALSE(QFileInfo::exists(log));
    // The walk ends naming the failure, not with "nothing to do".
    ASSERT_EQ(presenter.Messages.size(), 1);
    EXPECT_EQ(presenter.Messages[0], "Aşağıdaki programlarda işlem tamamlanamadı:\n- " + record->NameApp() +
                                         ": İndirme başarısız oldu. (Kurulum dosyası sunucuda bulunamadı.)");
    EXPECT_EQ(panel->LabelGuncel->toolTip(), "Kurulum dosyası sunucuda bulunamadı.");
    EXPECT_TRUE(panel->CheckProcess->isChecked()); // still to do

    // Once the package is there, the next walk succeeds and the failure text goes.
    MakeZip(serverRoot + "/files/missing.zip", {{"setup.exe", StandInSetup(log, payload, code)}});
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join("|").toStdString();
    EXPECT_TRUE(panel->Failure().isEmpty());
    EXPECT_NE(panel->LabelGuncel->text(), "İndirme başarısız oldu.");
    EXPECT_TRUE(panel->LabelGuncel->toolTip().isEmpty());
    EXPECT_TRUE(panel->LabelGuncel->styleSheet().isEmpty());
    EXPECT_EQ(panel->LabelInstalled->text(), "s26.02.05");
}

// A full disk ends the walk at the first download: the next application is not fetched, and the summary
// names the partial file kept for resuming with its size. A later walk without that application is not
// stopped by it.
TEST_F(PanelInstallTest, FullDiskStopsTheWalkAndNamesThePartialFile) {
    SmallDisk disk(256 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    ASSERT_TRUE(QFile::link(disk.Path(), env.ProgramFolder() + "/Temp"));
    env.Folder().Write("www/files/big.zip", QByteArray(1024 * 1024, 'b'));
    MakeZip(serverRoot + "/files/small.zip", {{"setup.exe", StandInSetup(log, payload, PlainAppCode(1))}});
    const TAppInfoRef next = ShowTwoPanels();
    const QString nextCode = next->_Code();

    InstallerList().StartInstall();

    const QString partial = env.Temp() + code + "/big.zip.down";
    const qint64 size = QFileInfo(partial).size();
    EXPECT_GT(size, 0);
    EXPECT_TRUE(QFileInfo::exists(partial + "info")); // what resuming needs
    ASSERT_EQ(presenter.Messages.size(), 1);
    const QString message = presenter.Messages[0];
    EXPECT_TRUE(message.contains("- " + record->NameApp() +
                                 ": İndirme başarısız oldu. (Diskte yeterli boş alan yok.)"))
        << message.toStdString();
    EXPECT_TRUE(
        message.contains(QFileInfo(partial).absoluteFilePath() + " (" + TUtils::FormatBytes(size) + ")"))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("işleme yeniden başlayınız.")) << message.toStdString();
    EXPECT_FALSE(message.contains(next->NameApp())) << message.toStdString();
    EXPECT_FALSE(QString::fromUtf8(env.Folder().Read("requests.log")).contains("small.zip"));
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_TRUE(PanelOf(nextCode)->CheckProcess->isChecked());
    EXPECT_TRUE(PanelOf(nextCode)->Failure().isEmpty());

    // The user unticks the application that filled the disk and goes on with the other: the old mark
    // neither stops this walk nor comes back in its summary.
    ASSERT_TRUE(disk.Resize(8 << 20));
    presenter.Messages.clear();
    PanelOf(code)->CheckProcess->setChecked(false);
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(Lines(log).size(), 4); // the other application's setup ran
    EXPECT_TRUE(QString::fromUtf8(env.Folder().Read("requests.log")).contains("small.zip"));
}

// The installer's own package: the notice, then the new setup starts detached with only the quick
// switches and the walk ends; a setup that cannot start is reported and the program stays.
TEST_F(PanelInstallTest, SelfUpdateLeavesOnlyAfterTheSetupStarted) {
    qputenv("QZ_WINE", "/nonexistent/wine");
    const auto restoreWine = qScopeGuard([] { qunsetenv("QZ_WINE"); });
    record = TAppInfoList::Global().AddOrGet("QVX");
    code = "QVX";
    const QString notice =
        "Tamam butonuna bastıktan sonra Brivan Installer programı kendisini güncelleyecek.";
    TPeWriter("26.02.09", {{"ProductVersion", "26.02.09"}}).WriteTo(env.Folder().File("pe.exe"));
    struct Case {
        const char* Name;
        QByteArray Setup;
        bool Starts;
    } cases[] = {
        {"windows program without wine", env.Folder().Read("pe.exe"), false},
        {"stand-in script", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(log).toUtf8(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        presenter.Messages.clear();
        env.Folder().Write("www/files/qvx9setup.exe", c.Setup);
        TAppPanel* panel = ShowPanel("qvx9setup.exe");
        ASSERT_NE(panel, nullptr);
        InstallerList().StartInstall();
        ASSERT_GE(presenter.Messages.size(), 1);
        EXPECT_EQ(presenter.Messages.first(), notice);
        EXPECT_EQ(InstallerList().Iptal, c.Starts);
        if (!c.Starts) {
            ASSERT_GE(presenter.Messages.size(), 2);
            EXPECT_TRUE(presenter.Messages[1].contains("wine")) << presenter.Messages[1].toStdString();
            EXPECT_EQ(panel->LabelGuncel->text(), "Kurulum programı çalıştırılamadı.");
            EXPECT_EQ(panel->ImageIndex(), 1);
            continue;
        }
        QElapsedTimer started;
        started.start();
        while (Lines(log).size() < 2 && started.elapsed() < 60000)
            QThread::msleep(10);
        EXPECT_EQ(Lines(log), QStringList({"/NOCANCEL", "/SILENT"}));
        EXPECT_TRUE(QFileInfo::exists(env.Temp() + "QVX/qvx9setup.exe")); // still needed by the running setup
        // The next run is the new setup's result: the package is no longer kept for good.
        form.reset();
        form = MakeForm(env);
        EXPECT_FALSE(QFileInfo::exists(env.Temp() + "QVX/qvx9setup.exe"));
        EXPECT_FALSE(QFileInfo::exists(env.Temp() + "QVX/qvx9setup.exe.version"));
    }
}

// "İptal Et" during a download stops it without a failure report or summary; the next walk resumes the
// partial file with a range request and finishes the copy.
TEST_F(PanelInstallTest, CancelledDownloadResumesOnTheNextWalk) {
    QByteArray content(160000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    env.Folder().Write("www/files/big.zip", content);
    const QString requests = env.Folder().File("requests.log");
    peer = std::make_unique<PeerProcess>(
        QStringList{"panel", "--root", serverRoot, "--lifetime", "120", "--log", requests});
    form->CheckBoxDownload->click();
    // The peer holds the rest after half the file until the connection closes: the cancel comes first.
    TAppPanel* panel = ShowPanel("big.zip?hold=80000");
    ASSERT_NE(panel, nullptr);
    TempFolder target;
    presenter.OnDialog = PickFolder(target.Path());

    // Cancel once part of the file is on disk.
    QTimer cancelWhenStarted;
    QObject::connect(&cancelWhenStarted, &QTimer::timeout, form.get(), [&] {
        if (QFileInfo(env.Temp() + code + "/big.zip.down").size() > 0) {
            cancelWhenStarted.stop();
            form->ButtonIslem->click();
        }
    });
    cancelWhenStarted.start(20);
    InstallerList().StartInstall();
    EXPECT_TRUE(InstallerList().Iptal);
    EXPECT_TRUE(presenter.Messages.isEmpty());
    EXPECT_NE(panel->LabelGuncel->text(), "İndirme başarısız oldu.");
    EXPECT_FALSE(QFileInfo::exists(target.File("big.zip")));
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/big.zip.down"));
    EXPECT_TRUE(panel->CheckProcess->isChecked()); // the next walk resumes it

    InstallerList().StartInstall();
    EXPECT_EQ(target.Read("big.zip"), content);
    EXPECT_FALSE(panel->CheckProcess->isChecked());
    EXPECT_EQ(presenter.Messages,
              QStringList{"İndirme işlemi tamamlandı.\n\nİndirilen dosyalar:\n- " + target.File("big.zip")});
    const QString requestLog = QString::fromUtf8(env.Folder().Read("requests.log"));
    EXPECT_TRUE(requestLog.contains("\"range\": \"bytes=")) << requestLog.toStdString();
}

namespace {

// Waits for a file written by a program that runs on its own (a detached setup) to hold its lines.
QStringList WaitForLines(const QString& AFile, int ACount) {
    for (int i = 0; i < 1000 && Lines(AFile).size() < ACount; ++i)
        QThread::msleep(10);
    return Lines(AFile);
}

QString LoggedErrors(const TInstallerEnv& AEnv) {
    return AnsiToUnicode(AEnv.Folder().Read("Error.Log"));
}

} // namespace

// A failed download's line in the error log names its address with the user's password (one that holds
// "@"), the token and the signatures of the query and the fragment masked, and keeps the failure's reason.
TEST_F(PanelInstallTest, TheLoggedAddressOfAFailedDownloadKeepsNoSecret) {
    TUtils::SetErrorLogFile(env.Folder().File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    ShowPanel("missing.zip");
    QString url = record->FvWeb.FURL;
    url.replace("http://", "http://ali:p@sS3CR01@"); // a password that holds "@"
    record->FvWeb.Create("26.02.05",
                         url + "?v=1&access_token=S3CR02&sig=S3CR03&X-Amz-Signature=S3CR04#sig=S3CR05");
    InstallerList().LoadPanel(form->ScrollContent);
    PanelOf(code)->CheckProcess->setChecked(true);
    InstallerList().StartInstall();
    const QString logged = LoggedErrors(env);
    EXPECT_TRUE(logged.contains("missing.zip?v=1&access_token=***&sig=***&X-Amz-Signature=***#sig=***"))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QRegularExpression("#sig=\\*\\*\\* \\S"))) // the failure's reason stays
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("http://***@127.0.0.1:")) << logged.toStdString();
    EXPECT_FALSE(logged.contains(SecretMarker)) << logged.toStdString();
}

// An address that names no file is refused before any request; the summary that names the refusal shows
// the address without its credentials, a password holding "@" or a blank too.
TEST_F(PanelInstallTest, ARefusedAddressShowsNoPasswordInTheSummary) {
    for (const QString credentials : {"ali:p@sS3CR01", "ali:p sS3CR02"}) {
        presenter.Messages.clear();
        QString url = peer->Url("files/?v=1&token=S3CR03");
        url.replace("http://", "http://" + credentials + "@");
        record->FvWeb.Create("26.02.05", url);
        InstallerList().List = {record};
        InstallerList().LoadPanel(form->ScrollContent);
        PanelOf(code)->CheckProcess->setChecked(true);
        InstallerList().StartInstall();
        ASSERT_EQ(presenter.Messages.size(), 1);
        const QString summary = presenter.Messages[0];
        EXPECT_TRUE(summary.contains("Kurulum dosyasının adı geçersiz: http://***@127.0.0.1:"))
            << summary.toStdString();
        EXPECT_TRUE(summary.contains("/files/?v=1&token=***")) << summary.toStdString();
        EXPECT_FALSE(summary.contains(SecretMarker)) << summary.toStdString();
        EXPECT_TRUE(PanelOf(code)->CheckProcess->isChecked()); // still to do
    }
}

// The installer's own zip package: its setup starts from the unpack folder, which stays for it, and
// nothing outside Temp is touched, wherever the program was started from. The next package of the same
// run is unpacked into an emptied folder: the setup left there is never taken for its own.
TEST_F(PanelInstallTest, SelfUpdateFromAZipLeavesEverythingOutsideTempAndNoStaleSetupRuns) {
    TempFolder workingFolder;
    workingFolder.Write("keep.txt", "the user's");
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingFolder.Path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(startedIn); });
    const QString selfLog = env.Folder().File("self-args.txt");
    MakeZip(
        serverRoot + "/files/qvx9setup.zip",
        {{"setup.exe", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(selfLog).toUtf8()}});
    const QString plainCode = code;
    record = TAppInfoList::Global().AddOrGet("QVX");
    code = "QVX";
    ASSERT_NE(ShowPanel("qvx9setup.zip"), nullptr);

    InstallerList().StartInstall();

    EXPECT_TRUE(InstallerList().Iptal); // the new setup started; the program leaves
    EXPECT_EQ(WaitForLines(selfLog, 2), QStringList({"/NOCANCEL", "/SILENT"}));
    EXPECT_EQ(workingFolder.Read("keep.txt"), "the user's");
    EXPECT_TRUE(QFileInfo::exists(env.ProgramFolder() + "/settings.ini"));
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + "setup/setup.exe")); // still needed by the running setup

    // The next package: its own setup runs with its command line, not the one left in Temp/setup.
    QFile::remove(selfLog);
    MakeZip(serverRoot + "/files/pkg.zip", {{"setup.exe", StandInSetup(log, payload, plainCode)}});
    record = TAppInfoList::Global().AddOrGet(plainCode);
    code = plainCode;
    ASSERT_NE(ShowPanel("pkg.zip"), nullptr);
    InstallerList().StartInstall();
    EXPECT_EQ(Lines(log), QStringList({"/RUN=false", "/NOCANCEL", "/SILENT", "/DIR=C:\\Korventa\\Brivan9"}));
    EXPECT_FALSE(QFileInfo::exists(selfLog));
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.05");
    EXPECT_FALSE(QFileInfo::exists(env.Temp() + "setup"));
    EXPECT_EQ(workingFolder.Read("keep.txt"), "the user's");
}

// Two applications whose package addresses end in the same file name each keep and run their own.
TEST_F(PanelInstallTest, PackagesOfTheSameFileNameStayApart) {
    const QString nextLog = env.Folder().File("next-args.txt");
    MakeZip(serverRoot + "/files/first/setup.zip", {{"setup.exe", StandInSetup(log, payload, code)}});
    MakeZip(serverRoot + "/files/next/setup.zip",
            {{"setup.exe", StandInSetup(nextLog, payload, PlainAppCode(1))}});
    const TAppInfoRef next = ShowPanels("first/setup.zip", "next/setup.zip");

    InstallerList().StartInstall();

    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(Lines(log).size(), 4);
    EXPECT_EQ(Lines(nextLog).size(), 4);
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.05");
    EXPECT_EQ(PanelOf(next->_Code())->LabelInstalled->text(), "s26.02.05");
    EXPECT_EQ(env.Folder().Read("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + code + "/setup.zip"),
              env.Folder().Read("www/files/first/setup.zip"));
    EXPECT_EQ(
        env.Folder().Read("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + next->_Code() + "/setup.zip"),
        env.Folder().Read("www/files/next/setup.zip"));
}

// A setup's own verdict counts: a failing exit code, and a "success" that left the old version, are marked,
// logged and summed up with the action still to do; the codes that only ask for a restart are a success.
// A setup that failed once (its user cancelled) installs on the next walk.
TEST_F(PanelInstallTest, FailedSetupsAreMarkedLoggedAndStillToDo) {
    TUtils::SetErrorLogFile(env.Folder().File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    // Installed 26.02.05 first, by a setup that asks for a restart.
    MakeZip(serverRoot + "/files/restart.zip",
            {{"setup.exe", StandInSetup(log, payload, code) + "exit 3010\n"}});
    ASSERT_NE(ShowPanel("restart.zip"), nullptr);
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.05");
    EXPECT_EQ(InstallerList().FTotalInstall, 1);

    const QString newer = env.Folder().File("newer.exe");
    TPeWriter("26.02.06", {{"ProductVersion", "26.02.06"}}).WriteTo(newer);
    const QString cancelled = env.Folder().File("cancelled-by-user");
    env.Folder().Write("cancelled-by-user", "");
    QByteArray failing = StandInSetup(log, newer, code);
    failing.insert(failing.indexOf('\n') + 1,
                   QStringLiteral("[ -e '%1' ] && exit 3\n").arg(cancelled).toUtf8());
    MakeZip(serverRoot + "/files/fails.zip", {{"setup.exe", failing}});
    MakeZip(serverRoot + "/files/nothing.zip", {{"setup.exe", "#!/bin/sh\nexit 0\n"}});
    struct Case {
        const char* Name;
        const char* Package;
        QString Reason;
        QString Logged;
    } cases[] = {
        {"exit code 3", "fails.zip", "Kurulum programı 3 hata koduyla sonlandı.", "exit code 3"},
        {"version unchanged", "nothing.zip",
         "Kurulum programı başarıyla sonlandı, ancak yüklü sürüm s26.02.05 (beklenen sürüm s26.02.06).",
         "exit code 0, but the installed version is s26.02.05, not s26.02.06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        presenter.Messages.clear();
        QFile::remove(env.Folder().File("Error.Log"));
        record->FvWeb.Create("26.02.06", peer->Url(QString("files/") + c.Package));
        InstallerList().LoadPanel(form->ScrollContent);
        TAppPanel* panel = PanelOf(code);
        ASSERT_TRUE(panel->CheckProcess->isChecked());
        InstallerList().StartInstall();
        ASSERT_EQ(presenter.Messages.size(), 1);
        EXPECT_EQ(presenter.Messages[0],
                  "Aşağıdaki programlarda işlem tamamlanamadı:\n- " + record->NameApp() + ": " + c.Reason);
        EXPECT_EQ(panel->LabelGuncel->text(), "Kurulum başarısız oldu.");
        EXPECT_EQ(panel->LabelGuncel->toolTip(), c.Reason);
        EXPECT_EQ(panel->ImageIndex(), 1);
        EXPECT_TRUE(panel->CheckProcess->isChecked());
        EXPECT_EQ(InstallerList().FTotalInstall, 0);
        const QStringList logged = LoggedErrors(env).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].contains(record->NameApp() + ": ")) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains("setup " + env.Temp() + "setup/setup.exe: " + c.Logged))
            << logged[0].toStdString();
    }

    // The user who cancelled runs it again: the kept package installs.
    QFile::remove(cancelled);
    record->FvWeb.Create("26.02.06", peer->Url("files/fails.zip"));
    InstallerList().LoadPanel(form->ScrollContent);
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.06");
    EXPECT_EQ(PanelOf(code)->ImageIndex(), 0);
}

// A partial download whose address no longer answers (the control panel moved to another port) goes on
// from the address offered now with a range request, and the error log says so.
TEST_F(PanelInstallTest, PartialDownloadFromAnAddressThatNoLongerAnswersGoesOnFromTheOfferedOne) {
    TUtils::SetErrorLogFile(env.Folder().File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    QByteArray noise(400000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    MakeZip(serverRoot + "/files/big.zip",
            {{"setup.exe", StandInSetup(log, payload, code)}, {"data.bin", noise}});
    // The stand-in holds the rest after a quarter of the file, until the cancel has stopped the download;
    // the bar shows 25% only once every held byte is read.
    const qint64 held = (QFileInfo(serverRoot + "/files/big.zip").size() + 3) / 4;
    TAppPanel* panel = ShowPanel(QStringLiteral("big.zip?hold=%1&trickle=0").arg(held));
    ASSERT_NE(panel, nullptr);
    const QString first = record->FvWeb.FURL;
    QObject::connect(panel->AProgres, &QProgressBar::valueChanged, form.get(), [&](int AValue) {
        if (AValue >= 25 && !InstallerList().Iptal)
            form->ButtonIslem->click();
    });
    InstallerList().StartInstall();
    ASSERT_TRUE(InstallerList().Iptal);
    EXPECT_TRUE(presenter.Messages.isEmpty());
    EXPECT_EQ(QFileInfo(env.Temp() + code + "/big.zip.down").size(), held);

    peer.reset(); // its port refuses connections from now on
    const QString requests = env.Folder().File("requests.log");
    peer = std::make_unique<PeerProcess>(QStringList{"panel", "--root", serverRoot, "--log", requests});
    record->FvWeb.Create("26.02.05", peer->Url("files/big.zip"));
    InstallerList().LoadPanel(form->ScrollContent);
    PanelOf(code)->CheckProcess->setChecked(true);
    InstallerList().StartInstall();

    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.05");
    const QStringList served = Lines(requests);
    ASSERT_EQ(served.size(), 1);
    EXPECT_TRUE(served[0].contains(QStringLiteral("\"range\": \"bytes=%1-\"").arg(held)))
        << served[0].toStdString();
    const QString logged = LoggedErrors(env);
    EXPECT_TRUE(logged.contains(record->NameApp() + ": the partial download " + env.Temp() + code +
                                "/big.zip.down was begun from " + first +
                                "; it goes on from the address offered now, " + record->FvWeb.FURL))
        << logged.toStdString();
}

// The download-only copy onto a full disk: the older copy stays whole, no staging file is left, the
// walk stops with the disk-full words naming the folder, and the log has the system's words. Once there
// is room the next walk copies from the kept package.
TEST_F(PanelInstallTest, DownloadOnlyCopyOntoAFullDiskKeepsTheOlderCopy) {
    SmallDisk disk(256 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    ASSERT_TRUE(disk.Write("big.zip", "an older copy"));
    TUtils::SetErrorLogFile(env.Folder().File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    const QByteArray content(512 * 1024, 'n');
    env.Folder().Write("www/files/big.zip", content);
    env.Folder().Write("www/files/small.zip", "small");
    form->CheckBoxDownload->click();
    const TAppInfoRef next = ShowTwoPanels();
    presenter.OnDialog = PickFolder(disk.Path());

    InstallerList().StartInstall();

    EXPECT_EQ(disk.Read("big.zip"), "an older copy");
    EXPECT_EQ(disk.Names(), QStringList{"big.zip"});
    ASSERT_EQ(presenter.Messages.size(), 1);
    const QString message = presenter.Messages[0];
    EXPECT_TRUE(
        message.contains("- " + record->NameApp() + ": Dosya kopyalanamadı. (Diskte yeterli boş alan yok.)"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(disk.Path() + " klasörünün")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("işleme yeniden başlayınız.")) << message.toStdString();
    EXPECT_FALSE(QString::fromUtf8(env.Folder().Read("requests.log")).contains("small.zip"));
    EXPECT_TRUE(LoggedErrors(env).contains("No space left on device")) << LoggedErrors(env).toStdString();
    EXPECT_TRUE(PanelOf(code)->CheckProcess->isChecked());
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/big.zip"));

    ASSERT_TRUE(disk.Resize(2 << 20));
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_EQ(presenter.Messages, QStringList{"İndirme işlemi tamamlandı.\n\nİndirilen dosyalar:\n- " +
                                              disk.File("big.zip") + "\n- " + disk.File("small.zip")});
    EXPECT_EQ(disk.Read("big.zip"), content);
    EXPECT_EQ(disk.Read("small.zip"), "small");
    EXPECT_EQ(Methods(env.Folder().File("requests.log"), "big.zip"), QStringList({"GET", "GET 304"}));
}

// "İptal Et" while a package unpacks (the window answers meanwhile): the setup does not run, the package
// and the tick stay, the unpack folder goes, and the next walk installs without downloading again.
TEST_F(PanelInstallTest, CancelWhileUnpackingRunsNothingAndKeepsThePackage) {
    MakeManyFilesPackage("many.zip", 300);
    TAppPanel* panel = ShowPanel("many.zip");
    ASSERT_NE(panel, nullptr);
    CancelWhileUnpacking(panel);

    InstallerList().StartInstall();

    EXPECT_TRUE(InstallerList().Iptal);
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_TRUE(panel->CheckProcess->isChecked());
    EXPECT_TRUE(panel->Failure().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/many.zip"));
    EXPECT_FALSE(QFileInfo::exists(env.Temp() + "setup"));
    EXPECT_EQ(panel->height(), 50);

    QObject::disconnect(panel->AProgres, &QProgressBar::valueChanged, form.get(), nullptr);
    InstallerList().StartInstall();
    EXPECT_EQ(panel->LabelInstalled->text(), "s26.02.05");
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
}

TEST(AppPanelTest, TheSetupProgramIsTheFileNamedSetup) {
    const std::pair<QStringList, QString> cases[] = {
        {{"setup.exe", "setup.exe.config"}, "setup.exe"},
        {{"setup.exe.config", "Setup.EXE", "zsetup.exe"}, "Setup.EXE"},
        {{"readme.txt", "SETUP.MSI"}, "SETUP.MSI"},
        {{"mhs9setup.exe", "setup.exe.config", "notes-setup.exe.txt"}, "mhs9setup.exe"},
        {{"b-setup.exe", "a-setup.exe"}, "b-setup.exe"},
        {{"setup.exe.config", "setup.exe.manifest", "setup.exe.bak"}, ""},
        {{}, ""},
    };
    for (const auto& [names, expected] : cases)
        EXPECT_EQ(SetupProgramName(names), expected) << names.join(',').toStdString();
}

// A zip package whose setup failed is kept, but used again only while the server offers the same file:
// once the server's package is mended under the same version, a new start fetches it and its setup
// installs. Setup.exe.config beside setup.exe is never taken for the setup.
TEST_F(PanelInstallTest, AFailedPackageIsFetchedAgainOnceTheServerOffersAnother) {
    const QString requests = env.Folder().File("requests.log");
    peer = std::make_unique<PeerProcess>(
        QStringList{"panel", "--root", serverRoot, "--lifetime", "120", "--log", requests});
    const QString runs = env.Folder().File("failing-runs.txt");
    const QString package = serverRoot + "/files/mhs.zip";
    MakeZip(package,
            {{"setup.exe", QStringLiteral("#!/bin/sh\necho run >> '%1'\nexit 3\n").arg(runs).toUtf8()}});
    ASSERT_NE(ShowPanel("mhs.zip"), nullptr);
    InstallerList().StartInstall();
    ASSERT_EQ(presenter.Messages.size(), 1);
    EXPECT_TRUE(presenter.Messages[0].contains("Kurulum programı 3 hata koduyla sonlandı."));

    // The same file on the server: the kept package runs again, once the server said so (no body).
    InstallerList().StartInstall();
    EXPECT_EQ(Lines(runs).size(), 2);
    EXPECT_EQ(Methods(requests), QStringList({"GET", "GET 304"}));

    // Mended on the server under the same address and version; the program is started anew.
    ASSERT_TRUE(QFile::remove(package));
    MakeZip(package,
            {{"setup.exe.config", "<configuration/>"}, {"setup.exe", StandInSetup(log, payload, code)}});
    form.reset();
    form = MakeForm(env);
    ASSERT_NE(ShowPanel("mhs.zip"), nullptr);
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(Methods(requests), QStringList({"GET", "GET 304", "GET"}));
    EXPECT_EQ(Lines(runs).size(), 2);
    EXPECT_EQ(Lines(log), QStringList({"/RUN=false", "/DIR=C:\\Korventa\\Brivan9"})); // the mended setup
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.05");
}

namespace {

// One way a server answers the check of a kept package: the query on the package's address, the second
// walk's request ("GET 304": settled without a body) and the conditions that request carries.
struct TServerWay {
    const char* Name;
    const char* Query;
    const char* Asked;
    QStringList Conditions; // logged header names ("if_none_match", "if_modified_since")
};
// Named in test lists by its name, not its bytes (which hold addresses that change from build to build).
void PrintTo(const TServerWay& AWay, std::ostream* AOut) {
    *AOut << AWay.Name;
}

const QStringList BothConditions{"if_none_match", "if_modified_since"};

// The logged request's header AName carried a value.
bool Carried(const QString& ALine, const QString& AName) {
    return ALine.contains("\"" + AName + "\": \"");
}

// A failing setup that notes each run in ARuns.
QByteArray FailingSetup(const QString& ARuns) {
    return QStringLiteral("#!/bin/sh\necho run >> '%1'\nexit 3\n").arg(ARuns).toUtf8();
}

// Makes the file newer by whole seconds: a Last-Modified date counts seconds only.
void MakeNewer(const QString& AFile) {
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime));
}

} // namespace

class KeptPackageCheckTest : public PanelInstallTest, public ::testing::WithParamInterface<TServerWay> {};

// A kept package is checked with one GET that asks whether the server's file changed, never with a HEAD:
// a HEAD that closes, answers no HTTP, is never answered or refused does not matter. A failed setup runs
// again only once the server said it still has the package, and a package mended on the server is fetched
// and installs. Without validators the question cannot be asked and the package comes again whole; a server
// that ignores the question sends it whole too.
TEST_P(KeptPackageCheckTest, AFailedPackageRunsAgainOnlyOnceTheServerSaidItIsTheSame) {
    const TServerWay& way = GetParam();
    const QString requests = env.Folder().File("requests.log");
    peer = std::make_unique<PeerProcess>(
        QStringList{"panel", "--root", serverRoot, "--lifetime", "120", "--log", requests});
    const QString runs = env.Folder().File("failing-runs.txt");
    const QString package = serverRoot + "/files/mhs.zip";
    MakeZip(package, {{"setup.exe", FailingSetup(runs)}});
    ASSERT_NE(ShowPanel(QString("mhs.zip") + way.Query), nullptr);
    InstallerList().StartInstall();
    ASSERT_EQ(Lines(runs).size(), 1);

    // The same package on the server.
    InstallerList().StartInstall();
    EXPECT_EQ(Lines(runs).size(), 2);
    EXPECT_EQ(Methods(requests), QStringList({"GET", way.Asked}));
    const QString asked = Lines(requests).value(1);
    for (const QString& condition : BothConditions)
        EXPECT_EQ(Carried(asked, condition), way.Conditions.contains(condition)) << asked.toStdString();

    // Mended on the server under the same address and version.
    ASSERT_TRUE(QFile::remove(package));
    MakeZip(package, {{"setup.exe", StandInSetup(log, payload, code)}});
    MakeNewer(package);
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(Lines(runs).size(), 2);
    EXPECT_EQ(Methods(requests), QStringList({"GET", way.Asked, "GET"}));
    EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.05");
}

INSTANTIATE_TEST_SUITE_P(
    ServerWays, KeptPackageCheckTest,
    ::testing::Values(TServerWay{"HeadCloses", "?head=close", "GET 304", BothConditions},
                      TServerWay{"HeadAnswersNoHttp", "?head=garbage", "GET 304", BothConditions},
                      TServerWay{"HeadNeverAnswered", "?head=stall", "GET 304", BothConditions},
                      TServerWay{"Head405", "?head=405", "GET 304", BothConditions},
                      TServerWay{"Head500", "?head=500", "GET 304", BothConditions},
                      TServerWay{
                          "LastModifiedOnly", "?validators=lastmodified", "GET 304", {"if_modified_since"}},
                      TServerWay{"NoValidators", "?validators=none", "GET", {}},
                      TServerWay{"QuestionIgnored", "?conditions=ignore", "GET", BothConditions}),
    [](const ::testing::TestParamInfo<TServerWay>& AInfo) { return std::string(AInfo.param.Name); });

// A server that cannot be asked at all (down for the walk): a package whose setup failed runs nothing and
// the summary says why; one that has not run yet (the last walk was killed after the download) is used, and
// the error log says so.
TEST_F(PanelInstallTest, AServerThatCannotBeAskedRunsNoFailedPackage) {
    const QString errorLog = env.Folder().File("Error.Log");
    TUtils::SetErrorLogFile(errorLog);
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    const QString runs = env.Folder().File("failing-runs.txt");
    MakeZip(serverRoot + "/files/fails.zip", {{"setup.exe", FailingSetup(runs)}});
    const TAppInfoRef next = ShowPanels("fails.zip", "fresh.zip");
    const QString nextCode = next->_Code();
    PanelOf(nextCode)->CheckProcess->setChecked(false);
    InstallerList().StartInstall();
    ASSERT_EQ(Lines(runs).size(), 1);

    // The next application's package was fetched by a walk killed before its setup ran.
    MakeZip(env.Temp() + nextCode + "/fresh.zip", {{"setup.exe", StandInSetup(log, payload, nextCode)}});
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + nextCode + "/fresh.zip.version",
                       "26.02.05\nvalidator=\"gone\"\nsize=1\netag=\"gone\"\nstate=fresh\n");
    PanelOf(nextCode)->CheckProcess->setChecked(true);
    peer.reset();
    presenter.Messages.clear();
    QFile::remove(errorLog);
    InstallerList().StartInstall();

    EXPECT_EQ(Lines(runs).size(), 1);
    ASSERT_EQ(presenter.Messages.size(), 1);
    EXPECT_EQ(presenter.Messages[0],
              "Aşağıdaki programlarda işlem tamamlanamadı:\n- " + record->NameApp() +
                  ": Kur dosyası sunucudan doğrulanamadı. (" + TransferFaultText(TTransferFault::Refused) +
                  ") Kurulumu daha önce başarısız olan kur dosyası, sunucu aynı dosyayı sunduğunu "
                  "doğrulamadan yeniden çalıştırılmadı.");
    EXPECT_EQ(PanelOf(code)->LabelGuncel->text(), "Kur dosyası sunucudan doğrulanamadı.");
    EXPECT_TRUE(PanelOf(code)->CheckProcess->isChecked());
    EXPECT_EQ(PanelOf(nextCode)->LabelInstalled->text(), "s26.02.05");
    const QString logged = LoggedErrors(env);
    EXPECT_TRUE(logged.contains("fails.zip is still its file (")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("its setup failed last time, so it is not run again"))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("nothing has run from it yet, so it is used")) << logged.toStdString();
}

namespace {

// A GET that gives no usable answer: the query that makes the peer answer so, the fault it is, and
// whether it leaves the server unasked (else it is a failed download).
struct TUselessAnswer {
    const char* Name;
    const char* Query;
    TTransferFault Fault;
    bool Unasked;
};
void PrintTo(const TUselessAnswer& AWay, std::ostream* AOut) {
    *AOut << AWay.Name;
}

} // namespace

class UselessAnswerTest : public PanelInstallTest, public ::testing::WithParamInterface<TUselessAnswer> {};

// A server whose GET gives no usable answer cannot be asked either: its connection closes, it answers no
// HTTP, a server error, or nothing at all; one that answers it has no such file or refuses it is a failed
// download. Either way a package whose setup failed runs nothing, the package stays, and the summary says
// why.
TEST_P(UselessAnswerTest, AFailedPackageRunsNothing) {
    const TUselessAnswer& answer = GetParam();
    THttpSettings http;
    http.LowSpeedTimeSec = 1; // the answer that never comes
    TUtils::SetHttpSettings(http);
    const auto restore = qScopeGuard([] { TUtils::SetHttpSettings({}); });
    const QString runs = env.Folder().File("failing-runs.txt");
    MakeZip(serverRoot + "/files/mhs.zip", {{"setup.exe", FailingSetup(runs)}});
    ASSERT_NE(ShowPanel("mhs.zip"), nullptr);
    InstallerList().StartInstall();
    ASSERT_EQ(Lines(runs).size(), 1);

    ASSERT_NE(ShowPanel(QString("mhs.zip") + answer.Query), nullptr);
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_EQ(Lines(runs).size(), 1);
    ASSERT_EQ(presenter.Messages.size(), 1);
    const QString summary =
        answer.Unasked ? "Kur dosyası sunucudan doğrulanamadı. (" + TransferFaultText(answer.Fault) +
                             ") Kurulumu daha önce başarısız olan kur dosyası, sunucu aynı dosyayı sunduğunu "
                             "doğrulamadan yeniden çalıştırılmadı."
                       : "İndirme başarısız oldu. (" + TransferFaultText(answer.Fault) + ")";
    EXPECT_EQ(presenter.Messages[0],
              "Aşağıdaki programlarda işlem tamamlanamadı:\n- " + record->NameApp() + ": " + summary);
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/mhs.zip")); // kept for a server that answers
}

INSTANTIATE_TEST_SUITE_P(
    ServerWays, UselessAnswerTest,
    ::testing::Values(TUselessAnswer{"Closed", "?answer=close", TTransferFault::Interrupted, true},
                      TUselessAnswer{"NotHttp", "?answer=garbage", TTransferFault::Other, true},
                      TUselessAnswer{"ServerError", "?status=500", TTransferFault::ServerError, true},
                      TUselessAnswer{"NoAnswer", "?stall=30", TTransferFault::TimedOut, true},
                      TUselessAnswer{"NotFound", "?status=404", TTransferFault::NotFound, false},
                      TUselessAnswer{"Refused405", "?status=405", TTransferFault::Rejected, false}),
    [](const ::testing::TestParamInfo<TUselessAnswer>& AInfo) { return std::string(AInfo.param.Name); });

// A copied package (download-only) is copied again while its server cannot be asked: nothing of it failed.
TEST_F(PanelInstallTest, ACopiedPackageIsCopiedAgainWhileItsServerIsDown) {
    TUtils::SetErrorLogFile(env.Folder().File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    env.Folder().Write("www/files/pkg.zip", "package");
    form->CheckBoxDownload->click();
    ASSERT_NE(ShowPanel("pkg.zip"), nullptr);
    TempFolder target;
    presenter.OnDialog = PickFolder(target.Path());
    InstallerList().StartInstall();
    ASSERT_EQ(target.Read("pkg.zip"), "package");
    ASSERT_TRUE(QFile::remove(target.File("pkg.zip")));

    peer.reset();
    PanelOf(code)->CheckProcess->setChecked(true);
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_EQ(target.Read("pkg.zip"), "package");
    EXPECT_EQ(presenter.Messages,
              QStringList{"İndirme işlemi tamamlandı.\n\nİndirilen dosyalar:\n- " + target.File("pkg.zip")});
    EXPECT_TRUE(LoggedErrors(env).contains("its setup worked (or it was copied) before, so it is used"))
        << LoggedErrors(env).toStdString();
}

// A package fetched but never run (the walk was cancelled while it unpacked) is checked too: replaced on
// the server under the same address and version, the new one is fetched and its setup runs.
TEST_F(PanelInstallTest, AFreshPackageReplacedOnTheServerIsFetchedBeforeItRuns) {
    TUtils::SetErrorLogFile(env.Folder().File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    const QString requests = env.Folder().File("requests.log");
    peer = std::make_unique<PeerProcess>(
        QStringList{"panel", "--root", serverRoot, "--lifetime", "120", "--log", requests});
    const QString runs = env.Folder().File("old-runs.txt");
    QList<std::pair<QString, QByteArray>> files{{"setup.exe", FailingSetup(runs)}};
    for (int i = 0; i < 300; ++i)
        files.append({QStringLiteral("data/f%1.txt").arg(i), QByteArray::number(i)});
    MakeZip(serverRoot + "/files/many.zip", files);
    TAppPanel* panel = ShowPanel("many.zip");
    ASSERT_NE(panel, nullptr);
    CancelWhileUnpacking(panel);
    InstallerList().StartInstall();
    ASSERT_TRUE(InstallerList().Iptal);
    ASSERT_TRUE(QFileInfo::exists(env.Temp() + code + "/many.zip"));
    QObject::disconnect(panel->AProgres, &QProgressBar::valueChanged, form.get(), nullptr);

    ASSERT_TRUE(QFile::remove(serverRoot + "/files/many.zip"));
    MakeZip(serverRoot + "/files/many.zip", {{"setup.exe", StandInSetup(log, payload, code)}});
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(runs));
    EXPECT_EQ(panel->LabelInstalled->text(), "s26.02.05");
    EXPECT_EQ(Methods(requests), QStringList({"GET", "GET"}));
    EXPECT_TRUE(Carried(Lines(requests).value(1), "if_none_match"));
    EXPECT_TRUE(LoggedErrors(env).contains("the server has a new package at " + peer->Url("files/many.zip") +
                                           "; fetching it"))
        << LoggedErrors(env).toStdString();
}

// A walk's summary and its stop rule cover only what it did: an application unticked after its setup
// failed is neither walked nor named again.
// How msiexec ends, and whether the walk counts that as installed.
struct TMsiExit {
    const char* Name;
    int Code;
    bool Installed;
};
void PrintTo(const TMsiExit& AExit, std::ostream* AOut) {
    *AOut << AExit.Name;
}

class InstallerPackageTest : public PanelInstallTest, public ::testing::WithParamInterface<TMsiExit> {};

INSTANTIATE_TEST_SUITE_P(Exits, InstallerPackageTest,
                         ::testing::Values(TMsiExit{"Worked", 0, true}, TMsiExit{"RestartNeeded", 3010, true},
                                           TMsiExit{"Failed", 1603, false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A package whose setup is setup.msi: wine (first on PATH) runs msiexec on it with the quick switches and
// the folder in msiexec's words; the walk waits for it to end and reads its exit code as any setup's
// (wine passes on the low byte: 3010 as 194, 1603 as 67).
TEST_P(InstallerPackageTest, WinesMsiexecInstallsItAndIsWaitedFor) {
    const TMsiExit way = GetParam();
    const QString mayEnd = env.Folder().File("msiexec-may-end");
    const QByteArray failsHere = way.Installed ? QByteArray() : "exit " + QByteArray::number(way.Code) + "\n";
    const QString wine = env.Folder().Write(
        "bin/wine", StandInSetup(log, payload, code, "TARGETDIR=", WaitForFile(mayEnd) + failsHere) +
                        "exit " + QByteArray::number(way.Code) + "\n");
    QFile::setPermissions(wine, QFile::permissions(wine) | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFileInfo(wine).path().toUtf8() + ":" + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    MakeZip(serverRoot + "/files/msi.zip",
            {{"readme.txt", "x"}, {"setup.msi", "a Windows Installer package"}});
    TAppPanel* panel = ShowPanel("msi.zip");
    ASSERT_NE(panel, nullptr);
    QString installedWhileRunning;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (installedWhileRunning.isEmpty() && !Lines(log).isEmpty()) {
            installedWhileRunning = PanelOf(code)->LabelInstalled->text();
            env.Folder().Write("msiexec-may-end", "");
        }
    });
    watch.start(5);

    InstallerList().StartInstall();

    EXPECT_EQ(Lines(log),
              QStringList({"msiexec", "/i", R"(C:\Korventa\Brivan9\Installer\Temp\setup\setup.msi)",
                           "RUN=false", "/qb!", "REBOOT=ReallySuppress", R"(TARGETDIR=C:\Korventa\Brivan9)",
                           R"(INSTALLDIR=C:\Korventa\Brivan9)"}));
    EXPECT_EQ(installedWhileRunning, "Yüklü Değil");
    EXPECT_EQ(InstallerList().FTotalInstall, way.Installed ? 1 : 0);
    EXPECT_EQ(panel->CheckProcess->isChecked(), !way.Installed); // a failure is still to do
    if (way.Installed) {
        EXPECT_EQ(panel->LabelInstalled->text(), "s26.02.05");
        EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    } else {
        EXPECT_EQ(panel->LabelInstalled->text(), "Yüklü Değil");
        ASSERT_EQ(presenter.Messages.size(), 1);
        EXPECT_TRUE(presenter.Messages[0].contains(record->NameApp() +
                                                   ": Kurulum programı 67 hata koduyla sonlandı."))
            << presenter.Messages[0].toStdString();
    }
}

TEST_F(PanelInstallTest, AnUntickedPanelsOldFailureIsNotReportedAgain) {
    MakeZip(serverRoot + "/files/fails.zip", {{"setup.exe", "#!/bin/sh\nexit 3\n"}});
    MakeZip(serverRoot + "/files/good.zip", {{"setup.exe", StandInSetup(log, payload, PlainAppCode(1))}});
    const TAppInfoRef next = ShowPanels("fails.zip", "good.zip");
    PanelOf(next->_Code())->CheckProcess->setChecked(false);
    InstallerList().StartInstall();
    ASSERT_EQ(presenter.Messages.size(), 1);
    ASSERT_FALSE(PanelOf(code)->Failure().isEmpty());

    presenter.Messages.clear();
    PanelOf(code)->CheckProcess->setChecked(false);
    PanelOf(next->_Code())->CheckProcess->setChecked(true);
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(PanelOf(next->_Code())->LabelInstalled->text(), "s26.02.05");
    EXPECT_EQ(PanelOf(code)->LabelGuncel->text(), "Kurulum başarısız oldu."); // the panel still tells it
}

// Download-only with two applications whose packages share a file name: each copy has a name of its own,
// the summary lists them, and a later walk of one of them replaces its own copy, never the other's.
TEST_F(PanelInstallTest, DownloadOnlyCopiesOfOneFileNameEachKeepTheirOwn) {
    env.Folder().Write("www/files/first/setup.zip", "first");
    env.Folder().Write("www/files/next/setup.zip", "next");
    form->CheckBoxDownload->click();
    const TAppInfoRef next = ShowPanels("first/setup.zip", "next/setup.zip");
    TempFolder target;
    presenter.OnDialog = PickFolder(target.Path());

    InstallerList().StartInstall();

    const QString first = "setup (" + code + ").zip";
    const QString second = "setup (" + next->_Code() + ").zip";
    EXPECT_EQ(QDir(target.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({first, second}));
    EXPECT_EQ(target.Read(first), "first");
    EXPECT_EQ(target.Read(second), "next");
    EXPECT_EQ(presenter.Messages, QStringList{"İndirme işlemi tamamlandı.\n\nİndirilen dosyalar:\n- " +
                                              target.File(first) + "\n- " + target.File(second)});

    env.Folder().Write("www/files/next/setup.zip", "next, mended");
    PanelOf(next->_Code())->CheckProcess->setChecked(true);
    InstallerList().StartInstall();
    EXPECT_EQ(target.Read(first), "first");
    EXPECT_EQ(target.Read(second), "next, mended");
    EXPECT_EQ(QDir(target.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// "İptal Et" during the download-only copy (which runs off the GUI thread, its progress on the panel):
// nothing is left in the chosen folder, the package and the tick stay, and the next walk copies.
TEST_F(PanelInstallTest, CancelledDownloadOnlyCopyLeavesNothingInTheFolder) {
    env.Folder().Write("www/files/big.zip", QByteArray(6 << 20, 'c'));
    form->CheckBoxDownload->click();
    TAppPanel* panel = ShowPanel("big.zip");
    ASSERT_NE(panel, nullptr);
    TempFolder target;
    target.Write("keep.txt", "the user's");
    presenter.OnDialog = PickFolder(target.Path());
    // The copy waits for each step of its progress to reach the window: the cancel comes first.
    QStringList barTexts;
    QObject::connect(panel->AProgres, &QProgressBar::valueChanged, form.get(), [&](int AValue) {
        if (AValue > 0 && panel->LabelDownload->text() == "Kopyalanıyor..." && !InstallerList().Iptal) {
            barTexts << panel->AProgres->text();
            form->ButtonIslem->click();
        }
    });

    InstallerList().StartInstall();

    EXPECT_TRUE(InstallerList().Iptal);
    ASSERT_EQ(barTexts.size(), 1);
    EXPECT_TRUE(barTexts[0].startsWith("Kopyalanıyor...")) << barTexts[0].toStdString();
    EXPECT_EQ(QDir(target.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"keep.txt"});
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_TRUE(panel->CheckProcess->isChecked());
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/big.zip"));

    QObject::disconnect(panel->AProgres, &QProgressBar::valueChanged, form.get(), nullptr);
    InstallerList().StartInstall();
    EXPECT_EQ(QFileInfo(target.File("big.zip")).size(), 6 << 20);
    EXPECT_EQ(presenter.Messages.size(), 1);
}

// A program killed during the copy leaves no part of it in the user's folder.
TEST(PackageCopyTest, AKilledCopyLeavesNothing) {
    const QByteArray folder = qgetenv("QZ_CHILD_COPY_FOLDER");
    if (!folder.isEmpty()) { // the child: copies until it is killed
        CopyFileWhole(QString::fromUtf8(folder) + "/source.bin", QString::fromUtf8(folder) + "/out/copy.bin",
                      [](qint64, qint64) {
                          std::printf("copying\n");
                          std::fflush(stdout);
                          QThread::sleep(600);
                          return true;
                      });
        return;
    }
    TempFolder root;
    root.Write("source.bin", QByteArray(3 << 20, 's'));
    root.Write("out/older.bin", "the user's");
    TSelfChild child("PackageCopyTest.AKilledCopyLeavesNothing", {"QZ_CHILD_COPY_FOLDER=" + root.Path()},
                     root.File("child.txt"));
    ASSERT_TRUE(child.WaitFor("copying")) << child.Output().toStdString();
    child.Process().Kill();
    child.Process().Wait(30000);
    EXPECT_EQ(QDir(root.File("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"older.bin"});
}

// A write error while unpacking that is not a full disk (here another program removes the unpack folder,
// as a second installer on the folder would): told as what it is, with the folder and the system's
// reason; the package is good and stays, and the next walk installs from it without downloading again.
TEST_F(PanelInstallTest, AWriteErrorWhileUnpackingKeepsThePackage) {
    const QString requests = env.Folder().File("requests.log");
    peer = std::make_unique<PeerProcess>(
        QStringList{"panel", "--root", serverRoot, "--lifetime", "120", "--log", requests});
    MakeManyFilesPackage("many.zip", 300);
    TAppPanel* panel = ShowPanel("many.zip");
    ASSERT_NE(panel, nullptr);
    bool removed = false;
    QObject::connect(panel->AProgres, &QProgressBar::valueChanged, form.get(), [&](int AValue) {
        if (AValue > 0 && panel->LabelDownload->text() == "Kuruluyor..." && !removed)
            removed = QDir(env.Temp() + "setup").removeRecursively();
    });

    InstallerList().StartInstall();

    ASSERT_TRUE(removed);
    ASSERT_EQ(presenter.Messages.size(), 1);
    const QString message = presenter.Messages[0];
    EXPECT_TRUE(message.contains(": Kurulum klasörüne yazılamadı: " + QDir::cleanPath(env.Temp() + "setup") +
                                 " (No such file or directory) Kur dosyası saklandı: " + env.Temp() + code +
                                 "/many.zip."))
        << message.toStdString();
    EXPECT_FALSE(message.contains("bozulmuş")) << message.toStdString();
    EXPECT_EQ(panel->LabelGuncel->text(), "Kur dosyası açılamadı.");
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + code + "/many.zip"));
    EXPECT_FALSE(QFileInfo::exists(log));

    QObject::disconnect(panel->AProgres, &QProgressBar::valueChanged, form.get(), nullptr);
    presenter.Messages.clear();
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(panel->LabelInstalled->text(), "s26.02.05");
    EXPECT_EQ(Methods(requests), QStringList({"GET", "GET 304"}));
}

// "Sadece Dosyaları İndir" cannot change during a walk, by the box or by a call: the next application is
// still installed, not unticked and skipped.
TEST_F(PanelInstallTest, TheModeStaysAsTheWalkBeganIt) {
    const QString nextLog = env.Folder().File("next-args.txt");
    MakeManyFilesPackage("first.zip", 200);
    MakeZip(serverRoot + "/files/next.zip", {{"setup.exe", StandInSetup(nextLog, payload, PlainAppCode(1))}});
    ShowPanels("first.zip", "next.zip");
    bool tried = false;
    QObject::connect(PanelOf(code)->AProgres, &QProgressBar::valueChanged, form.get(), [&](int AValue) {
        if (AValue > 0 && PanelOf(code)->LabelDownload->text() == "Kuruluyor..." && !tried) {
            tried = true;
            EXPECT_FALSE(form->CheckBoxDownload->isEnabled());
            form->CheckBoxDownload->click();
            EXPECT_FALSE(InstallerList().SetIndirmeModu(true));
        }
    });

    InstallerList().StartInstall();

    ASSERT_TRUE(tried);
    EXPECT_FALSE(form->CheckBoxDownload->isChecked());
    EXPECT_FALSE(InstallerList().IndirmeModu());
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join('|').toStdString();
    EXPECT_EQ(Lines(nextLog).size(), 4);
    EXPECT_TRUE(form->CheckBoxDownload->isEnabled());
}

// What a killed run left in Temp for the next one goes when the program starts: folders it was still
// removing, and the package of a self-update it had started; kept packages of other applications stay.
TEST_F(PanelInstallTest, AStartRemovesWhatAKilledRunWasRemoving) {
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/.~removing.1.3/data/f.txt", "x");
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/QVX/qvx9setup.exe", "setup");
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/QVX/qvx9setup.exe.version",
                       "26.02.09\nstate=started\n");
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + code + "/pkg.zip", "kept");
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + code + "/pkg.zip.version",
                       "26.02.05\nstate=used\n");
    form.reset();
    form = MakeForm(env);
    QElapsedTimer waited; // the removal runs on a worker
    waited.start();
    while (QFileInfo::exists(env.Temp() + ".~removing.1.3") && waited.elapsed() < 60000)
        QThread::msleep(10);
    EXPECT_FALSE(QFileInfo::exists(env.Temp() + ".~removing.1.3"));
    EXPECT_FALSE(QFileInfo::exists(env.Temp() + "QVX/qvx9setup.exe"));
    EXPECT_EQ(env.Folder().Read("prefix/drive_c/Korventa/Brivan9/Installer/Temp/" + code + "/pkg.zip"),
              "kept");
}
