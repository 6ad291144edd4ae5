#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "ui/shell/ui_text.h"

#include <QFlags>
#include <QString>
#include <memory>

class IQzExcelBackend;

enum class TExcelTuru { MSExcel, OOExcel };
enum class THucreFormati { hfNone, hfMetin, hfTarih, hfPara, hfSayi, hfGenel };
enum class THucreHiza { hhNone, hhLeft, hhCenter, hhRight };

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// Colours are platform colour values; those of the high byte (system colours) count as "not set"
// where a positive colour is asked for.
struct THucreFontRec {
    QString Name;
    int Size = -1;
    TColor BackColor = 0;
    TColor Color = 0;
    TFontStyles Style;
};

struct THucreOzellikRec {
    THucreFormati Format = THucreFormati::hfNone;
    THucreHiza Hiza = THucreHiza::hhNone;
    THucreFontRec Font;
};

struct TExcelFont {
    QString Name = QStringLiteral("Tahoma");
    int Size = 10;
    TColor Color = 0; // black
    TFontStyles Style;
};

// The default properties of the cells a TQzExcel writes.
class THucreOzellikClass {
public:
    THucreFormati HucreFormati = THucreFormati::hfGenel;
    THucreHiza HucreHiza = THucreHiza::hhNone;
    TExcelFont Font;
    TColor Color = 0xFF000005; // the window colour: no fill
};

// Heard before a cell is written: the properties and the value may be changed, and aYazilsin set to
// false leaves the cell alone (value and properties).
using TOnSetValue =
    TEvent<void(int aSutun, int aSatir, THucreOzellikRec& aHucreOzellik, QString& aValue, bool& aYazilsin)>;
using TOnSetExtValue =
    TEvent<void(int aSutun, int aSatir, THucreOzellikRec& aHucreOzellik, double& aValue, bool& aYazilsin)>;

// Reads and writes the cells of a spreadsheet file. Two kinds keep the behaviour of the two office
// suites it once drove (MSExcel, OOExcel); both work in-process on the workbook library, and files of
// other formats (.xlsx, .ods) go through a headless LibreOffice. Cell values can be enciphered with a
// data password. Columns (Sutun) and rows (Satir) are 1-based. Every operation works on the sheet
// chosen by SayfaNo (or by SayfaSec in the Calc kind), never on whichever sheet happens to be active.
class TQzExcel : public TComponent {
public:
    explicit TQzExcel(TComponent* AOwner = nullptr);
    ~TQzExcel() override;

    TExcelTuru ExcelTuru = TExcelTuru::MSExcel;
    QString DosyaAdi;
    int SayfaNo = 1;
    QString VeriSifre; // blank: values are not enciphered
    THucreOzellikClass HucreOzellik;
    TOnSetValue OnSetValue;
    TOnSetExtValue OnSetExtValue; // kept for callers; never raised

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    // The 0-based index of the current sheet; -1 when not connected.
    int WorkSheet() const;
    int UsedRows() const;
    int UsedColums() const;
    // What the file held past the size of the .xls format (rows past 65,536, columns past IV), not read;
    // empty when everything was read or when not connected.
    QString NotRead() const;

    void OpenFile(const QString& FileName, const QString& DataPassword, int PageNumber, TComponent* AQzGenel,
                  TExcelTuru ExcelType);
    // True when connected, else raises "Bağlantı Kurulamadı...".
    bool IsActive() const;

    QString GetStrValue(int Sutun, int Satir) const;
    // As GetStrValue, but a number cell gives every significant digit (the shortest text that reads back
    // as the same number), for importing.
    QString GetExactStrValue(int Sutun, int Satir) const;
    int GetIntValue(int Sutun, int Satir) const;
    double GetExtValue(int Sutun, int Satir) const;
    // The text rules of the two above, on a text.
    static int IntValueOf(const QString& Text);
    static double ExtValueOf(const QString& Text);

    void SetValue(int Sutun, int Satir, const QString& Value);
    void SetValue(int Sutun, int Satir, const QString& Value, const THucreOzellikRec& AHucreOzellik);
    void SetValueEncrypt(int Sutun, int Satir, const QString& Value);
    void SetDeger2(int Sutun, int Satir, const QString& Value) { SetValueEncrypt(Sutun, Satir, Value); }
    void SetDeger3(int Sutun, int Satir, const QString& Value);
    // Negative sizes and colours, an empty name, hfNone, hhNone and negative style flags leave that
    // property alone; a style flag is on when exactly 1.
    void SetDeger(int Sutun, int Satir, const QString& Deger, THucreFormati HucreFormati, int FontSize,
                  const QString& FontName, TColor FontColor, TColor Backcolor, THucreHiza HucreHiza,
                  int FontBold, int FontItalic, int FontUnderline);
    void SetDegerExt(int Sutun, int Satir, double Value, const QString& DisplayFormat);

    void SetHucreFormati(int Sutun, int Satir, THucreFormati Value);
    void SetHucreHiza(int Sutun, int Satir, THucreHiza Value);
    void SetFontName(int Sutun, int Satir, const QString& Value);
    void SetFontSize(int Sutun, int Satir, int Value);
    void SetFontColor(int Sutun, int Satir, TColor Value);
    void SetBackColor(int Sutun, int Satir, TColor Value);
    void SetFontBold(int Sutun, int Satir, bool Value);
    void SetFontItalic(int Sutun, int Satir, bool Value);
    void SetFontUnderline(int Sutun, int Satir, bool Value);
    void SetHucreOzellikleri(int Sutun, int Satir, const THucreOzellikRec& Value);
    void SetHucreOzellikleri(int Sutun, int Satir, const THucreOzellikClass& Value);
    void AssignHucreOzellikleri(THucreOzellikRec& Target) const;
    static void AssignHucreOzellikleri(const THucreOzellikClass* Source, THucreOzellikClass* Target);
    static void AssignHucreOzellikleri(const THucreOzellikRec& Source, THucreOzellikClass* Target);

    void SetColumsAutoWidth(int Sutun);
    // Boyut in screen pixels, converted by each kind's own rule.
    void SetColumsWidth(int Sutun, int Boyut);
    void SetRowsHeight(int Satir, int Boyut);
    // Auto width for columns 1 to UsedColums.
    void SetAutoWidth();
    // Rows as 1-based numbers in text ("3", "7").
    void SelectRows(const QString& IlkSatir, const QString& Sonsatir);
    void SatirGruplandir(const QString& IlkSatir, const QString& Sonsatir);
    // Cells in A1 form ("A1", "C2").
    void SetHucreBirlestir(const QString& IlkHucre, const QString& SonHucre);
    void SayfaSec(const QString& SayfaAdi);
    // The Excel kind only: a new sheet before the current one, which it becomes.
    void AddSheet(const QString& SheetName);
    // The Calc kind counts from 0, the Excel kind from 1.
    void DeleteSheet(int SheetIndex);
    void Save();
    void SaveAs(const QString& FileName);

private:
    void Connect();
    void Disconnect();
    // Raises "Baglanti Kurulmadı..." when not connected.
    IQzExcelBackend& Backend() const;
    bool Calc() const { return ExcelTuru == TExcelTuru::OOExcel; }
    QString Encrypt(const QString& Value) const;
    QString Decrypt(const QString& Value) const;
    void WriteText(int Sutun, int Satir, const QString& Value);
    void Store(const QString& FileName);

    std::unique_ptr<IQzExcelBackend> FBackend;
    bool FActive = false;
    bool FDestroying = false;
    QString FSavedName; // where the workbook was last read from or stored to; empty for a new one
    TComponent* QzGenel = nullptr;
};
