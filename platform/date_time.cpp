/*
 * Works with dates and times held as a double: whole days counted from day 0, plus the fraction of
 * a day. Values are decoded through TTimeStamp (days from 0001-01-01 and the milliseconds of the
 * day) and built back with Compose, which keeps the sign rule for days before day 0.
 * TDateTimeWriter expands a format string token by token from a TFormatSettings. TDateScanner
 * reads dates and times using the settings' separators and date order. The Qt conversions and the
 * ISO reader go through the same encode and decode functions.
 */
#include "platform/date_time.h"

#include "platform/exception.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qint64 MSecsPerDayInt = 86400000;
constexpr qint64 DateDelta = 693594; // days from 0001-01-01 (day 1) to 1899-12-30

// Days since 0001-01-01 counted from 1, and the milliseconds of the day: the original's time stamp.
struct TTimeStamp {
    qint64 Date = 0;
    qint64 Time = 0;
};

TTimeStamp ToTimeStamp(TDateTime value) {
    // Rounds to the millisecond, splits off whole days by truncating toward zero, and takes the
    // time from the absolute remainder. For -1.25, total is -108000000, so Date is DateDelta - 1
    // and Time is 21600000 (06:00).
    const qint64 total = std::llround(value * MSecsPerDay);
    return {DateDelta + total / MSecsPerDayInt, std::abs(total) % MSecsPerDayInt};
}

// The whole-day part and the time fraction joined the way the original does for days before 1899-12-30.
TDateTime Compose(TDateTime date, TDateTime time) {
    // Before day 0 the time is subtracted: day -1 at 06:00 is stored as -1.25, which ToTimeStamp
    // reads back as day -1 and 06:00.
    return date < 0 ? date - time : date + time;
}

TDateTime TimeFraction(TDateTime value) {
    // The absolute value gives a positive time of day for negative values too, ready for Compose.
    return std::abs(value - std::trunc(value));
}

void DecodeDays(qint64 days, int& year, int& month, int& day) {
    // days counted from 1 = 0001-01-01
    constexpr qint64 D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    // Walks 400-, 100-, 4- and 1-year cycles. The min with 3 handles the last day of a 400-year or
    // 4-year cycle, where the quotient would be 4 and overshoot into the next year. Day 1 gives t
    // = 0, which is year 1, month 1, day 1.
    qint64 t = days - 1;
    qint64 y = 1;
    y += (t / D400) * 400;
    t %= D400;
    qint64 i = std::min<qint64>(t / D100, 3);
    y += i * 100;
    t -= i * D100;
    y += (t / D4) * 4;
    t %= D4;
    i = std::min<qint64>(t / D1, 3);
    y += i;
    t -= i * D1;
    year = int(y);
    month = 1;
    while (month < 12 && t >= DaysInAMonth(year, month))
        t -= DaysInAMonth(year, month++);
    day = int(t) + 1;
}

// ---- formatting ----

int RunLength(const QString& f, qsizetype i) {
    // Counts how many characters from i repeat f[i], ignoring case, so "dddd" and "DdDd" both give
    // 4.
    qsizetype j = i;
    while (j < f.size() && f[j].toLower() == f[i].toLower())
        ++j;
    return int(j - i);
}

bool StartsWithCI(const QString& f, qsizetype i, QLatin1StringView token) {
    return QStringView(f).mid(i, token.size()).compare(token, Qt::CaseInsensitive) == 0;
}

// Whether an "am/pm", "a/p" or "ampm" follows before the next hour, which makes the hour 12-based.
bool TwelveHourAhead(const QString& f, qsizetype i) {
    QChar quote;
    for (; i < f.size(); ++i) {
        if (!quote.isNull()) {
            if (f[i] == quote)
                quote = QChar();
        } else if (f[i] == u'"' || f[i] == u'\'') {
            quote = f[i];
        } else if (f[i].toLower() == u'h') {
            return false;
        } else if (StartsWithCI(f, i, QLatin1StringView("am/pm")) ||
                   StartsWithCI(f, i, QLatin1StringView("a/p")) ||
                   StartsWithCI(f, i, QLatin1StringView("ampm"))) {
            return true;
        }
    }
    return false;
}

class TDateTimeWriter {
public:
    TDateTimeWriter(TDateTime value, const TFormatSettings& s) : V(value), S(s) {
        // Decodes the value once; every token then reads the stored parts.
        DecodeDateTime(value, Y, M, D, H, N, Sec, Ms);
    }

    QString Write(const QString& format, int depth = 0) {
        QString out;
        AppendFormat(out, format.isEmpty() ? QStringLiteral("c") : format, depth);
        return out;
    }

private:
    static QString Pad(int v, int width) { return QString::number(v).rightJustified(width, u'0'); }

    void AppendFormat(QString& out, const QString& f, int depth) {
        // Stops past three levels, so a settings format that itself contains "c", "t" or "ddddd"
        // cannot expand without end.
        if (depth > 2)
            return;
        QChar quote;
        for (qsizetype i = 0; i < f.size();) {
            const QChar c = f[i];
            const QChar l = c.toLower();
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    out += c;
                ++i;
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
                ++i;
                continue;
            }
            if (l == u'a') {
                i += AppendAmPm(out, f, i);
                continue;
            }
            // Only token letters are read as runs. Any other character is taken alone and copied,
            // except that "/" and ":" become the settings' separators.
            const int n = QStringView(u"dmyhnsztc").contains(l) ? RunLength(f, i) : 1;
            if (l == u'd') {
                AppendDay(out, std::min(n, 6), depth);
            } else if (l == u'm') {
                // An "m" or "mm" right after an hour token means minutes, as in "hh:mm". Only
                // token letters update LastToken, so a separator between them does not break this.
                if (n <= 2 && LastToken == u'h')
                    out += n == 1 ? QString::number(N) : Pad(N, 2);
                else
                    AppendMonth(out, n);
            } else if (l == u'y') {
                // "yy" writes the last two digits; any longer run writes four.
                out += n <= 2 ? Pad(Y % 100, 2) : Pad(Y, 4);
            } else if (l == u'h') {
                int hour = H;
                // With "h:nn am/pm", 13:05 gives hour 1 and 00:30 gives 12.
                if (TwelveHourAhead(f, i + n)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += n == 1 ? QString::number(hour) : Pad(hour, 2);
            } else if (l == u'n') {
                out += n == 1 ? QString::number(N) : Pad(N, 2);
            } else if (l == u's') {
                out += n == 1 ? QString::number(Sec) : Pad(Sec, 2);
            } else if (l == u'z') {
                // "z" and "zz" write the milliseconds unpadded; three or more letters pad to three
                // digits.
                out += n < 3 ? QString::number(Ms) : Pad(Ms, 3);
            } else if (l == u't') {
                AppendFormat(out, n == 1 ? S.ShortTimeFormat : S.LongTimeFormat, depth + 1);
            } else if (l == u'c') {
                AppendFormat(out, S.ShortDateFormat, depth + 1);
                // The time is added only when some part of it is nonzero, so midnight writes the
                // date alone.
                if (H || N || Sec || Ms) {
                    out += u' ';
                    AppendFormat(out, S.LongTimeFormat, depth + 1);
                }
            } else if (c == u'/') {
                out += S.DateSeparator;
            } else if (c == u':') {
                out += S.TimeSeparator;
            } else {
                out += c;
            }
            if (QStringView(u"dmyhnszt").contains(l))
                LastToken = l;
            // i moves past the whole run, so "dddd" is read as one token.
            i += n;
        }
    }

    void AppendDay(QString& out, int n, int depth) {
        // Runs of 1 to 6 give the day number, padded day, short weekday, long weekday, short date
        // format and long date format; the caller caps the run at 6.
        switch (n) {
        case 1:
            out += QString::number(D);
            break;
        case 2:
            out += Pad(D, 2);
            break;
        case 3:
            // DayOfWeek returns 1 to 7, which minus one indexes the seven names.
            out += S.ShortDayNames[size_t(DayOfWeek(V) - 1)];
            break;
        case 4:
            out += S.LongDayNames[size_t(DayOfWeek(V) - 1)];
            break;
        case 5:
            AppendFormat(out, S.ShortDateFormat, depth + 1);
            break;
        default:
            AppendFormat(out, S.LongDateFormat, depth + 1);
            break;
        }
    }

    void AppendMonth(QString& out, int n) {
        switch (n) {
        case 1:
            out += QString::number(M);
            break;
        case 2:
            out += Pad(M, 2);
            break;
        case 3:
            out += S.ShortMonthNames[size_t(M - 1)];
            break;
        default:
            out += S.LongMonthNames[size_t(M - 1)];
            break;
        }
    }

    // Returns how many format characters were used.
    int AppendAmPm(QString& out, const QString& f, qsizetype i) {
        const bool pm = H >= 12;
        if (StartsWithCI(f, i, QLatin1StringView("am/pm"))) {
            // the case of the text follows the case written in the format
            out += pm ? f.mid(i + 3, 2) : f.mid(i, 2);
            return 5;
        }
        if (StartsWithCI(f, i, QLatin1StringView("a/p"))) {
            out += pm ? f[i + 2] : f[i];
            return 3;
        }
        if (StartsWithCI(f, i, QLatin1StringView("ampm"))) {
            out += pm ? S.TimePMString : S.TimeAMString;
            return 4;
        }
        // A lone "a" that starts no marker is copied as it is.
        out += f[i];
        return 1;
    }

    TDateTime V;
    const TFormatSettings& S;
    int Y = 0, M = 0, D = 0, H = 0, N = 0, Sec = 0, Ms = 0;
    QChar LastToken;
};

// ---- reading ----

class TDateScanner {
public:
    TDateScanner(const QString& text, const TFormatSettings& s) : T(text), S(s) {}

    bool AtEnd() {
        SkipBlanks();
        return P >= T.size();
    }

    bool Number(int& value, int& length) {
        SkipBlanks();
        const qsizetype start = P;
        qint64 v = 0;
        // At most nine digits are read, so the value fits an int. The length is reported so that a
        // year's digit count can decide its expansion.
        while (P < T.size() && T[P].unicode() >= '0' && T[P].unicode() <= '9' && P - start < 9)
            v = v * 10 + (T[P++].unicode() - '0');
        length = int(P - start);
        value = int(v);
        return length > 0;
    }

    bool Char(QChar c) {
        SkipBlanks();
        if (P < T.size() && T[P] == c)
            return ++P, true;
        return false;
    }

    bool Word(const QString& w) {
        SkipBlanks();
        if (!w.isEmpty() && QStringView(T).mid(P, w.size()).compare(w, Qt::CaseInsensitive) == 0)
            return P += w.size(), true;
        return false;
    }

    bool Date(TDateTime& value) {
        int n1, n2, n3 = 0, l1, l2, l3 = 0;
        // A date needs at least two numbers joined by the date separator.
        if (!Number(n1, l1) || !Char(S.DateSeparator) || !Number(n2, l2))
            return false;
        const bool three = Char(S.DateSeparator);
        if (three && !Number(n3, l3))
            return false;
        int y, m, d, yl;
        const QString order = DateOrder();
        // Two numbers fill day and month of the current year, in the order ShortDateFormat gives.
        // YMD, or any other order, reads month first.
        if (!three) {
            // two numbers are day and month of the current year
            int cy, cm, cd;
            DecodeDate(::Date(), cy, cm, cd);
            y = cy, yl = 4;
            if (order == u"MDY")
                m = n1, d = n2;
            else if (order == u"DMY")
                d = n1, m = n2;
            else
                m = n1, d = n2;
        } else if (order == u"MDY") {
            m = n1, d = n2, y = n3, yl = l3;
        } else if (order == u"YMD") {
            y = n1, yl = l1, m = n2, d = n3;
        } else {
            d = n1, m = n2, y = n3, yl = l3;
        }
        // A one- or two-digit year is expanded; "0005" stays year 5 because its length is 4.
        if (yl <= 2)
            y = ExpandYear(y);
        Char(S.DateSeparator); // a closing separator is allowed
        return TryEncodeDate(y, m, d, value);
    }

    bool Time(TDateTime& value) {
        int h, n = 0, s = 0, ms = 0, len;
        if (!Number(h, len))
            return false;
        bool minutes = false;
        if (Char(S.TimeSeparator)) {
            if (!Number(n, len))
                return false;
            minutes = true;
            if (Char(S.TimeSeparator)) {
                if (!Number(s, len))
                    return false;
                if (Char(S.DecimalSeparator) && !Number(ms, len))
                    return false;
            }
        }
        int ampm = 0; // 1 am, 2 pm
        if (Word(S.TimeAMString) || Word(QStringLiteral("AM")))
            ampm = 1;
        else if (Word(S.TimePMString) || Word(QStringLiteral("PM")))
            ampm = 2;
        // A lone number needs an AM or PM word, so "9" is no time but "9 PM" is.
        if (!minutes && ampm == 0)
            return false;
        if (ampm) {
            if (h == 0 || h > 12)
                return false;
            // 12 AM becomes 0 and 12 PM stays 12, since 12 % 12 is 0 and PM adds 12.
            h = h % 12 + (ampm == 2 ? 12 : 0);
        }
        return TryEncodeTime(h, n, s, ms, value);
    }

private:
    void SkipBlanks() {
        while (P < T.size() && T[P] == u' ')
            ++P;
    }

    // Takes the first D, M and Y in ShortDateFormat, ignoring case, so "dd.MM.yyyy" gives "DMY". A
    // format lacking any of the three falls back to DMY.
    QString DateOrder() const {
        QString order;
        for (QChar c : S.ShortDateFormat) {
            const QChar u = c.toUpper();
            if ((u == u'D' || u == u'M' || u == u'Y') && !order.contains(u))
                order += u;
        }
        return order.size() == 3 ? order : QStringLiteral("DMY");
    }

    // Places the year in the hundred years starting at the current year minus the window. With
    // that start at 1980, 85 becomes 1985 and 75 becomes 2075. A window of 0 only adds the current
    // century.
    int ExpandYear(int year) const {
        int cy, cm, cd;
        DecodeDate(::Date(), cy, cm, cd);
        const int window = S.TwoDigitYearCenturyWindow;
        const int century = cy - window;
        year += century / 100 * 100;
        if (window > 0 && year < century)
            year += 100;
        return year;
    }

    const QString& T;
    const TFormatSettings& S;
    qsizetype P = 0;
};

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    // Only years 1 to 9999 and real days of the month are accepted.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    qint64 days = day;
    for (int m = 1; m < month; ++m)
        days += DaysInAMonth(year, m);
    const qint64 y = year - 1;
    // Counts the days before the year plus the day of the year, minus DateDelta. For 1899-12-30
    // this gives 693594 - 693594 = 0.
    value = double(y * 365 + y / 4 - y / 100 + y / 400 + days - DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    value = double(((qint64(hour) * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& value) {
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time))
        return false;
    value = Compose(date, time);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return value;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime value = 0;
    if (!TryEncodeTime(hour, min, sec, msec, value))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return value;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    return Compose(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    DecodeDays(ToTimeStamp(value).Date, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    qint64 t = ToTimeStamp(value).Time;
    msec = int(t % 1000);
    t /= 1000;
    sec = int(t % 60);
    t /= 60;
    min = int(t % 60);
    hour = int(t / 60);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

TDateTime Now() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date() {
    return QDateToDateTime(QDate::currentDate());
}

TDateTime Time() {
    return QTimeToDateTime(QTime::currentTime());
}

TDateTime DateOf(TDateTime value) {
    // Goes through ToTimeStamp, so the day is truncated toward zero: -1.25 gives -1.
    return double(ToTimeStamp(value).Date - DateDelta);
}

TDateTime TimeOf(TDateTime value) {
    return double(ToTimeStamp(value).Time) / MSecsPerDay;
}

int DayOfWeek(TDateTime value) {
    const qint64 days = ToTimeStamp(value).Date;
    // The added 7 keeps the result in 1 to 7 even for a negative day count. Date 1 gives 2.
    return int(((days % 7) + 7) % 7) + 1;
}

int DayOfTheWeek(TDateTime value) {
    // Maps DayOfWeek's 1 to 7, 2 to 1 and so on, moving the first day of the week by one.
    return (DayOfWeek(value) + 5) % 7 + 1;
}

int YearOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

int HourOf(TDateTime value) {
    return int(ToTimeStamp(value).Time / 3600000);
}

int MinuteOf(TDateTime value) {
    return int(ToTimeStamp(value).Time / 60000 % 60);
}

int SecondOf(TDateTime value) {
    return int(ToTimeStamp(value).Time / 1000 % 60);
}

int MilliSecondOf(TDateTime value) {
    return int(ToTimeStamp(value).Time % 1000);
}

TDateTime IncDay(TDateTime value, int days) {
    return value + days;
}

TDateTime IncMonth(TDateTime value, int months) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Counting months from year 0 makes the carry into the next year plain arithmetic. The day is
    // then clamped, so the 31st moved into a 30-day month becomes the 30th, and the time of day is
    // kept.
    const int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    d = std::min(d, DaysInAMonth(y, m));
    return Compose(EncodeDate(y, m, d), TimeFraction(value));
}

TDateTime IncYear(TDateTime value, int years) {
    return IncMonth(value, years * 12);
}

namespace {
TDateTime AddMilliseconds(TDateTime value, qint64 ms) {
    const TTimeStamp ts = ToTimeStamp(value);
    // A linear millisecond count from day 0 in which time always runs forward from the signed day.
    // -1.25 becomes -86400000 + 21600000 = -64800000.
    const qint64 total = (ts.Date - DateDelta) * MSecsPerDayInt + ts.Time + ms;
    // back to the original's scale: whole days signed, time of day always counted forward
    const qint64 days =
        total >= 0 ? total / MSecsPerDayInt : -((-total + MSecsPerDayInt - 1) / MSecsPerDayInt);
    const qint64 time = total - days * MSecsPerDayInt;
    return Compose(double(days), double(time) / MSecsPerDay);
}
} // namespace

TDateTime IncHour(TDateTime value, qint64 hours) {
    return AddMilliseconds(value, hours * 3600000);
}

TDateTime IncMinute(TDateTime value, qint64 minutes) {
    return AddMilliseconds(value, minutes * 60000);
}

TDateTime IncSecond(TDateTime value, qint64 seconds) {
    return AddMilliseconds(value, seconds * 1000);
}

TDateTime StartOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime EndOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    // The last millisecond of the month's last day.
    return EncodeDateTime(y, m, DaysInAMonth(y, m), 23, 59, 59, 999);
}

int DaysBetween(TDateTime a, TDateTime b) {
    const auto linear = [](TDateTime v) {
        const TTimeStamp ts = ToTimeStamp(v);
        // Both values use the same linear count, so the result is the number of whole 24-hour
        // spans between them, truncated.
        return ts.Date * MSecsPerDayInt + ts.Time;
    };
    return int(std::abs(linear(a) - linear(b)) / MSecsPerDayInt);
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
    return TDateTimeWriter(value, settings).Write(format);
}

QString DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(QStringLiteral("ddddd"), value, settings);
}

QString ShortDatePlaces(const TFormatSettings& settings) {
    // Builds a placeholder such as "dd.MM.yyyy" by ordering dd, MM and yyyy by where d, m and y
    // first appear in ShortDateFormat. A missing letter has index -1 and sorts first, and
    // stable_sort keeps d, m, y order on ties.
    const QString order = settings.ShortDateFormat.toLower();
    std::array<std::pair<qsizetype, QString>, 3> parts = {
        std::pair{order.indexOf(QLatin1Char('d')), QStringLiteral("dd")},
        std::pair{order.indexOf(QLatin1Char('m')), QStringLiteral("MM")},
        std::pair{order.indexOf(QLatin1Char('y')), QStringLiteral("yyyy")}};
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const QString separator = settings.DateSeparator;
    return parts[0].second + separator + parts[1].second + separator + parts[2].second;
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(QStringLiteral("tt"), value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(QStringLiteral("c"), value, settings);
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner scanner(text, settings);
    TDateTime v = 0;
    if (!scanner.Date(v) || !scanner.AtEnd())
        return false;
    value = v;
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner scanner(text, settings);
    TDateTime v = 0;
    if (!scanner.Time(v) || !scanner.AtEnd())
        return false;
    value = v;
    return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner scanner(text, settings);
    TDateTime date = 0, time = 0;
    // A date may stand alone or be followed by a time. If neither works, the whole text is tried
    // as a time alone, which then falls on day 0.
    if (scanner.Date(date) && (scanner.AtEnd() || (scanner.Time(time) && scanner.AtEnd()))) {
        value = Compose(date, time);
        return true;
    }
    return TryStrToTime(text, value, settings);
}

namespace {
template <typename Try>
TDateTime ConvertOrThrow(Try tryConvert, const QString& text, const TFormatSettings& settings,
                         const char* what) {
    TDateTime value = 0;
    if (!tryConvert(text, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1StringView(what)));
    return value;
}

template <typename Try>
TDateTime ConvertOrDefault(Try tryConvert, const QString& text, TDateTime defaultValue,
                           const TFormatSettings& s) {
    TDateTime value = 0;
    return tryConvert(text, value, s) ? value : defaultValue;
}
} // namespace

TDateTime StrToDate(const QString& text, const TFormatSettings& settings) {
    return ConvertOrThrow(TryStrToDate, text, settings, "date");
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings) {
    return ConvertOrThrow(TryStrToTime, text, settings, "time");
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings) {
    return ConvertOrThrow(TryStrToDateTime, text, settings, "date and time");
}

TDateTime StrToDateDef(const QString& text, TDateTime defaultValue, const TFormatSettings& settings) {
    return ConvertOrDefault(TryStrToDate, text, defaultValue, settings);
}

TDateTime StrToTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& settings) {
    return ConvertOrDefault(TryStrToTime, text, defaultValue, settings);
}

TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& settings) {
    return ConvertOrDefault(TryStrToDateTime, text, defaultValue, settings);
}

QDate DateTimeToQDate(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

QTime DateTimeToQTime(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return QTime(h, n, s, ms);
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    // An invalid QTimeZone selects local time in WallClockDateTime.
    return WallClockDateTime(DateTimeToQDate(value), DateTimeToQTime(value), QTimeZone());
}

QDateTime WallClockDateTime(const QDate& date, const QTime& time, const QTimeZone& zone) {
    QDateTime result = zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time);
    // An invalid result from a valid date and time means the zone skips that reading.
    if (result.isValid() || !date.isValid() || !time.isValid())
        return result;
    // The zone skips this reading: a day before, the clock ran at the offset it had before the skip.
    const QDateTime dayBefore = QDateTime(date, time, Qt::UTC).addDays(-1);
    const int offset =
        zone.isValid() ? zone.offsetFromUtc(dayBefore) : dayBefore.toLocalTime().offsetFromUtc();
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

TDateTime QDateToDateTime(const QDate& date) {
    return date.isValid() ? EncodeDate(date.year(), date.month(), date.day()) : 0;
}

TDateTime QTimeToDateTime(const QTime& time) {
    return time.isValid() ? EncodeTime(time.hour(), time.minute(), time.second(), time.msec()) : 0;
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    return Compose(QDateToDateTime(value.date()), QTimeToDateTime(value.time()));
}

bool TryISOStrToDateTime(const QString& text, TDateTime& value) {
    const QString t = text.trimmed();
    // The first ten characters are read as an ISO date.
    const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
    if (!date.isValid() || t.size() < 10)
        return false;
    if (t.size() == 10) {
        value = QDateToDateTime(date);
        return true;
    }
    if (t[10] != u'T' && t[10] != u' ')
        return false;
    // Read as a reading of UTC, which skips none, and keep what it shows.
    static const QRegularExpression zoneMark(QStringLiteral("[Zz+-]"));
    QString clock = t.mid(11);
    // The zone mark is searched only after the date, so the date's dashes are not taken for a
    // negative offset. Everything from the mark on is dropped.
    const qsizetype zoneAt = clock.indexOf(zoneMark);
    if (zoneAt >= 0)
        clock.truncate(zoneAt);
    // Adding "Z" yields a UTC QDateTime whose date() and time() are the text's own, so the
    // wall-clock reading is stored unchanged.
    const QDateTime parsed = QDateTime::fromString(t.left(10) + u'T' + clock + u'Z', Qt::ISODateWithMs);
    if (!parsed.isValid())
        return false;
    value = QDateTimeToDateTime(parsed);
    return true;
}
