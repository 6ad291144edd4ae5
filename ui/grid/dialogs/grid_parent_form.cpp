/*
 * Finds the form that holds a grid and names its class without the namespace.
 */
#include "ui/grid/dialogs/grid_parent_form.h"

#include <QMdiSubWindow>
#include <QString>
#include <QWidget>

QWidget* GridParentForm(QWidget* Grid) {
    QWidget* form = Grid;
    while (form->parentWidget() && !form->isWindow() && !qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        form = form->parentWidget();
    return form;
}

// For example, "ns::TForm1" gives "TForm1".
QString GridParentFormClassName(QWidget* Grid) {
    const QString name = QString::fromLatin1(GridParentForm(Grid)->metaObject()->className());
    return name.section(QStringLiteral("::"), -1);
}
