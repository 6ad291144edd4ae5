#include "ui/grid/dialogs/grid_dialogs.h"

#include "ui/grid/dialogs/qzdg_find_dialog_f.h"
#include "ui/grid/dialogs/qzdg_tab_order_f.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_rx_db_grid.h"

void RegisterGridDialogs() {
    TQzGridCommands::Set(TQzGridCommand::Find, [](TQZRXDBGrid& Grid, QObject*) {
        TQZDG_FindDialogF::Instance().ShowFor(Grid);
        return true;
    });
    TQzGridCommands::Set(TQzGridCommand::TabOrder,
                         [](TQZRXDBGrid& Grid, QObject*) { return TQZDG_TabOrderF::Execute(Grid); });
}
