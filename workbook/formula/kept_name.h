#pragma once

#include "workbook/formula/kept_formula.h"
#include "workbook/formula/xls_link_table.h"

#include <QString>
#include <cstdint>
#include <vector>

// A defined name the workbook keeps as its file defined it: a constant, a formula, a name local to a
// sheet or a hidden one. Names that are plain areas of the workbook become named ranges, print areas
// and print titles of their sheets instead.
struct TKeptName {
    QString Name;
    uint32_t Sheet = 0; // the id of the sheet the name is local to; 0 for a name of the whole workbook
    TXLSBuiltInName BuiltInName = binNoName;
    uint16_t Options = 0; // the file's flags of the name
    uint8_t Shortcut = 0;
    TKeptFormula Definition;
    // A name of a copied sheet points to the copy where the original's pointed to the original.
    TSheetSubstitutes Substitutes;

    bool Hidden() const { return Options & NameHidden; }
};

class TKeptNames {
public:
    int Count() const { return int(FNames.size()); }
    const TKeptName& Items(int Index) const { return FNames.at(size_t(Index)); }
    void Clear() { FNames.clear(); }

    // Keeps a name of the link table a file was read with, local to the sheet of id Sheet (0 for the
    // workbook's); its links go to Kept, which Added tells how much grew. False when its definition
    // holds a token that cannot be kept.
    bool Keep(const TXLSLinkName& Name, uint32_t Sheet, const TXLSLinkTable& Links, TKeptLinks& Kept,
              int64_t& Added);
    // Whether a name of that text is local to the sheet of id Sheet (0: is the workbook's).
    bool Defines(const QString& Name, uint32_t Sheet) const;

    // The names local to a deleted sheet go with it.
    void DropSheet(uint32_t Sheet);
    // The names local to sheet From are copied to sheet To, pointing to To where they pointed to From.
    void CopySheet(uint32_t From, uint32_t To);
    // Every name's references into the cells that Edit moved follow them, as named ranges do: only the
    // parts the names fix move.
    void FollowShift(const TKeptLinks& Kept, TKeptShift Edit);

    // Adds the names to the table a file is written with, once every other name is there, so that
    // definitions may point to any of them. IndexOf gives a sheet's index by its id; a name of a sheet
    // that is gone is left out, references to what is gone become #REF!.
    void AddTo(TXLSLinkTable& Links, const TKeptLinks& Kept, const TSheetIndexOf& IndexOf) const;

private:
    std::vector<TKeptName> FNames;
};
