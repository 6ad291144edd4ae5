#pragma once

#include "data/db/data_source.h"
#include "data/db/dataset.h"

#include <QFlags>
#include <QPointer>

class QObject;

// One walk over the records of a dataset as the grid's exports, footer, search and auto-size make
// it: the scroll handlers taken off, the controls disabled, and everything given back when the walk
// ends, also after an error. Walks that let the application process its messages check after each
// pump that their window and the dataset are still there and stop cleanly when either went away
// (the window closed meanwhile): nothing of a dead window or dataset is touched again.
// A master whose detail holds changes refuses each move of a walk that does not come back (its error
// stops the walk and reaches the walk's caller); one that comes back (RestorePosition) is a visit,
// and one that keeps where it found something is refused then, and goes back, unless that is the record
// it started on. A Delete is asked before it happens, also in a walk that comes back. What fails as a walk
// ends while no other error is on its way is reported.
class TQzDataSetWalk {
public:
    enum TOption {
        RestorePosition = 0x1,  // go back to the record the walk started on
        TakeBeforeScroll = 0x2, // BeforeScroll off as well as AfterScroll
        CallAfterScroll = 0x4,  // the AfterScroll handler runs once at the end
    };
    Q_DECLARE_FLAGS(TOptions, TOption)

    TQzDataSetWalk(QObject* Window, TDataSet* DataSet, TOptions Options);
    ~TQzDataSetWalk();
    TQzDataSetWalk(const TQzDataSetWalk&) = delete;
    TQzDataSetWalk& operator=(const TQzDataSetWalk&) = delete;

    // The dataset, or null once it is gone.
    TDataSet* DataSet() const { return FGuard.DataSet(); }
    bool Alive() const { return FWindow && FGuard.DataSet(); }
    // Lets the application process its messages; false when the walk must end now.
    bool Pump();
    // Asks a pumping walk to end at its next pump.
    void Stop() { FStopped = true; }
    bool Stopped() const { return FStopped; }
    // Leaves the dataset where it is at the end (a search that found its text).
    void KeepPosition() { FOptions &= ~TOptions(RestorePosition); }
    void SetCallAfterScroll(bool Value) { FOptions.setFlag(CallAfterScroll, Value); }

private:
    // Whether the dataset is on the record the walk started on: then its details never had to follow.
    bool AtStart(const TDataSet& DataSet) const;

    QPointer<QObject> FWindow;
    TDataSource FGuard; // loses its dataset when the dataset is freed
    TOptions FOptions;
    TBookmark FBookmark;
    TDataSetNotifyEvent FAfterScroll;
    TDataSetNotifyEvent FBeforeScroll;
    bool FStopped = false;
    bool FVisit = false;
    int FErrorsInFlight = 0; // as the walk began
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TQzDataSetWalk::TOptions)
