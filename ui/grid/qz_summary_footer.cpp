#include "ui/grid/qz_summary_footer.h"

#include "data/db/field.h"
#include "data/db/figure_job.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/gui_thread.h"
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
    StopJob(); // its thread still posts to this footer
    UnhookDataSet();
}

// ---- the dataset's events

void TQzSummaryFooter::HookDataSet() {
    UnhookDataSet();
    TDataSet* ds = FGrid.DataSet();
    if (!ds)
        return;
    FGuard.SetDataSet(ds);
    ExpectFigures(); // their session logs in, and their statement begins as the rows come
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
    if (FJob) {
        StopJob();
        YHesapalam = false;
    }
    if (TDataSet* ds = FGuard.DataSet()) {
        ds->ExpectServerFigures({}, {});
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
    StopJob();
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
    StopJob();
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

// The boxes' statistics where there are boxes, else the designed ones in the order of the grid's columns
// (the boxes are made in that order).
void TQzSummaryFooter::ExpectedFigures(QStringList& Names, std::vector<unsigned>& Kinds) const {
    auto add = [&](const QString& name, TMathType type) {
        if (type != TMathType::mtnone && !Names.contains(name)) {
            Names << name;
            Kinds.push_back(FigureKinds(type));
        }
    };
    if (!FCalcEditList.empty()) {
        for (const TQzFooterCalcEdit* box : FCalcEditList)
            add(box->FieldName(), box->MathType());
        return;
    }
    TQz_SummaryFooterCollection& designed = FGrid.Qz_SummaryFooterMT();
    TQzColumns& columns = FGrid.GridColumns();
    for (int i = 0; i < columns.Count(); ++i)
        if (const TQzColumn* column = columns.Items(i))
            add(column->FieldName(), designed.DesignedType(column->FieldName()));
    for (int i = 0; i < designed.Count(); ++i)
        add(designed.Items(i).FieldName(), designed.Items(i).MathType);
}

void TQzSummaryFooter::ExpectFigures() {
    TDataSet* ds = FGuard.DataSet();
    if (!ds)
        return;
    QStringList names;
    std::vector<unsigned> kinds;
    if (FGrid.Qz_SummaryFooter())
        ExpectedFigures(names, kinds);
    ds->ExpectServerFigures(names, kinds);
}

TQzSummaryFooter::TRequest TQzSummaryFooter::Request() const {
    TRequest request;
    for (TQzFooterCalcEdit* box : FCalcEditList)
        if (box->MathType() != TMathType::mtnone) {
            request.Boxes.push_back(box);
            request.Fields.push_back(box->Field());
            request.Kinds.push_back(FigureKinds(box->MathType()));
        }
    return request;
}

// Every statistic of every box that shows one, from one aggregate on the server that works out only the
// figures the boxes show; false when the dataset cannot.
bool TQzSummaryFooter::AccumulateOnServer(TDataSet& ADataSet) {
    const TRequest request = Request();
    qint64 count = 0;
    std::vector<TColumnFigures> figures;
    if (!ADataSet.ServerFigures(request.Fields, request.Kinds, count, figures))
        return false;
    FServerBoxes.clear();
    for (size_t i = 0; i < request.Boxes.size(); ++i) {
        request.Boxes[i]->TakeFigures(count, figures[i]);
        FServerBoxes.emplace_back(request.Boxes[i], request.Kinds[i]);
    }
    RecordCount = static_cast<int>(count);
    return true;
}

// The aggregate on a session beside the grid; the first screen shows meanwhile. False where the dataset
// cannot run one, or one failed for these rows.
bool TQzSummaryFooter::StartJob(TDataSet& ADataSet) {
    if (FJobFailed && FJobFailedAt == ADataSet.RowsVersion())
        return false;
    TRequest request = Request();
    const uint64_t number = ++FJobNumber;
    // The footer waits for the job's thread before it goes, so it is there to post to; the word is
    // dropped when the footer is gone by the time it would be heard.
    auto done = [this, number] { PostToGuiThread([this, number] { JobEnded(number); }, this); };
    FJob = ADataSet.StartServerFigures(request.Fields, request.Kinds, std::move(done));
    if (!FJob)
        return false;
    FJobBoxes = std::move(request.Boxes);
    FServerBoxes.clear();
    for (size_t i = 0; i < FJobBoxes.size(); ++i) {
        FServerBoxes.emplace_back(FJobBoxes[i], request.Kinds[i]);
        FJobBoxes[i]->ShowPending();
    }
    FRowsVersion = ADataSet.RowsVersion();
    FFromServer = true;
    YHesapalam = true;
    return true;
}

void TQzSummaryFooter::StopJob() {
    FJob.reset();
    FJobBoxes.clear();
}

void TQzSummaryFooter::JobEnded(uint64_t Number) {
    if (FJob && Number == FJobNumber)
        Settle();
}

void TQzSummaryFooter::Settle() {
    if (!FJob)
        return;
    const std::unique_ptr<TFigureJob> job = std::move(FJob);
    const std::vector<TQzFooterCalcEdit*> boxes = std::move(FJobBoxes);
    FJobBoxes.clear();
    qint64 count = 0;
    std::vector<TColumnFigures> figures;
    if (job->Wait(count, figures) && figures.size() == boxes.size()) {
        for (size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->TakeFigures(count, figures[i]);
        RecordCount = static_cast<int>(count);
        Display();
        return;
    }
    // As without a job: the aggregate on the query's own session, else the walk.
    FJobFailed = true;
    FJobFailedAt = FRowsVersion;
    YHesapalam = false;
    FServerBoxes.clear();
    Calc();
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
                if (StartJob(*ds)) {
                    FCalculating = false;
                    return;
                }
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
