// The host functions that hand over to the general component: texts, numbers, folders, messages, the
// shell, the user's rights and the please-wait state of a form.
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/codepage.h"
#include "platform/date_time.h"
#include "script/host/classes/qz_ps_library_classes.h"
#include "script/host/functions/qz_script_functions.h"
#include "script/host/qz_pascal_script.h"

#include <QPointer>
#include <QWidget>
#include <cmath>

namespace QzScriptFunctions {

namespace {

using QzPsLibraryClasses::StringArray;
using V = TScriptValue;
using THostFn = std::function<V(TQzPascalScript& AHost, TScriptCall& ACall)>;

// A missing object, or any object that is not a QWidget, gives null. The message and filter
// routines below receive that null.
QWidget* WidgetArg(TScriptCall& c, int i) {
    return dynamic_cast<QWidget*>(ObjectArg(c, i));
}

} // namespace

// Uses the same guarded-host wrapper as AddData, so every routine here throws once the host has
// been destroyed.
void AddGenel(TEntries& o, TQzPascalScript& AHost) {
    QPointer<TQzPascalScript> self(&AHost);
    // a routine that runs on the host's general component
    auto add = [&o, self](const char* header, std::function<V(TQzGenelCmp&, TScriptCall&)> body) {
        Add(o, header, [self, body](TScriptCall& c) -> V {
            if (!self)
                throw Exception(QStringLiteral("The script host is gone"));
            return body(Genel(*self), c);
        });
    };

    // numbers and texts
    add("function SayiYuvarla(GelSayi, Hassasiyet: Extended; YuvarlamaTuru: Byte): Extended;",
        [](TQzGenelCmp&, TScriptCall& c) {
            // The precision arrives as Extended and is rounded to the nearest int with halves away
            // from zero, so 2.5 becomes 3 and -2.5 becomes -3. The rounding kind is cut to a byte.
            return V::Float(TQzGenelCmp::SayiYuvarla(static_cast<double>(c.Float(0)),
                                                     static_cast<int>(std::lround(c.Float(1))),
                                                     static_cast<uint8_t>(c.Int(2))));
        });
    add("function QzFrac(Value: Extended): Extended;", [](TQzGenelCmp&, TScriptCall& c) {
        return V::Float(TQzGenelCmp::QzFrac(static_cast<double>(c.Float(0))));
    });
    add("function IsNumeric(AValue: String): Boolean;",
        [](TQzGenelCmp&, TScriptCall& c) { return V::Bool(TQzGenelCmp::IsNumeric(c.Str(0))); });
    add("function KesisenSureInt(Baslangic1, Bitis1, Baslangic2, Bitis2: TDateTime): Integer;",
        [](TQzGenelCmp&, TScriptCall& c) {
            return V::Int(TQzGenelCmp::KesisenSureInt(
                static_cast<double>(c.Float(0)), static_cast<double>(c.Float(1)),
                static_cast<double>(c.Float(2)), static_cast<double>(c.Float(3))));
        });
    add("Function KesisenSureExt(Baslangic1, Bitis1, Baslangic2, Bitis2:Extended):Extended;",
        [](TQzGenelCmp&, TScriptCall& c) {
            return V::Float(TQzGenelCmp::KesisenSureExt(
                static_cast<double>(c.Float(0)), static_cast<double>(c.Float(1)),
                static_cast<double>(c.Float(2)), static_cast<double>(c.Float(3))));
        });
    // The script has already evaluated both values, so the unchosen one is simply dropped. Deref
    // passes on the value itself rather than a reference to the argument.
    add("function QzIfThenV(AValue: Boolean; ATrue, AFalse: Variant): Variant;",
        [](TQzGenelCmp&, TScriptCall& c) { return c.Bool(0) ? c.Arg(1).Deref() : c.Arg(2).Deref(); });
    add("function NumaraUret(Numara: Extended; BasSay: Integer): String;", [](TQzGenelCmp&, TScriptCall& c) {
        return V::Str(TQzGenelCmp::NumaraUret(static_cast<double>(c.Float(0)), static_cast<int>(c.Int(1))));
    });
    add("function AnalizGunBul(Analiz:Integer; Tarih, YilSira:TDateTime):String;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            // Both dates are cut to whole days before use, so the time of day never changes the
            // result; for example, 45000.75 becomes 45000.
            TDateTime yilSira = std::trunc(static_cast<double>(c.Float(2)));
            return V::Str(g.AnalizGunBul(static_cast<int>(c.Int(0)),
                                         std::trunc(static_cast<double>(c.Float(1))), yilSira));
        });
    add("function FUPEng(AStr: String): String;",
        [](TQzGenelCmp&, TScriptCall& c) { return V::Str(TQzGenelCmp::FUPEng(c.Str(0))); });
    add("function SayiyiYaziyaCevir(Sayi: Extended; ParaOran: Integer; ParaSimge, KurusSimge: String): "
        "String;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            // The component instance is used here, unlike the static English variant below.
            return V::Str(g.SayiyiYaziyaCevir(static_cast<double>(c.Float(0)), static_cast<int>(c.Int(1)),
                                              c.Str(2), c.Str(3)));
        });
    add("function SayiyiYaziyaCevirEng(Sayi: Extended; ParaOran: Integer; ParaSimge, KurusSimge: String): "
        "String;",
        [](TQzGenelCmp&, TScriptCall& c) {
            return V::Str(TQzGenelCmp::SayiyiYaziyaCevirEng(static_cast<double>(c.Float(0)),
                                                            static_cast<int>(c.Int(1)), c.Str(2), c.Str(3)));
        });
    add("function SureyiYaziyaCevir(aSaniye: Integer): String;", [](TQzGenelCmp& g, TScriptCall& c) {
        // The seconds are narrowed to a 32-bit int before the component formats them.
        return V::Str(g.SureyiYaziyaCevir(static_cast<int32_t>(c.Int(0))));
    });
    add("function AnalizGunBulDB(Value: String): String;",
        [](TQzGenelCmp& g, TScriptCall& c) { return V::Str(g.AnalizGunBulDB(c.Str(0))); });
    add("function QzUpperCase(Value: String): String;",
        [](TQzGenelCmp&, TScriptCall& c) { return V::Str(TQzGenelCmp::QzUpperCase(c.Str(0))); });
    // the cipher works on the texts in the system code page
    add("function MadSifrele(DataStr, PasswordStr: AnsiString): AnsiString;",
        [](TQzGenelCmp&, TScriptCall& c) {
            // The data and the password are both converted before ciphering, and the ciphered text
            // is converted back for the script.
            return V::Str(
                AnsiToUnicode(TQzGenelCmp::MadSifrele(UnicodeToAnsi(c.Str(0)), UnicodeToAnsi(c.Str(1)))));
        });
    add("function MadSifreCoz(DataStr, PasswordStr: AnsiString): AnsiString;",
        [](TQzGenelCmp&, TScriptCall& c) {
            return V::Str(
                AnsiToUnicode(TQzGenelCmp::MadSifreCoz(UnicodeToAnsi(c.Str(0)), UnicodeToAnsi(c.Str(1)))));
        });
    add("function _(Value: String): String;",
        [](TQzGenelCmp& g, TScriptCall& c) { return V::Str(g._(c.Str(0))); });
    add("function AdSoyadAyir(Str: String; DonusTipi: SmallInt): String;", [](TQzGenelCmp&, TScriptCall& c) {
        return V::Str(TQzGenelCmp::AdSoyadAyir(c.Str(0), static_cast<int16_t>(c.Int(1))));
    });
    add("function CheckTCNoA(TCNo: String): Boolean;",
        [](TQzGenelCmp&, TScriptCall& c) { return V::Bool(TQzGenelCmp::CheckTCNoA(c.Str(0))); });
    add("function CepTelKontrol(CepTel: String): String;",
        [](TQzGenelCmp& g, TScriptCall& c) { return V::Str(g.CepTelKontrol(c.Str(0))); });
    add("function CepTelHarfDuzelt(AStr: String): String;",
        [](TQzGenelCmp&, TScriptCall& c) { return V::Str(TQzGenelCmp::CepTelHarfDuzelt(c.Str(0))); });
    add("function GetValueItems(AValue: String; ItemIndex: Integer; AAyrac: String): String;",
        [](TQzGenelCmp&, TScriptCall& c) {
            return V::Str(TQzGenelCmp::GetValueItems(c.Str(0), static_cast<int>(c.Int(1)), c.Str(2)));
        });
    add("function QzIn(Value: String; InValue: array of String): Boolean;", [](TQzGenelCmp&, TScriptCall& c) {
        // The script array is converted to a string list once per call, then QzIn tests membership
        // against it.
        return V::Bool(TQzGenelCmp::QzIn(c.Str(0), StringArray(c.Arg(1))));
    });

    // folders
    using TFolder = QString (TQzGenelCmp::*)() const;
    // This table is static, so it is built once and shared by every host. Each entry pairs a
    // script header with a const getter that takes no arguments.
    static const std::pair<const char*, TFolder> folders[] = {
        {"function ProgramDizini: String;", &TQzGenelCmp::ProgramDizini},
        {"function DataDizini: String;", &TQzGenelCmp::DataDizini},
        {"function WindowsTempDizini: String;", &TQzGenelCmp::WindowsTempDizini},
        {"function TempDizini: String;", &TQzGenelCmp::TempDizini},
        {"function TempFileDizini: String;", &TQzGenelCmp::TempFileDizini},
        {"function IniDizini: String;", &TQzGenelCmp::IniDizini},
        {"function UtilsDizini: String;", &TQzGenelCmp::UtilsDizini},
        {"function FormAyarDizini: String;", &TQzGenelCmp::FormAyarDizini},
        {"function KisayolDizini: String;", &TQzGenelCmp::KisayolDizini},
        {"function RaporDizini: String;", &TQzGenelCmp::RaporDizini},
        {"function GridDizini: String;", &TQzGenelCmp::GridDizini},
        {"function RaporIniDizini: String;", &TQzGenelCmp::RaporIniDizini},
        {"function DefDizaynDizini: String;", &TQzGenelCmp::DefDizaynDizini},
    };
    // The member pointer is captured by value, so each registered routine calls its own getter on
    // the component of the host it was added for.
    for (const auto& [header, member] : folders)
        add(header, [member](TQzGenelCmp& g, TScriptCall&) { return V::Str((g.*member)()); });

    // the shell and the machine
    add("procedure WebTo(Adress: String);", [](TQzGenelCmp& g, TScriptCall& c) {
        g.WebTo(c.Str(0));
        return V();
    });
    add("procedure MailTo(Adress: String);", [](TQzGenelCmp& g, TScriptCall& c) {
        g.MailTo(c.Str(0));
        return V();
    });
    add("function ShellExec(FileName, Params: String): Boolean;",
        [](TQzGenelCmp& g, TScriptCall& c) { return V::Bool(g.ShellExec(c.Str(0), c.Str(1))); });
    add("function GetMachine: String;", [](TQzGenelCmp& g, TScriptCall&) { return V::Str(g.GetMachine()); });
    add("procedure StringSaveToFile(Str, FileName: String);", [](TQzGenelCmp&, TScriptCall& c) {
        TQzGenelCmp::StringSaveToFile(c.Str(0), c.Str(1));
        return V();
    });
    add("function OtomatikSMSGonder(SMSAppFolder, Alici, Mesaj: String): String;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            return V::Str(g.OtomatikSMSGonder(c.Str(0), c.Str(1), c.Str(2)));
        });

    // messages
    add("Procedure MesajBilgi(Mesaj : String; Control: TControl);", [](TQzGenelCmp& g, TScriptCall& c) {
        // The message type is read from the component's MesajTipi at call time; scripts cannot
        // choose it.
        g.MesajBilgi(c.Str(0), g.MesajTipi, WidgetArg(c, 1));
        return V();
    });
    add("Procedure MesajBilgiExit(Sart : Boolean; Mesaj : String; Control: TControl);",
        [](TQzGenelCmp& g, TScriptCall& c) {
            g.MesajBilgiExit(c.Bool(0), c.Str(1), g.MesajTipi, WidgetArg(c, 2));
            return V();
        });
    add("Function MesajYESNO(Mesaj:String; Pos:Integer; Iconx:Integer): Integer;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            // Zero or negative values pick the defaults and positive values pass through
            // unchanged. For example, Pos 0 gives MB_DEFBUTTON2 and Iconx 0 gives MB_ICONQUESTION.
            const int pos = c.Int(1) > 0 ? static_cast<int>(c.Int(1)) : MB_DEFBUTTON2;
            const int icon = c.Int(2) > 0 ? static_cast<int>(c.Int(2)) : MB_ICONQUESTION;
            return V::Int(g.MesajYESNO(c.Str(0), pos, icon));
        });

    // rights
    add("Function YetkilimiFunc:Boolean;",
        [](TQzGenelCmp& g, TScriptCall&) { return V::Bool(g.YetkilimiFunc()); });
    add("function YetkiKontrol(YetkiAdi: String; YetkiliyiDahilEt : Boolean): Boolean;",
        [](TQzGenelCmp&, TScriptCall& c) {
            // When no rights source is set, the fixed default answer is returned and both script
            // arguments are ignored.
            const auto& source = YetkiSource();
            return V::Bool(source ? source(c.Str(0), c.Bool(1)) : YetkiKontrolDefault());
        });

    // filters and the please-wait state of a form
    add("procedure FFormTemizle(Form: TControl; FiltreGrubu: String);", [](TQzGenelCmp& g, TScriptCall& c) {
        // A form that is not a TComponent reaches FFormTemizle as null.
        g.FFormTemizle(dynamic_cast<TComponent*>(ObjectArg(c, 0)), c.Str(1));
        return V();
    });
    add("Procedure FFormFiltreBasla(Form: TForm; Mesaj: String);", [](TQzGenelCmp& g, TScriptCall& c) {
        // The middle argument is always null when called from scripts, both here and in
        // FFormFiltreBitir.
        g.FFormFiltreBasla(WidgetArg(c, 0), nullptr, c.Str(1));
        return V();
    });
    add("Procedure FFormFiltreBitir(Form: TForm);", [](TQzGenelCmp& g, TScriptCall& c) {
        g.FFormFiltreBitir(WidgetArg(c, 0), nullptr);
        return V();
    });
}

} // namespace QzScriptFunctions
