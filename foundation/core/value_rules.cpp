/*
 * Turns QVariant values into floats and integers, checks e-mail lists and identity numbers, and
 * computes tax amounts and balance words. The anonymous helpers carry the work: FloatOf and
 * IntegerOf do the conversions that VarToFloat, VarToInteger and VarToLargeint guard against Null,
 * AddressIsValid judges one address for ValidateEMail, and Withholding rounds the share for both
 * withholding functions. Conversion failures surface as EConvertError; VarToFloat alone turns any
 * Exception into its default.
 */
#include "foundation/core/value_rules.h"

#include "foundation/core/amount_words.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/format_float.h"
#include "platform/rounding.h"
#include "platform/string_list.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace {

bool IsDateValue(const QVariant& V) {
    const int type = V.typeId();
    return type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime;
}

// Each date kind goes through its own converter; anything else that passed IsDateValue is read as
// a QDateTime.
TDateTime DateValue(const QVariant& V) {
    switch (V.typeId()) {
    case QMetaType::QDate:
        return QDateToDateTime(V.toDate());
    case QMetaType::QTime:
        return QTimeToDateTime(V.toTime());
    default:
        return QDateTimeToDateTime(V.toDateTime());
    }
}

// QByteArray and QChar count as text, so they go through the locale parse rather than QVariant's
// own conversion.
bool IsText(const QVariant& V) {
    return V.typeId() == QMetaType::QString || V.typeId() == QMetaType::QByteArray ||
           V.typeId() == QMetaType::QChar;
}

// Numbers, Booleans and dates as a floating value; texts by the locale's conversion. Raises EConvertError.
double FloatOf(const QVariant& V) {
    if (IsDateValue(V))
        return DateValue(V);
    if (IsText(V))
        return StrToFloat(V.toString().trimmed());
    bool ok = false;
    const double value = V.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (Double)")
                                .arg(QString::fromLatin1(V.typeName())));
    return value;
}

// Floating types are not listed, so they reach the rounding path in IntegerOf.
bool IsWholeType(const QVariant& V) {
    switch (V.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void Overflow(const QVariant& V) {
    throw EConvertError(
        QStringLiteral("Arithmetic overflow converting '%1' to an integer").arg(V.toString()));
}

// A whole number of the given width: integer texts and whole types as they are, everything else through
// the floating value, rounded (ties to even). Raises EConvertError.
qint64 IntegerOf(const QVariant& V, int Bits) {
    qint64 value = 0;
    // Integer text is tried before the floating path, so a value like "9007199254740993" keeps
    // digits that a double would lose.
    if (IsText(V) && TryStrToInt64(V.toString().trimmed(), value)) {
        // taken as written
    } else if (IsWholeType(V)) {
        value = V.toLongLong();
    } else {
        const double d = FloatOf(V);
        // The 9.2e18 bound keeps the rounded value inside qint64's range of about 9.22e18, and NaN
        // or infinity never reach Round.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            Overflow(V);
        value = Round(d);
    }
    // With Bits 32, a value outside the int32 range raises instead of wrapping, so 3000000000
    // fails VarToInteger but passes VarToLargeint.
    if (Bits == 32 &&
        (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()))
        Overflow(V);
    return value;
}

bool AddressIsValid(const QString& Address) {
    static const QString forbidden = QStringLiteral("äöüßşç[]():ğ");
    if (Address.trimmed().isEmpty() || Address.contains(QLatin1Char(' ')))
        return false;
    // The forbidden characters are searched in the lower-cased text, so upper-case forms are
    // caught too; the dotless i is checked on the text as given.
    const QString lower = Address.toLower();
    for (QChar c : forbidden)
        if (lower.contains(c))
            return false;
    if (Address.contains(QChar(0x0131))) // dotless i
        return false;
    // The first "@" must have text both before and after it; a second "@" then fails the domain
    // test.
    const qsizetype at = Address.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == Address.size() - 1)
        return false;
    const QString domain = Address.mid(at + 1);
    if (domain.contains(QLatin1Char('@')) || domain.size() < 2)
        return false;
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    return dot > 0 && dot < domain.size() - 1;
}

int Mod10(int Value) {
    // C++ % keeps the sign of the dividend, so -13 % 10 is -3; adding 10 and taking % again gives
    // 7.
    return ((Value % 10) + 10) % 10;
}

double Withholding(double KDVTutari, double Share, int32_t Tev2, int Ondalik) {
    // A denominator of 0 or less gives 0 whatever Share holds.
    return Tev2 <= 0 ? 0 : TQzGenel::SayiYuvarla(KDVTutari * Share, Ondalik, 0);
}

} // namespace

namespace TQzGenel {

int32_t BooleanToInt(bool Bool, int32_t TrueValue, int32_t FalseValue) {
    return Bool ? TrueValue : FalseValue;
}

bool IntToBoolean(int32_t Bool, int32_t TrueValue, int32_t FalseValue, bool Default) {
    // When TrueValue and FalseValue are equal, a matching value gives true.
    if (Bool == TrueValue)
        return true;
    return Bool == FalseValue ? false : Default;
}

bool StrToBoolean(const QString& Str, const QString& TrueStr, const QString& FalseStr, bool Default) {
    if (Str == TrueStr)
        return true;
    return Str == FalseStr ? false : Default;
}

bool VarIsNullValue(const QVariant& Value) {
    return !Value.isValid() || Value.isNull();
}

double VarToFloat(const QVariant& Value, double Default) {
    if (VarIsNullValue(Value))
        return Default;
    // Any Exception from FloatOf, not only a conversion error, gives Default.
    try {
        return FloatOf(Value);
    } catch (const Exception&) {
        return Default;
    }
}

int32_t VarToInteger(const QVariant& Value, int32_t Default) {
    // The blank test goes through toString, so a text of only spaces gives Default.
    if (VarIsNullValue(Value) || Value.toString().trimmed().isEmpty())
        return Default;
    return int32_t(IntegerOf(Value, 32));
}

int64_t VarToLargeint(const QVariant& Value, int64_t Default) {
    return VarIsNullValue(Value) ? Default : IntegerOf(Value, 64);
}

bool IsNumeric(const QString& AValue) {
    qint64 value = 0;
    // Only whole numbers pass: "1.5" and "" are not numeric.
    return TryStrToInt64(AValue, value);
}

double QzFrac(double Value, const TFormatSettings& Settings) {
    // The nudge gives whole numbers a fractional text too, so 7 prints with a separator. A
    // negative value moves further from zero, so -2.5 reads as .5000000001.
    const double moved = Value >= 0 ? Value + 1e-10 : Value - 1e-10;
    const QString text = FloatToStr(moved, Settings);
    const qsizetype sep = text.indexOf(Settings.DecimalSeparator);
    // The text from the separator on, such as ".5000000001", is parsed by itself, which drops the
    // sign; a text with no separator gives 0.
    return sep < 0 ? 0 : StrToFloatDef(text.mid(sep), 0, Settings);
}

double QzMin(double Value1, double Value2, bool ZeroCnt) {
    // Without ZeroCnt, or when neither value is zero, this is the plain minimum. QzMin(0, 5, true)
    // gives 5 and QzMin(0, 0, true) gives 0.
    if (!ZeroCnt || (Value1 != 0 && Value2 != 0))
        return std::min(Value1, Value2);
    return std::max(Value1, Value2);
}

double QzABS(double Value, int Ondalik) {
    // The value is rounded before the absolute value is taken, so rounding applies to the signed
    // value.
    return std::fabs(SayiYuvarla(Value, Ondalik, 0));
}

QString NumaraUret(double Numara, int BasSay, const TFormatSettings& Settings) {
    const QString text = FloatToStr(Numara, Settings);
    // NumaraUret(42, 5) gives "00042"; a BasSay of 0 or less leaves the text as it is.
    return BasSay > 0 ? text.rightJustified(BasSay, QLatin1Char('0')) : text;
}

bool ValidateEMail(const QString& aMail) {
    TStringList lines;
    // Semicolons become line breaks, so the string list holds one address per line; an empty piece
    // kept by the list fails AddressIsValid as blank.
    lines.SetText(QString(aMail).replace(QLatin1Char(';'), QLatin1Char('\n')));
    if (lines.Count() == 0)
        return false;
    for (int i = 0; i < lines.Count(); ++i)
        if (!AddressIsValid(lines[i]))
            return false;
    return true;
}

bool CheckTCNoA(const QString& TCNo, const TFormatSettings& Settings) {
    double number = 0;
    // The float parse only rejects texts with non-numeric characters; the digits themselves are
    // read below.
    if (TCNo.size() != 11 || !TryStrToFloat(TCNo, number, Settings))
        return false;
    int d[11];
    for (int i = 0; i < 11; ++i)
        d[i] = std::max(TCNo[i].digitValue(), 0);
    // In a one-based count, positions 1, 3, 5, 7 and 9 form the odd sum and 2, 4, 6 and 8 the even
    // sum. The eleventh digit must equal the sum of the first ten mod 10. For example, an odd sum
    // of 1 and an even sum of 9 give 7 - 9 = -2, so the tenth digit must be 8.
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += d[i];
    // The difference may be negative: its remainder is taken the mathematical way.
    return d[9] == Mod10(7 * odd - even) && d[10] == sum % 10;
}

double KDVTutariHesapla(double Matrah, double KDVOrani, int Ondalik) {
    // Matrah is divided by 100 before the rate is applied: Matrah 200 and KDVOrani 18 give 36
    // before rounding.
    return SayiYuvarla(KDVOrani * (Matrah / 100), Ondalik, 0);
}

void StringToTevkifat(const QString& Str, int32_t& Tev1, int32_t& Tev2) {
    const qsizetype slash = Str.indexOf(QLatin1Char('/'));
    // Text before the first "/" is Tev1 and text after it is Tev2. "abc/10" gives 0 and 10, and
    // "7" gives Tev1 0 and Tev2 7.
    Tev1 = slash < 0 ? 0 : StrToIntDef(Str.left(slash), 0);
    Tev2 = StrToIntDef(slash < 0 ? Str : Str.mid(slash + 1), 0);
}

double TevkifatHesaplaAlis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik) {
    // The share is Tev1/Tev2 of the VAT: 100 with "7/10" gives 70.
    return Withholding(KDVTutari, Tev2 > 0 ? double(Tev1) / Tev2 : 0, Tev2, Ondalik);
}

double TevkifatHesaplaSatis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik) {
    // The complement of the purchase share: 100 with "7/10" gives 30.
    return Withholding(KDVTutari, Tev2 > 0 ? 1 - double(Tev1) / Tev2 : 0, Tev2, Ondalik);
}

QString BorcAlacakHesapla(double Deg1, double Deg2, int Ondalik, const QString& BorcStr,
                          const QString& AlacakStr, const QString& SifirStr,
                          const TTranslateFunc& ATranslate) {
    // Both sides are rounded before subtracting, so the sign comes from the rounded amounts.
    const double balance = SayiYuvarla(Deg1, Ondalik, 0) - SayiYuvarla(Deg2, Ondalik, 0);
    const auto word = [&ATranslate](const QString& own, const char16_t* fallback) {
        // An empty caller word falls back to the translated default; TranslateWith receives
        // ATranslate as given, even when it is empty.
        return own.isEmpty() ? TranslateWith(ATranslate, QString::fromUtf16(fallback)) : own;
    };
    if (balance < 0)
        return word(AlacakStr, u"Alacak");
    if (balance > 0)
        return word(BorcStr, u"Borç");
    return word(SifirStr, u"Sıfır");
}

} // namespace TQzGenel
