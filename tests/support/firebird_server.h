#pragma once

#include "platform/child_process.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A throw-away Firebird 3 server for one test: its own folder (configuration, security database, lock and
// temporary files, a copy of the character-set module so that databases of WIN1254, ISO8859_9 and the other
// sets can be made, databases), its own port on 127.0.0.1 chosen free, and a SYSDBA password made up at
// start. The security database is made with the embedded isql-fb before the server starts; the server
// (/usr/sbin/firebird, Debian's firebird3.0-server) is stopped and the folder removed when the object goes,
// and dies with the test process if that ends first.
class FirebirdServer {
public:
    // serverMode: the configuration's ServerMode (Super, SuperClassic, Classic); empty for the default.
    explicit FirebirdServer(const QString& serverMode = QString());
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // Whether the server and isql-fb are installed.
    static bool Installed();

    int Port() const { return FPort; }
    // The server's process, for a test that holds it still (SIGSTOP) as a hung server.
    pid_t ProcessId() const { return FServer ? FServer->Pid() : -1; }
    QString User() const { return QStringLiteral("SYSDBA"); }
    const QString& Password() const { return FPassword; }
    const QString& Folder() const { return FFolder; }
    // A database file in the server's folder, and the name a client reaches it by over TCP
    // ("127.0.0.1/<port>:<path>").
    QString DatabasePath(const QString& fileName) const { return FFolder + QLatin1Char('/') + fileName; }
    QString RemoteName(const QString& fileName) const;

    // Runs a script with isql-fb against a database of this server over TCP; returns its output (raises on
    // failure).
    QString Isql(const QString& database, const QString& script) const;

private:
    QTemporaryDir FDir;
    QString FFolder;
    QString FPassword;
    int FPort = 0;
    std::unique_ptr<TChildProcess> FServer;
};

// One throw-away server for a test suite: started before the suite's first test where the server is
// installed (Server stays nullptr otherwise) and stopped after its last. A fixture derives from it, Base
// being the fixture's gtest base.
template <class Base> class FirebirdSuite : public Base {
public:
    static void SetUpTestSuite() {
        if (FirebirdServer::Installed())
            Server = new FirebirdServer;
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }

protected:
    static inline FirebirdServer* Server = nullptr;
};

// A free TCP port on 127.0.0.1 (asked from the system, then released).
int FreeLocalPort();
