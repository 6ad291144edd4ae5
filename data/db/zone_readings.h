#pragma once

#include <QDateTime>
#include <QTimeZone>

// Readings of one zone as WallClockDateTime builds them, for many values in a row. Between two changes of
// the zone's offset every reading is the same distance from UTC: the stretch of readings the last one fell
// in is kept, and a reading inside it takes its instant from that offset without the zone's conversion of
// a reading, which weighs a change on either side of it. Readings near a change (a skipped or a repeated
// hour), and any before the stretch is known, take the long way.
class TZoneReadings {
public:
    explicit TZoneReadings(QTimeZone zone);

    QDateTime At(const QDate& date, const QTime& time);

private:
    void Learn(const QDateTime& reading, qint64 local);

    QTimeZone FZone;
    // Milliseconds of readings since 1970-01-01 00:00 (as on a clock of UTC): [FFrom, FTo) is the stretch,
    // none at first.
    qint64 FFrom = 0;
    qint64 FTo = 0;
    qint64 FOffsetMSecs = 0;
};
