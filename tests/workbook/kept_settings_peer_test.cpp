#include "libreoffice_peer.h"
#include "support/temp_folder.h"
#include "workbook/cfb/cfile.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <map>
#include <vector>

// libreoffice_kept.xls, made by LibreOffice from libreoffice_kept.fods: on Kayıt, manual page breaks
// before rows 10 and 20 and before column D, the rich text "Not: önemli" in A1 ("Not:" bold and red, the
// rest in the book's default font), and B1 =C1/2+1, C1 =B1/2, a circular reference the book's iterative
// calculation settles (B1 4/3); Korumalı is protected without a password.
namespace {

const QString KeptBook = QStringLiteral("workbook/libreoffice_kept.xls");

// The records of a file's workbook stream, by substream (the globals first, then each sheet's), each as
// its id and body.
using TRecords = std::vector<std::vector<std::pair<int, QByteArray>>>;

TRecords RecordsOf(const QString& Path) {
    TCFile file(cfCreateFromFile, Path);
    auto* stream = dynamic_cast<TCFileStream*>(file.Root()->FindItem("Workbook"));
    TRecords records;
    if (!stream)
        return records;
    const QByteArray& data = stream->Data();
    int depth = 0;
    for (qsizetype at = 0; at + 4 <= data.size();) {
        const int id = qFromLittleEndian<uint16_t>(data.constData() + at);
        const int length = qFromLittleEndian<uint16_t>(data.constData() + at + 2);
        if (id == 0x0809 && depth++ == 0)
            records.emplace_back();
        if (!records.empty())
            records.back().emplace_back(id, data.mid(at + 4, length));
        if (id == 0x000A)
            --depth;
        at += 4 + length;
    }
    return records;
}

// The bodies of the records of these ids in each sheet's substream, as hex, one line per sheet. A list of
// page breaks without any says what no record says.
QStringList Bodies(const TRecords& Records, std::initializer_list<int> Ids) {
    QStringList lines;
    for (size_t s = 1; s < Records.size(); ++s) {
        QString line;
        for (const auto& [id, body] : Records[s])
            if (std::find(Ids.begin(), Ids.end(), id) != Ids.end() &&
                !((id == 0x001A || id == 0x001B) && body == QByteArray(2, 0)))
                line += QString::number(id, 16) + u':' + QString::fromLatin1(body.toHex()) + u' ';
        lines << line;
    }
    return lines;
}

// The body of the workbook's first record of the id, as hex.
QString GlobalBody(const TRecords& Records, int Id) {
    for (const auto& [id, body] : Records.at(0))
        if (id == Id)
            return QString::fromLatin1(body.toHex());
    return QStringLiteral("none");
}

int CountOf(const TRecords& Records, int Id) {
    int count = 0;
    for (const auto& substream : Records)
        for (const auto& record : substream)
            count += record.first == Id;
    return count;
}

constexpr int RecFont = 0x0031, RecXF = 0x00E0;

// What LibreOffice shows of a flat OpenDocument file beyond its cells: the iteration settings, each
// sheet's protection and manual page breaks, and the pieces of A1's text of the first sheet with their
// weight and colour.
QStringList OdsSettings(const QString& Path) {
    QFile file(Path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Path.toStdString();
    QXmlStreamReader xml(&file);
    struct TStyle {
        bool Break = false;
        QString Weight, Color;
    };
    std::map<QString, TStyle> styles;
    QString style;
    QStringList lines;
    QString rows, columns, text;
    int row = 0, column = 0, step = 1, sheets = 0;
    std::vector<TStyle> looks; // the cell's look, then that of each open span
    const auto piece = [&](const QString& Chars) {
        const TStyle& look = looks.back();
        text += Chars + u'[' + look.Weight + u',' + look.Color + u']';
    };
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (xml.isStartElement() && name == u"style" && attrs.hasAttribute("style:name")) {
            style = attrs.value("style:name").toString();
            styles[style] = styles[attrs.value("style:parent-style-name").toString()];
        } else if (xml.isStartElement() &&
                   (name == u"table-row-properties" || name == u"table-column-properties")) {
            styles[style].Break = attrs.value("fo:break-before") == u"page";
        } else if (xml.isStartElement() && name == u"text-properties") {
            if (attrs.hasAttribute("fo:font-weight"))
                styles[style].Weight = attrs.value("fo:font-weight").toString();
            if (attrs.hasAttribute("fo:color"))
                styles[style].Color = attrs.value("fo:color").toString();
            // A save writes a font's automatic colour as black (the README says so).
            if (attrs.value("style:use-window-font-color") == u"true")
                styles[style].Color = QStringLiteral("#000000");
        } else if (xml.isStartElement() && name == u"iteration") {
            lines << QStringLiteral("iteration %1 %2 %3")
                         .arg(attrs.value("table:status"), attrs.value("table:steps"),
                              attrs.value("table:maximum-difference"));
        } else if (xml.isStartElement() && name == u"table" && xml.namespaceUri().endsWith(u":table:1.0")) {
            ++sheets;
            lines << QStringLiteral("%1 protected:%2 key:%3")
                         .arg(attrs.value("table:name"), attrs.value("table:protected"),
                              attrs.value("table:protection-key"));
            row = column = 0;
            rows.clear();
            columns.clear();
        } else if (xml.isEndElement() && name == u"table" && xml.namespaceUri().endsWith(u":table:1.0")) {
            lines << QStringLiteral("breaks rows:%1 columns:%2").arg(rows, columns);
        } else if (xml.isStartElement() && name == u"table-column") {
            const int repeat = RepeatOf(attrs, "table:number-columns-repeated");
            if (styles[attrs.value("table:style-name").toString()].Break)
                columns += QString::number(column) + u' ';
            column += repeat;
        } else if (xml.isStartElement() && name == u"table-row") {
            if (styles[attrs.value("table:style-name").toString()].Break)
                rows += QString::number(row) + u' ';
            column = 0;
            step = RepeatOf(attrs, "table:number-rows-repeated");
        } else if (xml.isEndElement() && name == u"table-row") {
            row += step;
        } else if (xml.isStartElement() && name == u"table-cell") {
            if (sheets == 1 && row == 0 && column == 0)
                looks = {styles[attrs.value("table:style-name").toString()]};
            column += RepeatOf(attrs, "table:number-columns-repeated");
        } else if (xml.isEndElement() && name == u"table-cell" && !looks.empty()) {
            lines << QStringLiteral("A1 ") + text;
            looks.clear();
        } else if (!looks.empty() && xml.isStartElement() && name == u"span") {
            TStyle look = looks.back();
            const TStyle& span = styles[attrs.value("text:style-name").toString()];
            look.Weight = span.Weight.isEmpty() ? look.Weight : span.Weight;
            look.Color = span.Color.isEmpty() ? look.Color : span.Color;
            looks.push_back(look);
        } else if (!looks.empty() && xml.isEndElement() && name == u"span") {
            looks.pop_back();
        } else if (!looks.empty() && xml.isStartElement() && name == u"s") {
            piece(QString(RepeatOf(attrs, "text:c"), u' '));
        } else if (!looks.empty() && xml.isCharacters()) {
            piece(xml.text().toString());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return lines;
}

} // namespace

// A book LibreOffice wrote, opened and saved unchanged five times over, keeps record by record its page
// breaks, the protection without a password, the calculation settings and the number of its cell formats
// and fonts; its rich text keeps which characters are bold.
TEST(KeptRecords, ABookSavedUnchangedKeepsItsSettings) {
    TempFolder folder;
    const QString theirs = FixturePath(KeptBook);
    const TRecords want = RecordsOf(theirs);
    ASSERT_EQ(want.size(), 3u);
    const struct {
        const char* What;
        std::initializer_list<int> Ids;
    } kept[] = {
        {"page breaks", {0x001B, 0x001A}},
        {"protection", {0x0012, 0x0013, 0x00DD}},
        {"calculation settings", {0x000C, 0x000F, 0x0010, 0x0011, 0x005F}},
    };
    QString saved = theirs;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TXLSFile file;
        file.OpenFile(saved);
        saved = folder.File(QString("saved%1.xls").arg(round));
        file.SaveAs(saved);
        const TRecords got = RecordsOf(saved);
        for (const auto& k : kept)
            EXPECT_EQ(Bodies(got, k.Ids), Bodies(want, k.Ids)) << k.What;
        EXPECT_EQ(GlobalBody(got, 0x000E), GlobalBody(want, 0x000E)) << "precision";
        EXPECT_EQ(CountOf(got, RecXF), CountOf(want, RecXF));
        EXPECT_EQ(CountOf(got, RecFont), CountOf(want, RecFont));
    }
    TXLSFile read;
    read.OpenFile(saved);
    TSheet& locked = read.Workbook().Sheets()[1];
    EXPECT_TRUE(locked.IsProtected());
    EXPECT_EQ(locked.ProtectPasswordHash(), 0);
    EXPECT_TRUE(read.Workbook().CalcSettings().Iteration);
    if (HaveXlrd()) { // the characters of each font, as xlrd reads them
        const char* const script = R"PY(
sheet = book.sheet_by_index(0)
text = sheet.cell_value(0, 0)
runs = sheet.rich_text_runlist_map.get((0, 0), [])
xf_font = book.xf_list[sheet.cell_xf_index(0, 0)].font_index
for i in range(len(text)):
    font = xf_font
    for offset, index in runs:
        if offset <= i:
            font = index
    f = book.font_list[font]
    # a save writes a font's automatic colour (0x7FFF) as black (8), as the README says
    print(text[i], f.weight, 8 if f.colour_index == 0x7FFF else f.colour_index)
print('breaks', sheet.horizontal_page_breaks, sheet.vertical_page_breaks)
)PY";
        EXPECT_EQ(XlrdLines(saved, script), XlrdLines(theirs, script));
    }
}

// The same book as LibreOffice reads it, saved unchanged by us and as it wrote it, both recalculated by
// LibreOffice: the iteration settles B1 (no Err:522), Korumalı is protected without a key, the breaks and
// the bold and red "Not:" are where they were.
TEST(LibreOfficePeer, ABookSavedUnchangedReadsAsLibreOfficeWroteIt) {
    const TSheetEditCase cases[] = {{"saved unchanged", [](TSheet&) {}, ""}};
    TempFolder folder;
    const auto compared = CompareEdits(
        folder, cases,
        [](TXLSFile& File, int) {
            File.OpenFile(FixturePath(KeptBook));
            return FixturePath(KeptBook);
        },
        QStringLiteral("Kayıt"), "fods");
    SKIP_WITHOUT_SOFFICE();
    const auto& [theirs, ours] = compared[0];
    const QStringList want = OdsSettings(theirs);
    EXPECT_TRUE(want.contains("iteration enable  ")) << want.join('\n').toStdString(); // 100 steps, 0.001
    EXPECT_TRUE(want.contains("Korumalı protected:true key:")) << want.join('\n').toStdString();
    EXPECT_EQ(OdsSettings(ours), want);
    const std::vector<TOdsSheet> theirSheets = ReadFods(theirs), ourSheets = ReadFods(ours);
    ASSERT_EQ(ourSheets.size(), theirSheets.size());
    for (size_t s = 0; s < theirSheets.size(); ++s)
        ExpectSameCells(theirSheets[s], ourSheets[s]);
    EXPECT_NEAR(ourSheets[0].Cells.at({0, 1}).Value.toDouble(), 4.0 / 3, 0.01);
}

// Every book LibreOffice wrote, opened and saved unchanged five times over, has the cell formats and fonts
// it had: a save adds none.
TEST(KeptRecords, GenerationsOfSavesAddNoFormats) {
    TempFolder folder;
    for (const char* book : {"libreoffice_sample", "libreoffice_formulas", "libreoffice_names",
                             "libreoffice_edits", "libreoffice_sales", "libreoffice_kept"}) {
        SCOPED_TRACE(book);
        const QString theirs = FixturePath(QStringLiteral("workbook/%1.xls").arg(book));
        const TRecords want = RecordsOf(theirs);
        QString saved = theirs;
        for (int round = 0; round < 5; ++round) {
            TXLSFile file;
            file.OpenFile(saved);
            saved = folder.File(QStringLiteral("%1-%2.xls").arg(book).arg(round));
            file.SaveAs(saved);
        }
        const TRecords got = RecordsOf(saved);
        EXPECT_EQ(CountOf(got, RecXF), CountOf(want, RecXF));
        EXPECT_EQ(CountOf(got, RecFont), CountOf(want, RecFont));
    }
}
