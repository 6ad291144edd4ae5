/*
 * Tests TQzSplitter, a bar that collapses and restores the widget on its aligned side. Loaded
 * binds the splitter to that neighbour, which Control reports. Toggle, a double click or a set
 * action then collapses the neighbour to HideMinSize, or restores the size it had when Loaded ran,
 * and dragging resizes it no smaller than MinSize. LeftSplitter builds the usual case by hand: a
 * 200-pixel panel with a 7-pixel splitter at x=200.
 */
#include "ui/controls/qz_splitter.h"
#include "ui_test_util.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <gtest/gtest.h>

namespace {
// A panel on the left and a splitter right of it, placed by hand.
struct LeftSplitter {
    QWidget form;
    QWidget* panel = new QWidget(&form);
    TQzSplitter* splitter = new TQzSplitter(&form);
    // Loaded is called only after the geometry is in place; the tests then expect Control to be
    // the panel.
    LeftSplitter() {
        form.resize(600, 300);
        panel->setGeometry(0, 0, 200, 300);
        splitter->SetAlign(TAlign::alLeft);
        splitter->setGeometry(200, 0, 7, 300);
        splitter->Loaded();
    }
};
} // namespace

TEST(Splitter, LeftNeighbourCollapsesWithinHalfToOneAndAHalfItsWidth) {
    struct Case {
        int width;
        int after;
    };
    // Each case pairs the panel width at toggle time with the width after. Widths from 100 up to
    // 299, half to one and a half of the 200 seen at Loaded, collapse to 1; 300, 99 and 1 fall
    // outside and restore to 200.
    const Case cases[] = {{200, 1}, {100, 1}, {299, 1}, {300, 200}, {99, 200}, {1, 200}};
    for (const Case& c : cases) {
        LeftSplitter s;
        ASSERT_EQ(s.splitter->Control(), s.panel);
        s.panel->resize(c.width, 300);
        s.splitter->Toggle();
        EXPECT_EQ(s.panel->width(), c.after) << c.width;
        // Whatever happens to the panel, the splitter sits directly to its right.
        EXPECT_EQ(s.splitter->x(), s.panel->geometry().right() + 1);
    }
}

TEST(Splitter, TopNeighbourTogglesOnItsCollapsedHeight) {
    QWidget form;
    form.resize(400, 400);
    auto* panel = new QWidget(&form);
    panel->setGeometry(0, 0, 400, 120);
    TQzSplitter splitter(&form);
    splitter.SetAlign(TAlign::alTop);
    splitter.setGeometry(0, 120, 400, 7);
    // The collapsed height becomes 5 instead of the default.
    splitter.HideMinSize = 5;
    splitter.Loaded();
    splitter.Toggle();
    EXPECT_EQ(panel->height(), 5);
    EXPECT_EQ(splitter.y(), 5);
    panel->resize(400, 60); // dragged open again: any height but the collapsed one collapses
    splitter.Toggle();
    EXPECT_EQ(panel->height(), 5);
    // Toggling from the collapsed height restores 120, the height at Loaded, not the dragged 60.
    splitter.Toggle();
    EXPECT_EQ(panel->height(), 120);
}

TEST(Splitter, DoubleClickAndActionToggleAfterThePreviousHandler) {
    LeftSplitter s;
    QAction action("Paneli Gizle");
    action.setToolTip("Paneli gizle");
    action.setShortcut(QKeySequence("F9"));
    // Loaded runs again after SetAction, and the tooltip becomes the action's tooltip with its
    // shortcut in parentheses.
    s.splitter->SetAction(&action);
    s.splitter->Loaded();
    EXPECT_EQ(s.splitter->toolTip(), "Paneli gizle (F9)");
    std::vector<int> order;
    // The handler logs the panel width at the moment it is called.
    s.splitter->OnDblClick = [&](TObject*) { order.push_back(s.panel->width()); };
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 50), QPointF(3, 50), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.splitter, &dbl);
    EXPECT_EQ(order, std::vector<int>{200}); // ran before the collapse
    EXPECT_EQ(s.panel->width(), 1);
    // Triggering the action toggles again and restores the width of 200.
    action.trigger();
    EXPECT_EQ(s.panel->width(), 200);
}

TEST(Splitter, InALayoutTheNeighboursWidthIsFixed) {
    QWidget form;
    auto* layout = new QHBoxLayout(&form);
    auto* panel = new QWidget;
    panel->setFixedWidth(150);
    TQzSplitter* splitter = new TQzSplitter;
    splitter->SetAlign(TAlign::alLeft);
    layout->addWidget(panel);
    layout->addWidget(splitter);
    layout->addWidget(new QWidget, 1);
    form.resize(600, 200);
    form.show();
    ASSERT_TRUE(UiTest::WaitFor([&] { return splitter->Control() == panel; })); // loaded once shown
    // The fixed width of 150 becomes 1, and the splitter follows at the panel's right edge plus
    // the layout spacing.
    splitter->Toggle();
    EXPECT_EQ(panel->width(), 1);
    EXPECT_EQ(splitter->x(), panel->geometry().right() + 1 + layout->spacing());
    splitter->Toggle();
    EXPECT_EQ(panel->width(), 150);
}

TEST(Splitter, DraggingResizesTheNeighbourNoSmallerThanMinSize) {
    LeftSplitter s;
    s.splitter->MinSize = 20;
    UiTest::Press(s.splitter, QPoint(3, 50));
    // Dragging 40 pixels right widens the panel from 200 to 240; dragging 400 left would go below
    // zero, so MinSize holds it at 20.
    UiTest::Move(s.splitter, QPoint(3 + 40, 50), Qt::LeftButton);
    EXPECT_EQ(s.panel->width(), 240);
    UiTest::Move(s.splitter, QPoint(3 - 400, 50), Qt::LeftButton);
    EXPECT_EQ(s.panel->width(), 20);
    UiTest::Release(s.splitter, QPoint(0, 50));
}
