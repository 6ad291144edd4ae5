// Saved filter types and separators, the form's open and close steps, sample values and Ctrl+G.
#include "data/db/qz_memory_data.h"
#include "data/widgets/sort/fr_filtre_siralama.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/qz_owned.h"
#include "settings_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

using T = TFilterType;
using DT = TDateFilterType;

class FilterTypes : public SettingsTest {
protected:
    // Gives five designed controls their own filter types and EditAd the separator ';'. ComboTur
    // and ComboSerbest get a null separator, so neither of them gets a separator line when saved.
    void Customize(TF_StokListeF& AForm) {
        AForm.EditAd->F_Customized = true;
        AForm.EditAd->F_FilterType = T::ftLike2;
        AForm.EditAd->F_Ayirac = ';';
        AForm.ComboTur->F_Customized = true;
        AForm.ComboTur->F_FilterType = T::ftEsitDegil;
        AForm.ComboTur->F_Ayirac = QChar();
        AForm.ComboSerbest->F_Ayirac = QChar();
        AForm.DateBas->F_Customized = true;
        AForm.DateBas->F_FilterType = DT::dftKucuk;
        AForm.CalcTutar->F_Customized = true;
        AForm.CalcTutar->F_FilterType = DT::dftBuyuk;
        AForm.EditFrame->F_Customized = true;
        AForm.EditFrame->F_FilterType = T::ftNotLike2;
    }
};

// The save keeps the unrelated "[Baska]" section and drops the old "Eski" key. It writes one type
// line per customized control, then a "_Ayirac" section holding separators as character codes: ';'
// is 59 and ',' is 44. EditKod gets a separator line even though it is not customized.
TEST_F(FilterTypes, CustomizedTypesAndEverySeparatorAreKeptPerForm) {
    TF_StokListeF form;
    Customize(form);
    WriteIni("FilterCustCriterX.ini", "[Baska]\r\nA=1\r\n\r\n[TF_StokListeF]\r\nEski=3\r\n");
    genel.FFormOzellestirmeKaydet(&form, "X");
    EXPECT_EQ(IniText("FilterCustCriterX.ini"),
              "[Baska]\r\nA=1\r\n\r\n"
              "[TF_StokListeF]\r\nEditAd=8\r\nComboTur=3\r\nCalcTutar=2\r\n"
              "DateBas=1\r\nEditFrame=9\r\n\r\n"
              "[TF_StokListeF_Ayirac]\r\nEditAd=59\r\nEditKod=44\r\nEditFrame=44\r\n");

    TF_StokListeF fresh;
    fresh.EditAd->F_Customized = fresh.ComboTur->F_Customized = fresh.DateBas->F_Customized = true;
    fresh.CalcTutar->F_Customized = fresh.EditFrame->F_Customized = true;
    // Loading touches only controls marked customized. ComboTur had no stored separator, so it
    // reads ','.
    genel.FFormOzellestirmeYukle(&fresh, "X");
    EXPECT_EQ(fresh.EditAd->F_FilterType, T::ftLike2);
    EXPECT_EQ(fresh.EditAd->F_Ayirac, QChar(';'));
    EXPECT_EQ(fresh.ComboTur->F_FilterType, T::ftEsitDegil);
    EXPECT_EQ(fresh.ComboTur->F_Ayirac, QChar(',')); // none stored
    EXPECT_EQ(fresh.DateBas->F_FilterType, DT::dftKucuk);
    EXPECT_EQ(fresh.CalcTutar->F_FilterType, DT::dftBuyuk);
    EXPECT_EQ(fresh.EditFrame->F_FilterType, T::ftNotLike2);
    EXPECT_EQ(fresh.EditKod->F_FilterType, T::ftEsit); // not customized: left alone
}

// With Yetki_SQLLikeYY false, a stored ftLike2 loads as ftLike1 and ftNotLike2 as ftNotLike1. The
// empty suffix saves to and loads from "FilterCustCriter.ini".
TEST_F(FilterTypes, UserWithoutTheContainsRightGetsStartsWith) {
    TF_StokListeF form;
    Customize(form);
    genel.FFormOzellestirmeKaydet(&form, "");
    genel.Yetki_SQLLikeYY = false;
    TF_StokListeF fresh;
    fresh.EditAd->F_Customized = fresh.EditFrame->F_Customized = true;
    genel.FFormOzellestirmeYukle(&fresh, "");
    EXPECT_EQ(fresh.EditAd->F_FilterType, T::ftLike1);
    EXPECT_EQ(fresh.EditFrame->F_FilterType, T::ftNotLike1);
}

// Every stored type here is refused: 14 and -1, the text "abc", the 10 of ftIsNull, and 7 and 9
// for the date controls. EditAd keeps the ftLike1 set before the load. Of the separators, only
// ComboTur's 124 is taken; the other three give ','.
TEST_F(FilterTypes, StoredValuesOutOfRangeLeaveTheDesignedOnes) {
    WriteIni("FilterCustCriter.ini",
             "[TF_StokListeF]\r\nEditAd=14\r\nEditKod=10\r\nEditFrame=abc\r\nComboTur=-1\r\n"
             "DateBas=7\r\nCalcTutar=9\r\n"
             "[TF_StokListeF_Ayirac]\r\nEditAd=0\r\nEditKod=70000\r\nEditFrame=55296\r\n"
             "ComboTur=124\r\n");
    TF_StokListeF form;
    for (TQzFiltreControl* c : std::initializer_list<TQzFiltreControl*>{
             form.EditAd, form.EditKod, form.EditFrame, form.ComboTur, form.DateBas, form.CalcTutar})
        c->F_Customized = true;
    form.EditAd->F_FilterType = T::ftLike1;
    genel.FFormOzellestirmeYukle(&form, "");
    EXPECT_EQ(form.EditAd->F_FilterType, T::ftLike1);
    EXPECT_EQ(form.EditKod->F_FilterType, T::ftEsit); // ftIsNull is no user's choice
    EXPECT_EQ(form.EditFrame->F_FilterType, T::ftEsit);
    EXPECT_EQ(form.ComboTur->F_FilterType, T::ftEsit);
    EXPECT_EQ(form.DateBas->F_FilterType, DT::dftEsit);
    EXPECT_EQ(form.CalcTutar->F_FilterType, DT::dftEsit);
    EXPECT_EQ(form.EditAd->F_Ayirac, QChar(','));
    EXPECT_EQ(form.EditKod->F_Ayirac, QChar(','));
    EXPECT_EQ(form.EditFrame->F_Ayirac, QChar(','));
    EXPECT_EQ(form.ComboTur->F_Ayirac, QChar('|'));
}

// Once NesneOzellestirmeYuklendi is set, saving leaves the file byte for byte as it was, although
// EditAd's type has changed since.
TEST_F(FilterTypes, FormWithALoadedCriteriaSetKeepsTheStoredTypes) {
    TF_StokListeF form;
    Customize(form);
    genel.FFormOzellestirmeKaydet(&form, "");
    const QString before = IniText("FilterCustCriter.ini");
    form.NesneOzellestirmeYuklendi = true;
    form.EditAd->F_FilterType = T::ftEsit;
    genel.FFormOzellestirmeKaydet(&form, "");
    EXPECT_EQ(IniText("FilterCustCriter.ini"), before);
}

// The load fills the sort combos from the data's field origins: the empty entry plus AD and KOD
// make 3, starting at index 0. After a save under "P", a second form built the same way gets back
// the KOD choice, the reverse check and EditAd's type.
TEST_F(SettingsTest, FormOpensWithWhatItKeptWhenItClosed) {
    const auto build = [this](TF_StokListeF& form) {
        auto* tabs = new TQzOwned<QTabWidget>(&form, &form);
        genel.CreateFilterSortPage(tabs, -1, nullptr);
        form.EditAd->F_Customized = true;
    };
    TQzMemoryData data;
    data.AddFieldDef("AD", TFieldType::ftString, 10);
    data.AddFieldDef("KOD", TFieldType::ftString, 10);
    data.Open();
    data.FieldByName("AD")->Origin = "STOK.AD";
    data.FieldByName("KOD")->Origin = "STOK.KOD";

    TF_StokListeF form;
    build(form);
    genel.FFormAyarYukle(&form, {}, {}, &data, nullptr, "P");
    auto* frame = dynamic_cast<TFR_FiltreSiralama*>(form.FindComponent("FR_FilterSort1"));
    ASSERT_EQ(frame->ComboSIRA[0]->count(), 3);
    EXPECT_EQ(frame->ComboSIRA[0]->currentIndex(), 0);
    frame->ComboSIRA[0]->setCurrentIndex(2);
    frame->CheckTERS[0]->setChecked(true);
    form.EditAd->F_FilterType = T::ftLike1;
    genel.FFormAyarKaydet(&form, "P");

    TF_StokListeF again;
    build(again);
    genel.FFormAyarYukle(&again, {}, {}, &data, nullptr, "P");
    auto* frame2 = dynamic_cast<TFR_FiltreSiralama*>(again.FindComponent("FR_FilterSort1"));
    EXPECT_EQ(frame2->ComboSIRA[0]->GetValue(), "STOK.KOD");
    EXPECT_TRUE(frame2->CheckTERS[0]->isChecked());
    EXPECT_EQ(again.EditAd->F_FilterType, T::ftLike1);
}

// Only editors the form owns get sample values. Text becomes "123", the list combo index 1, the
// free combo "123", the calc a whole number from 1 to 99, and the date between 100 days and 1 day
// before today.
TEST_F(SettingsTest, SampleValuesFillOnlyTheFormsOwnEditors) {
    TF_StokListeF form;
    genel.FFormRasgeleVeriDoldur(&form);
    EXPECT_EQ(form.EditAd->text(), "123");
    EXPECT_EQ(form.EditFrame->text(), ""); // frames are not entered
    EXPECT_EQ(form.ComboTur->currentIndex(), 1);
    EXPECT_EQ(form.ComboSerbest->currentText(), "123");
    EXPECT_GE(form.CalcTutar->Value(), 1);
    EXPECT_LE(form.CalcTutar->Value(), 99);
    EXPECT_EQ(form.CalcTutar->Value(), int(form.CalcTutar->Value()));
    EXPECT_GE(form.DateBas->Date(), Date() - 100);
    EXPECT_LE(form.DateBas->Date(), Date() - 1);
}

// The action's parent is the form's "ActionKS" object. The call then presses the form's
// "Button_FiltreKaydet", giving exactly one pressed and one clicked signal. An action parented
// straight to the form does nothing.
TEST_F(SettingsTest, CtrlGPressesTheCriteriaButtonOfTheActionsForm) {
    TF_StokListeF form;
    auto* actions = new TQzOwned<QObject>(&form, &form);
    actions->SetName("ActionKS");
    auto* ctrlG = new QAction(actions);
    auto* button = new TQzOwned<QPushButton>(&form, &form);
    button->SetName("Button_FiltreKaydet");
    button->resize(180, 17);
    int pressed = 0, clicked = 0;
    QObject::connect(button, &QPushButton::pressed, [&] { ++pressed; });
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    genel.FFormKriterMenuAc(ctrlG);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(clicked, 1);
    genel.FFormKriterMenuAc(new QAction(&form)); // no action list: nothing
    EXPECT_EQ(pressed, 1);
}

} // namespace
