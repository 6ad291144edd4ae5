/*
 * Finds the parts of SQL text that are not code (quoted literals, quoted names and comments), and
 * searches and rewrites the text while passing over them. SqlSpanAt recognises one such span at a
 * position, and small helpers find where each kind ends. TSqlCodeMap walks the text once and keeps
 * the spans in order, and SpanIndexAt binary-searches them. FindSqlWord, MatchingParen and
 * ReplaceSqlWords take a map, so a match inside a span is ignored, and TSqlCodeMapCache lets
 * successive rewrites share one map while the string's data stays the same.
 */
#include "data/db/sql_lexer.h"

#include <algorithm>

namespace {

// Where a quoted text opened at Start ends: one past the closing quote; a doubled quote stays inside.
qsizetype QuotedEnd(QStringView Sql, qsizetype Start, QChar Quote) {
    // Scanning starts after the opening quote. For 'it''s' at 0, the quote at 3 is followed by
    // another, so the search resumes at 5, finds the quote at 6 and returns 7.
    qsizetype i = Start + 1;
    for (;;) {
        const qsizetype k = Sql.indexOf(Quote, i);
        // An unclosed quote makes the rest of the text part of the span.
        if (k < 0)
            return Sql.size();
        if (k + 1 < Sql.size() && Sql[k + 1] == Quote) {
            i = k + 2;
            continue;
        }
        return k + 1;
    }
}

qsizetype LineCommentEnd(QStringView Sql, qsizetype Start) {
    // The line break itself is not part of the comment; it stays code.
    for (qsizetype i = Start + 2; i < Sql.size(); ++i)
        if (Sql[i] == u'\n' || Sql[i] == u'\r')
            return i;
    return Sql.size();
}

qsizetype BlockCommentEnd(QStringView Sql, qsizetype Start) {
    const qsizetype k = Sql.indexOf(u"*/", Start + 2);
    return k < 0 ? Sql.size() : k + 2;
}

// A "[" name ends at the first "]"; "]]" stands for one inside it.
qsizetype BracketEnd(QStringView Sql, qsizetype Start) {
    for (qsizetype i = Start + 1; i < Sql.size(); ++i) {
        if (Sql[i] != u']')
            continue;
        // A "]]" pair is stepped over as a whole. For "[a]]b]", the pair at 2 and 3 is skipped and
        // the "]" at 5 gives 6.
        if (i + 1 < Sql.size() && Sql[i + 1] == u']') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return Sql.size();
}

// A marker of the marker table: "#" and three digits.
bool IsMarkerAt(QStringView Text, qsizetype Pos) {
    // Pos may be negative, because IsWordStart asks about Pos - 4 near the start of the text; the
    // size check makes sure all three digits exist.
    if (Pos < 0 || Pos + 4 > Text.size() || Text[Pos] != u'#')
        return false;
    return Text[Pos + 1].isDigit() && Text[Pos + 2].isDigit() && Text[Pos + 3].isDigit();
}

// Matches Core (blanks standing for white-space runs) at Pos; the end of the match or -1.
qsizetype MatchCore(QStringView Text, qsizetype Pos, QStringView Core) {
    for (const QChar c : Core) {
        // A blank needs at least one white-space character and then takes the whole run, so "ORDER
        // BY" matches "ORDER \n  BY".
        if (c == u' ') {
            if (Pos >= Text.size() || !Text[Pos].isSpace())
                return -1;
            while (Pos < Text.size() && Text[Pos].isSpace())
                ++Pos;
        } else {
            if (Pos >= Text.size() || Text[Pos] != c)
                return -1;
            ++Pos;
        }
    }
    return Pos;
}

bool ChecksWordEnd(QStringView Word) {
    // A word ending in "(", "_" or another non-name character gets no end check, so "COUNT("
    // matches "COUNT(*)" and a prefix such as "RDB_" matches longer names.
    return !Word.isEmpty() && IsSqlWordChar(Word.back()) && Word.back() != u'_';
}

} // namespace

std::optional<TSqlSpan> SqlSpanAt(QStringView Sql, qsizetype Pos, bool Brackets) {
    const qsizetype n = Sql.size();
    // Sql[Pos] is read unchecked, so Pos must lie inside the text. A lone "-" or "/" is code, and
    // "[" is code unless Brackets is set.
    switch (Sql[Pos].unicode()) {
    case u'\'':
        return TSqlSpan{Pos, QuotedEnd(Sql, Pos, u'\''), TSqlSpanKind::Literal};
    case u'"':
        return TSqlSpan{Pos, QuotedEnd(Sql, Pos, u'"'), TSqlSpanKind::QuotedName};
    case u'[':
        if (Brackets)
            return TSqlSpan{Pos, BracketEnd(Sql, Pos), TSqlSpanKind::QuotedName};
        break;
    case u'-':
        if (Pos + 1 < n && Sql[Pos + 1] == u'-')
            return TSqlSpan{Pos, LineCommentEnd(Sql, Pos), TSqlSpanKind::Comment};
        break;
    case u'/':
        if (Pos + 1 < n && Sql[Pos + 1] == u'*')
            return TSqlSpan{Pos, BlockCommentEnd(Sql, Pos), TSqlSpanKind::Comment};
        break;
    default:
        break;
    }
    return std::nullopt;
}

TSqlCodeMap::TSqlCodeMap(QStringView Sql, bool Brackets) {
    const qsizetype n = Sql.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = Sql[i].unicode();
        // The cheap character test avoids a call for most characters. After a span the scan jumps
        // to its End, so a quote inside a comment opens nothing, and the spans come out sorted and
        // non-overlapping, which SpanIndexAt needs.
        const bool opens = c == u'\'' || c == u'"' || c == u'-' || c == u'/' || c == u'[';
        if (const auto span = opens ? SqlSpanAt(Sql, i, Brackets) : std::nullopt) {
            FSpans.push_back(*span);
            i = span->End;
        } else {
            ++i;
        }
    }
}

qsizetype TSqlCodeMap::SpanIndexAt(qsizetype Pos) const {
    // upper_bound gives the first span starting after Pos, so only the span before it can hold
    // Pos. With spans [2,5) and [8,10), Pos 4 gives index 0, while Pos 6 steps back to [2,5) and
    // fails 6 < 5, giving -1.
    auto it = std::upper_bound(FSpans.begin(), FSpans.end(), Pos,
                               [](qsizetype p, const TSpan& s) { return p < s.Start; });
    if (it == FSpans.begin())
        return -1;
    --it;
    return Pos < it->End ? it - FSpans.begin() : -1;
}

qsizetype FindText(QStringView Text, QStringView Needle, qsizetype From) {
    // Needle must not be empty, because needle[0] is read. When Needle is longer than Text, last
    // is negative and the loop never runs.
    const char16_t* text = Text.utf16();
    const char16_t* needle = Needle.utf16();
    const qsizetype n = Needle.size();
    const qsizetype last = Text.size() - n;
    const char16_t first = needle[0];
    for (qsizetype i = std::max<qsizetype>(From, 0); i <= last; ++i) {
        if (text[i] != first)
            continue;
        qsizetype k = 1;
        // Because i <= last, every i + k stays inside Text.
        while (k < n && text[i + k] == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

const TSqlCodeMap& TSqlCodeMapCache::For(const QString& Text) {
    // A copy of a string that was not changed since shares its data, so comparing the pointer and
    // the size finds the same text without comparing characters; any changed string has other data
    // and gets a new map.
    if (!FMap || FText.constData() != Text.constData() || FText.size() != Text.size()) {
        FText = Text;
        FMap.emplace(Text);
    }
    return *FMap;
}

bool IsSqlWordChar(QChar C) {
    return C.isLetterOrNumber() || C == u'_' || C == u'$';
}

bool IsWordStart(QStringView Text, qsizetype Pos) {
    if (Pos <= 0)
        return true;
    const QChar before = Text[Pos - 1];
    // For "#001T", the word T at 4 follows the digit "1", a name character, but IsMarkerAt(Text,
    // 0) holds, so T counts as starting a word.
    return !(IsSqlWordChar(before) || before == u'.') || IsMarkerAt(Text, Pos - 4);
}

bool IsWordEnd(QStringView Text, qsizetype Pos) {
    return Pos >= Text.size() || !IsSqlWordChar(Text[Pos]) || IsMarkerAt(Text, Pos);
}

qsizetype FindSqlWord(QStringView Text, const TSqlCodeMap& Map, QStringView Word, qsizetype From) {
    // A Word that begins with a non-name character, such as "(", gets no start check.
    const bool checkStart = IsSqlWordChar(Word.front());
    const bool checkEnd = ChecksWordEnd(Word);
    // A rejected candidate is followed by a search from the next position, so overlapping
    // occurrences are all tried.
    for (qsizetype i = FindText(Text, Word, From); i >= 0; i = FindText(Text, Word, i + 1)) {
        if (!Map.IsCode(i) || (checkStart && !IsWordStart(Text, i)) ||
            (checkEnd && !IsWordEnd(Text, i + Word.size())))
            continue;
        return i;
    }
    return -1;
}

qsizetype MatchingParen(QStringView Text, const TSqlCodeMap& Map, qsizetype From) {
    const auto& spans = Map.Spans();
    // The first span that does not end at or before From is the first that can still matter;
    // earlier ones lie wholly behind the scan.
    auto span = std::lower_bound(spans.begin(), spans.end(), From,
                                 [](const TSqlCodeMap::TSpan& s, qsizetype p) { return s.End <= p; });
    // Depth starts at 1 for the "(" just before From. For "(a ')' )" with From 1, the literal ')'
    // is jumped over and the last ")" is returned.
    int depth = 1;
    for (qsizetype i = From; i < Text.size(); ++i) {
        if (span != spans.end() && i >= span->Start) {
            // Setting i to End - 1 lets the loop's ++i land just past the span.
            i = span->End - 1;
            ++span;
            continue;
        }
        if (Text[i] == u'(')
            ++depth;
        else if (Text[i] == u')' && --depth == 0)
            return i;
    }
    return -1;
}

QString ReplaceSqlWords(const QString& Text, QStringView Pattern, QStringView Replacement, bool FirstOnly,
                        TSqlCodeMapCache* Maps) {
    // A leading or trailing blank in Pattern requires white space before or after the match.
    const bool lead = Pattern.startsWith(u' ');
    const bool trail = Pattern.endsWith(u' ');
    const QStringView core = Pattern.trimmed();
    const qsizetype blank = core.indexOf(u' ');
    const QStringView first = blank < 0 ? core : core.left(blank);
    // Only the first word is searched as a quick probe; when it is absent the text is returned
    // without building a code map.
    qsizetype i = FindText(Text, first);
    if (i < 0)
        return Text;

    // A map is built here only when no cache is given.
    std::optional<TSqlCodeMap> own;
    const TSqlCodeMap& map = Maps ? Maps->For(Text) : own.emplace(Text);
    // With a leading blank, the required white space already marks the word start, so no start
    // check is made.
    const bool checkStart = !lead && IsSqlWordChar(core.front());
    const bool checkEnd = ChecksWordEnd(core);
    QString out;
    qsizetype copied = 0;
    bool replaced = false;
    for (; i >= 0; i = FindText(Text, first, i + 1)) {
        if (!map.IsCode(i))
            continue;
        qsizetype start = i;
        if (lead) {
            // The walk back stops at copied, so text already written to out is never taken twice;
            // when no white space precedes, this occurrence is no match.
            while (start > copied && Text[start - 1].isSpace())
                --start;
            if (start == i)
                continue;
        } else if (checkStart && !IsWordStart(Text, i)) {
            continue;
        }
        const qsizetype coreEnd = MatchCore(Text, i, core);
        if (coreEnd < 0 || (checkEnd && !IsWordEnd(Text, coreEnd)))
            continue;
        qsizetype end = coreEnd;
        if (trail) {
            while (end < Text.size() && Text[end].isSpace())
                ++end;
            if (end == coreEnd)
                continue;
        }
        if (!replaced)
            out.reserve(Text.size() + 16);
        out += QStringView(Text).mid(copied, start - copied);
        QStringView rep = Replacement;
        // The white-space run is kept exactly as it was in Text. Pattern " A " with Replacement "
        // B " on "x \n A  y" gives "x \n B  y".
        if (lead && rep.startsWith(u' ')) {
            out += QStringView(Text).mid(start, i - start);
            rep = rep.mid(1);
        }
        if (trail && rep.endsWith(u' ')) {
            out += rep.chopped(1);
            out += QStringView(Text).mid(coreEnd, end - coreEnd);
        } else {
            out += rep;
        }
        copied = end;
        replaced = true;
        if (FirstOnly)
            break;
        // The next search starts at end, so matches never overlap.
        i = end - 1;
    }
    if (!replaced)
        return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

QString SqlQuotedStr(const QString& Text) {
    // Inner quotes are doubled: it's becomes 'it''s'.
    QString s = Text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}
