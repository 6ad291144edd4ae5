/*
 * Writes the grid's visible columns that have a field out in one of four forms: a tab-separated
 * text file for a spreadsheet, an XML file, an HTML file, or the HTML body of a mail. Each form
 * builds its header from the column captions. Walk then moves the dataset from First to the end
 * and calls a per-record builder that reads each column's field at the current record, showing
 * progress and aborting when the window closes. Files are built in memory and written whole at the
 * end through SaveFileAtomic, then handed to the grid's ShellExec; the mail body is only returned.
 */
#include "ui/grid/qz_grid_export.h"

#include "data/db/field.h"
#include "foundation/core/utils_ciphers.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/atomic_file.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_export_progress.h"
#include "ui/grid/qz_export_text.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString LiraSign = QStringLiteral("\u20BA");
const QString MailCell = QStringLiteral("height:12px;font-family:Tahoma;font-size:12px;border-right:#000000 "
                                        "1px solid;border-bottom:#000000 1px solid\"");

bool IsStringField(const TField& Field) {
    return Field.InheritsFrom(TFieldType::ftString) || Field.InheritsFrom(TFieldType::ftWideString);
}

// A time stamp exported to the text file as two cells, a date and a time.
bool SplitsInTwo(const TField& Field) {
    // True for time stamp fields, except those whose name holds OZELALANTANIM_, which stay one
    // cell.
    return Field.DataType() == TFieldType::ftTimeStamp &&
           !Field.FieldName().contains(QStringLiteral("OZELALANTANIM_"));
}

QString Blanks(const QString& Text) {
    QString text = Text;
    // Each space becomes "&nbsp" so that the HTML keeps runs of blanks.
    return text.replace(QLatin1Char(' '), QStringLiteral("&nbsp"));
}
} // namespace

QString TQzGridExport::Translate(const QString& Text) const {
    return UiText(Text, FGrid.QzGenel1());
}

std::vector<TQzColumn*> TQzGridExport::VisibleColumns() const {
    std::vector<TQzColumn*> columns;
    for (int i = 0; i < FGrid.GridColumns().Count(); ++i) {
        TQzColumn* column = FGrid.GridColumns().Items(i);
        // Columns that are hidden or have no field are skipped. The same list drives both the
        // header and every line, so the two stay aligned.
        if (column->Visible() && column->Field())
            columns.push_back(column);
    }
    return columns;
}

QString TQzGridExport::CellText(const TField& Field) {
    // Blobs give their stored text and other fields their display text, with the format applied.
    // Tabs become spaces so a value never splits a tab-separated line, and FoldLineBreaks then
    // deals with line breaks.
    QString text = Field.IsBlob() ? Field.AsString() : Field.DisplayText();
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return TQzExportText::FoldLineBreaks(text);
}

void TQzGridExport::Walk(TQZRXDBGrid& Grid, const QString& Statement,
                         const std::function<void(TDataSet&)>& Record) {
    TDataSet* ds = Grid.DataSet();
    TQzExportProgress progress(Grid.StatusBar, Statement, ds->RecordCount());
    TQzDataSetWalk walk(&Grid, ds, TQzDataSetWalk::CallAfterScroll);
    ds->First();
    // Next comes after the record builder, so the first record built is the one First moved to.
    // Pump lets events run between records, and its false answer means the window closed.
    while (!ds->Eof()) {
        Record(*ds);
        ds->Next();
        progress.Step();
        if (!walk.Pump())
            Abort(); // the window closed: nothing is written and nothing of it is touched again
    }
}

void TQzGridExport::MakeFolder(const QString& DosyaAdi) {
    const QString folder = QFileInfo(DosyaAdi).path();
    // ForceDirectories is tried only when the folder is missing; if it fails, the folder's path
    // goes into the raised Exception.
    if (!QDir(folder).exists() && !ForceDirectories(folder))
        throw Exception(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder));
}

void TQzGridExport::WriteFileBytes(const QString& FileName, const QByteArray& Bytes) {
    try {
        SaveFileAtomic(FileName, Bytes);
    } catch (const EOSError& E) {
        // OS errors from the save come back as an Exception carrying the file name and the OS
        // message.
        throw Exception(QStringLiteral("Dosya yazılamadı: %1 (%2)").arg(FileName, E.Message()));
    }
}

void TQzGridExport::WriteUtf8Lines(const QString& FileName, const QStringList& Lines) {
    // The UTF-8 byte order mark comes first, and every line, the last one included, ends in CR LF.
    WriteFileBytes(FileName, "\xEF\xBB\xBF" + (Lines.join(CrLf) + CrLf).toUtf8());
}

QString TQzGridExport::NumberedFileName(const QString& Base, const QString& Ext) {
    // Tries Base1, Base2 and so on up to NumberedFileLimit, taking the first name that is free or
    // is a writable file, which is then overwritten. With report1.txt read-only and report2.txt
    // missing, report2.txt is used.
    for (int n = 1; n <= NumberedFileLimit; ++n) {
        const QFileInfo file(Base + QString::number(n) + Ext);
        if (!file.exists() || (file.isFile() && file.isWritable()))
            return file.filePath();
    }
    throw Exception(
        QStringLiteral("Dışa aktarım dosyası oluşturulamadı: %1 ... %2 dosyalarının hiçbiri yazılamıyor.")
            .arg(Base + QStringLiteral("1") + Ext, Base + QString::number(NumberedFileLimit) + Ext));
}

// ---- the text file for a spreadsheet

QStringList TQzGridExport::SpreadsheetCells(const TField& Field) const {
    if (!SplitsInTwo(Field))
        return {CellText(Field)};
    // A null time stamp counts as 0. Zero or a negative value gives two empty cells, so the line
    // keeps its cell count.
    const TDateTime value = Field.IsNull() ? 0 : Field.AsDateTime();
    if (value <= 0)
        return {QString(), QString()};
    // The date and the time in the locale's short formats, one cell each.
    return {FormatDateTime(FormatSettings().ShortDateFormat, value),
            FormatDateTime(FormatSettings().ShortTimeFormat, value)};
}

QString TQzGridExport::SpreadsheetHeader(const std::vector<TQzColumn*>& Columns,
                                         const QString& Password) const {
    QStringList cells;
    for (TQzColumn* column : Columns) {
        const QString caption = column->Look.TitleCaption;
        cells << caption;
        if (SplitsInTwo(*column->Field())) {
            QString second = caption;
            const QString date = Translate(QStringLiteral("Tarihi"));
            // The second caption is the first with the translated "Tarihi" replaced once by the
            // translated "Saati"; a caption without that word repeats unchanged.
            const qsizetype at = second.indexOf(date);
            if (at >= 0 && !date.isEmpty())
                second.replace(at, date.size(), Translate(QStringLiteral("Saati")));
            cells << second;
        }
    }
    QString header = cells.join(QLatin1Char('\t'));
    // With a non-blank password, two more header cells follow: the check text ciphered with the
    // password, and the marker text left plain.
    if (!Password.trimmed().isEmpty())
        header += QLatin1Char('\t') + TUtils::MadSifrele(ExcelSifreKontrolMetni, Password) +
                  QLatin1Char('\t') + ExcelSifreIsaretMetni;
    return header;
}

QString TQzGridExport::SpreadsheetLine(const std::vector<TQzColumn*>& Columns,
                                       const QString& Password) const {
    QString line;
    for (TQzColumn* column : Columns) {
        const TField& field = *column->Field();
        // Each field gives one cell, or two for a split time stamp.
        for (QString text : SpreadsheetCells(field)) {
            // Leading zeros, and texts a spreadsheet would run as formulas, stay text.
            if (IsStringField(field) &&
                (text.startsWith(QLatin1Char('0')) || TQzExportText::LooksLikeFormula(text)))
                text = TQzExportText::WrapAsTextFormula(text);
            // The lira sign is "TL" in the file; inside a cipher as well, since the code page lacks it.
            if (!Password.trimmed().isEmpty())
                text = TUtils::MadSifrele(text.replace(LiraSign, QStringLiteral("TL")), Password);
            // Every cell is preceded by a tab, and the first tab is cut off after the loop, so a
            // line of n cells holds n-1 tabs.
            line += QLatin1Char('\t') + text;
        }
    }
    line.remove(0, 1);
    // Every double quote is dropped, and only then does each "||" become one quote, so a"b||c
    // turns into ab"c. Ciphered cells go through this too.
    line.remove(QLatin1Char('"'));
    line.replace(QStringLiteral("||"), QStringLiteral("\""));
    return line;
}

void TQzGridExport::SpreadsheetText(const QString& DosyaAdi, int DosyaDurum, const QString& Password) {
    if (!FGrid.DataSetActive())
        return;
    MakeFolder(DosyaAdi);
    const std::vector<TQzColumn*> columns = VisibleColumns();
    QString content = SpreadsheetHeader(columns, Password) + CrLf;
    TQZRXDBGrid& grid = FGrid;
    Walk(grid, Translate(QStringLiteral("Excel e Aktarılıyor... ")),
         [&](TDataSet&) { content += SpreadsheetLine(columns, Password) + CrLf; });
    // The lira sign is replaced across the whole content, the header and unciphered cells
    // included.
    content.replace(LiraSign, QStringLiteral("TL"));
    const QString name = NumberedFileName(DosyaAdi, QStringLiteral(".txt"));
    // UTF-16 little endian: the FF FE mark, then the low byte of each UTF-16 unit before its high
    // byte, so a character outside the basic plane is written as its two surrogates.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : content) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    WriteFileBytes(name, bytes);
    // DosyaDurum 3 opens the file with soffice's --calc -o; any other value hands the file name
    // alone to ShellExec.
    if (DosyaDurum == 3)
        grid.ShellExec(QStringLiteral("soffice"), QStringLiteral("--calc -o \"%1\"").arg(name));
    else
        grid.ShellExec(name, QString());
}

// ---- XML

void TQzGridExport::Xml(const QString& DosyaAdi) {
    if (!FGrid.DataSetActive())
        return;
    MakeFolder(DosyaAdi);
    const std::vector<TQzColumn*> columns = VisibleColumns();
    QStringList names;
    for (TQzColumn* column : columns)
        names << TQzExportText::ElementName(column->FieldName());
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"),
                      QStringLiteral("<ROWS>")};
    TQZRXDBGrid& grid = FGrid;
    Walk(grid, Translate(QStringLiteral("XML e Aktarılıyor...")), [&](TDataSet&) {
        lines << QStringLiteral("<ROW>");
        for (size_t i = 0; i < columns.size(); ++i)
            lines << QStringLiteral("<%1><![CDATA[%2]]></%1>")
                         .arg(names[static_cast<qsizetype>(i)],
                              TQzExportText::CData(CellText(*columns[i]->Field())));
        lines << QStringLiteral("</ROW>");
    });
    lines << QStringLiteral("</ROWS>");
    // Unlike the text export, the name is fixed, so an existing .xml file of that name is
    // replaced.
    const QString file = DosyaAdi + QStringLiteral(".xml");
    WriteUtf8Lines(file, lines);
    grid.ShellExec(file, QString());
}

// ---- HTML

QString TQzGridExport::HtmlLine(const std::vector<TQzColumn*>& Columns) const {
    QString line = QStringLiteral("<TR>");
    for (TQzColumn* column : Columns) {
        const TField& field = *column->Field();
        const QString text = CellText(field);
        // A blank or all-space text writes only "&nbsp" and takes no alignment class.
        if (text.trimmed().isEmpty()) {
            line += QStringLiteral("<TD>&nbsp</TD>");
            continue;
        }
        // The field's alignment picks a class from the page's STYLE block; left and any other
        // alignment take a plain TD.
        switch (field.Alignment) {
        case TAlignment::taRightJustify:
            line += QStringLiteral("<TD class=ALIGNRIGHT>");
            break;
        case TAlignment::taCenter:
            line += QStringLiteral("<TD class=ALIGNCENTER>");
            break;
        default:
            line += QStringLiteral("<TD>");
        }
        line += Blanks(TQzExportText::EscapeHtml(text)) + QStringLiteral("</TD>");
    }
    // Any double quote still in the line after escaping is removed, the cell texts included.
    line.remove(QLatin1Char('"'));
    return line + QStringLiteral("</TR>");
}

void TQzGridExport::Html(const QString& DosyaAdi) {
    if (!FGrid.DataSetActive())
        return;
    MakeFolder(DosyaAdi);
    const std::vector<TQzColumn*> columns = VisibleColumns();
    QStringList lines{
        QStringLiteral("<HTML>"),
        QStringLiteral(
            "<STYLE TYPE=\"TEXT/CSS\"> TD "
            "{HEIGHT:12PX;FONT-FAMILY:TAHOMA;FONT-SIZE:12PX;BORDER-RIGHT:#000000 "
            "1px Solid;BORDER-BOTTOM:#000000 1px Solid}  .ALIGNRIGHT {TEXT-ALIGN : RIGHT} .ALIGNCENTER "
            "{TEXT-ALIGN:CENTER} </STYLE>"),
        QStringLiteral("<title>Rapor</title>"), QStringLiteral("<BODY>"),
        QStringLiteral(
            "<TABLE BORDER= \"0\" CELLSPACING=\"0\" CELLPADDING=\"3\" style=\"BORDER-LEFT:#000000 1px "
            "Solid;BORDER-TOP:#000000 1px Solid\">")};
    // The title row holds the captions, escaped and with their spaces kept, in bold on silver.
    QString header = QStringLiteral("<TR style=\"BACKGROUND=silver; color:black\">");
    for (TQzColumn* column : columns)
        header += QStringLiteral("<TD><strong>") +
                  Blanks(TQzExportText::EscapeHtml(column->Look.TitleCaption)) +
                  QStringLiteral("</strong></TD>");
    lines << header + QStringLiteral("</TR>");
    TQZRXDBGrid& grid = FGrid;
    Walk(grid, Translate(QStringLiteral("HTML e Aktarılıyor...")),
         [&](TDataSet&) { lines << HtmlLine(columns); });
    lines << QStringLiteral("</TABLE>") << QStringLiteral("</BODY> </HTML>");
    const QString file = DosyaAdi + QStringLiteral(".html");
    WriteUtf8Lines(file, lines);
    grid.ShellExec(file, QString());
}

// ---- the HTML body of a mail

QString TQzGridExport::MailLine(const std::vector<TQzColumn*>& Columns) const {
    QString line = QStringLiteral("<tr>");
    for (TQzColumn* column : Columns) {
        const TField& field = *column->Field();
        const QString text = CellText(field);
        if (text.trimmed().isEmpty()) {
            // MailCell ends with the quote that closes the style attribute, so every cell carries
            // its whole style inline. A blank cell holds a single space.
            line += QStringLiteral("<td style=\"") + MailCell + QStringLiteral("> </td>");
            continue;
        }
        switch (field.Alignment) {
        case TAlignment::taRightJustify:
            line += QStringLiteral("<td style=\"text-align:right;") + MailCell + QLatin1Char('>');
            break;
        case TAlignment::taCenter:
            line += QStringLiteral("<td style=\"text-align:center;") + MailCell + QLatin1Char('>');
            break;
        default:
            line += QStringLiteral("<td style=\"") + MailCell + QLatin1Char('>');
        }
        // Unlike the file export, spaces are not turned into "&nbsp" here and quotes are not
        // stripped.
        line += TQzExportText::EscapeHtml(text) + QStringLiteral(" </td>");
    }
    return line;
}

QString TQzGridExport::MailHtml() {
    if (!FGrid.DataSetActive())
        return {};
    const std::vector<TQzColumn*> columns = VisibleColumns();
    QStringList lines{
        QStringLiteral("<html>"), QStringLiteral("<title>Rapor</title>"), QStringLiteral("<body>"),
        QStringLiteral("<table border= \"0\" cellspacing=\"0\" cellpadding=\"3\" "
                       "style=\"border-left:#000000 1px solid;border-top:#000000 1px solid\">")};
    QString header = QStringLiteral("<tr style=\"background: silver; color:black;font-weight: bold\">");
    for (TQzColumn* column : columns)
        header += QStringLiteral("<td style=\"") + MailCell + QLatin1Char('>') +
                  TQzExportText::EscapeHtml(column->Look.TitleCaption) + QStringLiteral("</td>");
    lines << header + QStringLiteral("</tr>");
    // An empty statement is passed as the progress text.
    Walk(FGrid, QString(), [&](TDataSet&) { lines << MailLine(columns); });
    lines << QStringLiteral("</table></body> </html>");
    // Returned as one CR LF-joined text and not written anywhere; an inactive dataset gives an
    // empty string.
    return lines.join(CrLf) + CrLf;
}
