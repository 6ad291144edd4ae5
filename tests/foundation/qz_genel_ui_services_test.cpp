#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/ui_services.h"

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Runs no event loop: each Execute hands the dialog to the test's Answer, and Answer's return
// value is taken as the dialog's result.
struct TScriptedPresenter : IMessagePresenter {
    std::function<int(QDialog&)> Answer;
    int Execute(QDialog& Dialog) override { return Answer(Dialog); }
};

struct UiServices : ::testing::Test {
    TScriptedPresenter presenter;
    void SetUp() override { SetMessagePresenter(&presenter); }
    // Unregistered after each test so that nothing run later reaches this fixture's presenter once
    // it has been destroyed.
    void TearDown() override { SetMessagePresenter(nullptr); }
};
} // namespace

TEST_F(UiServices, StandInsDoNothingUntilSomethingIsRegistered) {
    EXPECT_EQ(TUiServices::SkinManager(), nullptr);
    EXPECT_FALSE(TUiServices::FormLayouts().DesignerActive());
    QWidget form;
    EXPECT_NO_THROW(TUiServices::SmartTabs().AddForm(&form));
    EXPECT_EQ(TUiServices::NewGridFullScreen(), nullptr);
    EXPECT_EQ(TUiServices::NewQzPopup(), nullptr);

    struct TTabs : IFormTabs {
        std::vector<QWidget*> Forms;
        void AddForm(QWidget* Form) override { Forms.push_back(Form); }
    } tabs;
    TUiServices::SetChromeTabs(&tabs);
    TUiServices::ChromeTabs().AddForm(&form);
    // The menu call must not reach the registered host, because the check below expects exactly
    // one form.
    TUiServices::TabMenu().AddForm(&form);
    TUiServices::SetChromeTabs(nullptr);
    EXPECT_EQ(tabs.Forms, std::vector<QWidget*>{&form});
}

TEST_F(UiServices, DualListCopiesTheListsBackOnlyOnOk) {
    auto dialog = TUiServices::NewDualListDialog();
    EXPECT_EQ(dialog->Label1Caption, "Tamam");
    EXPECT_EQ(dialog->Label2Caption, "Iptal");
    dialog->List1 = {"Kod", "Ad", "Tutar"};
    dialog->List2 = {"Tarih"};

    // Move "Ad" to the chosen side and press OK.
    presenter.Answer = [](QDialog& d) {
        auto* left = d.findChild<QListWidget*>("List1");
        // Row 1 is "Ad". Clicking ">" moves the selected row to the second list, where it lands
        // after "Tarih".
        left->item(1)->setSelected(true);
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == ">")
                b->click();
        d.accept();
        return d.result();
    };
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->List1, QStringList({"Kod", "Tutar"}));
    EXPECT_EQ(dialog->List2, QStringList({"Tarih", "Ad"}));

    presenter.Answer = [](QDialog& d) {
        d.findChild<QListWidget*>("List1")->clear();
        // Rejected after the first list is cleared, so the lists kept from the accepted run must
        // come back unchanged.
        d.reject();
        return d.result();
    };
    EXPECT_FALSE(dialog->Execute());
    EXPECT_EQ(dialog->List1, QStringList({"Kod", "Tutar"}));
}

TEST(PanelPopup, GivesThePanelBackWhenItCloses) {
    QWidget owner;
    auto* panel = new QWidget(&owner);
    auto popup = TUiServices::NewPanelPopupForm();
    popup->ExTsPanel = panel;
    popup->Popup(QPoint(10, 10));
    // The popup moves the panel into its own window and remembers the former parent. Closing that
    // window hands the panel back to that parent, hidden.
    EXPECT_EQ(panel->window(), popup->Window());
    EXPECT_EQ(popup->ExTsPanelOldParent, &owner);
    popup->Window()->close();
    EXPECT_EQ(panel->parentWidget(), &owner);
    EXPECT_TRUE(panel->isHidden());
}
