/*
 * Message boxes and dialogs for TQzGenelCmp, together with TK_DSA_MesajF, a notice the user can
 * tell not to show again. Each message method first offers its text to FOnMessageHook through
 * MessageHook. When the hook accepts, no box is shown, and for questions the hook's AResult
 * becomes the answer. The Exit variants focus the given control, switching tab pages to reach it,
 * show the message, and then call Abort or return false. TK_DSA_MesajF keeps each notice's choice
 * as a boolean key under section DSA in DSA.ini in the ini folder: the key is read before the
 * notice is shown and written when it closes.
 */
#include "foundation/core/utils_environment.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"
#include "foundation/widgets/ui_services.h"
#include "platform/exception.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace {
// MesajAyarla reads and SaveChoice writes under this same section name.
const QString DSASection = QStringLiteral("DSA");

QString ApplicationTitle() {
    return TUtils::ApplicationTitle();
}

// Focuses a control, first showing the tab pages that hold it.
void FocusControl(QWidget* Control) {
    if (!Control)
        return;
    // The walk goes from the control up to the top. At each level, a page of a QStackedWidget is
    // made current. A QTabWidget keeps its pages in such a stack, so the tab widget itself is
    // switched to keep its tab bar in step. Nested pages are switched innermost first, and a null
    // control does nothing.
    for (QWidget* child = Control; child; child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (stack && stack->indexOf(child) >= 0) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
            else
                stack->setCurrentWidget(child);
        }
    }
    Control->setFocus();
}
} // namespace

bool TQzGenelCmp::MessageHook(TMesajHookType AKind, const QString& AText, int& AResult) {
    // Without a hook, false is returned so the normal box is shown. accept starts false, so the
    // hook has to set it to take over, and AResult passes through for the hook to fill.
    if (!FOnMessageHook)
        return false;
    bool accept = false;
    FOnMessageHook(accept, AKind, AText, AResult);
    return accept;
}

void TQzGenelCmp::MesajBilgi(const QString& Mesaj, uint16_t MesajTipiA, QWidget* Control) {
    int ignored = 0;
    if (MessageHook(TMesajHookType::mhtMesajBilgi, Mesaj, ignored))
        return;
    // A MesajTipiA of 1 always gives a message box. Any other type, with a control and a
    // BalloonHint, shows a 5000 ms balloon at the control instead.
    if (MesajTipiA != 1 && Control && BalloonHint) {
        BalloonHint->ActivateHint(Control, Mesaj, _(QStringLiteral("Bilgi")), 5000);
        return;
    }
    PostTouchScreen();
    ShowMessageBox(Mesaj, ApplicationTitle() + QStringLiteral(" - ") + _(QStringLiteral("Bilgi")),
                   MB_ICONASTERISK);
}

void TQzGenelCmp::MesajBilgiB(const QString& Mesaj, QWidget* Control) {
    // The component's own MesajTipi field chooses between balloon and box.
    MesajBilgi(Mesaj, MesajTipi, Control);
}

void TQzGenelCmp::MesajBilgiExit(bool Sart, const QString& Mesaj, uint16_t MesajTipiA, QWidget* Control) {
    if (!Sart)
        return;
    int ignored = 0;
    // If the hook accepts, both the box and the Abort are skipped. Otherwise MesajBilgi offers the
    // same text to the hook again, this time as mhtMesajBilgi.
    if (MessageHook(TMesajHookType::mhtMesajBilgiExit, Mesaj, ignored))
        return;
    FocusControl(Control);
    MesajBilgi(Mesaj, MesajTipiA, Control);
    Abort();
}

void TQzGenelCmp::MesajBilgiExitB(bool Sart, const QString& Mesaj, QWidget* Control) {
    MesajBilgiExit(Sart, Mesaj, MesajTipi, Control);
}

bool TQzGenelCmp::MesajBilgiExitF(bool Sart, const QString& Mesaj, uint16_t MesajTipiA, QWidget* Control) {
    // The result is true when there is nothing to report and false after the message. If the hook
    // accepts, the result is true only when the hook set 1.
    if (!Sart)
        return true;
    int result = 0;
    if (MessageHook(TMesajHookType::mhtMesajBilgiExitF, Mesaj, result))
        return result == 1;
    FocusControl(Control);
    MesajBilgi(Mesaj, MesajTipiA, Control);
    return false;
}

void TQzGenelCmp::MesajBilgiExitDs(int ADisableCount, const std::function<void()>& AEnableControls, bool Sart,
                                   const QString& Mesaj, uint16_t MesajTipiA, QWidget* Control) {
    if (!Sart)
        return;
    int ignored = 0;
    if (MessageHook(TMesajHookType::mhtMesajBilgiExit, Mesaj, ignored))
        return;
    // When ADisableCount is nonzero, controls are re-enabled before focusing, because Qt does not
    // give focus to a disabled widget. An empty message skips the box but still calls Abort.
    if (ADisableCount != 0 && AEnableControls)
        AEnableControls();
    FocusControl(Control);
    if (!Mesaj.isEmpty())
        MesajBilgi(Mesaj, MesajTipiA, Control);
    Abort();
}

int TQzGenelCmp::MesajYESNO(const QString& Mesaj, int Pos, int Iconx) {
    int result = 0;
    if (MessageHook(TMesajHookType::mhtMesajYesNo, Mesaj, result))
        return result;
    PostTouchScreen();
    // Pos and Iconx are added into the flags, so the caller supplies the default-button and icon
    // flags.
    return ShowMessageBox(Mesaj, ApplicationTitle() + QLatin1Char(' ') + _(QStringLiteral("Soru")),
                          Pos + Iconx + MB_YESNO);
}

int TQzGenelCmp::MesajGosterONAY(TMesajGosterONAYTipi MsgDrm, uint16_t DefaultButonState) {
    const bool deleting = MsgDrm == TMesajGosterONAYTipi::mtKayitSil;
    const QString text = deleting
                             ? _(QStringLiteral("Bu kaydı silmek istediğinizden emin misiniz?"))
                             : _(QStringLiteral("Kart üzerindeki değişiklikleri kaydetmek ister misiniz?"));
    int result = 0;
    if (MessageHook(TMesajHookType::mhtMesajOnay, text, result))
        return result;
    PostTouchScreen();
    // Deleting asks yes/no with the caller's default button. Saving asks yes/no/cancel and ignores
    // DefaultButonState. The title is only the translated question word, without the application
    // title.
    const int flags =
        deleting ? DefaultButonState + MB_ICONQUESTION + MB_YESNO : MB_ICONQUESTION + MB_YESNOCANCEL;
    return ShowMessageBox(text, _(QStringLiteral("Soru")), flags);
}

namespace {
QString DialogCaption(const TQzGenelCmp& AGenel, const QString& ACaption) {
    // A blank or whitespace-only caption is replaced by the application title and the translated
    // question word.
    return ACaption.trimmed().isEmpty()
               ? ApplicationTitle() + QLatin1Char(' ') + AGenel._(QStringLiteral("Soru"))
               : ACaption;
}

int RunCustomDialog(TMessageForm& AForm) {
    // The answer is read only after the modal run has ended.
    MessagePresenter().Execute(AForm);
    return AForm.Answer();
}
} // namespace

int TQzGenelCmp::OzelDiyalog(TMsgDlgType DlgType, const QString& Caption, const QString& Msg,
                             const QStringList& Buttons, const std::vector<int>& Values, int DefaultValue) {
    // Values are matched to Buttons by position, and DefaultValue is chosen among Values.
    const auto form = CreateCustomMessageDialog(static_cast<int>(DlgType), DialogCaption(*this, Caption), Msg,
                                                Buttons, Values, DefaultValue);
    return RunCustomDialog(*form);
}

int TQzGenelCmp::OzelDiyalog(TMsgDlgType DlgType, const QString& Caption, const QString& Msg,
                             const QStringList& Buttons, const TMsgDlgButtons& Kinds,
                             TMsgDlgBtn DefaultButton) {
    QStringList captions;
    std::vector<int> results;
    // Captions come from Buttons by position, in the order Kinds yields the kinds. For example,
    // with three kinds and Buttons {"Evet"}, the first kind gets "Evet" and the other two get
    // their default captions.
    for (TMsgDlgBtn kind : Kinds) {
        const int n = static_cast<int>(results.size());
        captions << (n < Buttons.size() ? Buttons[n] : DefaultCaptionOf(kind));
        results.push_back(ModalResultOf(kind));
    }
    // A default button that is not among Kinds leaves the dialog with no default answer.
    const int defaultResult = Kinds.count(DefaultButton) ? ModalResultOf(DefaultButton) : NoAnswer;
    const auto form =
        CreateCustomMessageDialog(static_cast<int>(DlgType), DialogCaption(*this, Caption), Msg, captions,
                                  results, defaultResult, TButtonValues::ModalResults);
    return RunCustomDialog(*form);
}

void TQzGenelCmp::DSAMesajGoster(const QString& AMesaj, const QString& aDSAName, bool aOtoKapan,
                                 int aKapanmaSuresi) {
    // The notice is parented to the active window. MesajAyarla shows it modally only if its key
    // allows it, and the form is destroyed when this method returns.
    TK_DSA_MesajF form(this, QApplication::activeWindow());
    form.MesajAyarla(AMesaj, aDSAName, aKapanmaSuresi, aOtoKapan);
}

TK_DSA_MesajF::TK_DSA_MesajF(TQzGenelCmp* AGenel, QWidget* AParent) : QDialog(AParent), FGenel(AGenel) {
    setObjectName(QStringLiteral("K_DSA_MesajF"));
    QFont tahoma(QStringLiteral("Tahoma"));
    setFont(tahoma);
    // setFixedSize must come before the bottom label below, which takes its position from height()
    // and width().
    setFixedSize(344, 167);
    auto* image = new TQzNamedOwned<QLabel>(this, QStringLiteral("Image1"), this);
    image->setGeometry(5, 21, 32, 32);
    image->setPixmap(MessageIconPixmap(static_cast<int>(TMsgDlgType::mtInformation)));
    QFont bold = tahoma;
    bold.setBold(true);
    LabelMesaj = new TQzNamedOwned<QLabel>(this, QStringLiteral("LabelMesaj"), this);
    LabelMesaj->setGeometry(40, 8, 296, 65);
    LabelMesaj->setFont(bold);
    LabelMesaj->setWordWrap(true);
    LabelMesaj->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelOTOKAPAT = new TQzNamedOwned<QLabel>(this, QStringLiteral("LabelOTOKAPAT"), this);
    LabelOTOKAPAT->setGeometry(0, height() - 20, width(), 20);
    LabelOTOKAPAT->setAlignment(Qt::AlignCenter);
    LabelOTOKAPAT->setFont(bold);
    QzWinButton1 =
        new TQzNamedOwned<QPushButton>(this, QStringLiteral("QzWinButton1"), QStringLiteral("Tamam"), this);
    QzWinButton1->setGeometry(95, 88, 153, 30);
    QzWinButton1->setCursor(Qt::PointingHandCursor);
    connect(QzWinButton1, &QPushButton::clicked, this, &QDialog::accept);
    CheckDSA = new TQzNamedOwned<QCheckBox>(this, QStringLiteral("CheckDSA"),
                                            QStringLiteral("Bu mesajı bir daha gösterme"), this);
    CheckDSA->move(8, 124);
    // The timer ticks once a second and only runs when auto-close is requested. Each tick runs
    // inside SafeCall, so an exception from it does not escape into the event loop.
    JvTimer1 = new QTimer(this);
    JvTimer1->setInterval(1000);
    connect(JvTimer1, &QTimer::timeout, this, [this] { SafeCall([this] { TimerTick(); }); });
}

TK_DSA_MesajF::~TK_DSA_MesajF() = default;

bool TK_DSA_MesajF::MesajAyarla(const QString& AMesaj, const QString& ADSAName, int ASeconds,
                                bool AOtoKapan) {
    // FIni is kept for SaveChoice, which writes when the dialog closes.
    OtoKapanMesaj = FGenel->_(QStringLiteral("saniye sonra pencere kapanacaktır."));
    FIni = std::make_unique<TMemIniFile>(FGenel->IniDizini() + QStringLiteral("DSA.ini"));
    // A missing key reads as true, so a name not yet in DSA.ini is shown. A false key returns
    // without showing anything, and FName stays empty.
    if (!FIni->ReadBool(DSASection, ADSAName, true))
        return false;
    LabelMesaj->setText(AMesaj);
    LabelOTOKAPAT->clear();
    FName = ADSAName;
    CheckDSA->setChecked(false);
    OtoKapanSure = ASeconds;
    // Without auto-close, the countdown label is hidden and the height is set to 180.
    if (AOtoKapan)
        JvTimer1->start();
    else {
        LabelOTOKAPAT->hide();
        setFixedHeight(180);
    }
    FGenel->ControlDilYukle(this);
    QzWinButton1->setFocus();
    MessagePresenter().Execute(*this);
    return true;
}

void TK_DSA_MesajF::TimerTick() {
    // The label shows the value after it has been decremented. With ASeconds 3 the ticks show 2, 1
    // and 0, and the dialog closes on the third tick. With 0 or less, the first tick closes it.
    --OtoKapanSure;
    LabelOTOKAPAT->setText(Format(QStringLiteral("%d ") + OtoKapanMesaj, {OtoKapanSure}));
    if (OtoKapanSure < 1) {
        JvTimer1->stop();
        reject();
    }
}

void TK_DSA_MesajF::done(int r) {
    // Runs inside the button's and the timer's handlers: a choice that cannot be saved is reported,
    // and the window closes all the same.
    SafeCall([this] { SaveChoice(); });
    // Every way of closing comes here, including the button's accept, the timer's reject and
    // Escape.
    QDialog::done(r);
}

void TK_DSA_MesajF::SaveChoice() {
    if (!FIni || FName.isEmpty())
        return;
    // The inverted checkbox is stored: a checked box saves false, which MesajAyarla then reads as
    // "do not show". An unchecked close writes true each time, and UpdateFile saves the file to
    // disk.
    FIni->WriteBool(DSASection, FName, !CheckDSA->isChecked());
    FIni->UpdateFile();
}
