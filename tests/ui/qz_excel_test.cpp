#include "foundation/core/utils_ciphers.h"
#include "platform/format_settings.h"
#include "spreadsheet_peers.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "ui/spreadsheet/qz_excel.h"
#include "ui/spreadsheet/qz_office_convert.h"
#include "workbook/core/xls_error.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace SpreadsheetPeers;

// Turkish number texts ("," decimal, "." thousands) for the value rules, put back afterwards.
struct TurkishNumbers {
    TFormatSettings Saved = FormatSettings();
    TurkishNumbers() { FormatSettings() = TurkishFormatSettings(); }
    ~TurkishNumbers() { FormatSettings() = Saved; }
};

// A workbook with two sheets, made by the library itself.
QString TwoSheets(const TempFolder& Folder) {
    TXLSFile file;
    TSheets& sheets = file.Workbook().Sheets();
    sheets[0].SetName(QStringLiteral("Bir"));
    sheets[0].Cells().GetCell(0, 0)->SetValue(QStringLiteral("birinci sayfa"));
    TSheet& second = sheets.Add(QStringLiteral("İki"));
    second.Cells().GetCell(0, 0)->SetValue(QStringLiteral("ikinci sayfa"));
    second.Cells().GetCell(2, 1)->SetValue(1234.5);
    const QString path = Folder.File(QStringLiteral("iki.xls"));
    file.SaveAs(path);
    return path;
}

} // namespace

// The value rules as they were, quirks included: the integer reader skips decimal separators and
// stops at the first other character (so "-5" gives 0 and "12,50" gives 1250).
TEST(QzExcel, ValueParsingTables) {
    TurkishNumbers turkish;
    const struct {
        const char* Text;
        int Int;
        double Ext;
    } cases[] = {
        {"12,50", 1250, 12.5}, {"-5", 0, -5},
        {"12a5", 12, 125},     {"", 0, 0},
        {"abc", 0, 0},         {"1.234,5", 1, 1234.5},
        {"a-1b2,5", 0, -12.5}, {"99999999999", 0, 99999999999.0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(TQzExcel::IntValueOf(text), c.Int) << c.Text;
        EXPECT_DOUBLE_EQ(TQzExcel::ExtValueOf(text), c.Ext) << c.Text;
    }
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    FormatSettings().ThousandSeparator = QLatin1Char(',');
    EXPECT_EQ(TQzExcel::IntValueOf(QStringLiteral("1.234")), 1234);
    EXPECT_DOUBLE_EQ(TQzExcel::ExtValueOf(QStringLiteral("1.25x")), 1.25);
}

// Enciphered values read back plain with the password, and as the cipher's own text without it.
TEST(QzExcel, DataPasswordRoundTrip) {
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("sifreli.xls"));
    // The cipher works on the ANSI code page's bytes, as files of the original did: Turkish letters
    // pass, a character outside the code page would come back as "?".
    const QString secret = QStringLiteral("Şifreli değer: 12,50 TL ğüşıöç");
    {
        TQzExcel excel;
        excel.OpenFile(path, QStringLiteral("parola"), 1, nullptr, TExcelTuru::MSExcel);
        EXPECT_FALSE(QFile::exists(path)); // an Excel workbook waits for its save
        excel.SetValueEncrypt(1, 1, secret);
        excel.SetDeger3(2, 1, QStringLiteral("açık"));
        excel.SaveAs(path);
    }
    for (const TExcelTuru kind : {TExcelTuru::MSExcel, TExcelTuru::OOExcel}) {
        TQzExcel excel;
        excel.OpenFile(path, QStringLiteral("parola"), 1, nullptr, kind);
        EXPECT_EQ(excel.GetStrValue(1, 1), secret);
        excel.VeriSifre = QStringLiteral("  ");
        EXPECT_EQ(excel.GetStrValue(1, 1), TUtils::MadSifrele(secret, QStringLiteral("parola")));
        EXPECT_EQ(excel.GetStrValue(2, 1), QStringLiteral("açık"));
    }
}

// The write event may change the properties and value, or veto the cell altogether.
TEST(QzExcel, OnSetValueChangesOrVetoes) {
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("olay.xls"));
    TQzExcel excel;
    excel.ExcelTuru = TExcelTuru::OOExcel;
    excel.DosyaAdi = path;
    excel.SetActive(true);
    EXPECT_TRUE(QFile::exists(path)); // a Calc document is stored at once
    excel.HucreOzellik.Font.Style = fsBold;
    excel.OnSetValue = [](int Sutun, int Satir, THucreOzellikRec& Properties, QString& Value, bool& Write) {
        if (Sutun == 2)
            Write = false;
        if (Satir == 2) {
            Value += QStringLiteral("!");
            Properties.Font.BackColor = 0x0000FF; // red
        }
    };
    excel.SetValue(1, 1, QStringLiteral("kalın"));
    excel.SetValue(2, 1, QStringLiteral("yazılmaz"));
    excel.SetValue(1, 2, QStringLiteral("değişti"));
    excel.SetValue(2, 2, QStringLiteral("yine yazılmaz"), THucreOzellikRec{});
    EXPECT_EQ(excel.GetStrValue(2, 1), QString());
    excel.Save();
    excel.SetActive(false);
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const QJsonObject book = Xlrd(path);
    EXPECT_EQ(Cell(book, 0, 0, 0)["value"].toString(), QStringLiteral("kalın"));
    EXPECT_TRUE(Cell(book, 0, 0, 0)["bold"].toBool());
    EXPECT_EQ(Cell(book, 0, 0, 0)["font"].toString(), QStringLiteral("Tahoma"));
    EXPECT_TRUE(Cell(book, 0, 0, 1).isEmpty()); // neither value nor properties
    EXPECT_TRUE(Cell(book, 0, 1, 1).isEmpty());
    EXPECT_EQ(Cell(book, 0, 1, 0)["value"].toString(), QStringLiteral("değişti!"));
    EXPECT_EQ(Cell(book, 0, 1, 0)["fill"].toString(), QStringLiteral("FF0000"));
}

// Every operation works on the chosen sheet: reading sheet 2 reads sheet 2 only; the Excel kind's
// SayfaSec shows a sheet and keeps writing to its own, the Calc kind's moves on to it.
TEST(QzExcel, UsesTheChosenSheet) {
    TempFolder folder;
    const QString path = TwoSheets(folder);
    TQzExcel excel;
    excel.OpenFile(path, QString(), 2, nullptr, TExcelTuru::MSExcel);
    EXPECT_EQ(excel.GetStrValue(1, 1), QStringLiteral("ikinci sayfa"));
    EXPECT_EQ(excel.UsedRows(), 3);
    EXPECT_EQ(excel.UsedColums(), 2);
    EXPECT_EQ(excel.GetStrValue(2, 3), QStringLiteral("1234,5")); // Excel: the value as text
    excel.SayfaSec(QStringLiteral("Bir"));
    EXPECT_EQ(excel.WorkSheet(), 1);
    excel.ExcelTuru = TExcelTuru::OOExcel;
    excel.SayfaSec(QStringLiteral("Bir"));
    EXPECT_EQ(excel.WorkSheet(), 0);
    EXPECT_EQ(excel.GetStrValue(1, 1), QStringLiteral("birinci sayfa"));
    EXPECT_THROW(excel.SayfaSec(QStringLiteral("Yok")), Exception);
    EXPECT_THROW(excel.OpenFile(path, QString(), 3, nullptr, TExcelTuru::MSExcel), Exception);
    EXPECT_FALSE(excel.Active());
    try {
        excel.GetStrValue(1, 1);
        FAIL() << "read while not connected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Baglanti Kurulmadı..."));
    }
    try {
        excel.IsActive();
        FAIL() << "not connected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bağlantı Kurulamadı..."));
    }
}

// What a caller builds with the whole interface, as xlrd reads it back.
TEST(QzExcel, WritesWhatXlrdReads) {
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    TurkishNumbers turkish;
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("rapor.xls"));
    TQzExcel excel;
    excel.OpenFile(path, QString(), 1, nullptr, TExcelTuru::MSExcel);
    excel.SetDeger(1, 1, QStringLiteral("Başlık"), THucreFormati::hfMetin, 14, QStringLiteral("Arial"),
                   0x008000, 0x00FFFF, THucreHiza::hhCenter, 1, 0, -1);
    excel.SetDegerExt(2, 2, 1234.5678, QStringLiteral("#,##0.00"));
    excel.SetDegerExt(3, 2, 7, QString());
    excel.SetHucreBirlestir(QStringLiteral("A1"), QStringLiteral("C1"));
    for (int r = 3; r <= 6; ++r)
        excel.SetDeger3(1, r, QStringLiteral("satır %1").arg(r));
    excel.SatirGruplandir(QStringLiteral("4"), QStringLiteral("5"));
    excel.SetColumsWidth(1, 150); // 20 characters in the Excel kind
    excel.AddSheet(QStringLiteral("Özet"));
    excel.SetDeger3(1, 1, QStringLiteral("yeni sayfada"));
    excel.SaveAs(path);
    const QJsonObject book = Xlrd(path);
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 4);
    EXPECT_EQ(sheets[0]["name"].toString(), QStringLiteral("Özet"));
    EXPECT_EQ(Cell(book, 0, 0, 0)["value"].toString(), QStringLiteral("yeni sayfada"));
    const QJsonObject title = Cell(book, 1, 0, 0);
    EXPECT_EQ(title["value"].toString(), QStringLiteral("Başlık"));
    EXPECT_EQ(title["format"].toString(), QStringLiteral("@"));
    EXPECT_TRUE(title["bold"].toBool());
    EXPECT_EQ(title["font"].toString(), QStringLiteral("Arial"));
    EXPECT_EQ(title["color"].toString(), QStringLiteral("008000"));
    EXPECT_EQ(title["fill"].toString(), QStringLiteral("FFFF00"));
    EXPECT_EQ(sheets[1]["merged"].toArray()[0].toArray(), QJsonArray({0, 1, 0, 3}));
    EXPECT_DOUBLE_EQ(Cell(book, 1, 1, 1)["value"].toDouble(), 1234.5678);
    EXPECT_EQ(Cell(book, 1, 1, 1)["format"].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(Cell(book, 1, 1, 2)["format"].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(sheets[1]["outline"].toObject(), QJsonObject({{"3", 1}, {"4", 1}}));
    EXPECT_NEAR(sheets[1]["colwidths"]["0"].toInt() / 256.0, 20, 1.5);
    if (!HaveSoffice())
        GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui)";
    EXPECT_EQ(SofficeCsv(path), QStringList{QStringLiteral("yeni sayfada")});
}

// Formats the library does not write go through LibreOffice, both ways; without it, a clear error.
TEST(QzExcel, OtherFormatsThroughLibreOffice) {
    TempFolder folder;
    const QString xlsx = folder.File(QStringLiteral("kitap.xlsx"));
    {
        qputenv("QZ_SOFFICE", "/nonexistent/soffice");
        TQzExcel excel;
        excel.OpenFile(folder.File(QStringLiteral("yeni.xls")), QString(), 1, nullptr, TExcelTuru::MSExcel);
        try {
            excel.SaveAs(xlsx);
            ADD_FAILURE() << "saved without LibreOffice";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("LibreOffice gerekli"))) << e.what();
        }
        EXPECT_FALSE(excel.Active());
        qunsetenv("QZ_SOFFICE");
    }
    if (!HaveSoffice())
        GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui)";
    {
        TQzExcel excel;
        excel.OpenFile(folder.File(QStringLiteral("yeni.xls")), QString(), 1, nullptr, TExcelTuru::MSExcel);
        excel.SetDeger3(1, 1, QStringLiteral("xlsx hücresi"));
        excel.SetDegerExt(2, 1, 2.5, QString());
        excel.SaveAs(xlsx);
    }
    TQzExcel excel;
    excel.OpenFile(xlsx, QString(), 1, nullptr, TExcelTuru::OOExcel);
    EXPECT_EQ(excel.GetStrValue(1, 1), QStringLiteral("xlsx hücresi"));
    EXPECT_DOUBLE_EQ(excel.GetExtValue(2, 1), 2.5);
}

// A save over an existing book, as .xls or through LibreOffice, replaces it whole: the old file stays as
// it was until the new one is complete.
TEST(QzExcel, SavingOverABookReplacesItWhole) {
    TempFolder folder;
    const QString path = TwoSheets(folder);
    TQzExcel excel;
    excel.OpenFile(path, QString(), 1, nullptr, TExcelTuru::MSExcel);
    excel.SetDeger3(1, 2, QStringLiteral("yeni"));
    EXPECT_TRUE(ReplacedWhole(path, [&] { excel.SaveAs(path); }));
    if (!HaveSoffice())
        GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui)";
    const QString ods = folder.File(QStringLiteral("iki.ods"));
    excel.SaveAs(ods);
    excel.SetDeger3(1, 3, QStringLiteral("daha yeni"));
    EXPECT_TRUE(ReplacedWhole(ods, [&] { excel.SaveAs(ods); }));
}

// A book past the size of the .xls format (70,000 rows, 300 columns) reads as far as the format goes, but
// is never saved: the save, over the file or to a new one, names what would be lost and writes nothing.
TEST(QzExcel, ABookPastTheXlsSizeIsNotSavedCut) {
    if (!HaveSoffice())
        GTEST_SKIP() << "soffice not found (install libreoffice-calc-nogui)";
    TempFolder folder;
    QByteArray rows; // the first row 300 columns wide, then one column
    for (int i = 1; i <= 300; ++i)
        rows += QByteArray::number(i) + (i < 300 ? ',' : '\n');
    for (int i = 2; i <= 70000; ++i)
        rows += QByteArray::number(i) + '\n';
    const QString csv = folder.Write(QStringLiteral("uzun.csv"), rows);
    const struct {
        const char* Book;
        const char* Target; // empty: over the book itself
    } cases[] = {{"uzun.xlsx", ""}, {"uzun.ods", "kesik.xls"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Book);
        const QString book = folder.File(QString::fromLatin1(c.Book));
        TQzOfficeConvert::Convert(csv, book);
        const QByteArray before = folder.Read(QString::fromLatin1(c.Book));
        const QString target = *c.Target ? folder.File(QString::fromLatin1(c.Target)) : book;
        TQzExcel excel;
        excel.OpenFile(book, QString(), 1, nullptr, TExcelTuru::OOExcel);
        EXPECT_DOUBLE_EQ(excel.GetExtValue(1, 65536), 65536); // column, row
        EXPECT_TRUE(excel.NotRead().contains(QStringLiteral("65.537-70.000. satırları")))
            << excel.NotRead().toStdString();
        excel.SetDeger3(2, 1, QStringLiteral("değişti"));
        try {
            excel.SaveAs(target);
            ADD_FAILURE() << "a cut book was saved";
        } catch (const Exception& e) {
            EXPECT_TRUE(
                e.Message().contains(QStringLiteral("\"input\" sayfasının 65.537-70.000. satırları (4.464 "
                                                    "satır) ve IV sütunundan sonraki 44 sütunu")))
                << e.what();
        }
        EXPECT_EQ(folder.Read(QString::fromLatin1(c.Book)), before);
        if (*c.Target)
            EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// On a full disk the component's save, as .xls or converted by LibreOffice, raises and leaves the book
// saved before whole, with nothing beside it.
TEST(QzExcel, AFullDiskKeepsTheEarlierBook) {
    SmallDisk disk(1024 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    TempFolder folder;
    QStringList names{QStringLiteral("kitap.xls")};
    if (HaveSoffice())
        names << QStringLiteral("kitap.ods");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TQzExcel excel;
        excel.OpenFile(folder.File(QStringLiteral("yeni.xls")), QString(), 1, nullptr, TExcelTuru::MSExcel);
        excel.SetDeger3(1, 1, QStringLiteral("önceki"));
        excel.SaveAs(disk.File(name));
        const QByteArray earlier = disk.Read(name);
        ASSERT_FALSE(earlier.isEmpty());
        excel.SetDeger3(1, 2, QStringLiteral("sonraki"));
        disk.Fill();
        EXPECT_THROW(excel.SaveAs(disk.File(name)), Exception);
        disk.Free();
        EXPECT_EQ(disk.Read(name), earlier);
    }
    names.sort();
    EXPECT_EQ(disk.Names(), names);
}

// Sheets by each kind's own counting: Calc deletes by a 0-based index and adds nothing; Excel deletes
// by a 1-based one and goes on with the first sheet; the last sheet is never deleted.
TEST(QzExcel, SheetsByKind) {
    TempFolder folder;
    const QString path = TwoSheets(folder);
    TQzExcel excel;
    excel.OpenFile(path, QString(), 2, nullptr, TExcelTuru::OOExcel);
    excel.AddSheet(QStringLiteral("Yeni"));
    excel.DeleteSheet(0);
    EXPECT_EQ(excel.GetStrValue(1, 1), QStringLiteral("ikinci sayfa"));
    EXPECT_THROW(excel.DeleteSheet(0), Exception);
    excel.ExcelTuru = TExcelTuru::MSExcel;
    excel.SayfaNo = 1;
    excel.AddSheet(QStringLiteral("Yeni"));
    EXPECT_EQ(excel.WorkSheet(), 0);
    excel.SetDeger3(1, 1, QStringLiteral("yeni"));
    excel.DeleteSheet(1);
    EXPECT_EQ(excel.GetStrValue(1, 1), QStringLiteral("ikinci sayfa"));
    excel.SaveAs(path);
    TXLSFile file;
    file.OpenFile(path);
    ASSERT_EQ(file.Workbook().Sheets().Count(), 1);
    EXPECT_EQ(file.Workbook().Sheets()[0].Name(), QStringLiteral("İki"));
}

// LibreOffice's book with the array formulas F2 (one cell) and F4:F5 (two): a value written through the
// component into F4 or F5 is refused before anything changes, the format the first SetValue applies
// first included; one over F2 takes the array's place. Saved, xlrd and our reader read it so.
TEST(QzExcel, AValueIntoPartOfAnArrayIsRefused) {
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("satis.xls"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("workbook/libreoffice_sales.xls")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        TQzExcel excel;
        excel.OpenFile(path, QString(), 1, nullptr, TExcelTuru::MSExcel);
        THucreOzellikRec bold;
        bold.Font.Style = fsBold;
        const std::function<void()> refused[] = {
            [&] { excel.SetDeger3(6, 5, QStringLiteral("7")); },
            [&] { excel.SetValue(6, 5, QStringLiteral("7")); }, // the default format before the value
            [&] { excel.SetValue(6, 4, QStringLiteral("7"), bold); },
            [&] { excel.SetDegerExt(6, 5, 7, QString()); },
            [&] { excel.SetDeger2(6, 4, QString()); },
        };
        for (const auto& write : refused)
            EXPECT_THROW(write(), EXLSError);
        excel.SetDeger3(6, 2, QStringLiteral("7"));
        excel.Save();
    }
    TXLSFile read;
    read.OpenFile(path);
    TSheet& sales = read.Workbook().Sheets()[0];
    ASSERT_EQ(sales.ArrayFormulas().Count(), 1);
    EXPECT_EQ(sales.ArrayFormulas().Items(0).Area, (TRangeRect{3, 4, 5, 5, 0}));
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const QJsonObject book = Xlrd(path);
    EXPECT_EQ(Cell(book, 0, 1, 5)["value"].toString(), QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(Cell(book, 0, 3, 5)["value"].toDouble(), 100);
    EXPECT_DOUBLE_EQ(Cell(book, 0, 4, 5)["value"].toDouble(), 170);
    for (int row : {3, 4}) {
        EXPECT_FALSE(Cell(book, 0, row, 5)["bold"].toBool());
        EXPECT_NE(Cell(book, 0, row, 5)["font"].toString(), QStringLiteral("Tahoma"));
    }
}
