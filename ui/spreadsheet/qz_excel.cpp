/*
 * Wraps a workbook backend behind 1-based column-then-row calls, with two behaviours chosen by
 * Calc(). The Calc and Excel kinds differ in how values are read, in number formats, alignment,
 * unit conversion and sheet handling. SetActive and OpenFile create the backend and open DosyaAdi
 * at sheet SayfaNo. The cell calls go through Backend(), which throws while not connected, and
 * pass 0-based row and column. Values go through Encrypt and Decrypt when a data password is set.
 * Store saves, and on failure disconnects before rethrowing the message.
 */
#include "ui/spreadsheet/qz_excel.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/codepage.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/format_float.h"
#include "platform/format_settings.h"
#include "ui/spreadsheet/qz_excel_backend.h"
#include "workbook/core/xls_value.h"

#include <QFileInfo>
#include <QLocale>

namespace {
// Thrown by Backend() when there is no connection; CannotConnect is thrown by IsActive.
const QString NotConnected = QStringLiteral("Baglanti Kurulmadı...");
const QString CannotConnect = QStringLiteral("Bağlantı Kurulamadı...");

// Where the original compared a signed colour with 0: system colours (high byte set) are below it.
bool PositiveColor(TColor Value) {
    // A value of 0 is not positive either, so it is not applied.
    return static_cast<int32_t>(Value) > 0;
}

// Sizes given in screen pixels: the Calc kind turned them into hundredths of a millimetre (x 28.37),
// the Excel kind into characters (/ 7.5) and points (/ 10 x 7.5).
constexpr double CalcUnitsPerPixel = 28.368794326241134;
// 2540 hundredths of a millimetre is one inch, which gives 96 pixels.
double HundredthsMmToPixels(double Value) {
    return Value / 100.0 / 25.4 * 96.0;
}
// 2540 hundredths of a millimetre gives 72 points.
double HundredthsMmToPoints(double Value) {
    return Value / 100.0 / 25.4 * 72.0;
}

// A 1-based row number written as text ("12").
int RowOf(const QString& Text) {
    // Accepts 1..65536 after trimming and returns the row 0-based, so " 12" gives 11. Any other
    // text throws with that text in the message.
    bool ok = false;
    const int row = Text.trimmed().toInt(&ok);
    if (!ok || row < 1 || row > 65536)
        throw Exception(QStringLiteral("Geçersiz satır numarası: %1").arg(Text));
    return row - 1;
}

// A cell value as the Excel kind read it: the value itself as text.
QString ValueText(const QVariant& Value) {
    // Invalid or null values give an empty string. Booleans become True or False, errors their
    // error text, dates go through DateTimeToStr and other numbers through FloatToStr.
    if (!Value.isValid() || VarIsNull(Value))
        return {};
    if (VarIsStr(Value))
        return VarToWide(Value);
    if (VarIsBool(Value))
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (VarIsError(Value))
        return XLSErrorText(VarErrorCode(Value));
    if (VarIsDate(Value))
        return DateTimeToStr(XlsVarToFloat(Value));
    return FloatToStr(XlsVarToFloat(Value));
}
} // namespace

TQzExcel::TQzExcel(TComponent* AOwner) : TComponent(AOwner) {}

TQzExcel::~TQzExcel() {
    FDestroying = true;
    Disconnect();
}

// ---- connection

void TQzExcel::SetActive(bool Value) {
    // A call with the current value does nothing. OpenFile turns the object off first so that the
    // turn-on really reconnects.
    if (Value == FActive)
        return;
    if (!Value) {
        Disconnect();
        return;
    }
    // A failed connect leaves no half-open backend: it is dropped, and the message is rethrown as
    // an Exception.
    try {
        Connect();
    } catch (const std::exception& e) {
        Disconnect();
        throw Exception(ExceptionMessage(e));
    }
}

void TQzExcel::Connect() {
    FBackend = NewWorkbookBackend();
    // exists is taken before Open. FSavedName is set only for a file that existed, so Save on a
    // new Excel workbook falls back to DosyaAdi.
    const bool exists = !DosyaAdi.isEmpty() && QFileInfo::exists(DosyaAdi);
    // A new Calc document has one sheet and is stored at once; a new Excel workbook has three and
    // waits for SaveAs.
    FBackend->Open(DosyaAdi, SayfaNo - 1, Calc() ? 1 : 3);
    FActive = true;
    FSavedName = exists ? DosyaAdi : QString();
    // With DosyaAdi empty, Store throws and disconnects, and SetActive passes the error on.
    if (!exists && Calc())
        Store(DosyaAdi);
}

void TQzExcel::Disconnect() {
    FBackend.reset();
    FActive = false;
    // Clearing FSavedName makes a later Save use DosyaAdi.
    FSavedName.clear();
}

void TQzExcel::OpenFile(const QString& FileName, const QString& DataPassword, int PageNumber,
                        TComponent* AQzGenel, TExcelTuru ExcelType) {
    // Connect reads DosyaAdi and SayfaNo, so the fields are set between turning off and turning
    // on.
    SetActive(false);
    DosyaAdi = FileName;
    SayfaNo = PageNumber;
    QzGenel = AQzGenel;
    ExcelTuru = ExcelType;
    VeriSifre = DataPassword;
    SetActive(true);
}

bool TQzExcel::IsActive() const {
    // Never returns false: when not active it throws CannotConnect.
    if (!FActive)
        throw Exception(CannotConnect);
    return true;
}

IQzExcelBackend& TQzExcel::Backend() const {
    if (!FActive || !FBackend)
        throw Exception(NotConnected);
    return *FBackend;
}

int TQzExcel::WorkSheet() const {
    // Gives -1 when not active instead of throwing.
    return FActive ? FBackend->CurrentSheet() : -1;
}

int TQzExcel::UsedRows() const {
    return Backend().UsedRows();
}

QString TQzExcel::NotRead() const {
    return FActive && FBackend ? FBackend->NotRead() : QString();
}

int TQzExcel::UsedColums() const {
    return Backend().UsedColumns();
}

// ---- the data password

QString TQzExcel::Encrypt(const QString& Value) const {
    // A blank or whitespace-only password leaves values unchanged. Otherwise the text is converted
    // to ANSI around MadSifrele and back.
    if (VeriSifre.trimmed().isEmpty())
        return Value;
    return AnsiToUnicode(TQzGenelCmp::MadSifrele(UnicodeToAnsi(Value), UnicodeToAnsi(VeriSifre)));
}

QString TQzExcel::Decrypt(const QString& Value) const {
    if (VeriSifre.trimmed().isEmpty())
        return Value;
    return AnsiToUnicode(TQzGenelCmp::MadSifreCoz(UnicodeToAnsi(Value), UnicodeToAnsi(VeriSifre)));
}

// ---- reading

QString TQzExcel::GetStrValue(int Sutun, int Satir) const {
    // The column comes first in the signature, but the backend takes the row first; both are
    // turned 0-based here.
    const IQzExcelBackend& backend = Backend();
    // Calc read the text the cell shows; Excel the value as text.
    const QString text =
        Calc() ? backend.DisplayText(Satir - 1, Sutun - 1) : ValueText(backend.Value(Satir - 1, Sutun - 1));
    return Decrypt(text);
}

QString TQzExcel::GetExactStrValue(int Sutun, int Satir) const {
    if (Calc())
        return GetStrValue(Sutun, Satir);
    const QVariant value = Backend().Value(Satir - 1, Sutun - 1);
    // On the Excel kind, only plain numbers skip ValueText.
    if (!value.isValid() || VarIsNull(value) || VarIsStr(value) || VarIsBool(value) || VarIsError(value) ||
        VarIsDate(value))
        return GetStrValue(Sutun, Satir);
    // The shortest text that reads back as the same double, in the locale's decimal form.
    QString text = QString::number(XlsVarToFloat(value), 'g', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}

// Takes the leading digits, skipping decimal separators and stopping at the first other character.
// With a ',' separator, "12,50 TL" gives "1250", so 1250. "-5" stops at once and gives 0.
int TQzExcel::IntValueOf(const QString& Text) {
    const QChar decimal = FormatSettings().DecimalSeparator;
    QString digits;
    for (const QChar c : Text) {
        if (c == decimal)
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        digits += c;
    }
    return StrToIntDef(digits, 0);
}

// Keeps minus signs, separators and digits wherever they stand. "1.234,56 TL" with a ',' separator
// keeps "1234,56". Any kept text that StrToFloatDef cannot read gives 0.
double TQzExcel::ExtValueOf(const QString& Text) {
    const QChar decimal = FormatSettings().DecimalSeparator;
    QString kept;
    for (const QChar c : Text)
        if (c == QLatin1Char('-') || c == decimal || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            kept += c;
    return StrToFloatDef(kept, 0);
}

int TQzExcel::GetIntValue(int Sutun, int Satir) const {
    return IntValueOf(GetStrValue(Sutun, Satir));
}

double TQzExcel::GetExtValue(int Sutun, int Satir) const {
    return ExtValueOf(GetStrValue(Sutun, Satir));
}

// ---- writing values

void TQzExcel::WriteText(int Sutun, int Satir, const QString& Value) {
    // An empty string clears the cell with a null QVariant instead of writing empty text.
    Backend().SetValue(Satir - 1, Sutun - 1, Value.isEmpty() ? QVariant() : QVariant(Value));
}

void TQzExcel::SetValue(int Sutun, int Satir, const QString& Value) {
    // Starts from the object's default HucreOzellik. OnSetValue may change the properties and the
    // value, or cancel the write. The value then goes in unencrypted through SetDeger3, after the
    // format.
    THucreOzellikRec properties;
    AssignHucreOzellikleri(properties);
    QString value = Value;
    bool write = true;
    OnSetValue(Sutun, Satir, properties, value, write);
    if (!write)
        return;
    Backend().CheckValueWrite(Satir - 1, Sutun - 1); // a refused value leaves the format too
    SetHucreOzellikleri(Sutun, Satir, properties);
    SetDeger3(Sutun, Satir, value);
}

void TQzExcel::SetValue(int Sutun, int Satir, const QString& Value, const THucreOzellikRec& AHucreOzellik) {
    THucreOzellikRec properties = AHucreOzellik;
    QString value = Value;
    bool write = true;
    OnSetValue(Sutun, Satir, properties, value, write);
    if (!write)
        return;
    // Unlike the overload above, the value is encrypted and written before its properties.
    SetValueEncrypt(Sutun, Satir, value);
    SetHucreOzellikleri(Sutun, Satir, properties);
}

void TQzExcel::SetValueEncrypt(int Sutun, int Satir, const QString& Value) {
    WriteText(Sutun, Satir, Encrypt(Value));
}

void TQzExcel::SetDeger3(int Sutun, int Satir, const QString& Value) {
    WriteText(Sutun, Satir, Value);
}

void TQzExcel::SetDeger(int Sutun, int Satir, const QString& Deger, THucreFormati HucreFormati, int FontSize,
                        const QString& FontName, TColor FontColor, TColor Backcolor, THucreHiza HucreHiza,
                        int FontBold, int FontItalic, int FontUnderline) {
    // Each argument is skipped when it is negative, empty, hfNone, hhNone or not a positive
    // colour. Bold, italic and underline take 1 for on and any other non-negative value for off.
    SetValueEncrypt(Sutun, Satir, Deger);
    if (HucreFormati != THucreFormati::hfNone)
        SetHucreFormati(Sutun, Satir, HucreFormati);
    if (FontSize >= 0)
        SetFontSize(Sutun, Satir, FontSize);
    if (!FontName.isEmpty())
        SetFontName(Sutun, Satir, FontName);
    if (PositiveColor(FontColor))
        SetFontColor(Sutun, Satir, FontColor);
    if (PositiveColor(Backcolor))
        SetBackColor(Sutun, Satir, Backcolor);
    if (HucreHiza != THucreHiza::hhNone)
        SetHucreHiza(Sutun, Satir, HucreHiza);
    if (FontBold >= 0)
        SetFontBold(Sutun, Satir, FontBold == 1);
    if (FontItalic >= 0)
        SetFontItalic(Sutun, Satir, FontItalic == 1);
    if (FontUnderline >= 0)
        SetFontUnderline(Sutun, Satir, FontUnderline == 1);
}

void TQzExcel::SetDegerExt(int Sutun, int Satir, double Value, const QString& DisplayFormat) {
    // The number is written as a double. The Calc kind gets no format. The Excel kind gets hfSayi,
    // then DisplayFormat when given, which replaces it.
    Backend().SetValue(Satir - 1, Sutun - 1, Value);
    if (Calc())
        return;
    SetHucreFormati(Sutun, Satir, THucreFormati::hfSayi);
    if (!DisplayFormat.isEmpty())
        Backend().SetNumberFormat(Satir - 1, Sutun - 1, DisplayFormat);
}

// ---- cell properties

void TQzExcel::SetHucreFormati(int Sutun, int Satir, THucreFormati Value) {
    // Anything not listed, hfNone included, becomes the text format "@".
    QString format = QStringLiteral("@");
    switch (Value) {
    case THucreFormati::hfTarih:
        format = Calc() ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("dd-mm-yyyy");
        break;
    case THucreFormati::hfPara:
        format = Calc() ? QStringLiteral("#,##0.00 [$\u20BA-41F]") : QStringLiteral("#,##0.00");
        break;
    case THucreFormati::hfSayi:
        format = Calc() ? QStringLiteral("General") : QStringLiteral("0.00");
        break;
    default:
        break;
    }
    Backend().SetNumberFormat(Satir - 1, Sutun - 1, format);
}

void TQzExcel::SetHucreHiza(int Sutun, int Satir, THucreHiza Value) {
    TCellHAlignment align = xlHAlignLeft;
    switch (Value) {
    case THucreHiza::hhNone:
        align = Calc() ? xlHAlignGeneral : xlHAlignLeft; // Calc's standard alignment, Excel's left
        break;
    case THucreHiza::hhLeft:
        align = xlHAlignLeft;
        break;
    case THucreHiza::hhCenter:
        align = xlHAlignCenter;
        break;
    case THucreHiza::hhRight:
        align = xlHAlignRight;
        break;
    }
    Backend().SetHAlign(Satir - 1, Sutun - 1, align);
}

void TQzExcel::SetFontName(int Sutun, int Satir, const QString& Value) {
    Backend().SetFontName(Satir - 1, Sutun - 1, Value);
}

void TQzExcel::SetFontSize(int Sutun, int Satir, int Value) {
    Backend().SetFontSize(Satir - 1, Sutun - 1, Value);
}

void TQzExcel::SetFontColor(int Sutun, int Satir, TColor Value) {
    Backend().SetFontColor(Satir - 1, Sutun - 1, Value);
}

void TQzExcel::SetBackColor(int Sutun, int Satir, TColor Value) {
    Backend().SetBackColor(Satir - 1, Sutun - 1, Value);
}

void TQzExcel::SetFontBold(int Sutun, int Satir, bool Value) {
    Backend().SetFontBold(Satir - 1, Sutun - 1, Value);
}

void TQzExcel::SetFontItalic(int Sutun, int Satir, bool Value) {
    Backend().SetFontItalic(Satir - 1, Sutun - 1, Value);
}

void TQzExcel::SetFontUnderline(int Sutun, int Satir, bool Value) {
    Backend().SetFontUnderline(Satir - 1, Sutun - 1, Value);
}

void TQzExcel::SetHucreOzellikleri(int Sutun, int Satir, const THucreOzellikRec& Value) {
    if (Value.Format != THucreFormati::hfNone)
        SetHucreFormati(Sutun, Satir, Value.Format);
    if (Value.Font.Size >= 0)
        SetFontSize(Sutun, Satir, Value.Font.Size);
    if (!Value.Font.Name.isEmpty())
        SetFontName(Sutun, Satir, Value.Font.Name);
    if (PositiveColor(Value.Font.Color))
        SetFontColor(Sutun, Satir, Value.Font.Color);
    if (PositiveColor(Value.Font.BackColor))
        SetBackColor(Sutun, Satir, Value.Font.BackColor);
    if (Value.Hiza != THucreHiza::hhNone)
        SetHucreHiza(Sutun, Satir, Value.Hiza);
    // Unlike the other properties, the three style flags are always written, so a record without
    // bold turns bold off.
    SetFontBold(Sutun, Satir, Value.Font.Style.testFlag(fsBold));
    SetFontItalic(Sutun, Satir, Value.Font.Style.testFlag(fsItalic));
    SetFontUnderline(Sutun, Satir, Value.Font.Style.testFlag(fsUnderline));
}

void TQzExcel::SetHucreOzellikleri(int Sutun, int Satir, const THucreOzellikClass& Value) {
    // Every property is applied without checks, so hfNone still sets "@" and hhNone still sets the
    // default alignment.
    SetHucreFormati(Sutun, Satir, Value.HucreFormati);
    SetHucreHiza(Sutun, Satir, Value.HucreHiza);
    SetFontName(Sutun, Satir, Value.Font.Name);
    SetFontSize(Sutun, Satir, Value.Font.Size);
    SetFontColor(Sutun, Satir, Value.Font.Color);
    SetBackColor(Sutun, Satir, Value.Color);
    SetFontBold(Sutun, Satir, Value.Font.Style.testFlag(fsBold));
    SetFontItalic(Sutun, Satir, Value.Font.Style.testFlag(fsItalic));
    SetFontUnderline(Sutun, Satir, Value.Font.Style.testFlag(fsUnderline));
}

void TQzExcel::AssignHucreOzellikleri(THucreOzellikRec& Target) const {
    // Copies the default cell properties into the record form; the class's Color becomes the
    // record's Font.BackColor.
    Target.Font.Name = HucreOzellik.Font.Name;
    Target.Font.Size = HucreOzellik.Font.Size;
    Target.Font.Color = HucreOzellik.Font.Color;
    Target.Font.Style = HucreOzellik.Font.Style;
    Target.Format = HucreOzellik.HucreFormati;
    Target.Hiza = HucreOzellik.HucreHiza;
    Target.Font.BackColor = HucreOzellik.Color;
}

void TQzExcel::AssignHucreOzellikleri(const THucreOzellikClass* Source, THucreOzellikClass* Target) {
    if (Source && Target)
        *Target = *Source;
}

void TQzExcel::AssignHucreOzellikleri(const THucreOzellikRec& Source, THucreOzellikClass* Target) {
    if (!Target)
        return;
    Target->HucreFormati = Source.Format;
    Target->HucreHiza = Source.Hiza;
    Target->Color = Source.Font.BackColor;
    Target->Font.Name = Source.Font.Name;
    Target->Font.Size = Source.Font.Size;
    Target->Font.Color = Source.Font.Color;
    Target->Font.Style = Source.Font.Style;
}

// ---- columns, rows and ranges

void TQzExcel::SetColumsAutoWidth(int Sutun) {
    Backend().AutoFitColumn(Sutun - 1);
}

void TQzExcel::SetColumsWidth(int Sutun, int Boyut) {
    // Boyut is in screen pixels. On the Excel kind 75 px gives 10 characters. On the Calc kind it
    // goes to hundredths of a millimetre, back to pixels and then through PixelsToColumnChars.
    const double chars =
        Calc() ? PixelsToColumnChars(HundredthsMmToPixels(Boyut * CalcUnitsPerPixel)) : Boyut / 7.5;
    Backend().SetColumnWidth(Sutun - 1, chars);
}

void TQzExcel::SetRowsHeight(int Satir, int Boyut) {
    // On the Excel kind 20 px gives 15 points. On the Calc kind 20 px gives about 567 hundredths
    // of a millimetre, about 16.1 points.
    const double points = Calc() ? HundredthsMmToPoints(Boyut * CalcUnitsPerPixel) : Boyut / 10.0 * 7.5;
    Backend().SetRowHeight(Satir - 1, points);
}

void TQzExcel::SetAutoWidth() {
    // Fits columns 1 to UsedColums of the current sheet, one at a time.
    const int columns = UsedColums();
    for (int c = 1; c <= columns; ++c)
        SetColumsAutoWidth(c);
}

// A workbook on disk keeps no row selection of ours: the rows are only checked.
void TQzExcel::SelectRows(const QString& IlkSatir, const QString& Sonsatir) {
    // Backend() throws when not connected, and each RowOf throws on a bad row text.
    Backend();
    RowOf(IlkSatir);
    RowOf(Sonsatir);
}

void TQzExcel::SatirGruplandir(const QString& IlkSatir, const QString& Sonsatir) {
    // RowOf makes both rows 0-based; they are passed on in the order given.
    Backend().GroupRows(RowOf(IlkSatir), RowOf(Sonsatir));
}

void TQzExcel::SetHucreBirlestir(const QString& IlkHucre, const QString& SonHucre) {
    // The two cell names are joined into a range such as "A1:C3".
    Backend().MergeCells(IlkHucre.trimmed() + QLatin1Char(':') + SonHucre.trimmed());
}

// ---- sheets and storing

void TQzExcel::SayfaSec(const QString& SayfaAdi) {
    IQzExcelBackend& backend = Backend();
    const int index = backend.SheetIndexOf(SayfaAdi);
    if (index < 0)
        throw Exception(QStringLiteral("Sayfa bulunamadı: %1").arg(SayfaAdi));
    backend.SetActiveSheet(index);
    // Calc went on with the chosen sheet; Excel only showed it and kept writing to its own.
    if (Calc())
        backend.SetCurrentSheet(index);
}

// The Calc kind ignores this call. On the Excel kind the sheet goes in at SayfaNo-1 clamped to
// 0..SheetCount, and the new sheet becomes the one written to. SayfaNo 5 with 3 sheets inserts at
// 3, the end.
void TQzExcel::AddSheet(const QString& SheetName) {
    if (Calc())
        return;
    IQzExcelBackend& backend = Backend();
    const int index = std::clamp(SayfaNo - 1, 0, backend.SheetCount());
    backend.InsertSheet(index, SheetName);
    backend.SetCurrentSheet(index);
}

void TQzExcel::DeleteSheet(int SheetIndex) {
    IQzExcelBackend& backend = Backend();
    // The Calc kind passes SheetIndex as given. The Excel kind treats it as 1-based and then goes
    // back to writing the first sheet.
    if (Calc()) {
        backend.DeleteSheet(SheetIndex);
        return;
    }
    backend.DeleteSheet(SheetIndex - 1);
    backend.SetCurrentSheet(0);
}

void TQzExcel::Store(const QString& FileName) {
    // Any failure, an empty name included, disconnects before rethrowing, so the object is
    // inactive afterwards.
    try {
        if (FileName.trimmed().isEmpty())
            throw Exception(QStringLiteral("Kaydedilecek dosya adı boş."));
        Backend().Save(FileName);
        FSavedName = FileName;
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        Disconnect();
        throw Exception(message);
    }
}

void TQzExcel::Save() {
    // Prefers the last stored name and falls back to DosyaAdi.
    Store(FSavedName.isEmpty() ? DosyaAdi : FSavedName);
}

void TQzExcel::SaveAs(const QString& FileName) {
    // After a successful store, later Save calls go to this name.
    Store(FileName);
}
