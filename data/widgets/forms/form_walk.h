#pragma once

#include "platform/component.h"

#include <QString>
#include <functional>

class QWidget;

// How the form-level members look at a form: by ownership, never by the visual parent, so a control on a
// panel of the form is the form's, and one owned by another component is not.

// Visits the components AOwner owns, in creation order; a frame is entered (its own components visited
// in turn) instead of visited. The list is copied first, so a visit may free what it visits.
void ForEachFormComponent(const TComponent* AOwner, const std::function<void(TComponent*)>& AVisit);

// The sort frame "FR_FilterSort1" of the form, else the form itself.
TComponent* SortContainer(TComponent* AForm);

// The class name of an object ("TF_CariListeF"), without namespaces.
QString ComponentClassName(const TObject* AObject);

// The top-level window of a widget component, as a component; the component itself when it is no widget.
TComponent* ParentForm(TComponent* AComponent);
