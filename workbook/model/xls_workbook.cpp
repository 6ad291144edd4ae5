#include "workbook/model/xls_workbook.h"

#include "workbook/biff/xls_protect.h"
#include "workbook/core/string_pool.h"
#include "workbook/core/xls_error.h"

namespace {

// Leading and trailing blanks and control characters do not make a name.
bool IsBlankName(const QString& Name) {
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
    return FByName.value(Name, nullptr);
}

void TSheets::CheckSheetName(const QString& Name) const {
    if (Name.isEmpty() || Name.size() > 255)
        throw EXLSError(EXLS_BADSHEETNAMELENGTH);
    if (IsBlankName(Name) || FindByName(Name))
        throw EXLSError(EXLS_BADSHEETNAME);
}

void TSheets::Renumber() {
    for (int i = 0; i < Count(); ++i)
        FSheets[size_t(i)]->FIndex = i;
}

void TSheets::Rename(TSheet& Sheet, const QString& Name) {
    CheckSheetName(Name);
    FByName.remove(Sheet.FName);
    FWbk->KeptNames().RenameSheet(Sheet.FName, Name);
    Sheet.FName = Name;
    FByName.insert(Name, &Sheet);
}

TSheet& TSheets::Add(const QString& ASheetName) {
    CheckSheetName(ASheetName);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->FName = ASheetName;
    sheet->FIndex = Count();
    FByName.insert(ASheetName, sheet.get());
    FSheets.push_back(std::move(sheet));
    return *FSheets.back();
}

TSheet& TSheets::AddTo(int ADestInd, const QString& ASheetName) {
    Add(ASheetName);
    Move(Count() - 1, ADestInd);
    return *FindByName(ASheetName);
}

void TSheets::Move(int ASourceInd, int ADestInd) {
    GetItem(ASourceInd);
    const int dest = std::clamp(ADestInd, 0, Count() - 1);
    auto sheet = std::move(FSheets[size_t(ASourceInd)]);
    FSheets.erase(FSheets.begin() + ASourceInd);
    FSheets.insert(FSheets.begin() + dest, std::move(sheet));
    Renumber();
}

TSheet& TSheets::Copy(int ASourceInd, int ADestInd, const QString& ANewSheetName) {
    CheckSheetName(ANewSheetName);
    TSheet& source = GetItem(ASourceInd);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->FName = ANewSheetName;
    sheet->CopyFromSheet(source);
    TSheet& copy = *sheet;
    FByName.insert(ANewSheetName, sheet.get());
    FSheets.insert(FSheets.begin() + std::clamp(ADestInd, 0, Count()), std::move(sheet));
    Renumber();
    return copy;
}

void TSheets::Delete(int Ind) {
    FByName.remove(GetItem(Ind).Name());
    FSheets.erase(FSheets.begin() + Ind);
    Renumber();
}

void TSheets::DeleteByName(const QString& ASheetName) {
    if (const TSheet* sheet = FindByName(ASheetName))
        Delete(sheet->Index());
}

void TSheets::Clear() {
    FByName.clear();
    FSheets.clear();
}

// ---- TWorkbook

TWorkbook::TWorkbook(int ASheetCount) : FPalette(std::make_unique<TXLPalette>()) {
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
    if (FStrings)
        FStrings->Discard();
    FSheets.reset();
}

void TWorkbook::CreateTables() {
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
    CreateTables();
    FKeptLinks.Clear();
    FKeptNames.Clear();
    UnProtectWithoutPassword();
}

void TWorkbook::Protect(const QByteArray& APassword) {
    const uint16_t hash = XLSPasswordHash(APassword);
    FProtectPassword = APassword;
    FProtectPasswordHash = hash;
}

bool TWorkbook::UnProtect(const QByteArray& APassword) {
    if (APassword.size() > MaxPasswordLength || XLSPasswordHash(APassword) != FProtectPasswordHash)
        return false;
    UnProtectWithoutPassword();
    return true;
}

void TWorkbook::UnProtectWithoutPassword() {
    FProtectPassword.clear();
    FProtectPasswordHash = 0;
}
