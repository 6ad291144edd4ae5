/*
 * Writes a rectangle of a sheet's cells as text lines or as an HTML page, either into a given
 * device or into a file that is replaced in one step. The sheet's Save members pick the rectangle
 * (the used one when none is given), build a short-lived writer over the sheet and call it. A file
 * save runs the stream writer into memory and hands the bytes to SaveFileAtomic. The HTML writer
 * reads the cells twice in the same row-major order: first to build each cell's style text and
 * share equal texts in one class, then to write the table, taking each cell's class from that
 * first pass.
 */
#include "workbook/model/xls_export.h"

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "workbook/core/xls_strings.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"

#include <QBuffer>
#include <QHash>
#include <QUrl>
#include <functional>
#include <vector>

namespace {

// Every line of output, text and HTML alike, ends with this pair.
const QByteArray CRLF = "\r\n";

// Lets Write fill the bytes, which then replace the file atomically.
void WriteFile(const QString& AFileName, const std::function<void(QIODevice&)>& Write) {
    // The whole output is built in memory first; if Write throws, SaveFileAtomic is never reached
    // and the existing file stays as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Write(buffer);
    SaveFileAtomic(AFileName, bytes);
}

// The cell's value as text, turned into code-page bytes by WideToAnsi.
QByteArray CellText(TSheet& Sheet, int Row, int Column) {
    return WideToAnsi(Sheet.Cells().GetCell(Row, Column)->ValueAsString());
}

// The lowest byte is written first, then the next two, each as two upper-case hex digits: 0x123456
// gives "#563412" and 0x0A00FF gives "#FF000A".
QByteArray ColorText(TColor Color) {
    const auto hex = [](int v) { return QByteArray::number(v, 16).rightJustified(2, '0').toUpper(); };
    return "#" + hex(Color & 0xFF) + hex((Color >> 8) & 0xFF) + hex((Color >> 16) & 0xFF);
}

// Many border styles fold into four CSS keywords: thin, medium, thick and hair all become solid,
// and any style not listed gives none.
QByteArray BorderStyleName(TXLBorderStyle Style) {
    switch (Style) {
    case bsThin:
    case bsMedium:
    case bsThick:
    case bsHair:
        return "solid";
    case bsDashed:
    case bsMediumDashed:
    case bsDashDot:
    case bsMediumDashDot:
    case bsSlantedDashDot:
        return "dashed";
    case bsDotted:
    case bsDashDotDot:
    case bsMediumDashDotDot:
        return "dotted";
    case bsDouble:
        return "double";
    default:
        return "none";
    }
}

// A font name goes into the style sheet as it is, so only harmless characters pass.
QString SafeFontName(const QString& Name) {
    // Example: "Arial; color:red" becomes "Arial colorred", so a name can't close its declaration
    // or start another.
    QString result;
    for (QChar c : Name)
        if (c.isLetterOrNumber() || c == u' ' || c == u'_' || c == u'-')
            result += c;
    return result;
}

// Replaces the five characters that can end an attribute value or start a tag; every other byte,
// non-ASCII ones included, is copied as it is.
QByteArray HtmlEscape(const QByteArray& Text) {
    QByteArray result;
    result.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&#39;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Drops bytes below 33 (spaces and control codes) from the ends only, and inner ones stay. The
// test is on the unsigned value, so bytes from 128 up are kept. "\t a b\r\n" gives "a b", and a
// value of blanks only gives an empty array.
QByteArray TrimControl(const QByteArray& Text) {
    qsizetype first = 0, last = Text.size();
    while (first < last && uint8_t(Text[first]) < 33)
        ++first;
    while (last > first && uint8_t(Text[last - 1]) < 33)
        --last;
    return Text.mid(first, last - first);
}

// One pixel is added to the visible size. The table width and every cell width are built from this
// same figure, so they agree.
int ExportColumnWidthPx(TSheet& Sheet, int Column) {
    return Sheet.Columns().GetColumn(Column)->VisibleWidthPx() + 1;
}

int ExportRowHeightPx(TSheet& Sheet, int Row) {
    return Sheet.Rows().GetRow(Row)->VisibleHeightPx() + 1;
}

} // namespace

bool IsExportableLink(const QString& ALink) {
    const QString scheme = QUrl(ALink.trimmed()).scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"file";
}

// Writes one CSS declaration per line. The text is also the key TXLSWriterHTML uses to share
// classes, so two cells share a class exactly when every line here comes out the same, including
// the empty line written for other horizontal alignments.
QByteArray CellStyleText(const TCell& ACell) {
    QByteArray s;
    const auto line = [&s](const QByteArray& text) { s += text + CRLF; };
    line("font-family: " + WideToAnsi(SafeFontName(ACell.FontName())) + ";");
    line("font-size: " + QByteArray::number(ACell.FontHeight()) + "pt;");
    line("color: " + ColorText(ACell.FontColorRGB()) + ";");
    if (ACell.FontBold())
        line("font-weight: bold;");
    if (ACell.FontItalic())
        line("font-style: italic;");
    if (ACell.FontUnderline())
        line("text-decoration: underline;");
    if (ACell.FontStrikeOut())
        line("text-decoration: line-through;");
    switch (ACell.HAlign()) {
    case xlHAlignLeft:
        line("text-align: left;");
        break;
    case xlHAlignCenter:
        line("text-align: center;");
        break;
    case xlHAlignRight:
        line("text-align: right;");
        break;
    case xlHAlignJustify:
        line("text-align: justify;");
        break;
    default:
        line({});
    }
    // Indexed directly by VAlign's value, in the order top, center, bottom, justify.
    static const char* const vertical[] = {"vertical-align:top;", "vertical-align:center;",
                                           "vertical-align:bottom;", "vertical-align:justify;"};
    line(vertical[ACell.VAlign()]);
    const TXLColorIndex background = ACell.FillPatternBGColorIndex();
    // The background colour is written for every fill colour index except 57 and 58.
    if (background != 57 && background != 58)
        line("background-color: " + ColorText(ACell.FillPatternBGColorRGB()) + ";");
    const struct {
        TCellBorderIndex Edge;
        const char* Name;
    } edges[] = {
        {xlBorderTop, "top"}, {xlBorderLeft, "left"}, {xlBorderBottom, "bottom"}, {xlBorderRight, "right"}};
    // An edge without a border adds nothing. Each other edge adds three lines: its style keyword,
    // its colour, and the width BorderWidthPx gives for that style.
    for (const auto& edge : edges) {
        const TXLBorderStyle style = ACell.BorderStyle(edge.Edge);
        if (style == bsNone)
            continue;
        const QByteArray prefix = QByteArray("border-") + edge.Name;
        line(prefix + "-style: " + BorderStyleName(style) + ";");
        line(prefix + "-color: " + ColorText(ACell.BorderColorRGB(edge.Edge)) + ";");
        line(prefix + "-width: " + QByteArray::number(BorderWidthPx(style)) + ";");
    }
    return s;
}

// ---- text

void TXLSWriterTXT::Save(const QString& AFileName, TTXTFileType AFileType, const TRangeRect& ARect) {
    WriteFile(AFileName, [&](QIODevice& file) { SaveToStream(file, AFileType, ARect); });
}

void TXLSWriterTXT::SaveToStream(QIODevice& AStream, TTXTFileType AFileType, const TRangeRect& ARect) {
    // The text-settings scope lives until the method returns and covers every cell read below. A
    // rectangle whose last row is above its first writes nothing.
    const TXLSTextScope scope(FSheet.Workbook()->TextSettings());
    if (ARect.RowTo < ARect.RowFrom)
        return;
    for (int row = ARect.RowFrom; row <= ARect.RowTo; ++row) {
        QByteArray line;
        for (int column = ARect.ColumnFrom; column <= ARect.ColumnTo; ++column) {
            if (column > ARect.ColumnFrom)
                line += AFileType == txtCSV ? ',' : '\t';
            const QByteArray text = CellText(FSheet, row, column);
            // Quotes inside a quoted value are doubled, so that the value reads back whole.
            line += AFileType == txtCSV ? '"' + QByteArray(text).replace('"', "\"\"") + '"' : text;
        }
        // Each row is written as soon as it is built, so a throw part-way through leaves the
        // earlier rows in AStream.
        AStream.write(line + CRLF);
    }
}

// ---- HTML

void TXLSWriterHTML::Save(const QString& AFileName, const TRangeRect& ARect) {
    WriteFile(AFileName, [&](QIODevice& file) { SaveToStream(file, ARect); });
}

void TXLSWriterHTML::SaveToStream(QIODevice& AStream, const TRangeRect& ARect) {
    const TXLSTextScope scope(FSheet.Workbook()->TextSettings());
    // The styles first: equal texts share one class.
    std::vector<QByteArray> styles;
    // Maps a style text to its index in styles. The index becomes the class name .xlN, numbered in
    // the order the texts are first met.
    QHash<QByteArray, int> styleIndex;
    // One style index per cell in row-major order, cells covered by a merge included. The second
    // pass reads these with a running position, so both passes must visit the same cells in the
    // same order.
    std::vector<int> cellStyles;
    for (int row = ARect.RowFrom; row <= ARect.RowTo; ++row)
        for (int column = ARect.ColumnFrom; column <= ARect.ColumnTo; ++column) {
            const QByteArray style = CellStyleText(*FSheet.Cells().GetCell(row, column));
            auto found = styleIndex.constFind(style);
            if (found == styleIndex.constEnd()) {
                found = styleIndex.insert(style, int(styles.size()));
                styles.push_back(style);
            }
            cellStyles.push_back(*found);
        }

    QByteArray out = "<html>" + CRLF + "<style>" + CRLF;
    for (size_t i = 0; i < styles.size(); ++i)
        out += ".xl" + QByteArray::number(qsizetype(i)) + CRLF + " {" + styles[i] + "}" + CRLF;
    out += "</style>" + CRLF;
    // The table's width is the sum of the rectangle's column widths, each as ExportColumnWidthPx
    // gives it.
    int tableWidth = 0;
    for (int column = ARect.ColumnFrom; column <= ARect.ColumnTo; ++column)
        tableWidth += ExportColumnWidthPx(FSheet, column);
    out += "<table cellpadding=0 cellspacing=0 border=0 width=" + QByteArray::number(tableWidth) +
           " style=\"border-collapse:collapse;\">" + CRLF;
    size_t at = 0;
    for (int row = ARect.RowFrom; row <= ARect.RowTo; ++row) {
        out += "<tr>" + CRLF;
        for (int column = ARect.ColumnFrom; column <= ARect.ColumnTo; ++column)
            WriteCell(out, row, column, cellStyles[at++]);
        out += "</tr>" + CRLF;
    }
    out += "</table>" + CRLF + "</html>";
    AStream.write(out);
}

void TXLSWriterHTML::WriteCell(QByteArray& Out, int Row, int Column, int StyleIndex) {
    TRangeRect merged;
    const bool isMerged = FSheet.FindMergedRectContainingCellCoord(Row, Column, merged);
    // A cell inside a merged area but not at its top-left writes nothing, because the anchor's
    // colspan and rowspan already cover it.
    if (isMerged && (merged.RowFrom != Row || merged.ColumnFrom != Column))
        return;
    Out += "<td class=\"xl" + QByteArray::number(StyleIndex) + "\"";
    int width = ExportColumnWidthPx(FSheet, Column), height = ExportRowHeightPx(FSheet, Row);
    if (isMerged) {
        // Example: a merge over rows 4..5 and columns 2..4 gives colspan=3 rowspan=2. Its width
        // and height become the sums of those three columns' and two rows' export sizes.
        Out += " colspan=" + QByteArray::number(merged.ColumnTo - merged.ColumnFrom + 1) +
               " rowspan=" + QByteArray::number(merged.RowTo - merged.RowFrom + 1) + " ";
        width = height = 0;
        for (int c = merged.ColumnFrom; c <= merged.ColumnTo; ++c)
            width += ExportColumnWidthPx(FSheet, c);
        for (int r = merged.RowFrom; r <= merged.RowTo; ++r)
            height += ExportRowHeightPx(FSheet, r);
    }
    Out += " width=" + QByteArray::number(width) + " height=" + QByteArray::number(height) + ">";
    TCell* cell = FSheet.Cells().GetCell(Row, Column);
    const QString link = cell->Hyperlink();
    // A link that IsExportableLink refuses is dropped, but the cell's text is still written.
    const bool linked = !link.isEmpty() && IsExportableLink(link);
    // Blank and control bytes at the ends are trimmed before escaping. An empty result becomes
    // &nbsp; so the cell still has content.
    QByteArray text = HtmlEscape(TrimControl(WideToAnsi(cell->ValueAsString())));
    if (text.isEmpty())
        text = "&nbsp;";
    if (linked)
        Out += "<a href=\"" + HtmlEscape(WideToAnsi(link)) + "\">" + text + "</a>";
    else
        Out += text;
    Out += "</td>" + CRLF;
}

// ---- the sheet's calls

// ---- the sheet's export members

void TSheet::SaveRectAsTXT(const QString& AFileName, TTXTFileType AFileType, const TRangeRect& ARect) {
    // A temporary writer for each call; it holds only a reference to this sheet.
    TXLSWriterTXT(*this).Save(AFileName, AFileType, ARect);
}

void TSheet::SaveRectToStreamAsTXT(QIODevice& AStream, TTXTFileType AFileType, const TRangeRect& ARect) {
    TXLSWriterTXT(*this).SaveToStream(AStream, AFileType, ARect);
}

void TSheet::SaveRectAsHTML(const QString& AFileName, const TRangeRect& ARect) {
    TXLSWriterHTML(*this).Save(AFileName, ARect);
}

void TSheet::SaveRectToStreamAsHTML(QIODevice& AStream, const TRangeRect& ARect) {
    TXLSWriterHTML(*this).SaveToStream(AStream, ARect);
}

void TSheet::SaveAsTXT(const QString& AFileName, TTXTFileType AFileType) {
    TRangeRect rect;
    // When the sheet has no used cells, GetUsedRect returns false and no file is written or
    // replaced.
    if (GetUsedRect(rect))
        SaveRectAsTXT(AFileName, AFileType, rect);
}

void TSheet::SaveToStreamAsTXT(QIODevice& AStream, TTXTFileType AFileType) {
    TRangeRect rect;
    // Likewise, nothing reaches AStream when the sheet has no used cells.
    if (GetUsedRect(rect))
        SaveRectToStreamAsTXT(AStream, AFileType, rect);
}

void TSheet::SaveAsHTML(const QString& AFileName) {
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectAsHTML(AFileName, rect);
}

void TSheet::SaveToStreamAsHTML(QIODevice& AStream) {
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectToStreamAsHTML(AStream, rect);
}
