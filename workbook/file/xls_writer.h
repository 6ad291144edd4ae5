#pragma once

#include "workbook/biff/shared_string_table.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/core/byte_buffer.h"
#include "workbook/core/grow_array.h"
#include "workbook/core/xls_base.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TXLSFile;
class TWorkbook;
class TSheet;
class TCell;
class TCFile;
class TCFileStream;
class TMSOData;
class TXLSFormulaParser;
class TXLSLinkTable;

// Writes a workbook as an Excel 97-2003 file: one compound-file stream "Workbook" of BIFF8 records,
// optionally encrypted. One writer serves one save.
class TXLSWriter {
public:
    explicit TXLSWriter(TXLSFile* AXLSFile);
    ~TXLSWriter();
    TXLSWriter(const TXLSWriter&) = delete;
    TXLSWriter& operator=(const TXLSWriter&) = delete;

    // A protected workbook saved to a file without a password is encrypted with the default password.
    void SaveAs(const QString& AFileName);
    void SaveAsProtected(const QString& AFileName, const QString& APassword);
    // Streams get no default password.
    void SaveToStream(QIODevice& AStream) { SaveToStreamProtected(AStream, QString()); }
    void SaveToStreamProtected(QIODevice& AStream, const QString& APassword);

    TProgressEvent OnProgress;

private:
    // Raises what would make a save fail before anything is written: no sheets, a bad password.
    void CheckSave(const QString& APassword) const;
    void PrepareNames();
    void SaveToCFile(TCFile& ACFile, const QString& APassword);
    void WriteWorkbook();
    void BuildSST();
    void ReserveStream();
    void WriteGlobals();
    void WriteDefaultXFs();
    void WriteFormats();
    void WriteXFs();
    void WriteLinkTable();
    void WriteContinued(uint16_t AId, const QByteArray& AData);
    void WriteSST();
    void WriteSSTEntry(QByteArrayView AEntry, int& ALengthPos);
    void WriteSSTPieces(QByteArrayView ABytes, int AUnit, int AWidthByte, int& ALengthPos);
    int SSTRoom(int ALengthPos) const;
    void StartSSTContinue(int& ALengthPos, int AWidthByte);
    void WriteSheet(TSheet& ASheet);
    void WriteCalcSettings();
    void WritePageBreaks(TSheet& ASheet);
    void WritePageSetup(TSheet& ASheet);
    void WriteRowsCols(TSheet& ASheet);
    void WriteCells(TSheet& ASheet);
    void WriteCell(TCell& ACell, uint32_t ASSTIndex);
    char* CellRec(uint16_t AId, const TCell& ACell, int AValueSize);
    bool WriteFormulaCell(TCell& ACell);
    // Tokens and their extra data (array constants and the like); Flags 2 has the formula calculated when
    // the file is opened.
    void WriteFormulaCell(TCell& ACell, const QByteArray& ATokens, const QByteArray& AExtra,
                          uint16_t AFlags = 2);
    void WriteWindow(TSheet& ASheet);
    void WriteMergedCells(TSheet& ASheet);
    void WriteHyperlinks(TSheet& ASheet);
    void WriteValidations(TSheet& ASheet);
    void PrepareKeptFormulas(int ASheetIndex, TSheet& ASheet);
    // The tokens of a formula text of the current sheet, compiled once and kept in ACompiled.
    const QByteArray& CompiledText(QByteArrayView AText, QHash<QByteArray, QByteArray>& ACompiled);
    void FindArrayCells(int ASheetIndex, TSheet& ASheet);
    // A cell of an array formula points to the array's first cell; the first cell's record is followed by
    // the array's.
    void WriteArrayCell(TCell& ACell, int AArray);
    void WriteCondFormats(TSheet& ASheet);
    void EncryptStream(TCFileStream& AStream);
    void Progress(double ARate);
    void AddProgressForCell();

    // Record output into the stream buffer.
    int StreamSize() const { return int(FStream.Size()); }
    char* RecordHeader(uint16_t AId, int ABodySize);
    void Rec(uint16_t AId, QByteArrayView ABody);
    int BeginRec(uint16_t AId);
    void EndRec(int ALengthPos);
    void PatchDWord(int APos, uint32_t AValue);

    TXLSFile* FXLSFile;
    TWorkbook* FWorkbook;
    TByteBuffer FStream; // the "Workbook" stream being written
    QString FBIFF8EncryptionPassword;
    TMD5Digest FBIFF8EncryptionDigest;
    // The shared-string entry + 1 of each text of the workbook's pool by its number (0: none), and the
    // entries of the few cells whose text has runs of its own.
    TGrowArray<uint32_t> FSSTOfText;
    std::unordered_map<const TCell*, uint32_t> FRichSST;
    // Where the body of the sheet's DIMENSIONS record is, patched after its cells; -1 without one.
    int FDimensionsAt = -1;
    // The entries written straight from the workbook's pool, the first of the table, and their bytes;
    // FSST holds the entries after them.
    uint32_t FPoolSSTCount = 0;
    qsizetype FPoolSSTBytes = 0;
    TSharedStringTable FSST;
    std::unique_ptr<TMSOData> FMSOData;
    std::vector<int> FSheetsOffsets;
    TXLSLinkTable* FLinkTable;
    std::unique_ptr<TXLSFormulaParser> FFormulaParser;
    // The cell formulas compiled while the names were prepared, so that each is compiled once a save: per
    // sheet, in the order of its cells, which is the order they are written in, so none is looked up.
    std::vector<std::vector<std::pair<const TCell*, QByteArray>>> FCompiled;
    const std::vector<std::pair<const TCell*, QByteArray>>* FSheetCompiled = nullptr;
    size_t FNextCompiled = 0; // the first of FSheetCompiled not yet written
    // The tokens of each sheet's array formulas and of its conditional formats' formulas, made for this
    // file while the names are prepared; empty for one that cannot be written.
    struct TKeptTokens {
        std::vector<QByteArray> Arrays;
        std::vector<std::vector<std::array<QByteArray, 2>>> Rules; // by format and rule
    };
    std::vector<TKeptTokens> FKeptTokens;
    // The cells of the sheet being written that belong to an array formula written as one, with the
    // array's index; the arrays whose cells are all there and hold no formula of their own.
    std::unordered_map<const TCell*, int> FArrayCells;
    // A sheet's index by its id, for the names and kept formulas that point to sheets.
    std::function<int(uint32_t)> FSheetIndexOf;
    double FProgressRate = 0;
    double FProgressForOneCell = 0;
    int32_t FDefaultXFCount = 0;
    bool FDate1904 = false; // the book counts its dates from 1904
};

// The serial a file stores for a date (days since 1899-12-30): the 1900 system counts 29 February
// 1900; the 1904 system counts from 1904-01-01. A time of day alone stays a fraction of a day in both.
double DateToXLSSerial(double ADate, bool ADate1904 = false);
