#pragma once

#include "platform/component.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <typeinfo>

// The class name of a type as the suite writes it ("TF_CariListeF"), without namespaces.
QString TypeClassName(const std::type_info& AType);

// The form a control is on: the window it is in, or, for a child window of an MDI main window, the
// widget its sub-window frames.
QWidget* FormOf(const QWidget* AControl);

// A form class as form display needs it: its name, how to build one for an owner, and which windows are
// of it (or of a class derived from it).
struct TFormClass {
    QString ClassName;
    std::function<QWidget*(TComponent* AOwner)> Create;
    std::function<bool(const QWidget* AForm)> IsKindOf;
    const std::type_info* Type = nullptr;

    bool IsExactly(const QWidget* AForm) const { return AForm && Type && typeid(*AForm) == *Type; }
    explicit operator bool() const { return static_cast<bool>(Create); }
};

// The form class of F, built as F(AOwner); its AfterConstruction step runs when it has one.
template <class F> TFormClass FormClassOf() {
    TFormClass c;
    c.Type = &typeid(F);
    c.ClassName = TypeClassName(typeid(F));
    c.Create = [](TComponent* AOwner) -> QWidget* {
        auto* form = new F(AOwner);
        if constexpr (requires { form->AfterConstruction(); })
            form->AfterConstruction();
        return form;
    };
    c.IsKindOf = [](const QWidget* AForm) { return dynamic_cast<const F*>(AForm) != nullptr; };
    return c;
}
