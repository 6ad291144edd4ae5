#pragma once

#include "platform/event.h"

#include <QChar>
#include <cstdint>

enum TXLSProcessingState { psNothing, psReading, psDataFromFile };
enum TTXTFileType { txtCSV, txtTab };

using TProgressEvent = TEvent<void(TObject* Sender, double ProgressRate)>;

struct TReaderOptions {
    bool ReadEmptyCells = false;
    bool ReadRowFormats = false;
    bool ReadColumnFormats = false;
    bool ReadFormulas = false;
    bool RaiseErrorOnReadUnknownFormula = false;
    bool ReadDrawings = false;
};

constexpr int XLSMaxRow = 65535;
constexpr int XLSMaxColumn = 255;

inline bool ValidRow(int Row) {
    return Row >= 0 && Row <= XLSMaxRow;
}

inline bool ValidColumn(int Column) {
    return Column >= 0 && Column <= XLSMaxColumn;
}

// Process-wide settings of the library; the workbook facade sets them and the last setting applies.
// Code page 0 stands for the system code page.
int XLSCodePage();
void SetXLSCodePage(int codePage);
// The code page the helpers actually convert with.
int XLSEffectiveCodePage();
QChar XLSListSeparator();
void SetXLSListSeparator(QChar separator);
