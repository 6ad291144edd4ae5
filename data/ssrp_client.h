#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

// The SQL Server Browser's discovery (SSRP over UDP): one request byte 0x02 to port 1434, each answer a
// header of three bytes and "key;value;" pairs, instances separated by an extra ";".

// The instances one answer announces, upper-cased: "(local)" for the default instance MSSQLSERVER,
// otherwise "SERVER\INSTANCE"; in the order they appear, duplicates kept.
QStringList ParseSsrpReply(const QByteArray& Reply);

struct TSsrpQuery {
    QHostAddress Host;
    quint16 Port = 1434;
    // Ends after the first answer (one machine asked); otherwise waits for answers until TimeoutMs pass
    // without one.
    bool FirstReplyOnly = false;
    int TimeoutMs = 5000;
};

// Sends the request and gathers the instances of every answer; raises Exception when the request cannot
// be sent.
QStringList FindSsrpInstances(const TSsrpQuery& Query);
