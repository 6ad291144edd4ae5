/*
 * Tests for the workbook model. They cover sheet creation, naming, copying, moving and deleting,
 * and formulas and validations that follow a renamed or deleted sheet through a save and reload.
 * They also cover when cells become stored, which values they accept and return, how formats are
 * shared, inherited and copied, and a sheet's used area, grouping and protection. Several tests
 * read glibc's mallinfo2 before and after a batch of work and compare the average heap bytes per
 * sheet, cell or lookup against a generous bound. The string pool tests drive TStringPool
 * directly, checking that each text is held once and released with its last holder.
 */
#include "workbook/core/string_pool.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <utility>
#include <vector>

namespace {} // namespace

TEST(Workbook, CreatesNamedSheetsAndClears) {
    // TWorkbook(3) names its sheets Sheet1..Sheet3 and selects only the first.
    TWorkbook wb(3);
    ASSERT_EQ(wb.Sheets().Count(), 3);
    EXPECT_EQ(wb.Sheets()[2].Name(), "Sheet3");
    EXPECT_EQ(wb.Sheets()[2].Index(), 2);
    EXPECT_TRUE(wb.Sheets()[0].Selected());
    EXPECT_FALSE(wb.Sheets()[1].Selected());
    EXPECT_EQ(wb.SheetByName("Sheet2"), &wb.Sheets()[1]);

    wb.Sheets()[0].Cells().GetCell(0, 0)->SetFontBold(true);
    wb.FormatStrings().AddFormat("0.000");
    wb.Protect("pw");
    wb.SetProcessingState(psDataFromFile);
    // Clear drops every sheet, resets the tables to their starting sizes and removes protection,
    // but keeps the processing state. The tables go back to one font and 36 format strings, so the
    // added "0.000" is gone.
    wb.Clear();
    EXPECT_EQ(wb.Sheets().Count(), 0);
    EXPECT_EQ(wb.FontTable().Count(), 1);
    EXPECT_EQ(wb.FormatStrings().Count(), 36);
    EXPECT_FALSE(wb.IsProtected());
    EXPECT_EQ(wb.ProcessingState(), psDataFromFile);
    // The new tables are the ones the cells use.
    TSheet& sheet = wb.Sheets().Add("Yeni");
    sheet.Cells().GetCell(1, 1)->SetFontItalic(true);
    EXPECT_EQ(wb.FontTable().Count(), 2);
}

TEST(Workbook, SheetNamesAndListErrors) {
    TWorkbook wb(1);
    TSheets& sheets = wb.Sheets();
    // Names are compared case-sensitively: "Sheet1" clashes, "sheet1" below does not. Lengths
    // 1..255 pass; 0 and 256 give EXLS_BADSHEETNAMELENGTH, and a name of only blanks gives
    // EXLS_BADSHEETNAME.
    EXPECT_EQ(XLSErrorOf([&] { sheets.Add("Sheet1"); }), EXLS_BADSHEETNAME);
    EXPECT_EQ(XLSErrorOf([&] { sheets.Add(QString(256, u'x')); }), EXLS_BADSHEETNAMELENGTH);
    EXPECT_EQ(XLSErrorOf([&] { sheets.Add(""); }), EXLS_BADSHEETNAMELENGTH);
    EXPECT_EQ(XLSErrorOf([&] { sheets.Add(" \t "); }), EXLS_BADSHEETNAME);
    // Renaming a sheet to the name it already has fails as well.
    EXPECT_EQ(XLSErrorOf([&] { sheets[0].SetName("Sheet1"); }), EXLS_BADSHEETNAME);
    EXPECT_EQ(sheets.Count(), 1);
    EXPECT_EQ(XLSErrorOf([&] { sheets.Add("sheet1"); }), EXLS_NOERROR);
    EXPECT_EQ(XLSErrorOf([&] { sheets.Add(QString(255, u'x')); }), EXLS_NOERROR);
    try {
        sheets.GetItem(5);
        FAIL();
    } catch (const ERangeError& e) {
        // The exact texts are checked, and the sheet list's message ends differently from the cell
        // list's.
        EXPECT_EQ(e.Message(), "List index (5) out of bounds !");
    }
    try {
        // A cell list with no stored cells throws even for index 0.
        sheets[0].Cells().GetItemByIndex(0);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), "List index (0) out of bounds");
    }
}

TEST(Workbook, SheetMoveCopyDelete) {
    TWorkbook wb(3);
    TSheets& sheets = wb.Sheets();
    TSheet& first = sheets[0];
    first.Cells().GetCell(2, 3)->SetValue(7);
    first.Cells().GetCell(2, 3)->SetFontBold(true);
    first.Rows().GetRow(2)->SetHeight(30);
    first.Ranges().AddFromA1Ref("A1:B2").MergeCells();
    first.PageSetup().PrintArea().AddRect(0, 9, 0, 3);
    first.PageSetup().Orientation = xlLandscape;
    first.PageBreaks().Add(10, 0);
    first.Freeze(1, 1);
    first.CellComments().Comment(0, 0)->SetText("not");
    first.Cells().GetCell(4, 0)->SetHyperlink("https://example.org/");
    first.Cells().FindCell(4, 0)->SetHyperlinkArea(5, 1);
    first.Protect("x");

    // Copy puts the new sheet at index 1 and pushes Sheet2 to 2. The copy carries cells with
    // formats, row heights, merged ranges, print area, orientation, page breaks, freeze point and
    // hyperlinks with their areas, but not comments or protection.
    TSheet& copy = sheets.Copy(0, 1, "Kopya");
    EXPECT_EQ(copy.Index(), 1);
    EXPECT_EQ(sheets[2].Name(), "Sheet2");
    EXPECT_EQ(sheets[2].Index(), 2);
    EXPECT_EQ(CellValue(copy, 2, 3), QVariant(7));
    EXPECT_TRUE(copy.Cells().FindCell(2, 3)->FontBold());
    EXPECT_EQ(copy.Rows().FindItem(2)->Height(), 30);
    ASSERT_EQ(copy.Ranges().RangesCount(), 1);
    EXPECT_TRUE(copy.Ranges().Items(0).Merged());
    EXPECT_EQ(copy.PageSetup().PrintArea().Count(), 1);
    EXPECT_EQ(copy.PageSetup().Orientation, xlLandscape);
    EXPECT_EQ(copy.PageBreaks().Count(), 1);
    EXPECT_EQ(copy.WindowOptions.FreezePoint.Row, 1);
    EXPECT_EQ(copy.CellComments().Count(), 0);
    EXPECT_EQ(copy.Cells().FindCell(4, 0)->Hyperlink(), "https://example.org/");
    // SetHyperlinkArea(5, 1) on cell (4, 0) gives the area rows 4..5, columns 0..1.
    EXPECT_EQ(copy.Cells().FindCell(4, 0)->HyperlinkArea(), (TRangeRect{4, 5, 0, 1, 0}));
    EXPECT_FALSE(copy.IsProtected());
    EXPECT_EQ(XLSErrorOf([&] { sheets.Copy(0, 1, "Kopya"); }), EXLS_BADSHEETNAME);

    // Before the move the order is Sheet1, Kopya, Sheet2, Sheet3; moving index 0 to 3 gives Kopya,
    // Sheet2, Sheet3, Sheet1.
    sheets.Move(0, 3);
    EXPECT_EQ(sheets[3].Name(), "Sheet1");
    EXPECT_EQ(sheets[0].Name(), "Kopya");
    // AddTo(0) puts Ön first, and the indexes of the other sheets are renumbered up to 4.
    sheets.AddTo(0, "Ön");
    EXPECT_EQ(sheets[0].Name(), "Ön");
    EXPECT_EQ(sheets[4].Index(), 4);
    sheets.DeleteByName("Kopya");
    // Deleting a name that is not there is ignored, so four sheets remain.
    sheets.DeleteByName("Yok");
    EXPECT_EQ(sheets.Count(), 4);
    EXPECT_EQ(sheets[1].Name(), "Sheet2");
    EXPECT_EQ(sheets[1].Index(), 1);
}

// Formulas and validations that name a sheet follow its rename, and become #REF! when it is deleted, as
// do those that use a named range of it; the book saves every time and reads back the same texts.
TEST(Workbook, FormulasAndValidationsFollowRenamedAndDeletedSheets) {
    TXLSFile file;
    file.SetListSeparator(u',');
    TSheets& sheets = file.Workbook().Sheets();
    sheets[0].SetName("Veri");
    sheets[0].Cells().GetCell(0, 0)->SetValue(5);
    sheets[0].Ranges().AddFromA1Ref("A1:A3").SetName("Alan");
    TSheet& calc = sheets.Add("Hesap");
    calc.Cells().GetCell(0, 0)->SetFormula("Veri!A1*2");
    calc.Cells().GetCell(1, 0)->SetFormula("SUM(Alan)");
    calc.CellValidations().AddListValidation("Veri!$A$1:$A$3", true, {}, 2, 2, 0, 0);
    // Hesap's formulas and validation as the book holds them, and as the saved book reads back.
    const auto texts = [](TWorkbook& book) {
        TSheet& sheet = *book.SheetByName("Hesap");
        return QStringList{sheet.Cells().FindCell(0, 0)->Formula(), sheet.Cells().FindCell(1, 0)->Formula(),
                           sheet.CellValidations().Items(0).Expression1};
    };
    // Saves the whole book into a memory buffer and reads it back into a fresh TXLSFile. The seek
    // back to 0 is needed; without it, reading would start at the buffer's end.
    const auto saved = [&] {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        file.SaveToStream(buffer);
        buffer.seek(0);
        TXLSFile back;
        back.SetListSeparator(u',');
        back.OpenStream(&buffer);
        return texts(back.Workbook());
    };

    sheets[0].SetName("Veri 2024");
    // A name containing a space comes back quoted, both in the formula and in the validation. The
    // named range reference stays as it is because it names no sheet.
    const QStringList renamed{"'Veri 2024'!A1*2", "SUM(Alan)", "'Veri 2024'!$A$1:$A$3"};
    EXPECT_EQ(texts(file.Workbook()), renamed);
    EXPECT_EQ(saved(), renamed);
    sheets.Add("Veri"); // takes nothing over

    sheets.DeleteByName("Veri 2024");
    // After the delete, the sheet reference, the use of that sheet's named range and the
    // validation list all read #REF!. This holds even though a sheet called Veri exists again.
    const QStringList deleted{"#REF!*2", "SUM(#REF!)", "#REF!"};
    EXPECT_EQ(texts(file.Workbook()), deleted);
    EXPECT_EQ(saved(), deleted);
}

// A sheet that holds nothing costs little: its tables come with their first entry. Measured on the
// heap, with a wide margin (a sheet took about 130 KB when its comment table was made up front).
TEST(Workbook, EmptySheetsAreSmall) {
    constexpr int Sheets = 20000;
    TWorkbook wb(0);
    // uordblks is the heap bytes in use, so the growth over all the adds, divided by 20000, is the
    // average cost of one empty sheet.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < Sheets; ++i)
        wb.Sheets().Add(QStringLiteral("S%1").arg(i));
    const size_t perSheet = (mallinfo2().uordblks - before) / Sheets;
    EXPECT_LT(perSheet, 8192u);
    // The last sheet added is found at index 19999. After S5 is renamed, only its new name finds
    // it, and after it is deleted neither name does.
    EXPECT_EQ(wb.SheetByName("S19999"), &wb.Sheets()[Sheets - 1]);
    wb.Sheets()[5].SetName("Neu");
    EXPECT_EQ(wb.SheetByName("S5"), nullptr);
    EXPECT_EQ(wb.SheetByName("Neu"), &wb.Sheets()[5]);
    wb.Sheets().DeleteByName("Neu");
    EXPECT_EQ(wb.SheetByName("Neu"), nullptr);
    // 20000 sheets less the deleted one leave 19999, so the re-added S5 lands at index 19999.
    EXPECT_EQ(wb.Sheets().Add("S5").Index(), Sheets - 1);
}

TEST(Cells, TemporaryCellsAndStoring) {
    TWorkbook wb(1);
    TCells& cells = wb.Sheets()[0].Cells();
    // GetCell hands back a temporary cell that is not counted until it holds something.
    cells.GetCell(0, 0);
    TCell* second = cells.GetCell(0, 1);
    EXPECT_EQ(cells.Count(), 0);
    second->SetValue(1);
    EXPECT_EQ(cells.Count(), 1);
    cells.GetCell(5, 5);
    // A stored cell comes back as the same object on a later GetCell.
    EXPECT_EQ(cells.GetCell(0, 1), second);
    EXPECT_EQ(second->Value(), QVariant(1));

    TCell* fill = cells.GetCell(1, 0);
    fill->SetFillPatternBGColorIndex(58);
    EXPECT_EQ(cells.Count(), 1);
    fill->SetFillPatternBGColorIndex(3);
    EXPECT_EQ(cells.Count(), 2);
    EXPECT_FALSE(cells.GetCell(9, 9)->Stored());
    // A null variant stores nothing, while an invalid QVariant does store the cell.
    cells.GetCell(9, 9)->SetValue(VarNull());
    EXPECT_EQ(cells.Count(), 2);
    cells.GetCell(9, 9)->SetValue(QVariant());
    EXPECT_EQ(cells.Count(), 3);

    // Column 256 lies past the last column and gives EXLS_BADROWCOL.
    EXPECT_EQ(XLSErrorOf([&] { cells.GetCell(0, 256); }), EXLS_BADROWCOL);
    // Clear takes the stored cell out of the list, so it is no longer found, while the other
    // stored cell stays.
    fill->Clear();
    EXPECT_EQ(cells.Count(), 2);
    EXPECT_EQ(cells.FindCell(1, 0), nullptr);
    EXPECT_EQ(cells.FindCell(0, 1), second);
}

TEST(Cells, ValuesAndTheirChecks) {
    TWorkbook wb(1);
    TCell* cell = wb.Sheets()[0].Cells().GetCell(0, 0);
    // A date on an unformatted cell sets format index 13, and its text is what FormatCellValue
    // gives for id 14. A cell already set to index 2 keeps that index.
    cell->SetValue(VarFromDate(45000));
    EXPECT_EQ(cell->FormatStringIndex(), 13);
    EXPECT_EQ(cell->ValueAsString(), FormatCellValue(45000.0, 14, ""));
    cell->SetFormatStringIndex(2);
    cell->SetValue(VarFromDate(45001));
    EXPECT_EQ(cell->FormatStringIndex(), 2);

    // 65535 characters are the most a text may hold. One more, or a list, raises
    // EXLS_BADCELLVALUE, and the cell keeps its 65535-character text.
    cell->SetValue(QString(65535, u'a'));
    EXPECT_EQ(XLSErrorOf([&] { cell->SetValue(QString(65536, u'a')); }), EXLS_BADCELLVALUE);
    EXPECT_EQ(XLSErrorOf([&] { cell->SetValue(QVariantList{1, 2}); }), EXLS_BADCELLVALUE);
    EXPECT_EQ(cell->Value().toString().size(), 65535);
    for (const QVariant& v : {QVariant(true), QVariant(qint64(1) << 40), QVariant(uint(7)), QVariant(1.5f),
                              QVariant(QByteArray("ansi"))})
        EXPECT_EQ(XLSErrorOf([&] { cell->SetValue(v); }), EXLS_NOERROR) << v.typeName();

    cell->SetFormula("SUM(A2:A3)");
    cell->SetRichFormat("1-2(style:b;);");
    cell->SetHyperlinkType(hltFile);
    EXPECT_EQ(cell->Formula(), "SUM(A2:A3)");
    EXPECT_EQ(cell->RichFormat(), "1-2(style:b;);");
    EXPECT_EQ(cell->HyperlinkType(), hltFile);
    // Clearing the formula leaves the rich format in place.
    cell->SetFormula("");
    EXPECT_EQ(cell->Formula(), "");
    EXPECT_EQ(cell->RichFormat(), "1-2(style:b;);");
    // A fresh cell's hyperlink type reads hltAuto.
    EXPECT_EQ(wb.Sheets()[0].Cells().GetCell(1, 1)->HyperlinkType(), hltAuto);
}

// A cell holds its value in itself, a text by its number in the workbook's texts: every accepted type
// comes back as it went in.
TEST(Cells, ValuesComeBackAsTheyWentIn) {
    TWorkbook wb(1);
    TCells& cells = wb.Sheets()[0].Cells();
    const QVariant values[] = {
        QVariant(),
        VarNull(),
        QVariant(true),
        QVariant(-7),
        QVariant(2.5),
        QVariant(QString::fromUtf8("Þórður ğ")),
        QVariant(QByteArray("ansi")),
        VarFromDate(45351.25),
        VarFromError(0x2A),
        QVariant(short(-3)),
        QVariant(1.5f),
        QVariant(uint(7)),
        QVariant(qint64(1) << 40),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 30))),
    };
    // Row i gets values[i]; null values store no cell and are skipped by the check below.
    for (int i = 0; i < int(std::size(values)); ++i)
        cells.GetCell(i, 0)->SetValue(values[i]);
    for (int i = 0; i < int(std::size(values)); ++i) {
        const TCell* cell = cells.FindCell(i, 0);
        if (VarIsNull(values[i])) { // null does not store a cell
            EXPECT_EQ(cell, nullptr);
            continue;
        }
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_TRUE(VarSame(cell->Value(), values[i])) << i << " " << values[i].typeName();
    }
    // Another value in its place lets go of what was there.
    cells.FindCell(13, 0)->SetValue(1);
    EXPECT_EQ(cells.FindCell(13, 0)->Value(), QVariant(1));

    // Values given as they are, not in a variant, keep their types: int, double and QString take a
    // shortcut, the others (a bool above all) the variant's way.
    cells.GetCell(20, 0)->SetValue(true);
    cells.GetCell(21, 0)->SetValue(-7);
    cells.GetCell(22, 0)->SetValue(2.5);
    cells.GetCell(23, 0)->SetValue(QString::fromUtf8("Þórður"));
    cells.GetCell(24, 0)->SetValue(qint64(1) << 40);
    cells.GetCell(25, 0)->SetValue(1.5f);
    cells.GetCell(26, 0)->SetValue("literal");
    const QVariant expected[] = {QVariant(true),
                                 QVariant(-7),
                                 QVariant(2.5),
                                 QVariant(QString::fromUtf8("Þórður")),
                                 QVariant(qint64(1) << 40),
                                 QVariant(1.5f),
                                 QVariant(QStringLiteral("literal"))};
    for (int i = 0; i < int(std::size(expected)); ++i)
        EXPECT_TRUE(VarSame(cells.FindCell(20 + i, 0)->Value(), expected[i]))
            << i << " " << expected[i].typeName();
    cells.FindCell(23, 0)->SetValue(4.0); // the text goes
    EXPECT_EQ(cells.FindCell(23, 0)->Value(), QVariant(4.0));
}

// Equal texts are held once however many cells show them, and go with their last cell.
TEST(Cells, TextsAreHeldOnceAndGoWithTheirLastCell) {
    TWorkbook wb(2);
    TCells& cells = wb.Sheets()[0].Cells();
    TStringPool& strings = wb.Strings();
    // A thousand cells showing the same QString make one pool entry. The QByteArray makes a
    // second, so Count is 2.
    for (int row = 0; row < 1000; ++row)
        cells.GetCell(row, 0)->SetValue(QStringLiteral("gleich"));
    cells.GetCell(0, 1)->SetValue(QByteArray("gleich")); // code-page text is a text of its own
    EXPECT_EQ(strings.Count(), 2);
    // Column 0 is copied to column 2 and one cell to the other sheet, so the text has holders
    // outside column 0 and survives clearing it.
    cells.CopyCellsRange(0, 999, 0, 0, 0, 2);
    wb.Sheets()[1].Cells().GetCell(0, 0)->AssignCellData(*cells.FindCell(0, 0));
    cells.ClearCellsRange(0, 999, 0, 0);
    EXPECT_EQ(strings.Count(), 2);
    // Replacing the byte text with a number releases it, and Count drops to 1.
    cells.FindCell(0, 1)->SetValue(1.0);
    EXPECT_EQ(strings.Count(), 1);
    // The second sheet still holds the text, so clearing column 2 keeps it; deleting that sheet
    // releases its last holder.
    cells.ClearCellsRange(0, 999, 2, 2);
    EXPECT_EQ(strings.Count(), 1);
    wb.Sheets().Delete(1);
    EXPECT_EQ(strings.Count(), 0);
    // A temporary cell's text goes with it.
    cells.GetCell(5, 5)->SetValue(QStringLiteral("kurz"));
    cells.FindCell(5, 5)->Clear();
    EXPECT_EQ(strings.Count(), 0);
}

// Texts of a file read the same on every look, Latin-1 or UTF-16; a walk that looks at each once holds
// no string for it, and a text looked at again is held from then on.
TEST(Cells, TextsOfAFileAreMadeOnTheirFirstLookAndHeldFromTheSecond) {
    TStringPool strings;
    const QString wide = QString::fromUtf8("Müşteri İ");
    // These are raw UTF-16 bytes. AddDistinct is given the character count rather than the byte
    // count, and true so that it reads them as UTF-16.
    const QByteArray wideBytes(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    const uint32_t latin = strings.AddDistinct("Toplam", 6, false);
    const uint32_t utf16 = strings.AddDistinct(wideBytes.constData(), int(wide.size()), true);
    for (int look = 0; look < 3; ++look) {
        EXPECT_EQ(strings.CellValue(latin), QVariant(QStringLiteral("Toplam"))) << look;
        EXPECT_EQ(strings.CellValue(utf16), QVariant(wide)) << look;
    }
    EXPECT_EQ(strings.Value(utf16), QVariant(wide));

    constexpr int Count = 20000;
    std::vector<uint32_t> ids;
    for (int i = 0; i < Count; ++i) {
        const QByteArray text = "Urun numarasi " + QByteArray::number(i);
        ids.push_back(strings.AddDistinct(text.constData(), int(text.size()), false));
    }
    // Each CellValue call makes a QString that is dropped right away. Holding them all would far
    // exceed 64 KB: 20000 texts of at least 14 characters each.
    const size_t before = mallinfo2().uordblks;
    qsizetype chars = 0;
    for (const uint32_t id : ids)
        chars += strings.CellValue(id).toString().size();
    // Each text is "Urun numarasi " (14 characters) plus at least one digit, so the total is above
    // 14 × 20000.
    EXPECT_GT(chars, 14 * Count);
    EXPECT_LT(mallinfo2().uordblks - before, size_t(64) << 10);
    // The same texts added by a program are found among the file's.
    EXPECT_EQ(strings.Add(QStringLiteral("Urun numarasi 7")), ids[7]);
    // The count is the 20000 file texts plus Toplam and the wide text; the program's Add found an
    // existing entry rather than making one.
    EXPECT_EQ(strings.Count(), Count + 2);
}

// A value held for a text goes with the text: the texts that take the places of those gone, more than a
// chunk of values, show their own characters, and those that stay keep theirs.
TEST(Cells, AHeldValueGoesWithItsText) {
    TStringPool strings;
    constexpr int Count = 1200;
    std::vector<uint32_t> ids;
    for (int i = 0; i < Count; ++i) {
        const QByteArray text = "Metin " + QByteArray::number(i);
        ids.push_back(strings.AddDistinct(text.constData(), int(text.size()), false));
        // Value is read for each text as it is added, so every text has a held value when half of
        // them are released.
        ASSERT_EQ(strings.Value(ids.back()), QVariant(QString::fromLatin1(text)));
    }
    // The 600 texts at even indexes are released.
    for (int i = 0; i < Count; i += 2)
        strings.Release(ids[size_t(i)]);
    for (int i = 0; i < Count; i += 2) {
        const QString text = QString::fromUtf8("Yeni metin ğ%1").arg(i);
        // For the new texts, an i divisible by 4 goes in as UTF-8 bytes and every other i as
        // QString. Each must show its own characters, not those of a released text whose place it
        // may have taken.
        const uint32_t id = i % 4 ? strings.Add(text) : strings.Add(text.toUtf8());
        ASSERT_EQ(strings.Value(id), i % 4 ? QVariant(text) : QVariant(text.toUtf8())) << i;
        ASSERT_EQ(strings.CellValue(id), strings.Value(id)) << i;
    }
    for (int i = 1; i < Count; i += 2)
        ASSERT_EQ(strings.CellValue(ids[size_t(i)]), QVariant(QStringLiteral("Metin %1").arg(i))) << i;
    // 1200 − 600 + 600 = 1200.
    EXPECT_EQ(strings.Count(), Count);
}

// A program's texts are copied into the pool's block: found again by their characters, told apart from
// code-page bytes, and still right after the block has been made anew without the texts that went.
TEST(Cells, ProgramTextsHeldAsCharactersStayFindableAfterTheBlockIsCompacted) {
    TStringPool strings;
    constexpr int Count = 40000;
    std::vector<uint32_t> ids;
    for (int i = 0; i < Count; ++i)
        ids.push_back(strings.Add(QString::fromUtf8("Şehir içi ölçüm numarası %1").arg(i)));
    // Adding the same characters again returns the existing id.
    EXPECT_EQ(strings.Add(QString::fromUtf8("Şehir içi ölçüm numarası 17")), ids[17]);
    strings.Release(ids[17]);
    // The bytes "x" and the QString "x" are separate entries.
    EXPECT_NE(strings.Add(QByteArray("x")), strings.Add(QStringLiteral("x")));
    const uint32_t empty = strings.Add(QString(""));
    EXPECT_EQ(strings.Value(empty), QVariant(QString("")));
    // Most texts go: the block is rebuilt, and the rest keep their characters.
    for (int i = 0; i < Count; ++i)
        if (i % 10 != 3)
            strings.Release(ids[size_t(i)]);
    for (int i = 3; i < Count; i += 10) {
        const QString text = QString::fromUtf8("Şehir içi ölçüm numarası %1").arg(i);
        ASSERT_EQ(strings.CellValue(ids[size_t(i)]), QVariant(text)) << i;
        ASSERT_EQ(strings.Add(text), ids[size_t(i)]) << i;
    }
    // The 4000 texts with i % 10 == 3 remain, plus the byte "x", the string "x" and the empty
    // text: 4003.
    EXPECT_EQ(strings.Count(), Count / 10 + 3);
}

// Measured on the heap, with a wide margin: a cell took about 110 bytes when it was an object of its
// own with a variant.
TEST(Cells, ACellTakesFewBytes) {
    constexpr int Rows = 10000;
    const size_t before = mallinfo2().uordblks;
    {
        TWorkbook wb(1);
        TCells& cells = wb.Sheets()[0].Cells();
        // The baseline is taken after the workbook and its sheet exist, so only the cells' cost is
        // measured.
        const size_t filled = mallinfo2().uordblks;
        for (int row = 0; row < Rows; ++row)
            for (int column = 0; column < 10; ++column)
                cells.GetCell(row, column)
                    ->SetValue(column == 3 ? QVariant(QStringLiteral("Item %1").arg(row % 100))
                                           : QVariant(row * 0.5));
        EXPECT_LT((mallinfo2().uordblks - filled) / (Rows * 10), 48u);
    }
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024); // everything goes with the workbook
}

// A sheet filled row by row keeps no list of its cells; whatever ends that keeps every cell findable, in
// the order stored, as more come.
TEST(Cells, CellsFilledInOrderStayFoundWhenTheOrderBreaks) {
    using TPlace = std::pair<int, int>;
    // Fills rows From..To−1, three columns each, and records every cell in Order as it is stored.
    const auto fill = [](TCells& Cells, std::vector<TPlace>& Order, int From, int To) {
        for (int row = From; row < To; ++row)
            for (int column = 0; column < 3; ++column) {
                Cells.GetCell(row, column)->SetValue(row * 10 + column);
                Order.emplace_back(row, column);
            }
    };
    // Each entry breaks the plain row-by-row pattern in its own way between two fills.
    const std::vector<std::pair<const char*, std::function<void(TCells&, std::vector<TPlace>&)>>> breaks{
        {"a cell before the last",
         [](TCells& Cells, std::vector<TPlace>& Order) {
             // (7, 200) is stored after row 599, so the stored order follows insertion, not rows.
             Cells.GetCell(7, 200)->SetValue(7 * 10 + 200);
             Order.emplace_back(7, 200);
         }},
        {"a cell removed",
         [](TCells& Cells, std::vector<TPlace>& Order) {
             Cells.FindCell(300, 1)->Clear();
             std::erase(Order, TPlace(300, 1));
         }},
        {"the list asked for",
         [](TCells& Cells, std::vector<TPlace>& Order) {
             // StoredCells gives the cells as an array in stored order.
             TCell* const* list = Cells.StoredCells();
             for (size_t i = 0; i < Order.size(); ++i)
                 ASSERT_EQ(list[i], Cells.FindCell(Order[i].first, Order[i].second));
         }},
        {"room reserved in the middle of a page",
         [](TCells& Cells, std::vector<TPlace>&) { Cells.Reserve(5000); }},
        {"a cell loaded beside a temporary one",
         [](TCells& Cells, std::vector<TPlace>& Order) {
             // The temporary cell at row 900 is never counted; only the cell loaded at 901 joins
             // the order.
             Cells.GetCell(900, 0);
             Cells.LoadCell(901, 0, TCellValue::OfInt(9010), Cells.CommonData()->XFTable->DefaultIndex());
             Order.emplace_back(901, 0);
         }},
    };
    for (const auto& [name, breakOrder] : breaks) {
        SCOPED_TRACE(name);
        TWorkbook wb(1);
        TCells& cells = wb.Sheets()[0].Cells();
        std::vector<TPlace> order;
        fill(cells, order, 0, 600);
        breakOrder(cells, order);
        fill(cells, order, 1000, 1100);
        ASSERT_EQ(cells.Count(), int(order.size()));
        // After the break and a second fill of rows 1000..1099, index i must give the i-th
        // recorded cell. ItemsByIndex, CellByIndex and FindCell must agree on it and on its value.
        const TCells::TItems stored = cells.ItemsByIndex();
        for (int i = 0; i < cells.Count(); ++i) {
            const auto [row, column] = order[size_t(i)];
            ASSERT_EQ(stored[i], cells.CellByIndex(i));
            ASSERT_EQ(stored[i]->Row(), row);
            ASSERT_EQ(stored[i]->Col(), column);
            ASSERT_EQ(cells.FindCell(row, column), stored[i]);
            ASSERT_EQ(stored[i]->Value(), QVariant(row * 10 + column));
        }
        // Neither place was ever filled.
        EXPECT_EQ(cells.FindCell(300, 5), nullptr);
        EXPECT_EQ(cells.FindCell(2000, 0), nullptr);
    }
}

TEST(Cells, HyperlinkMakesBlueUnderlinedLink) {
    TWorkbook wb(1);
    TCells& cells = wb.Sheets()[0].Cells();
    TCell* cell = cells.GetCell(3, 3);
    // A link on an empty cell stores it, shows the address as its value, and sets font colour
    // index 5 with underline.
    cell->SetHyperlink("https://örnek.com.tr/");
    EXPECT_TRUE(cell->Stored());
    EXPECT_EQ(cell->Value(), QVariant(QString("https://örnek.com.tr/")));
    EXPECT_EQ(cell->Hyperlink(), "https://örnek.com.tr/");
    EXPECT_EQ(cell->FontColorIndex(), 5);
    EXPECT_TRUE(cell->FontUnderline());
    const int fonts = wb.FontTable().Count();
    const int xf = cell->XFTableIndex();
    // Setting the same link again adds no font and keeps the XF index.
    cell->SetHyperlink("https://örnek.com.tr/");
    EXPECT_EQ(wb.FontTable().Count(), fonts);
    EXPECT_EQ(cell->XFTableIndex(), xf);

    TCell* labelled = cells.GetCell(4, 3);
    labelled->SetValue("Site");
    // A cell that already has a value keeps it, and the link goes on top.
    labelled->SetHyperlink("https://x/");
    EXPECT_EQ(labelled->Value(), QVariant(QString("Site")));
}

TEST(Cells, FormatsAreSharedAndChecked) {
    TWorkbook wb(1);
    TCells& cells = wb.Sheets()[0].Cells();
    cells.GetCell(0, 0)->SetFontBold(true);
    cells.GetCell(0, 1)->SetFontBold(true);
    // Two cells with the same formatting share one XF entry, so the default plus bold make two
    // fonts and two XFs.
    EXPECT_EQ(cells.FindCell(0, 0)->XFTableIndex(), cells.FindCell(0, 1)->XFTableIndex());
    EXPECT_EQ(wb.FontTable().Count(), 2);
    EXPECT_EQ(wb.XFTable().Count(), 2);

    TCell* cell = cells.GetCell(1, 0);
    // Indent is capped at 15.
    cell->SetIndent(20);
    EXPECT_EQ(cell->Indent(), 15);
    EXPECT_TRUE(cell->Stored());
    cell->SetBorderStyle(xlBorderAll, bsThin);
    cell->SetBorderColorIndex(xlBorderTop, 3);
    EXPECT_EQ(cell->BorderStyle(xlBorderLeft), bsThin);
    // xlBorderAll sets every edge, but read back through xlBorderAll it gives bsNone and colour 58
    // rather than any edge's value.
    EXPECT_EQ(cell->BorderStyle(xlBorderAll), bsNone);
    EXPECT_EQ(cell->BorderColorIndex(xlBorderTop), 3);
    EXPECT_EQ(cell->BorderColorIndex(xlBorderAll), 58);
    cell->SetFontColorRGB(0x0000FF);
    // The RGB value maps to palette index 3, while FontColorRGB still returns it as given.
    EXPECT_EQ(cell->FontColorIndex(), 3);
    EXPECT_EQ(cell->FontColorRGB(), 0x0000FFu);
    cell->SetFillPatternFGColorRGB(0x00FF00);
    EXPECT_EQ(cell->FillPatternFGColorIndex(), 4);
    cell->SetFontName("Tahoma");
    cell->SetFontHeight(14);
    EXPECT_EQ(cell->FontName(), "Tahoma");
    EXPECT_EQ(cell->FontHeight(), 14);

    // There are 36 format strings, so index 36 is out of range.
    EXPECT_THROW(cell->SetFormatStringIndex(36), ERangeError);
    TCell* locked = cells.GetCell(2, 0);
    // Locked true is what an unstored cell already reports (see the inheritance test), so it
    // stores nothing; false differs and stores the cell.
    locked->SetLocked(true);
    EXPECT_FALSE(locked->Stored());
    locked->SetLocked(false);
    EXPECT_TRUE(locked->Stored());
}

TEST(Cells, ValueAsStringUsesBuiltInIdsAndOwnFormats) {
    TWorkbook wb(1);
    TCell* cell = wb.Sheets()[0].Cells().GetCell(0, 0);
    cell->SetValue(1234.5);
    cell->SetFormatStringIndex(26); // id 4
    EXPECT_EQ(cell->ValueAsString(), FormatCellValue(1234.5, 4, ""));
    // A format added by the program is formatted with its own text under id 164.
    cell->SetFormatStringIndex(wb.FormatStrings().AddFormat("0.000"));
    EXPECT_EQ(cell->ValueAsString(), FormatCellValue(1234.5, 164, "0.000"));
}

TEST(Cells, InheritRowAndColumnFormats) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    sheet.Rows().GetRow(2)->SetFontBold(true);
    const int rowXF = sheet.Rows().FindItem(2)->XFTableIndex();
    // A temporary cell takes its row's XF and stays unstored.
    TCell* underRow = sheet.Cells().GetCell(2, 0);
    EXPECT_EQ(underRow->XFTableIndex(), rowXF);
    EXPECT_FALSE(underRow->Stored());

    sheet.Columns().GetColumn(4)->SetFillPatternBGColorIndex(3);
    sheet.Columns().GetColumn(4)->SetHAlign(xlHAlignRight);
    sheet.Rows().GetRow(2)->SetHAlign(xlHAlignCenter);
    // Bold comes from the row and fill from the column. Where both set an alignment the row wins,
    // and locked stays at its default.
    TCell* both = sheet.Cells().GetCell(2, 4);
    EXPECT_TRUE(both->FontBold());
    EXPECT_EQ(both->FillPatternBGColorIndex(), 3);
    EXPECT_EQ(both->HAlign(), xlHAlignCenter);
    EXPECT_TRUE(both->Locked());
    EXPECT_FALSE(both->Stored());

    // While a file is read nothing is inherited.
    wb.SetProcessingState(psReading);
    EXPECT_EQ(sheet.Cells().GetCell(2, 5)->XFTableIndex(), wb.XFTable().DefaultIndex());
}

TEST(Cells, RowAndColumnFormatsReachTheirStoredCells) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    sheet.Cells().GetCell(1, 0)->SetValue(1);
    sheet.Cells().GetCell(1, 7)->SetValue(2);
    sheet.Cells().GetCell(2, 0)->SetValue(3);
    // A row format reaches every stored cell of that row, at columns 0 and 7, but not those of row
    // 2.
    sheet.Rows().GetRow(1)->SetFontItalic(true);
    EXPECT_TRUE(sheet.Cells().FindCell(1, 0)->FontItalic());
    EXPECT_TRUE(sheet.Cells().FindCell(1, 7)->FontItalic());
    EXPECT_FALSE(sheet.Cells().FindCell(2, 0)->FontItalic());
    // A column border reaches only the stored cells of column 0.
    sheet.Columns().GetColumn(0)->SetBorderStyle(xlBorderLeft, bsThick);
    EXPECT_EQ(sheet.Cells().FindCell(2, 0)->BorderStyle(xlBorderLeft), bsThick);
    EXPECT_EQ(sheet.Cells().FindCell(1, 7)->BorderStyle(xlBorderLeft), bsNone);
    // A row's merged flag is not passed on to its cells.
    sheet.Rows().GetRow(1)->SetMerged(true);
    EXPECT_FALSE(sheet.Cells().FindCell(1, 0)->Merged());
}

TEST(Cells, CopyAndMoveRanges) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    TCells& cells = sheet.Cells();
    for (int row = 0; row < 3; ++row)
        cells.GetCell(row, 0)->SetValue(row + 1);
    // Copying rows 0..2 to start at row 1 overlaps itself. Each target gets its source's original
    // value, giving 1, 1, 2, 3, not values already overwritten.
    cells.CopyCellsRange(0, 2, 0, 0, 1, 0);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(CellValue(sheet, row, 0), QVariant(row == 0 ? 1 : row)) << row;

    // Moving onto a stored cell replaces it; the moved cell is the same object.
    TCell* mover = cells.FindCell(0, 0);
    cells.GetCell(0, 1)->SetValue("old");
    cells.MoveCellsRange(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(cells.FindCell(0, 1), mover);
    EXPECT_EQ(mover->Col(), 1);
    EXPECT_EQ(CellValue(sheet, 0, 1), QVariant(1));
    EXPECT_EQ(cells.FindCell(0, 0), nullptr);

    // Overlapping move down by one keeps every value.
    cells.MoveCellsRange(1, 3, 0, 0, 2, 0);
    for (int row = 2; row < 5; ++row)
        EXPECT_EQ(CellValue(sheet, row, 0), QVariant(row - 1)) << row;
    EXPECT_EQ(cells.FindCell(1, 0), nullptr);

    cells.GetCell(9, 60)->SetValue(60);
    cells.GetCell(9, 50)->SetValue(50);
    // Columns 50..60 move to start at column 250. Column 60 would land on 260, past column 255,
    // and is no longer at its old place; column 50 arrives at 250.
    cells.MoveCellsRange(9, 9, 50, 60, 9, 250);
    EXPECT_EQ(CellValue(sheet, 9, 250), QVariant(50));
    EXPECT_EQ(cells.FindCell(9, 60), nullptr);
    EXPECT_EQ(cells.FindCell(9, 50), nullptr);

    const int before = cells.Count();
    // Rows 2..4 of column 0 held three cells.
    cells.ClearCellsRange(2, 4, 0, 0);
    EXPECT_EQ(cells.Count(), before - 3);
}

TEST(Cells, MergedAreasTravelWithCopiedCells) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    sheet.Cells().GetCell(0, 0)->SetValue("m");
    sheet.Ranges().AddFromA1Ref("A1:B1").MergeCells();
    // Copying A1:B1 to row 5 carries the merge along: row 5, columns 0..1, with the merged flag on
    // A6.
    sheet.Cells().CopyCellsRange(0, 0, 0, 1, 5, 0);
    TRangeRect rect;
    ASSERT_TRUE(sheet.FindMergedRectContainingCellCoord(5, 1, rect));
    EXPECT_EQ(rect, (TRangeRect{5, 5, 0, 1, 0}));
    EXPECT_TRUE(sheet.Cells().FindCell(5, 0)->Merged());
    EXPECT_FALSE(sheet.FindMergedRectContainingCellCoord(6, 1, rect));
}

TEST(Sheet, UsedRectGroupingAndProtection) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    TRangeRect rect;
    sheet.Cells().GetCell(7, 7);
    sheet.Rows().GetRow(100)->SetHeight(20);
    // A temporary cell and a row height alone leave no used area.
    EXPECT_FALSE(sheet.GetUsedRect(rect));
    sheet.Cells().GetCell(3, 5)->SetValue(1);
    sheet.Cells().GetCell(9, 2)->SetValue(2);
    ASSERT_TRUE(sheet.GetUsedRect(rect));
    // The rect spans both values: rows 3..9, columns 2..5.
    EXPECT_EQ(rect, (TRangeRect{3, 9, 2, 5, 0}));

    // Grouping nests. Rows 2..4 reach level 1 and row 3 reaches level 2, then ungrouping row 4
    // takes it back to 0.
    sheet.GroupRows(2, 4);
    sheet.GroupRows(3, 3);
    sheet.UnGroupRows(4, 4);
    // A first column after the last creates no column items.
    sheet.GroupColumns(5, 4);
    EXPECT_EQ(sheet.Rows().FindItem(2)->OutlineLevel(), 1);
    EXPECT_EQ(sheet.Rows().FindItem(3)->OutlineLevel(), 2);
    EXPECT_EQ(sheet.Rows().FindItem(4)->OutlineLevel(), 0);
    EXPECT_EQ(sheet.Columns().Count(), 0);

    sheet.Protect("gizli");
    EXPECT_TRUE(sheet.IsProtected());
    EXPECT_EQ(sheet.ProtectMode(), 0x4400);
    // A wrong password leaves the sheet protected.
    EXPECT_FALSE(sheet.UnProtect("yanlis"));
    EXPECT_TRUE(sheet.IsProtected());
    EXPECT_TRUE(sheet.UnProtect("gizli"));
    EXPECT_FALSE(sheet.IsProtected());
    sheet.ProtectWithMode("", 0x1234);
    EXPECT_TRUE(sheet.IsProtected()); // the empty password protects too
    // A 16-byte password throws and leaves the mode set by ProtectWithMode.
    EXPECT_THROW(sheet.Protect(QByteArray(16, 'x')), Exception);
    EXPECT_EQ(sheet.ProtectMode(), 0x1234);
    // Unprotecting without a password resets the mode to the value Protect set.
    sheet.UnProtectWithoutPassword();
    EXPECT_EQ(sheet.ProtectMode(), 0x4400);
    EXPECT_FALSE(sheet.IsProtected());
}
