/*
 * Each control forwards a Qt signal to its TNotifyEvent through SafeCall. The combo box and the
 * memo keep a TStringList in step with the widget: a change to the list rebuilds the widget, and
 * the memo also writes typed text back into Lines. FSyncing stops the memo's two directions from
 * triggering each other.
 */
#include "script/host/qz_script_std_controls.h"

#include "platform/safe_call.h"
#include "script/host/qz_script_events.h"

#include <QHBoxLayout>
#include <QLabel>

TPsPanel::TPsPanel(QWidget* AParent, TComponent* AOwner)
    : QFrame(AParent), TComponent(AOwner), FCaption(new QLabel(this)) {
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FCaption, 0, Qt::AlignCenter);
}

QString TPsPanel::Caption() const {
    return FCaption->text();
}

void TPsPanel::SetCaption(const QString& AValue) {
    FCaption->setText(AValue);
}

TPsCheckBox::TPsCheckBox(QWidget* AParent, TComponent* AOwner) : QCheckBox(AParent), TComponent(AOwner) {
    // stateChanged also fires when code sets the state, so OnClick runs then too.
    QObject::connect(this, &QCheckBox::stateChanged, this, [this] { SafeCall([this] { OnClick(this); }); });
}

TPsComboBox::TPsComboBox(QWidget* AParent, TComponent* AOwner) : QComboBox(AParent), TComponent(AOwner) {
    setEditable(true); // typed text, as the platform's default drop-down style
    Items.OnChange = [this](TObject*) { ItemsChanged(); };
    QObject::connect(this, &QComboBox::currentTextChanged, this,
                     [this] { SafeCall([this] { OnChange(this); }); });
}

void TPsComboBox::ItemsChanged() {
    const QString text = currentText();
    // Signals are blocked so that rebuilding the list does not fire OnChange through
    // currentTextChanged.
    const QSignalBlocker block(this);
    clear();
    addItems(Items.ToStringList());
    // When the text is not among the new items, findText gives -1, and setEditText then puts the
    // typed text, for example "abc", back into the edit field.
    setCurrentIndex(findText(text));
    setEditText(text);
}

TPsMemo::TPsMemo(QWidget* AParent, TComponent* AOwner) : QPlainTextEdit(AParent), TComponent(AOwner) {
    Lines.OnChange = [this](TObject*) { LinesChanged(); };
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Lines.SetText fires Lines.OnChange, but LinesChanged returns early while FSyncing is
        // set, so each edit raises OnChange only once, from this lambda.
        if (FSyncing)
            return;
        FSyncing = true;
        Lines.SetText(toPlainText());
        FSyncing = false;
        SafeCall([this] { OnChange(this); });
    });
}

void TPsMemo::LinesChanged() {
    if (FSyncing)
        return;
    FSyncing = true;
    QStringList lines = Lines.ToStringList();
    // setPlainText emits textChanged, and the lambda returns early while FSyncing is set, so
    // OnChange runs only once, on the line below.
    setPlainText(lines.join(u'\n'));
    FSyncing = false;
    SafeCall([this] { OnChange(this); });
}

namespace QzScriptStdControls {

void RegisterEvents() {
    // The static initializer runs only on the first call, so each event is registered once.
    static const bool done = [] {
        QzEventProperties::Register("OnClick", &TPsCheckBox::OnClick);
        QzEventProperties::Register("OnChange", &TPsComboBox::OnChange);
        QzEventProperties::Register("OnChange", &TPsMemo::OnChange);
        return true;
    }();
    (void)done;
}

} // namespace QzScriptStdControls
