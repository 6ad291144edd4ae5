// The filter-form members of TQzGenelCmp on real forms: ownership decides, fragments run on Firebird.
#include "data/db/qz_memory_data.h"
#include "data/qz_ad_query.h"
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_custom.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"
#include "data/widgets/forms/panel_filtre.h"
#include "data/widgets/forms/qz_form_base.h"
#include "filter_db.h"
#include "foundation/widgets/frame.h"
#include "foundation/widgets/qz_owned.h"
#include "foundation/widgets/ui_services.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The grid as the engine sees it: its last filter code for its own group when it filters a field.
class TGridStandIn : public QWidget, public TComponent, public IQzDataGrid {
public:
    TGridStandIn(TComponent* AOwner, QWidget* AParent) : QWidget(AParent), TComponent(AOwner) {}
    void SetQzGenel1(TQzGenelCmp*) override {}
    // Returns the code only for the grid's own group and only when it has a non-blank field
    // origin. The origin is trimmed, so whitespace alone counts as no origin.
    QString GetSelectedFilterCode(const QString& AGroup) const override {
        return AGroup == F_FilterGroup && !F_FieldOrigin.trimmed().isEmpty() ? Code : QString();
    }
    QString Code;
};

// Builds a text filter on CARI_ADI with ftLike2 and no upper-casing, so "a" becomes " AND CARI_ADI
// LIKE '%a%'". Owner and parent are separate arguments so the fixture can make them differ.
TQzFiltreEdit* Edit(TComponent* AOwner, QWidget* AParent, const QString& AName, const QString& AGroup,
                    const QString& AText) {
    auto* edit = new TQzFiltreEdit(AParent, AOwner);
    edit->SetName(AName);
    edit->F_FieldName = "CARI_ADI";
    edit->F_FiltreGrubu = AGroup;
    edit->F_UpperType = TQZFSQLUpperType::sutYok;
    edit->F_FilterType = TFilterType::ftLike2;
    edit->setText(AText);
    return edit;
}

class FilterForm : public ::testing::Test {
protected:
    // The six editors differ in owner, parent and group: form-owned on the form, frame-owned on a
    // frame, form-owned on a panel, panel-owned on that panel, group "B", and no group. Which of
    // them answer a group shows that ownership, not placement, decides.
    void SetUp() override {
        form.resize(640, 480);
        onForm = Edit(&form, &form, "EditForm", "A", "a");
        auto* frame = new TFrame(&form, &form);
        frame->SetName("FR_Kisi");
        onFrame = Edit(frame, frame, "EditFrame", "A", "h");
        auto* panel = new TQzOwned<QWidget>(&form, &form);
        panel->SetName("Panel1");
        onPanel = Edit(&form, panel, "EditPanel", "A", "r");
        // Owned by a plain panel instead of the form or a frame, so neither collecting nor
        // clearing reaches it, and its "zzz" never shows up.
        ownedByPanel = Edit(panel, panel, "EditOwnedByPanel", "A", "zzz"); // owned by a plain panel
        otherGroup = Edit(&form, &form, "EditOther", "B", "Ali");
        noGroup = Edit(&form, &form, "EditNoGroup", "", "O'");
        custom = std::make_unique<TQzFiltreCustom>(&form); // no widget, so no parent frees it
        // The custom filter adds " AND ID < 6" for group "A" only. For any other group it leaves
        // the result as it was given.
        custom->FilterEvent = [](const QString& group, QString& result) {
            if (group == "A")
                result = " AND ID < 6";
        };
        grid = new TGridStandIn(&form, &form);
        grid->F_FilterGroup = "A";
        grid->F_FieldOrigin = "CARI.ID";
        grid->Code = " AND ID > 1";
    }

    TempFolder temp;
    TQzGenelCmp genel;
    TQzFormBaseF form;
    std::unique_ptr<TQzFiltreCustom> custom;
    TQzFiltreEdit *onForm, *onFrame, *onPanel, *ownedByPanel, *otherGroup, *noGroup;
    TGridStandIn* grid;
};

TEST_F(FilterForm, GroupFragmentsAreCollectedByOwnership) {
    // Fragments come in this order: the form-owned editor on the form, the frame's editor, the
    // form-owned editor on the panel, then the custom filter, then the grid. Each ends in CRLF.
    // The panel-owned editor and the group "B" editor are left out.
    EXPECT_EQ(genel.FFormSQLKodAktar(nullptr, &form, "A"),
              " AND CARI_ADI LIKE '%a%'\r\n AND CARI_ADI LIKE '%h%'\r\n AND CARI_ADI LIKE '%r%'\r\n"
              " AND ID < 6\r\n AND ID > 1\r\n");
    // An empty group: the controls of the empty group answer, the custom filter is asked too.
    EXPECT_EQ(genel.FFormSQLKodAktar(nullptr, &form, ""), " AND CARI_ADI LIKE '%O''%'\r\n");
    // A group that no control carries gives an empty string, not a blank fragment.
    EXPECT_EQ(genel.FFormSQLKodAktar(nullptr, &form, "C"), "");
}

TEST_F(FilterForm, FragmentsGoIntoTheQueryAndFindTheRows) {
    TFilterDatabase db(temp.Path());
    TQzAdQuery query;
    query.SetConnection(&db.Db);
    query.SQL().SetText("SELECT ID FROM CARI WHERE 1=1");
    // When a query is passed, the fragments are added to its SQL and the return value is empty.
    // The one SELECT line plus five fragments makes six lines.
    EXPECT_EQ(genel.FFormSQLKodAktar(&query, &form, "A"), "");
    EXPECT_EQ(query.SQL().Count(), 6);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1); // "bahar": a, h and r, below 6 and above 1
    EXPECT_EQ(query.FieldByName("ID")->AsInteger(), 4);

    TQzAdQuery empty;
    empty.SetConnection(&db.Db);
    empty.SQL().SetText("SELECT ID FROM CARI WHERE 1=1");
    // The only empty-group fragment, with its doubled quote, matches row 2 alone.
    genel.FFormSQLKodAktar(&empty, &form, "");
    empty.Open();
    ASSERT_EQ(empty.RecordCount(), 1);
    EXPECT_EQ(empty.FieldByName("ID")->AsInteger(), 2);
}

// Clearing resets each enabled group "A" control according to its kind. The non-editable combo
// goes back to index 0, the editable one to the text " ", the date to 0, the time to empty and the
// calc to 0.
TEST_F(FilterForm, ClearingEmptiesTheGroupsEnabledControls) {
    auto* list = new TQzFiltreComboBox(&form, &form);
    list->F_FiltreGrubu = "A";
    list->setEditable(false);
    list->addItems({"Hepsi", "Açık"});
    list->setCurrentIndex(1);
    auto* drop = new TQzFiltreComboBox(&form, &form);
    drop->F_FiltreGrubu = "A";
    drop->setEditText("x");
    auto* date = new TQzFiltreDateEdit(&form, &form);
    date->F_FiltreGrubu = "A";
    date->SetDate(45000);
    auto* time = new TQzFiltreTimeEdit(&form, &form);
    time->F_FiltreGrubu = "A";
    time->SetTime(0.5);
    auto* number = new TQzFiltreCalcEdit(&form, &form);
    number->F_FiltreGrubu = "A";
    number->SetValue(7);
    // Disabled before clearing, to show that a disabled control keeps its text.
    onPanel->setEnabled(false);

    genel.FFormTemizle(&form, "A");
    EXPECT_EQ(onForm->text(), "");
    EXPECT_EQ(onFrame->text(), "");
    EXPECT_EQ(onPanel->text(), "r"); // disabled: kept
    EXPECT_EQ(ownedByPanel->text(), "zzz");
    EXPECT_EQ(otherGroup->text(), "Ali");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(drop->currentText(), " ");
    EXPECT_EQ(date->Date(), 0);
    EXPECT_TRUE(time->IsEmpty());
    EXPECT_EQ(number->Value(), 0);
}

// Two starts in a row still leave one "PanelFILTRE". The label keeps the default text, although
// the second call passes "ikinci". The panel's geometry centres it on the 640x480 form:
// (640-300)/2 = 170 and (480-74)/2 = 203.
TEST_F(FilterForm, PleaseWaitPanelComesOnceAndGoes) {
    QObject actions;
    auto* filtrele = new QAction(&actions);
    form.show();
    genel.FFormFiltreBasla(&form, &actions, "");
    genel.FFormFiltreBasla(&form, &actions, "ikinci");
    int panels = 0;
    for (TComponent* c : form.ComponentList())
        panels += c->Name() == "PanelFILTRE" ? 1 : 0;
    ASSERT_EQ(panels, 1);
    auto* panel = dynamic_cast<TPanelFiltreA*>(form.FindComponent("PanelFILTRE"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Label1->text(), "Lütfen Bekleyiniz...");
    EXPECT_EQ(panel->geometry(), QRect(170, 203, 300, 74));
    EXPECT_FALSE(form.isEnabled());
    // The QAction under the actions object stays disabled while the wait lasts, and
    // FFormFiltreBitir enables it again.
    EXPECT_FALSE(filtrele->isEnabled());

    genel.FFormFiltreBitir(&form, &actions);
    EXPECT_EQ(form.FindComponent("PanelFILTRE"), nullptr);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(filtrele->isEnabled());
}

// When K_FiltreForm is set, the message goes to that form's "RxLabel1" and the form is shown. No
// "PanelFILTRE" is added to the filtering form, though that form is still disabled until the end
// call.
TEST_F(FilterForm, SeparateFilterFormCarriesTheMessage) {
    TQzOwned<QWidget> filterForm(nullptr);
    auto* label = new TQzOwned<QLabel>(&filterForm, &filterForm);
    label->SetName("RxLabel1");
    genel.K_FiltreForm = &filterForm;
    genel.FFormFiltreBasla(&form, nullptr, "Aranıyor");
    EXPECT_EQ(label->text(), "Aranıyor");
    EXPECT_TRUE(filterForm.isVisible());
    EXPECT_FALSE(form.isEnabled());
    EXPECT_EQ(form.FindComponent("PanelFILTRE"), nullptr);
    genel.FFormFiltreBitir(&form, nullptr);
    EXPECT_FALSE(filterForm.isVisible());
    EXPECT_TRUE(form.isEnabled());
}

// The table's controls are disabled twice. After the abort they report as enabled, so both levels
// are undone. QzAbort ends the wait and then throws EAbort.
TEST_F(FilterForm, AbortEndsTheWaitAndGivesTheControlsBack) {
    TQzMemoryData table;
    table.DisableControls();
    table.DisableControls();
    genel.FFormFiltreBasla(&form, nullptr, "");
    EXPECT_THROW(genel.QzAbort(&form, nullptr, &table), EAbort);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(form.FindComponent("PanelFILTRE"), nullptr);
    EXPECT_TRUE(form.isEnabled());
}

// The history tab holds a checkbox and a frame with "QzBtnYET2". The grid has AD plus four
// record-history columns. With both flags false, the tab, the four history columns, the checkbox
// and the button are all hidden, while AD stays visible.
TEST_F(FilterForm, RightsShowTheRecordHistoryAndTheDatabaseOperations) {
    auto* tabs = new TQzOwned<QTabWidget>(&form, &form);
    tabs->addTab(new QWidget, "Liste");
    auto* history = new TQzOwned<QWidget>(&form);
    tabs->addTab(history, "Kayıt Geçmişi");
    auto* showDeleted = new TQzOwned<QCheckBox>(&form, history);
    showDeleted->SetName("CheckSHOWDELETE");
    auto* frame = new TFrame(&form, history);
    auto* button = new TQzOwned<QWidget>(frame, frame);
    button->SetName("QzBtnYET2");
    for (const char* field : {"AD", "KAYDEDEN", "KAYIT_TARIHI", "DEGISTIREN", "DEGISTIRME_TARIHI"})
        grid->Columns.push_back(TQzGridColumn{field, true, {}, 64, 7, {}});

    genel.Yetki_KaydDegs = false;
    genel.Yetki_VT_Islem = false;
    genel.FFormYetkiliDuzenle(history, grid);
    EXPECT_FALSE(tabs->isTabVisible(1));
    ASSERT_EQ(grid->Columns.size(), 5u);
    EXPECT_TRUE(grid->Columns[0].Visible);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_FALSE(grid->Columns[i].Visible);
    EXPECT_FALSE(showDeleted->isVisibleTo(&form));
    EXPECT_TRUE(button->isHidden());

    genel.Yetki_KaydDegs = true;
    genel.Yetki_VT_Islem = true;
    // With both flags true, the history tab and the button show again.
    genel.FFormYetkiliDuzenle(history, grid);
    EXPECT_TRUE(tabs->isTabVisible(1));
    EXPECT_FALSE(button->isHidden());

    genel.Yetki_KaydDegs = false;
    // With no tab sheet, the A variant removes the four history columns outright (5 columns become
    // 1, leaving AD) instead of hiding them. It does not touch the button.
    genel.FFormYetkiliDuzenleA(nullptr, grid);
    ASSERT_EQ(grid->Columns.size(), 1u);
    EXPECT_EQ(grid->Columns[0].FieldName, "AD");
    EXPECT_FALSE(button->isHidden()); // no tab sheet: the buttons are left alone
}

TEST_F(FilterForm, CustomizedOnlyForFilterControlsThatSayIt) {
    EXPECT_FALSE(TQzGenelCmp::QzFiltreCompCustomized(onForm));
    onForm->F_Customized = true;
    EXPECT_TRUE(TQzGenelCmp::QzFiltreCompCustomized(onForm));
    // The grid is no filter control, so it never counts as customized.
    EXPECT_FALSE(TQzGenelCmp::QzFiltreCompCustomized(grid));
}

} // namespace
