/*
 * Tests the designer's component palette, which keeps template widgets in a hidden depot panel and
 * gives each one a button. One button group holds the buttons and the arrow button, which means
 * select mode, so clicking a template button chooses its template and any way back to select mode
 * clears it.
 */
#include "ui/designer/dsn_panel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
struct Palette : ::testing::Test {
    QWidget window;
    // Parented to the window, so the palette is freed with the fixture.
    TDsnPanel* palette = new TDsnPanel(&window);
    void SetUp() override {
        window.resize(600, 400);
        palette->setGeometry(0, 0, 200, 150);
    }
};
} // namespace

TEST_F(Palette, BuildingMovesTemplatesIntoTheDepotAndAddsButtons) {
    auto* label = new QLabel("Metin", &window);
    TDsnButton* first = palette->AddTemplate(label);
    QWidget* depot = window.findChild<QWidget*>("DsnDpstPanel");
    ASSERT_NE(depot, nullptr);
    // The depot lies outside the window at (-100, -100), which keeps its templates out of sight.
    EXPECT_EQ(depot->geometry(), QRect(-100, -100, 50, 50));
    EXPECT_EQ(label->objectName(), "Dpst_QLabel");
    EXPECT_EQ(label->parentWidget(), depot);
    EXPECT_EQ(label->geometry(), QRect(0, 0, 50, 50));
    ASSERT_NE(palette->ArrowButton(), nullptr);
    EXPECT_EQ(palette->ArrowButton()->objectName(), "ArrowButton1");
    EXPECT_EQ(palette->ArrowButton()->geometry(), QRect(8, 8, 90, 50));
    EXPECT_EQ(first->objectName(), "DsnButton1");
    EXPECT_EQ(first->GeneName, "Dpst_QLabel");
    EXPECT_EQ(first->text(), "LABEL");
    // The buttons are 90 by 50, laid from (8, 8) with the arrow button first: in the 200-wide
    // palette the next one would end at 278, so the second template wraps to y = 58.
    EXPECT_EQ(first->geometry(), QRect(98, 8, 90, 50)); // two buttons fit in a row

    TDsnButton* second = palette->AddTemplate(new QLabel("Başka", &window));
    EXPECT_EQ(second->objectName(), "DsnButton2");
    // "Dpst_QLabel" is already taken, so an X is appended.
    EXPECT_EQ(second->GeneName, "Dpst_QLabelX"); // the name was taken
    EXPECT_EQ(second->geometry(), QRect(8, 58, 90, 50));
    TDsnButton* edit = palette->AddTemplate(new QLineEdit(&window));
    EXPECT_EQ(edit->text(), "LINEEDIT");
    EXPECT_EQ(palette->DsnButtons().size(), 3);
}

TEST_F(Palette, ButtonsChooseTheTemplateWhileDesigning) {
    auto* label = new QLabel(&window);
    TDsnButton* button = palette->AddTemplate(label);
    // GeneName "Yok" names no depot widget, so this button has no template.
    auto* orphan = new TDsnButton(palette);
    orphan->GeneName = "Yok";
    palette->SetDesigning(false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(palette->ArrowButton()->isEnabled());

    palette->SetDesigning(true);
    EXPECT_TRUE(palette->ArrowButton()->isChecked());
    EXPECT_EQ(button->DpstControl(), label);
    EXPECT_EQ(orphan->DpstControl(), nullptr);
    button->click();
    EXPECT_EQ(palette->GetTemplate(), label);
    EXPECT_FALSE(palette->ArrowButton()->isChecked()); // one button of the group is down
    palette->EndCreating();
    EXPECT_TRUE(palette->ArrowButton()->isChecked());
    EXPECT_EQ(palette->GetTemplate(), nullptr);

    // A button without a template puts the palette back into select mode.
    button->click();
    // Clicked right after another template was chosen, it still returns to select mode.
    orphan->click();
    EXPECT_TRUE(palette->ArrowButton()->isChecked());
    EXPECT_EQ(palette->GetTemplate(), nullptr);

    button->click();
    // Handing the arrow button to SetTemplate counts as select mode, so the template is cleared.
    palette->SetTemplate(palette->ArrowButton());
    EXPECT_EQ(palette->GetTemplate(), nullptr);
}
