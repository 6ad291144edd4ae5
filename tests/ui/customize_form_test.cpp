/*
 * Tests the grid's customize dialog through a scripted presenter. Each test sets Presenter.Answer,
 * which receives each dialog the code presents, works its controls and returns the dialog's
 * result. The test then checks the grid, the OnCustomize count and the saved layout file. The
 * CustomizeGrid fixture builds a four-column table with one record, attaches Genel, counts
 * OnCustomize calls and shows the grid. Lines reads the dialog's check-list texts, and Order reads
 * the grid's columns by field name.
 */
#include "dialog_test_support.h"
#include "grid_test_support.h"
#include "ui/grid/dialogs/customize_form.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/qz_column_check_list.h"
#include "ui_test_util.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

struct CustomizeGrid : GridOnTable {
    TScriptedPresenter Presenter;
    int Customized = 0;
    CustomizeGrid() {
        RegisterGridDialogs();
        DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}});
        // The display label differs from the field name, so that the dialog's lines show both, as
        // in "Adı-AD".
        Table.FieldByName("AD")->SetDisplayLabel(QStringLiteral("Adı"));
        Table.AppendRecord({1, QStringLiteral("K1"), QStringLiteral("Elma"), 2.5});
        Grid->SetQzGenel1(Genel.get());
        // The counter tells the tests whether a customization was applied: it is 1 after a
        // confirmed dialog and 0 after a refused one.
        Grid->OnCustomize = [this](TObject*) { ++Customized; };
        Show();
    }
    QStringList Lines(const TCustomizeForm& Form) {
        QStringList lines;
        for (int i = 0; i < Form.CheckListBox1->count(); ++i)
            lines << Form.CheckListBox1->item(i)->text();
        return lines;
    }
    QStringList Order() {
        QStringList names;
        for (int i = 0; i < Grid->GridColumns().Count(); ++i)
            names << Grid->GridColumns().Items(i)->FieldName();
        return names;
    }
};

} // namespace

TEST(CustomizeForm, ReordersHidesAndSavesTheLayout) {
    CustomizeGrid t;
    // A current cell in column AD makes the dialog open on AD's line, row 2.
    t.Grid->setCurrentIndex(t.Grid->model()->index(0, t.Grid->GridColumns().FindField("AD")->Logical()));
    t.Presenter.Answer = [&](QDialog& Dialog) {
        auto& w = dynamic_cast<TCustomizeForm&>(Dialog);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tablo Özelleştirme"));
        EXPECT_EQ(t.Lines(w), QStringList({"ID-ID", "KOD-KOD", "Adı-AD", "TUTAR-TUTAR"}));
        EXPECT_EQ(w.CheckListBox1->currentRow(), 2); // the grid's selected column
        EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("4"));
        EXPECT_EQ(w.RxCalcEdit1->value(), 0);
        EXPECT_EQ(w.CalcEditSYukseklik->value(), t.Grid->DefaultRowHeight());
        // After moving the current line up, the selection follows it to row 1.
        w.BitBtn3->click(); // up: AD before KOD
        EXPECT_EQ(w.FieldNameList(), QStringList({"ID", "AD", "KOD", "TUTAR"}));
        EXPECT_EQ(w.CheckListBox1->currentRow(), 1);
        w.CheckListBox1->setCurrentRow(0);
        w.BitBtn3->click(); // the first line does not move up
        w.CheckListBox1->setCurrentRow(3);
        w.BitBtn4->click(); // nor the last down
        EXPECT_EQ(w.FieldNameList(), QStringList({"ID", "AD", "KOD", "TUTAR"}));
        w.CheckListBox1->OnMove(3, 0); // a line dropped on another
        EXPECT_EQ(w.FieldNameList(), QStringList({"TUTAR", "ID", "AD", "KOD"}));
        // After the move, row 1 is ID, so ID is the column that ends up hidden.
        w.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
        // This value becomes the grid's FixedCols, and CalcEditSYukseklik's value becomes
        // DefaultRowHeight.
        w.RxCalcEdit1->setValue(1);
        w.CalcEditSYukseklik->setValue(31);
        w.BitBtn1->click();
        return w.result();
    };
    t.Grid->Customize();
    EXPECT_EQ(t.Presenter.Count, 1);
    // The grid takes the order that was set in the dialog.
    EXPECT_EQ(t.Order(), QStringList({"TUTAR", "ID", "AD", "KOD"}));
    EXPECT_FALSE(t.Grid->GridColumns().FindField("ID")->Visible());
    EXPECT_EQ(t.Grid->FixedCols(), 1);
    EXPECT_EQ(t.Grid->DefaultRowHeight(), 31);
    EXPECT_EQ(t.Customized, 1);
    const QString file = t.GridFolder() + QStringLiteral("TF_StokListeF_QZRXDBGrid1.agr");
    ASSERT_TRUE(QFileInfo::exists(file));
    // ID's INDEX=1 is its place in the new order, right after TUTAR. The layout file uses CRLF
    // line ends.
    EXPECT_TRUE(ReadFile(file).contains("[ID]\r\nINDEX=1\r\nCOLOR=clWindow\r\nVISIBLE=0"));
    EXPECT_TRUE(ReadFile(file).contains("FIXEDCOLS=1\r\nROWSHEIGHT=31"));
}

// With no line checked "Tamam" says so and the dialog stays; the grid is not touched.
TEST(CustomizeForm, AtLeastOneColumnStays) {
    CustomizeGrid t;
    QString message;
    t.Presenter.Answer = [&](QDialog& Dialog) {
        // The warning box is presented while the form is still open, so Presenter.Count reaches 2.
        if (auto* box = dynamic_cast<QMessageBox*>(&Dialog)) {
            message = box->text();
            return int(QMessageBox::Ok);
        }
        auto& w = dynamic_cast<TCustomizeForm&>(Dialog);
        EXPECT_EQ(w.CheckListBox1->currentRow(), 0); // no selected column: the first line
        EXPECT_EQ(w.CheckBox1->text(), QStringLiteral("Hepsini Kaldır"));
        // Clicking the box unchecks every line and switches its caption to the opposite action.
        w.CheckBox1->click();
        EXPECT_EQ(w.CheckBox1->text(), QStringLiteral("Hepsini İşaretle"));
        // Two fixed columns are set so that the refused dialog can be seen not to apply them:
        // FixedCols stays 0.
        w.RxCalcEdit1->setValue(2);
        w.BitBtn1->click();
        EXPECT_EQ(message, QStringLiteral("En az bir tane alan seçmelisiniz"));
        EXPECT_TRUE(w.result() != QDialog::Accepted);
        return w.result();
    };
    // With no current index, the dialog opens on row 0.
    t.Grid->setCurrentIndex(QModelIndex());
    t.Grid->Customize();
    EXPECT_EQ(t.Presenter.Count, 2);
    EXPECT_EQ(t.Grid->FixedCols(), 0);
    EXPECT_EQ(t.Customized, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(t.Grid->GridColumns().Items(i)->Visible());
    // A closed dataset has nothing to customize.
    t.Table.Close();
    t.Grid->Customize();
    EXPECT_EQ(t.Presenter.Count, 2);
}

// Font and colour go to the selected column only, and only when their dialogs are confirmed.
TEST(CustomizeForm, FontAndColourOfAColumn) {
    CustomizeGrid t;
    QFont chosen(QStringLiteral("DejaVu Serif"), 14);
    int colours = 0;
    t.Presenter.Answer = [&](QDialog& Dialog) {
        // Every font dialog is accepted with a 14-point font.
        if (auto* font = dynamic_cast<QFontDialog*>(&Dialog)) {
            font->setCurrentFont(chosen);
            return int(QDialog::Accepted);
        }
        if (auto* colour = dynamic_cast<QColorDialog*>(&Dialog)) {
            colour->setCurrentColor(QColor(0, 0, 255));
            // The first colour dialog is cancelled and the second one is accepted.
            return int(++colours == 1 ? QDialog::Rejected : QDialog::Accepted);
        }
        auto& w = dynamic_cast<TCustomizeForm&>(Dialog);
        // Row 1 is KOD, which gets the font (BitBtn5) and the cancelled colour (BitBtn6), so it
        // keeps clWindow. Row 2, AD, then gets blue.
        w.CheckListBox1->setCurrentRow(1);
        w.BitBtn5->click();
        w.BitBtn6->click(); // cancelled
        w.CheckListBox1->setCurrentRow(2);
        w.BitBtn6->click();
        w.BitBtn1->click();
        return w.result();
    };
    t.Grid->Customize();
    const TQzColumns& columns = t.Grid->GridColumns();
    EXPECT_EQ(columns.FindField("KOD")->Look.Font.pointSize(), 14);
    EXPECT_EQ(columns.FindField("KOD")->Look.Color, clWindow);
    EXPECT_NE(columns.FindField("AD")->Look.Font.pointSize(), 14);
    EXPECT_EQ(columns.FindField("AD")->Look.Color, TColor(0xFF0000)); // blue: red is the low byte
}
