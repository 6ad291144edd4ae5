#include "ui/grid/qz_data_set_walk.h"

#include <QCoreApplication>
#include <QObject>

TQzDataSetWalk::TQzDataSetWalk(QObject* Window, TDataSet* DataSet, TOptions Options)
    : FWindow(Window), FOptions(Options) {
    FGuard.SetDataSet(DataSet);
    FAfterScroll = DataSet->AfterScroll;
    DataSet->AfterScroll = nullptr;
    if (FOptions & TakeBeforeScroll) {
        FBeforeScroll = DataSet->BeforeScroll;
        DataSet->BeforeScroll = nullptr;
    }
    DataSet->DisableControls();
    if (FOptions & RestorePosition)
        FBookmark = DataSet->GetBookmark();
}

TQzDataSetWalk::~TQzDataSetWalk() {
    TDataSet* ds = FGuard.DataSet();
    if (!ds)
        return;
    try {
        if ((FOptions & RestorePosition) && !FBookmark.IsEmpty() && ds->BookmarkValid(FBookmark))
            ds->GotoBookmark(FBookmark);
    } catch (...) {
    }
    ds->AfterScroll = FAfterScroll;
    if (FOptions & TakeBeforeScroll)
        ds->BeforeScroll = FBeforeScroll;
    try {
        ds->EnableControls();
        if ((FOptions & CallAfterScroll) && FAfterScroll && FGuard.DataSet())
            FAfterScroll(ds);
    } catch (...) {
        // A walk's end must not raise over the error that may have ended it.
    }
}

bool TQzDataSetWalk::Pump() {
    QCoreApplication::processEvents();
    return !FStopped && Alive();
}
