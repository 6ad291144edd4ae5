#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

// The peers that read the spreadsheet files we write: python3-xlrd and a headless LibreOffice.
namespace SpreadsheetPeers {
bool HaveXlrd();
bool HaveSoffice();
// What xlrd reads (tests/fixtures/spreadsheet/xlrd_cells.py); empty when it failed (the test fails too).
QJsonObject Xlrd(const QString& File);
// One sheet's cell by 0-based row and column; empty when xlrd has none there.
QJsonObject Cell(const QJsonObject& Book, int Sheet, int Row, int Col);
// The first sheet as LibreOffice saves it to CSV (comma separated, UTF-8), line by line.
QStringList SofficeCsv(const QString& File);
// Whether Save, which writes over File, replaced it whole, as a save that leaves the old file until the
// new one is complete does: a reader that had the old file open still reads the old bytes, the file holds
// other ones, and nothing is left beside it.
bool ReplacedWhole(const QString& File, const std::function<void()>& Save);
} // namespace SpreadsheetPeers
