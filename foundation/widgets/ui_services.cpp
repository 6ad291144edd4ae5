#include "foundation/widgets/ui_services.h"

#include "foundation/widgets/message_presenter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// Returned for a tab strip that was never registered, so callers can add forms without checking
// for null.
class TNoFormTabs : public IFormTabs {
public:
    void AddForm(QWidget*) override {}
};

// Reports the designer as off and ignores saving and applying; FormLayouts() returns it until a
// designer is registered.
class TNoFormLayouts : public IFormLayouts {
public:
    bool DesignerActive() const override { return false; }
    void SaveOriginal(QWidget*) override {}
    void Apply(QWidget*) override {}
};

class TToolTipBalloon : public IBalloonHint {
public:
    void ActivateHint(QWidget* Control, const QString& Text, const QString& Header, int VisibleMs) override {
        if (!Control)
            return;
        // Both parts are HTML-escaped because the tool tip renders rich text, so a header such as
        // "a<b" shows as written instead of opening a tag.
        const QString html =
            QStringLiteral("<b>%1</b><br>%2").arg(Header.toHtmlEscaped(), Text.toHtmlEscaped());
        // The tip is placed at the control's bottom-left corner in screen coordinates, and
        // VisibleMs is handed to Qt as the display time.
        QToolTip::showText(Control->mapToGlobal(QPoint(0, Control->height())), html, Control, QRect(),
                           VisibleMs);
    }
};

// Two lists with move buttons between them.
class TSimpleDualList : public IDualListDialog {
public:
    // Builds the whole window on each call; every widget and layout ends up a child of the stack
    // dialog and goes with it when Execute returns.
    bool Execute() override {
        QDialog dialog;
        dialog.setWindowTitle(Title);
        auto* left = new QListWidget(&dialog);
        auto* right = new QListWidget(&dialog);
        left->addItems(List1);
        right->addItems(List2);
        left->setObjectName(QStringLiteral("List1"));
        right->setObjectName(QStringLiteral("List2"));
        auto* toRight = new QPushButton(QStringLiteral(">"), &dialog);
        auto* toLeft = new QPushButton(QStringLiteral("<"), &dialog);
        // Each selected item is taken out of its list and appended to the other, so the item
        // object itself moves; its row is looked up again for each item because earlier takes
        // shift the rows.
        auto move = [](QListWidget* from, QListWidget* to) {
            for (QListWidgetItem* item : from->selectedItems())
                to->addItem(from->takeItem(from->row(item)));
        };
        QObject::connect(toRight, &QPushButton::clicked, [=] { move(left, right); });
        QObject::connect(toLeft, &QPushButton::clicked, [=] { move(right, left); });
        auto* buttons = new QDialogButtonBox(&dialog);
        // An empty Caption_BtnOK or Caption_BtnCnc falls back to Label1Caption or Label2Caption.
        buttons->addButton(Caption_BtnOK.isEmpty() ? Label1Caption : Caption_BtnOK,
                           QDialogButtonBox::AcceptRole);
        buttons->addButton(Caption_BtnCnc.isEmpty() ? Label2Caption : Caption_BtnCnc,
                           QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto* middle = new QVBoxLayout;
        middle->addWidget(toRight);
        middle->addWidget(toLeft);
        auto* lists = new QHBoxLayout;
        lists->addWidget(left);
        lists->addLayout(middle);
        lists->addWidget(right);
        auto* main = new QVBoxLayout(&dialog);
        main->addLayout(lists);
        main->addWidget(buttons);
        // Any result other than Accepted returns before the lists are read, so List1 and List2
        // keep what they held before.
        if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
            return false;
        auto texts = [](QListWidget* list) {
            QStringList r;
            for (int i = 0; i < list->count(); ++i)
                r << list->item(i)->text();
            return r;
        };
        // The lists are copied back in their shown order, with moved items at the end of the list
        // they went to.
        List1 = texts(left);
        List2 = texts(right);
        return true;
    }
};

// Hosts the panel in a pop-up window and hands it back to its old parent on the first close.
class TSimplePanelPopup : public IPanelPopupForm {
public:
    // The window is a frameless Qt popup, and its finished signal hands the panel back.
    TSimplePanelPopup() {
        FWindow.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        FWindow.setObjectName(QStringLiteral("K_PanelPopupFormF"));
        new QVBoxLayout(&FWindow);
        FWindow.layout()->setContentsMargins(0, 0, 0, 0);
        QObject::connect(&FWindow, &QDialog::finished, [this] { GiveBack(); });
    }
    // Runs GiveBack before the member window is destroyed; otherwise the panel, still its child,
    // would be deleted along with the window.
    ~TSimplePanelPopup() override { GiveBack(); }
    void Popup(const QPoint& At) override {
        if (!ExTsPanel)
            return;
        // The panel's parent is noted before addWidget reparents it into the window; each call
        // overwrites the noted parent.
        ExTsPanelOldParent = ExTsPanel->parentWidget();
        FWindow.layout()->addWidget(ExTsPanel);
        ExTsPanel->show();
        FWindow.move(At);
        FWindow.show();
    }
    QWidget* Window() override { return &FWindow; }

private:
    void GiveBack() {
        // Does nothing unless the panel still sits in this window, so a second call after a close
        // is harmless.
        if (!ExTsPanel || ExTsPanel->parentWidget() != &FWindow)
            return;
        ExTsPanel->hide();
        ExTsPanel->setParent(ExTsPanelOldParent);
    }
    QDialog FWindow;
};

// The registered objects are stored as given and nothing in this file deletes them; null means
// nothing is registered.
ISkinManager* gSkinManager = nullptr;
IFormTabs* gSmartTabs = nullptr;
IFormTabs* gChromeTabs = nullptr;
IFormTabs* gTabMenu = nullptr;
IFormLayouts* gFormLayouts = nullptr;
std::unique_ptr<IDualListDialog> (*gDualListFactory)() = nullptr;
std::unique_ptr<IPanelPopupForm> (*gPanelPopupFactory)() = nullptr;
std::unique_ptr<IGridFullScreen> (*gGridFullScreenFactory)() = nullptr;
std::unique_ptr<IQzPopup> (*gQzPopupFactory)() = nullptr;

IFormTabs& OrNone(IFormTabs* tabs) {
    static TNoFormTabs none;
    return tabs ? *tabs : none;
}
} // namespace

void TUiServices::SetSkinManager(ISkinManager* Value) {
    gSkinManager = Value;
}
ISkinManager* TUiServices::SkinManager() {
    return gSkinManager;
}

void TUiServices::SetSmartTabs(IFormTabs* Value) {
    gSmartTabs = Value;
}
IFormTabs& TUiServices::SmartTabs() {
    return OrNone(gSmartTabs);
}
void TUiServices::SetChromeTabs(IFormTabs* Value) {
    gChromeTabs = Value;
}
IFormTabs& TUiServices::ChromeTabs() {
    return OrNone(gChromeTabs);
}
void TUiServices::SetTabMenu(IFormTabs* Value) {
    gTabMenu = Value;
}
IFormTabs& TUiServices::TabMenu() {
    return OrNone(gTabMenu);
}

void TUiServices::SetFormLayouts(IFormLayouts* Value) {
    gFormLayouts = Value;
}
IFormLayouts& TUiServices::FormLayouts() {
    static TNoFormLayouts none;
    return gFormLayouts ? *gFormLayouts : none;
}

void TUiServices::SetDualListFactory(std::unique_ptr<IDualListDialog> (*Factory)()) {
    gDualListFactory = Factory;
}
std::unique_ptr<IDualListDialog> TUiServices::NewDualListDialog() {
    // Each call makes a new object, which the caller owns.
    return gDualListFactory ? gDualListFactory() : std::make_unique<TSimpleDualList>();
}

void TUiServices::SetPanelPopupFactory(std::unique_ptr<IPanelPopupForm> (*Factory)()) {
    gPanelPopupFactory = Factory;
}
std::unique_ptr<IPanelPopupForm> TUiServices::NewPanelPopupForm() {
    return gPanelPopupFactory ? gPanelPopupFactory() : std::make_unique<TSimplePanelPopup>();
}

void TUiServices::SetGridFullScreenFactory(std::unique_ptr<IGridFullScreen> (*Factory)()) {
    gGridFullScreenFactory = Factory;
}
std::unique_ptr<IGridFullScreen> TUiServices::NewGridFullScreen() {
    return gGridFullScreenFactory ? gGridFullScreenFactory() : nullptr;
}

void TUiServices::SetQzPopupFactory(std::unique_ptr<IQzPopup> (*Factory)()) {
    gQzPopupFactory = Factory;
}
std::unique_ptr<IQzPopup> TUiServices::NewQzPopup() {
    return gQzPopupFactory ? gQzPopupFactory() : nullptr;
}

QWidget* IQzDataGrid::GridControl() {
    // Null when the object implementing the grid is not also a QWidget.
    return dynamic_cast<QWidget*>(this);
}

// An index outside Columns is ignored; the same holds for the other column methods.
void IQzDataGrid::SetColumnVisible(int Index, bool Visible) {
    if (Index >= 0 && Index < int(Columns.size()))
        Columns[size_t(Index)].Visible = Visible;
}

void IQzDataGrid::DeleteColumn(int Index) {
    // Erasing shifts later columns down: with three columns, DeleteColumn(1) leaves the former
    // third column at index 1.
    if (Index >= 0 && Index < int(Columns.size()))
        Columns.erase(Columns.begin() + Index);
}

void IQzDataGrid::SetColumnPickList(int Index, const QStringList& PickList) {
    if (Index >= 0 && Index < int(Columns.size()))
        Columns[size_t(Index)].PickList = PickList;
}

IBalloonHint& TUiServices::DefaultBalloonHint() {
    // Created on the first call and shared by every caller afterwards.
    static TToolTipBalloon balloon;
    return balloon;
}
