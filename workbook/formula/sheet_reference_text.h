#pragma once

#include "workbook/core/range_rects.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

// Formula texts that follow the sheets and cells they name as sheets are renamed or deleted and cells
// move. The texts are read as the formula compiler reads them, with the list separator in effect; a
// text it could not read is given back as it is. References to other workbooks are never touched.
//
// A workbook keeps its formulas as UTF-8 and walks all of them for an edit, so the work is done on that
// form, without a text made for each formula or reference: each walk has a class made once for the edit,
// whose Apply gives the formula's new text (a view valid until the next Apply), or a null view when the
// formula does not change. The functions of QString texts below are the same for one formula.

// The texts one walk makes, used again for every formula.
struct TRewriteBuffers {
    std::string Result, Replacement;
};

// Whether a reference's sheet part (one sheet, or the first and last of a range) holds the edited sheet.
using TSheetsCover = std::function<bool(const QStringList& Sheets)>;

// Every reference into sheet From names sheet To instead.
class TSheetRenameText {
public:
    TSheetRenameText(const QString& From, const QString& To);
    QByteArrayView Apply(QByteArrayView Formula) const;

private:
    mutable TRewriteBuffers FBuffers;
    QString FFrom, FTo;
    QByteArray FFromUtf8;
    QByteArray FToPart; // the sheet part naming To alone, "!" included
    bool FFromQuoted;   // the name has an apostrophe, which stands doubled in formulas
};

// The references into the cells of sheet Sheet that Shift moved follow them: those without a sheet part
// when OnSheet (the formula stands on that sheet), those naming Sheet alone, and those whose range of
// sheets Covers. Absolute and relative parts alike; a reference whose cells are all gone becomes #REF!.
class TCellShiftText {
public:
    TCellShiftText(const QString& Sheet, const TSheetsCover& Covers, const TCellShift& Shift);
    QByteArrayView Apply(QByteArrayView Formula, bool OnSheet) const;

private:
    mutable TRewriteBuffers FBuffers;
    QString FSheet;
    QByteArray FSheetUtf8;
    bool FSheetQuoted;
    TSheetsCover FCovers;
    TCellShift FShift;
};

QString RenameSheetInFormula(const QString& Formula, const QString& From, const QString& To);
// Every reference into the deleted sheet Sheet, and every name that Gone says went with it, becomes
// #REF!; a range of sheets (Sheets: the workbook's, in order, Sheet among them) that has other sheets
// left shrinks to them. A null array when nothing changes.
QByteArray DropSheetFromFormula(QByteArrayView Formula, const QString& Sheet, const QStringList& Sheets,
                                const std::function<bool(const QString&)>& Gone);
QString DropSheetFromFormula(const QString& Formula, const QString& Sheet, const QStringList& Sheets,
                             const std::function<bool(const QString&)>& Gone);
QString ShiftReferencesInFormula(const QString& Formula, const QString& Sheet, bool OnSheet,
                                 const TSheetsCover& Covers, const TCellShift& Shift);
// The formula of a cell copied by the offset: the relative parts of its references move with it, and a
// reference pushed off the sheet becomes #REF!.
QString OffsetReferencesInFormula(const QString& Formula, int RowOffset, int ColumnOffset);
