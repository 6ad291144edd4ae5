#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Token kinds; keywords come after the literal kinds.
enum class TScriptTok : uint8_t {
    Eof,
    Ident,
    IntLit,
    FloatLit,
    StrLit,
    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Comma,
    Semicolon,
    Colon,
    Assign,
    Dot,
    DotDot,
    Caret,
    At,
    // keywords
    KwAnd,
    KwArray,
    KwAs,
    KwBegin,
    KwCase,
    KwConst,
    KwDiv,
    KwDo,
    KwDownto,
    KwElse,
    KwEnd,
    KwExcept,
    KwFinally,
    KwFor,
    KwFunction,
    KwIf,
    KwIn,
    KwIs,
    KwMod,
    KwNil,
    KwNot,
    KwOf,
    KwOr,
    KwProcedure,
    KwProgram,
    KwRaise,
    KwRecord,
    KwRepeat,
    KwSet,
    KwShl,
    KwShr,
    KwThen,
    KwTo,
    KwTry,
    KwType,
    KwUntil,
    KwUses,
    KwVar,
    KwWhile,
    KwWith,
    KwXor,
    KwConstructor,
    KwUnit,
    KwLabel
};

// Where a token stands: module (main script or include file), 1-based row and column, and the
// 0-based character position in that module's text.
struct TScriptPos {
    QString Module;
    int Row = 1;
    int Col = 1;
    int Pos = 0;
};

struct TScriptToken {
    TScriptTok Kind = TScriptTok::Eof;
    QString Text;  // as written (identifiers) or the decoded string literal
    QString Upper; // identifiers upper-cased, for case-blind lookup
    int64_t IntValue = 0;
    long double FloatValue = 0;
    TScriptPos Where;
};

// Raised for lexical and preprocessor errors; carries the position.
struct TScriptScanError {
    QString Text;
    TScriptPos Where;
};

// Finds the text of an included file; returns false when there is none.
using TScriptIncludeResolver = std::function<bool(const QString& name, QString& text)>;

// Turns script text into tokens and applies the conditional and include directives on the way,
// so that every token keeps the exact position it has in its own file.
class TScriptScanner {
public:
    TScriptScanner(const QString& text, const QString& module, TScriptIncludeResolver resolver,
                   QSet<QString> defines);

    // The next token; throws TScriptScanError.
    TScriptToken Next();

private:
    struct Source {
        QString Text;
        QString Module;
        int Index = 0;
        int Row = 1;
        int Col = 1;
    };
    struct Cond {
        bool Active; // the branch being read is taken
        bool ParentActive;
        bool SeenElse = false;
    };

    QChar Peek(int ahead = 0) const;
    void Advance();
    TScriptPos Here() const;
    bool SkipBlanksAndComments(); // false at the end of all input
    bool Skipping() const { return !FConds.empty() && !FConds.back().Active; }
    void Directive(const QString& body, const TScriptPos& where);
    [[noreturn]] void Fail(const QString& text, const TScriptPos& where) const;
    TScriptToken Number(const TScriptPos& where);
    TScriptToken StringLit(const TScriptPos& where);
    TScriptToken Word(const TScriptPos& where);
    TScriptToken Symbol(const TScriptPos& where);
    // "^M" stands for #13 where a value may start and no identifier follows the letter.
    bool AtControlChar(bool inLiteral) const;
    TScriptToken NextToken();

    std::vector<Source> FSources;
    std::vector<Cond> FConds;
    QSet<QString> FDefines;
    TScriptIncludeResolver FResolver;
    TScriptTok FLast = TScriptTok::Eof; // the token before, which tells "p^" from "^M"
};
