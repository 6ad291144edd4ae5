/*
 * Binds three grid options-menu commands to their handlers: the formatted export, the detailed
 * formatted export and the spreadsheet import. DetayliExcelAktar chooses a general component,
 * holds the options form in its wait state through TWaitState for as long as the export runs, and
 * writes into the TEMP folder under the program folder.
 */
#include "ui/spreadsheet/qz_spreadsheet_commands.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/spreadsheet/qz_grid_formatted_export.h"
#include "ui/spreadsheet/qz_spreadsheet_import.h"

#include <QAction>

namespace {
// The please-wait state of the options form for as long as the export runs.
class TWaitState {
public:
    // The component and the form must both be present. With either one null nothing is started,
    // and the destructor ends nothing either, so begin and end always come in pairs.
    TWaitState(TQzGenelCmp* Genel, QWidget* Form) : FGenel(Genel), FForm(Form) {
        if (FGenel && FForm)
            FGenel->FFormFiltreBasla(FForm, nullptr, QString());
    }
    ~TWaitState() {
        if (FGenel && FForm)
            FGenel->FFormFiltreBitir(FForm, nullptr);
    }

private:
    TQzGenelCmp* FGenel;
    QWidget* FForm;
};
} // namespace

QString DetayliExcelAktar(TQZRXDBGrid& Grid, bool Detayli) {
    TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    // When the shared options form exists, its component is used even if it is null, which leads
    // to the exception below. Without the form, the grid's own component is tried, then the global
    // one.
    TQzGenelCmp* genel = form ? form->QzGenel() : (Grid.QzGenel1() ? Grid.QzGenel1() : GlobalQzGenel);
    if (!genel)
        throw Exception(QStringLiteral("Dışa aktarım klasörü belirlenemedi."));
    // wait is declared before exporter, so the exporter is destroyed first and the wait state ends
    // after it, also when Export throws.
    TWaitState wait(genel, form);
    TQzGridFormattedExport exporter(Grid, Detayli);
    // Export adds a number and .XLS to this base, giving names like Temp<n>.XLS in the TEMP
    // folder.
    return exporter.Export(ResolvePath(genel->ProgramDizini(), QStringLiteral("TEMP\\Temp")));
}

void RegisterSpreadsheetCommands() {
    TQzGridCommands::Set(TQzGridCommand::FormattedExport, [](TQZRXDBGrid& Grid, QObject*) {
        // The returned file name is dropped here. An exception from the export leaves the lambda
        // before true is returned.
        DetayliExcelAktar(Grid, false);
        return true;
    });
    TQzGridCommands::Set(TQzGridCommand::FormattedExportDetailed, [](TQZRXDBGrid& Grid, QObject*) {
        DetayliExcelAktar(Grid, true);
        return true;
    });
    // The import panel lives on the shared options form, so without that form the command reports
    // not handled. The sender action's text becomes the dialog title.
    TQzGridCommands::Set(TQzGridCommand::SpreadsheetImport, [](TQZRXDBGrid& Grid, QObject* Sender) {
        TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
        if (!form)
            return false;
        const auto* action = qobject_cast<QAction*>(Sender);
        TQzSpreadsheetImport::Of(*form).ExceldenAktar1Click(Grid, action ? action->text() : QString());
        return true;
    });
}
