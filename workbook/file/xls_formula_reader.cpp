#include "workbook/file/xls_formula_reader.h"

#include "workbook/biff/biff_records.h"
#include "workbook/core/byte_reader.h"
#include "workbook/core/read_budget.h"
#include "workbook/core/xls_error.h"
#include "workbook/formula/ptg_parser.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook/model/xls_workbook.h"

#include <QtEndian>

TXLSFormulaReader::TXLSFormulaReader(TWorkbook& AWorkbook, TXLSLinkTable& ALinkTable, TReadBudget& ABudget,
                                     bool ARaiseOnUnknownFormula)
    : FWorkbook(AWorkbook), FLinkTable(ALinkTable), FBudget(ABudget),
      FRaiseOnUnknownFormula(ARaiseOnUnknownFormula) {}

TXLSFormulaReader::~TXLSFormulaReader() = default;

TPtgParser& TXLSFormulaReader::PtgParser() {
    if (!FPtgParser)
        FPtgParser = std::make_unique<TPtgParser>(&FLinkTable);
    return *FPtgParser;
}

void TXLSFormulaReader::AddCellFormula(TCell& Cell, uint16_t Flags, QByteArray Tokens, QByteArray Extra) {
    FEntries.push_back({Flags, std::move(Tokens), std::move(Extra)});
    Cell.SetFormula(QString::number(FEntries.size() - 1));
}

// Its cells (a RefU), options, a field of no use, the tokens and their extra data.
void TXLSFormulaReader::ReadArray(int SheetIndex, QByteArrayView Body) {
    TByteReader in(Body, &RaiseDamagedRecord, RecArray);
    TPendingArray array;
    array.Sheet = SheetIndex;
    array.RowFrom = in.Word();
    array.RowTo = in.Word();
    array.ColumnFrom = in.Byte();
    array.ColumnTo = in.Byte();
    array.Flags = in.Word();
    in.Skip(4);
    array.Tokens = in.Bytes(in.Word());
    array.Extra = in.Bytes(in.Remaining());
    FBudget.Charge(2 * Body.size() + TReadBudget::CellTextUnits, "array formulas");
    if (array.RowFrom <= array.RowTo && array.ColumnFrom <= array.ColumnTo)
        FArrays.push_back(std::move(array));
}

// The count of its rules, options, the rectangle around its areas and the areas (a SqRefU).
void TXLSFormulaReader::ReadCondFmt(TSheet& Sheet, QByteArrayView Body) {
    TByteReader in(Body, &RaiseDamagedRecord, RecCondFmt);
    in.Skip(2);
    TCondFormat& format = Sheet.CondFormats().Add();
    format.Flags = in.Word() & 1;
    in.Skip(8);
    for (int count = in.Word(); count > 0; --count) {
        const int rowFrom = in.Word(), rowTo = in.Word(), columnFrom = in.Word(), columnTo = in.Word();
        if (rowFrom <= rowTo && columnFrom <= columnTo && columnTo <= XLSMaxColumn)
            format.Areas.AddRect(rowFrom, rowTo, columnFrom, columnTo);
    }
    FBudget.Charge(2 * Body.size(), "conditional formats");
}

// Type, operator, the two formulas' sizes, the format block, then the formulas.
void TXLSFormulaReader::ReadCF(TSheet& Sheet, QByteArrayView Body) {
    TCondFormats& formats = Sheet.CondFormats();
    if (formats.Count() == 0)
        return; // a rule without its format
    TByteReader in(Body, &RaiseDamagedRecord, RecCF);
    TCondFormatRule rule;
    rule.Type = in.Byte();
    rule.Operator = in.Byte();
    const int size1 = in.Word(), size2 = in.Word();
    if (in.Remaining() < size1 + size2)
        RaiseDamagedRecord(RecCF);
    rule.Format = in.Bytes(in.Remaining() - size1 - size2);
    TPendingRule pending{&Sheet, formats.Count() - 1, 0, {in.Bytes(size1), in.Bytes(size2)}};
    TCondFormat& format = formats.Items(pending.Format);
    pending.Rule = int(format.Rules.size());
    format.Rules.push_back(std::move(rule));
    FBudget.Charge(2 * Body.size(), "conditional formats");
    FRules.push_back(std::move(pending));
}

void TXLSFormulaReader::Decode() {
    DecodeArrays(); // first: the cells of an array are known by its area
    DecodeCells();
    AddArrays(); // once its cells hold no formula of their own
    DecodeRules();
}

void TXLSFormulaReader::DecodeArrays() {
    TSheets& sheets = FWorkbook.Sheets();
    FDecodedArrays.assign(size_t(sheets.Count()), {});
    for (const TPendingArray& pending : FArrays) {
        if (pending.Sheet < 0 || pending.Sheet >= sheets.Count())
            continue;
        int64_t links = 0;
        auto formula =
            TKeptFormula::FromCell(pending.Tokens, pending.Extra, FLinkTable, FWorkbook.KeptLinks(), links);
        FBudget.Charge(links, "array formulas");
        if (!formula)
            continue; // a token the kept form cannot carry: the cells keep their results
        TArrayFormula array;
        array.Area = {uint16_t(pending.RowFrom), uint16_t(pending.RowTo), uint8_t(pending.ColumnFrom),
                      uint8_t(pending.ColumnTo), 0};
        array.Flags = pending.Flags;
        array.Formula = std::move(*formula);
        FDecodedArrays[size_t(pending.Sheet)].Add(std::move(array));
    }
    FArrays.clear();
}

void TXLSFormulaReader::AddArrays() {
    TSheets& sheets = FWorkbook.Sheets();
    for (int s = 0; s < int(FDecodedArrays.size()) && s < sheets.Count(); ++s) {
        TArrayFormulas& added = sheets[s].ArrayFormulas();
        const TArrayFormulas& decoded = FDecodedArrays[size_t(s)];
        for (int a = 0; a < decoded.Count(); ++a) {
            const TArrayFormula& array = decoded.Items(a);
            bool overlaps = false;
            for (int b = 0; b < added.Count() && !overlaps; ++b)
                overlaps = bool(IntersectRects(array.Area, added.Items(b).Area));
            if (!overlaps && sheets[s].HoldsArray(array))
                added.Add(array);
        }
    }
    FDecodedArrays.clear();
}

void TXLSFormulaReader::DecodeRules() {
    for (const TPendingRule& pending : FRules) {
        TCondFormatRule& rule =
            pending.Sheet->CondFormats().Items(pending.Format).Rules[size_t(pending.Rule)];
        std::optional<TKeptFormula>* targets[2] = {&rule.Formula1, &rule.Formula2};
        for (int i = 0; i < 2; ++i) {
            if (pending.Tokens[i].isEmpty())
                continue;
            int64_t links = 0;
            *targets[i] =
                TKeptFormula::FromCell(pending.Tokens[i], {}, FLinkTable, FWorkbook.KeptLinks(), links);
            FBudget.Charge(links, "conditional formats");
        }
    }
    // A rule whose formula cannot be kept is not written again: a rule without its formula would test
    // nothing, or something else.
    TSheets& sheets = FWorkbook.Sheets();
    for (const TPendingRule& pending : FRules) {
        TCondFormatRule& rule =
            pending.Sheet->CondFormats().Items(pending.Format).Rules[size_t(pending.Rule)];
        if ((!pending.Tokens[0].isEmpty() && !rule.Formula1) ||
            (!pending.Tokens[1].isEmpty() && !rule.Formula2))
            rule.Type = 0;
    }
    for (int s = 0; s < sheets.Count(); ++s) {
        TCondFormats& formats = sheets[s].CondFormats();
        for (int f = formats.Count() - 1; f >= 0; --f) {
            std::erase_if(formats.Items(f).Rules, [](const TCondFormatRule& Rule) { return Rule.Type == 0; });
            if (formats.Items(f).Rules.empty() || formats.Items(f).Areas.Count() == 0)
                formats.Delete(f);
        }
    }
    FRules.clear();
}

// A cell of an array formula: its record points to the array's first cell (a PtgExp, not shared).
bool TXLSFormulaReader::IsArrayCell(int SheetIndex, const TCell& Cell, const TEntry& Entry) const {
    if ((Entry.Flags & 0x08) || Entry.Tokens.size() != 5 || Entry.Tokens[0] != 0x01)
        return false;
    if (size_t(SheetIndex) >= FDecodedArrays.size())
        return false;
    const TArrayFormula* array = FDecodedArrays[size_t(SheetIndex)].Find(Cell.Row(), Cell.Col());
    return array && array->Area.RowFrom == qFromLittleEndian<uint16_t>(Entry.Tokens.constData() + 1) &&
           array->Area.ColumnFrom == qFromLittleEndian<uint16_t>(Entry.Tokens.constData() + 3);
}

void TXLSFormulaReader::DecodeCells() {
    if (FEntries.empty())
        return;
    TSheets& sheets = FWorkbook.Sheets();
    for (int s = 0; s < sheets.Count(); ++s) {
        FBudget.SetSheet(s, sheets[s].Name());
        FLinkTable.SetFormulaSheet(s); // names local to the sheet go without it
        TCells& cells = sheets[s].Cells();
        for (int i = 0; i < cells.Count(); ++i) {
            TCell* cell = cells.CellByIndex(i);
            const QString formula = cell->Formula();
            if (formula.isEmpty())
                continue;
            bool ok = false;
            const size_t index = formula.toULongLong(&ok);
            if (!ok || index >= FEntries.size()) {
                cell->SetFormula(QString());
                continue;
            }
            const TEntry& entry = FEntries[index];
            if (IsArrayCell(s, *cell, entry)) {
                cell->SetFormula(QString()); // the result stays; the array holds the formula
                continue;
            }
            bool decoded = false;
            try {
                decoded = PtgParser().Parse(s, cell->Row(), cell->Col(), entry.Flags, entry.Tokens) == 0;
            } catch (const Exception&) {
                decoded = false;
            }
            FBudget.Charge(PtgParser().TakeWork() + TReadBudget::CellTextUnits, "formulas");
            if (decoded && CompilesBack(s, entry, PtgParser().Expression())) {
                cell->SetFormula(PtgParser().Expression());
            } else if (FRaiseOnUnknownFormula) {
                throw EXLSError(EXLS_UNKNOWNFORMULA);
            } else {
                KeepFormula(*cell, s, entry);
            }
        }
    }
    FBudget.SetSheet(-1, QString());
    FLinkTable.SetFormulaSheet(-1);
    FEntries.clear();
}

// Whether a formula's text becomes tokens again when the workbook is saved: a text that does not goes
// back as the file's tokens instead, so that no formula read stops a save. The answer holds for every
// cell of the same tokens, a shared formula's cells among them.
bool TXLSFormulaReader::CompilesBack(int SheetIndex, const TEntry& Entry, const QString& Text) {
    QByteArray key = Entry.Tokens;
    key.prepend(reinterpret_cast<const char*>(&Entry.Flags), 2);
    if (Entry.Flags & 0x08)
        key.prepend(reinterpret_cast<const char*>(&SheetIndex), sizeof SheetIndex);
    const auto known = FCompiles.constFind(key);
    if (known != FCompiles.constEnd())
        return *known;
    if (!FCompiler)
        FCompiler = std::make_unique<TXLSFormulaParser>(&FLinkTable);
    bool ok = true;
    try {
        FCompiler->Parse(Text);
    } catch (const Exception&) {
        ok = false;
    }
    FBudget.Charge(key.size() + Text.size(), "formulas");
    FCompiles.insert(key, ok);
    return ok;
}

// A formula without text goes back into the file as its tokens; one that cannot even be kept (a data
// table, or tokens of older files) leaves its value alone. What the cell keeps is counted before it is
// made: its tokens in the cell's texts, and the texts of the sheets and names they point to, each once
// for the workbook.
void TXLSFormulaReader::KeepFormula(TCell& Cell, int SheetIndex, const TEntry& Entry) {
    int64_t steps = 0;
    const QByteArray shared = (Entry.Flags & 0x08)
                                  ? PtgParser().SharedFormulas().GetSharedFormulaData(
                                        SheetIndex, Cell.Row(), Cell.Col(), Entry.Tokens, &steps)
                                  : QByteArray();
    const int64_t bytes = (shared.isEmpty() ? Entry.Tokens.size() : shared.size()) + Entry.Extra.size();
    FBudget.Charge(steps + 2 * bytes + TReadBudget::CellTextUnits, "formulas");
    int64_t links = 0;
    TKeptLinks& kept = FWorkbook.KeptLinks();
    const std::optional<TKeptFormula> formula =
        shared.isEmpty() ? TKeptFormula::FromCell(Entry.Tokens, Entry.Extra, FLinkTable, kept, links)
                         : TKeptFormula::FromShared(shared, Cell.Row(), Cell.Col(), FLinkTable, kept, links);
    FBudget.Charge(links, "formulas");
    if (formula)
        Cell.SetKeptFormula(*formula);
    else
        Cell.SetFormula(QString());
}
