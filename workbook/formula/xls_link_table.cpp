/*
 * Reads and writes a BIFF8 workbook's link table: the documents that formulas refer to (the
 * workbook itself, add-ins and other files), their sheets and names, and the list of
 * document/sheet-range entries that reference tokens index. The Add* record readers append to
 * FDocuments and FItems in record order, so an EXTERNNAME attaches to the last SUPBOOK read, and
 * EXTERNSHEET must be read before NAME records whose areas index its entries. The Get*Data writers
 * rebuild record bodies and reuse raw bytes kept from reading where there are any. ParseLinkText
 * turns reference or name text into link parameters, adding documents, sheets, names and entries
 * as needed. CompileLinkText turns the parameters back into text.
 */
#include "workbook/formula/xls_link_table.h"

#include "workbook/core/easy_stream.h"
#include "workbook/core/xls_error.h"

#include <QRegularExpression>
#include <array>

namespace {

// Entry k is the text of the built-in name stored with code k-1 in a NAME record, and the first
// entry is empty. at() throws for a value past the last entry.
constexpr std::array<const char*, 15> BuiltInNameTexts = {
    "",          "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",
    "Database",  "Criteria",         "Print_Area",      "Print_Titles", "Recorder",
    "Data_From", "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase",
};

// Every malformed piece of link data ends here, and callers rely on it not returning.
[[noreturn]] void LinkTableError() {
    throw EXLSError(EXLS_INVALIDLINKTABLE);
}

// Copies the record body into a fresh stream for reading.
TEasyStream ReadStream(const QByteArray& body) {
    TEasyStream stream;
    stream.Data() = body;
    return stream;
}

// Throws instead of returning a zero, so a short record aborts the whole parse rather than
// yielding made-up values.
uint16_t NeedWord(TEasyStream& stream) {
    uint16_t w = 0;
    if (!stream.ReadWord(w))
        LinkTableError();
    return w;
}

uint8_t NeedByte(TEasyStream& stream) {
    uint8_t b = 0;
    if (!stream.ReadByte(b))
        LinkTableError();
    return b;
}

// Count characters after an option byte: UTF-16 when bit 0 is set, else 8-bit (high bytes dropped).
bool ReadChars(TEasyStream& stream, int count, uint8_t option, QString& text) {
    QByteArray bytes;
    const bool wide = option & 1;
    // The byte count doubles for wide text: for example, 5 characters with bit 0 set read 10
    // bytes.
    if (!stream.ReadString(bytes, wide ? count * 2 : count))
        return false;
    if (wide)
        text = QString(reinterpret_cast<const QChar*>(bytes.constData()), count);
    else
        text = QString::fromLatin1(bytes);
    return true;
}

// A BIFF8 string with a 16-bit character count.
QString NeedString16(TEasyStream& stream) {
    const uint16_t count = NeedWord(stream);
    const uint8_t option = NeedByte(stream);
    QString text;
    if (!ReadChars(stream, count, option, text))
        LinkTableError();
    return text;
}

// Writes only the raw code units, with no count or option byte; callers write those first.
void WriteUtf16(TEasyStream& stream, const QString& text) {
    stream.WriteBytes(text.utf16(), int(text.size() * 2));
}

// Always writes the wide form (option 1), so every character survives. The count keeps only the
// low 16 bits of the size.
void WriteString16(TEasyStream& stream, const QString& text) {
    stream.WriteWord(uint16_t(text.size()));
    stream.WriteByte(1);
    WriteUtf16(stream, text);
}

// Strips surrounding spaces and one pair of enclosing apostrophes, and turns doubled apostrophes
// inside back into single ones: "'Q1''s'" becomes "Q1's". Text without both apostrophes is only
// trimmed.
QString Unquote(QString text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

// The inverse of Unquote, applied even when quoting is not needed: "Q1's" becomes "'Q1''s'".
QString Quote(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Position of the "!" that ends a sheet or document part, outside apostrophes; -1 when none.
qsizetype SheetSeparator(const QString& text) {
    // Each apostrophe flips the state, so a doubled one flips it twice and leaves it as it was.
    // The last unquoted "!" wins: in "'a!b'!C1" the result is 5.
    bool quoted = false;
    qsizetype found = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\'')
            quoted = !quoted;
        else if (text[i] == u'!' && !quoted)
            found = i;
    }
    return found;
}

// A name starts with a letter, underscore or backslash and goes on with letters, digits, "_", ".",
// "?" or "\". Text that also reads as a cell or range, such as "AB12", is refused.
bool IsValidName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}_\\\\][\\p{L}\\p{N}_.?\\\\]*$"));
    TRangeRect rect;
    return pattern.match(name).hasMatch() && !ParseSheetRangeRef(name, rect);
}

// A set bit marks a "$" in the text: bit 1 for the first column, 2 for the first row, 4 for the
// last column and 8 for the last row. ParseSheetRangeRef builds these bits.
void SetArea(TXLSLinkParameters& link, const TRangeRect& rect) {
    link.RowFrom = rect.RowFrom;
    link.RowTo = rect.RowTo;
    link.ColumnFrom = rect.ColumnFrom;
    link.ColumnTo = rect.ColumnTo;
    link.ColumnFromIsAbsolute = rect.RelativeFlags & 1;
    link.RowFromIsAbsolute = rect.RelativeFlags & 2;
    link.ColumnToIsAbsolute = rect.RelativeFlags & 4;
    link.RowToIsAbsolute = rect.RelativeFlags & 8;
}

} // namespace

// The enum value indexes BuiltInNameTexts directly.
QString BuiltInNameText(TXLSBuiltInName Name) {
    return QString::fromLatin1(BuiltInNameTexts.at(size_t(Name)));
}

bool ParseSheetCellRef(QStringView Text, TCellCoord& Coord) {
    // Read by hand: formulas hold many references, and every one of them comes here.
    const QStringView text = Text.trimmed();
    // Accepts an optional "$", 1 to 3 letters up to column IV, an optional "$" and 1 to 5 digits
    // for rows 1 to 65536, and gives a zero-based row and column. For example, "$C10" gives row 9,
    // column 2 and flags 1.
    qsizetype i = 0;
    uint8_t flags = 0;
    if (i < text.size() && text[i] == u'$') {
        flags |= 1;
        ++i;
    }
    int column = 0, letters = 0;
    // The loop lets a fourth letter in, so that letters reaches 4 and the check below refuses
    // "ABCD1".
    for (; i < text.size() && letters <= 3; ++i, ++letters) {
        const char16_t c = text[i].toUpper().unicode();
        // Letters outside ASCII are stopped even when their upper case falls in A–Z.
        if (c < u'A' || c > u'Z' || !text[i].isLetter() || text[i].unicode() > 0x7F)
            break;
        column = column * 26 + (c - u'A' + 1);
    }
    // "IV" gives 9*26+22 = 256 and passes as column 255, while "IW" gives 257 and fails.
    if (letters < 1 || letters > 3 || column - 1 > 255)
        return false;
    if (i < text.size() && text[i] == u'$') {
        flags |= 2;
        ++i;
    }
    int row = 0, digits = 0;
    // As with the letters, a sixth digit is read only so that the check below can refuse it.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits <= 5; ++i, ++digits)
        row = row * 10 + (text[i].unicode() - u'0');
    // i != text.size() refuses trailing text such as "A1B".
    if (digits < 1 || digits > 5 || i != text.size() || row < 1 || row > 65536)
        return false;
    Coord = {uint16_t(row - 1), uint8_t(column - 1), flags};
    return true;
}

bool ParseSheetRangeRef(QStringView Text, TRangeRect& Rect) {
    // A single cell gives a one-cell rectangle. The first cell's flags fill bits 0–1 and the last
    // cell's fill bits 2–3: for example, "$A1:B$2" gives 1 | (2 << 2) = 9.
    const qsizetype colon = Text.indexOf(u':');
    const bool twoCells = colon >= 0;
    TCellCoord first, last;
    if (!ParseSheetCellRef(twoCells ? Text.left(colon) : Text, first))
        return false;
    last = first;
    if (twoCells && !ParseSheetCellRef(Text.sliced(colon + 1), last)) // a second ":" fails there
        return false;
    Rect = {first.Row, last.Row, first.Column, last.Column,
            uint8_t(first.RelativeFlags | (last.RelativeFlags << 2))};
    return true;
}

bool SplitSheetPart(const QString& Text, QStringList& Sheets, QString& Rest) {
    // Splits "'Jan:Mar'!A1" into ["Jan", "Mar"] and "A1". It fails when there is no "!" after
    // position 0, when the sheet part holds a bracketed document, or when there are more than two
    // sheets.
    const QString text = Text.trimmed();
    const qsizetype bang = SheetSeparator(text);
    if (bang <= 0)
        return false;
    const QString sheetPart = Unquote(text.left(bang));
    const qsizetype open = sheetPart.indexOf(u'['), close = sheetPart.indexOf(u']');
    if (open >= 0 && close > open)
        return false;
    Sheets = Unquote(sheetPart).split(u':');
    if (Sheets.size() > 2)
        return false;
    for (QString& sheet : Sheets)
        sheet = Unquote(sheet);
    Rest = text.mid(bang + 1);
    return true;
}

QString SheetPartText(const QStringList& Sheets) {
    // The inverse of SplitSheetPart's sheet list, always quoted: ["Jan", "Mar"] becomes
    // "'Jan:Mar'".
    return Quote(Sheets.join(u':'));
}

// --- documents ---

TXLSLinkName& TXLSLinkDocument::AddName(const QString& Name, const TRangeRects& Area,
                                        TXLSBuiltInName BuiltInName, int SheetIndex) {
    // A built-in name takes its fixed text and ignores Name. The areas are copied into the name.
    auto name = std::make_unique<TXLSLinkName>();
    name->Name = BuiltInName != binNoName ? BuiltInNameText(BuiltInName) : Name;
    name->Area.AddRangeRects(Area);
    name->BuiltInName = BuiltInName;
    name->SheetIndex = SheetIndex;
    return AddNameObject(std::move(name));
}

TXLSLinkName& TXLSLinkDocument::AddNameObject(std::unique_ptr<TXLSLinkName> NewName) {
    // The document owns its names through unique_ptr, so the returned reference stays valid as the
    // vector grows.
    FNames.push_back(std::move(NewName));
    return *FNames.back();
}

int TXLSLinkDocument::AddSheetName(const QString& SheetName) {
    // The lookup is exact and case-sensitive. A repeated sheet name returns its first index, so no
    // sheet name gets two indexes.
    const auto found = FSheetIndexes.constFind(SheetName);
    if (found != FSheetIndexes.constEnd())
        return *found;
    FSheetIndexes.insert(SheetName, int(FSheetNames.size()));
    FSheetNames.append(SheetName);
    return int(FSheetNames.size() - 1);
}

uint16_t TXLSLinkDocument::GetNameIndex(const QString& Name, int Sheet) const {
    // A name of the sheet comes before one of the workbook, and that before a name of another sheet.
    uint16_t found = 0xFFFF;
    // The ranks are 3 for the given sheet, 2 for workbook-wide and 1 for another sheet. An equal
    // rank keeps the earlier name, and no match leaves 0xFFFF. For example, with workbook-wide
    // "Tax" at 0 and "Tax" of sheet 2 at 4, Sheet 2 gives 4 and Sheet 1 gives 0.
    int rank = 0;
    for (size_t i = 0; i < FNames.size() && i < 0xFFFF; ++i) {
        if (FNames[i]->Name != Name)
            continue;
        const int scope = FNames[i]->ScopeSheet;
        const int nameRank = scope < 0 ? 2 : scope == Sheet ? 3 : 1;
        if (nameRank > rank) {
            found = uint16_t(i);
            rank = nameRank;
        }
    }
    return found;
}

uint16_t TXLSLinkDocument::GetSheetIndex(const QString& SheetName) const {
    // 0xFFFF stands for "not found", so an index of 0xFFFF or more is reported as missing.
    const int index = FSheetIndexes.value(SheetName, -1);
    return index >= 0 && index < 0xFFFF ? uint16_t(index) : 0xFFFF;
}

void TXLSLinkDocument::ClearData() {
    // RawData is not cleared here; ClearLocalDocumentData clears it separately.
    FNames.clear();
    FSheetNames.clear();
    FSheetIndexes.clear();
    DocumentName.clear();
    IsLocal = false;
}

// --- table ---

TXLSLinkTable::TXLSLinkTable() {
    // Clear creates the local document, so the table never lacks one.
    Clear();
}

void TXLSLinkTable::Clear() {
    // Afterwards the local document is at index 0 with no sheets, there are no entries, and the
    // formula sheet is -1 (none).
    FLastSheetPart.reset();
    FDocuments.clear();
    FItems.clear();
    FFormulaSheet = -1;
    auto local = std::make_unique<TXLSLinkDocument>();
    local->IsLocal = true;
    FLocalDocument = local.get();
    FDocuments.push_back(std::move(local));
}

void TXLSLinkTable::ClearLocalDocumentData() {
    // The cached sheet part refers to sheet indexes that may no longer hold. External documents
    // and all entries are kept.
    FLastSheetPart.reset();
    FLocalDocument->ClearData();
    FLocalDocument->RawData.clear();
    FLocalDocument->IsLocal = true;
}

uint16_t TXLSLinkTable::GetLocalDocumentIndex() const {
    // AddSupbook can move the local document, so its position is searched for on each call.
    for (size_t i = 0; i < FDocuments.size(); ++i)
        if (FDocuments[i].get() == FLocalDocument)
            return uint16_t(i);
    return 0xFFFF;
}

void TXLSLinkTable::AddLocalSheetIndexes() {
    // Gives each local sheet an entry (i, i) in sheet order and reuses entries that already exist.
    const int local = GetLocalDocumentIndex();
    for (int i = 0; i < FLocalDocument->SheetCount(); ++i)
        FindOrAddSheetRef(local, i, i);
}

int TXLSLinkTable::FindOrAddSheetRef(int DocumentIndex, int FirstSheet, int LastSheet) {
    // An entry index is what reference tokens store, so entries are only appended and an equal
    // entry is reused.
    const TXLSLinkTableItem item{uint16_t(DocumentIndex), uint16_t(FirstSheet), uint16_t(LastSheet)};
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == item)
            return int(i);
    FItems.push_back(item);
    return int(FItems.size() - 1);
}

int TXLSLinkTable::FindOrAddDocument(const QString& Name) {
    // An empty name stands for the add-in document: it finds the first document flagged as an
    // add-in, or makes a new one.
    for (size_t i = 0; i < FDocuments.size(); ++i) {
        const TXLSLinkDocument& doc = *FDocuments[i];
        if (Name.isEmpty() ? doc.IsAddin : doc.DocumentName == Name)
            return int(i);
    }
    auto doc = std::make_unique<TXLSLinkDocument>();
    doc->DocumentName = Name;
    doc->IsAddin = Name.isEmpty();
    FDocuments.push_back(std::move(doc));
    return int(FDocuments.size() - 1);
}

uint16_t TXLSLinkTable::FindOrAddFunctionName(const QString& Name) {
    // Only function names are compared, and case is ignored. The result is 1-based, as name tokens
    // use: with three names and no match, a fourth is added and 4 is returned.
    for (int i = 0; i < FLocalDocument->NameCount(); ++i) {
        const TXLSLinkName& name = FLocalDocument->Names(i);
        if (name.IsFunction && name.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return uint16_t(i + 1);
    }
    FLocalDocument->AddName(Name, TRangeRects(), binNoName, -1).IsFunction = true;
    return uint16_t(FLocalDocument->NameCount());
}

// --- reading records ---

void TXLSLinkTable::AddSupbook(const QByteArray& SupbookRawData) {
    TEasyStream stream = ReadStream(SupbookRawData);
    const uint16_t sheetCount = NeedWord(stream);
    const QByteArray rest = SupbookRawData.mid(2);
    // A body made only of the sheet count and the two bytes of the local workbook's record adds no
    // document. Instead it moves the local document to the end, so that its index matches the
    // record's position.
    if (rest == QByteArray("\x01\x04", 2)) {
        for (auto it = FDocuments.begin(); it != FDocuments.end(); ++it)
            if (it->get() == FLocalDocument) {
                auto local = std::move(*it);
                FDocuments.erase(it);
                FDocuments.push_back(std::move(local));
                break;
            }
        return;
    }
    auto doc = std::make_unique<TXLSLinkDocument>();
    doc->RawData = SupbookRawData;
    // The add-in record keeps no path or sheets; GetSupbookData rewrites it from IsAddin.
    if (rest == QByteArray("\x01\x3A", 2)) {
        doc->IsAddin = true;
    } else {
        // Otherwise the path follows with a 16-bit count and an option byte, then one string per
        // sheet.
        const uint16_t count = NeedWord(stream);
        const uint8_t option = NeedByte(stream);
        QString path;
        if (!ReadChars(stream, count, option, path))
            LinkTableError();
        // Bit 0 clear means the path was stored as 8-bit text.
        doc->DocumentName = DecodeDocumentPath(path, !(option & 1));
        for (int i = 0; i < sheetCount; ++i)
            doc->AddSheetName(NeedString16(stream));
    }
    FDocuments.push_back(std::move(doc));
}

void TXLSLinkTable::AddExternname(const QByteArray& ExternnameRawData) {
    // The name belongs to the last SUPBOOK read, and there must be one besides the local document.
    if (FDocuments.size() < 2)
        LinkTableError();
    TEasyStream stream = ReadStream(ExternnameRawData);
    auto name = std::make_unique<TXLSLinkName>();
    name->RawData = ExternnameRawData;
    // The sheet index is at offset 2 and the one-byte name length at offset 6, followed by the
    // option byte. The rest of the body is not parsed but stays in RawData.
    stream.SetPosition(2);
    name->SheetIndex = NeedWord(stream);
    stream.SetPosition(6);
    const uint8_t length = NeedByte(stream);
    const uint8_t option = NeedByte(stream);
    if (!ReadChars(stream, length, option, name->Name))
        LinkTableError();
    FDocuments.back()->AddNameObject(std::move(name));
}

void TXLSLinkTable::AddExternsheet(const QByteArray& ExternsheetRawData) {
    // A body too short for the count is ignored. After the count, 6 bytes per entry are checked
    // before anything is read.
    if (ExternsheetRawData.size() < 2)
        return;
    TEasyStream stream = ReadStream(ExternsheetRawData);
    const uint16_t count = NeedWord(stream);
    if (stream.ReadableSize() < 6 * count)
        LinkTableError();
    for (int i = 0; i < count; ++i) {
        TXLSLinkTableItem item;
        item.DocumentIndex = NeedWord(stream);
        item.FirstSheet = NeedWord(stream);
        item.LastSheet = NeedWord(stream);
        // Entries are appended after any that are already there.
        FItems.push_back(item);
    }
}

void TXLSLinkTable::AddName(const QByteArray& NameRawData) {
    // The name is kept even when parsing fails, so that its position still matches record order
    // and token indexes.
    auto name = std::make_unique<TXLSLinkName>();
    name->RawData = NameRawData;
    ParseNameData(*name);
    FLocalDocument->AddNameObject(std::move(name));
}

bool TXLSLinkTable::ParseNameData(TXLSLinkName& Name) {
    // Offsets: flags at 0, shortcut at 2, name length at 3, formula length at 4, scope at 8,
    // option byte at 14, name text from 15. Only a plain or built-in name whose formula is a list
    // of areas on one local sheet, with a sheet found, returns true.
    const QByteArray& body = Name.RawData;
    if (body.size() < 15)
        return false;
    TEasyStream stream = ReadStream(body);
    const uint16_t flags = NeedWord(stream);
    Name.Shortcut = NeedByte(stream);
    const uint8_t nameLength = NeedByte(stream);
    const uint16_t formulaLength = NeedWord(stream);
    stream.SetPosition(8);
    const uint16_t scope = NeedWord(stream);
    stream.SetPosition(14);
    const uint8_t option = NeedByte(stream);
    QString text;
    if (!ReadChars(stream, nameLength, option, text))
        return false;
    if (flags & NameBuiltIn) {
        // The built-in code is the first character, and empty text gives 0xFF, which means
        // binNoName. For example, code 6 gives enum value 7, "Print_Area".
        const int code = text.isEmpty() ? 0xFF : text[0].unicode();
        Name.BuiltInName = code <= 13 ? TXLSBuiltInName(code + 1) : binNoName;
        text = BuiltInNameText(Name.BuiltInName);
    }
    // Every name keeps its text, so that formulas show it; only plain and built-in names are areas.
    Name.Name = text;
    Name.Options = flags;
    // Scope 0 becomes -1 (workbook-wide), and scope k becomes sheet k-1.
    Name.ScopeSheet = scope - 1;
    Name.IsFunction = flags & NameFunction;
    QByteArray formula;
    if (!stream.ReadString(formula, formulaLength))
        return false;
    Name.Tokens = formula;
    // Array constants follow the tokens; the menu, description, help and status texts after them are
    // not kept, so the rest is taken only when there are none.
    if (body.mid(10, 4) == QByteArray(4, '\0'))
        Name.Extra = body.mid(stream.Position());
    // For other flags the tokens and extra bytes are still kept for writing, but no areas are
    // read.
    if (flags != 0 && flags != NameBuiltIn)
        return false;
    Name.AreaList = ParseNameAreas(Name, formula);
    // SheetIndex is set only by the first reference in ParseNameAreas.
    return Name.SheetIndex >= 0;
}

bool TXLSLinkTable::ParseNameAreas(TXLSLinkName& Name, const QByteArray& Formula) const {
    TEasyStream rgce = ReadStream(Formula);
    // This skips the one-byte prefix and its 16-bit length that GetNameData writes before a list
    // of several areas.
    if (!Formula.isEmpty() && uint8_t(Formula[0]) == 0x29)
        rgce.SkipBytes(3);
    bool plain = !Formula.isEmpty();
    uint16_t firstIxti = 0;
    const uint16_t local = GetLocalDocumentIndex();
    uint8_t token = 0;
    while (rgce.ReadByte(token)) {
        if (token == 0x10) // union of the areas
            continue;
        // Each of these three token bytes is a cell form or an area form, followed by 6 or 10
        // bytes.
        const bool cell = token == 0x3A || token == 0x5A || token == 0x7A;
        const bool area = token == 0x3B || token == 0x5B || token == 0x7B;
        if (!(cell || area) || rgce.ReadableSize() < (cell ? 6 : 10))
            return false;
        uint16_t ixti = 0, rowFirst = 0, rowLast = 0, colFirst = 0, colLast = 0;
        rgce.ReadWord(ixti);
        rgce.ReadWord(rowFirst);
        rowLast = rowFirst;
        if (area)
            rgce.ReadWord(rowLast);
        rgce.ReadWord(colFirst);
        colLast = colFirst;
        if (area)
            rgce.ReadWord(colLast);
        // The entry must already be there, which is why EXTERNSHEET has to come first.
        if (ixti >= FItems.size())
            LinkTableError();
        if (Name.SheetIndex < 0) {
            Name.SheetIndex = FItems[ixti].FirstSheet;
            firstIxti = ixti;
        }
        // Relative parts or a second sheet make a formula of their own, not a list of areas.
        plain = plain && ixti == firstIxti && ((colFirst | colLast) & 0xC000) == 0 &&
                FItems[ixti].FirstSheet == FItems[ixti].LastSheet && FItems[ixti].DocumentIndex == local;
        // The area is added even when the formula is not plain, with the column taken from the low
        // byte.
        Name.Area.AddRect(rowFirst, rowLast, colFirst & 0xFF, colLast & 0xFF);
    }
    return plain;
}

// --- writing records ---

QByteArray TXLSLinkTable::GetSupbookData(int DocumentIndex) const {
    // The local and add-in documents are always rebuilt. Another document reuses the SUPBOOK body
    // read from the file and is encoded afresh only when it was created from formula text.
    const TXLSLinkDocument& doc = Documents(DocumentIndex);
    TEasyStream stream;
    if (doc.IsLocal) {
        stream.WriteWord(uint16_t(doc.SheetCount()));
        stream.WriteByte(0x01);
        stream.WriteByte(0x04);
    } else if (doc.IsAddin) {
        stream.WriteWord(1);
        stream.WriteByte(0x01);
        stream.WriteByte(0x3A);
    } else if (!doc.RawData.isEmpty()) {
        return doc.RawData;
    } else {
        stream.WriteWord(uint16_t(doc.SheetCount()));
        WriteString16(stream, EncodeDocumentPath(doc.DocumentName));
        for (int i = 0; i < doc.SheetCount(); ++i)
            WriteString16(stream, doc.SheetName(i));
    }
    return stream.Data();
}

QByteArray TXLSLinkTable::GetExternalNameData(int DocumentIndex, int NameIndex) const {
    // A name read from the file goes back byte for byte.
    const TXLSLinkName& name = Documents(DocumentIndex).Names(NameIndex);
    if (!name.RawData.isEmpty())
        return name.RawData;
    QString text = name.Name;
    if (text.startsWith(u'\''))
        text.remove(0, 1);
    if (text.endsWith(u'\''))
        text.chop(1);
    // The length field is one byte, so the text is capped at 255 characters after one apostrophe
    // is stripped from each end.
    text.truncate(255);
    TEasyStream stream;
    // Three zero words come before the length, and AddExternname reads the second of them as the
    // sheet index.
    stream.WriteWord(0);
    stream.WriteWord(0);
    stream.WriteWord(0);
    stream.WriteByte(uint8_t(text.size()));
    stream.WriteByte(1);
    WriteUtf16(stream, text);
    // The formula of an add-in name: the #REF! constant.
    stream.WriteWord(2);
    stream.WriteByte(0x1C);
    stream.WriteByte(0x17);
    return stream.Data();
}

QByteArray TXLSLinkTable::GetExternsheetData() const {
    TEasyStream stream;
    // Entries are written in FItems order, so the indexes already stored in tokens stay valid.
    stream.WriteWord(uint16_t(FItems.size()));
    for (const TXLSLinkTableItem& item : FItems) {
        stream.WriteWord(item.DocumentIndex);
        stream.WriteWord(item.FirstSheet);
        stream.WriteWord(item.LastSheet);
    }
    return stream.Data();
}

bool TXLSLinkTable::RepeatsEarlierName(int NameIndex) const {
    // Only earlier names that are workbook-wide and not built in count, compared without case.
    const TXLSLinkName& name = FLocalDocument->Names(NameIndex);
    for (int i = 0; i < NameIndex; ++i) {
        const TXLSLinkName& earlier = FLocalDocument->Names(i);
        if (earlier.BuiltInName == binNoName && earlier.ScopeSheet < 0 &&
            earlier.Name.compare(name.Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

// A hidden function name, as LibreOffice writes it: function and procedure, and the formula #NAME?.
QByteArray FunctionNameData(const QString& Name) {
    TEasyStream stream;
    // The layout follows ParseNameData's offsets: flags, a zero shortcut, the length, a formula
    // length of 2, zeros up to offset 14, then option 1 and the text.
    stream.WriteWord(0x000B);
    stream.WriteByte(0);
    stream.WriteByte(uint8_t(Name.size()));
    stream.WriteWord(2);
    stream.WriteWord(0);
    stream.WriteWord(0);
    stream.WriteDWord(0);
    stream.WriteByte(1);
    WriteUtf16(stream, Name);
    stream.WriteByte(0x1C);
    stream.WriteByte(0x1D); // #NAME?
    return stream.Data();
}

// A NAME body: a built-in name is stored as its code, any other as UTF-16 text.
QByteArray NameRecordData(const TXLSLinkName& Name, uint16_t Flags, uint16_t Scope, const QByteArray& Formula,
                          const QByteArray& Extra) {
    // A built-in name has length 1, option byte 0 and one byte holding the enum value minus 1, the
    // inverse of ParseNameData's plus 1. Extra bytes follow the formula.
    const bool builtIn = Name.BuiltInName != binNoName;
    const QString text = Name.Name.left(255);
    TEasyStream stream;
    stream.WriteWord(Flags);
    stream.WriteByte(Name.Shortcut);
    stream.WriteByte(builtIn ? 1 : uint8_t(text.size()));
    stream.WriteWord(uint16_t(Formula.size()));
    stream.WriteWord(0); // reserved, must be 0
    stream.WriteWord(Scope);
    stream.WriteDWord(0);
    if (builtIn) {
        stream.WriteByte(0);
        stream.WriteByte(uint8_t(Name.BuiltInName - 1));
    } else {
        stream.WriteByte(1);
        WriteUtf16(stream, text);
    }
    stream.WriteBytes(Formula.constData(), int(Formula.size()));
    stream.WriteBytes(Extra.constData(), int(Extra.size()));
    return stream.Data();
}

} // namespace

QByteArray TXLSLinkTable::GetNameData(int NameIndex) {
    // A name built from areas may add an entry here. EXTERNSHEET data therefore has to be taken
    // after every NAME body has been built, or the new entry would be missing from it.
    const TXLSLinkName& name = FLocalDocument->Names(NameIndex);
    if (name.IsFunction)
        return FunctionNameData(name.Name.left(255));
    if (name.Kept)
        return NameRecordData(name, name.Options, uint16_t(name.ScopeSheet + 1), name.Tokens, name.Extra);
    const uint16_t ixti =
        uint16_t(FindOrAddSheetRef(GetLocalDocumentIndex(), name.SheetIndex, name.SheetIndex));
    TEasyStream areas;
    for (int i = 0; i < name.Area.Count(); ++i) {
        const TRangeRect rect = name.Area.Rect(i);
        // A named single cell goes as a cell reference, so that it reads back as one.
        const bool cell =
            name.BuiltInName == binNoName && rect.RowFrom == rect.RowTo && rect.ColumnFrom == rect.ColumnTo;
        // From the second area on, a union byte follows each area: two areas give area, area,
        // union. Two areas of 11 bytes make 23 bytes, and the prefix below brings that to 26.
        areas.WriteByte(cell ? 0x3A : 0x3B);
        areas.WriteWord(ixti);
        areas.WriteWord(rect.RowFrom);
        if (!cell)
            areas.WriteWord(rect.RowTo);
        areas.WriteWord(rect.ColumnFrom);
        if (!cell)
            areas.WriteWord(rect.ColumnTo);
        if (i >= 1)
            areas.WriteByte(0x10);
    }
    QByteArray formula = areas.Data();
    // A named range whose cells were all deleted stays a name, as #REF!, so that formulas using it
    // show that rather than an unknown name.
    if (name.Area.Count() == 0) {
        TEasyStream error; // an error reference of the name's sheet
        error.WriteByte(0x3C);
        error.WriteWord(ixti);
        error.WriteWord(0);
        error.WriteWord(0);
        formula = error.Data();
    }
    // A prefix byte and the length of the tokens after it, which ParseNameAreas skips when
    // reading.
    if (name.Area.Count() > 1) {
        TEasyStream prefix;
        prefix.WriteByte(0x29);
        prefix.WriteWord(uint16_t(formula.size()));
        formula.prepend(prefix.Data());
    }
    const bool builtIn = name.BuiltInName != binNoName;
    // A user name is workbook-wide unless it was made local to its sheet; one that repeats an earlier
    // workbook-wide name belongs to its sheet, so that no two names share one scope.
    const bool sheetScope = builtIn || name.ScopeSheet >= 0 || RepeatsEarlierName(NameIndex);
    // The scope is stored as the sheet index plus 1, and 0 means workbook-wide.
    return NameRecordData(name, builtIn ? NameBuiltIn : 0, sheetScope ? uint16_t(name.SheetIndex + 1) : 0,
                          formula, QByteArray());
}

// --- formula text ---

bool TXLSLinkTable::ParseLocalRef(QStringView Text, TXLSLinkParameters& Link) const {
    // Any ":" gives tlLocalRect, even "A1:A1".
    TRangeRect rect;
    if (!ParseSheetRangeRef(Text, rect))
        return false;
    SetArea(Link, rect);
    Link.LinkType = Text.contains(u':') ? tlLocalRect : tlLocalRef;
    return true;
}

bool TXLSLinkTable::ParseSheetRange(int DocumentIndex, const QString& SheetPart, bool AddMissing, int& First,
                                    int& Last) {
    // One sheet or two around a ":"; split by hand, as every reference to another sheet comes here.
    const QString part = Unquote(SheetPart);
    // Sheets missing from the document are added only when AddMissing is set (for external
    // documents); a missing sheet otherwise fails.
    const qsizetype colon = part.indexOf(u':');
    // More than one ":" fails. For example, "'Jan:Mar'" gives the indexes of Jan and Mar, and
    // "Jan" alone gives the same index twice.
    if (colon >= 0 && part.indexOf(u':', colon + 1) >= 0)
        return false;
    const QString names[2] = {colon < 0 ? part : part.left(colon),
                              colon < 0 ? QString() : part.mid(colon + 1)};
    const int count = colon < 0 ? 1 : 2;
    TXLSLinkDocument& doc = Documents(DocumentIndex);
    int indexes[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        const QString name = Unquote(names[i]);
        if (name.isEmpty())
            return false;
        const uint16_t index = doc.GetSheetIndex(name);
        if (index == 0xFFFF && !AddMissing)
            return false;
        indexes[i] = index == 0xFFFF ? doc.AddSheetName(name) : index;
    }
    First = indexes[0];
    Last = indexes[count - 1];
    return true;
}

bool TXLSLinkTable::ParseExternalName(const QString& Text, TXLSLinkParameters& Link) {
    // The bracket characters are dropped from the document part. Text without "!" keeps the whole
    // text as the name and an empty document, which FindOrAddDocument takes as the add-in
    // document: for example, "MYFUNC" becomes a new add-in name.
    const qsizetype bang = SheetSeparator(Text);
    QString document = bang >= 0 ? Unquote(Text.left(bang)) : QString();
    document.remove(u'[').remove(u']');
    const QString name = Unquote(Text.mid(bang + 1));
    if (!IsValidName(name))
        return false;
    const int docIndex = FindOrAddDocument(document);
    TXLSLinkDocument& doc = Documents(docIndex);
    uint16_t index = doc.GetNameIndex(name);
    if (index == 0xFFFF) {
        doc.AddName(name, TRangeRects(), binNoName, -1);
        index = uint16_t(doc.NameCount() - 1);
    }
    Link.LinkType = tlExternalName;
    // The entry names no sheet, and the name index is 1-based.
    Link.ExternSheetIndex = uint16_t(FindOrAddSheetRef(docIndex, XLSNoSheet, XLSNoSheet));
    Link.NameIndex = index + 1;
    return true;
}

bool TXLSLinkTable::ParseLinkText(TXLSLinkParameters& Link) {
    // Attempts in order: a plain reference, a repeat of the last sheet part, a reference qualified
    // by a sheet or document, a name of a named sheet, a name in scope of the formula's sheet, and
    // finally an external or add-in name.
    const QString text = Link.LinkText.trimmed();
    if (text.isEmpty())
        return false;
    if (ParseLocalRef(text, Link))
        return true;
    const qsizetype bang = SheetSeparator(text);
    if (bang > 0) {
        const QStringView refPart = QStringView(text).sliced(bang + 1);
        TXLSLinkParameters ref;
        // When the sheet part is textually the same as the previous one, its entry is reused
        // without resolving the sheet again.
        if (FLastSheetPart && QStringView(text).first(bang) == FLastSheetPart->Text &&
            ParseLocalRef(refPart, ref)) {
            const QString linkText = Link.LinkText;
            Link = ref;
            Link.LinkText = linkText;
            Link.ExternSheetIndex = FLastSheetPart->ExternSheetIndex;
            Link.LinkType = ref.LinkType == tlLocalRect ? tl3dRect
                            : FLastSheetPart->Range     ? tl3dRefMsheet
                                                        : tl3dRef;
            return true;
        }
        const QString sheetPart = Unquote(text.left(bang));
        if (ParseLocalRef(refPart, ref)) {
            // For example, "C:\dir\[Book.xls]Sheet1" gives document "C:\dir\Book.xls" and sheet
            // part "Sheet1"; an add-in document cannot hold cells.
            const qsizetype open = sheetPart.indexOf(u'['), close = sheetPart.indexOf(u']');
            int docIndex = GetLocalDocumentIndex();
            if (open >= 0 && close > open) {
                docIndex =
                    FindOrAddDocument(sheetPart.left(open) + sheetPart.mid(open + 1, close - open - 1));
                if (Documents(docIndex).IsAddin)
                    return false;
            }
            const bool external = docIndex != GetLocalDocumentIndex();
            int first = 0, last = 0;
            // close is read only for an external document, when the bracket pair was found.
            if (ParseSheetRange(docIndex, external ? sheetPart.mid(close + 1) : sheetPart, external, first,
                                last)) {
                const TXLSLinkParameters keep = Link;
                Link = ref;
                Link.LinkText = keep.LinkText;
                Link.ExternSheetIndex = uint16_t(FindOrAddSheetRef(docIndex, first, last));
                if (external)
                    Link.LinkType = ref.LinkType == tlLocalRect ? tlExternal3dRect : tlExternal3dRef;
                else if (ref.LinkType == tlLocalRect)
                    Link.LinkType = tl3dRect;
                else
                    Link.LinkType = first == last ? tl3dRef : tl3dRefMsheet;
                // Only local sheet parts are cached, because only they are resolved without adding
                // sheets.
                if (!external)
                    FLastSheetPart = TLastSheetPart{text.left(bang), Link.ExternSheetIndex, first != last};
                return true;
            }
            // A reference into a sheet the workbook does not have is no valid formula.
            return false;
        }
        // Handles "Sheet2!Tax" when Tax is local to Sheet2; a name with another scope falls
        // through to the search below.
        const uint16_t sheet = FLocalDocument->GetSheetIndex(sheetPart);
        const uint16_t local =
            sheet == 0xFFFF ? 0xFFFF : FLocalDocument->GetNameIndex(Unquote(refPart.toString()), sheet);
        if (local != 0xFFFF && FLocalDocument->Names(local).ScopeSheet == sheet) {
            Link.LinkType = tlName;
            Link.NameIndex = local + 1;
            return true;
        }
    }
    // Ranked by the formula's sheet, so a name local to that sheet wins over a workbook-wide one.
    const uint16_t nameIndex = FLocalDocument->GetNameIndex(text, FFormulaSheet);
    if (nameIndex != 0xFFFF) {
        Link.LinkType = tlName;
        Link.NameIndex = nameIndex + 1;
        return true;
    }
    return ParseExternalName(text, Link);
}

void TXLSLinkTable::CompileLinkText(TXLSLinkParameters& Link) const {
    QString text, sheetText, nameText;
    // A local name is handled by NameLinkText. For a sheet entry, the document and sheet range
    // come from the entry, and the "!" is added here only for external names.
    if (Link.LinkType == tlSheet || Link.LinkType == tlExternalName) {
        if (Link.ExternSheetIndex >= FItems.size())
            LinkTableError();
        const TXLSLinkTableItem& item = FItems[Link.ExternSheetIndex];
        if (item.DocumentIndex >= FDocuments.size())
            LinkTableError();
        const TXLSLinkDocument& doc = *FDocuments[item.DocumentIndex];
        text = doc.DocumentName;
        if (Link.LinkType == tlSheet) {
            if (item.FirstSheet >= doc.SheetCount() || item.LastSheet >= doc.SheetCount())
                LinkTableError();
            sheetText = doc.SheetName(item.FirstSheet);
            if (item.LastSheet != item.FirstSheet)
                sheetText += u':' + doc.SheetName(item.LastSheet);
        } else {
            if (Link.NameIndex >= doc.NameCount())
                LinkTableError();
            nameText = doc.Names(Link.NameIndex).Name;
        }
    } else if (Link.LinkType == tlName) {
        Link.LinkText = NameLinkText(Link.NameIndex, FFormulaSheet);
        return;
    }
    if (!sheetText.isEmpty()) {
        if (!text.isEmpty()) {
            const qsizetype slash = text.lastIndexOf(u'\\');
            // Brackets go around the file part: "C:\dir\Book.xls" with "Sheet1" gives
            // "'C:\dir\[Book.xls]Sheet1'".
            text = text.left(slash + 1) + u'[' + text.mid(slash + 1) + u']';
        }
        text += sheetText;
    }
    if (!text.isEmpty())
        text = Quote(text);
    if (Link.LinkType == tlExternalName && !text.isEmpty())
        text += u'!';
    // A name containing a space is quoted unless it already starts with an apostrophe.
    if (nameText.contains(u' ') && !nameText.startsWith(u'\''))
        nameText = Quote(nameText);
    Link.LinkText = text + nameText;
}

QString TXLSLinkTable::NameLinkText(int NameIndex, int FormulaSheet) const {
    // NameIndex is 0-based here, and out of range throws.
    if (NameIndex < 0 || NameIndex >= FLocalDocument->NameCount())
        LinkTableError();
    const TXLSLinkName& name = FLocalDocument->Names(NameIndex);
    QString text = name.Name;
    if (text.contains(u' ') && !text.startsWith(u'\''))
        text = Quote(text);
    // A name local to another sheet than the formula's goes with its sheet.
    const int scope = name.ScopeSheet;
    // For example, "Tax" local to sheet 2 named Q3, used in a formula on sheet 0, gives
    // "'Q3'!Tax".
    if (scope >= 0 && scope != FormulaSheet && scope < FLocalDocument->SheetCount())
        text = Quote(FLocalDocument->SheetName(scope)) + u'!' + text;
    return text;
}

// --- document paths ---

QString EncodeDocumentPath(const QString& Path) {
    // "C:\dir\Book.xls" becomes 0x01 0x01 "C" "dir" 0x03 "Book.xls": the drive gets a 0x01 marker,
    // each backslash becomes 0x03, and the leading 0x01 is added last. A UNC path starts with 0x01
    // "@". A "|" also becomes 0x03 but drops the leading 0x01.
    QString text = Path.trimmed();
    QString result;
    qsizetype i = 0;
    if (text.startsWith(QStringLiteral("\\\\"))) {
        result += QChar(0x01) + QStringLiteral("@");
        i = 2;
    } else if (text.size() >= 2 && text[1] == u':' && text[0].isLetter()) {
        result += QChar(0x01);
        result += text[0];
        i = 2;
        if (i < text.size() && text[i] == u'\\')
            ++i;
    }
    bool prefix = true;
    for (; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            result += QChar(0x03);
        } else if (text[i] == u'|') {
            result += QChar(0x03);
            prefix = false;
        } else {
            result += text[i];
        }
    }
    return prefix ? QChar(0x01) + result : result;
}

QString DecodeDocumentPath(const QString& Encoded, bool EightBit) {
    // Without the leading 0x01 the text is returned unchanged, except that 8-bit text maps 0x03 to
    // "|".
    if (!Encoded.startsWith(QChar(0x01)))
        return EightBit ? QString(Encoded).replace(QChar(0x03), u'|') : Encoded;
    QString result;
    for (qsizetype i = 1; i < Encoded.size(); ++i) {
        const QChar c = Encoded[i];
        if (c == QChar(0x02) || c == QChar(0x03)) {
            result += u'\\';
        } else if (c == QChar(0x01) && i + 1 < Encoded.size()) {
            // "@" restores the two leading backslashes. Any other character is a drive letter:
            // "C:" gets a backslash when more text follows, so the example above decodes back to
            // "C:\dir\Book.xls".
            const QChar next = Encoded[++i];
            if (next == u'@') {
                result += QStringLiteral("\\\\");
            } else {
                result += next + QStringLiteral(":");
                if (i + 1 < Encoded.size())
                    result += u'\\';
            }
        } else {
            result += c;
        }
    }
    // A trailing separator is dropped, so a path ending in 0x03 gives no final backslash.
    if (result.endsWith(u'\\'))
        result.chop(1);
    return result;
}
