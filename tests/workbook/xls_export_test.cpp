/*
 * Tests exporting a sheet as delimited text and as HTML. Txt and Html run a writer over a
 * rectangle into an in-memory buffer, and the tests compare exact output: quoting and escaping,
 * spans of merged cells, shared style classes and the style text of one formatted cell. Other
 * tests go through files: a CSV parsed back by Python's csv module, sheet-level saves that write
 * only the used area, and saves on a full disk that must raise and leave the earlier file in
 * place. The cases show that rectangles are given as first row, last row, first column, last
 * column.
 */
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_blip.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_export.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Writes the sheet's rectangle as text of the given kind into memory and returns the bytes.
QByteArray Txt(TSheet& sheet, TTXTFileType type, const TRangeRect& rect) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TXLSWriterTXT(sheet).SaveToStream(out, type, rect);
    return out.data();
}

QByteArray Html(TSheet& sheet, const TRangeRect& rect) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TXLSWriterHTML(sheet).SaveToStream(out, rect);
    return out.data();
}

// Returns the bytes after the first occurrence of from, up to the next occurrence of to, or an
// empty array when from is absent.
QByteArray Between(const QByteArray& text, const QByteArray& from, const QByteArray& to) {
    const qsizetype start = text.indexOf(from);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(to, start + from.size());
    return text.mid(start + from.size(), end - start - from.size());
}

} // namespace

TEST(XLSExport, TextLinesQuoteAndSeparateValues) {
    TWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    sheet.Cells().GetCell(0, 0)->SetValue(QString("a"));
    sheet.Cells().GetCell(0, 2)->SetValue(QString("c"));
    sheet.Cells().GetCell(1, 0)->SetValue(QString("say \"hi\", twice"));
    // Every CSV value is quoted and inner quotes are doubled, so the empty middle cell still gets
    // its quotes. Tab output quotes nothing, and every line ends with CR LF.
    EXPECT_EQ(Txt(sheet, txtCSV, {0, 0, 0, 2, 0}), "\"a\",\"\",\"c\"\r\n");
    EXPECT_EQ(Txt(sheet, txtCSV, {1, 1, 0, 0, 0}), "\"say \"\"hi\"\", twice\"\r\n");
    EXPECT_EQ(Txt(sheet, txtTab, {0, 1, 0, 0, 0}), "a\r\nsay \"hi\", twice\r\n");
    EXPECT_EQ(Txt(sheet, txtTab, {0, 0, 0, 2, 0}), "a\t\tc\r\n");
    // Columns 5 to 4 form an empty range, yet each row still writes its line ending. Rows 1 to 0
    // write nothing at all.
    EXPECT_EQ(Txt(sheet, txtCSV, {0, 1, 5, 4, 0}), "\r\n\r\n"); // no columns
    EXPECT_EQ(Txt(sheet, txtCSV, {1, 0, 0, 2, 0}), "");
    // Exporting reads cells without creating them, so the three set cells remain the only ones.
    EXPECT_EQ(sheet.Cells().Count(), 3); // looking at empty places stores nothing
}

TEST(XLSExport, CsvReadsBackInPythonsCsvModule) {
    TWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    // The values cover a comma, quotes, an embedded newline, an empty value and doubled quotes;
    // the six of them fill two rows of three.
    const QStringList values = {"plain", "with,comma", "\"quoted\"", "two\nlines", "", "end \"\" x"};
    for (int i = 0; i < values.size(); ++i)
        sheet.Cells().GetCell(i / 3, i % 3)->SetValue(values[i]);
    TempFolder folder;
    const QString path = folder.File("out.csv");
    TRangeRect rect;
    ASSERT_TRUE(sheet.GetUsedRect(rect));
    TXLSWriterTXT(sheet).Save(path, txtCSV, rect);
    const TToolResult peer =
        RunTool("/usr/bin/python3", {"-c",
                                     "import csv, json, sys\n"
                                     "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))\n",
                                     path});
    // The test is skipped rather than failed when python3 cannot be started.
    if (!peer.Started)
        GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(peer.ExitCode, 0) << peer.Err.toStdString();
    // The script prints the parsed rows as JSON, and each value must come back exactly as written.
    const QJsonArray rows = QJsonDocument::fromJson(peer.Out).array();
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(rows[i / 3].toArray()[i % 3].toString(), values[i]) << i;
}

TEST(XLSExport, HtmlMergesSpansAndSharesClasses) {
    TWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    sheet.Cells().GetCell(0, 0)->SetValue(QString("top"));
    sheet.Ranges().AddFromA1Ref("A1:C2").MergeCells();
    sheet.Cells().GetCell(2, 0)->SetValue(1.0);
    sheet.Cells().GetCell(2, 1)->SetValue(2.0);
    sheet.Cells().GetCell(2, 2)->SetValue(3.0);
    sheet.Cells().GetCell(2, 2)->SetFontBold(true);
    sheet.Columns().GetColumn(1)->SetWidthPx(100);
    sheet.Rows().GetRow(1)->SetHeightPx(30);
    // Rows 0 to 2 and columns 0 to 2.
    const QByteArray html = Html(sheet, {0, 2, 0, 2, 0});

    // Each size in the HTML is one pixel more than the stored size, so default cells give col and
    // row, and column 1, set to 100, gives 101.
    const int col = XLSScreenUnits().DefaultColumnWidthPx + 1, row = XLSScreenUnits().DefaultRowHeightPx + 1;
    EXPECT_TRUE(html.startsWith("<html>\r\n<style>\r\n.xl0\r\n {font-family: "));
    EXPECT_TRUE(html.endsWith("</table>\r\n</html>"));
    EXPECT_TRUE(html.contains(
        "<table cellpadding=0 cellspacing=0 border=0 width=" + QByteArray::number(2 * col + 101) +
        " style=\"border-collapse:collapse;\">\r\n"));
    // Four cells: the merged one plus the three in row 2.
    EXPECT_EQ(html.count("<td"), 4);
    // The merged A1:C2 cell spans three columns and two rows. Its width is 2 * col + 101, and its
    // height is row + 31, from the default row 0 plus row 1 set to 30.
    EXPECT_TRUE(html.contains(" colspan=3 rowspan=2  width=" + QByteArray::number(2 * col + 101) +
                              " height=" + QByteArray::number(row + 31) + ">top</td>\r\n"));
    EXPECT_EQ(html.count("<tr>"), 3);
    // Every cell but the bold one looks the same: two classes.
    EXPECT_TRUE(html.contains(".xl1\r\n"));
    EXPECT_FALSE(html.contains(".xl2\r\n"));
    const QByteArray size = " width=" + QByteArray::number(col) + " height=" + QByteArray::number(row) + ">";
    // Column 1's cell shows its own width of 101.
    EXPECT_TRUE(html.contains("<td class=\"xl0\"" + size + "1</td>"));
    EXPECT_TRUE(html.contains("<td class=\"xl0\" width=101 height=" + QByteArray::number(row) + ">2</td>"));
    EXPECT_TRUE(html.contains("<td class=\"xl1\"" + size + "3</td>"));
    EXPECT_TRUE(Between(html, ".xl1\r\n {", "}").contains("font-weight: bold;\r\n"));
    EXPECT_FALSE(Between(html, ".xl0\r\n {", "}").contains("bold"));
}

TEST(XLSExport, HtmlEscapesTextLinksAndFontNames) {
    TWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    TCells& cells = sheet.Cells();
    // As the expectation shows, the leading space and trailing tab are dropped and the markup
    // characters are escaped.
    cells.GetCell(0, 0)->SetValue(QString(" <b> & \"q\"\t"));
    cells.GetCell(0, 1)->SetHyperlink("https://example.com/?a=1&b=\"2\"");
    cells.GetCell(0, 2)->SetHyperlink("javascript:alert(1)");
    cells.GetCell(0, 3)->SetFontName("Arial</style><script>x");
    const QByteArray html = Html(sheet, {0, 0, 0, 4, 0});
    EXPECT_TRUE(html.contains(">&lt;b&gt; &amp; &quot;q&quot;</td>"));
    // The ampersand and the quotes in the address are escaped inside href.
    EXPECT_TRUE(html.contains("<a href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\">"));
    EXPECT_FALSE(html.contains("href=\"javascript"));
    EXPECT_TRUE(html.contains(">javascript:alert(1)</td>")); // the text stays, without a link
    // Angle brackets and slashes are removed from the font name.
    EXPECT_TRUE(html.contains("font-family: Arialstylescriptx;"));
    EXPECT_FALSE(html.contains("<script"));
    EXPECT_TRUE(html.contains(">&nbsp;</td>")); // the empty fifth cell
}

TEST(XLSExport, StyleTextOfAFormattedCell) {
    TWorkbook book;
    TCell* cell = book.Sheets()[0].Cells().GetCell(0, 0);
    cell->SetValue(1.0);
    cell->SetFontName("Tahoma");
    cell->SetFontHeight(12);
    cell->SetFontColorIndex(3);
    cell->SetFontItalic(true);
    cell->SetFontStrikeOut(true);
    cell->SetHAlign(xlHAlignRight);
    cell->SetVAlign(xlVAlignTop);
    cell->SetFillPattern(xlPatternSolid);
    cell->SetFillPatternBGColorIndex(5);
    cell->SetBorderStyle(xlBorderBottom, bsDouble);
    cell->SetBorderColorIndex(xlBorderBottom, 1);
    cell->SetBorderStyle(xlBorderTop, bsDashDot);
    cell->SetBorderColorIndex(xlBorderTop, 2);
    // Borders are written top before bottom, whatever order they were set in. The dash-dot top
    // comes out dashed with width 1, and the double bottom comes out with width 2.
    EXPECT_EQ(CellStyleText(*cell), "font-family: Tahoma;\r\n"
                                    "font-size: 12pt;\r\n"
                                    "color: #FF0000;\r\n"
                                    "font-style: italic;\r\n"
                                    "text-decoration: line-through;\r\n"
                                    "text-align: right;\r\n"
                                    "vertical-align:top;\r\n"
                                    "background-color: #0000FF;\r\n"
                                    "border-top-style: dashed;\r\n"
                                    "border-top-color: #FFFFFF;\r\n"
                                    "border-top-width: 1;\r\n"
                                    "border-bottom-style: double;\r\n"
                                    "border-bottom-color: #000000;\r\n"
                                    "border-bottom-width: 2;\r\n");
    // The general alignment leaves an empty line.
    cell->SetHAlign(xlHAlignGeneral);
    EXPECT_TRUE(CellStyleText(*cell).contains("line-through;\r\n\r\nvertical-align:top;"));
}

TEST(XLSExport, SheetCallsWriteTheUsedAreaOrNothing) {
    TempFolder folder;
    TWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    // An empty sheet has no used area, so neither call creates a file.
    sheet.SaveAsHTML(folder.File("empty.html"));
    sheet.SaveAsTXT(folder.File("empty.csv"), txtCSV);
    EXPECT_FALSE(QFile::exists(folder.File("empty.html")));
    EXPECT_FALSE(QFile::exists(folder.File("empty.csv")));

    sheet.Cells().GetCell(3, 2)->SetValue(QString("x"));
    sheet.Cells().GetCell(4, 3)->SetValue(QString("y"));
    // The used area runs from row 3, column 2 to row 4, column 3, which gives two lines of two
    // columns each.
    sheet.SaveAsTXT(folder.File("used.txt"), txtTab);
    EXPECT_EQ(folder.Read("used.txt"), "x\t\r\n\ty\r\n");
    sheet.SaveAsHTML(folder.File("used.html"));
    EXPECT_EQ(folder.Read("used.html").count("<td"), 4);
    // Saving into a folder that does not exist makes Save raise an Exception.
    EXPECT_THROW(TXLSWriterTXT(sheet).Save(folder.File("no/such/dir.csv"), txtCSV, {0, 0, 0, 0, 0}),
                 Exception);
}

// On a full disk each save and export raises and leaves the file written before whole, with nothing
// beside it.
TEST(XLSExport, AFullDiskKeepsTheEarlierFile) {
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    TXLSFile file;
    TSheet& sheet = file.Workbook().Sheets()[0];
    sheet.Cells().GetCell(0, 0)->SetValue(QString("önceki"));
    const struct {
        const char* File;
        std::function<void(const QString&)> Export;
    } ways[] = {
        {"book.xls", [&](const QString& f) { file.SaveAs(f); }},
        {"protected.xls", [&](const QString& f) { file.SaveAsProtected(f, QStringLiteral("gizli")); }},
        {"sheet.html", [&](const QString& f) { sheet.SaveAsHTML(f); }},
        {"sheet.csv", [&](const QString& f) { sheet.SaveAsTXT(f, txtCSV); }},
        {"picture.png",
         [](const QString& f) { SaveBLIPToFile(QByteArray("\x89PNG\r\n\x1a\n..", 10), f, blipPNG); }},
    };
    // Each way writes once while there is room, then again on a full disk, where it must raise.
    // After space is freed, the file must still hold the earlier bytes.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.File);
        way.Export(disk.File(way.File));
        const QByteArray earlier = disk.Read(way.File);
        ASSERT_FALSE(earlier.isEmpty());
        disk.Fill();
        EXPECT_THROW(way.Export(disk.File(way.File)), Exception);
        disk.Free();
        EXPECT_EQ(disk.Read(way.File), earlier);
    }
    EXPECT_EQ(disk.Names(),
              QStringList({"book.xls", "picture.png", "protected.xls", "sheet.csv", "sheet.html"}));
}
