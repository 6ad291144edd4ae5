#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Reading SQL text the way the servers read it. Quoted literals ('...' with '' inside), quoted names
// ("..." with "" inside; [...] too where SQL Server names are read), line comments (-- to the end of the
// line) and block comments (/* */) are not code: nothing inside them counts as a parameter, a statement
// end or a word to rewrite, and a quote inside a comment opens nothing. One that is not closed runs to the
// end of the text.

enum class TSqlSpanKind { Literal, QuotedName, Comment };

struct TSqlSpan {
    qsizetype Start;
    qsizetype End; // one past the closing quote or comment end
    TSqlSpanKind Kind;
};

// The literal, quoted name or comment that starts at Pos; nothing when code starts there. With Brackets
// a "[" opens a quoted name.
std::optional<TSqlSpan> SqlSpanAt(QStringView Sql, qsizetype Pos, bool Brackets = false);

// Where the code of an SQL text is.
class TSqlCodeMap {
public:
    using TSpanKind = TSqlSpanKind;
    using TSpan = TSqlSpan;

    explicit TSqlCodeMap(QStringView Sql, bool Brackets = false);

    bool IsCode(qsizetype Pos) const { return SpanIndexAt(Pos) < 0; }
    // The index in Spans() of the span that holds Pos; -1 where Pos is code.
    qsizetype SpanIndexAt(qsizetype Pos) const;
    // The spans that are not code, in text order.
    const std::vector<TSpan>& Spans() const { return FSpans; }

private:
    std::vector<TSpan> FSpans;
};

// Where Needle first occurs at or after From; -1 when it does not. Scans for the needle's first character,
// which beats a general search on the short texts of SQL statements.
qsizetype FindText(QStringView Text, QStringView Needle, qsizetype From = 0);

// The code map of the text last asked for, kept while the same text comes again: a rule that changes
// nothing hands on the same string, and the next rule finds its map ready.
class TSqlCodeMapCache {
public:
    const TSqlCodeMap& For(const QString& Text);

private:
    QString FText; // holds the text's data alive, so the same data pointer means the same text
    std::optional<TSqlCodeMap> FMap;
};

// Letters, digits, "_" and "$": the characters of a name.
bool IsSqlWordChar(QChar C);

// Whether a word may start at Pos / may have ended just before Pos: the neighbour is no name character
// (a "." before a word makes it part of a qualified name), or it is a marker of the marker table glued
// to the word ("#001T.TARIH#001").
bool IsWordStart(QStringView Text, qsizetype Pos);
bool IsWordEnd(QStringView Text, qsizetype Pos);

// The first occurrence of Word at or after From that lies in code and stands as a whole word; -1 when
// none. Word may end in "(" or "_" (a call or a name prefix): then only its start is checked.
qsizetype FindSqlWord(QStringView Text, const TSqlCodeMap& Map, QStringView Word, qsizetype From = 0);

// The ")" that closes the "(" just before From, counting parentheses in code only; -1 when none does.
qsizetype MatchingParen(QStringView Text, const TSqlCodeMap& Map, qsizetype From);

// Replaces Pattern by Replacement where Pattern stands in code as whole words. A blank in Pattern
// matches any run of white space (line breaks too); the run before or after it is kept when Replacement
// has the blank there too. With FirstOnly only the first match is replaced.
QString ReplaceSqlWords(const QString& Text, QStringView Pattern, QStringView Replacement,
                        bool FirstOnly = false, TSqlCodeMapCache* Maps = nullptr);

// Text in single quotes with inner quotes doubled.
QString SqlQuotedStr(const QString& Text);
