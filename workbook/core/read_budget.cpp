/*
 * Charges units of work against two bounds: one for the whole file and one for the sheet chosen by
 * SetSheet, whose size comes from SetSheetBytes. Passing either bound throws.
 */
#include "workbook/core/read_budget.h"

#include "platform/exception.h"

void TReadBudget::SetSheet(int AIndex, const QString& AName) {
    FSheet = AIndex;
    FSheetName = AName;
    // Grows the per-sheet counts so that Charge can index this sheet.
    if (AIndex >= 0 && size_t(AIndex) >= FSheets.size())
        FSheets.resize(size_t(AIndex) + 1);
}

void TReadBudget::Charge(int64_t Units, const char* What) {
    FFileUnits += Units;
    // A 1000-byte file may cost 1000 * 24 + 16 MiB = 16,801,216 units before this throws.
    if (FFileUnits > FFileBytes * UnitsPerByte + FileAllowance)
        throw Exception(QStringLiteral("Error: the file asks for more work than its %1 bytes allow (%2).")
                            .arg(FFileBytes)
                            .arg(QLatin1String(What)));
    if (FSheet < 0)
        return;
    TSheetCount& sheet = FSheets[size_t(FSheet)];
    sheet.Units += Units;
    if (sheet.Units > sheet.Bytes * UnitsPerByte + SheetAllowance)
        throw Exception(QStringLiteral("Error: sheet \"%1\" asks for more work than its %2 bytes allow (%3).")
                            .arg(FSheetName)
                            .arg(sheet.Bytes)
                            .arg(QLatin1String(What)));
}
