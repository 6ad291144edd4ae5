/*
 * Tests the drawing layer that collects a workbook's pictures and cell comments, writes them as
 * one global drawing block plus records for each sheet, and reads those records back. The writing
 * side runs AddWorkbookShapes, then PrepareWriteMSOData, then WriteMSODataGlobal and
 * WriteMSODataSheet for each sheet. The reading side takes the global block first, then each
 * sheet's records as routed by FeedSheetRecords, and drops unconfirmed shapes before applying the
 * rest to a target workbook. The tests cover picture sharing, conversion from pixels to anchors,
 * comment placement and text, refusal of unknown image kinds, and EXLS_INVALIDDRAWING on damaged
 * records.
 */
#include "support/temp_folder.h"
#include "workbook/core/xls_error.h"
#include "workbook/drawing/xls_drawing.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/rich_text.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Encodes a solid red image of the given size in the named Qt image format, entirely in memory.
QByteArray ImageBytes(int Width, int Height, const char* Format) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

// Copies the bytes into a new stream, which is the form the picture calls take.
TEasyStream StreamOf(const QByteArray& Bytes) {
    TEasyStream s;
    s.WriteBytes(Bytes.constData(), int(Bytes.size()));
    return s;
}

// Feeds a sheet's drawing records to the reading side the way the workbook reader does.
void FeedSheetRecords(TMSOData& Data, const QByteArray& Records, int SheetIndex) {
    // Counts the continuation records since the last text object, so the first continuation passed
    // on gets the number 1.
    int continuation = 0;
    // Each record is a 4-byte header (a little-endian 16-bit id, then a 16-bit length) followed by
    // the body. The loop stops when fewer than four bytes remain, and mid clamps a body that runs
    // past the end.
    for (qsizetype pos = 0; pos + 4 <= Records.size();) {
        const uint16_t id = qFromLittleEndian<uint16_t>(Records.constData() + pos);
        const uint16_t length = qFromLittleEndian<uint16_t>(Records.constData() + pos + 2);
        const QByteArray body = Records.mid(pos + 4, length);
        pos += 4 + length;
        switch (id) {
        case 0x00EC:
            Data.AddMSODrawingData(body, SheetIndex);
            break;
        case 0x005D:
            Data.AddDescribesObjectData(body, SheetIndex);
            break;
        case 0x01B6:
            continuation = 0;
            Data.AddTextObjectData(body, SheetIndex, 0);
            break;
        case 0x003C:
            // A continuation must follow an open text object, and it is passed on with its running
            // number.
            EXPECT_TRUE(Data.TextObjectPending());
            Data.AddTextObjectData(body, SheetIndex, ++continuation);
            break;
        case 0x001C:
            Data.AddCommentData(body, SheetIndex);
            break;
        default:
            // Any other id fails the test. FAIL returns from this function, so no later record is
            // fed.
            FAIL() << "unexpected record " << id;
        }
    }
}

// Writes the workbook's drawings and reads them back into Target.
void RoundTrip(TWorkbook& Source, TWorkbook& Target) {
    // The write side is prepared after all shapes are added and before its global and sheet blocks
    // are taken.
    TMSOData written;
    written.AddWorkbookShapes(Source);
    written.PrepareWriteMSOData();
    TMSOData read;
    // The global block is fed before any sheet's records, and unconfirmed shapes are dropped
    // before ApplyToWorkbook places what is left.
    read.AddMSODrawingGroupData(written.WriteMSODataGlobal());
    for (int s = 0; s < Source.Sheets().Count(); ++s)
        FeedSheetRecords(read, written.WriteMSODataSheet(s), s);
    read.DeleteUnconfirmedShapes();
    read.ApplyToWorkbook(Target);
}

} // namespace

TEST(XLSDrawing, SamePictureIsStoredOnce) {
    TempFolder temp;
    const QByteArray png = ImageBytes(30, 20, "PNG");
    const QString path = temp.Write("a.png", png);
    // Four placements of identical bytes: two from the file path and two from streams, one of each
    // on each sheet. They come out as two stored pictures, each referenced twice.
    TWorkbook wb(2);
    wb.Sheets()[0].Images().Add(path, 0, 0);
    wb.Sheets()[1].Images().Add(path, 3, 3);
    wb.Sheets()[1].Images().AddFromStream(StreamOf(png), 0, 0, 5, 5);
    wb.Sheets()[0].Images().AddFromStream(StreamOf(png), 0, 0, 6, 6);
    TMSOData data;
    data.AddWorkbookShapes(wb);
    ASSERT_EQ(data.BLIPCount(), 2);
    EXPECT_EQ(data.BLIPs(0).RefCount, 2);
    EXPECT_EQ(data.BLIPs(1).RefCount, 2);
    // The pixel size is read from the image data itself.
    EXPECT_EQ(data.BLIPs(0).OriginalWidthPx, 30);
    EXPECT_EQ(data.BLIPs(0).OriginalHeightPx, 20);
    data.PrepareWriteMSOData();
    // Ids count per sheet, in the sheet's order.
    EXPECT_EQ(data.Shapes(0).SPID, 1025);
    EXPECT_EQ(data.Shapes(1).SPID, 1026);
    // The third shape starts a new id block at 2049, and its object id starts again at 1.
    EXPECT_EQ(data.Shapes(2).SPID, 2049);
    EXPECT_EQ(data.Shapes(2).ObjectID, 1);
}

// Read back, the places of one picture share its bytes: a file cannot multiply a large picture by
// placing it many times.
TEST(XLSDrawing, PlacesOfOnePictureShareItsBytes) {
    TWorkbook source(1);
    const QByteArray png = ImageBytes(300, 200, "PNG");
    // Fifty stream placements of one 300 by 200 image, each at a different cell.
    for (int i = 0; i < 50; ++i)
        source.Sheets()[0].Images().AddFromStream(StreamOf(png), 0, 0, i, i);
    TWorkbook target(1);
    RoundTrip(source, target);
    TXLSImages& images = target.Sheets()[0].Images();
    ASSERT_EQ(images.Count(), 50);
    // Comparing data pointers rather than contents shows that every image uses the same buffer.
    for (int i = 1; i < images.Count(); ++i)
        EXPECT_EQ(images.Items(i).ImageData()->Data().constData(),
                  images.Items(0).ImageData()->Data().constData());
}

TEST(XLSDrawing, PictureSizeAndPlaceSurviveWritingAndReading) {
    struct Case {
        const char* Format;
        int Width, Height;
    } cases[] = {{"PNG", 300, 200}, {"JPEG", 64, 48}, {"BMP", 17, 9}};
    for (const auto& c : cases) {
        TWorkbook source(1);
        TSheet& sheet = source.Sheets()[0];
        // Column 3 is widened in both workbooks, so the pixel sizes turned into anchors on writing
        // convert back with the same widths on reading.
        sheet.Columns().GetColumn(3)->SetWidthPx(40); // uneven columns on the way
        // Placed at column 2, row 5, so the wider images run across the widened column.
        sheet.Images().AddFromStreamPx(StreamOf(ImageBytes(c.Width, c.Height, c.Format)), 0, 0, 2, 5, 0, 0);
        TWorkbook target(1);
        target.Sheets()[0].Columns().GetColumn(3)->SetWidthPx(40);
        RoundTrip(source, target);
        TXLSImages& images = target.Sheets()[0].Images();
        ASSERT_EQ(images.Count(), 1) << c.Format;
        TXLSImage& image = images.Items(0);
        EXPECT_EQ(image.LeftColumn(), 2);
        EXPECT_EQ(image.TopRow(), 5);
        // One pixel of slack allows for rounding in the anchor fractions.
        EXPECT_NEAR(image.StretchToWidthPx(), c.Width, 1) << c.Format;
        EXPECT_NEAR(image.StretchToHeightPx(), c.Height, 1) << c.Format;
    }
}

// Columns without a width of their own count as wide as other programs show them: the default width
// the file states (8 characters) with their padding for a 10-point font, 67 pixels at 96 dots per inch.
TEST(XLSDrawing, AnchorsInFractionsOfCells) {
    TWorkbook wb(1);
    TSheet& sheet = wb.Sheets()[0];
    const int w = int(std::lround(DefaultColumnDisplayWidthPx()));
    // The check for 67 only applies where the default column is 64 pixels wide.
    if (XLSScreenUnits().DefaultColumnWidthPx == 64) {
        EXPECT_EQ(w, 67);
    }
    const int h = XLSScreenUnits().DefaultRowHeightPx;
    int32_t index = 0, addition = 0;
    // An anchor is a cell index plus a fraction of that cell: 1024ths for columns, 256ths for
    // rows. With w at 67, 300 pixels from column 2 is four whole columns plus 32 pixels, giving
    // index 6 and addition round(32 * 1024 / 67) = 489.
    PixelsToColumnAnchor(sheet, 2, 300, index, addition);
    EXPECT_EQ(index, 2 + 300 / w);
    EXPECT_EQ(addition, int(std::nearbyint(double(300 % w) * 1024 / w)));
    PixelsToRowAnchor(sheet, 5, 200, index, addition);
    EXPECT_EQ(index, 5 + 200 / h);
    EXPECT_EQ(addition, int(std::nearbyint(double(200 % h) * 256 / h)));
    // Past the last row the anchor clamps to row 65535 with a full 256, and columns clamp to 255
    // with 1024 in the same way.
    PixelsToRowAnchor(sheet, 65530, 100000, index, addition);
    EXPECT_EQ(index, 65535);
    EXPECT_EQ(addition, 256);
    PixelsToColumnAnchor(sheet, 250, 100000, index, addition);
    EXPECT_EQ(index, 255);
    EXPECT_EQ(addition, 1024);
}

TEST(XLSDrawing, CommentsAtTheEdgesAndBackWithTheirRuns) {
    TWorkbook source(1);
    TSheet& sheet = source.Sheets()[0];
    sheet.CellComments().Comment(0, 0)->AssignWithSize("first note", "Ali", "1-5(style:b;);", 150, 60, false);
    sheet.CellComments().Comment(10, 255)->AssignWithSize("edge", QString::fromUtf8("Ayşe"), "", 100, 50,
                                                          false);
    const QString longText(9000, QChar(0x15F)); // more than one record holds
    sheet.CellComments().Comment(20, 3)->AssignWithSize(longText, "", "1-2(style:b;);", 100, 50, false);
    TMSOData data;
    data.AddWorkbookShapes(source);
    ASSERT_EQ(data.ShapesCount(), 3);
    // The anchors are not the comment's own cell: (0, 0) anchors at row 0, column 1, and (10, 255)
    // at row 9, column 249.
    EXPECT_EQ(data.Shapes(0).Anchor.RowFrom, 0);
    EXPECT_EQ(data.Shapes(0).Anchor.ColumnFrom, 1);
    EXPECT_EQ(data.Shapes(1).Anchor.RowFrom, 9);
    EXPECT_EQ(data.Shapes(1).Anchor.ColumnFrom, 249);
    // Runs end with the closing run; a plain text still gets a base run before it.
    const QByteArray& plainRuns = static_cast<TMSOShapeComment&>(data.Shapes(1)).RichFormat;
    // Sixteen bytes are two 8-byte runs for the plain text, and the closing run starts at
    // character 4, which is the length of "edge".
    ASSERT_EQ(plainRuns.size(), 16);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(plainRuns.constData() + 8), 4);

    TWorkbook target(1);
    ApplyRunFormat("style:b;", 0, target.FontTable()); // the fonts a reader would have read first
    RoundTrip(source, target);
    TCellComment* first = target.Sheets()[0].CellComments().FindComment(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Text(), "first note");
    EXPECT_EQ(first->Author(), "Ali");
    EXPECT_NE(first->RichFormat().indexOf("1-5("), -1) << first->RichFormat().toStdString();
    // The box size survives the round trip to within one pixel.
    EXPECT_NEAR(first->WidthPx(), 150, 1);
    EXPECT_NEAR(first->HeightPx(), 60, 1);
    TCellComment* edge = target.Sheets()[0].CellComments().FindComment(10, 255);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->Author(), QString::fromUtf8("Ayşe"));
    TCellComment* longComment = target.Sheets()[0].CellComments().FindComment(20, 3);
    ASSERT_NE(longComment, nullptr);
    // The 9000-character text arrives split across continuation records and must come back whole
    // once they are joined.
    EXPECT_EQ(longComment->Text(), longText);
    EXPECT_NE(longComment->RichFormat().indexOf("1-2("), -1);
}

TEST(XLSDrawing, UnknownPictureKindsAreRefused) {
    TMSOData data;
    int32_t id = 0, w = 0, h = 0;
    // Sixteen bytes that start with a GIF header; this format is refused with a plain Exception.
    const TEasyStream gif = StreamOf(QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 16));
    try {
        data.AddBLIPData(QString(), &gif, id, w, h);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unsupported image file format");
    }
    QByteArray jpeg = ImageBytes(8, 8, "JPEG");
    // From byte 10 on, every 0xFF 0xC0 pair has its second byte rewritten, so no such pair
    // remains.
    for (qsizetype i = 10; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == 0xC0)
            jpeg[i + 1] = char(0xFE); // no frame marker left
    const TEasyStream noFrame = StreamOf(jpeg);
    try {
        data.AddBLIPData(QString(), &noFrame, id, w, h);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid JPEG file format");
    }
    // Only the eight-byte signature, with nothing after it.
    const TEasyStream shortPng = StreamOf(QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_THROW(data.AddBLIPData(QString(), &shortPng, id, w, h), Exception);
    // None of the refused pictures was kept.
    EXPECT_EQ(data.BLIPCount(), 0);
}

TEST(XLSDrawing, ReadingDropsOtherShapesAndEmptyPictures) {
    TWorkbook source(1);
    source.Sheets()[0].Images().AddFromStream(StreamOf(ImageBytes(4, 4, "PNG")), 0, 0, 1, 1);
    TMSOData written;
    written.AddWorkbookShapes(source);
    written.PrepareWriteMSOData();
    // Taken once and fed to both readers below.
    const QByteArray sheetRecords = written.WriteMSODataSheet(0);

    // A chart: a shape of another type whose OBJ is not a picture or comment.
    QByteArray chartShape = QByteArray::fromHex("0f0004f0100000001200"
                                                "0af0080000000204000000000a0000");
    chartShape = QByteArray::fromHex("0f0004f018000000"
                                     "2200"
                                     "0af008000000"
                                     "02040000"
                                     "000a0000"
                                     "000010f012000000"
                                     "0200"
                                     "0100000002000000"
                                     "0300000004000000");
    TMSOData read;
    read.AddMSODrawingGroupData(written.WriteMSODataGlobal());
    FeedSheetRecords(read, sheetRecords, 0);
    // A shape record and an object record for the chart are fed after the picture sheet's records.
    read.AddMSODrawingData(chartShape, 0);
    read.AddDescribesObjectData(QByteArray::fromHex("1500120005000200114000000000000000000000000000000000"),
                                0);
    EXPECT_EQ(read.ShapesCount(), 3); // the group, the picture and the chart
    read.DeleteUnconfirmedShapes();
    EXPECT_EQ(read.ShapesCount(), 1);

    // The same picture whose stored image is empty disappears.
    TMSOData empty;
    // Zeroes a 32-bit field inside the stored picture of a fresh copy of the global block; read
    // back, that picture is marked empty.
    QByteArray group = written.WriteMSODataGlobal();
    const int sizeAt = int(group.indexOf(QByteArray::fromHex("07f0"))) + 6 + 20;
    qToLittleEndian<uint32_t>(0, group.data() + sizeAt);
    empty.AddMSODrawingGroupData(group);
    ASSERT_EQ(empty.BLIPCount(), 1);
    EXPECT_TRUE(empty.BLIPs(0).IsEmpty);
    FeedSheetRecords(empty, sheetRecords, 0);
    empty.DeleteUnconfirmedShapes();
    // Once its picture is empty, the placement is dropped together with every other shape on the
    // sheet, leaving none.
    EXPECT_EQ(empty.ShapesCount(), 0);
}

// Each case feeds one kind of damaged data to a fresh TMSOData. XLSErrorOf runs the case and
// returns the error code it raised, which must be EXLS_INVALIDDRAWING.
TEST(XLSDrawing, DamagedRecordsRaiseTheDrawingError) {
    struct Case {
        const char* Name;
        std::function<void(TMSOData&)> Action;
    } cases[] = {
        {"anchor without a shape",
         [](TMSOData& d) {
             d.AddMSODrawingData(QByteArray::fromHex("000010f012000000"
                                                     "0200") +
                                     QByteArray(16, 0),
                                 0);
         }},
        {"short anchor",
         [](TMSOData& d) {
             d.AddMSODrawingData(QByteArray::fromHex("b2040af008000000"
                                                     "0104000000000a00"
                                                     "000010f012000000"
                                                     "0200"),
                                 0);
         }},
        {"record longer than its data",
         [](TMSOData& d) { d.AddMSODrawingData(QByteArray::fromHex("0000fff0ff00000001"), 0); }},
        {"short common object part",
         [](TMSOData& d) { d.AddDescribesObjectData(QByteArray::fromHex("150002000800"), 0); }},
        {"short note", [](TMSOData& d) { d.AddCommentData(QByteArray::fromHex("0100020000"), 0); }},
        {"note of no comment",
         [](TMSOData& d) { d.AddCommentData(QByteArray::fromHex("01000200000007000000"), 0); }},
        {"note author cut short",
         [](TMSOData& d) {
             // A shape and its object record are fed first, and then a note whose author text ends
             // too early.
             d.AddMSODrawingData(QByteArray::fromHex("a20c0af008000000"
                                                     "0104000000000a00"),
                                 0);
             d.AddDescribesObjectData(QByteArray::fromHex("1500120019000700"), 0);
             d.AddCommentData(QByteArray::fromHex("010002000000070020000141"), 0);
         }},
        {"picture out of the sheet",
         [](TMSOData& d) {
             // Sheet index 3 on a one-sheet workbook. The error comes from ApplyToWorkbook, after
             // an empty global block has been read.
             TWorkbook wb(1);
             d.AddMSODrawingGroupData(QByteArray());
             d.AddMSODrawingData(QByteArray::fromHex("b2040af008000000"
                                                     "0104000000000a00"),
                                 3);
             d.ApplyToWorkbook(wb);
         }},
    };
    for (const auto& c : cases) {
        TMSOData data;
        EXPECT_EQ(XLSErrorOf([&] { c.Action(data); }), EXLS_INVALIDDRAWING) << c.Name;
    }
}
