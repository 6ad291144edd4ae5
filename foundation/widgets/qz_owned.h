#pragma once

#include "platform/component.h"

#include <QString>
#include <utility>

// A Qt object that also carries the component mixin, so that a form finds it by name and walks it among
// the components it owns: TQzOwned<QGroupBox>(Form, Parent), TQzOwned<QAction>(Form, ActionList).
template <class W> class TQzOwned : public W, public TComponent {
public:
    template <class... Args>
    explicit TQzOwned(TComponent* AOwner, Args&&... AArgs)
        : W(std::forward<Args>(AArgs)...), TComponent(AOwner) {}
};

// The same, named as in its window's layout (component and object name), so that the window's translation
// and FindComponent find it: TQzNamedOwned<QLabel>(Form, "LabelMesaj", Parent).
template <class W> class TQzNamedOwned : public TQzOwned<W> {
public:
    template <class... Args>
    TQzNamedOwned(TComponent* AOwner, const QString& AName, Args&&... AArgs)
        : TQzOwned<W>(AOwner, std::forward<Args>(AArgs)...) {
        this->SetName(AName);
        W::setObjectName(AName);
    }
};
