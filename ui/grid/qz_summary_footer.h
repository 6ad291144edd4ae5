#pragma once

#include "data/db/data_source.h"
#include "data/db/dataset.h"

#include <QFrame>
#include <memory>
#include <vector>

class TFigureJob;
class TQZRXDBGrid;
class TQzFooterCalcEdit;
class TQzGenelCmp;

// The strip under the grid's rows: under each numeric column one box with a statistic of that column
// over all records (sum, average, count, maximum, minimum). One pass fills every statistic of every box
// (over a server query: of every box that shows one), so switching a box to another statistic needs no new
// pass; a pass runs only after open, post, delete
// and refresh or when the rows changed, never on a mere scroll. Over a server query the pass is one
// aggregate on the server; the records are walked where the server would not see the rows shown. Where
// the query reads committed rows the aggregate runs on a session of its own beside the grid, the boxes
// showing "…" until it ends; whoever reads a figure meanwhile waits for it (Settle).
class TQzSummaryFooter : public QFrame {
public:
    explicit TQzSummaryFooter(TQZRXDBGrid& Grid);
    ~TQzSummaryFooter() override;

    // Puts its handlers on the grid's dataset (after giving back any it put on before).
    void HookDataSet();
    void UnhookDataSet();
    // Tells the dataset the figures the boxes will ask for once it opens (none while the footer is off).
    void ExpectFigures();
    // Creates the boxes of new numeric columns and places all boxes under their columns.
    void LayoutBoxes();
    void SetPositionRefresh() { LayoutBoxes(); }
    // Recalculates (when needed) and shows the statistics.
    void Calc();
    // Waits for the figures being worked out beside the grid, if any, and shows them.
    void Settle();
    // Whether figures are being worked out beside the grid.
    bool Pending() const { return FJob != nullptr; }
    // Whether a box wants a statistic and the figures no longer match the rows (asked on every data
    // change: it reads no rows).
    bool Stale() const;
    // The dataset closes: the boxes go, to be made again at the next layout.
    void CloseDataSet();
    void TranslateHints(const TQzGenelCmp& Genel);
    const std::vector<TQzFooterCalcEdit*>& CalcEditList() const { return FCalcEditList; }
    TDataSet* DataSet() const { return FGuard.DataSet(); }

    bool YHesapalam = false;
    bool ControlsDisabled = false;
    int RecordCount = 0;

private:
    TQzFooterCalcEdit* FindBox(const QString& FieldName) const;
    void ResetBoxes();
    bool NeedsPass(TDataSet& DataSet) const;
    bool ShowsStatistic() const;
    // The figures the footer will ask for when the rows come, by field name in the order it asks.
    void ExpectedFigures(QStringList& Names, std::vector<unsigned>& Kinds) const;
    bool Accumulate(TDataSet& DataSet);
    bool AccumulateOnServer(TDataSet& DataSet);
    // The boxes that show a statistic, with their fields and the figures they need.
    struct TRequest {
        std::vector<TQzFooterCalcEdit*> Boxes;
        std::vector<TField*> Fields;
        std::vector<unsigned> Kinds;
    };
    TRequest Request() const;
    bool StartJob(TDataSet& DataSet);
    void StopJob();
    void JobEnded(uint64_t Number);
    void Display();
    void AfterEvent(TDataSet* DataSet, const TDataSetNotifyEvent& Old, bool Invalidate);

    TQZRXDBGrid& FGrid;
    TDataSource FGuard; // the hooked dataset; loses it when the dataset is freed
    std::vector<TQzFooterCalcEdit*> FCalcEditList;
    TDataSetNotifyEvent OldAfterOpen, OldAfterPost, OldAfterDelete, OldAfterClose, OldAfterRefresh;
    TDataSetNotifyEvent FHookOpen, FHookPost, FHookDelete, FHookClose, FHookRefresh;
    bool FCalculating = false;
    bool FFromServer = false; // the figures came from the server, for these boxes, of these kinds:
    std::vector<std::pair<const TQzFooterCalcEdit*, unsigned>> FServerBoxes;
    uint64_t FRowsVersion = 0;        // of the rows the figures were made from
    std::unique_ptr<TFigureJob> FJob; // the aggregate running beside the grid, for FJobBoxes
    std::vector<TQzFooterCalcEdit*> FJobBoxes;
    uint64_t FJobNumber = 0;   // of the last job started: a late word of an earlier one is left unheard
    uint64_t FJobFailedAt = 0; // the rows version a job failed for: those figures are made here
    bool FJobFailed = false;
};
