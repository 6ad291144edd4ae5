/*
 * Declares a sheet picture and the list that owns it. An image is made only through its static
 * factories, since the constructor is private. The cell-range factories set a right column and
 * bottom row; the Px ones set pixel offsets and a stretch size and leave that range at -1. Its
 * bytes come from a held stream when there is one and from the named file otherwise, and its kind
 * is detected on first use and cached. TXLSImages holds each image by unique_ptr and hands out
 * references.
 */
#pragma once

#include "workbook/core/easy_stream.h"

#include <QString>
#include <memory>
#include <vector>

enum TXLSImageType { xlimgNone, xlimgBMP, xlimgJPG, xlimgPNG, xlimgWMF, xlimgEMF };

// A picture on a sheet: from a file or held as data, anchored at a cell and either stretched over
// cells or placed by pixel offsets and size.
class TXLSImage {
public:
    // Cell-range placement from a file; the file isn't opened until the bytes are needed.
    static std::unique_ptr<TXLSImage> Create(const QString& AFileName, int ALeftColumn, int ATopRow,
                                             int ARightColumn, int ABottomRow);
    // Takes ownership of Stream; the file name stays empty.
    static std::unique_ptr<TXLSImage> CreateFromStream(std::unique_ptr<TEasyStream> Stream, int ALeftColumn,
                                                       int ATopRow, int ARightColumn, int ABottomRow);
    static std::unique_ptr<TXLSImage> CreatePx(const QString& AFileName, int ALeftColumn, int ATopRow,
                                               int ALeftColumnOffsetPx, int ATopRowOffsetPx,
                                               int AStretchToWidthPx, int AStretchToHeightPx);
    static std::unique_ptr<TXLSImage> CreateFromStreamPx(std::unique_ptr<TEasyStream> Stream, int ALeftColumn,
                                                         int ATopRow, int ALeftColumnOffsetPx,
                                                         int ATopRowOffsetPx, int AStretchToWidthPx,
                                                         int AStretchToHeightPx);

    const QString& FileName() const { return FFileName; }
    // Null for a picture made from a file name; the image keeps ownership of the stream.
    TEasyStream* ImageData() const { return FImageData.get(); }
    // Detected from the first 10 bytes on first use; a file that cannot be read raises.
    TXLSImageType ImageType();
    // Runs ImageType first, so the value is detected before it is returned.
    int BLIPType();
    int LeftColumn() const { return FLeftColumn; }
    int TopRow() const { return FTopRow; }
    int RightColumn() const { return FRightColumn; }
    int BottomRow() const { return FBottomRow; }
    int LeftColumnOffsetPx() const { return FLeftColumnOffsetPx; }
    int TopRowOffsetPx() const { return FTopRowOffsetPx; }
    int StretchToWidthPx() const { return FStretchToWidthPx; }
    int StretchToHeightPx() const { return FStretchToHeightPx; }

    // A copy with its own picture data.
    std::unique_ptr<TXLSImage> Clone() const;

    // With AutoExtension the kind's extension is appended (.bmp .jpg .png .wmz .emz).
    void SaveAs(const QString& AFileName, bool AutoExtension);

private:
    // Private: every image comes from a factory, and the Add members of TXLSImages use those
    // factories.
    TXLSImage() = default;
    // The held data when there is any, otherwise the file's contents.
    QByteArray PictureBytes() const;
    // Sets both FBLIPType and FImageType from the start of Bytes.
    void Detect(const QByteArray& Bytes);

    QString FFileName;
    int FLeftColumn = 0, FTopRow = 0;
    // -1 unless a cell-range factory sets them; pixel placement always leaves -1.
    int FRightColumn = -1, FBottomRow = -1;
    int FStretchToWidthPx = 0, FStretchToHeightPx = 0;
    int FLeftColumnOffsetPx = 0, FTopRowOffsetPx = 0;
    // Owned picture data; null means the bytes are read from FFileName.
    std::unique_ptr<TEasyStream> FImageData;
    // xlimgNone stands for both "not yet detected" and "not recognised".
    TXLSImageType FImageType = xlimgNone;
    int FBLIPType = 0;
};

// The pictures of a sheet.
class TXLSImages {
public:
    int Count() const { return int(FItems.size()); }
    // Const, yet the image it returns can be changed; a bad index throws through
    // RaiseListIndexError.
    TXLSImage& Items(int Index) const;
    TXLSImage& Add(const QString& AFileName, int ALeftColumn, int ATopRow);
    TXLSImage& AddStretch(const QString& AFileName, int ALeftColumn, int ATopRow, int ARightColumn,
                          int ABottomRow);
    TXLSImage& AddFromStream(const TEasyStream& AStream, int AStreamPositionFrom, int AStreamBytesToRead,
                             int ALeftColumn, int ATopRow);
    TXLSImage& AddStretchFromStream(const TEasyStream& AStream, int AStreamPositionFrom,
                                    int AStreamBytesToRead, int ALeftColumn, int ATopRow, int ARightColumn,
                                    int ABottomRow);
    TXLSImage& AddPx(const QString& AFileName, int ALeftColumn, int ATopRow, int ALeftColumnOffsetPx,
                     int ATopRowOffsetPx);
    TXLSImage& AddStretchPx(const QString& AFileName, int ALeftColumn, int ATopRow, int ALeftColumnOffsetPx,
                            int ATopRowOffsetPx, int AStretchToWidthPx, int AStretchToHeightPx);
    TXLSImage& AddFromStreamPx(const TEasyStream& AStream, int AStreamPositionFrom, int AStreamBytesToRead,
                               int ALeftColumn, int ATopRow, int ALeftColumnOffsetPx, int ATopRowOffsetPx);
    TXLSImage& AddStretchFromStreamPx(const TEasyStream& AStream, int AStreamPositionFrom,
                                      int AStreamBytesToRead, int ALeftColumn, int ATopRow,
                                      int ALeftColumnOffsetPx, int ATopRowOffsetPx, int AStretchToWidthPx,
                                      int AStretchToHeightPx);
    // Public, so an image built elsewhere, such as a Clone result, can be added; the list takes
    // ownership.
    TXLSImage& AddItem(std::unique_ptr<TXLSImage> AImage);
    // An index out of range is ignored.
    void Delete(int Index);
    void Clear() { FItems.clear(); }

private:
    // Held by pointer, so references to images stay valid while the vector grows.
    std::vector<std::unique_ptr<TXLSImage>> FItems;
};

// A copy of Bytes bytes of AStream from Position; 0 bytes copies the whole stream.
std::unique_ptr<TEasyStream> CopyStreamPart(const TEasyStream& AStream, int Position, int Bytes);
