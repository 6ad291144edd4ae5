/*
 * Turns query parameters into records of name, text value and kind, and rewrites in place the
 * values of the text parameters flagged as holding SQL, passing each one on its own through the
 * driver's dialect conversion.
 */
#include "data/sql_param.h"

#include "data/db/params.h"
#include "data/sql_dialect.h"

namespace {

TSqlParamKind KindOf(TFieldType Type) {
    switch (Type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        return TSqlParamKind::String;
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        return TSqlParamKind::Memo;
    default:
        return TSqlParamKind::Other;
    }
}

} // namespace

std::vector<TSqlParamText> SqlParamTexts(const TParams& Params) {
    std::vector<TSqlParamText> texts;
    texts.reserve(size_t(Params.Count()));
    for (int i = 0; i < Params.Count(); ++i) {
        const TParam& p = Params[i];
        texts.push_back({p.Name(), p.AsString(), KindOf(p.DataType()), p.HoldsSql});
    }
    return texts;
}

void ConvertSqlParams(const QString& DriverName, TParams& Params) {
    for (int i = 0; i < Params.Count(); ++i) {
        TParam& p = Params[i];
        // Only non-null string or memo parameters flagged HoldsSql are converted; all the others
        // stay as they are.
        if (!p.HoldsSql || KindOf(p.DataType()) == TSqlParamKind::Other || p.IsNull())
            continue;
        std::vector<TSqlParamText> one{{p.Name(), p.AsString(), KindOf(p.DataType()), true}};
        SQLDialectConvertParams(DriverName, one);
        // The parameter is written back only when the converted text differs from its current
        // text.
        if (one.front().Value != p.AsString())
            p.SetValue(one.front().Value);
    }
}
