#pragma once

#include "ui/grid/editors/qz_edit_menu.h"

#include <QObject>

class QLineEdit;

// The text a single-line edit takes from a paste: the first line that holds anything, without control
// characters ("ABC123" of a spreadsheet cell copied as "ABC123\n", "AB" of "A\tB").
QString SingleLineText(const QString& Text);

// Makes every paste into a line edit (Ctrl+V, Shift+Ins, the right-click menu, the middle button, a drop)
// go in as SingleLineText, the way typing it would: the grid's text editor and the find box.
class TQzSingleLinePaste : public QObject {
public:
    // Watches the edit, which owns the watcher.
    static void Install(QLineEdit* Edit);

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    explicit TQzSingleLinePaste(QLineEdit* Edit);
    void ClipboardEdit(TQzClipboardEdit What);

    QLineEdit* FEdit;
};
