/*
 * Builds static reflection tables for the Qt widgets, timer, menu item and string list that
 * scripts see under Pascal-style class names. Each table holds properties with getter and setter
 * closures and methods with native code, and each is built once, on first call, by a
 * function-local static. Most control properties forward to a Qt meta-property by name through
 * QtProperty. Geometry, timer settings, panel captions and string lists use hand-written accessors
 * instead. Each table points at its parent table, so asking for a child builds ControlClass first.
 * DeclareMissing walks Classes() and hands every table the engine does not know yet to the
 * registration helpers, compile half then run-time half.
 */
#include "script/host/classes/qz_ps_control_classes.h"

#include "script/host/classes/qz_ps_register.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_events.h"
#include "script/host/qz_script_menu_item.h"
#include "script/host/qz_script_std_controls.h"
#include "script/host/qz_script_variant.h"

#include <QVariant>
#include <QWidget>

namespace {

using V = TScriptValue;

// A property kept by C++ code of its own (geometry, the timer's settings).
TQzPropertyRtti Explicit(const QString& AName, const TQzTypeRef& AType, TQzMemberGet AGet,
                         TQzMemberSet ASet = {}) {
    // Published visibility is what separates these from the data tables' public properties;
    // leaving ASet empty gives a property with only a getter.
    return {AName, mvPublished, AType, std::move(AGet), std::move(ASet)};
}

// The script value is dereferenced and narrowed to int before the setter closure runs, and each
// closure keeps the other coordinate, e.g. Left := 10 on a widget at (3, 7) calls move(10, 7).
TQzPropertyRtti Geometry(const QString& AName, int (QWidget::*AGet)() const,
                         std::function<void(QWidget*, int)> ASet) {
    return Explicit(
        AName, QzPsControlClasses::IntegerType(),
        [AGet](TScriptEngine&, TObject* o) { return V::Int((ScriptCast<QWidget>(o)->*AGet)()); },
        [ASet](TObject* o, const V& v) {
            ASet(ScriptCast<QWidget>(o), static_cast<int>(v.Deref().ToInt()));
        });
}

// "constructor Create(AOwner: TComponent);" making the object with the owner (nil or a component).
TQzMethodRtti Constructor(std::function<TObject*(TComponent*)> AMake) {
    TQzMethodRtti m;
    m.Name = QStringLiteral("Create");
    m.Kind = mkConstructor;
    m.Params.push_back({QStringLiteral("AOwner"),
                        TQzTypeRef::Of(QStringLiteral("TComponent"), tkClass, QzTComponentClass()), false});
    m.Code = [AMake](TScriptCall& call) {
        // The owner argument is optional: with no argument, or with one that is not a TComponent,
        // the object is made with a null owner.
        auto* owner = call.Count() > 0 ? dynamic_cast<TComponent*>(QzObjectOf(call.Arg(0))) : nullptr;
        // The new object goes to the engine's Own, and its result is the value the script receives
        // from Create.
        return call.Engine->Own(AMake(owner));
    };
    return m;
}

// A control's constructor: the owner is its parent when it is a widget.
template <typename T> TQzMethodRtti WidgetConstructor() {
    // T's constructor receives the owner twice: as a QWidget parent, which is null when the owner
    // is nil or a component that is not a widget, and unchanged as its second argument; e.g.
    // TPanel.Create(Form1) makes the panel a child of the form's widget.
    return Constructor([](TComponent* AOwner) { return new T(dynamic_cast<QWidget*>(AOwner), AOwner); });
}

// A string list a control keeps: read as that object, written by copying the lines.
template <typename T> TQzPropertyRtti ListProperty(const QString& AName, TStringList T::*AMember) {
    // Reading wraps the member's address, not a copy, so a script that edits the returned list
    // edits the control's own list; writing copies lines through Assign, and a value that is not a
    // TStringList, nil included, changes nothing.
    return Explicit(
        AName, TQzTypeRef::Of(QStringLiteral("TStringList"), tkClass, QzPsControlClasses::StringListClass()),
        [AMember](TScriptEngine& e, TObject* o) { return QzWrapObject(e, &(ScriptCast<T>(o)->*AMember)); },
        [AMember](TObject* o, const V& v) {
            if (auto* source = dynamic_cast<TStringList*>(QzObjectOf(v)))
                (ScriptCast<T>(o)->*AMember).Assign(*source);
        });
}

// The instance test accepts any QWidget, where the other tables use TQzMetaClass::Of with a
// concrete type, so every wrapped widget counts as a TControl; Declare registers the class by name
// under whatever parent name it is given.
TQzMetaClass ControlOf(const QString& AName, const TQzMetaClass* AParent) {
    TQzMetaClass c;
    c.Name = AName;
    c.Parent = AParent;
    c.UnitName = QStringLiteral("Controls");
    c.IsInstance = [](const TObject* o) { return dynamic_cast<const QWidget*>(o) != nullptr; };
    c.Declare = [AName](TScriptEngine& e, const QString& p) -> TScriptClass& {
        return e.RegisterClass(AName, p);
    };
    return c;
}

} // namespace

namespace QzPsControlClasses {

// The names' positions are the ordinals, so False is 0 and True is 1 when a Boolean crosses as an
// enumeration value.
TQzTypeRef BooleanType() {
    TQzTypeRef b = TQzTypeRef::Of(QStringLiteral("Boolean"), tkEnumeration);
    auto ord = std::make_shared<TQzOrdinalType>();
    ord->Name = b.Name;
    ord->Names = {QStringLiteral("False"), QStringLiteral("True")};
    b.Ordinal = ord;
    return b;
}

TQzTypeRef StringType() {
    return TQzTypeRef::Of(QStringLiteral("string"), tkUString);
}

TQzTypeRef IntegerType() {
    return TQzTypeRef::Of(QStringLiteral("Integer"), tkInteger);
}

// The script-side name AName and the Qt name AQtName are separate, so e.g. Hint can read the Qt
// toolTip property.
TQzPropertyRtti QtProperty(const QString& AName, const TQzTypeRef& AType, const char* AQtName,
                           bool AWritable) {
    TQzMemberGet get = [AQtName](TScriptEngine&, TObject* o) {
        // An AQtName the object does not declare makes QObject::property return an invalid
        // QVariant, which FromVariant then converts.
        return QzScriptVariant::FromVariant(ScriptCast<QObject>(o)->property(AQtName));
    };
    TQzMemberSet set;
    // With AWritable false the setter stays empty, giving a property with only a getter.
    if (AWritable)
        set = [AQtName, AName](TObject* o, const V& v) {
            // setProperty returns false when the value cannot be converted to the Qt property's
            // type, when the property cannot be written, or when the name is not declared (Qt then
            // adds a dynamic property of that name); each case becomes a script error naming
            // AName.
            if (!ScriptCast<QObject>(o)->setProperty(AQtName, QzScriptVariant::ToVariant(v)))
                throw EScriptError(QStringLiteral("Property %1 cannot take that value").arg(AName));
        };
    return Explicit(AName, AType, std::move(get), std::move(set));
}

// The body sees only the call's Self; any arguments are ignored, and an empty value is returned
// because Params and Result stay empty.
TQzMethodRtti Procedure(const QString& AName, std::function<void(TObject*)> ABody) {
    TQzMethodRtti m;
    m.Name = AName;
    m.Kind = mkProcedure;
    m.Code = [ABody](TScriptCall& c) {
        ABody(c.Self);
        return V();
    };
    return m;
}

// Members are appended, so whatever AClass already holds stays; Owner and FindComponent's result
// are typed by AClass itself, so AClass is expected to be the TComponent table.
void DescribeComponent(TQzMetaClass& c) {
    c.Properties.push_back(Explicit(
        QStringLiteral("Name"), StringType(),
        [](TScriptEngine&, TObject* o) { return V::Str(ScriptCast<TComponent>(o)->Name()); },
        [](TObject* o, const V& v) { ScriptCast<TComponent>(o)->SetName(v.Deref().ToStr()); }));
    c.Properties.push_back(Explicit(
        QStringLiteral("Tag"), IntegerType(),
        [](TScriptEngine&, TObject* o) {
            // Tag is pointer-sized on the C++ side but crosses to scripts as a 32-bit Integer.
            return V::Int(static_cast<int32_t>(ScriptCast<TComponent>(o)->Tag));
        },
        [](TObject* o, const V& v) {
            ScriptCast<TComponent>(o)->Tag = static_cast<std::intptr_t>(v.Deref().ToInt());
        }));
    c.Properties.push_back(Explicit(
        QStringLiteral("Owner"), TQzTypeRef::Of(QStringLiteral("TComponent"), tkClass, &c),
        [](TScriptEngine& e, TObject* o) { return QzWrapObject(e, ScriptCast<TComponent>(o)->Owner()); }));
    c.Properties.push_back(
        Explicit(QStringLiteral("ComponentCount"), IntegerType(), [](TScriptEngine&, TObject* o) {
            return V::Int(ScriptCast<TComponent>(o)->ComponentCount());
        }));
    TQzMethodRtti find;
    find.Name = QStringLiteral("FindComponent");
    find.Kind = mkFunction;
    find.Params.push_back({QStringLiteral("AName"), StringType(), false});
    find.Result = TQzTypeRef::Of(QStringLiteral("TComponent"), tkClass, &c);
    find.Code = [](TScriptCall& call) {
        // FindComponent searches the Self component by the name argument, and the result is turned
        // into a script object by QzWrapObject.
        return QzWrapObject(*call.Engine, ScriptCast<TComponent>(call.Self)->FindComponent(call.Str(0)));
    };
    c.Methods.push_back(std::move(find));
}

const TQzMetaClass* ControlClass() {
    // Built once on the first call; the static's address stays fixed for the program's life, so
    // the Parent pointers that child tables store in it stay valid.
    static const TQzMetaClass c = [] {
        TQzMetaClass m = ControlOf(QStringLiteral("TControl"), QzTComponentClass());
        // Enabled, Visible and Hint forward to Qt properties by name; the four geometry properties
        // use the widget's own accessors so that each setter can keep the coordinate it does not
        // change.
        m.Properties = {
            QtProperty(QStringLiteral("Enabled"), BooleanType(), "enabled"),
            QtProperty(QStringLiteral("Visible"), BooleanType(), "visible"),
            QtProperty(QStringLiteral("Hint"), StringType(), "toolTip"),
            Geometry(QStringLiteral("Left"), &QWidget::x, [](QWidget* w, int v) { w->move(v, w->y()); }),
            Geometry(QStringLiteral("Top"), &QWidget::y, [](QWidget* w, int v) { w->move(w->x(), v); }),
            Geometry(QStringLiteral("Width"), &QWidget::width,
                     [](QWidget* w, int v) { w->resize(v, w->height()); }),
            Geometry(QStringLiteral("Height"), &QWidget::height,
                     [](QWidget* w, int v) { w->resize(w->width(), v); }),
        };
        m.Methods = {
            Procedure(QStringLiteral("SetFocus"), [](TObject* o) { ScriptCast<QWidget>(o)->setFocus(); }),
            Procedure(QStringLiteral("Show"), [](TObject* o) { ScriptCast<QWidget>(o)->show(); }),
            Procedure(QStringLiteral("Hide"), [](TObject* o) { ScriptCast<QWidget>(o)->hide(); })};
        return m;
    }();
    return &c;
}

const TQzMetaClass* FormClass() {
    static const TQzMetaClass c = [] {
        // TForm's Caption is the Qt windowTitle, and Close calls QWidget::close, which goes
        // through the widget's close event.
        TQzMetaClass m = TQzMetaClass::Of<TPsForm>(QStringLiteral("TForm"), ControlClass());
        m.UnitName = QStringLiteral("Forms");
        m.Properties = {QtProperty(QStringLiteral("Caption"), StringType(), "windowTitle")};
        m.Methods = {Procedure(QStringLiteral("Close"), [](TObject* o) { ScriptCast<QWidget>(o)->close(); })};
        return m;
    }();
    return &c;
}

const TQzMetaClass* ButtonClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TPsButton>(QStringLiteral("TButton"), ControlClass());
        m.UnitName = QStringLiteral("StdCtrls");
        // Caption maps to the Qt text property, while Click calls TPsButton's own Click rather
        // than a Qt slot.
        m.Properties = {QtProperty(QStringLiteral("Caption"), StringType(), "text")};
        m.Methods = {
            Procedure(QStringLiteral("Click"), [](TObject* o) { ScriptCast<TPsButton>(o)->Click(); })};
        return m;
    }();
    return &c;
}

const TQzMetaClass* EditClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TPsEdit>(QStringLiteral("TEdit"), ControlClass());
        m.UnitName = QStringLiteral("StdCtrls");
        // Text, ReadOnly and MaxLength all go through QtProperty, so a value Qt cannot take raises
        // the script error that QtProperty builds.
        m.Properties = {QtProperty(QStringLiteral("Text"), StringType(), "text"),
                        QtProperty(QStringLiteral("ReadOnly"), BooleanType(), "readOnly"),
                        QtProperty(QStringLiteral("MaxLength"), IntegerType(), "maxLength")};
        m.Methods = {
            Procedure(QStringLiteral("Clear"), [](TObject* o) { ScriptCast<TPsEdit>(o)->clear(); }),
            Procedure(QStringLiteral("SelectAll"), [](TObject* o) { ScriptCast<TPsEdit>(o)->selectAll(); })};
        return m;
    }();
    return &c;
}

const TQzMetaClass* LabelClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TPsLabel>(QStringLiteral("TLabel"), ControlClass());
        m.UnitName = QStringLiteral("StdCtrls");
        m.Properties = {QtProperty(QStringLiteral("Caption"), StringType(), "text"),
                        QtProperty(QStringLiteral("WordWrap"), BooleanType(), "wordWrap")};
        return m;
    }();
    return &c;
}

const TQzMetaClass* TimerClass() {
    static const TQzMetaClass c = [] {
        // TTimer descends from TComponent, not TControl, so it gets no geometry or visibility
        // members; its Enabled and Interval go through TPsTimer's own accessors rather than Qt
        // properties.
        TQzMetaClass m = TQzMetaClass::Of<TPsTimer>(QStringLiteral("TTimer"), QzTComponentClass());
        m.UnitName = QStringLiteral("ExtCtrls");
        m.Properties = {
            Explicit(
                QStringLiteral("Enabled"), BooleanType(),
                [](TScriptEngine&, TObject* o) { return V::Bool(ScriptCast<TPsTimer>(o)->Enabled()); },
                [](TObject* o, const V& v) { ScriptCast<TPsTimer>(o)->SetEnabled(v.Deref().ToBool()); }),
            Explicit(
                QStringLiteral("Interval"), IntegerType(),
                [](TScriptEngine&, TObject* o) { return V::Int(ScriptCast<TPsTimer>(o)->Interval()); },
                [](TObject* o, const V& v) {
                    ScriptCast<TPsTimer>(o)->SetInterval(static_cast<int>(v.Deref().ToInt()));
                }),
        };
        return m;
    }();
    return &c;
}

const TQzMetaClass* MenuItemClass() {
    // built in place: its members take and give items of its own class
    static TQzMetaClass c;
    // The table is a default-constructed static that a one-time initializer fills, so &c is a
    // fixed address that item can point at while the table is still being filled; building a local
    // and copying it out would leave item pointing at the local.
    static const bool built = [] {
        c = TQzMetaClass::Of<TPsMenuItem>(QStringLiteral("TMenuItem"), QzTComponentClass());
        c.UnitName = QStringLiteral("Menus");
        // item refers to c itself, so Add and Remove take parameters of type TMenuItem.
        const TQzTypeRef item = TQzTypeRef::Of(QStringLiteral("TMenuItem"), tkClass, &c);
        c.Properties = {QtProperty(QStringLiteral("Caption"), StringType(), "text"),
                        QtProperty(QStringLiteral("Enabled"), BooleanType(), "enabled"),
                        QtProperty(QStringLiteral("Visible"), BooleanType(), "visible"),
                        QtProperty(QStringLiteral("Checked"), BooleanType(), "checked"),
                        Explicit(QStringLiteral("Count"), IntegerType(), [](TScriptEngine&, TObject* o) {
                            return V::Int(ScriptCast<TPsMenuItem>(o)->Count());
                        })};
        // A menu item takes only a component owner; unlike WidgetConstructor, no Qt parent is
        // derived from it.
        const TQzMethodRtti create = Constructor([](TComponent* AOwner) { return new TPsMenuItem(AOwner); });
        // withItem is only called inside this initializer while the captured item still exists,
        // and each method keeps its own copy of the type reference.
        auto withItem = [&item](const QString& AName, void (TPsMenuItem::*AMember)(TPsMenuItem*)) {
            TQzMethodRtti m;
            m.Name = AName;
            m.Params.push_back({QStringLiteral("Item"), item, false});
            m.Code = [AMember](TScriptCall& call) {
                (ScriptCast<TPsMenuItem>(call.Self)->*AMember)(
                    dynamic_cast<TPsMenuItem*>(QzObjectOf(call.Arg(0))));
                return V();
            };
            return m;
        };
        c.Methods = {
            create, withItem(QStringLiteral("Add"), &TPsMenuItem::Add),
            withItem(QStringLiteral("Remove"), &TPsMenuItem::Remove),
            Procedure(QStringLiteral("Click"), [](TObject* o) { ScriptCast<TPsMenuItem>(o)->Click(); })};
        return true;
    }();
    (void)built;
    return &c;
}

// Text reads and writes all lines as one string, and Count has only a getter; ListProperty types
// Items and Lines with this table, although Classes() does not list it.
const TQzMetaClass* StringListClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TStringList>(QStringLiteral("TStringList"), QzTObjectClass());
        m.UnitName = QStringLiteral("Classes");
        m.Properties = {
            Explicit(
                QStringLiteral("Text"), StringType(),
                [](TScriptEngine&, TObject* o) { return V::Str(ScriptCast<TStringList>(o)->Text()); },
                [](TObject* o, const V& v) { ScriptCast<TStringList>(o)->SetText(v.Deref().ToStr()); }),
            Explicit(QStringLiteral("Count"), IntegerType(),
                     [](TScriptEngine&, TObject* o) { return V::Int(ScriptCast<TStringList>(o)->Count()); })};
        return m;
    }();
    return &c;
}

// Caption goes through TPsPanel's own accessors rather than a Qt property, and Create makes the
// panel a child of its owner when the owner is a widget.
const TQzMetaClass* PanelClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TPsPanel>(QStringLiteral("TPanel"), ControlClass());
        m.UnitName = QStringLiteral("ExtCtrls");
        m.Properties = {Explicit(
            QStringLiteral("Caption"), StringType(),
            [](TScriptEngine&, TObject* o) { return V::Str(ScriptCast<TPsPanel>(o)->Caption()); },
            [](TObject* o, const V& v) { ScriptCast<TPsPanel>(o)->SetCaption(v.Deref().ToStr()); })};
        m.Methods = {WidgetConstructor<TPsPanel>()};
        return m;
    }();
    return &c;
}

const TQzMetaClass* CheckBoxClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TPsCheckBox>(QStringLiteral("TCheckBox"), ControlClass());
        m.UnitName = QStringLiteral("StdCtrls");
        m.Properties = {QtProperty(QStringLiteral("Caption"), StringType(), "text"),
                        QtProperty(QStringLiteral("Checked"), BooleanType(), "checked")};
        m.Methods = {WidgetConstructor<TPsCheckBox>()};
        return m;
    }();
    return &c;
}

const TQzMetaClass* ComboBoxClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TPsComboBox>(QStringLiteral("TComboBox"), ControlClass());
        m.UnitName = QStringLiteral("StdCtrls");
        // ItemIndex is the Qt currentIndex, which is -1 while nothing is selected; Items hands out
        // the combo's own TStringList as described at ListProperty.
        m.Properties = {QtProperty(QStringLiteral("Text"), StringType(), "currentText"),
                        QtProperty(QStringLiteral("ItemIndex"), IntegerType(), "currentIndex"),
                        ListProperty(QStringLiteral("Items"), &TPsComboBox::Items)};
        m.Methods = {WidgetConstructor<TPsComboBox>()};
        return m;
    }();
    return &c;
}

const TQzMetaClass* MemoClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TPsMemo>(QStringLiteral("TMemo"), ControlClass());
        m.UnitName = QStringLiteral("StdCtrls");
        // Text reads the Qt plainText property, while Lines hands out TPsMemo's Lines member as
        // described at ListProperty.
        m.Properties = {QtProperty(QStringLiteral("Text"), StringType(), "plainText"),
                        QtProperty(QStringLiteral("ReadOnly"), BooleanType(), "readOnly"),
                        ListProperty(QStringLiteral("Lines"), &TPsMemo::Lines)};
        m.Methods = {WidgetConstructor<TPsMemo>(),
                     Procedure(QStringLiteral("Clear"), [](TObject* o) { ScriptCast<TPsMemo>(o)->clear(); })};
        return m;
    }();
    return &c;
}

void DeclareMissing(TScriptEngine& AEngine) {
    // Events are registered before any class, and classes come parents first from Classes(), so a
    // class's parent is already known when RegisterClassC names it.
    QzScriptStdControls::RegisterEvents();
    TQzClassImport import(AEngine);
    for (const TQzMetaClass* c : Classes())
        if (!AEngine.FindClass(c->Name)) {
            // A class the engine already knows is skipped entirely, its default properties
            // included; otherwise the compile half declares the class and its default properties,
            // and the run-time half binds them.
            QzPsRegister::RegisterClassC(import, c, false);
            QzPsRegister::RegisterClassR(import, c, false);
            // with its default property (TMenuItem's Items)
            QzPsRegister::RegisterDefaultPropertiesC(import, c->Name);
            QzPsRegister::RegisterDefaultPropertiesR(import, c->Name);
        }
}

std::vector<const TQzMetaClass*> Classes() {
    // ControlClass comes first because every later table except TTimer and TMenuItem names it as
    // parent, and DeclareMissing declares in this order.
    return {ControlClass(), FormClass(),     ButtonClass(),   EditClass(), LabelClass(),   TimerClass(),
            PanelClass(),   CheckBoxClass(), ComboBoxClass(), MemoClass(), MenuItemClass()};
}

} // namespace QzPsControlClasses
