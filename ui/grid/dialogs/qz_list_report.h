#pragma once

#include <QFont>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

class QObject;
class QPagedPaintDevice;
class TDataSet;

// Where a list report goes on pages of one layout, in points from the top left of the printable area.
// Columns that do not fit beside one another go to a further set of pages across (a "band"); each band
// prints every row, so a page is one band of one run of rows. Only the layout decides the pages, never the
// device's resolution: the preview, a printer and the PDF of one layout have the same pages.
struct TQzListPagination {
    struct TPage {
        int Band = 0;
        int FirstRow = 0;
        int RowCount = 0;
    };
    QSizeF Area;     // the printable area
    double Line = 0; // one row
    double TitleHeight = 0;
    std::vector<double> Widths;          // of each column, the gap after it not included
    double Gap = 0;                      // between columns
    std::vector<std::vector<int>> Bands; // the columns of each band, left to right
    std::vector<TPage> Pages;            // in print order: the bands of a run of rows, then the next run

    int PageCount() const { return static_cast<int>(Pages.size()); }
    // The left edge of each column of a band.
    std::vector<double> Lefts(int Band) const;
};

// A printed list of a dataset's records: the title, one column per chosen field (its display label as
// heading, its display width in characters as width), one line per record, and the page numbers. The
// records are read once; the list then prints on a printer or into a PDF file and writes itself as CSV
// or plain text.
class TQzListReport {
public:
    TQzListReport(const QStringList& FieldNames, const QString& Title);

    QFont Font;
    // The paper, orientation and margins the list is printed on unless a device brings its own.
    QPageLayout PageLayout;
    const QString& Title() const { return FTitle; }
    const QStringList& Headers() const { return FHeaders; }
    const std::vector<QStringList>& Rows() const { return FRows; }
    const std::vector<int>& Widths() const { return FWidths; }

    // Reads the display texts of the records, first to last, with the dataset's controls disabled;
    // the cursor comes back to where it was. A field the dataset lacks raises.
    void Prepare(QObject* Window, TDataSet& DataSet);
    TQzListPagination Paginate(const QPageLayout& Layout) const;
    // Paints every page on the device (a printer, or a PDF printer) in the device's page layout; returns
    // the number of pages.
    int Print(QPagedPaintDevice& Device) const;
    void SaveToPdf(const QString& FileName, const QPageLayout& Layout) const;
    void SaveToPdf(const QString& FileName) const { SaveToPdf(FileName, PageLayout); }
    // Comma-separated, a heading line first; texts with a comma, quote or line break are quoted.
    QString ToCsv() const;
    // Columns padded to their widths, a heading line first.
    QString ToText() const;
    // By the file's extension: ".pdf" (on pages of the layout), ".csv", else plain text.
    void SaveToFile(const QString& FileName, const QPageLayout& Layout) const;
    void SaveToFile(const QString& FileName) const { SaveToFile(FileName, PageLayout); }

private:
    QStringList FFieldNames;
    QString FTitle;
    QStringList FHeaders;
    std::vector<int> FWidths; // characters
    std::vector<QStringList> FRows;
};
