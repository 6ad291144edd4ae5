#include "script/host/classes/qz_ps_helper.h"

#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_register.h"
#include "script/host/qz_script_events.h"

namespace {

using V = TScriptValue;
using Index = std::vector<TScriptValue>;

int Depth(const TQzMetaClass* c) {
    int d = 0;
    for (; c; c = c->Parent)
        ++d;
    return d;
}

const TQzMethodRtti* FindMethodRtti(const TQzMetaClass* AClass, const QString& AName) {
    for (const TQzMetaClass* c = AClass; c; c = c->Parent) {
        const_cast<TQzMetaClass*>(c)->ImportMeta();
        for (const TQzMethodRtti& m : c->Methods)
            if (m.Kind != mkConstructor && m.Name.compare(AName, Qt::CaseInsensitive) == 0)
                return &m;
    }
    return nullptr;
}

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

// Property, field and method of that name; the first that gives a value (an object when AObjects).
V Evaluate(TScriptEngine& AEngine, TObject* AObject, const QString& AName, bool AObjects) {
    const TQzMetaClass* cls = QzPsHelper::ClassOf(AObject);
    auto good = [AObjects](const V& v) { return AObjects ? QzObjectOf(v) != nullptr : !v.IsEmpty(); };
    const TQzPropertyRtti* p = nullptr;
    const TQzFieldRtti* f = nullptr;
    QzPsRegister::FindMember(cls, AName, &p, &f);
    if (p && p->Get)
        if (V v = p->Get(AEngine, AObject); good(v))
            return v;
    if (const TQzFieldRtti* field = QzPsRegister::FindField(cls, AName); field && field->Get)
        if (V v = field->Get(AEngine, AObject); good(v))
            return v;
    if (const TQzMethodRtti* m = FindMethodRtti(cls, AName); m && m->Params.empty())
        if (V v = CallMethod(AEngine, AObject, *m, {}); good(v))
            return v;
    return {};
}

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

} // namespace

// ---- the handle

TScriptValue THelperValue::Read(TScriptEngine& AEngine) const {
    const TQzMetaClass* cls = QzPsHelper::ClassOf(ValueSettings.Self);
    const TQzPropertyRtti* p = nullptr;
    const TQzFieldRtti* f = nullptr;
    if (ValueSettings.ValType == TValType::vtProperty || ValueSettings.ValType == TValType::vtEvent) {
        QzPsRegister::FindMember(cls, ValueSettings.Name, &p, &f);
        if (p && p->Get)
            return p->Get(AEngine, ValueSettings.Self);
    } else if (const TQzFieldRtti* field = QzPsRegister::FindField(cls, ValueSettings.Name);
               field && field->Get)
        return field->Get(AEngine, ValueSettings.Self);
    throw EScriptError(
        QStringLiteral("Access violation: %1 has no member %2").arg(cls->Name, ValueSettings.Name),
        QStringLiteral("EAccessViolation"));
}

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
    throw EScriptError(
        QStringLiteral("Access violation: %1 has no member %2").arg(cls->Name, ValueSettings.Name),
        QStringLiteral("EAccessViolation"));
}

bool THelperValue::Exists() const {
    const TQzMetaClass* cls = QzPsHelper::ClassOf(ValueSettings.Self);
    if (ValueSettings.ValType == TValType::vtProperty) {
        const TQzPropertyRtti* p = nullptr;
        const TQzFieldRtti* f = nullptr;
        QzPsRegister::FindMember(cls, ValueSettings.Name, &p, &f);
        return p != nullptr;
    }
    return QzPsRegister::FindField(cls, ValueSettings.Name) != nullptr;
}

TScriptValue THelperValue::Exec(TScriptEngine& AEngine, std::vector<TScriptValue> AParams) const {
    const TQzMethodRtti* m = FindMethodRtti(QzPsHelper::ClassOf(ValueSettings.Self), ValueSettings.Name);
    if (!m)
        return {};
    return CallMethod(AEngine, ValueSettings.Self, *m, std::move(AParams));
}

namespace QzPsHelper {

const TQzMetaClass* ClassOf(const TObject* AObject) {
    const TQzMetaClass* best = QzTObjectClass();
    auto consider = [&best, AObject](const TQzMetaClass* c) {
        if (c && c->IsInstance && c->IsInstance(AObject) && Depth(c) > Depth(best))
            best = c;
    };
    consider(QzTComponentClass());
    for (const auto& entry : QzPsClasses::Registry())
        consider(entry->FClass());
    return best;
}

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
    for (QChar quote : {QChar(u'\''), QChar(u'"')}) {
        if (a.startsWith(quote))
            a.remove(0, 1);
        if (a.endsWith(quote))
            a.chop(1);
    }
    return V::Str(a);
}

std::vector<TScriptValue> ParseArguments(const QString& AText) {
    std::vector<V> args;
    if (AText.trimmed().isEmpty())
        return args;
    for (const QString& a : AText.split(u','))
        args.push_back(ParseArgument(a));
    return args;
}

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
    if (const auto paren = text.indexOf(u'('); paren >= 0) {
        path = text.left(paren);
        argText = text.mid(paren);
        mode = Call;
    }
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
    for (int i = 0; i + 1 < segments.size() && current; ++i)
        current = QzObjectOf(Evaluate(AEngine, current, segments[i].trimmed(), true));
    if (!current)
        return {};
    const QString last = segments.last().trimmed();
    const TQzMetaClass* cls = ClassOf(current);
    switch (mode) {
    case Read:
        return AsVariant(Evaluate(AEngine, current, last, false));
    case Write: {
        const TQzPropertyRtti* p = nullptr;
        const TQzFieldRtti* f = nullptr;
        QzPsRegister::FindMember(cls, last, &p, &f);
        if (p && p->Set && !args.empty())
            p->Set(current, args.front());
        return {};
    }
    case Call:
        if (args.empty())
            return {};
        if (const TQzMethodRtti* m = FindMethodRtti(cls, last))
            return AsVariant(CallMethod(AEngine, current, *m, std::move(args)));
        return {};
    }
    return {};
}

TScriptValue HelperOf(TScriptEngine& AEngine, TObject* AObject) {
    return AEngine.Wrap(AObject);
}

void Register(TScriptEngine& e) {
    if (e.FindClass(QStringLiteral("THelper")))
        return;
    TScriptClass& helper = e.RegisterClass(QStringLiteral("THelper"), QStringLiteral("TObject"));
    TScriptClass& value =
        e.RegisterClassOf<THelperValue>(QStringLiteral("THelperValue"), QStringLiteral("TObject"));
    if (TScriptClass* object = e.FindClass(QStringLiteral("TObject")))
        object->Method(QStringLiteral("function QzHelper: THelper;"),
                       [](TScriptCall& c) { return c.SelfBox ? V::Object(c.SelfBox) : V::NilObject(); });

    helper.Method(QStringLiteral("function ClassName: string;"),
                  [](TScriptCall& c) { return V::Str(ClassOf(c.Self)->Name); });
    helper.Method(QStringLiteral("function ClassNameIs(const Name: string): Boolean;"), [](TScriptCall& c) {
        return V::Bool(ClassOf(c.Self)->Name.compare(c.Str(0), Qt::CaseInsensitive) == 0);
    });
    helper.Method(QStringLiteral("function UnitName: string;"),
                  [](TScriptCall& c) { return V::Str(ClassOf(c.Self)->UnitName); });
    helper.Method(QStringLiteral("function ToInteger: Integer;"),
                  [](TScriptCall& c) { return V::Int(c.Engine->HandleOf(V::Object(c.SelfBox))); });
    helper.Method(QStringLiteral("function CallcPascal(ACallcStr: string): Variant;"),
                  [](TScriptCall& c) { return CallcPascal(*c.Engine, c.Self, c.Str(0)); });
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

    TScriptEngine* engine = &e;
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
    typed("AsObject", "TObject", [](const V& v) { return v; });
    typed("AsInteger", "Integer", [](const V& v) { return V::Int(static_cast<int32_t>(v.ToInt())); });
    typed("AsBoolean", "Boolean", [](const V& v) { return V::Bool(v.ToBool()); });
    typed("AsExtended", "Extended", [](const V& v) { return V::Float(v.ToFloat()); });
    typed("AsInt64", "Int64", [](const V& v) { return V::Int(v.ToInt()); });
    typed("AsString", "string", [](const V& v) { return V::Str(v.ToStr()); });
    typed("AsVariant", "Variant", [](const V& v) { return v; });
    typed("AsCurrency", "Currency", [](const V& v) { return V::Float(v.ToFloat()); });
    value.Property(QStringLiteral("Exists"), QStringLiteral("Boolean"), TScriptAccess::Read,
                   [engine](TObject* o, const Index&) {
                       return OnceThenFree(*engine, o, [](THelperValue& h) { return V::Bool(h.Exists()); });
                   });
    value.Method(QStringLiteral("function Exec(AParams: Array of Variant): Variant;"), [](TScriptCall& c) {
        std::vector<V> params;
        if (TScriptArrayData* a = c.Arg(0).Deref().ArrayData())
            params = a->Values();
        return HandleOf(c.Self).Exec(*c.Engine, std::move(params));
    });
}

} // namespace QzPsHelper
