/*
 * Tests the XLS writer by building workbooks through the model API, saving them, and checking the
 * output two ways: by walking the raw records of the compound file's "Workbook" stream, or by
 * handing the saved file to xlrd through the test-util helpers and comparing its dump. The local
 * helpers form one path: SaveToBytes saves into a memory buffer, WorkbookStream opens those bytes
 * as a compound file and takes out the stream, Records splits it into id and body pairs, and
 * WithId or SheetRecords pick records from that list. Tests that need xlrd skip when it is
 * missing, except one that asserts it is installed. Some tests also read the saved file back with
 * TXLSFile to check that values and formulas survive a round trip.
 */
#include "support/temp_folder.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/file/xls_writer.h"
#include "workbook/formula/ptg_parser.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook/model/xls_cell_validation.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>
#include <map>

namespace {

// One record as Records splits it: the 16-bit id from the header, and the body without its 4-byte
// header.
struct TRecord {
    uint16_t Id = 0;
    QByteArray Body;
};

// Saves the whole file into an in-memory QBuffer; an empty Password is passed on unchanged. An
// error during the save propagates to the caller, which is how XLSErrorOf in the tests catches
// save failures.
QByteArray SaveToBytes(TXLSFile& File, const QString& Password = QString()) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    File.SaveToStreamProtected(buffer, Password);
    return bytes;
}

// Reads the saved bytes as a compound file and returns the data of the root item named "Workbook".
// It returns an empty array when that item is missing or is not a stream, so later record walks
// simply find nothing.
QByteArray WorkbookStream(const QByteArray& FileBytes) {
    // The QBuffer needs a non-const array to wrap, so the const input is copied first.
    QByteArray copy = FileBytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TCFile file(buffer);
    auto* stream = dynamic_cast<TCFileStream*>(file.Root()->FindItem("Workbook"));
    return stream ? stream->Data() : QByteArray();
}

// Splits a stream into records in stream order, each record being a little-endian id word, a
// length word, then the body. Walking stops at a zero id, which keeps the zero padding at the end
// of the stream out of the list (one test expects the stream size to be a multiple of 512).
std::vector<TRecord> Records(const QByteArray& Stream) {
    std::vector<TRecord> records;
    // A header needs 4 bytes, so fewer than 4 remaining bytes end the walk; if a length runs past
    // the end, mid returns a shorter body instead of failing.
    for (qsizetype pos = 0; pos + 4 <= Stream.size();) {
        const uint16_t id = qFromLittleEndian<uint16_t>(Stream.constData() + pos);
        const uint16_t length = qFromLittleEndian<uint16_t>(Stream.constData() + pos + 2);
        if (id == 0)
            break;
        records.push_back({id, Stream.mid(pos + 4, length)});
        pos += 4 + length;
    }
    return records;
}

// The shortcut most tests use: save to memory, extract the Workbook stream, then split it into
// records.
std::vector<TRecord> RecordsOf(TXLSFile& File) {
    return Records(WorkbookStream(SaveToBytes(File)));
}

// Keeps stream order, because the tests index the result (for example, the first or second MULRK).
std::vector<TRecord> WithId(const std::vector<TRecord>& Records, uint16_t Id) {
    std::vector<TRecord> result;
    for (const auto& r : Records)
        if (r.Id == Id)
            result.push_back(r);
    return result;
}

// Reads a little-endian double at Pos; the tests pass offset 6, which skips the three leading
// words of a number record's body.
double DoubleAt(const QByteArray& Body, int Pos) {
    return qFromLittleEndian<double>(Body.constData() + Pos);
}

// The record ids the tests refer to by name; other ids appear as bare numbers where they are used.
constexpr uint16_t RecFilePass = 0x002F, RecBoundSheet = 0x0085, RecScl = 0x00A0, RecMergedCells = 0x00E5,
                   RecSST = 0x00FC, RecContinue = 0x003C, RecDimensions = 0x0200, RecNumber = 0x0203,
                   RecPane = 0x0041, RecBOF = 0x0809;

// The records of one worksheet substream, from its BOF to its EOF.
std::vector<TRecord> SheetRecords(const std::vector<TRecord>& Records, int Sheet) {
    // Counts BOF records whose word at offset 2 is 0x0010, the kind the tests treat as a
    // worksheet. Because seen starts at -1, the first such BOF is sheet 0. Records are collected
    // from that BOF through the first 0x000A record after it, and an index past the last sheet
    // gives an empty list.
    std::vector<TRecord> result;
    int seen = -1;
    for (const auto& r : Records) {
        if (r.Id == RecBOF && WordAt(r.Body, 2) == 0x0010)
            ++seen;
        if (seen == Sheet)
            result.push_back(r);
        // Breaking after the push keeps the end record as the last element, which
        // ValidationsFollowTheHyperlinks indexes backwards from.
        if (seen == Sheet && r.Id == 0x000A)
            break;
    }
    return result;
}

} // namespace

// The grid export's path: every kind of cell, formats, fonts, sizes, merged cells, sheets and names,
// as another reader sees them.
TEST(XLSWriter, WritesWhatXlrdReads) {
    // Only the raw-record tests can run without xlrd, so this test skips instead of failing.
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    TXLSFile file;
    // A new TXLSFile already has one sheet, so index 0 is valid without adding one.
    TSheet& sheet = file.Workbook().Sheets()[0];
    // A non-ASCII name checks that sheet names keep characters outside Latin-1.
    sheet.SetName(QString::fromUtf8("Satışlar"));
    TCells& cells = sheet.Cells();
    cells.GetCell(0, 0)->SetValue(QString::fromUtf8("Ürün ğ"));
    cells.GetCell(0, 0)->SetFontBold(true);
    // A QByteArray value is an 8-bit string, which the writer treats apart from a QString of the
    // same text.
    cells.GetCell(0, 1)->SetValue(QByteArray("plain bytes"));
    cells.GetCell(1, 0)->SetValue(1234.5);
    // AddFormat returns the index that SetFormatStringIndex expects.
    const int fmt = file.Workbook().FormatStrings().AddFormat("#,##0.000");
    cells.GetCell(1, 0)->SetFormatStringIndex(fmt);
    cells.GetCell(1, 1)->SetValue(int(42));
    // 45000.25 is past 1900-03-01, so its serial is unchanged and xlrd reads back 45000.25
    // exactly.
    cells.GetCell(2, 0)->SetValue(VarFromDate(45000.25));
    cells.GetCell(2, 0)->SetFormatStringIndex(file.Workbook().FormatStrings().AddFormat("dd.mm.yyyy hh:mm"));
    cells.GetCell(2, 1)->SetValue(true);
    // A cell with a format and no value must still be written, so that xlrd reports it as blank
    // (type 6).
    cells.GetCell(3, 0)->SetFillPattern(xlPatternSolid); // a blank cell with a format
    cells.GetCell(3, 1)->SetValue(2.0);
    // The value is set before the formula and becomes the cached result that xlrd reads back as
    // 2.0.
    cells.GetCell(3, 1)->SetFormula("B2*2+A2");
    cells.GetCell(4, 0)->SetValue(QString("merged"));
    cells.GetCell(5, 0)->SetValue(QString("link"));
    cells.GetCell(5, 0)->SetHyperlink("https://example.com/x");
    // A5:C6 covers rows 4-5 and columns 0-2; xlrd gives merged ranges with exclusive ends, hence
    // [4, 6, 0, 3].
    sheet.Ranges().AddFromA1Ref("A5:C6").MergeCells();
    sheet.Ranges().AddFromA1Ref("A1:B2").SetName("Header");
    sheet.Columns().GetColumn(1)->SetWidth(20);
    // A height of 30 reads back in xlrd as 600, twenty times the value set.
    sheet.Rows().GetRow(1)->SetHeight(30);
    TSheet& second = file.Workbook().Sheets().Add("Hidden one");
    second.SetVisible(false);
    second.Cells().GetCell(0, 0)->SetValue(QString("x"));
    second.Cells().GetCell(1, 0)->SetValue(QString("x")); // one shared entry for both
    // AddRect(0, 9, 0, 3) spans rows 0-9 and columns 0-3, and it is written as the sheet's
    // Print_Area name.
    sheet.PageSetup().PrintArea().AddRect(0, 9, 0, 3);
    // Title rows 0-1 are written as a Print_Titles name on the hidden sheet.
    second.PageSetup().PrintTitleRows(0, 1);

    TempFolder temp;
    const QString path = temp.File("out.xls");
    file.SaveAs(path);
    const QJsonObject book = XlrdDump(path);
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject s0 = sheets[0].toObject();
    EXPECT_EQ(s0["name"].toString(), QString::fromUtf8("Satışlar"));
    EXPECT_EQ(sheets[1].toObject()["name"].toString(), "Hidden one");
    // In xlrd, visibility 1 means the sheet is hidden.
    EXPECT_EQ(sheets[1].toObject()["visibility"].toInt(), 1);

    EXPECT_EQ(CellOf(s0, 0, 0)["value"].toString(), QString::fromUtf8("Ürün ğ"));
    // xlrd reports font weight, 700 for bold and 400 for normal; the 8-bit cell below checks that
    // bold did not spread to it.
    EXPECT_EQ(CellOf(s0, 0, 0)["weight"].toInt(), 700);
    EXPECT_EQ(CellOf(s0, 0, 1)["value"].toString(), "plain bytes");
    EXPECT_EQ(CellOf(s0, 0, 1)["weight"].toInt(), 400);
    EXPECT_DOUBLE_EQ(CellOf(s0, 1, 0)["value"].toDouble(), 1234.5);
    EXPECT_EQ(CellOf(s0, 1, 0)["format"].toString(), "#,##0.000");
    EXPECT_DOUBLE_EQ(CellOf(s0, 1, 1)["value"].toDouble(), 42);
    EXPECT_EQ(CellOf(s0, 2, 0)["type"].toInt(), 3); // a date by its format
    EXPECT_DOUBLE_EQ(CellOf(s0, 2, 0)["value"].toDouble(), 45000.25);
    // xlrd type 4 is a boolean, with true read as 1.
    EXPECT_EQ(CellOf(s0, 2, 1)["type"].toInt(), 4);
    EXPECT_EQ(CellOf(s0, 2, 1)["value"].toInt(), 1);
    EXPECT_EQ(CellOf(s0, 3, 0)["type"].toInt(), 6);              // blank
    EXPECT_DOUBLE_EQ(CellOf(s0, 3, 1)["value"].toDouble(), 2.0); // the cached formula result
    EXPECT_EQ(s0["merged"].toArray(), QJsonArray({QJsonArray({4, 6, 0, 3})}));
    EXPECT_EQ(s0["hyperlinks"].toArray()[0].toArray()[2].toString(), "https://example.com/x");
    // Column widths go through ColumnCharsToWidthUnits, so the test compares against that
    // conversion rather than the raw 20.
    EXPECT_EQ(s0["colwidths"].toObject()["1"].toInt(), ColumnCharsToWidthUnits(20));
    EXPECT_EQ(s0["rowheights"].toObject()["1"].toInt(), 600);
    // Names follow their sheets in name order: "Hidden one" before "Satışlar".
    QStringList names;
    for (const auto& name : book["names"].toArray())
        names << name.toObject()["name"].toString();
    EXPECT_EQ(names, QStringList({"Print_Titles", "Header", "Print_Area"}));
}

TEST(XLSWriter, FormulaTokensAndCachedResults) {
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    // No value is set, so this formula has an empty cache, checked below.
    cells.GetCell(0, 0)->SetFormula("1+2");
    cells.GetCell(0, 1)->SetValue(QString("text"));
    // The value set first stays as the cached result, so a STRING record carrying "text" follows
    // this formula.
    cells.GetCell(0, 1)->SetFormula("\"te\"&\"xt\"");
    const auto records = RecordsOf(file);
    const auto formulas = WithId(records, 0x0006);
    ASSERT_EQ(formulas.size(), 2u);
    // Empty cache: an empty string; calculated on load.
    EXPECT_EQ(uint8_t(formulas[0].Body[6]), 3);
    // The word 0xFFFF at offset 12, together with byte 6, marks the cached result as a non-number,
    // here an empty string.
    EXPECT_EQ(WordAt(formulas[0].Body, 12), 0xFFFF);
    // Option word 2 asks for the formula to be recalculated on load.
    EXPECT_EQ(WordAt(formulas[0].Body, 14), 2);
    // The token-length word equals the body size minus the 22 bytes before the tokens, so no bytes
    // are left over.
    EXPECT_EQ(WordAt(formulas[0].Body, 20), formulas[0].Body.size() - 22);
    // A text result is followed by its STRING record.
    const auto strings = WithId(records, 0x0207);
    ASSERT_EQ(strings.size(), 1u);
    // Eleven bytes: length word 4, flag byte 1 for 16-bit characters, then "text" as UTF-16LE.
    EXPECT_EQ(strings[0].Body, QByteArray("\x04\x00\x01t\0e\0x\0t\0", 11));

    // An unfinished formula is accepted when set; it is parsed only when saved, which fails with
    // EXLS_BADFORMULA.
    cells.GetCell(1, 0)->SetFormula("1+");
    EXPECT_EQ(XLSErrorOf([&] { SaveToBytes(file); }), EXLS_BADFORMULA);
}

// Error values in cells and as formula results go out as errors and come back as errors.
TEST(XLSWriter, ErrorValuesStayErrors) {
    // Unlike the other xlrd tests, this one fails when xlrd is missing instead of skipping.
    ASSERT_TRUE(HaveXlrd());
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    const QStringList texts = XLSErrorTexts();
    // Each known error text must map to a code, and a cell holding that code must print the same
    // text again.
    for (int i = 0; i < texts.size(); ++i) {
        uint8_t code = 0;
        ASSERT_TRUE(XLSErrorCode(texts[i], code));
        cells.GetCell(i, 0)->SetValue(VarFromError(code));
        EXPECT_EQ(cells.FindCell(i, 0)->ValueAsString(), texts[i]);
    }
    cells.GetCell(0, 1)->SetFormula("1/0");
    // The error value becomes the cached result of the formula, and it must stay an error and not
    // turn into a number.
    cells.GetCell(0, 1)->SetValue(VarFromError(0x07));
    // A code outside the known set is rejected when the value is built, before any cell sees it.
    EXPECT_EQ(XLSErrorOf([] { VarFromError(0x99); }), EXLS_BADCELLVALUE);

    TempFolder folder;
    const QString path = folder.File("errors.xls");
    file.SaveAs(path);
    const QJsonObject sheet = XlrdDump(path)["sheets"].toArray()[0].toObject();
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(CellOf(sheet, i, 0)["type"].toInt(), 5) << i; // xlrd's error cell
        EXPECT_EQ(uint8_t(CellOf(sheet, i, 0)["value"].toInt()),
                  cells.FindCell(i, 0)->Value().value<TXLSErrorValue>().Code);
    }
    EXPECT_EQ(CellOf(sheet, 0, 1)["type"].toInt(), 5);
    EXPECT_EQ(CellOf(sheet, 0, 1)["value"].toInt(), 0x07);

    // Reading back with this library's own reader checks that both the formula text and its error
    // result survive the round trip.
    TXLSFile read;
    read.OpenFile(path);
    TCells& back = read.Workbook().Sheets()[0].Cells();
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(back.FindCell(i, 0)->ValueAsString(), texts[i]);
    EXPECT_EQ(back.FindCell(0, 1)->Value(), VarFromError(0x07));
    EXPECT_EQ(back.FindCell(0, 1)->Formula(), "1/0");
}

TEST(XLSWriter, DateSerialsCountTheMissingLeapDay) {
    // Each input is a day count from 1899-12-30 (QDate's daysTo). Serials count a 29 February 1900
    // that the calendar lacks, so dates from 1900-03-01 on stay the same (61 days gives 61), while
    // earlier dates drop by one (1900-02-28 is 60 days and becomes 59; 1900-01-01 is 2 days and
    // becomes 1).
    struct Case {
        QDate Date;
        double Serial;
    } cases[] = {{QDate(1900, 3, 1), 61},
                 {QDate(1900, 2, 28), 59},
                 {QDate(1900, 1, 1), 1},
                 {QDate(2024, 1, 15), 45306}};
    for (const auto& c : cases) {
        const double value = QDate(1899, 12, 30).daysTo(c.Date);
        EXPECT_DOUBLE_EQ(DateToXLSSerial(value), c.Serial) << c.Date.toString().toStdString();
    }
    // A time of day alone stays a fraction of a day.
    EXPECT_DOUBLE_EQ(DateToXLSSerial(0.75), 0.75);
    // The 1904 system counts from 1904-01-01; a time of day alone stays there too.
    EXPECT_DOUBLE_EQ(DateToXLSSerial(QDate(1899, 12, 30).daysTo(QDate(2024, 2, 29)), true), 43889);
    EXPECT_DOUBLE_EQ(DateToXLSSerial(QDate(1899, 12, 30).daysTo(QDate(1904, 1, 2)), true), 1);
    EXPECT_DOUBLE_EQ(DateToXLSSerial(0.75, true), 0.75);

    // A whole serial goes as an RK record of hundredths; other serials as NUMBER.
    TXLSFile file;
    file.Workbook().Sheets()[0].Cells().GetCell(0, 0)->SetValue(VarFromDate(61));
    file.Workbook().Sheets()[0].Cells().GetCell(1, 0)->SetValue(VarFromDate(61.1234567));
    const auto records = RecordsOf(file);
    const auto rks = WithId(records, 0x027E);
    ASSERT_EQ(rks.size(), 1u);
    // The RK value sits after the three leading words of the body.
    const uint32_t rk = qFromLittleEndian<uint32_t>(rks[0].Body.constData() + 6);
    // Both low flag bits are set: the value is a whole number scaled by 100, so 61 is stored as
    // 6100 shifted left by two.
    EXPECT_EQ(rk & 3, 3u);
    // The arithmetic shift keeps the sign before the stored hundredths are divided back.
    EXPECT_DOUBLE_EQ((int32_t(rk) >> 2) / 100.0, 61);
    const auto numbers = WithId(records, RecNumber);
    ASSERT_EQ(numbers.size(), 1u);
    // A serial with more than hundredths goes in full as a NUMBER record, converted by the same
    // DateToXLSSerial.
    EXPECT_DOUBLE_EQ(DoubleAt(numbers[0].Body, 6), DateToXLSSerial(61.1234567));

    // A book in the 1904 system says so and writes its dates in it.
    EXPECT_EQ(WithId(records, 0x0022)[0].Body, Hex("0000"));
    file.Workbook().SetDate1904(true);
    const auto records1904 = RecordsOf(file);
    EXPECT_EQ(WithId(records1904, 0x0022)[0].Body, Hex("0100"));
    // The stored number becomes the 1904 serial: past 1900-03-01 there is no leap-day shift, only
    // the 1462-day offset.
    EXPECT_DOUBLE_EQ(DoubleAt(WithId(records1904, RecNumber)[0].Body, 6), 61.1234567 - 1462);
}

// Numbers that an RkNumber holds exactly go as RK, runs of them along a row as one MULRK, the rest as
// NUMBER; each reads back as the same kind and the same bits.
TEST(XLSWriter, NumbersGoAsRkWhereExactAndReadBackTheSame) {
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    // (1 << 29) - 1 is the largest integer an RK holds, so it joins the MULRK, while 1 << 29 does
    // not fit and goes as a NUMBER.
    const QVariant row0[] = {7,
                             -5,
                             (1 << 29) - 1,
                             1 << 29,
                             7.0,
                             1.25,
                             0.03,
                             -0.0,
                             0.5,
                             3.14159,
                             1099511627776.0,
                             -1e300,
                             VarFromDate(45000)};
    for (int c = 0; c < int(std::size(row0)); ++c)
        cells.GetCell(0, c)->SetValue(row0[c]);
    cells.GetCell(1, 5)->SetValue(3);
    cells.GetCell(2, 0)->SetValue(0.25);
    cells.GetCell(2, 1)->SetValue(QString("text"));
    cells.GetCell(2, 2)->SetValue(-2.5);

    const QByteArray bytes = SaveToBytes(file);
    const auto records = Records(WorkbookStream(bytes));
    // Row 0: A..C whole numbers (MULRK), D past 30 bits (NUMBER), E..I hundredths and -0 by its high
    // bits (MULRK), J (NUMBER), K by its high bits (RK), L (NUMBER), M a whole date serial (RK).
    const auto mulrks = WithId(records, 0x00BD);
    ASSERT_EQ(mulrks.size(), 2u);
    // Six bytes besides the cells plus six per cell: three cells, A to C, with the first column at
    // offset 2 and the last column in the final word.
    EXPECT_EQ(mulrks[0].Body.size(), 6 + 6 * 3);
    EXPECT_EQ(WordAt(mulrks[0].Body, 2), 0);
    EXPECT_EQ(WordAt(mulrks[0].Body, int(mulrks[0].Body.size()) - 2), 2);
    // Five cells, E to I, columns 4 to 8, in the second run along row 0.
    EXPECT_EQ(mulrks[1].Body.size(), 6 + 6 * 5);
    EXPECT_EQ(WordAt(mulrks[1].Body, 2), 4);
    EXPECT_EQ(WordAt(mulrks[1].Body, int(mulrks[1].Body.size()) - 2), 8);
    EXPECT_EQ(WithId(records, 0x027E).size(), 5u);    // K, M, row 1, A and C of row 2
    EXPECT_EQ(WithId(records, RecNumber).size(), 3u); // D, J, L

    // This reads the same bytes that were walked above, so the record counts and the read-back
    // describe one save.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TXLSFile read;
    read.OpenProtectedStream(&buffer, QString());
    TCells& back = read.Workbook().Sheets()[0].Cells();
    ASSERT_EQ(back.Count(), cells.Count());
    for (int i = 0; i < cells.Count(); ++i) {
        const TCell* written = cells.CellByIndex(i);
        const TCell* got = back.FindCell(written->Row(), written->Col());
        ASSERT_NE(got, nullptr) << written->Row() << "," << written->Col();
        // Comparing kinds and raw bits, not numbers, catches changes that compare equal as
        // doubles, such as -0.0 turning into 0.
        const TCellValue w = written->RawValue(), r = got->RawValue();
        // An integer past 30 bits goes as NUMBER and reads back as a double, as before.
        const TValueKind kind = written->Row() == 0 && written->Col() == 3 ? TValueKind::Double : w.Kind;
        EXPECT_EQ(r.Kind, kind) << written->Row() << "," << written->Col();
        // Text cells are checked only for their kind, because their values have no numeric bits.
        if (w.Kind == TValueKind::Text)
            continue;
        if (kind == w.Kind)
            EXPECT_EQ(r.Bits, w.Bits) << written->Row() << "," << written->Col();
        else
            EXPECT_EQ(r.Number, double(w.Int));
    }
}

TEST(XLSWriter, EmptySheetHasNoDimensionsAndStreamIsPadded) {
    TXLSFile file;
    const QByteArray stream = WorkbookStream(SaveToBytes(file));
    // The stream is padded with zeros to a multiple of 512 bytes; Records stops at the zero id
    // where the padding starts.
    EXPECT_EQ(stream.size() % 512, 0);
    const auto records = Records(stream);
    EXPECT_TRUE(WithId(records, RecDimensions).empty());
    // Two BOFs: one for the globals and one for the single default sheet.
    EXPECT_EQ(WithId(records, RecBOF).size(), 2u);
    EXPECT_TRUE(WithId(records, RecFilePass).empty());
    // The sheet's offset points at its BOF.
    const auto bound = WithId(records, RecBoundSheet);
    ASSERT_EQ(bound.size(), 1u);
    // The first dword of the sheet's bound-sheet record is a stream offset. The BOF found there,
    // with 0x0010 six bytes in (4 header bytes plus 2), shows that the offset was patched to the
    // sheet's real position.
    const uint32_t offset = qFromLittleEndian<uint32_t>(bound[0].Body.constData());
    EXPECT_EQ(WordAt(stream, int(offset)), RecBOF);
    EXPECT_EQ(WordAt(stream, int(offset) + 6), 0x0010);

    // A workbook with no sheets cannot be saved and fails with EXLS_NOSHEETS.
    file.Workbook().Sheets().Clear();
    EXPECT_EQ(XLSErrorOf([&] { SaveToBytes(file); }), EXLS_NOSHEETS);
}

// The shared-string table over continuation records, as another reader sees it and byte by byte.
TEST(XLSWriter, LongStringsSplitBetweenCharacters) {
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    QString wide;
    // Every third character is U+011F, outside Latin-1, which forces the whole entry into 16-bit
    // characters: about 40000 bytes of character data.
    for (int i = 0; i < 20000; ++i)
        wide += QChar(i % 3 == 0 ? 0x011F : 'a' + i % 26);
    // An 8-bit entry of 20000 one-byte characters, to check splits in the narrow form as well.
    const QByteArray narrow(20000, 'n');
    cells.GetCell(0, 0)->SetValue(QString("pad")); // shifts the long entries off any lucky boundary
    cells.GetCell(1, 0)->SetValue(wide);
    cells.GetCell(2, 0)->SetValue(narrow);
    cells.GetCell(3, 0)->SetValue(QString("tail"));
    TempFolder temp;
    const QString path = temp.File("sst.xls");
    file.SaveAs(path);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto records = Records(WorkbookStream(f.readAll()));
    int sst = -1;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].Id == RecSST)
            sst = int(i);
    ASSERT_GE(sst, 0);
    // Every continuation inside character data starts with the entry's width byte.
    int continuations = 0;
    for (size_t i = size_t(sst); i < records.size(); ++i) {
        // No record body may exceed 8224 bytes, including the SST itself.
        EXPECT_LE(records[i].Body.size(), 8224);
        // The SST's continuations are the records right after it; the first other record ends the
        // check.
        if (i > size_t(sst) && records[i].Id != RecContinue)
            break;
        if (records[i].Id == RecContinue) {
            ++continuations;
            EXPECT_TRUE(records[i].Body[0] == 0 || records[i].Body[0] == 1);
        }
    }
    // About 60000 bytes of character data at up to 8224 per record needs the SST plus at least
    // seven continuations.
    EXPECT_GE(continuations, 7);

    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    const QJsonObject s0 = XlrdDump(path)["sheets"].toArray()[0].toObject();
    EXPECT_EQ(CellOf(s0, 1, 0)["value"].toString(), wide);
    // The 8-bit entry must read back as the same Latin-1 text.
    EXPECT_EQ(CellOf(s0, 2, 0)["value"].toString(), QString::fromLatin1(narrow));
    EXPECT_EQ(CellOf(s0, 3, 0)["value"].toString(), "tail");
}

TEST(XLSWriter, SharedStringsAreDeduplicatedByTextWidthAndRuns) {
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    cells.GetCell(0, 0)->SetValue(QString("same"));
    cells.GetCell(0, 1)->SetValue(QString("same"));
    // The same text as an 8-bit string is a separate pool entry.
    cells.GetCell(0, 2)->SetValue(QByteArray("same")); // 8-bit: another entry
    cells.GetCell(1, 0)->SetValue(QString("rich"));
    cells.GetCell(1, 0)->SetRichFormat("1-2(style:b;);");
    cells.GetCell(1, 1)->SetValue(QString("rich"));
    cells.GetCell(1, 1)->SetRichFormat("1-2(style:b;);");
    // The same text with and without runs makes two separate entries.
    cells.GetCell(1, 2)->SetValue(QString("rich")); // no runs: another entry
    const auto sst = WithId(RecordsOf(file), RecSST);
    ASSERT_EQ(sst.size(), 1u);
    // The count at offset 4 of the SST body is the number of distinct entries: "same" twice by
    // width, plus "rich" with and without runs, making 4.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(sst[0].Body.constData() + 4), 4u);
    // This saves a second time; each body holds its pool index at offset 6, after three words.
    const auto labels = WithId(RecordsOf(file), 0x00FD);
    ASSERT_EQ(labels.size(), 6u);
    std::vector<uint32_t> indexes;
    for (const auto& l : labels)
        indexes.push_back(qFromLittleEndian<uint32_t>(l.Body.constData() + 6));
    EXPECT_EQ(indexes[0], indexes[1]);
    EXPECT_NE(indexes[0], indexes[2]);
    EXPECT_EQ(indexes[3], indexes[4]);
    EXPECT_NE(indexes[3], indexes[5]);
}

// Texts that are all QStrings set by the program are distinct in the pool: their entries are added
// without a look, and a rich entry of the same text stays an entry of its own.
TEST(XLSWriter, SharedStringsOfDistinctTextsAreOneEntryEach) {
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    const QString texts[] = {"a", "b", "a", "c", "b", "a"};
    for (int i = 0; i < int(std::size(texts)); ++i)
        cells.GetCell(i, 0)->SetValue(texts[i]);
    cells.GetCell(0, 1)->SetValue(QString("a"));
    cells.GetCell(0, 1)->SetRichFormat("1-1(style:b;);");
    const auto records = RecordsOf(file);
    const auto sst = WithId(records, RecSST);
    ASSERT_EQ(sst.size(), 1u);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(sst[0].Body.constData() + 4), 4u); // a, b, c and rich a
    std::map<std::pair<int, int>, uint32_t> index;
    for (const auto& l : WithId(records, 0x00FD))
        index[{WordAt(l.Body, 0), WordAt(l.Body, 2)}] = qFromLittleEndian<uint32_t>(l.Body.constData() + 6);
    // Seven labelled cells: six in column 0 and the rich one at B1.
    ASSERT_EQ(index.size(), 7u);
    const auto at = [&](int Row, int Col) { return index[std::make_pair(Row, Col)]; };
    EXPECT_EQ(at(0, 0), at(2, 0));
    EXPECT_EQ(at(0, 0), at(5, 0));
    EXPECT_EQ(at(1, 0), at(4, 0));
    EXPECT_NE(at(0, 0), at(1, 0));
    EXPECT_NE(at(0, 0), at(3, 0));
    EXPECT_NE(at(0, 0), at(0, 1));
}

TEST(XLSWriter, MergedCellsGoInRecordsOf1024) {
    TXLSFile file;
    TSheet& sheet = file.Workbook().Sheets()[0];
    TRange& range = sheet.Ranges().Add();
    // 1500 separate 2x2 rectangles at rows 2i to 2i+1, columns 0-1.
    for (int i = 0; i < 1500; ++i)
        range.AddRect(i * 2, i * 2 + 1, 0, 1);
    range.MergeCells();
    const auto merged = WithId(RecordsOf(file), RecMergedCells);
    ASSERT_EQ(merged.size(), 2u);
    // Records hold at most 1024 rectangles, so 1500 split into 1024 and 476.
    EXPECT_EQ(WordAt(merged[0].Body, 0), 1024);
    EXPECT_EQ(WordAt(merged[1].Body, 0), 476);
    // Two bytes for the count plus eight bytes per rectangle.
    EXPECT_EQ(merged[1].Body.size(), 2 + 8 * 476);
    // Rectangle i starts at row 2i, so the second record begins with row 2048.
    EXPECT_EQ(WordAt(merged[1].Body, 2), 2048); // first row of rectangle 1024
}

TEST(XLSWriter, WindowZoomAndFrozenPanes) {
    struct Case {
        int Row, Column, ExpectedPane;
    } cases[] = {{3, 0, 2}, {0, 2, 1}, {3, 2, 0}};
    for (const auto& c : cases) {
        TXLSFile file;
        TSheet& sheet = file.Workbook().Sheets()[0];
        sheet.Freeze(c.Row, c.Column);
        const auto records = RecordsOf(file);
        // A frozen sheet at the default zoom writes no zoom record.
        EXPECT_TRUE(WithId(records, RecScl).empty());
        const auto pane = WithId(records, RecPane);
        ASSERT_EQ(pane.size(), 1u);
        // The pane record holds the column split first and the row split second, the reverse of
        // Freeze's arguments.
        EXPECT_EQ(WordAt(pane[0].Body, 0), c.Column);
        EXPECT_EQ(WordAt(pane[0].Body, 2), c.Row);
        EXPECT_EQ(uint8_t(pane[0].Body[8]), c.ExpectedPane);
        const auto window = WithId(records, 0x023E);
        // Both bits of the mask 0x0108 in the window's option word must be set for every frozen
        // case.
        EXPECT_EQ(WordAt(window[0].Body, 0) & 0x0108, 0x0108);
    }
    TXLSFile file;
    // A zoom other than the default adds a zoom record with 75 as its first word, and without
    // freezing there is no pane record.
    file.Workbook().Sheets()[0].WindowOptions.ZoomPercent = 75;
    const auto records = RecordsOf(file);
    EXPECT_TRUE(WithId(records, RecPane).empty());
    const auto scl = WithId(records, RecScl);
    ASSERT_EQ(scl.size(), 1u);
    EXPECT_EQ(WordAt(scl[0].Body, 0), 75);
}

// An encrypted save as an independent decryption and xlrd read it.
TEST(XLSWriter, EncryptedFileDecryptsWithThePassword) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    // 300 rows spread the data over many cipher blocks and over both sheets' substreams.
    for (int r = 0; r < 300; ++r) {
        cells.GetCell(r, 0)->SetValue(QString("row %1").arg(r));
        cells.GetCell(r, 1)->SetValue(r * 1.5);
    }
    file.Workbook().Sheets().Add("Second").Cells().GetCell(0, 0)->SetValue(QString("second"));
    TempFolder temp;
    const QString path = temp.File("secret.xls");
    // A 15-character password is accepted.
    file.SaveAsProtected(path, "fifteen chars!!");

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stream = WorkbookStream(f.readAll());
    // The encrypted stream is padded to a multiple of 1024 bytes, not only 512.
    EXPECT_EQ(stream.size() % 1024, 0);
    const auto records = Records(stream);
    ASSERT_GE(records.size(), 3u);
    // FILEPASS must come right after the first BOF, so that readers find it before any encrypted
    // record.
    EXPECT_EQ(records[1].Id, RecFilePass);
    EXPECT_EQ(GetFileProtectionMethod(path), 10);

    const QJsonArray sheets = XlrdDump(path, "fifteen chars!!")["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject s0 = sheets[0].toObject();
    EXPECT_EQ(CellOf(s0, 299, 0)["value"].toString(), "row 299");
    // 299 * 1.5 = 448.5, so the last row decrypted correctly.
    EXPECT_DOUBLE_EQ(CellOf(s0, 299, 1)["value"].toDouble(), 448.5);
    EXPECT_EQ(CellOf(sheets[1].toObject(), 0, 0)["value"].toString(), "second");

    // One more character, 16, makes the save throw.
    EXPECT_THROW(file.SaveAsProtected(temp.File("long.xls"), "sixteen chars!!!"), Exception);
}

TEST(XLSWriter, ProtectedWorkbookUsesTheDefaultPasswordOnlyForFiles) {
    TXLSFile file;
    // Protecting the workbook alone, with no file password, still encrypts a saved file, using the
    // default password.
    file.Workbook().Protect("pw");
    TempFolder temp;
    const QString path = temp.File("protected.xls");
    file.SaveAs(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Records(WorkbookStream(f.readAll()))[1].Id, RecFilePass);
    // Since that password is the default, the file opens without one.
    EXPECT_EQ(GetFileProtectionMethod(path), 0); // opens without a password

    // A stream save with an empty password adds no FILEPASS; only the workbook password record
    // remains.
    const auto records = RecordsOf(file);
    EXPECT_TRUE(WithId(records, RecFilePass).empty());
    const auto password = WithId(records, 0x0013);
    ASSERT_EQ(password.size(), 1u);
    // That record's first word is the hash of the workbook password.
    EXPECT_EQ(WordAt(password[0].Body, 0), XLSPasswordHash("pw"));
}

TEST(XLSWriter, ReportsProgressUpToOne) {
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    for (int i = 0; i < 50; ++i)
        cells.GetCell(i, 0)->SetValue(i);
    std::vector<double> rates;
    // Each progress call adds the reported rate, in order.
    file.OnProgress = [&](TObject*, double rate) { rates.push_back(rate); };
    SaveToBytes(file);
    ASSERT_FALSE(rates.empty());
    EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
    EXPECT_DOUBLE_EQ(rates.front(), 0);
    EXPECT_DOUBLE_EQ(rates.back(), 1);
    // With 50 cells, more than 50 reports show that progress is reported at a finer step than one
    // report per cell.
    EXPECT_GT(rates.size(), 50u);
}

TEST(XLSWriter, CommentsAndPicturesOpenInXlrd) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    TXLSFile file;
    TSheet& sheet = file.Workbook().Sheets()[0];
    sheet.Cells().GetCell(0, 0)->SetValue(QString("value"));
    // A comment with author, rich runs and size; XlrdNotes lists it as "row,col:text/author".
    sheet.CellComments().Comment(0, 0)->AssignWithSize(QString::fromUtf8("Not metni ş"), "Yazar",
                                                       "1-3(style:b;);", 120, 60, false);
    // A comment set by text alone has an empty author, hence the "/" with nothing after it.
    sheet.CellComments().Comment(4, 2)->SetText("second");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    TEasyStream stream;
    stream.WriteBytes(png.constData(), int(png.size()));
    // A PNG picture on the same sheet, so that its drawing records sit beside the comment ones and
    // xlrd must still read both.
    sheet.Images().AddFromStream(stream, 0, 0, 3, 1);
    file.Workbook().Sheets().Add("Other").CellComments().Comment(1, 1)->SetText("other sheet");
    TempFolder temp;
    const QString path = temp.File("notes.xls");
    file.SaveAs(path);

    const QJsonArray sheets = XlrdDump(path)["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(XlrdNotes(sheets[0].toObject()),
              QStringList({QString::fromUtf8("0,0:Not metni ş/Yazar"), "4,2:second/"}));
    EXPECT_EQ(CellOf(sheets[0].toObject(), 0, 0)["value"].toString(), "value");
    // The comment on the second sheet must reach that sheet's notes, not the first sheet's.
    EXPECT_EQ(sheets[1].toObject()["notes"].toArray()[0].toArray()[2].toString(), "other sheet");
}

TEST(XLSWriter, AFailedSaveLeavesNoNamesBehind) {
    TXLSFile file;
    TSheet& sheet = file.Workbook().Sheets()[0];
    sheet.Ranges().AddFromA1Ref("A1:B2").SetName("Area");
    TCell* bad = sheet.Cells().GetCell(5, 5);
    // A formula that fails to parse makes the save throw after names may already have been built.
    bad->SetFormula("1+");
    EXPECT_EQ(XLSErrorOf([&] { SaveToBytes(file); }), EXLS_BADFORMULA);
    bad->Clear();
    // After clearing the bad cell, exactly one name record is written, so the failed save left no
    // copy of "Area" behind.
    EXPECT_EQ(WithId(RecordsOf(file), 0x0018).size(), 1u);
    EXPECT_EQ(WithId(RecordsOf(file), 0x0018).size(), 1u); // and once more on the next save
}

// Sheet names that the code page cannot tell apart still keep every sheet's names.
TEST(XLSWriter, NamesOfEverySheetAreWritten) {
    // The global code page is saved here and put back below, so later tests see it unchanged.
    const int codePage = XLSCodePage();
    TXLSFile file;
    // Code page 1254 cannot encode either Cyrillic name, so both sheet names become the same text.
    file.SetCodePage(1254);
    TSheets& sheets = file.Workbook().Sheets();
    sheets[0].SetName(QString::fromUtf8("ЖЖ"));
    sheets.Add(QString::fromUtf8("ЮЮ"));
    sheets.Add("Alpha");
    sheets[0].Ranges().AddFromA1Ref("A1").SetName("First");
    sheets[1].Ranges().AddFromA1Ref("A1").SetName("Second");
    sheets[1].PageSetup().PrintArea().AddRect(0, 1, 0, 1);
    sheets[2].Ranges().AddFromA1Ref("A1").SetName("Third");
    QStringList names;
    for (const auto& record : WithId(RecordsOf(file), 0x0018)) {
        // The name's length is at byte 3 and its text starts at byte 14 with a flag byte. A zero
        // flag with length 1 marks a built-in name whose code is at byte 15; other names are read
        // as UTF-16 from byte 15.
        const int length = uint8_t(record.Body[3]);
        names << (record.Body[14] == 0 && length == 1
                      ? QString("builtin %1").arg(int(record.Body[15]))
                      : QString::fromUtf16(reinterpret_cast<const char16_t*>(record.Body.constData() + 15),
                                           length));
    }
    // Restored before the check, so a failing expectation cannot leave the code page changed.
    SetXLSCodePage(codePage);
    // "??" sorts before "Alpha"; the two sheets behind it keep their order.
    EXPECT_EQ(names, QStringList({"First", "Second", "builtin 6", "Third"}));
}

// Validations of several kinds, one of them reaching into another workbook: DVAL and the DV records
// close the sheet after its hyperlinks, the globals hold every link the rules use, and the rules
// read back from the file's own records.
TEST(XLSWriter, ValidationsFollowTheHyperlinks) {
    TXLSFile file;
    TSheets& sheets = file.Workbook().Sheets();
    TSheet& sheet = sheets[0];
    sheets.Add("Plain");
    sheet.Cells().GetCell(0, 0)->SetHyperlink("https://example.com/");
    TCellValidations& rules = sheet.CellValidations();
    TCellValidationMessages messages;
    // An explicit list whose items are split at ';', written below as a single string constant.
    const TCellValidation& list = rules.AddExplicitListValidation(QString::fromUtf8("Evet;Hayır;Belki"), u';',
                                                                  true, messages, 1, 4, 1, 1);
    // These messages are changed after the list is added; the check below compares each rule with
    // itself, so it holds whichever messages the list kept.
    messages.InputTitle = "Adet";
    messages.ErrorMessage = QString::fromUtf8("1 ile 10 arası");
    messages.ErrorStyle = cveWarning;
    const TCellValidation& whole =
        rules.AddValidation(cvtIsInteger, cvoBetween, "1", "10", messages, 0, 2, 2, 2);
    const TCellValidation& custom = rules.AddValidation(cvtCustomFormula, cvoNone, "LEN(D1)<5", "",
                                                        TCellValidationMessages(), 0, 9, 3, 3);
    const TCellValidation& external =
        rules.AddListValidation("'[Book2.xls]Data'!$A$1:$A$3", true, TCellValidationMessages(), 0, 0, 4, 4);
    TempFolder temp;
    const QString path = temp.File("rules.xls");
    file.SaveAs(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto records = Records(WorkbookStream(f.readAll()));

    const auto own = SheetRecords(records, 0);
    ASSERT_GE(own.size(), 7u);
    // The tail of the sheet: HLINK, the validation header, the four rules in order, then the end
    // record.
    const size_t last = own.size() - 1;
    EXPECT_EQ(own[last].Id, 0x000A);
    EXPECT_EQ(own[last - 6].Id, 0x01B8); // HLINK
    EXPECT_EQ(own[last - 5].Id, 0x01B2);
    // The header's final dword, 4, matches the number of rule records that follow.
    EXPECT_EQ(own[last - 5].Body.toHex(), QByteArray("0400"
                                                     "00000000"
                                                     "00000000"
                                                     "ffffffff"
                                                     "04000000"));
    for (size_t i = last - 4; i < last; ++i)
        EXPECT_EQ(own[i].Id, 0x01BE);
    // A sheet without rules gets no validation header.
    EXPECT_TRUE(WithId(SheetRecords(records, 1), 0x01B2).empty());
    // The explicit list is one string constant with U+0000 between the items.
    const QByteArray items = WideToRawBytes(QString::fromUtf8("Evet")) + QByteArray(2, '\0') +
                             WideToRawBytes(QString::fromUtf8("Hayır")) + QByteArray(2, '\0') +
                             WideToRawBytes(QString::fromUtf8("Belki"));
    EXPECT_TRUE(own[last - 4].Body.contains(items));

    // The rules decode against the link table the globals carry.
    TXLSLinkTable links;
    // Builds the link table from the same records the file's globals carry, using AddSupbook and
    // AddExternsheet.
    for (const auto& r : records) {
        if (r.Id == 0x01AE)
            links.AddSupbook(r.Body);
        else if (r.Id == 0x0017)
            links.AddExternsheet(r.Body);
    }
    // Local sheet names are added in sheet order, so that sheet references in the rules resolve.
    links.LocalDocument().AddSheetName(sheet.Name());
    links.LocalDocument().AddSheetName("Plain");
    TPtgParser decoder(&links);
    const TCellValidation* written[] = {&list, &whole, &custom, &external};
    for (size_t i = 0; i < 4; ++i) {
        TCellValidation read;
        ParseDVRecord(own[last - 4 + i].Body, read, decoder, true);
        const TCellValidation& rule = *written[i];
        EXPECT_EQ(read.ValidationType, rule.ValidationType) << i;
        // A rule with no operator reads back as cvoBetween, the operator the record stores by
        // default.
        EXPECT_EQ(read.ValidationOperation,
                  rule.ValidationOperation == cvoNone ? cvoBetween : rule.ValidationOperation)
            << i;
        EXPECT_EQ(read.Expression1, rule.Expression1) << i;
        EXPECT_EQ(read.Expression2, rule.Expression2) << i;
        EXPECT_EQ(read.InputTitle, rule.InputTitle) << i;
        EXPECT_EQ(read.ErrorMessage, rule.ErrorMessage) << i;
        EXPECT_EQ(read.ErrorStyle, rule.ErrorStyle) << i;
        ASSERT_EQ(read.Rects.Count(), 1) << i;
        EXPECT_EQ(read.Rects.Rect(0), rule.Rects.Rect(0)) << i;
    }

    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    const QJsonArray read = XlrdDump(path)["sheets"].toArray();
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].toObject()["hyperlinks"].toArray()[0].toArray()[2].toString(), "https://example.com/");
}

// A rule over more rectangles than one record holds goes on in CONTINUE records.
TEST(XLSWriter, LongValidationRecordsContinue) {
    TXLSFile file;
    // The rule starts with one rectangle from AddValidation; the loop adds 1099 more, making 1100.
    TCellValidation& rule = file.Workbook().Sheets()[0].CellValidations().AddValidation(
        cvtIsNumber, cvoGT, "0", "", TCellValidationMessages(), 0, 0, 0, 0);
    for (int i = 1; i < 1100; ++i)
        rule.Rects.AddRect(i * 2, i * 2, 1, 1);
    const auto own = SheetRecords(RecordsOf(file), 0);
    size_t dv = 0;
    while (dv < own.size() && own[dv].Id != 0x01BE)
        ++dv;
    ASSERT_LT(dv + 2, own.size());
    // The first part is filled to the 8224-byte limit and the rest goes in one CONTINUE, then the
    // sheet ends.
    EXPECT_EQ(own[dv].Body.size(), 8224);
    EXPECT_EQ(own[dv + 1].Id, RecContinue);
    EXPECT_EQ(own[dv + 2].Id, 0x000A);

    TXLSLinkTable links;
    TPtgParser decoder(&links);
    TCellValidation read;
    // Joining the two bodies gives the full rule, which parses back with every rectangle.
    ParseDVRecord(own[dv].Body + own[dv + 1].Body, read, decoder, true);
    EXPECT_EQ(read.Rects.Count(), 1100);
    EXPECT_EQ(read.Rects.Rect(1099), rule.Rects.Rect(1099));
    EXPECT_EQ(read.ValidationOperation, cvoGT);
}

// Another reader takes bold from the font's option flags, not only from its weight.
TEST(XLSWriter, BoldFontsReadAsBoldInXlrd) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    const struct {
        bool Bold, Italic;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (int c = 0; c < 4; ++c) {
        cells.GetCell(0, c)->SetValue(c);
        cells.GetCell(0, c)->SetFontBold(cases[c].Bold);
        cells.GetCell(0, c)->SetFontItalic(cases[c].Italic);
    }
    TempFolder temp;
    const QString path = temp.File("bold.xls");
    file.SaveAs(path);
    // The script follows each cell's XF to its font and prints the bold and italic flags xlrd
    // derived.
    const char* script = R"(
sheet = book.sheet_by_index(0)
for c in range(sheet.ncols):
    font = book.font_list[book.xf_list[sheet.cell_xf_index(0, c)].font_index]
    print('%d,%d' % (font.bold, font.italic))
)";
    EXPECT_EQ(XlrdLines(path, script), QStringList({"0,0", "1,0", "0,1", "1,1"}));
}

// Range names are workbook-wide and built-in names belong to their sheet; a name that another sheet
// already uses (in any letter case) belongs to its own sheet, so both stay defined.
TEST(XLSWriter, NameScopesAsXlrdSeesThem) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    TXLSFile file;
    TSheets& sheets = file.Workbook().Sheets();
    sheets[0].SetName("One");
    sheets.Add("Two");
    sheets[0].Ranges().AddFromA1Ref("A1:B2").SetName("Header");
    sheets[0].Ranges().AddFromA1Ref("A1:A5").SetName("Data");
    sheets[0].PageSetup().PrintArea().AddRect(0, 9, 0, 3);
    // "DATA" matches "Data" on the first sheet in another letter case, so it is scoped to sheet
    // Two.
    sheets[1].Ranges().AddFromA1Ref("B1:B3").SetName("DATA");
    sheets[1].PageSetup().PrintTitleRows(0, 1);
    TempFolder temp;
    const QString path = temp.File("names.xls");
    file.SaveAs(path);
    const char* script = R"(
for n in book.name_obj_list:
    print('%s %d %s' % (n.name, n.scope, n.result.text))
)";
    // Scope -1 means workbook-wide and 0 or 1 is a sheet index. Built-in names and the clashing
    // "DATA" are sheet-scoped, and names are listed grouped by sheet.
    EXPECT_EQ(XlrdLines(path, script),
              QStringList({"Header -1 One!$A$1:$B$2", "Data -1 One!$A$1:$A$5", "Print_Area 0 One!$A$1:$D$10",
                           "DATA 1 Two!$B$1:$B$3", "Print_Titles 1 Two!$A$1:$IV$2"}));
}
