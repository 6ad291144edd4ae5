/*
 * Forwards the component's amount-in-words and rounding helpers to the pure functions of TQzGenel.
 */
#include "foundation/core/amount_words.h"
#include "foundation/widgets/qz_genel_cmp.h"

QString TQzGenelCmp::SayiyiYaziyaCevir(double Sayi, int ParaOran, const QString& ParaSimge,
                                       const QString& KurusSimge) const {
    // Only this form passes a translator, so each word it produces goes through the component's
    // _(); the Azr and Eng forms are static and get none.
    return TQzGenel::SayiyiYaziyaCevir(Sayi, ParaOran, ParaSimge, KurusSimge,
                                       [this](const QString& word) { return _(word); });
}

QString TQzGenelCmp::SayiyiYaziyaCevirAzr(double Sayi, int ParaOran, const QString& ParaSimge,
                                          const QString& KurusSimge) {
    return TQzGenel::SayiyiYaziyaCevirAzr(Sayi, ParaOran, ParaSimge, KurusSimge);
}

QString TQzGenelCmp::SayiyiYaziyaCevirEng(double Sayi, int ParaOran, const QString& ParaSimge,
                                          const QString& KurusSimge) {
    return TQzGenel::SayiyiYaziyaCevirEng(Sayi, ParaOran, ParaSimge, KurusSimge);
}

double TQzGenelCmp::SayiYuvarla(double GelSayi, int Hassasiyet, uint8_t YuvarlamaTuru) {
    // Argument checks and the meaning of YuvarlamaTuru rest entirely with TQzGenel::SayiYuvarla.
    return TQzGenel::SayiYuvarla(GelSayi, Hassasiyet, YuvarlamaTuru);
}
