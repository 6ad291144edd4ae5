/*
 * Checks TQzPopup in two stages. First, its placement helpers (beside a control, kept on a
 * monitor, at a grid cell) are run against tables of sizes. Then ShowPopup is run on real widgets.
 * ShowPopup lends a control to a pop-up form at a point. FormPopupClose, Escape or activating
 * another window hands the control back with its old parent, layout slot, stretch, grid cell and
 * visibility. OnPopupCreate, OnPopupActive and OnPopupClose are called along the way, and an error
 * thrown by a handler does not escape ShowPopup.
 */
#include "platform/exception.h"
#include "ui/popup/grid_cell_place.h"
#include "ui/popup/k_panel_popup_form.h"
#include "ui/popup/popup_form.h"
#include "ui/popup/qz_popup.h"
#include "ui_test_util.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace UiTest;

TEST(PopupPlacement, BesideAControl) {
    // Worked cases with an 80 x 20 control and a 200-wide pop-up. Below puts the pop-up at origin
    // y + 20 (100 becomes 120). At y 700 a 100-high pop-up would end at 820, past 800, so it goes
    // above to 700 - 100 = 600. A 750-high one fits on neither side and stays below at 720. Right
    // of x 900 would end at 1180, so it goes left to 900 - 200 = 700. Left of x 150 would start at
    // -50, so it goes right to 150 + 80 = 230.
    struct Case {
        TAlign asked;
        QPoint origin;
        int popupHeight;
        TAlign used;
        QPoint point;
    };
    // Screen 1000 x 800, pop-up 200 wide, position control 80 x 20.
    const Case cases[] = {
        {TAlign::alBottom, {100, 100}, 100, TAlign::alBottom, {100, 120}},
        {TAlign::alBottom, {100, 700}, 100, TAlign::alTop, {100, 600}},    // no room below: above
        {TAlign::alBottom, {100, 700}, 750, TAlign::alBottom, {100, 720}}, // no room above either: below
        {TAlign::alTop, {100, 300}, 100, TAlign::alTop, {100, 200}},
        {TAlign::alTop, {100, 50}, 100, TAlign::alBottom, {100, 70}},
        {TAlign::alRight, {900, 100}, 100, TAlign::alLeft, {700, 100}},
        {TAlign::alLeft, {150, 100}, 100, TAlign::alRight, {230, 100}},
        {TAlign::alLeft, {500, 100}, 100, TAlign::alLeft, {300, 100}},
    };
    for (const Case& c : cases) {
        // The side is an in-out value: ControlPosition writes back the side it used, which is
        // compared with used.
        TAlign side = c.asked;
        const QPoint p = TQzPopup::ControlPosition(c.origin, QSize(80, 20), QSize(200, c.popupHeight),
                                                   QSize(1000, 800), side);
        EXPECT_EQ(side, c.used) << c.origin.x() << "," << c.origin.y();
        EXPECT_EQ(p, c.point) << c.origin.x() << "," << c.origin.y();
    }
}

TEST(PopupPlacement, KeptOnTheScreen) {
    struct Case {
        QPoint asked;
        QList<QRect> monitors;
        QPoint placed;
    };
    const QRect primary(0, 0, 1000, 800);
    // A 200 x 100 pop-up is shifted just enough to end on the monitor that holds the asked point.
    // At x 900 it would end at 1100, so it moves to 1000 - 200 = 800, and y 750 moves to 700;
    // negative coordinates move to 0. On the second monitor (1000 to 2000), x 1900 becomes 1800.
    // At x -50 on a monitor spanning -1000 to 0, the pop-up ends at that monitor's right edge, so
    // x is -200.
    const Case cases[] = {
        {{100, 100}, {primary}, {100, 100}},
        {{900, 100}, {primary}, {800, 100}}, // ends at the screen's right edge
        {{-50, 100}, {primary}, {0, 100}},
        {{100, -20}, {primary}, {100, 0}},
        {{100, 750}, {primary}, {100, 700}},
        {{1900, 100}, {primary, QRect(1000, 0, 1000, 800)}, {1800, 100}}, // on the second monitor
        {{-50, 100}, {primary, QRect(-1000, 0, 1000, 800)}, {-200, 100}}, // on a monitor to the left
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQzPopup::KeepOnScreen(c.asked, QSize(200, 100), QSize(1000, 800), c.monitors), c.placed)
            << c.asked.x() << "," << c.asked.y();
}

TEST(PopupPlacement, AtAGridCell) {
    // x is grid x plus cell x (100 + 50 = 150). y is grid y plus cell top plus row height: 100 +
    // 40 + 20 = 160, or 140 with row height 0. When that would end past 800, as 600 + 100 + 20 +
    // 100 = 820 does, the pop-up ends at the cell's top edge instead: 700 - 100 = 600.
    struct Case {
        QPoint grid;
        int gridHeight;
        int cellTop;
        int rowHeight;
        QPoint placed;
    };
    // Screen 1000 x 800, pop-up 200 x 100, cell 80 x 20 at x = 50 of the grid.
    const Case cases[] = {
        {{100, 100}, 300, 40, 20, {150, 160}},  // under the cell (one row lower)
        {{100, 100}, 300, 40, 0, {150, 140}},   // at the cell's top edge
        {{100, 600}, 150, 40, 20, {150, 660}},  // grid low on the screen, still room under the cell
        {{100, 600}, 150, 100, 20, {150, 600}}, // no room: it ends at the cell's top edge
        {{100, 100}, 580, 600, 20, {150, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQzPopup::CellPosition(c.grid, QSize(400, c.gridHeight), QRect(50, c.cellTop, 80, 20),
                                         c.rowHeight, QSize(200, 100), QSize(1000, 800)),
                  c.placed)
            << c.grid.y() << " cell " << c.cellTop;
}

namespace {
// An owner window with the panel in the middle of a layout.
struct LentPanel : ::testing::Test {
    QWidget owner;
    QVBoxLayout* layout = new QVBoxLayout(&owner);
    QWidget* panel = new QWidget;
    TQzPopup popup;
    void SetUp() override {
        owner.resize(300, 400);
        layout->addWidget(new QLabel("Üst"));
        // The panel sits at index 1 with stretch 2 between a label and a button, so the exact slot
        // and stretch can be checked after the panel returns.
        layout->addWidget(panel, 2);
        layout->addWidget(new QPushButton("Alt"));
        owner.show();
        layout->activate();
    }
};
} // namespace

TEST_F(LentPanel, GivenBackExactly) {
    const QRect before = panel->geometry();
    int closes = 0;
    // The close handler receives the pop-up form as sender and caFree as the proposed action.
    // Counting calls shows that the second FormPopupClose does not fire it again.
    popup.OnPopupClose = [&](TObject* sender, int& action) {
        EXPECT_EQ(sender, popup.PopupForm());
        EXPECT_EQ(action, caFree);
        ++closes;
    };
    popup.ShowPopup(panel, QPoint(40, 50));
    ASSERT_NE(popup.PopupForm(), nullptr);
    EXPECT_EQ(panel->window(), popup.PopupForm());
    EXPECT_EQ(popup.PopupForm()->geometry(), QRect(QPoint(40, 50), before.size()));
    EXPECT_TRUE(popup.PopupForm()->isVisible());
    // While lent, the panel is out of the owner's layout, leaving only the label and the button.
    EXPECT_EQ(layout->count(), 2);

    popup.FormPopupClose();
    popup.FormPopupClose(); // closing twice is harmless
    Pump();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(popup.Kapatiliyor);
    EXPECT_EQ(popup.PopupForm(), nullptr);
    EXPECT_EQ(panel->parentWidget(), &owner);
    EXPECT_EQ(layout->indexOf(panel), 1);
    EXPECT_EQ(layout->stretch(1), 2);
    EXPECT_TRUE(panel->isVisible());
    layout->activate();
    // Laying out the owner again gives the panel its old geometry, which holds only if slot and
    // stretch were restored.
    EXPECT_EQ(panel->geometry(), before);
}

TEST_F(LentPanel, AHiddenControlComesBackHiddenAndAGridPlaceIsKept) {
    QWidget gridOwner;
    auto* grid = new QGridLayout(&gridOwner);
    auto* cell = new QLabel("hücre");
    grid->addWidget(new QLabel("a"), 0, 0);
    grid->addWidget(cell, 1, 2, 1, 2);
    cell->hide();
    // A control hidden before lending is shown while lent and hidden again on return. Its grid
    // row, column and spans are kept.
    popup.ShowPopup(cell, QPoint(0, 0));
    EXPECT_TRUE(cell->isVisible());
    popup.FormPopupClose();
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(cell), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({1, 2, 1, 2}));
    EXPECT_TRUE(cell->isHidden());
}

TEST_F(LentPanel, ANewShowClosesTheOldWindowFirst) {
    QLabel other("başka");
    popup.ShowPopup(panel, QPoint(10, 10));
    // Showing a second control first returns the one already lent. The second label had no parent,
    // so it goes back to having none.
    popup.ShowPopup(&other, QPoint(20, 20));
    EXPECT_EQ(panel->parentWidget(), &owner);
    EXPECT_EQ(other.window(), popup.PopupForm());
    popup.FormPopupClose();
    EXPECT_EQ(other.parentWidget(), nullptr);
}

TEST_F(LentPanel, EscapeClosesOnlyWhenAllowed) {
    bool cancelled = false;
    popup.OnPopupClose = [&](TObject* sender, int&) {
        cancelled = static_cast<TPopupForm*>(sender)->CancelState;
    };
    // With EscPopupClose off, the form's close action is disabled. With it on, triggering the
    // action sets CancelState, as the close handler sees, and the panel is returned.
    popup.EscPopupClose = false;
    popup.ShowPopup(panel, QPoint(10, 10));
    EXPECT_FALSE(popup.PopupForm()->AFormClose->isEnabled());
    popup.FormPopupClose();
    popup.EscPopupClose = true;
    popup.ShowPopup(panel, QPoint(10, 10));
    ASSERT_TRUE(popup.PopupForm()->AFormClose->isEnabled());
    popup.PopupForm()->AFormClose->trigger();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(popup.PopupForm(), nullptr);
    EXPECT_EQ(panel->parentWidget(), &owner);
}

TEST_F(LentPanel, WorkingElsewhereClosesItUnlessKeptOpen) {
    QWidget elsewhere;
    elsewhere.resize(200, 200);
    elsewhere.show();
    int events = 0;
    popup.OnPopupActive = [&](TObject*) {
        EXPECT_TRUE(popup.NotClosePopup); // kept open while the handler runs
        ++events;
    };
    // OnPopupActive runs once per ShowPopup, and NotClosePopup is cleared again after it.
    popup.ShowPopup(panel, QPoint(10, 10));
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(popup.NotClosePopup);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == popup.PopupForm(); }));

    // While the caller holds NotClosePopup set, activating another window leaves the pop-up open.
    // Once it is cleared, losing activation closes the pop-up and returns the panel.
    popup.NotClosePopup = true;
    elsewhere.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
    Pump();
    ASSERT_NE(popup.PopupForm(), nullptr);
    EXPECT_TRUE(popup.PopupForm()->isVisible());

    popup.NotClosePopup = false;
    popup.PopupForm()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == popup.PopupForm(); }));
    elsewhere.activateWindow();
    EXPECT_TRUE(WaitFor([&] { return popup.PopupForm() == nullptr; }));
    EXPECT_EQ(panel->parentWidget(), &owner);
}

TEST_F(LentPanel, AFailingHandlerLeavesThePopupWithoutAnError) {
    // ShowPopup swallows the exception from OnPopupCreate, and the pop-up form is still created.
    popup.OnPopupCreate = [](TObject*) { throw Exception("bozuk"); };
    EXPECT_NO_THROW(popup.ShowPopup(panel, QPoint(10, 10)));
    EXPECT_NE(popup.PopupForm(), nullptr);
}

namespace {
// A table standing for the data grid: its current cell is where the pop-up opens.
class TTableGrid : public IQzDataGrid, public IGridCellPlace {
public:
    QTableWidget Table{10, 4};
    void SetQzGenel1(TQzGenelCmp*) override {}
    QString GetSelectedFilterCode(const QString&) const override { return {}; }
    // visualRect gives viewport coordinates, so GridWidget returns the viewport that those
    // coordinates are mapped through to reach the screen.
    QWidget* GridWidget() override { return Table.viewport(); }
    QRect CurrentCellRect() const override {
        return Table.visualRect(Table.model()->index(Table.currentRow(), Table.currentColumn()));
    }
    int RowHeight(int Row) const override { return Table.rowHeight(Row); }
};
} // namespace

TEST(PopupAtGridCell, OpensUnderTheCurrentCell) {
    TTableGrid grid;
    grid.Table.resize(400, 300);
    grid.Table.move(50, 50);
    grid.Table.show();
    grid.Table.setCurrentCell(2, 1);
    QLabel editor("düzenleyici");
    editor.resize(120, 60);
    TQzPopup popup;
    popup.ShowPopup(&editor, static_cast<IQzDataGrid*>(&grid), true);
    ASSERT_NE(popup.PopupForm(), nullptr);
    const QRect cell = grid.CurrentCellRect();
    const QPoint cellOnScreen = grid.Table.viewport()->mapToGlobal(cell.topLeft());
    // The pop-up's top-left is expected at the current cell's screen corner, moved down by
    // RowHeight(1).
    EXPECT_EQ(popup.PopupForm()->pos(), cellOnScreen + QPoint(0, grid.RowHeight(1)));
    popup.FormPopupClose();
}

TEST(PanelPopupForm, HostsThePanelAndGivesItBackHiddenWhenItLosesActivation) {
    QWidget owner;
    owner.resize(300, 300);
    auto* panel = new QWidget(&owner);
    panel->setGeometry(10, 10, 200, 80);
    owner.show();
    TK_PanelPopupFormF window;
    window.ExTsPanel = panel;
    window.SetTitle("Başlık", true);
    // The window is placed at the popup point. Its size is the panel's width by the panel's height
    // plus 31 (80 + 31 = 111), and it remembers the panel's old parent. When the owner is
    // activated, the window hides and returns the panel hidden with its old geometry.
    window.Popup(QPoint(30, 40));
    EXPECT_EQ(panel->window(), &window);
    EXPECT_EQ(window.ExTsPanelOldParent, &owner);
    EXPECT_EQ(window.geometry(), QRect(30, 40, 200, 80 + 31));
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    owner.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(panel->parentWidget(), &owner);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->geometry(), QRect(10, 10, 200, 80));
}

TEST(PopupLending, AControlWhoseOwnerDiedGoesWithTheWindow) {
    auto* owner = new QWidget;
    QPointer<QWidget> panel = new QLabel("yetim", owner);
    TQzPopup popup;
    // The pop-up is now the label's parent, so deleting the old owner leaves the label alive. With
    // the owner gone, closing the pop-up takes the label with the window, and the guarded pointer
    // turns null.
    popup.ShowPopup(panel, QPoint(0, 0));
    delete owner;
    ASSERT_FALSE(panel.isNull()); // it lives in the pop-up now
    popup.FormPopupClose();
    Pump();
    EXPECT_TRUE(panel.isNull());
}
