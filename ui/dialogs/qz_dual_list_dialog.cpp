#include "ui/dialogs/qz_dual_list_dialog.h"

#include "foundation/widgets/message_presenter.h"
#include "ui/dialogs/qz_dual_list_box.h"

// Default captions for the two list labels; callers set their own before Execute.
TQzDualListDialog::TQzDualListDialog(TComponent* AOwner) : TComponent(AOwner) {
    Label1Caption = QStringLiteral("Tamam");
    Label2Caption = QStringLiteral("Iptal");
}

// The window lives only for this call, so both lists are copied out of it before it is destroyed.
bool TQzDualListDialog::Execute() {
    TQzDualListBoxF window;
    window.QzDualListDialog = this;
    window.FormShow();
    if (MessagePresenter().Execute(window) != QDialog::Accepted)
        return false;
    List1 = window.ListBox1->Texts();
    List2 = window.ListBox2->Texts();
    return true;
}
