#include "libreoffice_peer.h"
#include "support/temp_folder.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Veri holds 10..250 in B1:B25 and in D4 a formula adding B4 and B6; notes on B4, B6 and B16; validations
// on D5:D7 and F4; a merged C9:D9; the named ranges Alan (B2:B6), Hucre (B4) and Uzun (B10:B20); the print
// area A1:D10. Hesap reads Veri's cells by reference, by name and over the 3-D range Veri:Rapor.
void MakeMoveBook(TXLSFile& File) {
    File.SetListSeparator(u',');
    TSheets& sheets = File.Workbook().Sheets();
    TSheet& veri = sheets[0];
    veri.SetName("Veri");
    TSheet& hesap = sheets.Add("Hesap");
    sheets.Add("Rapor").Cells().GetCell(1, 1)->SetValue(1000);
    for (int row = 0; row < 25; ++row)
        veri.Cells().GetCell(row, 1)->SetValue((row + 1) * 10);
    veri.Cells().GetCell(3, 3)->SetFormula("B4+B6");
    for (const int row : {3, 5, 15})
        veri.CellComments().Comment(row, 1)->SetText(QString("not B%1").arg(row + 1));
    veri.CellValidations().AddValidation(cvtIsInteger, cvoBetween, "1", "100", {}, 4, 6, 3, 3);
    veri.CellValidations().AddValidation(cvtIsInteger, cvoBetween, "5", "50", {}, 3, 3, 5, 5);
    veri.Cells().GetCell(8, 2)->SetValue(QString("birlesik"));
    veri.Ranges().Add().AddRect(8, 8, 2, 3);
    veri.Ranges().Items(0).MergeCells();
    const struct {
        const char* Name;
        int RowFrom, RowTo;
    } names[] = {{"Alan", 1, 5}, {"Hucre", 3, 3}, {"Uzun", 9, 19}};
    for (const auto& n : names) {
        TRange& range = veri.Ranges().Add();
        range.AddRect(n.RowFrom, n.RowTo, 1, 1);
        range.SetName(n.Name);
    }
    veri.PageSetup().PrintArea().AddRect(0, 9, 0, 3);
    const char* formulas[] = {"Veri!B6",  "SUM(Veri!B1:B100)", "Veri!B4",
                              "Veri!B16", "SUM(Veri!B3:B8)",   "SUM(Alan)",
                              "Hucre",    "SUM(Uzun)",         "SUM(Veri:Rapor!B2)"};
    for (int i = 0; i < int(std::size(formulas)); ++i)
        hesap.Cells().GetCell(i, 0)->SetFormula(formulas[i]);
}

// Every cell LibreOffice shows after its own edit (formula, value, note, validation, merged span) is the
// same after ours, and so are the names and the print ranges.
void ExpectSameBook(const QString& Theirs, const QString& Ours) {
    const std::vector<TOdsSheet> theirs = ReadOds(Theirs), ours = ReadOds(Ours);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t s = 0; s < theirs.size(); ++s) {
        SCOPED_TRACE(theirs[s].Name.toStdString());
        ExpectSameCells(theirs[s], ours[s]);
        EXPECT_EQ(ours[s].PrintRanges, theirs[s].PrintRanges);
        for (const auto& [at, cell] : theirs[s].Cells) {
            const auto found = ours[s].Cells.find(at);
            const TOdsCell none;
            const TOdsCell& got = found == ours[s].Cells.end() ? none : found->second;
            const QString where = QString("%1,%2").arg(at.first).arg(at.second);
            EXPECT_EQ(got.Note, cell.Note) << where.toStdString();
            EXPECT_EQ(got.Validation, cell.Validation) << where.toStdString();
            EXPECT_EQ(got.ColumnsSpanned, cell.ColumnsSpanned) << where.toStdString();
            EXPECT_EQ(got.RowsSpanned, cell.RowsSpanned) << where.toStdString();
        }
    }
    EXPECT_EQ(ReadFodsNames(Ours + ".content.xml"), ReadFodsNames(Theirs + ".content.xml"));
}

} // namespace

// Rows and columns moved down, up and sideways and a block of cells moved, by us and by LibreOffice on the
// same file: what lies between the source and the destination stays where it is, what lies in the moved
// cells goes with them (formulas, notes, validations, merged areas, names and the print area), and only
// what stood where they land is overwritten. A 3-D reference stays when rows are inserted in one of its
// sheets.
TEST(LibreOfficePeer, MovesKeepWhatLiesBetweenAsLibreOfficesOwn) {
    const TSheetEditCase cases[] = {
        {"row 4 down to row 16", [](TSheet& s) { s.Rows().MoveRows(3, 3, 15); }, "mr,Veri,3,3,15"},
        {"row 21 up to row 2", [](TSheet& s) { s.Rows().MoveRows(20, 20, 1); }, "mr,Veri,20,20,1"},
        {"rows 3 and 4 down by one, onto themselves", [](TSheet& s) { s.Rows().MoveRows(2, 3, 3); },
         "mr,Veri,2,3,3"},
        {"column B to column H", [](TSheet& s) { s.Columns().MoveColumns(1, 1, 7); }, "mc,Veri,1,1,7"},
        {"the block B2:C6 to H21:I25", [](TSheet& s) { s.Cells().MoveCellsRange(1, 5, 1, 2, 20, 7); },
         "mb,Veri,1,5,1,2,20,7"},
        {"two rows at the top of a 3-D range's first sheet", [](TSheet& s) { s.Rows().InsertRows(-1, 2); },
         "ir,Veri,0,2"},
    };
    TempFolder folder;
    const auto compared = CompareEdits(
        folder, cases,
        [&folder](TXLSFile& File, int Case) {
            MakeMoveBook(File);
            const QString base = folder.File(QString("base%1.xls").arg(Case));
            File.SaveAs(base);
            return base;
        },
        "Veri", "ods");
    SKIP_WITHOUT_SOFFICE();
    for (int i = 0; i < int(compared.size()); ++i) {
        SCOPED_TRACE(cases[i].Edit);
        ExpectSameBook(compared[size_t(i)].first, compared[size_t(i)].second);
    }
    // The first move as both show it: B6, its note, the validation below row 4 and the merged area stay;
    // B4 with its note lands on B16, whose note goes.
    const std::vector<TOdsSheet> moved = ReadOds(compared[0].second);
    ASSERT_EQ(moved.size(), 3u);
    const auto& veri = moved[0].Cells;
    const auto& hesap = moved[1].Cells;
    EXPECT_EQ(veri.at({5, 1}).Note, "not B6");
    EXPECT_EQ(veri.at({15, 1}).Note, "not B4");
    EXPECT_EQ(veri.at({15, 1}).Value, "40");
    EXPECT_FALSE(veri.at({5, 3}).Validation.isEmpty());
    EXPECT_EQ(veri.at({8, 2}).ColumnsSpanned, 2);
    EXPECT_EQ(moved[0].PrintRanges, "Veri.A1:Veri.D10");
    QStringList shown;
    for (int row = 0; row < 9; ++row)
        shown << hesap.at({row, 0}).Value;
    EXPECT_EQ(shown, QStringList({"60", "3090", "40", "40", "290", "160", "40", "1530", "1020"}));
}
