#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "platform/string_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>

class QLabel;

// The standard controls scripts get beside the host's form, button, edit, label and timer: a panel, a
// check box, a combo box and a memo, each a Qt widget that is also a component. The item lists of the
// combo box and the memo are string lists that the widget follows (and, for the memo, fills as it is
// typed in).

class TPsPanel : public QFrame, public TComponent {
public:
    explicit TPsPanel(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString Caption() const;
    void SetCaption(const QString& AValue);

private:
    QLabel* FCaption;
};

class TPsCheckBox : public QCheckBox, public TComponent {
public:
    explicit TPsCheckBox(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    // After every change of the state, the program's own ones too.
    TNotifyEvent OnClick;
};

class TPsComboBox : public QComboBox, public TComponent {
public:
    explicit TPsComboBox(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    TStringList Items;
    // When the chosen item or the typed text changes.
    TNotifyEvent OnChange;

private:
    void ItemsChanged();
};

class TPsMemo : public QPlainTextEdit, public TComponent {
public:
    explicit TPsMemo(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    TStringList Lines;
    TNotifyEvent OnChange;

private:
    void LinesChanged();
    bool FSyncing = false;
};

namespace QzScriptStdControls {
// The event properties of these controls; once.
void RegisterEvents();
} // namespace QzScriptStdControls
