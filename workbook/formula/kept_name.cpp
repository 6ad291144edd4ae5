#include "workbook/formula/kept_name.h"

bool TKeptNames::Keep(const TXLSLinkName& Name, const QString& Sheet, const TXLSLinkTable& Links,
                      TKeptLinks& Kept, int64_t& Added) {
    TKeptName kept{Name.Name, Sheet, Name.BuiltInName, Name.Options, Name.Shortcut, {}};
    if (!Name.Tokens.isEmpty()) {
        auto definition = TKeptFormula::FromCell(Name.Tokens, Name.Extra, Links, Kept, Added);
        if (!definition)
            return false;
        kept.Definition = std::move(*definition);
    }
    Added += 2 * (kept.Name.size() + kept.Sheet.size()) + 64;
    FNames.push_back(std::move(kept));
    return true;
}

void TKeptNames::RenameSheet(const QString& From, const QString& To) {
    for (TKeptName& name : FNames)
        if (name.Sheet == From)
            name.Sheet = To;
}

void TKeptNames::AddTo(TXLSLinkTable& Links, const TKeptLinks& Kept,
                       const std::function<int(const QString&)>& SheetIndex) const {
    TXLSLinkDocument& local = Links.LocalDocument();
    std::vector<std::pair<const TKeptName*, TXLSLinkName*>> added;
    for (const TKeptName& name : FNames) {
        const int sheet = name.Sheet.isEmpty() ? -1 : SheetIndex(name.Sheet);
        if (!name.Sheet.isEmpty() && sheet < 0)
            continue;
        TXLSLinkName& link = local.AddName(name.Name, TRangeRects(), name.BuiltInName, sheet);
        link.Options = name.Options;
        link.Shortcut = name.Shortcut;
        link.ScopeSheet = sheet;
        link.Kept = true;
        added.emplace_back(&name, &link);
    }
    for (const auto& [name, link] : added) {
        Links.SetFormulaSheet(link->ScopeSheet);
        if (name->Definition.ForFile(Kept, Links, link->Tokens)) {
            link->Extra = name->Definition.Extra();
        } else {
            link->Tokens = QByteArray("\x1C\x17", 2); // #REF!
            link->Extra.clear();
        }
    }
    Links.SetFormulaSheet(-1);
}
