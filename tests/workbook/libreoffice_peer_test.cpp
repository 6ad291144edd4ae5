#include "support/temp_folder.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>

namespace {

const QString FirstSheet = QString::fromUtf8("Veriler");
const QString SecondSheet = QString::fromUtf8("İkinci Sayfa");
const QString UserPassword = QStringLiteral("Gizli1");

QString Soffice() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

#define SKIP_WITHOUT_SOFFICE()                                                                               \
    if (Soffice().isEmpty())                                                                                 \
    GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui): LibreOffice peer check skipped"

// Converts files with a headless LibreOffice into outDir. Each call gets its own profile, so a running
// LibreOffice or a user's settings change nothing; timeout ends the whole process group, soffice.bin
// included, should a conversion hang.
void Convert(const QString& target, const QStringList& files, const QString& outDir) {
    TempFolder profile;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString profileUrl = QUrl::fromLocalFile(profile.Path()).toString();
    QStringList args{"-k", "10", "120", Soffice(), "-env:UserInstallation=" + profileUrl};
    args << "--headless"
         << "--norestore"
         << "--convert-to" << target << "--outdir" << outDir;
    process.start(QStringLiteral("timeout"), args + files);
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(150000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().constData();
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Two sheets of numbers, Turkish text, dates, formulas within and across sheets and a merged range.
void FillSample(TXLSFile& file) {
    file.SetListSeparator(u',');
    TWorkbook& book = file.Workbook();
    book.Sheets()[0].SetName(FirstSheet);
    TSheet& second = book.Sheets().Add(SecondSheet);
    second.Cells().GetCell(0, 0)->SetValue(7.0);
    second.Cells().GetCell(0, 1)->SetValue(QString::fromUtf8("şekerli çay"));
    second.Cells().GetCell(1, 0)->SetValue(true);

    TSheet& sheet = book.Sheets()[0];
    TCells& cells = sheet.Cells();
    cells.GetCell(0, 0)->SetValue(QString::fromUtf8("Ğüşİıç öÖ"));
    cells.GetCell(0, 1)->SetValue(3.25);
    cells.GetCell(0, 2)->SetValue(-42.0);
    cells.GetCell(0, 3)->SetValue(1234.5);
    cells.GetCell(0, 3)->SetFormatStringIndex(book.FormatStrings().AddFormat("#,##0.00"));
    cells.GetCell(1, 0)->SetValue(VarFromDate(45351)); // 2024-02-29
    cells.GetCell(1, 0)->SetFormatStringIndex(book.FormatStrings().AddFormat("yyyy-mm-dd"));
    cells.GetCell(1, 1)->SetValue(VarFromDate(36525.5)); // 1999-12-31 12:00
    cells.GetCell(1, 1)->SetFormatStringIndex(book.FormatStrings().AddFormat("dd.mm.yyyy hh:mm"));
    cells.GetCell(2, 0)->SetFormula("B1*2+SUM(B1:C1)");
    cells.GetCell(3, 0)->SetFormula("'" + SecondSheet + "'!A1*3");
    cells.GetCell(4, 0)->SetValue(QString::fromUtf8("Dedi ki \"merhaba\", sonra"));
    cells.GetCell(2, 2)->SetValue(QStringLiteral("birleşik"));
    sheet.Ranges().AddFromA1Ref("C3:D4").MergeCells();
}

QString SaveSample(const TempFolder& folder, const QString& name) {
    TXLSFile file;
    FillSample(file);
    const QString path = folder.File(name);
    file.SaveAs(path);
    return path;
}

// One cell of a flat OpenDocument spreadsheet.
struct TOdsCell {
    QString Formula, Type, Value, Text;
    int ColumnsSpanned = 1, RowsSpanned = 1;
};
struct TOdsSheet {
    QString Name;
    std::map<std::pair<int, int>, TOdsCell> Cells; // by row and column
};

// The value of a cell as LibreOffice stores it: the date or the number, else the text.
QString OdsValue(const QXmlStreamAttributes& attrs) {
    for (const char* name : {"office:date-value", "office:value", "office:boolean-value"})
        if (attrs.hasAttribute(QString::fromLatin1(name)))
            return attrs.value(QString::fromLatin1(name)).toString();
    return {};
}

int RepeatOf(const QXmlStreamAttributes& attrs, const char* name) {
    const int n = attrs.value(QString::fromLatin1(name)).toInt();
    return n > 0 ? n : 1;
}

std::vector<TOdsSheet> ReadFods(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<TOdsSheet> sheets;
    int row = 0, column = 0, step = 1;
    TOdsCell* cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (xml.isStartElement() && name == u"table" && xml.namespaceUri().endsWith(u":table:1.0")) {
            sheets.push_back({attrs.value("table:name").toString(), {}});
            row = 0;
        } else if (xml.isStartElement() && name == u"table-row") {
            column = 0;
            step = RepeatOf(attrs, "table:number-rows-repeated");
        } else if (xml.isEndElement() && name == u"table-row") {
            row += step;
        } else if (xml.isStartElement() && (name == u"table-cell" || name == u"covered-table-cell")) {
            cell = &sheets.back().Cells[{row, column}];
            cell->Formula = attrs.value("table:formula").toString();
            cell->Type = attrs.value("office:value-type").toString();
            cell->Value = OdsValue(attrs);
            cell->ColumnsSpanned = RepeatOf(attrs, "table:number-columns-spanned");
            cell->RowsSpanned = RepeatOf(attrs, "table:number-rows-spanned");
            column += RepeatOf(attrs, "table:number-columns-repeated");
        } else if (xml.isStartElement() && name == u"p" && cell) {
            cell->Text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement() && (name == u"table-cell" || name == u"covered-table-cell")) {
            cell = nullptr;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheets;
}

} // namespace

// Every sheet of what we write, and of a file we encrypted with the default password, converts to CSV
// as shown: the second shows that our default password is the one other readers try. A file
// encrypted with a user password does not open without it; soffice takes no password on its command
// line, so opening that file with its password is not checked here.
TEST(LibreOfficePeer, ConvertsWhatWeWriteToCsv) {
    SKIP_WITHOUT_SOFFICE();
    TempFolder folder;
    const QString plain = SaveSample(folder, "plain.xls");
    TXLSFile locked;
    FillSample(locked);
    locked.Workbook().Protect("kilit");
    const QString byDefault = folder.File("bydefault.xls");
    locked.SaveAs(byDefault);
    ASSERT_EQ(GetFileProtectionMethod(byDefault), 0);
    TXLSFile secret;
    FillSample(secret);
    const QString user = folder.File("user.xls");
    secret.SaveAsProtected(user, UserPassword);
    ASSERT_EQ(GetFileProtectionMethod(user), 10);

    // Comma, double quote, UTF-8, English number display, cells as shown, every sheet to its own file.
    const QString out = folder.File("csv");
    Convert("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1",
            {plain, byDefault, user}, out);

    const QString first = QString::fromUtf8("Ğüşİıç öÖ,3.25,-42,\"1,234.50\"\n"
                                            "2024-02-29,31.12.1999 12:00,,\n"
                                            "-32.25,,birleşik,\n"
                                            "21,,,\n"
                                            "\"Dedi ki \"\"merhaba\"\", sonra\",,,\n");
    // LibreOffice shows a boolean cell of the format as a number, whoever wrote it.
    const QString second = QString::fromUtf8("7,şekerli çay\n1,\n");
    for (const char* base : {"plain", "bydefault"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(ReadText(QString("%1/%2-%3.csv").arg(out, base, FirstSheet)), first);
        EXPECT_EQ(ReadText(QString("%1/%2-%3.csv").arg(out, base, SecondSheet)), second);
    }
    EXPECT_TRUE(QDir(out).entryList({"user*"}, QDir::Files).isEmpty());
}

// The flat OpenDocument form shows the formulas, sheet names, typed values and the merged range.
TEST(LibreOfficePeer, ConvertsWhatWeWriteToFods) {
    SKIP_WITHOUT_SOFFICE();
    TempFolder folder;
    const QString plain = SaveSample(folder, "plain.xls");
    Convert("fods", {plain}, folder.Path());
    const std::vector<TOdsSheet> sheets = ReadFods(folder.File("plain.fods"));
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].Name, FirstSheet);
    EXPECT_EQ(sheets[1].Name, SecondSheet);

    const auto& cells = sheets[0].Cells;
    const auto at = [&](int row, int column) {
        const auto it = cells.find({row, column});
        return it == cells.end() ? TOdsCell{} : it->second;
    };
    EXPECT_EQ(at(0, 0).Text, QString::fromUtf8("Ğüşİıç öÖ"));
    EXPECT_EQ(at(0, 2).Value, "-42");
    EXPECT_EQ(at(1, 0).Type, "date");
    EXPECT_EQ(at(1, 0).Value, "2024-02-29");
    EXPECT_EQ(at(1, 1).Value, "1999-12-31T12:00:00");
    EXPECT_EQ(at(2, 0).Formula, "of:=[.B1]*2+SUM([.B1:.C1])");
    EXPECT_EQ(at(2, 0).Value, "-32.25");
    EXPECT_EQ(at(3, 0).Formula, "of:=[$'" + SecondSheet + "'.A1]*3");
    EXPECT_EQ(at(3, 0).Value, "21");
    EXPECT_EQ(at(2, 2).ColumnsSpanned, 2);
    EXPECT_EQ(at(2, 2).RowsSpanned, 2);
}

// Made by LibreOffice from libreoffice_sample.fods with tests/fixtures/workbook/make_libreoffice_samples.sh.
TEST(LibreOfficePeer, ReadsAWorkbookLibreOfficeWrote) {
    TXLSFile file;
    file.SetListSeparator(u',');
    file.OpenFile(FixturePath("workbook/libreoffice_sample.xls"));
    TWorkbook& book = file.Workbook();
    ASSERT_EQ(book.Sheets().Count(), 2);
    TSheet& sheet = book.Sheets()[0];
    EXPECT_EQ(sheet.Name(), QString::fromUtf8("Satışlar"));
    EXPECT_EQ(book.Sheets()[1].Name(), QString::fromUtf8("Özet"));
    const auto cell = [&](int row, int column, int index = 0) {
        TCell* found = book.Sheets()[index].Cells().FindCell(row, column);
        if (!found)
            throw std::runtime_error("no cell at " + std::to_string(row) + "," + std::to_string(column));
        return found;
    };
    const auto format = [&](int row, int column) {
        return book.FormatStrings().Format(cell(row, column)->FormatStringIndex()).FormatString;
    };

    EXPECT_EQ(VarToWide(cell(0, 0)->Value()), QString::fromUtf8("Ürün"));
    EXPECT_TRUE(cell(0, 0)->FontBold());
    EXPECT_EQ(VarToWide(cell(1, 0)->Value()), QString::fromUtf8("Çay şekeri"));
    EXPECT_EQ(VarToWide(cell(2, 0)->Value()), QString::fromUtf8("Ilık süt"));
    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(1, 1)->Value()), 1234.5);
    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(2, 1)->Value()), -7.25);
    EXPECT_EQ(format(1, 1), "#,##0.00");
    EXPECT_TRUE(VarIsDate(cell(1, 2)->Value()));
    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(1, 2)->Value()), 45351); // 2024-02-29
    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(2, 2)->Value()), 36525); // 1999-12-31
    EXPECT_EQ(format(1, 2), "yyyy\\-mm\\-dd");
    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(1, 3)->Value()), 0.125);
    EXPECT_EQ(format(1, 3), "0.0%");

    EXPECT_EQ(cell(3, 1)->Formula(), "SUM(B2:B3)");
    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(3, 1)->Value()), 1227.25);
    EXPECT_EQ(cell(3, 2)->Formula(), QString::fromUtf8("B2*2+'Özet'!A1"));
    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(3, 2)->Value()), 2511);

    TRangeRect merged;
    ASSERT_TRUE(sheet.FindMergedRectContainingCellCoord(0, 4, merged));
    EXPECT_EQ(merged, (TRangeRect{0, 0, 3, 4, 0}));
    EXPECT_EQ(VarToWide(cell(0, 3)->Value()), QString::fromUtf8("Birleşik başlık"));

    EXPECT_DOUBLE_EQ(XlsVarToFloat(cell(0, 0, 1)->Value()), 42);
    EXPECT_EQ(VarToWide(cell(0, 1, 1)->Value()), QString::fromUtf8("ğüşöçİı"));
}
