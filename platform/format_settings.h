#pragma once

#include <QChar>
#include <QString>
#include <array>

// The locale-dependent rules of number and date texts, as the original run-time library keeps them.
struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ListSeparator;
    QString CurrencyString;
    int CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 0;  // 0..15 as the original library numbers them
    int CurrencyDecimals = 2;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    std::array<QString, 12> ShortMonthNames; // [0] = January
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // [0] = Sunday
    std::array<QString, 7> LongDayNames;
    int TwoDigitYearCenturyWindow = 50;
};

// The defaults of a Turkish Windows locale: "," decimal, "." thousands, "dd.MM.yyyy", "₺".
TFormatSettings TurkishFormatSettings();

// The process-wide settings every conversion uses when none is passed; starts as the Turkish defaults.
TFormatSettings& FormatSettings();

// Locale-independent settings ("." decimal, "," thousands, English names) for texts that are stored.
const TFormatSettings& InvariantFormatSettings();
