#pragma once

#include <QString>

class QObject;
class QWidget;
class TQZRXDBGrid;

// Puts the formatted spreadsheet export (plain and detailed) and the spreadsheet import into the grid
// options menu. Call once at start-up.
void RegisterSpreadsheetCommands();

// The formatted export of the options menu: the wait state on the options form while it runs, the file
// in the program's "TEMP" folder, opened by the grid's shell. Returns the file written.
QString DetayliExcelAktar(TQZRXDBGrid& Grid, bool Detayli);
