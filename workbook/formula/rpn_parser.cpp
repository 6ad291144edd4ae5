/*
 * Turns infix formula text into a list of tokens in postfix order. Tokenize cuts the text at the
 * separators given by SetSeparators, and Emit makes each piece a token; FOnParseToken, when set,
 * gives the token its type and priority. Convert checks that operands and operators alternate and
 * orders the tokens with a stack of operators and a stack of open calls. ComputeSubtrees then
 * sizes each token's subtree. FInTokensList owns the tokens and FSpareTokens recycles them, while
 * FOutTokensList only points into them, so it lasts until the next Clear.
 */
#include "workbook/formula/rpn_parser.h"

#include "platform/exception.h"
#include "workbook/core/xls_value.h"
#include "workbook/formula/xls_functions.h"

namespace {

[[noreturn]] void Malformed() {
    throw Exception(QStringLiteral("Malformed expression"));
}

bool IsPostfix(const TToken& t) {
    return t.IsOperator("%");
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Digits, a decimal part perhaps and an "E": what stands before the sign of an exponent.
bool IsMantissa(QStringView Text) {
    // "1.5E" and "12e" pass, so a sign right after them belongs to the number; "E", "1.5" and
    // ".5E" fail. A comma also counts as a decimal mark.
    qsizetype i = 0;
    while (i < Text.size() && IsDigit(Text[i]))
        ++i;
    if (i == 0)
        return false;
    if (i < Text.size() && (Text[i] == u'.' || Text[i] == u','))
        for (++i; i < Text.size() && IsDigit(Text[i]);)
            ++i;
    return i + 1 == Text.size() && (Text[i] == u'e' || Text[i] == u'E');
}

} // namespace

int TToken::OperandCount() const {
    // ArgCounter counts a call's separators, so SUM(1,2,3) takes 3 operands, and a call with empty
    // parentheses takes none. A ")" token takes the one text it encloses, a sign or "%" one, and
    // any other operator two.
    if (TokenType == ttFunction)
        return HaveArgs ? ArgCounter + 1 : 0;
    if (TokenType != ttOperator)
        return 0;
    return ArgCounter == 1 || Value == u')' ? 1 : 2;
}

// The tokens go back to the pool: a workbook's save compiles every formula, and a token made anew for
// each word of each would cost more than the compiling.
void TRPNParser::Clear() {
    FOutTokensList.clear();
    for (auto& token : FInTokensList)
        FSpareTokens.push_back(std::move(token));
    FInTokensList.clear();
}

std::unique_ptr<TToken> TRPNParser::MakeToken(QStringView Text, bool Unary) {
    std::unique_ptr<TToken> token;
    if (FSpareTokens.empty()) {
        token = std::make_unique<TToken>();
    } else {
        token = std::move(FSpareTokens.back());
        FSpareTokens.pop_back();
        // Every field as a new token has it; the text keeps its room for the next.
        QString value = std::move(token->Value);
        *token = TToken();
        token->Value = std::move(value);
    }
    token->Value.resize(0);
    token->Value.append(Text);
    // ArgCounter 1 marks a one-operand operator: a sign the tokenizer found unary, or "%".
    token->ArgCounter = Unary || Text == u"%" ? 1 : 0;
    if (FOnParseToken)
        FOnParseToken(*token);
    return token;
}

void TRPNParser::Emit(QStringView Text, bool Unary) {
    Text = Text.trimmed();
    if (Text.isEmpty())
        return;
    // An empty argument: right after "(" or a separator, or right before ")".
    const TToken* prev = FInTokensList.empty() ? nullptr : FInTokensList.back().get();
    const bool closes = Text == FArgSeparator || Text == u")";
    // In "F(1,,2)" the second separator follows a separator, in "F(,1)" the separator follows "(",
    // and in "F(1,)" the ")" follows a separator. Each of these gets a missing-argument token
    // first. "F()" gets none and stays a call without arguments.
    if (closes && prev && prev->TokenType == ttArgSeparator)
        FInTokensList.push_back(MakeToken(MissingArgText, false));
    else if (Text == FArgSeparator && prev && prev->IsOperator("("))
        FInTokensList.push_back(MakeToken(MissingArgText, false));
    FInTokensList.push_back(MakeToken(Text, Unary));
}

void TRPNParser::InsertInToken(int Index, const QString& Text) {
    FInTokensList.insert(FInTokensList.begin() + Index, MakeToken(Text, false));
}

void TRPNParser::SwapInTokens(int A, int B) {
    std::swap(FInTokensList.at(size_t(A)), FInTokensList.at(size_t(B)));
}

// In "2*-3" the "-" is a sign, while in "(1)-3" and "5%-1" it is not.
bool TRPNParser::SignIsUnary() const {
    if (FInTokensList.empty())
        return true;
    const TToken& prev = *FInTokensList.back();
    if (prev.TokenType == ttArgSeparator)
        return true;
    return prev.TokenType == ttOperator && !prev.IsOperator(")") && !IsPostfix(prev);
}

qsizetype TRPNParser::MatchSeparator(qsizetype At) const {
    // Most characters of a formula start no separator: they are told apart without a comparison.
    const QChar c = FExpression[At];
    // Characters below the size of FAsciiStarts are looked up in it; others are searched in
    // FSeparatorStarts.
    if (c.unicode() < FAsciiStarts.size() ? !FAsciiStarts[c.unicode()] : !FSeparatorStarts.contains(c))
        return 0;
    const QStringView rest = QStringView(FExpression).mid(At);
    // The longest match wins, so when both "<" and "<=" are separators, "<=" is taken.
    qsizetype best = 0;
    for (const QString& sep : FSeparators)
        if (sep.size() > best && sep[0] == c && rest.startsWith(sep))
            best = sep.size();
    return best;
}

void TRPNParser::SetSeparators(const QStringList& ASeparators, const QString& AArgSeparator) {
    FSeparators = ASeparators;
    FArgSeparator = AArgSeparator;
    FSeparatorStarts.clear();
    FAsciiStarts.fill(false);
    for (const QString& sep : FSeparators) {
        if (sep.isEmpty())
            continue;
        if (!FSeparatorStarts.contains(sep[0]))
            FSeparatorStarts += sep[0];
        if (sep[0].unicode() < FAsciiStarts.size())
            FAsciiStarts[sep[0].unicode()] = true;
    }
}

// The error constant that Expression holds at At, whatever its case; nullptr when none.
const QString* TRPNParser::ErrorConstantAt(qsizetype At) const {
    const QStringView text = QStringView(FExpression).mid(At);
    // The texts are tried in list order, without case. The list's own text is returned, so the
    // formula gets its spelling.
    for (const QString& error : XLSErrorTexts())
        if (text.left(error.size()).compare(error, Qt::CaseInsensitive) == 0)
            return &error;
    return nullptr;
}

void TRPNParser::Tokenize(const QString& AExpression) {
    Clear();
    FExpression = AExpression;
    const QStringView expression(FExpression);
    // The token being read runs from start up to the character at hand.
    qsizetype start = 0;
    const auto current = [&](qsizetype End) { return expression.sliced(start, End - start); };
    bool inString = false, inName = false;
    for (qsizetype i = 0; i < expression.size(); ++i) {
        const QChar c = expression[i];
        if (inString || inName) {
            const QChar quote = inString ? u'"' : u'\'';
            if (c != quote)
                continue;
            if (i + 1 < expression.size() && expression[i + 1] == quote) { // doubled quote inside
                ++i;
                continue;
            }
            // A string in double quotes ends the piece at its closing quote. A name in single
            // quotes does not, so 'Sheet 1'!A1 stays one piece.
            if (inString)
                Emit(current(i + 1)), start = i + 1;
            inString = inName = false;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            (c == u'"' ? inString : inName) = true;
            continue;
        }
        // This applies only when nothing else has started the piece, so a "#" inside a name stays
        // in it.
        if (c == u'#' && current(i).trimmed().isEmpty()) {
            // Error constants are one token although "/" and "?" are otherwise separators.
            if (const QString* error = ErrorConstantAt(i)) {
                Emit(*error);
                i += error->size() - 1;
                start = i + 1;
                continue;
            }
        }
        if (c == u':') {
            // A ":" is a token of its own only when nothing precedes it in the piece, as after
            // ")". In "A1:B2" it stays inside, and the range is one operand.
            if (current(i).trimmed().isEmpty()) {
                Emit(u":");
                start = i + 1;
            }
            continue;
        }
        // "1E+5" stays one piece.
        if ((c == u'+' || c == u'-') && IsMantissa(current(i).trimmed()))
            continue; // exponent sign
        const qsizetype sepLength = MatchSeparator(i);
        if (sepLength == 0)
            continue;
        Emit(current(i));
        const QStringView sep = expression.sliced(i, sepLength);
        Emit(sep, (sep == u"+" || sep == u"-") && SignIsUnary());
        i += sepLength - 1;
        start = i + 1;
    }
    if (inString || inName)
        Malformed();
    Emit(current(expression.size()));
}

// Operands and operators must alternate as infix text has them.
void TRPNParser::CheckInfix() const {
    // An operand may start at the beginning and after a binary operator, a separator or a prefix
    // sign. "1+*2" fails at "*", "(1)2" at "2", and text ending in "+" at the end.
    bool expectOperand = true;
    for (size_t i = 0; i < FInTokensList.size(); ++i) {
        const TToken& token = *FInTokensList[i];
        const bool prefix = token.TokenType == ttOperator && token.ArgCounter == 1 && !IsPostfix(token);
        if (expectOperand) {
            if (token.TokenType == ttOperand)
                expectOperand = false;
            else if (token.IsOperator(")") && i >= 2 && FInTokensList[i - 1]->IsOperator("(") &&
                     FInTokensList[i - 2]->TokenType == ttFunction)
                expectOperand = false; // a call without arguments
            else if (token.TokenType != ttFunction && !token.IsOperator("(") && !prefix)
                Malformed();
        } else if (token.TokenType == ttArgSeparator) {
            expectOperand = true;
        } else if (token.TokenType != ttOperator || token.IsOperator("(") || prefix) {
            Malformed();
        } else if (!token.IsOperator(")") && !IsPostfix(token)) {
            expectOperand = true;
        }
    }
    if (expectOperand)
        Malformed();
}

void TRPNParser::Convert() {
    CheckInfix();
    FOutTokensList.clear();
    // functions holds the calls not yet closed. BraceCounter counts the parentheses open inside
    // the innermost call, its own included: a separator belongs to the call only at count 1, and
    // the call's own ")" brings the count to 0.
    std::vector<TToken*> operators, functions;
    auto popTo = [&](std::vector<TToken*>& stack) {
        FOutTokensList.push_back(stack.back());
        stack.pop_back();
    };
    // Moves operators to the output down to the nearest "(", which stays; false when there is none.
    auto unwindToParen = [&]() {
        while (!operators.empty() && !operators.back()->IsOperator("("))
            popTo(operators);
        return !operators.empty();
    };
    for (size_t i = 0; i < FInTokensList.size(); ++i) {
        TToken* token = FInTokensList[i].get();
        switch (token->TokenType) {
        case ttOperand:
            FOutTokensList.push_back(token);
            if (!functions.empty())
                functions.back()->HaveArgs = true;
            break;
        case ttFunction:
            if (i + 1 >= FInTokensList.size() || !FInTokensList[i + 1]->IsOperator("("))
                Malformed();
            if (!functions.empty())
                functions.back()->HaveArgs = true;
            token->ArgCounter = token->BraceCounter = 0;
            token->HaveArgs = false;
            functions.push_back(token);
            break;
        case ttArgSeparator:
            if (functions.empty() || functions.back()->BraceCounter != 1 || !unwindToParen())
                Malformed();
            ++functions.back()->ArgCounter;
            break;
        case ttOperator:
            if (token->IsOperator("(")) {
                operators.push_back(token);
                if (!functions.empty())
                    ++functions.back()->BraceCounter;
            } else if (token->IsOperator(")")) {
                if (!unwindToParen())
                    Malformed();
                // A ")" that closes a call puts the call on the output in its place, so "SUM(1,2)"
                // gives 1 2 SUM with two operands.
                operators.pop_back();
                if (!functions.empty() && --functions.back()->BraceCounter == 0)
                    popTo(functions);
                else
                    FOutTokensList.push_back(token); // a parenthesis token
            } else if (token->ArgCounter == 1) {
                if (IsPostfix(*token)) {
                    // Applies to what stands before it, so it never waits on the stack.
                    while (!operators.empty() && !operators.back()->IsOperator("(") &&
                           operators.back()->Priority >= token->Priority)
                        popTo(operators);
                    FOutTokensList.push_back(token);
                } else {
                    operators.push_back(token); // a prefix sign applies to what follows
                }
            } else {
                // Operators of equal priority are popped first, so "1-2-3" gives 1 2 - 3 -, worked
                // left to right.
                while (!operators.empty() && !operators.back()->IsOperator("(") &&
                       operators.back()->Priority >= token->Priority)
                    popTo(operators);
                operators.push_back(token);
            }
            break;
        }
    }
    while (!operators.empty()) {
        if (operators.back()->IsOperator("("))
            Malformed();
        popTo(operators);
    }
    if (!functions.empty())
        Malformed();
    ComputeSubtrees();
}

void TRPNParser::ComputeSubtrees() {
    // depth is the number of subtrees on the output so far. Each token takes its operands from the
    // top and sums their subtrees, stepping back over each: in 1 2 + 3 *, "+" spans 3 tokens and
    // "*" spans 5.
    int depth = 0;
    for (size_t i = 0; i < FOutTokensList.size(); ++i) {
        TToken& token = *FOutTokensList[i];
        const int operands = token.OperandCount();
        if (depth < operands)
            Malformed();
        depth += 1 - operands;
        token.SubtreeTokens = 1;
        qsizetype j = qsizetype(i) - 1;
        for (int k = 0; k < operands; ++k) {
            token.SubtreeTokens += FOutTokensList[size_t(j)]->SubtreeTokens;
            j -= FOutTokensList[size_t(j)]->SubtreeTokens;
        }
        // Every token under a ":" operator, the operator included, is marked as needing a
        // reference.
        if (token.IsOperator(":"))
            for (size_t k = i + 1 - size_t(token.SubtreeTokens); k <= i; ++k)
                FOutTokensList[k]->RefRequired = true;
    }
    if (depth != 1)
        Malformed();
}
