#pragma once

// Value conversions, validation of e-mail addresses and identity numbers, and tax amounts, without a
// GUI; TQzGenelCmp's value family puts its translator and message boxes over them. Amounts are rounded
// with SayiYuvarla kind 0.

#include "foundation/core/translate_func.h"
#include "platform/format_settings.h"

#include <QString>
#include <QVariant>
#include <cstdint>

namespace TQzGenel {

int32_t BooleanToInt(bool Bool, int32_t TrueValue, int32_t FalseValue);
// TrueValue is tested first.
bool IntToBoolean(int32_t Bool, int32_t TrueValue, int32_t FalseValue, bool Default);
// Exact, case-sensitive comparison; TrueStr is tested first.
bool StrToBoolean(const QString& Str, const QString& TrueStr, const QString& FalseStr, bool Default);

// Null is an invalid QVariant or one holding a null, as in the data layer.
bool VarIsNullValue(const QVariant& Value);
// Default for Null and for anything that does not convert; never raises.
double VarToFloat(const QVariant& Value, double Default);
// Default for Null and for a blank text; other values that do not convert raise EConvertError.
int32_t VarToInteger(const QVariant& Value, int32_t Default);
// Default for Null only; a blank text raises EConvertError like any other non-number.
int64_t VarToLargeint(const QVariant& Value, int64_t Default);

// A whole 64-bit number in the integer parser's notation (leading blanks, a sign, decimal or "$"/"0x" hex).
bool IsNumeric(const QString& AValue);
// The fractional part read from the value's decimal text after a nudge of 1e-10 away from zero, so that
// 2.5 gives 0.5000000001 and 7 gives 0.0000000001; never negative.
double QzFrac(double Value, const TFormatSettings& Settings = FormatSettings());
// With ZeroCnt a zero is passed over: the larger of the two when either is 0.
double QzMin(double Value1, double Value2, bool ZeroCnt);
double QzABS(double Value, int Ondalik);
// The number's general text padded with "0" in front to BasSay characters; never cut.
QString NumaraUret(double Numara, int BasSay, const TFormatSettings& Settings = FormatSettings());

// Every ";"-separated address must pass; an empty text fails.
bool ValidateEMail(const QString& aMail);
// Eleven characters, numeric, with both check digits right.
bool CheckTCNoA(const QString& TCNo, const TFormatSettings& Settings = FormatSettings());

double KDVTutariHesapla(double Matrah, double KDVOrani, int Ondalik);
// "5/10" gives 5 and 10; a part that is no integer gives 0; without "/" Tev1 is 0.
void StringToTevkifat(const QString& Str, int32_t& Tev1, int32_t& Tev2);
// The withheld share of the VAT on a purchase; 0 for a denominator of 0 or less.
double TevkifatHesaplaAlis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik);
// The share of the VAT still to collect on a sale; 0 for a denominator of 0 or less.
double TevkifatHesaplaSatis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik);
// "Borç", "Alacak" or "Sıfır" (translated) unless the caller gives its own word.
QString BorcAlacakHesapla(double Deg1, double Deg2, int Ondalik, const QString& BorcStr,
                          const QString& AlacakStr, const QString& SifirStr,
                          const TTranslateFunc& ATranslate = {});

} // namespace TQzGenel
