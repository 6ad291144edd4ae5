/*
 * Helpers for grids reached through IQzDataGrid. They turn a column number into a
 * spreadsheet-style letter name, find columns by field name, hide, show or delete columns by field
 * name, open a full-screen window for a grid, find the point just under the current cell, and post
 * the key sequence that opens a cell's pick list. GriddeAlanBulIndex is the lookup that
 * GriddeAlanBulCol and GriddeAlanSakla build on. Showing a column always also depends on the
 * grid's per-user visibility setting for that field.
 */
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

// Bijective base 26, where 1 is A, 26 is Z and 27 is AA. For example, 28 gives (27 % 26) = 1,
// which is 'B', then n = 27 / 26 = 1 gives 'A', so the result is "AB". Zero or a negative index
// gives an empty string.
QString TQzGenelCmp::GridCollNameBul(int ACollIndex) {
    QString name;
    for (int n = ACollIndex; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// Visibility is ignored here. A null grid or an unknown field gives nullptr.
const TQzGridColumn* TQzGenelCmp::GriddeAlanBulCol(const IQzDataGrid* Grid, const QString& FieldName) {
    const int index = GriddeAlanBulIndex(Grid, FieldName, false);
    return index < 0 ? nullptr : &Grid->Columns[size_t(index)];
}

// The first matching column wins. With VisibleControl set, hidden columns are skipped, so a later
// visible duplicate of the field can match. A null grid or no match gives -1.
int TQzGenelCmp::GriddeAlanBulIndex(const IQzDataGrid* Grid, const QString& FieldName, bool VisibleControl) {
    if (!Grid)
        return -1;
    for (size_t i = 0; i < Grid->Columns.size(); ++i) {
        const TQzGridColumn& column = Grid->Columns[i];
        if (column.FieldName == FieldName && (!VisibleControl || column.Visible))
            return int(i);
    }
    return -1;
}

// Only the first column with that field is changed. Vsb false always hides it, and Vsb true shows
// it only if the user's setting for the field allows it.
void TQzGenelCmp::GriddeAlanSakla(IQzDataGrid* Grid, const QString& Alan, bool Vsb) {
    const int index = GriddeAlanBulIndex(Grid, Alan, false);
    if (index >= 0)
        Grid->SetColumnVisible(index, Vsb && Grid->GetUserColVisible(Alan));
}

// Unlike GriddeAlanSakla, this acts on every column whose field is in the list, duplicates
// included.
void TQzGenelCmp::GriddeAlanSaklaA(IQzDataGrid* Grid, const QStringList& Alan, bool Vsb) {
    if (!Grid)
        return;
    for (int i = 0; i < int(Grid->Columns.size()); ++i) {
        const QString field = Grid->Columns[size_t(i)].FieldName;
        if (Alan.contains(field))
            Grid->SetColumnVisible(i, Vsb && Grid->GetUserColVisible(field));
    }
}

void TQzGenelCmp::GriddeAlanSil(IQzDataGrid* Grid, const QStringList& Alan) {
    if (!Grid)
        return;
    // The loop walks from the end, so a deletion does not shift the indexes still to be visited.
    // The column count is read again before each access.
    for (int i = int(Grid->Columns.size()) - 1; i >= 0; --i)
        if (i < int(Grid->Columns.size()) && Alan.contains(Grid->Columns[size_t(i)].FieldName))
            Grid->DeleteColumn(i);
}

void TQzGenelCmp::GridTamEkran(IQzDataGrid* Grid) {
    // The window is created before the null check and is destroyed when this method returns.
    // Language texts are loaded only if the window is also a TComponent.
    std::unique_ptr<IGridFullScreen> window = TUiServices::NewGridFullScreen();
    if (!Grid || !window)
        return;
    window->SetGrid(Grid, this);
    if (auto* component = dynamic_cast<TComponent*>(window.get()))
        ControlDilYukle(component);
    window->Execute();
}

QPoint TQzGenelCmp::GridXY(IQzDataGrid* Grid, bool ScreenPosition) {
    QWidget* control = Grid ? Grid->GridControl() : nullptr;
    if (!control)
        return {};
    const QRect cell = Grid->GridCurrentCellRect();
    // The point is 2 pixels right of the cell's left edge and one row height plus 2 below its top.
    // It is given in screen coordinates, in the parent's coordinates, or in the control's own
    // coordinates when there is no parent. A null grid or no control gives (0, 0).
    const QPoint point(cell.left() + 2, cell.top() + Grid->GridRowHeight() + 2);
    if (ScreenPosition)
        return control->mapToGlobal(point);
    return control->parentWidget() ? control->mapTo(control->parentWidget(), point) : point;
}

void TQzGenelCmp::GridPickListAutoPopup(QWidget* Form) {
    QWidget* active = Form ? Form->focusWidget() : QApplication::focusWidget();
    if (!active)
        return;
    QApplication::postEvent(active, new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
    // Alt+Down goes where the keyboard is once F2 has been handled, as keys the user types do: F2 gives the
    // focus to the cell's editor, whose list it opens. (Sent to the grid it would move a record down.)
    const QPointer<QWidget> form = Form;
    // The queued call runs after the F2 already posted. The QPointer notices if the form is
    // deleted in between.
    QMetaObject::invokeMethod(
        qApp,
        [form, had = Form != nullptr] {
            // had tells "no form was given", which uses the application's focus, apart from "a
            // form was given but is gone", which gives up.
            if (had && !form)
                return;
            QWidget* target = form ? form->focusWidget() : QApplication::focusWidget();
            if (!target)
                return;
            // Alt and Down are pressed and then released in reverse order, as a real Alt+Down
            // chord would be.
            QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
            QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier));
            QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::AltModifier));
            QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
        },
        Qt::QueuedConnection);
}
