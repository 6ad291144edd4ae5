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

namespace {
class TModalPresenter : public IMessagePresenter {
public:
    int Execute(QDialog& Dialog) override { return Dialog.exec(); }
};

IMessagePresenter* gPresenter = nullptr;

QMessageBox::StandardButtons ButtonsOf(int Flags) {
    switch (Flags & 0x0F) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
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

// The button Esc presses: Cancel where there is one, else No (a Yes/No question), else OK.
QMessageBox::StandardButton EscapeButtonOf(QMessageBox::StandardButtons Buttons) {
    for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
        if (Buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

// The platform code of a standard button; 0 for any other value.
int PlatformCodeOf(int Button) {
    switch (Button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return 0;
    }
}

// The buttons in the platform's order, so that MB_DEFBUTTONn picks the n-th.
QList<QMessageBox::StandardButton> Ordered(QMessageBox::StandardButtons Buttons) {
    QList<QMessageBox::StandardButton> r;
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        if (Buttons.testFlag(b))
            r << b;
    return r;
}
} // namespace

IMessagePresenter& MessagePresenter() {
    static TModalPresenter modal;
    return gPresenter ? *gPresenter : modal;
}

void SetMessagePresenter(IMessagePresenter* Presenter) {
    gPresenter = Presenter;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const QString& Text, const QString& Caption, int Flags) {
    auto box = std::make_unique<QMessageBox>(IconOf(Flags), Caption, Text, ButtonsOf(Flags),
                                             QApplication::activeWindow());
    const auto ordered = Ordered(ButtonsOf(Flags));
    const int defIndex = (Flags & 0xF00) >> 8;
    if (defIndex < ordered.size())
        box->setDefaultButton(ordered[defIndex]);
    if (QAbstractButton* escape = box->button(EscapeButtonOf(ButtonsOf(Flags))))
        box->setEscapeButton(escape);
    return box;
}

int MessageBoxAnswer(const QMessageBox& Box, int Result) {
    if (const int code = PlatformCodeOf(Result))
        return code;
    // Ended without a button (closed, or its loop left by a quit): the answer of its escape button, as
    // Esc gives it; never one its buttons cannot give, so that a question is never taken as answered yes.
    return PlatformCodeOf(EscapeButtonOf(Box.standardButtons()));
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags) {
    auto box = CreateMessageBox(Text, Caption, Flags);
    return MessageBoxAnswer(*box, MessagePresenter().Execute(*box));
}

namespace {
int MulDiv(int a, int b, int c) {
    return (a * b + c / 2) / c;
}

} // namespace

QPixmap MessageIconPixmap(int ADlgType) {
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxInformation,
        QStyle::SP_MessageBoxQuestion};
    if (ADlgType < 0 || ADlgType > 3)
        return {};
    return QApplication::style()->standardIcon(icons[ADlgType]).pixmap(32, 32);
}

TMessageForm::TMessageForm(QWidget* AParent) : QDialog(AParent) {}

void TMessageForm::ButtonPressed(int AValue) {
    FLastValue = AValue;
    done(AValue);
}

void TMessageForm::reject() {
    done(FLastValue);
}

QString TMessageForm::ClipboardText() const {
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
    if (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_C) {
        QApplication::beep();
        QApplication::clipboard()->setText(ClipboardText());
        return;
    }
    QDialog::keyPressEvent(e);
}

std::unique_ptr<TMessageForm> CreateCustomMessageDialog(int ADlgType, const QString& ACaption,
                                                        const QString& AMsg, const QStringList& AButtons,
                                                        const std::vector<int>& AValues, int ADefaultValue) {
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
    const int iconTextWidth = hasIcon ? text.width() + 32 + hSpacing : text.width();
    const int iconTextHeight = hasIcon ? std::max(32, text.height()) : text.height();
    const int count = static_cast<int>(AButtons.size());
    const int groupWidth = count * buttonWidth + std::max(0, count - 1) * buttonSpacing;
    const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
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
    message->setGeometry(iconTextWidth - text.width() + hMargin, vMargin, text.width(), text.height());

    int x = (clientWidth - groupWidth) / 2;
    const int top = iconTextHeight + vMargin + vSpacing;
    TMessageForm* raw = form.get();
    for (int i = 0; i < count; ++i) {
        const int value = AValues[static_cast<size_t>(i)];
        auto* button = new QPushButton(AButtons[i], raw);
        button->setGeometry(x, top, buttonWidth, buttonHeight);
        button->setProperty("Tag", value);
        QObject::connect(button, &QPushButton::clicked, raw, [raw, value] { raw->ButtonPressed(value); });
        if (value == ADefaultValue) {
            button->setDefault(true);
            button->setFocus();
        }
        x += buttonWidth + buttonSpacing;
    }
    return form;
}
