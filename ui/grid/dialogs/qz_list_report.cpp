#include "ui/grid/dialogs/qz_list_report.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "ui/grid/qz_data_set_walk.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace {
constexpr int CellPadding = 4; // characters apart, in points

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

TQzListReport::TQzListReport(const QStringList& FieldNames, const QString& Title)
    : FFieldNames(FieldNames), FTitle(Title) {
    Font.setPointSize(8);
}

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

int TQzListReport::Print(QPagedPaintDevice& Device) const {
    QPainter painter(&Device);
    const QRect area(0, 0, Device.width(), Device.height());
    QFont font = Font;
    QFont bold = Font;
    bold.setBold(true);
    QFont titleFont = Font;
    titleFont.setPointSize(Font.pointSize() * 2);
    titleFont.setBold(true);
    const QFontMetrics metrics(font, &Device);
    const int line = metrics.height() * 5 / 4;
    const int gap = metrics.averageCharWidth();
    std::vector<int> lefts;
    int x = area.left();
    for (int width : FWidths) {
        lefts.push_back(x);
        x += width * metrics.averageCharWidth() + gap;
    }
    const int titleHeight = QFontMetrics(titleFont, &Device).height() * 3 / 2;
    const int bottom = area.bottom() - line * 2;
    const int perPage = std::max(1, (bottom - (area.top() + titleHeight + line * 2)) / line);
    const int pages = std::max(1, int((FRows.size() + size_t(perPage) - 1) / size_t(perPage)));
    auto cell = [&](int Column, int Top, const QString& Text) {
        const int width = FWidths[size_t(Column)] * metrics.averageCharWidth();
        const QRect rect(lefts[size_t(Column)], Top, std::min(width, area.right() - lefts[size_t(Column)]),
                         line);
        if (rect.width() > 0)
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(Text, Qt::ElideRight, rect.width()));
    };
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !Device.newPage())
            throw Exception(QStringLiteral("Yazıcıya yeni sayfa açılamadı."));
        int y = area.top();
        painter.setFont(titleFont);
        painter.drawText(QRect(area.left(), y, area.width(), titleHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter, FTitle);
        y += titleHeight;
        painter.setFont(bold);
        for (int c = 0; c < FHeaders.size(); ++c)
            cell(c, y, FHeaders[c]);
        y += line;
        painter.drawLine(area.left(), y, std::min(x, area.right()), y);
        y += line / 2;
        painter.setFont(font);
        const size_t first = size_t(page) * size_t(perPage);
        for (size_t r = first; r < std::min(FRows.size(), first + size_t(perPage)); ++r, y += line)
            for (int c = 0; c < FRows[r].size(); ++c)
                cell(c, y, FRows[r][c]);
        painter.drawText(QRect(area.left(), bottom + line, area.width(), line),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
    }
    return pages;
}

void TQzListReport::SaveToPdf(const QString& FileName) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(FileName);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(FTitle);
    Print(printer);
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("PDF dosyası yazılamadı: %1").arg(FileName));
}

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

void TQzListReport::SaveToFile(const QString& FileName) const {
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == QStringLiteral("pdf"))
        SaveToPdf(FileName);
    else if (suffix == QStringLiteral("csv"))
        WriteText(FileName, ToCsv());
    else
        WriteText(FileName, ToText());
}
