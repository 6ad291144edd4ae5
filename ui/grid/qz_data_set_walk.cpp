/*
 * Keeps one dataset quiet during a walk and puts it back afterwards. The constructor takes the
 * scroll handlers off and disables the controls. For a walk that comes back, it also takes a
 * bookmark and begins a visit. The destructor first settles where the dataset ends up, then ends
 * the visit, gives the handlers back and enables the controls. The data source guard lets each
 * step see whether the dataset was freed meanwhile.
 */
#include "ui/grid/qz_data_set_walk.h"

#include "data/db/unheard_errors.h"

#include <QCoreApplication>
#include <QObject>
#include <exception>

TQzDataSetWalk::TQzDataSetWalk(QObject* Window, TDataSet* DataSet, TOptions Options)
    : FWindow(Window), FOptions(Options), FErrorsInFlight(std::uncaught_exceptions()) {
    FGuard.SetDataSet(DataSet);
    FAfterScroll = DataSet->AfterScroll;
    DataSet->AfterScroll = nullptr;
    if (FOptions & TakeBeforeScroll) {
        FBeforeScroll = DataSet->BeforeScroll;
        DataSet->BeforeScroll = nullptr;
    }
    DataSet->DisableControls();
    if (FOptions & RestorePosition) {
        FBookmark = DataSet->GetBookmark();
        FVisit = true;
        DataSet->BeginVisit();
    }
}

// A walk's end never raises: over the error that may have ended it, nor out of a destructor. What fails
// here otherwise is reported.
TQzDataSetWalk::~TQzDataSetWalk() {
    TDataSet* ds = FGuard.DataSet();
    if (!ds)
        return;
    std::exception_ptr error;
    auto back = [&] {
        if (!FBookmark.IsEmpty() && ds->BookmarkValid(FBookmark))
            ds->GotoBookmark(FBookmark);
    };
    if (FOptions & RestorePosition) {
        HoldError(error, back);
    } else if (FVisit && !AtStart(*ds)) {
        try {
            ds->CheckDetailsCanFollow(); // the walk keeps where it went: its details are asked now
        } catch (...) {
            error = std::current_exception();
            // A failure of going back is dropped, so that the details' refusal stays the one
            // reported.
            std::exception_ptr ignored;
            HoldError(ignored, back);
        }
    }
    if (FVisit)
        ds->EndVisit();
    ds->AfterScroll = FAfterScroll;
    if (FOptions & TakeBeforeScroll)
        ds->BeforeScroll = FBeforeScroll;
    HoldError(error, [&] {
        ds->EnableControls();
        // The guard is asked again after EnableControls: the handler is called only while the
        // guard still holds the dataset.
        if ((FOptions & CallAfterScroll) && FAfterScroll && FGuard.DataSet())
            FAfterScroll(ds);
    });
    if (error && std::uncaught_exceptions() == FErrorsInFlight)
        ReportUnheardError(ds->Name(), error);
}

bool TQzDataSetWalk::AtStart(const TDataSet& DataSet) const {
    // False when no bookmark was taken or it is no longer valid, so that case counts as having
    // moved.
    return !FBookmark.IsEmpty() && DataSet.BookmarkValid(FBookmark) &&
           DataSet.CompareBookmarks(DataSet.GetBookmark(), FBookmark) == 0;
}

bool TQzDataSetWalk::Pump() {
    // Processing events can close the window or free the dataset. Alive reads the window pointer
    // and the guard afterwards, so a false result means nothing more may be touched.
    QCoreApplication::processEvents();
    return !FStopped && Alive();
}
