/*
 * Runs the main-menu search box of a smart tab bar. The edit box, a result list in TF_SmartTabsF
 * and a TQzPopup that shows the list's panel are built once in the constructor, and FAramaDurum
 * marks the search as collapsed. Opening and closing only flip that flag and start a 10 ms timer.
 * AnimateSearchBox then steps the box width and, at each end, refocuses, recolours, resets text or
 * hides results. Text changes fill the list from the menu's actions, and key and focus events from
 * the box and the list arrive through eventFilter.
 */
#include "ui/tabs/smart_tabs_search.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/paths.h"
#include "platform/safe_call.h"
#include "platform/string_list.h"
#include "ui/popup/popup_form.h"
#include "ui/popup/qz_popup.h"
#include "ui/shell/queued_call.h"
#include "ui/shell/ui_text.h"
#include "ui/skin/s_skin_manager.h"
#include "ui/tabs/f_smart_tabs.h"
#include "ui/tabs/main_menu_search.h"
#include "ui/tabs/my_combo_edit.h"
#include "ui/tabs/qz_smart_tabs.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>

namespace {
// Grey is the colour of the collapsed placeholder text and ActiveText the colour of the open box;
// AnimateSearchBox applies them only when it steps the width.
const TColor GreyText = 0xA6A6A6;
const TColor ActiveText = 0xFF8000;

void SetTextColour(QLineEdit* box, TColor colour) {
    QPalette p = box->palette();
    p.setColor(QPalette::Text, ColorOf(colour));
    box->setPalette(p);
}

// True when the focus moved only because a window was activated or a pop-up appeared or vanished.
bool WindowSwitch(const QFocusEvent* e) {
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}

// Keys that move the selection in the result list. Home and End count only with Ctrl, so plain
// Home and End still move the caret inside the box.
bool IsListKey(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        return e->modifiers() & Qt::ControlModifier;
    default:
        return false;
    }
}
} // namespace

// The box takes the focus only on a click. While the search is open, any focus change in the
// application restarts the timer, because AnimateSearchBox is where a focus that has left the box
// collapses the search.
TSmartTabsSearch::TSmartTabsSearch(TQzSmartTabs* ABar) : FBar(ABar) {
    FAramaBtnEdit = new TMyComboEdit(ABar, ABar);
    FAramaBtnEdit->SetName(QStringLiteral("QzSmartTabsAramaBtnEdit"));
    FAramaBtnEdit->setObjectName(QStringLiteral("QzSmartTabsAramaBtnEdit"));
    FAramaBtnEdit->setFocusPolicy(Qt::ClickFocus);
    QFont font = FAramaBtnEdit->font();
    font.setBold(true);
    FAramaBtnEdit->setFont(font);
    SetTextColour(FAramaBtnEdit, GreyText);
    FAramaBtnEdit->installEventFilter(this);
    connect(FAramaBtnEdit, &QLineEdit::textChanged, this,
            [this] { SafeCall([this] { SearchTextChanged(); }); });

    FTimerAramaBar = new QTimer(this);
    FTimerAramaBar->setInterval(10);
    connect(FTimerAramaBar, &QTimer::timeout, this, [this] { SafeCall([this] { AnimateSearchBox(); }); });
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (!FAramaDurum)
            StartAnimation();
    });

    FResultForm = new TF_SmartTabsF(ABar);
    // The panel starts at the full open width; each time the box reaches full width it is resized
    // to the box's width.
    FResultForm->PanelPopupAramaSonuc->resize(ActiveWidth, ResultHeight);
    FResultForm->JvImageListBox1->installEventFilter(this);
    connect(FResultForm->JvImageListBox1, &QListWidget::itemDoubleClicked, this,
            [this] { SafeCall([this] { RunSelected(); }); });
    QzPopupArama = new TQzPopup(this, ABar);
    // The box keeps the focus while the results show: a results window that took it would hand the
    // focus to the window system, whose events arrive later and close the search.
    QzPopupArama->ActivatePopup = false;

    // ResetText blocks signals, so filling in the placeholder never runs a search.
    ResetText();
    UpdateVisibility();
}

TSmartTabsSearch::~TSmartTabsSearch() {
    // The bar is going away: the result panel goes with the pop-up instead of back into the bar.
    QzPopupArama->ForgetPopupControl();
    delete QzPopupArama;
}

void TSmartTabsSearch::SetMainMenu(QMenuBar* Value) {
    FMainMenu = Value;
    UpdateVisibility();
    RefreshData();
}

void TSmartTabsSearch::SetWanted(bool Value) {
    FAramaVisible = Value;
    UpdateVisibility();
}

void TSmartTabsSearch::UpdateVisibility() {
    // The box shows only when there is a menu to search. A hidden box takes width 0, so the tab
    // area gets the whole bar.
    const bool visible = FAramaVisible && FMainMenu;
    FAramaBtnEdit->setVisible(visible);
    FBoxWidth = visible ? CollapsedWidth : 0;
    PlaceBox();
    FBar->SearchBoxChanged();
}

int TSmartTabsSearch::TabAreaRight(int BarWidth) const {
    // Keeps a 10 px margin right of the box: a bar 1000 wide with the collapsed 80 px box ends its
    // tabs at 910.
    return FAramaBtnEdit->isVisibleTo(FBar) ? BarWidth - 10 - FBoxWidth : BarWidth;
}

void TSmartTabsSearch::PlaceBox() {
    // Height is the box's preferred height, capped at 4 px less than the bar, and centred
    // vertically. The right edge sits 10 px in from the bar's edge, matching TabAreaRight.
    const int h = std::min(FAramaBtnEdit->sizeHint().height(), FBar->height() - 4);
    FAramaBtnEdit->setGeometry(FBar->width() - 10 - FBoxWidth, (FBar->height() - h) / 2, FBoxWidth, h);
}

void TSmartTabsSearch::SetBoxWidth(int Width) {
    // The bar is notified after every width step, not only at the ends of the animation.
    FBoxWidth = Width;
    PlaceBox();
    FBar->SearchBoxChanged();
}

void TSmartTabsSearch::RefreshData() {
    // Without the general component, or when the file does not exist, any list loaded earlier
    // stays as it was; ResetText runs in every case.
    if (GlobalQzGenel) {
        const QString file =
            ResolveLocalPath(GlobalQzGenel->KisayolDizini() + QStringLiteral("MainMenu_Macro.ini"));
        if (FileExists(file)) {
            if (!MainMenu_MacroList)
                MainMenu_MacroList = std::make_unique<TStringList>();
            MainMenu_MacroList->Clear();
            MainMenu_MacroList->LoadFromFile(file);
        }
    }
    ResetText();
}

void TSmartTabsSearch::ResetText() {
    const QSignalBlocker block(FAramaBtnEdit);
    FAramaBtnEdit->setText(UiText(QStringLiteral("Arama")) + QStringLiteral("..."));
}

// True opens the search: clearing FAramaDurum lets the timer widen the box. False closes it:
// results hide at once, the box shrinks over the following ticks, and a box that held the focus
// hands it to the focused control of the active MDI child form.
void TSmartTabsSearch::AramaDurumAyarla(bool AEnable) {
    if (AEnable) {
        FAramaDurum = false;
    } else {
        HideResults();
        FAramaDurum = true;
        if (QApplication::focusWidget() == FAramaBtnEdit)
            FocusBackToForm();
    }
    StartAnimation();
}

void TSmartTabsSearch::FocusBackToForm() {
    // Any link may be absent (no MDI area, no active child, no focused control), and then the
    // focus stays where it is.
    auto* area = FBar->window()->findChild<QMdiArea*>();
    QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
    QWidget* form = sub ? sub->widget() : nullptr;
    if (form && form->focusWidget())
        form->focusWidget()->setFocus();
}

void TSmartTabsSearch::StartAnimation() {
    if (!FTimerAramaBar->isActive())
        FTimerAramaBar->start();
}

void TSmartTabsSearch::SearchTextChanged() {
    // Nothing is searched while collapsed, without a menu, or for blank text. The clears made by
    // the animation therefore leave the list as it was.
    if (!FMainMenu || FAramaDurum || FAramaBtnEdit->text().trimmed().isEmpty())
        return;
    QListWidget* list = FResultForm->JvImageListBox1;
    TMainMenuSearch search;
    search.Macros = MainMenu_MacroList.get();
    search.UseCodes = GlobalQzGenel != nullptr;
    {
        // While the list is rebuilt, signals are blocked and updates are off, so clearing and
        // refilling neither repaints item by item nor reports selection changes.
        const QSignalBlocker block(list);
        list->setUpdatesEnabled(false);
        list->clear();
        for (QAction* item : search.Search(FMainMenu->actions(), FAramaBtnEdit->text())) {
            auto* entry = new QListWidgetItem(item->icon(), TQzGenelCmp::AccellTemizle(item->text()), list);
            // Each entry keeps its QAction in Qt::UserRole, which is where RunSelected gets the
            // command back from.
            entry->setData(Qt::UserRole, QVariant::fromValue(item));
        }
        if (list->count() > 0)
            list->setCurrentRow(0);
        list->setUpdatesEnabled(true);
    }
    // During the opening animation results are only listed; they appear once the box reaches full
    // width.
    if (FBoxWidth >= ActiveWidth)
        ShowResults();
}

void TSmartTabsSearch::ShowResults() {
    // An empty list or blank text hides the results instead of showing them.
    if (FResultForm->JvImageListBox1->count() == 0 || FAramaBtnEdit->text().trimmed().isEmpty()) {
        HideResults();
        return;
    }
    QWidget* panel = FResultForm->PanelPopupAramaSonuc;
    // The first call creates the pop-up through ShowPopup and sets NotClosePopup. Later calls
    // place the existing window under the box again, correct it for screen overflow, shift it 2 px
    // up and left, and show it.
    if (!QzPopupArama->PopupForm()) {
        QzPopupArama->ShowPopup(panel, FAramaBtnEdit, TAlign::alBottom);
        QzPopupArama->NotClosePopup = true;
    } else if (!QzPopupArama->PopupForm()->isVisible()) {
        QPoint p;
        QzPopupArama->ControlPositionAyarla(panel, FAramaBtnEdit, p, TAlign::alBottom);
        QzPopupArama->PositionTasmaAyarla(panel, p);
        QzPopupArama->PopupForm()->move(p - QPoint(2, 2));
        QzPopupArama->PopupForm()->show();
    }
    // While the search is open, the box's window is activated and the box refocused with the caret
    // at the end, so typing goes on into the box after the pop-up appears.
    if (!FAramaDurum) {
        if (QApplication::activeWindow() != FAramaBtnEdit->window())
            FAramaBtnEdit->window()->activateWindow();
        FAramaBtnEdit->setFocus();
        FAramaBtnEdit->end(false);
    }
}

void TSmartTabsSearch::HideResults() {
    if (QzPopupArama->PopupForm())
        QzPopupArama->PopupForm()->hide();
}

bool TSmartTabsSearch::ResultsVisible() const {
    return QzPopupArama->PopupForm() && QzPopupArama->PopupForm()->isVisible();
}

void TSmartTabsSearch::RunSelected() {
    QListWidget* list = FResultForm->JvImageListBox1;
    // With no current row no action is found, so nothing runs, but the search still closes.
    if (QAction* item = TF_SmartTabsF::ItemAction(list, list->currentRow()))
        FResultForm->PostRun(item);
    AramaDurumAyarla(false);
}

void TSmartTabsSearch::AnimateSearchBox() {
    // A hidden bar or box stops the timer; the next focus change or state change starts it again.
    if (!FBar->isVisible() || !FAramaBtnEdit->isVisible()) {
        FTimerAramaBar->stop();
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // A platform that activates every window it shows (offscreen) puts the focus in the results window.
    const bool inResults = focus && QzPopupArama->PopupForm() && focus->window() == QzPopupArama->PopupForm();
    // Only a box at full width collapses when the focus is outside the box, the list and the
    // results window; a box still opening is not checked.
    if (focus != FAramaBtnEdit && focus != FResultForm->JvImageListBox1 && !inResults && FBoxWidth >= ActiveWidth) {
        HideResults();
        FAramaDurum = true;
    }
    // The timer stops once the width matches the state: full width when open, collapsed width when
    // closed.
    if ((!FAramaDurum && FBoxWidth >= ActiveWidth) || (FAramaDurum && FBoxWidth <= CollapsedWidth)) {
        FTimerAramaBar->stop();
        return;
    }
    // With an active skin manager the box jumps to its target width in one tick instead of
    // stepping.
    const bool animate = !TsSkinManager::ActiveManager();
    if (!FAramaDurum) {
        // The placeholder is cleared on the first opening step, and on every step while animating.
        if (FBoxWidth == CollapsedWidth || animate)
            FAramaBtnEdit->clear();
        // The step grows with width: 5 px up to 10, 10 px up to 100, and 20 px beyond. Opening
        // from 80 goes 90, 100, 120 and on to 240, which takes nine ticks.
        const int step = FBoxWidth <= 10 ? 5 : FBoxWidth <= 100 ? 10 : 20;
        const int width = animate ? std::min(FBoxWidth + step, ActiveWidth) : ActiveWidth;
        SetBoxWidth(width);
        if (width >= ActiveWidth) {
            if (animate)
                SetTextColour(FAramaBtnEdit, ActiveText);
            FAramaBtnEdit->setFocus();
            FResultForm->PanelPopupAramaSonuc->resize(FBoxWidth, ResultHeight);
        }
    } else {
        // Closing from 240 goes 220, 200 and down to 100, then 90 and 80.
        const int step = FBoxWidth <= 10 ? 5 : FBoxWidth <= 100 ? 10 : 20;
        const int width = animate ? std::max(FBoxWidth - step, CollapsedWidth) : CollapsedWidth;
        SetBoxWidth(width);
        if (width <= CollapsedWidth) {
            // The placeholder, hidden results, grey text and caret at the start come back only
            // once the box is fully collapsed.
            ResetText();
            HideResults();
            if (animate)
                SetTextColour(FAramaBtnEdit, GreyText);
            FAramaBtnEdit->setCursorPosition(0);
        }
    }
}

bool TSmartTabsSearch::eventFilter(QObject* Watched, QEvent* e) {
    bool handled = false;
    // SafeCall catches whatever the handlers throw. An event not handled here goes on to the base
    // filter and then to its target.
    SafeCall([&] {
        if (Watched == FAramaBtnEdit) {
            switch (e->type()) {
            case QEvent::MouseButtonPress:
                // A click on the collapsed box opens it.
                if (FAramaDurum)
                    AramaDurumAyarla(true);
                break;
            // Focus that only follows the window's activation (the result pop-up coming and going)
            // neither opens nor closes the search.
            case QEvent::FocusIn:
                if (FAramaDurum && !WindowSwitch(static_cast<QFocusEvent*>(e)))
                    AramaDurumAyarla(true);
                break;
            case QEvent::FocusOut:
                if (!FAramaDurum && !WindowSwitch(static_cast<QFocusEvent*>(e)))
                    AramaDurumAyarla(false);
                break;
            case QEvent::ShortcutOverride:
                // Escape belongs to the search while it is open, not to the window's shortcuts.
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && !FAramaDurum) {
                    // Accepting the override keeps a window shortcut from taking Escape, so the
                    // key arrives as a KeyPress for BoxKey.
                    e->accept();
                    handled = true;
                }
                break;
            case QEvent::KeyPress:
                handled = BoxKey(static_cast<QKeyEvent*>(e));
                break;
            default:
                break;
            }
        } else if (Watched == FResultForm->JvImageListBox1 && e->type() == QEvent::KeyPress) {
            handled = ListKey(static_cast<QKeyEvent*>(e));
        }
    });
    return handled || QObject::eventFilter(Watched, e);
}

bool TSmartTabsSearch::BoxKey(QKeyEvent* e) {
    QListWidget* list = FResultForm->JvImageListBox1;
    switch (e->key()) {
    case Qt::Key_Escape:
        AramaDurumAyarla(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With results showing, Enter runs the selected entry; otherwise it only selects the box
        // text.
        if (ResultsVisible() && list->count() > 0)
            RunSelected();
        else
            FAramaBtnEdit->selectAll();
        return true;
    default:
        break;
    }
    if (IsListKey(e)) {
        if (ResultsVisible() && list->count() > 0 && QApplication::focusWidget() != list) {
            // A copy is sent to the list so that its selection moves while the box keeps the
            // focus. Returning false lets the box handle the key as well.
            QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
            QCoreApplication::sendEvent(list, &copy);
            if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
                // The queued call restores the caret position taken before the box handled Up or
                // Down. The QPointer skips the call if the box has been destroyed by then.
                QPointer<TMyComboEdit> box(FAramaBtnEdit);
                const int caret = FAramaBtnEdit->cursorPosition();
                PostQueuedCall(FBar, QZ_MSG_SEARCH_CARET, [box, caret] {
                    if (box)
                        box->setCursorPosition(caret);
                });
            }
        }
        return false;
    }
    const QString text = e->text();
    // Printable text typed without Ctrl or Alt is inserted upper-cased by TQzGenelCmp::QzUpperCase
    // and consumed, so the box never inserts the original characters.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        FAramaBtnEdit->insert(TQzGenelCmp::QzUpperCase(text));
        return true;
    }
    return false;
}

bool TSmartTabsSearch::ListKey(QKeyEvent* e) {
    // Enter in the list runs the current row. When no row is current, the key goes on to the list.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        FResultForm->JvImageListBox1->currentRow() >= 0) {
        RunSelected();
        return true;
    }
    return false;
}
