#pragma once

// What the LibreOffice and python3-xlrd peer tests share: converting files with a headless LibreOffice
// and reading what it writes, and the names a workbook keeps.

#include "support/temp_folder.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

inline QString Soffice() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

#define SKIP_WITHOUT_SOFFICE()                                                                               \
    if (Soffice().isEmpty())                                                                                 \
    GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui): LibreOffice peer check skipped"

// Converts files with a headless LibreOffice into outDir. Each call gets its own profile, so a running
// LibreOffice or a user's settings change nothing; timeout ends the whole process group, soffice.bin
// included, should a conversion hang.
inline void Convert(const QString& target, const QStringList& files, const QString& outDir) {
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

// LibreOffice's own edits of workbooks, through a Basic macro in a private profile. Each job is an input
// file, the OpenDocument file to write after a full recalculation (zipped when its name ends in ".ods",
// which keeps comments, else flat), and commands separated by ";" (none: the file is only recalculated
// and converted): "ir,Sheet,Row,Count" and "dr,..." insert and remove rows (0-based), "ic"/"dc" the same
// for columns, "ds,Sheet" deletes a sheet, "cs,Sheet,NewName,Position" copies one, "ms,Sheet,Position"
// moves one (Position counts before the move), "ns,Name,Position" inserts a new one,
// "sv,Sheet,Row,Column,Number" sets a cell, "mr,Sheet,First,Last,Dest" and "mc,..." move rows and columns
// (a cut and paste of whole rows or columns), "mb,Sheet,Top,Bottom,Left,Right,DestRow,DestColumn" moves a
// block of cells.
struct TLibreOfficeJob {
    QString In, Out, Commands;
};
inline void LibreOfficeEdit(const std::vector<TLibreOfficeJob>& Jobs) {
    TempFolder profile;
    const QString profileUrl = QUrl::fromLocalFile(profile.Path()).toString();
    const auto run = [&](const QStringList& args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("timeout"),
                      QStringList{"-k", "10", "170", Soffice(), "-env:UserInstallation=" + profileUrl,
                                  "--headless", "--norestore"} +
                          args);
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(process.waitForFinished(200000));
    };
    run({"--terminate_after_init"}); // the profile's macro library, which the module below replaces
    const QString module = R"BAS(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub Edit(Jobs As String)
  Dim args(0) As New com.sun.star.beans.PropertyValue
  args(0).Name = &quot;Hidden&quot;
  args(0).Value = True
  Dim out(0) As New com.sun.star.beans.PropertyValue
  out(0).Name = &quot;FilterName&quot;
  out(0).Value = &quot;OpenDocument Spreadsheet Flat XML&quot;
  For Each job In Split(Jobs, &quot;|&quot;)
    j = Split(job, &quot;&gt;&quot;)
    doc = StarDesktop.loadComponentFromURL(ConvertToURL(j(0)), &quot;_blank&quot;, 0, args())
    If Right(j(1), 4) = &quot;.ods&quot; Then out(0).Value = &quot;calc8&quot; Else out(0).Value = &quot;OpenDocument Spreadsheet Flat XML&quot;
    For Each c In Split(j(2), &quot;;&quot;)
      p = Split(c, &quot;,&quot;)
      If UBound(p) &gt; 0 And p(0) &lt;&gt; &quot;ns&quot; Then sh = doc.Sheets.getByName(p(1))
      Select Case p(0)
        Case &quot;mr&quot;: sh.moveRange(sh.getCellByPosition(0, CLng(p(4))).CellAddress, sh.getCellRangeByPosition(0, CLng(p(2)), sh.Columns.Count - 1, CLng(p(3))).RangeAddress)
        Case &quot;mc&quot;: sh.moveRange(sh.getCellByPosition(CLng(p(4)), 0).CellAddress, sh.getCellRangeByPosition(CLng(p(2)), 0, CLng(p(3)), sh.Rows.Count - 1).RangeAddress)
        Case &quot;mb&quot;: sh.moveRange(sh.getCellByPosition(CLng(p(7)), CLng(p(6))).CellAddress, sh.getCellRangeByPosition(CLng(p(4)), CLng(p(2)), CLng(p(5)), CLng(p(3))).RangeAddress)
        Case &quot;ir&quot;: doc.Sheets.getByName(p(1)).Rows.insertByIndex(CLng(p(2)), CLng(p(3)))
        Case &quot;dr&quot;: doc.Sheets.getByName(p(1)).Rows.removeByIndex(CLng(p(2)), CLng(p(3)))
        Case &quot;ic&quot;: doc.Sheets.getByName(p(1)).Columns.insertByIndex(CLng(p(2)), CLng(p(3)))
        Case &quot;dc&quot;: doc.Sheets.getByName(p(1)).Columns.removeByIndex(CLng(p(2)), CLng(p(3)))
        Case &quot;ds&quot;: doc.Sheets.removeByName(p(1))
        Case &quot;cs&quot;: doc.Sheets.copyByName(p(1), p(2), CInt(p(3)))
        Case &quot;ms&quot;: doc.Sheets.moveByName(p(1), CInt(p(2)))
        Case &quot;ns&quot;: doc.Sheets.insertNewByName(p(1), CInt(p(2)))
        Case &quot;sv&quot;: doc.Sheets.getByName(p(1)).getCellByPosition(CLng(p(3)), CLng(p(2))).setValue(CDbl(p(4)))
      End Select
    Next
    doc.calculateAll()
    doc.storeToURL(ConvertToURL(j(1)), out())
    doc.close(True)
  Next
End Sub
</script:module>
)BAS";
    QFile file(profile.File("user/basic/Standard/Module1.xba"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(module.toUtf8());
    file.close();
    QStringList jobs;
    for (const TLibreOfficeJob& job : Jobs)
        jobs << job.In + u'>' + job.Out + u'>' + job.Commands;
    run({"macro:///Standard.Module1.Edit(\"" + jobs.join(u'|') + "\")"});
}

// An edit of a sheet, ours and LibreOffice's (LibreOfficeEdit's commands).
struct TSheetEditCase {
    const char* Edit;
    std::function<void(TSheet&)> Apply;
    const char* Commands;
};

// Each case on a book of its own, ours beside LibreOffice's: Make makes or opens the book and gives the
// file LibreOffice starts from; our edit goes to the sheet Sheet and the book is saved; then one run of
// LibreOffice makes its own edit of that file and recalculates and converts ours, to OpenDocument files of
// type Extension ("ods", which keeps comments, or "fods"). The pairs of files (theirs, ours) by case; none
// without LibreOffice.
inline std::vector<std::pair<QString, QString>>
CompareEdits(const TempFolder& Folder, std::span<const TSheetEditCase> Cases,
             const std::function<QString(TXLSFile&, int)>& Make, const QString& Sheet,
             const QString& Extension) {
    std::vector<TLibreOfficeJob> jobs;
    std::vector<std::pair<QString, QString>> compared;
    for (int n = 0; n < int(Cases.size()); ++n) {
        SCOPED_TRACE(Cases[size_t(n)].Edit);
        TXLSFile file;
        const QString base = Make(file, n);
        Cases[size_t(n)].Apply(*file.Workbook().SheetByName(Sheet));
        const QString edited = Folder.File(QString("ours%1.xls").arg(n));
        file.SaveAs(edited);
        compared.emplace_back(Folder.File(QString("theirs%1.%2").arg(n).arg(Extension)),
                              Folder.File(QString("ours%1.%2").arg(n).arg(Extension)));
        jobs.push_back({base, compared.back().first, QString::fromUtf8(Cases[size_t(n)].Commands)});
        jobs.push_back({edited, compared.back().second, QString()});
    }
    if (Soffice().isEmpty())
        return {};
    LibreOfficeEdit(jobs);
    return compared;
}

// Converts a file of theirs and one of ours to flat OpenDocument, each into a folder of its own under
// Folder (the two may have one name); the paths of the two converted files.
inline std::pair<QString, QString> ConvertTheirsAndOurs(const TempFolder& Folder, const QString& Theirs,
                                                        const QString& Ours) {
    const QString theirsOut = Folder.File("theirs-fods"), oursOut = Folder.File("ours-fods");
    QDir().mkpath(theirsOut);
    QDir().mkpath(oursOut);
    Convert("fods", {Theirs}, theirsOut);
    Convert("fods", {Ours}, oursOut);
    const auto converted = [](const QString& Out, const QString& File) {
        return Out + u'/' + QFileInfo(File).completeBaseName() + QStringLiteral(".fods");
    };
    return {converted(theirsOut, Theirs), converted(oursOut, Ours)};
}

// A stored cell, or the test stops with where it is missing.
inline TCell* CellAt(TCells& cells, int row, int column) {
    TCell* found = cells.FindCell(row, column);
    if (!found)
        throw std::runtime_error("no cell at " + std::to_string(row) + "," + std::to_string(column));
    return found;
}

// One cell of a flat OpenDocument spreadsheet.
struct TOdsCell {
    QString Formula, Type, Value, Text;
    QString Note;       // the text of the cell's comment
    QString Validation; // the condition of the cell's validation
    int ColumnsSpanned = 1, RowsSpanned = 1;
    int MatrixColumns = 0, MatrixRows = 0; // the size of an array formula, on its first cell
};
struct TOdsSheet {
    QString Name;
    std::map<std::pair<int, int>, TOdsCell> Cells; // by row and column
    QString PrintRanges;
    // Each conditional format as "target range|condition|condition...".
    QStringList ConditionalFormats;
};

// The value of a cell as LibreOffice stores it: the date or the number, else the text.
inline QString OdsValue(const QXmlStreamAttributes& attrs) {
    for (const char* name :
         {"office:date-value", "office:value", "office:boolean-value", "office:time-value"})
        if (attrs.hasAttribute(QString::fromLatin1(name)))
            return attrs.value(QString::fromLatin1(name)).toString();
    return {};
}

inline int RepeatOf(const QXmlStreamAttributes& attrs, const char* name) {
    const int n = attrs.value(QString::fromLatin1(name)).toInt();
    return n > 0 ? n : 1;
}

inline std::vector<TOdsSheet> ReadFods(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<TOdsSheet> sheets;
    int row = 0, column = 0, step = 1;
    TOdsCell* cell = nullptr;
    bool inNote = false;
    std::map<QString, QString> validations; // condition by name
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (xml.isStartElement() && name == u"content-validation") {
            validations[attrs.value("table:name").toString()] = attrs.value("table:condition").toString();
        } else if (xml.isStartElement() && name == u"conditional-format" && !sheets.empty()) {
            sheets.back().ConditionalFormats << attrs.value("calcext:target-range-address").toString();
        } else if (xml.isStartElement() && name == u"condition" && !sheets.empty() &&
                   !sheets.back().ConditionalFormats.isEmpty()) {
            sheets.back().ConditionalFormats.last() += u'|' + attrs.value("calcext:value").toString();
        } else if (xml.isStartElement() && name == u"table" && xml.namespaceUri().endsWith(u":table:1.0")) {
            sheets.push_back({attrs.value("table:name").toString(), {}, {}, {}});
            sheets.back().PrintRanges = attrs.value("table:print-ranges").toString();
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
            cell->MatrixColumns = attrs.value("table:number-matrix-columns-spanned").toInt();
            cell->MatrixRows = attrs.value("table:number-matrix-rows-spanned").toInt();
            const QString validation = attrs.value("table:content-validation-name").toString();
            cell->Validation = validation.isEmpty() ? QString() : validations[validation];
            column += RepeatOf(attrs, "table:number-columns-repeated");
        } else if (name == u"annotation") {
            inNote = xml.isStartElement();
        } else if (xml.isStartElement() && name == u"p" && cell) {
            (inNote ? cell->Note : cell->Text) += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement() && (name == u"table-cell" || name == u"covered-table-cell")) {
            cell = nullptr;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheets;
}

// The sheets of a zipped OpenDocument file, read from its content.xml, which is put beside it. LibreOffice
// leaves comments out of the flat form; the zipped one keeps them.
inline std::vector<TOdsSheet> ReadOds(const QString& path) {
    const QString content = path + ".content.xml";
    const int code = QProcess::execute("/usr/bin/python3",
                                       {"-c",
                                        "import sys, zipfile; open(sys.argv[2], "
                                        "'wb').write(zipfile.ZipFile(sys.argv[1]).read('content.xml'))",
                                        path, content});
    EXPECT_EQ(code, 0) << path.toStdString();
    return ReadFods(content);
}

// The named ranges and expressions and the database ranges of an OpenDocument file, one line each
// with the sheet they are local to (empty for the document's), sorted.
inline QStringList ReadFodsNames(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QStringList names;
    QString sheet;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (name == u"table" && xml.namespaceUri().endsWith(u":table:1.0"))
            sheet = xml.isStartElement() ? attrs.value("table:name").toString() : QString();
        else if (xml.isStartElement() && (name == u"named-range" || name == u"named-expression"))
            names << sheet + u'|' + attrs.value("table:name").toString() + u'|' +
                         attrs.value("table:cell-range-address").toString() +
                         attrs.value("table:expression").toString();
        else if (xml.isStartElement() && name == u"database-range")
            names << "database|" + attrs.value("table:target-range-address").toString() + u'|' +
                         attrs.value("table:display-filter-buttons").toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    names.sort();
    return names;
}

// A formula as LibreOffice writes it, with the sheet of an area's second cell left out where it is the
// first cell's, as LibreOffice writes an area it read ("[$Veri.B1:.B9]", after an edit
// "[$Veri.B1:$Veri.B9]").
inline QString OdsFormula(QString Formula) {
    static const QRegularExpression repeated(QStringLiteral(R"(\[(\$?'?[^.\[\]:']+'?)\.([^\]:]+):\1\.)"));
    return Formula.replace(repeated, QStringLiteral("[\\1.\\2:."));
}

// Every cell LibreOffice shows with a formula, value or text in want shows the same in got.
inline void ExpectSameCells(const TOdsSheet& want, const TOdsSheet& got) {
    EXPECT_EQ(got.Name, want.Name);
    for (const auto& [at, cell] : want.Cells) {
        if (cell.Formula.isEmpty() && cell.Value.isEmpty() && cell.Text.isEmpty())
            continue;
        const auto found = got.Cells.find(at);
        ASSERT_NE(found, got.Cells.end()) << at.first << "," << at.second;
        EXPECT_EQ(OdsFormula(found->second.Formula), OdsFormula(cell.Formula))
            << at.first << "," << at.second;
        EXPECT_EQ(found->second.Type, cell.Type) << at.first << "," << at.second;
        EXPECT_EQ(found->second.Value, cell.Value) << at.first << "," << at.second;
        EXPECT_EQ(found->second.Text, cell.Text) << at.first << "," << at.second;
    }
}

// The names a workbook keeps, as "sheet!name" (an empty sheet for the workbook's), sorted.
inline QStringList KeptNameList(TWorkbook& Book) {
    QStringList names;
    for (int i = 0; i < Book.KeptNames().Count(); ++i) {
        const TKeptName& name = Book.KeptNames().Items(i);
        const TSheet* sheet = Book.Sheets().FindById(name.Sheet);
        names << (sheet ? sheet->Name() : QString()) + u'!' + name.Name + (name.Hidden() ? " hidden" : "");
    }
    names.sort();
    return names;
}

// What python3-xlrd reads of a file's defined names and cells, one sorted line each.
inline const char* const XlrdNamesScript = R"PY(
lines = []
for n in book.name_obj_list:
    r = n.result
    lines.append('name|%s|%d|%d|%d|%s|%s' % (n.name, n.scope, n.hidden, n.builtin, r and r.kind, r and r.text))
for sheet in book.sheets():
    for row in range(sheet.nrows):
        for col in range(sheet.ncols):
            lines.append('cell|%s|%d|%d|%r' % (sheet.name, row, col, sheet.cell_value(row, col)))
print('\n'.join(sorted(lines)))
)PY";
