#pragma once

#include <QString>

// Firebird's service manager and client library, for the administration helpers.

// Where a server's service manager listens and who asks it.
struct TFbServiceLogin {
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 3050;
    QString User = QStringLiteral("SYSDBA");
    QString Password;
};

// Attaches to the service manager and detaches again; raises EDBEngineError with the server's message
// (a wrong password, a server that does not listen).
void FbServiceProbe(const TFbServiceLogin& Login);

// The server's base folder ($FIREBIRD) as the service manager reports it, with a trailing "/".
QString FbServerRootFolder(const TFbServiceLogin& Login);

// The version of the client library (libfbclient) this program uses: "3.0.11.33703"; empty when it
// reports none.
QString FbClientVersion();
