/*
 * Holds the details of errors a database client reports and turns a SQLSTATE into an error kind.
 * Exact codes are matched before class prefixes.
 */
#include "data/db/db_error.h"

#include <algorithm>

EDBEngineError::EDBEngineError(const QString& message, TDBErrorKind kind, int errorCode,
                               const QString& sqlState, std::vector<long> gdsCodes)
    : EDatabaseError(message), FKind(kind), FErrorCode(errorCode), FSQLState(sqlState),
      FGDSCodes(std::move(gdsCodes)) {}

// A linear search over the codes in status-vector order.
bool EDBEngineError::HasGDSCode(long code) const {
    return std::find(FGDSCodes.begin(), FGDSCodes.end(), code) != FGDSCodes.end();
}

TDBErrorKind ErrorKindFromSQLState(const QString& sqlState) {
    if (sqlState == QLatin1String("23505") || sqlState == QLatin1String("23000"))
        return TDBErrorKind::ekUKViolated;
    if (sqlState == QLatin1String("23503"))
        return TDBErrorKind::ekFKViolated;
    if (sqlState == QLatin1String("40001") || sqlState == QLatin1String("HY008"))
        return TDBErrorKind::ekRecordLocked;
    if (sqlState == QLatin1String("28000"))
        return TDBErrorKind::ekUserPwdInvalid;
    if (sqlState.startsWith(QLatin1String("08")))
        return TDBErrorKind::ekServerGone;
    // These are checked before the general "42" class: "42S02" gives ekObjNotExists, while "42000"
    // gives ekInvalidParams.
    if (sqlState == QLatin1String("42S02") || sqlState == QLatin1String("42S22") ||
        sqlState == QLatin1String("42S12"))
        return TDBErrorKind::ekObjNotExists;
    if (sqlState.startsWith(QLatin1String("42")) || sqlState.startsWith(QLatin1String("07")))
        return TDBErrorKind::ekInvalidParams;
    // Any other state, such as "HY000" or an empty one, gives ekOther.
    return TDBErrorKind::ekOther;
}

// Always throws, which is what lets the declaration carry [[noreturn]].
void DatabaseError(const QString& message) {
    throw EDatabaseError(message);
}
