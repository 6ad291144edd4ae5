#pragma once

#include "data/db/db_driver.h"

class TConnection;

// Something that works on a connection's client session (a query's statements, a transaction) and must let
// go of it before the session closes, or forget the connection when the connection goes away.
class ISessionUser {
public:
    virtual ~ISessionUser() = default;
    virtual void SessionClosing() = 0;
    virtual void SessionGone() = 0;
};

// Statements are told before transactions that the session closes, so that ending a transaction finds no
// cursor left to read to its end.
enum class TSessionUserKind { Statement, Transaction };

// What a transaction needs of its connection: the client session on the thread that connected, and word
// when it closes. TConnection implements it, so that the transaction below it does not depend on it.
class IDbSession {
public:
    // The connection component itself, for callers that hand it on.
    virtual TConnection* Connection() = 0;
    virtual bool Connected() const = 0;
    // The client session; connects first when needed.
    virtual IDriverConnection& Driver() = 0;
    // Raises when called on another thread than the one that connected.
    virtual void CheckThread() const = 0;
    virtual void AddSessionUser(ISessionUser* user, TSessionUserKind kind) = 0;
    virtual void RemoveSessionUser(ISessionUser* user) = 0;

protected:
    ~IDbSession() = default;
};
