// Custom filter fields: editors made per field type, kept per form and made again from a Firebird query's
// fields; an origin the query does not offer makes nothing.
#include "filter_db.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/qz_owned.h"
#include "settings_fixture.h"

#include <QGroupBox>
#include <QScrollArea>

namespace {

// Each case first runs the settings fixture's setup, then adds a scroll area named "SCRL_OZEL".
// The form both owns and parents the area, and the cases pass it to FFormOzelFiltreCreate as the
// container for the group boxes.
class CustomFields : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        scroll = new TQzOwned<QScrollArea>(&form, &form);
        scroll->SetName("SCRL_OZEL");
        scroll->resize(300, 400);
    }
    // Looks a component up on the form by name and casts it. The result is null when the name is
    // absent or the type differs, which is how the cases show that an editor was never made or has
    // been freed.
    template <class C> C* Find(const QString& AName) { return dynamic_cast<C*>(form.FindComponent(AName)); }
    // Collects, in the form's component order, every component tagged 1111; these are the group
    // boxes that are counted, so boxes[0] is the first box made. A tagged component that is not a
    // QGroupBox is pushed as null.
    std::vector<QGroupBox*> Boxes() {
        std::vector<QGroupBox*> boxes;
        for (TComponent* c : form.ComponentList())
            if (c->Tag == 1111)
                boxes.push_back(dynamic_cast<QGroupBox*>(c));
        return boxes;
    }

    TF_StokListeF form;
    TQzOwned<QScrollArea>* scroll = nullptr;
};

// Makes one field of each type. The repeated text field adds no box. The text box is one row high
// and the timestamp box two. The BCD, time and blob fields show which editors each type gets.
TEST_F(CustomFields, EachFieldTypeGetsItsEditors) {
    genel.DBCollate = "PXW_TURK_CI_AI";
    genel.DatabaseType = TDatabaseType::dbtSQLServer;
    genel.DBDateType = TFiltreDateType::dtDateOrTime;
    genel.FFormOzelFiltreCreate("Adı", "CARI.CARI_ADI", TFieldType::ftString, scroll, nullptr, "G1");
    genel.FFormOzelFiltreCreate("Adı", "CARI.CARI_ADI", TFieldType::ftString, scroll, nullptr, "G1");
    genel.FFormOzelFiltreCreate("Tarih", "CARI.TARIH", TFieldType::ftTimeStamp, scroll, nullptr, "G2");
    genel.FFormOzelFiltreCreate("Tutar", "CARI.TUTAR", TFieldType::ftBCD, scroll, nullptr, "");
    genel.FFormOzelFiltreCreate("Saat", "CARI.SAAT", TFieldType::ftTime, scroll, nullptr, "");
    genel.FFormOzelFiltreCreate("Resim", "CARI.RESIM", TFieldType::ftBlob, scroll, nullptr, "");

    // Boxes follow creation order: 0 text, 1 timestamp, 2 BCD, 3 time, 4 blob. The five distinct
    // origins give the five boxes.
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 5u); // the second text field was already there
    EXPECT_EQ(boxes[0]->title(), "Adı");
    // The text box holds one row of editors and is 45 high. The timestamp box holds two date/time
    // rows, at tops 15 and 38, and is 63 high.
    EXPECT_EQ(boxes[0]->height(), 45);
    EXPECT_EQ(boxes[1]->height(), 63);
    EXPECT_TRUE(boxes[4]->children().size() <= 1); // no editors for a blob

    // The editor's name is built from the origin with its dot turned into an underscore, so
    // "CARI.CARI_ADI" becomes "QzFiltre_CARI_CARI_ADI".
    auto* text = Find<TQzFiltreEdit>("QzFiltre_CARI_CARI_ADI");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->parentWidget(), boxes[0]);
    EXPECT_EQ(text->geometry(), QRect(10, 15, 260, 21));
    EXPECT_EQ(text->F_FieldName, "CARI.CARI_ADI");
    EXPECT_EQ(text->F_FiltreGrubu, "G1");
    // The collate comes from genel.DBCollate, set at the top of the case, not from anything passed
    // to the create call.
    EXPECT_EQ(text->F_Collate, "PXW_TURK_CI_AI");
    EXPECT_TRUE(text->F_Customized);
    // Tag 1112 marks the first editor in a box. The text editor, the first date editor and the
    // lone time editor carry it. The second date row and both time editors that sit beside dates
    // carry 0.
    EXPECT_EQ(text->Tag, 1112);

    // The timestamp field gets rows suffixed _1 and _2. Each row has a date editor 210 wide at x
    // 10 and a time editor 45 wide at x 225, and the two point at each other. Row 1 uses
    // dftBuyukEsit and row 2 uses dftKucukEsit.
    for (int row = 1; row <= 2; ++row) {
        auto* date = Find<TQzFiltreDateEdit>(QString("QzFiltreD_CARI_TARIH_%1").arg(row));
        auto* time = Find<TQzFiltreTimeEdit>(QString("QzFiltreT_CARI_TARIH_%1").arg(row));
        ASSERT_TRUE(date && time);
        const int top = row == 1 ? 15 : 38;
        EXPECT_EQ(date->geometry(), QRect(10, top, 210, 21));
        EXPECT_EQ(time->geometry(), QRect(225, top, 45, 21));
        EXPECT_EQ(date->F_QzFltTimeEdit, time);
        EXPECT_EQ(time->F_QzFltDateEdit, date);
        EXPECT_EQ(date->F_FilterType,
                  row == 1 ? TDateFilterType::dftBuyukEsit : TDateFilterType::dftKucukEsit);
        // Both date editors copy genel.DatabaseType and genel.DBDateType as they were when the
        // field was created.
        EXPECT_EQ(date->DatabaseType, TDatabaseType::dbtSQLServer);
        EXPECT_EQ(date->F_FieldType, TFiltreDateType::dtDateOrTime);
        EXPECT_EQ(date->Tag, row == 1 ? 1112 : 0);
        EXPECT_EQ(time->Tag, 0);
        EXPECT_TRUE(time->IsEmpty());
    }
    // A BCD field also gets two rows, _1 and _2, of calc editors. The first shows "0,00", with a
    // comma as the decimal separator.
    auto* amount = Find<TQzFiltreCalcEdit>("QzFiltreCalc_CARI_TUTAR_1");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->text(), "0,00");
    EXPECT_NE(Find<TQzFiltreCalcEdit>("QzFiltreCalc_CARI_TUTAR_2"), nullptr);
    // A time-only field gets a single time editor 255 wide, in place of the 45-wide time editor
    // paired with a date.
    auto* time = Find<TQzFiltreTimeEdit>("QzFiltreT_CARI_SAAT_1");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->geometry(), QRect(10, 15, 255, 21));
    EXPECT_EQ(time->Tag, 1112);

    // Freeing removes the tagged boxes and the editors made in them, but leaves the form's
    // designed EditAd in place.
    genel.FFormFiltreFree(&form);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Find<TQzFiltreEdit>("QzFiltre_CARI_CARI_ADI"), nullptr);
    EXPECT_NE(Find<TQzFiltreEdit>("EditAd"), nullptr);
}

TEST_F(CustomFields, KeptFieldsComeBackFromTheQueryAndFilterIt) {
    TFilterDatabase db(temp.Path());
    TQzAdQuery query;
    query.SetConnection(&db.Db);
    query.SQL().SetText("SELECT C.ID, C.CARI_ADI, C.TARIH, C.ADET FROM CARI C");
    query.Open();
    TQzLangComboBox sort(&form, &form);
    genel.FFormSiralamaComboAktar(&query, {&sort});

    genel.FFormOzelFiltreCreate("Adı", "CARI.CARI_ADI", TFieldType::ftString, scroll, nullptr, "G1");
    genel.FFormOzelFiltreCreate("Tarih", "CARI.TARIH", TFieldType::ftTimeStamp, scroll, nullptr, "");
    // Only the first editor of each field is written, keyed by editor name with the origin as its
    // value. The group "G1" is not stored, so the load has to supply a group again.
    genel.FFormOzelKriterKaydet(&form);
    EXPECT_EQ(IniText("FilterCustField.ini"), "[TF_StokListeF]\r\nQzFiltre_CARI_CARI_ADI=CARI.CARI_ADI\r\n"
                                              "QzFiltreD_CARI_TARIH_1=CARI.TARIH\r\n");
    genel.FFormFiltreFree(&form);

    // A field the query does not give, and a tampered origin, make nothing.
    WriteIni("FilterCustField.ini", IniText("FilterCustField.ini") + "X=CARI.YOK\r\nY=CARI.ADET) OR (1=1\r\n"
                                                                     "Z=cari.adet\r\n");
    // Of the five stored lines, only CARI_ADI, TARIH and the lower-case Z line give boxes, three
    // in all. X names a field the query lacks, and Y carries extra SQL after the field name. The
    // tables {"STOK","CARI"} pair by position with the groups {"S","C"}.
    genel.FFormOzelKriterYukle(&form, &sort, {"STOK", "CARI"}, &query, nullptr, {"S", "C"});
    EXPECT_EQ(Boxes().size(), 3u);
    auto* name = Find<TQzFiltreEdit>("QzFiltre_CARI_CARI_ADI");
    ASSERT_NE(name, nullptr);
    // The group comes from the pairing: the origin's table CARI sits second in the table list, so
    // its field gets "C", the second group.
    EXPECT_EQ(name->F_FiltreGrubu, "C");
    // Z was stored as "cari.adet" but comes back under the query field's own spelling,
    // "CARI.ADET".
    EXPECT_EQ(Find<TQzFiltreCalcEdit>("QzFiltreCalc_CARI_ADET_1")->F_FieldName, "CARI.ADET");
    EXPECT_NE(Find<TQzFiltreTimeEdit>("QzFiltreT_CARI_TARIH_2"), nullptr);

    // The quote in "O'Brien" goes through to the database; the filtered query still runs and
    // matches exactly one row, ID 2.
    name->setText("O'Brien");
    Find<TQzFiltreCalcEdit>("QzFiltreCalc_CARI_ADET_1")->SetValue(6);
    TQzAdQuery filtered;
    filtered.SetConnection(&db.Db);
    filtered.SQL().SetText("SELECT CARI.ID FROM CARI WHERE 1=1");
    genel.FFormSQLKodAktar(&filtered, &form, "C");
    filtered.Open();
    ASSERT_EQ(filtered.RecordCount(), 1);
    EXPECT_EQ(filtered.FieldByName("ID")->AsInteger(), 2);
}

// The scroll area is deleted first, so the form has none during the load. "ComboOZEL" takes the
// sort combo's items after the empty first entry, giving 2 items. The stored CARI.KOD selects
// "Kodu" and fires exactly one index change. Saving then writes the origin of the new choice,
// CARI.AD.
TEST_F(CustomFields, SingleFieldComboKeepsItsChoice) {
    delete scroll;
    TQzLangComboBox sort(&form, &form);
    sort.addItems({"Yok", "Adı", "Kodu"});
    sort.FieldList().SetText("\r\nCARI.AD\r\nCARI.KOD");
    TQzLangComboBox chosen(&form, &form);
    chosen.SetName("ComboOZEL");
    int changes = 0;
    QObject::connect(&chosen, &QComboBox::currentIndexChanged, [&] { ++changes; });
    WriteIni("FilterCustCriter.ini", "[TF_StokListeF]\r\nValue=CARI.KOD\r\n");
    genel.FFormOzelKriterYukle(&form, &sort, {}, nullptr, nullptr, {});
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.currentText(), "Kodu");
    EXPECT_EQ(changes, 1);
    chosen.setCurrentIndex(0);
    genel.FFormOzelKriterKaydet(&form);
    EXPECT_EQ(IniText("FilterCustCriter.ini"), "[TF_StokListeF]\r\nValue=CARI.AD\r\n");
}

} // namespace
