/*
 * Tests the grid's layout files: Save writes a fixed golden text and keeps sections that name no
 * column, and Load applies column order, visibility, widths, fonts, colours and the SELFGRID keys.
 * Values that are out of range or malformed are dropped and logged. LayoutGrid builds a
 * four-column grid and writes the user's file straight into the general component's grid folder.
 * So each test writes a file, hands the grid its general component with SetQzGenel1, calls Load or
 * Save, and reads the columns or the file back. Other tests cover the designed copy, the name
 * suffix, naming by column hash, converting the older record file and the tab order file.
 */
#include "foundation/core/utils_log.h"
#include "grid_test_support.h"
#include "platform/codepage.h"
#include "ui/grid/qz_grid_layout.h"
#include "ui_test_util.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// A grid of four columns whose layout files live in the general component's grid folder.
struct LayoutGrid : GridOnTable {
    // Fields are defined as ID, KOD, AD, TUTAR. That is the designed column order the tests
    // compare against whenever a file leaves the order alone.
    LayoutGrid() {
        DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}});
        Table.AppendRecord({1, QStringLiteral("A"), QStringLiteral("Elma"), 10.0});
        Show();
    }
    // Dereferences FindField's result directly, so callers pass only one of the four fields
    // defined above.
    TQzColumn& Col(const QString& Field) { return *Grid->GridColumns().FindField(Field); }
    // Lists field names by current column index, which is the order the file's INDEX keys set.
    QStringList Order() {
        QStringList names;
        for (int i = 0; i < Grid->GridColumns().Count(); ++i)
            names << Grid->GridColumns().Items(i)->FieldName();
        return names;
    }
    // Save with GetIniFileNameUser writes this file, and Load with an empty name reads it, as the
    // tests below show.
    QString UserFile() { return GridFolder() + QStringLiteral("TF_StokListeF_QZRXDBGrid1.agr"); }
    // Writes raw bytes so a test can place exact line endings, leading bytes, NULs or noise. The
    // ASSERT_TRUE only returns from this helper; the test itself goes on.
    void WriteUserFile(const QByteArray& Text) {
        QFile file(UserFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }
    // Sets every part of the font, so nothing in the saved file depends on the platform's default
    // font.
    void Look(const QString& Field, const QString& Family, int Size, bool Bold, bool Italic) {
        QFont& font = Col(Field).Look.Font;
        font.setFamily(Family);
        font.setPointSize(Size);
        font.setBold(Bold);
        font.setItalic(Italic);
    }
};

} // namespace

// What Save writes, byte for byte, over a file that already has a section of its own.
TEST(GridLayoutFile, SaveWritesTheGoldenAndKeepsForeignSections) {
    LayoutGrid t;
    // The grid gets its folder here. The file below is written afterwards, so it first matters
    // when Save meets it.
    t.Grid->SetQzGenel1(t.Genel.get());
    // ESKIALAN names no column of this grid; the golden file holds what Save makes of it and of
    // TUTAR's old keys.
    t.WriteUserFile("\xEF\xBB\xBF[ESKIALAN]\r\nINDEX=7\r\nWIDTH=33\r\n\r\n[TUTAR]\r\nINDEX=9\r\nESKI=1\r\n");
    // All columns first get one plain font, so only AD's and TUTAR's changes stand out in the
    // golden text.
    for (const char* field : {"ID", "KOD", "AD", "TUTAR"})
        t.Look(field, QStringLiteral("DejaVu Sans"), 9, false, false);
    t.Look("AD", QStringLiteral("DejaVu Serif"), 11, true, true);
    t.Col("AD").Look.Font.setUnderline(true);
    t.Col("AD").Look.Color = 0x00FFFF;
    t.Col("AD").Look.FontColor = 0x800000;
    t.Col("TUTAR").Look.Font.setStrikeOut(true);
    t.Col("ID").SetVisible(false);
    t.Col("ID").SetWidth(44);
    t.Col("KOD").SetWidth(61);
    t.Col("AD").SetWidth(150);
    t.Col("TUTAR").SetWidth(80);
    // Moving AD to index 0 shifts the others up, giving AD, ID, KOD, TUTAR, the order the
    // read-back expects.
    t.Col("AD").SetIndex(0);
    t.Grid->SetFixedCols(1);
    t.Grid->SetDefaultRowHeight(22);
    t.Grid->Save(t.Grid->GetIniFileNameUser());
    ExpectGolden(QStringLiteral("layout_user.agr"), ReadFile(t.UserFile()));

    // Read back into a grid with the window's own layout, the file gives every column back.
    LayoutGrid other;
    other.Grid->SetQzGenel1(other.Genel.get());
    // The fixture is copied instead of the file just written, so the read-back checks the golden
    // text itself.
    QFile::copy(GridFixture("layout_user.agr"), other.UserFile());
    other.Grid->Load(QString());
    EXPECT_EQ(other.Order(), QStringList({"AD", "ID", "KOD", "TUTAR"}));
    EXPECT_FALSE(other.Col("ID").Visible());
    EXPECT_EQ(other.Col("ID").Width(), 44);
    EXPECT_EQ(other.Col("AD").Width(), 150);
    const TQzColumnLook& ad = other.Col("AD").Look;
    EXPECT_EQ(ad.Font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(ad.Font.pointSize(), 11);
    EXPECT_TRUE(ad.Font.bold() && ad.Font.italic() && ad.Font.underline() && !ad.Font.strikeOut());
    EXPECT_EQ(ad.Color, 0x00FFFFu);
    EXPECT_EQ(ad.FontColor, 0x800000u);
    EXPECT_TRUE(other.Col("TUTAR").Look.Font.strikeOut());
    EXPECT_EQ(other.Grid->FixedCols(), 1);
    EXPECT_EQ(other.Grid->DefaultRowHeight(), 22);
    // The visibility list is name=0/1 in column order; hidden ID gives 0.
    EXPECT_EQ(other.Grid->UserColVisible().ToStringList(), QStringList({"AD=1", "ID=0", "KOD=1", "TUTAR=1"}));
}

// Keys missing from a section read as the table of defaults says; odd values as the rules say.
TEST(GridLayoutFile, DefaultsAndReadingRules) {
    struct Case {
        const char* Keys;
        std::function<void(LayoutGrid&)> Check;
    };
    // Each case writes a KOD section with its keys, followed by a YOKALAN section that names no
    // column and must be ignored.
    const Case cases[] = {
        {"INDEX=2\r\n",
         [](LayoutGrid& t) {
             const TQzColumnLook& look = t.Col("KOD").Look;
             EXPECT_EQ(look.Color, clWindow);
             EXPECT_EQ(look.FontColor, clWindowText); // a missing font colour stays readable
             EXPECT_EQ(look.Font.family(), QStringLiteral("MS Sans Serif"));
             EXPECT_EQ(look.Font.pointSize(), 8);
             EXPECT_FALSE(look.Font.bold() || look.Font.italic() || look.Font.underline() ||
                          look.Font.strikeOut());
             EXPECT_TRUE(t.Col("KOD").Visible());
             // INDEX=2 puts KOD third while the others keep their relative order: ID, AD, KOD,
             // TUTAR.
             EXPECT_EQ(t.Order(), QStringList({"ID", "AD", "KOD", "TUTAR"}));
         }},
        {"",
         [](LayoutGrid& t) {
             // With no keys at all, KOD still moves to the front, as an INDEX of 0 would place it.
             EXPECT_EQ(t.Order(), QStringList({"KOD", "ID", "AD", "TUTAR"}));
         }},
        {"INDEX=99\r\n", [](LayoutGrid& t) { EXPECT_EQ(t.Order().last(), QStringLiteral("KOD")); }},
        {"INDEX=1\r\nCOLOR=clBlack\r\n", [](LayoutGrid& t) { EXPECT_EQ(t.Col("KOD").Look.Color, clWindow); }},
        {"INDEX=1\r\nCOLOR=$00FF0000\r\n",
         [](LayoutGrid& t) { EXPECT_EQ(t.Col("KOD").Look.Color, 0xFF0000u); }},
        {"INDEX=1\r\nFONT_BOLD=2\r\nFONT_ITALIC=1\r\n",
         [](LayoutGrid& t) {
             EXPECT_FALSE(t.Col("KOD").Look.Font.bold());
             EXPECT_TRUE(t.Col("KOD").Look.Font.italic());
         }},
        {"INDEX=1\r\nVISIBLE=0\r\n",
         [](LayoutGrid& t) {
             EXPECT_FALSE(t.Col("KOD").Visible());
             EXPECT_EQ(t.Grid->UserColVisible().Values("KOD"), QStringLiteral("0"));
         }},
        {"INDEX=1\r\nVISIBLE=5\r\nWIDTH=77\r\n",
         [](LayoutGrid& t) {
             EXPECT_TRUE(t.Col("KOD").Visible());
             EXPECT_EQ(t.Col("KOD").Width(), 77);
         }},
        {"INDEX=1\r\nCOLOR=renksiz\r\nWIDTH=77\r\n",
         [](LayoutGrid& t) { EXPECT_NE(t.Col("KOD").Width(), 77); }}, // an error ends the reading there
    };
    for (const Case& c : cases) {
        // A fresh grid per case, so no case inherits another's columns or visibility list.
        LayoutGrid t;
        t.Grid->SetQzGenel1(t.Genel.get());
        t.WriteUserFile(QByteArray("[KOD]\r\n") + c.Keys + "[YOKALAN]\r\nINDEX=0\r\n");
        t.Grid->Load(QString());
        c.Check(t);
    }
}

TEST(GridLayoutFile, SelfGridSectionSetsFixedColumnsAndOnlyAPositiveRowHeight) {
    LayoutGrid t;
    t.Grid->SetQzGenel1(t.Genel.get());
    const int height = t.Grid->DefaultRowHeight();
    t.WriteUserFile("[SELFGRID]\r\nFIXEDCOLS=2\r\nROWSHEIGHT=0\r\n");
    t.Grid->Load(QString());
    EXPECT_EQ(t.Grid->FixedCols(), 2);
    // ROWSHEIGHT=0 is not applied; the height from before the load stays.
    EXPECT_EQ(t.Grid->DefaultRowHeight(), height);
    t.WriteUserFile("[SELFGRID]\r\nROWSHEIGHT=30\r\n");
    t.Grid->Load(QString());
    // A second load without FIXEDCOLS resets it to 0 instead of keeping the 2 from the previous
    // file.
    EXPECT_EQ(t.Grid->FixedCols(), 0);
    EXPECT_EQ(t.Grid->DefaultRowHeight(), 30);
}

// The designed copy is written when the general component arrives, before the user's file is applied;
// loading it leaves the user's visibility list alone.
TEST(GridLayoutFile, DesignedLayoutIsKeptAndLeavesTheUserVisibilityList) {
    LayoutGrid t;
    // The file is written before the general component arrives, so that arrival alone applies it.
    t.WriteUserFile("[AD]\r\nINDEX=0\r\nVISIBLE=0\r\n");
    t.Grid->SetQzGenel1(t.Genel.get());
    EXPECT_FALSE(t.Col("AD").Visible());
    EXPECT_EQ(t.Grid->UserColVisible().ToStringList(), QStringList({"AD=0"}));
    const QString designed = t.GridFolder() + QStringLiteral("TF_StokListeF_QZRXDBGrid1_o.agr");
    ASSERT_TRUE(QFileInfo::exists(designed));
    // Loading the designed copy restores the designed order and visibility, but leaves the user's
    // visibility list as it was.
    t.Grid->Load(t.Grid->GetIniFileNameOrj());
    EXPECT_TRUE(t.Col("AD").Visible());
    EXPECT_EQ(t.Order(), QStringList({"ID", "KOD", "AD", "TUTAR"}));
    EXPECT_EQ(t.Grid->UserColVisible().ToStringList(), QStringList({"AD=0"}));
}

TEST(GridLayoutFile, SuffixNamesEveryFile) {
    LayoutGrid t;
    t.Grid->SetQzGenel1(t.Genel.get());
    // The suffix goes right after the grid name and before the _o and _TabOrder parts of the other
    // names.
    t.Grid->SetQZ_IniEkParam(QStringLiteral("_A"));
    t.Grid->Save(t.Grid->GetIniFileNameUser());
    EXPECT_TRUE(QFileInfo::exists(t.GridFolder() + "TF_StokListeF_QZRXDBGrid1_A.agr"));
    EXPECT_TRUE(QFileInfo::exists(t.GridFolder() + "TF_StokListeF_QZRXDBGrid1_A_o.agr"));
    EXPECT_EQ(t.Grid->GetTabOrderFileName(), t.GridFolder() + "TF_StokListeF_QZRXDBGrid1_A_TabOrder.ini");
}

TEST(GridLayoutFile, ColumnHashVectors) {
    // The hash is taken over the list of field names. The code page is set only around the call
    // with a non-ASCII name and restored right after.
    EXPECT_EQ(TQzGridLayout::ColumnsMD5({"KOD", "ADI"}), QStringLiteral("40E1BC98EF793E93B4A74B58FFF2FC26"));
    const int saved = SystemCodePage();
    SetSystemCodePage(1254);
    EXPECT_EQ(TQzGridLayout::ColumnsMD5({"STOKKODU", QStringLiteral("ÜRÜNADI")}),
              QStringLiteral("BE468F60F533CEE65A4EF71D15FEE46E"));
    SetSystemCodePage(saved);

    GridOnTable t;
    DefineTable(t.Table, {{"KOD", ftString}, {"ADI", ftString}});
    t.Show();
    t.Grid->SetQzGenel1(t.Genel.get());
    t.Grid->GridColumns().FindField("KOD")->SetVisible(false); // hidden columns count as well
    // The hidden KOD still counts, so the grid's hash equals the one of KOD, ADI in column order.
    EXPECT_EQ(t.Grid->GetColumnsMD5(), QStringLiteral("40E1BC98EF793E93B4A74B58FFF2FC26"));
    EXPECT_EQ(t.Grid->GetIniFileNameMD5(),
              t.GridFolder() + "TF_StokListeF_40E1BC98EF793E93B4A74B58FFF2FC26_QZRXDBGrid1.ini");
    // GetIniFileNameMD5 ends in .ini, while LoadMD5 applies the .agr file of the same base name.
    QFile file(t.GridFolder() + "TF_StokListeF_40E1BC98EF793E93B4A74B58FFF2FC26_QZRXDBGrid1.agr");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[ADI]\r\nWIDTH=123\r\n");
    file.close();
    int customized = 0;
    t.Grid->OnCustomize = [&](TObject*) { ++customized; };
    t.Grid->LoadMD5();
    EXPECT_EQ(t.Grid->GridColumns().FindField("ADI")->Width(), 123);
    // LoadMD5 raises OnCustomize once after applying that file.
    EXPECT_EQ(customized, 1);
}

// The older record file (made by make_legacy_layout.py) is applied, deleted and replaced by the ini
// form; one of another column count is deleted unread.
TEST(GridLayoutFile, LegacyRecordFileIsConverted) {
    const int saved = SystemCodePage();
    // The code page is set before the grid is built, because the conversion runs when the general
    // component arrives.
    SetSystemCodePage(1254);
    LayoutGrid t;
    const QString legacy = t.GridFolder() + QStringLiteral("TF_StokListeF_QZRXDBGrid1.ini");
    // The fixture holds four records of 492 bytes each; the size check keeps the three-record cut
    // below meaningful.
    ASSERT_EQ(ReadFile(GridFixture("legacy_layout.ini")).size(), 4 * 492);
    ASSERT_TRUE(QFile::copy(GridFixture("legacy_layout.ini"), legacy));
    // On arrival the record file is applied, deleted, and replaced by the user's .agr file.
    t.Grid->SetQzGenel1(t.Genel.get());
    EXPECT_FALSE(QFileInfo::exists(legacy));
    ASSERT_TRUE(QFileInfo::exists(t.UserFile()));
    EXPECT_EQ(t.Order(), QStringList({"AD", "TUTAR", "KOD", "ID"}));
    const TQzColumnLook& ad = t.Col("AD").Look;
    EXPECT_EQ(ad.TitleCaption, QStringLiteral("Ürün Adı"));
    EXPECT_EQ(ad.TitleFont.family(), QStringLiteral("Tahoma"));
    EXPECT_TRUE(ad.TitleFont.bold());
    EXPECT_EQ(ad.TitleFontColor, 0x000080u);
    EXPECT_EQ(ad.Font.family(), QStringLiteral("Verdana"));
    EXPECT_EQ(ad.Font.pointSize(), 10);
    EXPECT_TRUE(ad.Font.italic());
    EXPECT_EQ(ad.FontColor, 0x800000u);
    EXPECT_EQ(ad.Color, clWindow); // 0 in the record
    EXPECT_EQ(t.Col("AD").Width(), 140);
    EXPECT_TRUE(t.Col("TUTAR").Look.ReadOnly);
    EXPECT_EQ(t.Col("TUTAR").Look.ButtonStyle, 1);
    EXPECT_EQ(t.Col("TUTAR").Look.Color, 0x00FFFFu);
    EXPECT_FALSE(t.Col("KOD").Visible());
    EXPECT_TRUE(t.Col("KOD").Look.Font.strikeOut());
    EXPECT_EQ(t.Col("ID").Look.TitleCaption, QStringLiteral("Sıra"));
    // The new file carries what was converted.
    const QByteArray written = ReadFile(t.UserFile());
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF[AD]\r\nINDEX=0\r\n"));
    // KOD's converted section carries its index, colour, hidden state and width as ini keys.
    EXPECT_TRUE(written.contains("[KOD]\r\nINDEX=2\r\nCOLOR=clWhite\r\nVISIBLE=0\r\nWIDTH=60\r\n"));

    LayoutGrid other;
    const QString wrongCount = other.GridFolder() + QStringLiteral("TF_StokListeF_QZRXDBGrid1.ini");
    QFile file(wrongCount);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three records against four columns: the file is deleted unread, and the designed order below
    // shows nothing was applied.
    file.write(ReadFile(GridFixture("legacy_layout.ini")).left(3 * 492));
    file.close();
    other.Grid->SetQzGenel1(other.Genel.get());
    EXPECT_FALSE(QFileInfo::exists(wrongCount));
    EXPECT_TRUE(QFileInfo::exists(other.UserFile()));
    EXPECT_EQ(other.Order(), QStringList({"ID", "KOD", "AD", "TUTAR"}));
    SetSystemCodePage(saved);
}

TEST(GridLayoutFile, TabOrderFileReading) {
    TempFolder folder;
    TStringList order;
    bool on = true;
    // An empty file turns tab order off and yields no names.
    TQzGridLayout::ReadTabOrder(folder.Write("empty.ini", QByteArray()), order, on);
    EXPECT_FALSE(on);
    EXPECT_EQ(order.Count(), 0);
    // A first line of 1 turns it on; the lines after it are the field order.
    TQzGridLayout::ReadTabOrder(folder.Write("on.ini", "\xEF\xBB\xBF"
                                                       "1\r\nKOD\r\nAD\r\n"),
                                order, on);
    EXPECT_TRUE(on);
    EXPECT_EQ(order.ToStringList(), QStringList({"KOD", "AD"}));
    // A missing file turns it off again.
    TQzGridLayout::ReadTabOrder(folder.File("missing.ini"), order, on);
    EXPECT_FALSE(on);
}

// Values out of range are dropped, a bad record does not stop the others, and the error log says once
// what was left out; a garbage file is not written back.
TEST(GridLayoutFile, BadValuesAreDroppedAndLoggedOnce) {
    LayoutGrid t;
    t.Grid->SetQzGenel1(t.Genel.get());
    const QString log = t.Folder.File(QStringLiteral("Error.Log"));
    const QString savedLog = TUtils::ErrorLogFile();
    // The error log goes to the temp folder for this test and is restored at its end.
    TUtils::SetErrorLogFile(log);
    const int kodWidth = t.Col("KOD").Width();
    // Bad values: a negative KOD width, a huge AD font size, an unreadable TUTAR colour, and
    // SELFGRID values past the column count and row height limit.
    t.WriteUserFile("[KOD]\r\nINDEX=0\r\nWIDTH=-100\r\n[AD]\r\nINDEX=1\r\nFONT_SIZE=100000\r\n"
                    "[TUTAR]\r\nINDEX=2\r\nCOLOR=renksiz\r\nWIDTH=77\r\n[ID]\r\nINDEX=3\r\nWIDTH=55\r\n"
                    "[SELFGRID]\r\nFIXEDCOLS=40\r\nROWSHEIGHT=90000\r\n");
    t.Grid->Load(QString());
    // The negative width is dropped, so KOD keeps its width from before the load.
    EXPECT_EQ(t.Col("KOD").Width(), kodWidth);
    EXPECT_EQ(t.Col("AD").Look.Font.pointSize(), 8);
    // The bad colour ends the reading of TUTAR's section, so its later WIDTH is lost; ID's section
    // after it is still read.
    EXPECT_NE(t.Col("TUTAR").Width(), 77);
    EXPECT_EQ(t.Col("ID").Width(), 55); // after the bad record
    // FIXEDCOLS=40 exceeds the four columns and leaves the count at 0.
    EXPECT_EQ(t.Grid->FixedCols(), 0);
    EXPECT_LT(t.Grid->DefaultRowHeight(), 100);
    const QString logged = QString::fromLatin1(ReadFile(log));
    // All five problems share a single log line.
    EXPECT_EQ(logged.count(QLatin1Char('\n')), 1) << logged.toStdString();
    for (const char* part : {"WIDTH=-100", "FONT_SIZE=100000", "[TUTAR]", "FIXEDCOLS=40", "ROWSHEIGHT=90000"})
        EXPECT_TRUE(logged.contains(QLatin1String(part))) << part;
    t.Grid->Save(t.Grid->GetIniFileNameUser());
    const QByteArray saved = ReadFile(t.UserFile());
    // Saving writes the grid's values, so the dropped ones never return to the file.
    EXPECT_FALSE(saved.contains("FONT_SIZE=100000"));
    EXPECT_FALSE(saved.contains("WIDTH=-100"));

    // Binary noise in the file: the layout is written without it.
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919 + 13) % 256);
    t.WriteUserFile(noise);
    t.Grid->Load(QString());
    t.Grid->Save(t.Grid->GetIniFileNameUser());
    // The saved file stays small, so the noise was not carried over as foreign sections.
    EXPECT_LT(ReadFile(t.UserFile()).size(), 2000);
    TUtils::SetErrorLogFile(savedLog);
}

// Files no user makes: a huge one is refused unread with one error-log line, and saving over it writes
// the grid's layout alone; a font name of 10,000 characters, a NUL in a section name and every column
// fixed are dropped as other bad values are; a file just under the limit with thousands of sections of
// its own loads and saves in one pass over its lines.
TEST(GridLayoutFile, HostileFilesAreRefusedOrCleaned) {
    LayoutGrid t;
    t.Grid->SetQzGenel1(t.Genel.get());
    const QString log = t.Folder.File(QStringLiteral("Error.Log"));
    const QString savedLog = TUtils::ErrorLogFile();
    TUtils::SetErrorLogFile(log);
    const auto logLines = [&] { return ReadFile(log).count('\n'); };

    QByteArray huge = "[KOD]\r\nWIDTH=91\r\n";
    // The loop runs while the size is at most MaxFileSize, so the file ends just past the limit.
    for (int i = 0; huge.size() <= TQzGridLayout::MaxFileSize; ++i)
        huge += "[BILINMEYEN_" + QByteArray::number(i) + "]\r\nANAHTAR=deger\r\n";
    t.WriteUserFile(huge);
    const int kodWidth = t.Col("KOD").Width();
    t.Grid->Load(QString());
    EXPECT_EQ(t.Col("KOD").Width(), kodWidth) << "nothing of it is read";
    EXPECT_EQ(logLines(), 1);
    // The log line must name the limit; either of two wordings is accepted.
    EXPECT_TRUE(ReadFile(log).contains(" bayt, en çok " + QByteArray::number(TQzGridLayout::MaxFileSize)) ||
                ReadFile(log).contains(QByteArray::number(TQzGridLayout::MaxFileSize) + "), okunmad"))
        << ReadFile(log).toStdString();
    t.Grid->Save(t.Grid->GetIniFileNameUser());
    EXPECT_LT(ReadFile(t.UserFile()).size(), 4000);
    // Saving over the refused file writes only the grid's own layout, without its foreign
    // sections.
    EXPECT_FALSE(ReadFile(t.UserFile()).contains("BILINMEYEN"));

    QByteArray many;
    // The loop stops 1000 bytes short of the limit, leaving room for the KOD section appended
    // below.
    for (int i = 0; many.size() < TQzGridLayout::MaxFileSize - 1000; ++i)
        many += "[BILINMEYEN_" + QByteArray::number(i) + "]\r\nANAHTAR=deger\r\n";
    t.WriteUserFile(many + "[KOD]\r\nWIDTH=93\r\n");
    t.Grid->Load(QString());
    EXPECT_EQ(t.Col("KOD").Width(), 93);
    t.Grid->Save(t.Grid->GetIniFileNameUser());
    // Foreign sections of an accepted file survive the save.
    EXPECT_TRUE(ReadFile(t.UserFile()).contains("[BILINMEYEN_1000]\r\nANAHTAR=deger\r\n"));

    // The log is removed so the count below covers only this load.
    QFile::remove(log);
    t.Col("AD").Look.Font.setFamily(QStringLiteral("DejaVu Sans"));
    // The _qba literal keeps the embedded NULs. A NUL in a section name drops that section; a NUL
    // in a key line drops only that key, so C=3 stays.
    t.WriteUserFile("[AD]\r\nFONT_NAME=" + QByteArray(10000, 'x') + "\r\n[YABANCI\0KISIM]\r\nA=1\r\n"
                    "[DIGER]\r\nB=2\0\r\nC=3\r\n[SELFGRID]\r\nFIXEDCOLS=4\r\n"_qba);
    t.Grid->Load(QString());
    EXPECT_EQ(t.Col("AD").Look.Font.family(), QStringLiteral("DejaVu Sans"));
    // FIXEDCOLS=4 would fix all four columns and is refused.
    EXPECT_EQ(t.Grid->FixedCols(), 0) << "every column fixed";
    EXPECT_EQ(logLines(), 1);
    for (const char* part : {"FONT_NAME (10000", "FIXEDCOLS=4"})
        EXPECT_TRUE(ReadFile(log).contains(part)) << part;
    t.Grid->Save(t.Grid->GetIniFileNameUser());
    const QByteArray saved = ReadFile(t.UserFile());
    EXPECT_FALSE(saved.contains('\0'));
    EXPECT_FALSE(saved.contains("xxxxxxxx"));
    EXPECT_FALSE(saved.contains("YABANCI"));
    EXPECT_TRUE(saved.contains("[DIGER]\r\nC=3\r\n"));
    EXPECT_FALSE(saved.contains("B=2"));
    // Fixed columns short of every column are kept.
    t.WriteUserFile("[SELFGRID]\r\nFIXEDCOLS=3\r\n");
    t.Grid->Load(QString());
    // Three of four columns is short of every column, so it is applied.
    EXPECT_EQ(t.Grid->FixedCols(), 3);
    TUtils::SetErrorLogFile(savedLog);
}
