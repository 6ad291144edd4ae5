#pragma once

#include "workbook/core/range_rects.h"
#include "workbook/model/xls_hyperlink.h"
#include "workbook/style/xls_format.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TSheet;
class TCell;

// Cell rectangles of a sheet, optionally named or merged, through which many cells are set at once.
class TRange : public TRangeRects {
public:
    explicit TRange(TSheet* ASheet) : FSheet(ASheet) {}
    // The rectangles of an A1 reference list; nothing for text the parser rejects.
    TRange(TSheet* ASheet, const QString& ARangeA1Ref);

    TSheet* Sheet() const { return FSheet; }
    const QString& Name() const { return FName; }
    // A name with a blank raises EXLS_INVALIDNAME.
    void SetName(const QString& Value);
    // A named range that is the sheet's own: that of a copied sheet, whose original keeps the name for
    // the whole workbook. A range of a sheet is the workbook's otherwise.
    bool LocalToSheet() const { return FLocalToSheet; }
    void SetLocalToSheet(bool Value) { FLocalToSheet = Value; }
    bool Merged() const { return FMerged; }
    bool Empty() const { return Count() == 0; }

    // On a merged range only the top-left cell of the first rectangle takes these.
    void SetValue(const QVariant& Value);
    void SetFormula(const QString& Value);
    void SetHyperlink(const QString& Value);
    void SetHyperlinkType(TCellHyperlinkType Value);

    void SetFillPatternBGColorIndex(TXLColorIndex Value);
    void SetFillPatternFGColorIndex(TXLColorIndex Value);
    void SetFillPatternBGColorRGB(TColor Value);
    void SetFillPatternFGColorRGB(TColor Value);
    void SetFillPattern(TXLPattern Value);
    void SetFontBold(bool Value);
    void SetFontItalic(bool Value);
    void SetFontUnderline(bool Value);
    void SetFontStrikeOut(bool Value);
    void SetFontUnderlineStyle(TXLFontUnderlineStyle Value);
    void SetFontSSStyle(TXLFontSSStyle Value);
    void SetFontName(const QString& Value);
    void SetFontColorIndex(TXLColorIndex Value);
    void SetFontColorRGB(TColor Value);
    void SetFontHeight(int Value);
    void SetFormatStringIndex(int Value);
    void SetHAlign(TCellHAlignment Value);
    void SetVAlign(TCellVAlignment Value);
    void SetWrap(bool Value);
    void SetRotation(int Value);
    void SetIndent(int Value);
    void SetLocked(bool Value);

    // Deletes the stored cells of every rectangle.
    void Clear();
    // Marks the range merged and flags the cells stored in it; cells made later are not flagged.
    void MergeCells();
    // Merged as a file says, the cells' formats left as they were read (a file's merged cells need not
    // say so in their formats).
    void MarkMerged() { FMerged = true; }
    void UnMergeCells();
    void BordersOutline(TXLColorIndex AColorIndex, TXLBorderStyle AStyle);
    void BordersOutlineRGB(TColor AColorRGB, TXLBorderStyle AStyle);
    void BordersEdge(TXLColorIndex AColorIndex, TXLBorderStyle AStyle, TCellBorderIndex Edge);
    void BordersEdgeRGB(TColor AColorRGB, TXLBorderStyle AStyle, TCellBorderIndex Edge);

    // Name, scope, merged flag and (appended) rectangles of Source.
    void AssignRange(const TRange& Source);
    // Every cell of every rectangle, row by row; missing cells are made (each lives until the next).
    void ForEachCell(const std::function<void(TCell&, const TRangeRect&, int, int)>& Apply);
    void ForEachCell(const std::function<void(TCell&)>& Apply);

private:
    void SetFirstOrAll(const std::function<void(TCell&)>& Apply);
    int PaletteIndex(TColor Color) const;

    TSheet* FSheet;
    QString FName;
    bool FMerged = false;
    bool FLocalToSheet = false;
};

// The named and merged ranges of a sheet.
class TRanges {
public:
    explicit TRanges(TSheet* ASheet) : FSheet(ASheet) {}
    TRange& Add();
    TRange& AddFromA1Ref(const QString& ARangeA1Ref);
    TRange& Items(int Index) const;
    int RangesCount() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    TSheet* FSheet;
    std::vector<std::unique_ptr<TRange>> FItems;
};
