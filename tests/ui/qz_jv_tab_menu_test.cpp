/*
 * Checks the tab bar that mirrors MDI forms carrying a form header. The fixture stacks the menu
 * above an MDI area and switches it on. Open registers each new form with MenuOlustur before
 * adding it as a shown sub-window. The tests cover when the bar shows, how titles are cut, how tab
 * actions reach their forms, and how tab icons follow the header's image index.
 */
#include "demo_window.h"
#include "foundation/widgets/qz_form_header.h"
#include "ui/tabs/qz_jv_tab_menu.h"
#include "ui_test_util.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace UiTest;

namespace {
struct JvTabMenu : ::testing::Test {
    QMainWindow window;
    TQzJvTabMenu* menu = nullptr;
    QMdiArea* mdi = nullptr;
    void SetUp() override {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        menu = new TQzJvTabMenu(central);
        mdi = new QMdiArea(central);
        layout->addWidget(menu);
        layout->addWidget(mdi);
        window.setCentralWidget(central);
        window.resize(800, 500);
        window.show();
        // Forms are only tracked while the menu is active. After SetActive(false), a newly opened
        // form gets no tab, as the first test shows.
        menu->SetActive(true);
    }
    TDemoForm* Open(const QString& title, bool header = true) {
        auto* form = new TDemoForm(title, header);
        menu->MenuOlustur(form);
        mdi->addSubWindow(form)->show();
        return form;
    }
};

} // namespace

TEST_F(JvTabMenu, ShownFromTheSecondFormWithAHeader) {
    EXPECT_FALSE(menu->isVisible());
    Open("A");
    EXPECT_FALSE(menu->isVisible());
    // A form with no header is skipped entirely, so after this call the bar still holds only tab
    // A.
    Open("Başlıksız", false); // no header: no tab
    EXPECT_EQ(menu->count(), 1);
    EXPECT_FALSE(menu->isVisible());
    Open("B");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->Formlar(), QStringList({"A", "B"}));
    // With two tabs and a minimum of three, the bar hides again even though both tabs remain.
    menu->SetMinVisibleTab(3);
    EXPECT_FALSE(menu->isVisible());
    menu->SetActive(false); // switching off empties the bar
    EXPECT_EQ(menu->count(), 0);
    Open("C");
    EXPECT_EQ(menu->count(), 0);
}

TEST_F(JvTabMenu, LongTitlesAreCut) {
    menu->SetMinVisibleTab(1);
    const QString forty = QString(40, QChar(u'x'));
    TDemoForm* form = Open(forty);
    // A 40-character title becomes 27 characters plus "...", 30 in all. A title of exactly 30
    // characters is shown whole and follows later header changes.
    EXPECT_EQ(menu->tabText(0), QString(27, QChar(u'x')) + "...");
    form->findChild<TQZFormHeader*>("QzFormHeader1")->SetTitle(QString(30, QChar(u'y')));
    EXPECT_EQ(menu->tabText(0), QString(30, QChar(u'y')));
}

TEST_F(JvTabMenu, SelectingAndClosingTabsActOnTheirForms) {
    TDemoForm* a = Open("A");
    TDemoForm* b = Open("B");
    TDemoForm* c = Open("C");
    mdi->setActiveSubWindow(Sub(a));
    EXPECT_EQ(menu->currentIndex(), 0);
    // Choosing a tab activates its form's sub-window.
    menu->setCurrentIndex(1);
    Pump();
    EXPECT_EQ(mdi->activeSubWindow(), Sub(b));

    // Closing tab 2 closes form C, not the selected form B.
    emit menu->tabCloseRequested(2);
    Pump();
    EXPECT_EQ(menu->Formlar(), QStringList({"A", "B"}));
    EXPECT_EQ(menu->count(), 2);
    // Hiding a form keeps its tab.
    Sub(a)->hide();
    Pump();
    EXPECT_EQ(menu->count(), 2);
    (void)c;
}

TEST_F(JvTabMenu, TabIconsFollowTheHeadersImage) {
    QList<QPixmap> icons;
    for (QColor c : {QColor(Qt::red), QColor(Qt::blue)}) {
        QPixmap p(16, 16);
        p.fill(c);
        icons << p;
    }
    // ImagesSource is replaced while the menu is switched off and then switched back on.
    menu->SetActive(false);
    menu->ImagesSource = &icons;
    menu->SetActive(true);
    TDemoForm* form = Open("A");
    EXPECT_TRUE(menu->tabIcon(0).isNull());
    form->findChild<TQZFormHeader*>("QzFormHeader1")->SetImageIndex(1);
    // The icon is the ImagesSource entry at the header's image index. Index 1 is the blue pixmap,
    // and with no index set the icon is null.
    EXPECT_EQ(menu->tabIcon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
}
