#pragma once

#include "workbook/formula/kept_formula.h"
#include "workbook/formula/kept_name.h"
#include "workbook/model/xls_items.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/style/number_format.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TWorkbook;
class TStringPool;

// The ordered sheets of a workbook.
class TSheets {
public:
    explicit TSheets(TWorkbook* AWbk) : FWbk(AWbk) {}
    ~TSheets() { Clear(); }

    int Count() const { return int(FSheets.size()); }
    // An index outside the list raises ERangeError.
    TSheet& GetItem(int Index) const {
        if (Index < 0 || Index >= Count())
            RaiseIndexError(Index);
        return *FSheets[size_t(Index)];
    }
    TSheet& operator[](int Index) const { return GetItem(Index); }
    TSheet* FindByName(const QString& Name) const;
    // The sheet of that id (TSheet::Id), or nil when it is gone.
    TSheet* FindById(uint32_t Id) const;

    TSheet& Add(const QString& ASheetName);
    TSheet& AddTo(int ADestInd, const QString& ASheetName);
    void Move(int ASourceInd, int ADestInd);
    // The copy gets its own copies of the names local to the source, which point to the copy.
    TSheet& Copy(int ASourceInd, int ADestInd, const QString& ANewSheetName);
    // What points into the sheet becomes #REF!; the names local to it go with it.
    void Delete(int Ind);
    void DeleteByName(const QString& ASheetName);
    void Clear();

    // 1..255 characters, not blank, not the name of any sheet (case-sensitive).
    void CheckSheetName(const QString& Name) const;
    // Checks the new name and gives it to the sheet; formulas that name the sheet follow it.
    void Rename(TSheet& Sheet, const QString& Name);
    // The sheets' names in their order.
    QStringList Names() const;

private:
    [[noreturn]] static void RaiseIndexError(int Index);
    void Renumber();

    std::vector<std::unique_ptr<TSheet>> FSheets;
    // The sheets by name, so that a workbook of many sheets is not searched name by name.
    QHash<QString, TSheet*> FByName;
    TWorkbook* FWbk;
};

// How a book calculates, as its file says: written back as read, so that a book built on iteration (a
// circular reference that converges) still calculates in other programs after a save.
struct TCalcSettings {
    int16_t Mode = 1;              // CALCMODE: 0 by hand, 1 automatic, -1 automatic but for data tables
    uint16_t IterationCount = 100; // CALCCOUNT
    bool Iteration = false;        // ITERATION
    double MaxChange = 0.001;      // DELTA
    bool RecalcBeforeSave = true;  // SAVERECALC
    bool FullPrecision = true;     // PRECISION: else as shown
    bool RefModeA1 = true;         // REFMODE: else R1C1

    bool operator==(const TCalcSettings&) const = default;
};

// The in-memory workbook: sheets and the shared format tables.
class TWorkbook {
public:
    explicit TWorkbook(int ASheetCount = 1);
    ~TWorkbook();
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    TSheets& Sheets() { return *FSheets; }
    TFormatStrings& FormatStrings() { return *FFormatStrings; }
    TVirtualFontTable& FontTable() { return *FFontTable; }
    TVirtualXFTable& XFTable() { return *FXFTable; }
    TXLPalette& Palette() { return *FPalette; }
    TCommonWorkbookCellData& CommonData() { return FCommonWorkbookCellData; }
    // The texts of all cells, each held once.
    TStringPool& Strings() { return *FStrings; }
    TSheet* SheetByName(const QString& ASheetName) const { return FSheets->FindByName(ASheetName); }
    // The sheets and names the kept formulas of the cells point to, as the file read last named them.
    TKeptLinks& KeptLinks() { return FKeptLinks; }
    // The defined names that are not named ranges, print areas or print titles of a sheet.
    TKeptNames& KeptNames() { return FKeptNames; }
    // The book's code page and list separator, in effect while it is read, written or exported; they
    // stay through Clear.
    TXLSTextSettings& TextSettings() { return FTextSettings; }
    // Whether the book counts its dates from 1904-01-01 (as a file may) rather than from 1900; it is
    // written as it was read, so that no date or time changes its number.
    bool Date1904() const { return FDate1904; }
    void SetDate1904(bool Value) { FDate1904 = Value; }
    TCalcSettings& CalcSettings() { return FCalcSettings; }

    // No sheets and fresh format tables; the palette and the processing state stay.
    void Clear();
    void SetProcessingState(TXLSProcessingState State) { FCommonWorkbookCellData.ProcessingState = State; }
    TXLSProcessingState ProcessingState() const { return FCommonWorkbookCellData.ProcessingState; }

    bool IsProtected() const { return FProtectPasswordHash != 0; }
    uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
    void SetProtectPasswordHash(uint16_t Value) { FProtectPasswordHash = Value; }
    void Protect(const QByteArray& APassword);

    // Cells of Sheet moved as Shift says: every formula of the workbook (kept ones and validations' too)
    // and every name follows the cells it refers to (the sheet's own rules: TSheet::ShiftCells).
    void FollowCellShift(TSheet& Sheet, const TCellShift& Shift);
    // A cell formula copied by the offset within Sheet: its relative references move with it.
    void OffsetCopiedFormula(TCell& Cell, int RowOffset, int ColumnOffset);
    bool UnProtect(const QByteArray& APassword);
    void UnProtectWithoutPassword();

private:
    friend class TSheets;
    void CreateTables();
    void CloseSheets();
    uint32_t NewSheetId() { return FNextSheetId++; }
    // The formula texts of the sheets but Skip (validations' too) through Rewrite, which gets a formula's
    // UTF-8 text and the sheet it stands on and gives the new text or, when it does not change, a null
    // view; the kept formulas of the cells through Kept, when given, which says whether it changed one.
    using TFormulaRewrite = std::function<QByteArrayView(QByteArrayView Formula, TSheet& Sheet)>;
    using TKeptRewrite = std::function<bool(TKeptFormula& Formula, TSheet& Sheet)>;
    void RewriteFormulas(const TFormulaRewrite& Rewrite, const TSheet* Skip = nullptr,
                         const TKeptRewrite& Kept = {});
    // A sheet's place by id, -1 for one that is gone.
    int SheetPosition(uint32_t Id) const;
    void FollowSheetRename(const QString& From, const QString& To);
    // What points into a sheet about to be deleted becomes #REF!, and the names local to it go.
    void ForgetSheet(TSheet& Sheet);

    std::unique_ptr<TStringPool> FStrings; // declared before the sheets, so that it goes after them
    std::unique_ptr<TSheets> FSheets;
    std::unique_ptr<TFormatStrings> FFormatStrings;
    std::unique_ptr<TVirtualFontTable> FFontTable;
    std::unique_ptr<TVirtualXFTable> FXFTable;
    TCommonWorkbookCellData FCommonWorkbookCellData;
    QByteArray FProtectPassword;
    uint16_t FProtectPasswordHash = 0;
    std::unique_ptr<TXLPalette> FPalette;
    TKeptLinks FKeptLinks;
    TKeptNames FKeptNames;
    TXLSTextSettings FTextSettings;
    bool FDate1904 = false;
    TCalcSettings FCalcSettings;
    uint32_t FNextSheetId = 1; // 0 stands for no sheet
};
