/*
 * Builds and runs message boxes that answer with the platform's button result codes.
 * ShowMessageBox turns a flags word into an icon, a list of answers and a default.
 * CreateQuestionBox adds one button per answer and tags each with its code in a property. The
 * presenter then runs the box, and QuestionAnswer maps how it ended back to a code. The presenter
 * can be replaced through SetMessagePresenter and otherwise runs a plain exec. TMessageForm is a
 * separate, hand-laid-out dialog whose buttons return free values or modal results.
 */
#include "foundation/widgets/message_presenter.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {
class TModalPresenter : public IMessagePresenter {
public:
    int Execute(QDialog& Dialog) override { return Dialog.exec(); }
};

// Not owned; null selects the built-in modal presenter.
IMessagePresenter* gPresenter = nullptr;

// The modal results beyond the platform's codes.
constexpr int AnswerAll = 12, AnswerNoToAll = 13, AnswerYesToAll = 14;

// Each answer's button: Qt's standard one, or one of our own where Qt has none.
struct TAnswerButton {
    int Answer;
    QMessageBox::StandardButton Standard;
    const char* Caption; // of a button of our own
};
// Entries with NoButton are added as accept-role buttons with their translated caption. The others
// use Qt's standard button, so they get Qt's own text and role.
const TAnswerButton AnswerButtons[] = {
    {IDOK, QMessageBox::Ok, nullptr},
    {IDCANCEL, QMessageBox::Cancel, nullptr},
    {IDABORT, QMessageBox::Abort, nullptr},
    {IDRETRY, QMessageBox::Retry, nullptr},
    {IDIGNORE, QMessageBox::Ignore, nullptr},
    {IDYES, QMessageBox::Yes, nullptr},
    {IDNO, QMessageBox::No, nullptr},
    {IDCLOSE, QMessageBox::Close, nullptr},
    {IDHELP, QMessageBox::Help, nullptr},
    {IDTRYAGAIN, QMessageBox::NoButton, QT_TRANSLATE_NOOP("QzMessageBox", "Yeniden Dene")},
    {IDCONTINUE, QMessageBox::NoButton, QT_TRANSLATE_NOOP("QzMessageBox", "Devam")},
    {AnswerAll, QMessageBox::NoButton, QT_TRANSLATE_NOOP("QzMessageBox", "Tümü")},
    {AnswerNoToAll, QMessageBox::NoToAll, nullptr},
    {AnswerYesToAll, QMessageBox::YesToAll, nullptr},
};

// The property of each button that holds its answer.
const char* const AnswerProperty = "QzAnswer";

// The answers of the platform's button sets, in the platform's order (MB_DEFBUTTONn counts in it).
std::vector<int> AnswersOf(int Flags) {
    // The low four bits select the button set; an unknown set falls back to a lone OK.
    switch (Flags & 0x0F) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

QMessageBox::Icon IconOf(int Flags) {
    switch (Flags & 0xF0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The answer of a Qt standard button; 0 for any other value.
int AnswerOfStandard(int Button) {
    // NoButton entries are skipped, so a custom answer is never matched by a standard-button
    // value.
    for (const TAnswerButton& b : AnswerButtons)
        if (b.Standard != QMessageBox::NoButton && b.Standard == Button)
            return b.Answer;
    return 0;
}

std::vector<int> AnswersOfBox(const QMessageBox& Box) {
    std::vector<int> answers;
    for (QAbstractButton* button : Box.buttons())
        if (const QVariant answer = button->property(AnswerProperty); answer.isValid())
            answers.push_back(answer.toInt());
    return answers;
}
} // namespace

int EscapeAnswerOf(const std::vector<int>& AAnswers) {
    // The first refusal found, in this order of preference, becomes the escape answer. A Yes/No
    // box escapes with No, an OK/Cancel box with Cancel, and a lone OK box with OK. A set with
    // none of these, such as Yes to All alone, gets NoAnswer.
    for (int refusal : {IDCANCEL, IDNO, AnswerNoToAll, IDABORT, IDCLOSE, IDOK})
        if (std::find(AAnswers.begin(), AAnswers.end(), refusal) != AAnswers.end())
            return refusal;
    return NoAnswer;
}

namespace {
struct TKind {
    int Result;
    const char* Caption;
};
// By TMsgDlgBtn ordinal.
const TKind Kinds[] = {{IDYES, "Evet"},
                       {IDNO, "Hayır"},
                       {IDOK, "Tamam"},
                       {IDCANCEL, "İptal"},
                       {IDABORT, "Durdur"},
                       {IDRETRY, "Tekrar Dene"},
                       {IDIGNORE, "Yoksay"},
                       {AnswerAll, "Tümü"},
                       {AnswerNoToAll, "Tümüne Hayır"},
                       {AnswerYesToAll, "Tümüne Evet"},
                       {IDHELP, "Yardım"},
                       {IDCLOSE, "Kapat"}};

const TKind* KindOf(TMsgDlgBtn AKind) {
    // An out-of-range ordinal gives null, which the callers turn into NoAnswer or an empty
    // caption.
    const auto i = static_cast<size_t>(AKind);
    return i < std::size(Kinds) ? &Kinds[i] : nullptr;
}

// A question box that cannot be closed without a button where none of its buttons refuses (Qt would take
// a lone button for the escape one).
class TQuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // Without an escape button, Esc is swallowed and the close request is ignored, so the box can
    // end only through one of its buttons.
    void keyPressEvent(QKeyEvent* e) override {
        if (!escapeButton() && e->matches(QKeySequence::Cancel))
            return e->accept();
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!escapeButton())
            return e->ignore();
        QMessageBox::closeEvent(e);
    }
};
} // namespace

int ModalResultOf(TMsgDlgBtn AKind) {
    const TKind* kind = KindOf(AKind);
    return kind ? kind->Result : NoAnswer;
}

QString DefaultCaptionOf(TMsgDlgBtn AKind) {
    const TKind* kind = KindOf(AKind);
    return kind ? QString::fromUtf8(kind->Caption) : QString();
}

IMessagePresenter& MessagePresenter() {
    static TModalPresenter modal;
    return gPresenter ? *gPresenter : modal;
}

void SetMessagePresenter(IMessagePresenter* Presenter) {
    gPresenter = Presenter;
}

std::unique_ptr<QMessageBox> CreateQuestionBox(QMessageBox::Icon AIcon, const QString& ACaption,
                                               const QString& AText, const std::vector<int>& AAnswers,
                                               int ADefault) {
    std::unique_ptr<QMessageBox> box = std::make_unique<TQuestionBox>(
        AIcon, ACaption, AText, QMessageBox::NoButton, QApplication::activeWindow());
    // An empty answer list still gets an OK button so the box can be ended.
    const std::vector<int> answers = AAnswers.empty() ? std::vector<int>{IDOK} : AAnswers;
    const int escape = EscapeAnswerOf(answers);
    for (int answer : answers) {
        const auto def = std::find_if(std::begin(AnswerButtons), std::end(AnswerButtons),
                                      [answer](const TAnswerButton& b) { return b.Answer == answer; });
        if (def == std::end(AnswerButtons))
            continue;
        QAbstractButton* button =
            def->Standard != QMessageBox::NoButton
                ? box->addButton(def->Standard)
                : box->addButton(QCoreApplication::translate("QzMessageBox", def->Caption),
                                 QMessageBox::AcceptRole);
        button->setProperty(AnswerProperty, answer);
        // Only a refusal becomes the escape button, so Esc or the window's close button never
        // yields Yes.
        if (answer == escape && escape != NoAnswer)
            box->setEscapeButton(button);
        // Only push buttons can be the default. When ADefault is not among the answers, no default
        // is set here.
        if (answer == ADefault)
            if (auto* push = qobject_cast<QPushButton*>(button))
                box->setDefaultButton(push);
    }
    return box;
}

int QuestionAnswer(const QMessageBox& ABox, int AResult) {
    // The clicked button's property comes first; the exec result is consulted only when no tagged
    // button was clicked.
    if (const QAbstractButton* clicked = ABox.clickedButton())
        if (const QVariant answer = clicked->property(AnswerProperty); answer.isValid())
            return answer.toInt();
    const std::vector<int> answers = AnswersOfBox(ABox);
    // The exec result counts only when it is a standard button and the box really has a button
    // with that answer.
    if (const int answer = AnswerOfStandard(AResult);
        answer && std::find(answers.begin(), answers.end(), answer) != answers.end())
        return answer;
    // Ended without a button (closed, or its loop left by a quit): the answer of its escape button, as
    // Esc gives it; none where no button refuses, so that a question is never taken as answered yes.
    if (const QAbstractButton* escape = ABox.escapeButton())
        if (const QVariant answer = escape->property(AnswerProperty); answer.isValid())
            return answer.toInt();
    return NoAnswer;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const QString& Text, const QString& Caption, int Flags) {
    const std::vector<int> answers = AnswersOf(Flags);
    // Bits 8 to 11 index the answer list: MB_DEFBUTTON2 in a Yes/No box gives index 1, hence No.
    // An index past the end of the list sets no default.
    const size_t defIndex = size_t((Flags & 0xF00) >> 8);
    return CreateQuestionBox(IconOf(Flags), Caption, Text, answers,
                             defIndex < answers.size() ? answers[defIndex] : 0);
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags) {
    auto box = CreateMessageBox(Text, Caption, Flags);
    return QuestionAnswer(*box, MessagePresenter().Execute(*box));
}

namespace {
int MulDiv(int a, int b, int c) {
    // Rounds to the nearest integer: MulDiv(8, 7, 4) is (56 + 2) / 4 = 14.
    return (a * b + c / 2) / c;
}

} // namespace

QPixmap MessageIconPixmap(int ADlgType) {
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxInformation,
        QStyle::SP_MessageBoxQuestion};
    // A type outside 0 to 3 gives a null pixmap, and the dialog is then laid out without an icon.
    if (ADlgType < 0 || ADlgType > 3)
        return {};
    return QApplication::style()->standardIcon(icons[ADlgType]).pixmap(32, 32);
}

TMessageForm::TMessageForm(QWidget* AParent) : QDialog(AParent) {}

void TMessageForm::ButtonPressed(int AValue) {
    FLastValue = AValue;
    FPressed = true;
    // Records that a button ended the dialog, and its value, before closing with that value as the
    // result.
    done(AValue);
}

void TMessageForm::SetValues(const std::vector<int>& AValues, TButtonValues AKind) {
    if (AKind == TButtonValues::ModalResults) {
        // With modal results, the escape value is the first refusal among them. A dialog without a
        // refusal cannot be dismissed by Esc or by closing the window.
        FNoButtonValue = EscapeAnswerOf(AValues);
        FClosable = FNoButtonValue != NoAnswer;
        return;
    }
    // Free values carry no refusal: the answer is one no button gives.
    FNoButtonValue = -1;
    // Free values may be any integers, so the no-button value is the first of -1, -2 and so on
    // that no button uses. For example, values {-1, 5} give -2.
    while (std::find(AValues.begin(), AValues.end(), FNoButtonValue) != AValues.end())
        --FNoButtonValue;
    FClosable = true;
}

void TMessageForm::reject() {
    // Esc and closing the window both come here; when the dialog is not closable they are ignored.
    if (FClosable)
        done(Answer());
}

QString TMessageForm::ClipboardText() const {
    // The copied text puts the title, the message and the button captions between rules of 27
    // dashes, with CR LF line ends and ampersands removed.
    const QString rule = QString(27, QLatin1Char('-'));
    QString buttons;
    for (QPushButton* b : findChildren<QPushButton*>())
        buttons += QString(b->text()).remove(QLatin1Char('&')) + QStringLiteral("   ");
    const auto* message = findChild<QLabel*>(QStringLiteral("Message"));
    const QStringList lines{rule, windowTitle(), rule, message ? message->text() : QString(),
                            rule, buttons,       rule};
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TMessageForm::keyPressEvent(QKeyEvent* e) {
    // Only Ctrl+C with no other modifier copies the dialog as text and beeps. Other keys get
    // QDialog's handling, including Esc for reject.
    if (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_C) {
        QApplication::beep();
        QApplication::clipboard()->setText(ClipboardText());
        return;
    }
    QDialog::keyPressEvent(e);
}

std::unique_ptr<TMessageForm> CreateCustomMessageDialog(int ADlgType, const QString& ACaption,
                                                        const QString& AMsg, const QStringList& AButtons,
                                                        const std::vector<int>& AValues, int ADefaultValue,
                                                        TButtonValues AKind) {
    // Values beyond the button count are ignored; having fewer values than buttons is an error.
    if (AValues.size() < static_cast<size_t>(AButtons.size()))
        throw Exception(QStringLiteral("Each dialog button needs a value"));
    auto form = std::make_unique<TMessageForm>(QApplication::activeWindow());
    form->setFont(QApplication::font("QMessageBox"));
    form->setLayoutDirection(QApplication::layoutDirection());
    const QFontMetrics fm(form->font());
    const int w =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int h = fm.height();
    const int hMargin = MulDiv(8, w, 4), vMargin = MulDiv(8, h, 8);
    const int hSpacing = MulDiv(10, w, 4), vSpacing = MulDiv(10, h, 8);
    // Buttons are at least 50 quarters of w wide, widened to fit the longest caption plus 20
    // pixels.
    int buttonWidth = MulDiv(50, w, 4);
    const int buttonHeight = MulDiv(14, h, 8), buttonSpacing = MulDiv(4, w, 4);
    for (const QString& caption : AButtons)
        buttonWidth =
            std::max(buttonWidth, fm.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 20);

    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    const QRect text =
        fm.boundingRect(QRect(0, 0, screen.width() / 2, 0), Qt::TextWordWrap | Qt::TextExpandTabs, AMsg);
    const QPixmap icon = MessageIconPixmap(ADlgType);
    const bool hasIcon = !icon.isNull();
    // Example: text 200 pixels wide with an hSpacing of 20 gives 252 once the 32-pixel icon is
    // added.
    const int iconTextWidth = hasIcon ? text.width() + 32 + hSpacing : text.width();
    const int iconTextHeight = hasIcon ? std::max(32, text.height()) : text.height();
    const int count = static_cast<int>(AButtons.size());
    const int groupWidth = count * buttonWidth + std::max(0, count - 1) * buttonSpacing;
    const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    // The dialog is centred on the primary screen's geometry, not on its parent window.
    form->move(screen.width() / 2 - clientWidth / 2, screen.height() / 2 - clientHeight / 2);
    form->setWindowTitle(ACaption);

    if (hasIcon) {
        auto* image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(hMargin, vMargin, 32, 32);
        image->setPixmap(icon);
    }
    auto* message = new QLabel(AMsg, form.get());
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    // The message starts after the icon and spacing when there is an icon, and at the left margin
    // otherwise.
    message->setGeometry(iconTextWidth - text.width() + hMargin, vMargin, text.width(), text.height());

    int x = (clientWidth - groupWidth) / 2;
    const int top = iconTextHeight + vMargin + vSpacing;
    TMessageForm* raw = form.get();
    raw->SetValues(std::vector<int>(AValues.begin(), AValues.begin() + count), AKind);
    for (int i = 0; i < count; ++i) {
        const int value = AValues[static_cast<size_t>(i)];
        auto* button = new QPushButton(AButtons[i], raw);
        button->setGeometry(x, top, buttonWidth, buttonHeight);
        button->setProperty("Tag", value);
        // Each button ends the dialog with its own value, which is also kept in its Tag property.
        QObject::connect(button, &QPushButton::clicked, raw, [raw, value] { raw->ButtonPressed(value); });
        if (value == ADefaultValue) {
            button->setDefault(true);
            button->setFocus();
        }
        x += buttonWidth + buttonSpacing;
    }
    return form;
}
