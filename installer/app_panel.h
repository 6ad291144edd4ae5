#pragma once

#include "foundation/core/versiyon_rec.h"
#include "foundation/net/transfer_fault.h"
#include "installer/app_info.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QProgressBar;
class TDownloadThread;
class TKeptPackage;
struct TUnpackResult;

// A label that opens its URL with the shell when clicked.
class TWebLabel : public QLabel {
public:
    using QLabel::QLabel;
    QString URL;

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
};

// What the action decision looks at.
struct TActionInput {
    bool DownloadMode = false;
    bool Client = false;
    bool IsInstaller = false;    // "QVX", the running program itself
    bool IsControlPanel = false; // "PNX"
    uint32_t InstalledMajor = 0;
    uint32_t Installed = 0; // FVersiyonInt of the installed version
    uint32_t Offered = 0;   // control-panel version on a client, else the web version
    uint32_t Selected = 0;  // the version the download would fetch
    bool SelectedHasUrl = false;
    bool ComboShown = false;
};

// The state of the action check box and its companions; captions untranslated.
struct TActionDecision {
    bool Visible = false;
    bool Checked = false;
    bool Enabled = true;
    QString Caption;
    int ImageIndex = -1;
    bool ImageVisible = false;
    bool GuncelVisible = false;
    QString GuncelText; // status text replacing the release-notes link; empty keeps the link
    bool GuncelNoUrl = false;
    int Verdict = 0; // 1 offered below installed, 2 installed below offered
};

TActionDecision DecideAction(const TActionInput& AInput);

// The switches of the setup program ASetup in the form its kind takes (a Windows Installer package's for
// msiexec, else the suite's setup programs'): quick mode, Firebird task and target folder (a Windows path).
QString SetupCommandLine(const QString& ASetup, bool AFast, bool AFirebird, const QString& ATargetFolder);
// The quick-mode switches alone, in the same form (empty without quick mode for the suite's setups): all
// the installer's own new setup starts with.
QString SetupQuickSwitches(const QString& ASetup, bool AFast);

// The setup program among the file names at a package's top: the one named setup.exe or setup.msi
// (whatever the case); only without one, the last by name of the programs and installer packages whose name
// holds "setup.exe" ("mhs9setup.exe", never "setup.exe.config"); empty without either.
QString SetupProgramName(const QStringList& ANames);

// One row of the main window's list: an application with its versions and the action it needs.
class TAppPanel : public QFrame {
public:
    TAppPanel(QWidget* AOwner, const TAppInfoRef& AApp);
    ~TAppPanel() override;

    // Creates the panel at the end of the owner's list and ties it to the record.
    static TAppPanel* New(QWidget* AOwner, const TAppInfoRef& AApp);

    QLabel* LabelProgramAdi = nullptr;
    QLabel* LabelInstalled = nullptr;
    QLabel* LabelLatest = nullptr;
    TWebLabel* LabelBilgi = nullptr;
    TWebLabel* LabelGuncel = nullptr;
    QComboBox* EditGuncel = nullptr;
    QLabel* LabelHiz = nullptr;
    TWebLabel* LabelDownload = nullptr;
    QCheckBox* CheckProcess = nullptr;
    QLabel* WarningImage = nullptr;
    QProgressBar* AProgres = nullptr;
    QString LanguageTrailer;

    const TAppInfoRef& App() const { return FApp; }
    bool IndirmeModu() const { return FIndirmeModu; }
    // Decides the action for the mode; a panel hidden by the search keeps its state.
    void SetIndirmeModu(bool AValue);
    int ImageIndex() const { return FImageIndex; }

    TVersiyonRec SelectVersiyon() const;
    QString URL() const;
    // The application's folder in the program's Temp folder + the URL's file name; raises for a URL
    // without a usable name.
    QString DownloadFile() const;
    // Carries out the ticked action; true when it ran to its end (the package copied, the setup run or,
    // for the installer itself, started). A cancelled or failed action is still to do. An unticked panel
    // does nothing and keeps what its last Download left.
    bool Download();
    // Why the last Download did not complete (a failed download or unpacking, a setup program missing or
    // not started), empty when it did.
    const QString& Failure() const { return FFailure; }
    // The last Download ran out of disk space (downloading or unpacking): the next applications would
    // only fill it again.
    bool DiskFull() const { return FDiskFull; }

    // The folder the setup installs into, as a Windows path.
    QString TargetFolder() const;

private:
    void InitPanel();
    void ShowInstalled();
    void SetImageIndex(int AIndex);
    void SetWorking(bool AOn);
    // The status text and the check box's place as the last decision left them.
    void ShowDecision();
    void PlaceCheckBox();
    // The package for the version: a kept one is used while the server says it still offers it (one
    // conditional request), else the server's file is downloaded (resuming a partial one).
    bool Fetch(TKeptPackage& APackage, const TVersiyonRec& AVersion);
    // What the server said of the kept package, in the error log.
    void LogServerAnswer(const TKeptPackage& APackage, const TDownloadThread& AThread) const;
    // The server could not be asked about the kept package: one that has not run yet, or whose setup worked,
    // is used; one whose setup failed runs nothing, and the walk's summary says so.
    bool UnaskedPackageUsable(const TKeptPackage& APackage, TTransferFault AFault, const QString& ADetail);
    // An error-log line of this application.
    void Log(const QString& AText) const;
    // Shows a failed download; ADetail (the transport's text) goes to the error log only. APartial is
    // the partial file kept for resuming.
    void ReportFailure(TTransferFault AFault, const QString& ADetail, const QString& APartial);
    // A failed step told by its fault; AKept, when not empty, says what stays for the next walk.
    void ReportFault(const QString& AStatus, TTransferFault AFault, const QString& ADetail,
                     const QString& AKept);
    // The disk ran full while the package was unpacked into AFolder: the package is kept.
    void ReportUnpackDiskFull(const QString& APackage, const QString& AFolder, const QString& ADetail);
    // The unpack folder could not be written (not for want of room): the package stays.
    void ReportUnpackWriteFailure(const QString& APackage, const QString& AFolder,
                                  const TUnpackResult& AResult);
    // The download-only copy to ATarget failed; an older copy there stays.
    void ReportCopyFailure(const QString& APackage, const QString& ATarget, TTransferFault AFault,
                           const QString& ADetail);
    // The setup ran but did not install: AReason for the user, ADetail for the error log.
    void ReportSetupFailure(const QString& ASetup, const QString& AReason, const QString& ADetail);
    // A package that cannot be used (damaged, no setup program in it) is dropped with its side files.
    void ReportBrokenPackage(const QString& APackage, const QString& AStatus, const QString& AReason,
                             const QString& ADetail);
    // The setup program could not be started; the message names it and why.
    void ReportStartFailure(const QString& AMessage);
    // The red status line under the check box with the reason as its tip, the log line of ADetail, and
    // ASummary as the failure the walk's closing message names.
    void ShowFailure(const QString& AStatus, const QString& AReason, const QString& ADetail,
                     const QString& ASummary);
    // The package's setup program in the unpack folder (SetupProgramName); empty without one.
    QString SetupToRun(const QString& AFolder) const;
    // Unpacks the package into the emptied folder off the GUI thread; the setup to run, or empty when
    // the unpack failed (reported) or was cancelled.
    QString Unpack(const QString& APackage, const QString& AFolder);
    // The download-only copy into the walk's folder, off the GUI thread; a cancel leaves nothing there.
    bool CopyToDownloadFolder(TKeptPackage& APackage);
    // Runs the setup and waits for it; false when it could not be started, failed or did not install the
    // selected version (each reported).
    bool RunSetup(const QString& AFile);
    // The setup's exit code and the version found after it say that it installed the selected version;
    // otherwise the failure is reported.
    bool SetupInstalled(const QString& AFile, int AExitCode);
    bool SelfUpdate(const QString& AFile);

    TAppInfoRef FApp;
    std::vector<TVersiyonRec> FVersions; // EditGuncel's items
    bool FIndirmeModu = false;
    int FImageIndex = -1;
    TActionDecision FDecision;
    QString FFailure;
    bool FDiskFull = false;
};
