/*
 * Builds the hidden search-results form of a smart tab bar with its framed list panel, reads the
 * menu item stored in a list entry, and defers running that item to the event loop. List entries
 * carry their QAction in Qt::UserRole, and PostRun is the step taken after one is chosen.
 */
#include "ui/tabs/f_smart_tabs.h"

#include "ui/shell/queued_call.h"
#include "ui/tabs/qz_smart_tabs.h"

#include <QAction>
#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

TF_SmartTabsF::TF_SmartTabsF(TQzSmartTabs* ABar) : QWidget(ABar), TComponent(ABar), FQzSmartTabs(ABar) {
    setObjectName(QStringLiteral("F_SmartTabsF"));
    hide();
    PanelPopupAramaSonuc = new QFrame(this);
    PanelPopupAramaSonuc->setObjectName(QStringLiteral("PanelPopupAramaSonuc"));
    PanelPopupAramaSonuc->setFrameShape(QFrame::Box);
    PanelPopupAramaSonuc->hide();
    auto* layout = new QVBoxLayout(PanelPopupAramaSonuc);
    layout->setContentsMargins(0, 0, 0, 0);
    JvImageListBox1 = new QListWidget(PanelPopupAramaSonuc);
    JvImageListBox1->setObjectName(QStringLiteral("JvImageListBox1"));
    JvImageListBox1->setFrameShape(QFrame::NoFrame);
    JvImageListBox1->setCursor(Qt::PointingHandCursor);
    JvImageListBox1->setIconSize(QSize(24, 24));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    JvImageListBox1->setFont(font);
    JvImageListBox1->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"
                                                  "QListWidget::item { height: 40px; }"));
    layout->addWidget(JvImageListBox1);
}

// A row out of range gives a null item, so the result is null, as it is for an entry that holds no
// action.
QAction* TF_SmartTabsF::ItemAction(const QListWidget* List, int Row) {
    const QListWidgetItem* item = List->item(Row);
    return item ? item->data(Qt::UserRole).value<QAction*>() : nullptr;
}

void TF_SmartTabsF::PostRun(QAction* Item) {
    // The QPointer clears itself if the action is destroyed before the queued call runs, so the
    // lambda then does nothing rather than touch a deleted object.
    QPointer<QAction> item(Item);
    PostQueuedCall(this, QZ_MSG_SEARCH_RUN, [item] {
        if (item)
            item->trigger();
    });
}
