/*
 * Runs a headless LibreOffice as a child process to turn one spreadsheet format into another, and
 * works out what a conversion to .xls would lose. Convert copies the source under a fixed name
 * into a temporary folder, runs soffice there with a throw-away profile (wrapped in the timeout
 * tool when it exists), polls the process while keeping events flowing, and writes the one output
 * file over the target in a single step. WhatXlsDrops goes through Convert to get a flat
 * OpenDocument file, then FlatExtents streams that file's XML to find each sheet's used extent.
 * Every failure is raised as an Exception with a Turkish message.
 */
#include "ui/spreadsheet/qz_office_convert.h"

#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/exception.h"
#include "workbook/file/xls_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>
#include <vector>

namespace {
// LibreOffice's export filter for a target extension; the bare extension lets it choose.
QString FilterFor(const QString& Ext) {
    // Convert passes the target suffix in lower case. Any other extension, such as ods or fods, is
    // returned unchanged, so LibreOffice picks its default filter for it.
    if (Ext == QLatin1String("xls") || Ext == QLatin1String("xlt"))
        return QStringLiteral("xls:MS Excel 97");
    if (Ext == QLatin1String("xlsx"))
        return QStringLiteral("xlsx:Calc MS Excel 2007 XML");
    if (Ext == QLatin1String("csv"))
        return QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"); // comma, quote, UTF-8
    return Ext;
}
// One past the last row and column of a sheet that hold a value, a text or a formula.
struct TSheetExtent {
    // Name comes from the table:name attribute. Rows and Columns stay 0 for a sheet whose cells
    // are all empty.
    QString Name;
    qint64 Rows = 0, Columns = 0;
};

// A missing, non-numeric, zero or negative attribute gives at most 0 from toLongLong and is raised
// to 1, so every row or cell counts at least once.
qint64 RepeatOf(const QXmlStreamAttributes& Attrs, const char* Name) {
    return std::max<qint64>(1, Attrs.value(QLatin1String(Name)).toLongLong());
}

// The extents of the sheets of a flat OpenDocument spreadsheet.
std::vector<TSheetExtent> FlatExtents(QIODevice& Flat) {
    const QLatin1String tableNs("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    QXmlStreamReader xml(&Flat);
    std::vector<TSheetExtent> sheets;
    // row is the sheet index of the current row element's first line. rows is that element's
    // repeat count, because one element can stand for many identical rows. column is the next
    // column index within the row.
    qint64 row = 0, rows = 1, column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only start and end tags in the table namespace matter. Text and elements of other
        // namespaces, including the paragraphs inside cells, are skipped.
        if ((!xml.isStartElement() && !xml.isEndElement()) || xml.namespaceUri() != tableNs)
            continue;
        const auto name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (xml.isStartElement() && name == u"table") {
            // A new table starts a new extent at row 0. From here until the next table, the rows
            // and cells found widen sheets.back().
            sheets.push_back({attrs.value(QLatin1String("table:name")).toString()});
            row = 0;
        } else if (sheets.empty()) {
            continue;
        } else if (name == u"table-row") {
            if (xml.isStartElement()) {
                rows = RepeatOf(attrs, "table:number-rows-repeated");
                column = 0;
            } else {
                // The row index moves on at the end tag by the repeat count. A row with
                // number-rows-repeated 1000 therefore puts the next row 1000 lines further down.
                row += rows;
            }
        } else if (xml.isStartElement() && (name == u"table-cell" || name == u"covered-table-cell")) {
            const qint64 columns = RepeatOf(attrs, "table:number-columns-repeated");
            // Only a cell with a value type or a formula widens the extent. Empty cells, even when
            // repeated across the whole width, only move column on. Example: a valued cell at row
            // 5 (rows 1) starting at column 2 and repeated 3 times gives Rows at least 6 and
            // Columns at least 5, each one past the last index used.
            if (attrs.hasAttribute(QLatin1String("office:value-type")) ||
                attrs.hasAttribute(QLatin1String("table:formula"))) {
                sheets.back().Rows = std::max(sheets.back().Rows, row + rows);
                sheets.back().Columns = std::max(sheets.back().Columns, column + columns);
            }
            column += columns;
        }
    }
    // A reader error, such as malformed XML, is checked only after the loop. The sheets gathered
    // up to that point are discarded with the throw.
    if (xml.hasError())
        throw Exception(QStringLiteral("LibreOffice'in okuduğu dosya çözülemedi: %1").arg(xml.errorString()));
    return sheets;
}

} // namespace

QString TQzOfficeConvert::Soffice() {
    // QZ_SOFFICE names another program (a path, or a name on PATH).
    const QString own = qEnvironmentVariable("QZ_SOFFICE");
    // When QZ_SOFFICE is set but its program cannot be found, the result is "" and there is no
    // fallback to plain soffice.
    if (!own.isEmpty())
        return QStandardPaths::findExecutable(own);
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool TQzOfficeConvert::IsNativeName(const QString& FileName) {
    const QString ext = QFileInfo(FileName).suffix().toLower();
    return ext == QLatin1String("xls") || ext == QLatin1String("xlt");
}

bool TQzOfficeConvert::IsNativeFile(const QString& FileName) {
    // An existing file is judged by its content, with GetFileVersion returning 8, and not by its
    // name. A file that does not exist yet is judged only by its suffix.
    if (!QFileInfo::exists(FileName))
        return IsNativeName(FileName);
    return TXLSReader::GetFileVersion(FileName) == 8;
}

void TQzOfficeConvert::Convert(const QString& Source, const QString& Target) {
    const QString soffice = Soffice();
    if (soffice.isEmpty())
        throw Exception(QStringLiteral("%1 dosyası için LibreOffice gerekli, ancak kurulu değil "
                                       "(soffice bulunamadı). Dosyayı .xls olarak kaydedip tekrar deneyiniz.")
                            .arg(QFileInfo(Target).suffix().isEmpty() ? Source : Target));
    // The work folder holds the profile, the copied input and the output, and it is removed when
    // work goes out of scope, whether the method returns or throws.
    QTemporaryDir work;
    if (!work.isValid())
        throw Exception(QStringLiteral("Geçici klasör oluşturulamadı: %1").arg(work.errorString()));
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    // LibreOffice names its output after the input: copy the source under a plain name first, so that
    // the output's name is known whatever the source was called.
    const QFileInfo target(Target);
    const QString input = work.filePath(QStringLiteral("input.") + QFileInfo(Source).suffix());
    if (!QFile::copy(Source, input))
        throw Exception(QStringLiteral("Dosya okunamadı: %1").arg(Source));
    // A fresh profile per call, passed as a file URL to UserInstallation, keeps this conversion
    // apart from any LibreOffice already running.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                     QStringLiteral("--headless"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("--convert-to"),
                     FilterFor(target.suffix().toLower()),
                     QStringLiteral("--outdir"),
                     outDir,
                     input};
    // timeout ends the whole process group (soffice.bin too) should a conversion hang.
    QString program = soffice;
    const QString timeoutTool = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    if (!timeoutTool.isEmpty()) {
        // With timeout found, the command becomes "timeout -k 10 180 soffice ...". timeout signals
        // the process after TimeoutSeconds and kills it 10 seconds later.
        args.prepend(soffice);
        args =
            QStringList{QStringLiteral("-k"), QStringLiteral("10"), QString::number(TimeoutSeconds)} + args;
        program = timeoutTool;
    }
    TChildOptions options;
    options.StdoutFile = QStringLiteral("/dev/null");
    options.MergeStderr = true;
    options.NewSession = true;
    TChildProcess child(program, args, options);
    QElapsedTimer clock;
    clock.start();
    // The process is polled in 20 ms waits. Events are processed only when this runs on the
    // application's main thread; on any other thread the loop just waits.
    while (!child.Wait(20)) {
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents();
        // This limit is TimeoutSeconds plus 20 seconds, which is 200 s with 180. That is later
        // than timeout's 180 + 10, so it mostly acts when the timeout tool is absent.
        if (clock.elapsed() > (TimeoutSeconds + 20) * 1000LL) {
            child.Kill();
            throw Exception(QStringLiteral("LibreOffice dönüştürmesi zaman aşımına uğradı: %1").arg(Source));
        }
    }
    // The expected output is input plus the lower-cased target suffix. A Target of report.XLSX
    // gives out/input.xlsx.
    const QString output = QDir(outDir).filePath(QStringLiteral("input.") + target.suffix().toLower());
    if (child.ExitCode() != 0 || !QFileInfo::exists(output))
        throw Exception(QStringLiteral("LibreOffice dosyayı dönüştüremedi: %1 -> %2").arg(Source, Target));
    // The converted file replaces the target only once it is whole there.
    QFile converted(output);
    if (!converted.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Dosya yazılamadı: %1").arg(Target));
    try {
        // The whole output is read into memory before it is written. A write failure is raised
        // again with the target's name added to the message.
        SaveFileAtomic(Target, converted.readAll());
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Dosya yazılamadı: %1 (%2)").arg(Target, e.Message()));
    }
}

QString TQzOfficeConvert::WhatXlsDrops(const QString& Source) {
    // These are the sheet limits of .xls: 65,536 rows and 256 columns, that is A through IV.
    constexpr qint64 XlsRows = 65536, XlsColumns = 256;
    QTemporaryDir work;
    const QString flat = work.filePath(QStringLiteral("extents.fods"));
    // The flat .fods file is written inside work and disappears when this method returns.
    Convert(Source, flat);
    QFile file(flat);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Dosya okunamadı: %1").arg(flat));
    // Numbers use Turkish grouping. A sheet with Rows 70000 reports rows 65.537-70.000 as 4.464
    // rows.
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QStringList lost;
    for (const TSheetExtent& sheet : FlatExtents(file)) {
        QStringList parts;
        if (sheet.Rows > XlsRows)
            parts << QStringLiteral("%1-%2. satırları (%3 satır)")
                         .arg(turkish.toString(XlsRows + 1), turkish.toString(sheet.Rows),
                              turkish.toString(sheet.Rows - XlsRows));
        if (sheet.Columns > XlsColumns)
            parts << QStringLiteral("IV sütunundan sonraki %1 sütunu")
                         .arg(turkish.toString(sheet.Columns - XlsColumns));
        if (!parts.isEmpty())
            lost
                << QStringLiteral("\"%1\" sayfasının %2").arg(sheet.Name, parts.join(QStringLiteral(" ve ")));
    }
    // The sheet descriptions are joined with "; ". The result is empty when no sheet exceeds
    // either limit, and also when the file has no sheets.
    return lost.join(QStringLiteral("; "));
}
