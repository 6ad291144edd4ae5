#pragma once

#include "workbook/core/hash_table.h"
#include "workbook/core/range_rects.h"

#include <QString>
#include <cstdint>
#include <memory>

class TCellComments;

// The comment of one cell. A comment looked up for a cell without one is temporary until something is
// set on it.
class TCellComment {
public:
    TCellComment(TCellComments* AOwner, int ARow, int AColumn);

    int Row() const { return FRow; }
    int Column() const { return FColumn; }
    bool Stored() const { return FStored; }
    // A stored comment is removed and destroyed: the caller's pointer is dead afterwards.
    void Clear();

    const QString& Text() const { return FText; }
    void SetText(const QString& Value);
    const QString& Author() const { return FAuthor; }
    void SetAuthor(const QString& Value);
    const QString& RichFormat() const { return FRichFormat; }
    void SetRichFormat(const QString& Value);
    int WidthPx() const { return FWidthPx; }
    void SetWidthPx(int Value);
    int HeightPx() const { return FHeightPx; }
    void SetHeightPx(int Value);

    // The author, when shown, goes in bold before the text.
    void Assign(const QString& AText, const QString& AAuthor, const QString& ARichFormat,
                bool AddAuthorToText);
    void AssignWithSize(const QString& AText, const QString& AAuthor, const QString& ARichFormat,
                        int AWidthPx, int AHeightPx, bool AddAuthorToText);

private:
    friend class TCellComments;
    void Store();

    TCellComments* FOwner;
    uint16_t FRow;
    uint16_t FColumn;
    bool FStored = false;
    QString FText;
    QString FAuthor;
    QString FRichFormat;
    uint16_t FWidthPx;
    uint16_t FHeightPx;
};

// The comments of a sheet, found by cell.
class TCellComments {
public:
    TCellComments();
    ~TCellComments();
    TCellComments(const TCellComments&) = delete;
    TCellComments& operator=(const TCellComments&) = delete;

    int Count() const { return FItems.Count(); }
    TCellComment* Items(int Index) const;
    // The stored comment of the cell, else a temporary one (the previous temporary one is destroyed).
    TCellComment* Comment(int ARow, int AColumn);
    TCellComment* FindComment(int ARow, int AColumn);
    void Copy(const TCellComment& ASource, TCellComment& ADest);
    void Clear();
    // The comments move with the cells that Shift moved; those of cells that are gone or overwritten go
    // too, and a moved comment takes the place of one that stayed.
    void FollowShift(const TCellShift& Shift);
    // The comments of the cells of Source are copied to the cells the offset takes them to, in place of
    // any comment there; a place without a comment in Source leaves the destination's as it is, as a
    // copy of cells leaves the values there, and one off the sheet is dropped.
    void CopyBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset);

private:
    friend class TCellComment;
    void StoreItem(TCellComment* Item);
    void DeleteItem(TCellComment* Item);

    std::unique_ptr<TCellComment> FTmpItem;
    THashedList FItems;
};
