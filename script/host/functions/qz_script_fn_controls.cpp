// The host functions on forms and controls: parent forms, focus, message boxes, panels shown as
// dialogs, tool buttons, lists, monitors, window messages, finding forms and components, points and
// barcode pictures.
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_bar_code.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_helper.h"
#include "script/host/functions/qz_script_functions.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_events.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace QzScriptFunctions {

namespace {

using V = TScriptValue;

// The dynamic_cast gives null for a nil or non-widget object, so callers get null instead of a bad
// pointer: SetFocus then does nothing and BarcodePaintQrImage throws.
QWidget* WidgetOf(TObject* AObject) {
    return dynamic_cast<QWidget*>(AObject);
}

// The window of a control, as the script object it is (nil for a window that is none).
TObject* ParentForm(QWidget* AControl) {
    // window() returns the control itself when it has no parent, and the cast gives nil when that
    // window is not also a script object.
    return AControl ? dynamic_cast<TObject*>(AControl->window()) : nullptr;
}

// Focuses the control when it can take focus, showing the tab pages it lies on first.
void FocusControl(QWidget* AControl) {
    if (!AControl)
        return;
    // Walks from the control up to its top window, making each widget whose parent is a
    // QStackedWidget (as inside a QTabWidget) the current page, so every page the control is
    // nested in is brought forward before focus is set.
    for (QWidget* w = AControl; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            stack->setCurrentWidget(w);
    // Disabled or non-focusable controls are left alone without raising.
    if (AControl->isEnabled() && AControl->focusPolicy() != Qt::NoFocus)
        AControl->setFocus(Qt::OtherFocusReason);
}

// Shows the panel modally in a window of its own, then gives it back to its parent; the modal result.
int PanelFormGoster(QWidget* APanel, const QString& ATitle, bool AOldWH, bool AFormHeaderVisible) {
    if (!APanel)
        throw Exception(QStringLiteral("PanelFormGoster needs a panel"));
    // QPointer becomes null if the old parent is destroyed while the dialog runs, so the later
    // setParent gets null rather than a dangling pointer.
    QPointer<QWidget> oldParent = APanel->parentWidget();
    const QRect oldGeometry = APanel->geometry();
    const bool oldVisible = APanel->isVisible();
    // The dialog is parented to the panel's window so it stays over it; a panel that is its own
    // window gives a parentless dialog.
    QDialog dialog(APanel->window() != APanel ? APanel->window() : nullptr);
    dialog.setWindowTitle(ATitle);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    if (AFormHeaderVisible) {
        auto* header = new QLabel(ATitle, &dialog);
        header->setObjectName(QStringLiteral("QzFormHeader1"));
        layout->addWidget(header);
    }
    // Adding to the dialog's layout reparents the panel into the dialog; show is needed because a
    // panel that was hidden would stay hidden there.
    layout->addWidget(APanel);
    APanel->show();
    // With AOldWH the dialog takes the panel's former size, which the zero margins leave to the
    // panel alone; otherwise the layout's size hint decides.
    if (AOldWH)
        dialog.resize(oldGeometry.size());
    // exec blocks in a local event loop until the dialog closes, giving QDialog::Accepted (1),
    // Rejected (0) or the value passed to done().
    const int result = dialog.exec();
    // Out of the layout, back to the old parent, old geometry, then old visibility, so the panel
    // returns as it was; the header label goes with the dialog as its child.
    layout->removeWidget(APanel);
    APanel->setParent(oldParent);
    APanel->setGeometry(oldGeometry);
    APanel->setVisible(oldVisible);
    return result;
}

// The index in QGuiApplication::screens() of the screen under the cursor, else of the nearest
// screen, and 0 when there are no screens.
int ActiveMonitorNumber() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QPoint pos = QCursor::pos();
    int best = 0;
    qint64 bestDistance = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect r = screens[i]->geometry();
        if (r.contains(pos))
            return i;
        // The horizontal gap is zero inside the screen's x range, else the distance to the nearer
        // edge; e.g. x range 0..1919 and cursor x 2000 gives max(-2000, 0, 81) = 81.
        const qint64 dx = std::max({r.left() - pos.x(), 0, pos.x() - r.right()});
        const qint64 dy = std::max({r.top() - pos.y(), 0, pos.y() - r.bottom()});
        // The squared distance is enough for comparing, and qint64 keeps squares of large
        // coordinates from overflowing int.
        const qint64 d = dx * dx + dy * dy;
        // A bestDistance of -1 marks no candidate yet; on equal distances the earlier screen wins.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The class names an object answers to: its script class and the ones above it, and its Qt class.
bool IsOfClass(TScriptEngine& AEngine, TObject* AObject, const QString& AClassName, bool ADerived) {
    // Without ADerived only the object's own script class is compared, because k becomes null
    // after one step; with it every ancestor is compared, ignoring case.
    for (TScriptClass* k = AEngine.ClassOf(AObject); k; k = ADerived ? k->Parent() : nullptr)
        if (k->Name().compare(AClassName, Qt::CaseInsensitive) == 0)
            return true;
    // The Qt meta-object chain is then checked the same way, so Qt class names such as QDialog
    // match too.
    if (auto* q = dynamic_cast<QObject*>(AObject))
        for (const QMetaObject* m = q->metaObject(); m; m = ADerived ? m->superClass() : nullptr)
            if (QString::fromLatin1(m->className()).compare(AClassName, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// A script TList holding the objects.
V NewList(TScriptCall& c, const std::vector<TObject*>& AObjects) {
    TScriptClass* cls = c.Engine->FindClass(QStringLiteral("TList"));
    TScriptNative create, add;
    // Finds the parameterless Create and Add by the start of their declaration strings, searching
    // from the class up through its parents; the first match, nearest the class, wins, and a
    // missing TList leaves both unset so the throw below reports it.
    for (TScriptClass* k = cls; k; k = k->Parent())
        for (const auto& m : k->Methods()) {
            if (!create && m.Decl.startsWith(QStringLiteral("constructor Create;")))
                create = m.Fn;
            if (!add && m.Decl.startsWith(QStringLiteral("function Add(")))
                add = m.Fn;
        }
    if (!create || !add)
        throw Exception(QStringLiteral("TList is not available"));
    TScriptCall call;
    call.Engine = c.Engine;
    call.Class = cls;
    // The constructor call carries only Engine and Class, with no Self or arguments.
    V list = create(call);
    for (TObject* o : AObjects) {
        // Each object is wrapped and passed as Add's single argument, with the new list as Self.
        V item = WrapObject(c, o);
        TScriptValue* args[] = {&item};
        TScriptCall addCall;
        addCall.Engine = c.Engine;
        addCall.Self = QzObjectOf(list);
        addCall.Args = args;
        addCall.ArgCount = 1;
        add(addCall);
    }
    return list;
}

} // namespace

void AddControls(TEntries& o, TQzPascalScript& AHost) {
    // The closure holds a QPointer so ToolButtonAdd returns nil once the host object is gone.
    QPointer<TQzPascalScript> self(&AHost);

    Add(o, "function GetParentForm(Control: TControl): TForm;",
        [](TScriptCall& c) { return WrapObject(c, ParentForm(WidgetOf(ObjectArg(c, 0)))); });
    Add(o, "procedure SetFocus(Comp: TControl);", [](TScriptCall& c) {
        FocusControl(WidgetOf(ObjectArg(c, 0)));
        return V();
    });
    Add(o, "function PanelFormGoster(Panel:TObject; Title:String; OldWH,FormHeaderVisible:Boolean):Integer;",
        [](TScriptCall& c) {
            return V::Int(PanelFormGoster(WidgetOf(ObjectArg(c, 0)), c.Str(1), c.Bool(2), c.Bool(3)));
        });
    Add(o, "Function MessageBox(const Text, Caption: String; Flags: Longint): Integer;", [](TScriptCall& c) {
        return V::Int(ShowMessageBox(c.Str(0), c.Str(1), static_cast<int>(c.Int(2))));
    });
    Add(o,
        "function ToolButtonAdd(AToolBar: TObject; AOnClickMethodName: string; ACaption: String): TObject;",
        [self](TScriptCall& c) {
            auto* bar = dynamic_cast<QToolBar*>(ObjectArg(c, 0));
            if (!bar || !self)
                return V::NilObject();
            // The same toolbar object is passed twice: as the parent widget and cast to
            // TComponent, which is null when it is not one.
            auto* button = new TPsButton(bar, dynamic_cast<TComponent*>(ObjectArg(c, 0)));
            button->setText(c.Str(2));
            bar->addWidget(button);
            // A blank method name leaves the button without an OnClick handler; the name is
            // trimmed before binding.
            if (!c.Str(1).trimmed().isEmpty())
                self->SetEventMethod(button, QStringLiteral("OnClick"), c.Str(1).trimmed());
            return WrapObject(c, button);
        });
    Add(o, "function CollItem(ACollList: TObject; AIndex: Integer): TObject;", [](TScriptCall& c) {
        TObject* list = ObjectArg(c, 0);
        const int64_t i = c.Int(1);
        // TStringList objects, then a component's owned components, then any default indexed
        // property are tried in that order; e.g. CollItem(Form, 2) gives the form's third
        // component.
        if (auto* strings = dynamic_cast<TStringList*>(list)) {
            if (i < 0 || i >= strings->Count())
                throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
            return WrapObject(c, strings->Objects(static_cast<int>(i)));
        }
        if (auto* owner = dynamic_cast<TComponent*>(list)) {
            if (i < 0 || i >= owner->ComponentCount())
                throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
            return WrapObject(c, owner->Components(static_cast<int>(i)));
        }
        // A nil list skips the loop and reaches the error; otherwise the first default property
        // with a getter, searched from the object's class upward, gets the index as its only
        // argument and does its own bounds checking.
        for (TScriptClass* k = list ? c.Engine->ClassOf(list) : nullptr; k; k = k->Parent())
            for (const auto& p : k->Properties())
                if (p.Default && p.Get)
                    return p.Get(list, {V::Int(i)});
        throw Exception(QStringLiteral("CollItem needs a list"));
    });
    Add(o, "function Helper(AObject: TObject): THelper;",
        [](TScriptCall& c) { return QzPsHelper::HelperOf(*c.Engine, ObjectArg(c, 0)); });
    Add(o, "function GetActiveMonitorNumber:Integer;",
        [](TScriptCall&) { return V::Int(ActiveMonitorNumber()); });
    Add(o, "function FindWindowMessage(AWindowTitle: String; AMsg: Cardinal): Boolean;", [](TScriptCall& c) {
        // our own windows: a dialog with that title, or the active window for a blank title
        const QString title = c.Str(0).trimmed();
        QWidget* target = nullptr;
        // A blank title targets the active window, which is null when no window of the application
        // is active; a non-blank title must equal a visible dialog's title exactly, untrimmed.
        if (title.isEmpty())
            target = QApplication::activeWindow();
        else
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog*>(w) && w->isVisible() && w->windowTitle() == c.Str(0)) {
                    target = w;
                    break;
                }
        if (!target)
            return V::Bool(false);
        const auto msg = static_cast<uint32_t>(c.Int(1));
        // Closing is queued so the window closes after the script call returns, not during it.
        if (msg == 0x0010) // WM_CLOSE
            QMetaObject::invokeMethod(target, &QWidget::close, Qt::QueuedConnection);
        else if (msg <= static_cast<uint32_t>(QEvent::MaxUser - QEvent::User))
            QCoreApplication::postEvent(target, new QEvent(static_cast<QEvent::Type>(QEvent::User + msg)));
        return V::Bool(true);
    });
    Add(o, "function GetFindForm(aClassName: String; aFormDurumKodu: Integer): TForm;", [](TScriptCall& c) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = dynamic_cast<TObject*>(w);
            // Only the window's own class counts here, not its ancestors, and the first matching
            // top-level window wins.
            if (!form || !IsOfClass(*c.Engine, form, c.Str(0), false))
                continue;
            // A negative code skips the check; otherwise the window must carry a FormDurumKodu
            // property with that integer value.
            if (c.Int(1) >= 0) {
                const QVariant code = w->property("FormDurumKodu");
                if (!code.isValid() || code.toLongLong() != c.Int(1))
                    continue;
            }
            return WrapObject(c, form);
        }
        return V::NilObject();
    });
    Add(o, "function FindClassToCompList(AComponent: TComponent; AClassName: String): TList;",
        [](TScriptCall& c) {
            // An unknown class name throws, while a nil or non-component AComponent just gives an
            // empty list.
            if (!c.Engine->FindClass(c.Str(1)))
                throw Exception(QStringLiteral("Class %1 not found").arg(c.Str(1)));
            std::vector<TObject*> found;
            if (auto* owner = dynamic_cast<TComponent*>(ObjectArg(c, 0)))
                for (TComponent* comp : owner->ComponentList())
                    if (IsOfClass(*c.Engine, comp, c.Str(1), true))
                        found.push_back(comp);
            return NewList(c, found);
        });
    Add(o, "function Point(AX, AY: Integer): TPoint;", [](TScriptCall& c) {
        // Starts from the default value of the declared result type and sets its first two record
        // fields by position, X then Y.
        V point = ScriptConv::DefaultValue(c.Routine->Result);
        point.RecordData()->Set(0, V::Int(c.Int(0)));
        point.RecordData()->Set(1, V::Int(c.Int(1)));
        return point;
    });
    Add(o, "procedure BarcodePaintQrImage(ABarcodeObj:TControl;AQrImageObj:TWinControl);",
        [](TScriptCall& c) {
            auto* barcode = dynamic_cast<TQzBarCode*>(WidgetOf(ObjectArg(c, 0)));
            auto* image = dynamic_cast<QLabel*>(WidgetOf(ObjectArg(c, 1)));
            if (!barcode || !image)
                throw Exception(QStringLiteral("BarcodePaintQrImage needs a barcode and an image control"));
            // The white pixmap is the size of the label's contents area, and a null symbol leaves
            // it plain white; drawImage stretches the symbol over the whole pixmap.
            QPixmap picture(image->contentsRect().size());
            picture.fill(Qt::white);
            {
                // The painter lives in its own scope so painting ends before the pixmap is set on
                // the label.
                QPainter painter(&picture);
                if (!barcode->Symbol().isNull())
                    painter.drawImage(picture.rect(), barcode->Symbol());
            }
            image->setPixmap(picture);
            return V();
        });
}

} // namespace QzScriptFunctions
