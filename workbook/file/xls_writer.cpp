#include "workbook/file/xls_writer.h"

#include "workbook/biff/biff_records.h"
#include "workbook/biff/biff_stream.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/byte_writer.h"
#include "workbook/core/copy_bytes.h"
#include "workbook/core/string_pool.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/core/xls_value.h"
#include "workbook/drawing/xls_drawing.h"
#include "workbook/file/xls_file.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook/model/xls_cell_validation.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/number_format.h"
#include "workbook/style/rich_text.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int MaxMergedPerRecord = 1024;

// The RkNumber of a cell value, when one holds it exactly (see RKValue in the reader): whole numbers of
// 30 bits for integer cells, hundredths of 30 bits or a double whose low 34 bits are zero for the
// others, so that a number reads back as the kind it was written.
inline __attribute__((always_inline)) bool EncodeRK(const TCellValue& Value, uint32_t& RK, bool Date1904) {
    constexpr int32_t Limit = int32_t(1) << 29;
    if (Value.Kind == TValueKind::Int) {
        if (Value.Int < -Limit || Value.Int >= Limit)
            return false;
        RK = uint32_t(Value.Int) << 2 | 2;
        return true;
    }
    if (Value.Kind != TValueKind::Double && Value.Kind != TValueKind::Date)
        return false;
    const double number =
        Value.Kind == TValueKind::Date ? DateToXLSSerial(Value.Number, Date1904) : Value.Number;
    const double hundredths = number * 100;
    if (hundredths > -Limit && hundredths < Limit && !(number == 0 && std::signbit(number))) {
        // Rounded by hand: the test below makes sure of the result, and a library call costs more.
        const int32_t whole = int32_t(hundredths + (hundredths < 0 ? -0.5 : 0.5));
        if (whole / 100.0 == number) {
            RK = uint32_t(whole) << 2 | 3;
            return true;
        }
    }
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    if ((bits & 0x3FFFFFFFFull) != 0)
        return false;
    RK = uint32_t(bits >> 32);
    return true;
}

QByteArray Hex(const char* Text) {
    return QByteArray::fromHex(Text);
}

// The shared-string entry of a text of the pool into Out: cch, option byte, [run count], characters,
// [runs]. A QString is always written in UTF-16, also one read in compressed characters; a byte string
// is compressed when every character allows it.
void SSTEntry(const TStringPool& Strings, uint32_t Text, const QByteArray& Runs, std::string& Out) {
    QByteArray ansi;
    const char* chars = nullptr; // UTF-16 little-endian, or compressed when option is 0
    bool expand = false;         // chars are compressed but go out as UTF-16
    qsizetype cch = 0;
    uint8_t option = 1;
    QByteArrayView fileChars;
    bool fileWide = false;
    if (Strings.FileChars(Text, fileChars, fileWide)) {
        chars = fileChars.data();
        cch = fileWide ? fileChars.size() / 2 : fileChars.size();
        expand = !fileWide;
    } else if (const QVariant& value = Strings.Value(Text); value.typeId() == QMetaType::QByteArray) {
        ansi = AnsiToXLSString(*static_cast<const QByteArray*>(value.constData()));
        option = uint8_t(ansi.at(0));
        chars = ansi.constData() + 1;
        cch = option & 1 ? (ansi.size() - 1) / 2 : ansi.size() - 1;
    } else {
        const QString& text = *static_cast<const QString*>(value.constData());
        chars = reinterpret_cast<const char*>(text.constData()); // utf16() may copy
        cch = text.size();
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16 goes out as it is held");
    }
    const qsizetype charBytes = option & 1 ? 2 * cch : cch;
    const bool rich = !Runs.isEmpty();
    const size_t headerSize = rich ? 5 : 3;
    Out.resize(headerSize + size_t(charBytes + Runs.size()));
    char* out = Out.data();
    qToLittleEndian(uint16_t(cch), out);
    out[2] = char(rich ? option | 0x08 : option);
    if (rich)
        qToLittleEndian(uint16_t(Runs.size() / 4), out + 3);
    out += headerSize;
    if (expand) {
        for (qsizetype i = 0; i < cch; ++i) {
            out[2 * i] = chars[i];
            out[2 * i + 1] = 0;
        }
    } else if (charBytes > 0) {
        CopyBytes(out, chars, size_t(charBytes));
    }
    if (rich)
        CopyBytes(out + charBytes, Runs.constData(), size_t(Runs.size()));
}

QString HeaderFooterText(const QString& Left, const QString& Centre, const QString& Right) {
    QString text;
    if (!Left.isEmpty())
        text += QStringLiteral("&L") + Left;
    if (!Centre.isEmpty())
        text += QStringLiteral("&C") + Centre;
    if (!Right.isEmpty())
        text += QStringLiteral("&R") + Right;
    return text;
}

} // namespace

double DateToXLSSerial(double ADate, bool ADate1904) {
    // A pure time (day 0) stays a fraction of a day rather than a date before 1900.
    if (ADate >= 0 && ADate < 1)
        return ADate;
    constexpr double Jan1st1904 = 1462;
    if (ADate1904)
        return ADate - Jan1st1904;
    constexpr double Jan1st1900 = 2;
    constexpr double Mar1st1900 = 61;
    return ADate - Jan1st1900 + 1 + (ADate >= Mar1st1900 ? 1 : 0);
}

TXLSWriter::TXLSWriter(TXLSFile* AXLSFile)
    : FXLSFile(AXLSFile), FWorkbook(&AXLSFile->Workbook()), FLinkTable(&AXLSFile->LinkTable()),
      FFormulaParser(std::make_unique<TXLSFormulaParser>(FLinkTable)), FDate1904(FWorkbook->Date1904()) {
    QHash<uint32_t, int> indexes;
    for (int i = 0; i < FWorkbook->Sheets().Count(); ++i)
        indexes.insert(FWorkbook->Sheets()[i].Id(), i);
    FSheetIndexOf = [indexes](uint32_t Id) { return indexes.value(Id, -1); };
    const TXLSTextScope scope(FWorkbook->TextSettings());
    try {
        PrepareNames();
    } catch (...) {
        FLinkTable->Clear(); // no half-prepared names left for the next save
        throw;
    }
}

TXLSWriter::~TXLSWriter() {
    FLinkTable->Clear();
}

void TXLSWriter::PrepareNames() {
    TSheets& sheets = FWorkbook->Sheets();
    TXLSLinkDocument& local = FLinkTable->LocalDocument();
    for (int i = 0; i < sheets.Count(); ++i)
        local.AddSheetName(sheets[i].Name());
    FLinkTable->AddLocalSheetIndexes();

    // Names go in the order of their sheets' names as code-page text. Names that become the same
    // text there keep their sheet order; no sheet is left out.
    std::vector<int> order(size_t(sheets.Count()));
    std::vector<QString> keys;
    for (int i = 0; i < sheets.Count(); ++i) {
        order[size_t(i)] = i;
        keys.push_back(AnsiToWide(WideToAnsi(sheets[i].Name())));
    }
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return QString::localeAwareCompare(keys[size_t(a)], keys[size_t(b)]) < 0;
    });
    for (const int index : order) {
        TSheet& sheet = sheets[index];
        for (int r = 0; r < sheet.Ranges().RangesCount(); ++r) {
            TRange& range = sheet.Ranges().Items(r);
            if (range.Name().isEmpty())
                continue;
            TXLSLinkName& name = local.AddName(range.Name(), range, binNoName, index);
            if (range.LocalToSheet())
                name.ScopeSheet = index;
        }
        TPageSetup& setup = sheet.PageSetup();
        if (!setup.PrintArea().Empty())
            local.AddName(QString(), setup.PrintArea(), binPrintArea, index);
        TRangeRects titles;
        if (setup.PrintRowsOnEachPageFrom() != -1 && setup.PrintRowsOnEachPageTo() != -1)
            titles.AddRect(setup.PrintRowsOnEachPageFrom(), setup.PrintRowsOnEachPageTo(), 0, XLSMaxColumn);
        if (setup.PrintColumnsOnEachPageFrom() != -1 && setup.PrintColumnsOnEachPageTo() != -1)
            titles.AddRect(0, XLSMaxRow, setup.PrintColumnsOnEachPageFrom(),
                           setup.PrintColumnsOnEachPageTo());
        if (titles.Count() > 0)
            local.AddName(QString(), titles, binPrintTitles, index);
    }
    FWorkbook->KeptNames().AddTo(*FLinkTable, FWorkbook->KeptLinks(), FSheetIndexOf);

    // Every reference a formula or a validation makes must be in the link table before the first
    // record is written.
    FCompiled.resize(size_t(sheets.Count()));
    for (int i = 0; i < sheets.Count(); ++i) {
        FCompiled[size_t(i)].reserve(size_t(sheets[i].Cells().CellsWithTexts()));
        FLinkTable->SetFormulaSheet(i);
        TCells& cells = sheets[i].Cells();
        QByteArray tokens;
        // A text's tokens do not depend on the cell (references are stored as they are written), so a
        // text filled down a column or repeated is compiled once per sheet.
        QHash<QByteArray, QByteArray> compiledTexts;
        // Only a cell with texts beside its value can have a formula: most sheets have none.
        for (int c = 0, count = cells.AnyCellTexts() ? cells.Count() : 0; c < count; ++c) {
            const TCell* cell = cells.CellByIndex(c);
            if (!cell->HasTexts())
                continue;
            if (const QByteArrayView text = cell->FormulaBytes(); !text.isEmpty())
                FCompiled[size_t(i)].emplace_back(cell, CompiledText(text, compiledTexts));
            else if (const auto kept = cell->KeptFormula())
                kept->ForFile(FWorkbook->KeptLinks(), *FLinkTable, FSheetIndexOf, tokens);
        }
        TCellValidations& validations = sheets[i].CellValidations();
        for (int v = 0; v < validations.Count(); ++v)
            BuildDVRecord(validations.Items(v), *FFormulaParser);
        PrepareKeptFormulas(i, sheets[i]);
    }
}

const QByteArray& TXLSWriter::CompiledText(QByteArrayView AText, QHash<QByteArray, QByteArray>& ACompiled) {
    // The look-up borrows the cell's bytes; only a text met the first time is copied.
    const auto found = ACompiled.constFind(QByteArray::fromRawData(AText.data(), AText.size()));
    if (found != ACompiled.constEnd())
        return *found;
    return *ACompiled.insert(AText.toByteArray(), FFormulaParser->Parse(QString::fromUtf8(AText)));
}

void TXLSWriter::PrepareKeptFormulas(int ASheetIndex, TSheet& ASheet) {
    FKeptTokens.resize(size_t(FWorkbook->Sheets().Count()));
    TKeptTokens& kept = FKeptTokens[size_t(ASheetIndex)];
    const auto tokensOf = [this](const TKeptFormula& Formula) {
        QByteArray tokens;
        return Formula.ForFile(FWorkbook->KeptLinks(), *FLinkTable, FSheetIndexOf, tokens) ? tokens
                                                                                           : QByteArray();
    };
    for (int a = 0; a < ASheet.ArrayFormulas().Count(); ++a)
        kept.Arrays.push_back(tokensOf(ASheet.ArrayFormulas().Items(a).Formula));
    for (int f = 0; f < ASheet.CondFormats().Count(); ++f) {
        std::vector<std::array<QByteArray, 2>>& rules = kept.Rules.emplace_back();
        for (const TCondFormatRule& rule : ASheet.CondFormats().Items(f).Rules)
            rules.push_back({rule.Formula1 ? tokensOf(*rule.Formula1) : QByteArray(),
                             rule.Formula2 ? tokensOf(*rule.Formula2) : QByteArray()});
    }
}

// ---- saving

void TXLSWriter::SaveAs(const QString& AFileName) {
    SaveAsProtected(AFileName, FWorkbook->IsProtected() ? BIFF8DefaultPassword() : QString());
}

namespace {

// Empties the stream buffer once the compound file that points into it has gone.
struct TStreamRelease {
    TByteBuffer& Stream;
    ~TStreamRelease() { Stream.Clear(); }
};

} // namespace

void TXLSWriter::CheckSave(const QString& APassword) const {
    if (FWorkbook->Sheets().Count() == 0)
        throw EXLSError(EXLS_NOSHEETS);
    // Every edit of the cells keeps an array formula whole; one that is not is a fault, never saved as
    // values in its place.
    TSheets& sheets = FWorkbook->Sheets();
    for (int s = 0; s < sheets.Count(); ++s)
        for (int a = 0; a < sheets[s].ArrayFormulas().Count(); ++a)
            if (!sheets[s].HoldsArray(sheets[s].ArrayFormulas().Items(a)))
                TArrayFormulas::RaisePart(sheets[s].ArrayFormulas().Items(a));
    if (!APassword.isEmpty()) {
        uint8_t block[64];
        BIFF8PasswordBlock(APassword, block); // raises for a password that is too long
    }
}

// Everything is checked before the file is touched, and the file is replaced only by a whole new one
// (TCFile): a save that fails or is ended leaves the old file as it was.
void TXLSWriter::SaveAsProtected(const QString& AFileName, const QString& APassword) {
    CheckSave(APassword);
    const TStreamRelease release{FStream};
    TCFile file(cfCreateNew, AFileName);
    SaveToCFile(file, APassword);
    file.Root()->Commit();
}

void TXLSWriter::SaveToStreamProtected(QIODevice& AStream, const QString& APassword) {
    CheckSave(APassword);
    const TStreamRelease release{FStream};
    TCFile file(cfCreateNewInMemory);
    SaveToCFile(file, APassword);
    file.WriteImageToStream(AStream); // no image kept in memory on the way
}

void TXLSWriter::SaveToCFile(TCFile& ACFile, const QString& APassword) {
    const TXLSTextScope scope(FWorkbook->TextSettings());
    TCFileStream* stream = ACFile.Root()->AddNewStream("Workbook");
    FBIFF8EncryptionPassword = APassword;
    FStream.Clear();
    WriteWorkbook();
    if (FBIFF8EncryptionPassword.isEmpty()) {
        FStream.AppendZeros((512 - FStream.Size() % 512) % 512);
        stream->SetPosition(0);
        // An empty stream takes the bytes over: they stay in the buffer, which the caller keeps until
        // the compound file is written.
        stream->WriteBytes(QByteArray::fromRawData(FStream.Data(), FStream.Size()));
    } else {
        EncryptStream(*stream);
        FStream.Clear();
    }
}

void TXLSWriter::EncryptStream(TCFileStream& AStream) {
    AStream.SetPosition(0);
    TBIFFStream biff(&AStream);
    int pos = 0;
    bool filePassSeen = false;
    bool encrypt = false;
    while (pos + 4 <= FStream.Size()) {
        const auto* header = reinterpret_cast<const uchar*>(FStream.Data() + pos);
        const uint16_t id = qFromLittleEndian<uint16_t>(header);
        const uint16_t length = qFromLittleEndian<uint16_t>(header + 2);
        TBIFFRecord& record = biff.BIFFRecord();
        record.RecNum = id;
        record.Data().Clear();
        record.Data().WriteBytes(FStream.Data() + pos + 4, length);
        biff.WriteBIFFRecord();
        pos += 4 + length;
        // Everything after the record that follows FILEPASS is encrypted.
        if (encrypt)
            continue;
        if (filePassSeen) {
            biff.SetBIFF8EncryptionForWrite(FBIFF8EncryptionDigest);
            encrypt = true;
        }
        filePassSeen = filePassSeen || id == RecFilePass;
    }
    biff.WriteBIFFRecordFinal();
}

void TXLSWriter::Progress(double ARate) {
    FProgressRate = ARate;
    if (OnProgress)
        OnProgress(FXLSFile, std::clamp(ARate, 0.0, 1.0));
}

void TXLSWriter::AddProgressForCell() {
    if (OnProgress)
        Progress(FProgressRate + FProgressForOneCell);
}

void TXLSWriter::WriteWorkbook() {
    Progress(0);
    TSheets& sheets = FWorkbook->Sheets();
    bool anySelected = false;
    for (int i = 0; i < sheets.Count(); ++i)
        anySelected = anySelected || sheets[i].Selected();
    if (!anySelected && sheets.Count() > 0)
        sheets[0].SetSelected(true);
    if (sheets.Count() == 0)
        throw EXLSError(EXLS_NOSHEETS);

    struct TCleanup {
        TXLSWriter* W;
        ~TCleanup() {
            W->FSSTOfText = {};
            W->FRichSST.clear();
            W->FSST.Clear();
            W->FMSOData.reset();
        }
    } cleanup{this};
    BuildSST();
    ReserveStream();
    Progress(0.05);
    FMSOData = std::make_unique<TMSOData>();
    FMSOData->AddWorkbookShapes(*FWorkbook);
    FMSOData->PrepareWriteMSOData();
    Progress(0.06);
    WriteGlobals();
    Progress(0.1);
    int totalCells = 0;
    for (int i = 0; i < sheets.Count(); ++i)
        totalCells += sheets[i].Cells().Count();
    FProgressForOneCell = totalCells > 0 ? (0.9 - 0.1) / totalCells : 0;
    for (int i = 0; i < sheets.Count(); ++i)
        WriteSheet(sheets[i]);
    Progress(1);
}

// ---- record output

// The record header, followed by room for the body.
inline char* TXLSWriter::RecordHeader(uint16_t AId, int ABodySize) {
    char* out = FStream.Extend(4 + ABodySize);
    qToLittleEndian(AId, out);
    qToLittleEndian(uint16_t(ABodySize), out + 2);
    return out + 4;
}

void TXLSWriter::Rec(uint16_t AId, QByteArrayView ABody) {
    char* body = RecordHeader(AId, int(ABody.size()));
    if (!ABody.isEmpty())
        std::memcpy(body, ABody.data(), size_t(ABody.size()));
}

int TXLSWriter::BeginRec(uint16_t AId) {
    RecordHeader(AId, 0);
    return StreamSize() - 2;
}

void TXLSWriter::EndRec(int ALengthPos) {
    qToLittleEndian(uint16_t(StreamSize() - ALengthPos - 2), FStream.Data() + ALengthPos);
}

void TXLSWriter::PatchDWord(int APos, uint32_t AValue) {
    qToLittleEndian(AValue, FStream.Data() + APos);
}

void TXLSWriter::WriteContinued(uint16_t AId, const QByteArray& AData) {
    for (int pos = 0; pos < AData.size(); pos += MaxRecordData)
        Rec(pos == 0 ? AId : uint16_t(RecContinue), AData.mid(pos, MaxRecordData));
}

// ---- shared strings

// The texts of the pool in use are the texts of the cells: each gets its entry, in the order of its
// number, without a walk over the cells. Only the few cells with a run format of their own are looked
// for, on sheets where a cell has texts beside its value.
void TXLSWriter::BuildSST() {
    TSheets& sheets = FWorkbook->Sheets();
    std::string entry; // reused: only new strings are copied
    const TStringPool& strings = FWorkbook->Strings();
    FSSTOfText.assign_zeroed(strings.Capacity());
    FRichSST.clear();
    FPoolSSTCount = 0;
    FPoolSSTBytes = 0;
    // Texts of a pool that holds them all distinct make distinct entries, the first ones of the table:
    // WriteSST numbers them and writes them from the pool, without a walk here and a copy in between.
    // A rich entry never equals a plain one (its option byte differs), so the plain ones need not be
    // findable. Otherwise (code-page texts, texts read from a file) each is looked up.
    if (strings.AllDistinct()) {
        FPoolSSTCount = uint32_t(strings.Count());
        FPoolSSTBytes = 3 * qsizetype(strings.Count()) + 2 * strings.TextChars();
    } else {
        FSST.Reserve(strings.Count(), true);
        for (uint32_t text = 0; text < strings.Capacity(); ++text) {
            if (!strings.InUse(text))
                continue;
            SSTEntry(strings, text, QByteArray(), entry);
            FSSTOfText[text] = FSST.IndexOf(entry) + 1;
        }
    }
    for (int i = 0; i < sheets.Count(); ++i) {
        FLinkTable->SetFormulaSheet(i);
        TCells& cells = sheets[i].Cells();
        if (!cells.AnyCellTexts())
            continue;
        const TCells::TItems stored = cells.ItemsByIndex();
        for (int c = 0, count = cells.Count(); c < count; ++c) {
            const TCell* cell = stored[c];
            if (cell->ValueKind() != TValueKind::Text || !cell->HasTexts())
                continue;
            const QString richFormat = cell->RichFormat();
            if (richFormat.isEmpty())
                continue;
            const QByteArray runs =
                RunFormatToRuns(richFormat, cell->FontTableIndex(), FWorkbook->FontTable());
            SSTEntry(strings, cell->RawValue().Text, runs, entry);
            FRichSST[cell] = FPoolSSTCount + FSST.IndexOf(entry);
        }
    }
}

// One allocation for the whole stream in the common case: the shared strings with their
// continuation headers, cell records of up to 18 bytes, and room for the rest.
void TXLSWriter::ReserveStream() {
    constexpr qsizetype CellRecordSize = 18;
    constexpr qsizetype OtherRecords = 64 * 1024;
    qsizetype cells = 0;
    for (int i = 0; i < FWorkbook->Sheets().Count(); ++i)
        cells += FWorkbook->Sheets()[i].Cells().Count();
    const qsizetype sstBytes = FPoolSSTBytes + FSST.ByteSize();
    const qsizetype sstRecords = sstBytes / (MaxRecordData - 8) + 1;
    const qsizetype sst = sstBytes + sstRecords * 5 + 8;
    FStream.Reserve(sst + cells * CellRecordSize + OtherRecords);
}

void TXLSWriter::WriteSST() {
    int lengthPos = BeginRec(RecSST);
    const auto count = uint32_t(FPoolSSTCount) + uint32_t(FSST.Count());
    char* counts = FStream.Extend(8);
    qToLittleEndian(count, counts);
    qToLittleEndian(count, counts + 4);
    if (FPoolSSTCount > 0) {
        const TStringPool& strings = FWorkbook->Strings();
        std::string entry;
        const uint32_t capacity = strings.Capacity();
        uint32_t number = 0;
        for (uint32_t text = 0; text < capacity; ++text) {
            if (!strings.InUse(text))
                continue;
            FSSTOfText[text] = ++number;
            // A text of a distinct pool is a QString, held as its UTF-16 characters (or, when empty, as
            // a value): its entry goes straight into the record when it fits there, as nearly all do.
            QByteArrayView chars;
            bool wide = false;
            const bool held = strings.FileChars(text, chars, wide) && wide;
            const qsizetype bytes = held ? chars.size() : 0;
            if ((held || strings.Length(text) == 0) && 3 + bytes <= SSTRoom(lengthPos)) {
                char* out = FStream.Extend(3 + bytes);
                qToLittleEndian(uint16_t(bytes / 2), out);
                out[2] = 1;
                if (bytes > 0)
                    CopyBytes(out + 3, chars.data(), size_t(bytes));
                continue;
            }
            SSTEntry(strings, text, QByteArray(), entry);
            WriteSSTEntry(QByteArrayView(entry.data(), qsizetype(entry.size())), lengthPos);
        }
    }
    for (int i = 0; i < FSST.Count(); ++i)
        WriteSSTEntry(FSST.Entry(i), lengthPos);
    EndRec(lengthPos);
    Rec(RecExtSST, TByteWriter().Word(0).Data());
}

void TXLSWriter::WriteSSTEntry(QByteArrayView AEntry, int& ALengthPos) {
    // Most entries fit in the record as they are.
    if (AEntry.size() <= SSTRoom(ALengthPos)) {
        FStream.Append(AEntry);
        return;
    }
    const uint8_t option = uint8_t(AEntry[2]);
    const int headerSize = option & 0x08 ? 5 : 3;
    const int unit = option & 1 ? 2 : 1;
    const int charBytes = qFromLittleEndian<uint16_t>(AEntry.data()) * unit;
    // The header never splits.
    if (SSTRoom(ALengthPos) < headerSize)
        StartSSTContinue(ALengthPos, -1);
    FStream.Append(AEntry.first(headerSize));
    // Characters split between characters; every continuation starts with the width byte.
    WriteSSTPieces(AEntry.sliced(headerSize, charBytes), unit, option & 1, ALengthPos);
    // Formatting runs split between runs, without a width byte.
    WriteSSTPieces(AEntry.sliced(headerSize + charBytes), 4, -1, ALengthPos);
}

void TXLSWriter::WriteSSTPieces(QByteArrayView ABytes, int AUnit, int AWidthByte, int& ALengthPos) {
    for (qsizetype done = 0; done < ABytes.size();) {
        const qsizetype piece =
            std::min<qsizetype>(ABytes.size() - done, SSTRoom(ALengthPos) / AUnit * AUnit);
        if (piece == 0) {
            StartSSTContinue(ALengthPos, AWidthByte);
            continue;
        }
        FStream.Append(ABytes.sliced(done, piece));
        done += piece;
    }
}

int TXLSWriter::SSTRoom(int ALengthPos) const {
    return MaxRecordData - (StreamSize() - ALengthPos - 2);
}

void TXLSWriter::StartSSTContinue(int& ALengthPos, int AWidthByte) {
    EndRec(ALengthPos);
    ALengthPos = BeginRec(RecContinue);
    if (AWidthByte >= 0)
        FStream.Append(char(AWidthByte));
}

// ---- global substream

void TXLSWriter::WriteGlobals() {
    TSheets& sheets = FWorkbook->Sheets();
    const QByteArray bofTail = Hex("4618cd07c1400000"
                                   "06010000");
    Rec(RecBOF, TByteWriter().Word(0x0600).Word(0x0005).Bytes(bofTail).Data());
    if (!FBIFF8EncryptionPassword.isEmpty()) {
        TBytes16 salt, verifier, verifierHash;
        BIFF8MakeEncryptionData(FBIFF8EncryptionPassword, salt, verifier, verifierHash,
                                FBIFF8EncryptionDigest);
        TByteWriter body;
        body.Word(1).Word(1).Word(1);
        for (const TBytes16* part : {&salt, &verifier, &verifierHash})
            body.Bytes(QByteArray(reinterpret_cast<const char*>(part->data()), 16));
        Rec(RecFilePass, body.Data());
    }
    Rec(RecInterfaceHdr, TByteWriter().Word(0x04B0).Data());
    Rec(RecMMS, QByteArray());
    Rec(RecInterfaceEnd, QByteArray());
    Rec(RecExcel9File, QByteArray());
    Rec(RecDSF, TByteWriter().Word(0).Data());
    TByteWriter tabs;
    for (int i = 0; i < sheets.Count(); ++i)
        tabs.Word(uint16_t(i));
    Rec(RecTabID, tabs.Data());
    if (FWorkbook->ProtectPasswordHash() != 0) {
        Rec(RecProtect, TByteWriter().Word(1).Data());
        Rec(RecWindowProtect, TByteWriter().Word(0).Data());
        Rec(RecPassword, TByteWriter().Word(FWorkbook->ProtectPasswordHash()).Data());
    } else {
        Rec(RecWindowProtect, TByteWriter().Word(0).Data());
        Rec(RecProtect, TByteWriter().Word(0).Data());
    }
    int active = -1, selectedCount = 0;
    for (int i = 0; i < sheets.Count(); ++i) {
        if (sheets[i].Selected()) {
            if (active < 0)
                active = i;
            ++selectedCount;
        }
    }
    active = std::max(active, 0);
    Rec(RecWindow1, TByteWriter()
                        .Word(360)
                        .Word(15)
                        .Word(11340)
                        .Word(6795)
                        .Word(0x0038)
                        .Word(uint16_t(active))
                        .Word(uint16_t(active >= 10 ? active : 0))
                        .Word(uint16_t(std::max(selectedCount, 1)))
                        .Word(600)
                        .Data());
    Rec(RecBackup, TByteWriter().Word(0).Data());
    Rec(RecDateMode, TByteWriter().Word(FDate1904 ? 1 : 0).Data());
    Rec(RecPrecision, TByteWriter().Word(FWorkbook->CalcSettings().FullPrecision ? 1 : 0).Data());
    TVirtualFontTable& fonts = FWorkbook->FontTable();
    for (int i = 0; i < fonts.Count(); ++i)
        Rec(RecFont, BuildFontRecord(fonts.Font(i)));
    WriteFormats();
    WriteXFs();
    const uint16_t styles[6][2] = {{0x8010, 4}, {0x8011, 7}, {0x8000, 0},
                                   {0x8012, 5}, {0x8013, 3}, {0x8014, 6}};
    for (const auto& style : styles)
        Rec(RecStyle, TByteWriter().Word(style[0]).Byte(uint8_t(style[1])).Byte(0xFF).Data());
    const QList<TColor>& palette = FWorkbook->Palette().Palette();
    TByteWriter colours;
    colours.Word(uint16_t(palette.size()));
    for (TColor colour : palette)
        colours.DWord(colour);
    Rec(RecPalette, colours.Data());

    FSheetsOffsets.clear();
    for (int i = 0; i < sheets.Count(); ++i) {
        FSheetsOffsets.push_back(StreamSize() + 4);
        const QString name = sheets[i].Name();
        Rec(RecBoundSheet, TByteWriter()
                               .DWord(0)
                               .Word(sheets[i].Visible() ? 0 : 1)
                               .Byte(uint8_t(name.size()))
                               .Byte(1)
                               .Bytes(WideToRawBytes(name))
                               .Data());
    }
    Rec(RecCountry, TByteWriter().Word(1).Word(1).Data());
    WriteLinkTable();
    WriteContinued(RecMsoDrawingGroup, FMSOData->WriteMSODataGlobal());
    Rec(RecRecalcID, Hex("c101000060690100"));
    WriteSST();
    Rec(RecEOF, QByteArray());
}

void TXLSWriter::WriteFormats() {
    TFormatStrings& formats = FWorkbook->FormatStrings();
    constexpr int BuiltInFormatCount = 36;
    for (int i = BuiltInFormatCount; i < formats.Count(); ++i) {
        const TNumberFormat format = formats.Format(i);
        Rec(RecFormat, TByteWriter().Word(format.ifmt).WideString16(format.FormatString).Data());
    }
}

void TXLSWriter::WriteDefaultXFs() {
    const QByteArray styleXF = Hex("00000000f5ff20000000000000000000"
                                   "0000c020");
    for (int i = 0; i < 15; ++i)
        Rec(RecXF, styleXF);
    Rec(RecXF, Hex("000000000100200000000000000000000000c020"));
    for (uint8_t id : {0x2C, 0x2A, 0x09, 0x2B, 0x29}) {
        QByteArray xf = Hex("01000000f5ff200000f80000000000000000c020");
        xf[2] = char(id);
        Rec(RecXF, xf);
    }
}

void TXLSWriter::WriteXFs() {
    FDefaultXFCount = FXLSFile->DataFromFile() ? 0 : 21;
    if (FDefaultXFCount > 0)
        WriteDefaultXFs();
    TVirtualXFTable& xfs = FWorkbook->XFTable();
    TFormatStrings& formats = FWorkbook->FormatStrings();
    for (int i = 0; i < xfs.Count(); ++i) {
        TXFData xf = xfs.XF(i);
        xf.FontIndex = uint16_t(FileFontIndex(xf.FontIndex));
        if (xf.FormatIndex < formats.Count())
            xf.FormatIndex = formats.Format(xf.FormatIndex).ifmt;
        Rec(RecXF, BuildXFRecord(xf));
    }
}

void TXLSWriter::WriteLinkTable() {
    for (int d = 0; d < FLinkTable->DocumentCount(); ++d) {
        Rec(RecSupBook, FLinkTable->GetSupbookData(d));
        TXLSLinkDocument& document = FLinkTable->Documents(d);
        if (document.IsLocal)
            continue;
        for (int n = 0; n < document.NameCount(); ++n)
            Rec(RecExternName, FLinkTable->GetExternalNameData(d, n));
    }
    Rec(RecExternSheet, FLinkTable->GetExternsheetData());
    for (int n = 0; n < FLinkTable->LocalDocument().NameCount(); ++n)
        Rec(RecName, FLinkTable->GetNameData(n));
}

// ---- sheet substream

void TXLSWriter::WriteSheet(TSheet& ASheet) {
    FLinkTable->SetFormulaSheet(ASheet.Index());
    PatchDWord(FSheetsOffsets.at(size_t(ASheet.Index())), uint32_t(StreamSize()));
    const QByteArray bofTail = Hex("4618cd07c1400000"
                                   "06010000");
    Rec(RecBOF, TByteWriter().Word(0x0600).Word(0x0010).Bytes(bofTail).Data());
    Rec(RecIndex, TByteWriter().DWord(0).DWord(0).DWord(0xFFFF).DWord(0).Data());
    WriteCalcSettings();
    WritePageSetup(ASheet);
    if (ASheet.IsProtected()) { // without a password too: its hash is 0
        Rec(RecProtect, TByteWriter().Word(1).Data());
        Rec(RecScenProtect, TByteWriter().Word(ASheet.ProtectsScenarios() ? 1 : 0).Data());
        Rec(RecObjProtect, TByteWriter().Word(ASheet.ProtectsObjects() ? 1 : 0).Data());
        Rec(RecPassword, TByteWriter().Word(ASheet.ProtectPasswordHash()).Data());
        Rec(RecFeatHeadr, TByteWriter()
                              .Word(RecFeatHeadr)
                              .Word(0)
                              .Zeros(8)
                              .Word(2)
                              .Byte(1)
                              .DWord(0xFFFFFFFF)
                              .Word(ASheet.ProtectMode())
                              .Word(0)
                              .Data());
    }
    WriteRowsCols(ASheet);
    FindArrayCells(ASheet.Index(), ASheet);
    WriteCells(ASheet);
    FArrayCells.clear();
    FStream.Append(FMSOData->WriteMSODataSheet(ASheet.Index()));
    WriteWindow(ASheet);
    WriteMergedCells(ASheet);
    WriteCondFormats(ASheet);
    WriteHyperlinks(ASheet);
    WriteValidations(ASheet);
    Rec(RecEOF, QByteArray());
}

// As a file repeats them in each sheet; they hold for the book.
void TXLSWriter::WriteCalcSettings() {
    const TCalcSettings& calc = FWorkbook->CalcSettings();
    Rec(RecCalcMode, TByteWriter().Word(uint16_t(calc.Mode)).Data());
    Rec(RecCalcCount, TByteWriter().Word(calc.IterationCount).Data());
    Rec(RecRefMode, TByteWriter().Word(calc.RefModeA1 ? 1 : 0).Data());
    Rec(RecIteration, TByteWriter().Word(calc.Iteration ? 1 : 0).Data());
    Rec(RecDelta, TByteWriter().Double(calc.MaxChange).Data());
    Rec(RecSaveRecalc, TByteWriter().Word(calc.RecalcBeforeSave ? 1 : 0).Data());
}

// A break's row (or column) is the first of a new page: row 0 and column 0 start none, and stand for no
// break of that kind. Readers want the breaks in order, each once.
void TXLSWriter::WritePageBreaks(TSheet& ASheet) {
    const TCellCoords& breaks = ASheet.PageBreaks();
    std::vector<uint16_t> rows, columns;
    for (int i = 0; i < breaks.Count(); ++i) {
        if (breaks.Items(i).Row != 0)
            rows.push_back(breaks.Items(i).Row);
        if (breaks.Items(i).Column != 0)
            columns.push_back(breaks.Items(i).Column);
    }
    const auto record = [this](uint16_t AId, std::vector<uint16_t>& AAt, uint16_t ASpanEnd) {
        std::sort(AAt.begin(), AAt.end());
        AAt.erase(std::unique(AAt.begin(), AAt.end()), AAt.end());
        TByteWriter body;
        body.Word(uint16_t(AAt.size()));
        for (const uint16_t at : AAt)
            body.Word(at).Word(0).Word(ASpanEnd);
        Rec(AId, body.Data());
    };
    record(RecHorizontalPageBreaks, rows, XLSMaxColumn);
    record(RecVerticalPageBreaks, columns, 0xFFFF);
}

void TXLSWriter::WritePageSetup(TSheet& ASheet) {
    WritePageBreaks(ASheet);

    const TPageSetup& setup = ASheet.PageSetup();
    uint16_t flags = 0;
    flags |= setup.PrintPagesOrder == xlOverDown ? 0x01 : 0;
    flags |= setup.Orientation == xlPortrait ? 0x02 : 0;
    flags |= setup.BlackAndWhite ? 0x08 : 0;
    flags |= setup.Draft ? 0x10 : 0;
    flags |= setup.StartPageNum != 0xFFFF ? 0x80 : 0;
    Rec(RecSetup, TByteWriter()
                      .Word(uint16_t(setup.PaperSize))
                      .Word(setup.Scale)
                      .Word(setup.StartPageNum)
                      .Word(setup.Zoom ? 1 : setup.FitPagesWidth)
                      .Word(setup.Zoom ? 1 : setup.FitPagesHeight)
                      .Word(flags)
                      .Word(0)
                      .Word(0)
                      .Double(setup.HeaderMargin)
                      .Double(setup.FooterMargin)
                      .Word(0)
                      .Data());
    uint16_t wsBool = 0x0400;
    wsBool |= setup.Zoom ? 0 : 0x0100;
    wsBool |= setup.RowGroupAtTop ? 0 : 0x0040;
    wsBool |= setup.ColumnGroupAtLeft ? 0 : 0x0080;
    Rec(RecWsBool, TByteWriter().Word(wsBool).Data());
    Rec(RecPrintHeaders, TByteWriter().Word(setup.PrintRowColLabels ? 1 : 0).Data());
    Rec(RecPrintGridLines, TByteWriter().Word(setup.PrintGrid ? 1 : 0).Data());

    int rowLevel = 0, columnLevel = 0;
    for (int i = 0; i < ASheet.Rows().Count(); ++i)
        rowLevel = std::max(rowLevel, ASheet.Rows().Items(i)->OutlineLevel());
    for (int i = 0; i < ASheet.Columns().Count(); ++i)
        columnLevel = std::max(columnLevel, ASheet.Columns().Items(i)->OutlineLevel());
    Rec(RecGuts, TByteWriter()
                     .Word(uint16_t(rowLevel * 29))
                     .Word(uint16_t(columnLevel * 29))
                     .Word(uint16_t(rowLevel ? rowLevel + 1 : 0))
                     .Word(uint16_t(columnLevel ? columnLevel + 1 : 0))
                     .Data());
    Rec(RecTopMargin, TByteWriter().Double(setup.TopMargin).Data());
    Rec(RecBottomMargin, TByteWriter().Double(setup.BottomMargin).Data());
    Rec(RecLeftMargin, TByteWriter().Double(setup.LeftMargin).Data());
    Rec(RecRightMargin, TByteWriter().Double(setup.RightMargin).Data());
    Rec(RecHCenter, TByteWriter().Word(setup.CenterHorizontally ? 1 : 0).Data());
    Rec(RecVCenter, TByteWriter().Word(setup.CenterVertically ? 1 : 0).Data());
    const QString header = HeaderFooterText(setup.HeaderTextLeft, setup.HeaderText, setup.HeaderTextRight);
    if (!header.isEmpty())
        Rec(RecHeader, TByteWriter().WideString16(header).Data());
    const QString footer = HeaderFooterText(setup.FooterTextLeft, setup.FooterText, setup.FooterTextRight);
    if (!footer.isEmpty())
        Rec(RecFooter, TByteWriter().WideString16(footer).Data());
}

void TXLSWriter::WriteRowsCols(TSheet& ASheet) {
    // The width of columns without their own record, in characters: other readers assume a width of
    // their own without it, and pictures anchored by our widths come out at the wrong size there.
    Rec(RecDefColWidth, TByteWriter().Word(uint16_t(DefaultColumnWidthChars())).Data());
    TColumns& columns = ASheet.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TColumn* column = columns.Items(i);
        Rec(RecColInfo, TByteWriter()
                            .Word(uint16_t(column->Index()))
                            .Word(uint16_t(column->Index()))
                            .Word(uint16_t(ColumnCharsToWidthUnits(column->Width())))
                            .Word(uint16_t(FDefaultXFCount + column->XFTableIndex()))
                            .Word(uint16_t(((column->OutlineLevel() & 7) << 8) | (column->Hidden() ? 1 : 0)))
                            .Byte(0)
                            .Data());
    }
    // The used area is known after the cell walk, which patches it in.
    FDimensionsAt = -1;
    if (ASheet.Cells().Count() > 0) {
        char* body = RecordHeader(RecDimensions, 14);
        std::memset(body, 0, 14);
        FDimensionsAt = int(body - FStream.Data());
    }
    Rec(RecDefaultRowHeight, TByteWriter().Word(0).Word(255).Data());
    TRows& rows = ASheet.Rows();
    for (int i = 0; i < rows.Count(); ++i) {
        TRow* row = rows.Items(i);
        const uint16_t flags = uint16_t((row->SizeChanged() ? 0x01C0 : 0x0180) | (row->OutlineLevel() & 7) |
                                        (row->Hidden() ? 0x20 : 0));
        Rec(RecRow, TByteWriter()
                        .Word(uint16_t(row->Index()))
                        .Word(0)
                        .Word(0)
                        .Word(uint16_t(std::lround(row->Height() * 20)))
                        .Word(0)
                        .Word(0)
                        .Word(flags)
                        .Word(uint16_t(FDefaultXFCount + row->XFTableIndex()))
                        .Data());
    }
}

void TXLSWriter::WriteCells(TSheet& ASheet) {
    TCells& cells = ASheet.Cells();
    FSheetCompiled = &FCompiled[size_t(ASheet.Index())];
    FNextCompiled = 0;
    const TCells::TItems stored = cells.ItemsByIndex();
    int rowFrom = XLSMaxRow, rowTo = 0, columnFrom = XLSMaxColumn, columnTo = 0;
    int notRK = -1; // a cell found to need a NUMBER record while looking for a run
    for (int c = 0, count = cells.Count(); c < count; ++c) {
        TCell& cell = *stored[c];
        rowFrom = std::min(rowFrom, cell.Row());
        rowTo = std::max(rowTo, cell.Row());
        columnFrom = std::min(columnFrom, cell.Col());
        columnTo = std::max(columnTo, cell.Col());
        // Numbers that an RkNumber holds go as RK, and runs of them along a row as one MULRK.
        uint32_t rk;
        // A cell of an array formula is a formula's.
        const auto plainValue = [this](const TCell& Cell) {
            return !Cell.HasTexts() && (FArrayCells.empty() || !FArrayCells.count(&Cell));
        };
        if (c != notRK && plainValue(cell) && EncodeRK(cell.RawValue(), rk, FDate1904)) {
            int last = c; // the run's last cell
            uint32_t rks[XLSMaxColumn + 1];
            rks[0] = rk;
            while (last + 1 < count && stored[last + 1]->Row() == cell.Row() &&
                   stored[last + 1]->Col() == stored[last]->Col() + 1 && plainValue(*stored[last + 1])) {
                if (!EncodeRK(stored[last + 1]->RawValue(), rks[last + 1 - c], FDate1904)) {
                    notRK = last + 1; // not asked again when its turn comes
                    break;
                }
                ++last;
            }
            if (last == c) {
                qToLittleEndian(rk, CellRec(RecRK, cell, 4));
            } else {
                const int n = last - c + 1;
                char* out = RecordHeader(RecMulRk, 6 + 6 * n);
                qToLittleEndian(uint16_t(cell.Row()), out);
                qToLittleEndian(uint16_t(cell.Col()), out + 2);
                for (int i = 0; i < n; ++i) {
                    const TCell& item = *stored[c + i];
                    qToLittleEndian(uint16_t(FDefaultXFCount + item.XFTableIndex()), out + 4 + 6 * i);
                    qToLittleEndian(rks[i], out + 6 + 6 * i);
                }
                qToLittleEndian(uint16_t(stored[last]->Col()), out + 4 + 6 * n);
            }
            for (int i = c; i <= last; ++i) {
                const TCell& item = *stored[i];
                rowFrom = std::min(rowFrom, item.Row());
                rowTo = std::max(rowTo, item.Row());
                columnFrom = std::min(columnFrom, item.Col());
                columnTo = std::max(columnTo, item.Col());
                if (OnProgress)
                    AddProgressForCell();
            }
            c = last;
            continue;
        }
        uint32_t sst = 0;
        if (cell.ValueKind() == TValueKind::Text) {
            const auto rich = cell.HasTexts() ? FRichSST.find(&cell) : FRichSST.end();
            sst = rich != FRichSST.end() ? rich->second : FSSTOfText[cell.RawValue().Text] - 1;
        }
        WriteCell(cell, sst);
        if (OnProgress)
            AddProgressForCell();
    }
    if (FDimensionsAt >= 0 && cells.Count() > 0) {
        char* out = FStream.Data() + FDimensionsAt;
        qToLittleEndian(uint32_t(rowFrom), out);
        qToLittleEndian(uint32_t(rowTo + 1), out + 4);
        qToLittleEndian(uint16_t(columnFrom), out + 8);
        qToLittleEndian(uint16_t(columnTo + 1), out + 10);
    }
}

// A cell record's header and cell address straight into the stream; returns where the value goes.
inline char* TXLSWriter::CellRec(uint16_t AId, const TCell& ACell, int AValueSize) {
    char* out = RecordHeader(AId, 6 + AValueSize);
    qToLittleEndian(uint16_t(ACell.Row()), out);
    qToLittleEndian(uint16_t(ACell.Col()), out + 2);
    qToLittleEndian(uint16_t(FDefaultXFCount + ACell.XFTableIndex()), out + 4);
    return out + 6;
}

void TXLSWriter::WriteCell(TCell& ACell, uint32_t ASSTIndex) {
    if (!FArrayCells.empty())
        if (const auto array = FArrayCells.find(&ACell); array != FArrayCells.end())
            return WriteArrayCell(ACell, array->second);
    if (ACell.HasTexts() && WriteFormulaCell(ACell))
        return;
    const TCellValue raw = ACell.RawValue();
    switch (raw.Kind) {
    case TValueKind::Empty:
    case TValueKind::Null:
        CellRec(RecBlank, ACell, 0);
        return;
    case TValueKind::Bool: {
        char* out = CellRec(RecBoolErr, ACell, 2);
        out[0] = char(raw.Bool ? 1 : 0);
        out[1] = 0;
        return;
    }
    case TValueKind::Error: {
        char* out = CellRec(RecBoolErr, ACell, 2);
        out[0] = char(raw.Error);
        out[1] = 1;
        return;
    }
    case TValueKind::Text:
        qToLittleEndian(ASSTIndex, CellRec(RecLabelSST, ACell, 4));
        return;
    case TValueKind::Double:
        qToLittleEndian(raw.Number, CellRec(RecNumber, ACell, 8));
        return;
    case TValueKind::Int:
        qToLittleEndian(double(raw.Int), CellRec(RecNumber, ACell, 8));
        return;
    case TValueKind::Date:
        qToLittleEndian(DateToXLSSerial(raw.Number, FDate1904), CellRec(RecNumber, ACell, 8));
        return;
    case TValueKind::Other:
        break;
    }
    const QVariant value = ACell.Value();
    if (VarIsNumber(value))
        qToLittleEndian(value.toDouble(), CellRec(RecNumber, ACell, 8));
    else if (VarIsDate(value))
        qToLittleEndian(DateToXLSSerial(XlsVarToFloat(value), FDate1904), CellRec(RecNumber, ACell, 8));
}

// A cell with a formula, as text or kept as tokens; false for a cell without one. A kept formula whose
// sheets or names are gone keeps only its value.
bool TXLSWriter::WriteFormulaCell(TCell& ACell) {
    // Every formula text was compiled before the first record: its text need not be read again.
    if (FSheetCompiled && FNextCompiled < FSheetCompiled->size() &&
        (*FSheetCompiled)[FNextCompiled].first == &ACell) {
        WriteFormulaCell(ACell, (*FSheetCompiled)[FNextCompiled++].second, QByteArray());
        return true;
    }
    const QString formula = ACell.Formula();
    if (!formula.isEmpty()) {
        WriteFormulaCell(ACell, FFormulaParser->Parse(formula), QByteArray());
        return true;
    }
    const auto kept = ACell.KeptFormula();
    QByteArray tokens;
    if (!kept || !kept->ForFile(FWorkbook->KeptLinks(), *FLinkTable, FSheetIndexOf, tokens))
        return false;
    WriteFormulaCell(ACell, tokens, kept->Extra());
    return true;
}

void TXLSWriter::FindArrayCells(int ASheetIndex, TSheet& ASheet) {
    FArrayCells.clear();
    const TArrayFormulas& arrays = ASheet.ArrayFormulas();
    TCells& cells = ASheet.Cells();
    for (int a = 0; a < arrays.Count(); ++a) {
        if (FKeptTokens[size_t(ASheetIndex)].Arrays[size_t(a)].isEmpty())
            continue; // its formula cannot be made for this file: the cells are written as their values
        const TArrayFormula& array = arrays.Items(a); // whole, as CheckSave found
        for (int row = array.Area.RowFrom; row <= array.Area.RowTo; ++row)
            for (int column = array.Area.ColumnFrom; column <= array.Area.ColumnTo; ++column)
                FArrayCells.emplace(cells.FindCell(row, column), a);
    }
}

void TXLSWriter::WriteArrayCell(TCell& ACell, int AArray) {
    const TArrayFormula& array = ACell.Owner()->Sheet()->ArrayFormulas().Items(AArray);
    // A cell's formula is the array's first cell, which the array's record follows.
    WriteFormulaCell(ACell,
                     TByteWriter().Byte(0x01).Word(array.Area.RowFrom).Word(array.Area.ColumnFrom).Data(),
                     QByteArray());
    if (ACell.Row() != array.Area.RowFrom || ACell.Col() != array.Area.ColumnFrom)
        return;
    const QByteArray& tokens = FKeptTokens[size_t(ACell.Owner()->Sheet()->Index())].Arrays[size_t(AArray)];
    Rec(RecArray, TByteWriter()
                      .Word(array.Area.RowFrom)
                      .Word(array.Area.RowTo)
                      .Byte(array.Area.ColumnFrom)
                      .Byte(array.Area.ColumnTo)
                      .Word(array.Flags)
                      .DWord(0)
                      .Word(uint16_t(tokens.size()))
                      .Bytes(tokens)
                      .Bytes(array.Formula.Extra())
                      .Data());
}

void TXLSWriter::WriteFormulaCell(TCell& ACell, const QByteArray& ATokens, const QByteArray& AExtra,
                                  uint16_t AFlags) {
    // The result as the record holds it: a number, or a kind of value in byte 0 marked by FFFF at the end.
    char result[8] = {};
    const auto markResult = [&result](uint8_t Kind, uint8_t Data) {
        result[0] = char(Kind);
        result[2] = char(Data);
        result[6] = result[7] = char(0xFF);
    };
    QString text;
    const TCellValue raw = ACell.RawValue();
    switch (raw.Kind) { // the common results without a variant made for each cell
    case TValueKind::Empty:
    case TValueKind::Null:
        markResult(3, 0);
        break;
    case TValueKind::Double:
        qToLittleEndian(raw.Number, result);
        break;
    case TValueKind::Int:
        qToLittleEndian(double(raw.Int), result);
        break;
    case TValueKind::Date:
        qToLittleEndian(DateToXLSSerial(raw.Number, FDate1904), result);
        break;
    default:
        if (const QVariant value = ACell.Value(); VarIsEmpty(value) || VarIsNull(value)) {
            markResult(3, 0);
        } else if (VarIsDate(value)) {
            qToLittleEndian(DateToXLSSerial(XlsVarToFloat(value), FDate1904), result);
        } else if (VarIsBool(value)) {
            markResult(1, value.toBool() ? 1 : 0);
        } else if (VarIsError(value)) {
            markResult(2, uint8_t(VarErrorCode(value)));
        } else if (VarIsStr(value)) {
            text = VarToWide(value);
            markResult(text.isEmpty() ? 3 : 0, 0);
        } else if (VarIsNumber(value)) {
            qToLittleEndian(value.toDouble(), result);
        }
    }
    // Straight into the stream: no record body built apart for each cell.
    char* out = CellRec(RecFormula, ACell, 16 + int(ATokens.size() + AExtra.size()));
    std::memcpy(out, result, sizeof result);
    qToLittleEndian(AFlags, out + 8);
    qToLittleEndian(uint32_t(0), out + 10);
    qToLittleEndian(uint16_t(ATokens.size()), out + 14);
    if (!ATokens.isEmpty())
        std::memcpy(out + 16, ATokens.constData(), size_t(ATokens.size()));
    if (!AExtra.isEmpty())
        std::memcpy(out + 16 + ATokens.size(), AExtra.constData(), size_t(AExtra.size()));
    if (!text.isEmpty())
        Rec(RecString, TByteWriter().WideString16(text).Data());
}

void TXLSWriter::WriteWindow(TSheet& ASheet) {
    const TSheetWindowOptions& options = ASheet.WindowOptions;
    const TCellCoord freeze = options.FreezePoint;
    const bool frozen = freeze.Row != 0 || freeze.Column != 0;
    uint16_t flags = 0x04A0;
    flags |= options.DisplayGrids ? 0x02 : 0;
    flags |= options.DisplayRowColHeaders ? 0x04 : 0;
    flags |= options.DisplayZero ? 0x10 : 0;
    flags |= options.DisplayRightToLeft ? 0x40 : 0;
    flags |= options.PageBreakPreview ? 0x0800 : 0;
    flags |= ASheet.Selected() ? 0x0200 : 0;
    flags |= frozen ? 0x0108 : 0;
    Rec(RecWindow2, TByteWriter().Word(flags).Word(0).Word(0).DWord(0).Word(0).Word(0).DWord(0).Data());
    if (options.ZoomPercent != 100)
        Rec(RecScl, TByteWriter().Word(options.ZoomPercent).Word(100).Data());
    if (frozen) {
        const uint8_t pane = freeze.Column == 0 ? 2 : freeze.Row == 0 ? 1 : 0;
        Rec(RecPane, TByteWriter()
                         .Word(freeze.Column)
                         .Word(freeze.Row)
                         .Word(freeze.Row)
                         .Word(freeze.Column)
                         .Byte(pane)
                         .Byte(0)
                         .Data());
    }
}

void TXLSWriter::WriteMergedCells(TSheet& ASheet) {
    std::vector<TRangeRect> rects;
    TRanges& ranges = ASheet.Ranges();
    for (int r = 0; r < ranges.RangesCount(); ++r) {
        TRange& range = ranges.Items(r);
        if (range.Merged())
            for (int i = 0; i < range.Count(); ++i)
                rects.push_back(range.Rect(i));
    }
    for (size_t start = 0; start < rects.size(); start += MaxMergedPerRecord) {
        const size_t count = std::min<size_t>(MaxMergedPerRecord, rects.size() - start);
        TByteWriter body;
        body.Word(uint16_t(count));
        for (size_t i = start; i < start + count; ++i)
            body.Word(rects[i].RowFrom)
                .Word(rects[i].RowTo)
                .Word(rects[i].ColumnFrom)
                .Word(rects[i].ColumnTo);
        Rec(RecMergedCells, body.Data());
    }
}

// One CONDFMT record per format with a CF record per rule after it; a format of more areas than one
// record holds is written as several, each with all the rules (their formulas count from the cell they
// test, whatever the record's first cell).
void TXLSWriter::WriteCondFormats(TSheet& ASheet) {
    constexpr int MaxAreasPerRecord = (MaxRecordData - 14) / 8;
    const TCondFormats& formats = ASheet.CondFormats();
    for (int f = 0; f < formats.Count(); ++f) {
        const TCondFormat& format = formats.Items(f);
        const std::vector<std::array<QByteArray, 2>>& tokens =
            FKeptTokens[size_t(ASheet.Index())].Rules[size_t(f)];
        std::vector<QByteArray> rules;
        for (size_t r = 0; r < format.Rules.size(); ++r) {
            const TCondFormatRule& rule = format.Rules[r];
            if ((rule.Formula1 && tokens[r][0].isEmpty()) || (rule.Formula2 && tokens[r][1].isEmpty()))
                continue; // a rule whose formula cannot be written would test something else
            rules.push_back(TByteWriter()
                                .Byte(rule.Type)
                                .Byte(rule.Operator)
                                .Word(uint16_t(tokens[r][0].size()))
                                .Word(uint16_t(tokens[r][1].size()))
                                .Bytes(rule.Format)
                                .Bytes(tokens[r][0])
                                .Bytes(tokens[r][1])
                                .Data());
        }
        const std::vector<TRangeRect>& areas = format.Areas.Items();
        for (size_t start = 0; !rules.empty() && start < areas.size(); start += MaxAreasPerRecord) {
            const size_t count = std::min<size_t>(MaxAreasPerRecord, areas.size() - start);
            TRangeRects part;
            part.SetItems({areas.begin() + qsizetype(start), areas.begin() + qsizetype(start + count)});
            TCondFormat piece;
            piece.Areas = part;
            const TRangeRect bounds = piece.Bounds();
            TByteWriter body;
            body.Word(uint16_t(rules.size()))
                .Word(format.Flags & 1)
                .Word(bounds.RowFrom)
                .Word(bounds.RowTo)
                .Word(bounds.ColumnFrom)
                .Word(bounds.ColumnTo)
                .Word(uint16_t(count));
            for (const TRangeRect& area : part.Items())
                body.Word(area.RowFrom).Word(area.RowTo).Word(area.ColumnFrom).Word(area.ColumnTo);
            Rec(RecCondFmt, body.Data());
            for (const QByteArray& rule : rules)
                Rec(RecCF, rule);
        }
    }
}

void TXLSWriter::WriteHyperlinks(TSheet& ASheet) {
    TCells& cells = ASheet.Cells();
    if (!cells.AnyCellTexts())
        return;
    const TCells::TItems stored = cells.ItemsByIndex();
    for (int c = 0, count = cells.Count(); c < count; ++c) {
        TCell* cell = stored[c];
        if (!cell->HasHyperlink())
            continue;
        const QString link = cell->Hyperlink();
        if (link.isEmpty())
            continue;
        const QByteArray data = BuildHyperlinkData(link, cell->HyperlinkType());
        if (data.isEmpty())
            continue;
        const TRangeRect area = cell->HyperlinkArea();
        Rec(RecHLink, TByteWriter()
                          .Word(area.RowFrom)
                          .Word(area.RowTo)
                          .Word(area.ColumnFrom)
                          .Word(area.ColumnTo)
                          .Bytes(data)
                          .Data());
    }
}

void TXLSWriter::WriteValidations(TSheet& ASheet) {
    TCellValidations& validations = ASheet.CellValidations();
    if (validations.Count() == 0)
        return;
    Rec(RecDVal, TByteWriter()
                     .Word(4)
                     .DWord(0)
                     .DWord(0)
                     .DWord(0xFFFFFFFF)
                     .DWord(uint32_t(validations.Count()))
                     .Data());
    // A rule over very many rectangles outgrows one record.
    for (int v = 0; v < validations.Count(); ++v)
        WriteContinued(RecDV, BuildDVRecord(validations.Items(v), *FFormulaParser));
}
