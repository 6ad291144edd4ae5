/*
 * Turns a graphic report's raw group value into its label. InstallGrfGroupLabels sets an OnGetText
 * handler that picks the label by analysis type: an hour range for 6, a translated weekday for 7,
 * the period label of a date, or the period label of a stored period key. Each helper uses the
 * given general component when there is one, else the static TQzGenel functions or the
 * untranslated text.
 */
#include "ui/reports/grf_group_labels.h"

#include "data/db/field.h"
#include "foundation/core/analysis_periods.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format_float.h"

#include <QDate>
#include <array>
#include <cmath>

namespace {

// With no general component the text stays untranslated.
QString Tr(const TQzGenelCmp* Genel, const QString& Text) {
    return Genel ? Genel->_(Text) : Text;
}

} // namespace

QString GrfAnalizGunBul(const TQzGenelCmp* Genel, int AnalizTipi, TDateTime Tarih) {
    TDateTime end = 0;
    return Genel ? Genel->AnalizGunBul(AnalizTipi, Tarih, end)
                 : TQzGenel::AnalizGunBul(AnalizTipi, Tarih, end);
}

QString GrfAnalizGunBulDB(const TQzGenelCmp* Genel, const QString& Key) {
    try {
        return Genel ? Genel->AnalizGunBulDB(Key) : TQzGenel::AnalizGunBulDB(Key);
    } catch (const std::exception&) {
        return Key; // a key the label cannot read shows as it is
    }
}

QString GrfHourLabel(int Hour) {
    return FormatDateTime(QStringLiteral("hh:mm"), EncodeTime(Hour, 0, 0, 0)) + QStringLiteral(" - ") +
           FormatDateTime(QStringLiteral("hh:mm"), EncodeTime(Hour, 59, 59, 0));
}

QString GrfWeekdayLabel(const TQzGenelCmp* Genel, int Day) {
    static const std::array<const char*, 7> names{"Pazartesi", "Salı",      "Çarşamba", "Perşembe",
                                                  "Cuma",      "Cumartesi", "Pazar"};
    // Day 1 reads names[0], so 3 gives the translated "Çarşamba"; 0 or 8 give an empty text.
    return Day >= 1 && Day <= 7 ? Tr(Genel, QString::fromUtf8(names[size_t(Day - 1)])) : QString();
}

void InstallGrfGroupLabels(TField& Column, int AnalizTipi, const TQzGenelCmp* Genel) {
    // Types outside 0 to 7 leave the column's own text handling untouched.
    if (AnalizTipi < 0 || AnalizTipi > 7)
        return;
    // The handler captures the type and the component pointer by value, so Genel must live as long
    // as the column can draw.
    Column.OnGetText = [AnalizTipi, Genel](TField* Sender, QString& Text, bool) {
        if (Sender->IsNull()) {
            Text.clear();
            return;
        }
        if (AnalizTipi == 6) {
            // A date-time column gives its hour; any other column holds the hour as an integer.
            const int hour =
                IsDateTimeType(Sender->DataType()) ? HourOf(Sender->AsDateTime()) : Sender->AsInteger();
            Text = hour >= 0 && hour <= 23 ? GrfHourLabel(hour) : QString();
        } else if (AnalizTipi == 7) {
            Text = GrfWeekdayLabel(Genel, Sender->AsInteger());
        } else if (IsDateTimeType(Sender->DataType())) {
            // Only the day part counts, so 14:30 gets the same period label as midnight of that
            // day.
            Text = GrfAnalizGunBul(Genel, AnalizTipi, std::floor(Sender->AsDateTime()));
        } else {
            Text = GrfAnalizGunBulDB(Genel, Sender->AsString());
        }
    };
}
