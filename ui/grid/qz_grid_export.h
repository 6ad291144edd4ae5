#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDataSet;
class TField;
class TQZRXDBGrid;
class TQzColumn;

// The fixed texts of a password-protected spreadsheet export: the verification text enciphered under
// the password, and the marker after it. A reader of such files must use the same two.
inline const QString ExcelSifreKontrolMetni = QStringLiteral("QZSIFRE1");
inline const QString ExcelSifreIsaretMetni = QStringLiteral("QZSIFRELI1");

// The grid's exports of its dataset through its visible columns: the tab-separated text file a
// spreadsheet program opens, XML, HTML and the HTML body of a mail. Each walks the whole dataset from
// its first record, shows its progress on the grid's status bar and lets the window stay live.
class TQzGridExport {
public:
    explicit TQzGridExport(TQZRXDBGrid& Grid) : FGrid(Grid) {}

    // Writes DosyaAdi + N + ".txt" (the first N whose file can be written) and opens it with the
    // spreadsheet program: DosyaDurum 3 LibreOffice Calc, otherwise the spreadsheet program the
    // desktop chooses.
    void SpreadsheetText(const QString& DosyaAdi, int DosyaDurum, const QString& Password);
    void Xml(const QString& DosyaAdi);
    void Html(const QString& DosyaAdi);
    QString MailHtml();

    // How many numbered text files an export tries before it gives up.
    static constexpr int NumberedFileLimit = 100;
    // The first of Base1.Ext, Base2.Ext, ... that can be written (none there, or a file the user may
    // write); raises after the limit. Nothing is opened or emptied here.
    static QString NumberedFileName(const QString& Base, const QString& Ext);
    // Replaces the file with the bytes atomically: on any failure the earlier file stays whole.
    static void WriteFileBytes(const QString& FileName, const QByteArray& Bytes);

    // The text of a field as every export starts from it: the display text (a memo's whole text),
    // tabs as blanks and each line break as one blank.
    static QString CellText(const TField& Field);
    // The visible columns with a field, in their shown order.
    std::vector<TQzColumn*> VisibleColumns() const;
    // Walks every record from the first, calling Record for each, with progress and message pumping.
    // Ends with EAbort when the window or the dataset goes away during the walk.
    static void Walk(TQZRXDBGrid& Grid, const QString& Statement,
                     const std::function<void(TDataSet&)>& Record);
    // Creates the folder of DosyaAdi when it is missing.
    static void MakeFolder(const QString& DosyaAdi);
    // Writes lines, each ended by CR LF, as UTF-8 with a byte-order mark.
    static void WriteUtf8Lines(const QString& FileName, const QStringList& Lines);

private:
    QStringList SpreadsheetCells(const TField& Field) const;
    QString SpreadsheetHeader(const std::vector<TQzColumn*>& Columns, const QString& Password) const;
    QString SpreadsheetLine(const std::vector<TQzColumn*>& Columns, const QString& Password) const;
    QString HtmlLine(const std::vector<TQzColumn*>& Columns) const;
    QString MailLine(const std::vector<TQzColumn*>& Columns) const;
    QString Translate(const QString& Text) const;

    TQZRXDBGrid& FGrid;
};
