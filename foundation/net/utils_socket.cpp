/*
 * Sends one line enciphered with MadSifrele under cipher key 0 over TCP, then reads the answer and
 * deciphers it with the same key. Events are pumped while the connection is set up and while
 * waiting, so the caller's event loop keeps running.
 */
#include "foundation/net/utils_socket.h"

#include "foundation/core/cipher_keys.h"
#include "foundation/core/crypto_utils.h"
#include "foundation/core/utils_ciphers.h"
#include "foundation/core/utils_files.h"
#include "platform/codepage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Pumps the application's messages for about ms milliseconds.
void PumpFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

QString Received(QTcpSocket& socket) {
    socket.waitForReadyRead(0);
    return TrimControls(QString::fromLatin1(socket.readAll()));
}

} // namespace

QString TUtils::SocketMsg(const QString& AMsg, int AWait, int APort, const QString& AIPAdr) {
    QTcpSocket socket;
    socket.connectToHost(AIPAdr, quint16(APort));
    // This loop has no time-out of its own: it ends when the socket leaves host lookup and
    // connecting, whether it is then connected or failed.
    while (socket.state() == QAbstractSocket::HostLookupState ||
           socket.state() == QAbstractSocket::ConnectingState)
        PumpFor(100);
    if (socket.state() != QAbstractSocket::ConnectedState)
        return {};
    const QByteArray key = UnicodeToAnsi(GetCipherKey(0));
    const QByteArray line = MadSifrele(UnicodeToAnsi(AMsg), key).toLatin1() + "\r\n";
    const qint64 sent = socket.write(line);
    socket.flush();
    if (sent <= 0 || AWait == 0)
        return {};
    // The answer is read after half a second of pumping; when nothing has come, it is read once
    // more after Wait(AWait).
    PumpFor(500);
    QString answer = Received(socket);
    if (answer.isEmpty()) {
        Wait(AWait);
        answer = Received(socket);
    }
    if (answer.isEmpty())
        return {};
    // The line end is not part of the cipher text, so it is cut before deciphering; afterwards
    // each ^M becomes CR LF.
    while (answer.endsWith(u'\r') || answer.endsWith(u'\n'))
        answer.chop(1);
    return TrimControls(
        MadSifreCoz(answer.toLatin1(), key).replace(QStringLiteral("^M"), QStringLiteral("\r\n")));
}
