#pragma once

#include "platform/event.h"
#include "script/engine/script_engine.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// The script value of a host object: the class the engine maps its C++ type to, else TComponent for a
// component, else TObject.
TScriptValue QzWrapObject(TScriptEngine& AEngine, TObject* AObject);

// How a C++ parameter or result of an event crosses to scripts and back. Types without a script form
// (painters, fonts, ...) are unsupported: a script handler sees them as empty, and a script cannot call
// such a handler.
template <typename T, typename = void> struct TQzArg {
    static constexpr bool Supported = false;
    static TScriptValue ToScript(TScriptEngine&, const T&) { return {}; }
};

// A handler without a result.
template <> struct TQzArg<void> { static constexpr bool Supported = true; };

template <> struct TQzArg<bool> {
    static constexpr bool Supported = true;
    static TScriptValue ToScript(TScriptEngine&, bool v) { return TScriptValue::Bool(v); }
    static bool FromScript(const TScriptValue& v) { return v.Deref().ToBool(); }
};

template <typename T> struct TQzArg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool Supported = true;
    static TScriptValue ToScript(TScriptEngine&, T v) { return TScriptValue::Int(static_cast<int64_t>(v)); }
    static T FromScript(const TScriptValue& v) { return static_cast<T>(v.Deref().ToInt()); }
};

template <typename T> struct TQzArg<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool Supported = true;
    static TScriptValue ToScript(TScriptEngine&, T v) { return TScriptValue::Int(static_cast<int64_t>(v)); }
    static T FromScript(const TScriptValue& v) { return static_cast<T>(v.Deref().ToInt()); }
};

template <typename T> struct TQzArg<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool Supported = true;
    static TScriptValue ToScript(TScriptEngine&, T v) { return TScriptValue::Float(v); }
    static T FromScript(const TScriptValue& v) { return static_cast<T>(v.Deref().ToFloat()); }
};

template <> struct TQzArg<QString> {
    static constexpr bool Supported = true;
    static TScriptValue ToScript(TScriptEngine&, const QString& v) { return TScriptValue::Str(v); }
    static QString FromScript(const TScriptValue& v) { return v.Deref().ToStr(); }
};

template <> struct TQzArg<QChar> {
    static constexpr bool Supported = true;
    // characters travel as their codes, as the engine holds them
    static TScriptValue ToScript(TScriptEngine&, QChar v) { return TScriptValue::Int(v.unicode()); }
    static QChar FromScript(const TScriptValue& v);
};

template <> struct TQzArg<TScriptValue> {
    static constexpr bool Supported = true;
    static TScriptValue ToScript(TScriptEngine&, const TScriptValue& v) { return v; }
    static TScriptValue FromScript(const TScriptValue& v) { return v.Deref(); }
};

// The live object a script value refers to, null for nil, a freed object or no object.
TObject* QzObjectOf(const TScriptValue& AValue);

template <typename T>
struct TQzArg<T*, std::enable_if_t<std::is_base_of_v<TObject, T> || std::is_base_of_v<QObject, T>>> {
    static constexpr bool Supported = true;
    static TScriptValue ToScript(TScriptEngine& e, T* v) {
        if constexpr (std::is_base_of_v<TObject, T>)
            return QzWrapObject(e, v);
        else
            return QzWrapObject(e, dynamic_cast<TObject*>(v));
    }
    static T* FromScript(const TScriptValue& v) {
        TObject* object = QzObjectOf(v);
        if constexpr (std::is_base_of_v<TObject, T>)
            return dynamic_cast<T*>(object);
        else
            return dynamic_cast<T*>(dynamic_cast<QObject*>(object));
    }
};

// A script procedure that an event property holds: bound by name to a host, which looks the name up in
// its current compilation whenever the event fires (after a recompile it finds the new procedure, or
// reports that it is gone).
class TQzScriptBinding {
public:
    virtual ~TQzScriptBinding() = default;
    virtual const QString& ProcName() const = 0;
    // The engine that values are made for; null when the host is gone or nothing is compiled.
    virtual std::shared_ptr<TScriptEngine> Engine() const = 0;
    // Runs the procedure: by-reference parameters refer to their cells, which then hold what the script
    // left in them. Called from the event loop, errors are reported and go no further (the result is
    // empty); called by a running script, they go back to it.
    virtual TScriptValue Run(const std::shared_ptr<TScriptEngine>& AEngine,
                             std::vector<TScriptValue>& ACells) const = 0;
    // The host it belongs to, to tell bindings apart.
    virtual const void* HostId() const = 0;
};
using TQzScriptBindingPtr = std::shared_ptr<const TQzScriptBinding>;

// A handler as an event property holds it, without its signature.
class TQzEventHandler {
public:
    virtual ~TQzEventHandler() = default;
    virtual bool Assigned() const = 0;
    // Calls it with script values as its arguments (converted to its parameters; a by-reference value
    // gets what a var parameter was left with) and gives its result as a script value.
    virtual TScriptValue Call(TScriptEngine& AEngine, std::vector<TScriptValue>& AArgs) const = 0;
    // The script binding it was made from, or null for a handler of the host's code.
    TQzScriptBindingPtr Binding;
};
using TQzEventHandlerPtr = std::shared_ptr<const TQzEventHandler>;

// A handler that is a script procedure alone (GetEvent with no object).
class TQzScriptProcHandler : public TQzEventHandler {
public:
    explicit TQzScriptProcHandler(TQzScriptBindingPtr ABinding) { Binding = std::move(ABinding); }
    bool Assigned() const override { return Binding != nullptr; }
    TScriptValue Call(TScriptEngine& AEngine, std::vector<TScriptValue>& AArgs) const override;
};

// An event property of a C++ class by name, as SetEventMethod, GetEvent, RestoreEvent, ExecEvent and
// ExecNotifyEvent find it.
struct TQzEventProperty {
    QString Name;        // "OnClick"
    QString TypeName;    // "TNotifyEvent"
    bool Notify = false; // of the notify type (one Sender parameter)
    std::function<bool(TObject*)> Accepts;
    std::function<TQzEventHandlerPtr(TObject*)> Get;
    // Stores a handler of this property's type, or one made from a handler's script binding; a null or
    // unassigned handler clears the property. Raises for a handler of another type.
    std::function<void(TObject*, const TQzEventHandlerPtr&)> Set;
    std::function<TQzEventHandlerPtr(const TQzScriptBindingPtr&)> FromBinding;
};

namespace QzEventDetail {

template <typename A>
constexpr bool IsOutRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

template <typename R, typename... A> class THandlerOf : public TQzEventHandler {
public:
    explicit THandlerOf(TEvent<R(A...)> AEvent) : Event(std::move(AEvent)) {}
    bool Assigned() const override { return Event.Assigned(); }
    TScriptValue Call(TScriptEngine& AEngine, std::vector<TScriptValue>& AArgs) const override {
        return CallWith(AEngine, AArgs, std::index_sequence_for<A...>{});
    }
    TEvent<R(A...)> Event;

private:
    template <size_t... I>
    TScriptValue CallWith(TScriptEngine& AEngine, std::vector<TScriptValue>& AArgs,
                          std::index_sequence<I...>) const {
        if constexpr (!(TQzArg<std::decay_t<A>>::Supported && ... && true) ||
                      !(std::is_void_v<R> || TQzArg<std::decay_t<R>>::Supported)) {
            throw EScriptError(QStringLiteral("This event cannot be called from a script"));
        } else {
            static const TScriptValue none;
            std::tuple<std::decay_t<A>...> values{
                TQzArg<std::decay_t<A>>::FromScript(I < AArgs.size() ? AArgs[I] : none)...};
            auto writeBack = [&] { (WriteBack<A>(AEngine, std::get<I>(values), AArgs, I), ...); };
            if constexpr (std::is_void_v<R>) {
                Event(std::get<I>(values)...);
                writeBack();
                return {};
            } else {
                R result = Event(std::get<I>(values)...);
                writeBack();
                return TQzArg<std::decay_t<R>>::ToScript(AEngine, result);
            }
        }
    }
    template <typename P, typename V>
    static void WriteBack(TScriptEngine& AEngine, const V& AValue, std::vector<TScriptValue>& AArgs,
                          size_t AIndex) {
        if constexpr (IsOutRef<P>) {
            if (AIndex < AArgs.size() && AArgs[AIndex].Kind == TScriptValueKind::Ref &&
                static_cast<TScriptStore>(AArgs[AIndex].Sub) == TScriptStore::Value)
                *static_cast<TScriptValue*>(AArgs[AIndex].To.Addr) =
                    TQzArg<std::decay_t<P>>::ToScript(AEngine, AValue);
        }
    }
};

// The C++ handler that runs a script binding.
template <typename R, typename... A> TEvent<R(A...)> BindingEvent(const TQzScriptBindingPtr& ABinding) {
    return TEvent<R(A...)>([ABinding](A... args) -> R {
        std::shared_ptr<TScriptEngine> engine = ABinding->Engine();
        if (!engine) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        std::vector<TScriptValue> cells{TQzArg<std::decay_t<A>>::ToScript(*engine, args)...};
        TScriptValue result = ABinding->Run(engine, cells);
        size_t index = 0;
        auto back = [&cells, &index](auto&& arg) {
            using P = decltype(arg);
            if constexpr (IsOutRef<P> && TQzArg<std::decay_t<P>>::Supported) {
                try {
                    arg = TQzArg<std::decay_t<P>>::FromScript(cells[index]);
                } catch (const EScriptError&) {
                    // a value the parameter cannot hold leaves it as it was
                }
            }
            ++index;
        };
        (back(std::forward<A>(args)), ...);
        if constexpr (!std::is_void_v<R>) {
            if constexpr (TQzArg<std::decay_t<R>>::Supported) {
                try {
                    return TQzArg<std::decay_t<R>>::FromScript(result);
                } catch (const EScriptError&) {
                    return R{};
                }
            } else {
                return R{};
            }
        }
    });
}

void Add(TQzEventProperty AProperty);

} // namespace QzEventDetail

// The event properties by name: the process-wide table that the script host's event functions use.
namespace QzEventProperties {

// Registers the event property AName of the C++ class C (and its descendants).
template <typename C, typename R, typename... A>
void Register(const QString& AName, TEvent<R(A...)> C::*AMember, const QString& ATypeName = {}) {
    using Handler = QzEventDetail::THandlerOf<R, A...>;
    TQzEventProperty p;
    p.Name = AName;
    p.TypeName = ATypeName;
    p.Notify = std::is_same_v<TEvent<R(A...)>, TNotifyEvent>;
    if (p.TypeName.isEmpty() && p.Notify)
        p.TypeName = QStringLiteral("TNotifyEvent");
    p.Accepts = [](TObject* o) { return dynamic_cast<C*>(o) != nullptr; };
    p.Get = [AMember](TObject* o) -> TQzEventHandlerPtr {
        C* c = dynamic_cast<C*>(o);
        if (!c)
            return nullptr;
        return std::make_shared<Handler>(c->*AMember);
    };
    p.FromBinding = [](const TQzScriptBindingPtr& b) -> TQzEventHandlerPtr {
        auto h = std::make_shared<Handler>(QzEventDetail::BindingEvent<R, A...>(b));
        h->Binding = b;
        return h;
    };
    p.Set = [AMember](TObject* o, const TQzEventHandlerPtr& h) {
        C* c = dynamic_cast<C*>(o);
        if (!c)
            return;
        if (!h || !h->Assigned()) {
            c->*AMember = nullptr;
            return;
        }
        if (auto* same = dynamic_cast<const Handler*>(h.get())) {
            c->*AMember = same->Event;
            return;
        }
        if (h->Binding) {
            c->*AMember = QzEventDetail::BindingEvent<R, A...>(h->Binding);
            return;
        }
        throw EScriptError(QStringLiteral("Incompatible event handler"));
    };
    QzEventDetail::Add(std::move(p));
}

// The event property of that name (any case) of the object's class, or null.
const TQzEventProperty* Find(TObject* AObject, const QString& AName);

} // namespace QzEventProperties
