// Rewrites arbitrary text from the Firebird dialect into SQL Server's, with and without Unicode literals,
// and keeps it on Firebird. Nothing may crash or hang; a text the rewriting refuses raises the platform's
// error (a generator marker "#x" whose x is no digit is a conversion error, as the suite's was).
#include "data/sql_dialect.h"
#include "platform/exception.h"

#include <cstdint>

// The general component's Unicode switch, which the rewriting reads; the component itself is not linked.
bool GlobalDBIsUnicode = false;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    for (const bool unicode : {false, true}) {
        try {
            SQLDialectConvert(SqlDriverMSSQL, sql, unicode);
        } catch (const Exception&) {
        }
    }
    try {
        SQLDialectConvert(SqlDriverIB, sql, false);
        SQLDialectConvertQuery(SqlDriverIB, sql);
    } catch (const Exception&) {
    }
    return 0;
}
