#pragma once

#include "ui/controls/qz_progress.h"

#include <QPointer>
#include <QStatusBar>
#include <QString>

// The progress bar an export puts on the grid's status bar, and takes away again (also after an
// error, and without touching a status bar that went away meanwhile).
class TQzExportProgress {
public:
    TQzExportProgress(QStatusBar* StatusBar, const QString& Statement, int Max);
    ~TQzExportProgress();
    TQzExportProgress(const TQzExportProgress&) = delete;
    TQzExportProgress& operator=(const TQzExportProgress&) = delete;

    void Step();
    TQZProgress* Bar() const { return FBar; }

private:
    QPointer<QStatusBar> FStatusBar;
    QPointer<TQZProgress> FBar;
    QString FMessage;
    int FPosition = 0;
};
