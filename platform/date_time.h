#pragma once

#include "platform/format_settings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

// Date-times as days since 1899-12-30; the fraction is the time of day. Before day 0 the whole part
// counts back and the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = 24.0 * 60 * 60 * 1000;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Invalid parts raise EConvertError.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);

TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

int DayOfWeek(TDateTime value);    // 1 = Sunday
int DayOfTheWeek(TDateTime value); // 1 = Monday
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int HourOf(TDateTime value);
int MinuteOf(TDateTime value);
int SecondOf(TDateTime value);
int MilliSecondOf(TDateTime value);

TDateTime IncDay(TDateTime value, int days = 1);
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncYear(TDateTime value, int years = 1);
TDateTime IncHour(TDateTime value, qint64 hours = 1);
TDateTime IncMinute(TDateTime value, qint64 minutes = 1);
TDateTime IncSecond(TDateTime value, qint64 seconds = 1);
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);  // last day, 23:59:59.999
int DaysBetween(TDateTime a, TDateTime b); // whole days apart, never negative

// Format letters: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt
// am/pm a/p ampm / : '...' "...". "m" right after an hour means minutes.
QString FormatDateTime(const QString& format, TDateTime value,
                       const TFormatSettings& settings = FormatSettings());
QString DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
// The short date format with every place in full ("dd", "MM", "yyyy"), in the settings' order and with
// their date separator: "dd.MM.yyyy" under Turkish settings, "MM/dd/yyyy" under English ones. Both
// FormatDateTime and Qt's date formats read it the same way.
QString ShortDatePlaces(const TFormatSettings& settings = FormatSettings());

// Read texts in the order of the settings' short date format; errors raise EConvertError.
TDateTime StrToDate(const QString& text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToTime(const QString& text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToDateDef(const QString& text, TDateTime defaultValue,
                       const TFormatSettings& settings = FormatSettings());
TDateTime StrToTimeDef(const QString& text, TDateTime defaultValue,
                       const TFormatSettings& settings = FormatSettings());
TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue,
                           const TFormatSettings& settings = FormatSettings());
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings = FormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& value,
                      const TFormatSettings& settings = FormatSettings());

// Qt conversions; local wall-clock time, no time zone arithmetic. A reading the local zone skips (the hour
// a clock is put forward) comes as the same reading at the offset in force before, so that it stays valid
// and reads the same; QDateTimeToDateTime takes any QDateTime's reading as it shows it.
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);
QDateTime DateTimeToQDateTime(TDateTime value);
// The same for a reading already split, in the given zone (the local one when it is not valid).
QDateTime WallClockDateTime(const QDate& date, const QTime& time, const QTimeZone& zone);
TDateTime QDateToDateTime(const QDate& date);
TDateTime QTimeToDateTime(const QTime& time);
TDateTime QDateTimeToDateTime(const QDateTime& value);
// An ISO 8601 date ("2024-02-29") or date and time ("2024-02-29 13:45:00.5", "T" or a blank between, an
// offset or "Z" after it left aside) as the reading it writes; false when it is none.
bool TryISOStrToDateTime(const QString& text, TDateTime& value);
