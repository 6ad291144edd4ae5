#pragma once

#include "workbook/model/xls_array_formulas.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <cstdint>
#include <memory>
#include <vector>

class TWorkbook;
class TSheet;
class TCell;
class TXLSLinkTable;
class TReadBudget;
class TPtgParser;
class TXLSFormulaParser;

// The formulas of one load: cell formulas, array formulas and the formulas of conditional formats are
// taken as their records come and decoded once the last record is read, when every sheet and name is
// known. A cell formula becomes text where its text compiles again, else it is kept as the file's
// tokens; a cell of an array formula keeps its result, the array its tokens. An array whose cells are not
// all its own (a damaged file's) is left out: its cells keep what they hold.
class TXLSFormulaReader {
public:
    TXLSFormulaReader(TWorkbook& AWorkbook, TXLSLinkTable& ALinkTable, TReadBudget& ABudget,
                      bool ARaiseOnUnknownFormula);
    ~TXLSFormulaReader();
    TXLSFormulaReader(const TXLSFormulaReader&) = delete;
    TXLSFormulaReader& operator=(const TXLSFormulaReader&) = delete;

    // The decoder of the load, with the shared formulas read so far.
    TPtgParser& PtgParser();
    // A FORMULA record's flags, tokens and extra data, after the cell's result: the cell holds the
    // entry's number until Decode.
    void AddCellFormula(TCell& Cell, uint16_t Flags, QByteArray Tokens, QByteArray Extra);
    // An ARRAY record of the sheet at SheetIndex.
    void ReadArray(int SheetIndex, QByteArrayView Body);
    // A CONDFMT record, and the CF records of its rules after it.
    void ReadCondFmt(TSheet& Sheet, QByteArrayView Body);
    void ReadCF(TSheet& Sheet, QByteArrayView Body);
    // Once the workbook's sheets are known to its kept links (TKeptLinks::SetFileSheets).
    void Decode();

private:
    struct TEntry {
        uint16_t Flags = 0;
        QByteArray Tokens, Extra;
    };
    struct TPendingArray {
        int Sheet;
        int RowFrom, RowTo, ColumnFrom, ColumnTo;
        uint16_t Flags;
        QByteArray Tokens, Extra;
    };
    // The formulas of a conditional format's rule.
    struct TPendingRule {
        TSheet* Sheet;
        int Format, Rule;
        QByteArray Tokens[2];
    };
    void DecodeCells();
    void DecodeArrays();
    void AddArrays();
    void DecodeRules();
    bool CompilesBack(int SheetIndex, const TEntry& Entry, const QString& Text);
    void KeepFormula(TCell& Cell, int SheetIndex, const TEntry& Entry);
    bool IsArrayCell(int SheetIndex, const TCell& Cell, const TEntry& Entry) const;

    TWorkbook& FWorkbook;
    TXLSLinkTable& FLinkTable;
    TReadBudget& FBudget;
    bool FRaiseOnUnknownFormula;
    std::unique_ptr<TPtgParser> FPtgParser;
    std::vector<TEntry> FEntries;
    std::vector<TPendingArray> FArrays;
    // The arrays decoded, by sheet, until their cells' formulas are decoded.
    std::vector<TArrayFormulas> FDecodedArrays;
    std::vector<TPendingRule> FRules;
    // Whether the text of a token array compiles again, by the array (and sheet, for shared ones).
    QHash<QByteArray, bool> FCompiles;
    std::unique_ptr<TXLSFormulaParser> FCompiler;
};
