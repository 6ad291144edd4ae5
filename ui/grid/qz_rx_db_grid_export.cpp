// The grid's exports and its footer's operations.
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_grid_export.h"
#include "ui/grid/qz_grid_workbook_export.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/grid/qz_summary_footer.h"

// DosyaDurum 1 or 3 writes a text spreadsheet that receives that value and the password; every
// other value writes a workbook from the file name alone, so the password plays no part there.
void TQZRXDBGrid::ExcelAktar(const QString& DosyaAdi, double, int DosyaDurum, const QString& ExcelSifreStr) {
    if (DosyaDurum == 1 || DosyaDurum == 3)
        TQzGridExport(*this).SpreadsheetText(DosyaAdi, DosyaDurum, ExcelSifreStr);
    else
        TQzGridWorkbookExport(*this).Export(DosyaAdi);
}

void TQZRXDBGrid::ExportToXML(const QString& DosyaAdi) {
    TQzGridExport(*this).Xml(DosyaAdi);
}

void TQZRXDBGrid::HTMLAktar(const QString& DosyaAdi) {
    TQzGridExport(*this).Html(DosyaAdi);
}

QString TQZRXDBGrid::MailHTMLAktar() {
    return TQzGridExport(*this).MailHtml();
}

// ---- footer

void TQZRXDBGrid::SetQz_SummaryFooter(bool Value) {
    // The footer is made on the first call, whether it turns the footer on or off, and stays
    // hidden until asked for; before that call the lookups below return null.
    if (!FSummaryFooter) {
        FSummaryFooter = new TQzSummaryFooter(*this);
        FSummaryFooter->hide();
    }
    FSummaryFooterVisible = Value;
    if (Value) {
        // Hooking comes first so that later dataset events reach the footer; the geometry is
        // updated before the boxes are laid out, and Calc runs last, once the boxes exist.
        FSummaryFooter->HookDataSet();
        FSummaryFooter->show();
        updateGeometries();
        FSummaryFooter->LayoutBoxes();
        FSummaryFooter->Calc();
    } else {
        FSummaryFooter->ExpectFigures(); // none: no work for a footer that is off
        FSummaryFooter->hide();
        updateGeometries();
    }
}

// Matches the field name exactly, case included, and gives null for a blank name; GetCalcEdit
// below ignores case and accepts any name. Both may wait in Settle for a running server job.
TQzFooterCalcEdit* TQZRXDBGrid::GetSummaryFooterCalcEdit(const QString& AFieldName) const {
    if (!FSummaryFooter || AFieldName.trimmed().isEmpty())
        return nullptr;
    FSummaryFooter->Settle(); // the box is asked for its figures: never a placeholder
    for (TQzFooterCalcEdit* box : FSummaryFooter->CalcEditList())
        if (box->FieldName() == AFieldName)
            return box;
    return nullptr;
}

TQzFooterCalcEdit* TQZRXDBGrid::GetCalcEdit(const QString& AFieldName) const {
    if (!FSummaryFooter)
        return nullptr;
    FSummaryFooter->Settle();
    for (TQzFooterCalcEdit* box : FSummaryFooter->CalcEditList())
        if (box->FieldName().compare(AFieldName, Qt::CaseInsensitive) == 0)
            return box;
    return nullptr;
}

// A result of 0 stands both for a missing box and for a box whose value is 0.
double TQZRXDBGrid::GetSummaryFooterValue(const QString& AFieldName) const {
    const TQzFooterCalcEdit* box = GetSummaryFooterCalcEdit(AFieldName);
    return box ? box->Value() : 0;
}
