#pragma once

#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

// A single-handler event property. Copies keep the identity of the handler they came from, so a
// component can read the current handler, put its own in place, call the old one and later restore
// it, and two handlers bound to the same object and method compare equal.
template <typename Sig> class TEvent;

template <typename R, typename... Args> class TEvent<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    TEvent() = default;
    TEvent(std::nullptr_t) {}
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TEvent> &&
                                          std::is_invocable_r_v<R, F&, Args...>>>
    TEvent(F f) : FHandler(std::make_shared<const Function>(std::move(f))) {}

    // A handler bound to a method of an object; equal to every other binding of the same pair.
    template <typename C, typename M> static TEvent Bind(C* object, M method) {
        TEvent event([object, method](Args... args) -> R {
            return std::invoke(method, object, std::forward<Args>(args)...);
        });
        event.FObject = object;
        event.FMethodType = &typeid(M);
        event.FMethod = std::make_shared<const M>(method);
        event.FSameMethod = [](const void* a, const void* b) {
            return *static_cast<const M*>(a) == *static_cast<const M*>(b);
        };
        return event;
    }

    explicit operator bool() const { return static_cast<bool>(FHandler); }
    bool Assigned() const { return static_cast<bool>(FHandler); }

    R operator()(Args... args) const {
        if (!FHandler) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return (*FHandler)(std::forward<Args>(args)...);
    }

    bool operator==(const TEvent& other) const {
        if (FObject && FObject == other.FObject && FMethodType && other.FMethodType &&
            *FMethodType == *other.FMethodType)
            return FSameMethod(FMethod.get(), other.FMethod.get());
        return FHandler == other.FHandler;
    }
    bool operator==(std::nullptr_t) const { return !FHandler; }

    // The object a method binding belongs to, or null.
    const void* Object() const { return FObject; }

private:
    std::shared_ptr<const Function> FHandler;
    const void* FObject = nullptr;
    const std::type_info* FMethodType = nullptr;
    std::shared_ptr<const void> FMethod;
    bool (*FSameMethod)(const void*, const void*) = nullptr;
};

// The root of the system's own class tree, so that a sender can be any object.
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;
