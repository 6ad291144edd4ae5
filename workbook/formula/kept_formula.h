#pragma once

#include "workbook/core/range_rects.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TXLSLinkTable;

// A sheet's index in the workbook being written, by the sheet's id; -1 for a sheet that is gone.
using TSheetIndexOf = std::function<int(uint32_t)>;
// The sheets a formula points to instead of those it was read with, as pairs of sheet ids: the names of
// a copied sheet point to the copy.
using TSheetSubstitutes = std::vector<std::pair<uint32_t, uint32_t>>;

// The sheets and names that the kept formulas of one workbook point to, each once. A kept formula
// holds the references of the file it was read from; they find here what they point to and, through
// it, their entries in the link table the workbook is written with, which is not the one it was read
// with. Sheets of the workbook are held by id, so that a reference follows its sheet through renames
// and moves and never goes to a later sheet of the same name.
class TKeptLinks {
public:
    // The ids of the workbook's sheets by their index in the file being read.
    void SetFileSheets(std::vector<uint32_t> SheetIds) { FFileSheets = std::move(SheetIds); }
    // Remembers what every sheet or name a token array points to through Links, the table the file
    // was read with; false when one of them points nowhere. Added grows by the bytes remembered.
    bool Remember(QByteArrayView Tokens, const TXLSLinkTable& Links, int64_t& Added);
    void Clear() {
        FLinks.clear();
        FFileSheets.clear();
    }
    bool IsEmpty() const { return FLinks.isEmpty(); }
    // Sheet is about to be deleted: a range of sheets that begins or ends with it shrinks to the sheets
    // left. IdAt gives a sheet's id by its place, PositionOf a sheet's place by id (-1 when gone).
    void DropSheet(uint32_t Sheet, const std::function<uint32_t(int)>& IdAt,
                   const std::function<int(uint32_t)>& PositionOf);

private:
    friend class TKeptFormula;
    struct TLink {
        enum TKind : uint8_t { Sheets, Name, Other };
        TKind Kind = Other;
        uint32_t First = 0, Last = 0; // Sheets: the workbook's sheets by id; 0 for one that is gone
        uint32_t Scope = 0;           // Name: the sheet a name is local to; 0 for a name of the workbook
        // Name: the name; Other: the reference as text (sheets of another workbook, an external name).
        QString Text;
        bool Function = false; // a hidden name through which a newer function is called
    };
    TLink SheetLink(const TXLSLinkTable& Links, uint16_t Ixti) const;
    uint32_t FileSheet(int Index) const;

    QHash<uint64_t, TLink> FLinks;
    std::vector<uint32_t> FFileSheets;
};

// An edit of one sheet's cells that the references of kept formulas follow.
struct TKeptShift {
    const TCellShift* Shift = nullptr;
    uint32_t Sheet = 0;        // the id of the edited sheet
    bool OnSheet = false;      // the formula stands on that sheet, so that its plain references follow too
    bool AbsoluteOnly = false; // a name's: a relative part is an offset from where it is used, and stays
    // A reference to a range of sheets follows an insert or delete in any of its sheets: a name's, which
    // holds one area for all of them (LibreOffice moves the edited sheet's end of it); a cell formula's
    // stays, and so does any on a move.
    bool SheetRanges = false;
    // A sheet's place in the workbook by id (-1 when gone), for references to a range of sheets.
    std::function<int(uint32_t)> Position;
};

// A formula kept as the tokens its file stored, for the formulas that cannot become text (array
// constants, unions, intersections and the like) and for defined names: it is written back as it
// was read, with its references following the edits of the workbook.
class TKeptFormula {
public:
    // A cell formula's tokens (rgce) and extra data (rgcb); nothing when a token is unknown or points
    // into records that are not kept (array formulas and data tables), or a link is out of range. The
    // texts of its links go to Kept, which Added tells how much grew.
    static std::optional<TKeptFormula> FromCell(QByteArrayView Tokens, QByteArrayView Extra,
                                                const TXLSLinkTable& Links, TKeptLinks& Kept, int64_t& Added);
    // A shared formula's tokens for one of its cells: the references relative to the cell made plain.
    static std::optional<TKeptFormula> FromShared(QByteArrayView Tokens, int Row, int Column,
                                                  const TXLSLinkTable& Links, TKeptLinks& Kept,
                                                  int64_t& Added);

    // The tokens for a file written with Links (which may gain entries), the links found in Kept and
    // the sheets through IndexOf. A reference into a sheet that is gone, or to a name that went with
    // its sheet, becomes #REF! in place. False when a reference to another workbook or an external
    // name cannot be made again.
    bool ForFile(const TKeptLinks& Kept, TXLSLinkTable& Links, const TSheetIndexOf& IndexOf,
                 QByteArray& Tokens, const TSheetSubstitutes& Substitutes = {}) const;
    const QByteArray& Extra() const { return FExtra; }
    bool operator==(const TKeptFormula&) const = default;

    // The references into the cells that Edit moved follow them (those into a range of sheets too); a
    // reference whose cells are all gone becomes #REF!.
    void FollowShift(const TKeptLinks& Kept, const TSheetSubstitutes& Substitutes, const TKeptShift& Edit);

    // The formula of a cell copied by the offset: the relative parts of its references move with it, and a
    // reference pushed off the sheet becomes #REF!.
    void OffsetRelative(int RowOffset, int ColumnOffset);

    // The bytes a cell keeps, and back; a damaged form gives nothing.
    QByteArray Serialize() const;
    static std::optional<TKeptFormula> Deserialize(QByteArrayView Bytes);

private:
    static bool CoversEditedSheet(const TKeptLinks& Kept, const TSheetSubstitutes& Substitutes,
                                  const TKeptShift& Edit, uint64_t Link);

    QByteArray FTokens;
    QByteArray FExtra;
};

// The id a sheet stands for through Substitutes.
uint32_t SubstituteSheet(const TSheetSubstitutes& Substitutes, uint32_t Sheet);
