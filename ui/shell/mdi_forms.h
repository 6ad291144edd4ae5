#pragma once

#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;
class TQZFormHeader;

// The open forms of the main window live in a QMdiArea. What the original asked of the MDI client
// with posted messages are queued calls here, so that they run after the current event.

// The sub-window that holds the form (the form itself when it is one), or null.
QMdiSubWindow* SubWindowOf(QWidget* Form);
// Brings the form forward: restores it when it is minimised, else activates it.
void BringFormForward(QWidget* Form);
void PostFormForward(QWidget* Form);
// Asks the form to close; the form decides whether it really closes.
void PostFormClose(QWidget* Form);
// The form with that component name among the area's sub-windows, or null.
QWidget* FindMdiForm(QMdiArea* Area, const QString& Name);

// The form's header panel "QzFormHeader1", or null.
TQZFormHeader* FormHeaderOf(QWidget* Form);
// What a tab shows for the form: the header's title, else the window title.
QString FormTitle(QWidget* Form);
