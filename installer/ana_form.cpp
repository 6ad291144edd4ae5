/*
 * Runs the installer's main window. The constructor registers the window with the installer
 * context. FormCreate then picks the program folder and interface language, sets up the settings
 * store and builds every control, and starts a 150 ms one-shot timer. When that timer fires,
 * TimerProgramYukleTimer makes sure an install type is stored, asking for one if needed. It then
 * shows the wait panel, loads the application list and fills ScrollContent through InstallerList.
 * The buttons, search box and checkboxes forward to InstallerList. FBusy blocks install-type
 * changes while a load or walk runs. closeEvent sets FClosed and cancels pending API calls, which
 * the loading loop checks after a failed load.
 */
#include "installer/ana_form.h"

#include "foundation/core/qz_storage.h"
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "installer/about_box.h"
#include "installer/app_panel.h"
#include "installer/brivan_api.h"
#include "installer/brivan_app.h"
#include "installer/help_window.h"
#include "installer/install_type_dialog.h"
#include "installer/installer_list.h"
#include "installer/kp_address_dialog.h"
#include "installer/package_folders.h"
#include "platform/exe_path.h"
#include "platform/safe_call.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Names of the four settings kept in settings.ini; FormCreate registers their defaults.
const QString KeyInstallType = QStringLiteral("INSTALLTYPE");
const QString KeyPort = QStringLiteral("KPGUNCELLEMEPORT");
const QString KeyIP = QStringLiteral("KPIP");
const QString KeyDrive = QStringLiteral("SURUCU");

// Uses the running application's record when TBrivanApp has one, otherwise the record for the
// "QVX" code.
TAppInfoRef SelfRecord() {
    if (auto app = TBrivanApp::Instance(); app && app->Self())
        return app->Self();
    return TAppInfo::News(QStringLiteral("QVX"));
}

// Qt 6 names the folder picker's file types under a context of its own, which Qt's Turkish translations
// do not carry yet; they hold the same texts under the file dialog's context.
class TQtBaseTranslator : public QTranslator {
public:
    QString translate(const char* AContext, const char* ASource, const char* ADisambiguation,
                      int AN) const override {
        // The fallback to the file dialog's context is tried only when the normal lookup finds
        // nothing for the icon provider's context.
        QString text = QTranslator::translate(AContext, ASource, ADisambiguation, AN);
        if (text.isEmpty() && qstrcmp(AContext, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", ASource, ADisambiguation, AN);
        return text;
    }
};

// A height of 0 leaves the panel's height to the layout.
QFrame* Panel(QWidget* AParent, int AHeight = 0) {
    auto* panel = new QFrame(AParent);
    if (AHeight > 0)
        panel->setFixedHeight(AHeight);
    return panel;
}

void OpenWeb(const QString& AUrl) {
    Installer().OpenLink(QUrl(AUrl));
}

// One of the three ways a type choice ends.
enum class TTypeChoice { Cancelled, Retry, Chosen };

} // namespace

// The window is attached before FormCreate so that the context already knows it when FormCreate
// fills in ExeFolder and the language.
TAnaFormF::TAnaFormF(const QString& AProgramFolder, QWidget* AParent) : QWidget(AParent) {
    Installer().Attach(this);
    FormCreate(AProgramFolder);
}

// The list is marked cancelled before it is cleared. The Qt translator is removed from the
// application here, because the unique_ptr deletes it only after this body ends.
TAnaFormF::~TAnaFormF() {
    InstallerList().Iptal = true;
    InstallerList()._Clear();
    QZAbout1.reset();
    QzGenel.reset();
    if (FQtTranslator)
        QCoreApplication::removeTranslator(FQtTranslator.get());
    Installer().Detach(this);
}

void TAnaFormF::FormCreate(const QString& AProgramFolder) {
    const TAppInfoRef self = SelfRecord();
    TInstallerContext& context = Installer();
    // A given folder is made absolute and gets a trailing '/', so later names such as
    // "settings.ini" can be appended directly.
    context.ExeFolder = AProgramFolder.isEmpty() ? ApplicationExeFolder()
                                                 : QDir(AProgramFolder).absolutePath() + QLatin1Char('/');
    const QString language = context.ExeFolder + QStringLiteral("language.lng");
    FileSearch1 = std::make_unique<TFileSearch>(this);
    // The interface is Turkish unless language.lng exists; in that case FileSearch1 reads
    // translations from it, matching case exactly.
    context.TurkishInterface = true;
    if (QFileInfo::exists(language)) {
        FileSearch1->SetFilename(language);
        FileSearch1->SetCaseSensitive(true);
        context.TurkishInterface = false;
    }
    // Must follow the language decision above, since only the Turkish interface loads Qt's Turkish
    // texts.
    LoadQtTranslations(context.TurkishInterface);
    QzGenel = std::make_unique<TQzGenelCmp>(this);
    QzGenel->ProgramFolder = AProgramFolder;
    QzGenel->FileSearch = FileSearch1.get();

    FsAyar = std::make_unique<TQzStorage>(this);
    for (const auto& [name, value] :
         {std::pair{KeyInstallType, QStringLiteral("-1")}, std::pair{KeyPort, QStringLiteral("3056")},
          std::pair{KeyIP, QStringLiteral("127.0.0.1")}, std::pair{KeyDrive, QStringLiteral("C")}}) {
        TStoredValue& item = FsAyar->StoredValues().Add();
        item.Name = name;
        item.Value = value;
    }
    FsAyar->SetFileName(context.ExeFolder + QStringLiteral("settings.ini"));
    QZAbout1 = std::make_unique<TQZAbout>();

    // Before anything of this run is kept there.
    CleanTempFolder();
    // BuildControls creates ButtonInstallType, sLabelFX1 and TimerProgramYukle, so it must run
    // before the lines that use them. Centring also needs the fixed size it sets.
    BuildControls();
    UpdateInstallTypeCaption();
    setWindowTitle(self->VersionFull());
    sLabelFX1->setText(self->NameApp());
    CenterOnScreen();
    TimerProgramYukle->start();
}

// If the qtbase Turkish catalogue cannot be loaded, the translator is dropped, so the destructor
// has nothing to remove.
void TAnaFormF::LoadQtTranslations(bool ATurkish) {
    // Qt's own texts (message-box buttons, the folder picker) in the interface's language.
    if (!ATurkish)
        return;
    FQtTranslator = std::make_unique<TQtBaseTranslator>();
    if (FQtTranslator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(FQtTranslator.get());
    else
        FQtTranslator.reset();
}

// With an available area of 1920x1040 at the origin, the 739x621 window moves to x = 590 and y =
// 209.
void TAnaFormF::CenterOnScreen() {
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

// Builds a fixed 739x621 window stacked with no margins: header, search bar, column titles,
// application list and bottom bar. The wait panel floats outside the layout. The search bar, list
// and bottom controls all start hidden until the list loads.
void TAnaFormF::BuildControls() {
    setFixedSize(739, 621);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QZFormHeader1 = Panel(this, 70);
    QZFormHeader1->setStyleSheet(QStringLiteral("QFrame { background: #1f3b5b; } QLabel { color: white; }"));
    auto* header = new QHBoxLayout(QZFormHeader1);
    sLabelFX1 = new QLabel(QZFormHeader1);
    sLabelFX1->setFont(QFont(QStringLiteral("Tahoma"), 18, QFont::Bold));
    auto* logo = new TWebLabel(QZFormHeader1);
    logo->URL = MakerSite::Home();
    Image2 = logo;
    Image2->setPixmap(MakerLogo());
    Image2->setCursor(Qt::PointingHandCursor);
    header->addWidget(sLabelFX1, 1);
    header->addWidget(Image2);
    layout->addWidget(QZFormHeader1);

    sPanel3 = Panel(this);
    auto* search = new QHBoxLayout(sPanel3);
    search->setContentsMargins(6, 4, 6, 4);
    Arama = new QLineEdit(sPanel3);
    Arama->setPlaceholderText(Tr(QStringLiteral("Hızlı arama...")));
    sSpeedButton1 = new QToolButton(sPanel3);
    sSpeedButton1->setText(QStringLiteral("×"));
    sSpeedButton2 = new QToolButton(sPanel3);
    sSpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    search->addWidget(Arama, 1);
    search->addWidget(sSpeedButton1);
    search->addWidget(sSpeedButton2);
    sPanel3->hide();
    layout->addWidget(sPanel3);

    sPanel2 = Panel(this, 26);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setBold(true);
    // The column titles have no layout; each is placed by move at a fixed x of 12, 322 or 442.
    for (const auto& [text, left] :
         {std::pair{QStringLiteral("Program Adı"), 12}, std::pair{QStringLiteral("Yüklü Sürüm"), 322},
          std::pair{QStringLiteral("Güncel Sürüm"), 442}}) {
        auto* title = new QLabel(Tr(text), sPanel2);
        title->setFont(bold);
        title->move(left, 5);
    }
    layout->addWidget(sPanel2);

    sScrollBox1 = new QScrollArea(this);
    sScrollBox1->setFrameShape(QFrame::NoFrame);
    sScrollBox1->setWidgetResizable(true);
    sScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollContent = new QWidget;
    auto* list = new QVBoxLayout(ScrollContent);
    list->setContentsMargins(2, 2, 2, 2);
    list->setSpacing(2);
    list->addStretch(1); // the filler below the last panel
    sScrollBox1->setWidget(ScrollContent);
    sScrollBox1->hide();
    PopupMenu1 = new QMenu(this);
    QAction* all = PopupMenu1->addAction(Tr(QStringLiteral("Tümünü Seç")));
    QAction* none = PopupMenu1->addAction(Tr(QStringLiteral("Seçimleri İptal Et")));
    connect(all, &QAction::triggered, this, [this] { SafeCall([this] { TumunuSecClick(1); }); });
    connect(none, &QAction::triggered, this, [this] { SafeCall([this] { TumunuSecClick(2); }); });
    // A right click on the list opens the select-all / clear-all menu; the menu's tag 1 ticks and
    // tag 2 unticks.
    sScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sScrollBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { PopupMenu1->popup(sScrollBox1->mapToGlobal(APos)); });
    layout->addWidget(sScrollBox1, 1);
    layout->addStretch(0);

    sPanel1 = Panel(this, 49);
    auto* bottom = new QHBoxLayout(sPanel1);
    ButtonYardim = new QPushButton(Tr(QStringLiteral("Yardım")), sPanel1);
    ButtonInstallType = new QPushButton(sPanel1);
    ButtonInstallType->setToolTip(Tr(QStringLiteral("Kurulum tipini değiştirmek için tıklayınız")));
    CheckBoxDownload = new QCheckBox(Tr(QStringLiteral("Sadece Dosyaları İndir")), sPanel1);
    CheckBoxHizli = new QCheckBox(Tr(QStringLiteral("Hızlı Kurulum Yap")), sPanel1);
    ButtonIslem = new QPushButton(Tr(QStringLiteral("İşleme Başla")), sPanel1);
    // The "Tag" property holds the button's mode: 1 starts a walk and 2 cancels one.
    // ButtonIslemClick reads it and StartEvent flips it.
    ButtonIslem->setProperty("Tag", 1);
    for (QWidget* w : {static_cast<QWidget*>(ButtonYardim), static_cast<QWidget*>(ButtonInstallType)})
        bottom->addWidget(w);
    bottom->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(CheckBoxDownload), static_cast<QWidget*>(CheckBoxHizli),
                       static_cast<QWidget*>(ButtonIslem)})
        bottom->addWidget(w);
    // All bottom controls start hidden. ShowWait(false) later shows all of them except
    // ButtonInstallType, which StartWebKontrol shows.
    for (QWidget* w : {static_cast<QWidget*>(ButtonYardim), static_cast<QWidget*>(ButtonInstallType),
                       static_cast<QWidget*>(CheckBoxDownload), static_cast<QWidget*>(CheckBoxHizli),
                       static_cast<QWidget*>(ButtonIslem)})
        w->hide();
    layout->addWidget(sPanel1);

    // The wait panel sits outside the layout and is centred by hand: (739 - 321) / 2 = 209 and
    // (621 - 246) / 2 = 187.
    PanelWait = Panel(this);
    PanelWait->setFrameShape(QFrame::Box);
    PanelWait->setFixedSize(321, 246);
    auto* wait = new QVBoxLayout(PanelWait);
    auto* picture = new QLabel(PanelWait);
    picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    WaitLabel = new QLabel(Tr(QStringLiteral("Sunucuya Bağlanıyor...")), PanelWait);
    WaitLabel->setFont(bold);
    WaitLabel->setAlignment(Qt::AlignCenter);
    SpeedButtonConnectCancel = new QPushButton(Tr(QStringLiteral("İptal")), PanelWait);
    wait->addWidget(picture, 1);
    wait->addWidget(WaitLabel);
    wait->addWidget(SpeedButtonConnectCancel);
    PanelWait->move((width() - PanelWait->width()) / 2, (height() - PanelWait->height()) / 2);
    PanelWait->hide();

    // A one-shot 150 ms timer loads the list. It is started at the end of FormCreate and again
    // after the install type changes.
    TimerProgramYukle = new QTimer(this);
    TimerProgramYukle->setSingleShot(true);
    TimerProgramYukle->setInterval(150);

    // Wraps a member handler so every signal runs it inside SafeCall.
    auto slot = [this](void (TAnaFormF::*AMethod)()) {
        return [this, AMethod] { SafeCall([&] { (this->*AMethod)(); }); };
    };
    connect(TimerProgramYukle, &QTimer::timeout, this, slot(&TAnaFormF::TimerProgramYukleTimer));
    connect(ButtonIslem, &QPushButton::clicked, this, slot(&TAnaFormF::ButtonIslemClick));
    connect(ButtonInstallType, &QPushButton::clicked, this, slot(&TAnaFormF::ButtonInstallTypeClick));
    connect(CheckBoxDownload, &QCheckBox::clicked, this, slot(&TAnaFormF::CheckBoxDownloadClick));
    connect(Arama, &QLineEdit::textChanged, this, slot(&TAnaFormF::AramaChange));
    connect(sSpeedButton1, &QToolButton::clicked, this, slot(&TAnaFormF::ActAramaTemizleExecute));
    connect(sSpeedButton2, &QToolButton::clicked, this, slot(&TAnaFormF::ActAramaTemizleExecute));
    connect(ButtonYardim, &QPushButton::clicked, this, slot(&TAnaFormF::ButtonYardimClick));
    // Cancelling the connection wait closes the whole window; closeEvent then cancels the pending
    // calls.
    connect(SpeedButtonConnectCancel, &QPushButton::clicked, this, [this] { close(); });
    // Ctrl+T clears the search the same way the two search buttons do.
    auto* clearSearch = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), this);
    connect(clearSearch, &QShortcut::activated, this, slot(&TAnaFormF::ActAramaTemizleExecute));
}

// ---- settings

TInstallType TAnaFormF::InstallType() const {
    // A stored value that is not a number reads as 0 through toInt.
    return InstallTypeFromInt(FsAyar->StoredValue(KeyInstallType).toString().toInt());
}

void TAnaFormF::SetInstallType(TInstallType AValue) {
    // Only stores the value; ChooseInstallType writes the file with SaveValues.
    FsAyar->SetStoredValue(KeyInstallType, int(AValue));
    UpdateInstallTypeCaption();
}

// For itServer this gives the translated "Sunucu" plus " Kurulumu"; an unnamed type leaves only "
// Kurulumu".
void TAnaFormF::UpdateInstallTypeCaption() {
    ButtonInstallType->setText(InstallTypeName(InstallType()) + QLatin1Char(' ') +
                               Tr(QStringLiteral("Kurulumu")));
    ButtonInstallType->update();
}

QString TAnaFormF::InstallTypeName(TInstallType AValue) {
    switch (AValue) {
    case itServer:
        return Tr(QStringLiteral("Sunucu"));
    case itClient:
        return Tr(QStringLiteral("İstemci"));
    case itServerClient:
        return Tr(QStringLiteral("Sunucu - İstemci"));
    default:
        return {};
    }
}

QString TAnaFormF::KPAdres() const {
    return QStringLiteral("http://") + FsAyar->StoredValue(KeyIP).toString() + QLatin1Char(':') +
           FsAyar->StoredValue(KeyPort).toString();
}

// Only a single-character value is used, upper-cased, so "d" gives "D" while "D:" or an empty
// value gives "C".
QString TAnaFormF::Surucu() const {
    const QString drive = FsAyar->StoredValue(KeyDrive).toString();
    return drive.size() == 1 ? drive.toUpper() : QStringLiteral("C");
}

bool TAnaFormF::HizliKurulum() const {
    return CheckBoxHizli->isChecked();
}

// Index 1 gives the warning icon; any other index gives the apply icon.
QIcon TAnaFormF::Image(int AIndex) const {
    return style()->standardIcon(AIndex == 1 ? QStyle::SP_MessageBoxWarning : QStyle::SP_DialogApplyButton);
}

// ---- states

void TAnaFormF::ShowWait(bool AVisible, const QString& AText) {
    // An empty text keeps the label's previous text. The main controls always take the opposite
    // visibility of the panel, and raise keeps the loose panel above the list.
    if (!AText.isEmpty())
        WaitLabel->setText(AText);
    PanelWait->setVisible(AVisible);
    SpeedButtonConnectCancel->setVisible(AVisible);
    if (AVisible)
        PanelWait->raise();
    for (QWidget* w : {static_cast<QWidget*>(ButtonIslem), static_cast<QWidget*>(CheckBoxHizli),
                       static_cast<QWidget*>(CheckBoxDownload), static_cast<QWidget*>(ButtonYardim),
                       static_cast<QWidget*>(sScrollBox1)})
        w->setVisible(!AVisible);
}

// FBusy and the button's Tag follow the walk. When it ends, the button is enabled again and the
// wait panel is hidden.
void TAnaFormF::StartEvent(bool IsStart) {
    FBusy = IsStart;
    ButtonInstallType->setEnabled(!IsStart);
    CheckBoxDownload->setEnabled(!IsStart);
    ButtonIslem->setText(Tr(IsStart ? QStringLiteral("İptal Et") : QStringLiteral("İşleme Başla")));
    ButtonIslem->setProperty("Tag", IsStart ? 2 : 1);
    if (!IsStart) {
        ButtonIslem->setEnabled(true);
        ShowWait(false);
    }
}

// Called once the list has loaded: InstallerList builds the panels under ScrollContent, then the
// wait panel gives way to the list, search bar and type button.
void TAnaFormF::StartWebKontrol() {
    InstallerList().LoadPanel(ScrollContent);
    ShowWait(false);
    sPanel3->show();
    UpdateInstallTypeCaption();
    ButtonInstallType->show();
}

// ---- loading

static TTypeChoice ChooseInstallType(TAnaFormF& AForm) {
    // InstallRes 0 means the type dialog was cancelled. A client also needs the control-panel
    // address dialog, and rejecting that one gives Retry instead. The drive and type are saved
    // only after a full choice.
    TK_KurulumTipF dialog(AForm.FsAyar->StoredValue(KeyDrive).toString(), &AForm);
    MessagePresenter().Execute(dialog);
    if (dialog.InstallRes == 0)
        return TTypeChoice::Cancelled;
    if (dialog.InstallRes == itClient) {
        TK_KontrolPanelBilgiF address(*AForm.FsAyar, &AForm);
        if (MessagePresenter().Execute(address) != QDialog::Accepted)
            return TTypeChoice::Retry;
    }
    AForm.SetInstallType(InstallTypeFromInt(dialog.InstallRes));
    AForm.FsAyar->SetStoredValue(KeyDrive, dialog.SelectedDrive);
    AForm.FsAyar->SaveValues();
    return TTypeChoice::Chosen;
}

// With ACloseOnCancel, a rejected address dialog goes back to the type dialog, and a cancelled
// type dialog closes the window. Without it, both end the question with false.
bool TAnaFormF::AskInstallType(bool ACloseOnCancel) {
    for (;;) {
        switch (ChooseInstallType(*this)) {
        case TTypeChoice::Chosen:
            return true;
        case TTypeChoice::Cancelled:
            if (ACloseOnCancel)
                close();
            return false;
        case TTypeChoice::Retry:
            if (!ACloseOnCancel)
                return false;
        }
    }
}

void TAnaFormF::TimerProgramYukleTimer() {
    TimerProgramYukle->stop();
    // A reload would free the panels a running download works on.
    FBusy = true;
    ButtonInstallType->setEnabled(false);
    // The guard clears FBusy and re-enables the type button on every return from this handler.
    const auto done = qScopeGuard([this] {
        FBusy = false;
        ButtonInstallType->setEnabled(true);
    });
    // The type dialog is shown on the first round only when no type is stored.
    bool ask = InstallType() == itNone;
    for (;;) {
        if (ask && !AskInstallType(true))
            return;
        ShowWait(true, Tr(QStringLiteral("Sunucuya Bağlanıyor...")));
        // On success the list replaces the wait panel and the loop ends.
        if (LoadAppList()) {
            StartWebKontrol();
            return;
        }
        if (FClosed)
            return; // closed while connecting: the call was cancelled and nobody waits for a message
        ShowMessageBox(Tr(QStringLiteral("Sunucu bağlantısı yapılamadı lütfen daha sonra tekrar deneyiniz.")),
                       windowTitle(), MB_OK);
        // Only a client gets another round, because its server address may be wrong.
        if (InstallType() != itClient)
            return; // the wait panel stays; its "İptal" closes the window
        // The next round asks again, so a client can enter a different address or type.
        ask = true;
    }
}

// ---- events

void TAnaFormF::ButtonIslemClick() {
    // In start mode InstallerList runs the walk, and StartEvent is expected to switch the button
    // to cancel mode.
    if (ButtonIslem->property("Tag").toInt() == 1) {
        InstallerList().StartInstall();
        return;
    }
    // In cancel mode the list is only flagged; the running walk sees Iptal and stops.
    InstallerList().Iptal = true;
    ButtonIslem->setEnabled(false);
    ButtonIslem->setEnabled(true);
    SpeedButtonConnectCancel->hide();
}

// Ignored while a load or walk runs; a newly chosen type reloads the list through the timer.
void TAnaFormF::ButtonInstallTypeClick() {
    if (FBusy)
        return;
    if (AskInstallType(false))
        TimerProgramYukle->start();
}

void TAnaFormF::CheckBoxDownloadClick() {
    // A walk keeps the mode it started with.
    if (!InstallerList().SetIndirmeModu(CheckBoxDownload->isChecked()))
        CheckBoxDownload->setChecked(InstallerList().IndirmeModu());
}

// The list is filtered on every change of the search text.
void TAnaFormF::AramaChange() {
    InstallerList().Arama(Arama->text());
}

void TAnaFormF::ActAramaTemizleExecute() {
    Arama->clear();
    InstallerList().Arama(QString());
}

// Only records whose temporary object is an application panel are touched, and only checkboxes
// that are visible and enabled. Tag 1 ticks them; any other tag unticks them.
void TAnaFormF::TumunuSecClick(int ATag) {
    for (const TAppInfoRef& record : InstallerList().List)
        if (auto* panel = dynamic_cast<TAppPanel*>(record->TempObject()))
            if (!panel->CheckProcess->isHidden() && panel->CheckProcess->isEnabled())
                panel->CheckProcess->setChecked(ATag == 1);
}

// The popup is destroyed before the choice is acted on; choice -1 or an unknown value does
// nothing.
void TAnaFormF::ButtonYardimClick() {
    int choice = -1;
    {
        TYardimPopup popup(this);
        popup.ShowOnlineButtons(Installer().TurkishInterface);
        MessagePresenter().Execute(popup);
        choice = popup.Durum;
    }
    OpenHelpChoice(choice);
}

// Choice 1 opens the local help (in English when the interface is not Turkish). Choice 2 and
// choice 6 open guides on the maker's site. Choice 3 opens the installation PDF in the language of
// the interface. Choice 4 opens the knowledge base. Choice 5 shows the about box.
void TAnaFormF::OpenHelpChoice(int AChoice) {
    const TInstallerContext& context = Installer();
    switch (AChoice) {
    case 1: {
        TYardimF help(this);
        if (!context.TurkishInterface)
            help.UseEnglish();
        MessagePresenter().Execute(help);
        break;
    }
    case 2:
        OpenWeb(MakerSite::Home() + QStringLiteral("/makaleler/brivan-nasil-kurulur"));
        break;
    case 3:
        context.OpenLink(QUrl::fromLocalFile(
            context.ExeFolder + (context.TurkishInterface ? QStringLiteral("brivankurulum.pdf")
                                                          : QStringLiteral("brivaninstallation.pdf"))));
        break;
    case 4:
        OpenWeb(MakerSite::Home() + (context.TurkishInterface
                                         ? QStringLiteral("/bilgibankasi")
                                         : QStringLiteral("/bilgibankasi/index.php?en//d")));
        break;
    case 5: {
        const TAppInfoRef self = SelfRecord();
        QZAbout1->Caption = windowTitle();
        QZAbout1->ProgramName = self->NameApp();
        QZAbout1->ProgramVersion = self->vRelease().ToText();
        QZAbout1->QzGenel = QzGenel.get();
        QZAbout1->Execute(this);
        break;
    }
    case 6:
        OpenWeb(MakerSite::Home() + QStringLiteral("/makaleler/brivan-8-den-upgrade"));
        break;
    default:
        break;
    }
}

// Marks the list cancelled and sets FClosed, so the loading loop shows no message once its call is
// cancelled; the close is always accepted.
void TAnaFormF::closeEvent(QCloseEvent* AEvent) {
    InstallerList().Iptal = true;
    FClosed = true;
    TBrivanApi::CancelCalls(); // a window that is gone waits for no answer

    AEvent->accept();
}

// Each wheel event that reaches the form scrolls the list by a fixed 24 pixels, whatever the size
// of the wheel step.
void TAnaFormF::wheelEvent(QWheelEvent* AEvent) {
    QScrollBar* bar = sScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() + (AEvent->angleDelta().y() < 0 ? 24 : -24));
    AEvent->accept();
}
