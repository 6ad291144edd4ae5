/*
 * Reads SQL statements without a parser. It finds parameters and turns them into "?" markers,
 * reads leading keywords, judges whether a select is simple enough to read from one table or row
 * by row, collects names and cuts scripts at a changeable terminator. Every scan skips literals,
 * quoted names and comments through the lexer's span recognition with SQL Server brackets on, so
 * nothing inside them counts as a parameter, word or terminator. LeadingWords serves the keyword
 * reader, the parameter-scan limit and SET TERM detection.
 */
#include "data/db/sql_text.h"

#include "data/db/sql_lexer.h"

#include <QStringList>
#include <algorithm>

namespace {

// ASCII letters upper-cased only, so that every position stays where it was.
QString SqlAsciiUpper(QString text) {
    // Because positions are kept, a code map built on the upper-cased copy also describes the
    // original text.
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

// When a quoted literal, quoted name or comment starts at i, the position just after it; otherwise i.
qsizetype SkipOpaque(const QString& s, qsizetype i) {
    const auto span = SqlSpanAt(s, i, true);
    return span ? span->End : i;
}

// The words of the statement, upper-cased, outside quotes and comments, until `count` are found.
QStringList LeadingWords(const QString& s, int count) {
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && words.size() < count) {
        if (const auto span = SqlSpanAt(s, i, true)) {
            // A comment is passed over, but a literal, a quoted name or any other non-space,
            // non-name character ends the scan. "SELECT * FROM t" yields only SELECT.
            if (span->Kind != TSqlSpanKind::Comment)
                break; // a literal before the keywords: nothing more to learn
            i = span->End;
            continue;
        }
        if (IsSqlWordChar(s[i])) {
            qsizetype j = i;
            while (j < n && IsSqlWordChar(s[j]))
                ++j;
            words << s.mid(i, j - i).toUpper();
            i = j;
            continue;
        }
        if (!s[i].isSpace())
            break;
        ++i;
    }
    return words;
}

// Where parameters may stand: the whole text, nothing (routine definitions), or up to the AS that opens
// an EXECUTE BLOCK's body.
qsizetype ParamScanEnd(const QString& s) {
    const QStringList words = LeadingWords(s, 4);
    auto word = [&](int i) { return i < words.size() ? words[i] : QString(); };
    static const QStringList routines{QStringLiteral("PROCEDURE"), QStringLiteral("TRIGGER"),
                                      QStringLiteral("FUNCTION"), QStringLiteral("PACKAGE")};
    // kind is the index of the word that names the object type: "CREATE PROCEDURE" reads word 1,
    // and "CREATE OR ALTER TRIGGER" reads word 3.
    int kind = 0;
    if (word(0) == QLatin1String("CREATE") && word(1) == QLatin1String("OR") &&
        word(2) == QLatin1String("ALTER"))
        kind = 3;
    else if (word(0) == QLatin1String("CREATE") || word(0) == QLatin1String("ALTER") ||
             word(0) == QLatin1String("RECREATE"))
        kind = 1;
    if (kind && routines.contains(word(kind)))
        return 0;
    if (word(0) != QLatin1String("EXECUTE") || word(1) != QLatin1String("BLOCK"))
        return s.size();
    // Only the block's header before AS can hold parameters. For "EXECUTE BLOCK (x INT = :x) AS
    // ...", ":x" lies before the returned position.
    int depth = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype skipped = SkipOpaque(s, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = s[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (IsSqlWordChar(c)) {
            qsizetype j = i;
            while (j < n && IsSqlWordChar(s[j]))
                ++j;
            // Requiring depth 0 passes over an AS inside parentheses, such as one within a CAST in
            // the header.
            if (depth == 0 && j - i == 2 &&
                s.mid(i, 2).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
                return i;
            i = j;
            continue;
        }
        ++i;
    }
    // With no AS found, the whole text is scanned.
    return n;
}

} // namespace

std::vector<TSQLParamRef> FindSQLParams(const QString& sql) {
    std::vector<TSQLParamRef> result;
    const qsizetype end = ParamScanEnd(sql);
    // Results come in text order, with positions and lengths in the original text, which
    // SQLWithMarkers relies on.
    for (qsizetype i = 0; i < end;) {
        const qsizetype skipped = SkipOpaque(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        // A ":" at the very end has no name after it.
        if (sql[i] != QLatin1Char(':') || i + 1 >= sql.size()) {
            ++i;
            continue;
        }
        const QChar next = sql[i + 1];
        if (i > 0 && (sql[i - 1] == QLatin1Char(':') || IsSqlWordChar(sql[i - 1]))) {
            ++i; // "::" casts and "a:b" are no parameters
            continue;
        }
        if (next == QLatin1Char('"')) {
            // For :"a""b" at 0, the quoted name ends at 7; the name is "a""b" with the doubled
            // quote undone to a"b, and the length 7 covers the colon through the closing quote.
            const qsizetype close = SkipOpaque(sql, i + 1);
            QString name = sql.mid(i + 2, close - i - 3);
            name.replace(QLatin1String("\"\""), QLatin1String("\""));
            result.push_back({name, i, close - i});
            i = close;
            continue;
        }
        if (!IsSqlWordChar(next)) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < sql.size() && IsSqlWordChar(sql[j]))
            ++j;
        result.push_back({sql.mid(i + 1, j - i - 1), i, j - i});
        i = j;
    }
    return result;
}

QString SQLWithMarkers(const QString& sql, const std::vector<TSQLParamRef>& params) {
    QString result = sql;
    // Replacing from the last parameter back means each earlier Start is still valid, since only
    // text after it has changed length.
    for (auto it = params.rbegin(); it != params.rend(); ++it)
        result.replace(it->Start, it->Length, QLatin1Char('?'));
    return result;
}

QString SQLFirstWords(const QString& sql, int count) {
    return LeadingWords(sql, count).join(QLatin1Char(' '));
}

bool SelectsFromOneTable(const QString& sql) {
    // The test needs exactly one FROM in code and no join or set operator. The FROM clause up to
    // the earliest clause keyword after it must hold no comma (a second table) or "(" (a derived
    // table or call). "SELECT a FROM t WHERE b IN (1,2)" passes, because the scan stops at WHERE.
    const QString upper = SqlAsciiUpper(sql);
    const TSqlCodeMap map(upper, true);
    const qsizetype from = FindSqlWord(upper, map, u"FROM");
    // A second FROM, such as one in a subquery, rules the statement out.
    if (from < 0 || FindSqlWord(upper, map, u"FROM", from + 4) >= 0)
        return false;
    for (const char16_t* word : {u"JOIN", u"UNION", u"INTERSECT", u"EXCEPT"})
        if (FindSqlWord(upper, map, word) >= 0)
            return false;
    qsizetype end = upper.size();
    for (const char16_t* word :
         {u"WHERE", u"GROUP", u"HAVING", u"ORDER", u"PLAN", u"ROWS", u"WINDOW", u"FOR"})
        if (const qsizetype at = FindSqlWord(upper, map, word, from); at >= 0)
            end = std::min(end, at);
    for (qsizetype i = from + 4; i < end; ++i)
        if (map.IsCode(i) && (upper[i] == QLatin1Char(',') || upper[i] == QLatin1Char('(')))
            return false;
    return true;
}

bool SelectsRowsOneByOne(const QString& sql) {
    // Any one of these words anywhere in code gives false; the upper-cased copy lets lower-case
    // keywords match.
    const QString upper = SqlAsciiUpper(sql);
    const TSqlCodeMap map(upper, true);
    for (const char16_t* word :
         {u"FIRST", u"SKIP", u"ROWS", u"FETCH", u"OFFSET", u"LIMIT", u"TOP", u"DISTINCT", u"GROUP", u"HAVING",
          u"OVER", u"WINDOW", u"FOR", u"WITH", u"UNION"})
        if (FindSqlWord(upper, map, word) >= 0)
            return false;
    return true;
}

QStringList SQLNames(const QString& sql) {
    // Quoted names are kept as written, with the doubled closing character undone; unquoted words
    // are ASCII upper-cased. Each name appears once, in first-seen order, and keywords and numbers
    // are collected too, because any run of name characters counts.
    QStringList names;
    auto add = [&](const QString& name) {
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    };
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        if (const auto span = SqlSpanAt(sql, i, true)) {
            if (span->Kind == TSqlSpanKind::QuotedName && span->End - i >= 2) {
                // A bracketed name closes with "]", so "[a]]b]" gives a]b; a quoted name closes
                // with its own quote.
                const QChar close = sql[i] == QLatin1Char('[') ? QLatin1Char(']') : sql[i];
                add(sql.mid(i + 1, span->End - i - 2).replace(QString(2, close), QString(close)));
            }
            i = span->End;
        } else if (IsSqlWordChar(sql[i])) {
            const qsizetype start = i;
            while (i < n && IsSqlWordChar(sql[i]))
                ++i;
            add(SqlAsciiUpper(sql.mid(start, i - start)));
        } else {
            ++i;
        }
    }
    return names;
}

const QStringList& SessionStateWords() {
    static const QStringList words{QStringLiteral("CURRENT_CONNECTION"),
                                   QStringLiteral("CURRENT_TRANSACTION"), QStringLiteral("RDB$GET_CONTEXT"),
                                   QStringLiteral("RDB$SET_CONTEXT"), QStringLiteral("MON$")};
    return words;
}

bool ReadsSessionState(const QStringList& names) {
    for (const QString& name : names)
        for (const QString& word : SessionStateWords())
            if (word.endsWith(QLatin1Char('$')) ? name.startsWith(word) : name == word)
                return true;
    return false;
}

namespace {

// "SET TERM <new> <current>" at the start of a statement: the new terminator, or empty.
QString SetTermTarget(const QString& statement) {
    QString s = statement.trimmed();
    const QStringList words = LeadingWords(s, 2);
    if (words.size() < 2 || words[0] != QLatin1String("SET") || words[1] != QLatin1String("TERM"))
        return {};
    // Only the first word after TERM is taken. A script "SET TERM ^ ;" under ";" arrives here as
    // "SET TERM ^ ", giving "^".
    const qsizetype at = s.indexOf(QLatin1String("TERM"), 0, Qt::CaseInsensitive) + 4;
    const QStringList parts = s.mid(at).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

bool OnlyBlanksAndComments(const QString& s) {
    // Pieces such as the empty one between ";;" or a lone comment produce no statement.
    for (qsizetype i = 0; i < s.size();) {
        if (const auto span = SqlSpanAt(s, i, true)) {
            if (span->Kind != TSqlSpanKind::Comment)
                return false;
            i = span->End;
            continue;
        }
        if (!s[i].isSpace())
            return false;
        ++i;
    }
    return true;
}

} // namespace

std::vector<TSQLScriptStatement> SplitSQLScript(const QString& script, const QString& terminator) {
    std::vector<TSQLScriptStatement> result;
    // The terminator is matched case-insensitively wherever code has it, not only at line ends.
    // Statement texts are trimmed, and their line numbers count from 1 at each statement's first
    // non-blank character.
    QString term = terminator.isEmpty() ? QStringLiteral(";") : terminator;
    qsizetype start = 0;
    int line = 1, startLine = 1;
    auto flush = [&](qsizetype end) {
        const QString text = script.mid(start, end - start);
        if (!OnlyBlanksAndComments(text)) {
            // A SET TERM statement is consumed, and the new terminator takes effect for the rest
            // of the scan.
            const QString newTerm = SetTermTarget(text);
            if (!newTerm.isEmpty())
                term = newTerm;
            else
                result.push_back({text.trimmed(), startLine});
        }
    };
    // Line breaks inside skipped spans are counted here, so the line numbers of later statements
    // stay right.
    auto countLines = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (script[k] == QLatin1Char('\n'))
                ++line;
    };
    for (qsizetype i = 0; i < script.size();) {
        // i equals start at the beginning and right after each terminator.
        if (i == start) {
            // A statement starts after the blanks that follow the previous terminator.
            while (i < script.size() && script[i].isSpace()) {
                if (script[i] == QLatin1Char('\n'))
                    ++line;
                ++i;
            }
            start = i;
            startLine = line;
            // Trailing blanks after the last terminator end the scan without a statement.
            if (i >= script.size())
                break;
        }
        const qsizetype skipped = SkipOpaque(script, i);
        if (skipped != i) {
            countLines(i, skipped);
            i = skipped;
            continue;
        }
        // The terminator is tested only after spans are skipped, so one inside a literal or
        // comment does not end a statement.
        if (QStringView(script).mid(i).startsWith(term, Qt::CaseInsensitive)) {
            flush(i);
            i += term.size();
            start = i;
            continue;
        }
        if (script[i] == QLatin1Char('\n'))
            ++line;
        ++i;
    }
    // A last statement with no terminator after it is still taken.
    if (start < script.size())
        flush(script.size());
    return result;
}
