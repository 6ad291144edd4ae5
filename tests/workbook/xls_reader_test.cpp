/*
 * Tests TXLSReader and TXLSFile on BIFF8 workbook streams built record by record. TBody writes
 * little-endian fields, Rec adds the record header, helpers such as BOF, BoundSheet, Cell and XF
 * make common records, Book joins a globals part with one sheet, and Compound stores the stream in
 * an in-memory compound file. LoadFile and Load run the reader into a TLoaded, whose helpers then
 * look up sheets and cell values. Other tests save files with TXLSFile or outside Python tools and
 * read them back, damage them at random, or load files made to ask for far more work than their
 * size, then check values, raised messages and the memory a load keeps.
 */
#include "support/temp_folder.h"
#include "workbook/biff/biff_stream.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/read_budget.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/file/xls_reader.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook/model/xls_cell_validation.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

// Little-endian record bodies.
struct TBody {
    // The body built so far. Each appender returns *this, so fields chain in file order.
    QByteArray Bytes;
    // Appends only the low byte of v; larger values are cut to 8 bits.
    TBody& B(int v) {
        Bytes.append(char(v));
        return *this;
    }
    // Appends v as two little-endian bytes, so a negative int keeps its low 16 bits: W(-1) writes
    // ff ff.
    TBody& W(int v) {
        char b[2];
        qToLittleEndian(uint16_t(v), b);
        Bytes.append(b, 2);
        return *this;
    }
    TBody& D(uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        Bytes.append(b, 4);
        return *this;
    }
    // Copies the IEEE bits of v into an integer without converting the value, then writes them
    // little-endian as the record layout expects.
    TBody& F(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        Bytes.append(b, 8);
        return *this;
    }
    TBody& S(const QByteArray& s) {
        Bytes.append(s);
        return *this;
    }
    // cch, option byte and characters: 8-bit for Latin-1 text, else UTF-16.
    TBody& Str(const QString& s, bool byteLength = false) {
        // Sheet names use a one-byte count and most other strings a two-byte one. Both count
        // characters, not bytes.
        byteLength ? B(int(s.size())) : W(int(s.size()));
        return Chars(s);
    }
    TBody& Chars(const QString& s) {
        bool wide = false;
        // A single character above U+00FF makes the whole string UTF-16, because one option byte
        // describes all its characters.
        for (QChar c : s)
            wide |= c.unicode() > 0xFF;
        B(wide ? 1 : 0);
        if (wide)
            S(QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2));
        else
            S(s.toLatin1());
        return *this;
    }
    operator QByteArray() const { return Bytes; }
};

// A record is its id, the body length and the body. The length field is 16 bits, so bodies must
// stay under 65536 bytes.
QByteArray Rec(int id, const QByteArray& body = {}) {
    return TBody().W(id).W(int(body.size())).S(body);
}

QByteArray BOF(int type) {
    // Version word 0x0600 marks BIFF8, and then the substream type follows. The tests use 5 for
    // the workbook globals, 0x10 for a worksheet and 0x20 for a chart inside a sheet.
    return Rec(0x0809, TBody().W(0x0600).W(type).W(0).W(0).D(0).D(0));
}

// The end of a substream has no body.
const QByteArray EOFRec = Rec(0x000A);

QByteArray BoundSheet(const QString& name, int visibility = 0) {
    // The stream position defaults to 0, since the reader does not need it to find the sheet (see
    // SheetPositionsOnlyGuideTheReservation). Visibility 1 hides the sheet.
    return Rec(0x0085, TBody().D(0).W(visibility).Str(name, true));
}

QByteArray Cell(int id, int row, int col, int xf, const QByteArray& rest) {
    // Every cell record starts with row, column and XF index, and rest supplies the
    // record-specific part.
    return Rec(id, TBody().W(row).W(col).W(xf).S(rest));
}

QByteArray Number(int row, int col, double v, int xf = 0) {
    return Cell(0x0203, row, col, xf, TBody().F(v));
}

// An XF record built from TXFData. The solid fill of a non-plain XF gives a blank cell something
// worth keeping (see BlankCellsOnlyWithTheirOptionAndAFormat).
QByteArray XF(int ifmt, bool plain = true) {
    TXFData data;
    data.FormatIndex = uint16_t(ifmt);
    if (!plain)
        data.FillPattern = xlPatternSolid;
    return Rec(0x00E0, BuildXFRecord(data));
}

// A one-sheet workbook stream: globals, then the sheet's records.
QByteArray Book(const QByteArray& globals, const QByteArray& sheet) {
    // The sheet is named Sheet1 and is the only one. The globals go between the globals BOF and
    // the sheet list.
    return BOF(5) + globals + BoundSheet("Sheet1") + EOFRec + BOF(0x10) + sheet + EOFRec;
}

QByteArray Compound(const QByteArray& stream, const QByteArray& name = "Workbook") {
    // Stores the stream under name in an in-memory compound file and returns the file's bytes. Any
    // name other than Workbook gives a file whose stream the reader cannot find.
    TCFile file(cfCreateNewInMemory);
    file.Root()->AddNewStream(name)->WriteBytes(stream);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    file.SaveLockBytesToStream(out);
    return out.data();
}

struct TLoaded {
    // Filled by a load. The workbook starts with one sheet, and the link table is handed to the
    // reader along with it.
    TWorkbook Book{1};
    TXLSLinkTable Links;
    TSheet& Sheet(int i = 0) { return Book.Sheets()[i]; }
    // Null when the reader made no cell at that place.
    TCell* At(int row, int col, int sheet = 0) { return Sheet(sheet).Cells().FindCell(row, col); }
    QVariant Value(int row, int col, int sheet = 0) {
        TCell* cell = At(row, col, sheet);
        // Returns an invalid QVariant for a missing cell, so a value check fails instead of
        // dereferencing null.
        return cell ? cell->Value() : QVariant();
    }
};

TReaderOptions AllOptions() {
    // Positional initialisation of TReaderOptions. Tests that need another choice change one named
    // field of the result.
    return {true, true, true, true, false, false};
}

void LoadFile(TLoaded& loaded, const QByteArray& file, const TReaderOptions& options = AllOptions(),
              const QString& password = {}) {
    // QBuffer needs a non-const array, so the file is copied first.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TXLSReader reader(loaded.Book, loaded.Links);
    reader.ReadFromStream(&buffer, password, options);
}

void Load(TLoaded& loaded, const QByteArray& stream, const TReaderOptions& options = AllOptions()) {
    LoadFile(loaded, Compound(stream), options);
}

double DateOf(const QVariant& v) {
    // The day count that a date value holds.
    return v.value<TXLSDate>().Value;
}

QByteArray WorkbookStreamOf(QByteArray file) {
    // Returns only the Workbook stream of a saved file, so tests can compare record bytes. The
    // result is empty when the file has no such stream.
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    TCFile cfile(buffer);
    auto* stream = dynamic_cast<TCFileStream*>(cfile.Root()->FindItem("Workbook"));
    return stream ? stream->Data() : QByteArray();
}

// A workbook of our writer with a bit of everything, drawings included.
QByteArray WriterSample(const TempFolder& folder) {
    // A 6x4 red picture saved as PNG in the temporary folder, to be placed as an image on the
    // first sheet.
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = folder.File("p.png");
    EXPECT_TRUE(picture.save(png, "PNG"));

    TXLSFile source;
    source.SetListSeparator(',');
    TWorkbook& book = source.Workbook();
    // The Turkish letters here and in the cells below are above U+00FF, so the saved strings must
    // be UTF-16.
    book.Sheets().Add(QString::fromUtf8("İkinci"));
    TSheet& sheet = book.Sheets()[0];
    TCells& cells = sheet.Cells();
    cells.GetCell(0, 0)->SetValue(QString::fromUtf8("Başlık"));
    cells.GetCell(0, 0)->SetFontBold(true);
    cells.GetCell(0, 1)->SetValue(7.5);
    cells.GetCell(0, 1)->SetFillPattern(xlPatternSolid);
    cells.GetCell(0, 1)->SetFillPatternBGColorIndex(3);
    // Serial 45351 as a date; WhatTheWriterSavesReadsBackEqual reads this number back.
    cells.GetCell(1, 0)->SetValue(VarFromDate(45351));
    cells.GetCell(1, 1)->SetValue(true);
    cells.GetCell(2, 0)->SetFormula("B1*2");
    cells.GetCell(3, 0)->SetHyperlink("https://example.com/a");
    TRange& merged = sheet.Ranges().AddFromA1Ref("C1:D2");
    merged.MergeCells();
    TRange& named = sheet.Ranges().AddFromA1Ref("A1:B2");
    named.SetName("Tablo");
    // The print area covers rows 0-9 by columns 0-3, and row 0 repeats on each page.
    sheet.PageSetup().PrintArea().AddRect(0, 9, 0, 3);
    sheet.PageSetup().PrintTitleRows(0, 0);
    sheet.CellComments().Comment(1, 1)->Assign("not", "Ali", {}, false);
    // The image is anchored at row and column 5; the read-back test checks both.
    sheet.Images().AddStretch(png, 5, 5, 7, 8);
    sheet.Freeze(1, 1);
    // The list entries are separated by ';' here and read back joined by the file's list
    // separator.
    sheet.CellValidations().AddExplicitListValidation(QString::fromUtf8("Evet;Hayır"), ';', true,
                                                      TCellValidationMessages(), 5, 6, 0, 0);
    sheet.CellValidations().AddValidation(cvtIsInteger, cvoBetween, "1", "10", TCellValidationMessages(), 0,
                                          2, 2, 2);
    // The second sheet is hidden and holds one UTF-16 cell, so visibility and the second sheet's
    // strings both go through the writer.
    book.Sheets()[1].SetVisible(false);
    book.Sheets()[1].Cells().GetCell(4, 4)->SetValue(QString::fromUtf8("ğ"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    source.SaveToStream(buffer);
    return buffer.data();
}

} // namespace

TEST(XLSReader, ReadsEveryKindOfCellRecord) {
    // Two shared strings: eins in 8-bit form and a Turkish string in UTF-16. LABELSST index 1
    // gives the second string and index 0 the first.
    const QByteArray sst = Rec(0x00FC, TBody().D(2).D(2).Str("eins").Str(QString::fromUtf8("Ğüz")));
    // MULRK: row 3, first column 1, two (XF, RK) pairs, last column 2. (7 << 2) | 2 sets the
    // integer bit and clears the divide-by-100 bit, so it reads 7. (1234 << 2) | 3 sets both, so
    // it reads 1234 / 100 = 12.34.
    const QByteArray mulrk = Rec(0x00BD, TBody().W(3).W(1).W(0).D((7 << 2) | 2).W(0).D((1234 << 2) | 3).W(2));
    // The cached result has its top word at 0xFFFF, which marks a non-number. Its first byte then
    // tells the kind: 0 is a string, 1 is a Boolean with its value in the third byte, and 2 is an
    // error with its code in the third byte. The token length is 0.
    const QByteArray formulaString = Cell(0x0006, 5, 0, 0, TBody().W(0).W(0).W(0).W(0xFFFF).W(0).D(0).W(0));
    const QByteArray formulaBool = Cell(0x0006, 5, 1, 0, TBody().W(1).W(1).W(0).W(0xFFFF).W(0).D(0).W(0));
    const QByteArray formulaError = Cell(0x0006, 5, 2, 0, TBody().W(2).W(0x2A).W(0).W(0xFFFF).W(0).D(0).W(0));
    // The RK 0x3FF00000 holds the top 30 bits of the double 1.0 with both flag bits clear.
    // uint32_t(-5) << 2 | 2 is the integer -5. The BOOLERR 0x0107 means value 7 with the error
    // flag set, and 0x0199 means error 0x99.
    const QByteArray sheet =
        Rec(0x0207, TBody().Str("orphan")) + // no formula waits for it
        Cell(0x00FD, 0, 0, 0, TBody().D(1)) + Cell(0x00FD, 0, 1, 0, TBody().D(0)) + Number(1, 0, 2.5) +
        Cell(0x027E, 1, 1, 0, TBody().D(0x3FF00000)) + // RK double 1.0
        Cell(0x027E, 1, 2, 0, TBody().D(uint32_t(-5) << 2 | 2)) + mulrk +
        Cell(0x0204, 2, 0, 0, TBody().Str("plain")) +
        Cell(0x0204, 2, 1, 0, TBody().Str(QString::fromUtf8("ğ"))) + Cell(0x0204, 2, 2, 0, TBody().W(0)) +
        Cell(0x0205, 4, 0, 0, TBody().W(1)) + Cell(0x0205, 4, 1, 0, TBody().W(0)) +
        Cell(0x0205, 4, 2, 0, TBody().W(0x0107)) + Cell(0x0205, 4, 3, 0, TBody().W(0x0199)) + // no such error
        formulaString + Rec(0x0207, TBody().Str("result")) + formulaBool + formulaError;
    TLoaded l;
    // The second sheet entry has visibility 1, so Gizli is hidden. The second worksheet substream
    // holds only the 9 that the last check reads.
    Load(l, BOF(5) + sst + BoundSheet("Data") + BoundSheet("Gizli", 1) + EOFRec + BOF(0x10) + sheet + EOFRec +
                BOF(0x10) + Number(0, 0, 9) + EOFRec);

    ASSERT_EQ(l.Book.Sheets().Count(), 2);
    EXPECT_EQ(l.Sheet(0).Name(), "Data");
    EXPECT_TRUE(l.Sheet(0).Visible());
    EXPECT_FALSE(l.Sheet(1).Visible());
    EXPECT_EQ(l.Value(0, 0).toString(), QString::fromUtf8("Ğüz"));
    EXPECT_EQ(l.Value(0, 1).toByteArray(), "eins");
    EXPECT_EQ(l.Value(1, 0).toDouble(), 2.5);
    EXPECT_EQ(l.Value(1, 1).toDouble(), 1.0);
    EXPECT_EQ(l.Value(1, 2).toDouble(), -5);
    EXPECT_EQ(l.Value(3, 1).toDouble(), 7);
    EXPECT_DOUBLE_EQ(l.Value(3, 2).toDouble(), 12.34);
    // The MULRK's last column is 2, so nothing exists at column 3.
    EXPECT_EQ(l.At(3, 3), nullptr);
    EXPECT_EQ(l.Value(2, 0).toByteArray(), "plain");
    EXPECT_EQ(l.Value(2, 1).toString(), QString::fromUtf8("ğ"));
    // A LABEL with a zero count still makes a cell, holding an empty string.
    ASSERT_NE(l.At(2, 2), nullptr);
    EXPECT_TRUE(l.Value(2, 2).toString().isEmpty());
    EXPECT_EQ(l.Value(4, 0), QVariant(true));
    EXPECT_EQ(l.Value(4, 1), QVariant(false));
    // Error code 7 reads as #DIV/0!.
    EXPECT_EQ(l.Value(4, 2), VarFromError(0x07));
    EXPECT_EQ(l.At(4, 2)->ValueAsString(), "#DIV/0!");
    // The error flag is set but 0x99 is no error code, so the record makes no cell.
    EXPECT_EQ(l.At(4, 3), nullptr);
    // The STRING record right after the string-result formula supplies its value. The orphan
    // STRING at the top of the sheet, with no formula before it, was dropped.
    EXPECT_EQ(l.Value(5, 0).toByteArray(), "result");
    EXPECT_EQ(l.Value(5, 1), QVariant(true));
    EXPECT_EQ(l.Value(5, 2), VarFromError(0x2A));
    EXPECT_EQ(l.Value(0, 0, 1).toDouble(), 9);
    EXPECT_EQ(l.Book.ProcessingState(), psDataFromFile);
}

TEST(XLSReader, SharedStringsSurviveContinueRecordsAndKeepRuns) {
    // "ĞaaaaĞ" in UTF-16, split so that the middle piece is 8-bit.
    const QString split = QString::fromUtf8("ĞabcdĞ");
    // 12 bytes: the six UTF-16 code units of split.
    const QByteArray wide = QByteArray(reinterpret_cast<const char*>(split.utf16()), 12);
    // The first string's header and first character sit in the SST. Each CONTINUE that resumes a
    // string starts with a new option byte, so the first four letters follow as 8-bit and the last
    // character as UTF-16. In the third CONTINUE a new string starts right at the record start
    // with its own header, then comes a rich string: 5 characters, option 8, two runs, text, then
    // the runs (0, font 2) and (2, font 0).
    const QByteArray sst = Rec(0x00FC, TBody().D(3).D(3).W(6).B(1).S(wide.left(2))) +
                           Rec(0x003C, TBody().B(0).S("abcd")) + Rec(0x003C, TBody().B(1).S(wide.mid(10))) +
                           Rec(0x003C, TBody()
                                           .Str(QString::fromLatin1("caf\xe9 \xff")) // header at a boundary
                                           .W(5)
                                           .B(8)
                                           .W(2)
                                           .S("Bold ")
                                           .W(0)
                                           .W(2)
                                           .W(2)
                                           .W(0));
    const QByteArray font = Rec(0x0031, BuildFontRecord(DefaultFontData()));
    TFontData bold = DefaultFontData();
    bold.Bold = true;
    // Fonts 0 and 1 are the default and font 2 is bold, matching the font index that the first run
    // names.
    const QByteArray fonts = font + font + Rec(0x0031, BuildFontRecord(bold));
    // Three LABELSST cells, rows 0-2, for strings 0-2.
    const QByteArray sheet = Cell(0x00FD, 0, 0, 0, TBody().D(0)) + Cell(0x00FD, 1, 0, 0, TBody().D(1)) +
                             Cell(0x00FD, 2, 0, 0, TBody().D(2));
    TLoaded l;
    Load(l, Book(fonts + sst, sheet));
    // The three pieces, of mixed width, join back into one string.
    EXPECT_EQ(l.Value(0, 0).toString(), split);
    // The string whose header began a record reads whole and has no runs.
    EXPECT_EQ(l.Value(1, 0).toString(), QString::fromLatin1("caf\xe9 \xff"));
    EXPECT_TRUE(l.At(1, 0)->RichFormat().isEmpty());
    EXPECT_EQ(l.Value(2, 0).toString(), "Bold ");
    // Characters 1-2 in the bold font (the base-font run after them is left out), then back to font 0.
    EXPECT_TRUE(l.At(2, 0)->RichFormat().startsWith("1-2(style:b;"))
        << l.At(2, 0)->RichFormat().toStdString();
    EXPECT_FALSE(l.At(2, 0)->RichFormat().contains("3-"));
}

TEST(XLSReader, NumbersUnderDateFormatsBecomeDates) {
    // XF 1 uses the built-in date format 14, so numbers under XF 1 turn into dates and the same
    // numbers under XF 0 stay numbers.
    const QByteArray xfs = XF(0) + XF(14);
    struct Case {
        double Serial;
        double Expected; // days since 1899-12-30
    };
    for (const Case c :
         {Case{1, 2}, Case{59, 60}, Case{60, 61}, Case{61, 61}, Case{62, 62}, Case{45000.5, 45000.5}}) {
        TLoaded l;
        Load(l, Book(xfs, Number(0, 0, c.Serial, 1) + Number(0, 1, c.Serial, 0)));
        ASSERT_TRUE(VarIsDate(l.Value(0, 0))) << c.Serial;
        EXPECT_EQ(DateOf(l.Value(0, 0)), c.Expected) << c.Serial;
        EXPECT_EQ(l.Value(0, 1).toDouble(), c.Serial);
    }
    // The 1904 date system counts its dates from 1904-01-01; a time of day alone stays as it is, so that
    // it is written back to the bit.
    TLoaded l;
    // A 0x0022 record holding 1 selects the 1904 system. Day 0 of that system lies 1462 days after
    // 1899-12-30, so serial 1 reads as 1463. A value below one day is kept unshifted.
    Load(l, Book(Rec(0x0022, TBody().W(1)) + xfs, Number(0, 0, 1, 1) + Number(0, 1, 0.2708333333333333, 1)));
    EXPECT_TRUE(l.Book.Date1904());
    EXPECT_EQ(DateOf(l.Value(0, 0)), 1463);
    EXPECT_EQ(DateOf(l.Value(0, 1)), 0.2708333333333333);
    // Past 9999-12-31 or before 1900 no date exists: the number stays.
    for (const double serial : {-1.0, 2958466.0, -3.9e255, 1e300}) {
        TLoaded far;
        // -1 lies before any date, 2958466 is one day past 9999-12-31, and the last two are far
        // out of range. All of them stay numbers under the date format.
        Load(far, Book(xfs, Number(0, 0, serial, 1)));
        EXPECT_FALSE(VarIsDate(far.Value(0, 0))) << serial;
        EXPECT_EQ(far.Value(0, 0).toDouble(), serial);
    }
}

// LibreOffice gives a Boolean formula's cell the format "TRUE";"TRUE";"FALSE" and stores its result as
// 0 or 1: those read as Booleans, other numbers under it stay; a time of seconds and milliseconds is a
// time (a date-time of 1899-12-31, as every time of day reads).
TEST(XLSReader, BooleanAndTimeFormats) {
    const QByteArray formats =
        Rec(0x041E, TBody().W(164).Str(QStringLiteral("\"TRUE\";\"TRUE\";\"FALSE\""))) +
        Rec(0x041E, TBody().W(165).Str(QStringLiteral("ss.000")));
    const QByteArray formula = TBody().W(0).D(0).W(7).B(0x1E).W(1).B(0x1E).W(2).B(0x0B); // 1=2
    TLoaded l;
    // The formula's cached result 0 under XF 1, the Boolean format, reads as false.
    Load(l, Book(formats + XF(0) + XF(164) + XF(165), Cell(0x0006, 0, 0, 1, TBody().F(0).S(formula)) +
                                                          Number(0, 1, 1, 1) + Number(0, 2, 5, 1) +
                                                          Number(0, 3, 12.5 / 86400, 2)));
    EXPECT_EQ(l.Value(0, 0), QVariant(false));
    EXPECT_EQ(l.At(0, 0)->Formula(), "1=2");
    EXPECT_EQ(l.At(0, 0)->ValueAsString(), "FALSE");
    // A plain 1 under the Boolean format becomes true. The 5 below stays a number, though the
    // format shows it as TRUE.
    EXPECT_EQ(l.Value(0, 1), QVariant(true));
    EXPECT_EQ(l.Value(0, 2).toDouble(), 5);
    EXPECT_EQ(l.At(0, 2)->ValueAsString(), "TRUE");
    ASSERT_TRUE(VarIsDate(l.Value(0, 3)));
    // 12.5 seconds as a fraction of a day reads as a date-time one day after the zero date:
    // subtracting 1 and multiplying by 86400 gives back 12.5.
    EXPECT_NEAR((DateOf(l.Value(0, 3)) - 1) * 86400, 12.5, 0.01);
}

TEST(XLSReader, BlankCellsOnlyWithTheirOptionAndAFormat) {
    const QByteArray xfs = XF(0) + XF(0, false);
    // Blanks at (0,0) with XF 0 and at (0,1) with XF 1. The MULBLANK covers row 1, columns 0-2,
    // with XFs 1, 0, 1 and last column 2.
    const QByteArray sheet = Cell(0x0201, 0, 0, 0, {}) + Cell(0x0201, 0, 1, 1, {}) +
                             Rec(0x00BE, TBody().W(1).W(0).W(1).W(0).W(1).W(2));
    for (bool readEmpty : {false, true}) {
        TReaderOptions options = AllOptions();
        options.ReadEmptyCells = readEmpty;
        TLoaded l;
        Load(l, Book(xfs, sheet), options);
        // With the option on, three cells are kept: (0,1), (1,0) and (1,2), the blanks with the
        // filled XF 1. Blanks with XF 0 are left out even then, and with the option off nothing is
        // kept.
        EXPECT_EQ(l.Sheet().Cells().Count(), readEmpty ? 3 : 0);
        if (readEmpty) {
            EXPECT_EQ(l.At(0, 0), nullptr);
            EXPECT_NE(l.At(1, 0), nullptr);
            EXPECT_EQ(l.At(1, 1), nullptr);
            EXPECT_NE(l.At(1, 2), nullptr);
        }
    }
}

TEST(XLSReader, HeaderSectionsAndPageSettings) {
    struct Case {
        QString Text, Left, Center, Right;
    };
    const Case cases[] = {
        {"&CMitte", "", "Mitte", ""},
        {"kein Code", "", "", ""},
        {"vorher&Rrechts&Llinks&Cmitte", "links", "mitte", "rechts"},
    };
    for (const Case& c : cases) {
        TLoaded l;
        // A header, a footer, then an empty header record. The header checks still find c's
        // sections, so the empty record leaves the earlier header as it was.
        Load(l, Book({}, Rec(0x0014, TBody().Str(c.Text)) + Rec(0x0015, TBody().Str(c.Text)) + Rec(0x0014)));
        const TPageSetup& setup = l.Sheet().PageSetup();
        EXPECT_EQ(setup.HeaderTextLeft, c.Left) << c.Text.toStdString();
        EXPECT_EQ(setup.HeaderText, c.Center) << c.Text.toStdString();
        EXPECT_EQ(setup.HeaderTextRight, c.Right) << c.Text.toStdString();
        EXPECT_EQ(setup.FooterText, c.Center) << c.Text.toStdString();
    }

    const QByteArray setupRec =
        Rec(0x00A1, TBody().W(9).W(80).W(3).W(2).W(4).W(0x0081).W(600).W(600).F(0.25).F(0.4).W(1));
    TLoaded l;
    // Left margin 1.5 and gridlines on. Then an option word that the checks show turns
    // RowGroupAtTop off and ColumnGroupAtLeft on, and a zoom of 3/4, which is 75 percent.
    Load(l, Book({}, setupRec + Rec(0x0026, TBody().F(1.5)) + Rec(0x002B, TBody().W(1)) +
                         Rec(0x0081, TBody().W(0x0040)) + Rec(0x00A0, TBody().W(3).W(4))));
    const TPageSetup& setup = l.Sheet().PageSetup();
    EXPECT_EQ(setup.PaperSize, xlPaperA4);
    EXPECT_EQ(setup.Scale, 80);
    EXPECT_EQ(setup.StartPageNum, 3);
    EXPECT_EQ(setup.FitPagesHeight, 4);
    EXPECT_EQ(setup.PrintPagesOrder, xlOverDown);
    EXPECT_EQ(setup.Orientation, xlLandscape);
    EXPECT_EQ(setup.HeaderMargin, 0.25);
    EXPECT_EQ(setup.FooterMargin, 0.4);
    EXPECT_EQ(setup.LeftMargin, 1.5);
    EXPECT_TRUE(setup.PrintGrid);
    EXPECT_FALSE(setup.RowGroupAtTop);
    EXPECT_TRUE(setup.ColumnGroupAtLeft);
    EXPECT_EQ(l.Sheet().WindowOptions.ZoomPercent, 75);
}

TEST(XLSReader, PaneIsAFreezeOnlyWhenTheWindowSaysFrozen) {
    // PANE split after 2 columns and 3 rows, with top row 3, left column 2 and active pane 0.
    const QByteArray pane = Rec(0x0041, TBody().W(2).W(3).W(3).W(2).B(0));
    for (bool frozen : {false, true}) {
        TLoaded l;
        // The two window option words differ only in bit 0x0008. Only with that bit does the pane
        // become a freeze point, and both words mark the sheet as selected.
        Load(l, Book({}, Rec(0x023E, TBody().W(frozen ? 0x02BE : 0x02B6).W(0).W(0)) + pane));
        EXPECT_EQ(l.Sheet().WindowOptions.FreezePoint, frozen ? (TCellCoord{3, 2, 0}) : TCellCoord{});
        EXPECT_TRUE(l.Sheet().Selected());
    }
}

TEST(XLSReader, EmbeddedSubstreamsDoNotAdvanceTheSheet) {
    // A chart substream inside sheet A. Its EOF ends only the chart, so the NUMBER after it still
    // belongs to A, and the next BOF starts B.
    const QByteArray chart = BOF(0x20) + Number(9, 9, 1) + EOFRec;
    const QByteArray stream = BOF(5) + BoundSheet("A") + BoundSheet("B") + EOFRec + BOF(0x10) + chart +
                              Number(0, 0, 1) + EOFRec + BOF(0x10) + Number(0, 0, 2) + EOFRec;
    TLoaded l;
    Load(l, stream);
    EXPECT_EQ(l.Value(0, 0, 0).toDouble(), 1);
    EXPECT_EQ(l.Value(0, 0, 1).toDouble(), 2);
}

// The sheet list's positions only tell where to look for each sheet's size ahead: wrong ones, swapped or
// pointing past the stream or into a record, change nothing that is read, from memory or from a file
// read through a window (the look ahead must leave the window's place alone). The size is looked for past
// the sheet's settings and column widths.
TEST(XLSReader, SheetPositionsOnlyGuideTheReservation) {
    const auto boundSheet = [](const QString& name, uint32_t position) {
        // A sheet entry with an explicit stream position, unlike BoundSheet, which always writes
        // 0.
        return Rec(0x0085, TBody().D(position).W(0).Str(name, true));
    };
    const auto dimensions = [](int rows, int cols) {
        // DIMENSIONS: first row, last row + 1, first column, last column + 1.
        return Rec(0x0200, TBody().D(0).D(rows).W(0).W(cols).W(0));
    };
    constexpr int RowsB = 5000; // sheet B alone is larger than the window
    const QByteArray sheetA = BOF(0x10) + dimensions(2, 2) + Number(0, 0, 1) + Number(1, 1, 2) + EOFRec;
    // Sheet B puts a settings record and 200 column records before its DIMENSIONS. That record
    // claims 65536 rows by 256 columns, far more than the 5000 cells that follow.
    QByteArray sheetB = BOF(0x10) + Rec(0x000D, TBody().W(1));
    for (int col = 0; col < 200; ++col) // COLINFO
        sheetB += Rec(0x007D, TBody().W(col).W(col).W(256 * (10 + col % 5)).W(0).W(0).W(0));
    sheetB += dimensions(65536, 256);
    for (int row = 0; row < RowsB; ++row)
        sheetB += Number(row, row % 3, row);
    sheetB += EOFRec;
    // Uses the same field widths as the real globals, so a is the exact offset of sheet A's BOF
    // and b that of sheet B's, whatever positions a case writes.
    const uint32_t globals = uint32_t((BOF(5) + boundSheet("A", 0) + boundSheet("B", 0) + EOFRec).size());
    const uint32_t a = globals, b = globals + uint32_t(sheetA.size());
    const struct {
        const char* Name;
        uint32_t A, B;
    } cases[] = {{"at their BOFs", a, b},       {"swapped", b, a},
                 {"both the first", a, a},      {"past the end", 1u << 30, ~0u},
                 {"in a record", a + 2, b + 5}, {"at the globals", 0, 0}};
    TempFolder folder;
    const QString path = folder.File("positions.xls");
    for (const auto& c : cases) {
        // The globals and sheets are identical in every case; only the two positions differ.
        const QByteArray file =
            Compound(BOF(5) + boundSheet("A", c.A) + boundSheet("B", c.B) + EOFRec + sheetA + sheetB);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (fromFile ? ", from a file" : ", from memory"));
            TLoaded l;
            if (fromFile)
                TXLSReader(l.Book, l.Links).ReadFromFile(path, QString(), AllOptions());
            else
                LoadFile(l, file);
            ASSERT_EQ(l.Book.Sheets().Count(), 2);
            EXPECT_EQ(l.Sheet(0).Cells().Count(), 2);
            EXPECT_EQ(l.Value(1, 1, 0).toDouble(), 2);
            EXPECT_EQ(l.Sheet(1).Cells().Count(), RowsB);
            // The last cell is row 4999 at column 4999 % 3 = 1, with value 4999.
            EXPECT_EQ(l.Value(RowsB - 1, (RowsB - 1) % 3, 1).toDouble(), RowsB - 1);
        }
    }
}

TEST(XLSReader, RowsColumnsMergesAndProtection) {
    const QByteArray xfs = XF(0) + XF(0, false);
    // Sheet password hash 0xCAFE. COLINFO covers columns 1-300 with width 20 characters and XF 1,
    // and ROW 4 has height 600 twips and XF 1. The three merge areas are rows 0-1 by columns 0-2,
    // one whose first row 5 comes after its last row 4, and the single cell (9,9).
    const QByteArray sheet =
        Rec(0x0013, TBody().W(0xCAFE)) +
        Rec(0x007D, TBody().W(1).W(300).W(256 * 20).W(1).W(0x0101).W(0)) + // hidden, level 1
        Rec(0x0208, TBody().W(4).W(0).W(0).W(600).W(0).W(0).W(0x00E2).W(1)) + Number(0, 0, 1) +
        Rec(0x00E5, TBody().W(3).W(0).W(1).W(0).W(2).W(5).W(4).W(9).W(9).W(9).W(9).W(9).W(9));
    TLoaded l;
    // The workbook's own hash 0x1234 is in the globals.
    Load(l, Book(Rec(0x0013, TBody().W(0x1234)) + xfs, sheet));
    EXPECT_EQ(l.Book.ProtectPasswordHash(), 0x1234);
    EXPECT_EQ(l.Sheet().ProtectPasswordHash(), 0xCAFE);
    // Column 255, the last a BIFF8 sheet has, lies inside the COLINFO range 1-300 even though the
    // range runs past the sheet.
    TColumn* column = l.Sheet().Columns().FindItem(255);
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->Hidden());
    EXPECT_EQ(column->OutlineLevel(), 1);
    EXPECT_EQ(column->XFTableIndex(), 1);
    TRow* row = l.Sheet().Rows().FindItem(4);
    ASSERT_NE(row, nullptr);
    // 600 twips / 20 = 30 points.
    EXPECT_EQ(row->Height(), 30);
    EXPECT_TRUE(row->Hidden());
    EXPECT_EQ(row->OutlineLevel(), 2);
    EXPECT_EQ(row->XFTableIndex(), 1);
    // Three merge areas leave two ranges. The area with reversed rows is the one dropped, since
    // the single cell (9,9) is still found below.
    ASSERT_EQ(l.Sheet().Ranges().RangesCount(), 2);
    EXPECT_TRUE(l.Sheet().Ranges().Items(0).Merged());
    EXPECT_EQ(l.Sheet().Ranges().Items(0).Rect(0), (TRangeRect{0, 1, 0, 2, 0}));
    TRangeRect merged;
    EXPECT_TRUE(l.Sheet().FindMergedRectContainingCellCoord(9, 9, merged));
}

// Found by the fuzzer: a row record that changes nothing but the outline level left the reader
// with a row object that grouping had already destroyed.
TEST(XLSReader, OutlinedRowOfDefaultHeight) {
    TWorkbook fresh(1);
    // Converts the default height from points to twips, so this ROW record differs from a default
    // row only in its option word, which sets outline level 2.
    const int twips = int(std::lround(fresh.Sheets()[0].Rows().GetRow(3)->Height() * 20));
    TLoaded l;
    Load(l, Book(XF(0), Rec(0x0208, TBody().W(3).W(0).W(0).W(twips).W(0).W(0).W(0x0002).W(0))));
    TRow* row = l.Sheet().Rows().FindItem(3);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->OutlineLevel(), 2);
}

TEST(XLSReader, FormulasAreDecodedOrDroppedOrRaise) {
    // 1+2 and a token no decoder knows (0xFF).
    const QByteArray good = TBody().W(0).D(0).W(7).B(0x1E).W(1).B(0x1E).W(2).B(0x03);
    // Token 0xFF, which no decoder knows.
    const QByteArray bad = TBody().W(0).D(0).W(1).B(0xFF);
    const QByteArray sheet =
        Cell(0x0006, 0, 0, 0, TBody().F(3).S(good)) + Cell(0x0006, 1, 0, 0, TBody().F(4).S(bad));
    TLoaded l;
    Load(l, Book({}, sheet));
    EXPECT_EQ(l.At(0, 0)->Formula(), "1+2");
    EXPECT_EQ(l.Value(0, 0).toDouble(), 3);
    // The undecodable formula is dropped, but its cached result 4 stays.
    EXPECT_TRUE(l.At(1, 0)->Formula().isEmpty());
    EXPECT_EQ(l.Value(1, 0).toDouble(), 4);

    TReaderOptions options = AllOptions();
    options.ReadFormulas = false;
    TLoaded plain;
    Load(plain, Book({}, sheet), options);
    // With ReadFormulas off no formula text is kept; the value is not checked here.
    EXPECT_TRUE(plain.At(0, 0)->Formula().isEmpty());

    options = AllOptions();
    options.RaiseErrorOnReadUnknownFormula = true;
    TLoaded strict;
    // The strict option turns the unknown token into EXLS_UNKNOWNFORMULA, which stops the load.
    try {
        Load(strict, Book({}, sheet), options);
        FAIL() << "no error";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_UNKNOWNFORMULA);
    }
}

TEST(XLSReader, EncryptedFilesNeedTheirPassword) {
    const auto encrypted = [](const QString& password) {
        TCFile file(cfCreateNewInMemory);
        // Writes through TBIFFStream so the records after FILEPASS come out encrypted.
        TBIFFStream biff(file.Root()->AddNewStream("Workbook"));
        TBytes16 salt, verifier, hash;
        TMD5Digest digest;
        BIFF8MakeEncryptionData(password, salt, verifier, hash, digest);
        TBody filePass;
        // FILEPASS: first word 1, then a major and a minor version of 1, then 16 bytes each of
        // salt, verifier and hash.
        filePass.W(1).W(1).W(1);
        for (const TBytes16* part : {&salt, &verifier, &hash})
            filePass.S(QByteArray(reinterpret_cast<const char*>(part->data()), 16));
        const auto write = [&biff](const QByteArray& records) {
            // Splits the concatenated records back into id and body, because TBIFFStream writes
            // one record at a time.
            for (qsizetype at = 0; at < records.size();) {
                const int id = qFromLittleEndian<uint16_t>(records.constData() + at);
                const int size = qFromLittleEndian<uint16_t>(records.constData() + at + 2);
                biff.BIFFRecord().RecNum = id;
                biff.BIFFRecord().Data().Clear();
                biff.BIFFRecord().Data().WriteBytes(records.constData() + at + 4, size);
                biff.WriteBIFFRecord();
                at += 4 + size;
            }
        };
        // The BOF and FILEPASS are written before encryption is switched on, so a reader can find
        // them unencrypted.
        write(BOF(5) + Rec(0x002F, filePass));
        biff.SetBIFF8EncryptionForWrite(digest);
        write(BoundSheet("Geheim") + EOFRec + BOF(0x10) + Number(0, 0, 42) + EOFRec);
        biff.WriteBIFFRecordFinal();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        file.SaveLockBytesToStream(out);
        return out.data();
    };
    const QByteArray withPassword = encrypted("Parola1");
    TLoaded ok;
    LoadFile(ok, withPassword, AllOptions(), "Parola1");
    EXPECT_EQ(ok.Value(0, 0).toDouble(), 42);
    EXPECT_EQ(ok.Sheet().Name(), "Geheim");

    TLoaded byDefault;
    // A file encrypted with the default password opens with no password given.
    LoadFile(byDefault, encrypted(BIFF8DefaultPassword()));
    EXPECT_EQ(byDefault.Value(0, 0).toDouble(), 42);

    const struct {
        // A password in the wrong letter case and the empty one fail the check. 16 characters
        // exceed the 15 allowed, which gives its own message.
        QString Password, Message;
    } failures[] = {
        {"parola1", "Error: file is protected, and password is invalid!"},
        {"", "Error: file is protected, and password is invalid!"},
        {"0123456789abcdef", "File protection password must have 0-15 characters."},
    };
    for (const auto& f : failures) {
        TLoaded bad;
        try {
            LoadFile(bad, withPassword, AllOptions(), f.Password);
            ADD_FAILURE() << f.Password.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), f.Message);
        }
    }

    // Encryptions this reader does not know stop the load.
    const struct {
        QByteArray FilePass;
        QString Message;
    } unsupported[] = {
        {TBody().W(0).W(0x1234).W(0x5678),
         "Error: data is protected, and this encryption type not supported."},
        {TBody().W(1).W(2).W(2).D(0), "Error: strong encryption not supported."},
    };
    // A FILEPASS whose first word is 0, and one with version words 2 and 2, each stop with their
    // own message before any sheet is read.
    for (const auto& u : unsupported) {
        TLoaded bad;
        try {
            Load(bad, BOF(5) + Rec(0x002F, u.FilePass) + BoundSheet("x") + EOFRec);
            ADD_FAILURE() << u.Message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u.Message);
        }
    }
}

TEST(XLSReader, FileVersionAndMissingStream) {
    TempFolder folder;
    const QString text = folder.Write("a.txt", "just text\n");
    // A BIFF8 stream stored under the name Book. GetFileVersion gives 0 for it, as for text and a
    // missing file, so only a Workbook stream counts as version 8.
    const QString biff5 = folder.Write("b.xls", Compound(Book({}, {}), "Book"));
    const QString biff8 = folder.Write("c.xls", Compound(Book({}, Number(0, 0, 1))));
    EXPECT_EQ(TXLSReader::GetFileVersion(text), 0);
    EXPECT_EQ(TXLSReader::GetFileVersion(biff5), 0);
    EXPECT_EQ(TXLSReader::GetFileVersion(biff8), 8);
    EXPECT_EQ(TXLSReader::GetFileVersion(folder.File("missing.xls")), 0);

    TLoaded l;
    TXLSReader reader(l.Book, l.Links);
    std::vector<double> progress;
    // Records every reported rate.
    reader.OnProgress = [&progress](TObject*, double rate) { progress.push_back(rate); };
    reader.ReadFromFile(biff8, {}, AllOptions());
    EXPECT_EQ(l.Value(0, 0).toDouble(), 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.back(), 1.0);
    // The reported rates never go down and end at or below 1.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    try {
        // Reading the Book file raises EXLS_STREAMNOTFOUND, and the message names the missing
        // stream.
        reader.ReadFromFile(biff5, {}, AllOptions());
        FAIL() << "no error";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_STREAMNOTFOUND);
        EXPECT_TRUE(e.Message().contains("Workbook"));
    }
    EXPECT_THROW(reader.ReadFromFile(text, {}, AllOptions()), Exception);

    // A null stream leaves the workbook alone.
    l.Book.Sheets().Add("Kalan");
    // A sheet added by hand shows that the null stream left the workbook alone.
    reader.ReadFromStream(nullptr, {}, AllOptions());
    EXPECT_NE(l.Book.SheetByName("Kalan"), nullptr);
}

TEST(XLSReader, DamagedRecordsRaiseAndNeverCrash) {
    const QByteArray sst = Rec(0x00FC, TBody().D(1).D(1).Str("x"));
    // Each stream holds one damaged record.
    const QByteArray damaged[] = {
        Book(sst, Cell(0x00FD, 0, 0, 0, TBody().D(1))),               // string index past the table
        Book({}, Rec(0x0203, TBody().W(0).W(0))),                     // short NUMBER
        Book(Rec(0x00FC, TBody().D(1).D(1).W(50).B(0).S("abc")), {}), // characters missing
        Book({}, Cell(0x0204, 0, 0, 0, TBody().W(200).B(1).S("ab"))), // LABEL longer than its record
        Book(Rec(0x0085, TBody().D(0).W(0).B(40).B(0).S("short")), {}),
    };
    // The last damaged stream's sheet entry claims 40 name characters but holds 5. Each load must
    // raise the library's Exception and nothing else.
    for (const QByteArray& stream : damaged) {
        TLoaded l;
        EXPECT_THROW(Load(l, stream), Exception) << stream.toHex().left(60).toStdString();
    }

    // Mutations of a sound file either load or raise the library's errors.
    const QByteArray xfs = XF(0) + XF(14, false);
    const QByteArray sound =
        Book(xfs + sst + Rec(0x0092, TBody().W(2).D(0x112233).D(0x445566)),
             Cell(0x00FD, 0, 0, 1, TBody().D(0)) + Number(1, 1, 5, 1) +
                 Rec(0x00BD, TBody().W(2).W(0).W(0).D(6).W(0).D(10).W(1)) +
                 Rec(0x00E5, TBody().W(1).W(0).W(1).W(0).W(1)) +
                 Rec(0x0208, TBody().W(4).W(0).W(0).W(600).W(0).W(0).W(0x00E2).W(1)) +
                 Rec(0x023E, TBody().W(0x02BE).W(0).W(0)) + Rec(0x0041, TBody().W(2).W(3).W(3).W(2).B(0)));
    TempFolder folder;
    // The writer's own stream adds drawings, comments, validations and names to the mix.
    const QByteArray ours = WorkbookStreamOf(WriterSample(folder));
    ASSERT_FALSE(ours.isEmpty());
    TReaderOptions options = AllOptions();
    options.ReadDrawings = true;
    // A fixed seed of 7 makes every run apply the same changes, so a failure can be repeated.
    std::mt19937 random(7);
    for (const QByteArray& seed : {sound, ours})
        for (int round = 0; round < 300; ++round) {
            QByteArray stream = seed;
            // Each of the 300 rounds per seed overwrites 1 to 4 random bytes with random values.
            for (int n = 1 + int(random() % 4); n > 0; --n)
                stream[random() % stream.size()] = char(random());
            TLoaded l;
            // Only Exception is caught, so any other exception or a crash fails the test.
            try {
                Load(l, stream, options);
            } catch (const Exception&) {
            }
        }
}

// Made by python3-xlwt with tests/fixtures/workbook/make_xlwt_sample.py.
TEST(XLSReader, ReadsAWorkbookOfAnotherWriter) {
    const QChar separator = XLSListSeparator();
    // The list separator is set to ',' for this read and restored before the checks.
    SetXLSListSeparator(',');
    TLoaded l;
    TXLSReader reader(l.Book, l.Links);
    reader.ReadFromFile(FixturePath("workbook/xlwt_sample.xls"), {}, AllOptions());
    SetXLSListSeparator(separator);
    ASSERT_EQ(l.Book.Sheets().Count(), 2);
    EXPECT_EQ(l.Sheet(0).Name(), "Veriler");
    EXPECT_FALSE(l.Sheet(1).Visible());
    EXPECT_EQ(l.Value(0, 0, 1).toString(), "gizli");

    TCell* title = l.At(0, 0);
    EXPECT_EQ(title->Value().toString(), "Merhaba");
    EXPECT_TRUE(title->FontBold());
    EXPECT_EQ(title->FontHeight(), 14);
    EXPECT_EQ(title->HAlign(), xlHAlignCenter);
    EXPECT_EQ(l.Value(0, 1).toString(), QString::fromUtf8("Ğüşİıç"));
    EXPECT_EQ(l.Value(1, 0).toDouble(), 3.25);
    EXPECT_EQ(l.Value(1, 1).toDouble(), 42);
    EXPECT_EQ(l.Book.FormatStrings().Format(l.At(1, 2)->FormatStringIndex()).FormatString, "#,##0.00");
    ASSERT_TRUE(VarIsDate(l.Value(2, 0)));
    EXPECT_EQ(DateOf(l.Value(2, 0)), 45351); // 2024-02-29
    EXPECT_EQ(l.Value(3, 0), QVariant(true));
    EXPECT_EQ(l.At(4, 0)->Formula(), "A2*2");
    EXPECT_EQ(l.At(4, 1)->Formula(), "SUM(A2:B2)+ROUND(C2,0)");
    // 600 rows of text from row 10, each with its own count of x's from 0 to 36.
    for (int row = 0; row < 600; ++row)
        ASSERT_EQ(l.Value(10 + row, 0).toString(),
                  QString::fromUtf8("satır %1 şğü %2").arg(row).arg(QString(row % 37, 'x')));

    TRangeRect merged;
    ASSERT_TRUE(l.Sheet().FindMergedRectContainingCellCoord(1, 4, merged));
    EXPECT_EQ(merged, (TRangeRect{0, 1, 3, 4, 0}));
    EXPECT_EQ(l.Value(0, 3).toString(), QString::fromUtf8("birleşik"));
    // 20 * 256 width units converted to characters.
    EXPECT_EQ(l.Sheet().Columns().FindItem(0)->Width(), WidthUnitsToColumnChars(20 * 256));
    EXPECT_EQ(l.Sheet().Rows().FindItem(1)->Height(), 30);
    EXPECT_EQ(l.Sheet().WindowOptions.FreezePoint, (TCellCoord{1, 2, 0}));
    EXPECT_EQ(l.Sheet().PageSetup().HeaderText, "Baslik");
    EXPECT_EQ(l.Sheet().PageSetup().FooterTextLeft, "Sol");
    EXPECT_EQ(l.Sheet().PageSetup().FooterTextRight, "Sag");
}

// A file's workbook stream of more than a few blocks is read from the file through a window as it is
// read: records and shared strings that straddle the window's end read whole, and a file cut short ends
// in an error or a shorter workbook, never in a crash.
TEST(XLSReader, LargeFilesReadThroughAWindow) {
    TempFolder folder;
    const QString path = folder.File("large.xls");
    constexpr int Rows = 20000;
    // Appends row % 97 copies of ş to each text, so every string is UTF-16 and the string lengths
    // vary.
    const auto text = [](int row) {
        return QString::fromUtf8("satır %1 ").arg(row) + QString(row % 97, u'ş');
    };
    {
        TXLSFile file;
        TCells& cells = file.Workbook().Sheets()[0].Cells();
        for (int row = 0; row < Rows; ++row) {
            cells.GetCell(row, 0)->SetValue(row * 0.5);
            cells.GetCell(row, 1)->SetValue(text(row));
        }
        file.SaveAs(path);
    }
    // Over 1 MiB, enough for the reader to go through a window.
    ASSERT_GT(QFileInfo(path).size(), 1 << 20);
    TXLSFile read;
    read.OpenFile(path);
    TCells& cells = read.Workbook().Sheets()[0].Cells();
    ASSERT_EQ(cells.Count(), 2 * Rows);
    for (int row = 0; row < Rows; ++row) {
        ASSERT_EQ(cells.FindCell(row, 0)->Value().toDouble(), row * 0.5) << row;
        ASSERT_EQ(cells.FindCell(row, 1)->Value().toString(), text(row)) << row;
    }

    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    for (const double part : {0.3, 0.7, 0.95}) {
        // Keeps the first 30, 70 and 95 percent of the bytes.
        const QString cut =
            folder.Write(QStringLiteral("cut%1.xls").arg(part), bytes.left(qsizetype(bytes.size() * part)));
        TXLSFile damaged;
        try {
            damaged.OpenFile(cut);
            // A cut file may open with fewer cells or raise, but never ends with more cells than
            // the whole file held.
            EXPECT_LE(damaged.Workbook().Sheets()[0].Cells().Count(), 2 * Rows) << part;
        } catch (const Exception&) {
        }
    }
}

// Cells read in order go straight into the sheet's storage; a cell of another kind in between (a run
// format, a format not seen before) and a progress handler that looks at the cells, even makes a
// temporary one, find them whole and leave nothing behind.
TEST(XLSReader, CellsReadInOrderAreWholeAtEveryProgressReport) {
    TempFolder folder;
    const QString path = folder.File("ordered.xls");
    constexpr int Rows = 6000;
    {
        TXLSFile file;
        TWorkbook& wb = file.Workbook();
        TCells& cells = wb.Sheets()[0].Cells();
        const int date = wb.FormatStrings().AddFormat("dd.mm.yyyy");
        for (int row = 0; row < Rows; ++row) {
            cells.GetCell(row, 0)->SetValue(row);
            cells.GetCell(row, 1)->SetValue(QStringLiteral("metin %1").arg(row % 37));
            // Rich text every 700 rows, starting at row 5.
            if (row % 700 == 5) {
                TCell* rich = cells.GetCell(row, 2);
                rich->SetValue(QStringLiteral("kalın"));
                rich->SetRichFormat("1-3(style:b;);");
            }
            // The date format every 1000 rows, starting at row 9; its first use comes mid-stream.
            if (row % 1000 == 9) {
                TCell* day = cells.GetCell(row, 3);
                day->SetValue(double(40000 + row));
                day->SetFormatStringIndex(date);
            }
        }
        file.SaveAs(path);
    }
    TXLSFile read;
    int reports = 0, lastCount = 0;
    // Runs at each progress report while the file is read.
    read.OnProgress = [&](TObject*, double) {
        TSheets& sheets = read.Workbook().Sheets();
        if (sheets.Count() == 0)
            return;
        TCells& cells = sheets[0].Cells();
        ++reports;
        // The count never falls between reports.
        EXPECT_GE(cells.Count(), lastCount);
        lastCount = cells.Count();
        if (lastCount > 0) {
            const TCell* last = cells.CellByIndex(lastCount - 1);
            // The last stored cell must be reachable by lookup at every report.
            EXPECT_EQ(cells.FindCell(last->Row(), last->Col()), last);
        }
        if (lastCount > 1000)          // once cells lie in the sheet's storage
            cells.GetCell(60000, 200); // temporary: never stored
    };
    read.OpenFile(path);
    EXPECT_GT(reports, 10);
    TCells& cells = read.Workbook().Sheets()[0].Cells();
    // Rows r with r % 700 == 5 number (6000 + 694) / 700 = 9, and those with r % 1000 == 9 number
    // (6000 + 990) / 1000 = 6, so the total is 12000 + 9 + 6 = 12015.
    ASSERT_EQ(cells.Count(), 2 * Rows + (Rows + 694) / 700 + (Rows + 990) / 1000);
    // The temporary cell from the handler was never stored.
    EXPECT_EQ(cells.FindCell(60000, 200), nullptr);
    for (int row = 0; row < Rows; ++row) {
        ASSERT_EQ(cells.FindCell(row, 0)->Value().toInt(), row) << row;
        ASSERT_EQ(cells.FindCell(row, 1)->Value().toString(), QStringLiteral("metin %1").arg(row % 37))
            << row;
        if (row % 700 == 5) {
            ASSERT_FALSE(cells.FindCell(row, 2)->RichFormat().isEmpty()) << row;
        }
        if (row % 1000 == 9) {
            ASSERT_TRUE(VarIsDate(cells.FindCell(row, 3)->Value())) << row;
        }
    }
}

// python3-xlwt places a bitmap with the picture record of older writers (IMDATA after an OBJ that holds
// the anchor): it reads as a picture of its sheet, and goes on as one when saved.
TEST(XLSReader, PicturesOfOlderWritersAreRead) {
    // Skipped when HaveXlrd is false.
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlwt is not installed";
    TempFolder folder;
    QImage bitmap(40, 30, QImage::Format_RGB888);
    bitmap.fill(QColor(200, 30, 60));
    bitmap.setPixelColor(0, 0, QColor(0, 0, 255));
    const QString bmp = folder.File("picture.bmp");
    ASSERT_TRUE(bitmap.save(bmp, "BMP"));
    const QString path = folder.File("xlwt_picture.xls");
    // Places the bitmap at row 2, column 1.
    const TToolResult made = RunTool("/usr/bin/python3", {"-c",
                                                          "import sys, xlwt\n"
                                                          "book = xlwt.Workbook()\n"
                                                          "sheet = book.add_sheet('Resim')\n"
                                                          "sheet.write(0, 0, 'metin')\n"
                                                          "sheet.insert_bitmap(sys.argv[1], 2, 1)\n"
                                                          "book.save(sys.argv[2])\n",
                                                          bmp, path});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();

    // The second round opens the copy saved in the first, so the loop order matters.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "saved by us" : "written by xlwt");
        TXLSFile file;
        file.OpenFile(again ? folder.File("ours.xls") : path);
        TXLSImages& images = file.Workbook().Sheets()[0].Images();
        ASSERT_EQ(images.Count(), 1);
        TXLSImage& image = images.Items(0);
        EXPECT_EQ(image.ImageType(), xlimgBMP);
        EXPECT_EQ(image.LeftColumn(), 1);
        EXPECT_EQ(image.TopRow(), 2);
        QImage read;
        ASSERT_TRUE(read.loadFromData(image.ImageData()->Data(), "BMP"));
        EXPECT_EQ(read.size(), bitmap.size());
        // The blue corner pixel sits at (0,0), so the picture's orientation survives both reads.
        EXPECT_EQ(read.pixelColor(0, 0), QColor(0, 0, 255));
        EXPECT_EQ(read.pixelColor(39, 29), QColor(200, 30, 60));
        if (!again)
            file.SaveAs(folder.File("ours.xls"));
    }
}

TEST(XLSReader, WhatTheWriterSavesReadsBackEqual) {
    TempFolder folder;
    // The sample written by our writer.
    QByteArray saved = WriterSample(folder);
    QBuffer buffer(&saved);
    buffer.open(QIODevice::ReadOnly);

    TXLSFile target;
    target.OpenStream(&buffer);
    TWorkbook& read = target.Workbook();
    ASSERT_EQ(read.Sheets().Count(), 2);
    TSheet& first = read.Sheets()[0];
    EXPECT_EQ(read.Sheets()[1].Name(), QString::fromUtf8("İkinci"));
    EXPECT_FALSE(read.Sheets()[1].Visible());
    EXPECT_EQ(VarToWide(read.Sheets()[1].Cells().FindCell(4, 4)->Value()), QString::fromUtf8("ğ"));
    TCells& got = first.Cells();
    EXPECT_EQ(VarToWide(got.FindCell(0, 0)->Value()), QString::fromUtf8("Başlık"));
    EXPECT_TRUE(got.FindCell(0, 0)->FontBold());
    EXPECT_EQ(got.FindCell(0, 1)->Value().toDouble(), 7.5);
    EXPECT_EQ(got.FindCell(0, 1)->FillPatternBGColorIndex(), 3);
    EXPECT_EQ(got.FindCell(1, 0)->Value().value<TXLSDate>().Value, 45351);
    EXPECT_EQ(got.FindCell(1, 1)->Value(), QVariant(true));
    EXPECT_EQ(got.FindCell(2, 0)->Formula(), "B1*2");
    EXPECT_EQ(got.FindCell(3, 0)->Hyperlink(), "https://example.com/a");
    TRangeRect rect;
    ASSERT_TRUE(first.FindMergedRectContainingCellCoord(1, 3, rect));
    // C1:D2 is rows 0-1 by columns 2-3.
    EXPECT_EQ(rect, (TRangeRect{0, 1, 2, 3, 0}));
    bool foundName = false;
    for (int i = 0; i < first.Ranges().RangesCount(); ++i)
        if (first.Ranges().Items(i).Name() == "Tablo") {
            foundName = true;
            // RelativeFlags are taken from the read rect itself, so only rows and columns are
            // compared.
            EXPECT_EQ(first.Ranges().Items(i).Rect(0),
                      (TRangeRect{0, 1, 0, 1, first.Ranges().Items(i).Rect(0).RelativeFlags}));
        }
    EXPECT_TRUE(foundName);
    ASSERT_EQ(first.PageSetup().PrintArea().Count(), 1);
    EXPECT_EQ(first.PageSetup().PrintArea().Rect(0).RowTo, 9);
    EXPECT_EQ(first.PageSetup().PrintRowsOnEachPageFrom(), 0);
    EXPECT_EQ(first.PageSetup().PrintRowsOnEachPageTo(), 0);
    TCellComment* note = first.CellComments().FindComment(1, 1);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Text(), "not");
    EXPECT_EQ(note->Author(), "Ali");
    ASSERT_EQ(first.Images().Count(), 1);
    EXPECT_EQ(first.Images().Items(0).LeftColumn(), 5);
    EXPECT_EQ(first.Images().Items(0).TopRow(), 5);
    EXPECT_EQ(first.WindowOptions.FreezePoint, (TCellCoord{1, 1, 0}));
    ASSERT_EQ(first.CellValidations().Count(), 2);
    const TCellValidation& list = first.CellValidations().Items(0);
    EXPECT_EQ(list.ValidationType, cvtInExplicitList);
    // Written with ';', read back joined by the file's list separator.
    EXPECT_EQ(list.Expression1,
              QString::fromUtf8("Evet") + target.ListSeparator() + QString::fromUtf8("Hayır"));
    EXPECT_EQ(list.Rects.Rect(0), (TRangeRect{5, 6, 0, 0, 0}));
    const TCellValidation& whole = first.CellValidations().Items(1);
    EXPECT_EQ(whole.ValidationType, cvtIsInteger);
    EXPECT_EQ(whole.ValidationOperation, cvoBetween);
    EXPECT_EQ(whole.Expression1, "1");
    EXPECT_EQ(whole.Expression2, "10");
    EXPECT_TRUE(target.DataFromFile());
}

TEST(XLSReader, PrintTitlesInEitherOrder) {
    // Title columns A:B and title row 1, listed columns first as Excel does.
    const QByteArray columns = TBody().B(0x3B).W(0).W(0).W(0xFFFF).W(0).W(1);
    const QByteArray rows = TBody().B(0x3B).W(0).W(0).W(0).W(0).W(0xFF);
    // The name's formula is a memory token of 23 bytes, two 3-D areas of 11 bytes each plus one
    // union token, followed by the tokens themselves.
    const QByteArray formula = TBody().B(0x29).W(23).S(columns).S(rows).B(0x10);
    const QByteArray name =
        Rec(0x0018, TBody().W(0x0020).B(0).B(1).W(int(formula.size())).W(0).W(1).D(0).B(0).B(7).S(formula));
    // A SUPBOOK with one sheet and the local-document marker, then an EXTERNSHEET with one entry
    // for sheet 0 to 0.
    const QByteArray links = Rec(0x01AE, TBody().W(1).W(0x0401)) + Rec(0x0017, TBody().W(1).W(0).W(0).W(0));
    TLoaded l;
    Load(l, BOF(5) + BoundSheet("Sheet1") + links + name + EOFRec + BOF(0x10) + EOFRec);
    const TPageSetup& setup = l.Sheet().PageSetup();
    EXPECT_EQ(setup.PrintRowsOnEachPageFrom(), 0);
    EXPECT_EQ(setup.PrintRowsOnEachPageTo(), 0);
    EXPECT_EQ(setup.PrintColumnsOnEachPageFrom(), 0);
    EXPECT_EQ(setup.PrintColumnsOnEachPageTo(), 1);
}

// 8-bit ("compressed") text is UTF-16 without its high bytes whatever the code page: in the Turkish
// code page the same bytes would read "Şórğur İmir ğşı".
TEST(XLSReader, CompressedTextIsLatin1) {
    // The code page is saved and restored at the end; 1254 would change these bytes if they were
    // read as code-page text.
    const int codePage = XLSCodePage();
    SetXLSCodePage(1254);
    // Every character is at most U+00FF, so TBody writes the text 8-bit.
    const QString text = QString::fromUtf8("Þórður Ýmir ðþý");
    const QByteArray sst = Rec(0x00FC, TBody().D(1).D(1).Str(text));
    const QByteArray sheet = Cell(0x00FD, 0, 0, 0, TBody().D(0)) + Cell(0x0204, 1, 0, 0, TBody().Str(text)) +
                             Rec(0x0014, TBody().Str("&C" + text));
    TLoaded l;
    Load(l, BOF(5) + sst + BoundSheet(text) + EOFRec + BOF(0x10) + sheet + EOFRec);
    EXPECT_EQ(l.Sheet().Name(), text);
    EXPECT_EQ(l.Value(0, 0).toString(), text);
    EXPECT_EQ(l.Value(1, 0).toString(), text);
    EXPECT_EQ(l.Sheet().PageSetup().HeaderText, text);

    // A file of another writer, saved again: xlrd and we read the text as it was.
    ASSERT_TRUE(HaveXlrd());
    // Needs xlrd, since the saved file is dumped through it below.
    TXLSFile file;
    file.OpenFile(FixturePath("workbook/latin1_sample.xls"));
    TSheet& read = file.Workbook().Sheets()[0];
    EXPECT_EQ(read.Name(), text);
    EXPECT_EQ(VarToWide(read.Cells().FindCell(0, 0)->Value()), text);
    EXPECT_EQ(VarToWide(read.Cells().FindCell(1, 0)->Value()), QString::fromUtf8("Ğ and ") + text);
    // A byte string is code-page text.
    read.Cells().GetCell(2, 0)->SetValue(QByteArray("\xDE"
                                                    "eker \xE7ok"));
    TempFolder folder;
    const QString saved = folder.File("saved.xls");
    file.SaveAs(saved);
    const QJsonObject dumped = XlrdDump(saved)["sheets"].toArray()[0].toObject();
    EXPECT_EQ(dumped["name"].toString(), text);
    EXPECT_EQ(CellOf(dumped, 0, 0)["value"].toString(), text);
    // The byte string is written as code-page 1254 text.
    EXPECT_EQ(CellOf(dumped, 2, 0)["value"].toString(), QString::fromUtf8("Şeker çok"));
    TXLSFile again;
    again.OpenFile(saved);
    EXPECT_EQ(again.Workbook().Sheets()[0].Name(), text);
    EXPECT_EQ(VarToWide(again.Workbook().Sheets()[0].Cells().FindCell(0, 0)->Value()), text);
    SetXLSCodePage(codePage);
}

// The tokens of a cell formula: flags, 4 reserved bytes, the token length, tokens and extra data.
QByteArray FormulaBody(const QByteArray& tokens, const QByteArray& extra = {}) {
    // The 8-byte cached result comes first.
    return TBody().F(0).W(0).D(0).W(int(tokens.size())).S(tokens).S(extra);
}

// A workbook stream whose first sheet holds formulas a decoder cannot turn into text: an array
// constant with its values after the tokens, and a union with a reference into the second sheet.
QByteArray KeptFormulasStream() {
    const QByteArray links =
        Rec(0x01AE, TBody().W(2).W(0x0401)) + Rec(0x0017, TBody().W(2).W(0).W(1).W(1).W(0).W(0).W(0));
    // An array constant token with 7 reserved bytes, then a function call with one argument.
    const QByteArray array = TBody().B(0x60).S(QByteArray(7, '\0')).B(0x42).B(1).W(4);
    const QByteArray values = TBody().B(1).W(0).B(1).F(1).B(1).F(2); // two columns, one row: 1, 2
    const QByteArray unionTokens =
        TBody().B(0x24).W(0).B(0).B(0xC0).B(0x3A).W(0).W(1).B(1).B(0).B(0x10).B(0x15).B(0x42).B(1).W(4);
    const QByteArray pi = TBody().B(0x41).W(19).B(0x1F).F(2).B(0x05);
    // A number at A1, then formulas in rows 1-3 of column A; only row 3's PI()*2 can be turned
    // into text.
    const QByteArray first = Number(0, 0, 5) + Cell(0x0006, 1, 0, 0, FormulaBody(array, values)) +
                             Cell(0x0006, 2, 0, 0, FormulaBody(unionTokens)) +
                             Cell(0x0006, 3, 0, 0, FormulaBody(pi));
    return BOF(5) + BoundSheet("Eins") + BoundSheet("Zwei") + links + EOFRec + BOF(0x10) + first + EOFRec +
           BOF(0x10) + Number(1, 1, 7) + EOFRec;
}

TEST(XLSReader, FormulasWithoutTextAreKeptAsTheirTokens) {
    // The body of the first record with the id whose first word is First (any with -1).
    const auto record = [](const QByteArray& stream, int id, int first) {
        // Walks record headers. The at + 4 bound stops before a header cut short at the end.
        for (qsizetype at = 0; at + 4 <= stream.size();) {
            const int recordId = qFromLittleEndian<uint16_t>(stream.constData() + at);
            const int size = qFromLittleEndian<uint16_t>(stream.constData() + at + 2);
            const QByteArray body = stream.mid(at + 4, size);
            if (recordId == id && (first < 0 || qFromLittleEndian<uint16_t>(body.constData()) == first))
                return body;
            at += 4 + size;
        }
        return QByteArray();
    };
    const auto formulaTokens = [&](const QByteArray& stream, int row) {
        // The tokens start after row, column and XF (6 bytes), the result (8), flags (2), reserved
        // (4) and the token length (2): 22 bytes.
        return record(stream, 0x0006, row).mid(22);
    };
    QByteArray file = Compound(KeptFormulasStream());
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    TXLSFile read;
    read.OpenStream(&in);
    TCells& cells = read.Workbook().Sheets()[0].Cells();
    EXPECT_EQ(cells.FindCell(3, 0)->Formula(), "PI()*2");
    for (int row : {1, 2}) {
        EXPECT_TRUE(cells.FindCell(row, 0)->Formula().isEmpty());
        EXPECT_TRUE(cells.FindCell(row, 0)->KeptFormula().has_value());
    }

    // Written back as they were read, the sheet reference pointing at the sheet's entry of the link
    // table written, where a sheet put in front has moved it.
    read.Workbook().Sheets().AddTo(0, "Null");
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    read.SaveToStream(out);
    const QByteArray saved = WorkbookStreamOf(out.data());
    const QByteArray original = KeptFormulasStream();
    EXPECT_EQ(formulaTokens(saved, 1), formulaTokens(original, 1));
    const QByteArray unionTokens = formulaTokens(saved, 2);
    // Zwei moved from index 1 to 2 when a sheet was put in front, so the entry index in the
    // written tokens may differ from the one read.
    const int sheetRef = qFromLittleEndian<uint16_t>(unionTokens.constData() + 6);
    // Apart from that index, the tokens are written byte for byte as they were read.
    EXPECT_EQ(unionTokens.left(6) + unionTokens.mid(8), formulaTokens(original, 2).remove(6, 2));
    const QByteArray sheetRefs = record(saved, 0x0017, -1);
    ASSERT_GE(sheetRefs.size(), 2 + 6 * (sheetRef + 1));
    // Each EXTERNSHEET entry takes 6 bytes after the 2-byte count, and its first sheet is at
    // offset 2 within the entry.
    EXPECT_EQ(qFromLittleEndian<uint16_t>(sheetRefs.constData() + 2 + 6 * sheetRef + 2), 2); // "Zwei"

    // A program's formula replaces a kept one.
    cells.FindCell(1, 0)->SetFormula("1+1");
    // Setting a formula clears the kept tokens.
    EXPECT_FALSE(cells.FindCell(1, 0)->KeptFormula().has_value());

    // Strict reading still refuses them.
    TReaderOptions strict = AllOptions();
    // A formula without text is refused when strict reading is on.
    strict.RaiseErrorOnReadUnknownFormula = true;
    TLoaded l;
    EXPECT_THROW(Load(l, KeptFormulasStream(), strict), EXLSError);
}

// Small files that ask for far more than their size, made by make_hostile_files.py: each loads within
// its bounds or stops with the bound's error, and what a load leaves in memory stays within a small
// multiple of the file's size; formulas kept as their tokens keep about what the file holds.
TEST(XLSReader, HostileFilesStayWithinBounds) {
    // The heap's count leaves out blocks mapped on their own, and which blocks glibc maps depends on what
    // earlier tests freed (it raises its threshold then): fixed at its first value, the count is that of
    // a fresh process whatever ran before.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Returns freed memory to the system so the count starts from a settled heap.
    malloc_trim(0);
    TempFolder folder;
    const TToolResult made =
        RunTool("/usr/bin/python3", {FixturePath("workbook/make_hostile_files.py"), folder.Path()});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    const struct {
        const char* Name;
        int Cells;           // cells read, -1 for a load that stops
        const char* Message; // how the error of a load that stops begins and ends
        const char* End;
        // The defaults come from TReadBudget; kept_names is allowed 3 units per byte and 1 MiB
        // beyond that.
        int64_t PerByte = TReadBudget::UnitsPerByte;    // what the load may keep: per byte of the file
        int64_t Allowance = TReadBudget::FileAllowance; // and beyond
    } cases[] = {
        {"merged_columns", 1, nullptr, nullptr},
        {"merged_columns_x4", 1, nullptr, nullptr},
        {"merged_repeated", 1, nullptr, nullptr},
        {"hyperlinks", 256, nullptr, nullptr},
        {"shared_lookups", 2000, nullptr, nullptr},
        {"dimensions", 0, nullptr, nullptr},
        {"kept_names", 800, nullptr, nullptr, 3, 1 << 20},
        {"shared_formula", -1, "Error: sheet \"F\" asks for more work than its ", " bytes allow (formulas)."},
        {"rich_text", -1, "Error: sheet \"R\" asks for more work than its ", " bytes allow (rich text)."},
        {"sheets", -1, "Error: the file asks for more work than its ", " bytes allow (sheets)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = folder.File(QString::fromLatin1(c.Name) + ".xls");
        // uordblks counts the bytes in use from the heap.
        const size_t before = mallinfo2().uordblks;
        TXLSFile file;
        QString error;
        try {
            file.OpenFile(path);
        } catch (const Exception& e) {
            error = e.Message();
        }
        // file is still alive here, so the difference counts what the loaded workbook keeps.
        const int64_t retained = int64_t(mallinfo2().uordblks) - int64_t(before);
        EXPECT_LE(retained, QFileInfo(path).size() * c.PerByte + c.Allowance);
        // Only the start and end of the message are checked; the byte count between them depends
        // on the file.
        if (c.Message) {
            EXPECT_TRUE(error.startsWith(QLatin1String(c.Message)) && error.endsWith(QLatin1String(c.End)))
                << error.toStdString();
            continue;
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        int cells = 0;
        // Cells of all sheets are summed, since the expected counts cover the whole file.
        for (int s = 0; s < file.Workbook().Sheets().Count(); ++s)
            cells += file.Workbook().Sheets()[s].Cells().Count();
        EXPECT_EQ(cells, c.Cells);
    }

    // The areas are kept whole: the merged areas as ranges, a hyperlink as its first cell's area.
    TXLSFile merged;
    merged.OpenFile(folder.File("merged_columns.xls"));
    // 256 merged areas.
    EXPECT_EQ(merged.Workbook().Sheets()[0].Ranges().RangesCount(), 256);
    TRangeRect rect;
    EXPECT_TRUE(merged.Workbook().Sheets()[0].FindMergedRectContainingCellCoord(60000, 7, rect));
    // A whole-column merge, rows 0-65535 at column 7.
    EXPECT_EQ(rect, (TRangeRect{0, 65535, 7, 7, 0}));
    TXLSFile links;
    links.OpenFile(folder.File("hyperlinks.xls"));
    const TCell* first = links.Workbook().Sheets()[0].Cells().FindCell(0, 0);
    EXPECT_EQ(first->Hyperlink(), "http://x.y");
    // The hyperlink's area covers rows 0-65535 and all 256 columns, not just its cell.
    EXPECT_EQ(first->HyperlinkArea(), (TRangeRect{0, 65535, 0, 255, 0}));
    EXPECT_EQ(links.Workbook().Sheets()[0].Cells().FindCell(256, 0)->HyperlinkArea(),
              (TRangeRect{256, 511, 0, 255, 0}));
    const QString saved = folder.File("links_saved.xls");
    // Saved and reopened to show that the second hyperlink's area survives writing.
    links.SaveAs(saved);
    TXLSFile again;
    again.OpenFile(saved);
    EXPECT_EQ(again.Workbook().Sheets()[0].Cells().FindCell(256, 0)->HyperlinkArea(),
              (TRangeRect{256, 511, 0, 255, 0}));
}

// An array formula A1:A2 {=B1:B2*10} whose second cell is A2 as given: held when both cells point to the
// array, left out when the file gives A2 a formula of its own or no record at all, its first cell then
// keeping its result; either book saves again.
TEST(XLSReader, AnArrayWhoseCellsAreNotAllItsOwnIsLeftOut) {
    // The formula's token points at the array's first cell, (0,0).
    const QByteArray pointer = TBody().B(0x01).W(0).W(0); // to the array's first cell
    // An area token with rows 0-1 and column 1, whose 0xC000 bits mark it relative, giving B1:B2;
    // then the integer 10 and a multiply.
    const QByteArray area = TBody().B(0x65).W(0).W(1).W(0xC001).W(0xC001).B(0x1E).W(10).B(0x05);
    const auto stream = [&](const QByteArray& second) {
        // ARRAY record covering rows 0-1 of column 0, with options, reserved bytes, the token
        // length and the tokens.
        const QByteArray array =
            Rec(0x0221, TBody().W(0).W(1).B(0).B(0).W(0).D(0).W(int(area.size())).S(area));
        // B1 = 1 and B2 = 2, and A1 is a formula with cached result 10 that points to the array.
        return Book({}, Number(0, 1, 1) + Number(1, 1, 2) +
                            Cell(0x0006, 0, 0, 0, TBody().F(10).W(0).D(0).W(5).S(pointer)) + array + second);
    };
    const struct {
        const char* Second;
        QByteArray Record;
        int Arrays;
    } cases[] = {
        {"its own", Cell(0x0006, 1, 0, 0, TBody().F(20).W(0).D(0).W(5).S(pointer)), 1},
        {"a formula of its own", Cell(0x0006, 1, 0, 0, TBody().F(7).W(0).D(0).W(3).B(0x1E).W(7)), 0},
        {"no record", QByteArray(), 0},
    };
    const auto arrayRecords = [](const QByteArray& Stream) {
        // Counts ARRAY records (id 0x0221) by walking record headers.
        int count = 0;
        for (qsizetype at = 0; at + 4 <= Stream.size();
             at += 4 + qFromLittleEndian<uint16_t>(Stream.constData() + at + 2))
            count += qFromLittleEndian<uint16_t>(Stream.constData() + at) == 0x0221;
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Second);
        QByteArray file = Compound(stream(c.Record));
        QBuffer in(&file);
        in.open(QIODevice::ReadOnly);
        TXLSFile read;
        read.OpenStream(&in);
        TSheet& sheet = read.Workbook().Sheets()[0];
        ASSERT_EQ(sheet.ArrayFormulas().Count(), c.Arrays);
        const TCell* first = sheet.Cells().FindCell(0, 0);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->Formula().isEmpty());
        // The first cell keeps its cached 10 whether or not the array is held.
        EXPECT_EQ(first->Value(), QVariant(10.0));
        if (c.Arrays == 0 && !c.Record.isEmpty()) {
            EXPECT_EQ(sheet.Cells().FindCell(1, 0)->Formula(), "7");
        }
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        read.SaveToStream(out);
        // The saved stream holds an ARRAY record only when the read kept the array.
        EXPECT_EQ(arrayRecords(WorkbookStreamOf(out.data())), c.Arrays);
    }
}
