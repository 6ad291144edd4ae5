/*
 * Walks and looks up form parts by ownership. A recursive visit over owned components descends
 * into frames; the other helpers find the sort frame, take a class name from run-time type data,
 * and find the top-level window of a widget. None of them keep state, and a null input yields
 * null, an empty string or no visit.
 */
#include "data/widgets/forms/form_walk.h"

#include "foundation/widgets/form_class.h"
#include "foundation/widgets/frame.h"

#include <QWidget>
#include <typeinfo>
#include <vector>

void ForEachFormComponent(const TComponent* AOwner, const std::function<void(TComponent*)>& AVisit) {
    if (!AOwner)
        return;
    const std::vector<TComponent*> owned = AOwner->ComponentList();
    for (TComponent* component : owned) {
        // A frame is only descended into and is never handed to AVisit itself.
        if (auto* frame = dynamic_cast<TFrame*>(component))
            ForEachFormComponent(frame, AVisit);
        else
            AVisit(component);
    }
}

TComponent* SortContainer(TComponent* AForm) {
    if (!AForm)
        return nullptr;
    TComponent* frame = AForm->FindComponent(QStringLiteral("FR_FilterSort1"));
    return frame ? frame : AForm;
}

QString ComponentClassName(const TObject* AObject) {
    return AObject ? TypeClassName(typeid(*AObject)) : QString();
}

TComponent* ParentForm(TComponent* AComponent) {
    auto* widget = dynamic_cast<QWidget*>(AComponent);
    if (!widget)
        return AComponent;
    // FormOf may return a window that is no component; the component then stands in for its form.
    auto* window = dynamic_cast<TComponent*>(FormOf(widget));
    return window ? window : AComponent;
}
