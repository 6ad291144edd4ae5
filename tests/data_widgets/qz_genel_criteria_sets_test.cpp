// Criteria sets: saved under a name, reloaded (the values still literals in the fragments, checked on
// Firebird), and loaded by default when the form opens.
#include "filter_db.h"
#include "foundation/widgets/qz_owned.h"
#include "settings_fixture.h"

#include <QAction>

namespace {

// Uses genel, temp and the ini helpers from SettingsTest. The presenter answers name prompts with
// Name and yes/no questions with Answer, and it records Prompts and Texts.
class CriteriaSets : public SettingsTest {
protected:
    // Fills a mix of editors. Only EditAd, ComboTur, CalcTutar, DateBas, DateBit and EditFrame
    // appear in the saved set: the blank combo text, CalcAdet and TimeBas do not. The unparsable
    // DateBas text is saved as "Date", and 5 Jan 2024 as 45296.
    void Fill(TF_StokListeF& AForm) {
        AForm.EditAd->setText("O'Brien");
        AForm.ComboTur->setCurrentIndex(2);
        AForm.ComboSerbest->setEditText("  ");
        AForm.CalcTutar->SetValue(12.5);
        AForm.CalcAdet->SetValue(-3);
        AForm.DateBas->setText("11.11.1111");
        AForm.DateBit->SetDate(EncodeDate(2024, 1, 5));
        AForm.TimeBas->SetTime(0.5);
        AForm.EditFrame->setText("çerçeve");
    }
    QString SetFile() { return Ini("Kriterler.ini"); }

    TAnsweringPresenter presenter;
};

TEST_F(CriteriaSets, NamedSetKeepsTheEditorsValues) {
    TF_StokListeF form;
    form.SetFormPrefix("Alis");
    Fill(form);
    form.EditAd->F_Customized = true;
    // The section name is the form class, its prefix, '|' and the name typed at the "Kayıt Adı"
    // prompt.
    presenter.Name = "Aylık";
    genel.FFormPopupKriteriKaydet(&form, SetFile(), "");
    EXPECT_EQ(presenter.Prompts, QStringList({"Kayıt Adı"}));
    EXPECT_EQ(IniText("Kriterler.ini"),
              "[TF_StokListeFAlis|Aylık]\r\nEditAd=O'Brien\r\nComboTur=2\r\n"
              "CalcTutar=12.5\r\nDateBas=Date\r\nDateBit=45296\r\nEditFrame=çerçeve\r\n");
    // The filter types go with the sets, in their own file.
    EXPECT_EQ(IniText("FilterCustCriter2.ini"),
              "[TF_StokListeF]\r\nEditAd=0\r\n\r\n"
              "[TF_StokListeF_Ayirac]\r\nEditAd=44\r\nEditKod=44\r\nComboTur=44\r\n"
              "ComboSerbest=44\r\nEditFrame=44\r\n");
}

TEST_F(CriteriaSets, BadOrCancelledNamesSaveNothing) {
    TF_StokListeF form;
    Fill(form);
    // A null name is treated as cancelled: nothing is shown and nothing is thrown. Blank names, or
    // names containing ']' or a line break, abort with a message. In either case nothing is
    // written.
    presenter.Name = QString();
    genel.FFormPopupKriteriKaydet(&form, SetFile(), "");
    for (const char* bad : {"   ", "a]b", "a\nb"}) {
        presenter.Name = bad;
        EXPECT_THROW(genel.FFormPopupKriteriKaydet(&form, SetFile(), ""), EAbort);
    }
    EXPECT_EQ(presenter.Texts, QStringList(3, "Geçersiz kayıt adı."));
    EXPECT_EQ(IniText("Kriterler.ini"), "");
}

TEST_F(CriteriaSets, ChosenSetIsOverwrittenOnlyWhenTheUserAgrees) {
    WriteIni("Kriterler.ini", "[TF_StokListeF|Eski]\r\nEditKod=9\r\n");
    TF_StokListeF form;
    form.EditAd->setText("yeni");
    presenter.Answer = QMessageBox::No;
    // The third argument names the chosen set. With No the section is kept as it was; with Yes it
    // is replaced as a whole, so EditKod=9 disappears and the unfilled editors are stored as 0.
    genel.FFormPopupKriteriKaydet(&form, SetFile(), "TF_StokListeF|Eski");
    EXPECT_EQ(presenter.Texts, QStringList({"Seçilen kayıt değiştirilsin mi?"}));
    EXPECT_EQ(IniText("Kriterler.ini"), "[TF_StokListeF|Eski]\r\nEditKod=9\r\n");
    presenter.Answer = QMessageBox::Yes;
    genel.FFormPopupKriteriKaydet(&form, SetFile(), "TF_StokListeF|Eski");
    EXPECT_EQ(IniText("Kriterler.ini"), "[TF_StokListeF|Eski]\r\nEditAd=yeni\r\nComboTur=0\r\nDateBas=0\r\n"
                                        "DateBit=0\r\n");
}

TEST_F(CriteriaSets, LoadedSetFiltersWithItsValuesAsLiterals) {
    TF_StokListeF form;
    Fill(form);
    form.EditAd->F_Customized = true;
    form.EditAd->F_FilterType = TFilterType::ftEsit;
    form.EditAd->F_FieldName = "CARI_ADI";
    form.EditAd->F_UpperType = TQZFSQLUpperType::sutYok;
    presenter.Name = "Set";
    genel.FFormPopupKriteriKaydet(&form, SetFile(), "");

    TF_StokListeF fresh;
    fresh.EditAd->F_Customized = true;
    fresh.EditAd->F_FieldName = "CARI_ADI";
    fresh.EditAd->F_UpperType = TQZFSQLUpperType::sutYok;
    fresh.EditAd->F_FilterType = TFilterType::ftLike2;
    fresh.CalcAdet->SetValue(4);
    fresh.ComboSerbest->setEditText("eski");
    // The action named TemizleA is triggered on loading. CalcAdet therefore ends at 7, because the
    // set has no value for it, and ComboSerbest is cleared.
    auto* clear = new TQzOwned<QAction>(&fresh, &fresh);
    clear->SetName("TemizleA");
    QObject::connect(clear, &QAction::triggered, [&] {
        fresh.CalcAdet->SetValue(7);
        fresh.ComboSerbest->setEditText("");
    });
    genel.FFormPopupKriteriYukle(&fresh, SetFile(), "TF_StokListeF|Set");
    EXPECT_EQ(fresh.EditAd->text(), "O'Brien");
    EXPECT_EQ(fresh.EditAd->F_FilterType, TFilterType::ftEsit); // the set's filter types come with it
    EXPECT_EQ(fresh.ComboTur->currentIndex(), 2);
    EXPECT_EQ(fresh.CalcTutar->Value(), 12.5);
    EXPECT_EQ(fresh.CalcAdet->Value(), 7); // not stored: as the clear action left it
    // DateBas, saved as "Date", reloads as today's date.
    EXPECT_EQ(fresh.DateBas->Date(), Date());
    EXPECT_EQ(fresh.DateBit->Date(), EncodeDate(2024, 1, 5));
    EXPECT_EQ(fresh.EditFrame->text(), "çerçeve");
    EXPECT_TRUE(fresh.NesneOzellestirmeYuklendi);

    // The reloaded text must still appear as a quoted literal in the fragment and find only row 2.
    TFilterDatabase db(temp.Path());
    EXPECT_EQ(fresh.EditAd->GetFilterCode("", ""), " AND CARI_ADI='O''Brien'");
    EXPECT_EQ(db.Ids(fresh.EditAd->GetFilterCode("", "")), QList<int>({2}));

    // Values that cannot be used still load safely: the injection text stays one literal and
    // matches nothing, while a non-numeric amount and a non-date load as 0.
    WriteIni("Kriterler.ini",
             "[TF_StokListeF|Kotu]\r\nEditAd=x' OR '1'='1\r\nCalcTutar=abc\r\nDateBit=yok\r\n");
    genel.FFormPopupKriteriYukle(&fresh, SetFile(), "TF_StokListeF|Kotu");
    EXPECT_EQ(db.Ids(fresh.EditAd->GetFilterCode("", "")), QList<int>());
    EXPECT_EQ(fresh.CalcTutar->Value(), 0);
    EXPECT_EQ(fresh.DateBit->Date(), 0);
}

// Default sets are read from a file named after the extension popup. Only sections of this form
// with DefaultChecked=1 are applied, which here means A and D. B is unchecked and C belongs to
// another form.
TEST_F(CriteriaSets, DefaultSetsOfTheFormLoadWhenItOpens) {
    TQzOwned<QObject> popup(nullptr);
    popup.SetName("QzExtPopup1");
    genel.FQzFFormExtPopup = &popup;
    WriteIni("FFormKriter_QzExtPopup1.ini", "[TF_StokListeF|A]\r\nEditAd=a\r\nDefaultChecked=1\r\n"
                                            "[TF_StokListeF|B]\r\nEditKod=b\r\nDefaultChecked=0\r\n"
                                            "[TF_BaskaF|C]\r\nEditKod=c\r\nDefaultChecked=1\r\n"
                                            "[TF_StokListeF|D]\r\nEditFrame=d\r\nDefaultChecked=1\r\n");
    TF_StokListeF form;
    genel.FFormAyarYukle(&form, {}, {}, nullptr, nullptr, "");
    EXPECT_EQ(form.EditAd->text(), "a");
    EXPECT_EQ(form.EditKod->text(), "");
    EXPECT_EQ(form.EditFrame->text(), "d");
    EXPECT_TRUE(form.NesneOzellestirmeYuklendi);
}

} // namespace
