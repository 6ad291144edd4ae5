/*
 * Conversions and arithmetic of TQzGenelCmp, passed straight to TQzGenel or TUtils. Two members
 * also use the component's state. CheckTCNoB depends on the interface language and shows its
 * message through the component. BorcAlacakHesapla hands TQzGenel a translator bound to _().
 */
#include "foundation/core/utils_text.h"
#include "foundation/core/value_rules.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include <QVariant>
#include <QWidget>

QString TQzGenelCmp::BooleanToStr(bool Bool, const QString& TrueStr, const QString& FalseStr) {
    return TUtils::BoolToStr(Bool, TrueStr, FalseStr);
}

int32_t TQzGenelCmp::BooleanToInt(bool Bool, int32_t TrueValue, int32_t FalseValue) {
    return TQzGenel::BooleanToInt(Bool, TrueValue, FalseValue);
}

bool TQzGenelCmp::IntToBoolean(int32_t Bool, int32_t TrueValue, int32_t FalseValue, bool Default) {
    return TQzGenel::IntToBoolean(Bool, TrueValue, FalseValue, Default);
}

bool TQzGenelCmp::StrToBoolean(const QString& Str, const QString& TrueStr, const QString& FalseStr,
                               bool Default) {
    return TQzGenel::StrToBoolean(Str, TrueStr, FalseStr, Default);
}

QVariant TQzGenelCmp::QzIfThenV(bool AValue, const QVariant& ATrue, const QVariant& AFalse) {
    // Both values are evaluated by the caller before the choice, unlike a conditional expression.
    return AValue ? ATrue : AFalse;
}

double TQzGenelCmp::VarToFloat(const QVariant& Value, double Default) {
    return TQzGenel::VarToFloat(Value, Default);
}

int32_t TQzGenelCmp::VarToInteger(const QVariant& Value, int32_t Default) {
    return TQzGenel::VarToInteger(Value, Default);
}

int64_t TQzGenelCmp::VarToLargeint(const QVariant& Value, int64_t Default) {
    return TQzGenel::VarToLargeint(Value, Default);
}

bool TQzGenelCmp::IsNumeric(const QString& AValue) {
    return TQzGenel::IsNumeric(AValue);
}

double TQzGenelCmp::QzFrac(double Value) {
    return TQzGenel::QzFrac(Value);
}

double TQzGenelCmp::QzMin(double Value1, double Value2, bool ZeroCnt) {
    return TQzGenel::QzMin(Value1, Value2, ZeroCnt);
}

double TQzGenelCmp::QzABS(double Value, int Ondalik) {
    return TQzGenel::QzABS(Value, Ondalik);
}

QString TQzGenelCmp::NumaraUret(double Numara, int BasSay) {
    return TQzGenel::NumaraUret(Numara, BasSay);
}

bool TQzGenelCmp::ValidateEMail(const QString& aMail) {
    return TQzGenel::ValidateEMail(aMail);
}

bool TQzGenelCmp::CheckTCNoA(const QString& TCNo) {
    return TQzGenel::CheckTCNoA(TCNo);
}

void TQzGenelCmp::CheckTCNoB(const QString& TCNo, QWidget* Control) {
    // It warns only when a non-blank number fails CheckTCNoA under a Turkish interface. A blank
    // field, a valid number or another language returns silently.
    if (TCNo.trimmed().isEmpty() || CheckTCNoA(TCNo) || !TurkceAraYuz())
        return;
    // Focus moves to the control before the message, so the user is returned to the field.
    if (Control)
        Control->setFocus();
    MesajBilgi(
        _(QStringLiteral("Girilen TC No geçerli değildir.^M(Bu kontrol internet üzerinde yapılmamıştır.)")),
        MesajTipi, Control);
}

double TQzGenelCmp::KDVTutariHesapla(double Matrah, double KDVOrani, int Ondalik) {
    return TQzGenel::KDVTutariHesapla(Matrah, KDVOrani, Ondalik);
}

void TQzGenelCmp::StringToTevkifat(const QString& Str, int32_t& Tev1, int32_t& Tev2) {
    TQzGenel::StringToTevkifat(Str, Tev1, Tev2);
}

double TQzGenelCmp::TevkifatHesaplaAlis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik) {
    return TQzGenel::TevkifatHesaplaAlis(KDVTutari, Tev1, Tev2, Ondalik);
}

double TQzGenelCmp::TevkifatHesaplaSatis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik) {
    return TQzGenel::TevkifatHesaplaSatis(KDVTutari, Tev1, Tev2, Ondalik);
}

QString TQzGenelCmp::BorcAlacakHesapla(double Deg1, double Deg2, int Ondalik, const QString& BorcStr,
                                       const QString& AlacakStr, const QString& SifirStr) const {
    return TQzGenel::BorcAlacakHesapla(Deg1, Deg2, Ondalik, BorcStr, AlacakStr, SifirStr,
                                       [this](const QString& word) { return _(word); });
}
