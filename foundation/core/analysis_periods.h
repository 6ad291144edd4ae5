#pragma once

// Report periods (day, ISO week, month, quarter, half-year, year), overlapping spans and durations in
// words, without a GUI; TQzGenelCmp's period family puts its translator over them.

#include "foundation/core/translate_func.h"
#include "platform/date_time.h"
#include "platform/format_settings.h"

#include <QString>
#include <cstdint>

namespace TQzGenel {

// Analysis kinds.
constexpr int AnalizGun = 0, AnalizHafta = 1, AnalizAy = 2, AnalizCeyrek = 3, AnalizYariYil = 4,
              AnalizYil = 5;

// The label of the period that holds Tarih and, in YilSira, the period's closing date: "2024-03-11.Hafta"
// and 16.03.2024 for 13.03.2024 by week. '' (YilSira untouched) for a date of 0 or less or another kind.
QString AnalizGunBul(int Analiz, TDateTime Tarih, TDateTime& YilSira, const TTranslateFunc& ATranslate = {},
                     const TFormatSettings& Settings = FormatSettings());
// The label of a stored period key: its kind digit, then the year and fixed-position parts ("1202411" + "03"
// is "2024-Mart-11.Hafta"). Raises EConvertError for parts that are no number and for a day that does not
// exist; a month outside 1-12 gives ''.
QString AnalizGunBulDB(const QString& Value, const TTranslateFunc& ATranslate = {},
                       const TFormatSettings& Settings = FormatSettings());

// The length of the overlap of span 1 and span 2 in the arguments' unit; 0 when they do not overlap.
double KesisenSureExt(double Baslangic1, double Bitis1, double Baslangic2, double Bitis2);
// The overlap in whole minutes.
int32_t KesisenSureInt(TDateTime Baslangic1, TDateTime Bitis1, TDateTime Baslangic2, TDateTime Bitis2);
// "1 Gün 1 Saat 1 Dk."; seconds left over are dropped and a negative duration is "0 Dk.".
QString SureyiYaziyaCevir(int32_t aSaniye, const TTranslateFunc& ATranslate = {});

TDateTime GetDate(TDateTime Tarih);
TDateTime GetTime(TDateTime Tarih);
// 23:59:59 and 59 milliseconds.
TDateTime GetLastTime();

} // namespace TQzGenel
