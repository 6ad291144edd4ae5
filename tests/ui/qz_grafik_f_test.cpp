#include "data/widgets/lists/qz_check_list_box.h"
#include "grid_test_support.h"
#include "platform/child_process.h"
#include "platform/ini_file.h"
#include "ui/charts/qz_axis_labels.h"
#include "ui/charts/qz_grafik_chart.h"
#include "ui/charts/qz_grafik_f.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui_test_util.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QMessageBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSet>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QValueAxis>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// The table a report hands to the chart: a label column and two value columns.
struct ChartForm : GridOnTable {
    TQzMemoryData Data;
    TQzGrafikF* Form = nullptr;

    ChartForm() {
        DefineTable(Data, {{"AY", ftString}, {"SATIS", ftFloat}, {"ADET", ftInteger}});
        Data.AppendRecord({QStringLiteral("Ocak"), 120.5, 3});
        Data.AppendRecord({QStringLiteral("Şubat"), 80.0, 5});
        Data.AppendRecord({QStringLiteral("Mart"), 200.25, 2});
        DefineTable(Table, {{"ID", ftInteger}});
        Form = new TQzGrafikF;
        Form->resize(900, 600);
    }
    ~ChartForm() { delete Form; }

    void Fill(std::vector<TColor> Colors = {0x0000FF, 0x00FF00}) {
        Form->GrafikAyarla(&Data, "AY", "Satışlar", Colors, {"", ""}, {"Satış Tutarı", "Adet"},
                           {"SATIS", "ADET"});
    }
    void ShowForm() {
        Form->show();
        Pump();
    }
    // Many branches with long Turkish names and sales in the tens of millions, on show.
    void ShowBranches(int Count) {
        for (int i = 0; i < Count; ++i)
            Data.AppendRecord(
                {QStringLiteral("Kahramanmaraş Şubesi %1").arg(i), 20000000.0 + i * 1000000, i});
        Fill();
        ShowForm();
    }
    TQzGrafikChart& Chart() const { return *Form->Chart1; }
    QStringList Checked() const {
        QStringList names;
        for (int i = 0; i < Form->CheckListBox1->count(); ++i)
            if (Form->CheckListBox1->Checked(i))
                names << Form->CheckListBox1->item(i)->text();
        return names;
    }
    QString LookFile(const QString& Report) const {
        return Genel->IniDizini() + "TF_StokListeF_QZRXDBGrid1" + (Report.isEmpty() ? "" : "_" + Report) +
               ".ini";
    }
};

// Runs a tool to its end; its output, when wanted, through a file of the test's folder.
bool RunTool(const TempFolder& Folder, const QString& Program, const QStringList& Args,
             QByteArray* Output = nullptr) {
    TChildOptions options;
    options.StdoutFile = Output ? Folder.File("tool-output.txt") : QStringLiteral("/dev/null");
    TChildProcess child(QStandardPaths::findExecutable(Program), Args, options);
    if (!child.Wait(30000) || child.ExitCode() != 0)
        return false;
    if (Output) {
        QFile file(options.StdoutFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *Output = file.readAll();
    }
    return true;
}

// Answers every dialog with OK after letting the test fill it in.
struct Answering : TAnswerPresenter {
    explicit Answering(std::function<void(QDialog&)> Fill) {
        OnShow = std::move(Fill);
        SetMessagePresenter(this);
    }
    ~Answering() override { SetMessagePresenter(nullptr); }
};

// The text of a label with the invisible characters that keep categories distinct taken out.
QString Visible(const QGraphicsTextItem& Text) {
    return Text.toPlainText().remove(QChar(0x200B)).remove(QChar(0x2060));
}

// The labels Qt Charts draws for the axes, in scene coordinates: its visible texts but the title's and the
// legend's.
std::vector<QRectF> AxisLabelRects(TQzGrafikChart& Chart) {
    std::vector<QRectF> rects;
    for (QGraphicsItem* item : Chart.scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && !Visible(*text).isEmpty() && item->parentItem() != Chart.chart() &&
            !Chart.chart()->legend()->isAncestorOf(item))
            rects.push_back(item->sceneBoundingRect());
    }
    return rects;
}

} // namespace

TEST(GrafikForm, GrafikAyarlaMakesASeriesPerValueColumnWithTheTablesPoints) {
    ChartForm t;
    t.Fill();
    ASSERT_EQ(t.Chart().SeriesCount(), 2);
    const TQzChartSeries* satis = t.Form->FindFieldSeries("satis");
    const TQzChartSeries* adet = t.Form->FindFieldSeries("ADET");
    ASSERT_TRUE(satis && adet);
    EXPECT_EQ(satis->Title, "Satış Tutarı");
    EXPECT_EQ(satis->SeriesColor, 0x0000FFu);
    ASSERT_EQ(satis->Count(), 3);
    EXPECT_EQ(satis->Points[1].Label, "Şubat");
    EXPECT_DOUBLE_EQ(satis->Points[2].Value, 200.25);
    EXPECT_DOUBLE_EQ(adet->Points[0].Value, 3);
    EXPECT_EQ(t.Form->FindFieldSeries("YOK"), nullptr);
    EXPECT_EQ(t.Form->windowTitle(), "Satışlar");
    EXPECT_EQ(t.Chart().Title(), "Satışlar");
    EXPECT_EQ(t.Checked(), QStringList({"Satış Tutarı", "Adet"}));
    EXPECT_EQ(t.Data.RecNo(), 1); // the table is back on its first record
    // The default type draws both series as bars of one bar series.
    auto* bars = qobject_cast<QBarSeries*>(t.Chart().DrawnSeries(satis));
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->at(2), 200.25);
    EXPECT_EQ(bars->barSets()[0]->color(), QColor(255, 0, 0));
    // Called again with other colours, the chart shows those.
    t.Fill({0x00FFFF, 0xFF0000});
    EXPECT_EQ(t.Form->FindFieldSeries("SATIS")->SeriesColor, 0x00FFFFu);
    EXPECT_EQ(t.Chart().SeriesCount(), 2);
    EXPECT_EQ(t.Form->FieldSeriesList.size(), 2u);
}

TEST(GrafikForm, DefaultSeriesShowsOnlyThatSeriesAtFirst) {
    ChartForm t;
    t.Form->SetDefaultSeries("Adet");
    t.Fill();
    EXPECT_EQ(t.Checked(), QStringList({"Adet"}));
    EXPECT_FALSE(t.Form->FindFieldSeries("SATIS")->Active);
    EXPECT_TRUE(t.Form->FindFieldSeries("ADET")->Active);
    EXPECT_EQ(t.Chart().ActiveSeriesCount(), 1);
    // Written later it checks that series' item too.
    t.Form->SetDefaultSeries("Satış Tutarı");
    EXPECT_TRUE(t.Form->FindFieldSeries("SATIS")->Active);
}

// Every chart type draws the checked series with its kind of series; changing the type keeps the checks.
TEST(GrafikForm, ChangingTheTypeKeepsTheCheckedSeries) {
    ChartForm t;
    t.Fill();
    t.ShowForm();
    t.Form->CheckListBox1->SetChecked(0, false); // "Satış Tutarı" off
    ASSERT_EQ(t.Chart().ActiveSeriesCount(), 1);
    const std::vector<std::pair<TGrafikTuru, QAbstractSeries::SeriesType>> kinds{
        {TGrafikTuru::gtCizgi, QAbstractSeries::SeriesTypeLine},
        {TGrafikTuru::gtDikeyCubuk, QAbstractSeries::SeriesTypeBar},
        {TGrafikTuru::gtYatayCubuk, QAbstractSeries::SeriesTypeHorizontalBar},
        {TGrafikTuru::gtBolge, QAbstractSeries::SeriesTypeArea},
        {TGrafikTuru::gtNokta, QAbstractSeries::SeriesTypeScatter},
        {TGrafikTuru::gtPasta, QAbstractSeries::SeriesTypePie},
        {TGrafikTuru::gtHizliCizgi, QAbstractSeries::SeriesTypeLine},
        {TGrafikTuru::gtOk, QAbstractSeries::SeriesTypeScatter},    // the anchor of the arrows
        {TGrafikTuru::gtGantt, QAbstractSeries::SeriesTypeScatter}, // the anchor of the bars
    };
    for (const auto& [type, kind] : kinds) {
        t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(type));
        Pump();
        EXPECT_EQ(t.Checked(), QStringList({"Adet"})) << int(type);
        EXPECT_EQ(t.Chart().SeriesCount(), 2) << int(type);
        const TQzChartSeries* adet = t.Form->FindFieldSeries("ADET");
        EXPECT_EQ(t.Form->FindFieldSeries("SATIS")->Active, false) << int(type);
        EXPECT_EQ(adet->Count(), 3) << int(type);
        QAbstractSeries* drawn = t.Chart().DrawnSeries(adet);
        ASSERT_TRUE(drawn) << int(type);
        EXPECT_EQ(drawn->type(), kind) << int(type);
        EXPECT_EQ(t.Chart().DrawnSeries(t.Form->FindFieldSeries("SATIS")), nullptr) << int(type);
        // Each point stands inside the plot area.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(t.Chart()
                            .chart()
                            ->plotArea()
                            .adjusted(-1, -1, 1, 1)
                            .contains(t.Chart().PointPosition(adet, i)))
                << int(type) << " point " << i;
    }
}

// A chart redrawn again and again does not grow: each drawing frees the series and axes of the one before.
TEST(GrafikForm, RedrawingFreesWhatWasDrawnBefore) {
    ChartForm t;
    t.Fill();
    t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtBolge));
    auto* area = qobject_cast<QAreaSeries*>(t.Chart().DrawnSeries(t.Form->FindFieldSeries("ADET")));
    ASSERT_TRUE(area);
    std::vector<QPointer<QObject>> drawn{area, area->upperSeries()};
    for (QAbstractAxis* axis : t.Chart().chart()->axes())
        drawn.emplace_back(axis);
    const qsizetype objects = t.Chart().chart()->findChildren<QObject*>().size();
    for (int i = 0; i < 5; ++i)
        t.Chart().Redraw();
    for (const QPointer<QObject>& object : drawn)
        EXPECT_TRUE(object.isNull()) << object->metaObject()->className();
    EXPECT_EQ(t.Chart().chart()->findChildren<QObject*>().size(), objects);
}

TEST(GrafikForm, MarksFollowTheirStyle) {
    ChartForm t;
    t.Fill();
    t.ShowForm();
    t.Form->CheckListBox1->SetChecked(1, false);
    t.Form->cbMarkVisible->setChecked(true);
    EXPECT_EQ(t.Chart().MarkTexts(), QStringList({"Ocak", "Şubat", "Mart"}));
    t.Form->ComboBox_MarksStyle->setCurrentIndex(int(TMarksStyle::smsLabelValue));
    EXPECT_EQ(t.Chart().MarkTexts(), QStringList({"Ocak 120,5", "Şubat 80", "Mart 200,25"}));
    t.Form->ComboBox_MarksStyle->setCurrentIndex(int(TMarksStyle::smsPercent));
    EXPECT_EQ(t.Chart().MarkTexts().value(1), "19,96 %"); // 80 of 400.75
    t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtPasta));
    EXPECT_EQ(t.Chart().MarkTexts().size(), 3); // the slices' labels
    t.Form->cbMarkVisible->setChecked(false);
    EXPECT_TRUE(t.Chart().MarkTexts().isEmpty());
}

TEST(GrafikForm, AClickShowsThePointAndADoubleClickRecoloursIt) {
    ChartForm t;
    t.Fill();
    t.ShowForm();
    TQzChartSeries* satis = t.Form->FindFieldSeries("SATIS");
    t.Form->Chart1ClickSeries(satis, 2, QPoint(10, 10));
    EXPECT_EQ(t.Form->HintHeader, "Satış Tutarı");
    EXPECT_EQ(t.Form->HintText, "Mart = 200,25");
    Answering answer([](QDialog& D) { static_cast<QColorDialog&>(D).setCurrentColor(QColor(10, 20, 30)); });
    // Two series shown: the whole series takes the colour.
    t.Form->Chart1DblClick();
    EXPECT_EQ(satis->SeriesColor, FromQColor(QColor(10, 20, 30)));
    EXPECT_EQ(satis->Points[2].Color, clTeeColor);
    // One series shown: only the clicked point.
    t.Form->CheckListBox1->SetChecked(1, false);
    t.Form->Chart1ClickSeries(satis, 1, QPoint(10, 10));
    answer.OnShow = [](QDialog& D) { static_cast<QColorDialog&>(D).setCurrentColor(QColor(200, 0, 200)); };
    t.Form->Chart1DblClick();
    EXPECT_EQ(satis->Points[1].Color, FromQColor(QColor(200, 0, 200)));
    auto* stacked = qobject_cast<QStackedBarSeries*>(t.Chart().DrawnSeries(satis));
    ASSERT_TRUE(stacked); // a series with its own point colours draws one bar set per point
    EXPECT_EQ(stacked->barSets()[1]->color(), QColor(200, 0, 200));
}

TEST(GrafikForm, TheWheelZoomsTheChart) {
    ChartForm t;
    t.Fill();
    t.ShowForm();
    t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtCizgi));
    auto* axis = qobject_cast<QValueAxis*>(t.Chart().chart()->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(axis);
    const double span = axis->max() - axis->min();
    // On the form's chart page the form takes the wheel: 120 %.
    EXPECT_TRUE(t.Form->FormMouseWheel(120));
    EXPECT_NEAR(axis->max() - axis->min(), span / 1.2, span * 1e-6);
    t.Chart().UndoZoom();
    // On the data page the form leaves it to the chart (102 %).
    t.Form->sSpeedButton2Click();
    EXPECT_FALSE(t.Form->FormMouseWheel(120));
    t.Form->sSpeedButton1Click();
    // A right click undoes the zoom and builds the series again.
    t.Form->FormMouseWheel(-120);
    EXPECT_TRUE(t.Chart().Zoomed());
    Click(t.Chart().viewport(), QPoint(50, 50), Qt::RightButton);
    EXPECT_FALSE(t.Chart().Zoomed());
    EXPECT_EQ(t.Chart().SeriesCount(), 2);
}

// The look: thirteen properties in a file per form class, grid and report; two reports of one grid keep
// their own.
TEST(GrafikForm, TheLookIsKeptPerGridAndReport) {
    ChartForm t;
    t.Show();
    {
        t.Form->StorageKontrolAyarla(" Aylık ", t.Grid);
        EXPECT_EQ(t.Form->StorageFileName(), t.LookFile("Aylık"));
        t.Fill();
        t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtBolge));
        t.Form->CheckBox3D->setChecked(false);
        t.Form->ScrollBar1->setValue(40);
        t.Form->ScrollBar2->setValue(300);
        t.Form->CheckBox1->setChecked(false);
        t.Form->ComboBox1->setCurrentIndex(int(TLegendKonum::lkAltta));
        t.Form->cbMarkVisible->setChecked(true);
        t.Form->cbMarksTransparent->setChecked(true);
        t.Form->ComboBox_MarksStyle->setCurrentIndex(int(TMarksStyle::smsValue));
        t.Form->CheckBoxCizgi->setChecked(true);
        t.Form->CheckBoxCokRenkli->setChecked(true);
        t.Form->ColorDialog1Color = 0x00FFFF;
        t.Form->FontDialog1Font = QFont("DejaVu Sans", 11, QFont::Bold);
        t.Form->CloseEvent();
    }
    const TMemIniFile ini(t.LookFile("Aylık"));
    EXPECT_EQ(ini.ReadSection("QzGrafikF").size(), 13);
    EXPECT_EQ(ini.ReadString("QzGrafikF", "CheckBox3D.Checked", ""), "FALSE");
    EXPECT_EQ(ini.ReadString("QzGrafikF", "ComboBox_GrafikTuru.ItemIndex", ""), "3");
    EXPECT_FALSE(QFileInfo::exists(t.LookFile("")));

    // The same report opens with that look, already before the data comes.
    TQzGrafikF again;
    again.StorageKontrolAyarla("Aylık", t.Grid);
    const TGrafikLook look = again.CurrentLook();
    EXPECT_EQ(look.GrafikTuru, int(TGrafikTuru::gtBolge));
    EXPECT_FALSE(look.View3D);
    EXPECT_FALSE(again.ScrollBar1->isEnabled());
    EXPECT_EQ(look.Percent3D, 40);
    EXPECT_EQ(look.Rota, 300);
    EXPECT_FALSE(look.LegendVisible);
    EXPECT_EQ(look.LegendKonum, int(TLegendKonum::lkAltta));
    EXPECT_TRUE(look.MarksVisible && look.MarksTransparent && look.AxesHidden && look.CokRenkli);
    EXPECT_EQ(look.MarksStyle, int(TMarksStyle::smsValue));
    EXPECT_EQ(look.MarksBackColor, 0x00FFFFu);
    EXPECT_EQ(look.MarksFont.family(), "DejaVu Sans");
    EXPECT_TRUE(look.MarksFont.bold());
    EXPECT_EQ(look.MarksFont.pointSize(), 11);

    // Another report of the grid starts from the defaults; the storage's other Boolean words are read.
    TQzGrafikF other;
    other.StorageKontrolAyarla("Yıllık", t.Grid);
    EXPECT_EQ(other.CurrentLook(), TGrafikLook());
    TMemIniFile edited(t.LookFile("Yıllık"));
    edited.WriteString("QzGrafikF", "CheckBox1.Checked", "n");
    edited.WriteString("QzGrafikF", "cbMarkVisible.Checked", "Yes");
    edited.WriteString("QzGrafikF", "ScrollBar2.Position", "900"); // out of range: kept
    edited.UpdateFile();
    TQzGrafikF read;
    read.StorageKontrolAyarla("Yıllık", t.Grid);
    EXPECT_FALSE(read.CurrentLook().LegendVisible);
    EXPECT_TRUE(read.CurrentLook().MarksVisible);
    EXPECT_EQ(read.CurrentLook().Rota, 360);
    // A report name that would leave the folder gets no look file.
    TQzGrafikF outside;
    outside.StorageKontrolAyarla("../x", t.Grid);
    EXPECT_TRUE(outside.StorageFileName().isEmpty());
}

TEST(GrafikForm, EmbeddedInAControlWithItsOwnLookAndTheDefaultsButton) {
    ChartForm t;
    t.Show();
    auto* host = new QWidget(t.Window);
    host->setObjectName("PanelGrafik");
    host->resize(500, 300);
    t.Form->ParentKontrolAyarla(host);
    t.Fill();
    EXPECT_TRUE(t.Form->Embedded());
    EXPECT_EQ(t.Form->MainPanel->parentWidget(), host);
    EXPECT_FALSE(t.Form->PanelHeader->isHidden());
    EXPECT_FALSE(t.Form->Kapat->isVisible());
    EXPECT_FALSE(t.Form->SpeedButtonVrs->isHidden());
    EXPECT_EQ(t.Form->StorageFileName(), t.Genel->IniDizini() + "TF_StokListeF_PanelGrafik.ini");
    // Embedded, the chart zooms by itself.
    EXPECT_FALSE(t.Form->FormMouseWheel(120));
    // "Varsayılan": confirmed, the look file goes when the form goes, after it was saved.
    TAnswerPresenter yes(QMessageBox::Yes);
    SetMessagePresenter(&yes);
    t.Form->SpeedButtonVrsClick();
    SetMessagePresenter(nullptr);
    EXPECT_EQ(t.Form->SilinecekDosyaAyar, t.Form->StorageFileName());
    t.Form->CloseEvent();
    EXPECT_TRUE(QFileInfo::exists(t.Genel->IniDizini() + "TF_StokListeF_PanelGrafik.ini"));
    delete t.Form;
    t.Form = nullptr;
    EXPECT_FALSE(QFileInfo::exists(t.Genel->IniDizini() + "TF_StokListeF_PanelGrafik.ini"));
    EXPECT_TRUE(host->findChildren<QWidget*>("MainPanel").isEmpty()); // the panel went with the form
}

TEST(GrafikForm, FullScreenLendsTheChartAndGivesItBack) {
    ChartForm t;
    t.Fill();
    t.ShowForm();
    QWidget* shownIn = nullptr;
    Answering answer([&](QDialog& D) { shownIn = t.Form->PanelGrf->window() == &D ? &D : nullptr; });
    t.Form->TamEkranExecute();
    EXPECT_NE(shownIn, nullptr);
    EXPECT_EQ(t.Form->PageControlData->currentWidget(), t.Form->TabGrafik);
    EXPECT_EQ(t.Form->PanelGrf->parentWidget(), t.Form->TabGrafik);
    EXPECT_FALSE(t.Form->PanelGrf->isHidden());
    EXPECT_EQ(t.Form->PageControlData->count(), 2);
}

TEST(GrafikForm, SavesAPictureAsBitmapWithTheBmpEnding) {
    ChartForm t;
    t.Fill();
    t.ShowForm();
    const QString name = t.Folder.File("chart.bmp");
    Answering answer([&](QDialog& D) { static_cast<QFileDialog&>(D).selectFile(name); });
    t.Form->KaydetExecute();
    ASSERT_TRUE(QFileInfo::exists(name + ".BMP"));
    EXPECT_FALSE(QFileInfo::exists(name));
    const QImage picture(name + ".BMP", "BMP");
    EXPECT_EQ(picture.size(), t.Chart().viewport()->size());
}

// Printing goes to a PDF that poppler reads back: one page in the orientation asked for, with the title
// and the labels as text.
TEST(GrafikForm, PrintsTheChartOnOnePage) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
        QStandardPaths::findExecutable("pdftoppm").isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    ChartForm t;
    t.Fill();
    t.ShowForm();
    t.Form->cbMarkVisible->setChecked(true);
    for (const bool landscape : {true, false}) {
        const QString pdf = t.Folder.File(landscape ? "yatay.pdf" : "dikey.pdf");
        t.Form->PrintFileName = pdf;
        if (landscape)
            t.Form->YatayYazdir1->trigger();
        else
            t.Form->DikeyYazdir1->trigger();
        QByteArray text, info;
        ASSERT_TRUE(RunTool(t.Folder, "pdftotext", {"-layout", pdf, "-"}, &text)) << pdf.toStdString();
        const QString words = QString::fromUtf8(text);
        EXPECT_TRUE(words.contains("Satışlar")) << words.toStdString();
        EXPECT_TRUE(words.contains("Şubat")) << words.toStdString();
        EXPECT_TRUE(words.contains("Satış Tutarı")) << words.toStdString();
        ASSERT_TRUE(RunTool(t.Folder, "pdfinfo", {pdf}, &info));
        EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression("Pages:\\s+1\\n")))
            << info.toStdString();
        const QString prefix = t.Folder.File(landscape ? "yatay" : "dikey");
        ASSERT_TRUE(RunTool(t.Folder, "pdftoppm", {"-png", "-r", "40", "-singlefile", pdf, prefix}));
        const QImage page(prefix + ".png");
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.width() > page.height(), landscape);
        // The chart left marks on the page: not every pixel is white.
        int coloured = 0;
        for (int y = 0; y < page.height(); y += 2)
            for (int x = 0; x < page.width(); x += 2)
                coloured += page.pixelColor(x, y) != Qt::white;
        EXPECT_GT(coloured, 200);
        // A copy beside the test program for a person to open.
        const QString kept =
            QStringLiteral(QZ_BINARY_DIR) + "/tests/grafik_chart_" + (landscape ? "yatay" : "dikey");
        QFile::remove(kept + ".pdf");
        QFile::copy(pdf, kept + ".pdf");
    }
}

// A chart a person can look at: bars with marks, written next to the test program.
TEST(GrafikForm, RendersAChartPicture) {
    ChartForm t;
    t.Fill();
    t.ShowForm();
    t.Form->cbMarkVisible->setChecked(true);
    t.Form->ComboBox_MarksStyle->setCurrentIndex(int(TMarksStyle::smsValue));
    const QImage image = t.Chart().RenderImage(QSize(800, 500));
    // Taken at once after the look changed, the picture shows no items of the series and axes it
    // replaced: the same picture as after the event loop ran.
    Pump();
    EXPECT_EQ(image, t.Chart().RenderImage(QSize(800, 500)));
    EXPECT_EQ(t.Chart().viewport()->size(), t.Chart().RenderImage(QSize()).size());
    const QString path = QStringLiteral(QZ_BINARY_DIR) + "/tests/grafik_chart.png";
    ASSERT_TRUE(image.save(path));
    // The bars of "Satış Tutarı" are red, those of "Adet" green.
    int red = 0, green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c == QColor(255, 0, 0);
            green += c == QColor(0, 255, 0);
        }
    EXPECT_GT(red, 2000);
    EXPECT_GT(green, 100);
}

// Gantt and arrow charts number their value axis in the user's format: whole numbers without decimals,
// digits grouped ("20.000.000", not "20000000.0").
TEST(GrafikForm, ValueAxisNumbersAreFormatted) {
    ChartForm t;
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TurkishFormatSettings();
    t.Data.First();
    for (double value : {20000000.0, 35000000.0, 5000000.0}) {
        t.Data.Edit();
        t.Data.FieldByName("SATIS")->SetAsFloat(value);
        t.Data.Post();
        t.Data.Next();
    }
    t.Fill();
    for (TGrafikTuru type : {TGrafikTuru::gtGantt, TGrafikTuru::gtOk}) {
        t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(type));
        Pump();
        const Qt::Orientation values = type == TGrafikTuru::gtGantt ? Qt::Horizontal : Qt::Vertical;
        auto* axis = qobject_cast<QValueAxis*>(t.Chart().chart()->axes(values).value(0));
        ASSERT_NE(axis, nullptr) << int(type);
        EXPECT_EQ(axis->labelFormat(), QStringLiteral("%.0f")) << int(type);
        EXPECT_TRUE(t.Chart().chart()->localizeNumbers());
        EXPECT_EQ(t.Chart().chart()->locale().toString(20000000.0, 'f', 0), QStringLiteral("20.000.000"));
        // The category labels are on the other side from the numbers.
        QAbstractAxis* categories =
            t.Chart().chart()->axes(values == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal).value(0);
        ASSERT_NE(categories, nullptr);
        EXPECT_NE(categories->alignment(), axis->alignment()) << int(type);
    }
    // Marks and the point's hint write the numbers the same way.
    t.Form->cbMarkVisible->setChecked(true);
    t.Form->ComboBox_MarksStyle->setCurrentIndex(int(TMarksStyle::smsLabelValue));
    EXPECT_EQ(t.Chart().MarkTexts().value(0), QStringLiteral("Ocak 20.000.000"));
    t.Form->Chart1ClickSeries(t.Form->FindFieldSeries("SATIS"), 1, QPoint(10, 10));
    EXPECT_EQ(t.Form->HintText, QStringLiteral("Şubat = 35.000.000"));
    FormatSettings() = saved;
}

// Crowded marks on arrow and Gantt charts (long Turkish labels with their values) stand inside the plot
// area, clear of the axes' labels and of one another; those with no room are shortened or left out.
TEST(GrafikForm, MarksNeverOverlapAxisLabelsOrEachOther) {
    ChartForm t;
    t.ShowBranches(14);
    t.Form->cbMarkVisible->setChecked(true);
    t.Form->ComboBox_MarksStyle->setCurrentIndex(int(TMarksStyle::smsLabelValue));
    for (TGrafikTuru type : {TGrafikTuru::gtOk, TGrafikTuru::gtGantt, TGrafikTuru::gtOk}) {
        SCOPED_TRACE(int(type));
        t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(type));
        Pump();
        const QStringList texts = t.Chart().MarkTexts();
        const std::vector<TQzPlacedMark> marks = t.Chart().MarkLayout();
        const std::vector<QRectF> axisLabels = AxisLabelRects(t.Chart());
        ASSERT_GE(axisLabels.size(), 17u); // every category and some numbers
        EXPECT_GE(marks.size(), 12u);
        const QRectF plot = t.Chart().chart()->plotArea();
        for (size_t i = 0; i < marks.size(); ++i) {
            const TQzPlacedMark& m = marks[i];
            const QString text = texts.value(m.Index);
            EXPECT_TRUE(m.Text == text ||
                        (m.Text.endsWith(QChar(0x2026)) && text.startsWith(m.Text.chopped(1))))
                << m.Text.toStdString();
            EXPECT_TRUE(plot.contains(m.Box)) << m.Text.toStdString();
            for (const QRectF& label : axisLabels)
                EXPECT_FALSE(m.Box.intersects(label)) << m.Text.toStdString();
            for (size_t k = i + 1; k < marks.size(); ++k)
                EXPECT_FALSE(m.Box.intersects(marks[k].Box))
                    << m.Text.toStdString() << " / " << marks[k].Text.toStdString();
        }
        // Pictures are drawn from the same layout, and the type changes after one without harm.
        EXPECT_FALSE(t.Chart().RenderImage(QSize(800, 500)).isNull());
    }
}

// A crowded category axis writes every other label (or fewer) in full rather than labels over one another
// or cut down to dots, and a value axis of large numbers writes only as many as fit side by side.
TEST(GrafikForm, AxisLabelsThinOutOnACrowdedAxis) {
    ChartForm t;
    t.ShowBranches(80);
    for (TGrafikTuru type : {TGrafikTuru::gtOk, TGrafikTuru::gtYatayCubuk, TGrafikTuru::gtGantt}) {
        SCOPED_TRACE(int(type));
        t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(type));
        Pump();
        const std::vector<QRectF> labels = AxisLabelRects(t.Chart());
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t k = i + 1; k < labels.size(); ++k)
                EXPECT_FALSE(labels[i].intersects(labels[k])) << labels[i].x() << "," << labels[i].y();
        QStringList written;
        for (QGraphicsItem* item : t.Chart().scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                written << Visible(*text);
        EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("^Kahramanmaraş Şubesi \\d+$"))));
        EXPECT_FALSE(written.contains(QStringLiteral("...")));
        EXPECT_GT(labels.size(), 10u);
        EXPECT_LT(labels.size(), 80u);
    }
    // The Gantt chart zoomed in: the numbers are spaced for the narrower range, still apart and more than
    // one.
    t.Chart().ZoomPercent(4);
    Pump();
    auto* values = qobject_cast<QValueAxis*>(t.Chart().chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->tickType(), QValueAxis::TicksDynamic);
    EXPECT_LE(values->tickInterval(), (values->max() - values->min()) / 2);
    const std::vector<QRectF> zoomed = AxisLabelRects(t.Chart());
    for (size_t i = 0; i < zoomed.size(); ++i)
        for (size_t k = i + 1; k < zoomed.size(); ++k)
            EXPECT_FALSE(zoomed[i].intersects(zoomed[k]));
}

// Two marks of one point: the second goes below it; a mark wider than the area is shortened, one whose
// point is out of sight left out, and a crowd at one point keeps as many as there is room for.
TEST(GrafikForm, MarkLayoutMovesShortensAndSkips) {
    QFont font;
    font.setPixelSize(12);
    const QRectF area(0, 0, 300, 200);
    const QString wide = QString(QStringLiteral("Şanlıurfa ")).repeated(10);
    const std::vector<TQzPlacedMark> placed = LayoutMarks({{{150, 100}, "Ocak", {}},
                                                           {{150, 100}, "Şubat", {}},
                                                           {{150, 150}, wide, {}},
                                                           {{400, 100}, "Mart", {}}},
                                                          font, area);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_LT(placed[0].Box.bottom(), 100);
    EXPECT_GT(placed[1].Box.top(), 100);
    EXPECT_TRUE(placed[2].Text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(area.contains(placed[2].Box));
    std::vector<TQzMark> crowd(40, TQzMark{{150, 100}, QStringLiteral("Kahramanmaraş"), {}});
    const std::vector<TQzPlacedMark> some = LayoutMarks(crowd, font, area);
    EXPECT_GE(some.size(), 4u);
    EXPECT_LT(some.size(), crowd.size());
}

// Tick distances are 1, 2 or 5 times a power of ten and give no more labels than there is room for;
// thinned categories stay distinct even where long labels shorten alike.
TEST(GrafikForm, AxisLabelSteps) {
    const struct {
        double Range;
        int Room;
        double Interval;
    } ticks[] = {
        {5e9, 3, 5e9}, {5e9, 4, 2e9},  {5e9, 6, 1e9},  {100, 11, 10}, {1, 5, 0.5},
        {0, 5, 1},     {5e9, 1, 1e10}, {2.5e7, 1, 5e7}}; // room for one label: no second tick in the range
    for (const auto& c : ticks) {
        const double interval = AxisLabels::TickInterval(c.Range, c.Room);
        EXPECT_DOUBLE_EQ(interval, c.Interval) << c.Range << " " << c.Room;
        EXPECT_LE(std::floor(c.Range / interval + 1e-9) + 1, c.Room) << c.Range << " " << c.Room;
    }
    EXPECT_EQ(AxisLabels::CategoryStep(20, 16), 1);
    EXPECT_EQ(AxisLabels::CategoryStep(7, 16), 3);
    EXPECT_EQ(AxisLabels::CategoryStep(0, 16), 1);
    const QStringList long2 = {QStringLiteral("Kahramanmaraş Şubesi Depo 1"),
                               QStringLiteral("Kahramanmaraş Şubesi Depo 2"),
                               QStringLiteral("Kahramanmaraş Şubesi Depo 3")};
    const QStringList thinned = AxisLabels::ThinnedCategories(long2, 2, 12);
    ASSERT_EQ(thinned.size(), 3);
    EXPECT_EQ(thinned[0], QStringLiteral("Kahramanmar…"));
    EXPECT_EQ(thinned[0].size(), 12);
    EXPECT_TRUE(thinned[2].startsWith(thinned[0]));
    EXPECT_EQ(QSet<QString>(thinned.begin(), thinned.end()).size(), 3);
    EXPECT_TRUE(QString(thinned[1]).remove(QChar(0x2060)).isEmpty());
}

// A Gantt chart of Turkish provinces with sales from tens of millions up: at every size the form allows,
// from its smallest (where the plot is narrower than two numbers) up, no number of the value axis is
// written over a category label or another number.
TEST(GrafikForm, GanttAxisLabelsNeverOverlapAtAnySize) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TurkishFormatSettings();
    for (const double scale : {20000000.0, 2000000000.0, 123456789.125}) {
        SCOPED_TRACE(scale);
        ChartForm t;
        int i = 0;
        for (const char* name :
             {"MUĞLA", "İSTANBUL", "KAHRAMANMARAŞ", "ŞANLIURFA", "AFYONKARAHİSAR", "IĞDIR"})
            t.Data.AppendRecord({QString::fromUtf8(name), scale * (1 + 0.1 * i++), 7});
        t.Fill();
        t.ShowForm();
        t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtGantt));
        Pump();
        const QSize smallest =
            t.Form->minimumSizeHint().expandedTo(t.Form->minimumSize()).expandedTo(QSize(200, 150));
        std::vector<QSize> sizes{QSize(smallest.width(), smallest.height() + 120), QSize(640, 420),
                                 QSize(900, 600), QSize(1400, 900)};
        for (int w = smallest.width(); w < smallest.width() + 240; w += 12)
            sizes.emplace_back(w, smallest.height());
        for (const QSize size : sizes) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            t.Form->resize(size);
            Pump();
            const std::vector<QRectF> labels = AxisLabelRects(t.Chart());
            EXPECT_GE(labels.size(), 2u); // a province and a number at least
            for (size_t i = 0; i < labels.size(); ++i)
                for (size_t k = i + 1; k < labels.size(); ++k)
                    EXPECT_FALSE(labels[i].intersects(labels[k]))
                        << labels[i].x() << "," << labels[i].y() << " " << labels[i].width() << "x"
                        << labels[i].height() << " / " << labels[k].x() << "," << labels[k].y();
        }
    }
    FormatSettings() = saved;
}

// The window: a Gantt chart of provinces with sales from 20 to 75 million in a 1280x881 window,
// as drawn, zoomed in and scrolled to its corner: no province name of the category axis stands over a
// number of the value axis.
TEST(GrafikForm, GanttCategoryNamesStayClearOfTheNumbers) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TurkishFormatSettings();
    ChartForm t;
    t.Data.EmptyTable();
    const char* const provinces[] = {"MUĞLA", "İSTANBUL", "KAHRAMANMARAŞ", "ŞANLIURFA",  "AFYONKARAHİSAR",
                                     "IĞDIR", "ANKARA",   "İZMİR",         "DİYARBAKIR", "ÇANAKKALE"};
    int i = 0;
    for (const char* name : provinces)
        t.Data.AppendRecord({QString::fromUtf8(name), 20000000.0 + 55000000.0 * ((i * 7) % 10) / 9.0, i++});
    t.Fill();
    t.ShowForm();
    t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtGantt));
    t.Form->setWindowState(Qt::WindowNoState);
    t.Form->resize(1280, 881);
    Pump();
    for (const char* view : {"as drawn", "zoomed", "scrolled to the corner"}) {
        SCOPED_TRACE(view);
        if (std::string(view) == "zoomed") {
            for (int turn = 0; turn < 3; ++turn)
                t.Chart().ZoomPercent(1.2);
        } else if (std::string(view) != "as drawn") {
            t.Chart().chart()->scroll(200, -150);
        }
        Pump();
        const QRectF plot = t.Chart().chart()->plotArea();
        std::vector<QRectF> names, numbers;
        for (const QRectF& label : AxisLabelRects(t.Chart())) {
            if (label.right() <= plot.left() + 1)
                names.push_back(label);
            else if (label.top() >= plot.bottom() - 1)
                numbers.push_back(label);
        }
        EXPECT_GE(names.size(), 3u);
        EXPECT_GE(numbers.size(), 3u);
        for (const QRectF& name : names)
            for (const QRectF& number : numbers)
                EXPECT_FALSE(name.intersects(number))
                    << name.x() << "," << name.y() << " " << name.width() << "x" << name.height() << " / "
                    << number.x() << "," << number.y();
    }
    FormatSettings() = saved;
}

// A 796x796 window and a small one, with long province names and numbers in the
// hundreds of millions: every name is written and none over a number where the names' column meets the
// numbers' row, also once a picture is taken and the labels are laid out again.
TEST(GrafikForm, GanttNamesStayClearOfTheNumbersInASquareAndASmallWindow) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TurkishFormatSettings();
    ChartForm t;
    t.Data.EmptyTable();
    int i = 0;
    for (const char* name : {"AFYONKARAHİSAR MERKEZ", "KAHRAMANMARAŞ ELBİSTAN", "MUĞLA", "ŞANLIURFA"})
        t.Data.AppendRecord({QString::fromUtf8(name), 120000000.0 + 45000000.0 * i, ++i});
    t.Fill();
    t.ShowForm();
    t.Form->ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtGantt));
    t.Form->setWindowState(Qt::WindowNoState);
    for (const QSize size : {QSize(796, 796), QSize(420, 300)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        t.Form->resize(size);
        Pump();
        for (const bool picture : {false, true}) {
            if (picture) {
                EXPECT_FALSE(t.Chart().RenderImage({}).isNull());
            }
            t.Chart().viewport()->repaint();
            const QRectF plot = t.Chart().chart()->plotArea();
            std::vector<QRectF> names, numbers;
            for (const QRectF& label : AxisLabelRects(t.Chart()))
                (label.right() <= plot.left() + 1 ? names : numbers).push_back(label);
            EXPECT_GE(names.size(), 4u);
            EXPECT_GE(numbers.size(), 1u);
            for (const QRectF& name : names)
                for (const QRectF& number : numbers)
                    EXPECT_FALSE(name.intersects(number))
                        << name.x() << "," << name.y() << " " << name.width() << "x" << name.height() << " / "
                        << number.x() << "," << number.y() << " " << number.width();
        }
    }
    FormatSettings() = saved;
}
