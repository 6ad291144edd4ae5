/*
 * Turns script text into tokens. NextToken first skips blanks, comments and directives, then picks
 * Number, StringLit, Word or Symbol from the first character. The input is a stack of Sources: an
 * include directive pushes the included text, and reaching its end pops it, so rows and columns
 * always belong to the file that is being read. Conditional directives keep a stack of Cond
 * entries, and while the top entry is inactive, SkipBlanksAndComments discards text but still
 * reads comments for directives. Next stores each token's kind in FLast, which AtControlChar uses
 * to tell "^M" apart from a dereference.
 */
#include "script/engine/script_scanner.h"

namespace {

const QHash<QString, TScriptTok>& Keywords() {
    // The keys are upper case because Word looks up the upper-cased text, so keywords match in any
    // letter case.
    static const QHash<QString, TScriptTok> map = {
        {"AND", TScriptTok::KwAnd},
        {"ARRAY", TScriptTok::KwArray},
        {"AS", TScriptTok::KwAs},
        {"BEGIN", TScriptTok::KwBegin},
        {"CASE", TScriptTok::KwCase},
        {"CONST", TScriptTok::KwConst},
        {"DIV", TScriptTok::KwDiv},
        {"DO", TScriptTok::KwDo},
        {"DOWNTO", TScriptTok::KwDownto},
        {"ELSE", TScriptTok::KwElse},
        {"END", TScriptTok::KwEnd},
        {"EXCEPT", TScriptTok::KwExcept},
        {"FINALLY", TScriptTok::KwFinally},
        {"FOR", TScriptTok::KwFor},
        {"FUNCTION", TScriptTok::KwFunction},
        {"IF", TScriptTok::KwIf},
        {"IN", TScriptTok::KwIn},
        {"IS", TScriptTok::KwIs},
        {"MOD", TScriptTok::KwMod},
        {"NIL", TScriptTok::KwNil},
        {"NOT", TScriptTok::KwNot},
        {"OF", TScriptTok::KwOf},
        {"OR", TScriptTok::KwOr},
        {"PROCEDURE", TScriptTok::KwProcedure},
        {"PROGRAM", TScriptTok::KwProgram},
        {"RAISE", TScriptTok::KwRaise},
        {"RECORD", TScriptTok::KwRecord},
        {"REPEAT", TScriptTok::KwRepeat},
        {"SET", TScriptTok::KwSet},
        {"SHL", TScriptTok::KwShl},
        {"SHR", TScriptTok::KwShr},
        {"THEN", TScriptTok::KwThen},
        {"TO", TScriptTok::KwTo},
        {"TRY", TScriptTok::KwTry},
        {"TYPE", TScriptTok::KwType},
        {"UNTIL", TScriptTok::KwUntil},
        {"USES", TScriptTok::KwUses},
        {"VAR", TScriptTok::KwVar},
        {"WHILE", TScriptTok::KwWhile},
        {"WITH", TScriptTok::KwWith},
        {"XOR", TScriptTok::KwXor},
        {"CONSTRUCTOR", TScriptTok::KwConstructor},
        {"UNIT", TScriptTok::KwUnit},
        {"LABEL", TScriptTok::KwLabel},
    };
    return map;
}

bool IsIdentStart(QChar c) {
    return c.isLetter() || c == '_';
}
bool IsIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

} // namespace

TScriptScanner::TScriptScanner(const QString& text, const QString& module, TScriptIncludeResolver resolver,
                               QSet<QString> defines)
    : FDefines(std::move(defines)), FResolver(std::move(resolver)) {
    FSources.push_back({text, module});
}

QChar TScriptScanner::Peek(int ahead) const {
    const Source& s = FSources.back();
    const int i = s.Index + ahead;
    // Past the end of the current source, Peek returns NUL, and every scanning loop stops on it as
    // the end of input.
    return i < s.Text.size() ? s.Text[i] : QChar(0);
}

void TScriptScanner::Advance() {
    Source& s = FSources.back();
    if (s.Index >= s.Text.size())
        return;
    // Only the current source's row and column move; a newline starts the next row at column 1.
    if (s.Text[s.Index] == '\n') {
        ++s.Row;
        s.Col = 1;
    } else {
        ++s.Col;
    }
    ++s.Index;
}

TScriptPos TScriptScanner::Here() const {
    const Source& s = FSources.back();
    return {s.Module, s.Row, s.Col, s.Index};
}

void TScriptScanner::Fail(const QString& text, const TScriptPos& where) const {
    throw TScriptScanError{text, where};
}

bool TScriptScanner::SkipBlanksAndComments() {
    for (;;) {
        Source& s = FSources.back();
        // At the end of an included text, that source is popped and scanning goes on in the file
        // that included it; the end of the main text means there is no more input.
        if (s.Index >= s.Text.size()) {
            if (FSources.size() == 1)
                return false;
            FSources.pop_back();
            continue;
        }
        const QChar c = Peek();
        if (c.isSpace()) {
            Advance();
            continue;
        }
        if (c == '/' && Peek(1) == '/') {
            while (Peek() != QChar(0) && Peek() != '\n')
                Advance();
            continue;
        }
        const bool brace = c == '{';
        const bool paren = c == '(' && Peek(1) == '*';
        if (!brace && !paren) {
            // Outside a false conditional branch, this character starts a token.
            if (!Skipping())
                return true;
            // inside a false conditional branch: skip anything up to the next comment
            if (c == '\'') {
                Advance();
                while (Peek() != QChar(0) && Peek() != '\'' && Peek() != '\n')
                    Advance();
            }
            Advance();
            continue;
        }
        // The position of the comment's opening, so that an unterminated comment is reported where
        // it started.
        const TScriptPos where = Here();
        Advance();
        if (paren)
            Advance();
        QString body;
        for (;;) {
            if (Peek() == QChar(0))
                Fail(QStringLiteral("Unterminated comment"), where);
            if (brace && Peek() == '}') {
                Advance();
                break;
            }
            if (paren && Peek() == '*' && Peek(1) == ')') {
                Advance();
                Advance();
                break;
            }
            body += Peek();
            Advance();
        }
        // Directives are run even inside a false branch, so nested conditionals, $ELSE and $ENDIF
        // are still tracked there.
        if (body.startsWith('$'))
            Directive(body.mid(1), where);
    }
}

void TScriptScanner::Directive(const QString& body, const TScriptPos& where) {
    const QString trimmed = body.trimmed();
    // The name is the leading run of letters, digits and underscores: for "IFDEF Debug" the name
    // is IFDEF and argName is DEBUG. Because names are upper-cased both when defined and when
    // tested, {$define debug} matches {$IFDEF Debug}.
    int n = 0;
    while (n < trimmed.size() && (trimmed[n].isLetterOrNumber() || trimmed[n] == '_'))
        ++n;
    const QString name = trimmed.left(n).toUpper();
    const QString arg = trimmed.mid(n).trimmed();
    const QString argName = arg.section(' ', 0, 0).toUpper();
    const bool active = !Skipping();
    if (name == "IFDEF" || name == "IFNDEF") {
        const bool defined = FDefines.contains(argName);
        // A conditional nested in a false branch is inactive whatever its test shows; it records
        // whether its parent was active, which $ELSE needs.
        FConds.push_back({active && (name == "IFDEF" ? defined : !defined), active});
        return;
    }
    if (name == "ELSE") {
        if (FConds.empty() || FConds.back().SeenElse)
            Fail(QStringLiteral("Unexpected $ELSE"), where);
        Cond& c = FConds.back();
        c.SeenElse = true;
        // The else branch is taken only when the parent is active and the first branch was not:
        // with an active parent and a true IFDEF, Active goes from true to false.
        c.Active = c.ParentActive && !c.Active;
        return;
    }
    if (name == "ENDIF") {
        if (FConds.empty())
            Fail(QStringLiteral("Unexpected $ENDIF"), where);
        FConds.pop_back();
        return;
    }
    // DEFINE, UNDEF and INCLUDE have no effect inside a false branch.
    if (!active)
        return;
    if (name == "DEFINE") {
        FDefines.insert(argName);
    } else if (name == "UNDEF") {
        FDefines.remove(argName);
    } else if (name == "I" || name == "INCLUDE") {
        if (arg.isEmpty() || arg.startsWith('+') || arg.startsWith('-'))
            return; // {$I+} is the I/O check switch
        QString file = arg;
        // Surrounding quotes are stripped, so 'a.inc' becomes a.inc before it is handed to the
        // resolver.
        if (file.startsWith('\'') && file.endsWith('\'') && file.size() >= 2)
            file = file.mid(1, file.size() - 2);
        QString text;
        if (!FResolver || !FResolver(file, text))
            Fail(QStringLiteral("Unable to find file '%1'").arg(file), where);
        // Fails once 33 sources are open, so the main text can hold at most 32 nested includes;
        // the pushed source starts at row 1, column 1 of its own text.
        if (FSources.size() > 32)
            Fail(QStringLiteral("Include files nested too deeply"), where);
        FSources.push_back({text, file});
    }
    // other switches ({$B+}, {$MODE ...}) have no meaning here
}

TScriptToken TScriptScanner::Next() {
    TScriptToken t = NextToken();
    FLast = t.Kind;
    return t;
}

bool TScriptScanner::AtControlChar(bool inLiteral) const {
    const QChar c = Peek(1);
    // The range from '@' to '_' covers the upper-case letters and a few signs, so "^[" is also
    // accepted: '[' is 0x5B, and 0x5B ^ 0x40 gives 27.
    const bool letter = (c >= '@' && c <= '_') || (c >= 'a' && c <= 'z');
    // If the letter is followed by another identifier character, as in "^Mx", it starts a name and
    // this is no control character.
    if (Peek() != '^' || !letter || IsIdentPart(Peek(2)))
        return false;
    // after a name, a closing bracket or another "^" it dereferences
    return inLiteral || (FLast != TScriptTok::Ident && FLast != TScriptTok::RParen &&
                         FLast != TScriptTok::RBracket && FLast != TScriptTok::Caret);
}

TScriptToken TScriptScanner::NextToken() {
    if (!SkipBlanksAndComments()) {
        // Reaching the end of input while a conditional is still open is an error, reported at the
        // end position.
        if (!FConds.empty())
            Fail(QStringLiteral("Missing $ENDIF"), Here());
        TScriptToken t;
        t.Where = Here();
        return t;
    }
    const TScriptPos where = Here();
    const QChar c = Peek();
    // '$' starts a hex number only when a hex digit follows it; otherwise the character goes to
    // Symbol, which rejects it.
    if (c.isDigit() || (c == '$' && QString("0123456789abcdefABCDEF").contains(Peek(1))))
        return Number(where);
    if (c == '\'' || c == '#' || AtControlChar(false))
        return StringLit(where);
    if (IsIdentStart(c))
        return Word(where);
    return Symbol(where);
}

TScriptToken TScriptScanner::Number(const TScriptPos& where) {
    TScriptToken t;
    t.Where = where;
    QString digits;
    if (Peek() == '$') {
        Advance();
        while (QString("0123456789abcdefABCDEF").contains(Peek()) && Peek() != QChar(0)) {
            digits += Peek();
            Advance();
        }
        bool ok = false;
        // Hex digits are read as unsigned, so $FFFFFFFFFFFFFFFF becomes -1; more than 16
        // significant digits make toULongLong fail, and the scanner raises.
        t.IntValue = static_cast<int64_t>(digits.toULongLong(&ok, 16));
        if (!ok)
            Fail(QStringLiteral("Invalid number"), where);
        t.Kind = TScriptTok::IntLit;
        t.Text = "$" + digits;
        return t;
    }
    bool isFloat = false;
    while (Peek().isDigit()) {
        digits += Peek();
        Advance();
    }
    // A dot counts as a decimal point only when a digit follows it, so "1..5" scans as 1, "..", 5.
    if (Peek() == '.' && Peek(1).isDigit()) {
        isFloat = true;
        digits += '.';
        Advance();
        while (Peek().isDigit()) {
            digits += Peek();
            Advance();
        }
    }
    // An exponent needs a digit after the e or after its sign: in "2e" the e is left for the next
    // token.
    if ((Peek() == 'e' || Peek() == 'E') &&
        (Peek(1).isDigit() || ((Peek(1) == '+' || Peek(1) == '-') && Peek(2).isDigit()))) {
        isFloat = true;
        digits += 'e';
        Advance();
        if (Peek() == '+' || Peek() == '-') {
            digits += Peek();
            Advance();
        }
        while (Peek().isDigit()) {
            digits += Peek();
            Advance();
        }
    }
    t.Text = digits;
    if (isFloat) {
        t.Kind = TScriptTok::FloatLit;
        t.FloatValue = std::strtold(digits.toLatin1().constData(), nullptr);
        return t;
    }
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok);
    // A decimal integer above INT64_MAX becomes a float literal: 9223372036854775808 is scanned as
    // FloatLit.
    if (!ok || v > static_cast<qulonglong>(INT64_MAX)) {
        t.Kind = TScriptTok::FloatLit;
        t.FloatValue = std::strtold(digits.toLatin1().constData(), nullptr);
        return t;
    }
    t.Kind = TScriptTok::IntLit;
    t.IntValue = static_cast<int64_t>(v);
    return t;
}

TScriptToken TScriptScanner::StringLit(const TScriptPos& where) {
    TScriptToken t;
    t.Where = where;
    t.Kind = TScriptTok::StrLit;
    for (;;) {
        // One literal is a run of quoted parts, # codes and control characters with nothing
        // between them, so 'a'#13'b' is a single token.
        if (Peek() == '\'') {
            Advance();
            for (;;) {
                const QChar c = Peek();
                if (c == QChar(0) || c == '\n')
                    Fail(QStringLiteral("Unterminated string"), where);
                Advance();
                if (c == '\'') {
                    // Two quotes in a row inside a literal stand for one quote character.
                    if (Peek() == '\'') {
                        t.Text += '\'';
                        Advance();
                        continue;
                    }
                    break;
                }
                t.Text += c;
            }
        } else if (Peek() == '#') {
            Advance();
            QString digits;
            int base = 10;
            if (Peek() == '$') {
                base = 16;
                Advance();
            }
            while (Peek().isDigit() ||
                   (base == 16 && QString("abcdefABCDEF").contains(Peek()) && Peek() != QChar(0))) {
                digits += Peek();
                Advance();
            }
            bool ok = false;
            // The code must fit in 16 bits: #65 and #$41 both give 'A', while #70000 or a '#' with
            // no digits raises.
            const uint code = digits.toUInt(&ok, base);
            if (!ok || code > 0xFFFF)
                Fail(QStringLiteral("Invalid character code"), where);
            t.Text += QChar(static_cast<char16_t>(code));
        } else if (AtControlChar(true)) {
            Advance();
            // The letter is upper-cased and bit 6 flipped: for ^M that is 'M' (77) ^ 64 = 13.
            t.Text += QChar(static_cast<char16_t>(Peek().toUpper().unicode() ^ 0x40));
            Advance();
        } else {
            break;
        }
    }
    return t;
}

TScriptToken TScriptScanner::Word(const TScriptPos& where) {
    TScriptToken t;
    t.Where = where;
    while (IsIdentPart(Peek())) {
        t.Text += Peek();
        Advance();
    }
    t.Upper = t.Text.toUpper();
    const auto it = Keywords().constFind(t.Upper);
    // Any word that is not in the keyword table is an identifier; Upper keeps its case-blind form
    // for lookup.
    t.Kind = it == Keywords().constEnd() ? TScriptTok::Ident : it.value();
    return t;
}

TScriptToken TScriptScanner::Symbol(const TScriptPos& where) {
    TScriptToken t;
    t.Where = where;
    const QChar c = Peek();
    const QChar n = Peek(1);
    // Both helpers advance past the symbol and return t; Text is set to c before either of them
    // runs.
    auto two = [&](TScriptTok k) {
        Advance();
        Advance();
        t.Kind = k;
        return t;
    };
    auto one = [&](TScriptTok k) {
        Advance();
        t.Kind = k;
        return t;
    };
    t.Text = c;
    switch (c.unicode()) {
    case '+':
        return one(TScriptTok::Plus);
    case '-':
        return one(TScriptTok::Minus);
    case '*':
        return one(TScriptTok::Star);
    case '/':
        return one(TScriptTok::Slash);
    case '=':
        return one(TScriptTok::Eq);
    case '<':
        if (n == '>')
            return two(TScriptTok::Ne);
        if (n == '=')
            return two(TScriptTok::Le);
        return one(TScriptTok::Lt);
    case '>':
        if (n == '=')
            return two(TScriptTok::Ge);
        return one(TScriptTok::Gt);
    case '(':
        return one(TScriptTok::LParen);
    case ')':
        return one(TScriptTok::RParen);
    case '[':
        return one(TScriptTok::LBracket);
    case ']':
        return one(TScriptTok::RBracket);
    case ',':
        return one(TScriptTok::Comma);
    case ';':
        return one(TScriptTok::Semicolon);
    case ':':
        if (n == '=')
            return two(TScriptTok::Assign);
        return one(TScriptTok::Colon);
    case '.':
        if (n == '.')
            return two(TScriptTok::DotDot);
        return one(TScriptTok::Dot);
    case '^':
        return one(TScriptTok::Caret);
    case '@':
        return one(TScriptTok::At);
    default:
        break;
    }
    // Any other character, such as a lone '$', ends the scan here because Fail throws.
    Fail(QStringLiteral("Invalid character '%1'").arg(c), where);
}
