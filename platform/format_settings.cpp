/*
 * Builds the two fixed sets of locale rules the conversions use, Turkish defaults and
 * locale-independent ones, and keeps one changeable process-wide copy. FormatSettings hands out a
 * reference to a function-local static that starts as a copy of TurkishFormatSettings, so a change
 * made through it is seen by every later conversion called without settings.
 * InvariantFormatSettings builds its value once and hands out only a const reference, so texts
 * written and read with it do not depend on what the shared copy has been changed to. Both statics
 * are made on their first call, which C++ guarantees to happen once even when several threads call
 * at the same time.
 */
#include "platform/format_settings.h"

// Each call returns a new value; changing the result touches neither the shared settings nor a
// later call's result.
TFormatSettings TurkishFormatSettings() {
    TFormatSettings s;
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    s.DateSeparator = u'.';
    s.TimeSeparator = u':';
    s.ListSeparator = u';';
    s.CurrencyString = QStringLiteral("₺");
    s.CurrencyFormat = 0; // ₺1,00
    s.NegCurrFormat = 1;  // -₺1,00
    s.CurrencyDecimals = 2;
    s.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    s.LongDateFormat = QStringLiteral("d MMMM yyyy dddd");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("ÖÖ");
    s.TimePMString = QStringLiteral("ÖS");
    // Indexed from January at [0], as the struct's comment asks; readers index these arrays by
    // month number minus one.
    s.ShortMonthNames = {QStringLiteral("Oca"), QStringLiteral("Şub"), QStringLiteral("Mar"),
                         QStringLiteral("Nis"), QStringLiteral("May"), QStringLiteral("Haz"),
                         QStringLiteral("Tem"), QStringLiteral("Ağu"), QStringLiteral("Eyl"),
                         QStringLiteral("Eki"), QStringLiteral("Kas"), QStringLiteral("Ara")};
    s.LongMonthNames = {QStringLiteral("Ocak"),   QStringLiteral("Şubat"),   QStringLiteral("Mart"),
                        QStringLiteral("Nisan"),  QStringLiteral("Mayıs"),   QStringLiteral("Haziran"),
                        QStringLiteral("Temmuz"), QStringLiteral("Ağustos"), QStringLiteral("Eylül"),
                        QStringLiteral("Ekim"),   QStringLiteral("Kasım"),   QStringLiteral("Aralık")};
    // Starts with Sunday at [0], following the struct's day order rather than a Monday-first week.
    s.ShortDayNames = {QStringLiteral("Paz"), QStringLiteral("Pzt"), QStringLiteral("Sal"),
                       QStringLiteral("Çar"), QStringLiteral("Per"), QStringLiteral("Cum"),
                       QStringLiteral("Cmt")};
    s.LongDayNames = {QStringLiteral("Pazar"),    QStringLiteral("Pazartesi"), QStringLiteral("Salı"),
                      QStringLiteral("Çarşamba"), QStringLiteral("Perşembe"),  QStringLiteral("Cuma"),
                      QStringLiteral("Cumartesi")};
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings& FormatSettings() {
    // A copy of the Turkish defaults made on the first call; every change written through the
    // returned reference stays for the rest of the process.
    static TFormatSettings settings = TurkishFormatSettings();
    return settings;
}

const TFormatSettings& InvariantFormatSettings() {
    // Built once by the lambda that is called in place; being const, no caller can change the
    // rules that stored texts use.
    static const TFormatSettings settings = [] {
        TFormatSettings s;
        // A "." decimal separator, so a number written through these settings reads the same under
        // any process locale; the ini file writes its floats this way.
        s.DecimalSeparator = u'.';
        s.ThousandSeparator = u',';
        s.DateSeparator = u'/';
        s.TimeSeparator = u':';
        s.ListSeparator = u',';
        s.CurrencyString = QStringLiteral("¤");
        s.CurrencyFormat = 0;
        s.NegCurrFormat = 0;
        s.CurrencyDecimals = 2;
        s.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        s.LongDateFormat = QStringLiteral("dddd, dd MMMMM yyyy");
        s.ShortTimeFormat = QStringLiteral("hh:nn");
        s.LongTimeFormat = QStringLiteral("hh:nn:ss");
        s.TimeAMString = QStringLiteral("AM");
        s.TimePMString = QStringLiteral("PM");
        s.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                             QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                             QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                             QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
        s.LongMonthNames = {
            QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
            QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
            QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
            QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
        s.ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                           QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                           QStringLiteral("Sat")};
        s.LongDayNames = {QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                          QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                          QStringLiteral("Saturday")};
        s.TwoDigitYearCenturyWindow = 50;
        return s;
    }();
    return settings;
}
