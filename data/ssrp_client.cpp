#include "data/ssrp_client.h"

#include "platform/exception.h"

#include <QDeadlineTimer>
#include <QUdpSocket>

namespace {

// The text up to the next ";" from Pos (the rest when there is none); Pos moves past the ";".
QString TakeItem(const QString& Text, qsizetype& Pos) {
    qsizetype end = Text.indexOf(u';', Pos);
    if (end < 0)
        end = Text.size();
    const QString item = Text.mid(Pos, end - Pos);
    Pos = end + 1;
    return item;
}

} // namespace

// The answer is ASCII in practice; Latin-1 keeps every byte a character.
QStringList ParseSsrpReply(const QByteArray& Reply) {
    const QString text = QString::fromLatin1(Reply).toUpper().mid(3);
    QStringList instances;
    QString server, instance;
    qsizetype pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == u';')
            ++pos;
        if (pos >= text.size())
            break;
        const QString key = TakeItem(text, pos);
        const QString value = TakeItem(text, pos);
        if (key == QLatin1String("SERVERNAME"))
            server = value;
        else if (key == QLatin1String("INSTANCENAME"))
            instance = value;
        if (!server.isEmpty() && !instance.isEmpty()) {
            instances << (instance == QLatin1String("MSSQLSERVER") ? QStringLiteral("(local)")
                                                                   : server + u'\\' + instance);
            server.clear();
            instance.clear();
        }
    }
    return instances;
}

QStringList FindSsrpInstances(const TSsrpQuery& Query) {
    QUdpSocket socket;
    const QByteArray request(1, '\x02');
    if (socket.writeDatagram(request, Query.Host, Query.Port) != request.size())
        throw Exception(QStringLiteral("SQL Server tarayıcı isteği gönderilemedi (%1:%2): %3")
                            .arg(Query.Host.toString())
                            .arg(Query.Port)
                            .arg(socket.errorString()));
    QStringList instances;
    for (;;) {
        // A refused port (nothing listens on this machine) reads as an error at once: no answer.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(Query.TimeoutMs))
            break;
        if (!socket.hasPendingDatagrams())
            break;
        QByteArray reply(int(socket.pendingDatagramSize()), Qt::Uninitialized);
        if (socket.readDatagram(reply.data(), reply.size()) < 0)
            break;
        instances << ParseSsrpReply(reply);
        if (Query.FirstReplyOnly)
            break;
    }
    return instances;
}
