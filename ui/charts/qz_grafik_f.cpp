/*
 * Fills a chart from a dataset and keeps its look. GrafikAyarla stores the value fields, titles,
 * formats and colours, then SeriesOlustur builds one chart series per value field, reads every
 * record into them, and sets each series active from its check in the list box. The options page
 * controls are gathered into a TGrafikLook by CurrentLook, which ChartAyarYukle hands to the
 * chart; a change of chart type rebuilds the series, while other changes only apply the look
 * again. The look is loaded from and saved to an ini file whose name StorageKontrolAyarla or
 * ParentKontrolAyarla build. The form can run inside a modal host dialog, or lend its main panel
 * to a parent control, and the chart panel can be lent to a full screen window.
 */
#include "ui/charts/qz_grafik_f.h"

#include "data/db/dataset.h"
#include "data/widgets/lists/qz_check_list_box.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"
#include "ui/charts/qz_grafik_chart.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/lent_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The window that takes the chart panel in full screen: Escape closes it.
class TFullScreenWindow : public QDialog {
public:
    // A frameless dialog that TamEkranExecute fills with the lent chart panel and shows full
    // screen.
    explicit TFullScreenWindow(QWidget* Parent) : QDialog(Parent, Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("TamEkranForm"));
    }

protected:
    // Escape rejects the dialog, which ends its Execute in TamEkranExecute so the panel is given
    // back; every other key goes on to QDialog.
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() == Qt::Key_Escape)
            reject();
        else
            QDialog::keyPressEvent(Event);
    }
};

// A part of a look file's name may not leave the folder: no separators and no "..".
bool FileNamePartOk(const QString& Part) {
    // The part goes straight into a file name, so line breaks are refused as well; for example
    // "sales" passes, while "../x" and "a\b" fail.
    return !Part.contains(u'/') && !Part.contains(u'\\') && !Part.contains(QLatin1String("..")) &&
           !Part.contains(u'\n') && !Part.contains(u'\r');
}

// Sets the object name and returns the same pointer with its own type, so creating, naming and
// storing a widget fit in one expression.
template <class W> W* Named(W* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

} // namespace

// CreateComponents runs first because AfterConstruction, the tab indexes and the grid's QzGenel
// all work on the widgets it makes.
TQzGrafikF::TQzGrafikF(TComponent* AOwner, QWidget* AParent) : TQzFormBaseF(AOwner, AParent) {
    SetName(QStringLiteral("QzGrafikF"));
    setObjectName(QStringLiteral("QzGrafikF"));
    FontDialog1Font = QFont(QStringLiteral("Tahoma"), 8);
    CreateComponents();
    AfterConstruction();
    PageControlData->setCurrentIndex(0);
    PageControl1->setCurrentIndex(0);
    QZRXDBGrid1->SetQzGenel1(GlobalQzGenel);
    setWindowState(Qt::WindowMaximized);
}

// The lent main panel has the parent control as its Qt parent, not this form, so it is deleted
// here through the guarded pointer; data() is null when the panel was never lent or is already
// gone, and deleting null does nothing.
TQzGrafikF::~TQzGrafikF() {
    delete FLentMainPanel.data();
    // SilinecekDosyaAyar is set by SpeedButtonVrsClick; removing the look file here, after
    // CloseEvent has saved it, is what leaves the defaults for the next opening.
    if (!SilinecekDosyaAyar.trimmed().isEmpty())
        QFile::remove(SilinecekDosyaAyar);
}

TQzGenelCmp* TQzGrafikF::Genel() const {
    return GlobalQzGenel;
}

QString TQzGrafikF::Translate(const QString& Text) const {
    // Without a QzGenel the text is returned untranslated.
    return Genel() ? Genel()->_(Text) : Text;
}

bool TQzGrafikF::Showing() const {
    // Under ShowModal the form sits inside FHost, so a visible host counts as showing;
    // SeriesOlustur uses this to tell the first filling from later ones.
    return isVisible() || (FHost && FHost->isVisible());
}

// ---- building the window

void TQzGrafikF::CreateComponents() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QZFormHeader1 = Named(new TQZFormHeader(this, this), "QZFormHeader1");
    QZFormHeader1->SetName(QStringLiteral("QZFormHeader1"));
    QZFormHeader1->SetTitle(Translate(QStringLiteral("Grafik Gösterim")));
    layout->addWidget(QZFormHeader1);

    Kapat = Named(new QAction(Translate(QStringLiteral("Kapat")), this), "Kapat");
    GrafikYaz = Named(new QAction(Translate(QStringLiteral("Yazdır")), this), "GrafikYaz");
    GrafikYaz->setToolTip(Translate(QStringLiteral("Grafiği Yazdır")));
    TamEkran = Named(new QAction(Translate(QStringLiteral("Tam Ekran")), this), "TamEkran");
    Kaydet = Named(new QAction(Translate(QStringLiteral("Kaydet")), this), "Kaydet");
    Kaydet->setToolTip(Translate(QStringLiteral("Resim Olarak Kaydet")));
    auto* printMenu = new QMenu(this);
    YatayYazdir1 = Named(printMenu->addAction(Translate(QStringLiteral("Yatay Yazdır"))), "YatayYazdir1");
    DikeyYazdir1 = Named(printMenu->addAction(Translate(QStringLiteral("Dikey Yazdır"))), "DikeyYazdir1");
    GrafikYaz->setMenu(printMenu);
    // Wraps a member handler so every action and button runs it through SafeCall; the member
    // pointer is captured by value, so each returned lambda keeps its own handler.
    auto safely = [this](void (TQzGrafikF::*Handler)()) {
        return [this, Handler] { SafeCall([&] { (this->*Handler)(); }); };
    };
    connect(Kapat, &QAction::triggered, this, safely(&TQzGrafikF::KapatExecute));
    connect(GrafikYaz, &QAction::triggered, this, safely(&TQzGrafikF::GrafikYazExecute));
    connect(TamEkran, &QAction::triggered, this, safely(&TQzGrafikF::TamEkranExecute));
    connect(Kaydet, &QAction::triggered, this, safely(&TQzGrafikF::KaydetExecute));
    connect(YatayYazdir1, &QAction::triggered, this, safely(&TQzGrafikF::YatayYazdir1Click));
    connect(DikeyYazdir1, &QAction::triggered, this, safely(&TQzGrafikF::DikeyYazdir1Click));

    auto* tools = Named(new QToolBar(this), "ToolBar1");
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addAction(Kaydet);
    tools->addAction(TamEkran);
    tools->addAction(GrafikYaz);
    // The print action's toolbar button gets a menu arrow, so the landscape and portrait entries
    // open from it.
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(GrafikYaz)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton6 = Named(new QToolButton(tools), "ToolButton6");
    ToolButton6->setText(Translate(QStringLiteral("Seçenekler")));
    connect(ToolButton6, &QToolButton::clicked, this, safely(&TQzGrafikF::ToolButton6Click));
    tools->addWidget(ToolButton6);
    tools->addAction(Kapat);
    layout->addWidget(tools);

    MainPanel = Named(new QWidget(this), "MainPanel");
    auto* mainLayout = new QVBoxLayout(MainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MainPanel, 1);

    // The header of an embedded chart: page buttons and the same actions.
    PanelHeader = Named(new QWidget(MainPanel), "PanelHeader");
    auto* headerLayout = new QHBoxLayout(PanelHeader);
    headerLayout->setContentsMargins(2, 2, 2, 2);
    auto* graph = Named(new QToolButton(PanelHeader), "sSpeedButton1");
    graph->setText(Translate(QStringLiteral("Grafik")));
    connect(graph, &QToolButton::clicked, this, safely(&TQzGrafikF::sSpeedButton1Click));
    auto* data = Named(new QToolButton(PanelHeader), "sSpeedButton2");
    data->setText(Translate(QStringLiteral("Grafik Verisi")));
    connect(data, &QToolButton::clicked, this, safely(&TQzGrafikF::sSpeedButton2Click));
    headerLayout->addWidget(graph);
    headerLayout->addWidget(data);
    auto* tools2 = Named(new QToolBar(PanelHeader), "ToolBar2");
    tools2->addAction(Kaydet);
    tools2->addAction(TamEkran);
    tools2->addAction(GrafikYaz);
    auto* options2 = new QToolButton(tools2);
    options2->setText(Translate(QStringLiteral("Seçenekler")));
    connect(options2, &QToolButton::clicked, this, safely(&TQzGrafikF::ToolButton6Click));
    tools2->addWidget(options2);
    headerLayout->addWidget(tools2, 1);
    PanelHeader->hide();
    mainLayout->addWidget(PanelHeader);

    auto* body = new QHBoxLayout;
    mainLayout->addLayout(body, 1);
    PageControlData = Named(new QTabWidget(MainPanel), "PageControlData");
    // The chart page holds the chart panel, which full screen lends out and takes back.
    TabGrafik = Named(new QWidget, "TabGrafik");
    auto* tabLayout = new QVBoxLayout(TabGrafik);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    PanelGrf = Named(new QWidget(TabGrafik), "PanelGrf");
    tabLayout->addWidget(PanelGrf);
    auto* grfLayout = new QVBoxLayout(PanelGrf);
    grfLayout->setContentsMargins(0, 0, 0, 0);
    Chart1 = Named(new TQzGrafikChart(PanelGrf), "Chart1");
    Chart1->SetName(QStringLiteral("Chart1"));
    grfLayout->addWidget(Chart1);
    PageControlData->addTab(TabGrafik, Translate(QStringLiteral("Grafik")));
    // The grid gets no owner, only this form as parent, and reads the records through the form's
    // own DataSource1.
    QZRXDBGrid1 = new TQZRXDBGrid(nullptr, this);
    QZRXDBGrid1->SetName(QStringLiteral("QZRXDBGrid1"));
    QZRXDBGrid1->setObjectName(QStringLiteral("QZRXDBGrid1"));
    QZRXDBGrid1->SetDataSource(&DataSource1);
    QZRXDBGrid1->SetDefaultPopupMenu(false);
    PageControlData->addTab(QZRXDBGrid1, Translate(QStringLiteral("Grafik Verisi")));
    body->addWidget(PageControlData, 1);

    // The options and field pages stay hidden until ToolButton6Click toggles them, at a fixed
    // width of 230.
    PageControl1 = Named(new QTabWidget(MainPanel), "PageControl1");
    PageControl1->addTab(CreateOptionsPage(), Translate(QStringLiteral("Seçenekler")));
    CheckListBox1 = new TQzCheckListBox(nullptr, this);
    CheckListBox1->SetName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    // itemChanged fires for any item change, including a check; GrafikAyarla and SeriesOlustur
    // block this list's signals while they fill it, so filling does not redraw for each item.
    connect(CheckListBox1, &QListWidget::itemChanged, this, safely(&TQzGrafikF::CheckListBox1ClickCheck));
    PageControl1->addTab(CheckListBox1, Translate(QStringLiteral("Grafik Alanları")));
    PageControl1->setFixedWidth(230);
    PageControl1->hide();
    body->addWidget(PageControl1);

    // The chart reports clicks, double clicks, undone zooms and wheel turns through these
    // callbacks; OnWheel passes back whether the form took the turn.
    Chart1->OnClickSeries = [this](TQzChartSeries* Series, int Index, QPoint At) {
        Chart1ClickSeries(Series, Index, At);
    };
    Chart1->OnDblClick = [this] { Chart1DblClick(); };
    Chart1->OnUndoZoom = [this] { Chart1UndoZoom(); };
    Chart1->OnWheel = [this](int Delta) { return FormMouseWheel(Delta); };
}

QWidget* TQzGrafikF::CreateOptionsPage() {
    auto* page = Named(new QWidget, "TabSecenekler");
    auto* form = new QFormLayout(page);
    // Every look control except the type combo only applies the look again through this lambda.
    auto apply = [this] { SafeCall([&] { cbMarkVisibleClick(); }); };

    ComboBox_GrafikTuru = Named(new QComboBox(page), "ComboBox_GrafikTuru");
    for (const QString& item : GrafikTuruItems())
        ComboBox_GrafikTuru->addItem(Translate(item));
    // The combo's index is stored as the chart type (CurrentLook keeps currentIndex and the chart
    // casts it to TGrafikTuru), so the item order must follow that enum.
    ComboBox_GrafikTuru->setCurrentIndex(int(TGrafikTuru::gtDikeyCubuk));
    form->addRow(Translate(QStringLiteral("Grafik Türü")), ComboBox_GrafikTuru);

    CheckBox3D = Named(new QCheckBox(Translate(QStringLiteral("3 Boyutlu görünüm  ")), page), "CheckBox3D");
    CheckBox3D->setChecked(true);
    form->addRow(CheckBox3D);
    ScrollBar1 = Named(new QScrollBar(Qt::Horizontal, page), "ScrollBar1");
    // ScrollBar1 becomes Percent3D (1 to 100) and ScrollBar2 becomes Rota (270 to 360);
    // ChartAyarYukle enables both only while 3D is checked.
    ScrollBar1->setRange(1, 100);
    ScrollBar1->setValue(15);
    form->addRow(QStringLiteral("2D ... 3D"), ScrollBar1);
    ScrollBar2 = Named(new QScrollBar(Qt::Horizontal, page), "ScrollBar2");
    ScrollBar2->setRange(270, 360);
    ScrollBar2->setValue(360);
    form->addRow(Translate(QStringLiteral("&Rota")), ScrollBar2);

    CheckBox1 =
        Named(new QCheckBox(Translate(QStringLiteral("& Dağılım Tablosunu Göster")), page), "CheckBox1");
    CheckBox1->setChecked(true);
    form->addRow(CheckBox1);
    ComboBox1 = Named(new QComboBox(page), "ComboBox1");
    for (const QString& item : LegendKonumItems())
        ComboBox1->addItem(Translate(item));
    ComboBox1->setCurrentIndex(int(TLegendKonum::lkSagda));
    form->addRow(Translate(QStringLiteral("Konumu")), ComboBox1);

    cbMarkVisible = Named(new QCheckBox(Translate(QStringLiteral("Gösterge")), page), "cbMarkVisible");
    form->addRow(cbMarkVisible);
    cbMarksTransparent =
        Named(new QCheckBox(Translate(QStringLiteral("Şeffaf")), page), "cbMarksTransparent");
    form->addRow(cbMarksTransparent);
    ComboBox_MarksStyle = Named(new QComboBox(page), "ComboBox_MarksStyle");
    for (const QString& item : MarksStyleItems())
        ComboBox_MarksStyle->addItem(Translate(item));
    ComboBox_MarksStyle->setCurrentIndex(int(TMarksStyle::smsLabel));
    form->addRow(Translate(QStringLiteral("Biçim")), ComboBox_MarksStyle);
    CheckBoxCokRenkli =
        Named(new QCheckBox(Translate(QStringLiteral("Çok Renkli")), page), "CheckBoxCokRenkli");
    form->addRow(CheckBoxCokRenkli);
    CheckBoxCizgi = Named(new QCheckBox(Translate(QStringLiteral("Çizgileri Gizle")), page), "CheckBoxCizgi");
    form->addRow(CheckBoxCizgi);

    auto* back = Named(new QToolButton(page), "btnMarksBackColor");
    back->setText(Translate(QStringLiteral("Zemin Rengi")));
    connect(back, &QToolButton::clicked, this, [this] { SafeCall([&] { btnMarksBackColorClick(); }); });
    auto* font = Named(new QToolButton(page), "btnMarksFont");
    font->setText(Translate(QStringLiteral("Yazı Tipi")));
    connect(font, &QToolButton::clicked, this, [this] { SafeCall([&] { btnMarksFontClick(); }); });
    form->addRow(back, font);
    SpeedButtonVrs = Named(new QToolButton(page), "SpeedButtonVrs");
    SpeedButtonVrs->setText(Translate(QStringLiteral("Varsayılan")));
    SpeedButtonVrs->setToolTip(Translate(QStringLiteral("Varsayılan Ayarları Yükle")));
    // Only ParentKontrolAyarla shows this button, since only an embedded chart has a look file it
    // may remove.
    SpeedButtonVrs->hide();
    connect(SpeedButtonVrs, &QToolButton::clicked, this,
            [this] { SafeCall([&] { SpeedButtonVrsClick(); }); });
    form->addRow(SpeedButtonVrs);

    // A type change goes through SeriesOlustur so the series are rebuilt, unlike the controls
    // connected below.
    connect(ComboBox_GrafikTuru, &QComboBox::currentIndexChanged, this,
            [this] { SafeCall([&] { ComboBox_GrafikTuruChange(); }); });
    for (QCheckBox* box :
         {CheckBox3D, CheckBox1, cbMarkVisible, cbMarksTransparent, CheckBoxCokRenkli, CheckBoxCizgi})
        connect(box, &QCheckBox::toggled, this, apply);
    for (QComboBox* combo : {ComboBox1, ComboBox_MarksStyle})
        connect(combo, &QComboBox::currentIndexChanged, this, apply);
    for (QScrollBar* bar : {ScrollBar1, ScrollBar2})
        connect(bar, &QScrollBar::valueChanged, this, apply);
    return page;
}

// ---- filling

void TQzGrafikF::GrafikAyarla(TDataSet* ATable, const QString& ALabelField, const QString& ATitle,
                              const std::vector<TColor>& AColors, const QStringList& AVFormats,
                              const QStringList& ATitles, const QStringList& AValues) {
    setWindowTitle(ATitle);
    QZFormHeader1->SetTitle(ATitle);
    Chart1->SetTitle(ATitle);
    FDataSet = ATable;
    DataSource1.SetDataSet(ATable);
    FLabelField = ALabelField;
    FValues.clear();
    FTitles.clear();
    FVFormats.clear();
    FColor.clear();
    // AValues sets the count; a missing title or format becomes empty through value(), and a
    // missing colour 0. With three values and two colours the third series gets colour 0. Colours
    // are kept as decimal strings and read back with toLongLong in SeriesOlustur.
    for (int i = 0; i < AValues.size(); ++i) {
        FValues << AValues[i];
        FTitles << ATitles.value(i);
        FVFormats << AVFormats.value(i);
        FColor << QString::number(i < int(AColors.size()) ? qint64(AColors[size_t(i)]) : 0);
    }
    // The field list is filled, all checked, only while it is empty, so a later call keeps the
    // user's checks; SeriesOlustur reads them before it rebuilds the list.
    if (CheckListBox1->count() == 0) {
        const QSignalBlocker block(CheckListBox1);
        for (int i = 0; i < FTitles.size(); ++i) {
            auto* item = new QListWidgetItem(FTitles[i], CheckListBox1);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setData(Qt::UserRole, FValues[i]);
            item->setCheckState(Qt::Checked);
        }
    }
    SeriesOlustur();
    QZRXDBGrid1->SetQz_SummaryFooter(FooterShow);
}

QString TQzGrafikF::FieldOfItem(int Index) const {
    // The field name is kept in the item's UserRole; Index must be a valid row, as item() is used
    // without a check.
    return CheckListBox1->item(Index)->data(Qt::UserRole).toString();
}

void TQzGrafikF::SeriesOlustur() {
    // FreeAllSeries destroys the old series, so every pointer to them (the field list and the
    // selected series) is dropped here as well.
    Chart1->FreeAllSeries();
    FieldSeriesList.clear();
    FSelectedSeries = nullptr;
    FOldKaynak.clear();
    // The checks are remembered by field name, so a field keeps its check across the rebuild even
    // when rows move.
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->Checked(i))
            FOldKaynak << FieldOfItem(i);
    const QSignalBlocker block(CheckListBox1);
    CheckListBox1->clear();
    // On the first filling of a form that is neither showing nor embedded every field is wanted;
    // later only fields checked before are. FDefaultSeries then narrows this: with titles A, B, C
    // and default B only B is checked, and only if it is also wanted.
    const bool firstShow = !Showing() && !FParentKontrol;
    for (int i = 0; i < FValues.size(); ++i) {
        TQzChartSeries* series = Chart1->AddSeries();
        series->Title = FTitles[i];
        series->ValueFormat = FVFormats[i];
        series->SeriesColor = TColor(FColor[i].toLongLong());
        auto* item = new QListWidgetItem(FTitles[i], CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setData(Qt::UserRole, FValues[i]);
        const bool wanted = firstShow || FOldKaynak.contains(FValues[i]);
        const bool chosen = FDefaultSeries.isEmpty() || FDefaultSeries == FTitles[i];
        item->setCheckState(wanted && chosen ? Qt::Checked : Qt::Unchecked);
        FieldSeriesList.push_back({FValues[i], series});
    }
    // DisableControls keeps bound controls such as the grid from following the cursor while every
    // record is read; EnableControls below undoes it.
    if (FDataSet && FDataSet->Active()) {
        FDataSet->DisableControls();
        try {
            // A missing label field gives empty labels and a missing value field gives 0, so every
            // series gets one point per record and point indexes match across series.
            TField* label = FDataSet->FindField(FLabelField);
            std::vector<TField*> fields;
            for (const QString& name : FValues)
                fields.push_back(FDataSet->FindField(name));
            FDataSet->First();
            while (!FDataSet->Eof()) {
                const QString text = label ? label->DisplayText() : QString();
                for (size_t i = 0; i < fields.size(); ++i)
                    Chart1->Series(int(i))->Add(fields[i] ? fields[i]->AsFloat() : 0, text);
                FDataSet->Next();
            }
        } catch (const std::exception&) {
            // The chart shows what was added.
        }
        try {
            // The cursor goes back to the first record; a failure here is ignored so
            // EnableControls still runs.
            FDataSet->First();
        } catch (const std::exception&) {
        }
        FDataSet->EnableControls();
    }
    // Only rows present in both the chart and the list are set, so differing counts cannot index
    // past either.
    for (int i = 0; i < Chart1->SeriesCount() && i < CheckListBox1->count(); ++i)
        Chart1->Series(i)->Active = CheckListBox1->Checked(i);
    // Applies the look, which makes the chart draw the new series.
    ChartAyarYukle();
}

TQzChartSeries* TQzGrafikF::FindFieldSeries(const QString& AFieldName) const {
    // The comparison ignores case, the last match wins, and null is returned when no field
    // matches.
    TQzChartSeries* found = nullptr;
    for (const TFieldSeries& fs : FieldSeriesList)
        if (fs.FieldName.compare(AFieldName, Qt::CaseInsensitive) == 0)
            found = fs.Series;
    return found;
}

void TQzGrafikF::SetDefaultSeries(const QString& Value) {
    // Only items whose text equals the value are checked; others keep their state, and the default
    // also narrows the checks at the next SeriesOlustur.
    if (Value == FDefaultSeries)
        return;
    FDefaultSeries = Value;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->text() == Value)
            CheckListBox1->SetChecked(i, true);
}

// ---- the look

TGrafikLook TQzGrafikF::CurrentLook() const {
    // The marks font, font colour and back colour come from the fields the dialogs set; the rest
    // comes from the options controls, the combos as indexes.
    TGrafikLook look;
    look.MarksFont = FontDialog1Font;
    look.MarksFontColor = FontDialog1Color;
    look.MarksBackColor = ColorDialog1Color;
    look.GrafikTuru = ComboBox_GrafikTuru->currentIndex();
    look.View3D = CheckBox3D->isChecked();
    look.Percent3D = ScrollBar1->value();
    look.Rota = ScrollBar2->value();
    look.LegendVisible = CheckBox1->isChecked();
    look.LegendKonum = ComboBox1->currentIndex();
    look.MarksVisible = cbMarkVisible->isChecked();
    look.MarksTransparent = cbMarksTransparent->isChecked();
    look.MarksStyle = ComboBox_MarksStyle->currentIndex();
    look.AxesHidden = CheckBoxCizgi->isChecked();
    look.CokRenkli = CheckBoxCokRenkli->isChecked();
    return look;
}

void TQzGrafikF::SetLookControls(const TGrafikLook& Look) {
    const QList<QObject*> controls{ComboBox_GrafikTuru, CheckBox3D,        ScrollBar1,    ScrollBar2,
                                   CheckBox1,           ComboBox1,         cbMarkVisible, cbMarksTransparent,
                                   ComboBox_MarksStyle, CheckBoxCokRenkli, CheckBoxCizgi};
    // Every look control is silenced while it is set, so setting eleven values does not start
    // eleven redraws or a rebuild; the blockers are released when the function returns and the
    // caller draws once.
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QObject* control : controls)
        blocks.push_back(std::make_unique<QSignalBlocker>(control));
    FontDialog1Font = Look.MarksFont;
    FontDialog1Color = Look.MarksFontColor;
    ColorDialog1Color = Look.MarksBackColor;
    ComboBox_GrafikTuru->setCurrentIndex(Look.GrafikTuru);
    CheckBox3D->setChecked(Look.View3D);
    ScrollBar1->setValue(Look.Percent3D);
    ScrollBar2->setValue(Look.Rota);
    CheckBox1->setChecked(Look.LegendVisible);
    ComboBox1->setCurrentIndex(Look.LegendKonum);
    cbMarkVisible->setChecked(Look.MarksVisible);
    cbMarksTransparent->setChecked(Look.MarksTransparent);
    ComboBox_MarksStyle->setCurrentIndex(Look.MarksStyle);
    CheckBoxCizgi->setChecked(Look.AxesHidden);
    CheckBoxCokRenkli->setChecked(Look.CokRenkli);
}

void TQzGrafikF::ChartAyarYukle() {
    // The depth and rotation sliders only mean something in 3D, so they follow the 3D box.
    ScrollBar1->setEnabled(CheckBox3D->isChecked());
    ScrollBar2->setEnabled(CheckBox3D->isChecked());
    Chart1->SetLook(CurrentLook());
}

void TQzGrafikF::RestoreLook() {
    // Load starts from the current look; the type change is judged before SetLookControls sets the
    // combo silently, since afterwards both would agree.
    TGrafikLook look = CurrentLook();
    look.Load(TMemIniFile(FStorageFile), Name());
    const bool typeChanged = look.GrafikTuru != ComboBox_GrafikTuru->currentIndex();
    SetLookControls(look);
    // A different type needs the series built again; otherwise, or with no series yet, applying
    // the look is enough.
    if (typeChanged && Chart1->SeriesCount() > 0)
        SeriesOlustur();
    else
        ChartAyarYukle();
}

void TQzGrafikF::SaveLook() {
    // Nothing is saved until a storage call has set up the file name.
    if (!FStorageActive || FStorageFile.isEmpty())
        return;
    TMemIniFile ini(FStorageFile);
    CurrentLook().Save(ini, Name());
    ini.UpdateFile();
}

void TQzGrafikF::StorageKontrolAyarla(const QString& ARaporAdi, TQZRXDBGrid* AGrid) {
    // Without a grid no look file is set up and the current look stays.
    if (!AGrid)
        return;
    try {
        const QString rapor = ARaporAdi.trimmed();
        // The report name is part of the file name: a name that would leave the folder gets no look file.
        if (!FileNamePartOk(rapor) || !FileNamePartOk(AGrid->Name()))
            return;
        const QWidget* form = AGrid->window();
        const QString folder = Genel() ? Genel()->IniDizini() : QString();
        if (folder.isEmpty())
            return;
        // The folder is joined without adding a separator. For form class TMyForm, grid Grid1 and
        // report Sales in folder "ini/" this gives "ini/TMyForm_Grid1_Sales.ini"; an empty report
        // name drops the "_Sales" part.
        FStorageFile = folder + QString::fromLatin1(form->metaObject()->className()) + u'_' + AGrid->Name() +
                       (rapor.isEmpty() ? QString() : u'_' + rapor) + QStringLiteral(".ini");
        FStorageActive = true;
        RestoreLook();
    } catch (const std::exception&) {
    }
}

void TQzGrafikF::ParentKontrolAyarla(QWidget* AParentControl) {
    // FParentKontrol marks the form as embedded: only the chart page is shown, the close action is
    // hidden and disabled, and the wheel is left to the chart.
    FParentKontrol = true;
    PageControlData->tabBar()->hide();
    PageControlData->setCurrentIndex(0);
    PanelHeader->show();
    Kapat->setVisible(false);
    Kapat->setEnabled(false);
    Chart1->OnWheel = nullptr; // the chart's own zoom: the form is not where the wheel turns
    if (AParentControl && Genel()) {
        const QWidget* form = AParentControl->window();
        const auto* named = dynamic_cast<const TComponent*>(AParentControl);
        // The name is the component Name when set, else the object name, and a nonzero Tag is
        // appended: Panel1 with Tag 3 on form TMainForm gives "TMainForm_Panel1_3.ini".
        const QString name = named && !named->Name().isEmpty() ? named->Name() : AParentControl->objectName();
        const std::intptr_t tag = named ? named->Tag : 0;
        FStorageFile = Genel()->IniDizini() + QString::fromLatin1(form->metaObject()->className()) + u'_' +
                       name + (tag != 0 ? u'_' + QString::number(tag) : QString()) + QStringLiteral(".ini");
        FStorageActive = true;
        RestoreLook();
    }
    SpeedButtonVrs->show();
    // The main panel moves into the parent control, into its layout when it has one, otherwise
    // over its whole area; FLentMainPanel remembers it so the destructor can delete it.
    if (AParentControl) {
        MainPanel->setParent(AParentControl);
        if (AParentControl->layout())
            AParentControl->layout()->addWidget(MainPanel);
        else
            MainPanel->setGeometry(AParentControl->rect());
        MainPanel->show();
        FLentMainPanel = MainPanel;
    }
}

void TQzGrafikF::CloseEvent() {
    // Both closeEvent and ShowModal call this, so FClosed lets it run once: the look is saved a
    // single time and then the field lists are emptied.
    if (FClosed)
        return;
    FClosed = true;
    if (PageControlData->currentIndex() == 1)
        QZRXDBGrid1->setFocus();
    else
        Chart1->setFocus();
    SaveLook();
    FValues.clear();
    FTitles.clear();
    FVFormats.clear();
    FColor.clear();
    FOldKaynak.clear();
}

void TQzGrafikF::closeEvent(QCloseEvent* Event) {
    SafeCall([&] { CloseEvent(); });
    // SafeCall keeps a failure while saving from stopping the close.
    TQzFormBaseF::closeEvent(Event);
}

int TQzGrafikF::ShowModal() {
    // The host dialog lives only for this call: the form is moved into it, FHost is set so Showing
    // and KapatExecute use the host, and after Execute the form is closed, hidden and given back
    // to its old parent.
    QDialog host(nullptr, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint);
    host.setObjectName(QStringLiteral("QzGrafikPencere"));
    host.setWindowTitle(windowTitle());
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* oldParent = parentWidget();
    layout->addWidget(this);
    show();
    host.resize(1024, 700);
    host.setWindowState(Qt::WindowMaximized);
    FHost = &host;
    QZRXDBGrid1->SetPopupMenu(nullptr);
    const int result = MessagePresenter().Execute(host);
    SafeCall([&] { CloseEvent(); });
    hide();
    setParent(oldParent);
    // FHost is cleared before returning, since the host is destroyed when this function ends.
    FHost = nullptr;
    return result;
}

// ---- options

void TQzGrafikF::cbMarkVisibleClick() {
    ChartAyarYukle();
}

void TQzGrafikF::ComboBox_GrafikTuruChange() {
    SeriesOlustur();
}

void TQzGrafikF::CheckListBox1ClickCheck() {
    // Only the activity changes here, so the chart draws again without reading the records.
    for (int i = 0; i < Chart1->SeriesCount() && i < CheckListBox1->count(); ++i)
        Chart1->Series(i)->Active = CheckListBox1->Checked(i);
    Chart1->Redraw();
}

void TQzGrafikF::btnMarksBackColorClick() {
    // The dialog starts from the current back colour; cancelling leaves the look untouched.
    QColorDialog dialog(ToQColor(ColorDialog1Color), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
        return;
    ColorDialog1Color = FromQColor(dialog.currentColor());
    ChartAyarYukle();
}

void TQzGrafikF::btnMarksFontClick() {
    QFontDialog dialog(FontDialog1Font, this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
        return;
    FontDialog1Font = dialog.currentFont();
    ChartAyarYukle();
}

// ---- pointer and keys

void TQzGrafikF::Chart1ClickSeries(TQzChartSeries* Series, int Index, QPoint GlobalPos) {
    // The clicked series and point are kept for Chart1DblClick; the tooltip shows the escaped
    // title and "label = value" for five seconds.
    FSelectedSeries = Series;
    FValueIndex = Index;
    const TQzChartPoint& p = Series->Points[size_t(Index)];
    HintHeader = Series->Title;
    HintText = p.Label + QStringLiteral(" = ") + Series->ValueText(p.Value);
    QToolTip::showText(
        GlobalPos,
        QStringLiteral("<b>%1</b><br>%2").arg(HintHeader.toHtmlEscaped(), HintText.toHtmlEscaped()), Chart1,
        {}, 5000);
}

void TQzGrafikF::Chart1DblClick() {
    // Nothing happens unless a series was clicked and still belongs to the chart.
    if (!FSelectedSeries || Chart1->IndexOf(FSelectedSeries) < 0)
        return;
    QColorDialog dialog(ToQColor(ColorDialog1Color), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
        return;
    const TColor colour = FromQColor(dialog.currentColor());
    // With fewer than two active series only the clicked point takes the colour, as long as its
    // index is still in range; with two or more the whole series does. For example, with one
    // active series and FValueIndex 4, point 4 changes.
    if (Chart1->ActiveSeriesCount() < 2 && FValueIndex >= 0 && FValueIndex < FSelectedSeries->Count())
        FSelectedSeries->Points[size_t(FValueIndex)].Color = colour;
    else
        FSelectedSeries->SeriesColor = colour;
    Chart1->Redraw();
}

void TQzGrafikF::Chart1UndoZoom() {
    // The chart has already undone its zoom; building the series again from the records starts the
    // drawing afresh.
    SeriesOlustur();
}

bool TQzGrafikF::FormMouseWheel(int Delta) {
    // An embedded form, or one showing the data page, does not take the turn and returns false.
    if (FParentKontrol || PageControlData->currentIndex() != 0)
        return false;
    // A forward turn zooms by 1.2 and a backward one by 0.8.
    Chart1->ZoomPercent(Delta > 0 ? 1.2 : 0.8);
    return true;
}

void TQzGrafikF::sSpeedButton1Click() {
    PageControlData->setCurrentIndex(0);
}

void TQzGrafikF::sSpeedButton2Click() {
    PageControlData->setCurrentIndex(1);
}

void TQzGrafikF::ToolButton6Click() {
    // Shows or hides the options and field pages.
    PageControl1->setVisible(!PageControl1->isVisible());
}

void TQzGrafikF::SpeedButtonVrsClick() {
    TQzGenelCmp* genel = Genel();
    if (!genel)
        return;
    if (genel->MesajYESNO(Translate(QStringLiteral("Varsayılan grafik ayarları yüklenecektir.")) + u'\n' +
                              Translate(QStringLiteral("Devam etmek istiyor musunuz?")),
                          MB_DEFBUTTON2, MB_ICONQUESTION) != IDYES)
        return;
    // Only the file name is remembered; the destructor removes the file after CloseEvent has saved
    // it, which is why the form has to be opened again.
    SilinecekDosyaAyar = FStorageFile;
    genel->MesajBilgi(
        Translate(QStringLiteral("Varsayılan ayarların geçerli olabilmesi için formu yeniden açınız.")));
}

void TQzGrafikF::KapatExecute() {
    // In a modal host, accepting the host ends ShowModal; otherwise the form closes itself.
    if (FHost)
        FHost->accept();
    else
        close();
}

void TQzGrafikF::GrafikYazExecute() {
    // Two toolbars hold the print action and only one of them shows, embedded or not; the menu of
    // the first visible, enabled button for it is opened, and nothing happens when there is none.
    for (QToolButton* button : findChildren<QToolButton*>())
        if (button->defaultAction() == GrafikYaz && button->isVisible() && button->isEnabled()) {
            button->showMenu();
            return;
        }
}

void TQzGrafikF::TamEkranExecute() {
    // The chart panel is lent to the full screen window and given back once Escape or a close ends
    // Execute; then the chart page is made current again.
    TFullScreenWindow window(this);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    TLentWidget lent;
    lent.Lend(PanelGrf, &window, layout);
    PanelGrf->show();
    window.setWindowState(Qt::WindowFullScreen);
    MessagePresenter().Execute(window);
    lent.GiveBack();
    PageControlData->setCurrentWidget(TabGrafik);
}

void TQzGrafikF::KaydetExecute() {
    QFileDialog dialog(this, Translate(QStringLiteral("Resim Olarak Kaydet")), QString(),
                       QStringLiteral("Bitmap (*.BMP)"));
    dialog.setObjectName(QStringLiteral("SavePictureDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // ".BMP" is always appended to the chosen name, so "chart" is written as "chart.BMP".
    const QString name = dialog.selectedFiles().constFirst() + QStringLiteral(".BMP");
    if (!Chart1->SaveBitmap(name))
        throw Exception(Translate(QStringLiteral("Resim kaydedilemedi: ")) + name);
}

void TQzGrafikF::YatayYazdir1Click() {
    Yazdir(true);
}

void TQzGrafikF::DikeyYazdir1Click() {
    Yazdir(false);
}

void TQzGrafikF::Yazdir(bool Landscape) {
    // Output goes to a PDF file when PrintFileName is set, or when there is no default printer and
    // a QzGenel gives the temp folder; otherwise to the default printer.
    QPrinter printer(QPrinter::HighResolution);
    QString pdf = PrintFileName;
    if (pdf.isEmpty() && QPrinterInfo::defaultPrinter().isNull() && Genel())
        pdf = Genel()->TempDizini() + QStringLiteral("Grafik.pdf");
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    printer.setDocName(Chart1->Title());
    printer.setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    Chart1->Print(printer);
    // The PDF is opened only when it went to the temp folder; Genel() cannot be null here, because
    // that is the only way pdf gets a name while PrintFileName is empty.
    if (PrintFileName.isEmpty() && !pdf.isEmpty())
        Genel()->ShellExec(pdf, QString());
}
