#include "workbook/file/xls_reader.h"

#include "platform/atomic_file.h"
#include "workbook/biff/biff_records.h"
#include "workbook/biff/biff_stream.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/byte_reader.h"
#include "workbook/core/read_budget.h"
#include "workbook/core/string_pool.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/core/xls_value.h"
#include "workbook/drawing/xls_drawing.h"
#include "workbook/file/xls_formula_reader.h"
#include "workbook/formula/ptg_parser.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook/model/xls_cell_validation.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/number_format.h"
#include "workbook/style/rich_text.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// A record body read front to back; reading past its end raises the damaged-record error. It views the
// record buffer, which the next record fetched overwrites: a reader lives no longer than its record.
class TBodyReader : public TByteReader {
public:
    TBodyReader() = default;
    TBodyReader(QByteArrayView Body, int RecNum) : TByteReader(Body, &RaiseDamagedRecord, RecNum) {}

    int RecNum() const { return Context(); }
    // An XLUnicodeString without its length: the option byte and Cch characters.
    QString UnicodeChars(int Cch) {
        if (Cch == 0)
            return {};
        const bool wide = Byte() & 1;
        const QByteArray bytes = Bytes(wide ? Cch * 2 : Cch);
        return wide ? RawBytesToWide(bytes) : CompressedToWide(bytes.constData(), bytes.size());
    }
};

// A shared string: its text in the workbook's string pool and the formatting runs of a rich string,
// which become a run format for each cell, relative to the cell's font. The text is held by the reader
// while it reads and shared by every cell that shows it.
struct TSSTEntry {
    uint32_t Text = 0;
    QByteArray Runs;
    int Cch = 0;
};

// The text of a string's characters, UTF-16 or compressed.
QString StringText(const char* Chars, int Cch, bool Wide) {
    if (!Wide)
        return CompressedToWide(Chars, Cch);
    QString text(Cch, Qt::Uninitialized);
    if (Cch > 0)
        qFromLittleEndian<char16_t>(Chars, Cch, text.data());
    return text;
}

// What a sheet costs beyond its records, in the units of TReadBudget: about the memory of an empty one
// with its name in the workbook and in the link table.
constexpr int64_t SheetUnits = 2176;
// What a cell takes in memory: its place in the sheet's pool and in the sheet's index.
constexpr int64_t CellUnits = 40;

// Excel's 1900 system counts 1900-02-29; our dates are days since 1899-12-30. In the 1904 system a
// time of day alone stays as it is, so that it is written back unchanged.
double SerialToDate(double Serial, bool Date1904) {
    if (Date1904)
        return Serial < 1 ? Serial : Serial + 1462;
    const double value = Serial + 1;
    return value > 61 ? value - 1 : value;
}

// Excel shows a serial as a date from 1900-01-00 up to 9999-12-31; other numbers stay numbers.
bool IsDateSerial(double Serial) {
    return Serial >= 0 && Serial < 2958466;
}

// An RkNumber: a 30-bit integer or the high half of a double, either of them possibly times 100.
TCellValue RKValue(uint32_t RK) {
    if (RK & 2) {
        const int32_t whole = int32_t(RK) >> 2;
        return (RK & 1) ? TCellValue::OfNumber(whole / 100.0) : TCellValue::OfInt(whole);
    }
    const uint64_t bits = uint64_t(RK & 0xFFFFFFFCu) << 32;
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return TCellValue::OfNumber((RK & 1) ? number / 100 : number);
}

// Splits a header or footer text at its section codes &L, &C and &R.
void SplitHeaderText(const QString& Text, QString* Left, QString* Center, QString* Right) {
    const QString codes[3] = {QStringLiteral("&L"), QStringLiteral("&C"), QStringLiteral("&R")};
    QString* targets[3] = {Left, Center, Right};
    qsizetype at[3];
    for (int i = 0; i < 3; ++i)
        at[i] = Text.indexOf(codes[i]);
    for (int i = 0; i < 3; ++i) {
        if (at[i] < 0)
            continue;
        qsizetype end = Text.size();
        for (int j = 0; j < 3; ++j)
            if (j != i && at[j] > at[i])
                end = std::min(end, at[j]);
        *targets[i] = Text.mid(at[i] + 2, end - at[i] - 2);
    }
}

} // namespace

// ---- the load

class TXLSReader::TImpl {
public:
    TImpl(TXLSReader& AOwner, const QString& APassword, const TReaderOptions& AOptions)
        : FOwner(AOwner), FWorkbook(AOwner.FWorkbook), FLinkTable(AOwner.FLinkTable), FOptions(AOptions),
          FPassword(APassword),
          FFormulas(std::make_unique<TXLSFormulaReader>(FWorkbook, FLinkTable, FBudget,
                                                        AOptions.RaiseErrorOnReadUnknownFormula)) {}
    // The shared strings no cell shows go from the workbook's texts.
    ~TImpl() {
        for (const uint32_t entry : FSST)
            Strings().Release(entry & SSTTextMask);
    }

    void Read(TCFile& CFile);

private:
    // A body and the CONTINUE records right after it, read as one sequence.
    class TContinued {
    public:
        explicit TContinued(TImpl& AReader)
            : FReader(AReader), FCur(AReader.FRecord->Body(), AReader.FRecord->RecNum) {}
        TBodyReader& Cur() { return FCur; }
        // Moves to the next record when it is a CONTINUE; otherwise it stays for the main loop.
        bool Advance() {
            if (!FReader.LookAheadContinue()) {
                FCur = TBodyReader({}, FCur.RecNum()); // the buffer holds the next record now
                return false;
            }
            FCur = TBodyReader(FReader.FRecord->Body(), RecContinue);
            return true;
        }
        void Ensure() {
            while (FCur.Remaining() == 0)
                if (!Advance())
                    RaiseDamagedRecord(FCur.RecNum());
        }
        uint8_t Byte() { return Ensure(), FCur.Byte(); }
        uint16_t Word() {
            const uint8_t low = Byte();
            return uint16_t(low | Byte() << 8);
        }
        uint32_t DWord() {
            const uint16_t low = Word();
            return low | uint32_t(Word()) << 16;
        }
        QByteArray Bytes(int64_t Count) {
            QByteArray result;
            while (Count > 0) {
                Ensure();
                const int piece = int(std::min<int64_t>(Count, FCur.Remaining()));
                result += FCur.Bytes(piece);
                Count -= piece;
            }
            return result;
        }
        void Skip(int64_t Count) {
            while (Count > 0) {
                Ensure();
                const int piece = int(std::min<int64_t>(Count, FCur.Remaining()));
                FCur.Skip(piece);
                Count -= piece;
            }
        }

    private:
        TImpl& FReader;
        TBodyReader FCur;
    };

    const QByteArray& RecordBody() const { return FRecord->Data().Data(); }
    // The next record, or the one in hand again when it was left unprocessed.
    bool FetchRecord() {
        if (!FRecordProcessed) {
            RefetchRecord();
            return true;
        }
        return ReadNextRecord([this] { ReportProgress(); });
    }
    // The stream's next record, not yet processed; Report runs when progress is due.
    template <typename TReport> bool ReadNextRecord(const TReport& Report) {
        if (!FStream->ReadBIFFRecord())
            return false;
        FRecordProcessed = false;
        FRecordFetchCount = 0;
        if (FStream->Position() >= FNextProgressAt)
            Report();
        return true;
    }
    void RefetchRecord();
    void ReportProgress();
    bool LookAheadContinue(bool AcceptDrawingGroup = false);
    void ReadDrawingRecord(int Id);
    void Dispatch();
    TSheet* CurrentSheet() const;
    // A string of an SST or STRING record: its characters made into a text by Make (characters, count,
    // whether UTF-16), its length and its formatting runs.
    template <typename TText> struct TReadString {
        TText Text;
        QByteArray Runs;
        int Cch = 0;
    };
    template <typename TMake> auto ReadString(TContinued& In, const TMake& Make);
    TSSTEntry ReadSSTEntry(TContinued& In);
    // The run format of a rich string's runs in a cell whose font is BaseFont: the characters in another
    // font than the cell's.
    QString RunsToRichFormat(const QByteArray& Runs, int Cch, int BaseFont);

    void ApplyXF(TCell& Cell, int XF);
    bool KnownXF(int XF) const { return XF >= 0 && XF < FWorkbook.XFTable().Count(); }
    // Numbers under a date format become dates, 0 and 1 under a Boolean format Booleans.
    bool ConvertByFormat(QVariant& Value, int XF);
    bool ConvertByFormat(TCellValue& Value, int XF) { return ConvertByKind(Value, ValueKindOfXF(XF)); }
    bool ConvertByKind(TCellValue& Value, int8_t Kind) const;
    // A text value is held for the cell by the caller.
    TCell* LoadCell(TCells& Cells, int Row, int Col, int XF, TCellValue Value);
    TStringPool& Strings() const { return FWorkbook.Strings(); }
    QString FormatKind(int XF);
    // What XF's format makes of a number (one of the kinds below): known after the first look.
    static constexpr int8_t NumberStays = 0, NumberIsDate = 1, NumberIsBoolean = 2;
    int8_t ValueKindOfXF(int XF) {
        const size_t index = size_t(XF);
        return index < FXFValueKinds.size() && FXFValueKinds[index] >= 0 ? FXFValueKinds[index]
                                                                         : LearnValueKindOfXF(XF);
    }
    int8_t LearnValueKindOfXF(int XF);

    void ReadBOF();
    void ReadEOF();
    void ReadFilePass(TBodyReader& Body);
    void ReadBoundSheet(TBodyReader& Body);
    void ReadFont(TBodyReader& Body);
    void ReadXF(TBodyReader& Body);
    void ReadFormat(TBodyReader& Body);
    void ReadPalette(TBodyReader& Body);
    void ReadSST();
    void ReadFormula(TBodyReader& Body);
    void ReadString();
    void ReadCellRecords(TCells& Cells);
    void ReadBlank(TBodyReader& Body, bool Multiple);
    void ReadLabel(TCells& Cells, TBodyReader& Body);
    void ReadLabelSST(TCells& Cells, TBodyReader& Body);
    void ReadBoolErr(TCells& Cells, TBodyReader& Body);
    void ReadSheetRecord(TSheet& Sheet, TBodyReader& Body);
    void ReserveCells(TSheet& Sheet, TBodyReader& Body);
    void ReserveSheetsAhead();
    bool FindDimensions(int32_t At, char* Body, int& Left) const;
    void ReadHeaderFooter(TSheet& Sheet, TBodyReader& Body, bool Header);
    void ReadSetup(TSheet& Sheet, TBodyReader& Body);
    void ReadColInfo(TSheet& Sheet, TBodyReader& Body);
    void ReadRow(TSheet& Sheet, TBodyReader& Body);
    void ReadMergedCells(TSheet& Sheet, TBodyReader& Body);
    void ReadPageBreaks(TSheet& Sheet, TBodyReader& Body);
    void ReadSheetProtection(TSheet& Sheet, TBodyReader& Body);
    void ReadCalcSetting(TBodyReader& Body);
    void ReadHLink(TSheet& Sheet, const QByteArray& Body);

    void PostProcess();
    void ApplyNames();
    bool ApplyAreaName(const TXLSLinkName& Name);
    TPtgParser& PtgParser() { return FFormulas->PtgParser(); }

    TXLSReader& FOwner;
    TWorkbook& FWorkbook;
    TXLSLinkTable& FLinkTable;
    TReaderOptions FOptions;
    QString FPassword;

    TBIFFStream* FStream = nullptr;
    TBIFFRecord* FRecord = nullptr;
    int32_t FBOFEOFCounter = 0;
    bool FGlobalSubstreamRead = false;
    int32_t FCurrentSheetIndex = 0;
    bool FRecordProcessed = true;
    uint8_t FRecordFetchCount = 0;
    int32_t FNextProgressAt = 0;
    bool FFontRecordsExist = false;
    bool FXFRecordsExist = false;
    int32_t FRow = -1, FColumn = -1, FXFIndex = -1;
    bool FDate1904 = false;
    QHash<int, QString> FFormatKinds;
    // Per XF: -1 not yet known, else what its format makes of a number.
    std::vector<int8_t> FXFValueKinds;
    // The shared strings by their index: the text's number in the pool, with SSTRichBit when the
    // string has formatting runs, kept in FSSTRich by the index; most have none.
    static constexpr uint32_t SSTRichBit = 0x80000000u, SSTTextMask = ~SSTRichBit;
    TGrowArray<uint32_t> FSST;
    struct TSSTRuns {
        QByteArray Runs;
        int Cch = 0;
        // The run format made last, for cells of that font: the cells of a column share both.
        int Font = -1;
        QString Format;
    };
    std::unordered_map<uint32_t, TSSTRuns> FSSTRich;
    std::unique_ptr<TMSOData> FMSOData = std::make_unique<TMSOData>();
    QByteArray FLastObject; // the body of the last OBJ record
    // WINDOW2's frozen flag, which decides whether the PANE after it is a freeze.
    bool FPaneFrozen = false;
    TReadBudget FBudget{0};
    std::unique_ptr<TXLSFormulaReader> FFormulas;
    int64_t FReservableCells = 0;
    int32_t FSheetStart = 0; // where the records of the sheet at hand begin
    TCFileStream* FCFileStream = nullptr;
    bool FEncrypted = false;
    // Where each sheet's records begin, by the sheet's index, as the workbook's sheet list tells; and
    // whether its cells were reserved ahead, before its records were read.
    std::vector<int32_t> FSheetPositions;
    std::vector<bool> FReservedAhead;
};

void TXLSReader::TImpl::Read(TCFile& CFile) {
    auto* stream = dynamic_cast<TCFileStream*>(CFile.Root()->FindItem("Workbook"));
    if (!stream)
        throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, {QStringLiteral("Workbook")});
    FWorkbook.SetProcessingState(psReading);
    // Colours of an earlier file must not leak into this one.
    FWorkbook.Palette().SetDefault();
    TBIFFStream biff(stream);
    FStream = &biff;
    FCFileStream = stream;
    FRecord = &biff.BIFFRecord();
    FBudget = TReadBudget(biff.Size());
    FReservableCells = biff.Size() / 10;
    FMSOData->SetBudget(&FBudget);
    biff.Reset();
    FRecordProcessed = true;
    while (FetchRecord())
        Dispatch();
    FStream = nullptr;
    FCFileStream = nullptr;
    FRecord = nullptr;
    FWorkbook.SetProcessingState(psDataFromFile);
    PostProcess();
}

void TXLSReader::TImpl::RefetchRecord() {
    if (++FRecordFetchCount > 1)
        throw Exception(QStringLiteral("Error: BIFF record can not be processed"));
}

// Once per percent: a handler per record would cost more than the record.
void TXLSReader::TImpl::ReportProgress() {
    const int32_t position = FStream->Position();
    const int32_t size = FStream->Size();
    FOwner.OnProgress(nullptr, size == 0 ? 1.0 : double(position) / size);
    FNextProgressAt = position + std::max(1, size / 100);
}

bool TXLSReader::TImpl::LookAheadContinue(bool AcceptDrawingGroup) {
    FRecordProcessed = true;
    if (!FetchRecord())
        return false;
    if (FRecord->RecNum != RecContinue && !(AcceptDrawingGroup && FRecord->RecNum == RecMsoDrawingGroup))
        return false;
    FRecordProcessed = true;
    return true;
}

TSheet* TXLSReader::TImpl::CurrentSheet() const {
    TSheets& sheets = FWorkbook.Sheets();
    return FCurrentSheetIndex >= 0 && FCurrentSheetIndex < sheets.Count() ? &sheets[FCurrentSheetIndex]
                                                                          : nullptr;
}

void TXLSReader::TImpl::Dispatch() {
    FRecordProcessed = true;
    const int id = FRecord->RecNum;
    if (FGlobalSubstreamRead)
        FBudget.SetSheetBytes(FStream->Position() - FSheetStart);
    TBodyReader body(FRecord->Body(), id);
    switch (id) {
    case RecBOF:
        return ReadBOF();
    case RecEOF:
        return ReadEOF();
    case RecFilePass:
        return ReadFilePass(body);
    case RecBoundSheet:
        return ReadBoundSheet(body);
    case RecFont:
        return ReadFont(body);
    case RecXF:
        return ReadXF(body);
    case RecFormat:
        return ReadFormat(body);
    case RecPalette:
        return ReadPalette(body);
    case RecDateMode:
        FDate1904 = body.Word() == 1;
        FWorkbook.SetDate1904(FDate1904);
        return;
    case RecExternSheet:
        return FLinkTable.AddExternsheet(RecordBody());
    case RecName:
        return FLinkTable.AddName(RecordBody());
    case RecExternName:
        return FLinkTable.AddExternname(RecordBody());
    case RecSupBook:
        return FLinkTable.AddSupbook(RecordBody());
    case RecSST:
        return ReadSST();
    case RecMsoDrawingGroup:
    case RecMsoDrawing:
    case RecObj:
    case RecTxo:
    case RecNote:
    case RecImData:
        if (FOptions.ReadDrawings)
            ReadDrawingRecord(id);
        return;
    case RecString:
        return ReadString();
    case RecPassword:
        if (!FGlobalSubstreamRead)
            FWorkbook.SetProtectPasswordHash(body.Word());
        else if (TSheet* sheet = CurrentSheet())
            sheet->SetProtectPasswordHash(body.Word());
        return;
    case RecProtect:
    case RecScenProtect:
    case RecObjProtect:
        // Not the workbook's, nor that of a chart inside a sheet.
        if (TSheet* sheet = FGlobalSubstreamRead && FBOFEOFCounter == 1 ? CurrentSheet() : nullptr)
            ReadSheetProtection(*sheet, body);
        return;
    case RecCalcMode:
    case RecCalcCount:
    case RecRefMode:
    case RecIteration:
    case RecDelta:
    case RecSaveRecalc:
    case RecPrecision:
        return ReadCalcSetting(body);
    default:
        break;
    }
    TSheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    switch (id) {
    case RecFormula:
        return ReadFormula(body);
    case RecNumber:
    case RecRK:
    case RecMulRk:
    case RecLabelSST:
        return ReadCellRecords(sheet->Cells());
    case RecBlank:
        return ReadBlank(body, false);
    case RecMulBlank:
        return ReadBlank(body, true);
    case RecLabel:
        return ReadLabel(sheet->Cells(), body);
    case RecBoolErr:
        return ReadBoolErr(sheet->Cells(), body);
    case RecShrFmla:
        if (FOptions.ReadFormulas)
            PtgParser().SharedFormulas().AddSharedFormula(FCurrentSheetIndex, RecordBody());
        return;
    case RecArray:
        if (FOptions.ReadFormulas)
            FFormulas->ReadArray(FCurrentSheetIndex, FRecord->Body());
        return;
    case RecCondFmt:
        return FFormulas->ReadCondFmt(*sheet, FRecord->Body());
    case RecCF:
        return FFormulas->ReadCF(*sheet, FRecord->Body());
    case RecHLink:
        return ReadHLink(*sheet, RecordBody());
    case RecDV: {
        // A rule over very many ranges goes on in CONTINUE records.
        QByteArray data = RecordBody();
        while (LookAheadContinue())
            data += RecordBody();
        auto validation = std::make_unique<TCellValidation>();
        ParseDVRecord(data, *validation, PtgParser(), FOptions.RaiseErrorOnReadUnknownFormula);
        FBudget.Charge(PtgParser().TakeWork(), "validations");
        sheet->CellValidations().AddItem(std::move(validation));
        return;
    }
    default:
        return ReadSheetRecord(*sheet, body);
    }
}

void TXLSReader::TImpl::ReadBOF() {
    if (FBOFEOFCounter++ == 0 && FGlobalSubstreamRead) {
        FSheetStart = FStream->Position();
        TSheet* sheet = CurrentSheet();
        if (sheet) { // a file's protection takes in only what its records say
            sheet->SetProtectsScenarios(false);
            sheet->SetProtectsObjects(false);
        }
        FBudget.SetSheet(sheet ? FCurrentSheetIndex : -1, sheet ? sheet->Name() : QString());
    }
}

void TXLSReader::TImpl::ReadEOF() {
    if (--FBOFEOFCounter != 0)
        return;
    if (!FGlobalSubstreamRead) {
        FGlobalSubstreamRead = true;
        ReserveSheetsAhead();
    } else {
        // The cells of the sheet, counted once it is read: each took a record's bytes at least.
        if (TSheet* sheet = CurrentSheet())
            FBudget.Charge(CellUnits * sheet->Cells().Count(), "cells");
        ++FCurrentSheetIndex;
    }
    FBudget.SetSheet(-1, QString());
    FPaneFrozen = false;
}

void TXLSReader::TImpl::ReadFilePass(TBodyReader& Body) {
    const uint16_t type = Body.Word();
    if (type != 1)
        throw Exception(QStringLiteral("Error: data is protected, and this encryption type not supported."));
    Body.Word(); // major version
    if (Body.Word() != 1)
        throw Exception(QStringLiteral("Error: strong encryption not supported."));
    TBytes16 salt, verifier, verifierHash;
    for (TBytes16* field : {&salt, &verifier, &verifierHash}) {
        const QByteArray bytes = Body.Bytes(16);
        std::memcpy(field->data(), bytes.constData(), 16);
    }
    if (FPassword.size() > MaxPasswordLength)
        throw Exception(QStringLiteral("File protection password must have 0-15 characters."));
    TMD5Digest digest;
    if (!BIFF8CheckPassword(FPassword, salt, verifier, verifierHash, digest) &&
        !BIFF8CheckPassword(BIFF8DefaultPassword(), salt, verifier, verifierHash, digest))
        throw Exception(QStringLiteral("Error: file is protected, and password is invalid!"));
    FStream->SetBIFF8Encryption(digest);
    FEncrypted = true;
}

void TXLSReader::TImpl::ReadBoundSheet(TBodyReader& Body) {
    const uint32_t position = Body.DWord();
    const uint16_t visibility = Body.Word();
    const int cch = Body.Byte();
    const bool wide = Body.Byte() & 1;
    const QByteArray bytes = Body.Bytes(wide ? cch * 2 : cch);
    const QString name = wide ? RawBytesToWide(bytes) : CompressedToWide(bytes.constData(), bytes.size());
    FBudget.Charge(SheetUnits, "sheets");
    TSheet& sheet = FWorkbook.Sheets().Add(name);
    const size_t index = size_t(FWorkbook.Sheets().Count() - 1);
    if (FSheetPositions.size() <= index)
        FSheetPositions.resize(index + 1, -1);
    FSheetPositions[index] = int32_t(std::min<uint32_t>(position, INT32_MAX));
    FLinkTable.LocalDocument().AddSheetName(name);
    if (visibility & 1)
        sheet.SetVisible(false);
}

void TXLSReader::TImpl::ReadFont(TBodyReader&) {
    TVirtualFontTable& fonts = FWorkbook.FontTable();
    if (!FFontRecordsExist) {
        fonts.Clear();
        // Remembered format changes name fonts that are gone now.
        FWorkbook.XFTable().ForgetChanges();
        FFontRecordsExist = true;
    }
    fonts.FontData() = ParseFontRecord(RecordBody());
    fonts.SaveChangedBufferWithDuplicates();
}

void TXLSReader::TImpl::ReadXF(TBodyReader& Body) {
    Body.Need(20);
    TVirtualXFTable& xfs = FWorkbook.XFTable();
    if (!FXFRecordsExist) {
        xfs.Clear();
        FXFRecordsExist = true;
    }
    TXFData data = ParseXFRecord(RecordBody());
    if (data.FontIndex > 3)
        --data.FontIndex;
    if (data.FontIndex >= FWorkbook.FontTable().Count())
        data.FontIndex = 0;
    data.FormatIndex = uint16_t(std::max(0, FWorkbook.FormatStrings().IndexOfIfmt(data.FormatIndex)));
    xfs.XFData() = data;
    xfs.SaveChangedBufferWithDuplicates();
}

void TXLSReader::TImpl::ReadFormat(TBodyReader& Body) {
    const uint16_t ifmt = Body.Word();
    const int cch = Body.Word();
    FWorkbook.FormatStrings().AddFormatAndIfmt(Body.UnicodeChars(cch), ifmt);
    FFormatKinds.clear();
    FXFValueKinds.clear();
}

void TXLSReader::TImpl::ReadPalette(TBodyReader& Body) {
    const int count = Body.Word();
    QList<TColor>& palette = FWorkbook.Palette().Palette();
    for (int i = 0; i < count; ++i) {
        const TColor color = Body.DWord() & 0x00FFFFFF;
        // 56 palette colours; the window colours after them are the system's.
        if (i < 56 && i < palette.size())
            palette[i] = color;
    }
}

// ---- drawings

void TXLSReader::TImpl::ReadDrawingRecord(int Id) {
    TMSOData& mso = *FMSOData;
    const int sheet = FCurrentSheetIndex;
    switch (Id) {
    case RecMsoDrawingGroup: {
        QByteArray data = RecordBody();
        while (LookAheadContinue(true))
            data += RecordBody();
        return mso.AddMSODrawingGroupData(data);
    }
    case RecMsoDrawing:
        return mso.AddMSODrawingData(RecordBody(), sheet);
    case RecNote:
        return mso.AddCommentData(RecordBody(), sheet);
    case RecImData: {
        QByteArray data = RecordBody();
        while (LookAheadContinue())
            data += RecordBody();
        return mso.AddPictureData(data, FLastObject, sheet);
    }
    case RecObj:
        FLastObject = RecordBody(); // an IMDATA after it is placed by it
        mso.AddDescribesObjectData(RecordBody(), sheet);
        // The drawing of the next object follows as a CONTINUE.
        if (LookAheadContinue()) {
            FRecordProcessed = false;
            FRecord->RecNum = RecMsoDrawing;
        }
        return;
    case RecTxo:
        mso.AddTextObjectData(RecordBody(), sheet, 0);
        // A long text spans several CONTINUE records; the one after the text is the next drawing.
        for (int number = 1; LookAheadContinue(); ++number) {
            if (!mso.TextObjectPending()) {
                FRecordProcessed = false;
                FRecord->RecNum = RecMsoDrawing;
                return;
            }
            mso.AddTextObjectData(RecordBody(), sheet, number);
        }
        return;
    default:
        return;
    }
}

// ---- strings

template <typename TMake> auto TXLSReader::TImpl::ReadString(TContinued& In, const TMake& Make) {
    int cch, runs = 0;
    uint8_t options;
    uint32_t extSize = 0;
    TBodyReader& cur = In.Cur();
    // The header read from the record in hand when it lies there whole, as it nearly always does.
    const auto headerSize = [&](uint8_t Options) {
        return 3 + (Options & 8 ? 2 : 0) + (Options & 4 ? 4 : 0);
    };
    if (cur.Remaining() >= 3 && cur.Remaining() >= headerSize(uint8_t(cur.Peek(3)[2]))) {
        cch = cur.Word();
        options = cur.Byte();
        runs = (options & 8) ? cur.Word() : 0;
        extSize = (options & 4) ? cur.DWord() : 0;
    } else {
        cch = In.Word();
        options = In.Byte();
        runs = (options & 8) ? In.Word() : 0;
        extSize = (options & 4) ? In.DWord() : 0;
    }
    TReadString<decltype(Make(nullptr, 0, false))> entry;
    const bool firstWide = options & 1;
    if (In.Cur().Remaining() >= (firstWide ? 2 * cch : cch)) { // the common case: no continuation
        entry.Text = Make(In.Cur().Take(firstWide ? 2 * cch : cch), cch, firstWide);
    } else {
        QByteArray raw;
        bool wide = false, pieceWide = firstWide;
        for (int left = cch; left > 0;) {
            if (In.Cur().Remaining() == 0) {
                // Character data goes on in a CONTINUE that starts with its own width byte.
                if (!In.Advance())
                    RaiseDamagedRecord(RecSST);
                pieceWide = In.Cur().Byte() & 1;
                continue;
            }
            const int count = std::min(left, pieceWide ? In.Cur().Remaining() / 2 : In.Cur().Remaining());
            if (count == 0)
                RaiseDamagedRecord(RecSST);
            const QByteArray bytes = In.Cur().Bytes(pieceWide ? count * 2 : count);
            if (pieceWide && !wide) {
                raw = ExpandCompressed(raw);
                wide = true;
            }
            raw += wide && !pieceWide ? ExpandCompressed(bytes) : bytes;
            left -= count;
        }
        entry.Text = Make(raw.constData(), cch, wide);
    }
    if (runs > 0)
        entry.Runs = In.Bytes(int64_t(runs) * 4);
    entry.Cch = cch;
    In.Skip(extSize);
    return entry;
}

// The strings of a table are distinct: they go to the workbook's texts as they are, without a look
// for them among the texts there are.
TSSTEntry TXLSReader::TImpl::ReadSSTEntry(TContinued& In) {
    auto string = ReadString(In, [this](const char* Chars, int Cch, bool Wide) {
        return Strings().AddDistinct(Chars, Cch, Wide);
    });
    return {string.Text, std::move(string.Runs), string.Cch};
}

QString TXLSReader::TImpl::RunsToRichFormat(const QByteArray& Runs, int Cch, int BaseFont) {
    const int count = int(Runs.size() / 4);
    const auto word = [&Runs](int at) { return int(qFromLittleEndian<uint16_t>(Runs.constData() + at)); };
    QString result;
    for (int i = 0; i < count; ++i) {
        const int first = word(i * 4);
        const int last = std::min(Cch, i + 1 < count ? word(i * 4 + 4) : Cch);
        int font = word(i * 4 + 2);
        if (font > 3)
            --font;
        if (font == BaseFont || first >= last)
            continue;
        result += FontToRunFormat(first + 1, last, font, FWorkbook.FontTable(), BaseFont);
    }
    return result;
}

void TXLSReader::TImpl::ReadSST() {
    TContinued in(*this);
    in.Cur().Skip(4);
    // Room for the unique strings the header announces, but never much more memory than the stream
    // takes: a file that claims more strings than it holds grows the list as it goes.
    const size_t announced = std::min<size_t>(in.Cur().DWord(), size_t(FStream->Size()) / 24);
    FSST.reserve(announced);
    // A short text's bytes each, in UTF-16: a first guess, grown from as the texts come. Too small a
    // guess moves the texts into a block of a large page, and leaves a smaller block behind.
    Strings().Reserve(int(announced), announced * 32);
    for (;;) {
        if (in.Cur().Remaining() < 2) {
            if (!in.Advance())
                break;
            continue;
        }
        TSSTEntry entry = ReadSSTEntry(in);
        if (!entry.Runs.isEmpty()) {
            FSSTRich[uint32_t(FSST.size())] = {std::move(entry.Runs), entry.Cch, -1, {}};
            entry.Text |= SSTRichBit;
        }
        FSST.push_back(entry.Text);
    }
}

void TXLSReader::TImpl::ReadString() {
    if (FRow < 0)
        return;
    TContinued in(*this);
    const auto string = ReadString(in, StringText);
    if (TSheet* sheet = CurrentSheet()) {
        TCell* cell = sheet->Cells().GetCell(FRow, FColumn);
        cell->SetValue(string.Text);
        ApplyXF(*cell, FXFIndex);
    }
    FRow = FColumn = FXFIndex = -1;
}

// ---- cells

QString TXLSReader::TImpl::FormatKind(int XF) {
    const auto found = FFormatKinds.constFind(XF);
    if (found != FFormatKinds.constEnd())
        return *found;
    QString kind;
    const TFormatStrings& formats = FWorkbook.FormatStrings();
    const int index = FWorkbook.XFTable().XF(XF).FormatIndex;
    if (index < formats.Count()) {
        const TNumberFormat format = formats.Format(index);
        kind = BuiltInFormatKind(format.ifmt);
        if (kind.isEmpty() && !format.FormatString.isEmpty())
            kind = FormatStringKind(format.FormatString);
    }
    FFormatKinds.insert(XF, kind);
    return kind;
}

int8_t TXLSReader::TImpl::LearnValueKindOfXF(int XF) {
    if (size_t(XF) >= FXFValueKinds.size())
        FXFValueKinds.resize(size_t(XF) + 1, -1);
    const QString kind = FormatKind(XF);
    return FXFValueKinds[size_t(XF)] = kind == u"date"      ? NumberIsDate
                                       : kind == u"boolean" ? NumberIsBoolean
                                                            : NumberStays;
}

// A date inside the calendar a date format can show; a Boolean only from the numbers a Boolean is
// stored as, so that no other number is lost.
bool TXLSReader::TImpl::ConvertByKind(TCellValue& Value, int8_t Kind) const {
    double number;
    if (Value.Kind == TValueKind::Double)
        number = Value.Number;
    else if (Value.Kind == TValueKind::Int)
        number = Value.Int;
    else
        return false;
    if (Kind == NumberIsDate && IsDateSerial(number))
        Value = TCellValue::OfDate(SerialToDate(number, FDate1904));
    else if (Kind == NumberIsBoolean && (number == 0 || number == 1))
        Value = TCellValue::OfBool(number == 1);
    else
        return false;
    return true;
}

bool TXLSReader::TImpl::ConvertByFormat(QVariant& Value, int XF) {
    if (!VarIsNumber(Value))
        return false;
    TCellValue value = TCellValue::OfNumber(Value.toDouble());
    if (!ConvertByFormat(value, XF))
        return false;
    Value = value.Kind == TValueKind::Date ? VarFromDate(value.Number) : QVariant(value.Bool);
    return true;
}

void TXLSReader::TImpl::ApplyXF(TCell& Cell, int XF) {
    if (!KnownXF(XF))
        return;
    Cell.SetXFTableIndex(XF);
    QVariant value = Cell.Value();
    if (ConvertByFormat(value, XF))
        Cell.SetValue(value);
}

// A cell record's value and format, stored as they are.
TCell* TXLSReader::TImpl::LoadCell(TCells& Cells, int Row, int Col, int XF, TCellValue Value) {
    if (KnownXF(XF))
        ConvertByFormat(Value, XF);
    else
        XF = -1;
    return Cells.LoadCell(Row, Col, Value, XF);
}

void TXLSReader::TImpl::ReadFormula(TBodyReader& Body) {
    const int row = Body.Word(), col = Body.Word(), xf = Body.Word();
    const QByteArray result = Body.Bytes(8);
    const auto* r = reinterpret_cast<const uint8_t*>(result.constData());
    TCell* cell = CurrentSheet()->Cells().GetCell(row, col);
    if (r[6] == 0xFF && r[7] == 0xFF) {
        if (r[0] == 0) {
            FRow = row;
            FColumn = col;
            FXFIndex = xf;
        } else if (r[0] == 1) {
            cell->SetValue(r[2] == 1);
        } else if (r[0] == 2 && !XLSErrorText(r[2]).isEmpty()) {
            cell->SetValue(VarFromError(r[2]));
        }
    } else {
        const uint64_t bits = qFromLittleEndian<uint64_t>(r);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        cell->SetValue(number);
    }
    ApplyXF(*cell, xf);
    if (!FOptions.ReadFormulas)
        return;
    const uint16_t flags = Body.Word();
    Body.Skip(4);
    const int cce = Body.Word();
    QByteArray tokens = Body.Bytes(cce);
    FFormulas->AddCellFormula(*cell, flags, std::move(tokens), Body.Bytes(Body.Remaining()));
}

// Most records of a sheet are cell records, one after the other: they are read in a loop of their own,
// straight from the record bytes into the sheet's cells, until a record of another kind, which is left
// for Dispatch.
void TXLSReader::TImpl::ReadCellRecords(TCells& Cells) {
    // No cell record adds a format: the count holds for the whole loop, and what each format makes of a
    // number is looked up without a bounds check.
    const uint32_t xfCount = uint32_t(FWorkbook.XFTable().Count());
    if (FXFValueKinds.size() < xfCount)
        FXFValueKinds.resize(xfCount, -1);
    const int8_t* kinds = FXFValueKinds.data();
    TCells::TAppender appender(Cells);
    // Anything but the appender that stores cells.
    const auto elsewhere = [&appender](const auto& Store) {
        appender.Flush();
        Store();
        appender.Refill();
    };
    // Only a number may become a date or a Boolean, and only under a format known to make one.
    const auto number = [&](int Row, int Col, uint32_t XF, TCellValue Value) __attribute__((always_inline)) {
        if (XF >= xfCount)
            return elsewhere([&] { Cells.LoadCell(Row, Col, Value, -1); });
        const int8_t kind = kinds[XF]; // -1 while not known
        if (kind > 0)
            ConvertByKind(Value, kind);
        if (kind >= 0)
            appender.Load(Row, Col, Value, int(XF));
        else
            elsewhere([&] { LoadCell(Cells, Row, Col, int(XF), Value); });
    };
    const auto text = [&](int Row, int Col, uint32_t XF, uint32_t Text) __attribute__((always_inline)) {
        if (XF < xfCount)
            appender.Load(Row, Col, TCellValue::OfText(Text), int(XF));
        else
            elsewhere([&] { Cells.LoadCell(Row, Col, TCellValue::OfText(Text), -1); });
    };
    // A cell record's cells stored; false for a record of another kind and for a shared string with a
    // run format, which takes the record in hand (see below).
    const auto take = [&](int Id, const uchar* P, qsizetype Size) __attribute__((always_inline)) {
        switch (Id) {
        case RecNumber:
            if (Size < 14)
                RaiseDamagedRecord(Id);
            number(qFromLittleEndian<uint16_t>(P), qFromLittleEndian<uint16_t>(P + 2),
                   qFromLittleEndian<uint16_t>(P + 4),
                   TCellValue::OfNumber(qFromLittleEndian<double>(P + 6)));
            return true;
        case RecRK:
            if (Size < 10)
                RaiseDamagedRecord(Id);
            number(qFromLittleEndian<uint16_t>(P), qFromLittleEndian<uint16_t>(P + 2),
                   qFromLittleEndian<uint16_t>(P + 4), RKValue(qFromLittleEndian<uint32_t>(P + 6)));
            return true;
        case RecLabelSST: {
            if (Size < 10)
                RaiseDamagedRecord(Id);
            const uint32_t index = qFromLittleEndian<uint32_t>(P + 6);
            if (index >= FSST.size())
                RaiseDamagedRecord(Id);
            const uint32_t entry = FSST[index];
            if (entry & SSTRichBit)
                return false;
            Strings().Hold(entry);
            text(qFromLittleEndian<uint16_t>(P), qFromLittleEndian<uint16_t>(P + 2),
                 qFromLittleEndian<uint16_t>(P + 4), entry);
            return true;
        }
        case RecMulRk: {
            // The row, the first column, then (format, RkNumber) pairs while more than six bytes
            // remain, the last column among them.
            if (Size < 4)
                RaiseDamagedRecord(Id);
            const int row = qFromLittleEndian<uint16_t>(P);
            int col = qFromLittleEndian<uint16_t>(P + 2);
            for (qsizetype at = 4; Size - at > 6; at += 6)
                number(row, col++, qFromLittleEndian<uint16_t>(P + at),
                       RKValue(qFromLittleEndian<uint32_t>(P + at + 2)));
            return true;
        }
        default:
            return false;
        }
    };
    for (;;) {
        const int id = FRecord->RecNum;
        const QByteArrayView body = FRecord->Body();
        if (!take(id, reinterpret_cast<const uchar*>(body.data()), body.size())) {
            if (id != RecLabelSST)
                return; // fetched and not processed: Dispatch takes it
            FBudget.SetSheetBytes(FStream->Position() - FSheetStart);
            TBodyReader reader(body, id);
            elsewhere([&] { ReadLabelSST(Cells, reader); });
        }
        // The bytes read are told to the budget by Dispatch, which takes the next record of another kind.
        FRecordProcessed = true;
        // The records that follow whole in the bytes at hand, up to where progress is due, taken without
        // each made the record in hand; the first of another kind is.
        if (FStream->TakeRecords(FNextProgressAt, take)) {
            FRecordProcessed = false;
            FRecordFetchCount = 0;
            continue;
        }
        // The cells are counted in for a progress handler, which may look at them.
        if (!ReadNextRecord([&] { elsewhere([this] { ReportProgress(); }); }))
            return;
    }
}

void TXLSReader::TImpl::ReadBlank(TBodyReader& Body, bool Multiple) {
    if (!FOptions.ReadEmptyCells)
        return;
    const int row = Body.Word();
    int col = Body.Word();
    const TVirtualXFTable& xfs = FWorkbook.XFTable();
    const auto blank = [&](int xf, int column) {
        if (xf < xfs.Count() && !IsPlainXF(xfs.XF(xf)))
            ApplyXF(*CurrentSheet()->Cells().GetCell(row, column), xf);
    };
    if (!Multiple)
        return blank(Body.Word(), col);
    while (Body.Remaining() > 2)
        blank(Body.Word(), col++);
}

void TXLSReader::TImpl::ReadLabel(TCells& Cells, TBodyReader& Body) {
    const int row = Body.Word(), col = Body.Word(), xf = Body.Word();
    const int cch = Body.Word();
    if (cch == 0) {
        LoadCell(Cells, row, col, xf, TCellValue::OfText(Strings().Add(QString())));
        return;
    }
    LoadCell(Cells, row, col, xf, TCellValue::OfText(Strings().Add(Body.UnicodeChars(cch))));
}

void TXLSReader::TImpl::ReadLabelSST(TCells& Cells, TBodyReader& Body) {
    const int row = Body.Word(), col = Body.Word(), xf = Body.Word();
    const uint32_t index = Body.DWord();
    if (index >= FSST.size())
        RaiseDamagedRecord(RecLabelSST);
    const uint32_t entry = FSST[index];
    Strings().Hold(entry & SSTTextMask);
    TCell* cell = LoadCell(Cells, row, col, xf, TCellValue::OfText(entry & SSTTextMask));
    if (entry & SSTRichBit) {
        TSSTRuns& runs = FSSTRich[index];
        const int font = KnownXF(xf) ? FWorkbook.XFTable().XF(xf).FontIndex : 0;
        if (runs.Font != font) {
            runs.Format = RunsToRichFormat(runs.Runs, runs.Cch, font);
            runs.Font = font;
        }
        const QString& richFormat = runs.Format;
        if (richFormat.isEmpty())
            return;
        FBudget.Charge(2 * richFormat.size() + TReadBudget::CellTextUnits,
                       "rich text"); // each cell holds its own copy
        cell->SetRichFormat(richFormat);
    }
}

void TXLSReader::TImpl::ReadBoolErr(TCells& Cells, TBodyReader& Body) {
    const int row = Body.Word(), col = Body.Word(), xf = Body.Word();
    const uint8_t value = Body.Byte();
    const bool error = Body.Byte() != 0;
    if (error ? XLSErrorText(value).isEmpty() : value > 1)
        return; // neither a Boolean nor an error value
    LoadCell(Cells, row, col, xf, error ? TCellValue::OfError(value) : TCellValue::OfBool(value == 1));
}

// ---- sheet settings

// The cells of every sheet reserved once the workbook's records are read, before the first sheet's, from
// the DIMENSIONS record near the start of each sheet's records: the large blocks of later sheets are
// faulted in behind while earlier sheets are read, where reserved at their turn they would be faulted in
// as they are filled. The stream's position is left as it was.
void TXLSReader::TImpl::ReserveSheetsAhead() {
    if (FEncrypted || !FCFileStream)
        return;
    TSheets& sheets = FWorkbook.Sheets();
    FReservedAhead.assign(size_t(sheets.Count()), false);
    const int32_t position = FCFileStream->Position();
    // Records looked at for all sheets together: a file of thousands of sheets, each with long settings,
    // takes no more than a fraction of a second here.
    int left = 1 << 16;
    for (int i = 0; i < sheets.Count() && size_t(i) < FSheetPositions.size(); ++i) {
        char body[12];
        if (!FindDimensions(FSheetPositions[size_t(i)], body, left))
            continue;
        TBodyReader reader(QByteArrayView(body, sizeof body), RecDimensions);
        ReserveCells(sheets[i], reader);
        FReservedAhead[size_t(i)] = true;
    }
    FCFileStream->SetPosition(position);
}

// The first 12 bytes of the DIMENSIONS record of the sheet whose BOF lies at At. It comes before the rows,
// after the sheet's settings and a COLINFO record per column range (256 at most), so the records before
// the first row are looked at, up to a bound per sheet and the Left of all sheets.
bool TXLSReader::TImpl::FindDimensions(int32_t At, char* Body, int& Left) const {
    constexpr int LookedAt = 1024;
    for (int n = 0; n < LookedAt && Left > 0 && At >= 0 && int64_t(At) + 4 <= FCFileStream->Size(); ++n) {
        --Left;
        uchar header[4];
        FCFileStream->SetPosition(At);
        if (FCFileStream->Read(header, 4) != 4)
            return false;
        const uint16_t id = qFromLittleEndian<uint16_t>(header);
        const uint16_t length = qFromLittleEndian<uint16_t>(header + 2);
        if ((n == 0 && id != RecBOF) || id == RecEOF || id == RecRow)
            return false;
        if (id == RecDimensions)
            return length >= 12 && FCFileStream->Read(Body, 12) == 12;
        At += 4 + length;
    }
    return false;
}

// Room for the cells the used area announces, so that the cell index does not grow step by step. All
// sheets together get no more room than the stream can hold cells: a cell record takes ten bytes at
// least.
void TXLSReader::TImpl::ReserveCells(TSheet& Sheet, TBodyReader& Body) {
    const uint32_t rowFirst = Body.DWord(), rowEnd = Body.DWord();
    const uint16_t colFirst = Body.Word(), colEnd = Body.Word();
    if (rowEnd <= rowFirst || colEnd <= colFirst)
        return;
    const int64_t area = int64_t(rowEnd - rowFirst) * (colEnd - colFirst);
    const int64_t cells = std::min<int64_t>(area, FReservableCells);
    FReservableCells -= cells;
    Sheet.Cells().Reserve(int(cells));
}

void TXLSReader::TImpl::ReadSheetRecord(TSheet& Sheet, TBodyReader& Body) {
    TPageSetup& setup = Sheet.PageSetup();
    TSheetWindowOptions& window = Sheet.WindowOptions;
    switch (Body.RecNum()) {
    case RecDimensions:
        if (size_t(FCurrentSheetIndex) >= FReservedAhead.size() ||
            !FReservedAhead[size_t(FCurrentSheetIndex)])
            ReserveCells(Sheet, Body);
        return;
    case RecHeader:
    case RecFooter:
        return ReadHeaderFooter(Sheet, Body, Body.RecNum() == RecHeader);
    case RecLeftMargin:
        setup.LeftMargin = Body.Double();
        return;
    case RecRightMargin:
        setup.RightMargin = Body.Double();
        return;
    case RecTopMargin:
        setup.TopMargin = Body.Double();
        return;
    case RecBottomMargin:
        setup.BottomMargin = Body.Double();
        return;
    case RecPrintHeaders:
        setup.PrintRowColLabels = Body.Word() == 1;
        return;
    case RecPrintGridLines:
        setup.PrintGrid = Body.Word() == 1;
        return;
    case RecHCenter:
        setup.CenterHorizontally = Body.Word() == 1;
        return;
    case RecVCenter:
        setup.CenterVertically = Body.Word() == 1;
        return;
    case RecWsBool: {
        const uint16_t flags = Body.Word();
        setup.RowGroupAtTop = !(flags & 0x40);
        setup.ColumnGroupAtLeft = !(flags & 0x80);
        setup.Zoom = !(flags & 0x100);
        return;
    }
    case RecSetup:
        return ReadSetup(Sheet, Body);
    case RecScl: {
        const int numerator = Body.Word(), denominator = Body.Word();
        if (denominator != 0)
            window.ZoomPercent = uint8_t(std::clamp(numerator * 100 / denominator, 0, 255));
        return;
    }
    case RecWindow2: {
        const uint16_t flags = Body.Word();
        window.DisplayGrids = flags & 0x0002;
        window.DisplayRowColHeaders = flags & 0x0004;
        FPaneFrozen = flags & 0x0008;
        window.DisplayZero = flags & 0x0010;
        window.DisplayRightToLeft = flags & 0x0040;
        Sheet.SetSelected(flags & 0x0200);
        window.PageBreakPreview = flags & 0x0800;
        return;
    }
    case RecPane: {
        // A split (not frozen) pane has positions in twips, not a cell.
        const int column = Body.Word() & 0xFF, row = Body.Word();
        if (FPaneFrozen)
            window.FreezePoint = TCellCoord{uint16_t(row), uint8_t(column), 0};
        return;
    }
    case RecColInfo:
        return ReadColInfo(Sheet, Body);
    case RecRow:
        return ReadRow(Sheet, Body);
    case RecMergedCells:
        return ReadMergedCells(Sheet, Body);
    case RecHorizontalPageBreaks:
    case RecVerticalPageBreaks:
        return ReadPageBreaks(Sheet, Body);
    case RecFeatHeadr:
        if (Body.Remaining() > 20) {
            Body.Skip(19);
            Sheet.SetProtectMode(Body.Word());
        }
        return;
    default:
        return;
    }
}

void TXLSReader::TImpl::ReadHeaderFooter(TSheet& Sheet, TBodyReader& Body, bool Header) {
    if (Body.Remaining() == 0)
        return;
    const QString text = Body.UnicodeChars(Body.Word());
    TPageSetup& setup = Sheet.PageSetup();
    if (Header)
        SplitHeaderText(text, &setup.HeaderTextLeft, &setup.HeaderText, &setup.HeaderTextRight);
    else
        SplitHeaderText(text, &setup.FooterTextLeft, &setup.FooterText, &setup.FooterTextRight);
}

void TXLSReader::TImpl::ReadSetup(TSheet& Sheet, TBodyReader& Body) {
    TPageSetup& setup = Sheet.PageSetup();
    const int paper = Body.Word() & 0xFF;
    setup.PaperSize = paper <= xlPaperFanfoldLegalGerman ? TXLPaperSize(paper) : xlPaperDefault;
    setup.Scale = Body.Word();
    setup.StartPageNum = Body.Word();
    setup.FitPagesWidth = Body.Word();
    setup.FitPagesHeight = Body.Word();
    const uint16_t flags = Body.Word();
    setup.PrintPagesOrder = (flags & 0x01) ? xlOverDown : xlDownOver;
    setup.Orientation = (flags & 0x02) ? xlPortrait : xlLandscape;
    setup.BlackAndWhite = flags & 0x08;
    setup.Draft = flags & 0x10;
    if (!(flags & 0x80))
        setup.StartPageNum = 0xFFFF;
    Body.Skip(4);
    setup.HeaderMargin = Body.Double();
    setup.FooterMargin = Body.Double();
}

void TXLSReader::TImpl::ReadColInfo(TSheet& Sheet, TBodyReader& Body) {
    if (!FOptions.ReadColumnFormats)
        return;
    const int first = Body.Word();
    const int last = std::min<int>(Body.Word(), XLSMaxColumn);
    const double width = WidthUnitsToColumnChars(Body.Word());
    const int xf = Body.Word();
    const uint16_t flags = Body.Word();
    if (first > last)
        return;
    FBudget.Charge(int64_t(last - first + 1) * (1 + ((flags >> 8) & 7)), "column records");
    for (int index = first; index <= last; ++index) {
        TColumn* column = Sheet.Columns().GetColumn(index);
        column->SetWidth(width);
        if (flags & 1)
            column->SetHidden(true);
        if (xf < FWorkbook.XFTable().Count())
            column->SetXFTableIndex(xf);
    }
    for (int level = (flags >> 8) & 7; level > 0; --level)
        Sheet.GroupColumns(first, last);
}

void TXLSReader::TImpl::ReadRow(TSheet& Sheet, TBodyReader& Body) {
    if (!FOptions.ReadRowFormats)
        return;
    const int index = Body.Word();
    Body.Skip(4);
    const int height = Body.Word() & 0x7FFF;
    Body.Skip(4);
    const uint16_t flags = Body.Word();
    const int xf = Body.Word() & 0x0FFF;
    TRow* row = Sheet.Rows().GetRow(index);
    row->SetHeight(height / 20.0);
    if (flags & 0x20)
        row->SetHidden(true);
    if (!(flags & 0x40))
        row->AutoFit();
    if ((flags & 0x80) && xf < FWorkbook.XFTable().Count())
        row->SetXFTableIndex(xf);
    // Last: grouping looks the row up again, which ends a row that was never stored.
    for (int level = flags & 7; level > 0; --level)
        Sheet.GroupRows(index, index);
}

void TXLSReader::TImpl::ReadMergedCells(TSheet& Sheet, TBodyReader& Body) {
    Body.Skip(2);
    while (Body.Remaining() > 7) {
        const int rowFirst = Body.Word(), rowLast = Body.Word();
        const int colFirst = Body.Word(), colLast = Body.Word();
        if (rowFirst > rowLast || colFirst > colLast || colLast > XLSMaxColumn)
            continue;
        TRange& range = Sheet.Ranges().Add();
        range.AddRect(rowFirst, rowLast, colFirst, colLast);
        FBudget.Charge(1, "merged areas");
        range.MarkMerged();
    }
}

// Each break is the row or column that starts a page, with the span it cuts; a row break is kept at
// column 0 and a column break at row 0, which start no page.
void TXLSReader::TImpl::ReadPageBreaks(TSheet& Sheet, TBodyReader& Body) {
    const bool rows = Body.RecNum() == RecHorizontalPageBreaks;
    const int count = Body.Word();
    FBudget.Charge(count, "page breaks");
    for (int i = 0; i < count; ++i) {
        const int at = Body.Word();
        Body.Skip(4);
        if (at == 0 || (!rows && at > XLSMaxColumn))
            continue;
        Sheet.PageBreaks().Add(rows ? at : 0, rows ? 0 : at);
    }
}

// The sheet is protected by PROTECT, with a password hash of 0 too (none); what else the protection
// takes in is said by the records after it, none of them meaning nothing else.
void TXLSReader::TImpl::ReadSheetProtection(TSheet& Sheet, TBodyReader& Body) {
    const bool on = Body.Word() != 0;
    switch (Body.RecNum()) {
    case RecProtect:
        Sheet.SetProtected(on);
        return;
    case RecScenProtect:
        Sheet.SetProtectsScenarios(on);
        return;
    default:
        Sheet.SetProtectsObjects(on);
        return;
    }
}

// The calculation settings, which a file repeats in each sheet; they hold for the book.
void TXLSReader::TImpl::ReadCalcSetting(TBodyReader& Body) {
    TCalcSettings& calc = FWorkbook.CalcSettings();
    switch (Body.RecNum()) {
    case RecCalcMode:
        calc.Mode = int16_t(Body.Word());
        return;
    case RecCalcCount:
        calc.IterationCount = Body.Word();
        return;
    case RecRefMode:
        calc.RefModeA1 = Body.Word() != 0;
        return;
    case RecIteration:
        calc.Iteration = Body.Word() != 0;
        return;
    case RecDelta:
        calc.MaxChange = Body.Double();
        return;
    case RecSaveRecalc:
        calc.RecalcBeforeSave = Body.Word() != 0;
        return;
    default:
        calc.FullPrecision = Body.Word() != 0;
        return;
    }
}

void TXLSReader::TImpl::ReadHLink(TSheet& Sheet, const QByteArray& Body) {
    TCellHyperlinkType type = hltAuto;
    int rowFirst = 0, rowLast = 0, colFirst = 0, colLast = 0;
    const QString text = ParseHyperlinkData(Body, type, rowFirst, rowLast, colFirst, colLast);
    if (text.isEmpty())
        return;
    if (rowFirst > rowLast || colFirst > colLast)
        return;
    // The area stays one hyperlink, held by its first cell: an area of a whole sheet makes no cells.
    TCell* cell = Sheet.Cells().GetCell(rowFirst, colFirst);
    cell->SetHyperlink(text);
    cell->SetHyperlinkType(type);
    cell->SetHyperlinkArea(rowLast, colLast);
}

// ---- after the last record

void TXLSReader::TImpl::PostProcess() {
    // What the kept formulas and names point to is held by sheet, not by the sheet's name.
    std::vector<uint32_t> sheetIds;
    for (int s = 0; s < FWorkbook.Sheets().Count(); ++s)
        sheetIds.push_back(FWorkbook.Sheets()[s].Id());
    FWorkbook.KeptLinks().SetFileSheets(std::move(sheetIds));
    ApplyNames();
    FFormulas->Decode();
    FWorkbook.XFTable().UpdateDefaultIndex();
    FLinkTable.ClearLocalDocumentData();
    if (FOptions.ReadDrawings) {
        FMSOData->DeleteUnconfirmedShapes();
        FMSOData->ApplyToWorkbook(FWorkbook);
    }
}

void TXLSReader::TImpl::ApplyNames() {
    const TXLSLinkDocument& local = FLinkTable.LocalDocument();
    TSheets& sheets = FWorkbook.Sheets();
    for (int i = 0; i < local.NameCount(); ++i) {
        const TXLSLinkName& name = local.Names(i);
        // Function names come back with the formulas that call them.
        if (name.IsFunction || ApplyAreaName(name))
            continue;
        const bool ofSheet = name.ScopeSheet >= 0 && name.ScopeSheet < sheets.Count();
        if (name.ScopeSheet >= 0 && !ofSheet)
            continue;
        if ((name.Options & NameBuiltIn) && name.BuiltInName == binNoName)
            continue; // a built-in code this library has no text for
        int64_t added = 0;
        FWorkbook.KeptNames().Keep(name, ofSheet ? sheets[name.ScopeSheet].Id() : 0, FLinkTable,
                                   FWorkbook.KeptLinks(), added);
        FBudget.Charge(added + 2 * (name.Tokens.size() + name.Extra.size()), "names");
    }
}

// Print areas, print titles and workbook names of plain areas go to their sheets.
bool TXLSReader::TImpl::ApplyAreaName(const TXLSLinkName& Name) {
    TSheets& sheets = FWorkbook.Sheets();
    if (!Name.AreaList || Name.SheetIndex < 0 || Name.SheetIndex >= sheets.Count())
        return false;
    TSheet& sheet = sheets[Name.SheetIndex];
    switch (Name.BuiltInName) {
    case binPrintArea:
        sheet.PageSetup().PrintArea().AddRangeRects(Name.Area);
        return true;
    case binPrintTitles:
        for (int r = 0; r < std::min(2, Name.Area.Count()); ++r) {
            const TRangeRect rect = Name.Area.Rect(r);
            // Whole rows are title rows and whole columns title columns, in whatever order
            // the file lists them; otherwise the first gives rows and the second columns.
            const bool allColumns = rect.ColumnFrom == 0 && rect.ColumnTo == XLSMaxColumn;
            const bool allRows = rect.RowFrom == 0 && rect.RowTo == XLSMaxRow;
            if (allColumns || (!allRows && r == 0))
                sheet.PageSetup().PrintTitleRows(rect.RowFrom, rect.RowTo);
            else
                sheet.PageSetup().PrintTitleColumns(rect.ColumnFrom, rect.ColumnTo);
        }
        return true;
    case binNoName: {
        if (Name.ScopeSheet >= 0 || Name.Options != 0)
            return false;
        TRange& range = sheet.Ranges().Add();
        range.AddRangeRects(Name.Area);
        range.SetName(Name.Name);
        return true;
    }
    default:
        return false;
    }
}

// ---- the reader

TXLSReader::TXLSReader(TWorkbook& AWorkbook, TXLSLinkTable& ALinkTable)
    : FWorkbook(AWorkbook), FLinkTable(ALinkTable) {
    OnClear = [this] {
        FWorkbook.Clear();
        FLinkTable.Clear();
    };
}

TXLSReader::~TXLSReader() = default;

void TXLSReader::ReadFromFile(const QString& AFileName, const QString& APassword,
                              const TReaderOptions& AOptions) {
    if (OnClear)
        OnClear();
    // A save in place of this book ended half way is undone first.
    UndoInterruptedSave(AFileName);
    // The workbook stream is read from the file as it is read: no copy of the file is kept in memory.
    QFile source(AFileName);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ECFileError(ECFILE_OPEN_DOCFILE);
    const TXLSTextScope scope(FWorkbook.TextSettings());
    TCFile file(source);
    TImpl(*this, APassword, AOptions).Read(file);
}

void TXLSReader::ReadFromStream(QIODevice* AStream, const QString& APassword,
                                const TReaderOptions& AOptions) {
    if (!AStream)
        return;
    if (OnClear)
        OnClear();
    const TXLSTextScope scope(FWorkbook.TextSettings());
    TCFile file(*AStream);
    TImpl(*this, APassword, AOptions).Read(file);
}

uint8_t TXLSReader::GetFileVersion(const QString& AFileName) {
    try {
        TCFile file(cfCreateFromFile, AFileName);
        return dynamic_cast<TCFileStream*>(file.Root()->FindItem("Workbook")) ? 8 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t TXLSReader::GetFileProtectionMethod(const QString& AFileName) {
    return ::GetFileProtectionMethod(AFileName);
}
