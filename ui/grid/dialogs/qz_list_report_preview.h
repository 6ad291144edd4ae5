#pragma once

#include <QPrintPreviewDialog>
#include <QPrinter>

class QAction;
class TQzListReport;
class TQzGenelCmp;

// The preview of a list report: pages on screen, printing through the print dialog, and saving as PDF,
// CSV or text ("Kaydet").
class TQzListReportPreview : public QPrintPreviewDialog {
public:
    TQzListReportPreview(const TQzListReport& Report, const TQzGenelCmp* Genel, QWidget* Parent = nullptr);

    // Asks for a file name and writes the report in the format its extension names.
    void SaveAs();
    QAction* SaveAction;

private:
    const TQzListReport& FReport;
    const TQzGenelCmp* FGenel;
};
