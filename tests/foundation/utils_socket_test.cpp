/*
 * Tests TUtils::SocketMsg end to end against a local TCP listener. The listener deciphers the
 * request, keeps it, and answers after a chosen delay. TSocketPeer owns the listener and the last
 * decoded request. Each test starts peers, sends text through SocketMsg with a wait argument, and
 * compares the deciphered answer, in which the peer's "^M" comes back as a CRLF line break. A port
 * that is freed just before the call covers the case with no peer.
 */
#include "foundation/core/utils_ciphers.h"
#include "foundation/net/utils_socket.h"
#include "platform/codepage.h"
#include "test_keys.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The socket peer: deciphers the request line with key 0 and answers, after a delay, with an
// enciphered line whose line breaks travel as "^M".
class TSocketPeer {
public:
    explicit TSocketPeer(int delayMs) {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this, delayMs] {
            QTcpSocket* client = FServer.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, [this, client, delayMs] {
                // readyRead can fire before the whole request line has arrived. Waiting for a
                // complete line keeps readLine from returning a fragment that would not decipher.
                if (!client->canReadLine())
                    return;
                const QByteArray key = UnicodeToAnsi(GetCipherKey(0));
                Request = TUtils::MadSifreCoz(client->readLine().trimmed(), key);
                const QString answer =
                    TUtils::MadSifrele(QStringLiteral("OK: ") + Request + "^Msatır 2", GetCipherKey(0));
                // The single-shot timer takes the client socket as its context object, so the
                // delayed write is dropped if that socket is destroyed first.
                QTimer::singleShot(delayMs, client,
                                   [client, answer] { client->write(answer.toLatin1() + "\r\n"); });
            });
        });
    }
    int Port() const { return FServer.serverPort(); }
    QString Request;

private:
    QTcpServer FServer;
};

} // namespace

TEST(UtilsSocketTest, EncipheredRequestAndAnswer) {
    TempFolder folder;
    UseTestKeys(folder);
    SetSystemCodePage(1254);
    TSocketPeer quick(0);
    EXPECT_EQ(TUtils::SocketMsg(QStringLiteral("durum?"), 3, quick.Port(), QStringLiteral("127.0.0.1")),
              QStringLiteral("OK: durum?\r\nsatır 2"));
    EXPECT_EQ(quick.Request, QStringLiteral("durum?"));
    // An answer later than the first half second is read after waiting.
    TSocketPeer late(900);
    EXPECT_EQ(TUtils::SocketMsg(QStringLiteral("x"), 2, late.Port(), QStringLiteral("127.0.0.1")),
              QStringLiteral("OK: x\r\nsatır 2"));
    // A wait argument of 0 gives an empty result even though this peer answers at once.
    EXPECT_EQ(TUtils::SocketMsg(QStringLiteral("x"), 0, quick.Port(), QStringLiteral("127.0.0.1")),
              QString());
}

TEST(UtilsSocketTest, NoPeerGivesEmptyText) {
    TempFolder folder;
    UseTestKeys(folder);
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const int port = closed.serverPort();
    // Listening and then closing leaves a port number on which nothing accepts, so the connect
    // fails and SocketMsg returns empty text.
    closed.close();
    EXPECT_EQ(TUtils::SocketMsg(QStringLiteral("x"), 1, port, QStringLiteral("127.0.0.1")), QString());
}
