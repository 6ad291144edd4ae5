/*
 * Tests the summary footer of the database grid: a row of TQzFooterCalcEdit boxes, one per column,
 * each showing one statistic of its field over all records, such as max, min, sum, average or
 * count. FooterGrid builds a table with a hidden calculated field OKUMA whose OnCalcFields counts
 * record reads, so a test can tell whether a footer pass walked the records. The tests cover
 * figure formats, when passes run, and how a chosen statistic is stored in a settings file per
 * window, grid and field. They also cover designed statistics, box placement under scrolled and
 * fixed columns, the chooser popup, a SQLite query, and figures too wide for their box.
 */
#include "data/db/connection.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "grid_test_support.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui/popup/qz_popup.h"
#include "ui_test_util.h"

#include <QFileInfo>
#include <QListWidget>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <optional>

using namespace UiTest;
using enum TFieldType;

namespace {

// A grid with a footer over one float column TUTAR (#,##0.00), one integer column ADET and a
// calculated column that counts how often the records are read.
struct FooterGrid : GridOnTable {
    // Incremented on every OnCalcFields call, that is, on every record read.
    int Reads = 0;
    // The table is closed to add the calculated field and then reopened. Each value becomes one
    // row holding a name, the value or null for nullopt, and its 1-based row number as ADET.
    explicit FooterGrid(const std::vector<std::optional<double>>& Values) {
        DefineTable(Table, {{"AD", ftString}, {"TUTAR", ftFloat}, {"ADET", ftInteger}});
        Table.Close();
        TField* calc = NewField(ftInteger);
        calc->SetFieldName(QStringLiteral("OKUMA"));
        calc->SetFieldKind(TFieldKind::fkCalculated);
        calc->Visible = false;
        calc->SetDataSet(&Table);
        Table.OnCalcFields = [this](TDataSet* ds) {
            ++Reads;
            ds->FieldByName("OKUMA")->SetAsInteger(Reads);
        };
        Table.Open();
        Table.FieldByName("TUTAR")->DisplayFormat = QStringLiteral("#,##0.00");
        int n = 0;
        for (const auto& v : Values)
            Table.AppendRecord({QStringLiteral("satır %1").arg(++n), v ? QVariant(*v) : QVariant(), n});
        Table.First();
    }
    // Looks a box up by exact field name; as the first test shows, lower case or blank names
    // return nullptr.
    TQzFooterCalcEdit* Box(const QString& Field) { return Grid->GetSummaryFooterCalcEdit(Field); }
    // The footer is switched on only after the grid is shown, and Pump lets its boxes be laid out.
    void Open() {
        Show(700, 300);
        Grid->SetQz_SummaryFooter(true);
        Pump();
    }
};

} // namespace

// One pass fills every statistic; the box shows the chosen one in the field's format (Turkish here).
TEST(SummaryFooter, AccumulatorTableAndTurkishFormat) {
    struct Case {
        std::vector<std::optional<double>> Values;
        TMathType Type;
        const char* Shown;
    };
    // For -5 and -3: max -3, min -5, sum -8, average -4, count 2, none 0. A null is counted as a
    // record but adds no value, so 1234.5 and null give sum 1234.5, count 2 and average 617.25.
    // Min and max of null, 7, null are both 7. 1000000.125 rounds to 1.000.000,13, and an empty
    // table shows 0,00.
    const Case cases[] = {
        {{-5, -3}, TMathType::mtmax, "-3,00"},
        {{-5, -3}, TMathType::mtmin, "-5,00"},
        {{-5, -3}, TMathType::mttoplami, "-8,00"},
        {{-5, -3}, TMathType::mtortlamasi, "-4,00"},
        {{-5, -3}, TMathType::mtsayisi, "2,00"},
        {{-5, -3}, TMathType::mtnone, "0,00"},
        {{1234.5, std::nullopt}, TMathType::mttoplami, "1.234,50"},
        {{1234.5, std::nullopt}, TMathType::mtsayisi, "2,00"},
        {{1234.5, std::nullopt}, TMathType::mtortlamasi, "617,25"},
        {{std::nullopt, 7, std::nullopt}, TMathType::mtmin, "7,00"},
        {{std::nullopt, 7, std::nullopt}, TMathType::mtmax, "7,00"},
        {{1000000.125}, TMathType::mttoplami, "1.000.000,13"},
        {{}, TMathType::mttoplami, "0,00"},
    };
    for (const Case& c : cases) {
        FooterGrid t(c.Values);
        t.Open();
        TQzFooterCalcEdit* box = t.Box("TUTAR");
        ASSERT_NE(box, nullptr);
        // Both the setter and the VRSMathType field are given the case's type before the pass.
        box->SetMathType(c.Type);
        box->VRSMathType = c.Type;
        t.Grid->SummaryFooter()->Calc();
        // FullText is compared because it holds the whole figure, whatever the box width.
        EXPECT_EQ(box->FullText(), QString::fromUtf8(c.Shown)) << "type " << int(c.Type);
    }
    // An integer column without a display format shows the general number form.
    FooterGrid t({1, 2, 3});
    t.Open();
    t.Box("ADET")->SetMathType(TMathType::mttoplami);
    t.Grid->SummaryFooter()->Calc();
    // 1+2+3 gives 6, shown without decimals because ADET has no display format.
    EXPECT_EQ(t.Box("ADET")->text(), QStringLiteral("6"));
    EXPECT_EQ(t.Grid->GetSummaryFooterValue("ADET"), 6);
    // GetCalcEdit matches the field name regardless of case, while GetSummaryFooterCalcEdit needs
    // it exactly.
    EXPECT_EQ(t.Grid->GetCalcEdit("adet"), t.Box("ADET"));
    EXPECT_EQ(t.Grid->GetSummaryFooterCalcEdit("adet"), nullptr);
    EXPECT_EQ(t.Grid->GetSummaryFooterCalcEdit(" "), nullptr);
}

// Switching a box to another statistic needs no new pass; posting, appending and deleting do.
TEST(SummaryFooter, PassesRunOnlyWhenTheRecordsChanged) {
    FooterGrid t({10, 20, 30});
    t.Open();
    t.Box("TUTAR")->SetMathType(TMathType::mttoplami);
    t.Grid->SummaryFooter()->Calc();
    EXPECT_EQ(t.Box("TUTAR")->text(), QStringLiteral("60,00"));
    // Reads taken after the first pass; switching to max and two Next calls must not add to it.
    const int reads = t.Reads;
    t.Box("TUTAR")->SetMathType(TMathType::mtmax);
    t.Grid->SummaryFooter()->Calc();
    EXPECT_EQ(t.Box("TUTAR")->text(), QStringLiteral("30,00"));
    t.Table.Next();
    t.Table.Next();
    EXPECT_EQ(t.Reads - reads, 0) << "a scroll or a switch walked the records";
    // Appending 50 runs a pass on its own, and the box, still on max, shows 50,00.
    t.Table.AppendRecord({QStringLiteral("yeni"), 50.0, 4});
    EXPECT_EQ(t.Box("TUTAR")->text(), QStringLiteral("50,00"));
    t.Table.First();
    t.Table.Edit();
    // Changing the first record from 10 to 70 and posting makes 70 the max.
    t.Table.FieldByName("TUTAR")->SetAsFloat(70);
    t.Table.Post();
    EXPECT_EQ(t.Box("TUTAR")->text(), QStringLiteral("70,00"));
    // Deleting the current record, the 70, leaves max 50.
    t.Table.Delete();
    EXPECT_EQ(t.Box("TUTAR")->text(), QStringLiteral("50,00"));
    EXPECT_EQ(t.Table.RecNo(), 1); // each pass put the cursor back
}

// A designed statistic wins over the settings file; a user's choice is written when the box goes.
TEST(SummaryFooter, StatisticChoiceIsKeptPerWindowGridAndField) {
    {
        FooterGrid t({1, 2});
        // A designed item for max; its name " tutar " is trimmed and upper-cased to TUTAR, so it
        // matches the field.
        t.Grid->Qz_SummaryFooterMT().Add().MathType = TMathType::mtmax;
        t.Grid->Qz_SummaryFooterMT().SetFieldName(0, QStringLiteral(" tutar "));
        t.Open();
        EXPECT_EQ(t.Box("TUTAR")->MathType(), TMathType::mtmax);
        EXPECT_EQ(t.Box("ADET")->MathType(), TMathType::mtnone);
        const QString adetFile = t.Box("ADET")->SettingsFileName();
        // The file name joins the window, grid and field names in the Grid_SummaryFooter folder.
        EXPECT_TRUE(adetFile.endsWith("/Grid_SummaryFooter/TF_StokListeF_QZRXDBGrid1_ADET.ini"));
        t.Box("ADET")->SetMathType(TMathType::mtsayisi);
        t.Box("TUTAR")->SetMathType(TMathType::mtmin);
        const QString tutarFile = t.Box("TUTAR")->SettingsFileName();
        t.Table.Close(); // the boxes go with the dataset's closing
        // The count choice was written as MathType=3, with CRLF line ends under an empty section
        // name.
        EXPECT_EQ(ReadFile(adetFile), QByteArray("[]\r\nMathType=3\r\n"));
        t.Table.Open();
        // After reopening, LayoutBoxes rebuilds the boxes, which read their settings again.
        t.Grid->SummaryFooter()->LayoutBoxes();
        EXPECT_EQ(t.Box("ADET")->MathType(), TMathType::mtsayisi);
        EXPECT_EQ(t.Box("TUTAR")->MathType(), TMathType::mtmax); // designed, whatever the file says
        // TUTAR's choice was still written to its file, even though the designed max wins on
        // reading.
        EXPECT_TRUE(QFileInfo::exists(tutarFile));
        t.Box("ADET")->SetMathType(TMathType::mtnone);
        // Deleting the window writes the files too; the none choice is stored as 0.
        delete t.Window; // closing the window
        t.Window = nullptr;
        EXPECT_EQ(ReadFile(adetFile), QByteArray("[]\r\nMathType=0\r\n"));
    }
}

TEST(SummaryFooter, WithoutAGeneralComponentBoxesStartEmptyAndWriteNothing) {
    FooterGrid t({1, 2});
    // With the general component gone, boxes get no settings file and start at none, and the
    // integer box shows 0.
    t.Genel.reset();
    t.Open();
    EXPECT_EQ(t.Box("ADET")->MathType(), TMathType::mtnone);
    EXPECT_EQ(t.Box("ADET")->SettingsFileName(), QString());
    EXPECT_EQ(t.Box("ADET")->text(), QStringLiteral("0"));
}

TEST(SummaryFooter, DesignedNamesAreUniqueAndUpperCase) {
    TQz_SummaryFooterCollection designed;
    designed.Add();
    designed.Add();
    // Names are trimmed and upper-cased when set.
    designed.SetFieldName(0, QStringLiteral(" Tutar "));
    EXPECT_EQ(designed.Items(0).FieldName(), QStringLiteral("TUTAR"));
    try {
        // A second item whose name differs only in case throws, and the message names the rejected
        // text.
        designed.SetFieldName(1, QStringLiteral("tutar"));
        FAIL() << "a duplicate name was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("\"tutar\" adında item mevcuttur."));
    }
    // A blank name shows as <.....> in DisplayName.
    designed.SetFieldName(0, QStringLiteral("  "));
    EXPECT_EQ(designed.Items(0).DisplayName(), QStringLiteral("<.....>"));
    EXPECT_EQ(designed.FindItem(QStringLiteral("x")), nullptr);
}

// Boxes sit under their columns: a fixed column's stays while the others scroll out to the left.
TEST(SummaryFooter, BoxesFollowScrollingAndFixedColumns) {
    GridOnTable t;
    std::vector<TFieldSpec> fields;
    for (int i = 0; i < 12; ++i)
        fields.push_back({QStringLiteral("S%1").arg(i), ftFloat});
    DefineTable(t.Table, fields);
    t.Table.AppendRecord({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    t.Show(400, 200);
    // One fixed column, S0, set before the footer is switched on.
    t.Grid->SetFixedCols(1);
    t.Grid->SetQz_SummaryFooter(true);
    Pump();
    TQzFooterCalcEdit* fixed = t.Grid->GetSummaryFooterCalcEdit("S0");
    TQzFooterCalcEdit* second = t.Grid->GetSummaryFooterCalcEdit("S1");
    ASSERT_TRUE(fixed && second);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_TRUE(second->isVisible());
    const int fixedLeft = fixed->x();
    // The footer lies under the rows, which end above it.
    EXPECT_LE(t.Grid->viewport()->geometry().bottom(), t.Grid->SummaryFooter()->geometry().top());
    // Each box is one pixel narrower than its column.
    EXPECT_EQ(second->width(), t.Grid->GridColumns().FindField("S1")->Width() - 1);
    // Scrolling fully right moves S1 out of view, while the fixed S0 box keeps its x and S11 comes
    // into view.
    t.Grid->horizontalScrollBar()->setValue(t.Grid->horizontalScrollBar()->maximum());
    Pump();
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->x(), fixedLeft);
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(t.Grid->GetSummaryFooterCalcEdit("S11")->isVisible());
    // Switching the footer off gives its space back to the rows: the viewport then reaches the
    // bottom of the contents, less any visible horizontal scroll bar.
    t.Grid->SetQz_SummaryFooter(false);
    EXPECT_FALSE(t.Grid->SummaryFooter()->isVisible());
    EXPECT_EQ(t.Grid->viewport()->geometry().bottom(),
              t.Grid->contentsRect().bottom() -
                  (t.Grid->horizontalScrollBar()->isVisible() ? t.Grid->horizontalScrollBar()->height() : 0));
}

// The chooser of the options form sets the box's statistic and shows it at once.
TEST(SummaryFooter, ChooserSetsTheStatistic) {
    FooterGrid t({2, 4});
    TQzRxDBGridPopup popup;
    t.Open();
    TQzFooterCalcEdit* box = t.Box("TUTAR");
    // The box's button opens the shared options form in its popup.
    box->Button()->trigger();
    TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    ASSERT_NE(form->QzPopup1->PopupForm(), nullptr);
    // Six statistics are listed; item 2 is the average.
    EXPECT_EQ(form->SummaryTypeList->count(), 6);
    EXPECT_EQ(form->SummaryTypeList->item(2)->text(), QStringLiteral("Ortalaması"));
    // Choosing the average shows (2+4)/2 = 3,00 at once, and the button gets an icon.
    form->SummaryTypeListClick(2);
    EXPECT_EQ(box->text(), QStringLiteral("3,00"));
    EXPECT_FALSE(box->Button()->icon().isNull());
    Pump();
    // The popup has closed once events are pumped.
    EXPECT_EQ(form->QzPopup1->PopupForm(), nullptr);
}

// On a real query the footer sums what the database holds.
TEST(SummaryFooter, SumsASqliteQuery) {
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("satis.qzdb"));
    ASSERT_EQ(
        Sqlite3(file, QStringLiteral("CREATE TABLE SATIS (ID INTEGER PRIMARY KEY, TUTAR FLOAT);"
                                     "INSERT INTO SATIS (TUTAR) VALUES (100.25), (200.5), (NULL), (-0.75);")),
        QString());
    TConnection db;
    db.SetDriverName(QStringLiteral("SQLite"));
    db.Params().SetValues(QStringLiteral("Database"), file);
    db.Open();
    GridOnTable t;
    TQuery query;
    query.SetConnection(&db);
    query.SQL().SetText(QStringLiteral("SELECT ID, TUTAR FROM SATIS"));
    t.Source.SetDataSet(&query);
    query.Open();
    query.FieldByName("TUTAR")->DisplayFormat = QStringLiteral("#,##0.00");
    t.Show();
    t.Grid->SetQz_SummaryFooter(true);
    TQzFooterCalcEdit* box = t.Grid->GetSummaryFooterCalcEdit("TUTAR");
    ASSERT_NE(box, nullptr);
    // 100.25 + 200.5 - 0.75 = 300.00; the NULL row adds nothing to the sum, but the count below
    // still includes it, giving 4.
    box->SetMathType(TMathType::mttoplami);
    t.Grid->SummaryFooter()->Calc();
    EXPECT_EQ(box->text(), QStringLiteral("300,00"));
    box->SetMathType(TMathType::mtsayisi);
    t.Grid->SummaryFooter()->Calc();
    EXPECT_EQ(box->text(), QStringLiteral("4,00"));
    t.Source.SetDataSet(nullptr);
}

// A figure wider than its box is cut visibly on the left and shown whole in the tip; room brings it back.
TEST(SummaryFooter, AWideFigureIsCutVisiblyNotSilently) {
    // 399500000 plus 0 sums to 399.500.000,00, which is too wide for a 60-pixel column.
    FooterGrid t({399500000, 0});
    t.Open();
    TQzFooterCalcEdit* box = t.Box("TUTAR");
    ASSERT_NE(box, nullptr);
    box->SetMathType(TMathType::mttoplami);
    t.Grid->SummaryFooter()->Calc();
    TQzColumn* column = t.Grid->GridColumns().FindField(QStringLiteral("TUTAR"));
    column->SetWidth(60);
    Pump();
    EXPECT_EQ(box->FullText(), QStringLiteral("399.500.000,00"));
    // The leading digits tell the size; the "…" stands at the end.
    EXPECT_TRUE(box->text().endsWith(QChar(0x2026))) << box->text().toStdString();
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("399"))) << box->text().toStdString();
    // While the figure is cut, the tooltip holds it whole; at 260 pixels it fits and the tip is
    // empty.
    EXPECT_EQ(box->toolTip(), QStringLiteral("399.500.000,00"));
    column->SetWidth(260);
    Pump();
    EXPECT_EQ(box->text(), QStringLiteral("399.500.000,00"));
    EXPECT_TRUE(box->toolTip().isEmpty());
    // A figure of a field without a format reads in the tip as the formatted figures beside it do.
    t.Table.First();
    t.Table.Edit();
    // ADET becomes 522956880 and 2, so the sum is 522956882.
    t.Table.FieldByName("ADET")->SetAsInteger(522956880);
    t.Table.Post();
    TQzFooterCalcEdit* count = t.Box("ADET");
    ASSERT_NE(count, nullptr);
    count->SetMathType(TMathType::mttoplami);
    t.Grid->SummaryFooter()->Calc();
    t.Grid->GridColumns().FindField(QStringLiteral("ADET"))->SetWidth(60);
    Pump();
    // FullText stays unformatted, but the tip groups thousands as the formatted boxes do.
    EXPECT_EQ(count->FullText(), QStringLiteral("522956882"));
    EXPECT_TRUE(count->text().endsWith(QChar(0x2026))) << count->text().toStdString();
    EXPECT_EQ(count->toolTip(), QStringLiteral("522.956.882"));
    const std::pair<double, const char*> others[] = {{-123456789.0, "-123.456.789"},
                                                     {1234567.25, "1.234.567,25"}};
    // SetValue refreshes the tip: a negative whole number is grouped without decimals, and a
    // fraction keeps two decimals.
    for (const auto& [value, tip] : others) {
        count->SetValue(value);
        EXPECT_EQ(count->toolTip(), QString::fromLatin1(tip)) << tip;
    }
}
