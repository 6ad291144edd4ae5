#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TXLSLinkTable;
class TEasyStream;

// A shared formula (SHRFMLA) of a sheet: the cells it covers and its token array.
struct TXLSSharedFormula {
    uint16_t SheetIndex = 0;
    uint16_t rwFirst = 0, rwLast = 0;
    uint8_t colFirst = 0, colLast = 0;
    QByteArray BinaryData;
};

class TXLSSharedFormulas {
public:
    // ABinaryData is a SHRFMLA record body; a short body raises EXLSError.
    void AddSharedFormula(int ASheetIndex, const QByteArray& ABinaryData);
    // The token array of the first shared formula of the sheet that covers the cell, or empty.
    QByteArray GetSharedFormulaData(int ASheetIndex, int ARow, int AColumn) const;
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TXLSSharedFormula> FItems;
};

// Turns BIFF8 token arrays back into formula text (without "="). Tokens it does not know, short or
// inconsistent data and link-table indexes out of range all make the decoding fail.
class TPtgParser {
public:
    explicit TPtgParser(TXLSLinkTable* ALinkTable);

    // AOptions are the FORMULA record's flags: with 0x08 the shared formula covering the cell is
    // decoded (relative to the cell) when there is one. Returns 0 on success, -1 on failure.
    int Parse(int ASheetIndex, int ARow, int AColumn, uint16_t AOptions, const QByteArray& ABinaryData);
    // One token array with relative references taken from the base cell.
    int Decode(const QByteArray& ABinaryData, int ABaseRow, int ABaseColumn);

    const QString& Expression() const { return FExpression; }
    int Error() const { return FError; }
    TXLSSharedFormulas& SharedFormulas() { return FSharedFormulas; }
    void Clear();

private:
    bool ReadToken(TEasyStream& Stream, uint8_t Ptg);
    bool PushFunction(const QString& Name, int ArgsCount, bool AddIn);
    bool ReadReference(TEasyStream& Stream, bool Area, bool Relative, QString& Text) const;
    bool PopTexts(int Count, QStringList& Texts);

    int FError = 0;
    uint16_t FBaseRow = 0;
    uint8_t FBaseColumn = 0;
    QString FExpression;
    QStringList FExpressionStack;
    TXLSSharedFormulas FSharedFormulas;
    TXLSLinkTable* FLinkTable;
};
