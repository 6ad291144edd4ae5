/*
 * Shows a list report in Qt's print preview and adds a save action. The preview's printer starts
 * with the report's layout, and every repaint calls the report's Print on it, so paper or
 * orientation changes re-paginate the same report. SaveAs writes with whatever layout the preview
 * holds at that moment. The dialog keeps only a reference to the report, which must outlive it.
 */
#include "ui/grid/dialogs/qz_list_report_preview.h"

#include "foundation/widgets/message_presenter.h"
#include "platform/safe_call.h"
#include "ui/grid/dialogs/qz_list_report.h"
#include "ui/shell/ui_text.h"

#include <QAction>
#include <QFileDialog>
#include <QToolBar>

TQzListReportPreview::TQzListReportPreview(const TQzListReport& Report, const TQzGenelCmp* Genel,
                                           QWidget* Parent)
    : QPrintPreviewDialog(Parent), FReport(Report), FGenel(Genel) {
    setObjectName(QStringLiteral("ListReportPreview"));
    setWindowTitle(Report.Title());
    printer()->setDocName(Report.Title());
    // The pages on screen are the pages printed and saved: one layout for all three.
    printer()->setPageLayout(Report.PageLayout);
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* Printer) { SafeCall([&] { FReport.Print(*Printer); }); });
    SaveAction = new QAction(UiText(QStringLiteral("Kaydet"), FGenel), this);
    SaveAction->setObjectName(QStringLiteral("SaveAction"));
    connect(SaveAction, &QAction::triggered, this, [this] { SafeCall([&] { SaveAs(); }); });
    // The action goes onto the preview's own toolbar when one is found, otherwise onto the dialog
    // itself.
    if (auto* bar = findChild<QToolBar*>())
        bar->addAction(SaveAction);
    else
        addAction(SaveAction);
}

void TQzListReportPreview::SaveAs() {
    QFileDialog dialog(this, UiText(QStringLiteral("Kaydet"), FGenel));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PDF (*.pdf)"), QStringLiteral("CSV (*.csv)"),
                           UiText(QStringLiteral("Metin"), FGenel) + QStringLiteral(" (*.txt)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Choosing a filter changes the default suffix to the text after "*." without the closing
    // parenthesis: "CSV (*.csv)" gives csv.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& Filter) {
        const qsizetype dot = Filter.lastIndexOf(QStringLiteral("*."));
        dialog.setDefaultSuffix(Filter.mid(dot + 2).chopped(1));
    });
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // In the paper and orientation the preview shows now.
    FReport.SaveToFile(dialog.selectedFiles().constFirst(), printer()->pageLayout());
}
