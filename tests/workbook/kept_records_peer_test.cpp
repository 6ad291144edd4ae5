#include "libreoffice_peer.h"
#include "support/temp_folder.h"
#include "workbook/cfb/cfile.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <map>

// libreoffice_sales.xls, made by LibreOffice: on Satış, twelve months of Adet (B) and Fiyat (C) with their
// Tutar (D, shared formulas) and total (D14); the array formulas F2 {=SUM(B2:B13*C2:C13)} and F4:F5
// {=B2:B3*10}; conditional formats on D2:D13 (a value over 500) and A2:A13 (the formula $B2>50); a
// validation on B2:B13, a note on B6, the merged F1:G1, the named range Toplamlar (D2:D13) and the print
// area A1:D14. Rapor reads the total through the name, D6, the D column and both arrays.
namespace {

const QString SalesBook = QStringLiteral("workbook/libreoffice_sales.xls");

// How many records of each id a file's workbook stream holds.
std::map<int, int> RecordCounts(const QString& Path) {
    TCFile file(cfCreateFromFile, Path);
    auto* stream = dynamic_cast<TCFileStream*>(file.Root()->FindItem("Workbook"));
    std::map<int, int> counts;
    if (!stream)
        return counts;
    const QByteArray& data = stream->Data();
    for (qsizetype at = 0; at + 4 <= data.size();) {
        const int id = qFromLittleEndian<uint16_t>(data.constData() + at);
        ++counts[id];
        at += 4 + qFromLittleEndian<uint16_t>(data.constData() + at + 2);
    }
    return counts;
}

constexpr int RecFormula = 0x0006, RecArray = 0x0221, RecCondFmt = 0x01B0, RecCF = 0x01B1;

} // namespace

// Opened and saved unchanged, a book keeps its array formulas (the cells' formula records and the array
// records) and its conditional formats; a second round keeps them too.
TEST(KeptRecords, ArrayFormulasAndConditionalFormatsSurviveASave) {
    TempFolder folder;
    const QString theirs = FixturePath(SalesBook);
    const std::map<int, int> want = RecordCounts(theirs);
    ASSERT_EQ(want.at(RecArray), 2);
    ASSERT_EQ(want.at(RecCondFmt), 2);
    QString saved = theirs;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TXLSFile file;
        file.OpenFile(saved);
        TSheet& sales = file.Workbook().Sheets()[0];
        ASSERT_EQ(sales.ArrayFormulas().Count(), 2);
        EXPECT_EQ(sales.ArrayFormulas().Items(1).Area, (TRangeRect{3, 4, 5, 5, 0}));
        ASSERT_EQ(sales.CondFormats().Count(), 2);
        EXPECT_EQ(sales.CondFormats().Items(1).Rules.size(), 1u);
        EXPECT_EQ(sales.CondFormats().Items(1).Rules[0].Type, 2);
        // The cells of an array hold its results, not a formula of their own.
        EXPECT_EQ(CellValue(sales, 4, 5), QVariant(170.0));
        EXPECT_TRUE(sales.Cells().FindCell(4, 5)->Formula().isEmpty());
        saved = folder.File(QString("saved%1.xls").arg(round));
        file.SaveAs(saved);
        const std::map<int, int> got = RecordCounts(saved);
        for (const int id : {RecFormula, RecArray, RecCondFmt, RecCF})
            EXPECT_EQ(got.at(id), want.at(id)) << std::hex << id;
    }
    if (HaveXlrd()) { // xlrd reads the arrays' results
        const QJsonObject sheet = XlrdDump(saved)["sheets"][0].toObject();
        EXPECT_EQ(CellOf(sheet, 3, 5)["value"].toDouble(), 100);
        EXPECT_EQ(CellOf(sheet, 4, 5)["value"].toDouble(), 170);
    }
}

// An edit may move, copy or overwrite an array formula whole, never a part of it, as spreadsheet programs
// refuse to: such an edit raises before anything changes.
TEST(KeptRecords, AnEditCannotChangePartOfAnArray) {
    TXLSFile file;
    file.OpenFile(FixturePath(SalesBook));
    TSheet& sales = file.Workbook().Sheets()[0];
    const int cells = sales.Cells().Count();
    const struct {
        const char* Edit;
        std::function<void()> Apply;
    } refused[] = {
        {"a row inserted between the array's rows", [&] { sales.Rows().InsertRows(3, 1); }},
        {"one of its rows deleted", [&] { sales.Rows().DeleteRows(4, 5); }},
        {"one of its rows moved", [&] { sales.Rows().MoveRows(4, 4, 30); }},
        {"a block landing on part of it", [&] { sales.Cells().MoveCellsRange(20, 20, 5, 5, 4, 5); }},
        {"a copy landing on part of it", [&] { sales.Cells().CopyCellsRange(20, 21, 5, 5, 4, 5); }},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(XLSErrorOf(c.Apply), EXLS_PARTOFARRAY) << c.Edit;
        EXPECT_EQ(sales.Cells().Count(), cells) << c.Edit;
        EXPECT_EQ(sales.ArrayFormulas().Items(1).Area, (TRangeRect{3, 4, 5, 5, 0})) << c.Edit;
    }
    sales.Rows().CopyRows(3, 4, 30); // whole: the copy is an array of its own
    ASSERT_EQ(sales.ArrayFormulas().Count(), 3);
    EXPECT_EQ(sales.ArrayFormulas().Items(2).Area, (TRangeRect{30, 31, 5, 5, 0}));
    sales.Cells().MoveCellsRange(30, 31, 5, 5, 3, 5); // and back onto the first: it takes its place
    ASSERT_EQ(sales.ArrayFormulas().Count(), 2);
}

// Copies take the rules of the copied cells along: copied rows bring their validation, conditional
// formats and whole array formulas, a copied sheet all of its own; the records of both are in the file.
TEST(KeptRecords, CopiesTakeTheRulesOfTheirCellsAlong) {
    TXLSFile file;
    file.OpenFile(FixturePath(SalesBook));
    TSheet& sales = file.Workbook().Sheets()[0];
    sales.Rows().CopyRows(1, 4, 30); // rows 2..5 to 31..34: the first array, F4:F5 and the rules
    EXPECT_EQ(sales.CellValidations().Items(0).Rects.Items().back(), (TRangeRect{30, 33, 1, 1, 0}));
    EXPECT_EQ(sales.CondFormats().Items(0).Areas.Items().back(), (TRangeRect{30, 33, 3, 3, 0}));
    ASSERT_EQ(sales.ArrayFormulas().Count(), 4);
    EXPECT_EQ(sales.ArrayFormulas().Items(3).Area, (TRangeRect{32, 33, 5, 5, 0}));
    file.Workbook().Sheets().Copy(0, 2, "Kopya");
    TempFolder folder;
    const QString saved = folder.File("copies.xls");
    file.SaveAs(saved);
    const std::map<int, int> counts = RecordCounts(saved);
    EXPECT_EQ(counts.at(RecArray), 8);
    EXPECT_EQ(counts.at(RecCondFmt), 4);
    TXLSFile read;
    read.OpenFile(saved);
    EXPECT_EQ(read.Workbook().SheetByName("Kopya")->ArrayFormulas().Count(), 4);
}

// The book with its arrays and conditional formats saved unchanged and after edits, against LibreOffice's
// own edits of the same file, both recalculated by LibreOffice: the arrays' and every formula's results,
// and the conditional formats' cells and conditions, are the same.
TEST(LibreOfficePeer, ArrayFormulasAndConditionalFormatsFollowEditsAsLibreOfficesOwn) {
    const TSheetEditCase cases[] = {
        {"saved unchanged", [](TSheet&) {}, ""},
        {"a figure changed", [](TSheet& s) { s.Cells().GetCell(1, 1)->SetValue(55); }, "sv,Satış,1,1,55"},
        {"two rows inserted at the top", [](TSheet& s) { s.Rows().InsertRows(-1, 2); }, "ir,Satış,0,2"},
        {"a data row deleted", [](TSheet& s) { s.Rows().DeleteRows(6, 6); }, "dr,Satış,6,1"},
        // Not next to a format's cells: LibreOffice widens a format by a column inserted right after it.
        {"a column inserted before the first", [](TSheet& s) { s.Columns().InsertColumns(-1, 1); },
         "ic,Satış,0,1"},
        {"the block of the second array moved",
         [](TSheet& s) { s.Cells().MoveCellsRange(3, 4, 5, 5, 20, 8); }, "mb,Satış,3,4,5,5,20,8"},
        // Toplamlar and the format on its cells go with them; the print area stays.
        {"the block of the named Tutar moved",
         [](TSheet& s) { s.Cells().MoveCellsRange(1, 12, 3, 3, 20, 10); }, "mb,Satış,1,12,3,3,20,10"},
    };
    TempFolder folder;
    const auto compared = CompareEdits(
        folder, cases,
        [](TXLSFile& File, int) {
            File.OpenFile(FixturePath(SalesBook));
            return FixturePath(SalesBook);
        },
        QStringLiteral("Satış"), "fods");
    SKIP_WITHOUT_SOFFICE();
    for (int i = 0; i < int(compared.size()); ++i) {
        SCOPED_TRACE(cases[i].Edit);
        const std::vector<TOdsSheet> theirs = ReadFods(compared[size_t(i)].first);
        const std::vector<TOdsSheet> ours = ReadFods(compared[size_t(i)].second);
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t s = 0; s < theirs.size(); ++s) {
            ExpectSameCells(theirs[s], ours[s]);
            // Formats on cells of their own in any order: LibreOffice puts a moved one last.
            QStringList ourFormats = ours[s].ConditionalFormats, theirFormats = theirs[s].ConditionalFormats;
            ourFormats.sort();
            theirFormats.sort();
            EXPECT_EQ(ourFormats, theirFormats);
            EXPECT_EQ(ours[s].PrintRanges, theirs[s].PrintRanges);
            for (const auto& [at, cell] : theirs[s].Cells) {
                if (cell.MatrixRows == 0)
                    continue;
                const auto found = ours[s].Cells.find(at);
                ASSERT_NE(found, ours[s].Cells.end()) << at.first << "," << at.second;
                EXPECT_EQ(found->second.MatrixRows, cell.MatrixRows) << at.first << "," << at.second;
                EXPECT_EQ(found->second.MatrixColumns, cell.MatrixColumns) << at.first << "," << at.second;
            }
        }
    }
    EXPECT_EQ(ReadFodsNames(compared.back().second), ReadFodsNames(compared.back().first));
    // The changed figure reaches the arrays: no old result stays.
    const std::vector<TOdsSheet> changed = ReadFods(compared[1].second);
    EXPECT_EQ(changed[0].Cells.at({3, 5}).Value, "550");
    EXPECT_EQ(changed[1].Cells.at({4, 0}).Value, "720");
}

namespace {

// The cells LibreOffice shows with a formula, value or text.
int ContentCells(const TOdsSheet& Sheet) {
    int count = 0;
    for (const auto& [at, cell] : Sheet.Cells)
        count += !cell.Formula.isEmpty() || !cell.Value.isEmpty() || !cell.Text.isEmpty();
    return count;
}

TOdsCell OdsAt(const TOdsSheet& Sheet, int Row, int Column) {
    const auto found = Sheet.Cells.find({Row, Column});
    return found == Sheet.Cells.end() ? TOdsCell() : found->second;
}

// Each case's book saved as oursN.xls, converted by one run of LibreOffice; the sheets by case.
std::vector<std::vector<TOdsSheet>> SavedAndConverted(const TempFolder& Folder, const QStringList& Saved) {
    const QString out = Folder.File("fods");
    QDir().mkpath(out);
    Convert("fods", Saved, out);
    std::vector<std::vector<TOdsSheet>> sheets;
    for (const QString& file : Saved)
        sheets.push_back(ReadFods(out + u'/' + QFileInfo(file).completeBaseName() + ".fods"));
    return sheets;
}

} // namespace

// Every way a cell's value or formula changes, landing on one cell of the array F4:F5 (or cutting it), is
// refused before anything changes: the book, saved, reads back as the book saved unchanged, in xlrd and
// in LibreOffice (F4:F5 still one array of two cells).
TEST(KeptRecords, AWriteIntoOneCellOfAnArrayIsRefused) {
    const struct {
        const char* Edit;
        std::function<void(TSheet&)> Apply;
    } refused[] = {
        {"a number", [](TSheet& s) { s.Cells().GetCell(4, 5)->SetValue(7); }},
        {"a text", [](TSheet& s) { s.Cells().GetCell(4, 5)->SetValue(QStringLiteral("yedi")); }},
        {"a Boolean", [](TSheet& s) { s.Cells().GetCell(4, 5)->SetValue(QVariant(true)); }},
        {"no value", [](TSheet& s) { s.Cells().GetCell(3, 5)->SetValue(QVariant()); }},
        {"a formula", [](TSheet& s) { s.Cells().GetCell(4, 5)->SetFormula("=B2+1"); }},
        {"another cell's content",
         [](TSheet& s) { s.Cells().GetCell(4, 5)->AssignCellData(*CellAt(s.Cells(), 1, 1)); }},
        {"the cell cleared", [](TSheet& s) { s.Cells().ClearCellsRange(4, 4, 5, 5); }},
        {"the cell deleted", [](TSheet& s) { CellAt(s.Cells(), 4, 5)->Clear(); }},
        {"a clear across its first row", [](TSheet& s) { s.Cells().ClearCellsRange(0, 3, 0, 10); }},
        {"a row through it cleared", [](TSheet& s) { s.Rows().ClearRows(4, 4); }},
        {"a cell copied onto it", [](TSheet& s) { s.Cells().CopyCellsRange(1, 1, 1, 1, 4, 5); }},
        {"a row copied through it", [](TSheet& s) { s.Rows().CopyRows(1, 1, 4); }},
        {"a cell moved onto it", [](TSheet& s) { s.Cells().MoveCellsRange(1, 1, 1, 1, 4, 5); }},
        {"its cell moved away", [](TSheet& s) { s.Cells().MoveCellsRange(4, 4, 5, 5, 20, 5); }},
    };
    TempFolder folder;
    QStringList saved;
    for (int n = -1; n < int(std::size(refused)); ++n) { // -1: saved unchanged
        TXLSFile file;
        file.OpenFile(FixturePath(SalesBook));
        TSheet& sales = file.Workbook().Sheets()[0];
        const int cells = sales.Cells().Count();
        if (n >= 0) {
            SCOPED_TRACE(refused[n].Edit);
            EXPECT_EQ(XLSErrorOf([&] { refused[n].Apply(sales); }), EXLS_PARTOFARRAY);
            EXPECT_EQ(sales.Cells().Count(), cells);
            EXPECT_EQ(CellValue(sales, 4, 5), QVariant(170.0));
            ASSERT_EQ(sales.ArrayFormulas().Count(), 2);
            EXPECT_EQ(sales.ArrayFormulas().Items(1).Area, (TRangeRect{3, 4, 5, 5, 0}));
        }
        saved << folder.File(QString("ours%1.xls").arg(n + 1));
        file.SaveAs(saved.back());
    }
    if (HaveXlrd())
        for (const QString& file : saved) {
            const QJsonObject sheet = XlrdDump(file)["sheets"][0].toObject();
            EXPECT_EQ(CellOf(sheet, 3, 5)["value"].toDouble(), 100) << file.toStdString();
            EXPECT_EQ(CellOf(sheet, 4, 5)["value"].toDouble(), 170) << file.toStdString();
        }
    SKIP_WITHOUT_SOFFICE();
    const auto sheets = SavedAndConverted(folder, saved);
    const TOdsSheet& unchanged = sheets[0][0];
    ASSERT_EQ(OdsAt(unchanged, 3, 5).MatrixRows, 2);
    for (size_t n = 1; n < sheets.size(); ++n) {
        SCOPED_TRACE(refused[n - 1].Edit);
        ExpectSameCells(unchanged, sheets[n][0]);
        EXPECT_EQ(ContentCells(sheets[n][0]), ContentCells(unchanged));
        EXPECT_EQ(OdsAt(sheets[n][0], 3, 5).MatrixRows, 2);
    }
}

// The whole array may change: a clear of all its cells removes it, an array moved over exactly its cells
// takes its place, and the array of one cell F2 gives way to a value or formula. Saved, each reads back
// so in LibreOffice and in our reader.
TEST(KeptRecords, TheWholeArrayMayChange) {
    const struct {
        const char* Edit;
        std::function<void(TSheet&)> Apply;
        int Arrays;
        std::function<void(const TOdsSheet&)> Expect;
    } cases[] = {
        {"its cells cleared", [](TSheet& s) { s.Cells().ClearCellsRange(3, 4, 5, 5); }, 1,
         [](const TOdsSheet& s) {
             for (int row : {3, 4})
                 EXPECT_EQ(OdsAt(s, row, 5).Formula + OdsAt(s, row, 5).Value, "");
         }},
        {"its rows cleared", [](TSheet& s) { s.Rows().ClearRows(3, 4); }, 1,
         [](const TOdsSheet& s) { EXPECT_EQ(OdsAt(s, 4, 5).Formula + OdsAt(s, 4, 1).Value, ""); }},
        {"an array moved over exactly its cells",
         [](TSheet& s) {
             s.Cells().CopyCellsRange(3, 4, 5, 5, 3, 6); // G4:G5 {=C2:C3*10}
             s.Cells().MoveCellsRange(3, 4, 6, 6, 3, 5);
         },
         2,
         [](const TOdsSheet& s) {
             EXPECT_EQ(OdsFormula(OdsAt(s, 3, 5).Formula), "of:=[.C2:.C3]*10");
             EXPECT_EQ(OdsAt(s, 3, 5).MatrixRows, 2);
             EXPECT_EQ(OdsAt(s, 3, 6).Formula, "");
         }},
        {"a value over the array of one cell", [](TSheet& s) { s.Cells().GetCell(1, 5)->SetValue(7); }, 1,
         [](const TOdsSheet& s) {
             EXPECT_EQ(OdsAt(s, 1, 5).Value, "7");
             EXPECT_EQ(OdsAt(s, 1, 5).Formula, "");
         }},
        {"a formula over the array of one cell",
         [](TSheet& s) { s.Cells().GetCell(1, 5)->SetFormula("=B2*2"); }, 1,
         [](const TOdsSheet& s) {
             EXPECT_EQ(OdsAt(s, 1, 5).Formula, "of:=[.B2]*2");
             EXPECT_EQ(OdsAt(s, 1, 5).MatrixRows, 0);
         }},
        {"the array of one cell deleted", [](TSheet& s) { CellAt(s.Cells(), 1, 5)->Clear(); }, 1,
         [](const TOdsSheet& s) { EXPECT_EQ(OdsAt(s, 1, 5).Formula + OdsAt(s, 1, 5).Value, ""); }},
    };
    TempFolder folder;
    QStringList saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        TXLSFile file;
        file.OpenFile(FixturePath(SalesBook));
        c.Apply(file.Workbook().Sheets()[0]);
        saved << folder.File(QString("ours%1.xls").arg(saved.size()));
        file.SaveAs(saved.back());
        TXLSFile read;
        read.OpenFile(saved.back());
        EXPECT_EQ(read.Workbook().Sheets()[0].ArrayFormulas().Count(), c.Arrays);
    }
    SKIP_WITHOUT_SOFFICE();
    const auto sheets = SavedAndConverted(folder, saved);
    for (size_t n = 0; n < sheets.size(); ++n) {
        SCOPED_TRACE(cases[n].Edit);
        cases[n].Expect(sheets[n][0]);
    }
}

// A book whose array has lost a cell by a change past the cell edits (the arrays themselves edited) is
// not saved with the array's cells as values: the save fails and the file saved before stays.
TEST(KeptRecords, ASaveRefusesABrokenArray) {
    TempFolder folder;
    const QString path = folder.File("satis.xls");
    TXLSFile file;
    file.OpenFile(FixturePath(SalesBook));
    file.SaveAs(path);
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    TSheet& sales = file.Workbook().Sheets()[0];
    TArrayFormula broken = sales.ArrayFormulas().Items(1);
    broken.Area = {3, 5, 5, 5, 0}; // F4:F6, F6 empty
    sales.ArrayFormulas().Items(1) = broken;
    EXPECT_EQ(XLSErrorOf([&] { file.SaveAs(path); }), EXLS_PARTOFARRAY);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), bytes);
}
