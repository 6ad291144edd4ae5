#include "libreoffice_peer.h"
#include "support/temp_folder.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/core/easy_stream.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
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
        return CellAt(book.Sheets()[index].Cells(), row, column);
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

// Formulas of another writer: functions the old table lacked become text, array constants, unions and
// intersections stay as the file's tokens, error results stay errors; all of them survive our saving
// as LibreOffice reads it. Made with make_libreoffice_samples.sh from libreoffice_formulas.fods.
TEST(LibreOfficePeer, KeepsFormulasItCannotTurnIntoText) {
    TXLSFile file;
    file.SetListSeparator(u',');
    file.OpenFile(FixturePath("workbook/libreoffice_formulas.xls"));
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    const auto cell = [&](int row, int column) { return CellAt(cells, row, column); };
    EXPECT_EQ(cell(0, 3)->Formula(), "1/0");
    EXPECT_EQ(cell(0, 3)->ValueAsString(), "#DIV/0!");
    EXPECT_EQ(cell(0, 4)->Formula(), "NA()");
    EXPECT_EQ(cell(0, 4)->ValueAsString(), "#N/A");
    EXPECT_EQ(cell(1, 0)->Formula(), "PI()*2");
    EXPECT_EQ(cell(1, 1)->Formula(), "COUNTIF(A1:C1,\">4\")");
    EXPECT_EQ(cell(1, 2)->Formula(), "HYPERLINK(\"http://x.y\",\"link\")");
    for (int column = 0; column < 4; ++column) {
        EXPECT_TRUE(cell(2, column)->Formula().isEmpty()) << column;
        EXPECT_TRUE(cell(2, column)->KeptFormula().has_value()) << column;
    }

    SKIP_WITHOUT_SOFFICE();
    TempFolder folder;
    const QString saved = folder.File("formulas.xls");
    file.Workbook().Sheets().AddTo(0, "Vorne"); // the sheet references move
    file.SaveAs(saved);
    Convert("fods", {saved}, folder.Path());
    const std::vector<TOdsSheet> sheets = ReadFods(folder.File("formulas.fods"));
    ASSERT_EQ(sheets.size(), 3u);
    const auto at = [&](int row, int column) {
        const auto it = sheets[1].Cells.find({row, column});
        return it == sheets[1].Cells.end() ? TOdsCell{} : it->second;
    };
    EXPECT_EQ(at(0, 3).Formula, "of:=1/0");
    EXPECT_EQ(at(1, 0).Formula, "of:=PI()*2");
    EXPECT_EQ(at(1, 1).Formula, "of:=COUNTIF([.A1:.C1];\">4\")");
    EXPECT_EQ(at(1, 1).Value, "2");
    EXPECT_EQ(at(1, 2).Formula, "of:=HYPERLINK(\"http://x.y\";\"link\")");
    EXPECT_EQ(at(2, 0).Formula, "of:=SUM({1;2;3})");
    EXPECT_EQ(at(2, 0).Value, "6");
    EXPECT_EQ(at(2, 1).Value, "8");
    EXPECT_EQ(at(2, 2).Value, "10");
    EXPECT_EQ(at(2, 3).Formula, "of:=SUM(([.A1]~[$Zwei.A1]))");
    EXPECT_EQ(at(2, 3).Value, "15");
}

// Functions newer than the file format (IFERROR, SUMIFS, COUNTIFS, AVERAGEIF) and LibreOffice's own WEEKNUM
// and ERROR.TYPE, which LibreOffice writes as calls through hidden "_xlfn." names; a Boolean formula under
// LibreOffice's Boolean format, a Boolean, and a time of seconds and milliseconds.
const char* const NewerFunctionsFods = R"FODS(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:boolean-style style:name="NB"><number:boolean/></number:boolean-style>
  <style:style style:name="cb" style:family="table-cell" style:data-style-name="NB"/>
  <number:time-style style:name="NT"><number:seconds number:style="long" number:decimal-places="3"/></number:time-style>
  <style:style style:name="ct" style:family="table-cell" style:data-style-name="NT"/>
 </office:automatic-styles>
 <office:body>
  <office:spreadsheet>
   <table:table table:name="Yeni İşlevler">
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="5"/>
     <table:table-cell office:value-type="string"><text:p>elma</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="45351"/>
     <table:table-cell table:formula="of:=IFERROR(1/0;&quot;yok&quot;)"/>
     <table:table-cell table:formula="of:=SUMIFS([.A1:.A3];[.B1:.B3];&quot;elma&quot;)"/>
     <table:table-cell table:formula="of:=COUNTIFS([.A1:.A3];&quot;&gt;1&quot;)"/>
     <table:table-cell table:formula="of:=AVERAGEIF([.A1:.A3];&quot;&gt;1&quot;)"/>
     <table:table-cell table:formula="of:=WEEKNUM([.C1];2)"/>
     <table:table-cell table:formula="of:=ERROR.TYPE(1/0)"/>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="7"/>
     <table:table-cell office:value-type="string"><text:p>elma</text:p></table:table-cell>
     <table:table-cell table:style-name="cb" table:formula="of:=[.A1]=[.A2]" office:value-type="boolean" office:boolean-value="false"/>
     <table:table-cell office:value-type="boolean" office:boolean-value="true"/>
     <table:table-cell table:style-name="ct" office:value-type="time" office:time-value="PT0H0M12.5S"/>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="1"/>
     <table:table-cell office:value-type="string"><text:p>armut</text:p></table:table-cell>
    </table:table-row>
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document>
)FODS";

// A file LibreOffice writes with these opens with the functions as text, saves, and reads back in
// LibreOffice and python3-xlrd with the values and formula texts of LibreOffice's own file.
TEST(LibreOfficePeer, NewerFunctionsOfALibreOfficeFileSurviveASave) {
    SKIP_WITHOUT_SOFFICE();
    TempFolder folder;
    const QString source = folder.Write("newer.fods", NewerFunctionsFods);
    Convert("xls:MS Excel 97", {source}, folder.Path());
    const QString theirs = folder.File("newer.xls");

    TXLSFile file;
    file.SetListSeparator(u',');
    file.OpenFile(theirs);
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    const auto cell = [&](int row, int column) { return CellAt(cells, row, column); };
    const struct {
        int column;
        const char* formula;
        QVariant value;
    } formulas[] = {
        {3, "IFERROR(1/0,\"yok\")", QStringLiteral("yok")},
        {4, "SUMIFS(A1:A3,B1:B3,\"elma\")", 12.0},
        {5, "COUNTIFS(A1:A3,\">1\")", 2.0},
        {6, "AVERAGEIF(A1:A3,\">1\")", 6.0},
        {7, "_xlfn.WEEKNUM(C1,2)", 9.0},
        {8, "_xlfn.ERROR.TYPE(1/0)", 2.0},
    };
    for (const auto& f : formulas) {
        EXPECT_EQ(cell(0, f.column)->Formula(), QString::fromUtf8(f.formula));
        EXPECT_EQ(cell(0, f.column)->Value().toString(), f.value.toString()) << f.formula;
    }
    EXPECT_EQ(cell(1, 2)->Formula(), "A1=A2");
    EXPECT_EQ(cell(1, 2)->Value(), QVariant(false));
    EXPECT_EQ(cell(1, 3)->Value(), QVariant(true));
    EXPECT_TRUE(VarIsDate(cell(1, 4)->Value()));

    const QString ours = folder.File("ours.xls");
    file.SaveAs(ours);
    const auto [theirsFods, oursFods] = ConvertTheirsAndOurs(folder, theirs, ours);
    const std::vector<TOdsSheet> expected = ReadFods(theirsFods);
    const std::vector<TOdsSheet> read = ReadFods(oursFods);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(read[0].Name, QString::fromUtf8("Yeni İşlevler"));
    EXPECT_EQ(expected[0].Cells.at({0, 3}).Formula, "of:=IFERROR(1/0;\"yok\")");
    ExpectSameCells(expected[0], read[0]);

    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    const QJsonArray theirCells = XlrdDump(theirs)["sheets"].toArray()[0].toObject()["cells"].toArray();
    const QJsonObject ourSheet = XlrdDump(ours)["sheets"].toArray()[0].toObject();
    ASSERT_FALSE(theirCells.isEmpty());
    for (const auto& value : theirCells) {
        const QJsonObject want = value.toObject();
        const QJsonObject got = CellOf(ourSheet, want["row"].toInt(), want["col"].toInt());
        // A Boolean formula's result is a Boolean in our file, 0 or 1 in LibreOffice's.
        if (want["value"].isString()) {
            EXPECT_EQ(got["value"].toString(), want["value"].toString())
                << want["row"].toInt() << "," << want["col"].toInt();
        } else {
            // A time of day goes through a date-time of 1899-12-31: the same to a fraction of a microsecond.
            EXPECT_NEAR(got["value"].toVariant().toDouble(), want["value"].toVariant().toDouble(), 1e-12)
                << want["row"].toInt() << "," << want["col"].toInt();
        }
    }
}

// A workbook LibreOffice made with every kind of defined name: constants (42, 0.18, "KDV"), a cell, a
// range, a cell relative to where it is used, a formula that uses another name, a union over two sheets, a
// name "Yerel" local to each sheet (a constant on one, a cell on the other) and the hidden _FilterDatabase of
// an autofilter. Read and saved, each name comes back as it was: the formulas that use them keep their values
// in LibreOffice, and python3-xlrd lists the same names with the same scope, visibility and definition.
TEST(LibreOfficePeer, DefinedNamesOfEveryKindSurviveASave) {
    const QString theirs = FixturePath("workbook/libreoffice_names.xls");
    TXLSFile file;
    file.SetListSeparator(u',');
    file.OpenFile(theirs);
    TWorkbook& book = file.Workbook();
    TSheet& data = book.Sheets()[0];
    ASSERT_EQ(data.Ranges().RangesCount(), 2);
    EXPECT_EQ(data.Ranges().Items(0).Name(), "Alan");
    EXPECT_EQ(data.Ranges().Items(1).Name(), "Hucre");
    const QStringList kept{"!Formul",     "!Ikili",     "!Metin",
                           "!Oran",       "!Sabit",     "!Sag",
                           "Hesap!Yerel", "Veri!Yerel", "Veri!_FilterDatabase hidden"};
    EXPECT_EQ(KeptNameList(book), kept);
    EXPECT_EQ(CellAt(data.Cells(), 0, 1)->Formula(), "Sabit*2");
    EXPECT_EQ(CellAt(book.Sheets()[1].Cells(), 0, 0)->Formula(), "Yerel");
    // A formula may use the name local to another sheet with that sheet.
    book.Sheets()[1].Cells().GetCell(0, 2)->SetFormula("Veri!Yerel*2");

    TempFolder folder;
    const QString ours = folder.File("names.xls");
    file.SaveAs(ours);
    // Read and saved again, nothing changes either.
    TXLSFile again;
    again.OpenFile(ours);
    EXPECT_EQ(again.Workbook().KeptNames().Count(), book.KeptNames().Count());
    EXPECT_EQ(CellAt(again.Workbook().Sheets()[1].Cells(), 0, 2)->Formula(), "'Veri'!Yerel*2");
    const QString oursAgain = folder.File("again.xls");
    again.SaveAs(oursAgain);
    // A sheet renamed takes its names along.
    again.Workbook().Sheets()[1].SetName("Hesap 2");
    const QString renamed = folder.File("renamed.xls");
    again.SaveAs(renamed);
    TXLSFile third;
    third.OpenFile(renamed);
    EXPECT_EQ(KeptNameList(third.Workbook()), QStringList(kept).replaceInStrings("Hesap!", "Hesap 2!"));

    if (HaveXlrd()) {
        const QStringList expected = XlrdLines(theirs, XlrdNamesScript);
        ASSERT_TRUE(expected.contains("name|Sabit|-1|0|0|2|42.0"));
        // All but the cell added here.
        const auto read = [](const QString& path) {
            QStringList lines = XlrdLines(path, XlrdNamesScript);
            lines.removeIf([](const QString& line) { return line.startsWith("cell|Hesap|0|2|"); });
            return lines;
        };
        EXPECT_EQ(read(ours), expected);
        EXPECT_EQ(read(oursAgain), expected);
    }

    SKIP_WITHOUT_SOFFICE();
    const auto [theirsFods, oursFods] = ConvertTheirsAndOurs(folder, theirs, ours);
    // The autofilter itself is no name and is not kept: only its hidden name.
    QStringList names = ReadFodsNames(theirsFods);
    ASSERT_TRUE(names.contains("|Sabit|42")) << names.join(u'\n').toStdString();
    ASSERT_EQ(names.removeIf([](const QString& line) { return line.startsWith("database|"); }), 1);
    EXPECT_EQ(ReadFodsNames(oursFods), names);
    const std::vector<TOdsSheet> expected = ReadFods(theirsFods);
    const std::vector<TOdsSheet> read = ReadFods(oursFods);
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0].Cells.at({0, 1}).Value, "84");
    EXPECT_EQ(expected[1].Cells.at({0, 0}).Value, "30");
    EXPECT_EQ(read[1].Cells.at({0, 2}).Value, "10");
    for (size_t i = 0; i < read.size(); ++i)
        ExpectSameCells(expected[i], read[i]);
}

// A length of an OpenDocument file ("3.125in", "7.9cm") in pixels at 96 per inch.
double LengthPx(QStringView Length) {
    for (const auto& [unit, px] :
         {std::pair{u"in", 96.0}, {u"cm", 96 / 2.54}, {u"mm", 96 / 25.4}, {u"pt", 96 / 72.0}})
        if (Length.endsWith(unit))
            return Length.chopped(2).toDouble() * px;
    return 0;
}

// A picture written at 300 x 200 pixels over columns without a width of their own shows at that size in
// LibreOffice: it is anchored by the width LibreOffice gives such columns (the default width the file
// states, with the padding for the default font), not by 64 pixels, which it shows at 314.
TEST(LibreOfficePeer, PicturesKeepTheirWidthInDefaultColumns) {
    SKIP_WITHOUT_SOFFICE();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    TEasyStream data;
    data.WriteBytes(png.constData(), int(png.size()));
    TXLSFile file;
    file.Workbook().Sheets()[0].Cells().GetCell(0, 0)->SetValue(1);
    file.Workbook().Sheets()[0].Images().AddFromStreamPx(data, 0, 0, 1, 1, 0, 0);
    TempFolder folder;
    file.SaveAs(folder.File("picture.xls"));
    Convert("fods", {folder.File("picture.xls")}, folder.Path());

    QFile fods(folder.File("picture.fods"));
    ASSERT_TRUE(fods.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&fods);
    double frameWidth = 0, frameHeight = 0, columnWidth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        if (xml.name() == u"frame") {
            frameWidth = LengthPx(attrs.value("svg:width"));
            frameHeight = LengthPx(attrs.value("svg:height"));
        } else if (xml.name() == u"table-column-properties" && columnWidth == 0) {
            columnWidth = LengthPx(attrs.value("style:column-width"));
        }
    }
    ASSERT_GT(columnWidth, 0);
    EXPECT_LT(columnWidth, 80) << "the default width of the file was not taken";
    EXPECT_NEAR(frameWidth, 300, 2);
    EXPECT_NEAR(frameHeight, 200, 2);
}
