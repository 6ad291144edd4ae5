/*
 * Tests for a dialog that picks fields from a grid's dataset and for the list report it builds,
 * which is previewed, paginated and written as PDF, CSV or text. A grid fixture over a small table
 * opens the dialog through SeciliCikti. The scripted presenter's Answer callback stands in for the
 * user: it receives each dialog the tests show and returns its result code. The report tests call
 * Prepare on a window and table, then either save the report or paginate it into bands of columns
 * across pages. The poppler tools pdftotext and pdfinfo read the written PDFs back, and those
 * tests are skipped when the tool is absent.
 */
#include "dialog_test_support.h"
#include "grid_test_support.h"
#include "platform/child_process.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/list_moves.h"
#include "ui/grid/dialogs/qz_list_report.h"
#include "ui/grid/dialogs/qz_list_report_preview.h"
#include "ui/grid/dialogs/qz_sec_cikti_f.h"
#include "ui_test_util.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// Four fields and three records with Turkish letters. AD gets the label "Adı", so a test can tell
// where a heading uses the display label and where it uses the field name.
struct SecCiktiGrid : GridOnTable {
    // Each test sets Answer before opening a dialog. Its return value is taken as the dialog's
    // result, such as QDialog::Rejected or QMessageBox::Ok.
    TScriptedPresenter Presenter;
    SecCiktiGrid() {
        RegisterGridDialogs();
        DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}});
        Table.FieldByName("AD")->SetDisplayLabel(QStringLiteral("Adı"));
        Table.AppendRecord({1, QStringLiteral("K1"), QStringLiteral("Şeker"), 2.5});
        Table.AppendRecord({2, QStringLiteral("K2"), QStringLiteral("Çay"), 10});
        Table.AppendRecord({3, QStringLiteral("K3"), QStringLiteral("İncir"), 7.25});
        // The cursor starts on record 1, so a test that moves it can check that the report walk
        // puts it back.
        Table.First();
        Grid->SetQzGenel1(Genel.get());
        Show(900, 300);
    }
};

// Clears the selection first, so only the items whose text is in Texts end up selected. Texts that
// match no item are ignored.
void Select(QListWidget* List, const QStringList& Texts) {
    List->clearSelection();
    for (int i = 0; i < List->count(); ++i)
        if (Texts.contains(List->item(i)->text()))
            List->item(i)->setSelected(true);
}

// The text pdftotext reads out of a PDF, its layout kept.
QString PdfText(const QString& File) {
    // The text file is written beside the PDF. The checks are EXPECTs, so a failed run still
    // returns whatever was read.
    const QString out = File + QStringLiteral(".txt");
    TChildProcess pdftotext(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, out});
    EXPECT_TRUE(pdftotext.Wait(30000));
    EXPECT_EQ(pdftotext.ExitCode(), 0);
    return QString::fromUtf8(ReadFile(out));
}

// The number of pages pdfinfo counts in a PDF.
int PdfPages(const QString& File) {
    const QString out = File + QStringLiteral(".info");
    // The shell does the redirection. The paths arrive as $1 and $2, with the extra "sh" argument
    // filling $0, so a path is never spliced into the script text.
    TChildProcess pdfinfo(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("pdfinfo \"$1\" > \"$2\""), QStringLiteral("sh"), File, out});
    EXPECT_TRUE(pdfinfo.Wait(30000));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(ReadFile(out)));
    // -1 when no "Pages:" line is found, so comparing it with a real page count fails.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Eleven fields of an invoice list as wide as a grid shows them: long Turkish names and notes, money,
// dates and a date-time, together far wider than a page.
struct InvoiceList : GridOnTable {
    InvoiceList() {
        DefineTable(Table, {{"ID", ftInteger},
                            {"KOD", ftString, 10},
                            {"UNVAN", ftString, 60},
                            {"ACIKLAMA", ftString, 60},
                            {"TUTAR", ftFloat},
                            {"KDV", ftFloat},
                            {"TARIH", ftDate},
                            {"VADE", ftDate},
                            {"ISLEM", ftDateTime},
                            {"SEHIR", ftString, 20},
                            {"DURUM", ftString, 12}});
        Table.FieldByName("UNVAN")->SetDisplayLabel(QStringLiteral("Müşteri Ünvanı"));
        Table.FieldByName("ACIKLAMA")->SetDisplayLabel(QStringLiteral("Açıklama"));
        Table.FieldByName("ISLEM")->SetDisplayLabel(QStringLiteral("İşlem Zamanı"));
        Table.FieldByName("SEHIR")->SetDisplayLabel(QStringLiteral("Şehir"));
        // The thousands format makes values like 1,234,568.89 wider than a bare float.
        for (const char* money : {"TUTAR", "KDV"})
            Table.FieldByName(money)->DisplayFormat = QStringLiteral("#,##0.00");
        const QStringList cities = {QStringLiteral("Kahramanmaraş"), QStringLiteral("Şanlıurfa"),
                                    QStringLiteral("İstanbul")};
        // 90 rows, so the list also runs over several pages down. Cities cycle with i % 3, and odd
        // i is "Ödendi".
        for (int i = 1; i <= 90; ++i)
            Table.AppendRecord({i, QStringLiteral("C-%1").arg(i, 4, 10, QLatin1Char('0')),
                                QStringLiteral("Çağdaş Gıda Ürünleri İç ve Dış Ticaret %1").arg(i),
                                QStringLiteral("Şubat ayı öğütülmüş kahve siparişi no %1").arg(i),
                                1234567.89 + i, 24691.36 + i, QDate(2020, 1, 3).addDays(i),
                                QDate(2020, 3, 1).addDays(i),
                                QDateTime(QDate(2021, 6, 7), QTime(9, 5)).addSecs(i * 60), cities[i % 3],
                                i % 2 ? QStringLiteral("Ödendi") : QStringLiteral("Bekliyor")});
        // Each column as wide as the user made it to read its title and texts in the grid.
        const QFontMetrics metrics(Grid->font());
        // Each width is the widest of the label and every record's display text, plus 8 pixels.
        // DisplayWidthOf then turns those pixels into characters, with no overhang.
        for (TField* field : Table.Fields()) {
            int width = metrics.horizontalAdvance(field->DisplayLabel());
            // This walk leaves the cursor at the end, which is why First follows the loop.
            for (Table.First(); !Table.Eof(); Table.Next())
                width = std::max(width, metrics.horizontalAdvance(field->DisplayText()));
            field->SetDisplayWidth(TQz_SecCiktiF::DisplayWidthOf(width + 8, metrics.averageCharWidth(), 0));
        }
        Table.First();
    }
};

} // namespace

// 100 pixels at 7 pixels a character and no overhang give 14 characters.
TEST(SecCiktiF, DisplayWidthFormula) {
    EXPECT_EQ(TQz_SecCiktiF::DisplayWidthOf(100, 7, 0), 14);
    // With the 1-pixel overhang: (100 + 7 div 2 - 1 - 3) div 7 = 99 div 7 = 14.
    EXPECT_EQ(TQz_SecCiktiF::DisplayWidthOf(100, 7, 1), 14); // (100 + 3 - 1 - 3) div 7
    EXPECT_EQ(TQz_SecCiktiF::DisplayWidthOf(64, 8, 0), 8);   // (64 + 4 - 3) div 8
    // (2 + 4 - 3) div 8 = 0, so a width under one character rounds down to nothing.
    EXPECT_EQ(TQz_SecCiktiF::DisplayWidthOf(2, 8, 0), 0);
    // A zero character width gives 0 rather than a division.
    EXPECT_EQ(TQz_SecCiktiF::DisplayWidthOf(100, 0, 0), 0);
}

// Showing lists the dataset's fields and gives the fields the grid shows their columns' widths. The buttons
// follow the lists' counts, moves keep a selection in the source list.
TEST(SecCiktiF, FieldsWidthsAndMoves) {
    SecCiktiGrid t;
    t.Grid->GridColumns().FindField("AD")->SetWidth(100);
    const int average = QFontMetrics(t.Grid->font()).averageCharWidth();
    int shown = 0;
    t.Presenter.Answer = [&](QDialog& Dialog) {
        auto& w = dynamic_cast<TQz_SecCiktiF&>(Dialog);
        ++shown;
        // Field names appear in table order, not display labels: "AD", not "Adı".
        EXPECT_EQ(ListMoves::Texts(w.SrcList), QStringList({"ID", "KOD", "AD", "TUTAR"}));
        EXPECT_EQ(w.DstList->count(), 0);
        // With an empty destination, only the moves into it are enabled.
        EXPECT_TRUE(w.IncludeBtn->isEnabled());
        EXPECT_FALSE(w.ExcludeBtn->isEnabled());
        EXPECT_FALSE(w.ExAllBtn->isEnabled());
        Select(w.SrcList, {"KOD", "AD"});
        w.IncludeBtn->click();
        EXPECT_EQ(ListMoves::Texts(w.DstList), QStringList({"KOD", "AD"}));
        EXPECT_EQ(ListMoves::Texts(w.SrcList), QStringList({"ID", "TUTAR"}));
        // After KOD (row 1) and AD leave, the current row stays at index 1, which TUTAR now holds.
        EXPECT_EQ(w.SrcList->currentRow(), 1); // where KOD was
        EXPECT_TRUE(w.ExcludeBtn->isEnabled());
        w.IncAllBtn->click();
        // Include-all appends what is left, in source order, after the fields already chosen.
        EXPECT_EQ(ListMoves::Texts(w.DstList), QStringList({"KOD", "AD", "ID", "TUTAR"}));
        EXPECT_FALSE(w.IncludeBtn->isEnabled());
        EXPECT_FALSE(w.IncAllBtn->isEnabled());
        w.ExAllBtn->click();
        // Exclude-all returns the fields in destination order, not the table's original order.
        EXPECT_EQ(ListMoves::Texts(w.SrcList), QStringList({"KOD", "AD", "ID", "TUTAR"}));
        EXPECT_EQ(w.DstList->count(), 0);
        // Rejected, so nothing is printed. The width check below still holds, because it happens
        // on showing.
        return int(QDialog::Rejected);
    };
    t.Grid->SeciliCikti();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t.Table.FieldByName("AD")->DisplayWidth(), TQz_SecCiktiF::DisplayWidthOf(100, average, 0));
}

// "Ön İzleme" with no field chosen says so; with fields it previews the list titled "Liste".
TEST(SecCiktiF, PreviewNeedsAFieldAndShowsTheList) {
    SecCiktiGrid t;
    QString message;
    bool previewed = false;
    QStringList headers;
    std::vector<QStringList> rows;
    t.Presenter.Answer = [&](QDialog& Dialog) {
        // Message boxes are answered Ok and their text is kept for the check after the first
        // click.
        if (auto* box = dynamic_cast<QMessageBox*>(&Dialog)) {
            message = box->text();
            return int(QMessageBox::Ok);
        }
        // The preview is only recorded and closed, so nothing is printed.
        if (dynamic_cast<TQzListReportPreview*>(&Dialog)) {
            previewed = true;
            return int(QDialog::Rejected);
        }
        auto& w = dynamic_cast<TQz_SecCiktiF&>(Dialog);
        // The first click has no fields chosen, which should raise the message box instead of a
        // preview.
        w.BitBtn2->click();
        EXPECT_EQ(message, QStringLiteral("Seçili çıktı için en az 1 alan seçilmelidir"));
        Select(w.SrcList, {"AD", "TUTAR"});
        w.IncludeBtn->click();
        const TQzListReport report = w.BuildReport();
        headers = report.Headers();
        rows = report.Rows();
        EXPECT_EQ(report.Title(), QStringLiteral("Liste"));
        // The report uses an 8-point font.
        EXPECT_EQ(report.Font.pointSize(), 8);
        // Now that fields are chosen, this click opens the preview handled above.
        w.BitBtn2->click();
        return int(QDialog::Rejected);
    };
    t.Table.Next();
    t.Grid->SeciliCikti();
    EXPECT_TRUE(previewed);
    // AD's heading is its label; TUTAR has none, so its name is used.
    EXPECT_EQ(headers, QStringList({"Adı", "TUTAR"}));
    ASSERT_EQ(rows.size(), 3u);
    // 2.5 shows as "2,5", with a decimal comma.
    EXPECT_EQ(rows[0], QStringList({"Şeker", "2,5"}));
    EXPECT_EQ(rows[2], QStringList({"İncir", "7,25"}));
    EXPECT_EQ(t.Table.RecNo(), 2); // the walk gives the record back
}

// The list printed into a PDF through Qt PrintSupport: pdftotext reads the title, headings, rows and the
// page number; CSV and text are written as well, and a long list runs over pages.
TEST(SecCiktiF, ListReportToPdfCsvAndText) {
    // Skipped rather than failed on machines without poppler-utils.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    SecCiktiGrid t;
    TQzListReport report({"KOD", "AD", "TUTAR"}, QStringLiteral("Liste"));
    report.Prepare(t.Window, t.Table);
    const QString pdf = t.Folder.Path() + QStringLiteral("/liste.pdf");
    report.SaveToFile(pdf);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Liste"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Adı"))) << text.toStdString();
    // -layout separates columns with runs of spaces, hence \s+ between the values.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("K1\\s+Şeker\\s+2,5"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("K3\\s+İncir\\s+7,25"))))
        << text.toStdString();
    // A single page carries the number "1 / 1".
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b1\\s*/\\s*1\\b")))) << text.toStdString();

    const QString csv = t.Folder.Path() + QStringLiteral("/liste.csv");
    report.SaveToFile(csv);
    // CSV output is UTF-8 with a BOM and CRLF line ends. "2,5" and "7,25" are quoted because they
    // contain the separator; 10 is not.
    EXPECT_EQ(ReadFile(csv),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("KOD,Adı,TUTAR\r\nK1,Şeker,\"2,5\"\r\nK2,Çay,10\r\n"
                                                          "K3,İncir,\"7,25\"\r\n")
                                               .toUtf8());
    const QString txt = t.Folder.Path() + QStringLiteral("/liste.txt");
    report.SaveToFile(txt);
    // The text file starts with the BOM, the title, a blank line, then the headings.
    EXPECT_TRUE(ReadFile(txt).startsWith("\xEF\xBB\xBFListe\r\n\r\nKOD")) << ReadFile(txt).constData();

    // 147 more records make 150, enough to need a second page down.
    for (int i = 4; i <= 150; ++i)
        t.Table.AppendRecord({i, QStringLiteral("K%1").arg(i), QStringLiteral("Ürün %1").arg(i), i});
    TQzListReport longer({"KOD", "AD"}, QStringLiteral("Liste"));
    longer.Prepare(t.Window, t.Table);
    const QString many = t.Folder.Path() + QStringLiteral("/uzun.pdf");
    longer.SaveToPdf(many);
    const QString manyText = PdfText(many);
    EXPECT_TRUE(manyText.contains(QStringLiteral("Ürün 150")));
    // Matches "n / total" at a line end. Every match's n is collected, and total is taken from the
    // last one.
    const QRegularExpression pages(QStringLiteral("\\b(\\d+)\\s*/\\s*(\\d+)\\s*$"),
                                   QRegularExpression::MultilineOption);
    QList<int> numbers;
    int total = 0;
    for (auto it = pages.globalMatch(manyText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        numbers << m.captured(1).toInt();
        total = m.captured(2).toInt();
    }
    ASSERT_GE(total, 2) << manyText.toStdString();
    QList<int> expected;
    for (int page = 1; page <= total; ++page)
        expected << page;
    // For example, with total 3 the numbers must read 1, 2, 3, each once.
    EXPECT_EQ(numbers, expected); // "n / total" once on every page
}

// The preview's "Kaydet" writes the report in the format the chosen file's extension names.
TEST(SecCiktiF, PreviewSavesAsPdf) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    SecCiktiGrid t;
    TQzListReport report({"AD"}, QStringLiteral("Liste"));
    report.Prepare(t.Window, t.Table);
    const QString pdf = t.Folder.Path() + QStringLiteral("/kayit.pdf");
    t.Presenter.Answer = [&](QDialog& Dialog) {
        // The file dialog is the only dialog expected. Choosing a .pdf name and accepting makes
        // the save write a PDF.
        auto& files = dynamic_cast<QFileDialog&>(Dialog);
        files.selectFile(pdf);
        return int(QDialog::Accepted);
    };
    TQzListReportPreview preview(report, t.Genel.get(), t.Window);
    preview.SaveAction->trigger();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Çay")));
}

// Every chosen column is printed whole: columns that do not fit go to further pages across, the narrow
// first column repeated there; the preview, the pagination and the PDF agree on the pages, upright and
// across.
TEST(SecCiktiF, ListWiderThanThePagePrintsEveryColumnWhole) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    InvoiceList t;
    QStringList fields;
    for (TField* field : t.Table.Fields())
        fields << field->FieldName();
    TQzListReport report(fields, QStringLiteral("Liste"));
    report.Prepare(t.Window, t.Table);
    // Both orientations must print every column whole, with matching page counts.
    for (QPageLayout::Orientation orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        SCOPED_TRACE(orientation == QPageLayout::Portrait ? "portrait" : "landscape");
        TQzListReportPreview preview(report, t.Genel.get(), t.Window);
        preview.printer()->setPageOrientation(orientation);
        auto* pages = preview.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        // Rendering the preview now makes pageCount reflect the orientation just set.
        pages->updatePreview();

        const TQzListPagination p = report.Paginate(preview.printer()->pageLayout());
        // Eleven wide columns cannot share one band in either orientation.
        ASSERT_GE(p.Bands.size(), 2u);
        std::vector<int> printed;
        for (size_t band = 0; band < p.Bands.size(); ++band) {
            const std::vector<double> lefts = p.Lefts(int(band));
            const int last = p.Bands[band].back();
            // The last column's right edge stays inside the printable width, so no column is cut.
            EXPECT_LE(lefts.back() + p.Widths[size_t(last)], p.Area.width()) << "band " << band;
            if (band > 0) {
                // Every band after the first repeats column 0, the narrow ID.
                EXPECT_EQ(p.Bands[band].front(), 0); // the ID on every page
            }
            // The repeated ID is skipped, so each column should be collected exactly once.
            for (size_t i = band > 0 ? 1 : 0; i < p.Bands[band].size(); ++i)
                printed.push_back(p.Bands[band][i]);
        }
        EXPECT_EQ(printed, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})); // each once, in order

        const QString pdf = t.Folder.Path() + QStringLiteral("/liste-%1.pdf").arg(int(orientation));
        report.SaveToFile(pdf, preview.printer()->pageLayout());
        // Preview, pagination and the written PDF must report the same number of pages.
        EXPECT_EQ(pages->pageCount(), p.PageCount());
        EXPECT_EQ(PdfPages(pdf), p.PageCount());
        const QString text = PdfText(pdf);
        for (const QString& header : report.Headers())
            EXPECT_TRUE(text.contains(header)) << header.toStdString();
        for (const QStringList& row : report.Rows())
            for (const QString& value : row)
                EXPECT_TRUE(text.contains(value)) << value.toStdString();
        // U+2026 is the ellipsis that would mark a shortened text.
        EXPECT_FALSE(text.contains(QChar(0x2026))) << "a text was shortened";
    }
}

// A column wider than the paper takes a band of its own and the paper's width; an empty list still has
// its headings on a page of each band.
TEST(SecCiktiF, ListPaginationEdges) {
    SecCiktiGrid t;
    // 400 characters is wider than the paper; KOD at 6 characters is narrow.
    t.Table.FieldByName("AD")->SetDisplayWidth(400);
    t.Table.FieldByName("KOD")->SetDisplayWidth(6);
    TQzListReport report({"KOD", "AD", "TUTAR"}, QStringLiteral("Liste"));
    report.Prepare(t.Window, t.Table);
    const TQzListPagination p = report.Paginate(report.PageLayout);
    // The oversized column is narrowed to exactly the printable width.
    EXPECT_DOUBLE_EQ(p.Widths[1], p.Area.width());
    // AD fills a band alone, with no repeated KOD beside it. TUTAR's band repeats KOD as its first
    // column.
    EXPECT_EQ(p.Bands, (std::vector<std::vector<int>>{{0}, {1}, {0, 2}}));
    // Three rows fit on one page per band, so the three bands give three pages.
    EXPECT_EQ(p.PageCount(), 3);

    // With no rows, the pagination still keeps a page for each band.
    t.Table.EmptyTable();
    report.Prepare(t.Window, t.Table);
    const TQzListPagination empty = report.Paginate(report.PageLayout);
    ASSERT_EQ(empty.PageCount(), 3);
    EXPECT_EQ(empty.Pages[2].Band, 2);
    // The third page belongs to band 2 and holds only headings.
    EXPECT_EQ(empty.Pages[2].RowCount, 0);
}
