#include "workbook/core/xls_base.h"
#include "workbook/file/xls_file.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// One book's settings and what they make of the same content.
struct TBookCase {
    QChar Separator;
    int CodePage;
    QString Formula;    // an IF with the book's separator
    QString ByteText;   // what the byte 0xFD is in the book's code page
    QByteArray TxtLine; // the exported line of "ı" and "ş", in the book's code page
};

const TBookCase SemicolonTurkish{u';', 1254, "IF(A2>1;A2*2;0)", QString::fromUtf8("ı"), "\xFD\t\xFE"};
const TBookCase CommaWestern{u',', 1252, "IF(A2>1,A2*2,0)", QString::fromUtf8("ý"), "?\t?"};

QByteArray SavedBookBytes(TXLSFile& File) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    File.SaveToStream(out);
    return bytes;
}

void OpenBytes(TXLSFile& File, QByteArray Bytes) {
    QBuffer in(&Bytes);
    in.open(QIODevice::ReadOnly);
    File.OpenStream(&in);
}

void SetUpBook(TXLSFile& File, const TBookCase& Case) {
    File.SetListSeparator(Case.Separator);
    File.SetCodePage(Case.CodePage);
    TCells& cells = File.Workbook().Sheets()[0].Cells();
    cells.GetCell(1, 0)->SetValue(5.0);
    cells.GetCell(0, 1)->SetFormula(Case.Formula);
    cells.GetCell(0, 2)->SetValue(QByteArray("\xFD"));
    cells.GetCell(2, 0)->SetValue(QString::fromUtf8("ı"));
    cells.GetCell(2, 1)->SetValue(QString::fromUtf8("ş"));
}

// Saves the book, reads it into a fresh book of the same settings and checks what the settings decide:
// the formula's separator, the byte text's characters and the exported text's bytes.
void ExpectBookKeepsItsSettings(TXLSFile& File, const TBookCase& Case) {
    TXLSFile read;
    read.SetListSeparator(Case.Separator);
    read.SetCodePage(Case.CodePage);
    OpenBytes(read, SavedBookBytes(File));
    TCells& cells = read.Workbook().Sheets()[0].Cells();
    EXPECT_EQ(cells.FindCell(0, 1)->Formula(), Case.Formula);
    EXPECT_EQ(cells.FindCell(0, 2)->Value().toString(), Case.ByteText);
    QByteArray txt;
    QBuffer out(&txt);
    out.open(QIODevice::WriteOnly);
    read.Workbook().Sheets()[0].SaveRectToStreamAsTXT(out, txtTab, TRangeRect{2, 2, 0, 1, 0});
    EXPECT_EQ(txt.trimmed(), Case.TxtLine);
}

// A book made with ";" saves after another with "," was made, and each keeps its own code page.
TEST(XLSBookSettings, EachBookKeepsItsSeparatorAndCodePage) {
    TXLSFile semicolon;
    SetUpBook(semicolon, SemicolonTurkish);
    TXLSFile comma;
    SetUpBook(comma, CommaWestern);
    ExpectBookKeepsItsSettings(semicolon, SemicolonTurkish);
    ExpectBookKeepsItsSettings(comma, CommaWestern);

    // A list validation and a list of areas take the separator of their own book.
    semicolon.Workbook().Sheets()[0].CellValidations().AddExplicitListValidation("Evet|Hayır", u'|', true, {},
                                                                                 0, 0, 0, 0);
    EXPECT_EQ(semicolon.Workbook().Sheets()[0].CellValidations().Items(0).Expression1, "Evet;Hayır");
    EXPECT_EQ(semicolon.Workbook().Sheets()[0].Ranges().AddFromA1Ref("A1;C3:D4").Count(), 2);
    EXPECT_EQ(comma.Workbook().Sheets()[0].Ranges().AddFromA1Ref("A1,C3:D4").Count(), 2);
}

// A book changes nothing outside itself: the library-wide default stays what it was, and a workbook
// without a facade follows that default.
TEST(XLSBookSettings, BooksLeaveTheLibraryDefaultAlone) {
    const int codePage = XLSCodePage();
    const QChar separator = XLSListSeparator();
    TXLSFile book;
    book.SetCodePage(1254);
    book.SetListSeparator(u';');
    EXPECT_EQ(book.CodePage(), 1254);
    EXPECT_EQ(book.ListSeparator(), QChar(u';'));
    EXPECT_EQ(XLSCodePage(), codePage);
    EXPECT_EQ(XLSListSeparator(), separator);

    SetXLSListSeparator(u'|');
    TWorkbook plain;
    EXPECT_EQ(plain.Sheets()[0].Ranges().AddFromA1Ref("A1|B2").Count(), 2);
    {
        const TXLSTextScope scope(book.Workbook().TextSettings());
        EXPECT_EQ(XLSListSeparator(), QChar(u';'));
        EXPECT_EQ(XLSCodePage(), 1254);
    }
    EXPECT_EQ(XLSListSeparator(), QChar(u'|'));
    SetXLSListSeparator(separator);
}

// Books of both kinds made, saved, read and exported on several threads at once keep their own settings.
TEST(XLSBookSettings, BooksInSeveralThreadsDoNotDisturbEachOther) {
    constexpr int Threads = 6;
    constexpr int Rounds = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([t] {
            const TBookCase& bookCase = t % 2 ? CommaWestern : SemicolonTurkish;
            for (int round = 0; round < Rounds; ++round) {
                TXLSFile file;
                SetUpBook(file, bookCase);
                ExpectBookKeepsItsSettings(file, bookCase);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
