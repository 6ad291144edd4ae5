// Reads arbitrary text as SQL. The spans that are not code must lie in the text, in order and apart; what
// the word and parenthesis searches find must lie in code; and replacing a word must keep the rest.
#include "data/db/sql_lexer.h"
#include "tests/support/fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    for (const bool brackets : {false, true}) {
        const TSqlCodeMap map(sql, brackets);
        qsizetype end = 0;
        for (const TSqlSpan& span : map.Spans()) {
            FuzzCheck(span.Start >= end && span.End > span.Start && span.End <= sql.size());
            const auto again = SqlSpanAt(sql, span.Start, brackets);
            FuzzCheck(again && again->End == span.End && again->Kind == span.Kind);
            FuzzCheck(!map.IsCode(span.Start));
            end = span.End;
        }
        for (const QStringView word : {u"SELECT", u"FROM", u"WHERE", u"ISNULL(", u"T_"}) {
            for (qsizetype at = FindSqlWord(sql, map, word); at >= 0; at = FindSqlWord(sql, map, word, at + 1)) {
                FuzzCheck(at + word.size() <= sql.size() && map.IsCode(at));
                FuzzCheck(QStringView(sql).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0);
            }
        }
        for (qsizetype open = sql.indexOf(u'('); open >= 0; open = sql.indexOf(u'(', open + 1)) {
            const qsizetype close = MatchingParen(sql, map, open + 1);
            FuzzCheck(close == -1 || (close > open && sql[close] == u')' && map.IsCode(close)));
        }
    }
    const QString replaced = ReplaceSqlWords(sql, u"FROM", u"FROM");
    FuzzCheck(replaced == sql);
    return 0;
}
