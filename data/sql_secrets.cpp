#include "data/sql_secrets.h"

#include "data/db/sql_lexer.h"
#include "platform/secret_redaction.h"

#include <algorithm>
#include <vector>

namespace {

// Words that end an expression at its own depth.
bool EndsExpression(QStringView AWord) {
    for (const char* word : {"WHERE", "AND", "OR", "FROM", "SET", "RETURNING", "MATCHING", "ORDER", "GROUP",
                             "HAVING", "UNION", "THEN", "ELSE", "END", "WHEN", "VALUES", "INTO"})
        if (AWord.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Words that compare or assign what follows them to the name before them.
bool IsOperatorWord(QStringView AWord) {
    for (const char* word : {"LIKE", "IN", "CONTAINING", "STARTING", "WITH", "IS", "NOT", "SIMILAR", "TO"})
        if (AWord.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsWord(QStringView AText, const char* AWord) {
    return AText.compare(QLatin1StringView(AWord), Qt::CaseInsensitive) == 0;
}

// Walks the code of a statement token by token (words, single characters, and the literals, quoted names
// and comments as spans), marking the literals that hold secrets.
class TSqlSecretMasker {
public:
    explicit TSqlSecretMasker(const QString& ASql) : FSql(ASql), FMap(ASql), FHidden(FMap.Spans().size()) {}

    QString Run() {
        for (qsizetype i = Next(0); i < FSql.size(); i = Next(i)) {
            if (!IsSqlWordChar(FSql[i])) {
                i = Skip(i);
                continue;
            }
            const qsizetype end = WordEnd(i);
            const QStringView word = Mid(i, end - i);
            if (IsWord(word, "INTO"))
                ColumnsAndValues(end);
            else if (IsSecretName(word))
                AfterSecretName(end);
            else if (IsWord(word, "PROCEDURE") || IsWord(word, "EXEC") || IsWord(word, "EXECUTE"))
                ProcedureArguments(end);
            i = end;
        }
        return Masked();
    }

private:
    using TSpan = TSqlCodeMap::TSpan;

    QStringView Mid(qsizetype AStart, qsizetype ALength) const {
        return QStringView(FSql).mid(AStart, ALength);
    }

    // The next token at or after APos (past white space); the size of the text when none is left.
    qsizetype Next(qsizetype APos) const {
        while (APos < FSql.size() && FSql[APos].isSpace())
            ++APos;
        return APos;
    }
    // Past the token at APos that is no word: a span or one character.
    qsizetype Skip(qsizetype APos) const {
        const qsizetype span = FMap.SpanIndexAt(APos);
        return span >= 0 ? FMap.Spans()[size_t(span)].End : APos + 1;
    }
    qsizetype WordEnd(qsizetype APos) const {
        while (APos < FSql.size() && IsSqlWordChar(FSql[APos]))
            ++APos;
        return APos;
    }
    bool IsLiteral(qsizetype APos, qsizetype& ASpan) const {
        ASpan = APos < FSql.size() ? FMap.SpanIndexAt(APos) : -1;
        return ASpan >= 0 && FMap.Spans()[size_t(ASpan)].Kind == TSqlSpanKind::Literal;
    }
    // A literal, also with the N prefix of a national one.
    bool LiteralAt(qsizetype APos) const {
        qsizetype span = -1;
        if (APos < FSql.size() && (FSql[APos] == u'N' || FSql[APos] == u'n'))
            ++APos;
        return IsLiteral(APos, span);
    }

    // Marks the literals from APos to the end of the expression: a ",", ";" or ")" of its own depth, or
    // a word that starts another clause. Returns where it ended.
    qsizetype HideExpression(qsizetype APos) {
        int depth = 0;
        for (qsizetype i = Next(APos); i < FSql.size(); i = Next(i)) {
            const QChar c = FSql[i];
            qsizetype span = -1;
            if (IsLiteral(i, span)) {
                FHidden[size_t(span)] = true;
                i = FMap.Spans()[size_t(span)].End;
            } else if (IsSqlWordChar(c)) {
                const qsizetype end = WordEnd(i);
                if (depth == 0 && EndsExpression(Mid(i, end - i)))
                    return i;
                if (c.isDigit())
                    HideNumber(i, end);
                i = end;
            } else if (c == u'(') {
                ++depth;
                ++i;
            } else if (c == u')') {
                if (depth-- == 0)
                    return i;
                ++i;
            } else if (depth == 0 && (c == u',' || c == u';')) {
                return i;
            } else {
                i = Skip(i);
            }
        }
        return FSql.size();
    }

    // After a secret name: its value given by "=", "<>", LIKE, IN ..., or a literal right after it
    // ("PASSWORD 'x'"); or the arguments when it names a procedure or function.
    void AfterSecretName(qsizetype AEnd) {
        qsizetype i = Next(AEnd);
        if (i >= FSql.size())
            return;
        if (FSql[i] == u'(') {
            HideExpression(i + 1);
            return;
        }
        bool assigned = false;
        for (;;) {
            if (i < FSql.size() && QStringView(u"=<>!").contains(FSql[i])) {
                assigned = true;
                i = Next(i + 1);
            } else if (i < FSql.size() && IsSqlWordChar(FSql[i]) && IsOperatorWord(Mid(i, WordEnd(i) - i))) {
                assigned = true;
                i = Next(WordEnd(i));
            } else {
                break;
            }
        }
        if (assigned || LiteralAt(i))
            HideExpression(i);
    }

    // "EXECUTE PROCEDURE name args", "EXEC name args": the arguments of a secret name, with or without
    // parentheses.
    void ProcedureArguments(qsizetype AEnd) {
        qsizetype i = Next(AEnd);
        if (i < FSql.size() && IsSqlWordChar(FSql[i]) && IsWord(Mid(i, WordEnd(i) - i), "PROCEDURE"))
            i = Next(WordEnd(i));
        if (i >= FSql.size() || !IsSqlWordChar(FSql[i]))
            return;
        const qsizetype end = WordEnd(i);
        if (!IsSecretName(Mid(i, end - i)))
            return;
        for (qsizetype k = HideExpression(end); k < FSql.size() && FSql[k] == u',';
             k = HideExpression(k + 1)) {
        }
    }

    // The items of a parenthesised list at AOpen (its "("), as ranges; the position past its ")".
    qsizetype ListItems(qsizetype AOpen, std::vector<std::pair<qsizetype, qsizetype>>& AItems) {
        const qsizetype close = MatchingParen(FSql, FMap, AOpen + 1);
        if (close < 0)
            return -1;
        qsizetype start = AOpen + 1;
        int depth = 0;
        for (qsizetype i = start; i < close; ++i) {
            const qsizetype span = FMap.SpanIndexAt(i);
            if (span >= 0) {
                i = FMap.Spans()[size_t(span)].End - 1;
                continue;
            }
            if (FSql[i] == u'(')
                ++depth;
            else if (FSql[i] == u')')
                --depth;
            else if (FSql[i] == u',' && depth == 0) {
                AItems.push_back({start, i});
                start = i + 1;
            }
        }
        AItems.push_back({start, close});
        return close + 1;
    }

    // "INTO name (columns) VALUES (row), (row)" (INSERT, UPDATE OR INSERT, REPLACE): the literals in the
    // places of secret columns.
    void ColumnsAndValues(qsizetype AEnd) {
        qsizetype i = Next(AEnd);
        while (i < FSql.size()) { // the table's name, qualified or quoted
            const qsizetype span = FMap.SpanIndexAt(i);
            if (span >= 0 && FMap.Spans()[size_t(span)].Kind == TSqlSpanKind::QuotedName)
                i = FMap.Spans()[size_t(span)].End;
            else if (IsSqlWordChar(FSql[i]) || FSql[i] == u'.')
                ++i;
            else
                break;
        }
        i = Next(i);
        if (i >= FSql.size() || FSql[i] != u'(')
            return;
        std::vector<std::pair<qsizetype, qsizetype>> columns;
        const qsizetype pastColumns = ListItems(i, columns);
        if (pastColumns < 0)
            return;
        i = Next(pastColumns);
        if (i >= FSql.size() || !IsSqlWordChar(FSql[i]) || !IsWord(Mid(i, WordEnd(i) - i), "VALUES"))
            return;
        std::vector<bool> secret;
        for (const auto& [from, to] : columns) {
            qsizetype nameEnd = to;
            while (nameEnd > from && !IsSqlWordChar(FSql[nameEnd - 1]))
                --nameEnd;
            qsizetype nameStart = nameEnd;
            while (nameStart > from && IsSqlWordChar(FSql[nameStart - 1]))
                --nameStart;
            secret.push_back(IsSecretName(Mid(nameStart, nameEnd - nameStart)));
        }
        for (i = Next(WordEnd(i)); i < FSql.size() && FSql[i] == u'(';) {
            std::vector<std::pair<qsizetype, qsizetype>> values;
            const qsizetype past = ListItems(i, values);
            if (past < 0)
                return;
            for (size_t k = 0; k < values.size() && k < secret.size(); ++k)
                if (secret[k])
                    HideLiterals(values[k].first, values[k].second);
            i = Next(past);
            if (i >= FSql.size() || FSql[i] != u',')
                return;
            i = Next(i + 1);
        }
    }

    // A number given to a secret (a PIN): kept in text order, once.
    void HideNumber(qsizetype AStart, qsizetype AEnd) {
        const auto at = std::lower_bound(FNumbers.begin(), FNumbers.end(), std::make_pair(AStart, AEnd));
        if (at == FNumbers.end() || at->first != AStart)
            FNumbers.insert(at, {AStart, AEnd});
    }

    void HideLiterals(qsizetype AFrom, qsizetype ATo) {
        const auto& spans = FMap.Spans();
        auto span = std::lower_bound(spans.begin(), spans.end(), AFrom,
                                     [](const TSpan& s, qsizetype p) { return s.Start < p; });
        for (; span != spans.end() && span->End <= ATo; ++span)
            if (span->Kind == TSqlSpanKind::Literal)
                FHidden[size_t(span - spans.begin())] = true;
        for (qsizetype i = AFrom; i < ATo; ++i)
            if (FSql[i].isDigit() && IsWordStart(FSql, i) && FMap.IsCode(i))
                HideNumber(i, WordEnd(i));
    }

    // The text with the marked literals and numbers masked; the other literals and the comments redacted
    // as every log is, and the forms that stand on their own (an address's password, Bearer
    // credentials, a JSON web token) wherever they are.
    QString Masked() const {
        QString out;
        qsizetype copied = 0;
        const auto& spans = FMap.Spans();
        auto number = FNumbers.begin();
        auto put = [&](qsizetype AStart, qsizetype AEnd, const QString& AText) {
            out += QStringView(FSql).mid(copied, AStart - copied);
            out += AText;
            copied = AEnd;
        };
        for (size_t k = 0; k <= spans.size(); ++k) {
            const qsizetype spanStart = k < spans.size() ? spans[k].Start : FSql.size();
            for (; number != FNumbers.end() && number->first < spanStart; ++number)
                put(number->first, number->second, SecretMask);
            if (k == spans.size())
                break;
            const TSpan& span = spans[k];
            if (FHidden[k])
                put(span.Start, span.End, u'\'' + SecretMask + u'\'');
            else if (span.Kind != TSqlSpanKind::QuotedName)
                if (const QString text = RedactedSpan(span); !text.isNull())
                    put(span.Start, span.End, text);
        }
        if (copied == 0)
            return RedactStandaloneSecrets(FSql);
        out += QStringView(FSql).mid(copied);
        return RedactStandaloneSecrets(out);
    }

    // A literal's or comment's text with its content redacted; null when nothing changed.
    QString RedactedSpan(const TSpan& ASpan) const {
        const QStringView text = QStringView(FSql).mid(ASpan.Start, ASpan.End - ASpan.Start);
        qsizetype open = 1;
        qsizetype close = 0;
        if (ASpan.Kind == TSqlSpanKind::Literal) {
            close = text.size() > 1 && text.back() == text.front() ? 1 : 0;
        } else {
            open = 2; // "--" or "/*"
            close = text.startsWith(u"/*") && text.size() >= 4 && text.endsWith(u"*/") ? 2 : 0;
        }
        const QString content = text.mid(open, text.size() - open - close).toString();
        const QString redacted = RedactSecrets(content);
        if (redacted == content)
            return {};
        return text.left(open).toString() + redacted + text.right(close).toString();
    }

    const QString& FSql;
    TSqlCodeMap FMap;
    std::vector<bool> FHidden;                             // per span of FMap
    std::vector<std::pair<qsizetype, qsizetype>> FNumbers; // numbers given to secrets, in text order
};

} // namespace

QString MaskSqlSecrets(const QString& Sql) {
    return TSqlSecretMasker(Sql).Run();
}

QStringList MaskConnectionParams(const QStringList& Lines) {
    QStringList masked;
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        masked << (eq > 0 && IsSecretName(QStringView(line).left(eq).trimmed())
                       ? line.left(eq + 1) + SecretMask
                       : RedactSecrets(line));
    }
    return masked;
}
