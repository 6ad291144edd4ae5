/*
 * Tests the two-list chooser dialog without a modal loop. A scripted presenter stands in for the
 * message presenter and hands the built form to the test's Answer lambda, and the lambda's return
 * value becomes the dialog's result. The fixture fills the title, captions and both lists. The
 * tests work the buttons, the selection and the Space key inside the lambda, then check that OK
 * copies the lists back and cancel leaves them as they were. A last test checks what the
 * registered UI services create.
 */
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_form_header.h"
#include "ui/dialogs/qz_dual_list_box.h"
#include "ui/dialogs/qz_dual_list_dialog.h"
#include "ui/ui_services_registration.h"
#include "ui_test_util.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Answers the modal window at once with what the test does to it.
struct TScriptedPresenter : IMessagePresenter {
    std::function<int(TQzDualListBoxF&)> Answer;
    // Relies on every dialog executed through this presenter being a TQzDualListBoxF, which holds
    // while these tests install it.
    int Execute(QDialog& Dialog) override { return Answer(static_cast<TQzDualListBoxF&>(Dialog)); }
};

struct DualList : ::testing::Test {
    TScriptedPresenter presenter;
    TQzDualListDialog dialog;
    void SetUp() override {
        SetMessagePresenter(&presenter);
        dialog.Title = "Alanlar";
        dialog.Label1Caption = "Kullanılabilir";
        dialog.Label2Caption = "Seçilen";
        dialog.Caption_BtnOK = "Tamam";
        dialog.Caption_BtnCnc = "İptal";
        dialog.List1 = {"tutar", "Ad", "Kod", "il"};
        dialog.List2 = {"Tarih"};
    }
    // Uninstalls the scripted presenter so nothing keeps pointing at this fixture member after the
    // test.
    void TearDown() override { SetMessagePresenter(nullptr); }
    // Selects exactly the items whose text is listed, clearing any earlier selection first.
    static void Select(QListWidget* list, const QStringList& texts) {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (texts.contains(list->item(i)->text()))
                list->item(i)->setSelected(true);
    }
};
} // namespace

TEST_F(DualList, MovesKeepTheListsSortedAndOkCopiesThemBack) {
    presenter.Answer = [&](TQzDualListBoxF& w) {
        EXPECT_EQ(w.QZFormHeader1->Title(), "Alanlar");
        EXPECT_EQ(w.Label1->text(), "Kullanılabilir");
        // Items are shown sorted regardless of case, so tutar, Ad, Kod, il appear as Ad, il, Kod,
        // tutar.
        EXPECT_EQ(w.ListBox1->Texts(), QStringList({"Ad", "il", "Kod", "tutar"}));
        EXPECT_FALSE(w.IncBtn->isEnabled()); // nothing chosen yet
        EXPECT_TRUE(w.IncAllBtn->isEnabled());
        Select(w.ListBox1, {"Kod", "tutar"});
        EXPECT_TRUE(w.IncBtn->isEnabled());
        w.IncBtn->click();
        EXPECT_EQ(w.ListBox2->Texts(), QStringList({"Kod", "Tarih", "tutar"}));
        EXPECT_EQ(w.ListBox1->Texts(), QStringList({"Ad", "il"}));
        // The item at the first moved one's place (clamped to the end) is selected.
        EXPECT_EQ(w.ListBox1->selectedItems().size(), 1);
        // Kod sat at row 2 of four; after two moves only two rows remain, so the selection is
        // clamped to the last one, row 1.
        EXPECT_EQ(w.ListBox1->currentRow(), 1);
        w.OkBtn->click();
        return w.result();
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.List1, QStringList({"Ad", "il"}));
    EXPECT_EQ(dialog.List2, QStringList({"Kod", "Tarih", "tutar"}));
}

TEST_F(DualList, MoveAllEmptiesTheSourceAndDisablesItsButtons) {
    presenter.Answer = [&](TQzDualListBoxF& w) {
        w.IncAllBtn->click();
        EXPECT_EQ(w.ListBox1->count(), 0);
        // The four moved items join Tarih, making five.
        EXPECT_EQ(w.ListBox2->count(), 5);
        EXPECT_FALSE(w.IncBtn->isEnabled());
        EXPECT_FALSE(w.IncAllBtn->isEnabled());
        // Moving the last item of a list leaves nothing selected there.
        Select(w.ListBox2, {"Tarih"});
        w.ExclBtn->click();
        Select(w.ListBox1, {"Tarih"});
        w.IncBtn->click();
        // Tarih was moved back as the only item and then moved again, so the first list is empty,
        // nothing is selected and its move button is disabled.
        EXPECT_TRUE(w.ListBox1->selectedItems().isEmpty());
        EXPECT_FALSE(w.IncBtn->isEnabled());
        // Space in a list moves its selection to the other side.
        Select(w.ListBox2, {"Ad"});
        UiTest::Key(w.ListBox2, Qt::Key_Space, Qt::NoModifier, " ");
        EXPECT_EQ(w.ListBox1->Texts(), QStringList({"Ad"}));
        w.reject();
        return w.result();
    };
    // Cancel makes Execute return false and leaves List1 in its original, unsorted order.
    EXPECT_FALSE(dialog.Execute());
    // Cancelled: the lists stay as they were.
    EXPECT_EQ(dialog.List1, QStringList({"tutar", "Ad", "Kod", "il"}));
    EXPECT_EQ(dialog.List2, QStringList({"Tarih"}));
}

TEST(DualListRegistration, TheFoundationGetsTheRealDialog) {
    RegisterUiServices();
    auto dialog = TUiServices::NewDualListDialog();
    ASSERT_NE(dynamic_cast<TQzDualListDialog*>(dialog.get()), nullptr);
    // The dialog from the registered factory carries these caption texts, not the ones a fixture
    // would set.
    EXPECT_EQ(dialog->Label1Caption, "Tamam");
    EXPECT_EQ(dialog->Label2Caption, "Iptal");
    EXPECT_NE(TUiServices::NewQzPopup(), nullptr);
    EXPECT_NE(dynamic_cast<QWidget*>(TUiServices::NewPanelPopupForm().get()), nullptr);
}
