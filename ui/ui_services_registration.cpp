/*
 * Installs factories in TUiServices that create the UI shell's dual-list dialog, panel pop-up form
 * and pop-up, then registers the grid dialogs, graphic report commands and spreadsheet commands.
 */
#include "ui/ui_services_registration.h"

#include "foundation/widgets/ui_services.h"
#include "ui/dialogs/qz_dual_list_dialog.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/popup/k_panel_popup_form.h"
#include "ui/popup/qz_popup.h"
#include "ui/reports/grf_rapor_commands.h"
#include "ui/spreadsheet/qz_spreadsheet_commands.h"

void RegisterUiServices() {
    // Each factory returns a new object on every call, owned through the returned unique_ptr.
    TUiServices::SetDualListFactory(
        []() -> std::unique_ptr<IDualListDialog> { return std::make_unique<TQzDualListDialog>(); });
    TUiServices::SetPanelPopupFactory(
        []() -> std::unique_ptr<IPanelPopupForm> { return std::make_unique<TK_PanelPopupFormF>(); });
    TUiServices::SetQzPopupFactory(
        []() -> std::unique_ptr<IQzPopup> { return std::make_unique<TQzPopup>(); });
    RegisterGridDialogs();
    RegisterGrfRaporCommands();
    RegisterSpreadsheetCommands();
}
