/*
 * Gives scripts the message dialogs. RegisterTypes declares the dialog types and the button-set
 * and modal-result constants, and Register adds ShowMessage, MessageDlg and InputBox. Button sets
 * travel as bit masks, one bit per TMsgDlgBtn ordinal: SetValue turns a mask into a script set for
 * the constants, and ButtonBits turns a script set back into a mask. MessageDlg maps each set bit
 * to a modal result. It then builds a question box whose icon and caption follow the dialog type,
 * and runs it through the message presenter.
 */
#include "script/host/qz_script_dialogs.h"

#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_register.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <iterator>

namespace QzScriptDialogs {

namespace {

using V = TScriptValue;

using enum TMsgDlgBtn;

// One past the ordinal of mbClose, so the loops below look only at button ordinals up to mbClose.
const int kButtonCount = static_cast<int>(mbClose) + 1;

// Sets one bit for each listed button, at the button's ordinal; buttons of ordinals 0 and 1 give
// 0b11 = 3.
uint32_t Bits(std::initializer_list<TMsgDlgBtn> AButtons) {
    uint32_t bits = 0;
    for (TMsgDlgBtn b : AButtons)
        bits |= 1u << static_cast<int>(b);
    return bits;
}

const std::pair<const char*, uint32_t> kButtonSets[] = {
    {"mbYesNo", Bits({mbYes, mbNo})},
    {"mbYesNoCancel", Bits({mbYes, mbNo, mbCancel})},
    {"mbYesAllNoAllCancel", Bits({mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel})},
    {"mbOKCancel", Bits({mbOK, mbCancel})},
    {"mbAbortRetryIgnore", Bits({mbAbort, mbRetry, mbIgnore})},
    {"mbAbortIgnore", Bits({mbAbort, mbIgnore})}};

const std::pair<const char*, int> kModalResults[] = {
    {"mrNone", mrNone},   {"mrOk", mrOk},           {"mrCancel", mrCancel},     {"mrAbort", mrAbort},
    {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore},   {"mrYes", mrYes},           {"mrNo", mrNo},
    {"mrClose", mrClose}, {"mrHelp", mrHelp},       {"mrTryAgain", mrTryAgain}, {"mrContinue", mrContinue},
    {"mrAll", mrAll},     {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll}};

// All 32 bits are checked, and bit i becomes member i of the new set.
V SetValue(uint32_t ABits) {
    auto* set = new TScriptSetData;
    for (int i = 0; i < 32; ++i)
        if (ABits & (1u << i))
            set->Set(i);
    return V::Heap(TScriptValueKind::Set, set);
}

} // namespace

// A value that is not a set gives 0, which MessageDlg treats as OK alone; set members past mbClose
// are dropped.
uint32_t ButtonBits(const V& AValue) {
    uint32_t bits = 0;
    if (const TScriptSetData* set = AValue.Deref().SetData())
        for (int i = 0; i < kButtonCount; ++i)
            if (set->Has(i))
                bits |= 1u << i;
    return bits;
}

namespace {

// Ordinals follow the TMsgDlgType order registered below, so 0 is mtWarning and 3 is
// mtConfirmation; mtCustom (4) and any other value get no icon.
QMessageBox::Icon IconOf(int ADlgType) {
    switch (ADlgType) {
    case 0:
        return QMessageBox::Warning;
    case 1:
        return QMessageBox::Critical;
    case 2:
        return QMessageBox::Information;
    case 3:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

QString CaptionOf(int ADlgType) {
    static const char* const captions[] = {"Uyarı", "Hata", "Bilgi", "Onay"};
    // Types 0 to 3 get a fixed caption each; mtCustom and out-of-range types fall back to the
    // application name.
    if (ADlgType >= 0 && ADlgType < static_cast<int>(std::size(captions)))
        return QString::fromUtf8(captions[ADlgType]);
    return QCoreApplication::applicationName();
}

} // namespace

int MessageDlg(const QString& AMsg, int ADlgType, uint32_t AButtons, QWidget* AParent) {
    // An empty mask would leave a box without buttons, so it becomes OK alone.
    if (AButtons == 0)
        AButtons = 1u << static_cast<int>(mbOK);
    std::vector<int> answers;
    // Answers are added in ordinal order, so mbYesNoCancel yields the modal results of mbYes, mbNo
    // and mbCancel, in that order.
    for (int i = 0; i < kButtonCount; ++i)
        if (AButtons & (1u << i))
            answers.push_back(ModalResultOf(static_cast<TMsgDlgBtn>(i)));
    auto box = CreateQuestionBox(IconOf(ADlgType), CaptionOf(ADlgType), AMsg, answers);
    // Passing the box's own window flags keeps it a separate window instead of turning it into a
    // child widget of AParent.
    if (AParent)
        box->setParent(AParent, box->windowFlags());
    return QuestionAnswer(*box, MessagePresenter().Execute(*box));
}

void RegisterTypes(TScriptEngine& e) {
    auto type = [&e](const QString& AName, const QString& AText) {
        // Names the compiler already knows are skipped, so registering on an engine that already
        // declares them does not define them twice.
        if (!QzPsRegister::CompilerKnowsType(e, AName))
            e.RegisterType(AName, AText);
    };
    type(QStringLiteral("TMsgDlgType"),
         QStringLiteral("(mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)"));
    type(QStringLiteral("TMsgDlgBtn"),
         QStringLiteral("(mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, "
                        "mbNoToAll, mbYesToAll, mbHelp, mbClose)"));
    type(QStringLiteral("TMsgDlgButtons"), QStringLiteral("set of TMsgDlgBtn"));
    for (const auto& [name, bits] : kButtonSets)
        if (!QzPsRegister::CompilerKnowsType(e, QString::fromLatin1(name)))
            e.RegisterConstant(QString::fromLatin1(name), SetValue(bits), QStringLiteral("TMsgDlgButtons"));
    for (const auto& [name, value] : kModalResults)
        if (!QzPsRegister::CompilerKnowsType(e, QString::fromLatin1(name)))
            e.RegisterConstant(QString::fromLatin1(name), V::Int(value), QStringLiteral("Integer"));
}

void Register(TScriptEngine& e) {
    RegisterTypes(e);
    e.RegisterFunction(QStringLiteral("procedure ShowMessage(const Msg: string);"), [](TScriptCall& c) {
        // Type 4 is mtCustom, which means no icon, the application name as caption and a single OK
        // button.
        MessageDlg(c.Str(0), 4, 1u << static_cast<int>(mbOK));
        return V();
    });
    e.RegisterFunction(
        QStringLiteral(
            "function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; "
            "HelpCtx: Longint): Integer;"),
        [](TScriptCall& c) {
            return V::Int(MessageDlg(c.Str(0), static_cast<int>(c.Int(1)), ButtonBits(c.Arg(2))));
        });
    e.RegisterFunction(
        QStringLiteral("function InputBox(const ACaption, APrompt, ADefault: string): string;"),
        [](TScriptCall& c) {
            QInputDialog dialog;
            dialog.setWindowTitle(c.Str(0));
            dialog.setLabelText(c.Str(1));
            dialog.setTextValue(c.Str(2));
            const bool ok = MessagePresenter().Execute(dialog) == QDialog::Accepted;
            // A cancelled or closed dialog returns the default text rather than what was typed.
            return V::Str(ok ? dialog.textValue() : c.Str(2));
        });
}

} // namespace QzScriptDialogs
