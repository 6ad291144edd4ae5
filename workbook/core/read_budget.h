#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// What reading one file may cost beyond its bytes, in units of about one byte of memory or one step of
// work. Everything the reader keeps is counted: the cells of each sheet, the texts beside them (formulas,
// run formats), formulas kept as tokens, sheets, column records; and so is the work that little input
// can ask for: a merged area flags the cells it covers, a shared formula becomes text for every cell
// that uses it, a picture's anchor is measured over the rows it spans. The bound is a small multiple of
// the file and of the sheet at hand (a cell of a file takes two bytes at least, twenty in memory); past
// either the load stops with an error naming what was asked.
class TReadBudget {
public:
    static constexpr int64_t UnitsPerByte = 24;
    static constexpr int64_t FileAllowance = int64_t(16) << 20;
    static constexpr int64_t SheetAllowance = int64_t(8) << 20;
    // What a cell with texts beside its value (a formula, a run format) keeps for them beyond the texts.
    static constexpr int64_t CellTextUnits = 128;

    explicit TReadBudget(int64_t AFileBytes) : FFileBytes(AFileBytes) {}

    // The sheet whose work is counted from now on; -1 for the workbook globals.
    void SetSheet(int AIndex, const QString& AName);
    // The bytes read of the current sheet's records so far.
    void SetSheetBytes(int64_t ABytes) {
        if (FSheet >= 0)
            FSheets[size_t(FSheet)].Bytes = ABytes;
    }
    // Counts Units of work for What ("merged areas", "formulas", ...); raises Exception past a bound.
    void Charge(int64_t Units, const char* What);

    int64_t FileUnits() const { return FFileUnits; }

private:
    int64_t FFileBytes;
    int64_t FFileUnits = 0;
    struct TSheetCount {
        int64_t Bytes = 0;
        int64_t Units = 0;
    };
    std::vector<TSheetCount> FSheets;
    int FSheet = -1;
    QString FSheetName;
};
