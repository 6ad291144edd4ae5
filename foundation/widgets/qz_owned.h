#pragma once

#include "platform/component.h"

#include <utility>

// A Qt object that also carries the component mixin, so that a form finds it by name and walks it among
// the components it owns: TQzOwned<QGroupBox>(Form, Parent), TQzOwned<QAction>(Form, ActionList).
template <class W> class TQzOwned : public W, public TComponent {
public:
    template <class... Args>
    explicit TQzOwned(TComponent* AOwner, Args&&... AArgs)
        : W(std::forward<Args>(AArgs)...), TComponent(AOwner) {}
};
