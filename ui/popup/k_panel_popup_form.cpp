/*
 * Shows the panel held in ExTsPanel inside a borderless tool window, under a header that can be
 * hidden. Popup lends the panel into the window's layout, sizes the window to the panel and shows
 * it. Escape or losing activation closes the window; closeEvent then gives the panel back to
 * ExTsPanelOldParent and hides it. The Closed flag makes this happen once per Popup. The
 * destructor returns a panel that is still lent.
 */
#include "ui/popup/k_panel_popup_form.h"

#include "foundation/widgets/qz_form_header.h"
#include "platform/safe_call.h"
#include "ui/shell/ui_text.h"

#include <QAction>
#include <QCloseEvent>
#include <QVBoxLayout>

TK_PanelPopupFormF::TK_PanelPopupFormF(QWidget* AParent)
    : QWidget(AParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("K_PanelPopupFormF"));
    resize(355, 113);
    FClient = new QVBoxLayout(this);
    FClient->setContentsMargins(0, 0, 0, 0);
    FClient->setSpacing(0);
    QZFormHeader1 = new TQZFormHeader(this, this);
    QZFormHeader1->SetName(QStringLiteral("QZFormHeader1"));
    QZFormHeader1->setObjectName(QStringLiteral("QZFormHeader1"));
    QZFormHeader1->setFixedHeight(31);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(19);
    font.setBold(true);
    QZFormHeader1->SetTitleFont(font, ColorOf(0x352C24));
    FClient->addWidget(QZFormHeader1);

    Kapat = new QAction(UiText(QStringLiteral("Kapat")), this);
    Kapat->setShortcut(QKeySequence(Qt::Key_Escape));
    Kapat->setShortcutContext(Qt::WindowShortcut);
    addAction(Kapat);
    connect(Kapat, &QAction::triggered, this, [this] { SafeCall([this] { close(); }); });
}

TK_PanelPopupFormF::~TK_PanelPopupFormF() {
    // GiveBack does nothing when no panel is lent, so destroying an already closed window leaves
    // the panel alone.
    GiveBack();
}

void TK_PanelPopupFormF::SetTitle(const QString& Title, bool ShowTitle) {
    QZFormHeader1->SetTitle(Title);
    QZFormHeader1->setVisible(ShowTitle);
}

void TK_PanelPopupFormF::Popup(const QPoint& At, bool Activate) {
    if (!ExTsPanel)
        return;
    Closed = false;
    FLent.Lend(ExTsPanel, this, FClient);
    // Only the first lend records the old parent, so every later pop-up returns the panel to that
    // same parent.
    if (!ExTsPanelOldParent)
        ExTsPanelOldParent = FLent.OldParent();
    ExTsPanel->show();
    // A hidden header adds no height. A 300x80 panel under the visible 31-pixel header gives a
    // 300x111 window.
    const int header = QZFormHeader1->isHidden() ? 0 : QZFormHeader1->height();
    resize(ExTsPanel->width(), ExTsPanel->height() + header);
    move(At);
    setAttribute(Qt::WA_ShowWithoutActivating, !Activate);
    show();
    if (Activate)
        activateWindow();
}

void TK_PanelPopupFormF::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // Closed stays set until the next Popup, so repeated close events do not hand the panel back
    // again.
    if (Closed)
        return;
    Closed = true;
    SafeCall([this] { GiveBack(); });
}

bool TK_PanelPopupFormF::event(QEvent* e) {
    // Any loss of activation while the window is shown closes it, and that close returns the
    // panel.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        SafeCall([this] { close(); });
    return QWidget::event(e);
}

void TK_PanelPopupFormF::GiveBack() {
    if (!FLent.Lent())
        return;
    // The panel is read before it is given back, so it can still be hidden once it sits in its old
    // parent.
    QWidget* panel = FLent.Widget();
    FLent.GiveBack(ExTsPanelOldParent);
    if (panel)
        panel->hide();
}
