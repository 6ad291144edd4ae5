/*
 * Turns dates into report-period labels and closing dates, turns stored period keys back into
 * labels, and measures how two spans overlap. AnalizGunBul and AnalizGunBulDB share the month
 * tables, the numbered-period text and the translator, which every word such as Hafta or Dönem
 * passes through. A key's kind digit follows the same order as the Analiz constants.
 * KesisenSureExt and KesisenSureInt both rest on one overlap test, and SureyiYaziyaCevir writes a
 * number of seconds as days, hours and minutes.
 */
#include "foundation/core/analysis_periods.h"

#include "platform/format.h"
#include "platform/format_float.h"

#include <array>
#include <cmath>

namespace {

// Two-digit month numbers, indexed by month - 1.
const std::array<QString, 12> MonthNumbers{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                           QStringLiteral("04"), QStringLiteral("05"), QStringLiteral("06"),
                                           QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("09"),
                                           QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12")};
const std::array<QString, 12> MonthNames{
    QStringLiteral("Ocak"),  QStringLiteral("Şubat"),   QStringLiteral("Mart"),   QStringLiteral("Nisan"),
    QStringLiteral("Mayıs"), QStringLiteral("Haziran"), QStringLiteral("Temmuz"), QStringLiteral("Ağustos"),
    QStringLiteral("Eylül"), QStringLiteral("Ekim"),    QStringLiteral("Kasım"),  QStringLiteral("Aralık")};

// The closing date of quarters and half-years: month 6 of 2024 gives 30.06.2024.
TDateTime LastDayOfMonth(int Year, int Month) {
    return EncodeDate(Year, Month, DaysInAMonth(Year, Month));
}

// The year, month and ISO week number of the week that holds the date; the week belongs to the month
// (and year) of its Thursday.
void IsoWeek(TDateTime Day, int& Year, int& Month, int& Week) {
    // DayOfTheWeek counts Monday as 1, so this steps back to the week's Monday and then on three
    // days. Wednesday 13.03.2024 gives Thursday 14.03.2024, which is week 11 of March 2024.
    const TDateTime thursday = DateOf(Day) - (DayOfTheWeek(Day) - 1) + 3;
    int day = 0;
    DecodeDate(thursday, Year, Month, day);
    Week = DateTimeToQDate(thursday).weekNumber();
}

QString Period(const QString& Year, int Number, const TTranslateFunc& Tr) {
    return Year + QStringLiteral(" - ") + QString::number(Number) + QLatin1Char('.') +
           TranslateWith(Tr, QStringLiteral("Dönem"));
}

// The stored key's numbered period ("1.Dönem") of a quarter or half-year key.
QString StoredPeriod(const QString& Value, int Last, const TTranslateFunc& Tr) {
    // The key is the kind digit, four year digits, then the period number at position 5, so
    // "32024" + "2" gives "2024 - 2.Dönem". Unlike Period, the number and Dönem are translated as
    // one text.
    const int number = StrToInt(Value.mid(5, 1));
    if (number < 1 || number > Last)
        return {};
    return Value.mid(1, 4) + QStringLiteral(" - ") +
           TranslateWith(Tr, QString::number(number) + QStringLiteral(".Dönem"));
}

// Valid tells the caller to give '' for a month outside 1-12 instead of indexing past the name
// table.
QString MonthName(const QString& Digits, const TTranslateFunc& Tr, bool& Valid) {
    const int month = StrToInt(Digits);
    Valid = month >= 1 && month <= 12;
    return Valid ? TranslateWith(Tr, MonthNames[size_t(month - 1)]) : QString();
}

// Which part of the two spans overlaps; false when they do not.
bool Overlap(double S1, double E1, double S2, double E2, double& From, double& To) {
    // The tests are tried in order: span 2 starts before span 1 and ends inside it, lies inside
    // it, starts inside and ends after it, equals it, or covers it. For 10-20 and 15-30 the third
    // test holds, giving 15 to 20.
    if (S2 <= S1 && S2 <= E1 && E2 >= S1 && E2 <= E1)
        From = S1, To = E2;
    else if (S2 >= S1 && S2 <= E1 && E2 >= S1 && E2 <= E1)
        From = S2, To = E2;
    else if (S2 >= S1 && S2 <= E1 && E2 >= S1 && E2 >= E1)
        From = S2, To = E1;
    else if (S2 == S1 && E2 == E1)
        From = S2, To = E2;
    else if (S2 <= S1 && S2 <= E1 && E2 >= S1 && E2 >= E1)
        From = S1, To = E1;
    else
        return false;
    return true;
}

} // namespace

namespace TQzGenel {

QString AnalizGunBul(int Analiz, TDateTime Tarih, TDateTime& YilSira, const TTranslateFunc& ATranslate,
                     const TFormatSettings& Settings) {
    // A date of 0 or less counts as no date.
    if (Tarih <= 0)
        return {};
    int year = 0, month = 0, day = 0;
    DecodeDate(Tarih, year, month, day);
    const QString yearText = QString::number(year);
    switch (Analiz) {
    case AnalizGun:
        YilSira = Tarih;
        return DateToStr(Tarih, Settings);
    case AnalizHafta: {
        int weekYear = 0, weekMonth = 0, week = 0;
        IsoWeek(Tarih, weekYear, weekMonth, week);
        // DayOfWeek counts Sunday as 1, so a Wednesday (4) moves on three days.
        YilSira = Tarih + (7 - DayOfWeek(Tarih)); // the Saturday that ends the week
        return QString::number(weekYear) + QLatin1Char('-') + MonthNumbers[size_t(weekMonth - 1)] +
               QLatin1Char('-') + QString::number(week) + QLatin1Char('.') +
               TranslateWith(ATranslate, QStringLiteral("Hafta"));
    }
    case AnalizAy:
        YilSira = LastDayOfMonth(year, month);
        return yearText + QLatin1Char('-') + MonthNumbers[size_t(month - 1)];
    case AnalizCeyrek: {
        // Months 1-3 give quarter 1, months 4-6 give quarter 2, and so on. May gives quarter 2 and
        // a closing date of 30 June.
        const int quarter = (month - 1) / 3 + 1;
        YilSira = LastDayOfMonth(year, quarter * 3);
        return Period(yearText, quarter, ATranslate);
    }
    case AnalizYariYil: {
        const int half = month <= 6 ? 1 : 2;
        YilSira = LastDayOfMonth(year, half * 6);
        return Period(yearText, half, ATranslate);
    }
    case AnalizYil:
        YilSira = EncodeDate(year, 12, 31);
        return yearText;
    default:
        return {};
    }
}

QString AnalizGunBulDB(const QString& Value, const TTranslateFunc& ATranslate,
                       const TFormatSettings& Settings) {
    if (Value.isEmpty())
        return {};
    // Every kind reads the year from positions 1-4; the later parts sit at fixed positions that
    // depend on the kind.
    const QString year = Value.mid(1, 4);
    bool valid = false;
    switch (Value[0].unicode()) {
    case u'0': {
        // A day that is no number falls back to the first of the month.
        const TDateTime date =
            EncodeDate(StrToInt(year), StrToInt(Value.mid(5, 2)), StrToIntDef(Value.mid(7, 2), 1));
        return FormatDateTime(QStringLiteral("dd.mm.yyyy dddd"), date, Settings);
    }
    case u'1': {
        // Week keys hold the week number at 5-6 and the month at 7-8, but the label puts the month
        // before the week.
        const QString month = MonthName(Value.mid(7, 2), ATranslate, valid);
        return valid ? Format(
                           QStringLiteral("%s-%s-%s.%s"),
                           {year, month, Value.mid(5, 2), TranslateWith(ATranslate, QStringLiteral("Hafta"))})
                     : QString();
    }
    case u'2': {
        const QString month = MonthName(Value.mid(5, 2), ATranslate, valid);
        return valid ? Format(QStringLiteral("%s-%s"), {year, month}) : QString();
    }
    case u'3':
        return StoredPeriod(Value, 4, ATranslate);
    case u'4':
        return StoredPeriod(Value, 2, ATranslate);
    case u'5':
        return year;
    default:
        return {};
    }
}

double KesisenSureExt(double Baslangic1, double Bitis1, double Baslangic2, double Bitis2) {
    double from = 0, to = 0;
    return Overlap(Baslangic1, Bitis1, Baslangic2, Bitis2, from, to) ? std::fabs(to - from) : 0;
}

int32_t KesisenSureInt(TDateTime Baslangic1, TDateTime Bitis1, TDateTime Baslangic2, TDateTime Bitis2) {
    double from = 0, to = 0;
    if (!Overlap(Baslangic1, Bitis1, Baslangic2, Bitis2, from, to))
        return 0;
    // One millisecond more, so that an end on a whole minute is not lost to floating-point error.
    to += 1 / MSecsPerDay;
    // Seconds are truncated before the division, so 09:00 to 10:30 gives 5400 seconds and 90
    // minutes, and any part of a minute is dropped.
    const auto seconds = static_cast<int64_t>(std::trunc(std::fabs(to - from) * SecsPerDay));
    return static_cast<int32_t>(seconds / 60);
}

QString SureyiYaziyaCevir(int32_t aSaniye, const TTranslateFunc& ATranslate) {
    // 90061 seconds give 1 day with 3661 seconds left, then 1 hour and 1 minute. A negative count
    // gives no day or hour part, and its minutes are raised to 0.
    const int32_t days = aSaniye / 86400;
    const int32_t hours = (aSaniye % 86400) / 3600;
    const int32_t minutes = (aSaniye % 86400 % 3600) / 60;
    QString text;
    if (days > 0)
        text += QString::number(days) + QLatin1Char(' ') + TranslateWith(ATranslate, QStringLiteral("Gün")) +
                QLatin1Char(' ');
    if (hours > 0)
        text += QString::number(hours) + QLatin1Char(' ') +
                TranslateWith(ATranslate, QStringLiteral("Saat")) + QLatin1Char(' ');
    return text + QString::number(std::max(minutes, 0)) + QLatin1Char(' ') +
           TranslateWith(ATranslate, QStringLiteral("Dk."));
}

TDateTime GetDate(TDateTime Tarih) {
    // Drops the fraction of the day count, which leaves midnight of the same day for values that
    // are not negative.
    return std::trunc(Tarih);
}

TDateTime GetTime(TDateTime Tarih) {
    // The fraction that GetDate drops, so GetDate + GetTime gives Tarih back.
    return Tarih - std::trunc(Tarih);
}

TDateTime GetLastTime() {
    return EncodeTime(23, 59, 59, 59);
}

} // namespace TQzGenel
