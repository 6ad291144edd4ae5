/*
 * A hidden widget that holds three panels: a list for picking a saved report, a design panel and a
 * field pop-up. ShowPanel shows them one at a time inside a modal dialog. Preview, design and
 * delete load the grid's report file into a TQzGridGrfRapor, let the user pick a name and then act
 * on it. Add and design fill the in-memory table GrfRapor_M from a report, show the design panel,
 * check the input when Tamam is pressed, and write to the file only when the dialog is accepted.
 * FGrid, FHost and GccQzGridGrfRapor carry the current grid, dialog and report between the
 * handlers.
 */
#include "ui/reports/grf_rapor_panel.h"

#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/paths.h"
#include "platform/safe_call.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/popup/qz_popup.h"
#include "ui/reports/grf_rapor_file.h"
#include "ui/reports/qz_grid_grf_rapor.h"
#include "ui/shell/lent_widget.h"

#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace {

// The analysis types as the design panel lists them, with their stored values.
const std::vector<std::pair<const char*, int>> AnalizTipleri{
    {"Yok", -1},    {"Günlük", 0}, {"Haftalık", 1}, {"Aylık", 2},         {"3 Aylık", 3},
    {"6 Aylık", 4}, {"Yıllık", 5}, {"Saatlik", 6},  {"Haftanın Günü", 7},
};

// Name, size and kind are set before SetDataSet attaches the field to Table.
TField* AddField(TDataSet& Table, const char* Name, TFieldType Type, int Size, TFieldKind Kind) {
    TField* field = NewField(Type);
    field->SetFieldName(QString::fromLatin1(Name));
    field->SetSize(Size);
    field->SetFieldKind(Kind);
    field->SetDataSet(&Table);
    return field;
}

QPushButton* Button(QWidget* Parent, const QString& Text, const char* Name) {
    auto* button = new QPushButton(Text, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    return button;
}

// Values() holds stored values at the same indexes as the captions. -1 for no match clears the
// combo's selection when passed to setCurrentIndex.
int ComboIndexOfValue(const TQzFiltreComboBox& Combo, const QString& Value) {
    for (int i = 0; i < Combo.Values().Count(); ++i)
        if (Combo.Values()[i] == Value)
            return i;
    return -1;
}

} // namespace

TQzGrfRaporPanel::TQzGrfRaporPanel(TQzGenelCmp* AQzGenel, QWidget* AParent)
    : QWidget(AParent), TComponent(nullptr), FQzGenel(AQzGenel ? AQzGenel : GlobalQzGenel) {
    setObjectName(QStringLiteral("GrfRaporPanel"));
    // This widget itself is never shown; ShowPanel lends its child panels to a dialog.
    hide();
    QzPopup1 = new TQzPopup(this);
    // The table is built first, because the grid made in CreatePanels binds to GrfRapor_S.
    CreateTable();
    CreatePanels();
}

TQzGrfRaporPanel::~TQzGrfRaporPanel() {
    // Closes any open pop-up and unbinds the data source before the members are destroyed.
    QzPopup1->FormPopupClose();
    GrfRapor_S.SetDataSet(nullptr);
}

QString TQzGrfRaporPanel::Translate(const QString& Text) const {
    return FQzGenel ? FQzGenel->_(Text) : Text;
}

TField* TQzGrfRaporPanel::Field(const char* Name) const {
    return GrfRapor_M.FieldByName(QString::fromLatin1(Name));
}

void TQzGrfRaporPanel::CreateTable() {
    // The hidden data fields hold the stored values; the grid shows the calculated _STR fields.
    AddField(GrfRapor_M, "FIELD_NAME", TFieldType::ftString, 100, TFieldKind::fkData)->Visible = false;
    AddField(GrfRapor_M, "ISLEM_TURU", TFieldType::ftSmallint, 0, TFieldKind::fkData)->Visible = false;
    AddField(GrfRapor_M, "COLOR", TFieldType::ftInteger, 0, TFieldKind::fkData)->Visible = false;
    AddField(GrfRapor_M, "FIELD_NAME_STR", TFieldType::ftString, 100, TFieldKind::fkCalculated)
        ->SetDisplayLabel(Translate(QStringLiteral("Veri Alanı")));
    AddField(GrfRapor_M, "ISLEM_TURU_STR", TFieldType::ftString, 50, TFieldKind::fkCalculated)
        ->SetDisplayLabel(Translate(QStringLiteral("İşlem Türü")));
    // COLOR_STR shows no text; GetCellParams only paints its cell in the row's colour.
    AddField(GrfRapor_M, "COLOR_STR", TFieldType::ftString, 1, TFieldKind::fkCalculated)
        ->SetDisplayLabel(Translate(QStringLiteral("Renk")));
    // OnNewRecord fills defaults for each appended row, BeforePost and BeforeDelete may refuse
    // through Abort, and OnCalcFields fills the _STR fields.
    GrfRapor_M.OnNewRecord = [this](TDataSet*) { GrfRapor_MAfterInsert(); };
    GrfRapor_M.BeforePost = [this](TDataSet*) { GrfRapor_MBeforePost(); };
    GrfRapor_M.BeforeDelete = [this](TDataSet*) { GrfRapor_MBeforeDelete(); };
    GrfRapor_M.OnCalcFields = [this](TDataSet*) { GrfRapor_MCalcFields(); };
    GrfRapor_S.SetDataSet(&GrfRapor_M);
}

void TQzGrfRaporPanel::CreatePanels() {
    // Wraps a member handler so that every connected signal runs it through SafeCall.
    auto safely = [this](void (TQzGrfRaporPanel::*Handler)()) {
        return [this, Handler] { SafeCall([&] { (this->*Handler)(); }); };
    };

    // The choice of a saved report.
    PanelGrfRapor = new QWidget(this);
    PanelGrfRapor->setObjectName(QStringLiteral("PanelGrfRapor"));
    auto* choice = new QVBoxLayout(PanelGrfRapor);
    ListBoxRaporlar = new QListWidget(PanelGrfRapor);
    ListBoxRaporlar->setObjectName(QStringLiteral("ListBoxRaporlar"));
    // Names appear sorted, whatever their order in the file.
    ListBoxRaporlar->setSortingEnabled(true);
    choice->addWidget(ListBoxRaporlar);
    // Tamam and a double click both accept the current name.
    QPushButton* choiceOk = Button(PanelGrfRapor, Translate(QStringLiteral("Tamam")), "sBitBtnAS5");
    choice->addWidget(choiceOk);
    connect(choiceOk, &QPushButton::clicked, this, safely(&TQzGrfRaporPanel::sBitBtnAS5Click));
    connect(ListBoxRaporlar, &QListWidget::itemDoubleClicked, this,
            safely(&TQzGrfRaporPanel::sBitBtnAS5Click));
    PanelGrfRapor->resize(260, 300);
    PanelGrfRapor->hide();

    // The design panel.
    PanelGrfRaporEkle = new QWidget(this);
    PanelGrfRaporEkle->setObjectName(QStringLiteral("PanelGrfRaporEkle"));
    auto* design = new QVBoxLayout(PanelGrfRaporEkle);
    auto* header = new QGridLayout;
    LabelGrfAdi = new QLabel(Translate(QStringLiteral("Grafik Rapor Adı")), PanelGrfRaporEkle);
    EditGrfAdi = new QLineEdit(PanelGrfRaporEkle);
    EditGrfAdi->setObjectName(QStringLiteral("EditGrfAdi"));
    LabelYatayField = new QLabel(Translate(QStringLiteral("Gruplanacak Veri Alanı")), PanelGrfRaporEkle);
    // Values() holds each field's stored name and field object at its caption's index;
    // GrfRaporDoldur fills them.
    ComboBoxYatayField = new TQzFiltreComboBox(PanelGrfRaporEkle, this);
    ComboBoxYatayField->SetName(QStringLiteral("ComboBoxYatayField"));
    ComboBoxYatayField->setEditable(false);
    header->addWidget(LabelGrfAdi, 0, 0);
    header->addWidget(EditGrfAdi, 0, 1);
    header->addWidget(LabelYatayField, 1, 0);
    header->addWidget(ComboBoxYatayField, 1, 1);
    design->addLayout(header);
    TrhPanelAnaliz = new QWidget(PanelGrfRaporEkle);
    TrhPanelAnaliz->setObjectName(QStringLiteral("TrhPanelAnaliz"));
    auto* analiz = new QHBoxLayout(TrhPanelAnaliz);
    analiz->setContentsMargins(0, 0, 0, 0);
    analiz->addWidget(new QLabel(Translate(QStringLiteral("Analiz Tipi")), TrhPanelAnaliz));
    ComboBoxAnlzTipi = new TQzFiltreComboBox(TrhPanelAnaliz, this);
    ComboBoxAnlzTipi->SetName(QStringLiteral("ComboBoxAnlzTipi"));
    ComboBoxAnlzTipi->setEditable(false);
    // Captions and stored values share one index, so the "Aylık" row at index 3 stores "2".
    for (const auto& [caption, value] : AnalizTipleri) {
        ComboBoxAnlzTipi->addItem(Translate(QString::fromUtf8(caption)));
        ComboBoxAnlzTipi->Values().Add(QString::number(value));
    }
    ComboBoxAnlzTipi->setCurrentIndex(0);
    analiz->addWidget(ComboBoxAnlzTipi, 1);
    // Shown only for date fields, through ComboBoxYatayFieldChange.
    TrhPanelAnaliz->hide();
    design->addWidget(TrhPanelAnaliz);
    // activated fires only on a user's choice, not on setCurrentIndex, so GrfRaporDoldur calls the
    // handler itself.
    connect(ComboBoxYatayField, &QComboBox::activated, this,
            safely(&TQzGrfRaporPanel::ComboBoxYatayFieldChange));

    QZRXDBGrid1 = new TQZRXDBGrid(PanelGrfRaporEkle, this);
    QZRXDBGrid1->SetName(QStringLiteral("QZRXDBGrid1"));
    QZRXDBGrid1->setObjectName(QStringLiteral("QZRXDBGrid1"));
    // Read-only: cells change only through the double-click actions in QZRXDBGrid1DblClick.
    QZRXDBGrid1->SetReadOnly(true);
    QZRXDBGrid1->SetDefaultPopupMenu(false);
    QZRXDBGrid1->SetDataSource(&GrfRapor_S);
    QZRXDBGrid1->OnGetCellParams = [this](TObject*, TField* F, QFont&, TColor&, TColor& Background, bool) {
        GetCellParams(F, Background);
    };
    // Double clicks on the cells reach eventFilter.
    QZRXDBGrid1->viewport()->installEventFilter(this);
    design->addWidget(QZRXDBGrid1, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* sil = Button(PanelGrfRaporEkle, Translate(QStringLiteral("Kayıt Sil")), "sSpeedButton1");
    QPushButton* ekle = Button(PanelGrfRaporEkle, Translate(QStringLiteral("Kayıt Ekle")), "sSpeedButton2");
    QPushButton* tamam = Button(PanelGrfRaporEkle, Translate(QStringLiteral("Tamam")), "sBitBtnAS2");
    QPushButton* iptal = Button(PanelGrfRaporEkle, Translate(QStringLiteral("İptal")), "sBitBtnAS1");
    // Kayıt Sil removes the current row, Kayıt Ekle appends one, and Tamam checks the input before
    // accepting.
    connect(sil, &QPushButton::clicked, this, safely(&TQzGrfRaporPanel::sSpeedButton1Click));
    connect(ekle, &QPushButton::clicked, this, safely(&TQzGrfRaporPanel::sSpeedButton2Click));
    connect(tamam, &QPushButton::clicked, this, safely(&TQzGrfRaporPanel::sBitBtnAS2Click));
    // Cancel ends the dialog with no checks, so nothing is written.
    connect(iptal, &QPushButton::clicked, this, [this] { EndPanel(QDialog::Rejected); });
    buttons->addWidget(sil);
    buttons->addWidget(ekle);
    buttons->addStretch(1);
    buttons->addWidget(tamam);
    buttons->addWidget(iptal);
    design->addLayout(buttons);
    PanelGrfRaporEkle->resize(460, 360);
    PanelGrfRaporEkle->hide();

    // The field pop-up of the design grid.
    PanelFieldList = new QWidget(this);
    PanelFieldList->setObjectName(QStringLiteral("PanelFieldList"));
    auto* fields = new QVBoxLayout(PanelFieldList);
    fields->setContentsMargins(0, 0, 0, 0);
    ListBoxFieldList = new QListWidget(PanelFieldList);
    ListBoxFieldList->setObjectName(QStringLiteral("ListBoxFieldList"));
    // Stays hidden; it holds the field names at the same rows as the captions in ListBoxFieldList.
    ListBoxFieldListValue = new QListWidget(PanelFieldList);
    ListBoxFieldListValue->setObjectName(QStringLiteral("ListBoxFieldListValue"));
    ListBoxFieldListValue->hide();
    fields->addWidget(ListBoxFieldList);
    connect(ListBoxFieldList, &QListWidget::itemDoubleClicked, this,
            safely(&TQzGrfRaporPanel::sBitBtnAS3Click));
    // Enter in the list reaches eventFilter and picks the field, as a double click does.
    ListBoxFieldList->installEventFilter(this);
    PanelFieldList->resize(200, 180);
    PanelFieldList->hide();
}

bool TQzGrfRaporPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == QZRXDBGrid1->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        SafeCall([&] { QZRXDBGrid1DblClick(); });
        // Returning true consumes the double click, so the grid's own handling does not run.
        return true;
    }
    if (Watched == ListBoxFieldList && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SafeCall([&] { sBitBtnAS3Click(); });
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- showing a panel

int TQzGrfRaporPanel::ShowPanel(QWidget* Panel, const QString& Title) {
    // The dialog is parented to the grid's window when a grid is known.
    QDialog host(FGrid ? FGrid->window() : nullptr);
    host.setObjectName(QStringLiteral("PanelForm"));
    host.setWindowTitle(Title);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The size is read before lending, so the dialog opens at the panel's set size: 460×360 for
    // the design panel.
    const QSize size = Panel->size();
    TLentWidget lent;
    // The panel sits in the dialog's layout only for this call and is given back before returning.
    lent.Lend(Panel, &host, layout);
    Panel->show();
    host.resize(size);
    // EndPanel closes the dialog through FHost; outside a shown dialog FHost is null, and EndPanel
    // does nothing.
    FHost = &host;
    const int result = MessagePresenter().Execute(host);
    FHost = nullptr;
    // Closes a field pop-up still open when the dialog ends.
    QzPopup1->FormPopupClose();
    lent.GiveBack();
    return result;
}

void TQzGrfRaporPanel::EndPanel(int Result) {
    if (FHost)
        FHost->done(Result);
}

// ---- menu handlers

QString TQzGrfRaporPanel::GrfIniDosyaAdi(TQZRXDBGrid& Grid) const {
    // Without a component there is no folder and no file name.
    if (!FQzGenel)
        return {};
    // The file lies in the Graphics subfolder of the ini folder, which is created when missing. It
    // is named form name + "_" + grid name + ".ini", and the component Name is preferred over
    // objectName.
    const QString folder = ResolvePath(FQzGenel->IniDizini(), QStringLiteral("Graphics\\"));
    QDir().mkpath(folder);
    QWidget* form = Grid.window();
    const auto* named = dynamic_cast<const TComponent*>(form);
    const QString formName = named && !named->Name().isEmpty() ? named->Name() : form->objectName();
    return QDir(folder).filePath(formName + u'_' + Grid.Name() + QStringLiteral(".ini"));
}

void TQzGrfRaporPanel::GrfEkleClick(TQZRXDBGrid& Grid) {
    FGrid = &Grid;
    // The report object lives only for this call.
    TQzGridGrfRapor rapor(this);
    rapor.SetComponent(FQzGenel, Grid.DataSet(), &Grid, GrfIniDosyaAdi(Grid));
    GrfRaporTasarla(rapor);
}

void TQzGrfRaporPanel::GrfOnizlemeClick(TQZRXDBGrid& Grid, TGrfIslem Islem) {
    FGrid = &Grid;
    TQzGridGrfRapor rapor(this);
    rapor.SetComponent(FQzGenel, Grid.DataSet(), &Grid, GrfIniDosyaAdi(Grid));
    // An empty list leaves nothing to preview, design or delete; there is a message only when a
    // component exists.
    if (rapor.RaporlarList.empty()) {
        if (FQzGenel)
            FQzGenel->MesajBilgi(Translate(QStringLiteral("Kayıtlı grafik rapor yok")));
        return;
    }
    QStringList names;
    rapor.RaporStringsYukle(names, true);
    ListBoxRaporlar->clear();
    ListBoxRaporlar->addItems(names);
    if (ShowPanel(PanelGrfRapor, Translate(QStringLiteral("Grafik Raporu"))) != QDialog::Accepted)
        return;
    const QListWidgetItem* chosen = ListBoxRaporlar->currentItem();
    const QString name = chosen ? chosen->text() : QString();
    // A cancelled dialog or a blank choice ends here.
    if (name.trimmed().isEmpty())
        return;
    rapor.IniFileYukle(name);
    switch (Islem) {
    case TGrfIslem::Tasarla:
        GrfRaporTasarla(rapor);
        break;
    case TGrfIslem::Sil:
        // Deletion asks first, with No as the default button; without a component nothing is
        // deleted.
        if (FQzGenel && FQzGenel->MesajYESNO(Translate(QStringLiteral("Grafik raporu silinecek.")) + u'\n' +
                                                 Translate(QStringLiteral("Devam etmek istiyor musunuz?")),
                                             MB_DEFBUTTON2, MB_ICONQUESTION) == IDYES)
            rapor.RaporSil(name);
        break;
    case TGrfIslem::Onizleme:
        rapor.Onizleme(nullptr);
        break;
    }
}

void TQzGrfRaporPanel::sBitBtnAS5Click() {
    // A list with only one report does not need a selection: Tamam picks that report.
    if (ListBoxRaporlar->count() == 1)
        ListBoxRaporlar->setCurrentRow(0);
    EndPanel(QDialog::Accepted);
}

// ---- the design panel

QString TQzGrfRaporPanel::AlanBaslikGetir(const QString& FieldName) const {
    QString caption;
    // When several columns match, the last one's title wins. A field matches by Origin, or by name
    // when its Origin is blank.
    if (FGrid)
        for (int i = 0; i < FGrid->GridColumns().Count(); ++i) {
            const TQzColumn* column = FGrid->GridColumns().Items(i);
            const TField* field = column->Field();
            if (!field)
                continue;
            if (field->Origin == FieldName ||
                (field->Origin.trimmed().isEmpty() && field->FieldName() == FieldName))
                caption = column->Look.TitleCaption;
        }
    // Without a column title the field name is translated.
    return caption.trimmed().isEmpty() ? Translate(FieldName) : caption;
}

void TQzGrfRaporPanel::GrfRaporDoldur(TQzGridGrfRapor& Rapor) {
    // Kept for the duplicate-name check in sBitBtnAS2Click.
    GccQzGridGrfRapor = &Rapor;
    // The catch enables the controls again before rethrowing, so a failed fill does not leave the
    // grid frozen.
    GrfRapor_M.DisableControls();
    try {
        if (!GrfRapor_M.Active())
            GrfRapor_M.Open();
        GrfRapor_M.EmptyTable();
        EditGrfAdi->clear();
        ListBoxFieldList->clear();
        ListBoxFieldListValue->clear();
        ComboBoxYatayField->clear();
        ComboBoxYatayField->Values().Clear();
        if (TDataSet* source = Rapor.SourceDS)
            for (TField* field : source->Fields()) {
                // Calculated fields are not offered.
                if (field->IsCalculated())
                    continue;
                const QString origin = field->Origin.trimmed();
                // Origin "T.TUTAR" is used when "TUTAR" is a field of the source; otherwise the
                // field name is used. This name is what gets stored.
                const QString name = !origin.isEmpty() && source->FindField(GrfPiece(origin, 2, u'.'))
                                         ? origin
                                         : field->FieldName();
                const QString caption = AlanBaslikGetir(name);
                ComboBoxYatayField->addItem(caption);
                ComboBoxYatayField->Values().AddObject(name, field);
                // Only numeric fields may be value columns; both lists grow together, so their
                // rows stay parallel.
                if (IsNumericType(field->DataType())) {
                    ListBoxFieldListValue->addItem(name);
                    ListBoxFieldList->addItem(caption);
                }
            }
        EditGrfAdi->setText(Rapor.RaporAdi);
        // Selects the stored group field, or none when it is not in the list.
        ComboBoxYatayField->setCurrentIndex(
            ComboIndexOfValue(*ComboBoxYatayField, Rapor.GroupField.GrupFieldName));
        for (const auto& veri : Rapor.VerilerList) {
            GrfRapor_M.Append();
            Field("FIELD_NAME")->SetAsString(veri->FieldName);
            Field("COLOR")->SetAsInteger(veri->Color);
            Field("ISLEM_TURU")->SetAsInteger(veri->Islem_Turu);
            GrfRapor_M.Post();
        }
        // Called directly because setCurrentIndex does not emit activated. It resets the analysis
        // to "Yok", so it must run before the stored type is set.
        ComboBoxYatayFieldChange();
        const int analiz = ComboIndexOfValue(*ComboBoxAnlzTipi, QString::number(Rapor.AnalizTipi));
        // An unknown stored type falls back to index 0, "Yok" (-1).
        ComboBoxAnlzTipi->setCurrentIndex(analiz >= 0 ? analiz : 0);
    } catch (...) {
        GrfRapor_M.First();
        GrfRapor_M.EnableControls();
        throw;
    }
    GrfRapor_M.First();
    GrfRapor_M.EnableControls();
}

void TQzGrfRaporPanel::ComboBoxYatayFieldChange() {
    // Every change of group field resets the analysis to none.
    TrhPanelAnaliz->hide();
    ComboBoxAnlzTipi->setCurrentIndex(0);
    const int index = ComboBoxYatayField->currentIndex();
    if (index < 0 || index >= ComboBoxYatayField->Values().Count())
        return;
    const auto* field = dynamic_cast<const TField*>(ComboBoxYatayField->Values().Objects(index));
    const TFieldType type = field ? field->DataType() : TFieldType::ftUnknown;
    // Only date, date-time and timestamp fields offer an analysis type.
    TrhPanelAnaliz->setVisible(type == TFieldType::ftDate || type == TFieldType::ftDateTime ||
                               type == TFieldType::ftTimeStamp);
}

// ---- the design grid

void TQzGrfRaporPanel::GrfRapor_MAfterInsert() {
    // A new row starts as a sum with a random colour. Each channel comes from 0 to 254 and is
    // packed with red in the lowest byte, which the colour dialog splits the same way.
    auto* random = QRandomGenerator::global();
    const int r = int(random->bounded(255)), g = int(random->bounded(255)), b = int(random->bounded(255));
    Field("ISLEM_TURU")->SetAsInteger(1);
    Field("COLOR")->SetAsInteger(r + g * 256 + b * 65536);
}

void TQzGrfRaporPanel::GrfRapor_MBeforePost() {
    // A blank field name stops the post: with a message when there is a component, else through
    // Abort.
    if (FQzGenel)
        FQzGenel->MesajBilgiExit(Field("FIELD_NAME")->AsString().trimmed().isEmpty(),
                                 Translate(QStringLiteral("Veri alanını seçiniz.")), FQzGenel->MesajTipi);
    else if (Field("FIELD_NAME")->AsString().trimmed().isEmpty())
        Abort();
}

void TQzGrfRaporPanel::GrfRapor_MBeforeDelete() {
    // Without a component a row is deleted without asking.
    if (FQzGenel && FQzGenel->MesajGosterONAY(TMesajGosterONAYTipi::mtKayitSil) != IDYES)
        Abort();
}

void TQzGrfRaporPanel::GrfRapor_MCalcFields() {
    const int kind = Field("ISLEM_TURU")->AsInteger();
    // Kind 1 shows "Toplamı", kind 2 "Sayısı", and any other kind nothing.
    Field("ISLEM_TURU_STR")
        ->SetAsString(kind == 1   ? Translate(QStringLiteral("Toplamı"))
                      : kind == 2 ? Translate(QStringLiteral("Sayısı"))
                                  : QString());
    const QString name = Field("FIELD_NAME")->AsString();
    QString caption = name;
    // The caption comes from the parallel lists; a name that is not a numeric field of the source
    // shows as it is.
    for (int i = 0; i < ListBoxFieldListValue->count() && i < ListBoxFieldList->count(); ++i)
        if (ListBoxFieldListValue->item(i)->text() == name)
            caption = ListBoxFieldList->item(i)->text();
    Field("FIELD_NAME_STR")->SetAsString(caption);
}

void TQzGrfRaporPanel::GetCellParams(TField* F, TColor& Background) {
    // Only the colour cell is painted; & 0xFFFFFF keeps the three colour bytes.
    if (F && F->FieldName() == QLatin1String("COLOR_STR") && !Field("COLOR")->IsNull())
        Background = TColor(Field("COLOR")->AsInteger()) & 0xFFFFFF;
}

void TQzGrfRaporPanel::QZRXDBGrid1DblClick() {
    const TField* selected = QZRXDBGrid1->SelectedField();
    // Nothing happens on a closed or empty table.
    if (!selected || !GrfRapor_M.Active() || GrfRapor_M.IsEmpty())
        return;
    const QString column = selected->FieldName();
    if (column == QLatin1String("FIELD_NAME_STR")) {
        const QString name = Field("FIELD_NAME")->AsString();
        int found = -1;
        // Finds the current field's row; -1 clears the list's selection.
        for (int i = 0; i < ListBoxFieldListValue->count(); ++i)
            if (ListBoxFieldListValue->item(i)->text() == name)
                found = i;
        ListBoxFieldList->setCurrentRow(found);
        ListBoxFieldListValue->setCurrentRow(found);
        if (const TQzColumn* c = QZRXDBGrid1->SelectedColumn())
            PanelFieldList->resize(std::max(c->Width(), 120), PanelFieldList->height());
        QzPopup1->ShowPopup(PanelFieldList, static_cast<IGridCellPlace&>(*QZRXDBGrid1), true);
    } else if (column == QLatin1String("ISLEM_TURU_STR")) {
        GrfRapor_M.Edit();
        // Toggles between sum and count; any other kind becomes 1.
        Field("ISLEM_TURU")->SetAsInteger(Field("ISLEM_TURU")->AsInteger() == 1 ? 2 : 1);
        GrfRapor_M.Post();
    } else if (column == QLatin1String("COLOR_STR")) {
        const int colour = Field("COLOR")->AsInteger();
        // Splits the packed colour: 255 opens as pure red.
        QColorDialog dialog(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF), QZRXDBGrid1);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
            return;
        const QColor chosen = dialog.currentColor();
        GrfRapor_M.Edit();
        Field("COLOR")->SetAsInteger(chosen.red() + chosen.green() * 256 + chosen.blue() * 65536);
        GrfRapor_M.Post();
    }
}

void TQzGrfRaporPanel::sBitBtnAS3Click() {
    const int row = ListBoxFieldList->currentRow();
    if (row < 0 || row >= ListBoxFieldListValue->count())
        return;
    // Edit only in browse state. A row just appended by Kayıt Ekle is still in insert state and
    // takes the value as it is.
    if (GrfRapor_M.State() == TDataSetState::dsBrowse)
        GrfRapor_M.Edit();
    Field("FIELD_NAME")->SetAsString(ListBoxFieldListValue->item(row)->text());
    // The post runs BeforePost's blank-name check.
    GrfRapor_M.Post();
    QzPopup1->FormPopupClose();
}

void TQzGrfRaporPanel::sSpeedButton1Click() {
    // Delete runs BeforeDelete's confirmation.
    if (GrfRapor_M.Active() && !GrfRapor_M.IsEmpty())
        GrfRapor_M.Delete();
}

void TQzGrfRaporPanel::sSpeedButton2Click() {
    // Append runs OnNewRecord's defaults; the row stays in insert state until a field is chosen.
    if (GrfRapor_M.Active())
        GrfRapor_M.Append();
}

// ---- saving

void TQzGrfRaporPanel::sBitBtnAS2Click() {
    TQzGenelCmp* genel = FQzGenel;
    // Without a component or a loaded report, Tamam does nothing.
    if (!genel || !GccQzGridGrfRapor)
        return;
    const uint16_t type = genel->MesajTipi;
    const QString name = EditGrfAdi->text().trimmed();
    // The trimmed name is written back, and WriteReport reads it from there.
    EditGrfAdi->setText(name);
    const QString eksik = Translate(QStringLiteral("Eksik/Geçersiz bilgi girişi : "));
    // The name names a key of the report file and a look file: it may not leave the folder or break the file.
    genel->MesajBilgiExit(!GrfRaporAdiGecerli(name), eksik + LabelGrfAdi->text(), type, EditGrfAdi);
    genel->MesajBilgiExit(ComboBoxYatayField->currentIndex() < 0, eksik + LabelYatayField->text(), type,
                          ComboBoxYatayField);
    // An empty new row is dropped instead of failing BeforePost; CheckBrowseMode then posts any
    // other pending edit.
    if (GrfRapor_M.State() == TDataSetState::dsInsert && Field("FIELD_NAME")->AsString().trimmed().isEmpty())
        GrfRapor_M.Cancel();
    GrfRapor_M.CheckBrowseMode();
    genel->MesajBilgiExit(GrfRapor_M.RecordCount() == 0,
                          Translate(QStringLiteral("En az 1 veri alanı giriniz.")), type, QZRXDBGrid1);
    const QString upper = TQzGenelCmp::QzUpperCase(name);
    const QString editing = TQzGenelCmp::QzUpperCase(GccQzGridGrfRapor->RaporAdi);
    // Names are compared in upper case. The report's own loaded name is allowed, so it can be
    // saved again under that name or with different letter case.
    for (const auto& rapor : GccQzGridGrfRapor->RaporlarList) {
        const QString other = TQzGenelCmp::QzUpperCase(rapor->RaporAdi);
        genel->MesajBilgiExit(other == upper && other != editing,
                              Translate(QStringLiteral("Bu isimde bir rapor mevcut.")) + u'\n' +
                                  Translate(QStringLiteral("Lütfen rapor adını değiştirin.")),
                              type, EditGrfAdi);
    }
    // Accepted only after the checks above.
    EndPanel(QDialog::Accepted);
}

void TQzGrfRaporPanel::WriteReport(TQzGridGrfRapor& Rapor) {
    TGrfRaporTanim tanim;
    tanim.RaporAdi = EditGrfAdi->text().trimmed();
    const int group = ComboBoxYatayField->currentIndex();
    // Stores the field name from Values(), not the caption.
    tanim.GrupFieldName = group >= 0 ? ComboBoxYatayField->Values()[group] : QString();
    const int analiz = ComboBoxAnlzTipi->currentIndex();
    tanim.AnalizTipi = analiz >= 0 ? ComboBoxAnlzTipi->Values()[analiz].toInt() : -1;
    GrfRapor_M.DisableControls();
    // The bookmark puts the current row back after the walk over all rows.
    const TBookmark mark = GrfRapor_M.GetBookmark();
    for (GrfRapor_M.First(); !GrfRapor_M.Eof(); GrfRapor_M.Next())
        tanim.Degerler.push_back(
            {Field("FIELD_NAME")->AsString(), Field("ISLEM_TURU")->AsInteger(), Field("COLOR")->AsInteger()});
    if (GrfRapor_M.BookmarkValid(mark))
        GrfRapor_M.GotoBookmark(mark);
    GrfRapor_M.EnableControls();
    // Rapor.RaporAdi is the name the report was loaded under, empty for a new one, so a rename
    // removes the old key and a new report deletes nothing.
    TGrfRaporFile(Rapor.FIniFilename).Write(Rapor.RaporAdi, tanim);
}

bool TQzGrfRaporPanel::GrfRaporTasarla(TQzGridGrfRapor& Rapor) {
    GrfRaporDoldur(Rapor);
    // Cancel or closing the dialog writes nothing.
    if (ShowPanel(PanelGrfRaporEkle, Translate(QStringLiteral("Grafik Rapor Tasarımı"))) != QDialog::Accepted)
        return false;
    WriteReport(Rapor);
    return true;
}
