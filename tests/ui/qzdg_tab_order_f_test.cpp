/*
 * Tests the grid's tab-order dialog by driving its widgets from the presenter's OnShow callback in
 * place of a user. The fixture builds a visible grid over a one-row table of four fields and hides
 * ID. ExecuteTabOrderDialog shows the dialog through that presenter, and the tests then read back
 * the stored file and the grid's custom-order state. The file is expected to hold a UTF-8 byte
 * order mark, then "1" or "0" for whether the custom order is on, then one field name per line,
 * each ending in CRLF.
 */
#include "grid_test_support.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/qzdg_tab_order_f.h"
#include "ui_test_util.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

struct TabOrderGrid : GridOnTable {
    TAnswerPresenter Presenter;
    TabOrderGrid() {
        // The presenter is installed before Show so that every dialog the grid opens reaches
        // OnShow; the destructor clears it again so no later test reaches a destroyed presenter.
        SetMessagePresenter(&Presenter);
        RegisterGridDialogs();
        DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}});
        Table.AppendRecord({1, QStringLiteral("K1"), QStringLiteral("Elma"), 2.5});
        Grid->Qz_CustomTabOrder = true;
        Grid->SetQzGenel1(Genel.get());
        Show();
        // ID is hidden after Show, so the dialog offers only KOD, AD and TUTAR.
        Grid->GridColumns().FindField(QStringLiteral("ID"))->SetVisible(false);
    }
    ~TabOrderGrid() { SetMessagePresenter(nullptr); }
    // Each item's selection is set from whether its caption is in Texts, so a call replaces any
    // earlier selection rather than adding to it.
    static void Select(QListWidget* List, const QStringList& Texts) {
        List->clearSelection();
        for (int i = 0; i < List->count(); ++i)
            List->item(i)->setSelected(Texts.contains(List->item(i)->text()));
    }
    static QStringList Texts(const QListWidget* List) {
        QStringList texts;
        for (int i = 0; i < List->count(); ++i)
            texts << List->item(i)->text();
        return texts;
    }
};

} // namespace

TEST(TabOrderDialog, ChoosesTheOrderAndStoresIt) {
    TabOrderGrid t;
    // The stored order already holds AD while the switch is off, so AD starts in the target list
    // and only KOD and TUTAR stay in the source.
    t.Grid->SetCustomTabOrder(false, {"AD"});
    t.Presenter.OnShow = [&](QDialog& Dialog) {
        auto& w = static_cast<TQZDG_TabOrderF&>(Dialog);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tab Sıralaması"));
        // Visible columns not yet in the order are offered; the switch is off and so are the lists.
        EXPECT_EQ(t.Texts(w.ListKaynak), QStringList({"KOD", "TUTAR"}));
        EXPECT_EQ(t.Texts(w.ListHedef), QStringList({"AD"}));
        EXPECT_FALSE(w.CheckCUST->isChecked());
        EXPECT_FALSE(w.ListKaynak->isEnabled());
        EXPECT_FALSE(w.IncAllBtn->isEnabled());
        w.CheckCUST->click();
        EXPECT_TRUE(w.ListKaynak->isEnabled());
        EXPECT_TRUE(w.IncAllBtn->isEnabled());
        EXPECT_FALSE(w.IncBtn->isEnabled()); // nothing selected
        t.Select(w.ListKaynak, {"TUTAR"});
        w.IncBtn->click();
        EXPECT_EQ(t.Texts(w.ListHedef), QStringList({"AD", "TUTAR"}));
        // Moving TUTAR out of row 1 leaves KOD alone in the source, so the current row falls back
        // to 0.
        EXPECT_EQ(w.ListKaynak->currentRow(), 0); // the item at the moved one's place, clamped
        w.IncAllBtn->click();
        EXPECT_EQ(t.Texts(w.ListHedef), QStringList({"AD", "TUTAR", "KOD"}));
        EXPECT_FALSE(w.IncAllBtn->isEnabled());
        w.ListHedef->setCurrentRow(2);
        EXPECT_FALSE(w.BtnMoveDown->isEnabled());
        // Two moves up take KOD from row 2 to row 0: AD,TUTAR,KOD becomes AD,KOD,TUTAR and then
        // KOD,AD,TUTAR.
        w.BtnMoveUp->click();
        w.BtnMoveUp->click();
        EXPECT_EQ(t.Texts(w.ListHedef), QStringList({"KOD", "AD", "TUTAR"}));
        EXPECT_FALSE(w.BtnMoveUp->isEnabled());
        w.OkBtn->click();
        return;
    };
    t.Grid->ExecuteTabOrderDialog();
    // A count of 1 shows the dialog was shown exactly once, and the OK click means the order is
    // written and applied.
    EXPECT_EQ(t.Presenter.Count, 1);
    EXPECT_EQ(ReadFile(t.Grid->GetTabOrderFileName()), QByteArray("\xEF\xBB\xBF"
                                                                  "1\r\nKOD\r\nAD\r\nTUTAR\r\n"));
    EXPECT_TRUE(t.Grid->GetIsCustomTabOrder());
    EXPECT_EQ(t.Grid->CustomTabOrderList().ToStringList(), QStringList({"KOD", "AD", "TUTAR"}));
}

// Switched off, the order is kept with "0" and Enter moves as usual; "İptal" writes nothing; a
// read-only grid has no tab-order window.
TEST(TabOrderDialog, OffCancelAndReadOnly) {
    TabOrderGrid t;
    t.Grid->SetCustomTabOrder(true, {"TUTAR", "KOD"});
    t.Presenter.OnShow = [&](QDialog& Dialog) {
        auto& w = static_cast<TQZDG_TabOrderF&>(Dialog);
        EXPECT_TRUE(w.CheckCUST->isChecked());
        // Switching off and confirming keeps the list but stores "0", as the file check below
        // shows.
        w.CheckCUST->click();
        w.OkBtn->click();
    };
    t.Grid->ExecuteTabOrderDialog();
    EXPECT_EQ(ReadFile(t.Grid->GetTabOrderFileName()), QByteArray("\xEF\xBB\xBF"
                                                                  "0\r\nTUTAR\r\nKOD\r\n"));
    EXPECT_FALSE(t.Grid->GetIsCustomTabOrder());
    // With the custom order off, Return from TUTAR must not jump to KOD, the field that follows it
    // in the stored order.
    t.Grid->setCurrentIndex(t.Grid->model()->index(0, t.Grid->GridColumns().FindField("TUTAR")->Logical()));
    Key(t.Grid, Qt::Key_Return);
    EXPECT_NE(t.Grid->SelectedField()->FieldName(), QStringLiteral("KOD"));

    // This presenter answers Rejected, so the changes made in OnShow below must not reach the
    // file.
    TAnswerPresenter cancel(QDialog::Rejected);
    SetMessagePresenter(&cancel);
    cancel.OnShow = [](QDialog& Dialog) {
        auto& w = static_cast<TQZDG_TabOrderF&>(Dialog);
        w.CheckCUST->click();
        w.IncAllBtn->click();
    };
    t.Grid->ExecuteTabOrderDialog();
    EXPECT_EQ(cancel.Count, 1);
    EXPECT_EQ(ReadFile(t.Grid->GetTabOrderFileName()), QByteArray("\xEF\xBB\xBF"
                                                                  "0\r\nTUTAR\r\nKOD\r\n"));
    t.Grid->SetReadOnly(true);
    // A read-only grid shows no dialog, so the count stays at 1.
    t.Grid->ExecuteTabOrderDialog();
    EXPECT_EQ(cancel.Count, 1);
    // `cancel` is destroyed before `t`, so the global presenter is pointed back at the fixture's
    // one.
    SetMessagePresenter(&t.Presenter);
}
