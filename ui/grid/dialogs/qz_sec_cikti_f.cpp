/*
 * Lets the user choose which fields of a grid's dataset go into a printed list, then previews it.
 * Execute builds the dialog under the grid's window. FormShow fills the left list with every field
 * name and sets each field's display width from its grid column. The arrow buttons move names
 * between the lists through ListMoves, and SetButtons then re-enables the buttons. Preview builds
 * a TQzListReport in the right list's order and shows it in TQzListReportPreview while the
 * dataset's controls stay disabled.
 */
#include "ui/grid/dialogs/qz_sec_cikti_f.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/safe_call.h"
#include "ui/grid/dialogs/list_moves.h"
#include "ui/grid/dialogs/qz_list_report.h"
#include "ui/grid/dialogs/qz_list_report_preview.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Returns the title of the first top-level main window, used as the dialog's caption; empty when
// there is none.
QString MainWindowCaption() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w->windowTitle();
    return QString();
}

// Gives the dataset's controls back however the preview ends.
class TControlsDisabled {
public:
    // Copying is deleted, so each DisableControls is matched by exactly one EnableControls.
    explicit TControlsDisabled(TDataSet& DataSet) : FDataSet(DataSet) { FDataSet.DisableControls(); }
    ~TControlsDisabled() { FDataSet.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet& FDataSet;
};
} // namespace

TQz_SecCiktiF::TQz_SecCiktiF(TQZRXDBGrid& AGrid, TQzGenelCmp* AQzGenel, QWidget* Parent)
    : QDialog(Parent), Grid(&AGrid), QzGenel(AQzGenel) {
    setObjectName(QStringLiteral("Qz_SecCiktiF"));
    auto list = [this](const char* Name) {
        auto* l = new QListWidget(this);
        l->setObjectName(QString::fromLatin1(Name));
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return l;
    };
    SrcList = list("SrcList");
    DstList = list("DstList");
    auto button = [this](const QString& Caption) {
        auto* b = new QPushButton(Caption, this);
        b->setAutoDefault(false);
        return b;
    };
    IncludeBtn = button(QStringLiteral(">"));
    IncAllBtn = button(QStringLiteral(">>"));
    ExcludeBtn = button(QStringLiteral("<"));
    ExAllBtn = button(QStringLiteral("<<"));
    BitBtn2 = button(QString());
    BitBtn1 = button(QString());
    LabelSrc = new QLabel(this);
    LabelDst = new QLabel(this);
    LabelTitle = new QLabel(this);
    QFont titleFont = LabelTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 4);
    LabelTitle->setFont(titleFont);
    LabelNote = new QLabel(this);
    LabelNote->setWordWrap(true);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        middle->addWidget(b);
    middle->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(LabelSrc, 0, 0);
    lists->addWidget(LabelDst, 0, 2);
    lists->addWidget(SrcList, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(DstList, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LabelNote, 1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelTitle);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    // Wraps each slot body in SafeCall, so an exception from a move or the preview is caught there
    // and does not leave the slot.
    auto safely = [](auto&& Body) { return [Body] { SafeCall(Body); }; };
    connect(IncludeBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveSelected(SrcList, DstList);
                SetButtons();
            }));
    connect(IncAllBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveAll(SrcList, DstList);
                SetButtons();
            }));
    connect(ExcludeBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveSelected(DstList, SrcList);
                SetButtons();
            }));
    connect(ExAllBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveAll(DstList, SrcList);
                SetButtons();
            }));
    connect(BitBtn2, &QPushButton::clicked, this, safely([this] { Preview(); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    Translate();
}

void TQz_SecCiktiF::Translate() {
    LabelSrc->setText(UiText(QStringLiteral("Mevcut Alanlar"), QzGenel));
    LabelDst->setText(UiText(QStringLiteral("Seçilen alanlar"), QzGenel));
    LabelTitle->setText(UiText(QStringLiteral("Seçili Çıktı"), QzGenel));
    LabelNote->setText(
        UiText(QStringLiteral("Alan genişlikleri tablodaki sütun genişliklerinden alınır."), QzGenel));
    BitBtn2->setText(UiText(QStringLiteral("Ön İzleme"), QzGenel));
    BitBtn1->setText(UiText(QStringLiteral("Kapat"), QzGenel));
}

// Converts a pixel width into characters, rounded to nearest after taking off the overhang and 3
// pixels: width 100, average 7, overhang 0 gives (100+3-0-3)/7 = 14. A non-positive average gives
// 0.
int TQz_SecCiktiF::DisplayWidthOf(int ColumnWidth, int AvgCharWidth, int Overhang) {
    if (AvgCharWidth <= 0)
        return 0;
    return (ColumnWidth + AvgCharWidth / 2 - Overhang - 3) / AvgCharWidth;
}

void TQz_SecCiktiF::FormShow() {
    setWindowTitle(MainWindowCaption());
    SrcList->clear();
    DstList->clear();
    TDataSet* ds = Grid->DataSet();
    if (!ds)
        return;
    // The average is measured with the grid's font. The width is set on the dataset's fields
    // themselves, which Prepare reads later; fields without a grid column keep the display width
    // they had.
    const int average = QFontMetrics(Grid->font()).averageCharWidth();
    for (TField* field : ds->Fields()) {
        SrcList->addItem(field->FieldName());
        if (const TQzColumn* column = Grid->GridColumns().FindField(field->FieldName()))
            field->SetDisplayWidth(DisplayWidthOf(column->Width(), average, 0));
    }
    SetButtons();
}

void TQz_SecCiktiF::SetButtons() {
    IncludeBtn->setEnabled(SrcList->count() > 0);
    IncAllBtn->setEnabled(SrcList->count() > 0);
    ExcludeBtn->setEnabled(DstList->count() > 0);
    ExAllBtn->setEnabled(DstList->count() > 0);
}

// The report's columns are the right list's names in their order. Prepare reads every record now,
// so the preview shows the data as it is at this call.
TQzListReport TQz_SecCiktiF::BuildReport() {
    TQzListReport report(ListMoves::Texts(DstList), UiText(QStringLiteral("Liste"), QzGenel));
    report.Prepare(this, *Grid->DataSet());
    return report;
}

void TQz_SecCiktiF::Preview() {
    // With no field chosen, an information message is shown, through QzGenel when there is one.
    if (DstList->count() == 0) {
        if (QzGenel)
            QzGenel->MesajBilgi(
                UiText(QStringLiteral("Seçili çıktı için en az 1 alan seçilmelidir"), QzGenel), 1);
        else
            ShowMessageBox(UiText(QStringLiteral("Seçili çıktı için en az 1 alan seçilmelidir")),
                           UiText(QStringLiteral("Bilgi")), MB_ICONASTERISK);
        return;
    }
    TDataSet* ds = Grid->DataSet();
    // An absent or closed dataset previews nothing.
    if (!ds || !ds->Active())
        return;
    // Controls stay disabled from before the records are read until the preview closes, and are
    // enabled again even if reading throws.
    TControlsDisabled disabled(*ds);
    const TQzListReport report = BuildReport();
    TQzListReportPreview preview(report, QzGenel, this);
    MessagePresenter().Execute(preview);
}

// FormShow runs before the dialog is shown, so the lists and display widths reflect the dataset as
// it is now.
void TQz_SecCiktiF::Execute(TQZRXDBGrid& Grid, TQzGenelCmp* Genel) {
    TQz_SecCiktiF dialog(Grid, Genel, Grid.window());
    dialog.FormShow();
    MessagePresenter().Execute(dialog);
}
