// The sort frame: its combos from a Firebird query's field origins, "FilterSort.Ini" byte for byte, and
// the ORDER BY clause run on the database.
#include "data/db/qz_memory_data.h"
#include "data/widgets/forms/key_press_hook.h"
#include "data/widgets/forms/qz_form_base.h"
#include "data/widgets/sort/filter_sort_file.h"
#include "data/widgets/sort/fr_filtre_siralama.h"
#include "filter_db.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/qz_owned.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Two empty form types whose class names become record keys; the second name is long enough to be
// cut when stored.
class TF_CariListeF : public TQzFormBaseF {};
class TF_FaturaListesiFormuF_Uzun : public TQzFormBaseF {};

// Reads the expected file bytes from a hex text fixture, skipping lines that start with '#'. A
// failed open fails the check but carries on with whatever was read.
QByteArray Fixture() {
    QFile file(FixturePath("data/filter_sort.hex"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray hex;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.startsWith('#'))
            hex += line;
    return QByteArray::fromHex(hex);
}

// A form with the sort page, its combos offering the given origins (entry 0 the empty choice).
struct TSortForm {
    // Builds a form of type F with the sort page from CreateFilterSortPage. It gives all five
    // combos the same four entries and origins, entry 0 being the empty choice.
    template <class F> static std::unique_ptr<TSortForm> Make(TQzGenelCmp& AGenel) {
        auto f = std::make_unique<TSortForm>();
        f->Form.reset(new F);
        f->Tabs = new TQzOwned<QTabWidget>(f->Form.get(), f->Form.get());
        AGenel.CreateFilterSortPage(f->Tabs, -1, nullptr);
        f->Frame = dynamic_cast<TFR_FiltreSiralama*>(f->Form->FindComponent("FR_FilterSort1"));
        for (int i = 0; i < 5; ++i) {
            TQzLangComboBox* combo = f->Frame->ComboSIRA[size_t(i)];
            combo->addItems({"Yok", "Adı", "İl", "Tarih"});
            combo->FieldList().AddStrings(QStringList{"", "CARI.ADI", "CARI.İL", "FATURA.TARIH"});
            f->Combos.push_back(combo);
            f->Checks.push_back(f->Frame->CheckTERS[size_t(i)]);
        }
        return f;
    }
    // Sets the combos and then the checks from the first onward. Lists shorter than five leave the
    // remaining controls as they were.
    void Choose(std::initializer_list<int> AIndexes, std::initializer_list<bool> AReverse) {
        size_t i = 0;
        for (int index : AIndexes)
            Combos[i++]->setCurrentIndex(index);
        i = 0;
        for (bool reverse : AReverse)
            Checks[i++]->setChecked(reverse);
    }
    // The current index of each combo in order; -1 means nothing is chosen.
    std::vector<int> Chosen() const {
        std::vector<int> indexes;
        for (auto* combo : Combos)
            indexes.push_back(combo->currentIndex());
        return indexes;
    }

    std::unique_ptr<TQzFormBaseF> Form;
    QTabWidget* Tabs = nullptr;
    TFR_FiltreSiralama* Frame = nullptr;
    std::vector<TQzLangComboBox*> Combos;
    std::vector<QCheckBox*> Checks;
};

class SortSettings : public ::testing::Test {
protected:
    // ProgramFolder points at the temp folder, so "FilterSort.Ini" under IniDizini lives there and
    // each case starts without one.
    void SetUp() override { genel.ProgramFolder = temp.Path(); }
    QString SortFile() { return genel.IniDizini() + "FilterSort.Ini"; }
    QByteArray SortBytes() {
        QFile file(SortFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteSortFile(const QByteArray& bytes) {
        QFile file(SortFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    TempFolder temp;
    TQzGenelCmp genel;
};

// The first save passes the frame, not the form, and makes a 541-byte file holding one record. The
// TF_CariListeF record is written first. Saving it again after the second form's record replaces
// it at the same place, so the whole file matches the fixture.
TEST_F(SortSettings, FileHoldsOneRecordPerFormInTheAnsiCodePage) {
    auto cari = TSortForm::Make<TF_CariListeF>(genel);
    cari->Choose({2}, {});
    genel.FFormSiralamaKaydet(cari->Frame, cari->Combos, cari->Checks, "");
    EXPECT_EQ(SortBytes().size(), 541); // the first save makes the file

    auto fatura = TSortForm::Make<TF_FaturaListesiFormuF_Uzun>(genel);
    fatura->Choose({3}, {true});
    genel.FFormSiralamaKaydet(fatura->Form.get(), fatura->Combos, fatura->Checks, "Satış");
    cari->Choose({1, 2}, {false, true});
    genel.FFormSiralamaKaydet(cari->Form.get(), cari->Combos, cari->Checks, ""); // replaced in place
    EXPECT_EQ(SortBytes().toHex().toStdString(), Fixture().toHex().toStdString());

    // The cut key is found again; an origin no longer offered leaves its combo without a choice.
    auto again = TSortForm::Make<TF_FaturaListesiFormuF_Uzun>(genel);
    genel.FFormSiralamaYukle(again->Frame, again->Combos, again->Checks, "Satış");
    // The loaded record gives combo 0 index 3 with its check set; every other combo goes to 0.
    EXPECT_EQ(again->Chosen(), std::vector<int>({3, 0, 0, 0, 0}));
    EXPECT_TRUE(again->Checks[0]->isChecked());
    again->Combos[1]->FieldList().SetStrings(2, "CARI.ILCE");
    auto cariAgain = TSortForm::Make<TF_CariListeF>(genel);
    // Entry 2 of combo 1 now offers CARI.ILCE instead of CARI.İL. The saved choice for that combo
    // finds no match and ends at -1, yet its check is still restored.
    cariAgain->Combos[1]->FieldList().SetStrings(2, "CARI.ILCE");
    genel.FFormSiralamaYukle(cariAgain->Form.get(), cariAgain->Combos, cariAgain->Checks, "");
    EXPECT_EQ(cariAgain->Chosen(), std::vector<int>({1, -1, 0, 0, 0}));
    EXPECT_TRUE(cariAgain->Checks[1]->isChecked());
}

// For both cut lengths, loading clears the preset 3,3 choices and the checks, meaning no record
// was found. The following save writes exactly the fixture's first 541 bytes, one TF_CariListeF
// record.
TEST_F(SortSettings, CutFileGivesNoRecordAndIsRepairedOnSave) {
    for (int cut : {30, 100}) {
        WriteSortFile(Fixture().left(cut));
        auto cari = TSortForm::Make<TF_CariListeF>(genel);
        cari->Choose({3, 3}, {true, true});
        genel.FFormSiralamaYukle(cari->Form.get(), cari->Combos, cari->Checks, "");
        EXPECT_EQ(cari->Chosen(), std::vector<int>({0, 0, 0, 0, 0}));
        EXPECT_FALSE(cari->Checks[0]->isChecked());

        cari->Choose({1, 2}, {false, true});
        genel.FFormSiralamaKaydet(cari->Form.get(), cari->Combos, cari->Checks, "");
        EXPECT_EQ(SortBytes(), Fixture().left(541)) << cut;
    }
    // A record with a bad length byte reads no further than its field.
    QByteArray bytes = Fixture();
    bytes[0] = char(200);
    // The 13-character class name comes back padded with 17 NUL characters, filling a 30-character
    // key field.
    EXPECT_EQ(TFilterSortFile::Decode(bytes).Key, "TF_CariListeF" + QString(17, QChar(0)));
}

TEST_F(SortSettings, CombosOfferTheQueryFieldsOrigins) {
    TFilterDatabase db(temp.Path());
    RunScript(db.Db, "CREATE TABLE IL (KOD INTEGER, ADI VARCHAR(20), NOTLAR BLOB SUB_TYPE 1);\nCOMMIT;\n");
    auto form = TSortForm::Make<TF_CariListeF>(genel);
    TQzAdQuery one;
    one.SetConnection(&db.Db);
    one.SQL().SetText("SELECT C.TARIH, C.CARI_ADI, C.ID, 1 AS SABIT FROM CARI C");
    one.Open();
    // Origins are listed in name order, CARI_ADI, ID, TARIH, not in select order. The computed
    // SABIT has no origin and gets no entry. Every combo keeps "Yok" at entry 0.
    genel.FFormSiralamaComboAktar(&one, form->Combos);
    for (TQzLangComboBox* combo : form->Combos) {
        ASSERT_EQ(combo->count(), 4);
        EXPECT_EQ(combo->itemText(0), "Yok");
        EXPECT_EQ(combo->itemText(1), "CARI.CARI_ADI");
        EXPECT_EQ(combo->itemText(3), "CARI.TARIH");
        EXPECT_EQ(combo->FieldList().ToStringList(),
                  QStringList({"", "CARI.CARI_ADI", "CARI.ID", "CARI.TARIH"}));
    }

    TQzAdQuery two;
    two.SetConnection(&db.Db);
    two.SQL().SetText("SELECT C.ID, I.ADI, I.NOTLAR FROM CARI C JOIN IL I ON I.KOD = C.ADET");
    two.Open();
    // Refilling replaces the old entries. With two tables in the query, each item shows its table
    // in parentheses. The blob NOTLAR gets no entry, leaving 3 items.
    genel.FFormSiralamaComboAktar(&two, form->Combos);
    EXPECT_EQ(form->Combos[4]->count(), 3); // the blob is no sort field
    EXPECT_EQ(form->Combos[4]->itemText(1), "CARI.ID (CARI)");
    EXPECT_EQ(form->Combos[4]->itemText(2), "IL.ADI (IL)");
}

// A field named OZELALANTANIM_7 is shown with the BASLIK of the row whose BLKODU is 7. Its stored
// origin loses the double quotes and becomes CARI.OZELALANTANIM_7.
TEST_F(SortSettings, UserDefinedFieldsShowTheirTitles) {
    TQzMemoryData titles;
    titles.AddFieldDef("BLKODU", TFieldType::ftInteger);
    titles.AddFieldDef("BASLIK", TFieldType::ftString, 40);
    titles.Open();
    titles.AppendRecord({7, "Müşteri Grubu"});
    genel.OzelAlanQuery = &titles;
    TQzMemoryData data;
    data.AddFieldDef("OZELALANTANIM_7", TFieldType::ftString, 10);
    data.AddFieldDef("AD", TFieldType::ftString, 10);
    data.Open();
    data.FieldByName("OZELALANTANIM_7")->Origin = "\"CARI\".\"OZELALANTANIM_7\"";
    data.FieldByName("AD")->Origin = "CARI.AD";
    auto form = TSortForm::Make<TF_CariListeF>(genel);
    genel.FFormSiralamaComboAktar(&data, {form->Combos[0]});
    EXPECT_EQ(form->Combos[0]->itemText(1), "CARI.AD");
    EXPECT_EQ(form->Combos[0]->itemText(2), "Müşteri Grubu");
    EXPECT_EQ(form->Combos[0]->FieldList()[2], "CARI.OZELALANTANIM_7");
}

TEST_F(SortSettings, OrderByTakesEachOriginOnceAndRuns) {
    TFilterDatabase db(temp.Path());
    auto form = TSortForm::Make<TF_CariListeF>(genel);
    for (TQzLangComboBox* combo : form->Combos) {
        combo->clear();
        combo->addItems({"Yok", "Adet", "Kimlik", "Adet (2)"});
        combo->FieldList().SetText("\r\nCARI.ADET\r\nCARI.ID\r\nARI.ADET");
    }
    // Combos 0 and 1 both pick CARI.ADET, and only the first counts; its check gives DESC. Combo 2
    // adds CARI.ID, so the query gets one extra line and lists rows by ADET descending, then ID.
    form->Choose({1, 1, 2, 0, 0}, {true, false, false});
    TQzAdQuery query;
    query.SetConnection(&db.Db);
    query.SQL().SetText("SELECT ID FROM CARI");
    EXPECT_EQ(genel.FFormSiralamaSQLAktar(form->Form.get(), &query, ""), "ORDER BY  CARI.ADET DESC, CARI.ID");
    EXPECT_EQ(query.SQL().Count(), 2);
    query.Open();
    QList<int> ids;
    for (; !query.Eof(); query.Next())
        ids << query.FieldByName("ID")->AsInteger();
    EXPECT_EQ(ids, QList<int>({5, 6, 3, 2, 1, 4}));

    // An origin whose text sits inside one already chosen is still its own field.
    form->Choose({1, 3, 0}, {false, false});
    // "ARI.ADET" sits inside "CARI.ADET" as text but is still added, because whole origins are
    // compared.
    EXPECT_EQ(genel.FFormSiralamaSQLAktar(form->Form.get(), nullptr, ""), "ORDER BY  CARI.ADET, ARI.ADET");
    form->Choose({0, 0, 0}, {});
    EXPECT_EQ(genel.FFormSiralamaSQLAktar(form->Form.get(), nullptr, ""), "");
    EXPECT_EQ(genel.FFormSiralamaSQLAktar(form->Form.get(), nullptr, "X"), ""); // no "XComboSIRA1"
}

// Index 1 places the "Sıralama" sheet, named "TabSIRA" and owned by the tabs' form, between
// "Liste" and "Filtre". The frame's first combo is the one the form reports. A key pressed on the
// last reverse check reaches the handler with its text.
TEST_F(SortSettings, SortPageSitsWhereAskedAndHearsKeys) {
    TQzFormBaseF form;
    auto* tabs = new TQzOwned<QTabWidget>(&form, &form);
    tabs->addTab(new QWidget, "Liste");
    tabs->addTab(new QWidget, "Filtre");
    QString keys;
    QWidget* sheet = genel.CreateFilterSortPage(tabs, 1, [&keys](TObject*, QChar& key) { keys += key; });
    EXPECT_EQ(tabs->indexOf(sheet), 1);
    EXPECT_EQ(tabs->tabText(1), "Sıralama");
    EXPECT_EQ(dynamic_cast<TComponent*>(sheet)->Name(), "TabSIRA");
    EXPECT_EQ(dynamic_cast<TComponent*>(sheet)->Owner(), &form);
    auto* frame = dynamic_cast<TFR_FiltreSiralama*>(form.FindComponent("FR_FilterSort1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(form.GetComboSIRA(), frame->ComboSIRA[0]);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(frame->CheckTERS[4], &key);
    EXPECT_EQ(keys, "a");
}

} // namespace
