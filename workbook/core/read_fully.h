#pragma once

#include <QIODevice>

// Reads up to ACount bytes across the short reads a device may give; returns how many came, fewer at
// the device's end or on an error.
inline qint64 ReadFully(QIODevice& ADevice, char* ADest, qint64 ACount) {
    qint64 done = 0;
    while (done < ACount) {
        const qint64 got = ADevice.read(ADest + done, ACount - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}
