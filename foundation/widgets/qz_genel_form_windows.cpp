/*
 * Manages the main window's MDI children and the panels it lends out. GetMainForm finds the main
 * window and MainMdiArea its MDI area; MDIChildren, ActiveMDIChild and FindFormClass list or pick
 * child forms from it, front-most first. FormBoyutlandir sizes a child's MDI frame to the main
 * window, Ctrl+Tab shortcuts from SetFormShortCut cycle the active child's tab pages through
 * FormShortCut, and the close helpers shut children down. PanelFormGoster and PanelPopupGoster
 * lend a panel to a modal dialog or a popup with the skin's hide animation off, and SetComponent
 * stores shared references, navigator captions and a global action.
 */
#include "foundation/widgets/custom_context_menu.h"
#include "foundation/widgets/lent_widget.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_admin_user.h"
#include "foundation/widgets/qz_db_navigator.h"
#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "platform/safe_call.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The window a child form is sized and shown as: its MDI frame when it has one.
QWidget* FrameOf(QWidget* Form) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(Form ? Form->parentWidget() : nullptr))
        return sub;
    return Form;
}

void SetBorderIcons(QWidget* Frame, bool Buttons, bool Maximize) {
    // CustomizeWindowHint limits the decorations to the hints set here; the system menu, close and
    // minimize buttons follow Buttons, and maximize needs both flags.
    Qt::WindowFlags flags = Frame->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    flags.setFlag(Qt::WindowSystemMenuHint, Buttons);
    flags.setFlag(Qt::WindowCloseButtonHint, Buttons);
    flags.setFlag(Qt::WindowMinimizeButtonHint, Buttons);
    flags.setFlag(Qt::WindowMaximizeButtonHint, Buttons && Maximize);
    // setWindowFlags hides a visible widget, so it is shown again afterwards.
    const bool visible = Frame->isVisible();
    Frame->setWindowFlags(flags);
    if (visible)
        Frame->show();
}

bool CanMaximize(const QWidget* Frame) {
    // Without CustomizeWindowHint the frame has the default decorations, which are taken to
    // include maximize.
    return Frame->windowFlags().testFlag(Qt::WindowMaximizeButtonHint) ||
           !Frame->windowFlags().testFlag(Qt::CustomizeWindowHint);
}

QTabWidget* PageControlOf(QWidget* Control) {
    // Walks up from Control, itself included, to the nearest QTabWidget.
    for (QWidget* w = Control; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            return tabs;
    return nullptr;
}

// A window of its own that a panel is lent to; translated as a whole.
class TPanelForm : public QDialog, public TComponent {
public:
    TPanelForm() : QDialog(nullptr), TComponent(nullptr) {}
};

// Switches the skin's form animation off while it lives.
class TNoFormAnimation {
public:
    // With no active skin nothing is changed and the destructor restores nothing; otherwise the
    // old setting comes back when the guard leaves scope, also on exceptions.
    TNoFormAnimation() : FManager(TUiServices::SkinManager()) {
        if (FManager && FManager->SkinActive()) {
            FOld = FManager->FormHideAnimation();
            FManager->SetFormHideAnimation(false);
        } else {
            FManager = nullptr;
        }
    }
    ~TNoFormAnimation() {
        if (FManager)
            FManager->SetFormHideAnimation(FOld);
    }

private:
    ISkinManager* FManager;
    bool FOld = false;
};

// Colour values used for the panel header only when GetBrivanVersion returns 9.
constexpr int HeaderStartColor9 = 9260032;
constexpr int HeaderEndColor9 = 15790320;
// Returned by PanelFormGoster for a rejected dialog or a null panel.
constexpr int ModalCancel = 2;
// Upper bound in milliseconds for ChildFormClose's close loop.
constexpr int ChildCloseLimitMs = 20000;

} // namespace

// ---- the main window and its children

QWidget* TQzGenelCmp::GetMainForm() const {
    // Lookup order: the MainForm field, the window of the owning widget, the first QMainWindow,
    // then the first visible top-level without a parent; null when none exists.
    if (MainForm)
        return MainForm;
    if (auto* owner = dynamic_cast<QWidget*>(Owner()))
        return owner->window();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (qobject_cast<QMainWindow*>(w))
            return w;
    for (QWidget* w : windows)
        if (w->isWindow() && !w->parentWidget() && w->isVisible())
            return w;
    return nullptr;
}

QMdiArea* TQzGenelCmp::MainMdiArea() const {
    QWidget* main = GetMainForm();
    if (!main)
        return nullptr;
    // The main widget may be the MDI area itself; otherwise the first QMdiArea among its
    // descendants is used.
    if (auto* area = qobject_cast<QMdiArea*>(main))
        return area;
    return main->findChild<QMdiArea*>();
}

QList<QWidget*> TQzGenelCmp::MDIChildren() const {
    QList<QWidget*> children;
    QMdiArea* area = MainMdiArea();
    if (!area)
        return children;
    // StackingOrder lists from bottom to top, so reversing puts the top-most first; the current
    // sub-window is then moved to the front, and hidden or empty sub-windows are left out.
    QList<QMdiSubWindow*> subs = area->subWindowList(QMdiArea::StackingOrder);
    std::reverse(subs.begin(), subs.end());
    if (QMdiSubWindow* current = area->currentSubWindow(); current && subs.removeOne(current))
        subs.prepend(current);
    for (QMdiSubWindow* sub : subs)
        if (!sub->isHidden() && sub->widget())
            children << sub->widget();
    return children;
}

QWidget* TQzGenelCmp::ActiveMDIChild() const {
    QMdiArea* area = MainMdiArea();
    QMdiSubWindow* current = area ? area->currentSubWindow() : nullptr;
    // A hidden current sub-window counts as no active child.
    return current && !current->isHidden() ? current->widget() : nullptr;
}

QWidget* TQzGenelCmp::FindFormClass(const TFormClass& FClass, int16_t FormDurumKodu) const {
    for (QWidget* form : MDIChildren()) {
        // Forms are tested in MDIChildren order, so the active child wins when several match; a
        // class without IsKindOf matches nothing.
        if (!FClass.IsKindOf || !FClass.IsKindOf(form))
            continue;
        // A negative code matches any form of the class; otherwise the form's "FormDurumKodu"
        // property must hold the same number, and forms without it never match.
        if (FormDurumKodu < 0)
            return form;
        const QVariant code = form->property("FormDurumKodu");
        if (code.isValid() && code.toInt() == FormDurumKodu)
            return form;
    }
    return nullptr;
}

// ---- sizing

void TQzGenelCmp::FormBoyutlandir(QWidget* Form, TQzFormGosterimTipi FormDurum, bool Maximized) {
    if (!Form)
        return;
    QWidget* frame = FrameOf(Form);
    // The frame is moved to the top-left before OnFormBoyutlandir runs, and afgtNull stops after
    // that call.
    frame->move(0, 0);
    OnFormBoyutlandir(Form, FormDurum, Maximized);
    if (FormDurum == TQzFormGosterimTipi::afgtNull)
        return;
    auto* tabs = qobject_cast<QWidget*>(TabMenu);
    // t is the height kept free for the tab menu, 28 px when there is none.
    const int t = tabs ? tabs->height() + 5 : 28;
    QWidget* main = GetMainForm();
    const int W = main ? main->width() : frame->width();
    const int H = main ? main->height() : frame->height();
    switch (FormDurum) {
    case TQzFormGosterimTipi::afgtSigdirBaslikGizle:
    case TQzFormGosterimTipi::afgtSigdir: {
        const bool maximize = FormDurum == TQzFormGosterimTipi::afgtSigdir;
        SetBorderIcons(frame, maximize, maximize);
        // The width is the main window's minus 5, and the height is stretched only when the frame
        // fits inside the main window. Example: main 1024x768 and no tab menu give a frame 1019
        // wide and 740 high.
        frame->resize(W - 5, frame->height());
        if (frame->width() < W && frame->height() < H)
            frame->resize(frame->width(), H - t);
        // Only afgtSigdir may maximize; afgtSigdirBaslikGizle removes the border buttons and never
        // maximizes.
        if (maximize && Maximized)
            frame->showMaximized();
        break;
    }
    case TQzFormGosterimTipi::afgtOrjBoyut: {
        // The current size becomes the minimum, so the frame can grow but not shrink below the
        // size it has now.
        frame->setMinimumSize(frame->size());
        SetBorderIcons(frame, true, false);
        const int scrollBar = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Room is kept for a scroll bar. Example: main 1024x768 with a 16 px scroll bar gives 1003
        // wide and, when it fits, 732 high.
        frame->resize(W - scrollBar - 5, frame->height());
        if (frame->width() < W && frame->height() < H)
            frame->resize(frame->width(), H - scrollBar - 20);
        break;
    }
    case TQzFormGosterimTipi::afgtNull:
        break;
    }
}

void TQzGenelCmp::FormBoyutlandirA(QWidget* Form) {
    // Uses the component's own FormGosterimTipi and FormMaximized settings.
    FormBoyutlandir(Form, FormGosterimTipi, FormMaximized);
}

void TQzGenelCmp::FormMinimizeMaximize(TObject* Sender) {
    auto* header = dynamic_cast<QWidget*>(Sender);
    if (!header)
        return;
    QWidget* frame = FrameOf(FormOf(header));
    // Toggles the header's form: a maximized frame is restored, and any other is maximized only
    // when CanMaximize allows it.
    if (frame->isMaximized())
        frame->showNormal();
    else if (CanMaximize(frame))
        frame->showMaximized();
}

// ---- keys

bool TQzGenelCmp::FormShortCut(QKeyEvent* Msg) {
    // Only Ctrl+Tab and Ctrl+Backtab are handled; any other key returns false so the caller can
    // process it.
    if (!Msg || (Msg->key() != Qt::Key_Tab && Msg->key() != Qt::Key_Backtab) ||
        !(Msg->modifiers() & Qt::ControlModifier))
        return false;
    QWidget* child = ActiveMDIChild();
    if (!child)
        return false;
    QWidget* focused = child->focusWidget();
    // The search starts at the focused widget, so the tab control holding the focus is cycled; it
    // must lie inside the active child.
    QTabWidget* pages = PageControlOf(focused ? focused : child);
    if (!pages || !child->isAncestorOf(pages) || pages->count() == 0)
        return false;
    const bool back = Msg->key() == Qt::Key_Backtab || (Msg->modifiers() & Qt::ShiftModifier);
    // Going back adds count-1, which is one step back modulo count. Example: with 4 pages on page
    // 0, back gives (0+3)%4 = 3.
    const int step = back ? pages->count() - 1 : 1;
    pages->setCurrentIndex((pages->currentIndex() + step) % pages->count());
    return true;
}

void TQzGenelCmp::SetFormShortCut(QWidget* Form) {
    // The "QzFormShortCut" property marks forms already set up, so repeated calls add no duplicate
    // shortcuts.
    if (!Form || Form->property("QzFormShortCut").toBool())
        return;
    Form->setProperty("QzFormShortCut", true);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        auto* shortcut = new QShortcut(keys, Form);
        // WidgetWithChildrenShortcut fires while the focus is anywhere inside the form.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, Form, [this, keys] {
            SafeCall([&] {
                // A key event is rebuilt from the sequence so FormShortCut sees the same key and
                // modifiers; Ctrl+Shift+Backtab reaches it as a step back.
                const QKeyCombination combination = keys[0];
                QKeyEvent key(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
                FormShortCut(&key);
            });
        });
    }
}

// ---- closing children

bool TQzGenelCmp::ChildFormClose(QWidget* AForm) {
    // AForm may be the MDI area itself or contain one; with no area there is nothing to close, and
    // the result is true.
    auto* area = AForm ? (qobject_cast<QMdiArea*>(AForm) ? qobject_cast<QMdiArea*>(AForm)
                                                         : AForm->findChild<QMdiArea*>())
                       : nullptr;
    if (!area)
        return true;
    // Picks the current sub-window if it is visible, otherwise the first visible one in stacking
    // order.
    const auto active = [area]() -> QMdiSubWindow* {
        QMdiSubWindow* current = area->currentSubWindow();
        if (current && !current->isHidden())
            return current;
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
            if (!sub->isHidden())
                return sub;
        return nullptr;
    };
    const QDeadlineTimer deadline(ChildCloseLimitMs);
    // Closes one sub-window at a time and lets events run so close handlers and deletion take
    // effect. A sub-window that refuses to close is tried again until the 20-second limit makes
    // the result false.
    while (QMdiSubWindow* sub = active()) {
        if (deadline.hasExpired())
            return false;
        sub->close();
        QApplication::processEvents();
    }
    return true;
}

void TQzGenelCmp::ChildFormCloseB(QWidget* AForm, const QStringList& ClassNames) {
    auto* area = AForm ? AForm->findChild<QMdiArea*>() : nullptr;
    if (!area)
        return;
    // Targets are collected first as QPointers because closing one form can delete others; deleted
    // ones are skipped.
    QList<QPointer<QMdiSubWindow>> closing;
    // Forms whose class name is listed in ClassNames stay open, as do hidden sub-windows.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        if (QWidget* form = sub->widget();
            form && !sub->isHidden() && !ClassNames.contains(TypeClassName(typeid(*form))))
            closing << sub;
    for (const QPointer<QMdiSubWindow>& sub : closing)
        if (sub)
            sub->close();
}

// ---- panels

int TQzGenelCmp::PanelFormGoster(QWidget* Panel, const QString& Title, bool OldWH, bool FormHeaderVisible,
                                 bool AInvaliDate) {
    if (!Panel)
        return ModalCancel;
    // Turns off the skin's hide animation until this method returns.
    TNoFormAnimation noAnimation;
    const QSize oldSize = Panel->size();
    TPanelForm form;
    QWidget* main = GetMainForm();
    form.setWindowTitle(main ? main->windowTitle() : QString());
    form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(&form);
    // The 5 px right and 10 px bottom margins match the +5 and +10 added to the dialog size below,
    // which are taken off again when the panel is resized.
    layout->setContentsMargins(0, 0, 5, 10);
    layout->setSpacing(0);
    auto* header = new TQZFormHeader(&form, &form);
    header->SetTitle(Title);
    // The coloured header and white title are used only when GetBrivanVersion returns 9.
    if (GetBrivanVersion() == 9) {
        header->SetStartColor(HeaderStartColor9);
        header->SetEndColor(HeaderEndColor9);
        header->SetTitleFont(header->TitleFont(), Qt::white);
    }
    if (!FormHeaderVisible) {
        // A hidden header also gets zero height so it takes no room, and headerHeight counts it as
        // 0.
        header->setFixedHeight(0);
        header->hide();
    }
    layout->addWidget(header);
    const int headerHeight = FormHeaderVisible ? header->height() : 0;
    TLentWidget lent;
    // Lend and GiveBack bracket the modal run; GiveBack is called before the panel is hidden and
    // resized.
    lent.Lend(Panel, &form, layout);
    Panel->show();
    form.resize(oldSize.width() + 5, headerHeight + oldSize.height() + 10);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    ControlDilYukle(&form);
    // Runs modally; the dialog's final size is read before the panel is given back.
    const int result = MessagePresenter().Execute(form);
    const QSize client = form.size();
    lent.GiveBack();
    Panel->hide();
    // OldWH restores the panel's earlier size; otherwise it takes the size the user left the
    // dialog at, minus margins and header. Example: a 600x400 dialog with a 30 px header gives a
    // 595x360 panel.
    if (OldWH)
        Panel->resize(oldSize);
    else
        Panel->resize(client.width() - 5, client.height() - headerHeight - 10);
    // The refresh targets the panel's owner component, or nothing when the panel is not a
    // TComponent.
    if (AInvaliDate)
        ThemeControlRefresh(dynamic_cast<TComponent*>(Panel) ? dynamic_cast<TComponent*>(Panel)->Owner()
                                                             : nullptr);
    // A rejected dialog maps to ModalCancel; other result codes pass through.
    return result == QDialog::Rejected ? ModalCancel : result;
}

QPoint TQzGenelCmp::PanelPopupPosition(const QRect& Control, const QSize& Popup, const QRect& WorkArea) {
    // Starts one pixel below the control's last row, since QRect::bottom is the last row inside
    // it.
    QPoint at(Control.left(), Control.bottom() + 1 + 1);
    // When the popup would pass the right or bottom edge, it is placed 10 px in from the work
    // area's size, and if that lands over the control it goes just above it. Example: control
    // (1800,900) 80x20, popup 300x400, work area 1920x1040: x becomes 1610, y first 630, which
    // overlaps rows 900-919, so y becomes 499.
    if (at.x() + Popup.width() > WorkArea.right() + 1)
        at.setX(WorkArea.width() - Popup.width() - 10);
    if (at.y() + Popup.height() > WorkArea.bottom() + 1) {
        at.setY(WorkArea.height() - Popup.height() - 10);
        if (at.y() + Popup.height() > Control.top() && at.y() < Control.bottom() + 1)
            at.setY(Control.top() - Popup.height() - 1);
    }
    return at;
}

void TQzGenelCmp::PanelPopupGoster(QWidget* Panel, QWidget* PositionComp, const QString& Title,
                                   bool ShowTitle, bool ActivateForm) {
    if (!Panel || !PositionComp)
        return;
    TNoFormAnimation noAnimation;
    // A new popup form replaces any earlier one kept in FPanelPopup.
    FPanelPopup = TUiServices::NewPanelPopupForm();
    IPanelPopupForm& popup = *FPanelPopup;
    popup.SetTitle(Title, ShowTitle);
    popup.ExTsPanel = Panel;
    // The panel's current parent is stored on the popup next to the panel itself.
    popup.ExTsPanelOldParent = Panel->parentWidget();
    const QRect control(PositionComp->mapToGlobal(QPoint(0, 0)), PositionComp->size());
    // The popup is first placed just below the control, then moved by PanelPopupPosition using the
    // real window size and the work area of the screen under the control, or of the primary
    // screen.
    popup.Popup(control.bottomLeft() + QPoint(0, 2), ActivateForm);
    QWidget* window = popup.Window();
    QScreen* screen = QGuiApplication::screenAt(control.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (window && screen)
        window->move(PanelPopupPosition(control, window->size(), screen->availableGeometry()));
    ThemeControlRefresh(dynamic_cast<TComponent*>(Panel) ? dynamic_cast<TComponent*>(Panel)->Owner()
                                                         : nullptr);
}

// ---- shared references

void TQzGenelCmp::SetComponent(IBalloonHint* BalloonHintA, TFileSearch* FileSearchA,
                               TQzDBNavigator* DBNavigator16A, TQzDBNavigator* DBNavigator32A,
                               TComponent* MasterDBA, QWidget* AFiltreForm, TComponent* AOzelAlanQuery,
                               TFiltreDateType DBDateTypeA, QObject* MainActionListA,
                               TQzAdminUser* AQzAdminUser) {
    // Plain pointer copies; the destructor deletes none of them.
    BalloonHint = BalloonHintA;
    FileSearch = FileSearchA;
    DBNavigator16 = DBNavigator16A;
    DBNavigator32 = DBNavigator32A;
    Master_DB = MasterDBA;
    K_FiltreForm = AFiltreForm;
    OzelAlanQuery = AOzelAlanQuery;
    DBDateType = DBDateTypeA;
    MainActionList = MainActionListA;
    QzAdminUser = AQzAdminUser;
    if (QzAdminUser) {
        // The admin-user file lives in IniDizini, so it is kept per login name when one is set.
        QzAdminUser->SetFileName(IniDizini() + QStringLiteral("AdminUser.qzf"));
        QzAdminUser->Add(QStringLiteral("FORMCREATE_TIMESTEP"),
                         QStringLiteral("Form Açılış Zamanlarını Hesapla"), &AU_FormCreateTimeStep, false);
    }
    if (DBNavigator32) {
        static const char* const captions[] = {"İlk Kayıt", "Önceki",  "Sonraki", "Son Kayıt", "Ekle",
                                               "Sil",       "Düzenle", "Kaydet",  "Vazgeç",    "Yenile"};
        const std::vector<TComponent*> buttons = DBNavigator32->ComponentList();
        // Captions go to the first ten components of DBNavigator32 in ComponentList order; an
        // entry that is not a button keeps its text but still uses up a caption.
        for (size_t i = 0; i < buttons.size() && i < std::size(captions); ++i)
            if (auto* button = dynamic_cast<QAbstractButton*>(buttons[i]))
                button->setText(_(QString::fromUtf8(captions[i])));
    }
    // The action is created only once, even when SetComponent runs again, and Ctrl+Alt+F9 triggers
    // it anywhere in the application.
    if (MainActionList && !ActionDBFieldStr) {
        ActionDBFieldStr = new QAction(QStringLiteral("ActionDBFieldStr"));
        ActionDBFieldStr->setObjectName(QStringLiteral("ActionDBFieldStr"));
        ActionDBFieldStr->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F9));
        ActionDBFieldStr->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(ActionDBFieldStr, &QAction::triggered,
                         [this] { SafeCall([this] { GetActiveDBField(this); }); });
        // With no main window found, the action is not attached to any widget.
        if (QWidget* main = GetMainForm())
            main->addAction(ActionDBFieldStr);
    }
    // Recorded so the destructor calls Finalize only after a successful Initalize.
    FCustomContextMenuInitalize = TCustomContextMenu::Initalize();
}

// ---- tab accelerators

QString TQzGenelCmp::TabSheetAccelerator(const QString& Caption, QString& Used) {
    // Spaces and the listed letters are never chosen as the accelerator.
    static const QString excluded = QStringLiteral(" AaÇĞÖÜİŞçğöüış");
    const auto used = [&](QChar c) { return Used.contains(c, Qt::CaseInsensitive); };
    qsizetype at = Caption.size();
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        const QChar c = Caption.at(i);
        // A letter already in Used is skipped unless it is the last character, which is taken
        // anyway. Example: Caption "Ana Sayfa" with Used empty: 'A' is excluded, 'n' is chosen,
        // Used becomes "n" and the result is "A&na Sayfa".
        if (excluded.contains(c) || (used(c) && i < Caption.size() - 1))
            continue;
        at = i;
        break;
    }
    // When every character is excluded, the '&' goes at the end; a one-character caption gets its
    // '&' but is not added to Used.
    if (at < Caption.size() && Caption.size() > 1)
        Used += Caption.at(at);
    return Caption.left(at) + QLatin1Char('&') + Caption.mid(at);
}
