/*
 * Tests the grid's formatted spreadsheet export, its spreadsheet import panel and the Turkish text
 * given for data conversion errors. A shared fixture builds a table-backed grid, hooks the shared
 * options form's popup menu to it, and records the files the grid asks the shell to open and the
 * messages the component raises. Export tests write a workbook with DetayliExcelAktar and read it
 * back through the xlrd or soffice helpers, skipping when a tool is absent. Import tests open the
 * panel from the popup menu, fill its controls, press its button and compare the table's records
 * as text. Fixtures that install commands or a message presenter clear them again in their
 * destructors.
 */
#include "data/data_error_text.h"
#include "foundation/core/utils_log.h"
#include "grid_test_support.h"
#include "platform/codepage.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "spreadsheet_peers.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/spreadsheet/qz_excel.h"
#include "ui/spreadsheet/qz_grid_formatted_export.h"
#include "ui/spreadsheet/qz_office_convert.h"
#include "ui/spreadsheet/qz_spreadsheet_commands.h"
#include "ui/spreadsheet/qz_spreadsheet_import.h"
#include "ui_test_util.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace SpreadsheetPeers;
using enum TFieldType;

namespace {

// A grid with the shared options form, its opened files and its messages recorded.
struct SpreadsheetGrid : GridOnTable {
    // Given the Genel component in the constructor; its menu becomes the grid's popup menu, which
    // is how the import tests reach the import item.
    TQzRxDBGridPopup Popup;
    // The form returned by Shared(); the import tests find popup items and the import panel
    // through it.
    TK_QzRxDBGridGenelF* Form = nullptr;
    // Each file handed to OnShellExec, in order; the hook only records it and returns true, so a
    // test can check which file an export would open.
    QStringList Opened;
    // Each message text the component raises; the hook sets Accept to true for every one.
    QStringList Messages;

    // Show is not called here: each fixture or test adds its records and field settings first and
    // then shows the grid.
    explicit SpreadsheetGrid(const std::vector<TFieldSpec>& Fields) {
        DefineTable(Table, Fields);
        Popup.SetComponent(Genel.get());
        Form = TK_QzRxDBGridGenelF::Shared();
        Grid->SetPopupMenu(Popup.GetPopupMenu());
        Grid->OnShellExec = [this](const QString& File, const QString&) {
            Opened << File;
            return true;
        };
        Genel->FOnMessageHook = [this](bool& Accept, TMesajHookType, const QString& Text, int&) {
            Messages << Text;
            Accept = true;
        };
    }
    // FindField's result is dereferenced without a check, so the field must have a grid column.
    TQzColumn& Column(const char* Field) {
        return *Grid->GridColumns().FindField(QString::fromLatin1(Field));
    }
};

} // namespace

// ---- the formatted export

TEST(GridFormattedExport, DecimalsFromDisplayFormats) {
    // Each display format with the value FloatFormatPosition must return for it; the cases cover a
    // suffix after the number, an empty third section, a format without sections, an empty format
    // and an empty first section.
    const struct {
        const char* Format;
        int Position;
    } cases[] = {
        {"#,##0.00;-#,##0.00", 37},
        {"#,##0.00 TL;-#,##0.00 TL", 37},
        {"0.000;-0.000;", 38},
        {"#,##0.##########;-", 44},
        {"#,##0;-#,##0.00", 1},
        {"#,##0.00", 37}, // money without sections keeps its decimals too
        {"", -1},
        {"0.#0a;", 37},
        {";#,##0.00", 1},
    };
    // The format is streamed with a failure so the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(TQzGridFormattedExport::FloatFormatPosition(QString::fromUtf8(c.Format)), c.Position)
            << c.Format;
}

// Ten columns: text, four floats with different display formats, a plain integer, an integer shown
// as text, a date and a memo, in two records, the second with nulls and a negative price.
struct FormattedExportGrid : SpreadsheetGrid {
    FormattedExportGrid()
        : SpreadsheetGrid({{"KOD", ftString, 10},
                           {"AD", ftString, 20},
                           {"FIYAT", ftFloat},
                           {"ORAN", ftFloat},
                           {"HASSAS", ftFloat},
                           {"DUZ", ftFloat},
                           {"MIKTAR", ftInteger},
                           {"DURUM", ftInteger},
                           {"TARIH", ftDate},
                           {"NOTLAR", ftMemo}}) {
        // A suffix after the number; the export still gives this column the format 0.00.
        Table.FieldByName("FIYAT")->DisplayFormat = QStringLiteral("#,##0.00 TL;-#,##0.00 TL");
        Table.FieldByName("ORAN")->DisplayFormat = QStringLiteral("0.000;-0.000;");
        // Eleven decimals; the export caps them, and the cell format comes out as nine decimals.
        Table.FieldByName("HASSAS")->DisplayFormat = QStringLiteral("#,##0.###########;-#,##0.###########");
        // No sections at all; the export still keeps its two decimals.
        Table.FieldByName("DUZ")->DisplayFormat = QStringLiteral("#,##0.00");
        // DURUM is shown as text, so its cells hold "Açık" or "Kapalı" instead of 1 or 0.
        Table.FieldByName("DURUM")->OnGetText = [](TField* Sender, QString& Text, bool) {
            Text = Sender->AsInteger() == 1 ? QStringLiteral("Açık") : QStringLiteral("Kapalı");
        };
        // Record one: a price with decimals, a date of 14 May 2024 and a two-line memo.
        Table.AppendRecord({QStringLiteral("0012"), QStringLiteral("Çay"), 1234.5, 0.125, 1.5, 2.25, 42, 1,
                            DateTimeToQDateTime(EncodeDate(2024, 5, 14)), QStringLiteral("bir\r\niki")});
        // Record two: a negative price for the handler below, a null ORAN that must stay an empty
        // cell, DURUM 0 and a null date.
        Table.AppendRecord({QStringLiteral("A2"), QStringLiteral("Şeker"), -7.0, QVariant(), 3.0, 4.0, 300000,
                            0, QVariant(), QString()});
        Table.First();
        // The window's handler: negative prices in bold red.
        Grid->OnGetCellParams = [](TObject*, TField* Field, QFont& Font, TColor& FontColor, TColor&, bool) {
            // The colour 0x0000FF is read back from the file as FF0000, so the export reverses the
            // byte order of a TColor.
            if (Field->FieldName() == QLatin1String("FIYAT") && Field->AsFloat() < 0) {
                Font.setBold(true);
                FontColor = 0x0000FF;
            }
        };
        // Column looks are set after Show, on the grid's own columns, and the export reads them
        // from there.
        Show(900, 300);
        TQzColumnLook& ad = Column("AD").Look;
        ad.TitleColor = 0x00FFFF;     // yellow title
        ad.TitleFontColor = 0x0000FF; // in red
        ad.Color = 0xCCFFCC;          // a light green column
        Column("KOD").Look.TitleFont.setBold(true);
        // The hidden memo column is left out, so column 9 of the sheet stays empty.
        Column("NOTLAR").SetVisible(false);
    }
};

// Skips without xlrd; further down it skips again without soffice, after all xlrd checks have run.
TEST(GridFormattedExport, XlrdReadsFormatsStylesAndValues) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    FormattedExportGrid t;
    const QString file = DetayliExcelAktar(*t.Grid, false);
    // The first free numbered name under the fixture folder's TEMP directory.
    EXPECT_EQ(file, t.Folder.Path() + QStringLiteral("/TEMP/Temp1.XLS"));
    EXPECT_EQ(t.Opened, QStringList{file});
    const QJsonObject book = Xlrd(file);
    auto cell = [&](int Row, int Col) { return Cell(book, 0, Row, Col); };
    // Titles: captions, bold as the title font, a fill only off the button face.
    EXPECT_EQ(cell(0, 0)["value"].toString(), QStringLiteral("KOD"));
    EXPECT_TRUE(cell(0, 0)["bold"].toBool());
    // A bold title without a fill; the AD title below has the yellow fill and red font set in the
    // fixture.
    EXPECT_EQ(cell(0, 0)["pattern"].toInt(), 0);
    EXPECT_FALSE(cell(0, 1)["bold"].toBool());
    EXPECT_EQ(cell(0, 1)["pattern"].toInt(), 1);
    EXPECT_EQ(cell(0, 1)["fill"].toString(), QStringLiteral("FFFF00"));
    EXPECT_EQ(cell(0, 1)["color"].toString(), QStringLiteral("FF0000"));
    EXPECT_TRUE(cell(0, 9).isEmpty()); // the hidden memo column is left out
    // Values: text stays text, floats get their decimals, integers are numbers unless shown as text.
    EXPECT_EQ(cell(1, 0)["value"].toString(), QStringLiteral("0012"));
    EXPECT_EQ(cell(1, 0)["pattern"].toInt(), 0); // a window-coloured column has no fill
    EXPECT_EQ(cell(1, 1)["pattern"].toInt(), 1);
    EXPECT_EQ(cell(1, 1)["fill"].toString(), QStringLiteral("CCFFCC"));
    EXPECT_DOUBLE_EQ(cell(1, 2)["value"].toDouble(), 1234.5);
    EXPECT_EQ(cell(1, 2)["format"].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(cell(1, 3)["format"].toString(), QStringLiteral("0.000"));
    // The eleven decimals of HASSAS, capped.
    EXPECT_EQ(cell(1, 4)["format"].toString(),
              QStringLiteral("0.000000000"));                           // eleven decimals: at most nine
    EXPECT_EQ(cell(1, 5)["format"].toString(), QStringLiteral("0.00")); // no sections: the same decimals
    EXPECT_EQ(cell(1, 6)["type"].toInt(), 2);
    EXPECT_DOUBLE_EQ(cell(1, 6)["value"].toDouble(), 42);
    EXPECT_EQ(cell(1, 6)["format"].toString(), QStringLiteral("0"));
    EXPECT_EQ(cell(1, 7)["value"].toString(), QStringLiteral("Açık"));
    // A date is a date cell with a date format.
    EXPECT_EQ(cell(1, 8)["type"].toInt(), 3);
    EXPECT_DOUBLE_EQ(cell(1, 8)["value"].toDouble(), 45426); // 14.05.2024
    EXPECT_EQ(cell(1, 8)["format"].toString(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_FALSE(cell(1, 2)["bold"].toBool());
    EXPECT_TRUE(cell(2, 2)["bold"].toBool()); // the window's handler
    EXPECT_EQ(cell(2, 2)["color"].toString(), QStringLiteral("FF0000"));
    EXPECT_EQ(cell(2, 3)["value"].toString(), QString()); // a null number stays empty
    // A null float must not be written as a number cell (type 2).
    EXPECT_NE(cell(2, 3)["type"].toInt(), 2);
    EXPECT_DOUBLE_EQ(cell(2, 6)["value"].toDouble(), 300000);
    EXPECT_EQ(cell(2, 7)["value"].toString(), QStringLiteral("Kapalı"));

    // The next export takes the next free name only when the first cannot be written.
    EXPECT_EQ(DetayliExcelAktar(*t.Grid, false), file);
    if (!HaveSoffice())
        GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui)";
    const QStringList csv = SofficeCsv(file);
    ASSERT_GE(csv.size(), 3);
    EXPECT_EQ(csv[0], QStringLiteral("KOD,AD,FIYAT,ORAN,HASSAS,DUZ,MIKTAR,DURUM,TARIH"));
    // The CSV shows the displayed text: HASSAS with nine decimals, DUZ with two, the date as
    // dd.mm.yyyy, and no memo column.
    EXPECT_EQ(csv[1], QStringLiteral("0012,Çay,1234.50,0.125,1.500000000,2.25,42,Açık,14.05.2024"));
    // The null ORAN and the null date give empty fields between the commas.
    EXPECT_EQ(csv[2], QStringLiteral("A2,Şeker,-7.00,,3.000000000,4.00,300000,Kapalı,"));
}

// Money, date-times, times and Booleans are values a spreadsheet can sum and sort; a text longer than
// a cell holds is cut to the limit and the error log says where.
TEST(GridFormattedExport, TypedValuesAndOverLongTexts) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    // BCD money, a date-time, a time, a Boolean and a memo, with the memo column shown.
    SpreadsheetGrid t({{"TUTAR", ftBCD},
                       {"ZAMAN", ftDateTime},
                       {"SAAT", ftTime},
                       {"AKTIF", ftBoolean},
                       {"NOTLAR", ftMemo}});
    t.Table.FieldByName("TUTAR")->DisplayFormat = QStringLiteral("#,##0.00;-#,##0.00");
    // 40,000 characters, more than the 32,767 a cell holds; the cell comes back with exactly
    // 32,767.
    const QString longText = QString(40000, QLatin1Char('x'));
    t.Table.AppendRecord(
        {1234.56, QDateTime(QDate(2024, 5, 14), QTime(13, 30)), QTime(8, 15), true, longText});
    t.Table.AppendRecord({QVariant(), QVariant(), QVariant(), false, QStringLiteral("kısa")});
    t.Table.AppendRecord({1.0, QVariant(), QVariant(), false, QVariant()});
    t.Table.First();
    t.Show();
    t.Column("NOTLAR").SetVisible(true);
    const QString log = t.Folder.File(QStringLiteral("Error.Log"));
    // The error log is pointed at the fixture folder for the export only, and the earlier path is
    // set back before the checks.
    const QString savedLog = TUtils::ErrorLogFile();
    TUtils::SetErrorLogFile(log);
    const QString file = DetayliExcelAktar(*t.Grid, false);
    TUtils::SetErrorLogFile(savedLog);
    const QJsonObject book = Xlrd(file);
    auto cell = [&](int Row, int Col) { return Cell(book, 0, Row, Col); };
    EXPECT_EQ(cell(1, 0)["type"].toInt(), 2);
    EXPECT_DOUBLE_EQ(cell(1, 0)["value"].toDouble(), 1234.56);
    EXPECT_EQ(cell(1, 0)["format"].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(cell(1, 1)["type"].toInt(), 3);
    // 13:30 is 13.5 hours, 0.5625 of a day, added to the day number of 14 May 2024.
    EXPECT_DOUBLE_EQ(cell(1, 1)["value"].toDouble(), 45426 + 13.5 / 24);
    EXPECT_EQ(cell(1, 1)["format"].toString(), QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    EXPECT_EQ(cell(1, 2)["type"].toInt(), 3);
    EXPECT_EQ(cell(1, 2)["format"].toString(), QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(cell(1, 3)["type"].toInt(), 4); // Boolean
    EXPECT_EQ(cell(1, 3)["value"].toInt(), 1);
    EXPECT_EQ(cell(2, 3)["value"].toInt(), 0);
    EXPECT_EQ(cell(2, 0)["value"].toString(), QString()); // null money stays empty
    EXPECT_EQ(cell(1, 4)["value"].toString().size(), 32767);
    EXPECT_EQ(cell(2, 4)["value"].toString(), QStringLiteral("kısa"));
    // The third record's memo is null, which must give a blank cell rather than an empty text cell
    // (type 1).
    EXPECT_NE(cell(3, 4)["type"].toInt(), 1) << "a null memo is a blank cell, not an empty text";
    EXPECT_EQ(cell(3, 4)["value"].toString(), QString());
    const QString logged = AnsiToUnicode(ReadFile(log)); // the log is in the ANSI code page
    // Row 2 is the first record under the title row and column 5 is NOTLAR, both counted from one.
    EXPECT_TRUE(logged.contains(QStringLiteral("satır 2, sütun 5"))) << logged.toStdString();
}

// With all hundred names blocked the export throws, naming Temp100.XLS as the last name tried, and
// opens nothing.
TEST(GridFormattedExport, NumberedFilesAreBounded) {
    FormattedExportGrid t;
    QDir folder(t.Folder.Path());
    folder.mkpath(QStringLiteral("TEMP"));
    for (int n = 1; n <= 100; ++n)
        folder.mkpath(QStringLiteral("TEMP/Temp%1.XLS").arg(n)); // names that cannot be written
    try {
        DetayliExcelAktar(*t.Grid, false);
        ADD_FAILURE() << "wrote past the bound";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Temp100.XLS"))) << e.what();
    }
    EXPECT_TRUE(t.Opened.isEmpty());
    // With Temp7 free again the export takes it, the first free name from Temp1 up.
    folder.rmdir(QStringLiteral("TEMP/Temp7.XLS"));
    EXPECT_TRUE(DetayliExcelAktar(*t.Grid, false).endsWith(QStringLiteral("/TEMP/Temp7.XLS")));
}

// An export over an earlier one, formatted or plain, replaces it whole: the earlier file stays as it was
// until the new one is complete.
TEST(GridFormattedExport, AnExportReplacesTheEarlierOneWhole) {
    FormattedExportGrid t;
    const QString formatted = DetayliExcelAktar(*t.Grid, false);
    // The file the plain ExcelAktar call below writes for the base name TEMP/Temp.
    const QString plain = t.Folder.Path() + QStringLiteral("/TEMP/Temp0.XLS");
    t.Grid->ExcelAktar(t.Folder.Path() + QStringLiteral("/TEMP/Temp"), 0, 2, QString());
    // A new record, so each replacement differs from the file it replaces.
    t.Table.AppendRecord(
        {QStringLiteral("B3"), QStringLiteral("Tuz"), 1.0, 0.5, 1.0, 1.0, 1, 0, QVariant(), QString()});
    // The formatted export writes to the same name again, since that file can still be written.
    EXPECT_TRUE(ReplacedWhole(formatted, [&] { EXPECT_EQ(DetayliExcelAktar(*t.Grid, false), formatted); }));
    EXPECT_TRUE(ReplacedWhole(
        plain, [&] { t.Grid->ExcelAktar(t.Folder.Path() + QStringLiteral("/TEMP/Temp"), 0, 2, QString()); }));
}

// A detailed export: header grids above, each record's details below it one column in, subtotal
// grids after; a grid among its own details is written once.
TEST(GridFormattedExport, DetailBlocks) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    // The master grid with two records.
    SpreadsheetGrid t({{"FIS", ftString}, {"TUTAR", ftFloat}});
    t.Table.AppendRecord({QStringLiteral("F1"), 10.0});
    t.Table.AppendRecord({QStringLiteral("F2"), 20.0});
    t.Table.First();
    // Each side grid is kept behind a unique_ptr, so its table and data source keep their
    // addresses once the grid points at them.
    struct Side {
        TQzMemoryData Table;
        TDataSource Source;
        TQZRXDBGrid* Grid;
    };
    auto side = [&](const char* Field, const QStringList& Values) {
        auto s = std::make_unique<Side>();
        DefineTable(s->Table, {{QString::fromLatin1(Field), ftString}});
        for (const QString& v : Values)
            s->Table.AppendRecord({v});
        s->Table.First();
        s->Source.SetDataSet(&s->Table);
        s->Grid = new TQZRXDBGrid(t.Window, t.Window);
        s->Grid->SetDataSource(&s->Source);
        return s;
    };
    auto header = side("BASLIK", {QStringLiteral("Cari: Ahmet")});
    auto detail = side("KALEM", {QStringLiteral("k1"), QStringLiteral("k2")});
    auto total = side("TOPLAM", {QStringLiteral("30")});
    auto add = [&](TQZRXDBGrid* Grid, TQZDBGridDGType Type) {
        TDetailGrid& item = t.Grid->QZ_DetailGrid().Add();
        item.Grid = Grid;
        item.GridType = Type;
    };
    add(header->Grid, TQZDBGridDGType::dgtHeader);
    add(detail->Grid, TQZDBGridDGType::dgtDetail);
    add(total->Grid, TQZDBGridDGType::dgtSubTotal);
    // The master grid listed among its own details; the export writes it once, as the body.
    add(t.Grid, TQZDBGridDGType::dgtDetail);
    t.Show();

    // With false the detail grids are ignored: a title row and the two records, three rows.
    const QJsonObject plain = Xlrd(DetayliExcelAktar(*t.Grid, false));
    EXPECT_EQ(plain["sheets"][0]["rows"].toInt(), 3);
    const QJsonObject book = Xlrd(DetayliExcelAktar(*t.Grid, true));
    QStringList rows;
    for (int r = 0; r < book["sheets"][0]["rows"].toInt(); ++r) {
        QStringList line;
        for (int c = 0; c < 3; ++c) {
            const QJsonValue v = Cell(book, 0, r, c)["value"];
            line << (v.isDouble() ? QString::number(v.toDouble()) : v.toString());
        }
        rows << line.join(QLatin1Char('|'));
    }
    // Header title and value, a blank row, the master title, then for each of F1 and F2 its
    // record, the detail title and both lines one column in, a blank row, then a blank row and the
    // subtotal title and value.
    EXPECT_EQ(rows, QStringList({"BASLIK||", "Cari: Ahmet||", "||", "FIS|TUTAR|", "F1|10|", "|KALEM|", "|k1|",
                                 "|k2|", "||", "F2|20|", "|KALEM|", "|k1|", "|k2|", "||", "||", "TOPLAM||",
                                 "30||"}));
}

// A detail grid whose table follows the master's table writes each record's own lines under it, and
// shows the master's current record again when the export is done.
TEST(GridFormattedExport, DetailsFollowTheirMasterRecord) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    SpreadsheetGrid t({{"FIS", ftString}, {"TUTAR", ftFloat}});
    t.Table.AppendRecord({QStringLiteral("F1"), 10.0});
    t.Table.AppendRecord({QStringLiteral("F2"), 20.0});
    t.Table.AppendRecord({QStringLiteral("F3"), 30.0});
    // The master stands on F2 before the export, which moves it through every record.
    t.Table.SetRecNo(2);
    TQzMemoryData lines;
    DefineTable(lines, {{"FIS", ftString}, {"KALEM", ftString}});
    // Lines linked to the master by FIS: F1 owns k1 and k3, F2 owns k2 and k4.
    for (const char* line : {"F1:k1", "F2:k2", "F1:k3", "F2:k4"}) {
        const QStringList parts = QString::fromLatin1(line).split(u':');
        lines.AppendRecord({parts[0], parts[1]});
    }
    lines.SetMasterFields(QStringLiteral("FIS"));
    lines.SetMasterSource(&t.Source);
    TDataSource linesSource;
    linesSource.SetDataSet(&lines);
    auto* linesGrid = new TQZRXDBGrid(t.Window, t.Window);
    linesGrid->SetDataSource(&linesSource);
    TDetailGrid& item = t.Grid->QZ_DetailGrid().Add();
    item.Grid = linesGrid;
    item.GridType = TQZDBGridDGType::dgtDetail;
    t.Show();
    auto kalem = [&] {
        QStringList values;
        for (lines.First(); !lines.Eof(); lines.Next())
            values << lines.FieldByName(QStringLiteral("KALEM"))->AsString();
        return values;
    };
    // On F2 the linked table holds only F2's lines.
    EXPECT_EQ(kalem(), (QStringList{"k2", "k4"}));

    const QJsonObject book = Xlrd(DetayliExcelAktar(*t.Grid, true));
    QStringList rows;
    for (int r = 0; r < book["sheets"][0]["rows"].toInt(); ++r)
        rows << QStringLiteral("%1|%2|%3")
                    .arg(Cell(book, 0, r, 0)["value"].toVariant().toString(),
                         Cell(book, 0, r, 1)["value"].toVariant().toString(),
                         Cell(book, 0, r, 2)["value"].toVariant().toString());
    // Each master record is followed by only its own lines, with the FIS column written too.
    EXPECT_EQ(rows, QStringList({"FIS|TUTAR|", "F1|10|", "|FIS|KALEM", "|F1|k1", "|F1|k3", "||", "F2|20|",
                                 "|FIS|KALEM", "|F2|k2", "|F2|k4", "||", "F3|30|"}));
    // The master stands on its last record; its lines follow it again now that its controls are back.
    EXPECT_EQ(t.Table.FieldByName(QStringLiteral("FIS"))->AsString(), QStringLiteral("F3"));
    // The export leaves the master on F3, which has no lines, so an empty list shows the link is
    // working again.
    EXPECT_TRUE(kalem().isEmpty());
}

// ---- the import

struct ImportGrid : SpreadsheetGrid {
    // Set by Import once the menu item has opened the panel.
    TQzSpreadsheetImport* Panel = nullptr;
    // Installed as the message presenter in the constructor and answers every question with
    // Accepted.
    TAnswerPresenter Presenter{QDialog::Accepted};

    ImportGrid()
        : SpreadsheetGrid({{"ID", ftInteger},
                           {"KOD", ftString},
                           {"AD", ftString},
                           {"FIYAT", ftFloat},
                           {"MIKTAR", ftInteger}}) {
        Table.AppendRecord({1, QStringLiteral("ESKI"), QStringLiteral("önceki"), 1.0, 1});
        // ID is read-only, so imported records leave it null, shown as "-" by Rows.
        Table.FieldByName("ID")->ReadOnly = true;
        Show();
        Column("MIKTAR").SetVisible(false); // hidden columns take values too
        // Installs the spreadsheet commands behind the popup items; the destructor sets all three
        // back to null.
        RegisterSpreadsheetCommands();
        SetMessagePresenter(&Presenter);
    }
    ~ImportGrid() {
        SetMessagePresenter(nullptr);
        for (TQzGridCommand c : {TQzGridCommand::FormattedExport, TQzGridCommand::FormattedExportDetailed,
                                 TQzGridCommand::SpreadsheetImport})
            TQzGridCommands::Set(c, nullptr);
    }
    // Opens the panel through the menu, then presses "Tamam" with the choices given.
    void Import(int Sheet, bool Header, bool Calc = false,
                const QString& File = FixturePath(QStringLiteral("spreadsheet/import_sample.xls"))) {
        // The menu is prepared for this grid before the import item is checked and triggered.
        Form->PopupGridPopup(Grid);
        ASSERT_TRUE(Form->Item(QStringLiteral("ExceldenAktar1"))->isVisible());
        Form->Item(QStringLiteral("ExceldenAktar1"))->trigger();
        // The panel exists only after the item has been triggered.
        Panel = &TQzSpreadsheetImport::Of(*Form);
        Panel->FilenameEditExcel->setText(File);
        Panel->SpinEditExcelPage->setValue(Sheet);
        Panel->CheckBASLIK->setChecked(Header);
        (Calc ? Panel->ExcelTypeOO : Panel->ExcelTypeMS)->setChecked(true);
        // Cleared so that the messages after the button press are this import's alone.
        Messages.clear();
        Panel->sBitBtnAS6Click();
    }
    // Walks the table from its first record, writing "-" for a null field, and leaves the cursor
    // at the end.
    QStringList Rows() {
        QStringList rows;
        for (Table.First(); !Table.Eof(); Table.Next()) {
            QStringList line;
            for (TField* f : Table.Fields())
                line << (f->IsNull() ? QStringLiteral("-") : f->AsString());
            rows << line.join(QLatin1Char('|'));
        }
        return rows;
    }
};

TEST(GridSpreadsheetImport, ReadsTheChosenSheetIntoAppendedRecords) {
    ImportGrid t;
    t.Import(2, true, true);
    // One list entry per sheet column, labelled by column letter.
    EXPECT_EQ(t.Panel->ListBoxAktarimList->count(), 4);
    EXPECT_EQ(t.Panel->ListBoxAktarimList->item(0)->text(), QStringLiteral("A-) KOD"));
    EXPECT_EQ(t.Panel->ListBoxAktarimList->item(3)->text(), QStringLiteral("D-) MIKTAR"));
    EXPECT_EQ(t.Messages, QStringList{QStringLiteral("İşlem tamamlandı.\nEklenen kayıt sayısı : 3")});
    // The earlier record stays and three records are appended after it, each with a null ID.
    EXPECT_EQ(t.Rows(), QStringList({"1|ESKI|önceki|1|1", "-|K001|Çay|12,5|3", "-|K002|Şeker|-|7",
                                     "-|K003|-|1,25|10"}));
    // The choices are kept for the next time.
    TIniFile ini(t.Genel->IniDizini() + QStringLiteral("GlbGridSettings.ini"));
    // Type 1 is the Calc choice made in this import, and the header setting is stored as true.
    EXPECT_EQ(ini.ReadInteger(QString(), QStringLiteral("EXCELDEN_AKTARIM_TURU"), -1), 1);
    EXPECT_TRUE(ini.ReadBool(QString(), QStringLiteral("EXCELDEN_AKTARIM_BASLIK_DURUMU"), false));

    // Without a header row the first row is a record too; a header alone imports nothing.
    t.Import(1, false);
    // The MS choice of this import shows in the panel.
    EXPECT_EQ(t.Panel->ExcelTypeOO->isChecked(), false);
    EXPECT_EQ(t.Rows().last(), QStringLiteral("-|YANLIŞ|sayfa|999|999"));
    t.Import(3, true);
    EXPECT_EQ(t.Panel->Appended(), 0);
    EXPECT_EQ(t.Messages, QStringList{QStringLiteral("İşlem tamamlandı.\nEklenen kayıt sayısı : 0")});
    // One earlier record, three from sheet 2, one from sheet 1 and none from sheet 3 make five.
    EXPECT_EQ(t.Rows().size(), 5);
}

// A file past the size of the .xls format (a cell on row 70,000): what could be read is imported, and the
// message says which rows were not read.
TEST(GridSpreadsheetImport, TheMessageSaysWhatWasNotRead) {
    if (!HaveSoffice())
        GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui)";
    ImportGrid t;
    const QString csv =
        t.Folder.Write(QStringLiteral("uzak.csv"), "KOD\nK9\n" + QByteArray(69997, '\n') + "son\n");
    const QString book = t.Folder.File(QStringLiteral("uzak.xlsx"));
    TQzOfficeConvert::Convert(csv, book);
    // Sheet 1 with a header row: only K9 is read as a record, and rows 65,537 to 70,000, 4,464
    // rows, are reported as not read.
    t.Import(1, true, false, book);
    EXPECT_EQ(t.Messages,
              QStringList{QStringLiteral("İşlem tamamlandı.\nEklenen kayıt sayısı : 1\nOkunamayan kısım: "
                                         "\"input\" sayfasının 65.537-70.000. satırları (4.464 satır)")});
}

TEST(GridSpreadsheetImport, AFailureSaysWhereAndKeepsTheRowsBefore) {
    ImportGrid t;
    // Sheet 4 fails at row 3, column 4, after one record has been added.
    t.Import(4, true);
    ASSERT_EQ(t.Messages.size(), 1);
    EXPECT_TRUE(t.Messages[0].startsWith(QStringLiteral("Programda bir hatayla karşılaşıldı!..\n")))
        << t.Messages[0].toStdString();
    EXPECT_TRUE(t.Messages[0].contains(QStringLiteral("\nSatır : 3 - Sütun : 4\n")))
        << t.Messages[0].toStdString();
    EXPECT_TRUE(t.Messages[0].endsWith(QStringLiteral("Eklenen kayıt sayısı : 1")))
        << t.Messages[0].toStdString();
    // The record appended before the failure stays in the table.
    EXPECT_EQ(t.Rows(), QStringList({"1|ESKI|önceki|1|1", "-|H001|iyi|1,5|1"}));
    // The data layer's conversion error comes in Turkish.
    EXPECT_TRUE(t.Messages[0].contains(QStringLiteral("'on iki' geçerli bir tam sayı değil.")))
        << t.Messages[0].toStdString();

    // No file chosen: asked for one, nothing changes.
    t.Panel->FilenameEditExcel->setText(t.Folder.File(QStringLiteral("yok.xls")));
    t.Messages.clear();
    t.Panel->sBitBtnAS6Click();
    EXPECT_EQ(t.Messages, QStringList{QStringLiteral("Lütfen excel dosyası seçiniz.")});
    // Still the earlier record and the one from sheet 4.
    EXPECT_EQ(t.Rows().size(), 2);
}

// A sheet holds 65,536 rows: the records go on on a second sheet under the header again, and the
// columns are as wide as their widest cells.
TEST(GridFormattedExport, LongExportsGoOnOnANewSheet) {
    // AD is 60 characters wide, room for the long name below.
    SpreadsheetGrid t({{"NO", ftInteger}, {"AD", ftString, 60}});
    const int records = 65540;
    // Controls are disabled while the records are appended and enabled again before Show.
    t.Table.DisableControls();
    for (int i = 1; i <= records; ++i)
        t.Table.AppendRecord({i, i == 70 ? QStringLiteral("çok uzun bir müşteri adı, sütunu genişletir")
                                         : QStringLiteral("kısa")});
    t.Table.First();
    t.Table.EnableControls();
    t.Show();
    TXLSFile file;
    file.OpenFile(DetayliExcelAktar(*t.Grid, false));
    TSheets& sheets = file.Workbook().Sheets();
    ASSERT_EQ(sheets.Count(), 2);
    EXPECT_EQ(sheets[0].Name(), QStringLiteral("Sayfa1"));
    EXPECT_EQ(sheets[1].Name(), QStringLiteral("Sayfa2"));
    // Row 0 holds the titles, so the first sheet ends at row 65,535 with record 65,535; records
    // 65,536 to 65,540 go to rows 1 to 5 of the second sheet.
    EXPECT_EQ(sheets[0].Cells().FindCell(65535, 0)->Value().toDouble(), 65535);
    TCells& second = sheets[1].Cells();
    EXPECT_EQ(second.FindCell(0, 0)->Value().toString(), QStringLiteral("NO"));
    EXPECT_EQ(second.FindCell(1, 0)->Value().toDouble(), 65536);
    EXPECT_EQ(second.FindCell(5, 0)->Value().toDouble(), records);
    // Record 70's long name is on the first sheet only, so its AD column is more than twice as
    // wide as the second sheet's.
    EXPECT_GT(sheets[0].Columns().FindItem(1)->WidthPx(), 2 * sheets[1].Columns().FindItem(1)->WidthPx());
}

// Numbers from number cells keep every significant digit.
TEST(GridSpreadsheetImport, NumberCellsKeepAllTheirDigits) {
    ImportGrid t;
    // The messages are printed if the count is wrong, since a failed import says why there.
    t.Import(5, true);
    ASSERT_EQ(t.Panel->Appended(), 3) << t.Messages.join(QLatin1Char('\n')).toStdString();
    const std::vector<double> expected{3.141592653589793, 0.30000000000000004, 123456789.12345679};
    // Record 1 is the fixture's own, so the imported values start at record 2.
    t.Table.SetRecNo(2);
    for (double value : expected) {
        EXPECT_EQ(t.Table.FieldByName("FIYAT")->AsFloat(), value)
            << QString::number(value, 'g', 17).toStdString();
        t.Table.Next();
    }
}

// Each English data-layer message with its Turkish text; a text that matches no pattern comes back
// unchanged.
TEST(DataErrorText, ConversionMessagesInTurkishThroughTheTranslator) {
    const struct {
        const char* English;
        const char* Turkish;
    } cases[] = {
        {"'abc' is not a valid integer value", "'abc' geçerli bir tam sayı değil."},
        {"'1,2,3' is not a valid floating point value", "'1,2,3' geçerli bir ondalık sayı değil."},
        {"'32.13.2020' is not a valid date", "'32.13.2020' geçerli bir tarih değil."},
        {"'x' is not a valid date and time", "'x' geçerli bir tarih ve saat değil."},
        {"'evet mi' is not a valid boolean value", "'evet mi' geçerli bir mantıksal değer değil."},
        {"Field 'KOD' must have a value", "'KOD' alanına bir değer girilmelidir."},
        {"Invalid argument to date encode", "Geçersiz tarih."},
        {"Something else", "Something else"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataErrorText(QString::fromUtf8(c.English)), QString::fromUtf8(c.Turkish));
    // The Turkish text is looked up, the value goes in afterwards.
    EXPECT_EQ(DataErrorText(QStringLiteral("'abc' is not a valid integer value"),
                            [](const QString& T) {
                                // The translator gets the Turkish pattern with %s still in it;
                                // DataErrorText puts 'abc' into whatever text it returns.
                                return T == QStringLiteral("'%s' geçerli bir tam sayı değil.")
                                           ? QStringLiteral("'%s' is no whole number")
                                           : T;
                            }),
              QStringLiteral("'abc' is no whole number"));
}
