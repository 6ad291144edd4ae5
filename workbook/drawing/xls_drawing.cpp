/*
 * Reads and writes the Office drawing data of a BIFF8 workbook, holding pictures (BLIPs) and cell
 * comments as shapes. For writing, AddWorkbookShapes turns every sheet's images and comments into
 * BLIPs and shapes. PrepareWriteMSOData then numbers the shapes per sheet through TMSOShapeMap,
 * and only after that can WriteMSODataGlobal and WriteMSODataSheet emit the group data and each
 * sheet's records. For reading, the record handlers are fed in file order and share the last
 * shape, the last object type and the pending text object's counts. DeleteUnconfirmedShapes drops
 * incomplete shapes, and ApplyToWorkbook turns the anchors left into pixel placements on sheets.
 */
#include "workbook/drawing/xls_drawing.h"

#include "platform/exception.h"
#include "workbook/biff/biff_records.h"
#include "workbook/core/byte_reader.h"
#include "workbook/core/byte_writer.h"
#include "workbook/core/read_budget.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/model/xls_blip.h"
#include "workbook/model/xls_images.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/rich_text.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

enum : uint16_t {
    ftDggContainer = 0xF000,
    ftBStoreContainer = 0xF001,
    ftDgContainer = 0xF002,
    ftSpgrContainer = 0xF003,
    ftSpContainer = 0xF004,
    ftLastContainer = 0xF005,
    ftDgg = 0xF006,
    ftBSE = 0xF007,
    ftDg = 0xF008,
    ftSpgr = 0xF009,
    ftSp = 0xF00A,
    ftOPT = 0xF00B,
    ftClientTextbox = 0xF00D,
    ftClientAnchor = 0xF010,
    ftClientData = 0xF011,
    ftBLIPFirst = 0xF018,
    ftSplitMenuColors = 0xF11E,
};

constexpr int ShapePicture = 75;
constexpr int ShapeComment = 202;
constexpr int ObjPicture = 8;
constexpr int ObjComment = 25;

// Drawing data with the headers of Office drawing and BIFF records, whose lengths are patched in
// once their contents are written.
struct TOut : TByteWriter {
    // An Office drawing record header; returns the position of its length.
    int Header(int Version, int Instance, uint16_t Type, uint32_t Length) {
        // The low four bits hold the version and the instance goes above them: version 0xF with
        // instance 0 writes 0x000F.
        Word(uint16_t((Version & 0xF) | (Instance << 4)));
        Word(Type);
        // The length is written now and patched later through the returned position, because a
        // container's size is known only after its children are written.
        const int pos = Size();
        DWord(Length);
        return pos;
    }
    void Prop(uint16_t Id, uint32_t Value) { Word(Id).DWord(Value); }
    // A BIFF record header; returns the position of its length.
    int Rec(uint16_t Id) {
        Word(Id);
        const int pos = Size();
        Word(0);
        return pos;
    }
    // The BIFF length counts the bytes after the two-byte length field.
    void EndRec(int Pos) { PatchWord(Pos, uint16_t(Size() - Pos - 2)); }
};

// The argument is ignored, so every overrun raises the same error.
[[noreturn]] void RaiseInvalidDrawing(int) {
    throw EXLSError(EXLS_INVALIDDRAWING);
}

// Drawing data read front to back; reading past its end raises the invalid-drawing error.
struct TIn : TByteReader {
    explicit TIn(QByteArrayView Bytes) : TByteReader(Bytes, &RaiseInvalidDrawing) {}
    TMSORecordHeader Header() {
        TMSORecordHeader h;
        const uint16_t verInst = Word();
        h.Version = uint8_t(verInst & 0xF);
        // The instance is the upper twelve bits of the first word.
        h.Instance = uint16_t(verInst >> 4);
        h.FBT = Word();
        h.Length = int32_t(DWord());
        return h;
    }
};

bool IsContainer(uint16_t Type) {
    // Container types form the range F000 to F005. The readers consume only a container's 8-byte
    // header, so its children are read next as ordinary records.
    return Type >= ftDggContainer && Type <= ftLastContainer;
}

uint32_t BigEndianAt(const QByteArray& Data, int Pos) {
    // If fewer than four bytes lie at Pos, the data is too short for the format it was detected
    // as.
    if (Data.size() < Pos + 4)
        throw Exception(QStringLiteral("Unsupported image file format"));
    return qFromBigEndian<uint32_t>(Data.constData() + Pos);
}

uint32_t LittleEndianAt(const QByteArray& Data, int Pos) {
    if (Data.size() < Pos + 4)
        throw Exception(QStringLiteral("Unsupported image file format"));
    return qFromLittleEndian<uint32_t>(Data.constData() + Pos);
}

void JPEGSize(const QByteArray& Data, int32_t& Width, int32_t& Height) {
    const auto* d = reinterpret_cast<const uint8_t*>(Data.constData());
    // The scan starts at byte 10. It keeps nine bytes after a marker in range, so that the
    // big-endian height at +5 and width at +7 can be read.
    for (qsizetype i = 10; i + 8 < Data.size(); ++i) {
        // Start-of-frame markers; C4, C8 and CC are tables, not frames.
        if (d[i] != 0xFF || d[i + 1] < 0xC0 || d[i + 1] > 0xCF || d[i + 1] == 0xC4 || d[i + 1] == 0xC8 ||
            d[i + 1] == 0xCC)
            continue;
        // After the marker come a two-byte length and a one-byte precision, then the height and
        // the width.
        Height = qFromBigEndian<uint16_t>(d + i + 5);
        Width = qFromBigEndian<uint16_t>(d + i + 7);
        return;
    }
    throw Exception(QStringLiteral("Invalid JPEG file format"));
}

// The picture data a BLIP stores, its kind and its size in pixels.
QByteArray ConvertImageToBLIP(const QByteArray& File, uint8_t& Type, int32_t& Width, int32_t& Height) {
    // The kind is decided from the first ten bytes.
    Type = uint8_t(DetectBLIPType(File.left(10)));
    switch (Type) {
    case blipEMF:
    case blipWMF:
        // Metafiles get a nominal 1x1 size and lose the ten-byte prefix that
        // AddMSODrawingGroupData puts in front of them.
        Width = Height = 1;
        return File.mid(10);
    case blipPNG:
        // The header chunk of a PNG holds big-endian width and height at 16 and 20; only their low
        // 16 bits are kept.
        Width = int32_t(BigEndianAt(File, 16) & 0xFFFF);
        Height = int32_t(BigEndianAt(File, 20) & 0xFFFF);
        return File;
    case blipDIB:
        // The width and height sit in the info header, at 18 and 22 of the file. The first 14
        // bytes are the file header, and they are dropped.
        Width = int32_t(LittleEndianAt(File, 18));
        Height = int32_t(LittleEndianAt(File, 22));
        return File.mid(14);
    case blipJPEG:
        JPEGSize(File, Width, Height);
        return File;
    default:
        throw Exception(QStringLiteral("Unsupported image file format"));
    }
}

// A device-independent bitmap as IMDATA holds it (a core or an info header, the colours, the pixels) as a
// bitmap file; a core header becomes an info header, its colour triples quadruples. Empty for data
// that is no bitmap.
QByteArray BitmapFile(QByteArrayView Dib) {
    if (Dib.size() < 12)
        return {};
    // The header's first DWord is its size: 12 for a core header, 40 or more for an info header.
    const uint32_t headerSize = qFromLittleEndian<uint32_t>(Dib.data());
    TByteWriter info;
    QByteArrayView rest;
    int colours = 0;
    if (headerSize == 12) {
        const uint16_t bits = qFromLittleEndian<uint16_t>(Dib.data() + 10);
        // A core header with 8 or fewer bits per pixel has 2^bits colour triples: 4 bits means 16
        // triples, or 48 bytes.
        colours = bits <= 8 ? 1 << bits : 0;
        if (Dib.size() < 12 + 3 * colours)
            return {};
        // Builds a 40-byte info header: its size, then width and height widened from words to
        // DWords, one plane and the bit count, then 24 zero bytes for the remaining fields.
        info.DWord(40)
            .DWord(qFromLittleEndian<uint16_t>(Dib.data() + 4))
            .DWord(qFromLittleEndian<uint16_t>(Dib.data() + 6))
            .Word(1)
            .Word(bits)
            .Zeros(24);
        for (int i = 0; i < colours; ++i)
            info.Bytes(Dib.sliced(12 + 3 * i, 3)).Byte(0);
        rest = Dib.sliced(12 + 3 * colours);
    } else if (headerSize >= 40 && headerSize <= uint32_t(Dib.size())) {
        const uint16_t bits = qFromLittleEndian<uint16_t>(Dib.data() + 14);
        const uint32_t used = qFromLittleEndian<uint32_t>(Dib.data() + 32);
        // A nonzero colours-used field sets the table size, capped at 256. Otherwise the table has
        // 2^bits entries for 8 bits or fewer, and none above that.
        colours = used != 0 ? int(std::min<uint32_t>(used, 256)) : bits <= 8 ? 1 << bits : 0;
        const qsizetype header = qsizetype(headerSize) + 4 * colours;
        if (Dib.size() < header)
            return {};
        info.Bytes(Dib.first(header));
        rest = Dib.sliced(header);
    } else {
        return {};
    }
    constexpr int FileHeaderSize = 14;
    TByteWriter file;
    // The bitmap file header is "BM", the total size, four reserved zero bytes and the offset of
    // the pixels. A 40-byte header with 16 colours gives 14 + 40 + 64 = 118.
    file.Bytes("BM")
        .DWord(uint32_t(FileHeaderSize + info.Size() + rest.size()))
        .DWord(0)
        .DWord(uint32_t(FileHeaderSize + info.Size()))
        .Bytes(info.Data())
        .Bytes(rest);
    return file.Take();
}

// Gives the word placed before each kind's BLIP record; kinds not listed share the default value.
uint16_t BLIPHeaderWord(int Type) {
    switch (Type) {
    case blipEMF:
        return 0x3D40;
    case blipWMF:
        return 0x2160;
    case blipJPEG:
        return 0x46A0;
    case blipPNG:
        return 0x6E00;
    default:
        return 0x7A80;
    }
}

bool IsMetafile(int Type) {
    return Type == blipEMF || Type == blipWMF;
}

int RowHeightPx(TSheet& ASheet, int Row) {
    TRow* row = ASheet.Rows().FindItem(Row);
    // A row without a record counts at the default screen height.
    return row ? row->VisibleHeightPx() : XLSScreenUnits().DefaultRowHeightPx;
}

// A column without a record is as wide as other programs show it (see DefaultColumnDisplayWidthPx).
int ColumnWidthPx(TSheet& ASheet, int Column) {
    TColumn* column = ASheet.Columns().FindItem(Column);
    return column ? column->VisibleWidthPx() : int(std::lround(DefaultColumnDisplayWidthPx()));
}

void PixelsToAnchor(int AStart, int AOffsetPx, int Last, int Units, const std::function<int(int)>& SizePx,
                    int32_t& Index, int32_t& Addition) {
    int total = 0;
    // Walks from AStart, adding cell sizes up to the cell the offset falls in, and scales the part
    // inside that cell to Units. With 20 px rows, AStart 0 and offset 50, the totals run 0, 20,
    // 40; row 2 is chosen with addition (50-40)*256/20 = 128.
    for (int i = std::max(AStart, 0); i <= Last; ++i) {
        const int size = SizePx(i);
        // Because the test is >=, an offset on a boundary lands at the end of the earlier cell
        // with a full addition. Offset 40 with 20 px rows gives row 1 with 256, not row 2 with 0.
        if (total + size >= AOffsetPx) {
            Index = i;
            // A hidden cell of size 0 gets addition 0.
            Addition = size > 0 ? int32_t(std::nearbyint(double(AOffsetPx - total) * Units / size)) : 0;
            return;
        }
        total += size;
    }
    // An offset past the last cell is clamped to the far edge of that cell.
    Index = Last;
    Addition = Units;
}

QString Utf16Text(TIn& In, int Count, bool Wide) {
    // Wide text takes two bytes per character; otherwise each character is one Latin-1 byte.
    if (Wide)
        return RawBytesToWide(In.Bytes(Count * 2));
    return QString::fromLatin1(In.Take(Count), Count);
}

// The visible pixels from an anchor's start to its end, with the additions.
int AnchorSpanPx(int From, int FromAddition, int To, int ToAddition, int Units,
                 const std::function<int(int)>& SizePx, int& StartOffset) {
    // The additions are scaled back to pixels inside the first and last cells, and the span adds
    // the whole cells between them. From column 1 at 512 to column 3 at 256, with 64 px columns:
    // start 32, span 16 - 32 + 128 = 112.
    StartOffset = int(std::lround(double(FromAddition) * SizePx(From) / Units));
    int span = int(std::lround(double(ToAddition) * SizePx(To) / Units)) - StartOffset;
    for (int i = From; i < To; ++i)
        span += SizePx(i);
    return span;
}

} // namespace

void PixelsToRowAnchor(TSheet& ASheet, int AStartRow, int AOffsetPx, int32_t& Row, int32_t& Addition) {
    PixelsToAnchor(
        AStartRow, AOffsetPx, XLSMaxRow, 256, [&](int r) { return RowHeightPx(ASheet, r); }, Row, Addition);
}

void PixelsToColumnAnchor(TSheet& ASheet, int AStartColumn, int AOffsetPx, int32_t& Column,
                          int32_t& Addition) {
    PixelsToAnchor(
        AStartColumn, AOffsetPx, XLSMaxColumn, 1024, [&](int c) { return ColumnWidthPx(ASheet, c); }, Column,
        Addition);
}

// ---- TMSOShapeMap

void TMSOShapeMap::AddShape(TMSOShape* AShape) {
    // Clusters are indexed by sheet and grown on demand; sheets without shapes keep a null slot.
    const size_t sheet = size_t(AShape->SheetIndex);
    if (FSheetClusters.size() <= sheet)
        FSheetClusters.resize(sheet + 1);
    if (!FSheetClusters[sheet])
        FSheetClusters[sheet] = std::make_unique<std::vector<TMSOShape*>>();
    FSheetClusters[sheet]->push_back(AShape);
    const int position = int(FSheetClusters[sheet]->size());
    // SPIDs are (sheet index + 1) * 1024 plus the position in the cluster, counting from 1. The
    // third shape of sheet 0 gets SPID 1027 and object id 3.
    AShape->SPID = (AShape->SheetIndex + 1) * 1024 + position;
    AShape->ObjectID = position;
    FMaxSPID = std::max(FMaxSPID, AShape->SPID);
    FMaxSheetIndex = std::max(FMaxSheetIndex, AShape->SheetIndex);
}

int TMSOShapeMap::ClustersCount() const {
    // Counts only the sheets that have at least one shape.
    return int(
        std::count_if(FSheetClusters.begin(), FSheetClusters.end(), [](const auto& c) { return bool(c); }));
}

const std::vector<TMSOShape*>* TMSOShapeMap::Cluster(int ASheetIndex) const {
    // Null for a sheet index outside the vector, or a sheet without shapes.
    if (ASheetIndex < 0 || size_t(ASheetIndex) >= FSheetClusters.size())
        return nullptr;
    return FSheetClusters[size_t(ASheetIndex)].get();
}

// ---- TMSOData: writing

TMSOData::TMSOData() = default;
TMSOData::~TMSOData() = default;

void TMSOData::AddBLIPData(const QString& AFileName, const TEasyStream* AImageData, int32_t& BLIPID,
                           int32_t& OriginalWidthPx, int32_t& OriginalHeightPx) {
    QByteArray file;
    // A file name takes precedence over AImageData.
    if (!AFileName.isEmpty()) {
        QFile f(AFileName);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open file \"%1\".").arg(AFileName));
        file = f.readAll();
    } else if (AImageData) {
        file = AImageData->Data();
    }
    uint8_t type = 0;
    int32_t width = 0, height = 0;
    const QByteArray data = ConvertImageToBLIP(file, type, width, height);
    // A picture already stored is reused. Named pictures match by file name, and unnamed ones by
    // their converted bytes among unnamed BLIPs; the stored index and pixel size are returned.
    for (size_t i = 0; i < FBLIPs.size(); ++i) {
        TMSOBLIP& blip = *FBLIPs[i];
        const bool same = AFileName.isEmpty() ? blip.FileName.isEmpty() && blip.ImageData().Data() == data
                                              : blip.FileName == AFileName;
        if (same) {
            BLIPID = int32_t(i);
            OriginalWidthPx = blip.OriginalWidthPx;
            OriginalHeightPx = blip.OriginalHeightPx;
            return;
        }
    }
    auto blip = std::make_unique<TMSOBLIP>();
    blip->ImageData().Data() = data;
    blip->FileName = AFileName;
    blip->BLIPType = type;
    blip->OriginalWidthPx = width;
    blip->OriginalHeightPx = height;
    // On writing, BLIP ids are 0-based indexes into FBLIPs.
    blip->BLIPID = int32_t(FBLIPs.size());
    FBLIPs.push_back(std::move(blip));
    BLIPID = int32_t(FBLIPs.size()) - 1;
    OriginalWidthPx = width;
    OriginalHeightPx = height;
}

TMSOShapeImage& TMSOData::AddShapeImage(int ASheetIndex, int BLIPID, const TMSOClientAnchor& Anchor) {
    auto shape = std::make_unique<TMSOShapeImage>();
    shape->SheetIndex = ASheetIndex;
    shape->BLIPID = BLIPID;
    shape->Anchor = Anchor;
    // at() throws for an unknown id. Each image shape adds one reference to its BLIP, and the
    // BSE's reference count is written from that.
    FBLIPs.at(size_t(BLIPID))->RefCount++;
    TMSOShapeImage& result = *shape;
    FShapes.push_back(std::move(shape));
    return result;
}

TMSOShapeComment& TMSOData::AddShapeComment(int ASheetIndex, int LinkedToRow, int LinkedToColumn,
                                            const QString& Text, const QString& Author,
                                            const QByteArray& RichFormat, const TMSOClientAnchor& Anchor) {
    auto shape = std::make_unique<TMSOShapeComment>();
    shape->SheetIndex = ASheetIndex;
    shape->LinkedToRow = LinkedToRow;
    shape->LinkedToColumn = LinkedToColumn;
    shape->Text = Text;
    shape->Author = Author;
    shape->RichFormat = RichFormat;
    shape->Anchor = Anchor;
    TMSOShapeComment& result = *shape;
    FShapes.push_back(std::move(shape));
    return result;
}

void TMSOData::AddWorkbookShapes(TWorkbook& AWorkbook) {
    for (int s = 0; s < AWorkbook.Sheets().Count(); ++s) {
        TSheet& sheet = AWorkbook.Sheets()[s];
        for (int i = 0; i < sheet.Images().Count(); ++i)
            AddImage(sheet, sheet.Images().Items(i));
        for (int i = 0; i < sheet.CellComments().Count(); ++i)
            AddComment(sheet, *sheet.CellComments().Items(i), AWorkbook.FontTable());
    }
}

void TMSOData::AddImage(TSheet& ASheet, TXLSImage& AImage) {
    int32_t blipId = 0, width = 0, height = 0;
    AddBLIPData(AImage.FileName(), AImage.ImageData(), blipId, width, height);
    TMSOClientAnchor a;
    PixelsToRowAnchor(ASheet, AImage.TopRow(), AImage.TopRowOffsetPx(), a.RowFrom, a.RowFromAddition);
    PixelsToColumnAnchor(ASheet, AImage.LeftColumn(), AImage.LeftColumnOffsetPx(), a.ColumnFrom,
                         a.ColumnFromAddition);
    // Without a bottom-right cell, the far corner is found by adding the stretch size, or else the
    // picture's own size, to the start offsets. A 100x50 picture at row 2 offset 0 ends 50 px
    // below the top of row 2.
    if (AImage.BottomRow() == -1 && AImage.RightColumn() == -1) {
        const int h = AImage.StretchToHeightPx() > 0 ? AImage.StretchToHeightPx() : height;
        const int w = AImage.StretchToWidthPx() > 0 ? AImage.StretchToWidthPx() : width;
        PixelsToRowAnchor(ASheet, AImage.TopRow(), AImage.TopRowOffsetPx() + h, a.RowTo, a.RowToAddition);
        PixelsToColumnAnchor(ASheet, AImage.LeftColumn(), AImage.LeftColumnOffsetPx() + w, a.ColumnTo,
                             a.ColumnToAddition);
    } else {
        // With an explicit end, the anchor ends at the cell after BottomRow and RightColumn.
        a.RowTo = AImage.BottomRow() + 1;
        a.ColumnTo = AImage.RightColumn() + 1;
    }
    AddShapeImage(ASheet.Index(), blipId, a);
}

void TMSOData::AddComment(TSheet& ASheet, const TCellComment& AComment, TVirtualFontTable& Fonts) {
    const int r = AComment.Row(), c = AComment.Column();
    // The box starts one row above the cell, at row 0 for the first row, or ten rows up from row
    // 0xFFF7 on. It starts one column to the right, or six columns to the left past column 250. A
    // comment on row 5, column 3 starts at row 4, column 4.
    const int startRow = r == 0 ? 0 : r >= 0xFFF7 ? r - 10 : r - 1;
    const int startColumn = c > 250 ? c - 6 : c + 1;
    TMSOClientAnchor a;
    // The box sits 10 px down and 15 px right of that start; the comment's size is added to these
    // offsets for the far corner.
    PixelsToRowAnchor(ASheet, startRow, 10, a.RowFrom, a.RowFromAddition);
    PixelsToColumnAnchor(ASheet, startColumn, 15, a.ColumnFrom, a.ColumnFromAddition);
    PixelsToRowAnchor(ASheet, startRow, AComment.HeightPx() + 10, a.RowTo, a.RowToAddition);
    PixelsToColumnAnchor(ASheet, startColumn, AComment.WidthPx() + 15, a.ColumnTo, a.ColumnToAddition);

    QByteArray runs;
    const QString& text = AComment.Text();
    if (!text.isEmpty()) {
        // Runs are 8 bytes each; text with no runs gets one run of zeros.
        runs = RunFormatToTXORuns(AComment.RichFormat(), 0, Fonts);
        // The format wants at least one run before the closing one.
        if (runs.isEmpty())
            runs = QByteArray(8, '\0');
        // The closing run holds the text length followed by zeros: 12 characters give 0C 00 and
        // six zero bytes. It is added only when the runs do not already end with it. Empty text
        // gets no runs at all.
        const QByteArray closing = TByteWriter(8).Word(uint16_t(text.size())).Zeros(6).Take();
        if (runs.right(8) != closing)
            runs += closing;
    }
    AddShapeComment(ASheet.Index(), r, c, text, AComment.Author(), runs, a);
}

void TMSOData::PrepareWriteMSOData() {
    // Numbers the shapes in creation order. The write methods read these SPIDs and object ids, so
    // this must run before them.
    for (auto& shape : FShapes)
        FShapeMap.AddShape(shape.get());
}

QByteArray TMSOData::WriteMSODataGlobal() const {
    // A workbook without shapes writes no drawing group.
    if (FShapes.empty())
        return QByteArray();
    TOut o;
    const int dggLength = o.Header(0xF, 0, ftDggContainer, 0);
    const int clusters = FShapeMap.ClustersCount();
    // The record holds the largest SPID, the cluster count plus one, and the shape count plus one
    // per cluster, followed by a 1 and then one 8-byte entry per cluster.
    o.Header(0, 0, ftDgg, uint32_t(16 + 8 * clusters));
    o.DWord(uint32_t(FShapeMap.MaxSPID()));
    o.DWord(uint32_t(clusters + 1));
    o.DWord(uint32_t(clusters + ShapesCount()));
    o.DWord(1);
    // Each entry is the drawing id (sheet index + 1) and that sheet's shapes plus one, counting
    // the group shape each sheet's drawing starts with.
    for (int s = 0; s <= FShapeMap.MaxSheetIndex(); ++s) {
        if (const auto* cluster = FShapeMap.Cluster(s)) {
            o.DWord(uint32_t(s + 1));
            o.DWord(uint32_t(cluster->size() + 1));
        }
    }
    if (!FBLIPs.empty()) {
        // The instance of the store container is the number of BLIPs.
        const int storeLength = o.Header(0xF, BLIPCount(), ftBStoreContainer, 0);
        for (const auto& blip : FBLIPs) {
            const QByteArray& data = const_cast<TMSOBLIP&>(*blip).ImageData().Data();
            // The BLIP record's size is the data plus its 8-byte header, and for other pictures
            // also the 17 bytes written below: 8 + 16 + 1 = 25.
            const uint32_t size = uint32_t(data.size() + (IsMetafile(blip->BLIPType) ? 8 : 25));
            const int bseLength = o.Header(2, blip->BLIPType, ftBSE, 0);
            o.Byte(blip->BLIPType);
            o.Byte(blip->BLIPType);
            o.Zeros(16);
            o.Word(0x00FF);
            o.DWord(size);
            o.DWord(uint32_t(blip->RefCount));
            o.DWord(0);
            o.DWord(0);
            o.Word(BLIPHeaderWord(blip->BLIPType));
            o.Word(uint16_t(ftBLIPFirst + blip->BLIPType));
            // The inner length leaves out the BLIP record's own 8-byte header.
            o.DWord(size - 8);
            if (!IsMetafile(blip->BLIPType)) {
                o.Zeros(16);
                o.Byte(0xFF);
            }
            o.Bytes(data);
            // The BSE length is patched once the data is in: it counts the bytes after its length
            // field.
            o.PatchDWord(bseLength, uint32_t(o.Size() - bseLength - 4));
        }
        o.PatchDWord(storeLength, uint32_t(o.Size() - storeLength - 4));
    }
    o.Header(3, 3, ftOPT, 18);
    o.Prop(0x00BF, 0x00080008);
    o.Prop(0x0181, 0x08000041);
    o.Prop(0x01C0, 0x08000040);
    o.Header(0, 4, ftSplitMenuColors, 16);
    for (uint32_t colour : {0x0800000Du, 0x0800000Cu, 0x08000017u, 0x100000F7u})
        o.DWord(colour);
    // Patched last, so the group container's length covers everything written above it.
    o.PatchDWord(dggLength, uint32_t(o.Size() - dggLength - 4));
    return o.Take();
}

QByteArray TMSOData::WriteMSODataSheet(int ASheetIndex) const {
    const auto* cluster = FShapeMap.Cluster(ASheetIndex);
    // A sheet without shapes writes no drawing records.
    if (!cluster)
        return QByteArray();
    TOut o;
    int dgLength = -1, spgrLength = -1;
    int contents = 0; // bytes inside the drawing container over all its records
    // Each shape gets its own MSODRAWING record, then its OBJ; a comment adds a textbox record, a
    // TXO and continuations. The first shape's record also opens the drawing and group containers.
    for (const TMSOShape* shape : *cluster) {
        const bool comment = shape->Kind == mskComment;
        const int record = o.Rec(RecMsoDrawing);
        const int start = o.Size();
        // Done only in the first record: the drawing container and FDG, whose last SPID is the
        // sheet base plus the cluster size (sheet 1 with 3 shapes gives 2051). Then come the group
        // container and the group shape, whose SPID is the sheet base itself.
        if (dgLength < 0) {
            dgLength = o.Header(0xF, 0, ftDgContainer, 0);
            o.Header(0, 1, ftDg, 8);
            o.DWord(uint32_t(ShapesCount() + 1));
            o.DWord(uint32_t((ASheetIndex + 1) * 1024 + int(cluster->size())));
            spgrLength = o.Header(0xF, 0, ftSpgrContainer, 0);
            // The fixed 40 covers the FSPGR (8 + 16 bytes) and the FSP (8 + 8 bytes) inside it.
            o.Header(0xF, 0, ftSpContainer, 40);
            o.Header(1, 0, ftSpgr, 16);
            o.Zeros(16);
            o.Header(2, 0, ftSp, 8);
            o.DWord(uint32_t((ASheetIndex + 1) * 1024));
            o.DWord(5);
        }
        const int spLength = o.Header(0xF, 0, ftSpContainer, 0);
        // The instance is the shape type, comment or picture.
        o.Header(2, comment ? ShapeComment : ShapePicture, ftSp, 8);
        o.DWord(uint32_t(shape->SPID));
        o.DWord(0x0A00);
        if (comment) {
            o.Header(3, 9, ftOPT, 54);
            o.Prop(0x0080, 0x00ED1AE8);
            o.Prop(0x00BF, 0x00080008);
            o.Prop(0x0158, 0);
            o.Prop(0x0181, 0x08000050);
            o.Prop(0x0183, 0x08000050);
            o.Prop(0x01BF, 0x00110010);
            o.Prop(0x0201, 0);
            o.Prop(0x023F, 0x00030003);
            o.Prop(0x03BF, 0x000A0002);
        } else {
            const auto* image = static_cast<const TMSOShapeImage*>(shape);
            // The picture's name as zero-terminated UTF-16. It is a complex property, so its bytes
            // follow the table, and the OPT length is two 6-byte properties plus the name.
            const QByteArray name =
                WideToRawBytes(FBLIPs.at(size_t(image->BLIPID))->FileName) + QByteArray(2, '\0');
            o.Header(3, 2, ftOPT, uint32_t(name.size() + 12));
            // Refers to the BLIP by its 1-based position in the store.
            o.Prop(0x4104, uint32_t(image->BLIPID + 1));
            o.Prop(0xC105, uint32_t(name.size()));
            o.Bytes(name);
        }
        o.Header(0, 0, ftClientAnchor, 18);
        // The anchor is a flag word and eight words; the values are cut to 16 bits.
        o.Word(2);
        const TMSOClientAnchor& a = shape->Anchor;
        for (int32_t v : {a.ColumnFrom, a.ColumnFromAddition, a.RowFrom, a.RowFromAddition, a.ColumnTo,
                          a.ColumnToAddition, a.RowTo, a.RowToAddition})
            o.Word(uint16_t(v));
        o.Header(0, 0, ftClientData, 0);
        // A comment's container length counts 8 more bytes, for the textbox header that goes in
        // its own MSODRAWING record after the OBJ.
        o.PatchDWord(spLength, uint32_t(o.Size() - spLength - 4 + (comment ? 8 : 0)));
        // BIFF record headers break up the drawing data, so contents adds up only the drawing
        // bytes, and the container lengths are patched from it after the loop.
        contents += o.Size() - start;
        o.EndRec(record);

        // The OBJ record is its common part (type, object id, flags), then a subrecord of its
        // kind, then four closing zero bytes.
        const int obj = o.Rec(RecObj);
        o.Word(0x0015);
        o.Word(18);
        o.Word(comment ? ObjComment : ObjPicture);
        o.Word(uint16_t(shape->ObjectID));
        o.Word(comment ? 0x4011 : 0x6011);
        o.Zeros(12);
        if (comment) {
            o.Word(0x000D);
            o.Word(22);
            o.Bytes(QByteArray::fromHex("3898EB79192D9242BE497764E2C418ED000010000000"));
        } else {
            o.Word(0x0007);
            o.Word(2);
            o.Word(0xFFFF);
            o.Word(0x0008);
            o.Word(2);
            o.Word(1);
        }
        o.DWord(0);
        o.EndRec(obj);

        if (!comment)
            continue;
        const auto* note = static_cast<const TMSOShapeComment*>(shape);
        const int textbox = o.Rec(RecMsoDrawing);
        o.Header(0, 0, ftClientTextbox, 0);
        o.EndRec(textbox);
        // The textbox header's 8 bytes belong to the drawing contents as well.
        contents += 8;
        const int txo = o.Rec(RecTxo);
        o.Word(0x0212);
        o.Word(0);
        o.Zeros(6);
        // The TXO holds the character count and the byte count of the runs, both cut to 16 bits.
        o.Word(uint16_t(note->Text.size()));
        o.Word(uint16_t(note->RichFormat.size()));
        o.DWord(0);
        o.EndRec(txo);
        // Long texts go on over several continuations, each with its own option byte.
        constexpr int CharsPerRecord = (MaxRecordData - 1) / 2;
        // The pos == 0 test writes one continuation even for empty text.
        for (qsizetype pos = 0; pos < note->Text.size() || pos == 0; pos += CharsPerRecord) {
            const int text = o.Rec(RecContinue);
            o.Byte(1);
            o.Bytes(WideToRawBytes(note->Text.mid(pos, CharsPerRecord)));
            o.EndRec(text);
        }
        // All runs go into one further continuation.
        const int runs = o.Rec(RecContinue);
        o.Bytes(note->RichFormat);
        o.EndRec(runs);
    }
    // The drawing container's length leaves out its own 8-byte header.
    o.PatchDWord(dgLength, uint32_t(contents - 8));
    // The drawing container's own header and its FDG record precede the group container.
    o.PatchDWord(spgrLength, uint32_t(contents - 32));
    // NOTE records follow all the drawing records, one per comment, linking its cell and object id
    // and giving the author.
    for (const TMSOShape* shape : *cluster) {
        if (shape->Kind != mskComment)
            continue;
        const auto* note = static_cast<const TMSOShapeComment*>(shape);
        const int record = o.Rec(RecNote);
        o.Word(uint16_t(note->LinkedToRow));
        o.Word(uint16_t(note->LinkedToColumn));
        o.Word(0);
        o.Word(uint16_t(note->ObjectID));
        o.WideString16(note->Author);
        o.Byte(0); // one pad byte: readers reject more
        o.EndRec(record);
    }
    return o.Take();
}

// ---- TMSOData: reading

void TMSOData::AddMSODrawingGroupData(const QByteArray& Data) {
    // Reads the group data record by record; only BSE records produce anything.
    TIn in(Data);
    while (in.Remaining() > 7) {
        const TMSORecordHeader h = in.Header();
        if (IsContainer(h.FBT))
            continue;
        // A length that is negative or runs past the data raises the invalid-drawing error.
        if (h.Length < 0 || h.Length > in.Remaining())
            throw EXLSError(EXLS_INVALIDDRAWING);
        // The whole record is taken at once, so the outer reader moves past it even when its type
        // is skipped.
        TIn bse(in.Piece(h.Length));
        if (h.FBT != ftBSE)
            continue;
        auto blip = std::make_unique<TMSOBLIP>();
        // The picture kind is the low four bits of the instance.
        blip->BLIPType = uint8_t(h.Instance & 0xF);
        blip->BLIPID = int32_t(FBLIPs.size());
        bse.Skip(20);
        // The size sits 20 bytes in, and nine more bytes lead to the name length.
        const uint32_t size = bse.DWord();
        bse.Skip(9);
        const int nameLength = bse.Byte();
        bse.Skip(2);
        if (nameLength != 0)
            bse.Skip(std::min(bse.Remaining(), 2 * nameLength + 2));
        // Gives the bytes of the BLIP's own header before the picture: 8 for metafiles, 25 for
        // JPEG, PNG and DIB, and 0 for other kinds.
        const int prefix =
            IsMetafile(blip->BLIPType)                                                             ? 8
            : blip->BLIPType == blipJPEG || blip->BLIPType == blipPNG || blip->BLIPType == blipDIB ? 25
                                                                                                   : 0;
        // A picture kept outside the drawing data (or cut short) is read as empty.
        if (size == 0 || int64_t(size) > bse.Remaining() || int(size) < prefix) {
            blip->IsEmpty = true;
        } else {
            bse.Skip(prefix);
            QByteArray bytes = bse.Bytes(int(size) - prefix);
            // Metafiles get back the ten-byte prefix that ConvertImageToBLIP strips. Bitmaps get
            // 14 bytes where a file header would be, dropped again on writing.
            if (IsMetafile(blip->BLIPType))
                bytes.prepend(QByteArray(8, char(0xFF)) + char(blip->BLIPType) + char(0xFF));
            else if (blip->BLIPType == blipDIB)
                bytes.prepend(QByteArray("BMK", 3) + QByteArray(11, '\0'));
            blip->ImageData().Data() = bytes;
        }
        // Every BSE yields a BLIP, empty or not, so the stored order matches the 1-based ids that
        // shapes refer to.
        FBLIPs.push_back(std::move(blip));
    }
}

void TMSOData::AddMSODrawingData(const QByteArray& Data, int ASheetIndex) {
    FCurrentSheetIndex = ASheetIndex;
    TIn in(Data);
    while (in.Remaining() > 7) {
        const TMSORecordHeader h = in.Header();
        if (IsContainer(h.FBT)) {
            // A new shape container clears the flag until its FSP is read, so an anchor ahead of
            // it is rejected.
            if (h.FBT == ftSpContainer)
                FCurrentSpIsParsed = false;
            continue;
        }
        if (h.FBT == ftClientAnchor) {
            TMSOShape* shape = LastShape();
            // The anchor needs 18 bytes. It is read through a peek, so the length check and the
            // skip below still apply to it.
            if (in.Remaining() <= 17 || !shape || !FCurrentSpIsParsed)
                throw EXLSError(EXLS_INVALIDDRAWING);
            TIn anchor(in.Peek(in.Remaining()));
            anchor.Skip(2);
            TMSOClientAnchor& a = shape->Anchor;
            for (int32_t* field : {&a.ColumnFrom, &a.ColumnFromAddition, &a.RowFrom, &a.RowFromAddition,
                                   &a.ColumnTo, &a.ColumnToAddition, &a.RowTo, &a.RowToAddition})
                *field = anchor.Word();
        }
        if (h.Length < 0 || h.Length > in.Remaining())
            throw EXLSError(EXLS_INVALIDDRAWING);
        if (h.FBT == ftSp) {
            std::unique_ptr<TMSOShape> shape;
            // Other shape types become plain shapes, which DeleteUnconfirmedShapes removes.
            if (h.Instance == ShapeComment)
                shape = std::make_unique<TMSOShapeComment>();
            else if (h.Instance == ShapePicture)
                shape = std::make_unique<TMSOShapeImage>();
            else
                shape = std::make_unique<TMSOShape>();
            shape->SheetIndex = ASheetIndex;
            FShapes.push_back(std::move(shape));
            FCurrentSpIsParsed = true;
        } else if (h.FBT == ftOPT) {
            TIn props(in.Peek(h.Length));
            // The instance is the number of properties, 6 bytes each; complex data after the table
            // is not read.
            for (int i = 0; i < h.Instance && props.Remaining() >= 6; ++i) {
                const uint16_t id = props.Word();
                const uint32_t value = props.DWord();
                const bool blipFlag = id & 0x4000, complex = id & 0x8000;
                auto* image = dynamic_cast<TMSOShapeImage*>(LastShape());
                // Only the simple BLIP property sets the last image's BLIP id, which is 1-based.
                if ((id & 0x3FFF) == 0x0104 && blipFlag && !complex && image)
                    image->BLIPID = int32_t(value);
            }
        }
        // The body of every other record is skipped, FSP and anchor included.
        in.Skip(h.Length);
    }
}

void TMSOData::AddDescribesObjectData(const QByteArray& Data, int ASheetIndex) {
    Q_UNUSED(ASheetIndex);
    TIn in(Data);
    while (in.Remaining() >= 4) {
        const uint16_t ft = in.Word();
        const uint16_t cb = in.Word();
        // Only the first subrecord is looked at, and only when it is the common part.
        if (ft != 0x0015) {
            // Only the common part matters; the others may not even follow the usual lengths.
            break;
        }
        if (cb < 4 || in.Remaining() < 4)
            throw EXLSError(EXLS_INVALIDDRAWING);
        const uint16_t type = in.Word();
        const uint16_t id = in.Word();
        // The id is the object id that NOTE records refer to. A shape never given one keeps the -1
        // that DeleteUnconfirmedShapes drops.
        if ((type == ObjComment || type == ObjPicture) && LastShape())
            LastShape()->ObjectID = id;
        // Remembered, so that the TXO and its continuations are taken only after a comment's OBJ.
        FLastMSOOBJ = type;
        break;
    }
}

void TMSOData::AddPictureData(const QByteArray& Data, const QByteArray& Obj, int ASheetIndex) {
    // The object record of the older format: object count, type, id, flags, then the anchor.
    if (Obj.size() < 26)
        return;
    TIn obj(Obj);
    obj.Skip(4);
    const int type = obj.Word();
    const int id = obj.Word();
    obj.Skip(2);
    if (type != ObjPicture)
        return;
    TMSOClientAnchor anchor;
    for (int32_t* field :
         {&anchor.ColumnFrom, &anchor.ColumnFromAddition, &anchor.RowFrom, &anchor.RowFromAddition,
          &anchor.ColumnTo, &anchor.ColumnToAddition, &anchor.RowTo, &anchor.RowToAddition})
        *field = obj.Word();
    TIn in(Data);
    // The picture data is a format word, a platform word, a DWord size and the bytes; the size is
    // capped at what remains.
    const int format = in.Word();
    in.Skip(2); // the platform
    const int size = int(std::min<uint32_t>(in.DWord(), uint32_t(in.Remaining())));
    const QByteArrayView picture = in.Piece(size);
    // A bitmap, or a picture in a format of its own (a PNG, a JPEG); metafiles are not read.
    QByteArray file = format == 0x0009   ? BitmapFile(picture)
                      : format == 0x000E ? picture.toByteArray()
                                         : QByteArray();
    // Only bitmaps, PNG and JPEG are kept; any other picture is left out and gets no shape.
    const int blipType = DetectBLIPType(file.left(10));
    if (blipType != blipDIB && blipType != blipPNG && blipType != blipJPEG)
        return;
    auto blip = std::make_unique<TMSOBLIP>();
    blip->BLIPType = uint8_t(blipType);
    blip->BLIPID = int32_t(FBLIPs.size());
    blip->ImageData().Data() = std::move(file);
    FBLIPs.push_back(std::move(blip));
    auto shape = std::make_unique<TMSOShapeImage>();
    shape->SheetIndex = ASheetIndex;
    shape->Anchor = anchor;
    shape->ObjectID = id;
    shape->BLIPID = int32_t(FBLIPs.size()); // 1-based, as read
    FShapes.push_back(std::move(shape));
}

void TMSOData::AddTextObjectData(const QByteArray& Data, int ASheetIndex, int ContinueNumber) {
    Q_UNUSED(ASheetIndex);
    // TXO data is kept only when the last OBJ was a comment.
    if (FLastMSOOBJ != ObjComment)
        return;
    auto* comment = dynamic_cast<TMSOShapeComment*>(LastShape());
    if (!comment)
        throw EXLSError(EXLS_INVALIDDRAWING);
    // ContinueNumber 0 is the TXO record itself; 1, 2 and so on are its continuations.
    if (ContinueNumber == 0) {
        // The text length and the runs length sit at 10 and 12; a shorter record leaves both
        // unknown.
        FTxoKnown = Data.size() >= 14;
        FTxoTextLeft = FTxoKnown ? qFromLittleEndian<uint16_t>(Data.constData() + 10) : 0;
        FTxoRunsLeft = FTxoKnown ? qFromLittleEndian<uint16_t>(Data.constData() + 12) : 0;
        FTxoContinues = 0;
        comment->Text.clear();
        comment->RichFormat.clear();
        return;
    }
    ++FTxoContinues;
    // The first continuation is always text. With known lengths, text goes on while characters
    // remain and everything after it is runs. With unknown lengths, every later continuation
    // counts as runs.
    const bool text = ContinueNumber == 1 || (FTxoKnown && FTxoTextLeft > 0);
    if (!text) {
        comment->RichFormat += Data;
        FTxoRunsLeft = std::max(0, FTxoRunsLeft - int(Data.size()));
        return;
    }
    TIn in(Data);
    if (in.Remaining() < 1)
        return;
    // Each text continuation starts with its own option byte.
    const bool wide = in.Byte() != 0;
    int count = wide ? in.Remaining() / 2 : in.Remaining();
    // With 5 characters announced and a wide continuation of 12 bytes, count is min(6, 5) = 5.
    // FTxoTextLeft then drops to 0, so the next continuation counts as runs.
    if (FTxoKnown)
        count = std::min(count, FTxoTextLeft);
    comment->Text += Utf16Text(in, count, wide);
    FTxoTextLeft = std::max(0, FTxoTextLeft - count);
}

bool TMSOData::TextObjectPending() const {
    // A comment's text object stays pending until at least two continuations have come, and, with
    // known lengths, until both the text and the runs are used up.
    return FLastMSOOBJ == ObjComment &&
           (FTxoContinues < 2 || (FTxoKnown && (FTxoTextLeft > 0 || FTxoRunsLeft > 0)));
}

void TMSOData::AddCommentData(const QByteArray& Data, int ASheetIndex) {
    TIn in(Data);
    // The fixed part is row, column, flags, object id and author length.
    in.Need(10);
    const uint16_t row = in.Word();
    const uint16_t column = in.Word();
    in.Skip(2);
    const uint16_t id = in.Word();
    const uint16_t authorLength = in.Word();
    QString author;
    if (authorLength != 0) {
        // Only bit 0 of the option byte selects wide characters.
        const bool wide = in.Byte() & 1;
        author = Utf16Text(in, authorLength, wide);
    }
    if (FBudget)
        FBudget->Charge(ShapesCount(), "comments");
    for (auto& shape : FShapes) {
        // The comment is found by sheet and object id; a NOTE with no matching comment shape fails
        // the load.
        if (shape->Kind == mskComment && shape->SheetIndex == ASheetIndex && shape->ObjectID == id) {
            auto& comment = static_cast<TMSOShapeComment&>(*shape);
            comment.Author = author;
            comment.LinkedToRow = row;
            comment.LinkedToColumn = column;
            return;
        }
    }
    throw EXLSError(EXLS_INVALIDDRAWING);
}

void TMSOData::DeleteUnconfirmedShapes() {
    std::erase_if(FShapes, [this](const std::unique_ptr<TMSOShape>& shape) {
        // A shape is kept when it has a known kind and an object id. An image also needs a 1-based
        // BLIP id within the store whose picture is not empty: id 2 with two BLIPs keeps it only
        // if FBLIPs[1] holds data.
        bool keep = shape->Kind != mskPlain && shape->ObjectID != -1;
        if (keep && shape->Kind == mskImage) {
            const int blip = static_cast<const TMSOShapeImage&>(*shape).BLIPID;
            keep = blip >= 1 && blip <= BLIPCount() && !FBLIPs[size_t(blip - 1)]->IsEmpty;
        }
        return !keep;
    });
}

void TMSOData::ApplyToWorkbook(TWorkbook& AWorkbook) {
    for (const auto& shape : FShapes) {
        // A shape on a missing sheet, or with an anchor outside the sheet's rows and columns,
        // fails the whole load.
        if (shape->SheetIndex < 0 || shape->SheetIndex >= AWorkbook.Sheets().Count())
            throw EXLSError(EXLS_INVALIDDRAWING);
        TSheet& sheet = AWorkbook.Sheets()[shape->SheetIndex];
        const TMSOClientAnchor& a = shape->Anchor;
        if (!ValidRow(a.RowFrom) || !ValidRow(a.RowTo) || !ValidColumn(a.ColumnFrom) ||
            !ValidColumn(a.ColumnTo))
            throw EXLSError(EXLS_INVALIDDRAWING);
        if (FBudget)
            FBudget->Charge(std::abs(a.RowTo - a.RowFrom) + std::abs(a.ColumnTo - a.ColumnFrom) + 1,
                            "pictures and comments");
        int left = 0, top = 0;
        // left and top receive the pixel offsets within the start cells; width and height are
        // raised to at least 1 below.
        const int width = AnchorSpanPx(
            a.ColumnFrom, a.ColumnFromAddition, a.ColumnTo, a.ColumnToAddition, 1024,
            [&](int c) { return ColumnWidthPx(sheet, c); }, left);
        const int height = AnchorSpanPx(
            a.RowFrom, a.RowFromAddition, a.RowTo, a.RowToAddition, 256,
            [&](int r) { return RowHeightPx(sheet, r); }, top);
        if (shape->Kind == mskImage) {
            // Read ids are 1-based, so 1 is subtracted to get the index.
            const int blip = static_cast<const TMSOShapeImage&>(*shape).BLIPID - 1;
            if (blip < 0 || blip >= BLIPCount())
                throw EXLSError(EXLS_INVALIDDRAWING);
            TEasyStream& data = FBLIPs[size_t(blip)]->ImageData();
            sheet.Images().AddStretchFromStreamPx(data, 0, data.Size(), a.ColumnFrom, a.RowFrom, left, top,
                                                  std::max(width, 1), std::max(height, 1));
            continue;
        }
        const auto& note = static_cast<const TMSOShapeComment&>(*shape);
        if (!ValidRow(note.LinkedToRow) || !ValidColumn(note.LinkedToColumn))
            throw EXLSError(EXLS_INVALIDDRAWING);
        QString richFormat;
        // TXO runs are 8 bytes each, a character position then a font index; a trailing partial
        // run is ignored.
        const int runs = int(note.RichFormat.size() / 8);
        const int length = int(note.Text.size());
        for (int i = 0; i < runs; ++i) {
            const char* run = note.RichFormat.constData() + 8 * i;
            // Positions become 1-based, and a run ends where the next begins or at the text
            // length. With 10 characters and runs at 0 and 4, the runs cover 1 to 4 and 5 to 10.
            const int first = qFromLittleEndian<uint16_t>(run) + 1;
            int font = qFromLittleEndian<uint16_t>(run + 2);
            // Font indexes above 3 move down by one, so 5 becomes 4.
            font = font > 3 ? font - 1 : font;
            const int last =
                std::min(i + 1 < runs ? int(qFromLittleEndian<uint16_t>(run + 8)) : length + 1, length);
            // A run that starts after its end adds no format.
            if (first <= last)
                richFormat += FontToRunFormat(first, last, font, AWorkbook.FontTable());
        }
        TCellComment* comment = sheet.CellComments().Comment(note.LinkedToRow, note.LinkedToColumn);
        comment->AssignWithSize(note.Text, note.Author, richFormat, std::max(width, 1), std::max(height, 1),
                                false);
    }
}
