// Rewrites arbitrary text from the Firebird dialect into SQL Server's, with and without Unicode literals,
// and keeps it on Firebird. Nothing may crash or hang.
#include "data/sql_dialect.h"

#include <cstdint>

// The general component's Unicode switch, which the rewriting reads; the component itself is not linked.
bool GlobalDBIsUnicode = false;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    for (const bool unicode : {false, true})
        SQLDialectConvert(SqlDriverMSSQL, sql, unicode);
    SQLDialectConvert(SqlDriverIB, sql, false);
    SQLDialectConvertQuery(SqlDriverIB, sql);
    return 0;
}
