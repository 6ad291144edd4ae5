/*
 * Turns chosen fields of a dataset into a list report. Prepare reads headers, character widths and
 * display texts once. Paginate turns them into page positions in points for a page layout, and
 * Print paints those pages on any paged device, scaling points by the device's logical resolution.
 * Pagination depends only on the font and layout, so the preview, a printer and the PDF agree page
 * for page. The same rows can also be written as CSV or padded text, chosen by SaveToFile from the
 * extension.
 */
#include "ui/grid/dialogs/qz_list_report.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "ui/grid/qz_data_set_walk.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace {
// Fonts are measured at a fine fixed resolution and their sizes taken in points, so that the pages do not
// depend on the resolution of the device that paints them.
constexpr double MeasureDpi = 1200;

// A 1x1 image set to 1200 dots per inch (about 47244 dots per meter) serves as the measuring
// device.
QFontMetricsF PointMetrics(const QFont& Font) {
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(MeasureDpi / 0.0254));
    device.setDotsPerMeterY(qRound(MeasureDpi / 0.0254));
    return QFontMetricsF(Font, &device);
}

// Converts a measurement taken at 1200 dpi into points: 100 units give 6 points.
double Points(double Measured) {
    return Measured * 72 / MeasureDpi;
}

// The title is bold and twice the body size: an 8-point font gives a 16-point title.
QFont TitleFont(const QFont& Font) {
    QFont title = Font;
    title.setPointSize(Font.pointSize() * 2);
    title.setBold(true);
    return title;
}

// Columns fill a band left to right while they fit. A band after the first starts with the first column
// again when that is narrow (a third of the width at most), so that every page shows whose rows they are;
// a column that does not fit beside it has a band of its own.
std::vector<std::vector<int>> FitBands(const std::vector<double>& Widths, double Gap, double Width) {
    std::vector<std::vector<int>> bands;
    const int count = static_cast<int>(Widths.size());
    // Repeating needs at least two columns, and the first column plus its gap must fit in a third
    // of the width. Widths 100, 300, 300 with gap 10 on 600: band one takes 0 and 1 (x reaches
    // 420, and adding 300 would overflow); band two repeats 0 and takes 2, giving {0,1} and {0,2}.
    const bool repeatFirst = count > 1 && Widths[0] + Gap <= Width / 3;
    int c = 0;
    while (c < count) {
        std::vector<int> band;
        double x = 0;
        // The first column is repeated only if the next column still fits beside it; otherwise the
        // next column starts the band alone.
        if (!bands.empty() && repeatFirst && x + Widths[0] + Gap + Widths[size_t(c)] <= Width) {
            band.push_back(0);
            x = Widths[0] + Gap;
        }
        const size_t fixed = band.size();
        // The first column of its own in a band always goes in: it is never wider than the band.
        while (c < count && (band.size() == fixed || x + Widths[size_t(c)] <= Width)) {
            band.push_back(c);
            x += Widths[size_t(c)] + Gap;
            ++c;
        }
        bands.push_back(std::move(band));
    }
    // With no columns, one empty band is returned, so Paginate still yields pages.
    if (bands.empty())
        bands.emplace_back();
    return bands;
}

// Text without a comma, quote or line break passes unchanged. Other text is wrapped in quotes with
// inner quotes doubled: a"b becomes "a""b".
QString CsvText(const QString& Text) {
    if (!Text.contains(QLatin1Char(',')) && !Text.contains(QLatin1Char('"')) &&
        !Text.contains(QLatin1Char('\n')) && !Text.contains(QLatin1Char('\r')))
        return Text;
    QString quoted = Text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// UTF-8 with a byte-order mark, so that spreadsheet programs read the Turkish letters.
void WriteText(const QString& FileName, const QString& Text) {
    SaveFileAtomic(FileName, QByteArray("\xEF\xBB\xBF") + Text.toUtf8());
}
} // namespace

// Places the band's columns side by side from 0, each after the previous column's width and gap:
// widths 100 and 300 with gap 10 give lefts 0 and 110. at() throws for a band that does not exist.
std::vector<double> TQzListPagination::Lefts(int Band) const {
    std::vector<double> lefts;
    double x = 0;
    for (int c : Bands.at(size_t(Band))) {
        lefts.push_back(x);
        x += Widths[size_t(c)] + Gap;
    }
    return lefts;
}

// A4 portrait, 10 mm margins and an 8-point font, unless the caller changes them.
TQzListReport::TQzListReport(const QStringList& FieldNames, const QString& Title)
    : PageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                 QPageLayout::Millimeter),
      FFieldNames(FieldNames), FTitle(Title) {
    Font.setPointSize(8);
}

// Headers, widths and rows are replaced on each call. Widths are the fields' display widths in
// characters, raised to at least 1.
void TQzListReport::Prepare(QObject* Window, TDataSet& DataSet) {
    std::vector<TField*> fields;
    FHeaders.clear();
    FWidths.clear();
    for (const QString& name : FFieldNames) {
        TField* field = DataSet.FieldByName(name);
        fields.push_back(field);
        FHeaders << field->DisplayLabel();
        FWidths.push_back(std::max(1, field->DisplayWidth()));
    }
    FRows.clear();
    TQzDataSetWalk walk(Window, &DataSet, TQzDataSetWalk::RestorePosition);
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        QStringList row;
        for (TField* field : fields)
            row << field->DisplayText();
        FRows.push_back(row);
    }
}

TQzListPagination TQzListReport::Paginate(const QPageLayout& Layout) const {
    TQzListPagination p;
    p.Area = Layout.paintRect(QPageLayout::Point).size();
    const QFontMetricsF metrics = PointMetrics(Font);
    // A column is its character count times the average character width, the gap is one average
    // character, and a row is five quarters of the font's height.
    const double average = Points(metrics.averageCharWidth());
    p.Line = Points(metrics.height()) * 5 / 4;
    p.Gap = average;
    p.TitleHeight = Points(PointMetrics(TitleFont(Font)).height()) * 3 / 2;
    // A column wider than the paper is as wide as the paper: its texts are shortened, never cut.
    for (int width : FWidths)
        p.Widths.push_back(std::min(width * average, p.Area.width()));
    p.Bands = FitBands(p.Widths, p.Gap, p.Area.width());
    // Title, headings with their rule, and two lines for the page number below.
    const double body = p.Area.height() - p.TitleHeight - p.Line * 2 - p.Line * 2;
    // At least one row per page, even when the printable area is too short for one.
    const int perPage = std::max(1, static_cast<int>(std::floor(body / p.Line)));
    const int rows = static_cast<int>(FRows.size());
    int first = 0;
    // The do-while makes one run even with no rows, giving pages with a RowCount of 0. With 25
    // rows, 10 per page and two bands, the pages are band 0 rows 0-9, band 1 rows 0-9, band 0 rows
    // 10-19, band 1 rows 10-19, band 0 rows 20-24, band 1 rows 20-24.
    do {
        for (int band = 0; band < static_cast<int>(p.Bands.size()); ++band)
            p.Pages.push_back({band, first, std::min(perPage, rows - first)});
        first += perPage;
    } while (first < rows);
    return p;
}

// Paginates with the device's own page layout, not PageLayout. sx and sy turn points into device
// units: at 1200 dpi one point is 1200/72, about 16.67 units.
int TQzListReport::Print(QPagedPaintDevice& Device) const {
    const TQzListPagination p = Paginate(Device.pageLayout());
    QPainter painter(&Device);
    const double sx = Device.logicalDpiX() / 72.0;
    const double sy = Device.logicalDpiY() / 72.0;
    auto rect = [&](double Left, double Top, double Width, double Height) {
        return QRectF(Left * sx, Top * sy, Width * sx, Height * sy);
    };
    QFont bold = Font;
    bold.setBold(true);
    const QFont titleFont = TitleFont(Font);
    // Each text is measured with the painter's current font on the device and shortened with a
    // trailing ellipsis to the cell's width.
    auto cell = [&](const QRectF& Rect, const QString& Text) {
        painter.drawText(
            Rect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(painter.font(), &Device).elidedText(Text, Qt::ElideRight, Rect.width()));
    };
    // The page number sits on the last line of the printable area.
    const double footer = p.Area.height() - p.Line;
    for (int n = 0; n < p.PageCount(); ++n) {
        // The first page is already open when painting starts; each later page needs newPage, and
        // a failure stops printing with an exception.
        if (n > 0 && !Device.newPage())
            throw Exception(QStringLiteral("Yazıcıya yeni sayfa açılamadı."));
        const TQzListPagination::TPage& page = p.Pages[size_t(n)];
        const std::vector<int>& columns = p.Bands[size_t(page.Band)];
        const std::vector<double> lefts = p.Lefts(page.Band);
        // The rule under the headings runs from the left edge to the right end of the band's last
        // column.
        const double right = lefts.empty() ? 0 : lefts.back() + p.Widths[size_t(columns.back())];
        double y = 0;
        painter.setFont(titleFont);
        painter.drawText(rect(0, y, p.Area.width(), p.TitleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         FTitle);
        y += p.TitleHeight;
        painter.setFont(bold);
        for (size_t i = 0; i < columns.size(); ++i)
            cell(rect(lefts[i], y, p.Widths[size_t(columns[i])], p.Line), FHeaders[columns[i]]);
        y += p.Line;
        painter.drawLine(rect(0, y, right, 0).topLeft(), rect(0, y, right, 0).topRight());
        y += p.Line / 2;
        painter.setFont(Font);
        for (int r = page.FirstRow; r < page.FirstRow + page.RowCount; ++r, y += p.Line)
            for (size_t i = 0; i < columns.size(); ++i)
                cell(rect(lefts[i], y, p.Widths[size_t(columns[i])], p.Line),
                     FRows[size_t(r)].value(columns[i]));
        painter.drawText(rect(0, footer, p.Area.width(), p.Line), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(n + 1).arg(p.PageCount()));
    }
    return p.PageCount();
}

// Prints at high resolution into the file in the given layout. If the file does not exist
// afterwards, an exception is raised.
void TQzListReport::SaveToPdf(const QString& FileName, const QPageLayout& Layout) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(FileName);
    printer.setPageLayout(Layout);
    printer.setDocName(FTitle);
    Print(printer);
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("PDF dosyası yazılamadı: %1").arg(FileName));
}

// Headers first, then one line per row, each line ending in CRLF.
QString TQzListReport::ToCsv() const {
    QString text;
    auto add = [&](const QStringList& Cells) {
        QStringList quoted;
        for (const QString& cell : Cells)
            quoted << CsvText(cell);
        text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    add(FHeaders);
    for (const QStringList& row : FRows)
        add(row);
    return text;
}

// Each cell is cut to its column's width and padded to that width plus one space; trimmed then
// drops the line's trailing padding. At width 5, Ankara becomes "Ankar ".
QString TQzListReport::ToText() const {
    QString text;
    auto add = [&](const QStringList& Cells) {
        QString line;
        for (int c = 0; c < Cells.size(); ++c)
            line += Cells[c].left(FWidths[size_t(c)]).leftJustified(FWidths[size_t(c)] + 1);
        text += line.trimmed() + QStringLiteral("\r\n");
    };
    text += FTitle + QStringLiteral("\r\n\r\n");
    add(FHeaders);
    for (const QStringList& row : FRows)
        add(row);
    return text;
}

// The extension is compared in lower case, so "A.PDF" is written as PDF. Anything other than pdf
// or csv, including no extension, is written as text.
void TQzListReport::SaveToFile(const QString& FileName, const QPageLayout& Layout) const {
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == QStringLiteral("pdf"))
        SaveToPdf(FileName, Layout);
    else if (suffix == QStringLiteral("csv"))
        WriteText(FileName, ToCsv());
    else
        WriteText(FileName, ToText());
}
