#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class QTimer;
class TScriptEngine;

// The small set of form controls the script host needs to show its events end to end: a form, a button,
// an edit, a label and a timer, each a Qt widget (or object) that is also a component and carries the
// single-handler event properties scripts bind to. The full class import of the library's forms and
// controls builds on these (class registration).

using TKeyPressEvent = TEvent<void(TObject* Sender, QChar& Key)>;
// Action: 0 none (the form stays open), 1 hide, 2 free.
using TCloseEvent = TEvent<void(TObject* Sender, int& Action)>;

class TPsForm : public QWidget, public TComponent {
public:
    explicit TPsForm(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    TNotifyEvent OnShow;
    TCloseEvent OnClose;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

class TPsButton : public QPushButton, public TComponent {
public:
    explicit TPsButton(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    TNotifyEvent OnClick;
    // Runs OnClick as a click would.
    void Click();
};

class TPsEdit : public QLineEdit, public TComponent {
public:
    explicit TPsEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    // After every change of the text, the program's own ones too.
    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    // Before a typed character goes in; a handler that sets Key to #0 drops it.
    TKeyPressEvent OnKeyPress;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class TPsLabel : public QLabel, public TComponent {
public:
    explicit TPsLabel(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
};

// A repeating timer; OnTimer runs on the GUI thread while Enabled and OnTimer is assigned.
class TPsTimer : public QObject, public TComponent {
public:
    explicit TPsTimer(QObject* AParent = nullptr, TComponent* AOwner = nullptr);
    int Interval() const;
    void SetInterval(int AValue);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue);
    TNotifyEvent OnTimer;

private:
    void Update();
    QTimer* FTimer;
    bool FEnabled = true;
    int FInterval = 1000;
};

namespace QzScriptControls {
// The event properties of these controls (and of the platform's string list and the library's button),
// in the process-wide table; once.
void RegisterEvents();
// The script classes TComponent, TControl, TForm, TButton, TEdit, TLabel and TTimer, with the notify
// event type.
void RegisterClasses(TScriptEngine& AEngine);
} // namespace QzScriptControls
