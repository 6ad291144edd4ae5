#include "data/db/zone_readings.h"

#include "platform/date_time.h"

#include <limits>
#include <utility>

namespace {

constexpr qint64 DayMSecs = 86400000;
constexpr qint64 JulianDayOf1970 = 2440588;
// Readings this close to a change are left to the zone: no two offsets of a zone lie further apart.
constexpr qint64 ChangeMargin = 2 * DayMSecs;

} // namespace

TZoneReadings::TZoneReadings(QTimeZone zone) : FZone(std::move(zone)) {}

QDateTime TZoneReadings::At(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid())
        return WallClockDateTime(date, time, FZone);
    const qint64 local = (date.toJulianDay() - JulianDayOf1970) * DayMSecs + time.msecsSinceStartOfDay();
    if (local >= FFrom && local < FTo)
        return QDateTime::fromMSecsSinceEpoch(local - FOffsetMSecs, FZone);
    QDateTime reading = WallClockDateTime(date, time, FZone);
    Learn(reading, local);
    return reading;
}

// The stretch between the zone's changes on either side of the reading, less a margin at each end: inside
// it a reading stands for one instant only, at the reading's offset.
void TZoneReadings::Learn(const QDateTime& reading, qint64 local) {
    FFrom = FTo = 0;
    if (!FZone.isValid() || reading.timeSpec() != Qt::TimeZone)
        return; // no zone, or a skipped reading
    const qint64 utc = reading.toMSecsSinceEpoch();
    const qint64 offset = qint64(reading.offsetFromUtc()) * 1000;
    if (utc + offset != local)
        return;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utc, QTimeZone::utc());
    const QTimeZone::OffsetData before = FZone.previousTransition(at.addMSecs(1)); // at or before it
    const QTimeZone::OffsetData after = FZone.nextTransition(at);
    if (before.atUtc.isValid() && qint64(before.offsetFromUtc) * 1000 != offset)
        return;
    constexpr qint64 never = std::numeric_limits<qint64>::max() / 2;
    FFrom = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() + offset + ChangeMargin : -never;
    FTo = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() + offset - ChangeMargin : never;
    FOffsetMSecs = offset;
}
