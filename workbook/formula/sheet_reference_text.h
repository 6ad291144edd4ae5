#pragma once

#include "workbook/core/range_rects.h"

#include <QString>
#include <QStringList>
#include <functional>

// Formula texts that follow the sheets and cells they name as sheets are renamed or deleted and cells
// move. The texts are read as the formula compiler reads them, with the list separator in effect; a
// text it could not read is given back as it is. References to other workbooks are never touched.

// Every reference into sheet From names sheet To instead.
QString RenameSheetInFormula(const QString& Formula, const QString& From, const QString& To);
// Every reference into the deleted sheet Sheet, and every name that Gone says went with it, becomes
// #REF!; a range of sheets (Sheets: the workbook's, in order, Sheet among them) that has other sheets
// left shrinks to them.
QString DropSheetFromFormula(const QString& Formula, const QString& Sheet, const QStringList& Sheets,
                             const std::function<bool(const QString&)>& Gone);

// Whether a reference's sheet part (one sheet, or the first and last of a range) holds the edited sheet.
using TSheetsCover = std::function<bool(const QStringList& Sheets)>;
// The references into the cells of sheet Sheet that Shift moved follow them: those without a sheet part
// when OnSheet (the formula stands on that sheet), and those whose sheet part Covers. Absolute and
// relative parts alike; a reference whose cells are all gone becomes #REF!.
QString ShiftReferencesInFormula(const QString& Formula, const QString& Sheet, bool OnSheet,
                                 const TSheetsCover& Covers, const TCellShift& Shift);
// The formula of a cell copied by the offset: the relative parts of its references move with it, and a
// reference pushed off the sheet becomes #REF!.
QString OffsetReferencesInFormula(const QString& Formula, int RowOffset, int ColumnOffset);
