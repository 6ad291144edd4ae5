/*
 * Reads the date and time from SNTP servers. The server list and receive time-out are shared
 * process-wide behind a mutex. GetInternetDate copies them, then asks each server in order for up
 * to five passes and returns the first plausible answer, as local time. A name that cannot be
 * resolved ends the whole search with 0.
 */
#include "foundation/net/utils_time.h"

#include "platform/exception.h"
#include "platform/rtl.h"

#include <QDateTime>
#include <QHostInfo>
#include <QUdpSocket>
#include <QtEndian>
#include <mutex>

namespace {

constexpr int kPasses = 5;
constexpr qint64 kNtpToUnix = 2208988800LL; // seconds from 1900 to 1970

struct TTimeServers {
    std::mutex Lock;
    QStringList Hosts{QStringLiteral("time.google.com"), QStringLiteral("time.cloudflare.com"),
                      QStringLiteral("pool.ntp.org"),    QStringLiteral("time.windows.com"),
                      QStringLiteral("time.nist.gov"),   QStringLiteral("europe.pool.ntp.org")};
    int ReceiveTimeoutMs = 5000;
};

TTimeServers& Servers() {
    static TTimeServers servers;
    return servers;
}

class ENameNotResolved : public Exception {
public:
    using Exception::Exception;
};

// One SNTP exchange; 0 when no answer comes in time. A name that cannot be resolved raises.
TDateTime AskServer(const QString& server, int timeoutMs) {
    // "host:port" splits at the first colon; without a port, or with port 0, the standard NTP port
    // 123 is used. A literal IP address skips the name lookup.
    const QString host = server.section(u':', 0, 0);
    const quint16 port = quint16(server.section(u':', 1, 1).toUInt());
    QHostAddress address(host);
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            throw ENameNotResolved(info.errorString());
        address = info.addresses().constFirst();
    }
    QUdpSocket socket;
    QByteArray request(48, '\0');
    request[0] = 0x1B; // version 3, client mode
    if (socket.writeDatagram(request, address, port ? port : 123) != request.size())
        return 0;
    if (!socket.waitForReadyRead(timeoutMs))
        return 0;
    // One datagram is read whole; a reply shorter than the 48-byte SNTP header counts as no
    // answer.
    QByteArray reply(int(socket.pendingDatagramSize()), '\0');
    if (socket.readDatagram(reply.data(), reply.size()) < 48)
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(reply.constData()) + 40; // transmit time stamp
    const quint32 seconds = qFromBigEndian<quint32>(p);
    const quint32 fraction = qFromBigEndian<quint32>(p + 4);
    if (seconds == 0)
        return 0;
    // The fraction counts 1/2^32 of a second, so multiplying it by 1000 and shifting right by 32
    // gives milliseconds: 0x80000000 gives 500. The sum is milliseconds since 1970 in UTC, then
    // turned into local time.
    const qint64 ms = (qint64(seconds) - kNtpToUnix) * 1000 + qint64((quint64(fraction) * 1000) >> 32);
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
}

} // namespace

QStringList TUtils::TimeServers() {
    std::lock_guard lock(Servers().Lock);
    return Servers().Hosts;
}

void TUtils::SetTimeServers(const QStringList& AServers, int AReceiveTimeoutMs) {
    std::lock_guard lock(Servers().Lock);
    Servers().Hosts = AServers;
    Servers().ReceiveTimeoutMs = AReceiveTimeoutMs;
}

TDateTime TUtils::GetInternetDate() {
    QStringList hosts;
    int timeoutMs = 0;
    {
        // The list is copied under the lock, so the slow network calls run without holding it.
        std::lock_guard lock(Servers().Lock);
        hosts = Servers().Hosts;
        timeoutMs = Servers().ReceiveTimeoutMs;
    }
    // A clock at or before this day is wrong.
    const TDateTime earliest = EncodeDate(2024, 1, 1);
    try {
        for (int pass = 0; pass < kPasses; ++pass)
            for (const QString& server : hosts) {
                const TDateTime answer = AskServer(server, timeoutMs);
                if (answer > 0 && Trunc(answer) > earliest)
                    return answer;
            }
    } catch (const std::exception&) {
        // Any exception, ENameNotResolved among them, stops asking the remaining servers and gives
        // 0.
        return 0;
    }
    return 0;
}
