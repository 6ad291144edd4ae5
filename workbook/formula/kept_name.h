#pragma once

#include "workbook/formula/kept_formula.h"
#include "workbook/formula/xls_link_table.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// A defined name the workbook keeps as its file defined it: a constant, a formula, a name local to a
// sheet or a hidden one. Names that are plain areas of the workbook become named ranges, print areas
// and print titles of their sheets instead.
struct TKeptName {
    QString Name;
    QString Sheet; // the sheet the name is local to; empty for a name of the whole workbook
    TXLSBuiltInName BuiltInName = binNoName;
    uint16_t Options = 0; // the file's flags of the name
    uint8_t Shortcut = 0;
    TKeptFormula Definition;

    bool Hidden() const { return Options & NameHidden; }
};

class TKeptNames {
public:
    int Count() const { return int(FNames.size()); }
    const TKeptName& Items(int Index) const { return FNames.at(size_t(Index)); }
    void Clear() { FNames.clear(); }
    // The names local to sheet From become local to the sheet's new name To.
    void RenameSheet(const QString& From, const QString& To);

    // Keeps a name of the link table a file was read with; its links' texts go to Kept, which Added
    // tells how much grew. False when its definition holds a token that cannot be kept.
    bool Keep(const TXLSLinkName& Name, const QString& Sheet, const TXLSLinkTable& Links, TKeptLinks& Kept,
              int64_t& Added);

    // Adds the names to the table a file is written with, once every other name is there, so that
    // definitions may point to any of them. SheetIndex gives a sheet's index or -1; a name of a sheet
    // that is gone is left out, a definition whose sheets or names are gone becomes #REF!.
    void AddTo(TXLSLinkTable& Links, const TKeptLinks& Kept,
               const std::function<int(const QString&)>& SheetIndex) const;

private:
    std::vector<TKeptName> FNames;
};
