// Script events and timers: handlers bound by name, calls of handlers, methods and script
// procedures with argument lists, one-shot timers and deferred calls.
#include "script/engine/script_class.h"
#include "script/engine/script_heap.h"
#include "script/engine/script_number_object.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_handles.h"
#include "script/host/qz_script_runtime.h"
#include "script/host/qz_script_variant.h"

#include <QMetaMethod>
#include <QTimer>

namespace {

using V = TScriptValue;

// The platform's type kind that asks for a Boolean result.
constexpr int kBooleanResultKind = 22;
// A timer that comes while its host's script runs tries again this much later.
constexpr int kTimerRetryMs = 10;

// The identifier after the first space of a declaration. Example: "procedure Foo(A: Integer)"
// gives "Foo". Without a space, indexOf gives -1 and the identifier at the start is taken.
QString MethodName(const QString& ADecl) {
    QString s = ADecl.trimmed();
    const int space = s.indexOf(QLatin1Char(' '));
    s = s.mid(space + 1).trimmed();
    int i = 0;
    while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_')))
        ++i;
    return s.left(i);
}

using QzScriptVariant::FromVariant;
using QzScriptVariant::ToVariant;

// A Q_INVOKABLE method or slot of that name and argument count; the result, or nothing when there is none.
bool InvokeQtMethod(QObject* AObject, const QString& AName, const std::vector<TScriptValue>& AParams,
                    TScriptValue& AResult) {
    const QMetaObject* meta = AObject->metaObject();
    // Methods are scanned from the last index down, so the most derived class's methods are tried
    // before inherited ones.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = meta->method(i);
        // The name matches without regard to case and the argument count must be equal; more than
        // four arguments never match, because invoke is given four argument slots.
        if (QString::fromLatin1(m.name()).compare(AName, Qt::CaseInsensitive) != 0 ||
            m.parameterCount() != static_cast<int>(AParams.size()) || AParams.size() > 4)
            continue;
        std::vector<QVariant> values;
        for (int p = 0; p < m.parameterCount(); ++p) {
            const TScriptValue& param = AParams[static_cast<size_t>(p)];
            QVariant v = ToVariant(param);
            // a date goes to a number parameter as the TDateTime number it is
            if (v.typeId() == QMetaType::QDateTime && m.parameterMetaType(p).id() != QMetaType::QDateTime)
                v = static_cast<double>(param.Deref().ToFloat());
            // A failed conversion ends the search with false, even when a later method of the same
            // name would accept the arguments.
            if (!v.convert(m.parameterMetaType(p)))
                return false;
            values.push_back(std::move(v));
        }
        // Unused slots get an empty QGenericArgument, which invoke ignores.
        auto arg = [&](size_t k) {
            return k < values.size() ? QGenericArgument(values[k].typeName(), values[k].constData())
                                     : QGenericArgument();
        };
        QVariant ret(m.returnMetaType().id() == QMetaType::Void ? QMetaType() : m.returnMetaType());
        const bool ok =
            m.returnMetaType().id() == QMetaType::Void
                ? m.invoke(AObject, Qt::DirectConnection, arg(0), arg(1), arg(2), arg(3))
                : m.invoke(AObject, Qt::DirectConnection, QGenericReturnArgument(ret.typeName(), ret.data()),
                           arg(0), arg(1), arg(2), arg(3));
        // AResult is left as it was when the call fails.
        if (ok)
            AResult = FromVariant(ret);
        return ok;
    }
    return false;
}

} // namespace

void TQzPascalScript::SetEventMethod(TObject* AObject, const QString& AEventName, const QString& AMethod) {
    if (!AObject || AEventName.trimmed().isEmpty() || AMethod.trimmed().isEmpty())
        return;
    try {
        std::shared_ptr<TScriptEngine> engine = FEngine;
        // Only a procedure of the current compilation can be bound; binding by name lets later
        // compiles supply the newest procedure of that name.
        if (!engine || !engine->FindProc(AMethod.trimmed()))
            return;
        const TQzEventProperty* p = QzEventProperties::Find(AObject, AEventName);
        if (!p)
            return;
        p->Set(AObject, p->FromBinding(Binding(AMethod)));
    } catch (const std::exception&) {
        // every failure leaves the event as it was
    }
}

TQzCalcHelperEvent* TQzPascalScript::GetEvent(TObject* AObject, const QString& AMethodName) {
    TQzEventHandlerPtr handler;
    if (AObject) {
        // With an object, this is the handler the event holds now; without one, it is a handler
        // wrapping the named script procedure.
        const TQzEventProperty* p = QzEventProperties::Find(AObject, AMethodName);
        if (!p)
            return nullptr;
        handler = p->Get(AObject);
    } else {
        std::shared_ptr<TScriptEngine> engine = FEngine;
        if (!engine || !engine->FindProc(AMethodName.trimmed()))
            return nullptr;
        handler = std::make_shared<TQzScriptProcHandler>(Binding(AMethodName));
    }
    if (!handler || !handler->Assigned())
        return nullptr;
    // HType is always vtMethod here, so InvokeEvent calls the stored handler. The caller frees the
    // object.
    auto* event = new TQzCalcHelperEvent;
    event->Method = handler;
    event->HType = TValType::vtMethod;
    event->Obj = TQzWeakObject(AObject);
    event->MName = AMethodName;
    return event;
}

void TQzPascalScript::RestoreEvent(TObject* AQzCalcHelperEvent) {
    auto* event = dynamic_cast<TQzCalcHelperEvent*>(AQzCalcHelperEvent);
    if (!event)
        return;
    // The event is restored only if its object still lives, and by the saved event name.
    TObject* object = event->Obj.Get();
    if (!object)
        return;
    if (const TQzEventProperty* p = QzEventProperties::Find(object, event->MName))
        p->Set(object, event->Method);
}

TScriptValue TQzPascalScript::ExecEvent(TObject* AObject, const QString& AMethodName,
                                        std::vector<TScriptValue> AParams) {
    // Only kBooleanResultKind changes the result, so this kind leaves it as it was returned.
    return InvokeEvent(AObject, AMethodName, AParams, 12);
}

TScriptValue TQzPascalScript::ExecEvent1(TObject* AObject, const QString& AMethodName,
                                         std::vector<TScriptValue> AParams, int AReturnTypeKind) {
    return InvokeEvent(AObject, AMethodName, AParams, AReturnTypeKind);
}

TScriptValue TQzPascalScript::InvokeEvent(TObject* AObject, const QString& AMethodName,
                                          std::vector<TScriptValue>& AParams, int AReturnTypeKind) {
    TScriptValue result;
    std::shared_ptr<TScriptEngine> engine = FEngine;
    if (!engine)
        return result;
    try {
        // wrappers made by _Pobject arrive as their objects, and are used up
        QzScriptHandles::UnwrapArguments(*engine, AParams);
        if (auto* event = dynamic_cast<TQzCalcHelperEvent*>(AObject)) {
            // A handler object takes the handler route when it is of method kind or holds an
            // assigned handler; otherwise its object's member of that name is invoked.
            if (event->HType == TValType::vtMethod || (event->Method && event->Method->Assigned()))
                result = event->Method ? event->Method->Call(*engine, AParams) : TScriptValue();
            else
                result = InvokeMember(*engine, event->Obj.Get(), event->MName, AParams);
        } else if (AObject) {
            result = InvokeMember(*engine, AObject, AMethodName, AParams);
        } else {
            // Without an object, the name is a procedure of the current compilation, and
            // by-reference arguments write back into AParams.
            result = RunProcIn(engine, AMethodName, AParams);
        }
        if (AReturnTypeKind == kBooleanResultKind)
            result = V::Bool(result.Deref().ToBool());
    } catch (const EScriptStopped&) {
        throw; // the stop of the running script goes on
    } catch (const std::exception&) {
        result = TScriptValue();
    }
    return result;
}

TScriptValue TQzPascalScript::InvokeMember(TScriptEngine& AEngine, TObject* AObject, const QString& AName,
                                           std::vector<TScriptValue>& AParams) {
    if (!AObject)
        return {};
    // An event property takes precedence: its handler is called and the result is always empty.
    if (const TQzEventProperty* p = QzEventProperties::Find(AObject, AName)) {
        if (TQzEventHandlerPtr h = p->Get(AObject); h && h->Assigned())
            h->Call(AEngine, AParams);
        return {};
    }
    const TScriptValue self = QzWrapObject(AEngine, AObject);
    // The script class chain is searched from the object's own class through its parents, and the
    // first property or method of that name decides.
    for (TScriptClass* c = self.Box() ? self.Box()->Class : nullptr; c; c = c->Parent()) {
        for (const auto& prop : c->Properties())
            if (prop.Name.compare(AName, Qt::CaseInsensitive) == 0)
                return {}; // a property of another kind: nothing
        for (const auto& m : c->Methods()) {
            if (MethodName(m.Decl).compare(AName, Qt::CaseInsensitive) != 0 ||
                m.Decl.trimmed().startsWith(QLatin1String("constructor"), Qt::CaseInsensitive))
                continue;
            // The method gets pointers to the caller's cells, so by-reference arguments leave
            // their values in AParams.
            std::vector<TScriptValue*> ptrs;
            for (TScriptValue& a : AParams)
                ptrs.push_back(&a);
            TScriptCall call;
            call.Engine = &AEngine;
            call.Self = AObject;
            call.SelfBox = self.O;
            call.Class = c;
            call.Args = ptrs.data();
            call.ArgCount = static_cast<int>(ptrs.size());
            return m.Fn(call);
        }
    }
    TScriptValue result;
    // A name the script classes lack falls back to the object's Qt methods.
    if (auto* qobject = dynamic_cast<QObject*>(AObject))
        InvokeQtMethod(qobject, AName, AParams, result);
    return result;
}

bool TQzPascalScript::ExecNotifyEvent(TObject* AObject, const QString& AMethodName) {
    const TQzEventProperty* p = QzEventProperties::Find(AObject, AMethodName);
    if (!p)
        return false;
    // The handler gets the host itself as its only argument. The result is true whenever the event
    // exists, whether or not a handler ran.
    TQzEventHandlerPtr h = p->Get(AObject);
    std::shared_ptr<TScriptEngine> engine = FEngine;
    // a property without a handler: the handler is not called, the property exists
    if (h && h->Assigned() && engine) {
        std::vector<TScriptValue> args{QzWrapObject(*engine, this)};
        h->Call(*engine, args);
    }
    return true;
}

void TQzPascalScript::ExecTimerEvent(int AInterval, const QString& AEventName) {
    // the timer belongs to the host: it dies with it and runs the procedure of the newest compilation
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    FTimers.push_back(timer);
    QObject::connect(timer, &QTimer::timeout, this,
                     [this, timer, AEventName] { TimerTick(timer, AEventName); });
    timer->start(std::max(AInterval, 0));
}

void TQzPascalScript::TimerTick(QTimer* ATimer, const QString& AEventName) {
    // While this host's script runs, the same timer restarts after 10 ms, so it stays counted in
    // FTimers until the tick actually runs.
    if (QzScriptRuntime::RunDepth() > 0 && Running()) {
        // the host's script runs (its idle handler pumps): the tick comes once it has returned
        ATimer->start(kTimerRetryMs);
        return;
    }
    // The procedure may destroy the host, so the host's members are touched afterwards only if it
    // still lives.
    QPointer<TQzPascalScript> self(this);
    FromEventLoop(AEventName, [&] {
        std::vector<TScriptValue> none;
        // FEngine is read when the tick fires, so the procedure of the newest compilation runs.
        RunProcIn(FEngine, AEventName, none);
    });
    if (!self)
        return;
    FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), ATimer), FTimers.end());
    ATimer->deleteLater();
}

int TQzPascalScript::PendingTimers() const {
    return static_cast<int>(FTimers.size());
}

void TQzPascalScript::PostMessageCalcEvent(const QString& AEventName, TObject* ASender) {
    const QString name = AEventName.trimmed();
    if (name.isEmpty())
        return;
    try {
        std::shared_ptr<TScriptEngine> engine = FEngine;
        // The procedure must exist when the call is posted; it is looked up again by name in
        // whatever compilation is current when it runs.
        if (!engine || !engine->FindProc(name))
            return;
        // a typed queued call on the host: it runs after the current handler has returned, in the
        // newest compilation, with the sender while it lives
        TQzWeakObject sender(ASender);
        QPointer<TQzPascalScript> self(this);
        QzScriptRuntime::WhenNoScriptRuns(this, [self, name, sender] {
            if (!self)
                return;
            self->FromEventLoop(name, [&] {
                std::shared_ptr<TScriptEngine> current = self->FEngine;
                if (!current)
                    return;
                // The sender is held weakly, so a sender freed in the meantime is not
                // dereferenced.
                std::vector<TScriptValue> cells{QzWrapObject(*current, sender.Get())};
                self->RunProcIn(current, name, cells);
            });
        });
    } catch (const std::exception&) {
        // failures are swallowed
    }
}

int32_t TQzPascalScript::_Pobject(TObject* AObject) {
    // The number refers to a wrapper object; InvokeEvent turns it back into its object and uses it
    // up.
    return QzScriptHandles::NewWrapper(AObject);
}

TObject* TQzPascalScript::_PobjectToObj(int64_t AValue) {
    return QzScriptHandles::WrapperObject(AValue);
}

void TQzPascalScript::_PobjectFree(int64_t AValue) {
    QzScriptHandles::FreeWrapper(AValue);
}

int32_t TQzPascalScript::_Integer(TObject* AObject) {
    // a number cast to an object is that number, as its address would be
    if (int32_t n = 0; TScriptNumberObject::NumberOf(AObject, n))
        return n;
    // Any other object gets the number the handle table keeps for it.
    return QzScriptHandles::ObjectNumber(AObject);
}

TObject* TQzPascalScript::_IntegerToObject(int64_t AValue) {
    return QzScriptHandles::NumberObject(AValue);
}
