#pragma once

#include "workbook/style/xls_format.h"

#include <QString>
#include <QVariant>
#include <memory>

// What spreadsheet automation asks of a workbook. Both kinds of TQzExcel (the Excel and the Calc
// flavour) run on one implementation of it, in-process on the workbook library. Rows and columns are
// 0-based and address the current sheet.
class IQzExcelBackend {
public:
    virtual ~IQzExcelBackend() = default;

    // Opens the file, or starts a new workbook of NewSheets sheets named "Sayfa1", ... when it does not
    // exist, and makes sheet SheetIndex current. Files the library does not read go through LibreOffice.
    virtual void Open(const QString& FileName, int SheetIndex, int NewSheets) = 0;
    virtual void Close() = 0;
    // Writes the workbook; names the library does not write (.xlsx, .ods, ...) go through LibreOffice.
    virtual void Save(const QString& FileName) = 0;
    // What the file opened held past the size of the .xls format, which was not read and keeps the
    // book from being saved; empty when everything was read.
    virtual QString NotRead() const = 0;

    virtual int SheetCount() const = 0;
    virtual int CurrentSheet() const = 0;
    virtual void SetCurrentSheet(int Index) = 0;
    // -1 when no sheet has the name.
    virtual int SheetIndexOf(const QString& Name) const = 0;
    // The sheet a spreadsheet program shows when it opens the file.
    virtual void SetActiveSheet(int Index) = 0;
    virtual void InsertSheet(int Index, const QString& Name) = 0;
    virtual void DeleteSheet(int Index) = 0;

    virtual QVariant Value(int Row, int Col) const = 0;
    // The text the cell shows, through its number format.
    virtual QString DisplayText(int Row, int Col) const = 0;
    // A value written to part of an array formula is refused (EXLSError) before anything changes.
    virtual void SetValue(int Row, int Col, const QVariant& Value) = 0;
    // Raises as SetValue would, for a caller that changes the cell's format before its value.
    virtual void CheckValueWrite(int Row, int Col) const = 0;
    virtual void SetNumberFormat(int Row, int Col, const QString& Format) = 0;
    virtual void SetHAlign(int Row, int Col, TCellHAlignment Value) = 0;
    virtual void SetFontName(int Row, int Col, const QString& Value) = 0;
    virtual void SetFontSize(int Row, int Col, int Points) = 0;
    virtual void SetFontColor(int Row, int Col, TColor Value) = 0;
    // A window or other system colour means no fill.
    virtual void SetBackColor(int Row, int Col, TColor Value) = 0;
    virtual void SetFontBold(int Row, int Col, bool Value) = 0;
    virtual void SetFontItalic(int Row, int Col, bool Value) = 0;
    virtual void SetFontUnderline(int Row, int Col, bool Value) = 0;

    virtual void AutoFitColumn(int Col) = 0;
    virtual void SetColumnWidth(int Col, double Chars) = 0;
    virtual void SetRowHeight(int Row, double Points) = 0;
    virtual void GroupRows(int From, int To) = 0;
    // An A1 range such as "B2:D3".
    virtual void MergeCells(const QString& A1Range) = 0;
    // One past the last used row and column (counted from A1); 0 for an empty sheet.
    virtual int UsedRows() const = 0;
    virtual int UsedColumns() const = 0;
};

std::unique_ptr<IQzExcelBackend> NewWorkbookBackend();
