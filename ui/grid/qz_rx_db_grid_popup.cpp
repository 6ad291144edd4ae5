/*
 * Shares one options form and one recorded component across all grid pop-up components: the first
 * one constructed makes the form as its child when none exists and becomes the shared component,
 * and every destructor deletes whatever form is shared at that moment. The menu is taken from that
 * form, and SetComponent sets the form's flag for the developer's item.
 */
#include "ui/grid/qz_rx_db_grid_popup.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/paths.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace {
QPointer<TQzRxDBGridPopup> gSharedPopup;
} // namespace

TQzRxDBGridPopup::TQzRxDBGridPopup(QObject* AParent, TComponent* AOwner)
    : QObject(AParent), TComponent(AOwner) {
    if (!TK_QzRxDBGridGenelF::Shared())
        new TK_QzRxDBGridGenelF(this); // freed by whichever pop-up component goes first
    if (!gSharedPopup)
        gSharedPopup = this;
}

TQzRxDBGridPopup::~TQzRxDBGridPopup() {
    delete TK_QzRxDBGridGenelF::Shared();
    if (gSharedPopup == this)
        gSharedPopup = nullptr;
}

TQzRxDBGridPopup* TQzRxDBGridPopup::Shared() {
    return gSharedPopup;
}

QMenu* TQzRxDBGridPopup::GetPopupMenu() const {
    TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    return form ? form->PopupGrid : nullptr;
}

void TQzRxDBGridPopup::SetComponent(TQzGenelCmp* AQzGenel) {
    QzGenel = AQzGenel;
    TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    if (!form)
        return;
    // A null component falls back to GlobalQzGenel for this check only; QzGenel itself keeps the
    // null.
    const TQzGenelCmp* genel = AQzGenel ? AQzGenel : GlobalQzGenel;
    form->AlanAlVisible =
        genel && QFileInfo::exists(
                     ResolvePath(genel->ProgramDizini(), QStringLiteral("..\\programci_dil_dosyasi.txt")));
}
