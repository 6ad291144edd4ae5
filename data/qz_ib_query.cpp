/*
 * Before the base open runs, the SQL text and parameters go through the InterBase-driver
 * conversion. The text is replaced only if it changed, and both are then traced.
 */
#include "data/qz_ib_query.h"

#include "data/sql_dialect.h"
#include "data/sql_param.h"
#include "data/sql_trace.h"

void TQzIBQuery::DoBeforeOpen() {
    const QString text = SQL().Text();
    const QString rewritten = SQLDialectConvertQuery(SqlDriverIB, text);
    if (rewritten != text)
        SQL().SetText(rewritten);
    ConvertSqlParams(SqlDriverIB, Params());
    TQzSqlTrace().TraceIBQuery(SQL().ToStringList().join(QStringLiteral("\r\n")), SqlParamTexts(Params()));
    TQuery::DoBeforeOpen();
}
