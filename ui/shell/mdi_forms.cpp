/*
 * Helpers for forms held in a QMdiArea: they find a form's sub-window, its header and its title,
 * bring forms forward and close them. The Post variants do not act at once; they queue the call on
 * the form through PostQueuedCall, so it runs after the current event and is dropped if the form
 * dies first. A form hosted in an area counts through its QMdiSubWindow, and a free-standing form
 * counts as itself.
 */
#include "ui/shell/mdi_forms.h"

#include "foundation/widgets/qz_form_header.h"
#include "ui/shell/queued_call.h"
#include "ui/shell/ui_text.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {
const QString HeaderName = QStringLiteral("QzFormHeader1");
}

QMdiSubWindow* SubWindowOf(QWidget* Form) {
    if (!Form)
        return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(Form))
        return sub;
    // A form hosted in an area is the widget of its sub-window, so the parent is checked.
    return qobject_cast<QMdiSubWindow*>(Form->parentWidget());
}

void BringFormForward(QWidget* Form) {
    if (!Form)
        return;
    QMdiSubWindow* sub = SubWindowOf(Form);
    QWidget* window = sub ? static_cast<QWidget*>(sub) : Form;
    // A minimised window is only restored, not also activated.
    if (window->isMinimized()) {
        window->showNormal();
        return;
    }
    // Inside an area, activation goes through setActiveSubWindow; otherwise the window is raised
    // and activated itself.
    if (sub && sub->mdiArea()) {
        sub->mdiArea()->setActiveSubWindow(sub);
        return;
    }
    window->raise();
    window->activateWindow();
}

void PostFormForward(QWidget* Form) {
    if (!Form)
        return;
    // The state at posting time only picks the message number carried with the call; the call
    // checks the state again when it runs.
    const bool minimised = (SubWindowOf(Form) ? SubWindowOf(Form)->isMinimized() : Form->isMinimized());
    PostQueuedCall(Form, minimised ? WM_MDIRESTORE : WM_MDIACTIVATE, [Form] { BringFormForward(Form); });
}

void PostFormClose(QWidget* Form) {
    if (!Form)
        return;
    PostQueuedCall(Form, WM_CLOSE, [Form] {
        // Closing the sub-window when there is one removes the frame together with the form.
        QMdiSubWindow* sub = SubWindowOf(Form);
        (sub ? static_cast<QWidget*>(sub) : Form)->close();
    });
}

QWidget* FindMdiForm(QMdiArea* Area, const QString& Name) {
    if (!Area)
        return nullptr;
    for (QMdiSubWindow* sub : Area->subWindowList())
        if (QWidget* form = sub->widget(); form && ComponentName(form) == Name)
            return form;
    return nullptr;
}

TQZFormHeader* FormHeaderOf(QWidget* Form) {
    if (!Form)
        return nullptr;
    // The owner's component lookup is tried first, then a case-insensitive search among child
    // widgets.
    if (auto* owner = dynamic_cast<TComponent*>(Form))
        if (auto* header = dynamic_cast<TQZFormHeader*>(owner->FindComponent(HeaderName)))
            return header;
    for (TQZFormHeader* header : Form->findChildren<TQZFormHeader*>())
        if (ComponentName(header).compare(HeaderName, Qt::CaseInsensitive) == 0)
            return header;
    return nullptr;
}

QString FormTitle(QWidget* Form) {
    if (TQZFormHeader* header = FormHeaderOf(Form))
        return header->Title();
    return Form ? Form->windowTitle() : QString();
}
