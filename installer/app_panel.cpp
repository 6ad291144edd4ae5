/*
 * Each suite application gets one row in the installer's list, with its name, installed version,
 * the offered version (a label, or a drop-down when there are several) and a check box for the
 * action, and this row carries the work behind that action. DecideAction is a pure function from
 * version numbers and modes to what the check box and status show; SetIndirmeModu gathers those
 * inputs from the record and applies the result. Download runs one walk: Fetch brings the package
 * into a kept file, asking the server whether a kept one is still current. It then either copies
 * the package (download mode) or unpacks a zip and runs its setup, and records the package state
 * at each step. Every failure goes through ShowFailure, which logs the detail and turns the status
 * text red until the next decision. The list's Iptal flag is checked between steps and inside
 * progress callbacks, and a file-wide weak pointer lets a new fetch stop a download still running.
 */
#include "installer/app_panel.h"

#include "foundation/core/utils_log.h"
#include "foundation/core/utils_text.h"
#include "foundation/core/utils_version.h"
#include "foundation/net/download_thread.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "installer/installer_context.h"
#include "installer/installer_list.h"
#include "installer/kept_package.h"
#include "installer/package_folders.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/safe_call.h"
#include "platform/secret_redaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Height of a panel at rest; the progress widgets sit at this y, so they show only while
// SetWorking grows the panel by WorkExtra (50 + 30 = 80).
constexpr int PanelHeight = 50;
constexpr int WorkExtra = 30;
constexpr int StatusTop = 23; // the status text below the check box

// Compared with _Code() to single out the installer's own record and the control-panel record,
// which DecideAction and Download treat apart.
const QString InstallerCode = QStringLiteral("QVX");
const QString ControlPanelCode = QStringLiteral("PNX");

// The download that runs now; never names a thread that has ended.
std::weak_ptr<TDownloadThread>& CurrentDownload() {
    // A function-local static, made on first use; being weak it never keeps a thread object alive,
    // and lock() yields null once the thread is gone.
    static std::weak_ptr<TDownloadThread> current;
    return current;
}

// The main window's quick-install switch; off without a main window.
bool HizliKurulum() {
    IInstallerWindow* mainWindow = Installer().MainWindow();
    return mainWindow && mainWindow->HizliKurulum();
}

// A point size of zero or less keeps the font's default size.
QFont PanelFont(int APointSize, bool ABold = false) {
    QFont font(QStringLiteral("Tahoma"));
    if (APointSize > 0)
        font.setPointSize(APointSize);
    font.setBold(ABold);
    return font;
}

// A drop-down that leaves the mouse wheel to the list it sits in.
class TNoWheelCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Ignoring the event lets it reach the parent, so scrolling the list over a panel never
    // changes the selected version, which would rerun the decision through currentIndexChanged.
    void wheelEvent(QWheelEvent* AEvent) override { AEvent->ignore(); }
};

// A version the service did not offer has no number to show.
QString OfferedText(const TVersiyonRec& AVersion) {
    // FVersiyonInt 0 is the mark of an unknown version throughout this file.
    return AVersion.FVersiyonInt == 0 ? Tr(QStringLiteral("Bilinmiyor...")) : AVersion.ToText();
}

// What a walk leaves behind for removal: the unpack folder of a zip package, or a plain setup package.
struct TLeftover {
    // None is the default: a walk that fails before knowing its package leaves nothing to remove.
    enum TKind { None, Folder, Package };
    TKind Kind = None;
    QString Path;

    void Remove() const {
        if (Kind == Folder) {
            DiscardTempFolder(Path);
        } else if (Kind == Package) {
            // QDir::rmdir fails on a folder that is not empty, so the per-application folder from
            // DownloadFile goes only when it holds nothing else.
            TKeptPackage(Path).Remove();
            QDir().rmdir(QFileInfo(Path).path()); // the application's folder, when nothing else is kept there
        }
    }
};

// Exit codes of a setup that installed and wants the machine restarted. A Windows setup's code reaches us
// through wine cut to its low byte (3010 as 194, 1641 as 105).
bool SetupSucceeded(int AExitCode) {
    // Success means an exit code of 0, 3010, 1641, 194 or 105; any other code, -1 included, is a
    // failure.
    for (int restart : {3010, 1641})
        if (AExitCode == restart || AExitCode == (restart & 0xFF))
            return true;
    return AExitCode == 0;
}

// The server could not be asked: no answer, a broken one (closed, not HTTP, a server error), too many
// redirects. It may well still have the kept package.
bool ServerCannotBeAsked(TTransferFault AFault) {
    // Every other fault, DiskFull among them, returns false: either the server did answer or the
    // fault is local, and Fetch then reports it instead of using the kept package unasked.
    switch (AFault) {
    case TTransferFault::HostNotFound:
    case TTransferFault::Refused:
    case TTransferFault::TimedOut:
    case TTransferFault::Tls:
    case TTransferFault::Interrupted:
    case TTransferFault::ServerError:
    case TTransferFault::Other:
        return true;
    default:
        return false;
    }
}

bool IsNamedSetup(const QString& AName) {
    // A name counts when "setup.exe" occurs anywhere in it and it ends in .exe or .msi:
    // "appsetup.exe" does, a bare "setup.msi" does not (SetupProgramName matches that exactly).
    return AName.contains(QStringLiteral("setup.exe"), Qt::CaseInsensitive) &&
           (AName.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ||
            AName.endsWith(QStringLiteral(".msi"), Qt::CaseInsensitive));
}

// What an unpacked package without a setup program holds, for the error log.
QString PackageContents(const QString& AFolder) {
    // At most ten names are listed; with 14 entries the text is the first ten then " (14 in all)".
    constexpr int Shown = 10;
    // Sorted by name, hidden entries included, "." and ".." left out.
    const QStringList names =
        QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QString text = names.mid(0, Shown).join(QStringLiteral(", "));
    if (names.size() > Shown)
        text += QStringLiteral(" (%1 in all)").arg(names.size());
    return QStringLiteral("the package holds no setup program (no setup.exe, setup.msi or program named "
                          "*setup.exe at its top); it holds: %1")
        .arg(names.isEmpty() ? QStringLiteral("nothing") : text);
}

} // namespace

// ---- TWebLabel

void TWebLabel::mousePressEvent(QMouseEvent* AEvent) {
    // The base handler runs first so the label keeps its normal press handling; an empty URL, as
    // ShowFailure and GuncelNoUrl leave it, makes the click do nothing.
    QLabel::mousePressEvent(AEvent);
    SafeCall([&] {
        if (!URL.isEmpty())
            Installer().OpenLink(QUrl::fromUserInput(URL));
    });
}

// ---- the action decision

TActionDecision DecideAction(const TActionInput& AInput) {
    // The decision starts from its defaults; each branch below sets only the fields that differ.
    TActionDecision d;
    // Major 0 means the application is not installed, whatever the full number says.
    const bool installed = AInput.InstalledMajor != 0;
    d.ImageVisible = installed;
    d.GuncelVisible = installed;
    // Nothing to fetch: no action, whatever the mode.
    if (AInput.Selected == 0 || !AInput.SelectedHasUrl) {
        // Index -1 makes SetImageIndex clear the picture; 0 keeps the tick for an installed
        // application, though it is hidden here.
        d.ImageIndex = installed ? 0 : -1;
        d.ImageVisible = false;
        return d;
    }
    // In download mode an offered package is always offered for download, installed or not, with
    // no picture or status text.
    if (AInput.DownloadMode) {
        d.Visible = true;
        d.Caption = QStringLiteral("İndir");
        d.ImageVisible = false;
        d.GuncelVisible = false;
        return d;
    }
    QString verdictText;
    if (installed) {
        // 1 when the offered version is older than the installed one, 2 when it is newer, 0 when
        // equal; e.g. installed 5 and offered 7 give 2.
        d.Verdict = AInput.Offered < AInput.Installed ? 1 : AInput.Installed < AInput.Offered ? 2 : 0;
        // The installer never reports a mismatch: a running installer newer than the offered one
        // counts as current.
        if (AInput.IsInstaller && d.Verdict == 1)
            d.Verdict = 0;
        verdictText = d.Verdict == 1   ? QStringLiteral("Sürüm Uyuşmazlığı.")
                      : d.Verdict == 2 ? QStringLiteral("Güncelle")
                                       : QStringLiteral("Program sürümünüz güncel.");
        if (d.Verdict != 0) {
            d.Visible = d.Checked = true;
            d.ImageIndex = 1;
            d.Caption = verdictText;
            // The box is ticked; the user may untick it only for a plain update of an application
            // other than the installer.
            d.Enabled = !(d.Verdict == 1 || (d.Verdict == 2 && AInput.IsInstaller));
        } else {
            d.ImageIndex = 0;
            // Without a caption the check box keeps its previous text, since SetIndirmeModu sets
            // only non-empty captions.
            if (AInput.ComboShown)
                d.Caption = QStringLiteral("Versiyon Değiştir");
        }
    } else {
        d.Caption = QStringLiteral("Yükle");
        d.Visible = true;
        // On a machine that is not a client the control-panel application is always installed:
        // ticked and locked.
        if (!AInput.Client && AInput.IsControlPanel) {
            d.Checked = true;
            d.Enabled = false;
        }
    }
    // Client mode overrides the above for every application but the installer, comparing against
    // the control-panel server's version.
    if (AInput.Client && !AInput.IsInstaller) {
        d.Visible = true;
        // Equal versions hide the box; the status shows the verdict text, which is empty for an
        // application not installed, so the default text stays.
        if (AInput.Offered == AInput.Installed) {
            d.Checked = d.Visible = false;
            d.GuncelText = d.Verdict != 2 ? verdictText : QString();
            d.ImageIndex = 0;
        } else {
            d.Checked = true;
            d.ImageIndex = 1;
            if (d.Verdict == 1)
                d.GuncelText = verdictText;
        }
        // In client mode the status never links to the release notes.
        d.GuncelNoUrl = true;
    }
    return d;
}

// The suite's setup programs take Inno-style switches; a Windows Installer package takes the same requests
// in msiexec's words. Quick mode, no wizard and no cancel, is msiexec's progress-only interface without its
// Cancel button; without it the wizard shows, msiexec's full interface by default. A package never restarts
// the machine in the middle of a walk: it says so with its exit code (3010) instead.
QString SetupQuickSwitches(const QString& ASetup, bool AFast) {
    // For a package, "/qb!" is the progress-only interface without Cancel, and
    // REBOOT=ReallySuppress holds in both modes.
    if (IsMsiFile(ASetup))
        return AFast ? QStringLiteral("/qb! REBOOT=ReallySuppress") : QStringLiteral("REBOOT=ReallySuppress");
    // An empty result adds nothing to the command line, so the setup's wizard shows.
    return AFast ? QStringLiteral("/NOCANCEL /SILENT") : QString();
}

// The setup's own switches reach a package as public properties of the same name, which one that does not
// know them ignores; the folder goes under both names packages install into.
QString SetupCommandLine(const QString& ASetup, bool AFast, bool AFirebird, const QString& ATargetFolder) {
    // Setup programs take switches with a leading "/", packages take bare properties. A setup in
    // quick mode into C:\X gives /RUN=false /NOCANCEL /SILENT /DIR="C:\X". A package, not quick,
    // with the Firebird flag set gives RUN=false REBOOT=ReallySuppress MERGETASKS="!fbserver"
    // TARGETDIR="C:\X" INSTALLDIR="C:\X".
    const bool msi = IsMsiFile(ASetup);
    const QString own = msi ? QString() : QStringLiteral("/");
    const auto quoted = [](const QString& AValue) { return QLatin1Char('"') + AValue + QLatin1Char('"'); };
    QStringList parts{own + QStringLiteral("RUN=false")};
    if (const QString quick = SetupQuickSwitches(ASetup, AFast); !quick.isEmpty())
        parts << quick;
    if (AFirebird)
        parts << own + QStringLiteral("MERGETASKS=") + quoted(QStringLiteral("!fbserver"));
    if (msi)
        parts << QStringLiteral("TARGETDIR=") + quoted(ATargetFolder)
              << QStringLiteral("INSTALLDIR=") + quoted(ATargetFolder);
    else
        parts << QStringLiteral("/DIR=") + quoted(ATargetFolder);
    return parts.join(QLatin1Char(' '));
}

// ---- TAppPanel

TAppPanel::TAppPanel(QWidget* AOwner, const TAppInfoRef& AApp) : QFrame(AOwner), FApp(AApp) {
    // The object name holds the product code, one per panel.
    setObjectName(QStringLiteral("Panel_") + AApp->Code());
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(PanelHeight);
    // Wide enough for the rightmost widget, the warning image ending at 685 + 24 = 709.
    setMinimumWidth(715);
    InitPanel();
}

TAppPanel::~TAppPanel() {
    // The record's back pointer is cleared only while it still names this panel, so a newer panel
    // made for the same record keeps its link.
    if (FApp && FApp->TempObject() == this)
        FApp->SetTempObject(nullptr);
}

TAppPanel* TAppPanel::New(QWidget* AOwner, const TAppInfoRef& AApp) {
    auto* panel = new TAppPanel(AOwner, AApp);
    // Below the panels already there, above the filler that closes the list.
    if (auto* layout = qobject_cast<QVBoxLayout*>(AOwner ? AOwner->layout() : nullptr))
        layout->insertWidget(qMax(0, layout->count() - 1), panel);
    // Registers the panel on the record, so that code holding only the record reaches its panel.
    AApp->SetTempObject(panel);
    return panel;
}

void TAppPanel::InitPanel() {
    const bool client = Installer().IsClient();
    // A client offers only the control-panel server's version; with fewer than two known versions
    // only the web version; otherwise every version, newest first, so index 0 is the newest.
    if (client)
        FVersions = {FApp->vKpSetup()};
    else if (FApp->AllVersions.size() < 2)
        FVersions = {FApp->vWeb()};
    else
        for (const PVersiyonRec& v : FApp->AllVersions)
            FVersions.push_back(*v);

    EditGuncel = new TNoWheelCombo(this);
    EditGuncel->setFont(PanelFont(12));
    for (const TVersiyonRec& v : FVersions)
        EditGuncel->addItem(v.ToText());
    // SelectVersiyon reads this index; 0 selects the newest or only version.
    EditGuncel->setCurrentIndex(0);
    EditGuncel->hide();

    const bool isInstaller = FApp->_Code() == InstallerCode;
    LabelProgramAdi = new QLabel(FApp->NameApp(), this);
    LabelProgramAdi->setFont(PanelFont(12, true));
    LabelProgramAdi->setWordWrap(FApp->_Code() == QLatin1String("KQF"));
    // The installer's name is centred at y = (50 - 20) / 2 = 15; the others sit 10 higher at y =
    // 5, leaving room for the information link below.
    LabelProgramAdi->setGeometry(10, isInstaller ? (PanelHeight - 20) / 2 : (PanelHeight - 20) / 2 - 10, 300,
                                 20);

    LabelInstalled = new QLabel(this);
    LabelInstalled->setFont(PanelFont(12));
    ShowInstalled();

    const int versionTop = LabelProgramAdi->y();
    LabelLatest = new QLabel(OfferedText(FVersions.empty() ? TVersiyonRec() : FVersions.front()), this);
    LabelLatest->setFont(PanelFont(12));
    LabelLatest->setGeometry(440, versionTop, 110, 20);
    EditGuncel->setGeometry(440, versionTop, 110, 20);
    // Label and drop-down share one place; the drop-down shows only with two or more versions
    // outside client mode.
    const bool combo = FApp->AllVersions.size() >= 2 && !client;
    LabelLatest->setVisible(!combo);
    EditGuncel->setVisible(combo);
    // The selected version's number and URL feed the decision, so each change reruns it in the
    // current mode.
    connect(EditGuncel, &QComboBox::currentIndexChanged, this,
            [this] { SafeCall([this] { SetIndirmeModu(FIndirmeModu); }); });

    if (!isInstaller) {
        QString text = Tr(QStringLiteral("Bu program hakkında daha çok bilgi"));
        if (QFileInfo::exists(Installer().ExeFolder + QStringLiteral("../programci_dil_dosyasi.txt")))
            text += QStringLiteral(" (") + FApp->_Code() + QLatin1Char(')');
        LabelBilgi = new TWebLabel(text, this);
        LabelBilgi->URL = MakerSite::ProductPage(FApp->Code());
        LabelBilgi->setCursor(Qt::PointingHandCursor);
        LabelBilgi->setStyleSheet(QStringLiteral("color: #1a5fb4; text-decoration: underline;"));
        LabelBilgi->adjustSize();
        // y = 50 - h - 8 + 6 = 48 - h, so the link ends 2 px above the panel's bottom; a 16 px
        // label sits at 32.
        LabelBilgi->move(10, PanelHeight - LabelBilgi->height() - 8 + 6);
    }

    LabelGuncel = new TWebLabel(Tr(QStringLiteral("Yapılan güncellemeler")), this);
    LabelGuncel->URL = MakerSite::ReleaseNotes(FApp->Code());
    LabelGuncel->setWordWrap(true);
    LabelGuncel->setFont(PanelFont(8));
    // Two lines fit ("Program sürümünüz güncel."); one line sits at the bottom under the check box.
    LabelGuncel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // From y 23 to the panel's bottom (27 px), under the check box when that is raised.
    LabelGuncel->setGeometry(560, StatusTop, 122, PanelHeight - StatusTop);
    LabelGuncel->hide();

    CheckProcess = new QCheckBox(QStringLiteral("..."), this);
    // Centred at y 15 until PlaceCheckBox moves it.
    CheckProcess->setGeometry(560, (PanelHeight - 20) / 2, 120, 20);
    CheckProcess->hide();

    WarningImage = new QLabel(this);
    WarningImage->setGeometry(685, (PanelHeight - 24) / 2, 24, 24);
    WarningImage->hide();

    AProgres = new QProgressBar(this);
    // At y 50, below the resting panel: seen only while SetWorking makes the panel taller.
    AProgres->setGeometry(10, PanelHeight, 150, 20);
    AProgres->setFormat(Tr(QStringLiteral("İndiriliyor...")) + QStringLiteral(" %p%"));
    AProgres->hide();

    LabelHiz = new QLabel(QStringLiteral("..."), this);
    LabelHiz->setFont(PanelFont(9));
    LabelHiz->move(320, PanelHeight);
    LabelHiz->hide();

    LabelDownload = new TWebLabel(Tr(QStringLiteral("Kurulum dosyaları indiriliyor...")), this);
    LabelDownload->setWordWrap(true);
    LabelDownload->setGeometry(440, PanelHeight, 110, 30);
    LabelDownload->hide();

    // Stores the mode and, when the panel is not hidden, makes its first decision.
    SetIndirmeModu(false);
}

void TAppPanel::ShowInstalled() {
    const TVersiyonRec& installed = FApp->vInstalled();
    // A beta version is wrapped over two lines from y 2, 40 px tall; others take one line beside
    // the name.
    const bool isBeta = installed.IsBeta();
    const int top = LabelProgramAdi->y();
    LabelInstalled->setWordWrap(isBeta);
    LabelInstalled->setGeometry(320, isBeta ? 2 : top, 110, isBeta ? 40 : 20);
    QPalette palette = LabelInstalled->palette();
    // The panel's own text colour first, so a red from an earlier call never stays after an
    // update.
    palette.setColor(QPalette::WindowText, this->palette().color(QPalette::WindowText));
    if (FApp->IsInstallOldVersion || installed.Major != 0) {
        LabelInstalled->setText(installed.FVersiyonInt == 0 ? QStringLiteral("Bilinmiyor...")
                                                            : installed.ToText());
        // Red when the installed major version is below the release's major version.
        if (installed.Major < FApp->vRelease().Major)
            palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    } else {
        LabelInstalled->setText(Tr(QStringLiteral("Yüklü Değil")));
    }
    LabelInstalled->setPalette(palette);
}

void TAppPanel::SetImageIndex(int AIndex) {
    FImageIndex = AIndex;
    IInstallerWindow* mainWindow = Installer().MainWindow();
    // A negative index, or no main window to hold the images, clears the picture.
    WarningImage->setPixmap(AIndex >= 0 && mainWindow ? mainWindow->Image(AIndex).pixmap(24, 24) : QPixmap());
}

void TAppPanel::SetIndirmeModu(bool AValue) {
    FIndirmeModu = AValue;
    // A hidden panel only keeps the mode; its widgets keep their last decision.
    if (isHidden())
        return;
    IInstallerWindow* mainWindow = Installer().MainWindow();
    QWidget* window = mainWindow ? mainWindow->Window() : this;
    const bool redraw = window->updatesEnabled();
    // Updates stop during the change so the window repaints once; the guard restores the earlier
    // state on every exit, exceptions included.
    window->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([&] { window->setUpdatesEnabled(redraw); });

    const TVersiyonRec selected = SelectVersiyon();
    TActionInput input;
    input.DownloadMode = AValue;
    input.Client = Installer().IsClient();
    input.IsInstaller = FApp->_Code() == InstallerCode;
    input.IsControlPanel = FApp->_Code() == ControlPanelCode;
    input.InstalledMajor = FApp->vInstalled().Major;
    input.Installed = FApp->vInstalled().FVersiyonInt;
    // Offered is the client's server version or the web version, not the selection; the selection
    // only decides whether there is anything to fetch.
    input.Offered = input.Client ? FApp->vKpSetup().FVersiyonInt : FApp->vWeb().FVersiyonInt;
    input.Selected = selected.FVersiyonInt;
    input.SelectedHasUrl = !selected.FURL.isEmpty();
    input.ComboShown = !EditGuncel->isHidden();
    FDecision = DecideAction(input);
    CheckProcess->setEnabled(FDecision.Enabled);
    CheckProcess->setChecked(FDecision.Checked);
    // An empty caption leaves the box's text as it was.
    if (!FDecision.Caption.isEmpty())
        CheckProcess->setText(Tr(FDecision.Caption));
    CheckProcess->setVisible(FDecision.Visible);
    ShowDecision();
}

void TAppPanel::ShowDecision() {
    // A new decision clears the last failure, so the next Download no longer sees it.
    FFailure.clear();
    FDiskFull = false;
    LabelGuncel->setText(FDecision.GuncelText.isEmpty() ? Tr(QStringLiteral("Yapılan güncellemeler"))
                                                        : Tr(FDecision.GuncelText));
    LabelGuncel->URL = FDecision.GuncelNoUrl ? QString() : MakerSite::ReleaseNotes(FApp->Code());
    LabelGuncel->setToolTip(QString());
    LabelGuncel->setStyleSheet(QString());
    LabelGuncel->setVisible(FDecision.GuncelVisible);
    PlaceCheckBox();
    SetImageIndex(FDecision.ImageIndex);
    WarningImage->setVisible(FDecision.ImageVisible);
}

void TAppPanel::PlaceCheckBox() {
    // Above the status text while that is shown, else centred.
    CheckProcess->move(560, LabelGuncel->isHidden() ? (PanelHeight - 20) / 2 : StatusTop - 21);
}

TVersiyonRec TAppPanel::SelectVersiyon() const {
    const int index = EditGuncel ? EditGuncel->currentIndex() : -1;
    // No drop-down or an index out of range yields an empty record, whose empty URL makes
    // DecideAction offer nothing.
    return index >= 0 && index < int(FVersions.size()) ? FVersions[size_t(index)] : TVersiyonRec();
}

QString TAppPanel::URL() const {
    return SelectVersiyon().FURL;
}

QString TAppPanel::DownloadFile() const {
    const QString name = SafeFileName(URL());
    // A URL giving no usable file name throws; the message carries the URL with its secrets
    // redacted.
    if (name.isEmpty())
        throw Exception(Tr(QStringLiteral("Kurulum dosyasının adı geçersiz: ")) + RedactSecrets(URL()));
    // A folder per application: two packages of one file name ("setup.zip") never share a kept file.
    const QString folder = ResolvePath(Installer().ExeFolder, QStringLiteral("Temp/") + FApp->_Code() + u'/');
    ForceDirectories(folder);
    return folder + name;
}

QString TAppPanel::TargetFolder() const {
    // An installed suite goes back into its root folder in Windows form with a trailing backslash;
    // otherwise the chosen drive's suite folder, drive C without a main window, with no trailing
    // backslash.
    if (FApp->IsInstall()) {
        QString root = LocalPathToWindows(SuiteRootFolder());
        if (!root.endsWith(QLatin1Char('\\')))
            root += QLatin1Char('\\');
        return root;
    }
    IInstallerWindow* mainWindow = Installer().MainWindow();
    return mainWindow ? mainWindow->Surucu() + QStringLiteral(":\\Korventa\\Brivan9")
                      : QStringLiteral("C:\\Korventa\\Brivan9");
}

void TAppPanel::SetWorking(bool AOn) {
    const bool redraw = updatesEnabled();
    setUpdatesEnabled(false);
    // 80 px while working, 50 at rest.
    setFixedHeight(AOn ? PanelHeight + WorkExtra : PanelHeight);
    if (AOn) {
        // Reset on each start, since Download and CopyToDownloadFolder change the text and format
        // midway.
        AProgres->setFormat(Tr(QStringLiteral("İndiriliyor...")) + QStringLiteral(" %p%"));
        AProgres->setValue(0);
        LabelDownload->setText(Tr(QStringLiteral("Kurulum dosyaları indiriliyor...")));
    }
    AProgres->setVisible(AOn);
    LabelHiz->setVisible(AOn);
    LabelDownload->setVisible(AOn);
    setProperty("skinSection", AOn ? QStringLiteral("DRAGBAR") : QString());
    setStyleSheet(AOn ? QStringLiteral("TAppPanel { background: #fff6d5; }") : QString());
    // Restores whatever update state the panel had before.
    setUpdatesEnabled(redraw);
}

void TAppPanel::ShowFailure(const QString& AStatus, const QString& AReason, const QString& ADetail,
                            const QString& ASummary) {
    // The transport's, the archive's or the system's own words are for the error log; the user reads what
    // they mean.
    Log(URL() + QStringLiteral(": ") + ADetail);
    // A non-empty summary marks the last attempt as failed until ShowDecision clears it.
    FFailure = ASummary;
    // Clearing the URL makes a click on the red status open nothing.
    LabelGuncel->URL.clear();
    LabelGuncel->setText(AStatus);
    LabelGuncel->setToolTip(AReason);
    LabelGuncel->setStyleSheet(QStringLiteral("color: #c01c28;"));
    LabelGuncel->show();
    PlaceCheckBox();
    SetImageIndex(1);
    WarningImage->show();
}

void TAppPanel::Log(const QString& AText) const {
    TUtils::LogError(FApp->NameApp() + QStringLiteral(": ") + AText);
}

void TAppPanel::ReportFault(const QString& AStatus, TTransferFault AFault, const QString& ADetail,
                            const QString& AKept) {
    const QString reason = Tr(TransferFaultText(AFault));
    // The summary reads "status (reason)", then the kept-file note when there is one.
    QString summary = AStatus + QStringLiteral(" (") + reason + QLatin1Char(')');
    if (!AKept.isEmpty())
        summary += QLatin1Char(' ') + AKept;
    ShowFailure(AStatus, reason, ADetail, summary);
    // Set after ShowFailure, which leaves it as it is; the next Download sees it and redraws the
    // decision.
    FDiskFull = AFault == TTransferFault::DiskFull;
}

void TAppPanel::ReportFailure(TTransferFault AFault, const QString& ADetail, const QString& APartial) {
    // What came so far stays on the full disk: say where and how much, so that the user can make room
    // or free it.
    QString kept;
    const QFileInfo partial(APartial);
    // Only a disk-full fault with a non-empty partial file names it; every other fault says
    // nothing of what came so far.
    if (AFault == TTransferFault::DiskFull && partial.exists() && partial.size() > 0)
        kept = Tr(QStringLiteral("İndirilen kısım kaldığı yerden devam etmek için saklandı: %1 (%2)."))
                   .arg(QDir::toNativeSeparators(partial.absoluteFilePath()),
                        TUtils::FormatBytes(partial.size()));
    ReportFault(Tr(QStringLiteral("İndirme başarısız oldu.")), AFault, ADetail, kept);
}

void TAppPanel::ReportUnpackDiskFull(const QString& APackage, const QString& AFolder,
                                     const QString& ADetail) {
    // The package is good and stays for the next walk; the room is needed where it is unpacked, named by
    // a folder the user still finds (the unpack folder itself is gone).
    ReportFault(
        Tr(QStringLiteral("Kur dosyası açılamadı.")), TTransferFault::DiskFull, ADetail,
        Tr(QStringLiteral("Kur dosyası saklandı: %1. Açılabilmesi için %2 klasörünün bulunduğu diskte "
                          "yer açınız."))
            .arg(QDir::toNativeSeparators(QFileInfo(APackage).absoluteFilePath()),
                 QDir::toNativeSeparators(ExistingFolder(AFolder))));
}

void TAppPanel::ReportCopyFailure(const QString& APackage, const QString& ATarget, TTransferFault AFault,
                                  const QString& ADetail) {
    QString kept = Tr(QStringLiteral("Kur dosyası saklandı: %1."))
                       .arg(QDir::toNativeSeparators(QFileInfo(APackage).absoluteFilePath()));
    // On a full disk the note also names the folder of the copy's target, where room must be made.
    if (AFault == TTransferFault::DiskFull)
        kept +=
            QLatin1Char(' ') + Tr(QStringLiteral("Kopyalanabilmesi için %1 klasörünün bulunduğu diskte yer "
                                                 "açınız."))
                                   .arg(QDir::toNativeSeparators(ExistingFolder(QFileInfo(ATarget).path())));
    ReportFault(Tr(QStringLiteral("Dosya kopyalanamadı.")), AFault, ADetail, kept);
}

void TAppPanel::ReportUnpackWriteFailure(const QString& APackage, const QString& AFolder,
                                         const TUnpackResult& AResult) {
    // Another program in the folder, a file system gone read-only: the package is good and stays.
    const QString status = Tr(QStringLiteral("Kur dosyası açılamadı."));
    QString reason = Tr(QStringLiteral("Kurulum klasörüne yazılamadı: %1"))
                         .arg(QDir::toNativeSeparators(QDir::cleanPath(AFolder)));
    // The system's errno text is added only when the unpack gave one.
    if (AResult.SystemError != 0)
        reason += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(AResult.SystemError)));
    const QString kept = Tr(QStringLiteral("Kur dosyası saklandı: %1."))
                             .arg(QDir::toNativeSeparators(QFileInfo(APackage).absoluteFilePath()));
    ShowFailure(status, reason, AResult.Detail, reason + QLatin1Char(' ') + kept);
}

void TAppPanel::ReportSetupFailure(const QString& ASetup, const QString& AReason, const QString& ADetail) {
    // The log line names the setup file; the user sees only the reason.
    ShowFailure(Tr(QStringLiteral("Kurulum başarısız oldu.")), AReason,
                QStringLiteral("setup %1: %2").arg(ASetup, ADetail), AReason);
}

void TAppPanel::ReportBrokenPackage(const QString& APackage, const QString& AStatus, const QString& AReason,
                                    const QString& ADetail) {
    // A broken package must not be reused by the next attempt, nor kept for ever: a package fixed on the
    // server under the same version is fetched again.
    TKeptPackage(APackage).Remove();
    ShowFailure(AStatus, AReason, ADetail, AReason);
}

void TAppPanel::ReportStartFailure(const QString& AMessage) {
    // One message serves as status reason, log detail and summary.
    ShowFailure(Tr(QStringLiteral("Kurulum programı çalıştırılamadı.")), AMessage, AMessage, AMessage);
}

bool TAppPanel::Fetch(TKeptPackage& APackage, const TVersiyonRec& AVersion) {
    TInstallerList& list = InstallerList();
    // A package fetched for another version (or of unknown version) is not this one.
    if (!APackage.IsFor(AVersion))
        APackage.Remove();
    if (list.Iptal)
        return false;
    // A kept package is asked about in the request that fetches its replacement: one round trip and no body
    // while the server still has it.
    const bool kept = APackage.Exists();
    // A fresh package records its version before any byte arrives.
    if (!kept)
        APackage.Begin(AVersion);
    if (auto running = CurrentDownload().lock();
        running && running->Status() == TDownloadStatus::dsDownloading)
        running->Stop();
    CurrentDownload().reset();
    auto thread = TDownloadThread::Create(URL(), APackage.File());
    // A partial file begun elsewhere (the server's address or port changed) goes on from the address
    // offered now.
    thread->FollowGivenURL();
    // For a kept package the request carries the server file recorded with it, so an unchanged one
    // comes back without a body.
    if (kept)
        thread->IfChangedFrom(APackage.Server());
    if (const QString begun = thread->StoredURL(); !begun.isEmpty() && begun != URL())
        Log(QStringLiteral("the partial download %1 was begun from %2; it goes on from the address offered "
                           "now, %3")
                .arg(thread->DownloadFileName(), begun, URL()));
    thread->SetProgress(
        [this](int64_t ARead, int64_t ATotal, int32_t APercent, TDownloadStatus, const QString&) {
            LabelHiz->setText(TUtils::FormatBytes(ARead) + QLatin1Char('\n') + TUtils::FormatBytes(ATotal));
            LabelHiz->adjustSize();
            AProgres->setValue(qBound(0, int(APercent), 100));
        });
    CurrentDownload() = thread;
    // Waits with the list's cancel flag, so a cancel ends the wait.
    thread->StartWait(&list.Iptal);
    // Cleared after the wait, so the pointer never names a finished thread.
    CurrentDownload().reset();
    // Success needs both a completed transfer and the package file on disk.
    if (thread->Status() == TDownloadStatus::dsCompleted && APackage.Exists()) {
        if (kept)
            LogServerAnswer(APackage, *thread);
        // Not-modified leaves the kept package as it was; otherwise the new server file is
        // recorded with it.
        if (!thread->NotModified())
            APackage.Fetched(thread->ServerFile());
        return true;
    }
    if (list.Iptal)
        return false;
    // The server never began another file: it could not be asked at all.
    if (kept && thread->BytesRead() == 0 && ServerCannotBeAsked(thread->ErrorFault()))
        return UnaskedPackageUsable(APackage, thread->ErrorFault(), thread->ErrorMsg());
    // Bytes did arrive, so the server answered: its answer is logged before the failure.
    if (kept && thread->BytesRead() > 0)
        LogServerAnswer(APackage, *thread);
    ReportFailure(thread->ErrorFault(), thread->ErrorMsg(), thread->DownloadFileName());
    return false;
}

void TAppPanel::LogServerAnswer(const TKeptPackage& APackage, const TDownloadThread& AThread) const {
    const QString package = QDir::toNativeSeparators(APackage.File());
    // Three cases: the server said nothing changed; it sent the same file again; or it has a new
    // one.
    if (AThread.NotModified())
        Log(QStringLiteral("the server still has the same package at %1; the kept package %2 is used")
                .arg(URL(), package));
    else if (AThread.Status() == TDownloadStatus::dsCompleted &&
             APackage.Server().SameAs(AThread.ServerFile()))
        Log(QStringLiteral("the server sent its package at %1 again instead of saying whether it changed; it "
                           "is the same package and replaces the kept one, %2")
                .arg(URL(), package));
    else
        Log(QStringLiteral("the server has a new package at %1; fetching it (it replaces the kept package %2 "
                           "once it is whole)")
                .arg(URL(), package));
}

bool TAppPanel::UnaskedPackageUsable(const TKeptPackage& APackage, TTransferFault AFault,
                                     const QString& ADetail) {
    const QString package = QDir::toNativeSeparators(APackage.File());
    const TPackageState state = APackage.State();
    // Fresh or Worked is used; any other state, a failed setup among them, is refused without the
    // server's word.
    if (state == TPackageState::Fresh || state == TPackageState::Worked) {
        Log(QStringLiteral(
                "the server could not be asked whether the kept package %1 is still its file (%2); "
                "%3, so it is used")
                .arg(package, ADetail,
                     state == TPackageState::Fresh
                         ? QStringLiteral("nothing has run from it yet")
                         : QStringLiteral("its setup worked (or it was copied) before")));
        return true;
    }
    ReportFault(Tr(QStringLiteral("Kur dosyası sunucudan doğrulanamadı.")), AFault,
                QStringLiteral("the server could not be asked whether the kept package %1 is still its file "
                               "(%2); its setup failed last time, so it is not run again")
                    .arg(package, ADetail),
                FIndirmeModu ? Tr(QStringLiteral("Kurulumu daha önce başarısız olan kur dosyası, sunucu aynı "
                                                 "dosyayı sunduğunu doğrulamadan kopyalanmadı."))
                             : Tr(QStringLiteral("Kurulumu daha önce başarısız olan kur dosyası, sunucu aynı "
                                                 "dosyayı sunduğunu doğrulamadan yeniden çalıştırılmadı.")));
    return false;
}

QString SetupProgramName(const QStringList& ANames) {
    // The exact names come first, in list order; then, among named setups, the greatest by QString
    // comparison wins, so "b_setup.exe" beats "a_setup.exe".
    for (const QString& name : ANames)
        for (const QLatin1String exact : {QLatin1String("setup.exe"), QLatin1String("setup.msi")})
            if (name.compare(exact, Qt::CaseInsensitive) == 0)
                return name;
    QString found;
    for (const QString& name : ANames)
        if (IsNamedSetup(name) && (found.isEmpty() || name > found))
            found = name;
    return found;
}

QString TAppPanel::SetupToRun(const QString& AFolder) const {
    // Only files at the folder's top, hidden ones included; AFolder must end in a separator, since
    // the name is simply appended.
    const QString name = SetupProgramName(QDir(AFolder).entryList(QDir::Files | QDir::Hidden));
    return name.isEmpty() ? QString() : AFolder + name;
}

bool TAppPanel::Download() {
    // An unticked panel takes no part in the walk.
    if (!CheckProcess->isChecked())
        return false;
    if (!FFailure.isEmpty() || FDiskFull) // a new attempt: the last one's failure no longer stands
        ShowDecision();
    TInstallerList& list = InstallerList();
    TLeftover leftover;
    SetWorking(true);
    // On every exit, exceptions from DownloadFile included, the panel returns to rest and the
    // leftover is removed.
    const auto restore = qScopeGuard([&] {
        SetWorking(false);
        leftover.Remove();
    });
    LabelDownload->URL = URL();
    const TVersiyonRec version = SelectVersiyon();
    TKeptPackage package(DownloadFile());
    if (!Fetch(package, version))
        return false;
    // Download mode copies the package; the leftover stays None, so the kept package remains.
    if (FIndirmeModu)
        return CopyToDownloadFolder(package);

    LabelDownload->setText(Tr(QStringLiteral("Kuruluyor...")));
    AProgres->setFormat(Tr(QStringLiteral("Kuruluyor...")));
    AProgres->setValue(0);
    if (list.Iptal)
        return false;

    QString runFile = package.File();
    // ".zip" anywhere in the file name counts, not only as its extension.
    if (QFileInfo(runFile).fileName().contains(QStringLiteral(".zip"))) {
        const QString unpackFolder = ResolvePath(Installer().ExeFolder, QStringLiteral("Temp/setup/"));
        // Set before unpacking, so a failed unpack's folder is discarded as well.
        leftover = {TLeftover::Folder, unpackFolder};
        runFile = Unpack(package.File(), unpackFolder);
        if (runFile.isEmpty())
            return false;
    } else {
        // A plain package is itself the setup and is removed after the walk.
        leftover = {TLeftover::Package, runFile};
    }
    // A cancel given while the package was unpacked: the setup does not start, the package stays.
    if (list.Iptal) {
        // The plain package stays for the next walk; an unpack folder is still discarded.
        if (leftover.Kind == TLeftover::Package)
            leftover = {};
        return false;
    }
    setProperty("skinSection", QStringLiteral("SELECTION"));

    // When the record's installed version no longer matches the program file on disk, the record
    // and its label are refreshed first, except for the running program itself.
    if (FApp->vInstalled().CompareText(TUtils::ExeVersion(FApp->ExeFile())) != 0 && !FApp->IsSelf()) {
        FApp->Refresh();
        ShowInstalled();
    }
    if (FApp->_Code() == InstallerCode) {
        // The next run removes it, when the new setup no longer needs it.
        package.SetState(TPackageState::Started);
        if (!SelfUpdate(runFile)) {
            package.SetState(TPackageState::Failed);
            return false;
        }
        // With the leftover cleared the guard leaves the unpack folder in place.
        leftover = {}; // the new setup still needs its files
        return true;
    }
    // Failed until the setup says it installed, so that a walk killed meanwhile never runs it unchecked.
    package.SetState(TPackageState::Failed);
    if (!RunSetup(runFile))
        return false;
    package.SetState(TPackageState::Worked);
    // Counts each setup that installed its expected version.
    ++list.FTotalInstall;
    return true;
}

QString TAppPanel::Unpack(const QString& APackage, const QString& AFolder) {
    // The callback returns false once a cancel is given, which stops the unpack.
    const TUnpackResult result = UnpackPackage(APackage, AFolder, [this](int APercent) {
        AProgres->setValue(APercent);
        return !InstallerList().Iptal;
    });
    if (result.Cancelled)
        return {};
    // A folder that could not be emptied is not the package's fault, so the package is kept.
    if (!result.Emptied) {
        // The package is good: it stays for the next walk.
        const QString reason = Tr(QStringLiteral("Kurulum klasörü boşaltılamadı: %1"))
                                   .arg(QDir::toNativeSeparators(QDir::cleanPath(AFolder)));
        ShowFailure(Tr(QStringLiteral("Kur dosyası açılamadı.")), reason, result.Detail, reason);
        return {};
    }
    if (!result.Unpacked) {
        // A write fault is a full disk or an unwritable folder, and the package is kept; any other
        // fault means a broken package, which is removed.
        if (result.WriteFault && FileFault(result.SystemError) == TTransferFault::DiskFull)
            ReportUnpackDiskFull(APackage, AFolder, result.Detail);
        else if (result.WriteFault)
            ReportUnpackWriteFailure(APackage, AFolder, result);
        else
            ReportBrokenPackage(
                APackage, Tr(QStringLiteral("Kur dosyası açılamadı.")),
                Tr(QStringLiteral("Kur dosyası açılırken hata meydana geldi. Dosya bozulmuş olabilir.")),
                result.Detail);
        return {};
    }
    const QString runFile = SetupToRun(AFolder);
    // A package without a setup is removed as broken; the empty name returned makes Download stop.
    if (runFile.isEmpty()) {
        const QString missing = Tr(QStringLiteral("Kurulum programı bulunamadı."));
        ReportBrokenPackage(APackage, missing, missing, PackageContents(AFolder));
    }
    return runFile;
}

bool TAppPanel::CopyToDownloadFolder(TKeptPackage& APackage) {
    TInstallerList& list = InstallerList();
    // The list chooses the target of each copy.
    const QString target = list.CopyTarget(*this);
    const QString copying = Tr(QStringLiteral("Kopyalanıyor..."));
    LabelDownload->setText(copying);
    AProgres->setFormat(copying + QStringLiteral(" %p%"));
    AProgres->setValue(0);
    const TCopyResult result = CopyPackage(APackage.File(), target, [this](int APercent) {
        AProgres->setValue(APercent);
        return !InstallerList().Iptal;
    });
    if (result.Cancelled)
        return false;
    if (!result.Copied) {
        ReportCopyFailure(APackage.File(), target, FileFault(result.SystemError), result.Detail);
        return false;
    }
    // A copied package counts as Worked, so that UnaskedPackageUsable accepts it later when the
    // server cannot be asked.
    APackage.SetState(TPackageState::Worked);
    list.NoteCopied(target);
    return true;
}

bool TAppPanel::RunSetup(const QString& AFile) {
    const QString commandLine =
        SetupCommandLine(AFile, HizliKurulum(), TUtils::FireBirdIsInstall(), TargetFolder());
    int exitCode = 0;
    try {
        // The setup runs in its own folder as working directory and is waited for.
        exitCode = RunAndWait(AFile, commandLine, QFileInfo(AFile).absolutePath());
    } catch (const Exception& e) { // it did not start (no wine, no interpreter...)
        ReportStartFailure(e.Message());
        return false;
    }
    // Refreshed before the check, so SetupInstalled compares the version the setup left.
    FApp->Refresh();
    ShowInstalled();
    if (!SetupInstalled(AFile, exitCode))
        return false;
    CheckProcess->hide();
    // A first installation had no mark yet: it gets the tick an update gets.
    SetImageIndex(0);
    WarningImage->show();
    return true;
}

bool TAppPanel::SetupInstalled(const QString& AFile, int AExitCode) {
    // Exit code -1 is reported as an unexpected end, other codes by number.
    if (!SetupSucceeded(AExitCode)) {
        const QString reason =
            AExitCode == -1 ? Tr(QStringLiteral("Kurulum programı beklenmedik şekilde sonlandı."))
                            : Tr(QStringLiteral("Kurulum programı %1 hata koduyla sonlandı.")).arg(AExitCode);
        ReportSetupFailure(AFile, reason, QStringLiteral("exit code %1").arg(AExitCode));
        return false;
    }
    // A setup that says it succeeded but left the version as it was (cancelled in its own wizard,
    // installed elsewhere) did not install.
    const TVersiyonRec selected = SelectVersiyon();
    const TVersiyonRec& installed = FApp->vInstalled();
    // E.g. selected 7 but still 5 installed after exit code 0: reported as a failure.
    if (installed.FVersiyonInt == selected.FVersiyonInt)
        return true;
    const QString reason =
        installed.Major == 0
            ? Tr(QStringLiteral("Kurulum programı başarıyla sonlandı, ancak program yüklü değil (beklenen "
                                "sürüm %1)."))
                  .arg(selected.ToText())
            : Tr(QStringLiteral("Kurulum programı başarıyla sonlandı, ancak yüklü sürüm %1 (beklenen sürüm "
                                "%2)."))
                  .arg(OfferedText(installed), selected.ToText());
    ReportSetupFailure(
        AFile, reason,
        QStringLiteral("exit code %1, but the installed version is %2, not %3")
            .arg(AExitCode)
            .arg(installed.Major == 0 ? QStringLiteral("none") : OfferedText(installed), selected.ToText()));
    return false;
}

bool TAppPanel::SelfUpdate(const QString& AFile) {
    // The user is told before the new setup starts; without the shared component there is no
    // message.
    if (TQzGenelCmp* genel = Installer().Genel())
        genel->MesajBilgi(Tr(QStringLiteral(
            "Tamam butonuna bastıktan sonra Brivan Installer programı kendisini güncelleyecek.")));
    const bool fast = HizliKurulum();
    try {
        // Only the quick switches go along: no folder and no RUN switch, unlike RunSetup.
        StartDetached(AFile, SetupQuickSwitches(AFile, fast), QFileInfo(AFile).absolutePath());
    } catch (const Exception& e) {
        ReportStartFailure(e.Message());
        return false;
    }
    // The new setup runs; this program leaves at once.
    InstallerList().Iptal = true;
    QCoreApplication::exit(0);
    // True, since the new setup did start; this program ends when the event loop returns.
    return true;
}
