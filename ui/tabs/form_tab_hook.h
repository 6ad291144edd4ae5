#pragma once

#include "platform/component.h"

#include <QObject>
#include <QPointer>

class QMdiSubWindow;
class QWidget;
#include "foundation/widgets/qz_form_header.h"

// The base of each tab strip's per-form hook: a child of the form, so it dies with it, that tells its
// strip when the form is activated (also as an MDI sub-window), shown or retitled. The form's own
// handlers stay in place and run as before.
class TFormTabHook : public QObject, public TComponent {
public:
    explicit TFormTabHook(QWidget* AForm);
    ~TFormTabHook() override;

    QWidget* Form() const { return FForm; }
    TQZFormHeader* QzFormHeader() const { return FQzFormHeader; }

protected:
    // Finds the header "QzFormHeader1" and starts watching the form.
    void Hook();
    virtual void FormActivated() {}
    virtual void FormShown() {}
    virtual void TitleChanged() {}
    virtual void ImageIndexChanged() {}
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void WatchSubWindow();

    QWidget* FForm;
    QPointer<TQZFormHeader> FQzFormHeader;
    QPointer<QMdiSubWindow> FSubWindow;
};
