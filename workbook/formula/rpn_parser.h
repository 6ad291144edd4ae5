#pragma once

#include "workbook/formula/xls_link_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

struct TXLSFunctionRec;

enum TTokenType { ttOperator, ttFunction, ttOperand, ttArgSeparator };

// Operand kinds (TokenSubtype of an operand).
enum TOperandKind {
    okNone = 0,
    okNumber = 1,
    okCellRef = 2,
    okArea = 3,
    okString = 4,
    ok3dRef = 5,
    ok3dArea = 6,
    okBoolean = 7,
    okName = 8,
    okExternalName = 9,
    okExternal3dRef = 10,
    okExternal3dArea = 11,
    okMissingArg = 12,
    ok3dRefMsheet = 13,
    okError = 14,
    // A newer function's name: a call of it goes through a hidden name, anything else is a name
    // reference; which one is known once the next token is.
    okFunctionName = 15,
};

struct TToken {
    TTokenType TokenType = ttOperand;
    int TokenSubtype = okNone;
    QString Value;
    int Priority = 0;
    int ArgCounter = 0;   // function: separators met; operator: 1 when unary (prefix or postfix)
    int BraceCounter = 0; // function: its parentheses not yet closed
    bool HaveArgs = false;
    bool RefRequired = false; // encoded in reference class
    int SubtreeTokens = 0;
    // Operand data.
    double Number = 0;
    uint8_t Code = 0; // Boolean value or error code
    TXLSLinkParameters Link;
    const TXLSFunctionRec* Function = nullptr;

    // The operators are one or two characters: told apart without a string comparison.
    bool IsOperator(const char* text) const {
        return TokenType == ttOperator && !Value.isEmpty() && Value[0] == QLatin1Char(text[0]) &&
               (Value.size() == 1 ? text[1] == 0 : Value == QLatin1String(text));
    }
    // Number of sub-expressions the token takes from the output before it.
    int OperandCount() const;
};

// The token text of an empty argument.
inline const QString MissingArgText = QStringLiteral("<MISARG>");

// Splits formula text into tokens and puts them into reverse Polish order. The caller classifies
// each token as it is made; a malformed expression raises Exception.
class TRPNParser {
public:
    using TParseTokenProc = std::function<void(TToken& Token)>;

    void SetOnParseToken(TParseTokenProc Proc) { FOnParseToken = std::move(Proc); }
    // ASeparators: every operator and the list separator; AArgSeparator the list separator. They hold
    // for every expression after.
    void SetSeparators(const QStringList& ASeparators, const QString& AArgSeparator);
    // The two steps of parsing, so that a caller can rewrite the input tokens in between.
    void Tokenize(const QString& AExpression);
    void Convert();
    void Clear();

    int GetInTokensCount() const { return int(FInTokensList.size()); }
    TToken& InTokens(int Index) const { return *FInTokensList.at(size_t(Index)); }
    int GetOutTokensCount() const { return int(FOutTokensList.size()); }
    TToken& OutTokens(int Index) const { return *FOutTokensList.at(size_t(Index)); }

    // Inserts a classified token made from Text before the input token at Index.
    void InsertInToken(int Index, const QString& Text);
    void SwapInTokens(int A, int B);

private:
    std::unique_ptr<TToken> MakeToken(QStringView Text, bool Unary);
    void Emit(QStringView Text, bool Unary = false);
    void CheckInfix() const;
    void ComputeSubtrees();
    bool SignIsUnary() const;
    qsizetype MatchSeparator(qsizetype At) const;
    const QString* ErrorConstantAt(qsizetype At) const;

    QString FExpression;
    QStringList FSeparators;
    QString FSeparatorStarts;             // the first characters of the separators
    std::array<bool, 128> FAsciiStarts{}; // the same for the ASCII characters, by code
    QString FArgSeparator;
    std::vector<std::unique_ptr<TToken>> FInTokensList;
    std::vector<std::unique_ptr<TToken>> FSpareTokens; // made before, ready to be used again
    std::vector<TToken*> FOutTokensList;
    TParseTokenProc FOnParseToken;
};
