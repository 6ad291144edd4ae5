/*
 * Thin wrappers that expose TQzGenel's period, overlap and time helpers on the component. The
 * text-producing ones pass a lambda that sends each word through this component's _ translation,
 * so the shared routines return captions in the component's language. The date, time and overlap
 * helpers need no translation, so they forward their arguments unchanged.
 */
#include "foundation/core/analysis_periods.h"
#include "foundation/widgets/qz_genel_cmp.h"

QString TQzGenelCmp::AnalizGunBul(int Analiz, TDateTime Tarih, TDateTime& YilSira) const {
    // YilSira is an out-parameter, and TQzGenel::AnalizGunBul fills it directly.
    return TQzGenel::AnalizGunBul(Analiz, Tarih, YilSira, [this](const QString& word) { return _(word); });
}

QString TQzGenelCmp::AnalizGunBulDB(const QString& Value) const {
    return TQzGenel::AnalizGunBulDB(Value, [this](const QString& word) { return _(word); });
}

// Static: no component state is used, and the four bounds are passed through as given.
double TQzGenelCmp::KesisenSureExt(double Baslangic1, double Bitis1, double Baslangic2, double Bitis2) {
    return TQzGenel::KesisenSureExt(Baslangic1, Bitis1, Baslangic2, Bitis2);
}

int32_t TQzGenelCmp::KesisenSureInt(TDateTime Baslangic1, TDateTime Bitis1, TDateTime Baslangic2,
                                    TDateTime Bitis2) {
    return TQzGenel::KesisenSureInt(Baslangic1, Bitis1, Baslangic2, Bitis2);
}

// The translated words come back through _, so the resulting text follows the component's
// language.
QString TQzGenelCmp::SureyiYaziyaCevir(int32_t aSaniye) const {
    return TQzGenel::SureyiYaziyaCevir(aSaniye, [this](const QString& word) { return _(word); });
}

TDateTime TQzGenelCmp::GetDate(TDateTime Tarih) {
    return TQzGenel::GetDate(Tarih);
}

TDateTime TQzGenelCmp::GetTime(TDateTime Tarih) {
    return TQzGenel::GetTime(Tarih);
}

TDateTime TQzGenelCmp::GetLastTime() {
    return TQzGenel::GetLastTime();
}
