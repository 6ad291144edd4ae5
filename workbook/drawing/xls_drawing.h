#pragma once

#include "workbook/core/easy_stream.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TSheet;
class TWorkbook;
class TVirtualFontTable;
class TXLSImage;
class TCellComment;
class TReadBudget;

// The 8-byte header of an Office drawing record.
struct TMSORecordHeader {
    uint8_t Version = 0;
    uint16_t Instance = 0;
    uint16_t FBT = 0;
    int32_t Length = 0;
};

// Where a shape lies: cells plus additions in 1/1024 of a column width and 1/256 of a row height.
struct TMSOClientAnchor {
    int32_t ColumnFrom = 0, ColumnFromAddition = 0, RowFrom = 0, RowFromAddition = 0;
    int32_t ColumnTo = 0, ColumnToAddition = 0, RowTo = 0, RowToAddition = 0;
};

// One stored picture of the workbook.
class TMSOBLIP {
public:
    TEasyStream& ImageData() { return FImageData; }
    QString FileName;
    int32_t RefCount = 0;
    int32_t OriginalWidthPx = 0, OriginalHeightPx = 0;
    uint8_t BLIPType = 0;
    int32_t BLIPID = 0;
    bool IsEmpty = false;

private:
    TEasyStream FImageData;
};

enum TMSOShapeKind { mskPlain, mskImage, mskComment };

class TMSOShape {
public:
    explicit TMSOShape(TMSOShapeKind AKind = mskPlain) : Kind(AKind) {}
    virtual ~TMSOShape() = default;
    TMSOShapeKind Kind;
    int32_t SheetIndex = 0;
    TMSOClientAnchor Anchor;
    int32_t ObjectID = -1;
    int32_t SPID = 0;
};

class TMSOShapeImage : public TMSOShape {
public:
    TMSOShapeImage() : TMSOShape(mskImage) {}
    // 1-based when read, 0-based when added for writing.
    int32_t BLIPID = 0;
};

class TMSOShapeComment : public TMSOShape {
public:
    TMSOShapeComment() : TMSOShape(mskComment) {}
    int32_t LinkedToRow = 0, LinkedToColumn = 0;
    QString Text, Author;
    // The text object's runs, 8 bytes each.
    QByteArray RichFormat;
};

// The shapes of each sheet and the ids given to them.
class TMSOShapeMap {
public:
    void AddShape(TMSOShape* AShape);
    int32_t MaxSPID() const { return FMaxSPID; }
    int32_t MaxSheetIndex() const { return FMaxSheetIndex; }
    int ClustersCount() const;
    // Null for a sheet without shapes.
    const std::vector<TMSOShape*>* Cluster(int ASheetIndex) const;

private:
    std::vector<std::unique_ptr<std::vector<TMSOShape*>>> FSheetClusters;
    int32_t FMaxSPID = 0;
    int32_t FMaxSheetIndex = -1;
};

// The drawing layer between the object model and the drawing records of a file: the writer fills it
// from the sheets and lets it write the records; the reader feeds it records and turns the result back
// into pictures and comments.
class TMSOData {
public:
    TMSOData();
    ~TMSOData();
    TMSOData(const TMSOData&) = delete;
    TMSOData& operator=(const TMSOData&) = delete;

    int BLIPCount() const { return int(FBLIPs.size()); }
    TMSOBLIP& BLIPs(int Index) const { return *FBLIPs.at(size_t(Index)); }
    int ShapesCount() const { return int(FShapes.size()); }
    TMSOShape& Shapes(int Index) const { return *FShapes.at(size_t(Index)); }

    // Writing.
    void AddBLIPData(const QString& AFileName, const TEasyStream* AImageData, int32_t& BLIPID,
                     int32_t& OriginalWidthPx, int32_t& OriginalHeightPx);
    TMSOShapeImage& AddShapeImage(int ASheetIndex, int BLIPID, const TMSOClientAnchor& Anchor);
    TMSOShapeComment& AddShapeComment(int ASheetIndex, int LinkedToRow, int LinkedToColumn,
                                      const QString& Text, const QString& Author,
                                      const QByteArray& RichFormat, const TMSOClientAnchor& Anchor);
    // The pictures and comments of every sheet, with their anchors.
    void AddWorkbookShapes(TWorkbook& AWorkbook);
    void PrepareWriteMSOData();
    // The global drawing data (empty without shapes), to be split into MSODRAWINGGROUP and CONTINUE.
    QByteArray WriteMSODataGlobal() const;
    // The sheet's drawing records (whole BIFF records, headers included); empty without shapes.
    QByteArray WriteMSODataSheet(int ASheetIndex) const;

    // Reading: record bodies with their continuations joined.
    void AddMSODrawingGroupData(const QByteArray& Data);
    void AddMSODrawingData(const QByteArray& Data, int ASheetIndex);
    void AddDescribesObjectData(const QByteArray& Data, int ASheetIndex);
    // ContinueNumber 0 is the TXO body; the continuations after it hold the text (a long text takes
    // several, each with its own width byte) and then the runs.
    void AddTextObjectData(const QByteArray& Data, int ASheetIndex, int ContinueNumber);
    // Whether the last text object still expects continuations (its text or runs are not complete).
    bool TextObjectPending() const;
    void AddCommentData(const QByteArray& Data, int ASheetIndex);
    // IMDATA, the picture record of older writers, with its continuations joined, placed by Obj, the
    // object record before it.
    void AddPictureData(const QByteArray& Data, const QByteArray& Obj, int ASheetIndex);
    void DeleteUnconfirmedShapes();
    // Turns the confirmed shapes into pictures and comments of the workbook's sheets.
    void ApplyToWorkbook(TWorkbook& AWorkbook);
    // What reading may cost: the shapes searched for comments and the rows and columns a shape's
    // anchor spans are counted against it.
    void SetBudget(TReadBudget* ABudget) { FBudget = ABudget; }

private:
    void AddImage(TSheet& ASheet, TXLSImage& AImage);
    void AddComment(TSheet& ASheet, const TCellComment& AComment, TVirtualFontTable& Fonts);
    TMSOShape* LastShape() const { return FShapes.empty() ? nullptr : FShapes.back().get(); }

    std::vector<std::unique_ptr<TMSOBLIP>> FBLIPs;
    std::vector<std::unique_ptr<TMSOShape>> FShapes;
    TMSOShapeMap FShapeMap;
    int FCurrentSheetIndex = 0;
    int FLastMSOOBJ = -1;
    bool FCurrentSpIsParsed = false;
    // What the last TXO announced and what of it is still to come.
    bool FTxoKnown = false;
    int FTxoTextLeft = 0, FTxoRunsLeft = 0, FTxoContinues = 0;
    TReadBudget* FBudget = nullptr;
};

// Anchor helpers for writing: the cell and addition an offset in pixels from a start cell reaches.
void PixelsToRowAnchor(TSheet& ASheet, int AStartRow, int AOffsetPx, int32_t& Row, int32_t& Addition);
void PixelsToColumnAnchor(TSheet& ASheet, int AStartColumn, int AOffsetPx, int32_t& Column,
                          int32_t& Addition);
