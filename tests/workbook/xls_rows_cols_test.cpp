/*
 * Tests for rows, columns, ranges, page setup and images of a sheet, each built on a fresh
 * TWorkbook. The row and column tests check outline limits, stored state and sizes. They then
 * check how inserting, deleting, copying and moving rows or columns carries cells, heights, merged
 * areas, the print area, print titles, formula references and comments along. The autofit tests
 * install a text measurer with fixed sizes, so expected widths can be worked out by hand.
 * SetTextMeasurer is not tied to a workbook, so each test that sets a measurer clears it again
 * before it ends.
 */
#include "support/temp_folder.h"
#include "workbook/core/xls_error.h"
#include "workbook/model/xls_blip.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/text_measure.h"
#include "workbook_test_util.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Every character 5 pixels wide while a test runs.
class FixedMeasure {
public:
    // Installs the fixed-width measurer when constructed and clears it with nullptr when
    // destroyed, so the measurer lasts exactly as long as the object on the test's stack.
    FixedMeasure() { SetTextMeasurer(std::make_shared<TFixedWidthTextMeasurer>(5, 10)); }
    ~FixedMeasure() { SetTextMeasurer(nullptr); }
};

// Gives an empty array when the file cannot be opened, so the byte comparisons below only mean
// something for files the test has just written.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(RowsCols, OutlineHiddenAndSizes) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    // Eight increments against a cap: the level stops at 7.
    TRow* row = sheet.Rows().GetRow(3);
    for (int i = 0; i < 8; ++i)
        row->IncOutlineLevel();
    EXPECT_EQ(row->OutlineLevel(), 7);
    TRow* other = sheet.Rows().GetRow(4);
    // Decrementing a row already at level 0 leaves it at 0 and does not make it stored.
    other->DecOutlineLevel();
    EXPECT_EQ(other->OutlineLevel(), 0);
    EXPECT_FALSE(other->Stored());

    TColumn* column = sheet.Columns().GetColumn(2);
    column->SetWidthPx(100);
    column->SetHidden(true);
    column->SetHidden(false);
    EXPECT_TRUE(column->Hidden());
    EXPECT_EQ(column->VisibleWidthPx(), 0);
    // Clearing the column's span resets its hidden state and its width to the default, yet the
    // column item stays stored.
    sheet.Columns().ClearColumns(2, 2);
    EXPECT_FALSE(column->Hidden());
    EXPECT_TRUE(column->Stored());
    EXPECT_EQ(column->WidthPx(), XLSScreenUnits().DefaultColumnWidthPx);

    TRow* sized = sheet.Rows().GetRow(9);
    // Setting the height the row already has changes nothing, so the row stays unstored. A
    // different height of 15 points stores it and marks its size as changed.
    sized->SetHeight(sized->Height());
    EXPECT_FALSE(sized->Stored());
    sized->SetHeight(15);
    EXPECT_EQ(sized->HeightPx(), int(std::lround(PointsToPixels(15))));
    EXPECT_TRUE(sized->SizeChanged());
    EXPECT_TRUE(sized->Stored());
    // AutoFit on a row without cells clears the changed mark but keeps the 15 points.
    sized->AutoFit();
    EXPECT_FALSE(sized->SizeChanged());
    EXPECT_EQ(sized->Height(), 15);
    sized->SetHeightPx(40);
    EXPECT_DOUBLE_EQ(sized->Height(), PixelsToPoints(40));
    // Items indexes the stored rows, and at most rows 3, 4 and 9 were touched here, so index 5
    // throws ERangeError.
    EXPECT_THROW(sheet.Rows().Items(5), ERangeError);
}

TEST(RowsCols, InsertDeleteCopyMoveRows) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    for (int row = 3; row <= 6; ++row)
        sheet.Cells().GetCell(row, 1)->SetValue(row);
    sheet.Rows().GetRow(5)->SetHeight(30);
    // InsertRows(4, 2) opens two rows after row 4. Rows 3 and 4 keep their values, old rows 5 and
    // 6 land on 7 and 8, and old row 5's 30-point height goes with it to row 7.
    sheet.Rows().InsertRows(4, 2);
    for (int row : {3, 4, 7, 8})
        EXPECT_EQ(CellValue(sheet, row, 1), QVariant(row <= 4 ? row : row - 2)) << row;
    EXPECT_FALSE(CellValue(sheet, 5, 1).isValid());
    EXPECT_EQ(sheet.Rows().FindItem(5), nullptr);
    EXPECT_EQ(sheet.Rows().FindItem(7)->Height(), 30);

    // DeleteRows takes an inclusive span. Removing rows 3..4 pulls row 7 (value 5, height 30) up
    // to row 5 and the empty row 5 up to row 3.
    sheet.Rows().DeleteRows(3, 4);
    EXPECT_EQ(CellValue(sheet, 5, 1), QVariant(5));
    EXPECT_EQ(CellValue(sheet, 3, 1), QVariant());
    EXPECT_EQ(sheet.Rows().FindItem(5)->Height(), 30);

    TWorkbook wb2(1);
    TSheet& s2 = wb2.Sheets()[0];
    s2.Cells().GetCell(0, 0)->SetValue(1);
    s2.Cells().GetCell(1, 0)->SetValue(2);
    s2.Rows().GetRow(0)->SetHeight(20);
    s2.Rows().GetRow(1)->SetHeight(25);
    s2.Rows().CopyRows(0, 1, 1);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(CellValue(s2, row, 0), QVariant(row == 0 ? 1 : row)) << row;
    EXPECT_EQ(s2.Rows().FindItem(1)->Height(), 20);
    EXPECT_EQ(s2.Rows().FindItem(2)->Height(), 25);

    // Row 0 goes to row 10 together with its height, and no row item is left at row 0.
    s2.Rows().MoveRows(0, 0, 10);
    EXPECT_EQ(CellValue(s2, 10, 0), QVariant(1));
    EXPECT_EQ(s2.Rows().FindItem(0), nullptr);
    EXPECT_EQ(s2.Rows().FindItem(10)->Height(), 20);

    // Rows pushed past the last row are gone.
    s2.Cells().GetCell(65535, 0)->SetValue(9);
    // Every row below row 0 shifts down by one, so the cell on row 65535 would move past the last
    // row and is dropped.
    s2.Rows().InsertRows(0, 1);
    EXPECT_EQ(s2.Cells().FindCell(65535, 0), nullptr);
}

TEST(RowsCols, DeleteColumnsMovesCellsAndMergedAreas) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    sheet.Cells().GetCell(0, 1)->SetValue("B");
    sheet.Cells().GetCell(0, 2)->SetValue("C");
    sheet.Columns().GetColumn(2)->SetWidth(20);
    sheet.Ranges().AddFromA1Ref("C1:D1").MergeCells();
    // Deleting column B shifts C into B along with its width of 20 and leaves no column item at 2.
    // The merge C1:D1 (columns 2..3) shrinks to columns 1..2.
    sheet.Columns().DeleteColumns(1, 1);
    EXPECT_EQ(CellValue(sheet, 0, 1), QVariant(QString("C")));
    EXPECT_EQ(sheet.Columns().FindItem(1)->Width(), 20);
    EXPECT_EQ(sheet.Columns().FindItem(2), nullptr);
    const TRange& merged = sheet.Ranges().Items(0);
    ASSERT_EQ(merged.Count(), 1);
    // TRangeRect lists first row, last row, first column and last column, then a fifth field.
    EXPECT_EQ(merged.Rect(0), (TRangeRect{0, 0, 1, 2, 0}));
    EXPECT_TRUE(merged.Merged());
    // The cells there are carry the flag; merging made none.
    EXPECT_TRUE(sheet.Cells().FindCell(0, 1)->Merged());
    EXPECT_EQ(sheet.Cells().FindCell(0, 2), nullptr);
    EXPECT_FALSE(sheet.Cells().GetCell(0, 3)->Merged());
}

TEST(RowsCols, AutoFitColumns) {
    FixedMeasure measure;
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    TColumns& columns = sheet.Columns();
    // AutoFit on a sheet without cells creates no column items.
    columns.AutoFit();
    EXPECT_EQ(columns.Count(), 0);

    sheet.Cells().GetCell(0, 0)->SetValue("x"); // 5 px: the minimum wins
    sheet.Cells().GetCell(0, 1)->SetValue(QString(40, u'w'));
    sheet.Cells().GetCell(1, 1)->SetValue("short");
    TCell* merged = sheet.Cells().GetCell(0, 2);
    merged->SetValue(QString(40, u'm'));
    merged->SetMerged(true);
    TCell* wrapped = sheet.Cells().GetCell(0, 3);
    wrapped->SetValue(QString(40, u'w'));
    wrapped->SetWrap(true);
    TCell* rotated = sheet.Cells().GetCell(0, 4);
    rotated->SetValue(QString(40, u'r'));
    rotated->SetRotation(90);
    sheet.Cells().GetCell(0, 5)->SetValue(QString(400, u'l'));
    // Merged and wrapped cells are left out, so columns 2 and 3 get no item. The text turned 90
    // degrees gives 15 px rather than a width from its 40 characters.
    columns.AutoFit();

    EXPECT_EQ(columns.FindItem(0)->WidthPx(), 12);
    // Column 1's widest text is 40 characters of 5 px, which is 200 px. That gives 200 × 1.035466
    // + 200 × 0.6 / 40 = 207.09 + 3 = 210.09, rounded to 210; "short" is narrower and adds
    // nothing.
    const double text = 200 * 1.035466 + 200 * 0.6 / 40;
    EXPECT_EQ(columns.FindItem(1)->WidthPx(), int(std::lround(text)));
    EXPECT_EQ(columns.FindItem(2), nullptr);
    EXPECT_EQ(columns.FindItem(3), nullptr);
    EXPECT_EQ(columns.FindItem(4)->WidthPx(), 15);
    // Column 5 holds 400 characters, which is 2000 px: 2070.93 + 3 = 2073.93, rounded to 2074.
    EXPECT_EQ(columns.FindItem(5)->WidthPx(), int(std::lround(2000 * 1.035466 + 2000 * 0.6 / 400)));
    // Given 300 as its third argument, the same fit leaves the column at 300 px.
    columns.AutoFit(5, 5, 300);
    EXPECT_EQ(columns.FindItem(5)->WidthPx(), 300);
}

TEST(RowsCols, AutoFitMeasuresRunsInTheirFonts) {
    // A run in a 20-point font: wider characters than the cell's 10-point font.
    class HeightWidth : public ITextMeasurer {
    public:
        // Width is the character count times the font's height, so characters in a run with a
        // larger font measure wider than those in the cell's font.
        QSize Measure(const QString& Text, const TFontData& Font) override {
            return {int(Text.size()) * Font.Height, Font.Height};
        }
    };
    SetTextMeasurer(std::make_shared<HeightWidth>());
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    TCell* cell = sheet.Cells().GetCell(0, 0);
    cell->SetValue("aaaabbbb");
    cell->SetRichFormat("5-6(size:20;);");
    const int expected = int(std::lround(100 * 1.035466 + 100 * 0.6 / 8)); // 40 + 2 * 20 + 20 pixels
    EXPECT_EQ(CellTextWidthPx(*cell), expected);
    cell->SetRotation(90);
    // Turned 90 degrees, the width is the text's height, which is 30.
    EXPECT_EQ(CellTextWidthPx(*cell), 30);
    // At 45 degrees both sizes count: the expected width of 111 (103.55 + 7.5 rounded) gives
    // 0.7071 × 111 + 0.7071 × 30 ≈ 78.49 + 21.21 = 99.70, rounded to 100.
    cell->SetRotation(45);
    EXPECT_EQ(CellTextWidthPx(*cell),
              int(std::lround(std::cos(M_PI / 4) * expected + std::sin(M_PI / 4) * 30)));
    SetTextMeasurer(nullptr);
}

TEST(Ranges, FormatsBordersAndMergedValues) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    TRange& one = sheet.Ranges().AddFromA1Ref("E5");
    // A single cell's outline is all four of its own edges.
    one.BordersOutline(3, bsThin);
    TCell* single = sheet.Cells().FindCell(4, 4);
    for (TCellBorderIndex edge : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
        EXPECT_EQ(single->BorderStyle(edge), bsThin);
        EXPECT_EQ(single->BorderColorIndex(edge), 3);
    }

    TRange& box = sheet.Ranges().AddFromA1Ref("A1:C3");
    // On a 3×3 box only the outer edges are drawn. The corner cell gets top and left, and the
    // middle cell gets none. The RGB value given reads back as colour index 3.
    box.BordersOutlineRGB(0x0000FF, bsMedium);
    EXPECT_EQ(sheet.Cells().GetCell(1, 1)->BorderStyle(xlBorderTop), bsNone);
    EXPECT_EQ(sheet.Cells().FindCell(0, 0)->BorderStyle(xlBorderTop), bsMedium);
    EXPECT_EQ(sheet.Cells().FindCell(0, 0)->BorderStyle(xlBorderLeft), bsMedium);
    EXPECT_EQ(sheet.Cells().FindCell(0, 0)->BorderStyle(xlBorderRight), bsNone);
    EXPECT_EQ(sheet.Cells().FindCell(0, 1)->BorderColorIndex(xlBorderTop), 3);
    // BordersEdge touches one side only, the bottom edge of the bottom row's cells.
    box.BordersEdge(4, bsDouble, xlBorderBottom);
    EXPECT_EQ(sheet.Cells().FindCell(2, 1)->BorderStyle(xlBorderBottom), bsDouble);
    EXPECT_EQ(sheet.Cells().GetCell(1, 1)->BorderStyle(xlBorderBottom), bsNone);

    box.SetFontBold(true);
    box.SetFillPatternBGColorIndex(5);
    EXPECT_TRUE(sheet.Cells().FindCell(2, 2)->FontBold());
    EXPECT_EQ(sheet.Cells().FindCell(1, 1)->FillPatternBGColorIndex(), 5);

    TRange& merged = sheet.Ranges().AddFromA1Ref("G1:H2");
    sheet.Cells().GetCell(1, 7)->SetValue(1);
    // The merge keeps the value already in H2 and flags that cell. SetValue on the merged range
    // writes its top-left cell, G1.
    merged.MergeCells();
    merged.SetValue(42);
    EXPECT_EQ(CellValue(sheet, 0, 6), QVariant(42));
    EXPECT_EQ(CellValue(sheet, 1, 7), QVariant(1));
    EXPECT_EQ(sheet.Cells().FindCell(0, 7), nullptr); // merging makes no cells
    EXPECT_TRUE(sheet.Cells().FindCell(1, 7)->Merged());
    TRangeRect rect;
    // The merged area is found from H1 although no cell exists there.
    EXPECT_TRUE(sheet.FindMergedRectContainingCellCoord(0, 7, rect));
    merged.UnMergeCells();
    EXPECT_FALSE(sheet.Cells().FindCell(1, 7)->Merged());

    // Clear removes the cells inside A1:C3 but leaves E5, which lies outside the box.
    box.Clear();
    EXPECT_EQ(sheet.Cells().FindCell(1, 1), nullptr);
    EXPECT_NE(sheet.Cells().FindCell(4, 4), nullptr);
}

TEST(Ranges, NamesAndReferences) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    TRange& range = sheet.Ranges().Add();
    EXPECT_TRUE(range.Empty());
    try {
        // A name containing a space is rejected with EXLS_INVALIDNAME; the message quotes the
        // name, and the range keeps its empty name.
        range.SetName("Toplam Satis");
        FAIL();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_INVALIDNAME);
        EXPECT_TRUE(e.Message().contains("Toplam Satis"));
    }
    EXPECT_EQ(range.Name(), "");
    range.SetName("ToplamSatis");
    EXPECT_EQ(range.Name(), "ToplamSatis");
    // A text that is no reference gives an empty range, not an exception.
    EXPECT_TRUE(sheet.Ranges().AddFromA1Ref("not a ref!").Empty());
    EXPECT_EQ(sheet.Ranges().AddFromA1Ref("$A$1:B2").Rect(0), (TRangeRect{0, 1, 0, 1, 3}));
    EXPECT_THROW(sheet.Ranges().Items(9), ERangeError);
}

TEST(PageSetup, DefaultsAndTitles) {
    TWorkbook wb(1);
    TPageSetup& setup = wb.Sheets()[0].PageSetup();
    // -1 marks that no title rows are set; the same value comes back once all title rows are
    // deleted in the next test.
    EXPECT_EQ(setup.PrintRowsOnEachPageFrom(), -1);
    EXPECT_EQ(setup.Orientation, xlPortrait);
    EXPECT_EQ(setup.StartPageNum, 65535);
    EXPECT_DOUBLE_EQ(setup.LeftMargin, 0.8);
    EXPECT_TRUE(setup.PrintArea().Empty());
    setup.PrintTitleRows(0, 1);
    setup.PrintTitleColumns(2, 3);
    EXPECT_EQ(setup.PrintRowsOnEachPageTo(), 1);
    EXPECT_EQ(setup.PrintColumnsOnEachPageFrom(), 2);
}

// The print area and the print titles follow inserted and deleted rows and columns as named ranges do;
// titles whose rows are all deleted are gone.
TEST(PageSetup, PrintAreaAndTitlesFollowRowsAndColumns) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    TPageSetup& setup = sheet.PageSetup();
    setup.PrintArea().AddRect(2, 9, 1, 3);
    setup.PrintTitleRows(2, 3);
    setup.PrintTitleColumns(1, 1);
    // InsertRows(0, 2) adds two rows after row 0, and InsertColumns(-1, 1) adds one column before
    // column 0. So the area's rows 2..9 become 4..11 and its columns 1..3 become 2..4. Title rows
    // 2..3 become 4..5, and title column 1 becomes 2.
    sheet.Rows().InsertRows(0, 2);
    sheet.Columns().InsertColumns(-1, 1);
    EXPECT_EQ(setup.PrintArea().Rect(0), (TRangeRect{4, 11, 2, 4, 0}));
    EXPECT_EQ(setup.PrintRowsOnEachPageFrom(), 4);
    EXPECT_EQ(setup.PrintRowsOnEachPageTo(), 5);
    EXPECT_EQ(setup.PrintColumnsOnEachPageFrom(), 2);
    // Deleting rows 3..5 removes the area's first row 4, so the area starts at 3 and its end moves
    // up three rows from 11 to 8. Title rows 4..5 lie wholly inside the deleted span, so they read
    // -1.
    sheet.Rows().DeleteRows(3, 5);
    EXPECT_EQ(setup.PrintArea().Rect(0), (TRangeRect{3, 8, 2, 4, 0}));
    EXPECT_EQ(setup.PrintRowsOnEachPageFrom(), -1);
    EXPECT_EQ(setup.PrintRowsOnEachPageTo(), -1);
    EXPECT_EQ(setup.PrintColumnsOnEachPageTo(), 2);
}

TEST(Images, DetectAndSavePictures) {
    TempFolder temp;
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = temp.Path() + "/resim.png";
    ASSERT_TRUE(picture.save(png, "PNG"));

    TWorkbook wb(1);
    TXLSImages& images = wb.Sheets()[0].Images();
    TXLSImage& fromFile = images.Add(png, 1, 2);
    EXPECT_EQ(fromFile.RightColumn(), -1);
    EXPECT_EQ(fromFile.ImageType(), xlimgPNG);
    // With true, SaveAs adds the extension of the detected type, so the copy is found as kopya.png
    // and matches the source byte for byte.
    fromFile.SaveAs(temp.Path() + "/kopya", true);
    EXPECT_EQ(ReadFile(temp.Path() + "/kopya.png"), ReadFile(png));

    TEasyStream stream;
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(40, 'j');
    stream.WriteBytes("junk", 4);
    stream.WriteBytes(jpeg.constData(), int(jpeg.size()));
    // Starting at position 4 and taking the jpeg's length skips the four junk bytes, so the held
    // data is exactly the jpeg bytes.
    TXLSImage& held = images.AddStretchFromStreamPx(stream, 4, int(jpeg.size()), 0, 0, 3, 4, 50, 60);
    EXPECT_EQ(held.ImageData()->Data(), jpeg);
    EXPECT_EQ(held.ImageType(), xlimgJPG);
    EXPECT_EQ(held.StretchToHeightPx(), 60);
    EXPECT_EQ(images.AddFromStream(stream, 4, 0, 0, 0).ImageData()->Size(), stream.Size());

    TEasyStream unknown;
    unknown.WriteBytes("plain text", 10);
    // Bytes of no known kind give xlimgNone, and SaveAs then writes them under the bare name with
    // no extension.
    TXLSImage& other = images.AddFromStreamPx(unknown, 0, 10, 0, 0, 0, 0);
    EXPECT_EQ(other.ImageType(), xlimgNone);
    other.SaveAs(temp.Path() + "/bilinmeyen", true);
    EXPECT_TRUE(QFile::exists(temp.Path() + "/bilinmeyen"));

    EXPECT_EQ(images.Count(), 4);
    images.Delete(0);
    EXPECT_EQ(images.Count(), 3);
    // Adding a file that does not exist throws.
    EXPECT_THROW(images.Add(temp.Path() + "/yok.png", 0, 0).ImageType(), Exception);
}

TEST(Images, BlipKindsAndFileForms) {
    // Each head is paired with the kind DetectBLIPType must report for it; the last head is one
    // the detector does not recognise.
    const struct {
        QByteArray head;
        int kind;
    } cases[] = {
        {QByteArray(8, '\xFF') + "\x02\xFF", blipEMF},
        {QByteArray(8, '\xFF') + "\x03\xFF", blipWMF},
        {"\x89PNG\r\n\x1A\n\0\0", blipPNG},
        {QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), blipJPEG},
        {"BM\0\0\0\0\0\0\0\0", blipDIB},
        {"GIF89a....", blipUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectBLIPType(c.head), c.kind) << c.kind;

    TempFolder temp;
    QByteArray dib = QByteArray("BM\x4B", 3) + QByteArray(11, '\0') + QByteArray(40, 'd');
    // Saving this DIB as .bmp rewrites two little-endian 32-bit fields. At offset 2 it writes the
    // data's length, 54 here (3 + 11 + 40), and at offset 10 the value 54.
    SaveBLIPToFile(dib, temp.Path() + "/a.bmp", blipDIB);
    const QByteArray bmp = ReadFile(temp.Path() + "/a.bmp");
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bmp.constData() + 2), uint32_t(dib.size()));
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bmp.constData() + 10), 54u);

    const QByteArray emf =
        QByteArray(8, '\xFF') + "\x02\xFF" + QByteArray(42, 'h') + QByteArray(10, 'x') + "body";
    // Of the 66 bytes given, the first 62 (10 + 42 + 10) are dropped, and the file holds a fixed
    // 10-byte prefix followed by the remaining "body".
    SaveBLIPToFile(emf, temp.Path() + "/a.emz", blipEMF);
    EXPECT_EQ(ReadFile(temp.Path() + "/a.emz"), QByteArray("\x1F\x8B\x08\0\0\0\0\0\0\x0B", 10) + "body");
    try {
        // 51 bytes are too short for that layout and raise EXLS_INVALIDDRAWING.
        SaveBLIPToFile(QByteArray(51, 'x'), temp.Path() + "/b.emz", blipEMF);
        FAIL();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_INVALIDDRAWING);
    }
}

// Rows deleted through the sheet's last row take what pointed into them: a reference becomes #REF!, a
// range into them shrinks, a comment there goes.
TEST(RowsCols, DeletingRowsThroughTheLastOne) {
    TWorkbook wb(1);
    wb.TextSettings().ListSeparator = u',';
    TSheet& sheet = wb.Sheets()[0];
    sheet.Cells().GetCell(0, 0)->SetFormula("B60001+SUM(B59990:B60010)");
    sheet.CellComments().Comment(60005, 1)->SetText("gider");
    // Rows are 0-based while A1 text is 1-based. B60001 is row 60000, the first deleted row, so it
    // becomes #REF!. The summed rows 59989..60009 are cut back to end at B60000. The comment on
    // row 60005 lies inside the deleted rows and is removed.
    sheet.Rows().DeleteRows(60000, XLSMaxRow);
    EXPECT_EQ(sheet.Cells().FindCell(0, 0)->Formula(), "#REF!+SUM(B59990:B60000)");
    EXPECT_EQ(sheet.CellComments().Count(), 0);
}
