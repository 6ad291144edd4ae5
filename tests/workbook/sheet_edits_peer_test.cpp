#include "libreoffice_peer.h"
#include "support/temp_folder.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

// The book of these tests, made by LibreOffice from libreoffice_edits.fods with
// tests/fixtures/workbook/make_libreoffice_samples.sh. Sheet Veri holds 2, 10, 15 in A1:A3 and 4, 11 in
// B1:B2, a print area A1:C3, an autofilter on A1:A3 and two local names: Yerel (7) and Bolge ($A$2), which
// C1 and B3 use. Sheet Hesap shows in A1:A9 the workbook's names Toplam (SUM of A1:A3), Formul
// ($A$1*3+$B$2), Ikili (a union of Veri!$A$3 and Hesap!$B$1, which holds 100), Uc (the 3-D range
// Veri:Hesap!$B$1), the named range Alan (A1:A3), a formula naming the sheet ('Veri'!B2*2), the name Yerel
// of the workbook (5), and two unions that stay tokens, one of them through Alan.
namespace {

const QStringList EditsShown{"27", "17", "115", "104", "27", "22", "5", "6", "31"};

struct TEditedBook {
    TempFolder Folder;
    TXLSFile File;
    QString Saved;

    TEditedBook() {
        File.SetListSeparator(u',');
        File.OpenFile(FixturePath("workbook/libreoffice_edits.xls"));
    }
    TWorkbook& Book() { return File.Workbook(); }
    TSheet& Sheet(const QString& Name) {
        TSheet* sheet = Book().SheetByName(Name);
        if (!sheet)
            throw std::runtime_error("no sheet " + Name.toStdString());
        return *sheet;
    }
    // Saves; python3-xlrd's names (without the cells) come back, or nothing without xlrd.
    QStringList SaveAndListNames() {
        Saved = Folder.File("edited.xls");
        File.SaveAs(Saved);
        if (!HaveXlrd())
            return {};
        QStringList lines = XlrdLines(Saved, XlrdNamesScript);
        lines.removeIf([](const QString& line) { return !line.startsWith("name|"); });
        return lines;
    }
    // What LibreOffice shows in a column of a sheet of the saved book, after its own recalculation:
    // the number, or the text of an error.
    QStringList Shown(const QString& SheetName, int Column, int Rows) {
        if (Fods.empty()) {
            const QString out = Folder.File("fods");
            QDir().mkpath(out);
            Convert("fods", {Saved}, out);
            Fods = ReadFods(out + "/edited.fods");
        }
        for (const TOdsSheet& sheet : Fods) {
            if (sheet.Name != SheetName)
                continue;
            QStringList shown;
            for (int row = 0; row < Rows; ++row) {
                const auto cell = sheet.Cells.find({row, Column});
                shown << (cell == sheet.Cells.end()      ? QString()
                          : cell->second.Value.isEmpty() ? cell->second.Text
                                                         : cell->second.Value);
            }
            return shown;
        }
        return {QStringLiteral("no sheet ") + SheetName};
    }

private:
    std::vector<TOdsSheet> Fods;
};

// The lines of names whose name is one of Wanted.
QStringList NamesOf(const QStringList& Lines, const QStringList& Wanted) {
    QStringList found;
    for (const QString& line : Lines)
        if (Wanted.contains(line.section(u'|', 1, 1)))
            found << line;
    return found;
}

} // namespace

// A renamed sheet keeps every name that points to it, the names local to it and the formulas that name
// it; a new sheet of the old name, as a yearly book adds, takes none of them.
TEST(LibreOfficePeer, NamesAndFormulasFollowARenamedSheet) {
    TEditedBook edited;
    edited.Sheet("Veri").SetName("Data");
    edited.Book().Sheets().Add("Veri").Cells().GetCell(0, 0)->SetValue(1000.0);
    EXPECT_EQ(CellAt(edited.Sheet("Hesap").Cells(), 5, 0)->Formula(), "'Data'!B2*2");
    EXPECT_EQ(KeptNameList(edited.Book()),
              QStringList({"!Formul", "!Ikili", "!Toplam", "!Uc", "!Yerel", "Data!Bolge", "Data!Yerel",
                           "Data!_FilterDatabase hidden"}));
    const QStringList names = edited.SaveAndListNames();
    if (!names.isEmpty()) {
        EXPECT_EQ(
            NamesOf(names,
                    {"Toplam", "Formul", "Ikili", "Uc", "Alan", "Bolge", "Print_Area", "_FilterDatabase"}),
            QStringList(
                {"name|Alan|-1|0|0|-1|Data!$A$1:$A$3", "name|Bolge|0|0|0|-1|Data!$A$2",
                 "name|Formul|-1|0|0|2|Data!$A$1*3.0+Data!$B$2", "name|Ikili|-1|0|0|-1|Data!$A$3,Hesap!$B$1",
                 "name|Print_Area|0|0|1|-1|Data!$A$1:$C$3", "name|Toplam|-1|0|0|2|SUM(Data!$A$1:$A$3)",
                 "name|Uc|-1|0|0|-1|Data:Hesap!$B$1", "name|_FilterDatabase|0|1|1|-1|Data!$A$1:$A$3"}));
    }

    SKIP_WITHOUT_SOFFICE();
    EXPECT_EQ(edited.Shown("Hesap", 0, 9), EditsShown);
    EXPECT_EQ(edited.Shown("Data", 2, 1), QStringList({"10"}));
    EXPECT_EQ(edited.Shown("Data", 1, 3).last(), "7");
}

// A deleted sheet takes its local names with it, for good: a new sheet of its name does not bring them
// back. What pointed into it, names, formulas naming it, kept formulas and formulas using its named
// range, becomes #REF! in LibreOffice (not a syntax error), and the book saves.
TEST(LibreOfficePeer, WhatPointedIntoADeletedSheetBecomesRefErrors) {
    TEditedBook edited;
    edited.Book().Sheets().DeleteByName("Veri");
    edited.Book().Sheets().Add("Veri");
    EXPECT_EQ(KeptNameList(edited.Book()), QStringList({"!Formul", "!Ikili", "!Toplam", "!Uc", "!Yerel"}));
    TCells& cells = edited.Sheet("Hesap").Cells();
    EXPECT_EQ(CellAt(cells, 4, 0)->Formula(), "SUM(#REF!)");
    EXPECT_EQ(CellAt(cells, 5, 0)->Formula(), "#REF!*2");
    EXPECT_EQ(CellAt(cells, 6, 0)->Formula(), "Yerel"); // the workbook's own Yerel stays
    const QStringList names = edited.SaveAndListNames();
    for (const QString& line : names)
        EXPECT_FALSE(line.contains("Veri!")) << line.toStdString();
    EXPECT_EQ(NamesOf(names, {"Bolge", "_FilterDatabase", "Print_Area"}), QStringList());

    SKIP_WITHOUT_SOFFICE();
    const QString ref = QStringLiteral("#REF!");
    // Uc spans Veri:Hesap, which keeps Hesap.
    EXPECT_EQ(edited.Shown("Hesap", 0, 9), QStringList({ref, ref, ref, "100", ref, ref, "5", ref, ref}));
}

// Inserting, deleting and moving rows and columns moves every kept name, the print area and the
// autofilter as it moves the named ranges: the names cover the same cells, and a name whose cells are
// deleted becomes #REF!.
TEST(LibreOfficePeer, NamesPrintAreaAndAutofilterFollowInsertedAndDeletedRowsAndColumns) {
    const struct {
        const char* Edit;
        std::function<void(TSheet&)> Apply;
        QStringList Names;
        QStringList Shown; // Hesap's A1:A7
    } cases[] = {
        {"two rows after the first, a column before the first",
         [](TSheet& sheet) {
             sheet.Rows().InsertRows(0, 2);
             sheet.Columns().InsertColumns(-1, 1);
         },
         {"name|Alan|-1|0|0|-1|Veri!$B$1:$B$5", "name|Bolge|0|0|0|-1|Veri!$B$4",
          "name|Formul|-1|0|0|2|Veri!$B$1*3.0+Veri!$C$4", "name|Ikili|-1|0|0|-1|Veri!$B$5,Hesap!$B$1",
          "name|Print_Area|0|0|1|-1|Veri!$B$1:$D$5", "name|Toplam|-1|0|0|2|SUM(Veri!$B$1:$B$5)",
          "name|_FilterDatabase|0|1|1|-1|Veri!$B$1:$B$5"},
         // Uc spans two sheets and holds one area for both, which moves with Veri's cells: to C1, where
         // Veri's 4 now is and Hesap has nothing (LibreOffice, which can hold a different corner on each
         // sheet, moves Veri's corner alone). The formula naming Veri's B2 follows it to C4.
         {"27", "17", "115", "4", "27", "22", "5"}},
        {"the second row and the second column",
         [](TSheet& sheet) {
             sheet.Rows().DeleteRows(1, 1);
             sheet.Columns().DeleteColumns(1, 1);
         },
         {"name|Alan|-1|0|0|-1|Veri!$A$1:$A$2", "name|Bolge|0|0|0|4|?",
          "name|Formul|-1|0|0|2|Veri!$A$1*3.0+(?)", "name|Ikili|-1|0|0|-1|Veri!$A$2,Hesap!$B$1",
          "name|Print_Area|0|0|1|-1|Veri!$A$1:$B$2", "name|Toplam|-1|0|0|2|SUM(Veri!$A$1:$A$2)",
          "name|_FilterDatabase|0|1|1|-1|Veri!$A$1:$A$2"},
         {"17", "#REF!", "115", "#REF!", "17", "#REF!", "5"}},
        {"the data's rows moved down by ten",
         [](TSheet& sheet) { sheet.Rows().MoveRows(0, 2, 10); },
         {"name|Alan|-1|0|0|-1|Veri!$A$11:$A$13", "name|Bolge|0|0|0|-1|Veri!$A$12",
          "name|Formul|-1|0|0|2|Veri!$A$11*3.0+Veri!$B$12", "name|Ikili|-1|0|0|-1|Veri!$A$13,Hesap!$B$1",
          "name|Print_Area|0|0|1|-1|Veri!$A$11:$C$13", "name|Toplam|-1|0|0|2|SUM(Veri!$A$11:$A$13)",
          "name|_FilterDatabase|0|1|1|-1|Veri!$A$11:$A$13"},
         // Uc, over two sheets, is never wholly in the moved cells of one: it stays, as in LibreOffice.
         {"27", "17", "115", "100", "27", "22", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        TEditedBook edited;
        c.Apply(edited.Sheet("Veri"));
        const QStringList names = edited.SaveAndListNames();
        if (!names.isEmpty()) {
            EXPECT_EQ(NamesOf(names, {"Toplam", "Formul", "Ikili", "Alan", "Bolge", "Print_Area",
                                      "_FilterDatabase"}),
                      c.Names);
        }
        if (Soffice().isEmpty())
            continue;
        EXPECT_EQ(edited.Shown("Hesap", 0, 7), c.Shown);
    }
}

// A copied sheet gets its own local names, pointing to the copy: =Yerel in the copy is the copy's 7, not
// the workbook's 5, and Bolge is the copy's A2.
TEST(LibreOfficePeer, ACopiedSheetHasItsOwnLocalNames) {
    TEditedBook edited;
    TSheet& copy = edited.Book().Sheets().Copy(0, 2, "Kopya");
    copy.Cells().GetCell(1, 0)->SetValue(99.0);
    EXPECT_EQ(KeptNameList(edited.Book()).filter("Kopya!"),
              QStringList({"Kopya!Bolge", "Kopya!Yerel", "Kopya!_FilterDatabase hidden"}));
    const QStringList names = edited.SaveAndListNames();
    if (!names.isEmpty()) {
        EXPECT_EQ(NamesOf(names, {"Bolge", "_FilterDatabase"}),
                  QStringList({"name|Bolge|0|0|0|-1|Veri!$A$2", "name|Bolge|2|0|0|-1|Kopya!$A$2",
                               "name|_FilterDatabase|0|1|1|-1|Veri!$A$1:$A$3",
                               "name|_FilterDatabase|2|1|1|-1|Kopya!$A$1:$A$3"}));
    }

    SKIP_WITHOUT_SOFFICE();
    EXPECT_EQ(edited.Shown("Kopya", 2, 1), QStringList({"99"}));
    EXPECT_EQ(edited.Shown("Kopya", 1, 3).last(), "7");
    EXPECT_EQ(edited.Shown("Veri", 2, 1), QStringList({"10"}));
}

// A book that counts its dates from 1904 (made by xlwt: LibreOffice writes every book in the 1900 system)
// is written in that system: dates, a time of day alone, serial 60 and a formula's result keep their
// numbers, so that LibreOffice shows what it shows for the file read.
TEST(LibreOfficePeer, A1904BookKeepsItsDateSystem) {
    TempFolder folder;
    const QString theirs = FixturePath("workbook/xlwt_1904.xls");
    TXLSFile file;
    file.OpenFile(theirs);
    EXPECT_TRUE(file.Workbook().Date1904());
    const QString ours = folder.File("ours.xls");
    file.SaveAs(ours);

    if (HaveXlrd()) {
        const char* script = "print(book.datemode)\n"
                             "print(' '.join(repr(v) for v in book.sheet_by_index(0).row_values(0)))\n";
        const QStringList want = XlrdLines(theirs, script), got = XlrdLines(ours, script);
        ASSERT_EQ(want.size(), 2);
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(want[0], "1");
        EXPECT_EQ(got[0], "1");
        // The formula's result, which xlwt leaves empty, is the only value that differs.
        EXPECT_EQ(got[1].section(u' ', 0, 3), want[1].section(u' ', 0, 3));
        EXPECT_EQ(got[1].section(u' ', 5), want[1].section(u' ', 5));
    }

    SKIP_WITHOUT_SOFFICE();
    const auto [theirsFods, oursFods] = ConvertTheirsAndOurs(folder, theirs, ours);
    const std::vector<TOdsSheet> expected = ReadFods(theirsFods), read = ReadFods(oursFods);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(read.size(), expected.size());
    // LibreOffice shows the file read as xlwt meant it, and ours the same.
    const std::map<std::pair<int, int>, TOdsCell>& cells = expected[0].Cells;
    EXPECT_EQ(cells.at({0, 0}).Value, "2024-02-29");
    EXPECT_EQ(cells.at({0, 1}).Value, "PT06H30M00S");
    EXPECT_EQ(cells.at({0, 2}).Value, "1904-03-01");
    ExpectSameCells(expected[0], read[0]);
}
