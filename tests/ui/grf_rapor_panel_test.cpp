// The graphic report design panel and the grid menu's report actions, on a real window and grid.
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "grid_test_support.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/reports/grf_rapor_commands.h"
#include "ui/reports/grf_rapor_file.h"
#include "ui/reports/grf_rapor_panel.h"
#include "ui/reports/qz_grid_grf_rapor.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <gtest/gtest.h>

using enum TFieldType;

namespace {

// Runs the panels' dialogs through a script and answers every message box, keeping its text.
struct ScriptedPresenter : IMessagePresenter {
    std::function<void(QDialog&)> OnPanel;
    QStringList Messages;
    int MessageAnswer = QMessageBox::Ok;
    ScriptedPresenter() { SetMessagePresenter(this); }
    ~ScriptedPresenter() override { SetMessagePresenter(nullptr); }
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
            Messages << box->text();
            return MessageAnswer;
        }
        if (OnPanel)
            OnPanel(Dialog);
        return Dialog.result();
    }
};

struct PanelGrid : GridOnTable {
    TQzGrfRaporPanel Panel{Genel.get()};
    ScriptedPresenter Script;
    PanelGrid() {
        DefineTable(Table, {{"TARIH", ftDateTime},
                            {"BOLGE", ftString, 10},
                            {"MIKTAR", ftFloat},
                            {"ADET", ftInteger},
                            {"TUTAR", ftFloat}});
        Table.FieldByName("ADET")->Origin = "S.ADET"; // names a field after its dot: named by its origin
        Table.FieldByName("TUTAR")->Origin = "S.YOK"; // names none: named by its field name
        Table.AppendRecord({EncodeDate(2024, 3, 4), "A", 1.0, 2, 3.0});
        Show();
    }
    QString Ini() { return Panel.GrfIniDosyaAdi(*Grid); }
    TField* F(const char* Name) { return Panel.GrfRapor_M.FieldByName(Name); }
    void SelectGroup(const QString& Value) {
        for (int i = 0; i < Panel.ComboBoxYatayField->Values().Count(); ++i)
            if (Panel.ComboBoxYatayField->Values()[i] == Value)
                Panel.ComboBoxYatayField->setCurrentIndex(i);
        Panel.ComboBoxYatayFieldChange();
    }
    void SelectAnaliz(int Tip) {
        for (int i = 0; i < Panel.ComboBoxAnlzTipi->Values().Count(); ++i)
            if (Panel.ComboBoxAnlzTipi->Values()[i] == QString::number(Tip))
                Panel.ComboBoxAnlzTipi->setCurrentIndex(i);
    }
    void AddValue(const QString& Field, int Kind, int Colour) {
        Panel.sSpeedButton2Click();
        F("FIELD_NAME")->SetAsString(Field);
        F("ISLEM_TURU")->SetAsInteger(Kind);
        F("COLOR")->SetAsInteger(Colour);
        Panel.GrfRapor_M.Post();
    }
    // Designs a report through the menu's "add" action.
    void Add(const QString& Name, const QString& Group, int Tip, const QString& Field) {
        Script.OnPanel = [&](QDialog&) {
            Panel.EditGrfAdi->setText(Name);
            SelectGroup(Group);
            SelectAnaliz(Tip);
            AddValue(Field, 1, 255);
            Panel.sBitBtnAS2Click();
        };
        Panel.GrfEkleClick(*Grid);
    }
};

TEST(GrfRaporPanel, FieldListsByOriginAndTheAnalysisPanelForDates) {
    PanelGrid t;
    TQzGridGrfRapor rapor;
    rapor.SetComponent(t.Genel.get(), &t.Table, t.Grid, t.Ini());
    t.Panel.GrfRaporDoldur(rapor);
    QStringList groups;
    for (int i = 0; i < t.Panel.ComboBoxYatayField->Values().Count(); ++i)
        groups << t.Panel.ComboBoxYatayField->Values()[i];
    EXPECT_EQ(groups, QStringList({"TARIH", "BOLGE", "MIKTAR", "S.ADET", "TUTAR"}));
    QStringList numeric;
    for (int i = 0; i < t.Panel.ListBoxFieldListValue->count(); ++i)
        numeric << t.Panel.ListBoxFieldListValue->item(i)->text();
    EXPECT_EQ(numeric, QStringList({"MIKTAR", "S.ADET", "TUTAR"}));
    EXPECT_EQ(t.Panel.ListBoxFieldList->count(), 3);
    t.SelectGroup("TARIH");
    EXPECT_FALSE(t.Panel.TrhPanelAnaliz->isHidden());
    t.SelectAnaliz(6);
    t.SelectGroup("BOLGE");
    EXPECT_TRUE(t.Panel.TrhPanelAnaliz->isHidden());
    EXPECT_EQ(t.Panel.ComboBoxAnlzTipi->Values()[t.Panel.ComboBoxAnlzTipi->currentIndex()], "-1");
    // A new value row: a sum in a random colour; posting it without a field is refused.
    t.Panel.sSpeedButton2Click();
    EXPECT_EQ(t.F("ISLEM_TURU")->AsInteger(), 1);
    const int colour = t.F("COLOR")->AsInteger();
    EXPECT_TRUE((colour & 0xFF) < 255 && ((colour >> 8) & 0xFF) < 255 && (colour >> 16) < 255);
    EXPECT_ANY_THROW(t.Panel.GrfRapor_M.Post());
    EXPECT_EQ(t.Script.Messages.value(0), "Veri alanını seçiniz.");
    t.F("FIELD_NAME")->SetAsString("S.ADET");
    t.Panel.GrfRapor_M.Post();
    EXPECT_EQ(t.F("ISLEM_TURU_STR")->AsString(), "Toplamı");
    EXPECT_EQ(t.F("FIELD_NAME_STR")->AsString(), t.Panel.ListBoxFieldList->item(1)->text());
}

// The saved line is exactly what the report file reads, with two commas before the analysis type.
TEST(GrfRaporPanel, WritesTheReportLine) {
    PanelGrid t;
    t.Add("Satislar", "TARIH", 2, "MIKTAR");
    EXPECT_EQ(t.Ini(), t.Genel->IniDizini() + "Graphics/F_StokListeF_QZRXDBGrid1.ini");
    EXPECT_EQ(TGrfRaporFile(t.Ini()).Value("Satislar"), "Satislar=TARIH,MIKTAR=1=255,,[ANALIZGUN]=2");
    EXPECT_TRUE(
        QString::fromUtf8(ReadFile(t.Ini())).contains("Satislar=Satislar=TARIH,MIKTAR=1=255,,[ANALIZGUN]=2"));
}

// Checks in order, each leaving the panel open: name, grouping field, values, duplicates (any letter
// case, unless it is the report being edited); a name that would leave the folder or break the file is
// refused like a blank one.
TEST(GrfRaporPanel, ChecksBeforeSavingAndRenames) {
    PanelGrid t;
    t.Add("Satislar", "TARIH", 2, "MIKTAR");
    QStringList steps;
    t.Script.OnPanel = [&](QDialog& D) {
        auto attempt = [&](const QString& Name) {
            t.Panel.EditGrfAdi->setText(Name);
            t.Script.Messages.clear();
            SafeCall([&] { t.Panel.sBitBtnAS2Click(); }); // as the button runs it
            steps << (D.result() == QDialog::Accepted ? QStringLiteral("OK") : t.Script.Messages.value(0));
        };
        attempt("  ");
        attempt("../Satislar");
        attempt("a=b");
        t.Panel.ComboBoxYatayField->setCurrentIndex(-1);
        attempt("Yeni");
        t.SelectGroup("BOLGE");
        attempt("Yeni");
        t.AddValue("S.ADET", 2, 65280);
        attempt("SATISLAR");
        attempt("Yeni");
    };
    t.Panel.GrfEkleClick(*t.Grid);
    const QString eksik = "Eksik/Geçersiz bilgi girişi : ";
    EXPECT_EQ(steps,
              QStringList({eksik + "Grafik Rapor Adı", eksik + "Grafik Rapor Adı", eksik + "Grafik Rapor Adı",
                           eksik + "Gruplanacak Veri Alanı", "En az 1 veri alanı giriniz.",
                           "Bu isimde bir rapor mevcut.\nLütfen rapor adını değiştirin.", "OK"}));
    EXPECT_EQ(TGrfRaporFile(t.Ini()).Value("Yeni"), "Yeni=BOLGE,S.ADET=2=65280,,[ANALIZGUN]=-1");

    // Designing Satislar again through the menu: its own name in other letters is accepted, and the key
    // of the old name goes.
    t.Script.OnPanel = [&](QDialog& D) {
        if (auto* list = D.findChild<QListWidget*>("ListBoxRaporlar")) {
            ASSERT_EQ(list->count(), 2);
            list->setCurrentRow(0); // sorted: Satislar, Yeni
            t.Panel.sBitBtnAS5Click();
            return;
        }
        EXPECT_EQ(t.Panel.EditGrfAdi->text(), "Satislar");
        EXPECT_FALSE(t.Panel.TrhPanelAnaliz->isHidden());
        EXPECT_EQ(t.Panel.GrfRapor_M.RecordCount(), 1);
        t.Panel.EditGrfAdi->setText("SATISLAR 2");
        t.Panel.sBitBtnAS2Click();
    };
    t.Panel.GrfOnizlemeClick(*t.Grid, TGrfIslem::Tasarla);
    EXPECT_EQ(TGrfRaporFile(t.Ini()).RaporAdlari(), QStringList({"Yeni", "SATISLAR 2"}));
    EXPECT_EQ(TGrfRaporFile(t.Ini()).Value("SATISLAR 2"), "SATISLAR 2=TARIH,MIKTAR=1=255,,[ANALIZGUN]=2");
}

// The menu's commands: delete after a Yes, and the message when the grid has no report.
TEST(GrfRaporPanel, MenuCommandsDeleteAndSayWhenThereIsNone) {
    PanelGrid t;
    RegisterGrfRaporCommands();
    EXPECT_TRUE(TQzGridCommands::Has(TQzGridCommand::GraphicDelete));
    t.Script.OnPanel = [](QDialog&) {};
    t.Panel.GrfOnizlemeClick(*t.Grid, TGrfIslem::Onizleme);
    EXPECT_EQ(t.Script.Messages, QStringList({"Kayıtlı grafik rapor yok"}));
    t.Add("Tek", "BOLGE", -1, "MIKTAR");
    t.Script.Messages.clear();
    t.Script.MessageAnswer = QMessageBox::Yes;
    // One report in the list: OK takes it without a selection.
    t.Script.OnPanel = [&](QDialog&) { t.Panel.sBitBtnAS5Click(); };
    t.Panel.GrfOnizlemeClick(*t.Grid, TGrfIslem::Sil);
    EXPECT_EQ(t.Script.Messages, QStringList({"Grafik raporu silinecek.\nDevam etmek istiyor musunuz?"}));
    EXPECT_TRUE(TGrfRaporFile(t.Ini()).RaporAdlari().isEmpty());
}

} // namespace
