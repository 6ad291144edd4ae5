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

// The code page of a workbook's byte-string texts and the list separator of its formula texts. Code
// page 0 and a null separator leave them to the library-wide default.
struct TXLSTextSettings {
    int CodePage = 0;
    QChar ListSeparator;
};

// The settings in effect on the calling thread: those of the book whose scope is open on it, else the
// library-wide default. Code page 0 stands for the system code page, a null separator for the locale's.
int XLSCodePage();
QChar XLSListSeparator();
// The code page the helpers actually convert with.
int XLSEffectiveCodePage();
// The library-wide default, for books that set none (code page 0 and a null separator until set).
void SetXLSCodePage(int codePage);
void SetXLSListSeparator(QChar separator);

// Puts a book's settings in effect on the calling thread while it lives; scopes nest.
class TXLSTextScope {
public:
    explicit TXLSTextScope(const TXLSTextSettings& Settings);
    ~TXLSTextScope();
    TXLSTextScope(const TXLSTextScope&) = delete;
    TXLSTextScope& operator=(const TXLSTextScope&) = delete;

private:
    const TXLSTextSettings* FPrevious;
};
