/*
 * Creates, copies and saves the pictures of a sheet, and keeps them in an owning list. A picture's
 * bytes come from a TEasyStream it owns, which CopyStreamPart fills from part of a caller's
 * stream; without one, they come from its file, read anew each time. Its kind is found from the
 * first bytes through DetectBLIPType and cached in two fields. SaveAs writes the bytes through
 * SaveBLIPToFile, adding an extension chosen from that kind. Every Add member of TXLSImages goes
 * through one of the four factories and AddItem, so each picture is heap-held by the list.
 */
#include "workbook/model/xls_images.h"

#include "platform/exception.h"
#include "workbook/model/xls_blip.h"
#include "workbook/model/xls_items.h"

#include <QFile>

namespace {

QByteArray ReadPictureFile(const QString& FileName) {
    QFile file(FileName);
    // An unopenable file throws Exception with the file's name and Qt's error text; otherwise the
    // whole file is read at once.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    return file.readAll();
}

} // namespace

std::unique_ptr<TEasyStream> CopyStreamPart(const TEasyStream& AStream, int Position, int Bytes) {
    // The bytes are shared until one side changes them: one picture placed many times is held once.
    auto copy = std::make_unique<TEasyStream>();
    // Bytes 0 takes the whole stream whatever Position is. Otherwise Position 10 and Bytes 20 take
    // bytes 10..29, a negative Position starts at 0, and a range past the end stops at the end.
    copy->Data() = Bytes == 0 ? AStream.Data() : AStream.Data().mid(std::max(0, Position), Bytes);
    return copy;
}

// ---- TXLSImage

std::unique_ptr<TXLSImage> TXLSImage::Create(const QString& AFileName, int ALeftColumn, int ATopRow,
                                             int ARightColumn, int ABottomRow) {
    // Fields not set here keep their declared defaults: no pixel offsets, a stretch size of 0, no
    // data, and the kind not yet detected.
    std::unique_ptr<TXLSImage> image(new TXLSImage);
    image->FFileName = AFileName;
    image->FLeftColumn = ALeftColumn;
    image->FTopRow = ATopRow;
    image->FRightColumn = ARightColumn;
    image->FBottomRow = ABottomRow;
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::CreateFromStream(std::unique_ptr<TEasyStream> Stream, int ALeftColumn,
                                                       int ATopRow, int ARightColumn, int ABottomRow) {
    // The file name stays empty; with FImageData set, PictureBytes never looks at it.
    auto image = Create(QString(), ALeftColumn, ATopRow, ARightColumn, ABottomRow);
    image->FImageData = std::move(Stream);
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::CreatePx(const QString& AFileName, int ALeftColumn, int ATopRow,
                                               int ALeftColumnOffsetPx, int ATopRowOffsetPx,
                                               int AStretchToWidthPx, int AStretchToHeightPx) {
    // Pixel placement leaves the right column and bottom row at -1.
    auto image = Create(AFileName, ALeftColumn, ATopRow, -1, -1);
    image->FLeftColumnOffsetPx = ALeftColumnOffsetPx;
    image->FTopRowOffsetPx = ATopRowOffsetPx;
    image->FStretchToWidthPx = AStretchToWidthPx;
    image->FStretchToHeightPx = AStretchToHeightPx;
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::CreateFromStreamPx(std::unique_ptr<TEasyStream> Stream, int ALeftColumn,
                                                         int ATopRow, int ALeftColumnOffsetPx,
                                                         int ATopRowOffsetPx, int AStretchToWidthPx,
                                                         int AStretchToHeightPx) {
    auto image = CreatePx(QString(), ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx,
                          AStretchToWidthPx, AStretchToHeightPx);
    image->FImageData = std::move(Stream);
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::Clone() const {
    auto image = CreatePx(FFileName, FLeftColumn, FTopRow, FLeftColumnOffsetPx, FTopRowOffsetPx,
                          FStretchToWidthPx, FStretchToHeightPx);
    // CreatePx reset these to -1, so the cell-range corner is copied back afterwards.
    image->FRightColumn = FRightColumn;
    image->FBottomRow = FBottomRow;
    if (FImageData)
        image->FImageData = CopyStreamPart(*FImageData, 0, 0);
    // The cached kind is copied so the copy need not detect it again.
    image->FImageType = FImageType;
    image->FBLIPType = FBLIPType;
    return image;
}

QByteArray TXLSImage::PictureBytes() const {
    // Uses the held data when there is any. Otherwise the file is read on every call, and a file
    // that can't be opened throws.
    return FImageData ? FImageData->Data() : ReadPictureFile(FFileName);
}

void TXLSImage::Detect(const QByteArray& Bytes) {
    // Only the first 10 bytes reach DetectBLIPType. A result with no matching image type leaves
    // xlimgNone.
    FBLIPType = DetectBLIPType(Bytes.left(10));
    switch (FBLIPType) {
    case blipEMF:
        FImageType = xlimgEMF;
        break;
    case blipWMF:
        FImageType = xlimgWMF;
        break;
    case blipJPEG:
        FImageType = xlimgJPG;
        break;
    case blipPNG:
        FImageType = xlimgPNG;
        break;
    case blipDIB:
        FImageType = xlimgBMP;
        break;
    default:
        FImageType = xlimgNone;
        break;
    }
}

TXLSImageType TXLSImage::ImageType() {
    // xlimgNone also means "not yet detected", so a picture whose kind isn't recognised is read
    // and tested again on every call.
    if (FImageType == xlimgNone)
        Detect(PictureBytes());
    return FImageType;
}

int TXLSImage::BLIPType() {
    // Called for its detection; FBLIPType holds the detected value only after it.
    ImageType();
    return FBLIPType;
}

void TXLSImage::SaveAs(const QString& AFileName, bool AutoExtension) {
    // Detection always runs again here, so the extension follows the bytes being saved rather than
    // an earlier cached kind.
    const QByteArray bytes = PictureBytes();
    if (FImageData)
        FImageData->SetPosition(0);
    Detect(bytes);
    QString fileName = AFileName;
    if (AutoExtension) {
        // Example: a PNG saved as "logo" becomes "logo.png"; an unrecognised kind gets no
        // extension.
        switch (FImageType) {
        case xlimgBMP:
            fileName += QStringLiteral(".bmp");
            break;
        case xlimgJPG:
            fileName += QStringLiteral(".jpg");
            break;
        case xlimgPNG:
            fileName += QStringLiteral(".png");
            break;
        case xlimgWMF:
            fileName += QStringLiteral(".wmz");
            break;
        case xlimgEMF:
            fileName += QStringLiteral(".emz");
            break;
        default:
            break;
        }
    }
    SaveBLIPToFile(bytes, fileName, FBLIPType);
}

// ---- TXLSImages

TXLSImage& TXLSImages::Items(int Index) const {
    // An out-of-range index goes to RaiseListIndexError, whereas Delete ignores one.
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return *FItems[size_t(Index)];
}

TXLSImage& TXLSImages::AddItem(std::unique_ptr<TXLSImage> AImage) {
    // The list takes ownership. Only pointers move when the vector grows, so the returned
    // reference stays valid across later adds until the item is deleted or the list cleared.
    FItems.push_back(std::move(AImage));
    return *FItems.back();
}

void TXLSImages::Delete(int Index) {
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

TXLSImage& TXLSImages::Add(const QString& AFileName, int ALeftColumn, int ATopRow) {
    // Passes -1 for the right column and bottom row, the same values pixel placement leaves.
    return AddStretch(AFileName, ALeftColumn, ATopRow, -1, -1);
}

TXLSImage& TXLSImages::AddStretch(const QString& AFileName, int ALeftColumn, int ATopRow, int ARightColumn,
                                  int ABottomRow) {
    return AddItem(TXLSImage::Create(AFileName, ALeftColumn, ATopRow, ARightColumn, ABottomRow));
}

TXLSImage& TXLSImages::AddFromStream(const TEasyStream& AStream, int AStreamPositionFrom,
                                     int AStreamBytesToRead, int ALeftColumn, int ATopRow) {
    // The stream part is copied when the picture is added; the copy's bytes are shared, and a
    // later change to either side's data stays on that side.
    return AddStretchFromStream(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow, -1,
                                -1);
}

TXLSImage& TXLSImages::AddStretchFromStream(const TEasyStream& AStream, int AStreamPositionFrom,
                                            int AStreamBytesToRead, int ALeftColumn, int ATopRow,
                                            int ARightColumn, int ABottomRow) {
    return AddItem(
        TXLSImage::CreateFromStream(CopyStreamPart(AStream, AStreamPositionFrom, AStreamBytesToRead),
                                    ALeftColumn, ATopRow, ARightColumn, ABottomRow));
}

TXLSImage& TXLSImages::AddPx(const QString& AFileName, int ALeftColumn, int ATopRow, int ALeftColumnOffsetPx,
                             int ATopRowOffsetPx) {
    // A stretch size of 0 by 0 is passed, the same as the field defaults.
    return AddStretchPx(AFileName, ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx, 0, 0);
}

TXLSImage& TXLSImages::AddStretchPx(const QString& AFileName, int ALeftColumn, int ATopRow,
                                    int ALeftColumnOffsetPx, int ATopRowOffsetPx, int AStretchToWidthPx,
                                    int AStretchToHeightPx) {
    return AddItem(TXLSImage::CreatePx(AFileName, ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx,
                                       AStretchToWidthPx, AStretchToHeightPx));
}

TXLSImage& TXLSImages::AddFromStreamPx(const TEasyStream& AStream, int AStreamPositionFrom,
                                       int AStreamBytesToRead, int ALeftColumn, int ATopRow,
                                       int ALeftColumnOffsetPx, int ATopRowOffsetPx) {
    return AddStretchFromStreamPx(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow,
                                  ALeftColumnOffsetPx, ATopRowOffsetPx, 0, 0);
}

TXLSImage& TXLSImages::AddStretchFromStreamPx(const TEasyStream& AStream, int AStreamPositionFrom,
                                              int AStreamBytesToRead, int ALeftColumn, int ATopRow,
                                              int ALeftColumnOffsetPx, int ATopRowOffsetPx,
                                              int AStretchToWidthPx, int AStretchToHeightPx) {
    return AddItem(TXLSImage::CreateFromStreamPx(
        CopyStreamPart(AStream, AStreamPositionFrom, AStreamBytesToRead), ALeftColumn, ATopRow,
        ALeftColumnOffsetPx, ATopRowOffsetPx, AStretchToWidthPx, AStretchToHeightPx));
}
