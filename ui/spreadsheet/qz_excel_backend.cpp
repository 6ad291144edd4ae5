/*
 * Backs the spreadsheet component with an in-process workbook file. Open loads a native file
 * directly, or converts any other format to a temporary .xls first and records what that format
 * could not hold; Save refuses while that record is non-empty, then writes natively or through a
 * temporary .xls converted to the target name. Every cell and sheet operation goes through FSheet,
 * the current sheet, which InsertSheet and DeleteSheet move so it keeps naming the same sheet
 * where it still exists. Rows and columns are 0-based: writes raise outside the format's limits,
 * while reads there give an empty result. Open must precede the other calls, since Book and FSheet
 * dereference the file it creates.
 */
#include "ui/spreadsheet/qz_excel_backend.h"

#include "platform/exception.h"
#include "ui/spreadsheet/qz_office_convert.h"
#include "workbook/core/range_rects.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_range.h"
#include "workbook/model/xls_rows_cols.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/number_format.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// System colours (high byte set) and the markers stand for "no colour of its own".
bool IsPlainColor(TColor Value) {
    // Only a zero high byte counts as a colour of its own; the window colour 0xFF000005, for
    // example, gives false and so means no fill.
    return (Value & 0xFF000000u) == 0;
}

class TWorkbookBackend final : public IQzExcelBackend {
public:
    // Any earlier book is replaced and FDropped cleared, so a plain file opened after a converted
    // one can be saved again.
    void Open(const QString& FileName, int SheetIndex, int NewSheets) override {
        FFile = std::make_unique<TXLSFile>();
        FDropped.clear();
        if (QFileInfo::exists(FileName)) {
            if (TQzOfficeConvert::IsNativeFile(FileName)) {
                FFile->OpenFile(FileName);
            } else {
                // The temporary directory, with its converted copy, is removed when work leaves
                // scope, after OpenFile has read the copy.
                QTemporaryDir work;
                const QString copy = work.filePath(QStringLiteral("converted.xls"));
                TQzOfficeConvert::Convert(FileName, copy);
                FFile->OpenFile(copy);
                FDropped = TQzOfficeConvert::WhatXlsDrops(FileName);
                FDroppedFrom = FileName;
            }
        } else {
            // A missing file starts a new book with at least one sheet: NewSheets 0 still gives a
            // single "Sayfa1".
            TSheets& sheets = FFile->Workbook().Sheets();
            sheets.Clear();
            for (int i = 1; i <= std::max(1, NewSheets); ++i)
                sheets.Add(QStringLiteral("Sayfa%1").arg(i));
        }
        // The index is checked against the sheets actually present, so a page number past the end
        // raises here, at open time.
        SetCurrentSheet(SheetIndex);
    }

    void Close() override {
        FFile.reset();
        FSheet = nullptr;
        FDropped.clear();
    }

    // A book read from a file the .xls format could not hold whole is never written: whatever the
    // target, it would hold less than that file.
    void Save(const QString& FileName) override {
        // The check comes before anything is written, so an existing target file is left
        // untouched.
        if (!FDropped.isEmpty())
            throw Exception(
                QStringLiteral("%1 dosyası .xls biçimine sığmadığından eksik okundu; %2 okunamadı. "
                               "Kaydedilirse bunlar kaybolur: kitap kaydedilmedi (%3).")
                    .arg(FDroppedFrom, FDropped, FileName));
        if (TQzOfficeConvert::IsNativeName(FileName)) {
            FFile->SaveAs(FileName);
            return;
        }
        // Other formats are written as .xls into a temporary directory and then converted to the
        // requested name.
        QTemporaryDir work;
        const QString native = work.filePath(QStringLiteral("native.xls"));
        FFile->SaveAs(native);
        TQzOfficeConvert::Convert(native, FileName);
    }

    QString NotRead() const override { return FDropped; }

    int SheetCount() const override { return Book().Sheets().Count(); }
    int CurrentSheet() const override { return FSheet ? FSheet->Index() : -1; }

    void SetCurrentSheet(int Index) override {
        // The message shows the 1-based page number the caller gave.
        if (Index < 0 || Index >= SheetCount())
            throw Exception(QStringLiteral("Sayfa bulunamadı: %1 (dosyada %2 sayfa var)")
                                .arg(Index + 1)
                                .arg(SheetCount()));
        FSheet = &Book().Sheets()[Index];
    }

    int SheetIndexOf(const QString& Name) const override {
        const TSheet* sheet = Book().SheetByName(Name);
        return sheet ? sheet->Index() : -1;
    }

    // Only the selection flags change; FSheet, which every read and write uses, stays where it
    // was.
    void SetActiveSheet(int Index) override {
        TSheets& sheets = Book().Sheets();
        for (int i = 0; i < sheets.Count(); ++i)
            sheets[i].SetSelected(i == Index);
    }

    void InsertSheet(int Index, const QString& Name) override {
        const int current = CurrentSheet();
        Book().Sheets().AddTo(std::clamp(Index, 0, SheetCount()), Name);
        // Keeps FSheet on the same sheet: with current 2, inserting at 2 or at 1 shifts it to
        // index 3; inserting at 3 leaves it at 2.
        FSheet = &Book().Sheets()[current >= Index ? current + 1 : current];
    }

    void DeleteSheet(int Index) override {
        if (Index < 0 || Index >= SheetCount())
            throw Exception(QStringLiteral("Sayfa bulunamadı: %1").arg(Index + 1));
        if (SheetCount() == 1)
            throw Exception(QStringLiteral("Çalışma kitabının tek sayfası silinemez."));
        const int current = CurrentSheet();
        Book().Sheets().Delete(Index);
        // A sheet after the deleted one moves down one; when the current sheet itself is deleted,
        // FSheet takes the sheet that moved into its place, or the new last sheet. Example with
        // four sheets, current 3, delete 3: min(3, 2) gives 2.
        FSheet = &Book().Sheets()[current > Index ? current - 1 : std::min(current, SheetCount() - 1)];
    }

    QVariant Value(int Row, int Col) const override {
        const TCell* cell = Find(Row, Col);
        return cell ? cell->Value() : QVariant();
    }

    QString DisplayText(int Row, int Col) const override {
        const TCell* cell = Find(Row, Col);
        if (!cell)
            return {};
        // The cell's number format decides the text, as a spreadsheet would show it.
        const TNumberFormat format = Book().FormatStrings().Format(cell->FormatStringIndex());
        return FormatCellValue(cell->Value(), format.ifmt, format.FormatString);
    }

    void SetValue(int Row, int Col, const QVariant& Value) override { Cell(Row, Col)->SetValue(Value); }
    void CheckValueWrite(int Row, int Col) const override {
        const int row = CheckRow(Row), col = CheckCol(Col);
        FSheet->CheckCellsWrite({uint16_t(row), uint16_t(row), uint8_t(col), uint8_t(col), 0});
    }
    void SetNumberFormat(int Row, int Col, const QString& Format) override {
        // "General" is the built-in format at the head of the table.
        Cell(Row, Col)->SetFormatStringIndex(Format.compare(QLatin1String("General"), Qt::CaseInsensitive) ==
                                                     0
                                                 ? 0
                                                 : Book().FormatStrings().AddOrFindFormat(Format));
    }
    void SetHAlign(int Row, int Col, TCellHAlignment Value) override { Cell(Row, Col)->SetHAlign(Value); }
    void SetFontName(int Row, int Col, const QString& Value) override { Cell(Row, Col)->SetFontName(Value); }
    void SetFontSize(int Row, int Col, int Points) override {
        // Sizes are clamped to 1 to 409 points, so 500 becomes 409 and 0 becomes 1.
        Cell(Row, Col)->SetFontHeight(std::clamp(Points, 1, 409));
    }
    void SetFontColor(int Row, int Col, TColor Value) override {
        Cell(Row, Col)->SetFontColorRGB(ColorToRGB(Value));
    }
    void SetBackColor(int Row, int Col, TColor Value) override {
        TCell* cell = Cell(Row, Col);
        // A system colour removes any fill the cell already had rather than leaving it.
        if (!IsPlainColor(Value)) {
            cell->SetFillPattern(xlPatternNone);
            return;
        }
        // Background and foreground get the same colour so the solid fill shows Value whichever
        // one the pattern draws.
        cell->SetFillPattern(xlPatternSolid);
        cell->SetFillPatternBGColorRGB(Value);
        cell->SetFillPatternFGColorRGB(Value);
    }
    void SetFontBold(int Row, int Col, bool Value) override { Cell(Row, Col)->SetFontBold(Value); }
    void SetFontItalic(int Row, int Col, bool Value) override { Cell(Row, Col)->SetFontItalic(Value); }
    void SetFontUnderline(int Row, int Col, bool Value) override { Cell(Row, Col)->SetFontUnderline(Value); }

    void AutoFitColumn(int Col) override { FSheet->Columns().AutoFit(Col, Col); }
    void SetColumnWidth(int Col, double Chars) override {
        // Widths are clamped to 0 to 255 characters.
        FSheet->Columns().GetColumn(CheckCol(Col))->SetWidth(std::clamp(Chars, 0.0, 255.0));
    }
    void SetRowHeight(int Row, double Points) override {
        FSheet->Rows().GetRow(CheckRow(Row))->SetHeight(std::clamp(Points, 0.0, 409.0));
    }
    void GroupRows(int From, int To) override { FSheet->GroupRows(CheckRow(From), CheckRow(To)); }
    void MergeCells(const QString& A1Range) override {
        TRange& range = FSheet->Ranges().AddFromA1Ref(A1Range);
        // A text that names no cells raises here instead of merging nothing.
        if (range.Empty())
            throw Exception(QStringLiteral("Geçersiz hücre aralığı: %1").arg(A1Range));
        range.MergeCells();
    }

    int UsedRows() const override {
        TRangeRect rect;
        // The used rectangle is 0-based and inclusive, so a last used row of index 9 reports 10
        // rows; an empty sheet reports 0.
        return FSheet->GetUsedRect(rect) ? rect.RowTo + 1 : 0;
    }
    int UsedColumns() const override {
        TRangeRect rect;
        return FSheet->GetUsedRect(rect) ? rect.ColumnTo + 1 : 0;
    }

private:
    TWorkbook& Book() const { return FFile->Workbook(); }
    // Writers raise on a row outside 0 to XLSMaxRow; the message shows it 1-based.
    static int CheckRow(int Row) {
        if (Row < 0 || Row > XLSMaxRow)
            throw Exception(QStringLiteral("Geçersiz satır: %1").arg(Row + 1));
        return Row;
    }
    static int CheckCol(int Col) {
        if (Col < 0 || Col > XLSMaxColumn)
            throw Exception(QStringLiteral("Geçersiz sütun: %1").arg(Col + 1));
        return Col;
    }
    TCell* Cell(int Row, int Col) const { return FSheet->Cells().GetCell(CheckRow(Row), CheckCol(Col)); }
    // Reads never raise: an out-of-range position gives null, so Value returns an empty QVariant
    // and DisplayText an empty text.
    const TCell* Find(int Row, int Col) const {
        return Row < 0 || Col < 0 || Row > XLSMaxRow || Col > XLSMaxColumn
                   ? nullptr
                   : FSheet->Cells().FindCell(Row, Col);
    }

    std::unique_ptr<TXLSFile> FFile;
    // What the file opened held that the .xls format could not (empty when nothing), and its name.
    QString FDropped, FDroppedFrom;
    // Null before Open and after Close, which CurrentSheet reports as -1.
    TSheet* FSheet = nullptr;
};

} // namespace

// The only way callers obtain this implementation, which stays hidden in this file.
std::unique_ptr<IQzExcelBackend> NewWorkbookBackend() {
    return std::make_unique<TWorkbookBackend>();
}
