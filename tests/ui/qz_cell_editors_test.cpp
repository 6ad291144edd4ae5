#include "grid_test_support.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_date_time_panel.h"
#include "ui/grid/editors/qz_dg_check_box.h"
#include "ui/grid/editors/qz_dg_combo_box.h"
#include "ui/grid/editors/qz_dg_date_edit.h"
#include "ui/grid/editors/qz_dg_time_edit.h"
#include "ui/grid/qz_db_memo.h"
#include "ui_test_util.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <gtest/gtest.h>
#include <tuple>

using namespace UiTest;
using enum TFieldType;

namespace {

// An order list with one column of every kind an in-cell editor serves.
struct OrderGrid : GridOnTable {
    TAnswerPresenter Presenter;
    OrderGrid() {
        SetMessagePresenter(&Presenter);
        DefineTable(Table, {{"KOD", ftString},
                            {"TARIH", ftDate},
                            {"ZAMAN", ftDateTime},
                            {"SAAT", ftTime},
                            {"AKTIF", ftInteger},
                            {"ONAY", ftBoolean},
                            {"DURUM", ftString},
                            {"TUTAR", ftFloat},
                            {"DAMGA", ftTimeStamp}});
        const QDateTime noon(QDate(2024, 3, 5), QTime(12, 30));
        Table.AppendRecord({QStringLiteral("A1"), QDate(2024, 3, 5), noon, QTime(8, 15), 0, false,
                            QStringLiteral("Açık"), 12.5, noon});
        Table.AppendRecord({QStringLiteral("A2"), QDate(2024, 4, 1), noon, QTime(9, 0), 1, true,
                            QStringLiteral("X"), 3.0, noon});
        Table.First();
        Grid->BoolControlsList.Add(QStringLiteral("AKTIF"));
        Grid->BoolControlsList.Add(QStringLiteral("ONAY"));
        Grid->Qz_ComboList.Add(QStringLiteral("DURUM=Açık|A|Kapalı|K"));
        Grid->SetQzGenel1(Genel.get());
        Show(900, 300);
    }
    ~OrderGrid() { SetMessagePresenter(nullptr); }
    TQzCellEditors& Editors() { return Grid->CellEditors(); }
    TQzColumn& Column(const QString& Field) { return *Grid->GridColumns().FindField(Field); }
    void GoTo(int Row, const QString& Field) {
        Grid->setCurrentIndex(Grid->model()->index(Row, Column(Field).Logical()));
        Pump();
    }
    TField* F(const QString& Name) { return Table.FieldByName(Name); }
    QLineEdit* TextEditor() {
        return Grid->viewport()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    }
    TQzCellEditorKind Kind(const QString& Field) { return TQzCellEditors::Choose(*Grid, Column(Field)); }
};

} // namespace

TEST(CellEditors, ChoiceRules) {
    OrderGrid t;
    using enum TQzCellEditorKind;
    EXPECT_EQ(t.Kind("TARIH"), Date);
    EXPECT_EQ(t.Kind("ZAMAN"), Date);
    EXPECT_EQ(t.Kind("SAAT"), Time);
    EXPECT_EQ(t.Kind("AKTIF"), Check);
    EXPECT_EQ(t.Kind("DURUM"), Combo);
    EXPECT_EQ(t.Kind("KOD"), None);
    EXPECT_EQ(t.Kind("TUTAR"), None);
    // DropDownRows 99 makes a date-time or time-stamp column a time column.
    t.Column("ZAMAN").Look.DropDownRows = 99;
    t.Column("DAMGA").Look.DropDownRows = 99;
    EXPECT_EQ(t.Kind("ZAMAN"), Time);
    EXPECT_EQ(t.Kind("DAMGA"), Time);
    // A field listed for the date-and-time panel gets no date edit.
    t.Grid->TStampControlsList.Add(QStringLiteral("DAMGA"));
    t.Column("DAMGA").Look.DropDownRows = 7;
    EXPECT_EQ(t.Kind("DAMGA"), None);
    // Read-only columns keep the check box and lose the date edit; a field in both lists is a check box.
    t.Column("TARIH").Look.ReadOnly = true;
    t.Column("AKTIF").Look.ReadOnly = true;
    EXPECT_EQ(t.Kind("TARIH"), None);
    EXPECT_EQ(t.Kind("AKTIF"), Check);
    t.Grid->Qz_ComboList.Add(QStringLiteral("AKTIF=Evet|1|Hayır|0"));
    EXPECT_EQ(t.Kind("AKTIF"), Check);
    // A grid that does not edit has no editors at all.
    t.Grid->SetOptions(t.Grid->Options() & ~TDBGridOptions(dgEditing));
    EXPECT_EQ(t.Kind("AKTIF"), None);
}

TEST(CellEditors, NoEditorOnAReadOnlyGrid) {
    OrderGrid t;
    t.Grid->SetReadOnly(true);
    for (const char* field : {"TARIH", "SAAT", "AKTIF", "DURUM", "TUTAR"}) {
        t.GoTo(0, field);
        Key(t.Grid, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        Key(t.Grid, Qt::Key_F2);
        Pump();
        for (QWidget* editor :
             std::initializer_list<QWidget*>{t.Editors().FDGDateEdit, t.Editors().FDGTimeEdit,
                                             t.Editors().FDGCheckBox, t.Editors().FDGComboBox})
            EXPECT_FALSE(editor->isVisible()) << field << " " << editor->objectName().toStdString();
        EXPECT_EQ(t.TextEditor(), nullptr) << field;
    }
    EXPECT_EQ(t.Table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.F("AKTIF")->AsInteger(), 0);
}

// The current cell gets its editor laid over it; the drop-down rows switch date and time edits.
TEST(CellEditors, EditorsLieOverTheCurrentCell) {
    OrderGrid t;
    t.GoTo(0, "ZAMAN");
    TQzDGDateEdit* date = t.Editors().FDGDateEdit;
    ASSERT_TRUE(date->isVisible());
    EXPECT_EQ(date->DataField(), QStringLiteral("ZAMAN"));
    EXPECT_EQ(date->date(), QDate(2024, 3, 5));
    const QRect cell = t.Grid->visualRect(t.Grid->currentIndex());
    EXPECT_EQ(date->geometry().topLeft(), t.Grid->viewport()->geometry().topLeft() + cell.topLeft());
    EXPECT_EQ(date->width(), cell.width());
    // The next record: the same editor follows with that record's value.
    t.GoTo(1, "TARIH");
    EXPECT_EQ(date->DataField(), QStringLiteral("TARIH"));
    EXPECT_EQ(date->date(), QDate(2024, 4, 1));
    // Leaving for a column without an editor hides it.
    t.GoTo(1, "KOD");
    EXPECT_FALSE(date->isVisible());
    t.Column("ZAMAN").Look.DropDownRows = 99;
    t.GoTo(0, "ZAMAN");
    EXPECT_FALSE(date->isVisible());
    ASSERT_TRUE(t.Editors().FDGTimeEdit->isVisible());
    EXPECT_EQ(t.Editors().FDGTimeEdit->text(), QStringLiteral("12:30"));
}

// Space toggles the check box and writes the record at once; other characters are swallowed.
TEST(CellEditors, SpaceTogglesACheckBox) {
    OrderGrid t;
    t.GoTo(0, "AKTIF");
    TQzDGCheckBox* box = t.Editors().FDGCheckBox;
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->ValueChecked, QStringLiteral("1"));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    Key(t.Grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(t.F("AKTIF")->AsInteger(), 1);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    Key(t.Grid, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(t.F("AKTIF")->AsInteger(), 1);
    EXPECT_EQ(t.TextEditor(), nullptr);
    Key(t.Grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(t.F("AKTIF")->AsInteger(), 0);
    // A Boolean field takes true and false.
    t.GoTo(0, "ONAY");
    EXPECT_EQ(box->ValueChecked, QStringLiteral("True"));
    Key(t.Grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(t.F("ONAY")->AsBoolean());
    // Enter in the check box hands the grid its next column.
    Key(box, Qt::Key_Return);
    EXPECT_EQ(t.Grid->SelectedField()->FieldName(), QStringLiteral("DURUM"));
}

TEST(CellEditors, ComboShowsTheTextsAndStoresTheChosenText) {
    OrderGrid t;
    t.GoTo(0, "DURUM");
    TQzDGComboBox* combo = t.Editors().FDGComboBox;
    ASSERT_TRUE(combo->isVisible());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Açık"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Kapalı"));
    EXPECT_EQ(combo->Values().ToStringList(), QStringList({"A", "K"}));
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentIndex(), 0);
    t.Table.Edit();
    combo->setCurrentIndex(1);
    EXPECT_EQ(t.F("DURUM")->AsString(), QStringLiteral("Kapalı"));
    t.Table.Post();
    // A value that is no item's text selects nothing.
    t.GoTo(1, "DURUM");
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->CurrentValue(), QStringLiteral("X"));
    // The arrows move the grid while the list is closed.
    Key(combo, Qt::Key_Up);
    EXPECT_EQ(t.Table.RecNo(), 1);
}

// Tab commits the typed date and moves to the next column; Up commits it and goes a record back.
TEST(CellEditors, DateEditHandsTheKeysBack) {
    OrderGrid t;
    t.GoTo(1, "ZAMAN");
    TQzDGDateEdit* date = t.Editors().FDGDateEdit;
    ASSERT_TRUE(date->isVisible());
    t.Table.Edit();
    date->setDate(QDate(2025, 1, 2));
    Key(date, Qt::Key_Tab);
    Pump();
    // The date changed and the time of day stayed.
    EXPECT_EQ(t.F("ZAMAN")->AsDateTime(), EncodeDateTime(2025, 1, 2, 12, 30, 0, 0));
    EXPECT_EQ(t.Grid->SelectedField()->FieldName(), QStringLiteral("SAAT"));
    t.GoTo(1, "TARIH");
    t.Table.Edit();
    date->setDate(QDate(2025, 2, 3));
    Key(date, Qt::Key_Up);
    EXPECT_EQ(t.Table.RecNo(), 1);
    EXPECT_EQ(t.Table.State(), TDataSetState::dsBrowse);
    t.Table.Next();
    EXPECT_EQ(t.F("TARIH")->AsDateTime(), EncodeDate(2025, 2, 3));
}

// Typing into the grid goes on in the cell's editor; F2 focuses it.
TEST(CellEditors, TypedKeysGoToTheEditor) {
    OrderGrid t;
    t.GoTo(0, "SAAT");
    TQzDGTimeEdit* time = t.Editors().FDGTimeEdit;
    ASSERT_TRUE(time->isVisible());
    Key(t.Grid, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    EXPECT_EQ(t.Table.State(), TDataSetState::dsEdit);
    Type(time, QStringLiteral("745"));
    Key(time, Qt::Key_Return);
    EXPECT_EQ(t.F("SAAT")->AsDateTime(), EncodeTime(17, 45, 0, 0));
    EXPECT_EQ(t.Grid->SelectedField()->FieldName(), QStringLiteral("AKTIF"));
    EXPECT_EQ(t.TextEditor(), nullptr);
}

// Date-time fields of TStampControlsList are entered in the date-and-time panel.
TEST(CellEditors, StampFieldsOpenTheDateAndTimePanel) {
    OrderGrid t;
    t.Grid->TStampControlsList.Add(QStringLiteral("DAMGA"));
    QString title;
    TQzDateTimePanel* panel = nullptr;
    t.Presenter.OnShow = [&](QDialog& Dialog) {
        title = Dialog.windowTitle();
        panel = Dialog.findChild<TQzDateTimePanel*>();
        ASSERT_NE(panel, nullptr);
        panel->sDBDateEdit1->setDate(QDate(2030, 6, 7));
        Type(panel->QzDBTimeEdit1, QStringLiteral("0905"));
    };
    t.GoTo(0, "DAMGA");
    EXPECT_FALSE(t.Editors().FDGDateEdit->isVisible());
    t.Table.Edit();
    Key(t.Grid, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    EXPECT_EQ(t.Presenter.Count, 1);
    EXPECT_EQ(title, QStringLiteral("Tarihi Girişi"));
    EXPECT_EQ(panel->title(), QStringLiteral("DAMGA"));
    EXPECT_EQ(t.F("DAMGA")->AsDateTime(), EncodeDateTime(2030, 6, 7, 9, 5, 0, 0));
    EXPECT_EQ(t.TextEditor(), nullptr);
    Key(t.Grid, Qt::Key_F2);
    EXPECT_EQ(t.Presenter.Count, 2);
}

TEST(CellEditors, ArithmeticInFloatCells) {
    OrderGrid t;
    t.GoTo(0, "TUTAR");
    Key(t.Grid, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    QLineEdit* editor = t.TextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(t.Editors().FloatHook.OldFloatField(), t.F("TUTAR"));
    Type(editor, QStringLiteral("*3+1"));
    Key(editor, Qt::Key_Return);
    Pump();
    EXPECT_DOUBLE_EQ(t.F("TUTAR")->AsFloat(), 7);
    EXPECT_EQ(t.Presenter.Count, 0);
    // A text that is no expression keeps the value and says so.
    t.GoTo(0, "TUTAR");
    Key(t.Grid, Qt::Key_F2);
    editor = t.TextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("2**3"));
    Key(editor, Qt::Key_Return);
    Pump();
    EXPECT_EQ(t.Presenter.Count, 1);
    EXPECT_DOUBLE_EQ(t.F("TUTAR")->AsFloat(), 7);
    // Nor does a sum that cannot be worked out; the decimal comma is the user's.
    for (const auto& [text, messages, value] :
         {std::tuple{"1/0", 2, 7.0}, std::tuple{"Halt", 3, 7.0}, std::tuple{"2,5*(1+1)", 3, 5.0}}) {
        t.GoTo(0, "TUTAR");
        Key(t.Grid, Qt::Key_F2);
        editor = t.TextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromLatin1(text));
        Key(editor, Qt::Key_Return);
        Pump();
        EXPECT_EQ(t.Presenter.Count, messages) << text;
        EXPECT_DOUBLE_EQ(t.F("TUTAR")->AsFloat(), value) << text;
    }
    // Leaving the column gives the field its own text handling back.
    const QString validChars = QStringLiteral("+-0123456789Ee,");
    t.GoTo(0, "KOD");
    EXPECT_EQ(t.Editors().FloatHook.OldFloatField(), nullptr);
    EXPECT_FALSE(t.F("TUTAR")->OnSetText);
    EXPECT_EQ(t.F("TUTAR")->ValidChars, validChars);
}

// The window may refuse a cell; without the general component no field is hooked.
TEST(CellEditors, TheWindowDecidesWhetherACellIsEdited) {
    OrderGrid t;
    t.Grid->OnCanEditCell = [](TObject*, TField* Field, bool& AllowEdit) {
        AllowEdit = Field->FieldName() != QStringLiteral("KOD");
    };
    t.GoTo(0, "KOD");
    Key(t.Grid, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(t.TextEditor(), nullptr);
    t.GoTo(0, "TUTAR");
    Key(t.Grid, Qt::Key_F2);
    EXPECT_NE(t.TextEditor(), nullptr);
}

// A closing dataset unbinds the editors; nothing of a freed field is touched afterwards.
TEST(CellEditors, ClosingTheDataSetUnbindsTheEditors) {
    OrderGrid t;
    t.GoTo(0, "TUTAR");
    Key(t.Grid, Qt::Key_F2);
    ASSERT_NE(t.Editors().FloatHook.OldFloatField(), nullptr);
    t.GoTo(0, "TARIH");
    t.Table.Close();
    Pump();
    EXPECT_EQ(t.Editors().FDGDateEdit->DataSource(), nullptr);
    EXPECT_FALSE(t.Editors().FDGDateEdit->isVisible());
    EXPECT_EQ(t.Editors().FloatHook.OldFloatField(), nullptr);
}

// A read-only field or a calculated one opens no editor of any kind, as a read-only column does; the check
// box and the combo of a read-only column show the value and keep it against the space bar, letters and
// the list.
TEST(CellEditors, CellsTheGridCannotWriteOpenNoEditor) {
    OrderGrid t;
    t.F("KOD")->ReadOnly = true;
    t.F("TARIH")->ReadOnly = true;
    t.Column("AKTIF").Look.ReadOnly = true;
    t.Column("DURUM").Look.ReadOnly = true;
    for (const char* field : {"KOD", "TARIH"}) {
        t.GoTo(0, field);
        Key(t.Grid, Qt::Key_F2);
        Key(t.Grid, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        EXPECT_FALSE(t.Editors().FDGDateEdit->isVisible()) << field;
        EXPECT_EQ(t.TextEditor(), nullptr) << field;
    }
    t.GoTo(0, "AKTIF");
    Key(t.Grid, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(t.F("AKTIF")->AsInteger(), 0);
    t.GoTo(0, "DURUM");
    TQzDGComboBox* combo = t.Editors().FDGComboBox;
    ASSERT_TRUE(combo->isVisible());
    Key(combo, Qt::Key_K, Qt::NoModifier, QStringLiteral("K"));
    Key(combo, Qt::Key_End);
    combo->showPopup();
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Açık"));
    EXPECT_EQ(t.Table.State(), TDataSetState::dsBrowse);

    // A calculated and a lookup column beside a data one.
    TQzMemoryData units;
    for (const auto& [name, type] : {std::pair{"ID", ftInteger}, {"AD", ftString}}) {
        TField* field = NewField(type);
        field->SetFieldName(QString::fromLatin1(name));
        field->SetDataSet(&units);
    }
    units.Open();
    units.AppendRecord({3, QStringLiteral("Adet")});
    GridOnTable c;
    for (const auto& [name, kind] : {std::pair{"ADET", TFieldKind::fkData},
                                     {"TOPLAM", TFieldKind::fkCalculated},
                                     {"BIRIM", TFieldKind::fkLookup}}) {
        TField* field = NewField(kind == TFieldKind::fkLookup ? ftString : ftInteger);
        field->SetFieldName(QString::fromLatin1(name));
        field->SetFieldKind(kind);
        field->SetDataSet(&c.Table);
    }
    TField* unit = c.Table.FieldByName(QStringLiteral("BIRIM"));
    unit->LookupDataSet = &units;
    unit->KeyFields = QStringLiteral("ADET");
    unit->LookupKeyFields = QStringLiteral("ID");
    unit->LookupResultField = QStringLiteral("AD");
    c.Table.OnCalcFields = [](TDataSet* DataSet) {
        DataSet->FieldByName(QStringLiteral("TOPLAM"))
            ->SetAsInteger(2 * DataSet->FieldByName(QStringLiteral("ADET"))->AsInteger());
    };
    c.Table.Open();
    c.Table.AppendRecord({3});
    c.Show();
    for (const auto& [name, shown] : {std::pair{"TOPLAM", "6"}, {"BIRIM", "Adet"}}) {
        const int column = c.Grid->GridColumns().FindField(QString::fromLatin1(name))->Logical();
        c.Grid->setCurrentIndex(c.Grid->model()->index(0, column));
        Key(c.Grid, Qt::Key_F2);
        Key(c.Grid, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        EXPECT_EQ(c.Grid->viewport()->findChild<QLineEdit*>(), nullptr) << name;
        EXPECT_EQ(c.Table.State(), TDataSetState::dsBrowse) << name;
        EXPECT_EQ(c.Cell(0, column), QString::fromLatin1(shown)) << name;
    }
}

// A drop goes the way of a paste: into the grid's text editor as one line and into the memo, the record
// going into edit for it; the date and time editors take none (a dropped text would pass their places).
TEST(CellEditors, DropsGoTheWayOfPastes) {
    OrderGrid t;
    QMimeData dragged;
    dragged.setText(QStringLiteral("D1\nD2"));
    auto drop = [&](QWidget* Target) { // a drop goes only where the drag entered
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &enter);
        QDropEvent e(QPointF(2, 2), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &e);
    };
    t.GoTo(0, "KOD");
    Key(t.Grid, Qt::Key_F2);
    QLineEdit* editor = t.TextEditor();
    ASSERT_NE(editor, nullptr);
    drop(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("D1A1"));
    EXPECT_EQ(t.Table.State(), TDataSetState::dsEdit);
    Key(editor, Qt::Key_Return);
    Pump();
    EXPECT_EQ(t.F("KOD")->AsString(), QStringLiteral("D1A1"));
    t.Table.Cancel();
    EXPECT_FALSE(t.Editors().FDGDateEdit->findChild<QLineEdit*>()->acceptDrops());
    EXPECT_FALSE(t.Editors().FDGTimeEdit->acceptDrops());

    TQzDBMemo memo;
    memo.Bind(&t.Source, QStringLiteral("KOD"));
    memo.show();
    drop(memo.viewport());
    EXPECT_TRUE(memo.toPlainText().startsWith(QStringLiteral("D1\nD2"))) << memo.toPlainText().toStdString();
    EXPECT_EQ(t.Table.State(), TDataSetState::dsEdit);
    memo.UpdateRecord();
    EXPECT_TRUE(t.F("KOD")->AsString().startsWith(QStringLiteral("D1\nD2")));
    t.Table.Cancel();
}
