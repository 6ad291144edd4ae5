#include "support/temp_folder.h"
#include "workbook/core/xls_base.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

// A book with data in Veri!B2:B6 (10..50), a total below it, formulas on Hesap that read it, a
// validation whose list is the data, a comment on B4 and a hyperlink over B2:C3.
struct TFollowBook {
    TWorkbook Book{0};
    TSheet& Veri = Book.Sheets().Add("Veri");
    TSheet& Hesap = Book.Sheets().Add("Hesap");

    TFollowBook() {
        Book.TextSettings().ListSeparator = u',';
        for (int row = 1; row <= 5; ++row)
            Veri.Cells().GetCell(row, 1)->SetValue(row * 10);
        Veri.Cells().GetCell(7, 1)->SetFormula("SUM(B2:B6)");
        Hesap.Cells().GetCell(0, 0)->SetFormula("SUM(Veri!B2:B6)");
        Hesap.Cells().GetCell(1, 0)->SetFormula("Veri!B4*2");
        Hesap.Cells().GetCell(2, 0)->SetFormula("B4"); // Hesap's own B4
        Veri.CellValidations().AddListValidation("$B$2:$B$6", true, {}, 1, 5, 3, 3);
        Veri.CellComments().Comment(3, 1)->SetText("not");
        Veri.Cells().GetCell(1, 1)->SetHyperlink("https://example.org/");
        Veri.Cells().FindCell(1, 1)->SetHyperlinkArea(2, 2);
    }
    QString FormulaAt(TSheet& Sheet, int Row, int Column) {
        const TCell* cell = Sheet.Cells().FindCell(Row, Column);
        return cell ? cell->Formula() : QStringLiteral("(none)");
    }
};

} // namespace

// Inserting and deleting rows and columns moves every formula, validation, comment and hyperlink that
// refers to the moved cells, on the sheet and from other sheets.
TEST(FormulaFollow, RowAndColumnEditsMoveWhatRefersToTheCells) {
    {
        TFollowBook b;
        b.Veri.Rows().InsertRows(0, 2); // two rows above the data
        EXPECT_EQ(b.FormulaAt(b.Veri, 9, 1), "SUM(B4:B8)");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 0, 0), "SUM(Veri!B4:B8)");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 1, 0), "Veri!B6*2");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 2, 0), "B4");
        const TCellValidation& rule = b.Veri.CellValidations().Items(0);
        EXPECT_EQ(rule.Rects.Rect(0), (TRangeRect{3, 7, 3, 3, 0}));
        EXPECT_EQ(rule.Expression1, "$B$4:$B$8");
        EXPECT_EQ(b.Veri.CellComments().FindComment(3, 1), nullptr);
        ASSERT_NE(b.Veri.CellComments().FindComment(5, 1), nullptr);
        EXPECT_EQ(b.Veri.CellComments().FindComment(5, 1)->Text(), "not");
        EXPECT_EQ(b.Veri.Cells().FindCell(3, 1)->HyperlinkArea(), (TRangeRect{3, 4, 1, 2, 0}));
    }
    {
        TFollowBook b;
        b.Veri.Rows().InsertRows(3, 1); // inside the data: the ranges grow
        EXPECT_EQ(b.FormulaAt(b.Veri, 8, 1), "SUM(B2:B7)");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 0, 0), "SUM(Veri!B2:B7)");
        EXPECT_EQ(b.Veri.CellValidations().Items(0).Rects.Rect(0), (TRangeRect{1, 6, 3, 3, 0}));
    }
    {
        TFollowBook b;
        b.Veri.Rows().DeleteRows(3, 3); // B4 goes: the ranges shrink, what named B4 alone is #REF!
        EXPECT_EQ(b.FormulaAt(b.Veri, 6, 1), "SUM(B2:B5)");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 1, 0), "#REF!*2");
        EXPECT_EQ(b.Veri.CellComments().Count(), 0);
        EXPECT_EQ(b.Veri.CellValidations().Items(0).Expression1, "$B$2:$B$5");
    }
    {
        TFollowBook b;
        b.Veri.Columns().InsertColumns(0, 1); // a column before B
        EXPECT_EQ(b.FormulaAt(b.Veri, 7, 2), "SUM(C2:C6)");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 0, 0), "SUM(Veri!C2:C6)");
        EXPECT_NE(b.Veri.CellComments().FindComment(3, 2), nullptr);
        b.Veri.Columns().DeleteColumns(2, 2); // the data's column: every reference to it is gone
        EXPECT_EQ(b.FormulaAt(b.Hesap, 0, 0), "SUM(#REF!)");
        EXPECT_EQ(b.Veri.CellValidations().Items(0).Expression1, "#REF!");
        EXPECT_EQ(b.Veri.CellValidations().Items(0).Rects.Rect(0), (TRangeRect{1, 5, 3, 3, 0}));
    }
}

// Moving a block of cells takes along the references that lie wholly inside it and the hyperlinks of its
// cells; copying rows moves the relative parts of the copied formulas, as pasting does.
TEST(FormulaFollow, MovedAndCopiedCells) {
    TFollowBook b;
    b.Veri.Cells().MoveCellsRange(1, 7, 1, 1, 11, 4); // B2:B8 to E12:E18
    EXPECT_EQ(b.FormulaAt(b.Veri, 17, 4), "SUM(E12:E16)");
    EXPECT_EQ(b.FormulaAt(b.Hesap, 1, 0), "Veri!E14*2");
    EXPECT_NE(b.Veri.CellComments().FindComment(13, 4), nullptr);
    EXPECT_EQ(b.FormulaAt(b.Hesap, 2, 0), "B4");
    EXPECT_EQ(b.Veri.Cells().FindCell(11, 4)->HyperlinkArea(), (TRangeRect{11, 12, 4, 5, 0}));
    b.Veri.Cells().CopyCellsRange(11, 11, 4, 4, 30, 0); // the link's cell to A31
    EXPECT_EQ(b.Veri.Cells().FindCell(30, 0)->Hyperlink(), "https://example.org/");
    EXPECT_EQ(b.Veri.Cells().FindCell(30, 0)->HyperlinkArea(), (TRangeRect{30, 31, 0, 1, 0}));

    b.Veri.Rows().CopyRows(17, 17, 19); // the total, two rows down
    EXPECT_EQ(b.FormulaAt(b.Veri, 19, 4), "SUM(E14:E18)");
    EXPECT_EQ(b.FormulaAt(b.Veri, 17, 4), "SUM(E12:E16)");
}

// Moving rows and blocks sets them down on other cells, as a cut and paste does: what lies between stays,
// what lies wholly in the moved cells goes with them, names and the print area included, and only the
// cells they land on lose what they held.
TEST(FormulaFollow, MovesKeepWhatLiesBetween) {
    {
        TFollowBook b;
        b.Veri.Cells().GetCell(15, 1)->SetValue(99);
        b.Veri.CellComments().Comment(15, 1)->SetText("eski");
        b.Veri.Rows().MoveRows(3, 3, 15); // row 4 to row 16
        EXPECT_EQ(b.FormulaAt(b.Veri, 7, 1), "SUM(B2:B6)");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 0, 0), "SUM(Veri!B2:B6)");
        EXPECT_EQ(b.FormulaAt(b.Hesap, 1, 0), "Veri!B16*2");
        EXPECT_EQ(CellValue(b.Veri, 15, 1), QVariant(30));
        EXPECT_EQ(b.Veri.CellComments().FindComment(15, 1)->Text(), "not");
        EXPECT_EQ(b.Veri.CellComments().Count(), 1);
        EXPECT_EQ(b.Veri.CellValidations().Items(0).Rects.Items(),
                  (std::vector<TRangeRect>{{1, 2, 3, 3}, {4, 5, 3, 3}, {15, 15, 3, 3}}));
    }
    {
        TFollowBook b;
        TRange& alan = b.Veri.Ranges().Add();
        alan.AddRect(1, 5, 1, 1);
        alan.SetName("Alan");
        b.Veri.PageSetup().PrintArea().AddRect(1, 5, 1, 2);
        b.Veri.PageSetup().PrintTitleRows(0, 0);
        b.Veri.Cells().MoveCellsRange(1, 5, 1, 2, 20, 7); // B2:C6 to H21:I25
        EXPECT_EQ(alan.Rect(0), (TRangeRect{20, 24, 7, 7, 0}));
        EXPECT_EQ(b.Veri.PageSetup().PrintArea().Rect(0), (TRangeRect{20, 24, 7, 8, 0}));
        EXPECT_EQ(b.Veri.PageSetup().PrintRowsOnEachPageFrom(), 0);
        EXPECT_EQ(b.FormulaAt(b.Hesap, 0, 0), "SUM(Veri!H21:H25)");
        EXPECT_EQ(b.FormulaAt(b.Veri, 7, 1), "SUM(H21:H25)");
    }
}

// Copied cells take copies of their comments along, each a comment of its own; a comment where the copy
// lands gives way to a copied one only, as a value gives way to a copied cell only.
TEST(FormulaFollow, CopiedCellsTakeCopiesOfTheirComments) {
    TFollowBook b;
    TCellComments& notes = b.Veri.CellComments();
    notes.Comment(3, 1)->SetAuthor("Ali");  // B4: "not" by Ali
    notes.Comment(4, 1)->SetText("ikinci"); // B5
    notes.Comment(11, 1)->SetText("kalir"); // B12: under B3, which has none
    notes.Comment(12, 1)->SetText("eski");  // B13: under B4
    const auto textAt = [&](int Row, int Column) {
        const TCellComment* note = notes.FindComment(Row, Column);
        return note ? note->Text() + u'|' + note->Author() : QStringLiteral("(none)");
    };

    b.Veri.Rows().CopyRows(2, 4, 11); // rows 3..5 to 12..14
    EXPECT_EQ(textAt(11, 1), "kalir|");
    EXPECT_EQ(textAt(12, 1), "not|Ali");
    EXPECT_EQ(textAt(13, 1), "ikinci|");
    EXPECT_EQ(textAt(3, 1), "not|Ali");
    notes.FindComment(12, 1)->SetText("kopya"); // the copy is no view of the source
    EXPECT_EQ(textAt(3, 1), "not|Ali");

    b.Veri.Cells().CopyCellsRange(3, 4, 1, 1, 20, 5); // B4:B5 to F21:F22
    EXPECT_EQ(textAt(20, 5), "not|Ali");
    EXPECT_EQ(textAt(21, 5), "ikinci|");

    b.Veri.Rows().CopyRows(3, 4, 4); // onto itself, one row down: every note is read before it is replaced
    EXPECT_EQ(textAt(4, 1), "not|Ali");
    EXPECT_EQ(textAt(5, 1), "ikinci|");
    EXPECT_EQ(textAt(3, 1), "not|Ali");

    b.Veri.Columns().CopyColumns(1, 1, 255); // B to IV, the last column
    EXPECT_EQ(textAt(3, 255), "not|Ali");
    EXPECT_EQ(notes.Count(), 14);
}

// The formulas and cells of a sheet under random row and column inserts and deletes, against a model
// that only tracks where each original row and column went.
TEST(FormulaFollow, RandomEditsAgainstAModel) {
    constexpr int Size = 24;
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        TWorkbook book(0);
        book.TextSettings().ListSeparator = u',';
        TSheet& sheet = book.Sheets().Add("S");
        TSheet& other = book.Sheets().Add("O");
        struct TRef {
            int Row1, Row2, Column1, Column2;
        };
        std::map<int, TRef> refs; // by the number the formula's cell holds as its id
        for (int id = 0; id < 12; ++id) {
            int r1 = int(random() % Size), r2 = int(random() % Size), c1 = int(random() % Size),
                c2 = int(random() % Size);
            if (r1 > r2)
                std::swap(r1, r2);
            if (c1 > c2)
                std::swap(c1, c2);
            refs[id] = {r1, r2, c1, c2};
            const QString area = ColumnIndexToLetters(c1) + QString::number(r1 + 1) + u':' +
                                 ColumnIndexToLetters(c2) + QString::number(r2 + 1);
            // Formulas on the sheet away from the edits and on the other sheet, naming the same cells.
            sheet.Cells().GetCell(200 + id, 200)->SetFormula("SUM(" + area + ")+" + QString::number(id));
            other.Cells().GetCell(id, 0)->SetFormula("SUM(S!" + area + ")+" + QString::number(id));
        }
        std::vector<int> rowAt(Size), columnAt(Size); // where each original row and column is, -1 gone
        for (int i = 0; i < Size; ++i)
            rowAt[size_t(i)] = columnAt[size_t(i)] = i;
        int formulaRow = 200, formulaColumn = 200;
        for (int edit = 0; edit < 6; ++edit) {
            const bool rows = random() % 2, insert = random() % 2;
            const int at = int(random() % Size), count = 1 + int(random() % 3);
            std::vector<int>& map = rows ? rowAt : columnAt;
            int& formulaAt = rows ? formulaRow : formulaColumn;
            if (insert) {
                (rows ? static_cast<TCustomRowCols&>(sheet.Rows()) : sheet.Columns())
                    .InsertItems(at - 1, count);
                for (int& place : map)
                    if (place >= at)
                        place += count;
                formulaAt += count;
            } else {
                (rows ? static_cast<TCustomRowCols&>(sheet.Rows()) : sheet.Columns())
                    .DeleteItems(at, at + count - 1);
                for (int& place : map)
                    place = place < at ? place : place < at + count ? -1 : place - count;
                formulaAt -= count;
            }
        }
        const auto span = [](const std::vector<int>& map, int from, int to, int& a, int& b) {
            a = b = -1;
            for (int i = from; i <= to; ++i)
                if (map[size_t(i)] >= 0) {
                    a = a < 0 ? map[size_t(i)] : a;
                    b = map[size_t(i)];
                }
            return a >= 0;
        };
        for (const auto& [id, ref] : refs) {
            int r1, r2, c1, c2;
            QString want = "#REF!";
            if (span(rowAt, ref.Row1, ref.Row2, r1, r2) && span(columnAt, ref.Column1, ref.Column2, c1, c2))
                want = ColumnIndexToLetters(c1) + QString::number(r1 + 1) + u':' + ColumnIndexToLetters(c2) +
                       QString::number(r2 + 1);
            const TCell* cell = sheet.Cells().FindCell(formulaRow + id, formulaColumn);
            ASSERT_NE(cell, nullptr) << "round " << round << " id " << id;
            EXPECT_EQ(cell->Formula(), "SUM(" + want + ")+" + QString::number(id)) << "round " << round;
            const QString fromOther = want.startsWith(u'#') ? want : "S!" + want;
            EXPECT_EQ(other.Cells().FindCell(id, 0)->Formula(),
                      "SUM(" + fromOther + ")+" + QString::number(id))
                << "round " << round;
        }
    }
}
