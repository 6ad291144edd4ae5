#pragma once

#include "data/db/data_source.h"
#include "data/db/qz_memory_data.h"

#include <QWidget>

class QGroupBox;
class QPushButton;
class QSplitter;
class TQZRXDBGrid;
class TQzDBMemo;

// The process-wide "Script Log" window (F_LogScrU): the lines scripts write with AddLogScr, kept in a
// memory table shown in the library's data grid, the selected line's message below it, and "Temizle"
// to empty it. The log lives in memory only; closing the window frees it and the next line opens a
// new, empty one.
class TF_LogScrF : public QWidget {
public:
    TF_LogScrF();
    ~TF_LogScrF() override;

    // The window now open, or null.
    static TF_LogScrF* Current();
    // Opens the window (without owner) when none is open, shows it, then appends the line.
    static void Log(const QString& ALogType, const QString& ALogMsg);

    // Appends one row; a window that showed the last row goes on showing the last row.
    void AddLogScr(const QString& ALogType, const QString& ALogMsg);

    TQzMemoryData Log_M;
    TDataSource Log_S;
    TQZRXDBGrid* Grid() const { return FGrid; }
    TQzDBMemo* Memo() const { return FMemo; }
    QPushButton* ClearButton() const { return FBtnCRSTFYT; }

    // "Temizle": empties the table; numbering starts again at 1.
    void BtnCRSTFYTClick();

private:
    void Log_MAfterInsert(TDataSet* DataSet);
    TQZRXDBGrid* FGrid;
    QGroupBox* FGroup;
    TQzDBMemo* FMemo;
    QSplitter* FSplitter;
    QPushButton* FBtnCRSTFYT;
};
