/*
 * Tests the workbook facade's save and open paths end to end. A workbook filled with many kinds of
 * content is written to a file or an in-memory buffer, read back into a fresh TXLSFile and
 * compared field by field. Helpers build the books (Fill, FillNumbers) and check them
 * (ExpectFilled, IsNumberBook), so each test only chooses the path. Other tests cover password
 * encryption and damaged, truncated or missing input, which must raise an Exception and leave
 * DataFromFile false. The last two cover saves that fail or are killed part way, which must leave
 * the existing book readable.
 */
#include "support/half_write.h"
#include "support/plain_user.h"
#include "support/temp_folder.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Saves the workbook to memory and opens it again in Target.
void SaveThenOpen(TXLSFile& Source, TXLSFile& Target) {
    // Both buffers wrap this one array, so the reader sees exactly the bytes the writer produced.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    Source.SaveToStream(out);
    // A separate buffer opened fresh starts at offset 0 rather than at the writer's end position.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    Target.OpenStream(&in);
}

// Gives an invalid QVariant when the cell does not exist, so a missing cell fails any comparison
// with a real value instead of being dereferenced as null.
QVariant ValueAt(TXLSFile& File, int Sheet, int Row, int Col) {
    const TCell* cell = File.Workbook().Sheets()[Sheet].Cells().FindCell(Row, Col);
    return cell ? cell->Value() : QVariant();
}

// An unreadable or missing path yields an empty array rather than an error.
QByteArray FileBytes(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook with something of every kind the writer stores.
void Fill(TXLSFile& File) {
    TWorkbook& wb = File.Workbook();
    TSheet& sheet = wb.Sheets()[0];
    // The non-ASCII sheet name and text check that Unicode text survives the write and the read.
    sheet.SetName(QString::fromUtf8("Özet"));
    TCells& cells = sheet.Cells();
    cells.GetCell(0, 0)->SetValue(QString::fromUtf8("Başlık"));
    cells.GetCell(0, 0)->SetFontBold(true);
    cells.GetCell(0, 1)->SetValue(12.25);
    // AddFormat returns the index that the cell stores, so the workbook has to carry its own
    // format strings (this percent format and the date format below).
    cells.GetCell(0, 1)->SetFormatStringIndex(wb.FormatStrings().AddFormat("0.00%"));
    // Stored as a date variant; ExpectFilled checks both that it comes back as a date and that its
    // serial value 45321.5 is unchanged.
    cells.GetCell(1, 0)->SetValue(VarFromDate(45321.5));
    cells.GetCell(1, 0)->SetFormatStringIndex(wb.FormatStrings().AddFormat("dd.mm.yyyy"));
    cells.GetCell(1, 1)->SetValue(false);
    cells.GetCell(2, 0)->SetValue(3.0);
    // The cell holds a cached value of 3.0 and the formula; after the round trip only the formula
    // text is compared.
    cells.GetCell(2, 0)->SetFormula("B1*2");
    cells.GetCell(3, 0)->SetValue(QString("merged"));
    // A4:B5 is rows 3–4 and columns 0–1 in the zero-based coordinates GetCell uses, so it covers
    // the "merged" text at (3, 0).
    sheet.Ranges().AddFromA1Ref("A4:B5").MergeCells();
    sheet.Columns().GetColumn(0)->SetWidth(25);
    sheet.Rows().GetRow(2)->SetHeight(24);
    // Text "note" and author "me" are the two fields ExpectFilled compares.
    sheet.CellComments().Comment(0, 0)->AssignWithSize("note", "me", "", 100, 40, false);
    // The list items are given with ';' between them; after reading, Expression1 must hold them
    // joined by FormulaListSeparator(), and the rule's one rectangle must end at row 9.
    sheet.CellValidations().AddExplicitListValidation(QString::fromUtf8("Evet;Hayır"), u';', true,
                                                      TCellValidationMessages(), 6, 9, 1, 1);
    // A second sheet with one integer cell at (5, 5), so the writer must handle more than one
    // sheet and a cell away from A1.
    wb.Sheets().Add("Two").Cells().GetCell(5, 5)->SetValue(int(7));
}

void ExpectFilled(TXLSFile& File) {
    TWorkbook& wb = File.Workbook();
    // The ASSERT returns from this helper when the count is wrong, so sheet index 1 is never read
    // from a workbook that lacks it.
    ASSERT_EQ(wb.Sheets().Count(), 2);
    TSheet& sheet = wb.Sheets()[0];
    EXPECT_EQ(sheet.Name(), QString::fromUtf8("Özet"));
    EXPECT_EQ(VarToWide(ValueAt(File, 0, 0, 0)), QString::fromUtf8("Başlık"));
    EXPECT_TRUE(sheet.Cells().FindCell(0, 0)->FontBold());
    EXPECT_DOUBLE_EQ(XlsVarToFloat(ValueAt(File, 0, 0, 1)), 12.25);
    EXPECT_TRUE(VarIsDate(ValueAt(File, 0, 1, 0)));
    EXPECT_DOUBLE_EQ(XlsVarToFloat(ValueAt(File, 0, 1, 0)), 45321.5);
    EXPECT_EQ(ValueAt(File, 0, 1, 1), QVariant(false));
    // remove('=') lets the check pass whether or not the formula comes back with a leading '='.
    EXPECT_EQ(sheet.Cells().FindCell(2, 0)->Formula().remove('='), "B1*2");
    TRangeRect merged;
    // Row 4, column 1 is B5, the far corner of A4:B5, so the merge is found only if its full
    // extent was kept.
    EXPECT_TRUE(sheet.FindMergedRectContainingCellCoord(4, 1, merged));
    // Width and height may differ by up to 0.1 from the values set.
    EXPECT_NEAR(sheet.Columns().FindItem(0)->Width(), 25, 0.1);
    EXPECT_NEAR(sheet.Rows().FindItem(2)->Height(), 24, 0.1);
    TCellComment* comment = sheet.CellComments().FindComment(0, 0);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Text(), "note");
    EXPECT_EQ(comment->Author(), "me");
    // XlsVarToFloat lets the integer written by Fill be compared whatever numeric type it is read
    // back as.
    EXPECT_EQ(XlsVarToFloat(ValueAt(File, 1, 5, 5)), 7);
    ASSERT_EQ(sheet.CellValidations().Count(), 1);
    const TCellValidation& rule = sheet.CellValidations().Items(0);
    EXPECT_EQ(rule.ValidationType, cvtInExplicitList);
    EXPECT_EQ(rule.Expression1,
              QString::fromUtf8("Evet") + FormulaListSeparator() + QString::fromUtf8("Hayır"));
    ASSERT_EQ(rule.Rects.Count(), 1);
    EXPECT_EQ(rule.Rects.Rect(0).RowTo, 9);
}

} // namespace

// A new facade has one selected sheet named Sheet1 and is not marked as read from a file; the
// listed read options are on, and raising on unknown formulas is off.
TEST(XLSFile, NewFacadeDefaults) {
    TXLSFile file;
    ASSERT_EQ(file.Workbook().Sheets().Count(), 1);
    EXPECT_EQ(file.Workbook().Sheets()[0].Name(), "Sheet1");
    EXPECT_TRUE(file.Workbook().Sheets()[0].Selected());
    EXPECT_FALSE(file.DataFromFile());
    EXPECT_FALSE(file.ReaderOptions.RaiseErrorOnReadUnknownFormula);
    EXPECT_TRUE(file.ReaderOptions.ReadEmptyCells && file.ReaderOptions.ReadFormulas &&
                file.ReaderOptions.ReadDrawings && file.ReaderOptions.ReadRowFormats &&
                file.ReaderOptions.ReadColumnFormats);
    // The list separator already holds a character right after construction.
    EXPECT_FALSE(file.ListSeparator().isNull());
}

TEST(XLSFile, SaveThenOpenGivesTheSameWorkbook) {
    TempFolder temp;
    TXLSFile source;
    Fill(source);
    const QString path = temp.File("round.xls");
    // A second TXLSFile opens the saved file, so no state held by source can reach the checks.
    source.SaveAs(path);

    TXLSFile fromFile;
    fromFile.OpenFile(path);
    // DataFromFile turns true only after an open succeeds; later tests check that it stays false
    // after a failed open.
    EXPECT_TRUE(fromFile.DataFromFile());
    ExpectFilled(fromFile);

    // And again from a stream, after a second save of what was read.
    TXLSFile fromStream;
    // Saving what was read and reading it once more checks that a workbook read from a file writes
    // back the same, not only one built in memory.
    SaveThenOpen(fromFile, fromStream);
    ExpectFilled(fromStream);
}

// The shared strings are numbered from the workbook's texts in use: texts that went (their cells took
// numbers), a text shared by many cells, a long one split over CONTINUE records, an empty one and one
// with runs of its own all read back in their cells.
TEST(XLSFile, TextsReadBackAfterOthersWent) {
    TXLSFile source;
    TCells& cells = source.Workbook().Sheets()[0].Cells();
    // 3000 rows give 3000 distinct texts plus one text used by 3000 cells.
    for (int row = 0; row < 3000; ++row) {
        cells.GetCell(row, 0)->SetValue(QStringLiteral("Text %1").arg(row));
        cells.GetCell(row, 1)->SetValue(QStringLiteral("Shared"));
    }
    // Rows 0, 3, 6 … 2997 get numbers, so 1000 of the distinct texts are used by no cell and must
    // not disturb the numbering of the rest.
    for (int row = 0; row < 3000; row += 3)
        cells.GetCell(row, 0)->SetValue(row); // its text goes
    // Written two bytes per character, these 9000 characters take 18000 bytes of text alone.
    cells.GetCell(1, 2)->SetValue(QString(9000, u'Ğ'));
    cells.GetCell(2, 2)->SetValue(QString(""));
    cells.GetCell(3, 2)->SetValue(QStringLiteral("Bold start"));
    // The run string marks characters 1–4 as bold; after reading, the cell must still carry a run
    // format, though its exact form is not compared.
    cells.GetCell(3, 2)->SetRichFormat("1-4(style:b;);");
    TXLSFile target;
    SaveThenOpen(source, target);
    for (int row = 0; row < 3000; ++row) {
        if (row % 3 == 0)
            ASSERT_EQ(XlsVarToFloat(ValueAt(target, 0, row, 0)), row);
        else
            ASSERT_EQ(ValueAt(target, 0, row, 0), QVariant(QStringLiteral("Text %1").arg(row)));
        // Streaming the row into the assertion names the failing row in the message.
        ASSERT_EQ(ValueAt(target, 0, row, 1), QVariant(QStringLiteral("Shared"))) << row;
    }
    EXPECT_EQ(ValueAt(target, 0, 1, 2), QVariant(QString(9000, u'Ğ')));
    // toString() accepts an empty text whether it comes back as an empty string or as a value that
    // converts to one.
    EXPECT_EQ(ValueAt(target, 0, 2, 2).toString(), QString());
    EXPECT_EQ(ValueAt(target, 0, 3, 2), QVariant(QStringLiteral("Bold start")));
    EXPECT_FALSE(target.Workbook().Sheets()[0].Cells().FindCell(3, 2)->RichFormat().isEmpty());
}

TEST(XLSFile, LongCommentsReadBack) {
    TXLSFile source;
    TSheet& sheet = source.Workbook().Sheets()[0];
    // "Uzun açıklama. " is 15 characters, so the text is 15000 characters long.
    const QString longText = QString("Uzun açıklama. ").repeated(1000); // over several text records
    sheet.CellComments().Comment(2, 1)->AssignWithSize(longText, "me", "", 200, 80, false);
    // A second, short comment after the long one must also be found with its own text.
    sheet.CellComments().Comment(5, 3)->AssignWithSize("kısa", "me", "", 100, 40, false);
    TXLSFile back;
    SaveThenOpen(source, back);
    TSheet& read = back.Workbook().Sheets()[0];
    ASSERT_NE(read.CellComments().FindComment(2, 1), nullptr);
    EXPECT_EQ(read.CellComments().FindComment(2, 1)->Text(), longText);
    ASSERT_NE(read.CellComments().FindComment(5, 3), nullptr);
    EXPECT_EQ(read.CellComments().FindComment(5, 3)->Text(), "kısa");
}

TEST(XLSFile, ValidationOverManyRangesReadsBack) {
    TXLSFile source;
    // The last four arguments give the rule one rectangle; the loop adds 1099 more (i = 1 to
    // 1099), for 1100 in all.
    TCellValidation& rule = source.Workbook().Sheets()[0].CellValidations().AddValidation(
        cvtIsNumber, cvoGT, "0", "", TCellValidationMessages(), 0, 0, 0, 0);
    for (int i = 1; i < 1100; ++i) // too many ranges for one record
        rule.Rects.AddRect(i * 2, i * 2, 1, 1);
    TXLSFile back;
    SaveThenOpen(source, back);
    TCellValidations& read = back.Workbook().Sheets()[0].CellValidations();
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Items(0).Rects.Count(), 1100);
    // Rect(1099) is the last one added (i = 1099, AddRect(2198, 2198, 1, 1)), so a match shows the
    // ranges kept their order across the records they were split into.
    EXPECT_EQ(read.Items(0).Rects.Rect(1099), rule.Rects.Rect(1099));
}

TEST(XLSFile, EmptyPasswordSavesInClear) {
    TempFolder temp;
    TXLSFile file;
    Fill(file);
    file.SaveAs(temp.File("a.xls"));
    file.SaveAsProtected(temp.File("b.xls"), QString());
    // Byte-for-byte equality shows that an empty password changes nothing in the written file.
    EXPECT_EQ(FileBytes(temp.File("a.xls")), FileBytes(temp.File("b.xls")));
    EXPECT_EQ(GetFileProtectionMethod(temp.File("a.xls")), 0);
}

TEST(XLSFile, PasswordProtectedFilesOpenOnlyWithTheirPassword) {
    TempFolder temp;
    TXLSFile source;
    Fill(source);
    const QString path = temp.File("secret.xls");
    // The password has non-ASCII characters, so the writer and the reader must encode it the same
    // way.
    source.SaveAsProtected(path, QString::fromUtf8("gizli şifre"));
    EXPECT_EQ(GetFileProtectionMethod(path), 10);

    TXLSFile opened;
    opened.OpenProtectedFile(path, QString::fromUtf8("gizli şifre"));
    ExpectFilled(opened);

    TXLSFile wrong;
    // A wrong password must throw and leave the facade not marked as read from a file; opening
    // with no password at all must throw too.
    EXPECT_THROW(wrong.OpenProtectedFile(path, "wrong"), Exception);
    EXPECT_FALSE(wrong.DataFromFile());
    EXPECT_THROW(wrong.OpenFile(path), Exception);

    // Streams too.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    source.SaveToStreamProtected(out, "pw");
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TXLSFile fromStream;
    fromStream.OpenProtectedStream(&in, "pw");
    ExpectFilled(fromStream);

    // A device that takes no bytes is an error, not a saved workbook.
    QBuffer readOnly(&bytes);
    // This buffer wraps the same bytes but is opened ReadOnly, so writing to it fails and
    // SaveToStream must report that as an Exception.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_THROW(source.SaveToStream(readOnly), Exception);
}

TEST(XLSFile, ProtectedWorkbookFileOpensWithoutPassword) {
    TempFolder temp;
    TXLSFile source;
    Fill(source);
    // Protect sets protection on the workbook only; the file still opens through plain OpenFile,
    // and IsProtected must come back true.
    source.Workbook().Protect("wbpw");
    const QString path = temp.File("protected.xls");
    source.SaveAs(path);
    TXLSFile opened;
    opened.OpenFile(path);
    ExpectFilled(opened);
    EXPECT_TRUE(opened.Workbook().IsProtected());
}

TEST(XLSFile, OpeningNothingOrTheWrongThing) {
    TXLSFile file;
    file.Workbook().Sheets()[0].Cells().GetCell(0, 0)->SetValue(1.0);
    // A null stream is accepted: the existing cell must remain and DataFromFile must turn true.
    file.OpenStream(nullptr);
    EXPECT_TRUE(file.DataFromFile());
    EXPECT_EQ(XlsVarToFloat(ValueAt(file, 0, 0, 0)), 1.0);

    TempFolder temp;
    TXLSFile notCompound;
    // temp.Write creates a file holding plain text; opening it must throw and leave DataFromFile
    // false.
    EXPECT_THROW(notCompound.OpenFile(temp.Write("plain.xls", "just text, no compound file")), Exception);
    EXPECT_FALSE(notCompound.DataFromFile());

    const QString noStream = temp.File("nostream.xls");
    {
        TCFile cfile(cfCreateNew, noStream);
        // The container's only stream is named "Other", so the file opens as a compound file but
        // the open fails with EXLS_STREAMNOTFOUND.
        cfile.Root()->AddNewStream("Other")->WriteBytes(QByteArray("x"));
        cfile.Root()->Commit();
    }
    TXLSFile withoutStream;
    EXPECT_EQ(XLSErrorOf([&] { withoutStream.OpenFile(noStream); }), EXLS_STREAMNOTFOUND);
    EXPECT_FALSE(withoutStream.DataFromFile());
}

// A file cut short (as by another process truncating it while it is opened) is an error with a
// message, never a crash; a missing file too.
TEST(XLSFile, ShortOrMissingFilesRaiseAnError) {
    TempFolder temp;
    const QString full = temp.File("full.xls");
    {
        TXLSFile file;
        TCells& cells = file.Workbook().Sheets()[0].Cells();
        // Over eight megabytes, to be read as a large file.
        for (int row = 0; row < 60000; ++row) {
            cells.GetCell(row, 0)->SetValue(row * 0.5);
            for (int col = 1; col <= 5; ++col)
                cells.GetCell(row, col)->SetValue(QStringLiteral("Text %1 %2").arg(row).arg(col));
        }
        file.SaveAs(full);
    }
    const QByteArray bytes = FileBytes(full);
    ASSERT_GT(bytes.size(), 8 << 20);
    TXLSFile whole;
    // The uncut file must open and hold its last text, so every failure below comes from the cut
    // alone.
    whole.OpenFile(full);
    EXPECT_EQ(ValueAt(whole, 0, 59999, 5), QVariant(QStringLiteral("Text 59999 5")));
    // Cuts at 0 bytes, 300 bytes, 600 KiB, half the file and 512 bytes short of its end, each
    // written as its own file.
    for (const qsizetype length :
         {qsizetype(0), qsizetype(300), qsizetype(600 * 1024), bytes.size() / 2, bytes.size() - 512}) {
        const QString cut = temp.Write(QStringLiteral("cut%1.xls").arg(length), bytes.left(length));
        TXLSFile file;
        // Only Exception is caught: any other exception type or a crash fails the test, and an
        // open that returns normally is reported by ADD_FAILURE.
        try {
            file.OpenFile(cut);
            ADD_FAILURE() << "a file cut to " << length << " bytes opened";
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << length;
        }
        EXPECT_FALSE(file.DataFromFile()) << length;
    }
    TXLSFile missing;
    EXPECT_THROW(missing.OpenFile(temp.File("missing.xls")), Exception);
}

TEST(XLSFile, ClearLeavesNoSheets) {
    TempFolder temp;
    TXLSFile file;
    Fill(file);
    file.SaveAs(temp.File("x.xls"));
    file.OpenFile(temp.File("x.xls"));
    EXPECT_TRUE(file.DataFromFile());
    // Clear keeps the same workbook object, so references taken before it stay valid, but it
    // removes all sheets and resets DataFromFile.
    TWorkbook* before = &file.Workbook();
    file.Clear();
    EXPECT_EQ(&file.Workbook(), before);
    EXPECT_EQ(file.Workbook().Sheets().Count(), 0);
    EXPECT_FALSE(file.DataFromFile());
    // XLSErrorOf gives the error code that the call raised; a workbook with no sheets must not be
    // saved.
    EXPECT_EQ(XLSErrorOf([&] { file.SaveAs(temp.File("y.xls")); }), EXLS_NOSHEETS);
}

// Sheet settings that only this library's reader looks at come back as they were saved.
TEST(XLSFile, SheetSettingsRoundTrip) {
    TempFolder temp;
    TXLSFile source;
    TSheet& sheet = source.Workbook().Sheets()[0];
    TPageSetup& setup = sheet.PageSetup();
    setup.Orientation = xlLandscape;
    setup.PaperSize = xlPaperA3;
    setup.Zoom = false;
    setup.FitPagesWidth = 2;
    setup.FitPagesHeight = 3;
    setup.StartPageNum = 4;
    setup.TopMargin = 1.25;
    setup.LeftMargin = 0.3;
    setup.PrintGrid = true;
    setup.CenterHorizontally = true;
    setup.HeaderText = "Orta";
    setup.FooterTextRight = "Sayfa &P";
    sheet.WindowOptions.ZoomPercent = 80;
    sheet.WindowOptions.DisplayGrids = false;
    // Freeze(2, 1) must come back as FreezePoint row 2, column 1.
    sheet.Freeze(2, 1);
    sheet.Rows().GetRow(4)->SetHidden(true);
    // Grouping columns 2 to 3 is checked through column 3, which must read back at outline level
    // 1.
    sheet.GroupColumns(2, 3);
    sheet.Cells().GetCell(0, 0)->SetValue(QString("link"));
    sheet.Cells().GetCell(0, 0)->SetHyperlink("mailto:a@example.com");
    // The sheet password is read back only as its hash, compared with XLSPasswordHash("pw"); the
    // mode 0x4000 must come back unchanged.
    sheet.ProtectWithMode("pw", 0x4000);
    const QString path = temp.File("settings.xls");
    source.SaveAs(path);

    TXLSFile file;
    file.OpenFile(path);
    TSheet& read = file.Workbook().Sheets()[0];
    const TPageSetup& r = read.PageSetup();
    EXPECT_EQ(r.Orientation, xlLandscape);
    EXPECT_EQ(r.PaperSize, xlPaperA3);
    EXPECT_FALSE(r.Zoom);
    EXPECT_EQ(r.FitPagesWidth, 2);
    EXPECT_EQ(r.FitPagesHeight, 3);
    EXPECT_EQ(r.StartPageNum, 4);
    EXPECT_DOUBLE_EQ(r.TopMargin, 1.25);
    EXPECT_DOUBLE_EQ(r.LeftMargin, 0.3);
    EXPECT_TRUE(r.PrintGrid);
    EXPECT_TRUE(r.CenterHorizontally);
    EXPECT_EQ(r.HeaderText, "Orta");
    EXPECT_EQ(r.FooterTextRight, "Sayfa &P");
    EXPECT_EQ(read.WindowOptions.ZoomPercent, 80);
    EXPECT_FALSE(read.WindowOptions.DisplayGrids);
    EXPECT_EQ(read.WindowOptions.FreezePoint.Row, 2);
    EXPECT_EQ(read.WindowOptions.FreezePoint.Column, 1);
    ASSERT_NE(read.Rows().FindItem(4), nullptr);
    EXPECT_TRUE(read.Rows().FindItem(4)->Hidden());
    ASSERT_NE(read.Columns().FindItem(3), nullptr);
    EXPECT_EQ(read.Columns().FindItem(3)->OutlineLevel(), 1);
    EXPECT_EQ(read.Cells().FindCell(0, 0)->Hyperlink(), "mailto:a@example.com");
    EXPECT_EQ(read.ProtectPasswordHash(), XLSPasswordHash("pw"));
    EXPECT_EQ(read.ProtectMode(), 0x4000);
}

namespace {

// A book of a sheet of numbers, N of them counted from First.
void FillNumbers(TXLSFile& File, int N, int First) {
    // Number i goes to row i / 10, column i % 10: with First = 1, i = 23 puts 24 at row 2, column
    // 3, and 3000 numbers fill rows 0–299 of columns 0–9.
    TCells& cells = File.Workbook().Sheets()[0].Cells();
    for (int i = 0; i < N; ++i)
        cells.GetCell(i / 10, i % 10)->SetValue(First + i);
}

// Whether the file is the book FillNumbers made of N numbers from First, whole.
bool IsNumberBook(const QString& Path, int N, int First) {
    TXLSFile file;
    // OpenFile throws on a file it cannot read, so a caller that needs a plain yes or no must
    // catch that.
    file.OpenFile(Path);
    TSheet& sheet = file.Workbook().Sheets()[0];
    // The count must match exactly, so a book of 5000 numbers, or one with extra cells, is not
    // taken for the 3000-number book.
    if (sheet.Cells().Count() != N)
        return false;
    for (int i = 0; i < N; ++i)
        if (CellValue(sheet, i / 10, i % 10).toInt() != First + i)
            return false;
    return true;
}

} // namespace

// A save over an existing book that is refused or does not finish leaves the old book as it was: the
// arguments are checked before the file is touched, and the new file takes the old one's place only once
// it is whole. A save ended by a signal leaves a temporary file, which the next save of the book removes.
TEST(XLSFile, ASaveThatFailsOrIsEndedLeavesTheOldBook) {
    TempFolder folder;
    const QString path = folder.File("kitap.xls");
    // Hidden files are listed too, so a leftover save file is counted even if its name starts with
    // a dot.
    const auto names = [&] { return QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden); };
    TXLSFile old;
    // The old book of 3000 numbers from 1 is what every check below expects to find unchanged.
    FillNumbers(old, 3000, 1);
    old.SaveAs(path);

    TXLSFile refused;
    FillNumbers(refused, 10, 500);
    // A 16-character password must be refused before the file at path is touched.
    EXPECT_THROW(refused.SaveAsProtected(path, QString(16, u'x')), Exception); // a password too long
    EXPECT_THROW(refused.SaveAs(folder.File("no/such/folder/kitap.xls")), ECFileError);
    // With no sheets left, the third save fails with EXLS_NOSHEETS.
    refused.Workbook().Sheets().Clear();
    EXPECT_EQ(XLSErrorOf([&] { refused.SaveAs(path); }), EXLS_NOSHEETS);
    EXPECT_TRUE(IsNumberBook(path, 3000, 1));
    // Only the book is left in the folder, so none of the refused saves left a file behind.
    EXPECT_EQ(names(), QStringList({"kitap.xls"}));

    // A child saves another book over it and says so while it writes; the signal ends it there.
    int told[2];
    // The pipe lets the child tell the parent that it is part way through its save: the parent
    // reads told[0], the child writes told[1].
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        TXLSFile other;
        FillNumbers(other, 5000, 7);
        // OnProgress gets the fraction done; at 0.5 or more the child writes one byte and then
        // pauses for good, so the save stops with part of the new book written.
        other.OnProgress = [&](TObject*, double Rate) {
            if (Rate < 0.5)
                return;
            const char c = 'w';
            // If this write fails, the save runs on and the child exits normally, which fails the
            // WIFSIGNALED check.
            if (::write(told[1], &c, 1) == 1)
                for (;;)
                    ::pause(); // the rest of the save waits for the signal
        };
        // If the save ever finishes, the child leaves by _exit, which skips exit handlers and
        // stdio flushing, so it does not run the test framework's teardown or repeat the parent's
        // buffered output.
        other.SaveAs(path);
        ::_exit(0);
    }
    ::close(told[1]);
    // The parent has closed its write end, so if the child ends without writing, this read returns
    // 0 instead of blocking.
    char c = 0;
    ASSERT_EQ(::read(told[0], &c, 1), 1) << "the child ended before it wrote";
    ::close(told[0]);
    // SIGTERM ends the child where it waits; waitpid reaps it, and its status must name SIGTERM as
    // the cause.
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The old book is still whole at the path, with one extra file beside it from the killed save.
    EXPECT_TRUE(IsNumberBook(path, 3000, 1));
    EXPECT_EQ(names().size(), 2) << names().join(' ').toStdString(); // the book and the ended save's file

    // The next save of the book removes that file, leaving the folder as before.
    old.SaveAs(path);
    EXPECT_EQ(names(), QStringList({"kitap.xls"}));
    EXPECT_TRUE(IsNumberBook(path, 3000, 1));
}

// A book the user may write in a folder they may not is saved over in place: a save killed half way leaves
// a broken file, and the next open puts the old book back.
TEST(XLSFile, ABookSavedInPlaceAndKilledHalfWayOpensAsTheOldBook) {
    // Acting as another user needs root, so without it the test is skipped, not failed.
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to act as a plain user";
    TempFolder folder;
    const TSharedTemp temp(folder.File("tmp"));
    const QString path = folder.File("locked/kitap.xls");
    QDir().mkpath(folder.File("locked"));
    TXLSFile old;
    FillNumbers(old, 3000, 1);
    old.SaveAs(path);
    // The book now belongs to the nobody user, under whose id the last open runs.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), NobodyId, NobodyId), 0);
    OpenFoldersAbove(path);
    // Turns an Exception from a broken file into false, so a damaged book fails the check instead
    // of ending the test.
    const auto whole = [&] {
        try {
            return IsNumberBook(path, 3000, 1);
        } catch (const Exception&) {
            return false;
        }
    };
    {
        // The lambda saves a 5000-number book over the path; the test needs killed.Stopped() to be
        // true, so the checks below see a save that did not finish.
        const TStoppedWrite killed(path, [&] {
            TXLSFile other;
            FillNumbers(other, 5000, 7);
            other.SaveAs(path);
        });
        ASSERT_TRUE(killed.Stopped());
        // Straight after the stop, the file at the path does not read as the old book.
        EXPECT_FALSE(whole());
    }
    // Opened as the nobody user, the book must read as the old 3000 numbers again.
    EXPECT_TRUE(RunAsNobody(whole));
    EXPECT_TRUE(temp.Copies(NobodyId).isEmpty());
}
