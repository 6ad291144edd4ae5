// The lists filled from SQL on real SQLite and Firebird databases, and the data side of form display and
// the grid helpers: closing a window with unsaved data, grid heights, title clicks, the dual-list editor.
#include "data/db/field.h"
#include "data/db/qz_memory_data.h"
#include "data/qz_genel_data_types.h"
#include "db_fixture.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/ui_services.h"
#include "platform/exception.h"
#include "platform/string_list.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Three IL rows with codes 06, 34 and 35. Ordered by KOD they read Ankara, İstanbul, İzmir, and
// ordered by PLAKA descending they read İzmir, İstanbul, Ankara.
const char* const FormDataSchema = R"(
CREATE TABLE IL (KOD VARCHAR(5) NOT NULL PRIMARY KEY, ADI VARCHAR(40), PLAKA INTEGER);
COMMIT;
INSERT INTO IL (KOD, ADI, PLAKA) VALUES ('06', 'Ankara', 6);
INSERT INTO IL (KOD, ADI, PLAKA) VALUES ('34', 'İstanbul', 34);
INSERT INTO IL (KOD, ADI, PLAKA) VALUES ('35', 'İzmir', 35);
COMMIT;
)";

// A grid as the helpers see it.
struct TListGrid : IQzDataGrid {
    // Two columns, so the pick-list test can fill column index 1.
    TListGrid() { Columns.resize(2); }
    void SetQzGenel1(TQzGenelCmp*) override {}
    QString GetSelectedFilterCode(const QString&) const override { return {}; }
    TDataSet* GridDataSet() const override { return DataSet; }
    QWidget* GridControl() override { return Control; }
    // The height test's figures use 21 per row, one more than the 20 returned here.
    int GridRowHeight() const override { return 20; }
    // Both pointers stay null until a test sets them, and GridDataSet and GridControl hand them
    // back as they are.
    TDataSet* DataSet = nullptr;
    QWidget* Control = nullptr;
};

// Collects the combo's item texts in display order, so a whole list can be compared in one
// expectation.
QStringList Items(const QComboBox& ACombo) {
    QStringList items;
    for (int i = 0; i < ACombo.count(); ++i)
        items << ACombo.itemText(i);
    return items;
}

// Each test runs once per parameter. "IB" selects a Firebird file database and the IB-named
// fillers; any other value selects SQLite and the plain fillers.
class SqlFillers : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (Firebird())
            ConnectFirebirdFile(db, temp.File("f.fdb"), true);
        else
            ConnectSQLite(db, temp.File("f.sqlite"));
        // Every run starts from a new file in its own temporary folder and loads the same schema
        // into it.
        RunScript(db, QString::fromUtf8(FormDataSchema));
    }
    // Only the exact string "IB" selects Firebird, so the "SQLite" parameter is simply the other
    // case.
    bool Firebird() const { return QString::fromLatin1(GetParam()) == "IB"; }
    // The combo filler of the connection's family.
    void Combo(const QString& ASql, TStringList* AValues, bool ABos, const std::vector<QComboBox*>& ACombos) {
        if (Firebird())
            Genel.ComboVeriAktarIB(&db, ASql, AValues, ABos, ACombos);
        else
            Genel.ComboVeriAktar(&db, ASql, AValues, ABos, ACombos);
    }

    // Members are destroyed in reverse order, so the connection closes before its temporary folder
    // goes away.
    TempFolder temp;
    TConnection db;
    TQzGenelCmp Genel;
};

TEST_P(SqlFillers, ComboBoxesAndTheirValues) {
    QComboBox first, second;
    // The old "eski" entries in the combo and in the value list are not kept: the expectations
    // below start fresh.
    first.addItem("eski");
    TStringList values;
    values.Add("eski");
    // With ABos true, each combo gets a leading " " item, and the second column, KOD, goes into
    // values once per combo per row. With two combos, the list reads blank, blank, 06, 06, and so
    // on.
    Combo("SELECT ADI, KOD FROM IL ORDER BY KOD", &values, true, {&first, &second});
    EXPECT_EQ(Items(first), (QStringList{" ", "Ankara", "İstanbul", "İzmir"}));
    EXPECT_EQ(Items(second), Items(first));
    // the value list follows every combo box it was filled for
    EXPECT_EQ(values.ToStringList(), (QStringList{" ", " ", "06", "06", "34", "34", "35", "35"}));

    // With a null value list and ABos false, only items are written and no blank is added. The
    // earlier four items are replaced by the two rows with PLAKA above 30.
    Combo("SELECT ADI FROM IL WHERE PLAKA > 30 ORDER BY KOD", nullptr, false, {&first});
    EXPECT_EQ(Items(first), (QStringList{"İstanbul", "İzmir"}));
}

TEST_P(SqlFillers, PickListsOfAGridColumn) {
    TListGrid grid;
    // This old entry must disappear, because the filler replaces the pick list rather than
    // appending to it.
    grid.Columns[1].PickList = {"eski"};
    if (Firebird())
        Genel.PickListVeriAktarIB(&db, "SELECT ADI FROM IL ORDER BY PLAKA DESC", &grid, 1);
    else
        Genel.PickListVeriAktar(&db, "SELECT ADI FROM IL ORDER BY PLAKA DESC", &grid, 1);
    // PLAKA descending is 35, 34, 6, which gives İzmir, İstanbul, Ankara.
    EXPECT_EQ(grid.Columns[1].PickList, (QStringList{"İzmir", "İstanbul", "Ankara"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlFillers, ::testing::Values("IB", "SQLite"));

// Same fixture, instantiated for SQLite only. The B, C and Strings fillers take the connection
// directly, with no IB variant to choose.
class SqlFillersAnyDac : public SqlFillers {};

TEST_P(SqlFillersAnyDac, LanguageCombosAndStringLists) {
    TQzLangComboBox a, b;
    // The first column fills the items and the second column fills each combo's FieldList. No
    // blank is added because this call has no flag.
    Genel.ComboVeriAktarB(&db, "SELECT ADI, KOD FROM IL ORDER BY KOD", {&a, &b});
    EXPECT_EQ(Items(b), (QStringList{"Ankara", "İstanbul", "İzmir"}));
    EXPECT_EQ(b.FieldList().ToStringList(), (QStringList{"06", "34", "35"}));
    // With the flag true, a leading "" is added to both the items and the FieldList.
    Genel.ComboVeriAktarC(&db, "SELECT ADI FROM IL WHERE KOD = '06'", true, {&a});
    EXPECT_EQ(Items(a), (QStringList{"", "Ankara"}));
    EXPECT_EQ(a.FieldList().ToStringList(), (QStringList{"", "Ankara"})); // one field: its own value
    a.setCurrentIndex(1);
    // GetValue reads FieldList at the current index, which is 1 here.
    EXPECT_EQ(a.GetValue(), "Ankara");

    TStringList names, codes, third;
    third.Add("eski");
    // Each list takes one column in order, with a leading "" when the flag is true. The third list
    // has no column of its own, so its "eski" is dropped and only the blank stays.
    Genel.StringsVeriAktar(&db, "SELECT ADI, KOD FROM IL ORDER BY KOD", true, {&names, &codes, &third});
    EXPECT_EQ(names.ToStringList(), (QStringList{"", "Ankara", "İstanbul", "İzmir"}));
    EXPECT_EQ(codes.ToStringList(), (QStringList{"", "06", "34", "35"}));
    EXPECT_EQ(third.ToStringList(), QStringList{""}); // beyond the fields: emptied
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlFillersAnyDac, ::testing::Values("SQLite"));

// Answers message boxes with one button and keeps their texts.
class TAnswer : public IMessagePresenter {
public:
    // Registers itself as the message presenter while it lives, and the destructor unregisters it.
    // Each scoped block below therefore answers with its own button.
    explicit TAnswer(int AButton) : FButton(AButton) { SetMessagePresenter(this); }
    ~TAnswer() override { SetMessagePresenter(nullptr); }
    // Every dialog gets the fixed button without being shown. Only QMessageBox dialogs have their
    // text recorded.
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog))
            Texts << box->text();
        return FButton;
    }
    QStringList Texts;

private:
    int FButton;
};

TEST(GenelFormData, ClosingWithUnsavedDataAsksWhatToDo) {
    TQzGenelCmp genel;
    TQzMemoryData table;
    AddField(table, "ADI", TFieldType::ftString, 40);
    table.Open();
    table.AppendRecord({"ilk"});

    {
        TAnswer yes(QMessageBox::Yes);
        // A table in browse state passes straight through.
        EXPECT_TRUE(genel.FormClose_DsKontrol(&table)); // browsing: nothing asked
        EXPECT_TRUE(yes.Texts.isEmpty());
        table.Edit();
        table.FieldByName("ADI")->SetAsString("yeni");
        // The null entry in the array is passed over. The edited table triggers the question, and
        // the Yes answer posts the edit and leaves IDYES in Cevap.
        EXPECT_TRUE(genel.FormClose_DsKontrolArray({nullptr, &table}));
        EXPECT_EQ(yes.Texts, QStringList{"Kart üzerindeki değişiklikleri kaydetmek ister misiniz?"});
        EXPECT_EQ(table.FieldByName("ADI")->AsString(), "yeni");
        EXPECT_EQ(genel.Cevap, IDYES);
    }
    {
        TAnswer no(QMessageBox::No);
        table.Edit();
        table.FieldByName("ADI")->SetAsString("vazgeç");
        // The No answer cancels the edit, so the field falls back to the posted "yeni".
        EXPECT_TRUE(genel.FormClose_DsKontrol(&table));
        EXPECT_EQ(table.FieldByName("ADI")->AsString(), "yeni");
    }
    {
        TAnswer cancel(QMessageBox::Cancel);
        table.Edit();
        // The Cancel answer aborts the close with EAbort and leaves the edit open. The table is
        // cancelled afterwards so it does not stay in edit.
        EXPECT_THROW(genel.FormClose_DsKontrol(&table), EAbort);
        EXPECT_TRUE(genel.DsKontrol(&table, TDsKontrolStateA::dksEditInsert)); // still editing
        table.Cancel();
    }
}

TEST(GenelFormData, GridHeightFollowsTheRecordCount) {
    TQzGenelCmp genel;
    TQzMemoryData table;
    AddField(table, "ADI", TFieldType::ftString, 40);
    table.Open();
    QWidget parent;
    auto* control = new QWidget(&parent);
    // The control sits 30 pixels down, and that offset enters the parent's height below.
    control->move(0, 30);
    TListGrid grid;
    grid.DataSet = &table;
    grid.Control = control;
    // The third argument, 5, is added to the height. An empty table is sized as two rows, so 2 ×
    // 21 + 5 + 15 = 62.
    genel.GridParentYukseklikAyarla(&grid, false, 5, 0);
    EXPECT_EQ(control->height(), 21 * 2 + 5 + 15); // empty: sized for two rows
    for (const char* name : {"a", "b", "c"})
        table.AppendRecord({name});
    // With true, the parent is resized instead of the control. Three records count as four rows
    // here, so 4 × 21 + 30 + 15 = 129.
    genel.GridParentYukseklikAyarla(&grid, true, 0, 0);
    EXPECT_EQ(parent.height(), 21 * 4 + 30 + 15);
    // A nonzero last argument sets the control's height to that value directly.
    genel.GridParentYukseklikAyarla(&grid, false, 0, 50);
    EXPECT_EQ(control->height(), 50);
}

TEST(GenelFormData, TitleClickSelectsTheSortFieldAndFilters) {
    TQzGenelCmp genel;
    TQzMemoryData table;
    TField* adi = AddField(table, "ADI", TFieldType::ftString, 40);
    adi->Origin = "CARI.ADI";
    TField* kod = AddField(table, "KOD", TFieldType::ftString, 10);
    kod->Origin = "CARI.KOD";
    TField* kodC = AddField(table, "KOD_C", TFieldType::ftString, 10);
    table.Open();
    TQzLangComboBox combo;
    combo.addItems({"Adı", "Kodu"});
    // FieldList holds each item's origin in the same order, and the title click matches against
    // these origins.
    combo.FieldList().Add("CARI.ADI");
    combo.FieldList().Add("CARI.KOD");
    combo.setCurrentIndex(0);
    QAction filtrele;
    int filters = 0;
    // Counts triggers, so the test can tell whether the filter ran.
    QObject::connect(&filtrele, &QAction::triggered, &filtrele, [&] { ++filters; });

    // KOD's origin CARI.KOD is item 1, so the selection moves from 0 to 1 and the filter action
    // fires once.
    genel.GridTitleClick(&table, &combo, kod, &filtrele);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(filters, 1);
    genel.GridTitleClick(&table, &combo, kod, &filtrele); // no change, no filter
    EXPECT_EQ(filters, 1);
    // Reset to 0 so that a move back to 1 can be seen.
    combo.setCurrentIndex(0);
    genel.GridTitleClick(&table, &combo, kodC, &filtrele); // the field without "_C" chooses
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(filters, 1); // its own origin is not in the list
}

// The dual-list dialog: keeps what it was given and answers with a fixed choice.
struct TChoosingDialog : IDualListDialog {
    // Static, so the fresh instances the factory creates share their data with the test. The
    // values persist across tests, which means Confirm stays false after the dual-list test.
    static inline QStringList Offered, Chosen;
    static inline QStringList Answer;
    static inline bool Confirm = true;
    // Offered and Chosen capture the two lists the editor built. Only on confirmation is List2
    // replaced with the fixed answer.
    bool Execute() override {
        Offered = List1;
        Chosen = List2;
        if (Confirm)
            List2 = Answer;
        return Confirm;
    }
};

TEST(GenelFormData, DualListOffersWhatIsNotChosenAndStoresTheChoice) {
    // Installs the fake dialog. It is removed at the end of the test so later code does not get
    // it.
    TUiServices::SetDualListFactory(
        []() -> std::unique_ptr<IDualListDialog> { return std::make_unique<TChoosingDialog>(); });
    TQzGenelCmp genel;
    TQzMemoryData table;
    TField* liste = AddField(table, "LISTE", TFieldType::ftMemo);
    table.Open();
    // The stored value separates A and B with '|', and these two are read as already chosen.
    table.AppendRecord({"A|B"});

    TChoosingDialog::Answer = {"B", "C"};
    // All three items minus the chosen A and B leaves C on offer.
    genel.DualListAyarla({"A", "B", "C"}, liste, {}, "Başlık", "Kaynak", "Hedef");
    EXPECT_EQ(TChoosingDialog::Offered, QStringList{"C"});
    EXPECT_EQ(TChoosingDialog::Chosen, (QStringList{"A", "B"}));
    // The field is written but not posted: the table is left in edit.
    EXPECT_TRUE(genel.DsKontrol(&table, TDsKontrolStateA::dksEditInsert));
    EXPECT_EQ(liste->AsString(), "B|C|"); // each line's break, the last one's too
    table.Post();

    TChoosingDialog::Confirm = false;
    // This time B and C are the chosen items, so only A is offered. Because the dialog refuses,
    // the field keeps "B|C|".
    genel.DualListAyarla({"A", "B", "C"}, liste, {}, "Başlık", "Kaynak", "Hedef");
    EXPECT_EQ(TChoosingDialog::Offered, QStringList{"A"});
    EXPECT_EQ(liste->AsString(), "B|C|");
    TUiServices::SetDualListFactory(nullptr);
}

} // namespace

namespace {

TEST(GenelFormData, FormCreationTimesGoToOneRowPerClass) {
    TempFolder temp;
    TQzGenelCmp genel;
    genel.ProgramFolder = temp.Path() + "/Bin";
    // A new TQzGenelCmp has the timing switch off, so no database file is created.
    genel.FormCreateTimeStep("TF_CariF", 0); // switched off: nothing
    EXPECT_FALSE(QFile::exists(genel.ProgramDizini() + "TEMP/FormCreateTime.db"));

    genel.AU_FormCreateTimeStep = true;
    // Step 0 and step 1 are run twice for the same form name, yet the count below sees a single
    // row for it.
    for (int round = 0; round < 2; ++round) {
        genel.FormCreateTimeStep("TF_CariF", 0);
        genel.FormCreateTimeStep("TF_CariF", 1);
    }
    // A lone start step for another form still makes its own row, which brings the total to 2.
    genel.FormCreateTimeStep("TF_StokF", 0);
    TConnection db;
    ConnectSQLite(db, genel.ProgramDizini() + "TEMP/FormCreateTime.db");
    EXPECT_EQ(db.ExecSQLScalar("SELECT COUNT(*) FROM FORMCREATE_TIME").toInt(), 2);
    // For TF_CariF there is exactly one row, its end is not before its start, and the stored
    // difference equals end minus start.
    EXPECT_EQ(db.ExecSQLScalar("SELECT COUNT(*) FROM FORMCREATE_TIME WHERE FORM_NAME = 'TF_CariF' "
                               "AND END_TIME >= START_TIME AND DIFF_TIME = END_TIME - START_TIME")
                  .toInt(),
              1);
}

} // namespace
