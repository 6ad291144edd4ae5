#pragma once

#include "workbook/core/range_rects.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum TXLSLinkType {
    tlUnknown,
    tlLocalRef,
    tlLocalRect,
    tl3dRef,
    tl3dRefMsheet,
    tl3dRect,
    tlSheet,
    tlName,
    tlExternalName,
    tlExternal3dRef,
    tlExternal3dRect,
};

// The built-in name code of the file format is the ordinal - 1.
enum TXLSBuiltInName {
    binNoName,
    binConsolidateArea,
    binAutoOpen,
    binAutoClose,
    binExtract,
    binDatabase,
    binCriteria,
    binPrintArea,
    binPrintTitles,
    binRecorder,
    binDataForm,
    binAutoActivate,
    binAutoDeactivate,
    binSheetTitle,
    binFilterDatabase,
};

QString BuiltInNameText(TXLSBuiltInName Name);

// What formula code and the link table exchange about one reference or name.
struct TXLSLinkParameters {
    QString LinkText;
    TXLSLinkType LinkType = tlUnknown;
    uint16_t ExternSheetIndex = 0;
    uint16_t RowFrom = 0, RowTo = 0;
    uint8_t ColumnFrom = 0, ColumnTo = 0;
    bool RowFromIsAbsolute = false, RowToIsAbsolute = false;
    bool ColumnFromIsAbsolute = false, ColumnToIsAbsolute = false;
    uint16_t NameIndex = 0; // 1-based
};

// A defined name (of the workbook) or an external name (of a supporting document).
struct TXLSLinkName {
    QString Name;
    int SheetIndex = -1; // the 0-based sheet a defined name belongs to, -1 while unknown
    TRangeRects Area;
    TXLSBuiltInName BuiltInName = binNoName;
    // A hidden name through which formulas call a function the file format has no number for.
    bool IsFunction = false;
    QByteArray RawData;   // the record body as read
    uint16_t Options = 0; // the record's flags: hidden, function, built-in and the like
    uint8_t Shortcut = 0;
    int ScopeSheet = -1; // the 0-based sheet a name is local to; -1 for a name of the workbook
    // The definition is nothing but absolute areas of one sheet, as named ranges and print areas are.
    bool AreaList = false;
    // A name written as its definition's tokens (a constant, a formula, a name local to a sheet or
    // a hidden one) instead of as its areas.
    bool Kept = false;
    QByteArray Tokens, Extra; // the definition's tokens and the data of its array constants
};

// Flags of a NAME record.
constexpr uint16_t NameHidden = 0x0001;
constexpr uint16_t NameFunction = 0x0002;
constexpr uint16_t NameBuiltIn = 0x0020;

// A supporting document: the workbook itself, another workbook or the add-in pseudo-document.
class TXLSLinkDocument {
public:
    QString DocumentName; // empty for the workbook itself and the add-in document
    bool IsLocal = false;
    bool IsAddin = false;
    QByteArray RawData; // the SUPBOOK body as read

    TXLSLinkName& AddName(const QString& Name, const TRangeRects& Area, TXLSBuiltInName BuiltInName,
                          int SheetIndex);
    TXLSLinkName& AddNameObject(std::unique_ptr<TXLSLinkName> NewName);
    // Appends unless present; returns the sheet's index.
    int AddSheetName(const QString& SheetName);
    // Exact matches; 0xFFFF when absent. Of names that share a text, the one local to Sheet is found
    // first, then the workbook's.
    uint16_t GetNameIndex(const QString& Name, int Sheet = -1) const;
    uint16_t GetSheetIndex(const QString& SheetName) const;
    int NameCount() const { return int(FNames.size()); }
    TXLSLinkName& Names(int Index) const { return *FNames.at(size_t(Index)); }
    int SheetCount() const { return int(FSheetNames.size()); }
    const QString& SheetName(int Index) const { return FSheetNames.at(Index); }
    void ClearData();
    bool IsExternal() const { return !IsLocal && !IsAddin; }

private:
    QStringList FSheetNames;
    QHash<QString, int> FSheetIndexes; // the first index of each name
    std::vector<std::unique_ptr<TXLSLinkName>> FNames;
};

// One entry of the sheet-reference table: a document and a range of its sheets.
struct TXLSLinkTableItem {
    uint16_t DocumentIndex = 0;
    uint16_t FirstSheet = 0;
    uint16_t LastSheet = 0;
    bool operator==(const TXLSLinkTableItem&) const = default;
};

// Sheet reference used by external names.
constexpr uint16_t XLSNoSheet = 0xFFFE;

// Supporting documents, sheet references and names of one workbook. The workbook itself is always
// one of the documents; its sheet names are what 3-D references resolve against, so whoever
// compiles formulas adds the workbook's sheets to LocalDocument() first.
class TXLSLinkTable {
public:
    TXLSLinkTable();

    void Clear();
    void ClearLocalDocumentData();

    int DocumentCount() const { return int(FDocuments.size()); }
    TXLSLinkDocument& Documents(int Index) const { return *FDocuments.at(size_t(Index)); }
    int ItemCount() const { return int(FItems.size()); }
    const TXLSLinkTableItem& Items(int Index) const { return FItems.at(size_t(Index)); }
    uint16_t GetLocalDocumentIndex() const;
    TXLSLinkDocument& LocalDocument() const { return *FLocalDocument; }

    // A sheet reference (local, i, i) for every local sheet i.
    void AddLocalSheetIndexes();
    int FindOrAddSheetRef(int DocumentIndex, int FirstSheet, int LastSheet);
    int FindOrAddDocument(const QString& Name);
    // The 1-based index of the workbook's hidden function name Name ("_xlfn.IFERROR"), added when missing.
    uint16_t FindOrAddFunctionName(const QString& Name);

    // Reading: record bodies with their continuations joined. Malformed bodies raise EXLSError.
    void AddSupbook(const QByteArray& SupbookRawData);
    void AddExternname(const QByteArray& ExternnameRawData);
    void AddExternsheet(const QByteArray& ExternsheetRawData);
    void AddName(const QByteArray& NameRawData);
    bool ParseNameData(TXLSLinkName& Name);

    // Writing: record bodies.
    QByteArray GetSupbookData(int DocumentIndex) const;
    QByteArray GetExternalNameData(int DocumentIndex, int NameIndex) const;
    QByteArray GetExternsheetData() const;
    QByteArray GetNameData(int NameIndex);

    // Formulas: reference text to parameters (false when it is no valid reference or name) and
    // back for tlSheet, tlName and tlExternalName (EXLS_INVALIDLINKTABLE on a bad index).
    bool ParseLinkText(TXLSLinkParameters& Link);
    // The sheet whose formulas are compiled, for names local to a sheet; -1 for none.
    void SetFormulaSheet(int Sheet) { FFormulaSheet = Sheet; }
    void CompileLinkText(TXLSLinkParameters& Link) const;
    // The text of a defined name (0-based index) in a formula of FormulaSheet: a name local to another
    // sheet goes with its sheet ("'Veri'!Yerel"); with -1 every local name does.
    QString NameLinkText(int NameIndex, int FormulaSheet) const;

private:
    bool ParseLocalRef(QStringView Text, TXLSLinkParameters& Link) const;
    bool ParseSheetRange(int DocumentIndex, const QString& SheetPart, bool AddMissing, int& First, int& Last);
    bool ParseExternalName(const QString& Text, TXLSLinkParameters& Link);
    bool RepeatsEarlierName(int NameIndex) const;
    // Fills the name's areas from its definition; true when the definition is nothing else.
    bool ParseNameAreas(TXLSLinkName& Name, const QByteArray& Formula) const;

    std::vector<std::unique_ptr<TXLSLinkDocument>> FDocuments;
    std::vector<TXLSLinkTableItem> FItems;
    TXLSLinkDocument* FLocalDocument = nullptr;
    int FFormulaSheet = -1;
    // The sheet part of the last reference into a sheet of this workbook and what it stands for: most
    // references of a formula, and of the formulas after it, name the same sheet.
    struct TLastSheetPart {
        QString Text;
        uint16_t ExternSheetIndex = 0;
        bool Range = false; // two sheets
    };
    std::optional<TLastSheetPart> FLastSheetPart;
};

// Document paths as SUPBOOK records store them.
QString EncodeDocumentPath(const QString& Path);
QString DecodeDocumentPath(const QString& Encoded, bool EightBit);

// The sheets of this workbook that reference text names before its "!" ('Veri'!A1, Veri:Hesap!A1),
// as the link table reads them, and what follows; false for text without a sheet part and for sheets
// of another workbook.
bool SplitSheetPart(const QString& Text, QStringList& Sheets, QString& Rest);
// The sheet part (without "!") of reference text for one sheet or a range of two.
QString SheetPartText(const QStringList& Sheets);

// A cell reference that lies inside the sheet (A1 to IV65536), with its "$" flags.
bool ParseSheetCellRef(QStringView Text, TCellCoord& Coord);
bool ParseSheetRangeRef(QStringView Text, TRangeRect& Rect);
