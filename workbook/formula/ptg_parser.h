#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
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
    // Steps counts the formulas looked at.
    QByteArray GetSharedFormulaData(int ASheetIndex, int ARow, int AColumn, int64_t* Steps = nullptr) const;
    // The same, tried first with the shared formula whose first cell a cell's own tokens name.
    QByteArray GetSharedFormulaData(int ASheetIndex, int ARow, int AColumn, const QByteArray& ACellTokens,
                                    int64_t* Steps = nullptr) const;
    int Count() const { return int(FItems.size()); }
    void Clear() {
        FItems.clear();
        FByFirstCell.clear();
    }

private:
    static bool Covers(const TXLSSharedFormula& Item, int ASheetIndex, int ARow, int AColumn);

    std::vector<TXLSSharedFormula> FItems;
    // The first formula of each sheet and first cell, as cells name them: no search per cell.
    QHash<uint64_t, int> FByFirstCell;
};

// Turns BIFF8 token arrays back into formula text (without "="). Tokens it does not know, short or
// inconsistent data, link-table indexes out of range, text longer than MaxFormulaText and more work
// than MaxDecodeWork all make the decoding fail.
class TPtgParser {
public:
    // Longer than any formula Excel takes; a chain of parentheses could otherwise make a text of
    // millions of characters out of a few kilobytes.
    static constexpr int MaxFormulaText = 8192;
    // The characters one decoding may make on its way, texts within texts counted each time: far more
    // than the deepest nesting Excel allows needs, far less than a chain of thousands of parentheses.
    static constexpr int64_t MaxDecodeWork = int64_t(1) << 20;

    explicit TPtgParser(TXLSLinkTable* ALinkTable);

    // AOptions are the FORMULA record's flags: with 0x08 the shared formula covering the cell is
    // decoded (relative to the cell) when there is one. Returns 0 on success, -1 on failure.
    int Parse(int ASheetIndex, int ARow, int AColumn, uint16_t AOptions, const QByteArray& ABinaryData);
    // One token array with relative references taken from the base cell.
    int Decode(const QByteArray& ABinaryData, int ABaseRow, int ABaseColumn);

    const QString& Expression() const { return FExpression; }
    int Error() const { return FError; }
    // The work done since the last call: tokens read, characters of text made, shared formulas
    // looked at. A reader counts it against what the file may cost.
    int64_t TakeWork() { return std::exchange(FWork, 0); }
    TXLSSharedFormulas& SharedFormulas() { return FSharedFormulas; }
    void Clear();

private:
    bool ReadToken(TEasyStream& Stream, uint8_t Ptg);
    bool PushFunction(const QString& Name, int ArgsCount, bool AddIn);
    bool ReadReference(TEasyStream& Stream, bool Area, bool Relative, QString& Text) const;
    bool PopTexts(int Count, QStringList& Texts);
    bool PushText(const QString& Text);

    int FError = 0;
    int64_t FWork = 0;
    int64_t FDecodeWork = 0;
    uint16_t FBaseRow = 0;
    uint8_t FBaseColumn = 0;
    QString FExpression;
    QStringList FExpressionStack;
    TXLSSharedFormulas FSharedFormulas;
    TXLSLinkTable* FLinkTable;
};
