#include "libreoffice_peer.h"
#include "support/temp_folder.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"
#include "workbook_test_util.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Veri holds 10..50 in B2:B6 with its total in B8, the workbook's named ranges Alan (B2:B6) and Hucre
// (B3); Hesap reads them by reference and by name; Rapor holds 5 in B2. With ThreeD Hesap also sums B2
// over Veri:Rapor.
void MakeFollowPeerBook(TXLSFile& File, bool ThreeD) {
    File.SetListSeparator(u',');
    TSheets& sheets = File.Workbook().Sheets();
    TSheet& veri = sheets[0];
    veri.SetName("Veri");
    TSheet& hesap = sheets.Add("Hesap");
    TSheet& rapor = sheets.Add("Rapor");
    for (int row = 1; row <= 5; ++row)
        veri.Cells().GetCell(row, 1)->SetValue(row * 10);
    veri.Cells().GetCell(7, 1)->SetFormula("SUM(B2:B6)");
    TRange& alan = veri.Ranges().Add();
    alan.AddRect(1, 5, 1, 1);
    alan.SetName("Alan");
    TRange& hucre = veri.Ranges().Add();
    hucre.AddRect(2, 2, 1, 1);
    hucre.SetName("Hucre");
    hesap.Cells().GetCell(0, 0)->SetFormula("SUM(Veri!B2:B6)");
    hesap.Cells().GetCell(1, 0)->SetFormula("Veri!B4*2");
    hesap.Cells().GetCell(2, 0)->SetFormula("SUM(Alan)");
    hesap.Cells().GetCell(3, 0)->SetFormula("Hucre");
    hesap.Cells().GetCell(4, 0)->SetFormula("Veri!$B$2+Veri!C1");
    rapor.Cells().GetCell(1, 1)->SetValue(5);
    if (ThreeD)
        hesap.Cells().GetCell(5, 0)->SetFormula("SUM(Veri:Rapor!B2)");
}

// Every value LibreOffice shows on its own edit shows the same on ours.
void ExpectSameValues(const std::vector<TOdsSheet>& Theirs, const std::vector<TOdsSheet>& Ours) {
    ASSERT_EQ(Ours.size(), Theirs.size());
    for (size_t s = 0; s < Theirs.size(); ++s) {
        EXPECT_EQ(Ours[s].Name, Theirs[s].Name);
        for (const auto& [at, cell] : Theirs[s].Cells) {
            if (cell.Value.isEmpty() && cell.Text.isEmpty())
                continue;
            const auto found = Ours[s].Cells.find(at);
            const QString shown = found == Ours[s].Cells.end()    ? QStringLiteral("(none)")
                                  : found->second.Value.isEmpty() ? found->second.Text
                                                                  : found->second.Value;
            EXPECT_EQ(shown, cell.Value.isEmpty() ? cell.Text : cell.Value)
                << Theirs[s].Name.toStdString() << " " << at.first << "," << at.second;
        }
    }
}

} // namespace

// Our edits of a small book against LibreOffice's own edits of the same file, both recalculated by
// LibreOffice: formulas on the sheet and on other sheets follow inserted and deleted rows and columns, a
// copied sheet leaves the workbook's names on the original, a range of sheets that loses an end keeps
// the sheets left, and one covers the sheets that stand between its ends after a sheet is inserted or
// moved.
TEST(LibreOfficePeer, EditsOfFormulasMatchLibreOfficesOwn) {
    const struct {
        const char* Edit;
        bool ThreeD;
        std::function<void(TWorkbook&)> Apply;
        const char* Commands;
    } cases[] = {
        {"two rows above the data", false, [](TWorkbook& b) { b.Sheets()[0].Rows().InsertRows(0, 2); },
         "ir,Veri,1,2"},
        {"a row inside the data holding 1000", false,
         [](TWorkbook& b) {
             b.Sheets()[0].Rows().InsertRows(3, 1);
             b.Sheets()[0].Cells().GetCell(4, 1)->SetValue(1000);
         },
         "ir,Veri,4,1;sv,Veri,4,1,1000"},
        {"a data row deleted", false, [](TWorkbook& b) { b.Sheets()[0].Rows().DeleteRows(3, 3); },
         "dr,Veri,3,1"},
        {"a column before the data", false, [](TWorkbook& b) { b.Sheets()[0].Columns().InsertColumns(0, 1); },
         "ic,Veri,1,1"},
        {"the data's column deleted", false,
         [](TWorkbook& b) { b.Sheets()[0].Columns().DeleteColumns(1, 1); }, "dc,Veri,1,1"},
        {"a copy of Veri holding 1000 in B3", true,
         [](TWorkbook& b) { b.Sheets().Copy(0, 3, "Kopya").Cells().GetCell(2, 1)->SetValue(1000); },
         "cs,Veri,Kopya,3;sv,Kopya,2,1,1000"},
        {"a copy of Veri, then Veri deleted", true,
         [](TWorkbook& b) {
             b.Sheets().Copy(0, 3, "Kopya");
             b.Sheets().DeleteByName("Veri");
         },
         "cs,Veri,Kopya,3;ds,Veri"},
        {"the last sheet of a 3-D range deleted", true,
         [](TWorkbook& b) { b.Sheets().DeleteByName("Rapor"); }, "ds,Rapor"},
        {"the first sheet of a 3-D range deleted", true,
         [](TWorkbook& b) { b.Sheets().DeleteByName("Veri"); }, "ds,Veri"},
        {"a sheet holding 1000 in B2 inserted inside a 3-D range", true,
         [](TWorkbook& b) { b.Sheets().AddTo(1, "Ara").Cells().GetCell(1, 1)->SetValue(1000); },
         "ns,Ara,1;sv,Ara,1,1,1000"},
        {"the last sheet of a 3-D range moved before the first", true,
         [](TWorkbook& b) { b.Sheets().Move(2, 0); }, "ms,Rapor,0"},
        {"the first sheet of a 3-D range moved to the end", true, [](TWorkbook& b) { b.Sheets().Move(0, 2); },
         "ms,Veri,3"},
    };
    TempFolder folder;
    std::vector<TLibreOfficeJob> jobs;
    QStringList ours;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        const QString base = folder.File(QString("base%1.xls").arg(n));
        const QString edited = folder.File(QString("ours%1.xls").arg(n));
        TXLSFile file;
        MakeFollowPeerBook(file, c.ThreeD);
        file.SaveAs(base);
        c.Apply(file.Workbook());
        file.SaveAs(edited);
        jobs.push_back({base, folder.File(QString("theirs%1.fods").arg(n)), QString::fromUtf8(c.Commands)});
        ours << edited;
        if (HaveXlrd()) { // every saved file opens in xlrd
            EXPECT_FALSE(XlrdLines(edited, "print(book.nsheets)").isEmpty());
        }
        ++n;
    }

    SKIP_WITHOUT_SOFFICE();
    LibreOfficeEdit(jobs);
    const QString out = folder.File("ours-fods");
    QDir().mkpath(out);
    Convert("fods", ours, out);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].Edit);
        ExpectSameValues(ReadFods(jobs[size_t(i)].Out), ReadFods(out + QString("/ours%1.fods").arg(i)));
    }
}

// Notes of copied rows and cells are in the saved file as notes of their own, for xlrd and LibreOffice
// (whose notes show no author).
TEST(LibreOfficePeer, CopiedNotesAreNotesOfTheirOwnInTheFile) {
    TempFolder folder;
    const QString path = folder.File("notes.xls");
    {
        TXLSFile file;
        TSheet& sheet = file.Workbook().Sheets()[0];
        sheet.SetName("Veri");
        sheet.Cells().GetCell(1, 1)->SetValue(10);
        sheet.CellComments().Comment(1, 1)->SetText("kontrol");
        sheet.CellComments().FindComment(1, 1)->SetAuthor("Ali");
        sheet.CellComments().Comment(5, 1)->SetText("eski");
        sheet.Rows().CopyRows(1, 1, 5);                 // B2 over B6, whose note it replaces
        sheet.Cells().CopyCellsRange(1, 1, 1, 1, 2, 3); // B2 to D3
        sheet.CellComments().FindComment(1, 1)->SetText("kaynak");
        file.SaveAs(path);
    }
    if (HaveXlrd()) {
        EXPECT_EQ(XlrdNotes(XlrdDump(path)["sheets"][0].toObject()),
                  (QStringList{"1,1:kaynak/Ali", "2,3:kontrol/Ali", "5,1:kontrol/Ali"}));
    }

    SKIP_WITHOUT_SOFFICE();
    const QString out = folder.File("ods");
    QDir().mkpath(out);
    Convert("ods", {path}, out);
    const std::vector<TOdsSheet> sheets = ReadOds(out + "/notes.ods");
    ASSERT_FALSE(sheets.empty());
    QStringList notes;
    for (const auto& [at, cell] : sheets[0].Cells)
        if (!cell.Note.isEmpty())
            notes << QString("%1,%2,%3").arg(at.first).arg(at.second).arg(cell.Note);
    EXPECT_EQ(notes, (QStringList{"1,1,kaynak", "2,3,kontrol", "5,1,kontrol"}));
}

// A copied sheet gets the named ranges as its own: the original keeps the workbook's names through a
// rename of the copy and a save and load, whatever the copy's name sorts as.
TEST(LibreOfficePeer, ACopiedSheetLeavesTheWorkbooksNamesOnTheOriginal) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd not found";
    TempFolder folder;
    TXLSFile file;
    MakeFollowPeerBook(file, false);
    file.Workbook().Sheets().Copy(0, 3, "Kopya");
    file.Workbook().Sheets().Copy(0, 4, "Zeta").SetName("Arsiv");
    const QString saved = folder.File("copied.xls");
    file.SaveAs(saved);
    const auto names = [](const QString& Path) {
        QStringList lines = XlrdLines(Path, XlrdNamesScript);
        lines.removeIf([](const QString& line) { return !line.startsWith("name|"); });
        return lines;
    };
    const QStringList want{"name|Alan|-1|0|0|-1|Veri!$B$2:$B$6", "name|Alan|3|0|0|-1|Kopya!$B$2:$B$6",
                           "name|Alan|4|0|0|-1|Arsiv!$B$2:$B$6", "name|Hucre|-1|0|0|-1|Veri!$B$3",
                           "name|Hucre|3|0|0|-1|Kopya!$B$3",     "name|Hucre|4|0|0|-1|Arsiv!$B$3"};
    EXPECT_EQ(names(saved), want);
    // Loaded again, the copies' names are local names of theirs, and stay so through another save.
    TXLSFile loaded;
    loaded.SetListSeparator(u',');
    loaded.OpenFile(saved);
    const QString again = folder.File("again.xls");
    loaded.SaveAs(again);
    EXPECT_EQ(names(again), want);
}
