/*
 * Puts a progress bar over the right part of the status bar, keeping the message shown before. The
 * destructor deletes the bar and brings that message back, or clears the line when there was none.
 */
#include "ui/grid/qz_export_progress.h"

#include "ui/controls/qz_progress.h"

#include <QStatusBar>

TQzExportProgress::TQzExportProgress(QStatusBar* StatusBar, const QString& Statement, int Max)
    : FStatusBar(StatusBar) {
    // Without a status bar no bar is made: Step does nothing and Bar returns null.
    if (!StatusBar)
        return;
    FMessage = StatusBar->currentMessage();
    auto* bar = new TQZProgress(StatusBar);
    bar->setObjectName(QStringLiteral("ExportProgress"));
    bar->setGeometry(230, 2, StatusBar->width() - 232, StatusBar->height() - 2);
    bar->SetForeColor(0xFF0000);
    bar->SetPosition(0);
    bar->SetMax(std::max(Max, 0));
    bar->SetStatement(Statement);
    bar->show();
    FBar = bar;
}

TQzExportProgress::~TQzExportProgress() {
    // The guarded pointer is null when the bar went with its status bar, and deleting null does
    // nothing.
    delete FBar.data();
    if (FStatusBar) {
        if (FMessage.isEmpty())
            FStatusBar->clearMessage();
        else
            FStatusBar->showMessage(FMessage);
    }
}

void TQzExportProgress::Step() {
    if (FBar)
        FBar->SetPosition(++FPosition);
}
