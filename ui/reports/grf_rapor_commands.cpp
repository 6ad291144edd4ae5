/*
 * Ties the four graphic report items of the grid menu to a report panel. Each handler makes a new
 * panel on the stack, parented to the shared options form and given the chosen general component,
 * and runs one panel action on the grid. The panel is destroyed when the handler returns. Every
 * handler answers true.
 */
#include "ui/reports/grf_rapor_commands.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/reports/grf_rapor_panel.h"

namespace {

// The general component of the options form, else the process-wide one.
TQzGenelCmp* MenuGenel() {
    const TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    // Used when the form or its component is null.
    return form && form->QzGenel() ? form->QzGenel() : GlobalQzGenel;
}

// Body runs before the panel goes out of scope.
template <class F> bool RunPanel(F&& Body) {
    TQzGrfRaporPanel panel(MenuGenel(), TK_QzRxDBGridGenelF::Shared());
    Body(panel);
    return true;
}

} // namespace

bool GrfOnizlemeCommand(TQZRXDBGrid& Grid, QObject*) {
    return RunPanel([&](TQzGrfRaporPanel& Panel) { Panel.GrfOnizlemeClick(Grid, TGrfIslem::Onizleme); });
}

bool GrfEkleCommand(TQZRXDBGrid& Grid, QObject*) {
    return RunPanel([&](TQzGrfRaporPanel& Panel) { Panel.GrfEkleClick(Grid); });
}

bool GrfTasarlaCommand(TQZRXDBGrid& Grid, QObject*) {
    return RunPanel([&](TQzGrfRaporPanel& Panel) { Panel.GrfOnizlemeClick(Grid, TGrfIslem::Tasarla); });
}

bool GrfSilCommand(TQZRXDBGrid& Grid, QObject*) {
    return RunPanel([&](TQzGrfRaporPanel& Panel) { Panel.GrfOnizlemeClick(Grid, TGrfIslem::Sil); });
}

void RegisterGrfRaporCommands() {
    TQzGridCommands::Set(TQzGridCommand::GraphicPreview, &GrfOnizlemeCommand);
    TQzGridCommands::Set(TQzGridCommand::GraphicAdd, &GrfEkleCommand);
    TQzGridCommands::Set(TQzGridCommand::GraphicDesign, &GrfTasarlaCommand);
    TQzGridCommands::Set(TQzGridCommand::GraphicDelete, &GrfSilCommand);
}
