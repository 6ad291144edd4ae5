#pragma once

class QWidget;
class QString;

// The form that holds a grid: the widget in its MDI sub-window, else its window.
QWidget* GridParentForm(QWidget* Grid);
// That form's class name, without namespaces ("TF_StokListeF").
QString GridParentFormClassName(QWidget* Grid);
