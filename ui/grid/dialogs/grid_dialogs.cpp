/*
 * Connects the grid's dialog commands to the dialogs that carry them out, and gives the
 * full-screen window to the foundation's full-screen service. Each command receives the grid and
 * returns whether it acted. Dialogs that translate texts take their general component from
 * GenelOf.
 */
#include "ui/grid/dialogs/grid_dialogs.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "ui/grid/dialogs/customize_form.h"
#include "ui/grid/dialogs/k_qz_rx_db_grid_tam_ekran_f.h"
#include "ui/grid/dialogs/qz_sec_cikti_f.h"
#include "ui/grid/dialogs/qzdg_find_dialog_f.h"
#include "ui/grid/dialogs/qzdg_tab_order_f.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_rx_db_grid.h"

namespace {
// The general component a dialog translates and reports through: the grid's, else the options menu's.
TQzGenelCmp* GenelOf(const TQZRXDBGrid& Grid) {
    // Checked in this order: the grid's own component, then the shared options form's component,
    // then the global one.
    if (Grid.QzGenel1())
        return Grid.QzGenel1();
    if (const TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared())
        return form->QzGenel();
    return GlobalQzGenel;
}
} // namespace

void RegisterGridDialogs() {
    // Find and SelectedOutput always report true, whatever the user does in the dialog.
    TQzGridCommands::Set(TQzGridCommand::Find, [](TQZRXDBGrid& Grid, QObject*) {
        TQZDG_FindDialogF::Instance().ShowFor(Grid);
        return true;
    });
    TQzGridCommands::Set(TQzGridCommand::TabOrder,
                         [](TQZRXDBGrid& Grid, QObject*) { return TQZDG_TabOrderF::Execute(Grid); });
    TQzGridCommands::Set(TQzGridCommand::Customize, [](TQZRXDBGrid& Grid, QObject*) {
        return TCustomizeForm::Execute(Grid, GenelOf(Grid));
    });
    TQzGridCommands::Set(TQzGridCommand::SelectedOutput, [](TQZRXDBGrid& Grid, QObject*) {
        TQz_SecCiktiF::Execute(Grid, GenelOf(Grid));
        return true;
    });
    TQzGridCommands::Set(TQzGridCommand::FullScreen, [](TQZRXDBGrid& Grid, QObject*) {
        // Without a data source the full-screen window is not shown, and the command reports
        // false.
        if (!Grid.DataSource())
            return false;
        TK_QzRXDBGridTamEkranF::Show(Grid, GenelOf(Grid));
        return true;
    });
    // The factory builds a new full-screen window on each call.
    TUiServices::SetGridFullScreenFactory(
        []() -> std::unique_ptr<IGridFullScreen> { return std::make_unique<TK_QzRXDBGridTamEkranF>(); });
}
