#include "data/sql_dialect.h"

#include "data/db/sql_lexer.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/format.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

namespace {

enum class TPath { MSSQL, IB, Other };

struct TDialectContext {
    TPath Path;
    bool Unicode;
    TSqlCodeMapCache* Maps;

    const TSqlCodeMap& MapOf(const QString& Text) const { return Maps->For(Text); }
};

using TRuleFunc = QString (*)(const QString&, const TDialectContext&);

// One row of a path's rule table: a word replacement, or a rule of its own.
struct TRule {
    const char16_t* From;
    const char16_t* To;
    bool FirstOnly;
    TRuleFunc Apply;
    const char16_t* Key; // text the rule needs to find; nullptr: it always looks
};

constexpr TRule Replace(const char16_t* From, const char16_t* To) {
    return {From, To, false, nullptr, From};
}
constexpr TRule ReplaceFirst(const char16_t* From, const char16_t* To) {
    return {From, To, true, nullptr, From};
}
constexpr TRule Rule(TRuleFunc Apply, const char16_t* Key = nullptr) {
    return {nullptr, nullptr, false, Apply, Key};
}

// Which pairs of neighbouring characters occur in a text: a rule whose key has a pair the text lacks
// cannot apply and skips the text without searching it. Characters are taken modulo 128, which only
// lets a few more rules look.
class TPairFilter {
public:
    void Reset(QStringView Text) {
        FPairs.fill(0);
        const char16_t* t = Text.utf16();
        for (qsizetype i = 1; i < Text.size(); ++i) {
            const size_t k = Index(t[i - 1], t[i]);
            FPairs[k / 64] |= quint64(1) << (k % 64);
        }
    }

    // Key's first word (white space in a key stands for any run of it) has only pairs the text has.
    bool MayContain(QStringView Key) const {
        Key = Key.trimmed();
        const qsizetype blank = Key.indexOf(u' ');
        if (blank >= 0)
            Key = Key.left(blank);
        for (qsizetype i = 1; i < Key.size(); ++i) {
            const size_t k = Index(Key[i - 1].unicode(), Key[i].unicode());
            if (!(FPairs[k / 64] >> (k % 64) & 1))
                return false;
        }
        return true;
    }

private:
    static size_t Index(char16_t A, char16_t B) { return (A & 127u) * 128u + (B & 127u); }

    std::array<quint64, 128 * 128 / 64> FPairs;
};

// The marker table: "%s" stands for the text between a pair, "%%" for a "%".
struct TMarkerRow {
    const char16_t* Marker;
    const char16_t* IB;
    const char16_t* MSSQL;
};

constexpr TMarkerRow MarkerTable[] = {
    {u"#001", u"CAST(CAST(%s AS DATE) AS TIMESTAMP)", u"DATEADD(DAY,DATEDIFF(DAY,0,%s),0)"},
    {u"#002", u"%s", u"%s"},
    {u"#003", u"", u""},
    {u"#004", u"", u"%%"},
    {u"#005", u"CAST(%s AS TIME)", u"CAST(%s AS TIME)"},
};

struct TExtractPart {
    const char16_t* Part;
    const char16_t* Template;
};

constexpr TExtractPart ExtractParts[] = {
    {u"DAY", u"DAY(%s)"},
    {u"MONTH", u"MONTH(%s)"},
    {u"YEAR", u"YEAR(%s)"},
    {u"HOUR", u"DATEPART(HOUR, %s)"},
    {u"WEEKDAY", u"DATEPART(WEEKDAY, %s)"},
    {u"MINUTE", u"DATEPART(MINUTE, %s)"},
};

const QString RowNumberPrefix =
    QStringLiteral("ROW_NUMBER() OVER (ORDER BY (SELECT TOP 1 DATABASE_ID FROM SYS.DATABASES)) + ");

QString FillTemplate(const QString& Template, const QString& Text) {
    return Template.isEmpty() ? QString() : Format(Template, {Text});
}

bool ContainsSqlWord(const QString& Text, QStringView Word, const TDialectContext& Context) {
    return FindText(Text, Word) >= 0 && FindSqlWord(Text, Context.MapOf(Text), Word) >= 0;
}

// The first whole word Word in code between From and To that stands outside any parentheses opened
// after From; -1 when none.
qsizetype FindTopLevelWord(QStringView Text, const TSqlCodeMap& Map, QStringView Word, qsizetype From,
                           qsizetype To) {
    int depth = 0;
    for (qsizetype i = From; i < To; ++i) {
        if (!Map.IsCode(i))
            continue;
        const QChar c = Text[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && c == Word.front() && Text.mid(i).startsWith(Word) && IsWordStart(Text, i) &&
                 IsWordEnd(Text, i + Word.size()))
            return i;
    }
    return -1;
}

// The lines of a text, each with its own line break, so that inserted lines leave the others as they were.
class TSqlLines {
public:
    explicit TSqlLines(const QString& Text) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < Text.size(); ++i) {
            const QChar c = Text[i];
            if (c != u'\r' && c != u'\n')
                continue;
            const qsizetype breakLength = c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n' ? 2 : 1;
            FLines.push_back(Text.mid(start, i - start));
            FStarts.push_back(start);
            FBreaks.push_back(Text.mid(i, breakLength));
            if (FBreak.isEmpty())
                FBreak = FBreaks.back();
            i += breakLength - 1;
            start = i + 1;
        }
        FLines.push_back(Text.mid(start));
        FStarts.push_back(start);
        FBreaks.push_back(QString());
        if (FBreak.isEmpty())
            FBreak = QStringLiteral("\r\n");
    }

    qsizetype Count() const { return qsizetype(FLines.size()); }
    QString& operator[](qsizetype Index) { return FLines[size_t(Index)]; }
    const QString& LineBreak() const { return FBreak; }

    // The new line takes the text's line break.
    void Insert(qsizetype Index, const QString& Line) {
        FLines.insert(FLines.begin() + Index, Line);
        FStarts.push_back(-1);
        std::rotate(FStarts.begin() + Index, FStarts.end() - 1, FStarts.end());
        FBreaks.insert(FBreaks.begin() + Index, FBreak);
    }

    // Whether a line starts in code (Map is the text's as it came; an inserted line does): a line that a
    // literal or comment runs into from the line before is no statement's line, and nothing may go in
    // before it.
    bool StartsInCode(qsizetype Index, const TSqlCodeMap& Map) const {
        const qsizetype start = FStarts[size_t(Index)];
        return start < 0 || Map.IsCode(start);
    }

    QString Join() const {
        QString s;
        for (size_t i = 0; i < FLines.size(); ++i)
            s += FLines[i] + FBreaks[i];
        return s;
    }

private:
    std::vector<QString> FLines;
    std::vector<qsizetype> FStarts; // in the text as it came; -1 for an inserted line
    std::vector<QString> FBreaks;
    QString FBreak;
};

// --- Microsoft SQL Server ---

struct TGeneratorCall {
    qsizetype Start; // with its "!" or "#n" prefix where that belongs to it
    qsizetype Next;  // where the search goes on when the call is not converted
    QString Text;    // the whole call as written
    QString Name;
    QString Increment;
    int Variable = 2; // @GEN_VALUE<n>
    bool RowNumber = false;
    bool Valid = false;
};

// The next generator call in an insert line at or after From.
std::optional<TGeneratorCall> NextGeneratorCall(const QString& Line, qsizetype From) {
    const TSqlCodeMap map(Line);
    for (qsizetype i = FindText(Line, u"GEN_ID(", From); i >= 0; i = FindText(Line, u"GEN_ID(", i + 1)) {
        const bool hash = i >= 2 && Line[i - 2] == u'#';
        const bool bang = i >= 1 && Line[i - 1] == u'!';
        if (!map.IsCode(i) || !(hash || bang || IsWordStart(Line, i)))
            continue;
        TGeneratorCall call;
        call.Start = i;
        call.Next = i + 7;
        const qsizetype comma = Line.indexOf(u',', i + 7);
        const qsizetype close = Line.indexOf(u')', i + 7);
        if (comma < 0 || close < 0 || comma > close)
            return call;
        if (hash) {
            const QChar digit = Line[i - 1];
            if (!digit.isDigit())
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digit));
            call.Variable = digit.digitValue();
            if (call.Variable >= 3)
                call.Start = i - 2;
        } else if (bang) {
            call.Start = i - 1;
            call.RowNumber = true;
        }
        call.Text = Line.mid(call.Start, close + 1 - call.Start);
        call.Name = Line.mid(i + 7, comma - i - 7);
        call.Increment = Line.mid(comma + 1, close - comma - 1);
        call.Valid = true;
        return call;
    }
    return std::nullopt;
}

// Every occurrence of What in code becomes With.
QString ReplaceInCode(const QString& Text, const QString& What, const QString& With) {
    const TSqlCodeMap map(Text);
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = Text.indexOf(What); i >= 0; i = Text.indexOf(What, i + What.size())) {
        if (!map.IsCode(i))
            continue;
        out += QStringView(Text).mid(copied, i - copied);
        out += With;
        copied = i + What.size();
    }
    out += QStringView(Text).mid(copied);
    return out;
}

// Generator calls in insert statements take their value from SP_GEN_ID in a line of their own.
QString GeneratorRule(const QString& Text, const TDialectContext& Context) {
    if (!ContainsSqlWord(Text, u"INSERT INTO", Context))
        return Text;
    TSqlLines lines(Text);
    if (!Text.startsWith(u"DECLARE"))
        lines.Insert(0, QStringLiteral("DECLARE @GEN_VALUE2 BIGINT,@GEN_VALUE3 BIGINT"));
    const TSqlCodeMap& map = Context.MapOf(Text);
    for (qsizetype i = lines.Count() - 1; i >= 0; --i) {
        if (!lines.StartsInCode(i, map) || !lines[i].trimmed().startsWith(u"INSERT INTO"))
            continue;
        qsizetype at = i; // the statement's line; each call's line goes in at i, ahead of the earlier ones
        qsizetype from = 0;
        while (const auto call = NextGeneratorCall(lines[at], from)) {
            if (!call->Valid) {
                from = call->Next;
                continue;
            }
            const QString variable = QStringLiteral("@GEN_VALUE") + QString::number(call->Variable);
            lines[at] =
                ReplaceInCode(lines[at], call->Text, call->RowNumber ? RowNumberPrefix + variable : variable);
            lines.Insert(i, Format(QStringLiteral(
                                       "EXECUTE SP_GEN_ID @GEN_NAME=%s,@INCREMENT=%s,@GEN_VALUE=@GEN_VALUE"),
                                   {call->Name, call->Increment}) +
                                QString::number(call->Variable) + QStringLiteral(" OUTPUT"));
            ++at;
            from = call->Start;
        }
    }
    return lines.Join();
}

// EXTRACT(part FROM expression) becomes the function of that part; an unknown part leaves nothing.
QString ExtractRule(const QString& Text, const TDialectContext& Context) {
    if (FindText(Text, u"EXTRACT(") < 0)
        return Text;
    QString s = Text;
    qsizetype from = 0;
    for (;;) {
        const TSqlCodeMap& map = Context.MapOf(s);
        const qsizetype i = FindSqlWord(s, map, u"EXTRACT(", from);
        if (i < 0)
            break;
        const qsizetype open = i + 8;
        const qsizetype close = MatchingParen(s, map, open);
        const qsizetype fromWord = close < 0 ? -1 : FindTopLevelWord(s, map, u"FROM", open, close);
        if (fromWord < 0) {
            from = open;
            continue;
        }
        const QString part = s.mid(open, fromWord - open).trimmed().toUpper();
        const QString expression = s.mid(fromWord + 4, close - fromWord - 4).trimmed();
        QString result;
        for (const TExtractPart& p : ExtractParts)
            if (part == QStringView(p.Part))
                result = FillTemplate(QString::fromUtf16(p.Template), expression);
        s.replace(i, close + 1 - i, result);
        from = i;
    }
    return s;
}

// SUBSTRING(x FROM a FOR b) becomes SUBSTRING(x ,a ,b).
QString SubstringRule(const QString& Text, const TDialectContext& Context) {
    if (FindText(Text, u"SUBSTRING(") < 0)
        return Text;
    QString s = Text;
    qsizetype from = 0;
    for (;;) {
        const TSqlCodeMap& map = Context.MapOf(s);
        const qsizetype i = FindSqlWord(s, map, u"SUBSTRING(", from);
        if (i < 0)
            break;
        const qsizetype open = i + 10;
        from = open;
        const qsizetype close = MatchingParen(s, map, open);
        if (close < 0)
            continue;
        const qsizetype fromWord = FindTopLevelWord(s, map, u"FROM", open, close);
        if (fromWord < 0 || !s[fromWord + 4].isSpace())
            continue;
        const qsizetype forWord = FindTopLevelWord(s, map, u"FOR", fromWord + 5, close);
        if (forWord >= 0 && s[forWord + 3].isSpace())
            s.replace(forWord, 4, QStringLiteral(","));
        s.replace(fromWord, 5, QStringLiteral(","));
    }
    return s;
}

// Every literal opened in code gets the "N" prefix unless it has one.
QString LiteralPrefixRule(const QString& Text, const TDialectContext& Context) {
    if (!Text.contains(u'\''))
        return Text;
    const TSqlCodeMap& map = Context.MapOf(Text);
    QString out;
    qsizetype copied = 0;
    for (const auto& span : map.Spans()) {
        if (span.Kind != TSqlCodeMap::TSpanKind::Literal || (span.Start > 0 && Text[span.Start - 1] == u'N'))
            continue;
        out += QStringView(Text).mid(copied, span.Start - copied);
        out += u'N';
        copied = span.Start;
    }
    if (copied == 0 && out.isEmpty())
        return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

QString UnicodeRule(const QString& Text, const TDialectContext& Context) {
    if (!Context.Unicode)
        return Text;
    return ReplaceSqlWords(LiteralPrefixRule(Text, Context), u" VARCHAR(", u" NVARCHAR(", false,
                           Context.Maps);
}

// GM_FISNOURET(type) takes the document number from FISNO_URET in a line of its own.
QString DocumentNumberRule(const QString& Text, const TDialectContext& Context) {
    if (!ContainsSqlWord(Text, u"GM_FISNOURET(", Context))
        return Text;
    TSqlLines lines(Text);
    if (!Text.contains(u"DECLARE @GM_FISNO"))
        lines.Insert(0, QStringLiteral("DECLARE @GM_FISNO BIGINT;"));
    const TSqlCodeMap& textMap = Context.MapOf(Text);
    for (qsizetype i = lines.Count() - 1; i >= 0; --i) {
        if (!lines.StartsInCode(i, textMap))
            continue;
        qsizetype at = i; // as in the generator rule
        qsizetype from = 0;
        for (;;) {
            QString& line = lines[at];
            const TSqlCodeMap map(line);
            const qsizetype call = FindSqlWord(line, map, u"GM_FISNOURET(", from);
            const qsizetype close = call < 0 ? -1 : MatchingParen(line, map, call + 13);
            if (close < 0)
                break;
            const QString argument = line.mid(call + 13, close - call - 13);
            line.replace(call, close + 1 - call, QStringLiteral("@GM_FISNO"));
            lines.Insert(i, Format(QStringLiteral("EXECUTE FISNO_URET @FISTIPI=%s,@FIS_NO=@GM_FISNO OUTPUT"),
                                   {argument}));
            ++at;
            from = call;
        }
    }
    return lines.Join();
}

// --- Firebird ---

// GEN_ID(name, n) becomes a one-row select from SP_GEN_ID; converted calls (SP_GEN_ID) are no words of
// their own and stay.
QString SelectableGeneratorRule(const QString& Text, const TDialectContext& Context) {
    if (FindText(Text, u"GEN_ID(") < 0)
        return Text;
    static const QString prefix = QStringLiteral("(SELECT GEN_VALUE FROM SP_GEN_ID(");
    QString s = Text;
    qsizetype from = 0;
    for (;;) {
        const TSqlCodeMap& map = Context.MapOf(s);
        const qsizetype i = FindSqlWord(s, map, u"GEN_ID(", from);
        if (i < 0)
            break;
        const qsizetype open = i + 7;
        const qsizetype close = MatchingParen(s, map, open);
        const qsizetype comma = s.indexOf(u',', open);
        if (close < 0 || comma < 0 || comma > close) {
            from = open;
            continue;
        }
        // The blanks around the name stay outside the quotes.
        const QString nameText = s.mid(open, comma - open);
        const QString name = nameText.trimmed();
        const qsizetype lead = nameText.indexOf(name);
        const QString quoted = nameText.left(lead) + u'\'' + name + u'\'' + nameText.mid(lead + name.size());
        const QString call = prefix + quoted + s.mid(comma, close + 1 - comma) + u')';
        s.replace(i, close + 1 - i, call);
        from = i + prefix.size();
    }
    return s;
}

// --- Both paths ---

// The next occurrence of What at or after From in one part of the text: code (Region -1) or the literal,
// quoted name or comment of that index; -1 when none.
qsizetype FindInRegion(QStringView Text, const TSqlCodeMap& Map, qsizetype Region, QStringView What,
                       qsizetype From) {
    const QStringView area = Region < 0 ? Text : Text.first(Map.Spans()[size_t(Region)].End);
    for (qsizetype i = FindText(area, What, From); i >= 0; i = FindText(area, What, i + 1))
        if (Map.SpanIndexAt(i) == Region)
            return i;
    return -1;
}

// Where the block "!nnn!name ... !nnn" stands in the reference's part of the text, its markers go and a
// copy of its content is returned; the reference's positions follow the removal. Without such a block
// the name itself is returned.
QString TakeMarkerBlock(QString& Text, const TSqlCodeMap& Map, qsizetype Region, QStringView Digits,
                        const QString& Name, qsizetype& RefStart, qsizetype& RefEnd) {
    const QString open = u'!' + Digits.toString() + u'!' + Name;
    const QString close = u'!' + Digits.toString();
    const qsizetype begin = FindInRegion(Text, Map, Region, open, 0);
    if (begin < 0)
        return Name;
    const qsizetype contentStart = begin + open.size();
    const qsizetype end = FindInRegion(Text, Map, Region, close, contentStart);
    if (end < 0)
        return Name;
    const QString content = Text.mid(contentStart, end - contentStart);
    Text.remove(end, close.size());
    Text.remove(begin, open.size());
    for (qsizetype* p : {&RefStart, &RefEnd}) {
        if (end < *p)
            *p -= close.size();
        if (begin < *p)
            *p -= open.size();
    }
    return content;
}

struct TMarkerPair {
    qsizetype Open;
    qsizetype Close;
    qsizetype Region;
};

// The next pair of Marker at or after From whose two markers stand in the same part of the text: both in
// code, or both in one literal (quoted name, comment). A marker in one literal never pairs with one in
// another, so a value written as a literal cannot take away the statement text between two values.
std::optional<TMarkerPair> NextMarkerPair(const QString& Text, const TSqlCodeMap& Map, QStringView Marker,
                                          qsizetype From) {
    for (qsizetype open = FindText(Text, Marker, From); open >= 0;
         open = FindText(Text, Marker, open + Marker.size())) {
        const qsizetype region = Map.SpanIndexAt(open);
        const qsizetype close = FindInRegion(Text, Map, region, Marker, open + Marker.size());
        if (close >= 0)
            return TMarkerPair{open, close, region};
    }
    return std::nullopt;
}

// Each pair of Marker becomes the template filled with the text between (or, with KeepContent, that text
// as it is); a pair around "#name" becomes the block of that name.
QString ApplyMarker(QString Text, QStringView Marker, const QString& Template, bool KeepContent = false) {
    const QStringView digits = Marker.mid(1);
    qsizetype from = 0;
    while (FindText(Text, Marker, from) >= 0) {
        const TSqlCodeMap map(Text);
        const auto pair = NextMarkerPair(Text, map, Marker, from);
        if (!pair)
            break;
        qsizetype refStart = pair->Open;
        qsizetype refEnd = pair->Close + Marker.size();
        const QString content =
            Text.mid(pair->Open + Marker.size(), pair->Close - pair->Open - Marker.size());
        QString put;
        if (KeepContent)
            put = content;
        else if (content.startsWith(u'#'))
            put = TakeMarkerBlock(Text, map, pair->Region, digits, content.mid(1), refStart, refEnd);
        else
            put = FillTemplate(Template, content);
        Text.replace(refStart, refEnd - refStart, put);
        from = refStart;
    }
    return Text;
}

QString MarkerRule(const QString& Text, const TDialectContext& Context) {
    if (!Text.contains(u'#'))
        return Text;
    QString s = Text;
    for (const TMarkerRow& row : MarkerTable) {
        const char16_t* tmpl = Context.Path == TPath::MSSQL ? row.MSSQL
                               : Context.Path == TPath::IB  ? row.IB
                                                            : u"";
        s = ApplyMarker(s, row.Marker, QString::fromUtf16(tmpl));
    }
    return s;
}

// The rule tables, in the order they run.
constexpr TRule MSSQLRules[] = {
    Replace(u" FROM RDB$DATABASE", u""),
    Replace(u"SAYIYUVARLA(", u"dbo.SAYIYUVARLA1("),
    Replace(u"TELEFONDUZENLE(", u"dbo.TELEFONDUZENLE1("),
    Replace(u" FIRST", u" TOP"),
    Replace(u"LEFT JOIN1", u"OUTER APPLY"),
    Replace(u"||", u"+"),
    Replace(u"STARTING WITH", u"LIKE"),
    Replace(u"ANALIZGUNBUL(", u"dbo.ANALIZGUNBUL1("),
    Replace(u"ANALIZGUNBULSIRA(", u"dbo.ANALIZGUNBULSIRA1("),
    Replace(u"MAXMINVAL(", u"dbo.MAXMINVAL1("),
    Replace(u"ENDECRYPT(", u"dbo.ENDECRYPT1("),
    Replace(u"NUMARAURET(", u"dbo.NUMARAURET1("),
    ReplaceFirst(u"WITH RECURSIVE ", u"WITH "),
    Replace(u"POSITION(", u"CHARINDEX("),
    Rule(GeneratorRule, u"INSERT INTO"),
    Rule(ExtractRule, u"EXTRACT("),
    Rule(SubstringRule, u"SUBSTRING("),
    Replace(u"PTMP_", u"##"),
    Replace(u"EXECUTE PROCEDURE", u"EXEC"),
    Replace(u"STRLEN(", u"LEN("),
    Replace(u"CHAR_LENGTH(", u"LEN("),
    Replace(u"AS TIMESTAMP)", u"AS DATETIME)"),
    Rule(UnicodeRule),
    Rule(DocumentNumberRule, u"GM_FISNOURET("),
    Rule(MarkerRule, u"#0"),
};

constexpr TRule FirebirdRules[] = {
    Replace(u"LEFT JOIN1", u"LEFT JOIN"),      Replace(u"!GEN_ID(", u"GEN_ID("),
    Replace(u"#3GEN_ID(", u"GEN_ID("),         Replace(u"GM_FISNOURET(", u"(SELECT FIS_NO FROM FISNO_URET("),
    Rule(SelectableGeneratorRule, u"GEN_ID("), Rule(MarkerRule, u"#0"),
};

template <size_t N> QString RunRules(const TRule (&Rules)[N], QString Sql, TPath Path, bool Unicode) {
    TSqlCodeMapCache maps;
    const TDialectContext Context{Path, Unicode, &maps};
    TPairFilter filter;
    filter.Reset(Sql);
    for (const TRule& rule : Rules) {
        if (rule.Key && !filter.MayContain(rule.Key))
            continue;
        QString next = rule.Apply ? rule.Apply(Sql, Context)
                                  : ReplaceSqlWords(Sql, rule.From, rule.To, rule.FirstOnly, Context.Maps);
        if (next.constData() != Sql.constData() || next.size() != Sql.size())
            filter.Reset(next);
        Sql = std::move(next);
    }
    return Sql;
}

} // namespace

// The switch is the one TQzGenelCmp's DBIsUnicode writes.
void SetSQLDialectUnicode(bool Value) {
    std::atomic_ref(GlobalDBIsUnicode).store(Value);
}

bool SQLDialectUnicode() {
    return std::atomic_ref(GlobalDBIsUnicode).load();
}

QString SQLDialectConvert(const QString& DriverName, const QString& Sql) {
    return SQLDialectConvert(DriverName, Sql, SQLDialectUnicode());
}

QString SQLDialectConvert(const QString& DriverName, const QString& Sql, bool Unicode) {
    if (DriverName == SqlDriverMSSQL)
        return RunRules(MSSQLRules, Sql, TPath::MSSQL, Unicode);
    return RunRules(FirebirdRules, Sql, DriverName == SqlDriverIB ? TPath::IB : TPath::Other, Unicode);
}

QString SQLValueLiteralText(const QString& Value) {
    QString s;
    s.reserve(Value.size() + 2);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        s += c;
        if (c == u'\'')
            s += c;
        else if ((c == u'#' || c == u'!') && i + 1 < Value.size() && Value[i + 1] >= u'0' &&
                 Value[i + 1] <= u'9')
            s += QStringLiteral("'||'");
    }
    return s;
}

QString SQLValueLiteral(const QString& Value) {
    return u'\'' + SQLValueLiteralText(Value) + u'\'';
}

QString SQLDialectConvertQuery(const QString& DriverName, const QString& Sql) {
    if (DriverName != SqlDriverIB)
        return SQLDialectConvert(DriverName, Sql);
    return SQLDialectConvert(DriverName, ApplyMarker(Sql, u"#003", QString(), true));
}

void SQLDialectConvertParams(const QString& DriverName, std::vector<TSqlParamText>& Params) {
    for (TSqlParamText& p : Params)
        if (p.HoldsSql && p.IsText())
            p.Value = SQLDialectConvert(DriverName, p.Value);
}
