#include "ui/grid/qz_summary_footer.h"

#include "data/db/field.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QPointer>
#include <algorithm>

namespace {
// How many records the pass walks between two pumps of the message loop.
constexpr int PumpEvery = 1000;

// The figures of its column a statistic needs besides the row count.
unsigned FigureKinds(TMathType Type) {
    switch (Type) {
    case TMathType::mttoplami:
    case TMathType::mtortlamasi:
        return fkSum;
    case TMathType::mtmax:
        return fkMax;
    case TMathType::mtmin:
        return fkMin;
    default:
        return fkNone;
    }
}
} // namespace

TQzSummaryFooter::TQzSummaryFooter(TQZRXDBGrid& Grid) : QFrame(&Grid), FGrid(Grid) {
    setObjectName(QStringLiteral("SummaryFooter"));
    setFixedHeight(25);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorOf(0xE6E6E6));
    setPalette(p);
}

TQzSummaryFooter::~TQzSummaryFooter() {
    UnhookDataSet();
}

// ---- the dataset's events

void TQzSummaryFooter::HookDataSet() {
    UnhookDataSet();
    TDataSet* ds = FGrid.DataSet();
    if (!ds)
        return;
    FGuard.SetDataSet(ds);
    QPointer<TQzSummaryFooter> self(this);
    auto hook = [self](const TDataSetNotifyEvent& Old, bool Invalidate) {
        return TDataSetNotifyEvent([self, Old, Invalidate](TDataSet* DataSet) {
            if (self)
                self->AfterEvent(DataSet, Old, Invalidate);
            else
                Old(DataSet);
        });
    };
    OldAfterOpen = ds->AfterOpen;
    OldAfterPost = ds->AfterPost;
    OldAfterDelete = ds->AfterDelete;
    OldAfterClose = ds->AfterClose;
    OldAfterRefresh = ds->AfterRefresh;
    ds->AfterOpen = FHookOpen = hook(OldAfterOpen, true);
    ds->AfterPost = FHookPost = hook(OldAfterPost, true);
    ds->AfterDelete = FHookDelete = hook(OldAfterDelete, true);
    ds->AfterClose = FHookClose = hook(OldAfterClose, false);
    ds->AfterRefresh = FHookRefresh = hook(OldAfterRefresh, true);
}

void TQzSummaryFooter::UnhookDataSet() {
    if (TDataSet* ds = FGuard.DataSet()) {
        auto give = [](TDataSetNotifyEvent& Event, const TDataSetNotifyEvent& Mine,
                       const TDataSetNotifyEvent& Old) {
            if (Event == Mine)
                Event = Old;
        };
        give(ds->AfterOpen, FHookOpen, OldAfterOpen);
        give(ds->AfterPost, FHookPost, OldAfterPost);
        give(ds->AfterDelete, FHookDelete, OldAfterDelete);
        give(ds->AfterClose, FHookClose, OldAfterClose);
        give(ds->AfterRefresh, FHookRefresh, OldAfterRefresh);
    }
    FGuard.SetDataSet(nullptr);
}

void TQzSummaryFooter::AfterEvent(TDataSet* ADataSet, const TDataSetNotifyEvent& Old, bool Invalidate) {
    Old(ADataSet);
    // Figures already made for these rows (by the data-change hook the event came after) stand.
    if (Invalidate && (!ADataSet || ADataSet->RowsVersion() != FRowsVersion))
        YHesapalam = false;
    Calc();
}

// ---- boxes

TQzFooterCalcEdit* TQzSummaryFooter::FindBox(const QString& FieldName) const {
    for (TQzFooterCalcEdit* box : FCalcEditList)
        if (box->FieldName() == FieldName)
            return box;
    return nullptr;
}

void TQzSummaryFooter::LayoutBoxes() {
    if (!FGrid.DataSetActive())
        return;
    TQzColumns& columns = FGrid.GridColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TQzColumn* place = columns.Items(i);
        if (!place)
            continue;
        TQzColumn& column = *place;
        TField* field = column.Field();
        if (!field || !IsNumericType(field->DataType()))
            continue;
        if (!FGrid.Qz_SummaryFooterEnabled && !FGrid.Qz_SummaryFooterMT().FindItem(field->FieldName()))
            continue;
        TQzFooterCalcEdit* box = FindBox(field->FieldName());
        if (!box) {
            box = new TQzFooterCalcEdit(*this, FGrid);
            box->hide();
            box->SetField(field);
            box->SetButtonShown(FGrid.Qz_SummaryFooterEnabled);
            FCalcEditList.push_back(box);
        }
        int left = 0;
        if (!FGrid.ColumnPlace(column, left)) {
            box->hide();
            continue;
        }
        box->setGeometry(left - x(), 0, std::max(column.Width() - 1, 0), height());
        box->show();
    }
}

void TQzSummaryFooter::CloseDataSet() {
    for (TQzFooterCalcEdit* box : FCalcEditList)
        delete box;
    FCalcEditList.clear();
    FServerBoxes.clear();
    RecordCount = 0;
}

void TQzSummaryFooter::TranslateHints(const TQzGenelCmp& Genel) {
    for (TQzFooterCalcEdit* box : FCalcEditList)
        box->TranslateHint(Genel);
}

// ---- the pass and the display

void TQzSummaryFooter::ResetBoxes() {
    FServerBoxes.clear();
    for (TQzFooterCalcEdit* box : FCalcEditList)
        box->Reset();
    RecordCount = 0;
}

// A walk reads every row, so afterwards the count is at hand; a cursor that has rows to give again was run
// again.
bool TQzSummaryFooter::NeedsPass(TDataSet& ADataSet) const {
    if (!YHesapalam || ADataSet.RowsVersion() != FRowsVersion)
        return true;
    if (FFromServer) // a box given a statistic after the aggregate may have no figures for it yet
        return std::any_of(FCalcEditList.begin(), FCalcEditList.end(), [&](const TQzFooterCalcEdit* box) {
            if (box->MathType() == TMathType::mtnone)
                return false;
            const auto got = std::find_if(FServerBoxes.begin(), FServerBoxes.end(),
                                          [&](const auto& served) { return served.first == box; });
            return got == FServerBoxes.end() || (FigureKinds(box->MathType()) & ~got->second) != 0;
        });
    return ADataSet.CanFetchMore() || ADataSet.RecordCount() != RecordCount;
}

bool TQzSummaryFooter::Stale() const {
    TDataSet* ds = FGuard.DataSet();
    if (!ds || !ds->Active())
        return false;
    return ShowsStatistic() && NeedsPass(*ds);
}

bool TQzSummaryFooter::ShowsStatistic() const {
    return std::any_of(FCalcEditList.begin(), FCalcEditList.end(),
                       [](const TQzFooterCalcEdit* box) { return box->MathType() != TMathType::mtnone; });
}

// Every statistic of every box that shows one, from one aggregate on the server that works out only the
// figures the boxes show; false when the dataset cannot.
bool TQzSummaryFooter::AccumulateOnServer(TDataSet& ADataSet) {
    std::vector<TQzFooterCalcEdit*> boxes;
    std::vector<TField*> fields;
    std::vector<unsigned> kinds;
    for (TQzFooterCalcEdit* box : FCalcEditList)
        if (box->MathType() != TMathType::mtnone) {
            boxes.push_back(box);
            fields.push_back(box->Field());
            kinds.push_back(FigureKinds(box->MathType()));
        }
    qint64 count = 0;
    std::vector<TColumnFigures> figures;
    if (!ADataSet.ServerFigures(fields, kinds, count, figures))
        return false;
    FServerBoxes.clear();
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->TakeFigures(count, figures[i]);
        FServerBoxes.emplace_back(boxes[i], kinds[i]);
    }
    RecordCount = static_cast<int>(count);
    return true;
}

// Every statistic of every box in one walk; false when the window went away meanwhile.
bool TQzSummaryFooter::Accumulate(TDataSet& ADataSet) {
    FRowsVersion = ADataSet.RowsVersion();
    FFromServer = AccumulateOnServer(ADataSet);
    if (FFromServer) {
        YHesapalam = true;
        return true;
    }
    const std::vector<TQzFooterCalcEdit*> boxes = FCalcEditList;
    QPointer<TQzSummaryFooter> self(this);
    TQzDataSetWalk walk(this, &ADataSet, TQzDataSetWalk::RestorePosition | TQzDataSetWalk::TakeBeforeScroll);
    ADataSet.First();
    int walked = 0;
    while (!ADataSet.Eof()) {
        for (TQzFooterCalcEdit* box : boxes)
            box->Accumulate();
        ADataSet.Next();
        if (++walked % PumpEvery == 0 && !walk.Pump())
            return false;
    }
    RecordCount = ADataSet.RecordCount();
    FRowsVersion = ADataSet.RowsVersion(); // the walk may have read rows that were not there yet
    YHesapalam = true;
    return true;
}

void TQzSummaryFooter::Calc() {
    if (FCalculating)
        return;
    TDataSet* ds = FGuard.DataSet();
    if (!ds || !ds->Active() || !FGrid.Qz_SummaryFooter())
        return;
    QPointer<TQzSummaryFooter> self(this);
    FCalculating = true;
    bool alive = true;
    try {
        ControlsDisabled = ds->ControlsDisabled();
        if (!ControlsDisabled && ShowsStatistic() && NeedsPass(*ds)) {
            ResetBoxes();
            if (!ds->IsEmpty()) {
                alive = Accumulate(*ds);
            } else {
                FRowsVersion = ds->RowsVersion();
                FFromServer = false;
                YHesapalam = true;
            }
        }
    } catch (...) {
        if (self) {
            FCalculating = false;
            Display();
        }
        throw;
    }
    if (!alive || !self)
        return;
    FCalculating = false;
    Display();
}

void TQzSummaryFooter::Display() {
    TDataSet* ds = FGuard.DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    for (TQzFooterCalcEdit* box : FCalcEditList)
        box->ShowStatistic();
}
