/*
 * Builds the small set of script-visible controls and declares them to a script engine. Each class
 * joins a Qt widget or object with a TComponent, and turns Qt signals and overridden event
 * handlers into calls of its event properties, most of them wrapped in SafeCall. RegisterEvents
 * puts those event properties in the shared event table once. RegisterClasses declares TComponent,
 * TControl and the concrete classes, with properties that read and write through the Qt API. Their
 * constructors hand each new object to the engine through Own. TTimer derives from TComponent, not
 * from TControl, so the widget properties do not apply to it.
 */
#include "script/host/qz_script_controls.h"

#include "foundation/widgets/qz_bit_btn.h"
#include "platform/safe_call.h"
#include "platform/string_list.h"
#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/host/qz_script_events.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {

using V = TScriptValue;
using Index = std::vector<TScriptValue>;

// A nil owner, or one that is not a widget, gives a null parent, so the control becomes a
// top-level widget.
QWidget* ParentWidgetOf(TComponent* AOwner) {
    return dynamic_cast<QWidget*>(AOwner);
}

} // namespace

TPsForm::TPsForm(QWidget* AParent, TComponent* AOwner) : QWidget(AParent), TComponent(AOwner) {}

void TPsForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The handler runs after Qt's own show handling, so OnShow sees a form that is already shown.
    SafeCall([this] { OnShow(this); });
}

void TPsForm::closeEvent(QCloseEvent* e) {
    // Action starts at 1, so a handler that leaves it alone lets the form close (hide). 0 ignores
    // the close event and keeps the form open. 2 also schedules deleteLater, so the form is freed
    // after this event returns.
    int action = 1;
    SafeCall([this, &action] { OnClose(this, action); });
    if (action == 0) {
        e->ignore();
        return;
    }
    e->accept();
    if (action == 2)
        deleteLater();
}

TPsButton::TPsButton(QWidget* AParent, TComponent* AOwner) : QPushButton(AParent), TComponent(AOwner) {
    // A real click reaches OnClick through the clicked signal. Click() below calls OnClick
    // directly and emits no signal, so the handler runs once.
    QObject::connect(this, &QPushButton::clicked, this, [this] { SafeCall([this] { OnClick(this); }); });
}

void TPsButton::Click() {
    OnClick(this);
}

TPsEdit::TPsEdit(QWidget* AParent, TComponent* AOwner) : QLineEdit(AParent), TComponent(AOwner) {
    // textChanged fires for setText as well as for typing, which is why OnChange also runs for the
    // program's own changes.
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { SafeCall([this] { OnChange(this); }); });
}

void TPsEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Qt's focus handling runs first, then OnEnter; focusOutEvent follows the same order for
    // OnExit.
    SafeCall([this] { OnEnter(this); });
}

void TPsEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    SafeCall([this] { OnExit(this); });
}

void TPsEdit::keyPressEvent(QKeyEvent* e) {
    const QString text = e->text();
    // Only keys that produce exactly one character, and only when a handler is assigned, go to
    // OnKeyPress. Arrows and bare modifiers go straight to QLineEdit.
    if (OnKeyPress && text.size() == 1) {
        QChar key = text.at(0);
        // Key is passed by reference, so the handler can replace or clear the character before the
        // edit sees it.
        SafeCall([this, &key] { OnKeyPress(this, key); });
        if (key.isNull())
            return;
        // For a changed key, a copy of the event carries the new text with the same key code,
        // modifiers, auto-repeat and count. For example, a handler that turns 'a' into 'A' makes
        // the edit insert 'A'.
        if (key != text.at(0)) {
            QKeyEvent changed(e->type(), e->key(), e->modifiers(), QString(key), e->isAutoRepeat(),
                              static_cast<ushort>(e->count()));
            QLineEdit::keyPressEvent(&changed);
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

TPsLabel::TPsLabel(QWidget* AParent, TComponent* AOwner) : QLabel(AParent), TComponent(AOwner) {}

TPsTimer::TPsTimer(QObject* AParent, TComponent* AOwner)
    : QObject(AParent), TComponent(AOwner), FTimer(new QTimer(this)) {
    // Each timeout runs OnTimer. Update here starts the timer at once with the defaults (enabled,
    // 1000 ms), so a new timer ticks every second until changed.
    QObject::connect(FTimer, &QTimer::timeout, this, [this] { SafeCall([this] { OnTimer(this); }); });
    Update();
}

int TPsTimer::Interval() const {
    return FInterval;
}

void TPsTimer::SetInterval(int AValue) {
    // Negative intervals clamp to 0, which Update treats as stopped. SetInterval(-5) stores 0 and
    // halts ticking.
    FInterval = std::max(AValue, 0);
    Update();
}

void TPsTimer::SetEnabled(bool AValue) {
    FEnabled = AValue;
    Update();
}

// Every setter ends here. QTimer::start on a running timer restarts it, so setting Interval or
// Enabled begins a fresh full interval.
void TPsTimer::Update() {
    // as the original: no interval, no ticks
    if (FEnabled && FInterval > 0)
        FTimer->start(FInterval);
    else
        FTimer->stop();
}

namespace QzScriptControls {

void RegisterEvents() {
    // The static initializer runs only once, even across repeated calls, so the table is filled a
    // single time. OnClick and OnChange are registered for several classes by member pointer.
    // TCloseEvent and TKeyPressEvent are named for the two signatures that are not plain notify
    // events.
    static const bool done = [] {
        QzEventProperties::Register("OnShow", &TPsForm::OnShow);
        QzEventProperties::Register("OnClose", &TPsForm::OnClose, QStringLiteral("TCloseEvent"));
        QzEventProperties::Register("OnClick", &TPsButton::OnClick);
        QzEventProperties::Register("OnChange", &TPsEdit::OnChange);
        QzEventProperties::Register("OnEnter", &TPsEdit::OnEnter);
        QzEventProperties::Register("OnExit", &TPsEdit::OnExit);
        QzEventProperties::Register("OnKeyPress", &TPsEdit::OnKeyPress, QStringLiteral("TKeyPressEvent"));
        QzEventProperties::Register("OnTimer", &TPsTimer::OnTimer);
        QzEventProperties::Register("OnClick", &TsBitBtnQZ::OnClick);
        QzEventProperties::Register("OnChange", &TStringList::OnChange);
        QzEventProperties::Register("OnChanging", &TStringList::OnChanging);
        return true;
    }();
    (void)done;
}

namespace {

// The getter and setter see the object as a QWidget, so one definition serves every class
// registered under TControl. The index list is ignored.
void WidgetProperty(TScriptClass& c, const QString& name, const QString& type, std::function<V(QWidget*)> get,
                    std::function<void(QWidget*, const V&)> set) {
    c.Property(
        name, type, TScriptAccess::ReadWrite,
        [get](TObject* o, const Index&) { return get(ScriptCast<QWidget>(o)); },
        [set](TObject* o, const Index&, const V& v) { set(ScriptCast<QWidget>(o), v); });
}

// The owner a script passes to a constructor: a component or nil.
TComponent* OwnerArg(TScriptCall& c) {
    // With no argument the owner is nil. An object that is not a TComponent also yields nil
    // through the dynamic_cast.
    return c.Count() > 0 ? dynamic_cast<TComponent*>(QzObjectOf(c.Arg(0))) : nullptr;
}

} // namespace

void RegisterClasses(TScriptEngine& e) {
    // The type is declared only when the engine knows no class by that name.
    if (!e.FindClass(QStringLiteral("TNotifyEvent")))
        e.RegisterType(QStringLiteral("TNotifyEvent"),
                       QStringLiteral("procedure(Sender: TObject) of object"));

    TScriptClass& comp =
        e.RegisterClassOf<TComponent>(QStringLiteral("TComponent"), QStringLiteral("TObject"));
    comp.Property(
        "Name", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Str(ScriptCast<TComponent>(o)->Name()); },
        [](TObject* o, const Index&, const V& v) { ScriptCast<TComponent>(o)->SetName(v.ToStr()); });
    // Tag is held as a pointer-sized integer and shown to scripts as a 32-bit Integer.
    comp.Property(
        "Tag", "Integer", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Int(static_cast<int32_t>(ScriptCast<TComponent>(o)->Tag)); },
        [](TObject* o, const Index&, const V& v) {
            ScriptCast<TComponent>(o)->Tag = static_cast<std::intptr_t>(v.ToInt());
        });
    // Property getters receive no call object, so Owner and Components capture the engine to wrap
    // their results.
    TScriptEngine* engine = &e;
    comp.Property("Owner", "TComponent", TScriptAccess::Read, [engine](TObject* o, const Index&) {
        return QzWrapObject(*engine, ScriptCast<TComponent>(o)->Owner());
    });
    comp.Property("ComponentCount", "Integer", TScriptAccess::Read, [](TObject* o, const Index&) {
        return V::Int(ScriptCast<TComponent>(o)->ComponentCount());
    });
    comp.Property("Components[Index: Integer]", "TComponent", TScriptAccess::Read,
                  [engine](TObject* o, const Index& i) {
                      TComponent* c = ScriptCast<TComponent>(o);
                      // A missing index counts as -1 and fails the same bounds check. For example,
                      // Components[3] on a component with 3 children throws EListError "List index
                      // out of bounds (3)".
                      const int64_t n = i.empty() ? -1 : i[0].ToInt();
                      if (n < 0 || n >= c->ComponentCount())
                          throw EScriptError(QStringLiteral("List index out of bounds (%1)").arg(n),
                                             QStringLiteral("EListError"));
                      return QzWrapObject(*engine, c->Components(static_cast<int>(n)));
                  });
    comp.Method("function FindComponent(const AName: string): TComponent;", [](TScriptCall& c) {
        return QzWrapObject(*c.Engine, c.SelfAs<TComponent>()->FindComponent(c.Str(0)));
    });

    // TControl has no C++ type of its own, so it is registered by name. Its properties reach the
    // object only through the QWidget cast.
    TScriptClass& control = e.RegisterClass(QStringLiteral("TControl"), QStringLiteral("TComponent"));
    WidgetProperty(
        control, "Enabled", "Boolean", [](QWidget* w) { return V::Bool(w->isEnabled()); },
        [](QWidget* w, const V& v) { w->setEnabled(v.ToBool()); });
    WidgetProperty(
        control, "Visible", "Boolean", [](QWidget* w) { return V::Bool(w->isVisible()); },
        [](QWidget* w, const V& v) { w->setVisible(v.ToBool()); });
    // Left and Top move one coordinate and keep the other as currently read; Width and Height do
    // the same with resize.
    WidgetProperty(
        control, "Left", "Integer", [](QWidget* w) { return V::Int(w->x()); },
        [](QWidget* w, const V& v) { w->move(static_cast<int>(v.ToInt()), w->y()); });
    WidgetProperty(
        control, "Top", "Integer", [](QWidget* w) { return V::Int(w->y()); },
        [](QWidget* w, const V& v) { w->move(w->x(), static_cast<int>(v.ToInt())); });
    WidgetProperty(
        control, "Width", "Integer", [](QWidget* w) { return V::Int(w->width()); },
        [](QWidget* w, const V& v) { w->resize(static_cast<int>(v.ToInt()), w->height()); });
    WidgetProperty(
        control, "Height", "Integer", [](QWidget* w) { return V::Int(w->height()); },
        [](QWidget* w, const V& v) { w->resize(w->width(), static_cast<int>(v.ToInt())); });
    control.Method("procedure SetFocus;", [](TScriptCall& c) {
        ScriptCast<QWidget>(c.Self)->setFocus();
        return V();
    });

    TScriptClass& form = e.RegisterClassOf<TPsForm>(QStringLiteral("TForm"), QStringLiteral("TControl"));
    WidgetProperty(
        form, "Caption", "string", [](QWidget* w) { return V::Str(w->windowTitle()); },
        [](QWidget* w, const V& v) { w->setWindowTitle(v.ToStr()); });
    form.Method("constructor Create(AOwner: TComponent);",
                [](TScriptCall& c) { return c.Engine->Own(new TPsForm(nullptr, OwnerArg(c))); });
    form.Method("procedure Show;", [](TScriptCall& c) {
        ScriptCast<QWidget>(c.Self)->show();
        return V();
    });
    form.Method("procedure Close;", [](TScriptCall& c) {
        ScriptCast<QWidget>(c.Self)->close();
        return V();
    });

    TScriptClass& button =
        e.RegisterClassOf<TPsButton>(QStringLiteral("TButton"), QStringLiteral("TControl"));
    button.Property(
        "Caption", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Str(ScriptCast<TPsButton>(o)->text()); },
        [](TObject* o, const Index&, const V& v) { ScriptCast<TPsButton>(o)->setText(v.ToStr()); });
    button.Method("constructor Create(AOwner: TComponent);", [](TScriptCall& c) {
        TComponent* owner = OwnerArg(c);
        // Buttons and edits take a widget owner as their Qt parent too, so a form passed as owner
        // shows them inside it.
        return c.Engine->Own(new TPsButton(ParentWidgetOf(owner), owner));
    });
    button.Method("procedure Click;", [](TScriptCall& c) {
        c.SelfAs<TPsButton>()->Click();
        return V();
    });

    TScriptClass& edit = e.RegisterClassOf<TPsEdit>(QStringLiteral("TEdit"), QStringLiteral("TControl"));
    edit.Property(
        "Text", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Str(ScriptCast<TPsEdit>(o)->text()); },
        [](TObject* o, const Index&, const V& v) { ScriptCast<TPsEdit>(o)->setText(v.ToStr()); });
    edit.Method("constructor Create(AOwner: TComponent);", [](TScriptCall& c) {
        TComponent* owner = OwnerArg(c);
        return c.Engine->Own(new TPsEdit(ParentWidgetOf(owner), owner));
    });

    TScriptClass& label = e.RegisterClassOf<TPsLabel>(QStringLiteral("TLabel"), QStringLiteral("TControl"));
    label.Property(
        "Caption", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Str(ScriptCast<TPsLabel>(o)->text()); },
        [](TObject* o, const Index&, const V& v) { ScriptCast<TPsLabel>(o)->setText(v.ToStr()); });

    TScriptClass& timer = e.RegisterClassOf<TPsTimer>(QStringLiteral("TTimer"), QStringLiteral("TComponent"));
    timer.Property(
        "Interval", "Integer", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Int(ScriptCast<TPsTimer>(o)->Interval()); },
        [](TObject* o, const Index&, const V& v) {
            ScriptCast<TPsTimer>(o)->SetInterval(static_cast<int>(v.ToInt()));
        });
    timer.Property(
        "Enabled", "Boolean", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Bool(ScriptCast<TPsTimer>(o)->Enabled()); },
        [](TObject* o, const Index&, const V& v) { ScriptCast<TPsTimer>(o)->SetEnabled(v.ToBool()); });
    timer.Method("constructor Create(AOwner: TComponent);", [](TScriptCall& c) {
        TComponent* owner = OwnerArg(c);
        // The timer's Qt parent is the owner only when the owner is a QObject; otherwise it has
        // none.
        return c.Engine->Own(new TPsTimer(dynamic_cast<QObject*>(owner), owner));
    });
}

} // namespace QzScriptControls
