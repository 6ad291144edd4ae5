#pragma once

// Money amounts in words (Turkish, Azerbaijani, English) and rounding by kind, without a GUI; TQzGenelCmp
// puts its translator over them.

#include "foundation/core/translate_func.h"
#include "platform/format_settings.h"

#include <QString>
#include <cstdint>

namespace TQzGenel {

// "Yüzyirmibeş . TL Elli . Kr " for 125.50; the sign is ignored. Each word goes through ATranslate.
QString SayiyiYaziyaCevir(double Sayi, int ParaOran, const QString& ParaSimge, const QString& KurusSimge,
                          const TTranslateFunc& ATranslate = {},
                          const TFormatSettings& Settings = FormatSettings());
// "yüz iyirmi beş AZN əlli qəpik".
QString SayiyiYaziyaCevirAzr(double Sayi, int ParaOran, const QString& ParaSimge, const QString& KurusSimge,
                             const TFormatSettings& Settings = FormatSettings());
// "one hundred and twenty three dollars and forty five cents."; "ERROR:" when it cannot be written.
QString SayiyiYaziyaCevirEng(double Sayi, int ParaOran, const QString& ParaSimge, const QString& KurusSimge,
                             const TFormatSettings& Settings = FormatSettings());

// Kind 0 half up (a scaled fraction just below one half counts as one half; a negative number rounds as
// its absolute value), 1 toward zero, 2 up (toward plus infinity); any other kind gives 0. The number is
// judged on its shortest decimal text, so 2.34 scaled by 100 is 234, not 233.99...
double SayiYuvarla(double GelSayi, int Hassasiyet, uint8_t YuvarlamaTuru);

} // namespace TQzGenel
