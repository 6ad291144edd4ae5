// A panel shown below a control in the UI shell's pop-up window and given back when the pop-up closes.
#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "ui/popup/k_panel_popup_form.h"
#include "ui/ui_services_registration.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// Shows a hidden panel through PanelPopupGoster and checks that it moves into a TK_PanelPopupFormF
// pop-up with the given title, placed where PanelPopupPosition puts it for the button, and that
// closing the pop-up returns it to its form, hidden.
TEST(PanelPopupGoster, PanelShowsBelowTheControlAndComesBack) {
    RegisterUiServices();
    TQzGenelCmp genel;
    QWidget form;
    form.resize(400, 300);
    auto* button = new QPushButton("Seç", &form);
    button->setGeometry(20, 20, 80, 24);
    auto* panel = new QWidget(&form);
    panel->resize(200, 90);
    panel->hide();
    form.show();

    genel.PanelPopupGoster(panel, button, "Seçenekler", true, false);
    // The panel's top-level window is the pop-up only if the panel was reparented into it.
    auto* popup = dynamic_cast<TK_PanelPopupFormF*>(panel->window());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(popup->QZFormHeader1->Title(), "Seçenekler");
    const QRect control(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected spot comes from the button's rectangle in screen coordinates and the primary
    // screen's work area.
    EXPECT_EQ(popup->pos(), TQzGenelCmp::PanelPopupPosition(control, popup->size(), work));

    popup->close();
    // Closing alone gives the panel back to its own form.
    EXPECT_EQ(panel->parentWidget(), &form);
    EXPECT_FALSE(panel->isVisible());

    // Without a title the header stays hidden; a second pop-up replaces the first.
    genel.PanelPopupGoster(panel, button, "", false, true);
    popup = dynamic_cast<TK_PanelPopupFormF*>(panel->window());
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->QZFormHeader1->isVisible());
    genel.PanelPopupGoster(panel, button, "İkinci", true, true);
    // The second call's title reaches the window now holding the panel.
    EXPECT_EQ(dynamic_cast<TK_PanelPopupFormF*>(panel->window())->QZFormHeader1->Title(), "İkinci");
    panel->window()->close();
    EXPECT_EQ(panel->parentWidget(), &form);
}

} // namespace
