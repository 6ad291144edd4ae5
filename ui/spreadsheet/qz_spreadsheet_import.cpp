/*
 * A panel on the grid options form that imports the rows of a spreadsheet sheet into the grid's
 * dataset, appending one record for each sheet row. ExceldenAktar1Click lists the writable
 * columns, restores the saved kind and header choices and lends the panel to a modal dialog. The
 * OK button runs sBitBtnAS6Click, which saves the choices, opens the file through TQzExcel and
 * fills the listed columns in order from sheet columns 1, 2, and so on. TImportScope brackets the
 * row loop, returning the dataset to its first record and closing the file however the loop ends.
 * There is one panel per form, found again by its object name.
 */
#include "ui/spreadsheet/qz_spreadsheet_import.h"

#include "data/data_error_text.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/lent_widget.h"
#include "ui/spreadsheet/qz_excel.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Both keys live in the ini's unnamed section. The kind is stored as 0 for Microsoft and 1 for
// Open Office; the header choice is stored as a bool.
const QString KindKey = QStringLiteral("EXCELDEN_AKTARIM_TURU");
const QString HeaderKey = QStringLiteral("EXCELDEN_AKTARIM_BASLIK_DURUMU");

// Gives the dataset back browsing from its first record, and closes the file, however the import ends.
class TImportScope {
public:
    // DisableControls here is paired with EnableControls in the destructor. First puts the cursor
    // on the first record before any Append.
    TImportScope(TDataSet& DataSet, TQzExcel& Excel) : FDataSet(DataSet), FExcel(Excel) {
        FDataSet.DisableControls();
        FDataSet.First();
    }
    ~TImportScope() {
        // Restoring the dataset and closing the file are wrapped in separate SafeCall calls.
        SafeCall([&] {
            FDataSet.First();
            FDataSet.EnableControls();
        });
        SafeCall([&] { FExcel.SetActive(false); });
    }

private:
    TDataSet& FDataSet;
    TQzExcel& FExcel;
};
} // namespace

// The form is the Qt parent of the panel. FExcel owns the TQzExcel, and QzExcel1 is a plain
// pointer to the same object.
TQzSpreadsheetImport::TQzSpreadsheetImport(TK_QzRxDBGridGenelF& Form) : QWidget(&Form), FForm(Form) {
    setObjectName(QStringLiteral("PanelExceldenAktar"));
    FExcel = std::make_unique<TQzExcel>(&Form);
    QzExcel1 = FExcel.get();
    QzExcel1->SetName(QStringLiteral("QzExcel1"));

    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    FilenameEditExcel = new QLineEdit(this);
    FilenameEditExcel->setObjectName(QStringLiteral("FilenameEditExcel"));
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    SpinEditExcelPage = new QSpinBox(this);
    SpinEditExcelPage->setObjectName(QStringLiteral("SpinEditExcelPage"));
    // Sheet numbers are 1-based, from 1 to 100.
    SpinEditExcelPage->setRange(1, 100);
    fileRow->addWidget(FilenameEditExcel, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(SpinEditExcelPage);
    auto* fileLabel = new QLabel(Translate(QStringLiteral("Excel Dosyası / Sayfası")), this);
    layout->addWidget(fileLabel);
    layout->addLayout(fileRow);

    auto* kind = new QGroupBox(Translate(QStringLiteral("Excel Türü")), this);
    kind->setObjectName(QStringLiteral("RadioGroupExcelType"));
    auto* kindLayout = new QHBoxLayout(kind);
    ExcelTypeMS = new QRadioButton(Translate(QStringLiteral("Microsoft Office Excel")), kind);
    ExcelTypeOO = new QRadioButton(Translate(QStringLiteral("Open Office")), kind);
    ExcelTypeMS->setChecked(true);
    kindLayout->addWidget(ExcelTypeMS);
    kindLayout->addWidget(ExcelTypeOO);
    layout->addWidget(kind);

    CheckBASLIK = new QCheckBox(Translate(QStringLiteral("İlk satır başlıkları içerir")), this);
    CheckBASLIK->setObjectName(QStringLiteral("CheckBASLIK"));
    CheckBASLIK->setChecked(true);
    layout->addWidget(CheckBASLIK);

    layout->addWidget(new QLabel(Translate(QStringLiteral("Aktarım Listesi ve Sırası")), this));
    ListBoxAktarimList = new QListWidget(this);
    ListBoxAktarimList->setObjectName(QStringLiteral("ListBoxAktarimList"));
    layout->addWidget(ListBoxAktarimList, 1);

    auto* buttons = new QHBoxLayout;
    BtnTamam = new QPushButton(Translate(QStringLiteral("Tamam")), this);
    BtnIptal = new QPushButton(Translate(QStringLiteral("İptal")), this);
    buttons->addStretch(1);
    buttons->addWidget(BtnTamam);
    buttons->addWidget(BtnIptal);
    layout->addLayout(buttons);
    resize(420, 360);
    // The panel stays hidden until ExceldenAktar1Click lends it to its dialog.
    hide();

    connect(browse, &QToolButton::clicked, this, [this] { SafeCall([&] { BrowseClick(); }); });
    // Only the Microsoft button's toggles are connected. Because the two buttons are exclusive
    // within their group box, choosing either one toggles it.
    connect(ExcelTypeMS, &QRadioButton::toggled, this,
            [this] { SafeCall([&] { RadioGroupExcelTypeClick(); }); });
    connect(BtnTamam, &QPushButton::clicked, this, [this] { SafeCall([&] { sBitBtnAS6Click(); }); });
    // FDialog is set only while a dialog runs, so Cancel does nothing at any other time.
    connect(BtnIptal, &QPushButton::clicked, this, [this] {
        if (FDialog)
            FDialog->reject();
    });
}

TQzSpreadsheetImport::~TQzSpreadsheetImport() = default;

TQzSpreadsheetImport& TQzSpreadsheetImport::Of(TK_QzRxDBGridGenelF& Form) {
    // The first call creates the panel as a direct child named PanelExceldenAktar, and later calls
    // find that child, so each form gets one panel.
    if (auto* panel = Form.findChild<TQzSpreadsheetImport*>(QStringLiteral("PanelExceldenAktar"),
                                                            Qt::FindDirectChildrenOnly))
        return *panel;
    return *new TQzSpreadsheetImport(Form);
}

TQzGenelCmp* TQzSpreadsheetImport::Genel() const {
    return FForm.QzGenel();
}

QString TQzSpreadsheetImport::Translate(const QString& Text) const {
    const TQzGenelCmp* genel = Genel();
    // Without a general component the text is returned untranslated.
    return genel ? genel->_(Text) : Text;
}

void TQzSpreadsheetImport::Info(const QString& Text) {
    if (TQzGenelCmp* genel = Genel())
        genel->MesajBilgi(Text);
    else
        throw Exception(Text);
}

// A column qualifies when it has a field that is neither calculated nor read-only and its look is
// not read-only. Columns keep grid order, and the position in this list decides which sheet column
// each one reads.
std::vector<TQzColumn*> TQzSpreadsheetImport::ImportableColumns(TQZRXDBGrid& Grid) {
    std::vector<TQzColumn*> columns;
    for (int i = 0; i < Grid.GridColumns().Count(); ++i) {
        TQzColumn* column = Grid.GridColumns().Items(i);
        const TField* field = column->Field();
        if (field && !field->IsCalculated() && !field->ReadOnly && !column->Look.ReadOnly)
            columns.push_back(column);
    }
    return columns;
}

QString TQzSpreadsheetImport::ColumnLetters(int Column) {
    QString letters;
    // The letters are bijective base 26. 1 gives A and 26 gives Z. For 28: (27 % 26) gives B, then
    // n = 27 / 26 = 1 gives A, so the result is AB. A column of 0 or less gives "".
    for (int n = Column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

void TQzSpreadsheetImport::ExceldenAktar1Click(TQZRXDBGrid& Grid, const QString& Title) {
    FGrid = &Grid;
    ListBoxAktarimList->clear();
    const std::vector<TQzColumn*> columns = ImportableColumns(Grid);
    // Each list entry shows the sheet column it will read, so the third importable column appears
    // as "C-) title".
    for (size_t k = 0; k < columns.size(); ++k)
        ListBoxAktarimList->addItem(
            Format(QStringLiteral("%s-) %s"), {ColumnLetters(int(k) + 1), columns[k]->Look.TitleCaption}));
    // With no importable column, only a message is shown (when a component exists) and no dialog
    // opens.
    if (ListBoxAktarimList->count() == 0) {
        if (TQzGenelCmp* genel = Genel())
            genel->MesajBilgiExit(true, Translate(QStringLiteral("Aktarılacak alan bulunamadı.")));
        return;
    }
    FilenameEditExcel->clear();
    SpinEditExcelPage->setValue(1);
    const TIniFile* ini = FForm.GlobalIni.get();
    // A missing ini or a stored 0 means Microsoft; any other number means Open Office.
    const bool calc = ini && ini->ReadInteger(QString(), KindKey, 0) != 0;
    (calc ? ExcelTypeOO : ExcelTypeMS)->setChecked(true);
    // Called directly because setChecked emits toggled only when the state changes, and QzExcel1
    // must still get the kind.
    RadioGroupExcelTypeClick();
    CheckBASLIK->setChecked(ini ? ini->ReadBool(QString(), HeaderKey, true) : true);

    QDialog dialog(Grid.window());
    dialog.setObjectName(QStringLiteral("ExceldenAktarWindow"));
    dialog.setWindowTitle(Title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    TLentWidget lent;
    // The panel's size is taken before it is lent and is then given to the dialog.
    const QSize size = this->size();
    lent.Lend(this, &dialog, layout);
    show();
    dialog.resize(size);
    // FDialog points at this stack dialog only while Execute runs, so OK and Cancel can close it.
    // Afterwards GiveBack hands the panel back through TLentWidget.
    FDialog = &dialog;
    MessagePresenter().Execute(dialog);
    FDialog = nullptr;
    lent.GiveBack();
}

void TQzSpreadsheetImport::RadioGroupExcelTypeClick() {
    QzExcel1->ExcelTuru = ExcelTypeMS->isChecked() ? TExcelTuru::MSExcel : TExcelTuru::OOExcel;
}

void TQzSpreadsheetImport::BrowseClick() {
    QFileDialog dialog(this, Translate(QStringLiteral("Excel Dosyası")));
    dialog.setNameFilters(
        {Translate(QStringLiteral("Excel Dosyaları")) + QStringLiteral(" (*.xls *.xlsx *.ods)"),
         QStringLiteral("All files (*)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (MessagePresenter().Execute(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FilenameEditExcel->setText(dialog.selectedFiles().constFirst());
}

void TQzSpreadsheetImport::SaveChoices() {
    // On the first save without an ini, GlbGridSettings.ini is created in the component's ini
    // folder. With no component, nothing is saved.
    if (!FForm.GlobalIni)
        if (TQzGenelCmp* genel = Genel())
            FForm.GlobalIni =
                std::make_unique<TIniFile>(genel->IniDizini() + QStringLiteral("GlbGridSettings.ini"));
    if (!FForm.GlobalIni)
        return;
    // 0 means Microsoft and 1 means Open Office, matching the read in ExceldenAktar1Click, which
    // treats any nonzero value as Open Office.
    FForm.GlobalIni->WriteInteger(QString(), KindKey, ExcelTypeMS->isChecked() ? 0 : 1);
    FForm.GlobalIni->WriteBool(QString(), HeaderKey, CheckBASLIK->isChecked());
    FForm.GlobalIni->UpdateFile();
}

void TQzSpreadsheetImport::sBitBtnAS6Click() {
    TQZRXDBGrid* grid = FGrid;
    if (!grid || !grid->DataSet())
        return;
    FAppended = 0;
    // r and k are declared outside the try so that the error message can name the sheet row and
    // column being read when something failed.
    int r = 0, k = 0;
    try {
        SaveChoices();
        // Any file opened by an earlier run is closed before the new name is checked.
        QzExcel1->SetActive(false);
        const QString file = FilenameEditExcel->text().trimmed();
        // A missing or non-file name only shows a message and returns. The choices have already
        // been saved.
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            Info(Translate(QStringLiteral("Lütfen excel dosyası seçiniz.")));
            FilenameEditExcel->setFocus();
            return;
        }
        TDataSet& ds = *grid->DataSet();
        const std::vector<TQzColumn*> columns = ImportableColumns(*grid);
        QString notRead;
        {
            TImportScope scope(ds, *QzExcel1);
            try {
                QzExcel1->DosyaAdi = file;
                QzExcel1->SayfaNo = SpinEditExcelPage->value();
                QzExcel1->SetActive(true);
                const int header = CheckBASLIK->isChecked() ? 1 : 0;
                const int last = QzExcel1->UsedRows();
                notRead = QzExcel1->NotRead();
                // With headers on, reading starts at sheet row 2 and runs through UsedRows
                // inclusive, so 10 used rows give 9 records.
                for (r = 1 + header; r <= last; ++r) {
                    k = 0;
                    ds.Append();
                    for (TQzColumn* column : columns) {
                        ++k;
                        // k is the 1-based sheet column, matching the list letters. A blank or
                        // whitespace-only cell leaves the field as Append left it.
                        const QString value = QzExcel1->GetExactStrValue(k, r);
                        if (!value.trimmed().isEmpty())
                            column->Field()->SetAsString(value);
                    }
                    ds.Post();
                    // FAppended counts only rows that were posted, so a failure reports how many
                    // records stayed in the dataset.
                    ++FAppended;
                }
            } catch (...) {
                // The row that failed is not kept half-filled; the rows before it are.
                if (ds.State() == TDataSetState::dsInsert || ds.State() == TDataSetState::dsEdit)
                    SafeCall([&] { ds.Cancel(); });
                throw;
            }
        }
        Info(Translate(QStringLiteral("İşlem tamamlandı.")) + QLatin1Char('\n') +
             Format(Translate(QStringLiteral("Eklenen kayıt sayısı : %d")), {FAppended}) +
             (notRead.isEmpty()
                  ? QString()
                  : QLatin1Char('\n') + Translate(QStringLiteral("Okunamayan kısım: ")) + notRead));
        if (FDialog)
            FDialog->accept();
    } catch (const EAbort&) {
        // EAbort passes on without a message. Any other std::exception is shown with the failing
        // sheet row and column and the count of records already posted, and those records stay in
        // the dataset.
        throw;
    } catch (const std::exception& e) {
        Info(Translate(QStringLiteral("Programda bir hatayla karşılaşıldı!..")) + QLatin1Char('\n') +
             DataErrorText(ExceptionMessage(e), [this](const QString& T) { return Translate(T); }) +
             QLatin1Char('\n') + Format(QStringLiteral("Satır : %d - Sütun : %d"), {r, k}) +
             QLatin1Char('\n') + Format(Translate(QStringLiteral("Eklenen kayıt sayısı : %d")), {FAppended}));
    }
}
