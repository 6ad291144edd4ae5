/*
 * Gathers helper routines of TQzGenelCmp that operate on Qt widgets, actions and the TComponent
 * ownership tree: enabling actions, filling menus, combos and trees, copying properties, finding
 * components and parents, moving focus and pages, and styling navigators and toolbars. Most
 * routines take the widgets they act on as arguments and return early on null input. A few read
 * shared members: Server_UserList and DBUserName for user lists, DBNavigator16 and DBNavigator32
 * as image sources, and FileImageIconList as a cache of drawn badges. ShowPopupMenu stores the
 * control and point on the menu, and PopupMenuToPopupComponent later reads them back, so the
 * second depends on the first having run.
 */
#include "foundation/core/qz_connection.h"
#include "foundation/widgets/combo_drop_down.h"
#include "foundation/widgets/frame.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_db_navigator.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "platform/string_list.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Only actions parented directly to AList are returned, not those of nested children; a null list
// gives an empty list.
QList<QAction*> DirectActions(const QObject* AList) {
    return AList ? AList->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly) : QList<QAction*>();
}

// Components report their Tag member, while other objects fall back to a "Tag" dynamic property,
// which reads as 0 when it is absent.
std::intptr_t TagOf(QObject* AObject) {
    if (auto* component = dynamic_cast<TComponent*>(AObject))
        return component->Tag;
    return AObject->property("Tag").toLongLong();
}

// The page of a tab widget that holds the control, or null.
QWidget* TabSheetOf(QWidget* AControl, QTabWidget** APages) {
    // Walks outward from the control and stops at the first ancestor that is a page of a
    // QTabWidget (a QStackedWidget child whose parent is the tab widget), so only the innermost
    // tab widget is reported.
    for (QWidget* w = AControl; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        auto* pages = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (pages && pages->indexOf(w) >= 0) {
            *APages = pages;
            return w;
        }
    }
    return nullptr;
}

// True for both declared Qt properties and dynamic properties set with setProperty.
bool HasProperty(const QObject* AObject, const char* AName) {
    return AObject->metaObject()->indexOfProperty(AName) >= 0 ||
           AObject->dynamicPropertyNames().contains(AName);
}

// Pixels added to the widest combo item text so the drop-down list is not clipped.
constexpr int DropDownMargin = 40;
// Width of a navigator's first button above which captions are shown beside icons.
constexpr int NavigatorCaptionWidth = 82;
constexpr int ToolBarMargin = 10;
constexpr int BadgeSize = 32;
constexpr int BadgeHeight = 14;
constexpr int BadgeMinTextWidth = 13;

} // namespace

// ---- actions, menus and image lists

void TQzGenelCmp::ActionListEnabled(QObject* ActLst, bool Enabled) {
    // Hidden actions keep their current enabled state; only visible ones follow Enabled.
    for (QAction* action : DirectActions(ActLst))
        if (action->isVisible())
            action->setEnabled(Enabled);
}

void TQzGenelCmp::ActionVsbEnb(QAction* Act, bool Value) {
    if (!Act)
        return;
    Act->setVisible(Value);
    Act->setEnabled(Value);
}

QAction* TQzGenelCmp::AddMenuItem(QMenu* AMenuItem, const QString& ACaption, int AImageIndex) {
    if (!AMenuItem)
        return nullptr;
    QAction* item = AMenuItem->addAction(ACaption);
    item->setProperty("ImageIndex", AImageIndex);
    return item;
}

int TQzGenelCmp::ImageListCopy(const QList<QPixmap>& SourceImageList, QList<QPixmap>& DestImageList,
                               int AImageIndex) {
    // -1 means copy the whole list; the return value is then -1 because no single index describes
    // the result.
    if (AImageIndex == -1) {
        DestImageList.append(SourceImageList);
        return -1;
    }
    // An out-of-range index appends nothing and returns -1.
    if (AImageIndex < 0 || AImageIndex >= SourceImageList.size())
        return -1;
    DestImageList.append(SourceImageList.at(AImageIndex));
    // Returns the new image's position, e.g. a destination of 3 images gets index 3.
    return int(DestImageList.size()) - 1;
}

int TQzGenelCmp::MenuItemChildVisibleCount(const QMenu* AMenuItems, const QAction* AItem) {
    if (!AMenuItems)
        return 0;
    // Looks only at actions before AItem: it gives 1 if some visible, non-separator, non-"-"
    // action precedes it, and 0 once AItem itself is reached.
    for (const QAction* item : AMenuItems->actions()) {
        if (item == AItem)
            return 0;
        if (item->isVisible() && !item->isSeparator() && item->text() != QStringLiteral("-"))
            return 1;
    }
    return 0;
}

namespace {
// QObject keeps receivers for its subclasses; a pointer to it reaches any object.
struct TSignalProbe : QObject {
    // The member pointer is taken through a subclass, which lets receivers be called on any
    // QObject from outside the class.
    static auto Method() { return &TSignalProbe::receivers; }
};
} // namespace

bool TQzGenelCmp::MenuItemHasClick(const QAction* MenuItem) {
    // An action that opens a submenu is never treated as clickable.
    if (!MenuItem || MenuItem->menu())
        return false;
    int holders = 0;
    for (QObject* holder : MenuItem->associatedObjects())
        if (qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder))
            ++holders;
    // The triggered receiver count must exceed the number of QMenu and QMenuBar holders, so one
    // receiver per holder is not counted as a click handler.
    return (MenuItem->*TSignalProbe::Method())(SIGNAL(triggered(bool))) > holders;
}

bool TQzGenelCmp::MenuItemParentKontrol(const QAction* MenuItem) {
    if (!MenuItem || !MenuItem->isVisible())
        return false;
    // Recurses through the first menu holding the item, via that menu's own action; the result is
    // true only when the item and each action on that chain are visible.
    for (QObject* holder : MenuItem->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder))
            return MenuItemParentKontrol(menu->menuAction());
    return true;
}

void TQzGenelCmp::MenuTreeViewAktar(const QWidget* Menu, QTreeWidget* TreeView, int ImageIndex,
                                    int StateIndex) {
    if (!Menu || !TreeView)
        return;
    TreeView->clear();
    for (QAction* item : Menu->actions()) {
        // Only visible actions whose tag is 2 become tree nodes.
        if (!item->isVisible() || TagOf(item) != 2)
            continue;
        auto* node = new QTreeWidgetItem(TreeView, {AccellTemizle(item->text())});
        // The image index goes in Qt::UserRole and the state index in UserRole + 1 on every node.
        node->setData(0, Qt::UserRole, ImageIndex);
        node->setData(0, Qt::UserRole + 1, StateIndex);
    }
    if (TreeView->topLevelItemCount() > 0)
        TreeView->setCurrentItem(TreeView->topLevelItem(0));
}

// ---- combo boxes and item lists

void TQzGenelCmp::ComboDropDown(QObject* Sender) {
    ComboBoxAutoDropDownWidht(qobject_cast<QComboBox*>(Sender));
}

void TQzGenelCmp::ComboBoxAutoDropDownWidht(QComboBox* Sender) {
    if (!Sender)
        return;
    // Measured with the window's font, not the combo's own font.
    const QFontMetrics metrics(Sender->window()->font());
    int widest = -1;
    for (int i = 0; i < Sender->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(Sender->itemText(i)));
    // An empty combo gives 0; otherwise, for example, a widest item of 120 px gives 160.
    SetComboDroppedWidth(Sender, widest < 0 ? 0 : widest + DropDownMargin);
}

void TQzGenelCmp::PersonelComboYukle(const std::vector<QWidget*>& Controls) {
    const QStringList users = Server_UserList ? Server_UserList->ToStringList() : QStringList();
    const QString user = DBUserName.trimmed();
    for (QWidget* control : Controls) {
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->clear();
            // A blank first entry lets the user choose no person.
            combo->addItem(QStringLiteral(" "));
            combo->addItems(users);
            // The current database user goes to index 1, right under the blank entry, and can also
            // appear again among the loaded users.
            if (!user.isEmpty())
                combo->insertItem(1, DBUserName);
        } else if (auto* list = qobject_cast<QListWidget*>(control)) {
            list->clear();
            list->addItems(users);
            if (!user.isEmpty())
                list->insertItem(std::min(1, list->count()), DBUserName);
        }
    }
}

// ---- properties, components and parents

void TQzGenelCmp::AssignObject(const QObject* Source, bool ShowErrors, const QStringList& PropNames,
                               const std::vector<QObject*>& Dest) {
    if (!Source)
        return;
    for (QObject* dest : Dest) {
        if (!dest)
            continue;
        for (const QString& name : PropNames) {
            const QByteArray property = name.toLatin1();
            // setProperty returns false for dynamic properties, so a property missing from the
            // metaobject counts as copied once it exists on both objects.
            const bool copied = HasProperty(Source, property) && HasProperty(dest, property) &&
                                (dest->setProperty(property, Source->property(property)) ||
                                 dest->metaObject()->indexOfProperty(property) < 0);
            if (copied)
                continue;
            if (ShowErrors)
                ShowMessageBox(name + QStringLiteral(" property not found."), QApplication::applicationName(),
                               MB_OK | MB_ICONHAND);
            // The first property that fails stops copying to this destination; the remaining
            // destinations are still processed.
            break;
        }
    }
}

QWidget* TQzGenelCmp::ComponentParentBulClass(const QWidget* ActiveComp, const QMetaObject& CompClass) {
    // The search starts at the parent, so ActiveComp itself never matches.
    for (QWidget* w = ActiveComp ? ActiveComp->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->metaObject()->inherits(&CompClass))
            return w;
        // The top-level window is still tested, but the search does not go beyond it.
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

bool TQzGenelCmp::ComponentParentBulComp(const QWidget* ActiveComp, const QWidget* ParentComponent) {
    for (QWidget* w = ActiveComp ? ActiveComp->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w == ParentComponent)
            return true;
        if (w->isWindow())
            return false;
    }
    return false;
}

TComponent* TQzGenelCmp::FindComponent(const TComponent* Control, const QString& ComponentName) {
    if (!Control)
        return nullptr;
    for (TComponent* component : Control->ComponentList()) {
        // Frames are searched recursively, but a frame is never itself matched by name.
        if (dynamic_cast<TFrame*>(component)) {
            if (TComponent* found = FindComponent(component, ComponentName))
                return found;
        } else if (component->Name() == ComponentName) {
            return component;
        }
    }
    return nullptr;
}

namespace {
TComponent* FindOwnThenFrames(const TComponent* AOwner, const QString& AName) {
    // Unlike the static FindComponent, direct lookup runs first, so a frame with the requested
    // name can match before its children are searched.
    if (TComponent* own = AOwner->TComponent::FindComponent(AName))
        return own;
    for (TComponent* component : AOwner->ComponentList())
        if (dynamic_cast<TFrame*>(component))
            if (TComponent* found = FindOwnThenFrames(component, AName))
                return found;
    return nullptr;
}
} // namespace

TComponent* TQzGenelCmp::_FindComponent(const QString& AName) const {
    return FindOwnThenFrames(this, AName);
}

// ---- focus, keys and pages

void TQzGenelCmp::SetFocus(QWidget* Comp) {
    if (!Comp)
        return;
    QTabWidget* pages = nullptr;
    // Brings the innermost enclosing tab page to the front so the control can be shown and
    // focused.
    if (QWidget* sheet = TabSheetOf(Comp, &pages))
        pages->setCurrentWidget(sheet);
    QWidget* form = Comp->window();
    // Focus is only requested when the control and its window can accept it; the page switch above
    // happens regardless.
    if (Comp->focusPolicy() != Qt::NoFocus && Comp->isEnabled() && form->isVisible() && form->isEnabled())
        Comp->setFocus(Qt::OtherFocusReason);
}

void TQzGenelCmp::ControlExitMessage() {
    if (QWidget* active = QApplication::focusWidget()) {
        // A synthetic FocusOut lets the focused control run its exit handling while focus itself
        // stays where it is.
        QFocusEvent exit(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(active, &exit);
    }
}

void TQzGenelCmp::ControlsEnabled(QWidget* ParentControl, bool Enabled) {
    // Only components owned by ParentControl's owner and placed directly on ParentControl are
    // changed; deeper children are untouched.
    auto* parentComponent = dynamic_cast<TComponent*>(ParentControl);
    TComponent* owner = parentComponent ? parentComponent->Owner() : nullptr;
    if (!owner)
        return;
    const ISkinManager* skin = TUiServices::SkinManager();
    // Background colour is only adjusted when no skin is active.
    const bool colour = !skin || !skin->SkinActive();
    for (TComponent* component : owner->ComponentList()) {
        auto* control = dynamic_cast<QWidget*>(component);
        if (!control || control->parentWidget() != ParentControl)
            continue;
        control->setEnabled(Enabled);
        if (colour && !qobject_cast<QCheckBox*>(control)) {
            QPalette palette = control->palette();
            // Disabled controls get the application's Button colour as their Base colour; enabled
            // ones get the normal Base colour back.
            palette.setColor(QPalette::Base,
                             QApplication::palette().color(Enabled ? QPalette::Base : QPalette::Button));
            control->setPalette(palette);
        }
    }
}

int TQzGenelCmp::ControlGetTopStart(const TComponent* Control) {
    int top = 0;
    if (!Control)
        return top;
    // Sums the heights of visible children whose Align property is "alTop", giving the y where the
    // remaining area starts.
    for (TComponent* component : Control->ComponentList())
        if (auto* w = dynamic_cast<QWidget*>(component);
            w && w->isVisibleTo(w->parentWidget()) &&
            w->property("Align").toString() == QStringLiteral("alTop"))
            top += w->height();
    return top;
}

void TQzGenelCmp::KeyPressKontrol(QWidget* Form, QChar& Key) {
    // An apostrophe is swallowed by clearing Key.
    if (Key == u'\'') {
        Key = QChar();
        return;
    }
    if (Key != u'\r')
        return;
    QWidget* active = Form ? Form->focusWidget() : QApplication::focusWidget();
    auto* combo = qobject_cast<QComboBox*>(active);
    // Enter is left alone while a combo's drop-down list is open, so it can pick the item.
    if (combo && combo->view()->isVisible())
        return;
    TabMesaj(Form, Key);
}

void TQzGenelCmp::TabMesaj(QWidget* Form, QChar& Key) {
    // Clearing Key consumes the original keystroke for the caller.
    Key = QChar();
    QWidget* active = Form ? Form->focusWidget() : QApplication::focusWidget();
    // The Tab press is posted, not sent, so it is handled after the current key event finishes.
    if (active)
        QApplication::postEvent(active, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

void TQzGenelCmp::TabSheetOnShow(QWidget* Sender) {
    if (Sender && Sender->isVisible() && Sender->isEnabled())
        Sender->setFocus(Qt::OtherFocusReason);
}

void TQzGenelCmp::PageControlChange(QTabWidget* Sender) {
    if (Sender && Sender->currentWidget())
        TabSheetOnShow(Sender->currentWidget());
}

void TQzGenelCmp::PageControlHideAllTabs(QTabWidget* PageCnt, QWidget* ActiveTab) {
    if (!PageCnt)
        return;
    // Pages stay reachable through setCurrentWidget even though the tab bar is hidden.
    PageCnt->tabBar()->hide();
    if (ActiveTab)
        PageCnt->setCurrentWidget(ActiveTab);
}

void TQzGenelCmp::PanelBackground(const std::vector<QWidget*>& Panels) {
    for (QWidget* panel : Panels) {
        if (!panel)
            continue;
        panel->setAutoFillBackground(true);
        panel->setAutoFillBackground(false);
        // Autofill ends up off, and the scheduled repaint redraws the panel.
        panel->update();
    }
}

// ---- navigators and toolbars

void TQzGenelCmp::NavigatorResimAktar(TQzDBNavigator* DestNav) {
    if (!DestNav)
        return;
    // Navigators taller than 32 px take their images from the 32 px template; all others use the
    // 16 px one.
    TQzDBNavigator* source = DestNav->height() > 32 ? DBNavigator32 : DBNavigator16;
    if (!source)
        return;
    DestNav->SetImages(source->Images());
    // Setting a different index first means the second call changes the value even when DestNav
    // already holds it.
    DestNav->SetFirstImageIndex(source->FirstImageIndex() - 1);
    DestNav->SetFirstImageIndex(source->FirstImageIndex());
    DestNav->SetHints(source->Hints());
    DestNav->Caption = source->Caption;
    const auto captionSwitch = [](TObject* Sender) {
        auto* nav = dynamic_cast<TQzDBNavigator*>(Sender);
        if (!nav || nav->ComponentCount() == 0)
            return;
        auto* first = dynamic_cast<QWidget*>(nav->Components(0));
        // Captions appear only when the first button is wider than 82 px; otherwise buttons show
        // icons only.
        const bool captions = first && first->width() > NavigatorCaptionWidth;
        for (TQzNavButton* button : nav->Buttons())
            button->setToolButtonStyle(captions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    };
    DestNav->OnResize = captionSwitch;
    const std::vector<TComponent*> sourceButtons = source->ComponentList();
    for (TQzNavButton* button : DestNav->Buttons()) {
        // Button captions are copied from the template component at the same component index.
        const size_t place = size_t(button->ComponentIndex());
        if (place < sourceButtons.size())
            if (auto* from = dynamic_cast<QAbstractButton*>(sourceButtons[place]))
                button->setText(from->text());
        QFont font = button->font();
        font.setBold(false);
        button->setFont(font);
    }
    // Applies the caption rule once now rather than waiting for the first resize.
    captionSwitch(DestNav);
}

void TQzGenelCmp::SetToolBarWidth(QToolBar* aToolBar) {
    // Icon-only toolbars and toolbars without a parent are left unchanged.
    if (!aToolBar || aToolBar->toolButtonStyle() == Qt::ToolButtonIconOnly || !aToolBar->parentWidget())
        return;
    const int w = aToolBar->parentWidget()->width() - ToolBarMargin;
    if (aToolBar->sizeHint().width() <= w)
        return;
    std::vector<QToolButton*> buttons;
    for (QAction* action : aToolBar->actions()) {
        auto* button = qobject_cast<QToolButton*>(aToolBar->widgetForAction(action));
        if (button && action->isVisible() && !action->isSeparator() && !action->text().trimmed().isEmpty())
            buttons.push_back(button);
    }
    if (buttons.empty())
        return;
    // Visible captioned buttons share the width equally, e.g. a 410 px parent gives w = 400 and
    // five buttons get 80 px each.
    const int share = w / int(buttons.size());
    for (QToolButton* button : buttons) {
        button->setFixedWidth(share);
        const QFontMetrics metrics(button->font());
        QString caption = button->text();
        if (metrics.horizontalAdvance(caption) + ToolBarMargin <= share)
            continue;
        // Drops one trailing character at a time until caption plus ".." and the margin fit the
        // share; a caption can shrink to just "..".
        while (!caption.isEmpty() &&
               metrics.horizontalAdvance(caption + QStringLiteral("..")) + ToolBarMargin > share) {
            caption.chop(1);
            caption = caption.trimmed();
        }
        button->setText(caption + QStringLiteral(".."));
    }
}

void TQzGenelCmp::SendDropdownMsg(QToolButton* Button) {
    if (Button && Button->isVisible() && Button->isEnabled())
        Button->showMenu();
}

void TQzGenelCmp::ShowPopupMenu(QMenu* aPopup, QWidget* aControl) {
    if (!aPopup || !aControl)
        return;
    // The menu opens to the right of the control, one pixel past its right edge, at its top.
    const QPoint at = aControl->mapToGlobal(QPoint(aControl->width() + 1, 0));
    // Stored so PopupMenuToPopupComponent can recover the control and point later.
    aPopup->setProperty("PopupComponent", QVariant::fromValue<QObject*>(aControl));
    aPopup->setProperty("PopupPoint", at);
    aPopup->popup(at);
}

QObject* TQzGenelCmp::PopupMenuToPopupComponent(const QMenu* APopupMenu) {
    if (!APopupMenu)
        return nullptr;
    auto* component = APopupMenu->property("PopupComponent").value<QObject*>();
    auto* bar = qobject_cast<QToolBar*>(component);
    if (!bar)
        return component;
    // For a toolbar, the stored point is mapped into toolbar coordinates and matched against a
    // visible button's left edge.
    const int x = bar->mapFromGlobal(APopupMenu->property("PopupPoint").toPoint()).x();
    QToolButton* last = nullptr;
    for (QAction* action : bar->actions()) {
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (!button)
            continue;
        last = button;
        if (button->isVisible() && button->x() == x)
            return button;
    }
    // Without an exact match the last tool button is returned, or null if the bar has none.
    return last;
}

// ---- text measuring

int TQzGenelCmp::GetTextWidth(const QWidget* Form, const QString& Str) {
    return Form ? QFontMetrics(Form->font()).horizontalAdvance(Str) : 0;
}

int TQzGenelCmp::FontCanvasWidthCalc(const QString& AText, const QFont& AFont) {
    return QFontMetrics(AFont).horizontalAdvance(AText);
}

QString TQzGenelCmp::GetEllipsisString(const QFont& Font, const QString& Text, int Width) {
    // Text is elided in the middle to fit one pixel less than Width.
    return QFontMetrics(Font).elidedText(Text, Qt::ElideMiddle, Width - 1);
}

// ---- the field name of the active control, document badges

void TQzGenelCmp::GetActiveDBField(TObject* Sender) {
    QWidget* child = ActiveMDIChild();
    QWidget* active = child ? child->focusWidget() : nullptr;
    // Only a focused widget in the active MDI child that has a DataField property is handled.
    if (!active || !HasProperty(active, "DataField"))
        return;
    const QString field = active->property("DataField").toString();
    // The field name is put on the clipboard before the message is shown.
    QApplication::clipboard()->setText(field);
    MesajBilgi(QStringLiteral("Alan Adı : ") + field + QStringLiteral("\r\n") +
                   _(QStringLiteral("Aktif alan adı hafızaya kopyalanmıştır.")),
               MesajTipi, active);
}

void TQzGenelCmp::MakeFileImageIcon(IQzConnection* QzDBDosya, const QString& BagKodu, QAction* aAction,
                                    QList<QPixmap>* aImageList, int aDefaultIndex, int aRecordCount) {
    if (!aAction)
        return;
    const auto setIndex = [&](int Index) {
        aAction->setProperty("ImageIndex", Index);
        if (aImageList && Index >= 0 && Index < aImageList->size())
            aAction->setIcon(QIcon(aImageList->at(Index)));
    };
    try {
        int count = aRecordCount;
        // A positive aRecordCount is used as given; otherwise rows are counted through the
        // connection.
        if (count <= 0 && QzDBDosya)
            count = CountDosyaRows(*QzDBDosya, BagKodu);
        if (count <= 0) {
            setIndex(aDefaultIndex);
            return;
        }
        const QString key = QString::number(count);
        // FileImageIconList maps a count, as text, to the image index of a badge already drawn, so
        // each count is painted only once.
        if (const int cached = FileImageIconList->IndexOfName(key); cached >= 0) {
            setIndex(FileImageIconList->ValueFromIndex(cached).toInt());
            return;
        }
        if (!aImageList || aDefaultIndex < 0 || aDefaultIndex >= aImageList->size()) {
            setIndex(aDefaultIndex);
            return;
        }
        // The default image is copied so the badge is drawn on the copy, not on the source image.
        QPixmap badge = aImageList->at(aDefaultIndex).copy();
        {
            QPainter painter(&badge);
            painter.setRenderHint(QPainter::Antialiasing);
            QFont font = painter.font();
            font.setBold(true);
            painter.setFont(font);
            const int textWidth = painter.fontMetrics().horizontalAdvance(key);
            // Short text gets a 14 px circle; wider text stretches it, e.g. 20 px of text gives a
            // 28 px ellipse starting at x = 4.
            const int b = textWidth > BadgeMinTextWidth ? textWidth + 8 : BadgeHeight;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::red);
            painter.drawEllipse(QRect(BadgeSize - b, 0, b, BadgeHeight));
            painter.setPen(Qt::white);
            // Centres the number in the ellipse, e.g. 7 px of text in a 14 px badge starts at x =
            // 32 - 7 - 3 = 22.
            painter.drawText(
                QPoint(BadgeSize - textWidth - (b - textWidth) / 2, painter.fontMetrics().ascent()), key);
        }
        // The painter's scope has ended by now, so painting is finished before the pixmap is
        // appended.
        aImageList->append(badge);
        const int index = int(aImageList->size()) - 1;
        FileImageIconList->SetValues(key, QString::number(index));
        setIndex(index);
    } catch (...) {
        // Any exception while counting or drawing leaves the action on its default image.
        setIndex(aDefaultIndex);
    }
}
