/*
 * Keeps the defined names a workbook carries over from its file as token arrays, and writes them
 * back. Keep turns a read name into a TKeptFormula whose links go into the shared TKeptLinks.
 * DropSheet, CopySheet and FollowShift then change the list as sheets and cells are edited. AddTo
 * puts every name whose sheet is still there into the table of the file being written.
 */
#include "workbook/formula/kept_name.h"

#include <algorithm>

bool TKeptNames::Keep(const TXLSLinkName& Name, uint32_t Sheet, const TXLSLinkTable& Links, TKeptLinks& Kept,
                      int64_t& Added) {
    // A name without tokens is kept with an empty definition.
    TKeptName kept{Name.Name, Sheet, Name.BuiltInName, Name.Options, Name.Shortcut, {}, {}};
    if (!Name.Tokens.isEmpty()) {
        auto definition = TKeptFormula::FromCell(Name.Tokens, Name.Extra, Links, Kept, Added);
        if (!definition)
            return false;
        kept.Definition = std::move(*definition);
    }
    // The name's characters count at two bytes each, plus 64 for the rest of the entry.
    Added += 2 * kept.Name.size() + 64;
    FNames.push_back(std::move(kept));
    return true;
}

bool TKeptNames::Defines(const QString& Name, uint32_t Sheet) const {
    return std::any_of(FNames.begin(), FNames.end(),
                       [&](const TKeptName& kept) { return kept.Name == Name && kept.Sheet == Sheet; });
}

void TKeptNames::DropSheet(uint32_t Sheet) {
    std::erase_if(FNames, [Sheet](const TKeptName& name) { return name.Sheet == Sheet; });
}

void TKeptNames::CopySheet(uint32_t From, uint32_t To) {
    // count is taken before the loop, so the copies pushed below are never visited again. A name
    // of sheet 3 copied to 7 that came itself from sheet 1 with (1, 3) ends with (1, 7) and (3,
    // 7).
    for (size_t i = 0, count = FNames.size(); i < count; ++i) {
        if (FNames[i].Sheet != From)
            continue;
        TKeptName copy = FNames[i];
        copy.Sheet = To;
        for (auto& substitute : copy.Substitutes)
            if (substitute.second == From)
                substitute.second = To;
        copy.Substitutes.emplace_back(From, To);
        FNames.push_back(std::move(copy));
    }
}

void TKeptNames::FollowShift(const TKeptLinks& Kept, TKeptShift Edit) {
    Edit.AbsoluteOnly = true;
    Edit.OnSheet = false; // a name holds 3-D references only
    // A move sets down cells of one sheet, which never hold the whole of a range of sheets: it stays.
    Edit.SheetRanges = Edit.Shift->Slides();
    for (TKeptName& name : FNames)
        name.Definition.FollowShift(Kept, name.Substitutes, Edit);
}

void TKeptNames::AddTo(TXLSLinkTable& Links, const TKeptLinks& Kept, const TSheetIndexOf& IndexOf) const {
    TXLSLinkDocument& local = Links.LocalDocument();
    std::vector<std::pair<const TKeptName*, TXLSLinkName*>> added;
    for (const TKeptName& name : FNames) {
        // A workbook name gets scope -1; a local name whose sheet IndexOf no longer finds is left
        // out.
        const int sheet = name.Sheet == 0 ? -1 : IndexOf(name.Sheet);
        if (name.Sheet != 0 && sheet < 0)
            continue;
        TXLSLinkName& link = local.AddName(name.Name, TRangeRects(), name.BuiltInName, sheet);
        link.Options = name.Options;
        link.Shortcut = name.Shortcut;
        link.ScopeSheet = sheet;
        link.Kept = true;
        added.emplace_back(&name, &link);
    }
    // Definitions are compiled only once every kept name is in the table. The formula sheet is set
    // to each name's scope and reset to -1 at the end.
    for (const auto& [name, link] : added) {
        Links.SetFormulaSheet(link->ScopeSheet);
        if (name->Definition.ForFile(Kept, Links, IndexOf, link->Tokens, name->Substitutes)) {
            link->Extra = name->Definition.Extra();
        } else {
            link->Tokens = QByteArray("\x1C\x17", 2); // #REF!
            link->Extra.clear();
        }
    }
    Links.SetFormulaSheet(-1);
}
