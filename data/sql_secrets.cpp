#include "data/sql_secrets.h"

#include "data/db/sql_lexer.h"
#include "platform/secret_redaction.h"

#include <QSet>
#include <vector>

namespace {

// What the masker needs to know of a keyword.
enum TWordFlag : unsigned {
    EndsExpression = 1 << 0, // ends an expression at its own depth
    Compares = 1 << 1,       // compares or assigns what follows it to what stands before it
    StartsOperand = 1 << 2,  // an operand starts anew after it
    NamesProcedure = 1 << 3, // a procedure's name follows
    TakesCount = 1 << 4,     // a count follows (FIRST 10)
    EndsSelectList = 1 << 5,
    Into = 1 << 6,
    Insert = 1 << 7,
    Values = 1 << 8,
    Select = 1 << 9,
    As = 1 << 10,
    Connect = 1 << 11,
};

struct TKeyword {
    QLatin1StringView Word;
    unsigned Flags;
};

constexpr unsigned Ends = EndsExpression | StartsOperand;
constexpr TKeyword Keywords[] = {
    {QLatin1StringView("WHERE"), Ends | EndsSelectList},
    {QLatin1StringView("AND"), Ends},
    {QLatin1StringView("OR"), Ends},
    {QLatin1StringView("FROM"), Ends | EndsSelectList},
    {QLatin1StringView("SET"), Ends},
    {QLatin1StringView("RETURNING"), Ends | EndsSelectList},
    {QLatin1StringView("MATCHING"), Ends},
    {QLatin1StringView("ORDER"), Ends | EndsSelectList},
    {QLatin1StringView("GROUP"), Ends | EndsSelectList},
    {QLatin1StringView("HAVING"), Ends | EndsSelectList},
    {QLatin1StringView("UNION"), Ends | EndsSelectList},
    {QLatin1StringView("THEN"), Ends},
    {QLatin1StringView("ELSE"), Ends},
    {QLatin1StringView("END"), Ends},
    {QLatin1StringView("WHEN"), Ends},
    {QLatin1StringView("VALUES"), Ends | Values},
    {QLatin1StringView("INTO"), Ends | Into},
    {QLatin1StringView("LIKE"), Compares},
    {QLatin1StringView("IN"), Compares},
    {QLatin1StringView("CONTAINING"), Compares},
    {QLatin1StringView("STARTING"), Compares},
    {QLatin1StringView("WITH"), Compares},
    {QLatin1StringView("IS"), Compares},
    {QLatin1StringView("NOT"), Compares},
    {QLatin1StringView("SIMILAR"), Compares},
    {QLatin1StringView("TO"), Compares},
    {QLatin1StringView("AS"), As},
    {QLatin1StringView("SELECT"), StartsOperand | Select},
    {QLatin1StringView("INSERT"), StartsOperand | Insert},
    {QLatin1StringView("CONNECT"), StartsOperand | Connect},
    {QLatin1StringView("PROCEDURE"), StartsOperand | NamesProcedure},
    {QLatin1StringView("EXEC"), StartsOperand | NamesProcedure},
    {QLatin1StringView("EXECUTE"), StartsOperand | NamesProcedure},
    {QLatin1StringView("FIRST"), StartsOperand | TakesCount},
    {QLatin1StringView("SKIP"), StartsOperand | TakesCount},
    {QLatin1StringView("TOP"), StartsOperand | TakesCount},
    {QLatin1StringView("LIMIT"), StartsOperand | TakesCount},
    {QLatin1StringView("OFFSET"), StartsOperand | TakesCount},
    {QLatin1StringView("ROWS"), StartsOperand | TakesCount},
    {QLatin1StringView("DISTINCT"), StartsOperand},
    {QLatin1StringView("ALL"), StartsOperand},
    {QLatin1StringView("ON"), StartsOperand},
    {QLatin1StringView("USING"), StartsOperand},
    {QLatin1StringView("CASE"), StartsOperand},
    {QLatin1StringView("BY"), StartsOperand},
    {QLatin1StringView("EXISTS"), StartsOperand},
    {QLatin1StringView("BETWEEN"), StartsOperand},
    {QLatin1StringView("UPDATE"), StartsOperand},
    {QLatin1StringView("DELETE"), StartsOperand},
    {QLatin1StringView("MERGE"), StartsOperand},
    {QLatin1StringView("REPLACE"), StartsOperand},
    {QLatin1StringView("MATCHED"), StartsOperand},
};

// The flags of a keyword; 0 for any other word. Most words are names, turned away by their length or
// first letter.
unsigned KeywordFlags(QStringView AWord) {
    if (AWord.size() < 2 || AWord.size() > 10 || AWord.front().unicode() > 127)
        return 0;
    for (const TKeyword& keyword : Keywords)
        if (keyword.Word.size() == AWord.size() && AWord.compare(keyword.Word, Qt::CaseInsensitive) == 0)
            return keyword.Flags;
    return 0;
}

// Reads a statement once, front to back, token by token (words, parameters, single characters, and the
// literals, quoted names and comments as spans), marking the values that are given to secrets:
// - after a secret name and an operator or none: "PASSWORD 'x'", "SIFRE = :P", "SIFRE = HASH('x')",
//   "SIFRE IN ('x')", up to the end of that expression; all arguments of a secret function or
//   procedure;
// - before a secret name: the operand compared with it ("'x' = SIFRE", "HASH(:P) = SIFRE") and the
//   value it names ("'x' AS SIFRE", "'x' SIFRE");
// - in the place of a secret column in the rows of an INSERT's VALUES or SELECT list.
// Nothing is read twice: what a later token learns about earlier values is settled by walking back over
// the values not yet masked.
class TSqlSecretMasker {
public:
    explicit TSqlSecretMasker(const QString& ASql) : FSql(ASql), FMap(ASql), FHidden(FMap.Spans().size()) {
        FLevels.emplace_back();
    }

    void Scan() {
        for (qsizetype i = 0; i < FSql.size();)
            i = Token(i);
    }

    // The names of the parameters given to secrets, upper case.
    const QSet<QString>& SecretParams() const { return FSecretParams; }

    // The text with the marked values masked; the other literals and the comments redacted as every log
    // is, and the forms that stand on their own (an address's password, Bearer credentials, a JSON web
    // token) wherever they are.
    QString Masked() const;

private:
    using TSpan = TSqlCodeMap::TSpan;

    enum class TValueKind { Literal, Number, Word, Param };
    struct TValue {
        qsizetype Start;
        qsizetype End;
        TValueKind Kind;
        qsizetype Span = -1; // of a literal
        int Depth = 0;
        bool Hidden = false;
        qsizetype RunFrom = -1; // the values from RunFrom to this one are all passed by a walk back
    };
    enum class TPrev { None, Value, Name, Keyword, Comparison, As, Joiner };
    // An open parenthesis: where the operand of its depth started, whether an operator joins the next
    // token to it, and where the group itself started (a function's name).
    struct TLevel {
        qsizetype OperandStart = -1;
        bool Joined = false;
        qsizetype GroupStart = -1;
    };
    // Masking from a secret name on: the values at Depth and deeper until the expression ends.
    struct THide {
        bool Active = false;
        int Depth = 0;
        bool StopsAtComma = true;
    };
    // An INSERT's column list and the rows given to it.
    enum class TStage { None, Table, Name, Columns, AfterColumns, Values, Select };
    struct TInsert {
        TStage Stage = TStage::None;
        int Depth = 0;
        std::vector<bool> Secret; // per column
        size_t Item = 0;
    };
    // A SELECT list: where each of its items' values start in FValues, and past the last.
    struct TSelectList {
        int Depth = 0;
        std::vector<size_t> Items;
        bool Open = true;
    };
    // A subquery just closed, and the column list that may name its items after its alias
    // ("USING (SELECT 'ali', 'x' FROM RDB$DATABASE) S (AD, SIFRE)").
    enum class TDerivedStage { None, Closed, Aliased, Columns };
    struct TDerived {
        TDerivedStage Stage = TDerivedStage::None;
        int Depth = 0;
        std::vector<size_t> Items;
        size_t Column = 0;
        size_t Token = 0; // the token that led to the stage
    };

    TLevel& Level() { return FLevels.back(); }
    int Depth() const { return int(FLevels.size()) - 1; }

    const TSpan* SpanAt(qsizetype APos) {
        const auto& spans = FMap.Spans();
        while (FSpan < spans.size() && spans[FSpan].End <= APos)
            ++FSpan;
        return FSpan < spans.size() && spans[FSpan].Start == APos ? &spans[FSpan] : nullptr;
    }
    qsizetype WordEnd(qsizetype APos) const {
        while (APos < FSql.size() && IsSqlWordChar(FSql[APos]))
            ++APos;
        return APos;
    }

    qsizetype Token(qsizetype APos);
    qsizetype SpanToken(const TSpan& ASpan);
    qsizetype WordToken(qsizetype APos);
    qsizetype NumberToken(qsizetype APos);
    qsizetype CharToken(qsizetype APos);
    // Reads a name, qualified or quoted (A.B, "A"."B"); its last part in ALast.
    qsizetype NameEnd(qsizetype APos, QStringView& ALast, bool& AQualified);

    void Keyword(unsigned AFlags);
    void InsertKeyword(unsigned AFlags);
    void Name(qsizetype AStart, QStringView ALast);
    void Value(qsizetype AStart, qsizetype AEnd, TValueKind AKind, qsizetype ASpan = -1);
    void Comparison();
    void Open(qsizetype APos);
    void Close();
    void Comma();
    void StatementEnd();
    void SelectKeyword(unsigned AFlags);
    void SelectClosed();
    // Whether the derived table's stage was reached by the token before this one.
    bool DerivedNext(TDerivedStage AStage) const {
        return FDerived.Stage == AStage && FTokens == FDerived.Token + 1 && Depth() == FDerived.Depth;
    }
    void DerivedColumn(bool ASecret);

    // What a secret name just read waits for: its operator, then its value.
    void SecretValueFollows(bool AIsLiteral);
    // Another token was read: what waited for the next one only is over.
    void TokenRead() {
        FStatementStart = false;
        FProcedure = false;
        FCount = false;
    }
    void StartHide(int ADepth, bool AStopsAtComma);
    void Operand(qsizetype AStart);
    bool InSecretColumn() const;
    void HideSince(qsizetype AFrom);
    void Hide(TValue& AValue);

    QString RedactedSpan(const TSpan& ASpan) const;

    const QString& FSql;
    TSqlCodeMap FMap;
    std::vector<bool> FHidden; // per span of FMap
    size_t FSpan = 0;          // the first span not behind the reading position
    std::vector<TValue> FValues;
    std::vector<TLevel> FLevels;
    THide FHide;
    TInsert FInsert;
    TPrev FPrev = TPrev::None;
    qsizetype FComparedStart = -1; // the operand before the last comparison
    qsizetype FAliasedStart = -1;  // the operand before the last AS
    bool FSecretName = false;      // the last token was a secret name...
    bool FAssigned = false;        // ...and an operator followed it
    bool FProcedure = false;       // a procedure's name comes next
    bool FCount = false;           // a count (FIRST 10) comes next
    bool FConnect = false;         // the statement is CONNECT, whose values may stand unquoted
    bool FStatementStart = true;
    QSet<QString> FSecretParams;
    std::vector<TSelectList> FSelects; // the SELECT lists open around the reading position
    TDerived FDerived;
    size_t FTokens = 0; // tokens read
};

qsizetype TSqlSecretMasker::Token(qsizetype APos) {
    const QChar c = FSql[APos];
    if (c.isSpace())
        return APos + 1;
    ++FTokens;
    if (const TSpan* span = SpanAt(APos))
        return SpanToken(*span);
    if (c == u':' && APos + 1 < FSql.size() && IsSqlWordChar(FSql[APos + 1]) &&
        (APos == 0 || FSql[APos - 1] != u':')) {
        const qsizetype end = WordEnd(APos + 1);
        Value(APos, end, TValueKind::Param);
        return end;
    }
    if (c.isDigit())
        return NumberToken(APos);
    if (IsSqlWordChar(c))
        return WordToken(APos);
    return CharToken(APos);
}

qsizetype TSqlSecretMasker::SpanToken(const TSpan& ASpan) {
    const qsizetype index = qsizetype(&ASpan - FMap.Spans().data());
    switch (ASpan.Kind) {
    case TSqlSpanKind::Comment:
        break;
    case TSqlSpanKind::Literal:
        Value(ASpan.Start, ASpan.End, TValueKind::Literal, index);
        break;
    case TSqlSpanKind::QuotedName:
        if (FSecretName && (FConnect || FAssigned)) { // PASSWORD "x": a value in double quotes
            Value(ASpan.Start, ASpan.End, TValueKind::Literal, index);
            break;
        }
        QStringView last;
        bool qualified = false;
        const qsizetype end = NameEnd(ASpan.Start, last, qualified);
        Name(ASpan.Start, last);
        return end;
    }
    return ASpan.End;
}

qsizetype TSqlSecretMasker::NumberToken(qsizetype APos) {
    qsizetype end = WordEnd(APos);
    if (end + 1 < FSql.size() && FSql[end] == u'.' && FSql[end + 1].isDigit())
        end = WordEnd(end + 1);
    if (FCount) { // FIRST 10
        FCount = false;
        FPrev = TPrev::Keyword;
        return end;
    }
    Value(APos, end, TValueKind::Number);
    return end;
}

qsizetype TSqlSecretMasker::NameEnd(qsizetype APos, QStringView& ALast, bool& AQualified) {
    AQualified = false;
    for (qsizetype i = APos;;) {
        qsizetype end;
        if (const TSpan* span = SpanAt(i); span && span->Kind == TSqlSpanKind::QuotedName) {
            end = span->End;
            ALast = QStringView(FSql).mid(span->Start + 1, std::max<qsizetype>(0, end - span->Start - 2));
        } else {
            end = WordEnd(i);
            ALast = QStringView(FSql).mid(i, end - i);
        }
        if (end + 1 >= FSql.size() || FSql[end] != u'.' ||
            !(IsSqlWordChar(FSql[end + 1]) || FSql[end + 1] == u'"'))
            return end;
        AQualified = true;
        i = end + 1;
    }
}

qsizetype TSqlSecretMasker::WordToken(qsizetype APos) {
    QStringView last;
    bool qualified = false;
    const qsizetype end = NameEnd(APos, last, qualified);
    if (!qualified && end - APos == 1 && (FSql[APos] == u'N' || FSql[APos] == u'n')) {
        if (const TSpan* span = SpanAt(end); span && span->Kind == TSqlSpanKind::Literal) { // N'x'
            Value(APos, span->End, TValueKind::Literal, qsizetype(span - FMap.Spans().data()));
            return span->End;
        }
    }
    const unsigned flags = qualified ? 0 : KeywordFlags(last);
    if (FConnect && FSecretName && flags == 0) { // CONNECT db PASSWORD x
        Value(APos, end, TValueKind::Word);
        return end;
    }
    if (flags != 0)
        Keyword(flags);
    else
        Name(APos, last);
    return end;
}

void TSqlSecretMasker::Keyword(unsigned AFlags) {
    if (AFlags & Compares) {
        Comparison();
        return;
    }
    if (FStatementStart)
        FConnect = AFlags & Connect;
    SecretValueFollows(false);
    TokenRead();
    if (FHide.Active && Depth() == FHide.Depth && (AFlags & EndsExpression))
        FHide.Active = false;
    FProcedure = AFlags & NamesProcedure;
    FCount = AFlags & TakesCount;
    InsertKeyword(AFlags);
    SelectKeyword(AFlags);
    if (AFlags & As) {
        FAliasedStart = Level().OperandStart;
        FPrev = TPrev::As;
    } else {
        FPrev = TPrev::Keyword;
    }
    Level().OperandStart = -1;
    Level().Joined = false;
}

void TSqlSecretMasker::InsertKeyword(unsigned AFlags) {
    const bool atRows = Depth() == FInsert.Depth;
    if (AFlags & Into)
        FInsert.Stage = TStage::Table;
    else if (AFlags & Insert)
        FInsert.Stage = TStage::Name; // MERGE's "INSERT (columns)"
    else if (FInsert.Stage == TStage::AfterColumns && (AFlags & Values))
        FInsert = {TStage::Values, Depth(), std::move(FInsert.Secret), 0};
    else if (FInsert.Stage == TStage::AfterColumns && (AFlags & Select))
        FInsert = {TStage::Select, Depth(), std::move(FInsert.Secret), 0};
    else if (FInsert.Stage == TStage::Values   ? atRows
             : FInsert.Stage == TStage::Select ? atRows && (AFlags & EndsSelectList)
                                               : FInsert.Stage != TStage::Columns)
        FInsert.Stage = TStage::None;
}

void TSqlSecretMasker::Name(qsizetype AStart, QStringView ALast) {
    const bool procedure = FProcedure;
    SecretValueFollows(false);
    TokenRead();
    const bool secret = IsSecretName(ALast);
    if (procedure && secret) // EXEC SetPassword 'a', 'b': every argument
        StartHide(Depth(), false);
    if (secret) {
        if (FPrev == TPrev::Comparison)
            HideSince(FComparedStart);
        else if (FPrev == TPrev::Value)
            HideSince(Level().OperandStart);
        else if (FPrev == TPrev::As)
            HideSince(FAliasedStart);
    }
    if (DerivedNext(TDerivedStage::Closed)) {
        FDerived.Stage = TDerivedStage::Aliased;
        FDerived.Token = FTokens;
    } else if (FDerived.Stage == TDerivedStage::Columns && Depth() == FDerived.Depth + 1)
        DerivedColumn(secret);
    switch (FInsert.Stage) {
    case TStage::Table:
        FInsert.Stage = TStage::Name;
        break;
    case TStage::Columns:
        if (Depth() == FInsert.Depth && secret)
            FInsert.Secret.back() = true;
        break;
    case TStage::Name:
    case TStage::AfterColumns:
        FInsert.Stage = TStage::None;
        break;
    default:
        break;
    }
    Operand(AStart);
    FPrev = TPrev::Name;
    FSecretName = secret;
    FAssigned = false;
}

void TSqlSecretMasker::Value(qsizetype AStart, qsizetype AEnd, TValueKind AKind, qsizetype ASpan) {
    SecretValueFollows(AKind == TValueKind::Literal || AKind == TValueKind::Word);
    TokenRead();
    FValues.push_back({AStart, AEnd, AKind, ASpan, Depth()});
    if ((FHide.Active && Depth() >= FHide.Depth) || InSecretColumn())
        Hide(FValues.back());
    if (FInsert.Stage == TStage::Table || FInsert.Stage == TStage::Name ||
        FInsert.Stage == TStage::AfterColumns)
        FInsert.Stage = TStage::None;
    Operand(AStart);
    FPrev = TPrev::Value;
}

void TSqlSecretMasker::Comparison() {
    TokenRead();
    if (FSecretName) { // the secret's value follows
        FAssigned = true;
        return;
    }
    if (FPrev != TPrev::Comparison)
        FComparedStart = Level().OperandStart;
    Level().OperandStart = -1;
    Level().Joined = false;
    FPrev = TPrev::Comparison;
}

qsizetype TSqlSecretMasker::CharToken(qsizetype APos) {
    const QChar c = FSql[APos];
    if (QStringView(u"=<>!^").contains(c)) {
        qsizetype end = APos + 1;
        while (end < FSql.size() && QStringView(u"=<>!^").contains(FSql[end]))
            ++end;
        Comparison();
        return end;
    }
    if (c == u'(') {
        Open(APos);
        return APos + 1;
    }
    SecretValueFollows(false);
    TokenRead();
    if (c == u')') {
        Close();
    } else if (c == u',') {
        Comma();
    } else if (c == u';') {
        StatementEnd();
    } else if (QStringView(u"|+-*/%").contains(c)) {
        Level().Joined = true;
        FPrev = TPrev::Joiner;
    } else {
        FPrev = TPrev::None;
    }
    return APos + 1;
}

void TSqlSecretMasker::Open(qsizetype APos) {
    const bool call = FSecretName && !FAssigned; // SP_PASSWORD('x'): every argument
    SecretValueFollows(false);
    TokenRead();
    const TLevel& outer = Level();
    const qsizetype groupStart =
        FPrev == TPrev::Name || (outer.Joined && outer.OperandStart >= 0) ? outer.OperandStart : APos;
    const bool columns = DerivedNext(TDerivedStage::Aliased);
    FLevels.push_back({-1, false, groupStart});
    if (columns) {
        FDerived.Stage = TDerivedStage::Columns;
        FDerived.Column = 0;
    }
    if (call)
        StartHide(Depth(), false);
    if (FInsert.Stage == TStage::Name)
        FInsert = {TStage::Columns, Depth(), {false}, 0};
    else if (FInsert.Stage == TStage::Values && Depth() == FInsert.Depth + 1)
        FInsert.Item = 0;
    else if (FInsert.Stage == TStage::Table || FInsert.Stage == TStage::AfterColumns)
        FInsert.Stage = TStage::None;
    FPrev = TPrev::None;
}

void TSqlSecretMasker::Close() {
    if (FHide.Active && Depth() == FHide.Depth)
        FHide.Active = false;
    if (FInsert.Stage == TStage::Columns && Depth() == FInsert.Depth)
        FInsert.Stage = TStage::AfterColumns;
    else if ((FInsert.Stage == TStage::Values || FInsert.Stage == TStage::Select) && Depth() <= FInsert.Depth)
        FInsert.Stage = TStage::None;
    if (FDerived.Stage == TDerivedStage::Columns && Depth() == FDerived.Depth + 1)
        FDerived.Stage = TDerivedStage::None;
    if (Depth() == 0) {
        FPrev = TPrev::None;
        return;
    }
    SelectClosed();
    const qsizetype groupStart = FLevels.back().GroupStart;
    FLevels.pop_back();
    TLevel& outer = Level();
    if (!(outer.Joined && outer.OperandStart >= 0))
        outer.OperandStart = groupStart;
    outer.Joined = false;
    FPrev = TPrev::Value;
}

void TSqlSecretMasker::Comma() {
    if (FHide.Active && Depth() == FHide.Depth && FHide.StopsAtComma)
        FHide.Active = false;
    switch (FInsert.Stage) {
    case TStage::Columns:
        if (Depth() == FInsert.Depth)
            FInsert.Secret.push_back(false);
        break;
    case TStage::Values:
        if (Depth() == FInsert.Depth + 1)
            ++FInsert.Item;
        break;
    case TStage::Select:
        if (Depth() == FInsert.Depth)
            ++FInsert.Item;
        break;
    case TStage::None:
        break;
    default:
        FInsert.Stage = TStage::None;
    }
    if (!FSelects.empty() && FSelects.back().Depth == Depth() && FSelects.back().Open)
        FSelects.back().Items.push_back(FValues.size());
    if (FDerived.Stage == TDerivedStage::Columns && Depth() == FDerived.Depth + 1)
        ++FDerived.Column;
    Level().OperandStart = -1;
    Level().Joined = false;
    FPrev = TPrev::None;
}

void TSqlSecretMasker::StatementEnd() {
    FLevels.assign(1, TLevel());
    FHide = THide();
    FInsert = TInsert();
    FSelects.clear();
    FDerived = TDerived();
    FPrev = TPrev::None;
    FConnect = false;
    FStatementStart = true;
}

// A SELECT opens a list of items; the keyword after the list (FROM, WHERE, ...) closes it.
void TSqlSecretMasker::SelectKeyword(unsigned AFlags) {
    if (DerivedNext(TDerivedStage::Closed) && (AFlags & As)) // "(SELECT ...) AS S (AD, SIFRE)"
        FDerived.Token = FTokens;
    if (AFlags & Select) {
        while (!FSelects.empty() && FSelects.back().Depth >= Depth())
            FSelects.pop_back();
        FSelects.push_back({Depth(), {FValues.size()}, true});
    } else if ((AFlags & EndsSelectList) && !FSelects.empty() && FSelects.back().Depth == Depth() &&
               FSelects.back().Open) {
        FSelects.back().Items.push_back(FValues.size());
        FSelects.back().Open = false;
    }
}

// The parenthesis at the current depth closes: a SELECT list inside it becomes a derived table's, whose
// alias and column list may follow.
void TSqlSecretMasker::SelectClosed() {
    while (!FSelects.empty() && FSelects.back().Depth > Depth())
        FSelects.pop_back();
    if (FSelects.empty() || FSelects.back().Depth != Depth())
        return;
    TSelectList& list = FSelects.back();
    if (list.Open)
        list.Items.push_back(FValues.size());
    FDerived = {TDerivedStage::Closed, Depth() - 1, std::move(list.Items), 0, FTokens};
    FSelects.pop_back();
}

// A name in a derived table's column list: a secret one masks the values of the item in its place.
void TSqlSecretMasker::DerivedColumn(bool ASecret) {
    const size_t column = FDerived.Column;
    if (!ASecret || column + 1 >= FDerived.Items.size())
        return;
    for (size_t k = FDerived.Items[column]; k < FDerived.Items[column + 1] && k < FValues.size(); ++k)
        if (FValues[k].Kind != TValueKind::Number || FValues[k].Depth == FDerived.Depth + 1)
            Hide(FValues[k]);
}

void TSqlSecretMasker::SecretValueFollows(bool AIsLiteral) {
    if (!FSecretName)
        return;
    FSecretName = false;
    if (FAssigned || AIsLiteral)
        StartHide(Depth(), true);
}

// A masking that starts inside one under way ends before it: only the commas of either may end it.
void TSqlSecretMasker::StartHide(int ADepth, bool AStopsAtComma) {
    if (FHide.Active && ADepth >= FHide.Depth) {
        if (ADepth == FHide.Depth)
            FHide.StopsAtComma = FHide.StopsAtComma && AStopsAtComma;
        return;
    }
    FHide = {true, ADepth, AStopsAtComma};
}

void TSqlSecretMasker::Operand(qsizetype AStart) {
    TLevel& level = Level();
    if (!(level.Joined && level.OperandStart >= 0))
        level.OperandStart = AStart;
    level.Joined = false;
}

bool TSqlSecretMasker::InSecretColumn() const {
    const TInsert& in = FInsert;
    const int depth = in.Stage == TStage::Values ? in.Depth + 1 : in.Depth;
    return (in.Stage == TStage::Values || in.Stage == TStage::Select) && Depth() >= depth &&
           in.Item < in.Secret.size() && in.Secret[in.Item];
}

// Masks the values from AFrom to the last one read; of the numbers only those of the operand's own depth
// ("CAST(:P AS VARCHAR(20)) AS SIFRE" keeps its 20). Runs passed before are passed over in one step, so
// that each value is read once however often an operand is named.
void TSqlSecretMasker::HideSince(qsizetype AFrom) {
    if (AFrom < 0 || FValues.empty())
        return;
    const qsizetype last = qsizetype(FValues.size()) - 1;
    qsizetype k = last;
    while (k >= 0 && FValues[size_t(k)].Start >= AFrom) {
        TValue& value = FValues[size_t(k)];
        if (value.RunFrom >= 0 && value.RunFrom <= k) {
            k = value.RunFrom - 1;
            continue;
        }
        if (value.Kind != TValueKind::Number || value.Depth == Depth())
            Hide(value);
        --k;
    }
    if (k < last)
        FValues[size_t(last)].RunFrom = k + 1;
}

void TSqlSecretMasker::Hide(TValue& AValue) {
    AValue.Hidden = true;
    if (AValue.Span >= 0)
        FHidden[size_t(AValue.Span)] = true;
    if (AValue.Kind == TValueKind::Param)
        FSecretParams.insert(FSql.mid(AValue.Start + 1, AValue.End - AValue.Start - 1).toUpper());
}

QString TSqlSecretMasker::Masked() const {
    QString out;
    qsizetype copied = 0;
    const auto& spans = FMap.Spans();
    auto value = FValues.begin();
    auto put = [&](qsizetype AStart, qsizetype AEnd, const QString& AText) {
        out += QStringView(FSql).mid(copied, AStart - copied);
        out += AText;
        copied = AEnd;
    };
    for (size_t k = 0; k <= spans.size(); ++k) {
        const qsizetype spanStart = k < spans.size() ? spans[k].Start : FSql.size();
        for (; value != FValues.end() && value->Start < spanStart; ++value)
            if (value->Hidden && (value->Kind == TValueKind::Number || value->Kind == TValueKind::Word))
                put(value->Start, value->End, SecretMask);
        if (k == spans.size())
            break;
        const TSpan& span = spans[k];
        if (FHidden[k]) {
            const QChar quote = FSql[span.Start];
            put(span.Start, span.End, quote + SecretMask + quote);
        } else if (span.Kind != TSqlSpanKind::QuotedName) {
            if (const QString text = RedactedSpan(span); !text.isNull())
                put(span.Start, span.End, text);
        }
    }
    if (copied == 0)
        return RedactStandaloneSecrets(FSql);
    out += QStringView(FSql).mid(copied);
    return RedactStandaloneSecrets(out);
}

// A literal's or comment's text with its content redacted; null when nothing changed.
QString TSqlSecretMasker::RedactedSpan(const TSpan& ASpan) const {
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

} // namespace

QString MaskSqlSecrets(const QString& Sql) {
    TSqlSecretMasker masker(Sql);
    masker.Scan();
    return masker.Masked();
}

TMaskedStatement MaskStatement(const QString& Sql, const std::vector<TSqlParamText>& Params) {
    TSqlSecretMasker masker(Sql);
    masker.Scan();
    TMaskedStatement masked{masker.Masked(), {}};
    masked.Values.reserve(Params.size());
    for (const TSqlParamText& p : Params)
        masked.Values.push_back(IsSecretName(p.Name) || masker.SecretParams().contains(p.Name.toUpper())
                                    ? SecretMask
                                    : RedactSecrets(p.Value));
    return masked;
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
