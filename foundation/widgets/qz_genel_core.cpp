/*
 * Holds the shared application component: a process-wide pointer to the first instance, settings
 * copied by Assign, error logging, a delay that keeps events running, and restart or exit. Work
 * for the GUI thread is posted as call events to a hidden QObject the component owns. Its
 * customEvent runs each call under SafeCall, so PostMethodCall, PostSkinCustomize and
 * PostTouchScreen return at once and their lambdas run later from the event loop. The status-bar
 * and message-box helpers change existing widgets in place.
 */
#include "foundation/widgets/custom_context_menu.h"
#include "foundation/widgets/form_class.h"
#include "foundation/widgets/form_storage.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "platform/codepage.h"
#include "platform/exe_path.h"
#include "platform/message_event.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/safe_call.h"
#include "platform/secret_redaction.h"
#include "platform/string_list.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

// Set by the first TQzGenelCmp constructed and cleared only when that same instance is destroyed;
// later instances leave it alone.
TQzGenelCmp* GlobalQzGenel = nullptr;
// Mirrors the last value given to SetDBIsUnicode; Assign copies FDBIsUnicode directly and leaves
// this flag as it was.
bool GlobalDBIsUnicode = false;

namespace {
// A queued call of the hidden window: the work is typed, no code address travels in it.
class TQzCallEvent : public QEvent {
public:
    TQzCallEvent(int AMessage, std::function<void()> ACall)
        : QEvent(MessageEventType(AMessage)), Call(std::move(ACall)) {}
    std::function<void()> Call;
};
} // namespace

// The hidden window: runs the calls posted to it on the GUI thread.
class TQzHiddenWindow : public QObject {
public:
    TQzHiddenWindow() = default;

protected:
    // Events that are not TQzCallEvent are ignored, and an exception thrown by the queued call is
    // contained by SafeCall instead of leaving the event loop.
    void customEvent(QEvent* e) override {
        if (auto* call = dynamic_cast<TQzCallEvent*>(e))
            SafeCall([&] { call->Call(); });
    }
};

TQzGenelCmp::TQzGenelCmp(TComponent* AOwner)
    : TComponent(AOwner), FileImageIconList(new TStringList()), FHiddenWindow(new TQzHiddenWindow()) {
    // Only the first instance registers itself, so a second component never replaces the global
    // pointer.
    if (!GlobalQzGenel)
        GlobalQzGenel = this;
}

TQzGenelCmp::~TQzGenelCmp() {
    // Finalize runs only when SetComponent recorded a successful Initalize, so the two calls stay
    // paired.
    if (FCustomContextMenuInitalize)
        TCustomContextMenu::Finalize();
    // ActionDBFieldStr is created without a QObject parent in SetComponent, so this component
    // deletes it here; it is null if SetComponent never created it.
    delete ActionDBFieldStr;
    delete FileImageIconList;
    if (GlobalQzGenel == this)
        GlobalQzGenel = nullptr;
}

QObject* TQzGenelCmp::HiddenWindow() const {
    return FHiddenWindow.get();
}

void TQzGenelCmp::SetDBIsUnicode(bool Value) {
    FDBIsUnicode = Value;
    GlobalDBIsUnicode = Value;
}

// Copies only connection, user and program settings; window pointers, shared references and the
// hidden window stay with this instance.
void TQzGenelCmp::Assign(const TQzGenelCmp& Source) {
    DBDateType = Source.DBDateType;
    DatabaseType = Source.DatabaseType;
    DBUserName = Source.DBUserName;
    DBPassword = Source.DBPassword;
    DBCharSet = Source.DBCharSet;
    DBCollate = Source.DBCollate;
    FDBIsUnicode = Source.FDBIsUnicode;
    DBServer = Source.DBServer;
    Yetkili = Source.Yetkili;
    YetkiliDuzeyi = Source.YetkiliDuzeyi;
    MesajTipi = Source.MesajTipi;
    DBPath = Source.DBPath;
    ServerDate = Source.ServerDate;
    BaslangicSure = Source.BaslangicSure;
    FormGosterimTipi = Source.FormGosterimTipi;
    VeritabaniDilIslemi = Source.VeritabaniDilIslemi;
    LoginUserName = Source.LoginUserName;
    LoginUserPass = Source.LoginUserPass;
    PersonelAdi = Source.PersonelAdi;
    PersonelSoyadi = Source.PersonelSoyadi;
    PersonelDahili = Source.PersonelDahili;
    PersonelBlKodu = Source.PersonelBlKodu;
    Server_ExeSurum = Source.Server_ExeSurum;
    ProgramTuru = Source.ProgramTuru;
    ProgramSurum = Source.ProgramSurum;
    Server_UpdatePort = Source.Server_UpdatePort;
    IsSetupFileExists = Source.IsSetupFileExists;
}

void TQzGenelCmp::AddError(const QString& AText) {
    try {
        // IniDizini creates its folder and may throw; the catch below swallows that, like a failed
        // open, so logging never raises to the caller.
        QFile file(IniDizini() + QStringLiteral("Error.Log"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        // Each call appends one line: the timestamp, " : ", then the text after RedactSecrets,
        // converted by UnicodeToAnsi and ended with CR LF.
        const QString line = FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), Now()) +
                             QStringLiteral(" : ") + RedactSecrets(AText);
        file.write(UnicodeToAnsi(line + QStringLiteral("\r\n")));
    } catch (...) {
    }
}

// Writes to Qt's debug output with the executable's file name in front, e.g. "app - text".
void TQzGenelCmp::OutputString(const QString& AText) {
    qDebug().noquote() << QStringLiteral("%1 - %2").arg(ExtractFileName(ApplicationExeName()), AText);
}

void TQzGenelCmp::QzDelay(int AMilliseconds) {
    // Negative delays return at once without handling any event.
    if (AMilliseconds < 0)
        return;
    QElapsedTimer timer;
    timer.start();
    // Each pass waits for input or a posted call, at most for the time left (one second at most), then
    // handles what is pending. The time is tested only between passes: 0 runs one pass, which waits for
    // the next event up to a second, as the old message wait did.
    do {
        const qint64 left = AMilliseconds - timer.elapsed();
        // The single-shot timer is the wake-up source: WaitForMoreEvents blocks until some event
        // arrives, and this timer makes sure one does. Example: 2500 ms runs passes capped at
        // 1000, 1000, then about 500 ms, each ending early if other events come in.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(static_cast<int>(AMilliseconds == 0 ? 1000 : std::clamp<qint64>(left, 1, 1000)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Handles whatever is still pending after the first call, without waiting.
        QCoreApplication::processEvents();
    } while (timer.elapsed() <= AMilliseconds);
}

// Schedules a repaint of each widget among AControl's listed components; a failure on one entry
// does not stop the rest, and a null AControl does nothing.
void TQzGenelCmp::ThemeControlRefresh(TComponent* AControl) {
    if (!AControl)
        return;
    for (TComponent* c : AControl->ComponentList()) {
        try {
            if (auto* w = dynamic_cast<QWidget*>(c))
                w->update();
        } catch (...) {
        }
    }
}

void TQzGenelCmp::CreateJvStorage(QWidget* Form, TJvFormStorage* Storage) {
    if (!Form || !Storage)
        return;
    const QString className = TypeClassName(typeid(*Form));
    auto* storage = new TJvAppIniFileStorage(Form, dynamic_cast<TComponent*>(Form));
    try {
        // A second component of the form with this name makes SetName throw; the storage is then
        // kept unnamed.
        storage->SetName(QStringLiteral("JvAppIniFileStorage1"));
    } catch (const std::exception&) {
        // Another component of the form has the name already: the storage works without one.
    }
    // The section path drops the first character of the class name and ends with a backslash,
    // while the file name below keeps the full class name.
    Storage->AppStoragePath = className.mid(1) + QLatin1Char('\\');
    storage->Location = TJvAppIniFileStorage::TLocation::Custom;
    storage->FileName = ResolveLocalPath(FormAyarDizini() + className + QStringLiteral(".ini"));
    Storage->AppStorage = storage;
    // Reload must come before RestoreFormPlacement so the placement is read from the file just
    // assigned.
    storage->Reload();
    Storage->RestoreFormPlacement();
}

void TQzGenelCmp::ApplicationRestart() {
    // The new copy is started before this process ends; StartDetached's result is not checked.
    StartDetached(ApplicationExeName(), QString());
    ApplicationTerminate();
}

void TQzGenelCmp::ApplicationTerminate() {
    // std::_Exit ends the process at once: no destructors, atexit handlers or Qt shutdown run, so
    // unsaved state is lost.
    std::_Exit(0);
}

void TQzGenelCmp::PostMethodCall(const TNotifyEvent& AMethod, TObject* ASender) {
    // A null sender is replaced by this component, and the message kind records whether the caller
    // gave one.
    TObject* sender = ASender ? ASender : this;
    const int message = ASender ? QZ_MSG_QUEUEDCALLSENDER : QZ_MSG_QUEUEDCALL;
    // The call runs later on the hidden window's thread from the event loop; AMethod is copied
    // into the lambda and tested there, so an empty handler does nothing. Qt drops events still
    // pending when the hidden window is deleted.
    QCoreApplication::postEvent(FHiddenWindow.get(), new TQzCallEvent(message, [AMethod, sender] {
                                    if (AMethod)
                                        AMethod(sender);
                                }));
}

void TQzGenelCmp::PostSkinCustomize(ISkinManager* AManager) {
    // The manager is tested for null when the event runs, not when it is posted.
    QCoreApplication::postEvent(FHiddenWindow.get(), new TQzCallEvent(QZ_MSG_SKINCUSTOMIZE, [AManager] {
                                    if (AManager)
                                        AManager->Customize();
                                }));
}

void TQzGenelCmp::PostTouchScreen() {
    // TouchScreenEnlarge looks for a visible message box when the event is handled, not when it is
    // posted.
    QCoreApplication::postEvent(FHiddenWindow.get(),
                                new TQzCallEvent(QZ_MSG_TOUCHSCREEN, [this] { TouchScreenEnlarge(); }));
}

// Works on the first visible QMessageBox among the top-level widgets; nothing happens when
// TouchScreen is off or no box is shown.
void TQzGenelCmp::TouchScreenEnlarge() {
    if (!TouchScreen)
        return;
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
            box = b;
            break;
        }
    if (!box)
        return;
    const QRect g = box->geometry();
    // The box grows by 50 px and moves up 25 px, so it stays centred on its old middle;
    // setFixedSize also keeps layout from shrinking it back.
    box->setFixedSize(g.width(), g.height() + 50);
    box->move(box->x(), box->y() - 25);
    // Button heights are raised only when the box is also the active window.
    if (QApplication::activeWindow() != box)
        return;
    for (auto id : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
        if (QAbstractButton* button = box->button(id))
            button->setMinimumHeight(button->height() + 50);
}

void TQzGenelCmp::StatusBarRefresh(QStatusBar* AStatusBar) {
    if (AStatusBar)
        AStatusBar->repaint();
}

void TQzGenelCmp::SBarProgressOlst(QProgressBar* AGauge, QStatusBar* AStatusBar, const QString& AStatement,
                                   int ALeft) {
    if (!AGauge || !AStatusBar)
        return;
    // Visibility is read against the old parent before setParent, because reparenting hides a
    // widget in Qt; it is restored at the end.
    const bool visible = AGauge->isVisibleTo(AGauge->parentWidget());
    AGauge->hide();
    AGauge->setParent(AStatusBar);
    AGauge->setMaximum(0);
    AGauge->setValue(0);
    // The bar runs from ALeft to the status bar's right edge, 2 px below its top. Example: a
    // 600x22 status bar with ALeft 200 gives a 400x20 bar at (200, 2).
    AGauge->setGeometry(ALeft, 2, AStatusBar->width() - ALeft, AStatusBar->height() - 2);
    QPalette palette = AGauge->palette();
    palette.setColor(QPalette::Highlight, Qt::blue);
    AGauge->setPalette(palette);
    AGauge->setProperty("Statement", AStatement);
    AGauge->setVisible(visible);
    AStatusBar->update();
}
