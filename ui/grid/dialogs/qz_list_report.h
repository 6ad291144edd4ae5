#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class QObject;
class QPagedPaintDevice;
class TDataSet;

// A printed list of a dataset's records: the title, one column per chosen field (its display label as
// heading, its display width in characters as width), one line per record, and the page numbers. The
// records are read once; the list then prints on a printer or into a PDF file and writes itself as CSV
// or plain text.
class TQzListReport {
public:
    TQzListReport(const QStringList& FieldNames, const QString& Title);

    QFont Font;
    const QString& Title() const { return FTitle; }
    const QStringList& Headers() const { return FHeaders; }
    const std::vector<QStringList>& Rows() const { return FRows; }
    const std::vector<int>& Widths() const { return FWidths; }

    // Reads the display texts of the records, first to last, with the dataset's controls disabled;
    // the cursor comes back to where it was. A field the dataset lacks raises.
    void Prepare(QObject* Window, TDataSet& DataSet);
    // Paints every page on the device (a printer, or a PDF printer); returns the number of pages.
    int Print(QPagedPaintDevice& Device) const;
    void SaveToPdf(const QString& FileName) const;
    // Comma-separated, a heading line first; texts with a comma, quote or line break are quoted.
    QString ToCsv() const;
    // Columns padded to their widths, a heading line first.
    QString ToText() const;
    // By the file's extension: ".pdf", ".csv", else plain text.
    void SaveToFile(const QString& FileName) const;

private:
    QStringList FFieldNames;
    QString FTitle;
    QStringList FHeaders;
    std::vector<int> FWidths; // characters
    std::vector<QStringList> FRows;
};
