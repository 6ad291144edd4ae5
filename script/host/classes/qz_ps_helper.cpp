/*
 * Gives scripts reflective access to host objects by member name. THelper's Fields, Propertys,
 * Events and Methods each create a THelperValue handle that names one member of one object. The
 * handle's As... properties then read or write that member through the class registry's RTTI
 * tables, and the handle is freed after that one access. ClassOf picks the most derived registered
 * class that accepts an object, and every lookup here starts from it. CallcPascal parses a textual
 * path such as "A.B.Run(1,'x')" or "A.B := 5" and walks it through Evaluate. Register installs all
 * of this on an engine once.
 */
#include "script/host/classes/qz_ps_helper.h"

#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_register.h"
#include "script/host/qz_script_events.h"
#include "script/host/qz_script_handles.h"

#include <map>

namespace {

using V = TScriptValue;
using Index = std::vector<TScriptValue>;

// Counts the class itself plus each ancestor, so a class with no parent gives 1 and a class with
// one parent gives 2; ClassOf uses it to prefer the deeper of two matching classes.
int ClassDepth(const TQzMetaClass* c) {
    int d = 0;
    for (; c; c = c->Parent)
        ++d;
    return d;
}

// Walks from the class up through its parents and returns the first non-constructor whose name
// matches case-insensitively, so a method in a derived class hides a parent's method of the same
// name.
const TQzMethodRtti* FindMethodRtti(const TQzMetaClass* AClass, const QString& AName) {
    for (const TQzMetaClass* c = AClass; c; c = c->Parent) {
        // Each visited class's metadata is imported lazily before its Methods table is read; the
        // table is held const, hence the cast.
        const_cast<TQzMetaClass*>(c)->ImportMeta();
        for (const TQzMethodRtti& m : c->Methods)
            if (m.Kind != mkConstructor && m.Name.compare(AName, Qt::CaseInsensitive) == 0)
                return &m;
    }
    return nullptr;
}

// AArgs is taken by value and cells points into it, so the pointers stay valid for the whole call;
// the vector must not grow after the loop or they would dangle.
V CallMethod(TScriptEngine& AEngine, TObject* AObject, const TQzMethodRtti& AMethod, std::vector<V> AArgs) {
    std::vector<V*> cells;
    for (V& a : AArgs)
        cells.push_back(&a);
    TScriptCall call;
    call.Engine = &AEngine;
    call.Self = AObject;
    call.Args = cells.data();
    call.ArgCount = static_cast<int>(cells.size());
    if (!AMethod.Code)
        throw EScriptError(QStringLiteral("%1 cannot be called").arg(AMethod.Name));
    return AMethod.Code(call);
}

// The components a component owns stand for its fields, as the components a form declares do.
TComponent* OwnedField(TObject* AObject, const QString& AName) {
    // Only components are searched, and an empty name never matches, so a blank member name cannot
    // pick up an unnamed owned component.
    auto* c = dynamic_cast<TComponent*>(AObject);
    return c && !AName.isEmpty() ? c->FindComponent(AName) : nullptr;
}

// Property, field and method of that name; the first that gives a value (an object when AObjects).
V Evaluate(TScriptEngine& AEngine, TObject* AObject, const QString& AName, bool AObjects) {
    // Tries a property, then a field or owned component, then a parameterless method. In object
    // mode a value counts only if it wraps an object, otherwise any non-empty value counts. An
    // unsuitable value falls through to the next kind instead of being returned.
    const TQzMetaClass* cls = QzPsHelper::ClassOf(AObject);
    auto good = [AObjects](const V& v) { return AObjects ? QzObjectOf(v) != nullptr : !v.IsEmpty(); };
    const TQzPropertyRtti* p = nullptr;
    const TQzFieldRtti* f = nullptr;
    QzPsRegister::FindMember(cls, AName, &p, &f);
    if (p && p->Get)
        if (V v = p->Get(AEngine, AObject); good(v))
            return v;
    if (const TQzFieldRtti* field = QzPsRegister::FindField(cls, AName); field && field->Get) {
        if (V v = field->Get(AEngine, AObject); good(v))
            return v;
    } else if (TComponent* owned = OwnedField(AObject, AName)) {
        return QzWrapObject(AEngine, owned);
    }
    // Methods that take parameters are never called here; only zero-parameter methods can serve as
    // a path step or a read.
    if (const TQzMethodRtti* m = FindMethodRtti(cls, AName); m && m->Params.empty())
        if (V v = CallMethod(AEngine, AObject, *m, {}); good(v))
            return v;
    return {};
}

// Keeps integers, floats and strings, turns currency into a float, and returns an empty value for
// every other kind, including booleans and objects.
V AsVariant(const V& AValue) {
    const V v = AValue.Deref();
    switch (v.Kind) {
    case TScriptValueKind::Int:
    case TScriptValueKind::Float:
    case TScriptValueKind::Str:
        return v;
    case TScriptValueKind::Currency:
        return V::Float(v.ToFloat());
    default:
        return {};
    }
}

// Throws EInvalidCast for any object that is not a THelperValue, so the handle properties refuse
// other objects.
THelperValue& HandleOf(TObject* o) {
    auto* h = dynamic_cast<THelperValue*>(o);
    if (!h)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return *h;
}

// A handle is good for one access: it is freed afterwards, also when the access fails.
template <typename F> auto OnceThenFree(TScriptEngine& AEngine, TObject* o, F&& ABody) {
    struct TFree {
        TScriptEngine& E;
        TObject* O;
        ~TFree() {
            const V ref = E.Wrap(O);
            if (ref.Box() && ref.Box()->Owned)
                E.FreeObject(ref);
        }
    } free{AEngine, o};
    return ABody(HandleOf(o));
}

// A method of an object as an event handler (Methods(...).AsObject); the object is followed, so a
// handler kept past its object fails cleanly.
class TMethodHandler : public TQzEventHandler {
public:
    // FMethod points into a class's static method table; the object is held weakly, so Call fails
    // with a message once the object is freed.
    TMethodHandler(TObject* AObject, const TQzMethodRtti* AMethod) : FObject(AObject), FMethod(AMethod) {}
    bool Assigned() const override { return FMethod->Code != nullptr; }
    TScriptValue Call(TScriptEngine& AEngine, std::vector<TScriptValue>& AArgs) const override {
        TObject* o = FObject.Get();
        if (!o)
            throw EScriptError(QStringLiteral("The object of %1 is gone").arg(FMethod->Name));
        return CallMethod(AEngine, o, *FMethod, AArgs);
    }

private:
    TQzWeakObject FObject;
    const TQzMethodRtti* FMethod;
};

// Handle carries a pointer to the method's result type for functions and null otherwise; Obj is
// held weakly like the handler's object.
V NewHandlerEvent(TScriptEngine& AEngine, TQzEventHandlerPtr AHandler, TObject* AObject, TValType AKind,
                  const QString& AName, const void* AResultType) {
    auto* event = new TQzCalcHelperEvent;
    event->Method = std::move(AHandler);
    event->Handle = AResultType;
    event->Obj = TQzWeakObject(AObject);
    event->HType = AKind;
    event->MName = AName;
    return AEngine.Wrap(event, true, AEngine.FindClass(QStringLiteral("TQzCalcHelperEvent")));
}

// Names the member's owner by its deepest registered class, not by its runtime type name.
[[noreturn]] void NoMember(const THelperValue& AHandle) {
    throw EScriptError(
        QStringLiteral("Access violation: %1 has no member %2")
            .arg(QzPsHelper::ClassOf(AHandle.ValueSettings.Self)->Name, AHandle.ValueSettings.Name),
        QStringLiteral("EAccessViolation"));
}

// The script property of the object's class (an indexed one when AIndexed).
const TScriptClass::PropertyDef* ScriptProperty(TScriptEngine& AEngine, TObject* AObject,
                                                const QString& AName, bool AIndexed) {
    // Searches the script class chain of the object's box rather than the RTTI tables. A property
    // matches only when it has a getter and its IndexText is non-empty exactly when AIndexed is
    // set.
    const V self = QzWrapObject(AEngine, AObject);
    for (TScriptClass* c = self.Box() ? self.Box()->Class : nullptr; c; c = c->Parent())
        for (const auto& p : c->Properties())
            if (p.Get && p.IndexText.isEmpty() != AIndexed && p.Name.compare(AName, Qt::CaseInsensitive) == 0)
                return &p;
    return nullptr;
}

// Missing Items or Count means the object is treated as neither list nor collection, and the error
// is reported as EInvalidCast.
const TScriptClass::PropertyDef& ListProperty(TScriptEngine& AEngine, TObject* AObject, const QString& AName,
                                              bool AIndexed) {
    if (const TScriptClass::PropertyDef* p = ScriptProperty(AEngine, AObject, AName, AIndexed))
        return *p;
    throw EScriptError(
        QStringLiteral("%1 is neither a list nor a collection").arg(QzPsHelper::ClassOf(AObject)->Name),
        QStringLiteral("EInvalidCast"));
}

} // namespace

// ---- the handle

TScriptValue THelperValue::Read(TScriptEngine& AEngine) const {
    // Properties and events are read only through a property getter. Fields and methods are read
    // through a field getter, then as an owned component. Anything else throws through NoMember,
    // which never returns.
    const TQzMetaClass* cls = QzPsHelper::ClassOf(ValueSettings.Self);
    const TQzPropertyRtti* p = nullptr;
    const TQzFieldRtti* f = nullptr;
    if (ValueSettings.ValType == TValType::vtProperty || ValueSettings.ValType == TValType::vtEvent) {
        QzPsRegister::FindMember(cls, ValueSettings.Name, &p, &f);
        if (p && p->Get)
            return p->Get(AEngine, ValueSettings.Self);
    } else if (const TQzFieldRtti* field = QzPsRegister::FindField(cls, ValueSettings.Name);
               field && field->Get) {
        return field->Get(AEngine, ValueSettings.Self);
    } else if (TComponent* owned = OwnedField(ValueSettings.Self, ValueSettings.Name)) {
        return QzWrapObject(AEngine, owned);
    }
    NoMember(*this);
}

// Values are dereferenced before being stored. Owned components cannot be written, and a member
// without a setter throws.
void THelperValue::Write(TScriptEngine&, const TScriptValue& AValue) const {
    const TQzMetaClass* cls = QzPsHelper::ClassOf(ValueSettings.Self);
    const TQzPropertyRtti* p = nullptr;
    const TQzFieldRtti* f = nullptr;
    if (ValueSettings.ValType == TValType::vtProperty || ValueSettings.ValType == TValType::vtEvent) {
        QzPsRegister::FindMember(cls, ValueSettings.Name, &p, &f);
        if (p && p->Set) {
            p->Set(ValueSettings.Self, AValue.Deref());
            return;
        }
    } else if (const TQzFieldRtti* field = QzPsRegister::FindField(cls, ValueSettings.Name);
               field && field->Set) {
        field->Set(ValueSettings.Self, AValue.Deref());
        return;
    }
    NoMember(*this);
}

// For properties, presence alone counts, with or without a getter. For every other kind, including
// events and methods, a field or owned component of that name makes it exist.
bool THelperValue::Exists() const {
    const TQzMetaClass* cls = QzPsHelper::ClassOf(ValueSettings.Self);
    if (ValueSettings.ValType == TValType::vtProperty) {
        const TQzPropertyRtti* p = nullptr;
        const TQzFieldRtti* f = nullptr;
        QzPsRegister::FindMember(cls, ValueSettings.Name, &p, &f);
        return p != nullptr;
    }
    return QzPsRegister::FindField(cls, ValueSettings.Name) != nullptr ||
           OwnedField(ValueSettings.Self, ValueSettings.Name) != nullptr;
}

// Events give a handler object wrapping the current handler, or nil when none is assigned. Methods
// give one wrapping a TMethodHandler bound to the object, or nil when the method has no code.
// Fields and properties read as usual.
TScriptValue THelperValue::ReadObject(TScriptEngine& AEngine) const {
    TObject* self = ValueSettings.Self;
    const QString& name = ValueSettings.Name;
    if (ValueSettings.ValType == TValType::vtEvent) {
        const TQzEventProperty* p = QzEventProperties::Find(self, name);
        if (!p)
            NoMember(*this);
        TQzEventHandlerPtr h = p->Get(self);
        if (!h || !h->Assigned())
            return V::NilObject();
        return NewHandlerEvent(AEngine, std::move(h), self, TValType::vtEvent, name, nullptr);
    }
    if (ValueSettings.ValType == TValType::vtMethod) {
        const TQzMethodRtti* m = FindMethodRtti(QzPsHelper::ClassOf(self), name);
        if (!m)
            NoMember(*this);
        if (!m->Code)
            return V::NilObject();
        return NewHandlerEvent(AEngine, std::make_shared<TMethodHandler>(self, m), self, TValType::vtMethod,
                               name, m->Kind == mkFunction ? &m->Result : nullptr);
    }
    return Read(AEngine);
}

// For events, any value that is not a handler object, nil included, clears the event by storing a
// null handler.
void THelperValue::WriteObject(TScriptEngine& AEngine, const TScriptValue& AValue) const {
    if (ValueSettings.ValType != TValType::vtEvent) {
        Write(AEngine, AValue);
        return;
    }
    const TQzEventProperty* p = QzEventProperties::Find(ValueSettings.Self, ValueSettings.Name);
    if (!p)
        NoMember(*this);
    auto* event = dynamic_cast<TQzCalcHelperEvent*>(QzObjectOf(AValue));
    p->Set(ValueSettings.Self, event ? event->Method : nullptr);
}

// Arguments are unwrapped before dispatch. A method of that name is called directly, and an
// unknown one yields an empty value rather than an error. Events run their current handler. Fields
// and properties must hold a handler object to be run. An unassigned handler yields empty.
TScriptValue THelperValue::Exec(TScriptEngine& AEngine, std::vector<TScriptValue> AParams) const {
    QzScriptHandles::UnwrapArguments(AEngine, AParams);
    if (ValueSettings.ValType == TValType::vtMethod) {
        const TQzMethodRtti* m = FindMethodRtti(QzPsHelper::ClassOf(ValueSettings.Self), ValueSettings.Name);
        return m ? CallMethod(AEngine, ValueSettings.Self, *m, std::move(AParams)) : V();
    }
    TQzEventHandlerPtr handler;
    if (ValueSettings.ValType == TValType::vtEvent) {
        if (const TQzEventProperty* p = QzEventProperties::Find(ValueSettings.Self, ValueSettings.Name))
            handler = p->Get(ValueSettings.Self);
    } else if (auto* event = dynamic_cast<TQzCalcHelperEvent*>(QzObjectOf(Read(AEngine)))) {
        handler = event->Method;
    }
    return handler && handler->Assigned() ? handler->Call(AEngine, AParams) : V();
}

// One reference per metaclass, cached for the life of the process, so asking twice for the same
// class gives the same object and the same script wrapper.
QzPsHelper::TQzClassReference* QzPsHelper::TQzClassReference::Of(const TQzMetaClass* AClass) {
    static std::map<const TQzMetaClass*, std::unique_ptr<TQzClassReference>> references;
    auto& slot = references[AClass];
    if (!slot)
        slot = std::make_unique<TQzClassReference>(AClass);
    return slot.get();
}

namespace QzPsHelper {

// Starts from TObject and considers TComponent and every registry entry, keeping a candidate only
// when it accepts the object and is strictly deeper than the best so far. For a class one level
// below TComponent that accepts the object, the deeper class wins. On equal depth the first one
// seen stays.
const TQzMetaClass* ClassOf(const TObject* AObject) {
    const TQzMetaClass* best = QzTObjectClass();
    auto consider = [&best, AObject](const TQzMetaClass* c) {
        if (c && c->IsInstance && c->IsInstance(AObject) && ClassDepth(c) > ClassDepth(best))
            best = c;
    };
    consider(QzTComponentClass());
    for (const auto& entry : QzPsClasses::Registry())
        consider(entry->FClass());
    return best;
}

// Text made only of digits, '.', '-' and '+' is tried as an integer, then as a double: "42" gives
// Int 42 and "3.5" gives Float 3.5. "1-2" passes the character test, fails both conversions and
// ends as the string "1-2". TRUE and FALSE in any case give booleans.
TScriptValue ParseArgument(const QString& AText) {
    QString a = AText.trimmed();
    const bool numeric = !a.isEmpty() && std::all_of(a.begin(), a.end(), [](QChar ch) {
        return ch.isDigit() || ch == u'.' || ch == u'-' || ch == u'+';
    });
    bool ok = false;
    if (numeric) {
        const qlonglong n = a.toLongLong(&ok);
        if (ok)
            return V::Int(n);
        // the text's own decimal point, whatever the locale's separator
        const double d = a.toDouble(&ok);
        if (ok)
            return V::Float(d);
    }
    if (a.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0 ||
        a.compare(QStringLiteral("FALSE"), Qt::CaseInsensitive) == 0)
        return V::Bool(a.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0);
    // One leading and one trailing quote of each kind is stripped, so 'abc' and "abc" both give
    // the string abc.
    for (QChar quote : {QChar(u'\''), QChar(u'"')}) {
        if (a.startsWith(quote))
            a.remove(0, 1);
        if (a.endsWith(quote))
            a.chop(1);
    }
    return V::Str(a);
}

// Blank text means no arguments. The split is on every comma, quotes included, so 'a,b' becomes
// the two strings a and b.
std::vector<TScriptValue> ParseArguments(const QString& AText) {
    std::vector<V> args;
    if (AText.trimmed().isEmpty())
        return args;
    for (const QString& a : AText.split(u','))
        args.push_back(ParseArgument(a));
    return args;
}

// With "Owner.Find('X').Caption", the loop first evaluates "Owner.Find('X')" recursively as a call
// and takes the object it returns. The rest, "Caption", is then read on that object.
TScriptValue CallcPascal(TScriptEngine& AEngine, TObject* AObject, const QString& ACallcStr) {
    TObject* current = AObject;
    QString text = ACallcStr;
    // a call in the middle of the path gives the object the rest acts on
    for (qsizetype at = 0; current && (at = text.indexOf(QStringLiteral(")."))) >= 0;) {
        current = QzObjectOf(CallcPascal(AEngine, current, text.left(at + 1)));
        text = text.mid(at + 2);
    }
    if (!current)
        return {};
    text = text.trimmed();
    enum { Read, Call, Write } mode = Read;
    QString path = text, argText;
    // Everything from the first parenthesis on is the argument list; the path is the text before
    // it.
    if (const auto paren = text.indexOf(u'('); paren >= 0) {
        path = text.left(paren);
        argText = text.mid(paren);
        mode = Call;
    }
    // ":=" in the path makes this a write. argText then starts with ":=", which mid(2) skips when
    // the value is parsed.
    if (const auto assign = path.indexOf(QStringLiteral(":=")); assign >= 0) {
        argText = path.mid(assign);
        path = path.left(assign);
        mode = Write;
    }
    argText = argText.trimmed();
    if (argText.endsWith(u';'))
        argText.chop(1);
    std::vector<V> args;
    if (mode == Write)
        args.push_back(ParseArgument(argText.mid(2)));
    else if (mode == Call) {
        argText = argText.trimmed();
        if (argText.startsWith(u'('))
            argText.remove(0, 1);
        if (argText.endsWith(u')'))
            argText.chop(1);
        args = ParseArguments(argText);
    }
    QStringList segments = path.split(u'.');
    // Every segment but the last must yield an object; one that does not ends the whole expression
    // with an empty result.
    for (int i = 0; i + 1 < segments.size() && current; ++i)
        current = QzObjectOf(Evaluate(AEngine, current, segments[i].trimmed(), true));
    if (!current)
        return {};
    const QString last = segments.last().trimmed();
    const TQzMetaClass* cls = ClassOf(current);
    switch (mode) {
    case Read:
        return AsVariant(Evaluate(AEngine, current, last, false));
    // Only properties with a setter can be written this way; fields are not, and a write always
    // returns empty.
    case Write: {
        const TQzPropertyRtti* p = nullptr;
        const TQzFieldRtti* f = nullptr;
        QzPsRegister::FindMember(cls, last, &p, &f);
        if (p && p->Set && !args.empty())
            p->Set(current, args.front());
        return {};
    }
    case Call:
        // A call with an empty argument list returns empty without calling anything. A
        // parameterless method is reached in Read mode instead, by naming it without parentheses.
        if (args.empty())
            return {};
        if (const TQzMethodRtti* m = FindMethodRtti(cls, last))
            return AsVariant(CallMethod(AEngine, current, *m, std::move(args)));
        return {};
    }
    return {};
}

// Uses the script class's indexed Items property, so any class registered with one works, list or
// collection.
TScriptValue ListItem(TScriptEngine& AEngine, TObject* AObject, int64_t AIndex) {
    // lists and collections alike answer through their Items and Count
    return ListProperty(AEngine, AObject, QStringLiteral("Items"), true).Get(AObject, {V::Int(AIndex)});
}

// Count must be a non-indexed script property; its value is dereferenced and taken as an integer.
int64_t ListCount(TScriptEngine& AEngine, TObject* AObject) {
    return ListProperty(AEngine, AObject, QStringLiteral("Count"), false).Get(AObject, {}).Deref().ToInt();
}

// The helper is the object's own script wrapper; THelper's methods work on whatever box they are
// called on.
TScriptValue HelperOf(TScriptEngine& AEngine, TObject* AObject) {
    return AEngine.Wrap(AObject);
}

// Presence of THelper marks the engine as already set up, so calling this again adds nothing.
void Register(TScriptEngine& e) {
    if (e.FindClass(QStringLiteral("THelper")))
        return;
    TScriptClass& helper = e.RegisterClass(QStringLiteral("THelper"), QStringLiteral("TObject"));
    TScriptClass& value =
        e.RegisterClassOf<THelperValue>(QStringLiteral("THelperValue"), QStringLiteral("TObject"));
    // Every TObject gains QzHelper, which returns its own box typed as THelper so THelper's
    // methods can be called on it; without a box it gives nil.
    if (TScriptClass* object = e.FindClass(QStringLiteral("TObject")))
        object->Method(QStringLiteral("function QzHelper: THelper;"),
                       [](TScriptCall& c) { return c.SelfBox ? V::Object(c.SelfBox) : V::NilObject(); });

    helper.Method(QStringLiteral("function ClassName: string;"),
                  [](TScriptCall& c) { return V::Str(ClassOf(c.Self)->Name); });
    helper.Method(QStringLiteral("function ClassNameIs(const Name: string): Boolean;"), [](TScriptCall& c) {
        return V::Bool(ClassOf(c.Self)->Name.compare(c.Str(0), Qt::CaseInsensitive) == 0);
    });
    // The property accessors capture this raw pointer, so they must not outlive the engine.
    TScriptEngine* engine = &e;
    TScriptClass& classRef =
        e.RegisterClassOf<TQzClassReference>(QStringLiteral("TClass"), QStringLiteral("TObject"));
    // the parent of the object's class, nil for TObject
    auto parentOf = [engine](const TQzMetaClass* AClass) {
        return AClass && AClass->Parent ? engine->Wrap(TQzClassReference::Of(AClass->Parent))
                                        : V::NilObject();
    };
    classRef.Method(QStringLiteral("function ClassName: string;"),
                    [](TScriptCall& c) { return V::Str(c.SelfAs<TQzClassReference>()->Class->Name); });
    classRef.Method(QStringLiteral("function ClassParent: TClass;"),
                    [parentOf](TScriptCall& c) { return parentOf(c.SelfAs<TQzClassReference>()->Class); });
    classRef.Method(QStringLiteral("function UnitName: string;"),
                    [](TScriptCall& c) { return V::Str(c.SelfAs<TQzClassReference>()->Class->UnitName); });
    helper.Method(QStringLiteral("function ClassParent: TClass;"),
                  [parentOf](TScriptCall& c) { return parentOf(ClassOf(c.Self)); });
    helper.Method(QStringLiteral("function Items(Index: Integer): TObject;"),
                  [](TScriptCall& c) { return ListItem(*c.Engine, c.Self, c.Int(0)); });
    helper.Method(QStringLiteral("function Count: Integer;"),
                  [](TScriptCall& c) { return V::Int(ListCount(*c.Engine, c.Self)); });
    helper.Method(QStringLiteral("function UnitName: string;"),
                  [](TScriptCall& c) { return V::Str(ClassOf(c.Self)->UnitName); });
    // The integer is the engine's handle for this object's box.
    helper.Method(QStringLiteral("function ToInteger: Integer;"),
                  [](TScriptCall& c) { return V::Int(c.Engine->HandleOf(V::Object(c.SelfBox))); });
    helper.Method(QStringLiteral("function CallcPascal(ACallcStr: string): Variant;"),
                  [](TScriptCall& c) { return CallcPascal(*c.Engine, c.Self, c.Str(0)); });
    // Each call creates a fresh THelperValue owned by the engine. Any As... property or Exists
    // frees it after one use, while Exec uses it without freeing it.
    auto handle = [](TValType AKind) {
        return [AKind](TScriptCall& c) {
            auto* h = new THelperValue;
            h->ValueSettings = {c.Str(0), c.Self, AKind};
            return c.Engine->Own(h);
        };
    };
    helper.Method(QStringLiteral("function Fields(AFieldName: string): THelperValue;"),
                  handle(TValType::vtField));
    helper.Method(QStringLiteral("function Propertys(APropertyName: string): THelperValue;"),
                  handle(TValType::vtProperty));
    helper.Method(QStringLiteral("function Events(AEventName: string): THelperValue;"),
                  handle(TValType::vtEvent));
    helper.Method(QStringLiteral("function Methods(AMethodName: string): THelperValue;"),
                  handle(TValType::vtMethod));

    // Reads convert the member's value through AConvert. Writes pass the script's value to Write
    // unconverted, so the target setter does any conversion.
    auto typed = [&value, engine](const char* AName, const char* AType, std::function<V(const V&)> AConvert) {
        value.Property(
            QString::fromLatin1(AName), QString::fromLatin1(AType), TScriptAccess::ReadWrite,
            [engine, AConvert](TObject* o, const Index&) {
                return OnceThenFree(*engine, o, [&](THelperValue& h) { return AConvert(h.Read(*engine)); });
            },
            [engine](TObject* o, const Index&, const V& v) {
                OnceThenFree(*engine, o, [&](THelperValue& h) { h.Write(*engine, v); });
            });
    };
    // AsObject goes through ReadObject and WriteObject, so events and methods come back as handler
    // objects instead of plain values.
    value.Property(
        QStringLiteral("AsObject"), QStringLiteral("TObject"), TScriptAccess::ReadWrite,
        [engine](TObject* o, const Index&) {
            return OnceThenFree(*engine, o, [&](THelperValue& h) { return h.ReadObject(*engine); });
        },
        [engine](TObject* o, const Index&, const V& v) {
            OnceThenFree(*engine, o, [&](THelperValue& h) { h.WriteObject(*engine, v); });
        });
    // objects of this system carry no interfaces: the member's object itself
    typed("AsInterface", "TObject", [](const V& v) { return v; });
    // AsInteger narrows to 32 bits, while AsInt64 keeps the full 64-bit value.
    typed("AsInteger", "Integer", [](const V& v) { return V::Int(static_cast<int32_t>(v.ToInt())); });
    typed("AsBoolean", "Boolean", [](const V& v) { return V::Bool(v.ToBool()); });
    typed("AsExtended", "Extended", [](const V& v) { return V::Float(v.ToFloat()); });
    typed("AsInt64", "Int64", [](const V& v) { return V::Int(v.ToInt()); });
    typed("AsString", "string", [](const V& v) { return V::Str(v.ToStr()); });
    typed("AsVariant", "Variant", [](const V& v) { return v; });
    // Currency has no kind of its own here and is returned as a float.
    typed("AsCurrency", "Currency", [](const V& v) { return V::Float(v.ToFloat()); });
    // Exists is read-only and still frees the handle, so a script needs a fresh handle to use the
    // member afterwards.
    value.Property(QStringLiteral("Exists"), QStringLiteral("Boolean"), TScriptAccess::Read,
                   [engine](TObject* o, const Index&) {
                       return OnceThenFree(*engine, o, [](THelperValue& h) { return V::Bool(h.Exists()); });
                   });
    // Only an array argument supplies parameters; any other argument runs the member with none.
    value.Method(QStringLiteral("function Exec(AParams: Array of Variant): Variant;"), [](TScriptCall& c) {
        std::vector<V> params;
        if (TScriptArrayData* a = c.Arg(0).Deref().ArrayData())
            params = a->Values();
        return HandleOf(c.Self).Exec(*c.Engine, std::move(params));
    });
}

} // namespace QzPsHelper
