/*
 * Tests for the grid's exports: tab-separated UTF-16 text for spreadsheets, with or without a
 * password, XML, HTML, HTML for mail, and a workbook file. ExportGrid builds one table full of
 * edge cases. It also catches every shell-exec request in Opened, so no program is launched. The
 * tests compare output with goldens, parse it back, and check the errors raised for blocked
 * numbered files and a full disk. They also check the progress bar, a window closed midway and a
 * closed dataset. When soffice is on the PATH, Convert and CsvRow run a LibreOffice round trip to
 * confirm a spreadsheet reads the text and workbook files as intended.
 */
#include "foundation/core/utils_ciphers.h"
#include "grid_test_support.h"
#include "platform/date_time.h"
#include "support/small_disk.h"
#include "ui/controls/qz_progress.h"
#include "ui/grid/qz_export_text.h"
#include "ui/grid/qz_grid_export.h"
#include "ui/grid/qz_grid_workbook_export.h"
#include "ui_test_util.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// One table for every export: quotes, memo line breaks (CR LF, a lone CR, LF), the lira sign, leading
// zeros in text and in numbers, formula-like texts, markup, time stamps, and 28 visible columns.
struct ExportGrid : GridOnTable {
    // Each shell-exec request is stored as "File|Params", so a test can check which file an export
    // would open, and with which arguments, without starting anything.
    QStringList Opened;
    // Path prefix that each export extends with its own suffix, such as "1.txt", ".xml", ".html"
    // or "0.XLS". It lies under Folder's TEMP directory.
    QString Base;

    ExportGrid() {
        // Nine named fields, then E9..E27 in the loop below, make 28 columns.
        std::vector<TFieldSpec> fields{{"KOD", ftString},
                                       {"AD", ftString},
                                       {"NOTLAR", ftMemo},
                                       {"FIYAT", ftFloat},
                                       {"NUMARA", ftInteger},
                                       {"TARIH", ftTimeStamp},
                                       {"OZELALANTANIM_TARIH", ftTimeStamp},
                                       {"FORMUL", ftString},
                                       {"ISARET", ftString}};
        for (int i = 9; i < 28; ++i)
            fields.push_back({QStringLiteral("E%1").arg(i), ftString});
        DefineTable(Table, fields);
        Table.FieldByName("FIYAT")->DisplayFormat = QStringLiteral("#,##0.00 \u20BA");
        Table.FieldByName("FIYAT")->Alignment = TAlignment::taRightJustify;
        Table.FieldByName("NUMARA")->DisplayFormat = QStringLiteral("0000");
        Table.FieldByName("ISARET")->Alignment = TAlignment::taCenter;
        Table.FieldByName("TARIH")->SetDisplayLabel(QStringLiteral("Kayıt Tarihi"));
        Table.FieldByName("FIYAT")->SetDisplayLabel(QStringLiteral("Fiyat \u20BA"));
        Table.FieldByName("AD")->SetDisplayLabel(QStringLiteral("Ürün Adı"));
        // Adds e9..e27 to the given nine values, so every record has all 28 values.
        auto row = [&](const QVariantList& first) {
            QVariantList values = first;
            for (int i = 9; i < 28; ++i)
                values << QStringLiteral("e%1").arg(i);
            Table.AppendRecord(values);
        };
        // The two equal time stamps are written differently in the text export: TARIH fills a date
        // cell and a time cell, while OZELALANTANIM_TARIH stays one cell with the full date and
        // time.
        row({QStringLiteral("0123"), QStringLiteral("Dedi ki \"merhaba\""),
             QStringLiteral("birinci satır\r\nikinci\tsatır"), 1234.5, 123,
             EncodeDateTime(2024, 5, 14, 9, 30, 0, 0), EncodeDateTime(2024, 5, 14, 9, 30, 0, 0),
             QStringLiteral("=1+2"), QStringLiteral("<b>A & B</b>")});
        // The null TARIH and the 0.0 in OZELALANTANIM_TARIH both come out as empty cells 5 and 6
        // in the text export.
        row({QStringLiteral("A1"), QStringLiteral("a||b a|b"), QStringLiteral("x\ry\nz"), -0.5, 7, QVariant(),
             0.0, QStringLiteral("@SUM(A1)"), QStringLiteral("son ]]> bitti")});
        // "-x" and "+90 555" start with signs a spreadsheet could read as a formula. The text
        // export wraps them as quoted formulas.
        row({QStringLiteral("0"), QStringLiteral("  "), QString(), 0.0, 0, 0.0, QVariant(),
             QStringLiteral("-x"), QStringLiteral("+90 555")});
        Table.First();
        // Returning true reports the open as successful, so the exports go on as if a program had
        // opened the file.
        Grid->OnShellExec = [this](const QString& File, const QString& Params) {
            Opened << File + QLatin1Char('|') + Params;
            return true;
        };
        // NothingWithoutAnActiveDataset checks that this TEMP directory is never created when no
        // export runs.
        Base = Folder.Path() + QStringLiteral("/TEMP/Temp");
        Show(900, 300);
    }
};

// Empty when soffice is not on the PATH. LibreOfficeReadsTheExports then skips.
QString Soffice() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Converts a file with a headless LibreOffice that has its own profile; returns the converted file.
QString Convert(const QString& File, const QStringList& FilterArgs, const QString& Target,
                const QString& OutDir) {
    // A fresh profile per conversion keeps the run apart from any user profile and from other
    // runs.
    TempFolder profile;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Run through coreutils timeout: soffice gets 120 seconds, then a kill after 10 more. The
    // 150000 ms wait below is longer than both together.
    QStringList args{"-k",
                     "10",
                     "120",
                     Soffice(),
                     "-env:UserInstallation=" + QUrl::fromLocalFile(profile.Path()).toString(),
                     "--headless",
                     "--norestore"};
    args << FilterArgs << "--convert-to" << Target << "--outdir" << OutDir << File;
    process.start(QStringLiteral("timeout"), args);
    EXPECT_TRUE(process.waitForFinished(150000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().constData();
    // Builds the output path from the input's base name and the target's part before the colon.
    // For example, Temp1.txt with "csv:..." becomes OutDir/Temp1.csv.
    return OutDir + QLatin1Char('/') + QFileInfo(File).completeBaseName() + QLatin1Char('.') +
           Target.section(QLatin1Char(':'), 0, 0);
}

// Splits one CSV line on commas outside quotes, and turns a doubled quote inside quotes into one
// quote. For example, "a""b",c gives a"b and c. A cell that spans lines is not joined.
QStringList CsvRow(const QString& Line) {
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < Line.size() && Line[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell is always added, so "a," gives two cells and an empty line gives one empty
    // cell.
    cells << cell;
    return cells;
}

} // namespace

TEST(GridExportText, EscapingRules) {
    // Each CR LF, lone CR and lone LF becomes one space. The tail "\r\r\n" is a lone CR and then a
    // CR LF, so it gives two spaces.
    EXPECT_EQ(TQzExportText::FoldLineBreaks(QStringLiteral("a\r\nb\rc\nd\r\r\n")),
              QStringLiteral("a b c d  "));
    EXPECT_EQ(TQzExportText::FoldLineBreaks(QStringLiteral("x\ry")), QStringLiteral("x y"));
    EXPECT_EQ(TQzExportText::EscapeHtml(QStringLiteral("<a href=\"x\">&</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
    // The "]]>" is split across two CDATA sections, so the text can hold it without ending the
    // section.
    EXPECT_EQ(TQzExportText::CData(QStringLiteral("a]]>b")), QStringLiteral("a]]]]><![CDATA[>b"));
    // Spaces and characters not allowed in a name become "_". A leading digit or "xml" gets a "_"
    // prefix. An empty name becomes "_". Turkish letters stay.
    for (const auto& [name, element] :
         {std::pair{"KOD", "KOD"}, std::pair{"TUTAR TL", "TUTAR_TL"}, std::pair{"1ADET", "_1ADET"},
          std::pair{"ÜRÜN_ADI", "ÜRÜN_ADI"}, std::pair{"a<b", "a_b"}, std::pair{"xmlAlan", "_xmlAlan"},
          std::pair{"", "_"}})
        EXPECT_EQ(TQzExportText::ElementName(QString::fromUtf8(name)), QString::fromUtf8(element));
    EXPECT_TRUE(TQzExportText::LooksLikeFormula("=A1"));
    EXPECT_TRUE(TQzExportText::LooksLikeFormula("@x"));
    EXPECT_FALSE(TQzExportText::LooksLikeFormula("A=1"));
    // Each "|" in the text is doubled and the result is wrapped in "=||" and "||". So "a||b"
    // becomes "=||a||||b||".
    EXPECT_EQ(TQzExportText::WrapAsTextFormula("a||b"), QStringLiteral("=||a||||b||"));
}

// The four exports of one table, byte for byte.
TEST(GridExport, GoldensOfTheFourExports) {
    ExportGrid t;
    // With 1 as the third argument the text goes to Base+"1.txt", which is opened with empty
    // parameters.
    t.Grid->ExcelAktar(t.Base, 0, 1, QString());
    ExpectGolden("export.txt", ReadFile(t.Base + "1.txt"));
    t.Grid->ExportToXML(t.Base);
    ExpectGolden("export.xml", ReadFile(t.Base + ".xml"));
    t.Grid->HTMLAktar(t.Base);
    ExpectGolden("export.html", ReadFile(t.Base + ".html"));
    ExpectGolden("export_mail.html", t.Grid->MailHTMLAktar().toUtf8());
    // Each file export opens its own file once. MailHTMLAktar only returns its HTML.
    EXPECT_EQ(t.Opened, QStringList({t.Base + "1.txt|", t.Base + ".xml|", t.Base + ".html|"}));
    EXPECT_TRUE(t.Table.Eof()); // the walk ends after the last record
    // After the walk the dataset's disable count is back at zero.
    EXPECT_EQ(t.Table.DisableCount(), 0);

    // The XML reads back as the cells it was given.
    QFile xml(t.Base + ".xml");
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    QStringList isaret;
    // Reads back every ISARET element. Markup, "&" and "]]>" must come back as they went in.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"ISARET")
            isaret << reader.readElementText();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(isaret, QStringList({"<b>A & B</b>", "son ]]> bitti", "+90 555"}));
}

TEST(GridExport, SpreadsheetTextRules) {
    ExportGrid t;
    t.Grid->ExcelAktar(t.Base, 0, 3, QString());
    const QByteArray bytes = ReadFile(t.Base + "1.txt");
    // FF FE is the UTF-16 little-endian byte order mark. The decode below skips it and reads the
    // rest as UTF-16.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The fifth entry is the empty text after the final CR LF.
    ASSERT_EQ(lines.size(), 5); // header, three records, the end
    const QStringList header = lines[0].split(u'\t');
    EXPECT_EQ(header.size(), 29); // the time stamp takes two cells
    // The header writes the lira sign as "TL".
    EXPECT_EQ(header[3], QStringLiteral("Fiyat TL"));
    EXPECT_EQ(header[5], QStringLiteral("Kayıt Tarihi"));
    EXPECT_EQ(header[6], QStringLiteral("Kayıt Saati"));
    const QStringList first = lines[1].split(u'\t');
    EXPECT_EQ(first[0], QStringLiteral("=\"0123\""));
    // Double quotes are dropped, yet the second row's "a||b" becomes a"b, as the check below
    // shows.
    EXPECT_EQ(first[1], QStringLiteral("Dedi ki merhaba"));
    EXPECT_EQ(first[2], QStringLiteral("birinci satır ikinci satır"));
    // Written with the Turkish grouping and decimal marks of the display format.
    EXPECT_EQ(first[3], QStringLiteral("1.234,50 TL"));
    EXPECT_EQ(first[4], QStringLiteral("0123")); // a number keeps its shown form
    EXPECT_EQ(first[5], QStringLiteral("14.05.2024"));
    EXPECT_EQ(first[6], QStringLiteral("09:30"));
    EXPECT_EQ(first[7], QStringLiteral("14.05.2024 09:30:00"));
    EXPECT_EQ(first[8], QStringLiteral("=\"=1+2\""));
    const QStringList second = lines[2].split(u'\t');
    EXPECT_EQ(second[1], QStringLiteral("a\"b a|b"));
    EXPECT_EQ(second[2], QStringLiteral("x y z"));
    EXPECT_EQ(second[5], QString());
    EXPECT_EQ(second[6], QString());
    EXPECT_EQ(second[8], QStringLiteral("=\"@SUM(A1)\""));
    EXPECT_EQ(lines[3].split(u'\t')[8], QStringLiteral("=\"-x\""));
    EXPECT_EQ(lines[3].split(u'\t')[9], QStringLiteral("=\"+90 555\""));
    // With 3 as the third argument, soffice opens the file with "--calc -o" and the quoted path.
    EXPECT_EQ(t.Opened, QStringList({"soffice|--calc -o \"" + t.Base + "1.txt\""}));
}

// A password enciphers every data cell and marks the header with two more cells.
TEST(GridExport, PasswordEnciphersTheCells) {
    ExportGrid t;
    t.Grid->ExcelAktar(t.Base, 0, 1, QStringLiteral("gizli"));
    const QByteArray bytes = ReadFile(t.Base + "1.txt");
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const QStringList header = lines[0].split(u'\t');
    // 29 data columns plus two marker cells.
    ASSERT_EQ(header.size(), 31);
    // The first marker cell deciphers with the password to the check text. The second is the
    // marker text in plain form.
    EXPECT_EQ(TUtils::MadSifreCoz(header[29], QStringLiteral("gizli")), ExcelSifreKontrolMetni);
    EXPECT_EQ(header[30], ExcelSifreIsaretMetni);
    const QStringList first = lines[1].split(u'\t');
    // A data cell deciphers to the "=||...||" form that WrapAsTextFormula gives.
    EXPECT_EQ(TUtils::MadSifreCoz(first[0], QStringLiteral("gizli")), QStringLiteral("=||0123||"));
    // The lira sign, which the code page lacks, is written as TL inside the cipher as well.
    EXPECT_EQ(TUtils::MadSifreCoz(first[3], QStringLiteral("gizli")), QStringLiteral("1.234,50 TL"));
}

// Numbered files: one that cannot be written is skipped; when none can, a clear error.
TEST(GridExport, NumberedFilesAreBounded) {
    ExportGrid t;
    // A directory at 1.txt makes that name unwritable, so the export goes on to 2.txt.
    ASSERT_TRUE(QDir().mkpath(t.Base + "1.txt")); // stands for a file another program holds
    t.Grid->ExcelAktar(t.Base, 0, 1, QString());
    EXPECT_TRUE(QFileInfo(t.Base + "2.txt").isFile());
    QFile::remove(t.Base + "2.txt");
    // Blocks every numbered name up to the limit. The error must name Temp100.txt.
    for (int n = 1; n <= TQzGridExport::NumberedFileLimit; ++n)
        QDir().mkpath(t.Base + QString::number(n) + ".txt");
    try {
        t.Grid->ExcelAktar(t.Base, 0, 1, QString());
        FAIL() << "no error after the limit";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Dışa aktarım dosyası oluşturulamadı")));
        EXPECT_TRUE(e.Message().contains("Temp100.txt"));
    }
}

// On a full disk each export raises the error and leaves the earlier export whole, with nothing beside it.
TEST(GridExport, FullDiskKeepsTheEarlierExport) {
    SmallDisk disk;
    // SmallDisk gives a volume that can be filled. Without it the test skips.
    SKIP_WITHOUT_SMALL_DISK(disk);
    ExportGrid t;
    t.Base = disk.File("Temp");
    struct Way {
        const char* File;
        std::function<void(TQZRXDBGrid&, const QString&)> Export;
    };
    const Way ways[] = {
        {"Temp.xml", [](TQZRXDBGrid& g, const QString& b) { g.ExportToXML(b); }},
        {"Temp.html", [](TQZRXDBGrid& g, const QString& b) { g.HTMLAktar(b); }},
        {"Temp1.txt", [](TQZRXDBGrid& g, const QString& b) { g.ExcelAktar(b, 0, 1, QString()); }},
    };
    // For each format: export once, fill the disk, expect the second export to throw, free the
    // disk, then compare the file with the first bytes and check nothing was opened.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.File);
        way.Export(*t.Grid, t.Base);
        const QByteArray earlier = disk.Read(way.File);
        ASSERT_FALSE(earlier.isEmpty());
        disk.Fill();
        t.Opened.clear();
        EXPECT_THROW(way.Export(*t.Grid, t.Base), Exception);
        disk.Free();
        EXPECT_EQ(disk.Read(way.File), earlier);
        EXPECT_TRUE(t.Opened.isEmpty()) << "a failed export was opened";
    }
    // Only the three finished files remain, with no temporary file left beside them.
    EXPECT_EQ(disk.Names(), QStringList({"Temp.html", "Temp.xml", "Temp1.txt"}));
}

// Progress shows on the status bar while the walk runs and goes afterwards; closing the window in the
// middle ends the walk without writing and leaves the dataset as it was.
TEST(GridExport, ProgressAndAWindowThatClosesMidway) {
    ExportGrid t;
    auto* status = new QStatusBar(t.Window);
    t.Window->layout()->addWidget(status);
    status->showMessage(QStringLiteral("hazır"));
    t.Grid->StatusBar = status;
    // 300 more records on top of the fixture's three give 303, the progress maximum checked below.
    for (int i = 0; i < 300; ++i)
        t.Table.AppendRecord({QStringLiteral("K%1").arg(i)});
    int afterScroll = 0;
    t.Table.AfterScroll = [&](TDataSet*) { ++afterScroll; };
    double max = -1;
    QString statement;
    // A zero-delay timer fires while the export processes events, so it can read the progress bar
    // while it exists.
    QTimer::singleShot(0, [&] {
        if (auto* bar =
                dynamic_cast<TQZProgress*>(status->findChild<QWidget*>(QStringLiteral("ExportProgress")))) {
            max = bar->Max();
            statement = bar->Statement();
        }
    });
    t.Grid->HTMLAktar(t.Base);
    EXPECT_EQ(max, 303);
    EXPECT_EQ(statement, QStringLiteral("HTML e Aktarılıyor..."));
    EXPECT_EQ(status->findChild<QWidget*>(QStringLiteral("ExportProgress")), nullptr);
    EXPECT_EQ(status->currentMessage(), QStringLiteral("hazır"));
    // The AfterScroll handler is held back during the walk, so it fires only for the final
    // positioning.
    EXPECT_EQ(afterScroll, 1); // called once at the end, never during the walk

    QFile::remove(t.Base + ".html");
    afterScroll = 0;
    QPointer<TQZRXDBGrid> grid(t.Grid);
    // Deletes the window, and the grid with it, in the middle of the walk. The export may end with
    // EAbort, which is caught.
    QTimer::singleShot(0, [&] {
        delete t.Window;
        t.Window = nullptr;
    });
    try {
        grid->HTMLAktar(t.Base);
    } catch (const EAbort&) {
    }
    // QPointer goes null once the grid is deleted with its window.
    EXPECT_TRUE(grid.isNull());
    EXPECT_FALSE(QFileInfo::exists(t.Base + ".html"));
    EXPECT_EQ(t.Table.DisableCount(), 0);
    EXPECT_EQ(afterScroll, 1);
    // One more scroll proves AfterScroll was put back after the aborted walk.
    t.Table.Next();
    EXPECT_EQ(afterScroll, 2); // the handler is back
}

TEST(GridExport, NothingWithoutAnActiveDataset) {
    ExportGrid t;
    // With the table closed, none of the exports writes, opens or returns anything.
    t.Table.Close();
    t.Grid->ExcelAktar(t.Base, 0, 1, QString());
    t.Grid->ExportToXML(t.Base);
    t.Grid->HTMLAktar(t.Base);
    EXPECT_EQ(t.Grid->MailHTMLAktar(), QString());
    EXPECT_FALSE(QDir(t.Folder.Path() + "/TEMP").exists());
    EXPECT_TRUE(t.Opened.isEmpty());
}

// The workbook export: 28 columns fill A..AB, texts stay texts, numbers numbers.
TEST(GridExport, WorkbookThroughTheWorkbookLibrary) {
    ExportGrid t;
    // With 2 as the third argument a workbook is written to Base+"0.XLS".
    t.Grid->ExcelAktar(t.Base, 0, 2, QString());
    const QString file = t.Base + "0.XLS";
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(t.Opened, QStringList({file + "|"}));
    TXLSFile xls;
    xls.OpenFile(file);
    TCells& cells = xls.Workbook().Sheets()[0].Cells();
    // FindCell takes a zero-based row and column. Row 0 is the header, so column 27 (AB) holds
    // "E27" and column 28 is empty.
    EXPECT_EQ(cells.FindCell(0, 27)->Value().toString(), QStringLiteral("E27"));
    EXPECT_EQ(cells.FindCell(0, 28), nullptr);
    EXPECT_TRUE(cells.FindCell(0, 0)->FontBold());
    // Row 1 is the first record. "0123" and "=1+2" stay text, and FIYAT stays a number.
    EXPECT_EQ(cells.FindCell(1, 0)->Value().toString(), QStringLiteral("0123"));
    EXPECT_EQ(cells.FindCell(1, 7)->Value().toString(), QStringLiteral("=1+2"));
    EXPECT_DOUBLE_EQ(cells.FindCell(1, 3)->Value().toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(cells.FindCell(2, 3)->Value().toDouble(), -0.5); // negative values are written too
    EXPECT_EQ(cells.FindCell(3, 27)->Value().toString(), QStringLiteral("e27"));
    // The workbook number format keeps the field's display format as it is, lira sign included.
    EXPECT_EQ(TQzGridWorkbookExport::NumberFormat(*t.Table.FieldByName("FIYAT")),
              QStringLiteral("#,##0.00 \u20BA"));
}

// LibreOffice opens what the spreadsheet exports write: leading zeros and formula-like texts stay text.
TEST(GridExport, LibreOfficeReadsTheExports) {
    if (Soffice().isEmpty())
        GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui)";
    ExportGrid t;
    t.Grid->ExcelAktar(t.Base, 0, 1, QString());
    t.Grid->ExcelAktar(t.Base, 0, 2, QString());
    TempFolder out;
    // Tab-separated, UTF-16, Turkish, first line 1: as a Turkish Calc opens the text file.
    const QString csv =
        Convert(t.Base + "1.txt", {"--infilter=Text - txt - csv (StarCalc):9,34,65535,1,,1055"},
                "csv:Text - txt - csv (StarCalc):44,34,76,1", out.Path());
    const QStringList lines = QString::fromUtf8(ReadFile(csv)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    // Row 1 is the first record. FORMUL is column 8 here because the time stamp takes two columns
    // in the text file.
    const QStringList first = CsvRow(lines[1].trimmed());
    EXPECT_EQ(first[0], QStringLiteral("0123"));
    EXPECT_EQ(first[8], QStringLiteral("=1+2"));
    // NUMARA was written as "0123", but Calc reads it as the number 123 and not as text.
    EXPECT_EQ(first[4], QStringLiteral("123")); // the number column is a number
    EXPECT_EQ(CsvRow(lines[2].trimmed())[8], QStringLiteral("@SUM(A1)"));
    EXPECT_EQ(CsvRow(lines[3].trimmed())[0], QStringLiteral("0"));
    EXPECT_EQ(CsvRow(lines[3].trimmed())[9], QStringLiteral("+90 555"));

    const QString xlsCsv =
        Convert(t.Base + "0.XLS", {}, "csv:Text - txt - csv (StarCalc):44,34,76,1", out.Path());
    const QStringList xlsLines = QString::fromUtf8(ReadFile(xlsCsv)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(xlsLines.size(), 4);
    EXPECT_EQ(CsvRow(xlsLines[1].trimmed())[0], QStringLiteral("0123"));
    EXPECT_EQ(CsvRow(xlsLines[1].trimmed())[7], QStringLiteral("=1+2"));
    // The workbook header has 28 columns, one fewer than the text export, whose time stamp fills
    // two cells.
    EXPECT_EQ(CsvRow(xlsLines[0].trimmed()).size(), 28);
}
