/*
 * Keeps the workbook's ordered sheets together with a name-to-sheet hash and a per-sheet index,
 * giving each new sheet an id from the workbook's counter. TWorkbook owns the string pool, format
 * tables and sheets, and rebuilds them together on Clear. Sheet renames, sheet deletions and cell
 * shifts are carried into other formulas through RewriteFormulas, which walks every cell's text or
 * kept formula and each validation expression. Workbook protection stores the password and its XLS
 * hash.
 */
#include "workbook/model/xls_workbook.h"

#include "workbook/biff/xls_protect.h"
#include "workbook/core/string_pool.h"
#include "workbook/core/xls_error.h"
#include "workbook/formula/sheet_reference_text.h"

#include <QSet>
#include <algorithm>

namespace {

// Leading and trailing blanks and control characters do not make a name.
bool IsBlankName(const QString& Name) {
    // Every character, not just the ends, must be a blank or control character for the name to
    // count: "  " is blank, but "\tA" is not because 'A' is above ' '.
    for (QChar c : Name)
        if (c.unicode() > u' ')
            return false;
    return true;
}

} // namespace

// ---- TSheets

void TSheets::RaiseIndexError(int Index) {
    RaiseListIndexError(Index, QStringLiteral(" !"));
}

TSheet* TSheets::FindByName(const QString& Name) const {
    // An exact, case-sensitive hash lookup that gives nullptr for an unknown name.
    return FByName.value(Name, nullptr);
}

TSheet* TSheets::FindById(uint32_t Id) const {
    // A linear search; ids are never handed out twice, so the id of a deleted sheet finds nothing.
    for (const auto& sheet : FSheets)
        if (sheet->FId == Id)
            return sheet.get();
    return nullptr;
}

void TSheets::CheckSheetName(const QString& Name) const {
    // The length is checked first, so an empty name raises the length error rather than
    // EXLS_BADSHEETNAME.
    if (Name.isEmpty() || Name.size() > 255)
        throw EXLSError(EXLS_BADSHEETNAMELENGTH);
    // Renaming a sheet to its own current name also fails here, because FindByName finds that
    // sheet.
    if (IsBlankName(Name) || FindByName(Name))
        throw EXLSError(EXLS_BADSHEETNAME);
}

QStringList TSheets::Names() const {
    QStringList names;
    for (const auto& sheet : FSheets)
        names << sheet->FName;
    return names;
}

void TSheets::Renumber() {
    // Keeps each sheet's FIndex equal to its vector position; it must run after every insert,
    // erase or move.
    for (int i = 0; i < Count(); ++i)
        FSheets[size_t(i)]->FIndex = i;
}

void TSheets::Rename(TSheet& Sheet, const QString& Name) {
    CheckSheetName(Name);
    // The old name is copied before FName is overwritten, so that its hash entry can be removed
    // and formulas can be rewritten from it.
    const QString from = Sheet.FName;
    FByName.remove(from);
    Sheet.FName = Name;
    FByName.insert(Name, &Sheet);
    // The formulas are rewritten only after the hash holds the new name.
    FWbk->FollowSheetRename(from, Name);
}

TSheet& TSheets::Add(const QString& ASheetName) {
    CheckSheetName(ASheetName);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->FName = ASheetName;
    // The count before push_back is the new sheet's position at the end.
    sheet->FIndex = Count();
    sheet->FId = FWbk->NewSheetId();
    FByName.insert(ASheetName, sheet.get());
    FSheets.push_back(std::move(sheet));
    return *FSheets.back();
}

TSheet& TSheets::AddTo(int ADestInd, const QString& ASheetName) {
    // Appends the sheet and then moves it; Move clamps ADestInd, so an index past the end leaves
    // the sheet last.
    Add(ASheetName);
    Move(Count() - 1, ADestInd);
    return *FindByName(ASheetName);
}

void TSheets::Move(int ASourceInd, int ADestInd) {
    // GetItem raises for a bad source before anything changes. The clamp uses the count before the
    // erase: with 3 sheets, Move(0, 10) gives dest 2, which is the end of the 2-entry list left
    // after the erase.
    GetItem(ASourceInd);
    const int dest = std::clamp(ADestInd, 0, Count() - 1);
    auto sheet = std::move(FSheets[size_t(ASourceInd)]);
    FSheets.erase(FSheets.begin() + ASourceInd);
    FSheets.insert(FSheets.begin() + dest, std::move(sheet));
    Renumber();
}

TSheet& TSheets::Copy(int ASourceInd, int ADestInd, const QString& ANewSheetName) {
    // The name is checked before the source index, so a bad name raises first.
    CheckSheetName(ANewSheetName);
    TSheet& source = GetItem(ASourceInd);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->FName = ANewSheetName;
    sheet->FId = FWbk->NewSheetId();
    sheet->CopyFromSheet(source);
    // Copies the kept names local to the source so that they point to the new sheet's id.
    FWbk->KeptNames().CopySheet(source.FId, sheet->FId);
    // The reference is taken before ownership moves into the vector; the TSheet object itself does
    // not move.
    TSheet& copy = *sheet;
    FByName.insert(ANewSheetName, sheet.get());
    // The copy is not in the list yet, so ADestInd is clamped to 0..Count(): with 3 sheets, 9
    // becomes 3 and the copy is appended.
    FSheets.insert(FSheets.begin() + std::clamp(ADestInd, 0, Count()), std::move(sheet));
    Renumber();
    return copy;
}

void TSheets::Delete(int Ind) {
    TSheet& sheet = GetItem(Ind);
    // ForgetSheet runs while the sheet is still listed, so Names() and positions still include it;
    // the erase below destroys the sheet, so its name is removed from the hash first.
    FWbk->ForgetSheet(sheet);
    FByName.remove(sheet.Name());
    FSheets.erase(FSheets.begin() + Ind);
    Renumber();
}

void TSheets::DeleteByName(const QString& ASheetName) {
    // An unknown name is ignored.
    if (const TSheet* sheet = FindByName(ASheetName))
        Delete(sheet->Index());
}

void TSheets::Clear() {
    FByName.clear();
    FSheets.clear();
}

// ---- TWorkbook

TWorkbook::TWorkbook(int ASheetCount) : FPalette(std::make_unique<TXLPalette>()) {
    // CreateTables fills the shared cell data that the sheets added below point to. The sheets are
    // named Sheet1..SheetN, and only the first is selected; a count of 0 leaves the book without
    // sheets.
    CreateTables();
    FCommonWorkbookCellData.Palette = FPalette.get();
    FCommonWorkbookCellData.ProcessingState = psNothing;
    for (int i = 1; i <= ASheetCount; ++i)
        FSheets->Add(QStringLiteral("Sheet") + QString::number(i));
    if (FSheets->Count() > 0)
        FSheets->GetItem(0).SetSelected(true);
}

TWorkbook::~TWorkbook() {
    CloseSheets();
}

// The texts go with the sheets: their cells need not give them back one by one.
void TWorkbook::CloseSheets() {
    // FStrings is still null when called from the constructor through CreateTables.
    if (FStrings)
        FStrings->Discard();
    FSheets.reset();
}

void TWorkbook::CreateTables() {
    // Any existing sheets are dropped before the tables they refer to are replaced; the sheet list
    // is created last, after the shared data points at the new tables.
    CloseSheets();
    FStrings = std::make_unique<TStringPool>();
    FCommonWorkbookCellData.Strings = FStrings.get();
    FFormatStrings = std::make_unique<TFormatStrings>();
    FFontTable = std::make_unique<TVirtualFontTable>();
    FXFTable = std::make_unique<TVirtualXFTable>();
    FCommonWorkbookCellData.FontTable = FFontTable.get();
    FCommonWorkbookCellData.XFTable = FXFTable.get();
    FCommonWorkbookCellData.FormatStringsTable = FFormatStrings.get();
    FSheets = std::make_unique<TSheets>(this);
}

void TWorkbook::Clear() {
    // The palette, processing state and text settings are not reset here.
    CreateTables();
    FKeptLinks.Clear();
    FKeptNames.Clear();
    FDate1904 = false;
    FCalcSettings = {};
    UnProtectWithoutPassword();
}

void TWorkbook::RewriteFormulas(const TFormulaRewrite& Rewrite, const TSheet* Skip,
                                const TKeptRewrite& Kept) {
    const TXLSTextScope scope(FTextSettings); // formula texts are read with the book's list separator
    for (int s = 0; s < FSheets->Count(); ++s) {
        TSheet& sheet = FSheets->GetItem(s);
        if (&sheet == Skip)
            continue;
        TCells& cells = sheet.Cells();
        // Books whose cells hold no texts skip the per-cell loop entirely.
        for (int c = 0, count = cells.AnyCellTexts() ? cells.Count() : 0; c < count; ++c) {
            TCell* cell = cells.CellByIndex(c);
            if (!cell->HasTexts())
                continue;
            // A true result means the cell had a text formula and Rewrite handled it; otherwise
            // its kept formula is offered to Kept, if given, and written back only when Kept
            // reports a change.
            if (cell->RewriteFormulaBytes([&](QByteArrayView Formula) { return Rewrite(Formula, sheet); }))
                continue;
            auto kept = Kept ? cell->KeptFormula() : std::nullopt;
            if (kept && Kept(*kept, sheet))
                cell->SetKeptFormula(*kept);
        }
        TCellValidations& validations = sheet.CellValidations();
        for (int v = 0; v < validations.Count(); ++v) {
            TCellValidation& validation = validations.Items(v);
            if (validation.ValidationType == cvtInExplicitList) // a list of values, no formula
                continue;
            for (QString* expression : {&validation.Expression1, &validation.Expression2}) {
                if (expression->isEmpty())
                    continue;
                // Each non-empty expression goes through Rewrite as UTF-8; a null view leaves it
                // unchanged.
                const QByteArrayView rewritten = Rewrite(expression->toUtf8(), sheet);
                if (!rewritten.isNull())
                    *expression = QString::fromUtf8(rewritten);
            }
        }
    }
}

int TWorkbook::SheetPosition(uint32_t Id) const {
    const TSheet* sheet = FSheets->FindById(Id);
    return sheet ? sheet->Index() : -1;
}

void TWorkbook::FollowSheetRename(const QString& From, const QString& To) {
    const TSheetRenameText rename(From, To);
    RewriteFormulas([&](QByteArrayView Formula, TSheet&) { return rename.Apply(Formula); });
}

namespace {

// Whether a text formula may name Name (a name with an apostrophe stands doubled in formulas).
bool MayName(QByteArrayView Formula, const QString& Name) {
    // A cheap prefilter that may report false matches but never misses: a case-insensitive
    // substring search. Names containing an apostrophe always pass, because their doubled form in
    // formulas would not match the plain text.
    return Name.contains(u'\'') || QString::fromUtf8(Formula).contains(Name, Qt::CaseInsensitive);
}

} // namespace

void TWorkbook::ForgetSheet(TSheet& Sheet) {
    // The names that leave with the sheet: its named ranges and the names local to it. A formula still
    // finds a name of the same text that is the workbook's, or local to its own sheet.
    QSet<QString> gone;
    for (int r = 0; r < Sheet.Ranges().RangesCount(); ++r)
        gone.insert(Sheet.Ranges().Items(r).Name());
    for (int i = 0; i < FKeptNames.Count(); ++i)
        if (FKeptNames.Items(i).Sheet == Sheet.Id())
            gone.insert(FKeptNames.Items(i).Name);
    // Empty range names are removed so they are never treated as names that go.
    gone.remove(QString());
    QSet<QString> wide; // named ranges of the workbook on the sheets that stay
    // The scan stops as soon as nothing is left in gone.
    for (int s = 0; s < FSheets->Count() && !gone.isEmpty(); ++s) {
        TSheet& other = FSheets->GetItem(s);
        for (int r = 0; &other != &Sheet && r < other.Ranges().RangesCount(); ++r)
            if (!other.Ranges().Items(r).LocalToSheet())
                wide.insert(other.Ranges().Items(r).Name());
    }
    // A name still defined workbook-wide, whether as a range on a remaining sheet or as a kept
    // name with sheet 0, still resolves and is not dropped.
    gone.removeIf([&](const QString& Name) { return wide.contains(Name) || FKeptNames.Defines(Name, 0); });
    // A name defined locally on the formula's own sheet still resolves there.
    const auto definedOn = [&](const QString& Name, TSheet& On) {
        for (int r = 0; r < On.Ranges().RangesCount(); ++r)
            if (On.Ranges().Items(r).Name() == Name)
                return true;
        return FKeptNames.Defines(Name, On.Id());
    };
    FKeptNames.DropSheet(Sheet.Id());
    FKeptLinks.DropSheet(
        Sheet.Id(),
        [this, &Sheet](int Position) {
            return Position >= 0 && Position < FSheets->Count() ? FSheets->GetItem(Position).Id() : 0;
        },
        [this](uint32_t Id) { return SheetPosition(Id); });
    const QString name = Sheet.Name();
    const QStringList order = FSheets->Names();
    QByteArray dropped;
    RewriteFormulas(
        [&](QByteArrayView Formula, TSheet& On) {
            // Most formulas name neither the sheet nor a name that goes.
            if (!MayName(Formula, name) && std::none_of(gone.begin(), gone.end(), [&](const QString& Name) {
                    return MayName(Formula, Name);
                }))
                return QByteArrayView();
            // dropped lives outside the lambda, so the returned view stays valid after the lambda
            // returns, until the next call overwrites it.
            dropped = DropSheetFromFormula(Formula, name, order, [&](const QString& Name) {
                return gone.contains(Name) && !definedOn(Name, On);
            });
            return dropped.isNull() ? QByteArrayView() : QByteArrayView(dropped);
        },
        &Sheet);
}

void TWorkbook::FollowCellShift(TSheet& Sheet, const TCellShift& Shift) {
    // A reference to a range of sheets stays, as LibreOffice leaves it: the edit of one of its sheets
    // would move it on all the others.
    const TCellShiftText shift(
        Sheet.Name(), [](const QStringList&) { return false; }, Shift);
    TKeptShift kept{&Shift, Sheet.Id(), false,
                    false,  false,      [this](uint32_t Id) { return SheetPosition(Id); }};
    RewriteFormulas([&](QByteArrayView Formula, TSheet& On) { return shift.Apply(Formula, &On == &Sheet); },
                    nullptr,
                    [&](TKeptFormula& Formula, TSheet& On) {
                        // Each sheet gets its own copy of kept, with OnSheet set only for the
                        // sheet whose cells moved.
                        TKeptShift edit = kept;
                        edit.OnSheet = &On == &Sheet;
                        const TKeptFormula before = Formula;
                        Formula.FollowShift(FKeptLinks, {}, edit);
                        // A change is found by comparing against the copy taken before.
                        return !(Formula == before);
                    });
    FKeptNames.FollowShift(FKeptLinks, kept);
    // Array formulas are cell formulas; a conditional format's formulas refer to its own sheet alone, and
    // their relative parts count from the cell they test, as a name's do.
    for (int s = 0; s < FSheets->Count(); ++s) {
        TSheet& on = FSheets->GetItem(s);
        TKeptShift edit = kept;
        edit.OnSheet = &on == &Sheet;
        for (int a = 0; a < on.ArrayFormulas().Count(); ++a)
            on.ArrayFormulas().Items(a).Formula.FollowShift(FKeptLinks, {}, edit);
    }
    TKeptShift rules = kept;
    // Conditional formats are updated only on the shifted sheet, so OnSheet is always true for
    // them.
    rules.OnSheet = true;
    for (int f = 0; f < Sheet.CondFormats().Count(); ++f)
        for (TCondFormatRule& rule : Sheet.CondFormats().Items(f).Rules)
            for (auto* formula : {&rule.Formula1, &rule.Formula2})
                if (*formula)
                    (*formula)->FollowShift(FKeptLinks, {}, rules);
}

void TWorkbook::OffsetCopiedFormula(TCell& Cell, int RowOffset, int ColumnOffset) {
    if (!Cell.HasTexts())
        return;
    const TXLSTextScope scope(FTextSettings);
    const QString formula = Cell.Formula();
    // A text formula is written back only when offsetting changed it; otherwise the relative parts
    // of a kept formula are offset.
    if (!formula.isEmpty()) {
        const QString moved = OffsetReferencesInFormula(formula, RowOffset, ColumnOffset);
        if (moved != formula)
            Cell.SetFormula(moved);
    } else if (auto kept = Cell.KeptFormula()) {
        kept->OffsetRelative(RowOffset, ColumnOffset);
        Cell.SetKeptFormula(*kept);
    }
}

void TWorkbook::Protect(const QByteArray& APassword) {
    const uint16_t hash = XLSPasswordHash(APassword);
    // Both the password and its hash are kept; IsProtected looks only at the hash.
    FProtectPassword = APassword;
    FProtectPasswordHash = hash;
}

bool TWorkbook::UnProtect(const QByteArray& APassword) {
    // A password longer than MaxPasswordLength is refused before hashing; only the hashes are
    // compared.
    if (APassword.size() > MaxPasswordLength || XLSPasswordHash(APassword) != FProtectPasswordHash)
        return false;
    UnProtectWithoutPassword();
    return true;
}

void TWorkbook::UnProtectWithoutPassword() {
    FProtectPassword.clear();
    FProtectPasswordHash = 0;
}
