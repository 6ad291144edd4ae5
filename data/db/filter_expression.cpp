/*
 * Turns a filter text into a tree of TFilterNode and tests the current row of a dataset against
 * it. TFilterParser reads the text by recursive descent, from OR down through AND, NOT,
 * comparisons, LIKE, IN and IS, sums, products and signs to single values, with a cap on nesting
 * depth. BindNode resolves field names against a TDataSet and converts text literals compared with
 * typed fields, once for the whole filter. TEvaluator walks the tree for each row in three-valued
 * logic, where a Null gives Unknown. A TFilterExpression is built from text, must be bound before
 * Accepts whenever it names fields, and passes a row only when the result is True.
 */
#include "data/db/filter_expression.h"

#include "data/db/collation.h"
#include "data/db/dataset.h"
#include "data/db/variants.h"

#include <QDateTime>
#include <vector>

namespace {

// Concat is the "||" operator; Add also concatenates when either side is text.
enum class TOp { Eq, Ne, Lt, Le, Gt, Ge, Add, Sub, Mul, Div, Concat };

enum class TNodeKind {
    Literal,
    Field,
    Not,
    Neg,
    And,
    Or,
    Compare,
    Arith,
    Like,
    IsNull,
    In,
    Upper,
    Lower,
    Trim
};

// Deeper nesting than this is refused rather than risking the stack on a hostile text.
constexpr int MaxDepth = 200;

[[noreturn]] void FilterError(const QString& text, const QString& what) {
    // Every parse and bind error is thrown as EDatabaseError in the form Filter "<text>": <what>.
    throw EDatabaseError(QStringLiteral("Filter \"%1\": %2").arg(text, what));
}

} // namespace

// A single node type covers every kind. Args holds the operands in order: left and right for
// binary kinds, the tested value followed by the list items for In, and the single operand for
// Not, Neg, IsNull and the functions.
struct TFilterNode {
    TNodeKind Kind;
    TOp Op = TOp::Eq;
    bool Negated = false;
    bool Partial = false; // a text literal ending in "*"
    QString Name;         // a field's name
    QVariant Value;       // a literal as written
    // Left invalid unless BindNode converted a text literal; Eval takes it over Value when it is
    // set.
    QVariant Bound;       // a literal as a value of the field it is compared with
    // Set by BindNode for Field nodes and not owned; it points into the dataset that was bound.
    TField* Field = nullptr;
    std::vector<std::unique_ptr<TFilterNode>> Args;

    explicit TFilterNode(TNodeKind kind) : Kind(kind) {}
};

namespace {

using TNode = std::unique_ptr<TFilterNode>;

TNode MakeNode(TNodeKind kind, std::vector<TNode> args = {}) {
    auto node = std::make_unique<TFilterNode>(kind);
    node->Args = std::move(args);
    return node;
}

// Builds the vector by moving each node in, since an initializer list could only copy the
// move-only pointers.
template <typename... Nodes> std::vector<TNode> NodeList(Nodes&&... nodes) {
    std::vector<TNode> list;
    (list.push_back(std::forward<Nodes>(nodes)), ...);
    return list;
}

// ---- reading the text ----

enum class TTokenKind { End, Name, QuotedName, Text, Number, Symbol };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    QString Text;
    // Offset where the token starts; errors report it counted from 1.
    qsizetype Pos = 0;
};

class TFilterParser {
public:
    // Reads the first token at once, so FToken already holds it when Parse starts.
    explicit TFilterParser(const QString& text) : FText(text) { Advance(); }

    TNode Parse() {
        // Or is the lowest precedence level, so any token left over after it is trailing text and
        // an error.
        TNode root = Or();
        if (FToken.Kind != TTokenKind::End)
            Fail(QStringLiteral("unexpected \"%1\"").arg(FToken.Text));
        return root;
    }

private:
    [[noreturn]] void Fail(const QString& what) const {
        FilterError(FText, QStringLiteral("%1 at position %2").arg(what).arg(FToken.Pos + 1));
    }

    static bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

    // Skips white space. At the end of the text it yields an End token whose position is the
    // text's length.
    void Advance() {
        qsizetype i = FPos;
        while (i < FText.size() && FText[i].isSpace())
            ++i;
        FToken = {TTokenKind::End, {}, i};
        if (i >= FText.size()) {
            FPos = i;
            return;
        }
        const QChar c = FText[i];
        // 'text' is a text literal, while "name" and [name] are quoted field names. Inside quotes
        // a doubled quote stands for one, so 'O''Brien' reads as O'Brien. Brackets have no escape:
        // the first "]" closes them.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString value;
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= FText.size()) {
                    // Moved back to the opening quote, so the error points at where the quoted
                    // text began.
                    FToken.Pos = i;
                    Fail(QStringLiteral("the quoted text has no closing %1").arg(close));
                }
                if (FText[j] == close) {
                    if (close != u']' && j + 1 < FText.size() && FText[j + 1] == close) {
                        value += close;
                        ++j;
                        continue;
                    }
                    break;
                }
                value += FText[j];
            }
            FToken = {c == u'\'' ? TTokenKind::Text : TTokenKind::QuotedName, value, i};
            FPos = j + 1;
            return;
        }
        // Digits and dots are taken greedily without checking their form. A number may start with
        // "." when a digit follows, as in ".5". A text like "1.2.3" becomes one token and is
        // rejected in Primary.
        if (c.isDigit() || (c == u'.' && i + 1 < FText.size() && FText[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < FText.size() && (FText[j].isDigit() || FText[j] == u'.'))
                ++j;
            FToken = {TTokenKind::Number, FText.mid(i, j - i), i};
            FPos = j;
            return;
        }
        // Because digits are handled first, a name can never start with a digit. Keywords arrive
        // as Name tokens.
        if (IsNameChar(c)) {
            qsizetype j = i;
            while (j < FText.size() && IsNameChar(FText[j]))
                ++j;
            FToken = {TTokenKind::Name, FText.mid(i, j - i), i};
            FPos = j;
            return;
        }
        // Two-character symbols are tried first, so "<=" is not read as "<" followed by "=".
        static const QString pairs[] = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                        QStringLiteral(">="), QStringLiteral("||")};
        for (const QString& p : pairs)
            if (QStringView(FText).mid(i, 2) == p) {
                FToken = {TTokenKind::Symbol, p, i};
                FPos = i + 2;
                return;
            }
        // Any other character is an error at its own position.
        if (!QStringLiteral("=<>+-*/(),").contains(c)) {
            FToken.Text = c;
            Fail(QStringLiteral("unexpected \"%1\"").arg(c));
        }
        FToken = {TTokenKind::Symbol, QString(c), i};
        FPos = i + 1;
    }

    bool IsKeyword(const char* word) const {
        // Only unquoted names can be keywords, so [OR] or "AND" stays a field name.
        return FToken.Kind == TTokenKind::Name &&
               FToken.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsSymbol(const char* symbol) const {
        return FToken.Kind == TTokenKind::Symbol && FToken.Text == QLatin1String(symbol);
    }
    bool TakeKeyword(const char* word) {
        if (!IsKeyword(word))
            return false;
        Advance();
        return true;
    }
    bool TakeSymbol(const char* symbol) {
        if (!IsSymbol(symbol))
            return false;
        Advance();
        return true;
    }
    void Expect(const char* symbol) {
        // Errors at the end of the text say so, so a missing ")" is reported plainly.
        if (!TakeSymbol(symbol))
            Fail(FToken.Kind == TTokenKind::End ? QStringLiteral("\"%1\" missing at the end").arg(symbol)
                                                : QStringLiteral("\"%1\" expected").arg(symbol));
    }

    // Counts how deep the reading is, for as long as one level lasts.
    class TLevel {
    public:
        explicit TLevel(TFilterParser& parser) : FParser(parser) {
            if (++FParser.FDepth > MaxDepth)
                FParser.Fail(QStringLiteral("the expression nests too deeply"));
        }
        ~TLevel() { --FParser.FDepth; }
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

    private:
        TFilterParser& FParser;
    };

    TNode Or() {
        const TLevel level(*this);
        TNode left = And();
        // Left-associative: "a OR b OR c" becomes Or(Or(a, b), c).
        while (TakeKeyword("OR"))
            left = MakeNode(TNodeKind::Or, NodeList(std::move(left), And()));
        return left;
    }

    TNode And() {
        TNode left = Not();
        // Or's operands are built here, which is why AND binds tighter than OR.
        while (TakeKeyword("AND"))
            left = MakeNode(TNodeKind::And, NodeList(std::move(left), Not()));
        return left;
    }

    TNode Not() {
        const TLevel level(*this);
        // NOT applies to a whole predicate, so "NOT a = 1" is Not(a = 1); a repeated NOT recurses.
        if (TakeKeyword("NOT"))
            return MakeNode(TNodeKind::Not, NodeList(Not()));
        return Predicate();
    }

    static bool IsNullLiteral(const TNode& node) {
        // The NULL keyword is the only literal whose Value is invalid.
        return node->Kind == TNodeKind::Literal && !node->Value.isValid();
    }

    TNode Predicate() {
        // A predicate takes at most one comparison. In "a = b = c" the second "=" is left unread
        // and later fails as unexpected.
        TNode left = Sum();
        static const std::pair<const char*, TOp> comparisons[] = {
            {"=", TOp::Eq},  {"<>", TOp::Ne}, {"!=", TOp::Ne}, {"<", TOp::Lt},
            {"<=", TOp::Le}, {">", TOp::Gt},  {">=", TOp::Ge}};
        for (const auto& [symbol, op] : comparisons)
            if (TakeSymbol(symbol)) {
                TNode right = Sum();
                // "x = NULL" and "NULL <> x" become IsNull tests, so they are true or false and
                // never Unknown. For "NULL = NULL" the NULL literal itself is tested, which is
                // true.
                if ((op == TOp::Eq || op == TOp::Ne) && (IsNullLiteral(left) || IsNullLiteral(right))) {
                    TNode tested = IsNullLiteral(left) ? std::move(right) : std::move(left);
                    TNode node = MakeNode(TNodeKind::IsNull, NodeList(std::move(tested)));
                    node->Negated = op == TOp::Ne;
                    return node;
                }
                TNode node = MakeNode(TNodeKind::Compare, NodeList(std::move(left), std::move(right)));
                node->Op = op;
                return node;
            }
        if (TakeKeyword("IS")) {
            TNode node = MakeNode(TNodeKind::IsNull, NodeList(std::move(left)));
            // Only IS NULL and IS NOT NULL are accepted.
            node->Negated = TakeKeyword("NOT");
            if (!TakeKeyword("NULL"))
                Fail(QStringLiteral("NULL expected after IS"));
            return node;
        }
        // A NOT after a left operand can only lead into LIKE or IN, as in "a NOT LIKE p" or "a NOT
        // IN (...)".
        const bool negated = TakeKeyword("NOT");
        if (TakeKeyword("LIKE")) {
            TNode node = MakeNode(TNodeKind::Like, NodeList(std::move(left), Sum()));
            node->Negated = negated;
            return node;
        }
        if (TakeKeyword("IN")) {
            Expect("(");
            TNode node = MakeNode(TNodeKind::In, NodeList(std::move(left)));
            node->Negated = negated;
            // The list needs at least one item; "IN ()" fails in Primary as an unexpected ")".
            do
                node->Args.push_back(Sum());
            while (TakeSymbol(","));
            Expect(")");
            return node;
        }
        if (negated)
            Fail(QStringLiteral("LIKE or IN expected after NOT"));
        return left;
    }

    TNode Sum() {
        // "+", "-" and "||" share one precedence and run left to right. For example, 'a' || 1 + 2
        // is (('a' || 1) + 2): "a1" plus 2 concatenates because one side is text, giving "a12".
        TNode left = Product();
        for (;;) {
            TOp op;
            if (TakeSymbol("+"))
                op = TOp::Add;
            else if (TakeSymbol("-"))
                op = TOp::Sub;
            else if (TakeSymbol("||"))
                op = TOp::Concat;
            else
                return left;
            left = MakeNode(TNodeKind::Arith, NodeList(std::move(left), Product()));
            left->Op = op;
        }
    }

    TNode Product() {
        // Operands come from Unary, so "*" and "/" bind tighter than the operators of Sum.
        TNode left = Unary();
        for (;;) {
            TOp op;
            if (TakeSymbol("*"))
                op = TOp::Mul;
            else if (TakeSymbol("/"))
                op = TOp::Div;
            else
                return left;
            left = MakeNode(TNodeKind::Arith, NodeList(std::move(left), Unary()));
            left->Op = op;
        }
    }

    TNode Unary() {
        const TLevel level(*this);
        // A leading "-" builds a Neg node, and a leading "+" is simply dropped.
        if (TakeSymbol("-"))
            return MakeNode(TNodeKind::Neg, NodeList(Unary()));
        if (TakeSymbol("+"))
            return Unary();
        return Primary();
    }

    TNode Literal(QVariant value) {
        TNode node = MakeNode(TNodeKind::Literal);
        node->Value = std::move(value);
        return node;
    }

    TNode Primary() {
        // Copied because Advance overwrites FToken before the token is used.
        const TToken token = FToken;
        switch (token.Kind) {
        case TTokenKind::End:
            // Fail never returns, so no case below falls through from here.
            Fail(QStringLiteral("a value is missing at the end"));
        case TTokenKind::Text: {
            Advance();
            TNode node = Literal(token.Text);
            node->Partial = token.Text.endsWith(u'*');
            return node;
        }
        case TTokenKind::Number: {
            // Whole numbers as integers, others as exact decimals (compared with a decimal column digit for
            // digit); only what has more digits than a decimal holds becomes a double.
            bool ok = false;
            QVariant value;
            // "42" becomes a 64-bit integer and "1.5" a TBcd. A whole number too big for 64 bits,
            // such as twenty nines, fails toLongLong and is tried as a decimal. Only if that fails
            // too does it become a double.
            if (!token.Text.contains(u'.'))
                value = token.Text.toLongLong(&ok);
            if (TBcd decimal; !ok && TBcd::TryParse(token.Text, decimal, InvariantFormatSettings())) {
                value = QVariant::fromValue(decimal);
                ok = true;
            }
            if (!ok)
                value = token.Text.toDouble(&ok);
            if (!ok)
                Fail(QStringLiteral("\"%1\" is not a number").arg(token.Text));
            Advance();
            return Literal(value);
        }
        case TTokenKind::QuotedName:
            Advance();
            return FieldNode(token.Text);
        case TTokenKind::Symbol:
            if (TakeSymbol("(")) {
                TNode inner = Or();
                Expect(")");
                return inner;
            }
            Fail(QStringLiteral("unexpected \"%1\"").arg(token.Text));
        case TTokenKind::Name:
            break;
        }
        // These words are literals only as bare names; written in quotes or brackets they are
        // field names.
        if (TakeKeyword("NULL"))
            return Literal(QVariant());
        if (TakeKeyword("TRUE"))
            return Literal(true);
        if (TakeKeyword("FALSE"))
            return Literal(false);
        static const std::pair<const char*, TNodeKind> functions[] = {
            {"UPPER", TNodeKind::Upper}, {"LOWER", TNodeKind::Lower}, {"TRIM", TNodeKind::Trim}};
        // The name is consumed, and it is a function only when "(" follows. A field called Upper
        // therefore still works when no "(" comes after it.
        Advance();
        if (IsSymbol("("))
            for (const auto& [name, kind] : functions)
                if (token.Text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                    Advance();
                    // The argument is a full expression and may use OR or AND.
                    TNode node = MakeNode(kind, NodeList(Or()));
                    Expect(")");
                    return node;
                }
        return FieldNode(token.Text);
    }

    TNode FieldNode(const QString& name) {
        TNode node = MakeNode(TNodeKind::Field);
        node->Name = name;
        return node;
    }

    const QString& FText;
    qsizetype FPos = 0;
    TToken FToken;
    int FDepth = 0;
};

// ---- binding ----

// A text read as a value of the field's type: by the format settings, or in ISO form for dates and times.
QVariant ValueForField(const TField& field, const QString& text, const QString& filter) {
    // The field's own conversion by the format settings is tried first. Any Exception from it
    // falls back to the ISO forms, which are tried only for date, time and time-stamp fields; any
    // other type fails.
    try {
        return field.ConvertValue(text);
    } catch (const Exception&) {
    }
    QVariant iso;
    bool valid = false;
    switch (field.DataType()) {
    case TFieldType::ftDate: {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        valid = d.isValid();
        iso = d;
        break;
    }
    case TFieldType::ftTime: {
        const QTime t = QTime::fromString(text, Qt::ISODateWithMs);
        valid = t.isValid();
        iso = t;
        break;
    }
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftTimeStampOffset: {
        TDateTime dt = 0;
        valid = TryISOStrToDateTime(text, dt);
        iso = dt;
        break;
    }
    default:
        break;
    }
    if (!valid)
        FilterError(filter,
                    QStringLiteral("'%1' is not a valid value for field '%2'").arg(text, field.FieldName()));
    // The ISO value goes through ConvertValue again, so the bound value has the same variant type
    // the field itself yields.
    return field.ConvertValue(iso);
}

// Walks the whole tree, so an unknown field name fails once at Bind rather than on each row.
void BindNode(TFilterNode& node, const TDataSet& dataSet, const QString& filter) {
    if (node.Kind == TNodeKind::Field) {
        node.Field = dataSet.FindField(node.Name);
        if (!node.Field)
            FilterError(filter, QStringLiteral("field '%1' not found").arg(node.Name));
        return;
    }
    for (TNode& arg : node.Args)
        BindNode(*arg, dataSet, filter);
    // Only Compare and In nodes get their literals converted.
    if (node.Kind != TNodeKind::Compare && node.Kind != TNodeKind::In)
        return;
    // Text values compared with a field become values of the field's type once, not once per row.
    const TField* field = node.Args[0]->Field;
    for (size_t i = 0; i < node.Args.size(); ++i) {
        if (node.Kind == TNodeKind::Compare && i == 0 && !field)
            field = node.Args[1]->Field;
        TFilterNode& arg = *node.Args[i];
        // Reset first, so binding again to another dataset drops a conversion left from the old
        // one.
        arg.Bound = QVariant();
        // String and memo fields are compared as text, so a literal against them stays text and
        // keeps its "*" for partial matching.
        if (arg.Kind == TNodeKind::Literal && arg.Value.typeId() == QMetaType::QString && field &&
            !IsStringType(field->DataType()) && !IsTextBlobType(field->DataType()))
            arg.Bound = ValueForField(*field, arg.Value.toString(), filter);
    }
}

// ---- evaluating ----

enum class TLogic { False, True, Unknown };

QVariant FromLogic(TLogic value) {
    // Unknown is carried as a Null variant, so it travels on through outer nodes like any other
    // Null.
    return value == TLogic::Unknown ? QVariant() : QVariant(value == TLogic::True);
}

TLogic ToLogic(const QVariant& value) {
    if (VarIsNull(value))
        return TLogic::Unknown;
    // A text used as a condition counts as Unknown instead of being converted, so a row fails on
    // it.
    if (value.typeId() == QMetaType::QString)
        return TLogic::Unknown;
    return VarToBool(value) ? TLogic::True : TLogic::False;
}

bool IsText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

bool IsWhole(const QVariant& v) {
    // Bool counts as whole, so TRUE + 1 is integer arithmetic giving 2.
    return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool;
}

bool IsExact(const QVariant& v) {
    return IsWhole(v) || VarIsBcd(v);
}

// "%" any run of characters, "_" one; the last "%" is where a failed match tries again.
bool LikeMatches(const QString& text, const QString& pattern) {
    // There is no escape character, so "%" and "_" are always wildcards. Example: text "abcbd"
    // with pattern "a%bd". After "a", the "%" is remembered; "b" matches but "c" fails against
    // "d". Retries restart one character later each time until "bd" matches at the end. An empty
    // pattern matches only empty text.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || (pattern[p] != u'%' && pattern[p] == text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // "%" signs left over at the end of the pattern match the empty rest of the text.
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

class TEvaluator {
public:
    explicit TEvaluator(TFilterOptions options)
        : FNoCase(options.testFlag(foCaseInsensitive)), FPartial(!options.testFlag(foNoPartialCompare)) {}

    QVariant Eval(const TFilterNode& node) const {
        switch (node.Kind) {
        case TNodeKind::Literal:
            // A bound literal yields its converted value, and any other literal yields its text as
            // written.
            return node.Bound.isValid() ? node.Bound : node.Value;
        case TNodeKind::Field:
            // Reads the current row, so Bind must have set Field first.
            return node.Field->Value();
        case TNodeKind::Not: {
            const TLogic v = ToLogic(Eval(*node.Args[0]));
            return FromLogic(v == TLogic::Unknown ? v : (v == TLogic::True ? TLogic::False : TLogic::True));
        }
        case TNodeKind::And:
        case TNodeKind::Or:
            return FromLogic(Junction(node));
        case TNodeKind::Neg:
            // Computed as 0 minus the value, so a whole number stays an integer. A text that is no
            // number gives Null.
            return Arith(TOp::Sub, QVariant(0LL), Eval(*node.Args[0]));
        case TNodeKind::Arith:
            return Arith(node.Op, Eval(*node.Args[0]), Eval(*node.Args[1]));
        case TNodeKind::Compare:
            return FromLogic(Compare(node));
        case TNodeKind::IsNull:
            // Yields a plain bool and never Unknown.
            return VarIsNull(Eval(*node.Args[0])) != node.Negated;
        case TNodeKind::Like:
            return FromLogic(Like(node));
        case TNodeKind::In:
            return FromLogic(In(node));
        case TNodeKind::Upper:
        case TNodeKind::Lower:
        case TNodeKind::Trim: {
            const QVariant v = Eval(*node.Args[0]);
            if (VarIsNull(v))
                return {};
            const QString s = VarToStr(v);
            return node.Kind == TNodeKind::Upper   ? Collation::Upper(s)
                   : node.Kind == TNodeKind::Lower ? Collation::Fold(s)
                                                   : s.trimmed();
        }
        }
        return {};
    }

private:
    // If the left side already decides, the right side is not evaluated. The deciding value also
    // beats Unknown: Unknown AND False is False, and Unknown OR True is True.
    TLogic Junction(const TFilterNode& node) const {
        const bool isAnd = node.Kind == TNodeKind::And;
        const TLogic deciding = isAnd ? TLogic::False : TLogic::True;
        const TLogic left = ToLogic(Eval(*node.Args[0]));
        if (left == deciding)
            return deciding;
        const TLogic right = ToLogic(Eval(*node.Args[1]));
        if (right == deciding)
            return deciding;
        return left == TLogic::Unknown || right == TLogic::Unknown ? TLogic::Unknown
                                                                   : (isAnd ? TLogic::True : TLogic::False);
    }

    // Whether two values are equal; a text literal ending in "*" matches texts that begin with the rest.
    bool Same(const QVariant& a, const TFilterNode& bNode, const QVariant& b) const {
        if (IsText(a) && IsText(b)) {
            // The "*" applies only when partial compare is on and the literal was not converted.
            // For example, Name = 'Sm*' passes "Smith".
            if (FPartial && bNode.Kind == TNodeKind::Literal && bNode.Partial && !bNode.Bound.isValid())
                return Collation::StartsWith(a.toString(), b.toString().chopped(1), FNoCase);
            return Collation::Equal(a.toString(), b.toString(), FNoCase);
        }
        return CompareVariants(a, b, FNoCase) == 0;
    }

    TLogic Compare(const TFilterNode& node) const {
        const QVariant a = Eval(*node.Args[0]), b = Eval(*node.Args[1]);
        if (VarIsNull(a) || VarIsNull(b))
            return TLogic::Unknown;
        bool result;
        if (node.Op == TOp::Eq || node.Op == TOp::Ne) {
            // If only the left side is a partial literal, the sides are swapped, so "'Sm*' = Name"
            // still treats "*" as a prefix mark. When both sides are partial, the right one is
            // used.
            const bool same = node.Args[0]->Partial && !node.Args[1]->Partial ? Same(b, *node.Args[0], a)
                                                                              : Same(a, *node.Args[1], b);
            result = same == (node.Op == TOp::Eq);
        } else {
            // Ordering comparisons never treat "*" as special.
            const int c = IsText(a) && IsText(b) ? Collation::Compare(a.toString(), b.toString(), FNoCase)
                                                 : CompareVariants(a, b, FNoCase);
            result = node.Op == TOp::Lt   ? c < 0
                     : node.Op == TOp::Le ? c <= 0
                     : node.Op == TOp::Gt ? c > 0
                                          : c >= 0;
        }
        return result ? TLogic::True : TLogic::False;
    }

    TLogic Like(const TFilterNode& node) const {
        const QVariant a = Eval(*node.Args[0]), p = Eval(*node.Args[1]);
        if (VarIsNull(a) || VarIsNull(p))
            return TLogic::Unknown;
        const bool match = FNoCase ? LikeMatches(Collation::Fold(VarToStr(a)), Collation::Fold(VarToStr(p)))
                                   : LikeMatches(VarToStr(a), VarToStr(p));
        return match != node.Negated ? TLogic::True : TLogic::False;
    }

    TLogic In(const TFilterNode& node) const {
        const QVariant a = Eval(*node.Args[0]);
        if (VarIsNull(a))
            return TLogic::Unknown;
        // As in SQL: no match with a Null in the list is unknown, so NOT IN passes no row then.
        bool found = false, nullSeen = false;
        // Stops at the first match, so a Null after it does not matter.
        for (size_t i = 1; i < node.Args.size() && !found; ++i) {
            const QVariant b = Eval(*node.Args[i]);
            nullSeen = nullSeen || VarIsNull(b);
            found = !VarIsNull(b) && Same(a, *node.Args[i], b);
        }
        if (!found && nullSeen)
            return TLogic::Unknown;
        return found != node.Negated ? TLogic::True : TLogic::False;
    }

    // The rules apply in order: a Null gives Null; concatenation; 64-bit integer arithmetic while
    // it does not overflow; exact decimal sums; and otherwise doubles. For example,
    // 9223372036854775807 + 1 overflows and, with no decimal on either side, becomes a double.
    // Division is never integer, so 7 / 2 gives 3.5.
    static QVariant Arith(TOp op, const QVariant& a, const QVariant& b) {
        if (VarIsNull(a) || VarIsNull(b))
            return {};
        if (op == TOp::Concat || (op == TOp::Add && (IsText(a) || IsText(b))))
            return VarToStr(a) + VarToStr(b);
        if (IsWhole(a) && IsWhole(b) && op != TOp::Div) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            qint64 r;
            const bool overflow = op == TOp::Add   ? __builtin_add_overflow(x, y, &r)
                                  : op == TOp::Sub ? __builtin_sub_overflow(x, y, &r)
                                                   : __builtin_mul_overflow(x, y, &r);
            if (!overflow)
                return static_cast<qlonglong>(r);
        }
        // Taken only when at least one side is a decimal. Products and quotients of decimals go on
        // to doubles.
        if ((op == TOp::Add || op == TOp::Sub) && IsExact(a) && IsExact(b) && (VarIsBcd(a) || VarIsBcd(b))) {
            // Sums of decimals keep every digit, unless they outgrow a decimal.
            try {
                const TBcd y = VarToBcd(b);
                return QVariant::fromValue(VarToBcd(a) + (op == TOp::Add ? y : -y));
            } catch (const EConvertError&) {
            }
        }
        double x, y;
        try {
            x = VarToFloat(a);
            y = VarToFloat(b);
        } catch (const Exception&) {
            return {}; // a text that is no number: the row does not pass
        }
        switch (op) {
        case TOp::Add:
            return x + y;
        case TOp::Sub:
            return x - y;
        case TOp::Mul:
            return x * y;
        default:
            // Dividing by zero gives Null, so the row does not pass.
            return y == 0 ? QVariant() : QVariant(x / y);
        }
    }

    bool FNoCase;
    bool FPartial;
};

} // namespace

TFilterExpression::TFilterExpression() = default;

TFilterExpression::TFilterExpression(const QString& text) {
    // A blank text leaves no tree, so every row passes. A parse error throws from the constructor.
    if (!text.trimmed().isEmpty())
        FRoot = TFilterParser(text).Parse();
    FText = text;
}

TFilterExpression::~TFilterExpression() = default;
TFilterExpression::TFilterExpression(TFilterExpression&&) noexcept = default;
TFilterExpression& TFilterExpression::operator=(TFilterExpression&&) noexcept = default;

void TFilterExpression::Bind(const TDataSet& dataSet) {
    // Needed before Accepts whenever the text names fields.
    if (FRoot)
        BindNode(*FRoot, dataSet, FText);
}

bool TFilterExpression::Accepts(TFilterOptions options) const {
    if (!FRoot)
        return true;
    try {
        // Both Unknown and False reject the row.
        return ToLogic(TEvaluator(options).Eval(*FRoot)) == TLogic::True;
    } catch (const EConvertError&) {
        return false; // a value that cannot be read as a number or a truth: the row does not pass
    }
}
