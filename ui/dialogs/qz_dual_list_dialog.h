#pragma once

#include "foundation/widgets/ui_services.h"
#include "platform/component.h"

// Lets the user choose a subset: shows the dual-list window modally with List1 offered and List2
// chosen; on OK both lists take the window's lists, on any other close they stay as they were.
class TQzDualListDialog : public TComponent, public IDualListDialog {
public:
    explicit TQzDualListDialog(TComponent* AOwner = nullptr);
    bool Execute() override;
};
