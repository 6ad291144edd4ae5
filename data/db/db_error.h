#pragma once

#include "platform/exception.h"

#include <QString>
#include <exception>
#include <vector>

// Errors of the dataset layer itself: wrong state, unknown field, read-only dataset, bad value.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// What kind of failure a server reported, for callers that react to a few of them.
enum class TDBErrorKind {
    ekOther,
    ekUKViolated,     // primary or unique key violation
    ekFKViolated,     // foreign key violation
    ekRecordLocked,   // lock conflict, deadlock, update conflict
    ekUserPwdInvalid, // login refused
    ekServerGone,     // unreachable server or lost connection
    ekObjNotExists,   // unknown table, column or procedure
    ekInvalidParams,  // wrong parameters or syntax
    ekNoDataFound,    // an update or delete touched no row
};

// An error reported by a database client: the server's own message text (lines joined by CR LF), its
// error code (Firebird SQLCODE, SQLite extended result code, the ODBC native error), the SQLSTATE and,
// for Firebird, the GDS codes of the status vector in order.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(const QString& message, TDBErrorKind kind, int errorCode, const QString& sqlState,
                   std::vector<long> gdsCodes = {});

    TDBErrorKind Kind() const { return FKind; }
    int ErrorCode() const { return FErrorCode; }
    const QString& SQLState() const { return FSQLState; }
    const std::vector<long>& GDSCodes() const { return FGDSCodes; }
    bool HasGDSCode(long code) const;

private:
    TDBErrorKind FKind;
    int FErrorCode;
    QString FSQLState;
    std::vector<long> FGDSCodes;
};

// The error kind a SQLSTATE stands for (used by the SQLite and ODBC clients, and by Firebird as a fallback).
TDBErrorKind ErrorKindFromSQLState(const QString& sqlState);

[[noreturn]] void DatabaseError(const QString& message);

// Runs work and keeps the first error it raises in error, so that the steps after it still run (a close
// that failed to commit still lets go of everything); the caller raises error once they have.
template <class F> void HoldError(std::exception_ptr& error, F&& work) noexcept {
    try {
        work();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
}
