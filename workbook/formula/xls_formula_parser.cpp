/*
 * Compiles formula text into the byte form a BIFF8 file stores, using one TRPNParser for the whole
 * job. Compile first sets the separators and tokenizes the text. During tokenizing, the parser's
 * callback ClassifyToken labels each token as a separator, operator, number, string, constant,
 * function or link. RewriteAddinCalls then reshapes the input tokens so that calls of names go
 * through the "<UDF>" entry, and Convert turns them into the output tokens. EncodeTokens writes
 * those tokens in order. The base cell and shared flag set by Parse or ParseForSharedFormula stay
 * until the next call, and only EncodeReference reads them.
 */
#include "workbook/formula/xls_formula_parser.h"

#include "platform/format_float.h"
#include "workbook/core/byte_writer.h"
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_value.h"
#include "workbook/formula/xls_functions.h"

#include <QHash>
#include <cmath>

namespace {

// Binding strength of the operators, weakest first; a sign binds tighter than any two-operand one.
const QHash<QString, int> OperatorPriority = {
    {QStringLiteral("("), 20},  {QStringLiteral(")"), 30},  {QStringLiteral("<"), 35},
    {QStringLiteral("<="), 35}, {QStringLiteral("="), 35},  {QStringLiteral(">="), 35},
    {QStringLiteral(">"), 35},  {QStringLiteral("<>"), 35}, {QStringLiteral("&"), 38},
    {QStringLiteral("+"), 40},  {QStringLiteral("-"), 40},  {QStringLiteral("*"), 45},
    {QStringLiteral("/"), 45},  {QStringLiteral("^"), 50},  {QStringLiteral("%"), 55},
    {QStringLiteral(":"), 70},
};
// Given to a one-operand + or -, above every entry of the table, ^ at 50 and % at 55 included.
constexpr int SignPriority = 60;

// 0 for text that is no operator. No operator is longer than two characters, and most tokens are.
int OperatorPriorityOf(const QString& Text) {
    // "(" and ")" have priorities too, so they are classed as operators like the rest.
    return Text.size() > 2 ? 0 : OperatorPriority.value(Text, 0);
}

// Turns the link table's kind of reference into the operand kind that EncodeOperand and
// EncodeReference switch on; any link type not listed gives okNone.
int OperandKindOf(TXLSLinkType type) {
    switch (type) {
    case tlLocalRef:
        return okCellRef;
    case tlLocalRect:
        return okArea;
    case tl3dRef:
        return ok3dRef;
    case tl3dRefMsheet:
        return ok3dRefMsheet;
    case tl3dRect:
        return ok3dArea;
    case tlName:
        return okName;
    case tlExternalName:
        return okExternalName;
    case tlExternal3dRef:
        return okExternal3dRef;
    case tlExternal3dRect:
        return okExternal3dArea;
    default:
        return okNone;
    }
}

// The flag byte written after each column: 0x80 marks a relative row and 0x40 a relative column.
// So $A$1 gives 0, A1 gives 0xC0, and A$1 (row absolute, column relative) gives 0x40.
uint8_t RefFlags(bool rowAbsolute, bool columnAbsolute) {
    return uint8_t((rowAbsolute ? 0 : 0x80) | (columnAbsolute ? 0 : 0x40));
}

} // namespace

// A null QChar means the library has no separator set, so the locale's is used.
QChar FormulaListSeparator() {
    const QChar separator = XLSListSeparator();
    return separator.isNull() ? FormatSettings().ListSeparator : separator;
}

// Besides the list separator the result holds "(", ")" and every comparison and arithmetic
// operator; leaving out ":" keeps A1:B2 one token for the link table to read as an area.
QStringList FormulaSeparators(const QString& ListSeparator) {
    QStringList separators = OperatorPriority.keys();
    separators.removeAll(QStringLiteral(":"));
    separators.append(ListSeparator);
    return separators;
}

// With "," as both the locale's decimal and list separator, this gives ".", so SUM(1.5,2) keeps
// two arguments and 1.5 still reads as one number.
QChar FormulaDecimalSeparator() {
    const QChar decimal = FormatSettings().DecimalSeparator;
    return decimal == FormulaListSeparator() ? QChar(u'.') : decimal;
}

// Kept per thread and refilled from FormatSettings on every call, so the returned reference holds
// the settings of the last call on this thread and is overwritten by the next one.
const TFormatSettings& FormulaNumberSettings() {
    static thread_local TFormatSettings settings;
    settings = FormatSettings();
    settings.DecimalSeparator = FormulaDecimalSeparator();
    return settings;
}

TXLSFormulaParser::TXLSFormulaParser(TXLSLinkTable* ALinkTable) : FLinkTable(ALinkTable) {
    // Every token the tokenizer makes passes through ClassifyToken, which decides its type and
    // subtype.
    FParser.SetOnParseToken([this](TToken& token) { ClassifyToken(token); });
}

QByteArray TXLSFormulaParser::Parse(const QString& AFormula) {
    // A plain formula writes every reference with its own row and column, so the base cell and the
    // shared flag left by an earlier ParseForSharedFormula are cleared.
    FBaseRow = 0;
    FBaseColumn = 0;
    FSharedFormulaParse = false;
    return Compile(AFormula);
}

QByteArray TXLSFormulaParser::ParseForSharedFormula(const QString& AFormula, int ABaseRow, int ABaseColumn) {
    // The base is kept in the widths the reference fields are written in: a 16-bit row and an
    // 8-bit column.
    FBaseRow = uint16_t(ABaseRow);
    FBaseColumn = uint8_t(ABaseColumn);
    FSharedFormulaParse = true;
    return Compile(AFormula);
}

QByteArray TXLSFormulaParser::Compile(const QString& AFormula) {
    try {
        QString text = AFormula.trimmed();
        if (text.startsWith(u'='))
            text.remove(0, 1);
        // The separators must be in place before Tokenize, since they decide where tokens end and
        // which text ClassifyToken takes as the list separator.
        UseSeparators();
        FParser.Tokenize(text);
        // The rewrite works on the input tokens, so it has to run after Tokenize and before
        // Convert.
        RewriteAddinCalls();
        FParser.Convert();
        QByteArray result = EncodeTokens();
        // Clearing on both the success and the failure path leaves the parser empty for the next
        // formula.
        FParser.Clear();
        return result;
    } catch (const std::exception&) {
        FParser.Clear();
        throw EXLSError::CreateWithText(EXLS_BADFORMULA, AFormula);
    }
}

// The separators of the library's settings at the time, made once for as long as they hold.
void TXLSFormulaParser::UseSeparators() {
    const QString listSeparator = FormulaListSeparator();
    // SetSeparators runs only when the list separator differs from the one last used, which
    // includes the first call, when FListSeparator is empty. The decimal separator is copied every
    // time, since it can change while the list separator stays the same.
    if (listSeparator != FListSeparator) {
        FListSeparator = listSeparator;
        FParser.SetSeparators(FormulaSeparators(FListSeparator), FListSeparator);
    }
    FNumberSettings.DecimalSeparator = FormulaDecimalSeparator();
}

void TXLSFormulaParser::ClassifyToken(TToken& Token) {
    const QString& text = Token.Value;
    double number = 0;
    int priority = 0;
    // This is tested before the operator table, so the list separator is never read as an
    // operator.
    if (text == FListSeparator) {
        Token.TokenType = ttArgSeparator;
    } else if ((priority = OperatorPriorityOf(text)) != 0) {
        Token.TokenType = ttOperator;
        // An operator with one operand (ArgCounter 1) is a sign and takes SignPriority; "%" also
        // has one operand but keeps its own 55.
        Token.Priority = Token.ArgCounter == 1 && text != u'%' ? SignPriority : priority;
    } else if (text[0].isDigit() || text[0] == u'.' || text[0] == u',') {
        // Fails on a text TryStrToFloat cannot read and on a value that is not finite.
        if (!TryStrToFloat(text, number, FNumberSettings) || !std::isfinite(number))
            throw EXLSError(EXLS_BADFORMULA);
        Token.TokenSubtype = okNumber;
        Token.Number = number;
    } else if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        Token.TokenSubtype = okString;
        // The outer quotes are dropped and each doubled quote becomes one, so "say ""hi""" gives
        // say "hi".
        Token.Value = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    } else {
        ClassifyWord(Token);
    }
}

// Constants, functions and references: the tokens that are words.
void TXLSFormulaParser::ClassifyWord(TToken& Token) {
    const QString& text = Token.Value;
    // A reference into a sheet (Veri!B2) is none of the words below but an error constant (#REF!).
    if (text.contains(u'!') && !text.startsWith(u'#')) {
        ResolveLink(Token);
        return;
    }
    // Constants, error names and functions are matched in upper case, so "sum" and "Sum" both find
    // SUM; TRUE gives Code 1 and FALSE gives 0.
    const QString upper = text.toUpper();
    if (upper == u"TRUE" || upper == u"FALSE") {
        Token.TokenSubtype = okBoolean;
        Token.Code = upper == u"TRUE";
    } else if (text == MissingArgText) {
        Token.TokenSubtype = okMissingArg;
    } else if (XLSErrorCode(upper, Token.Code)) {
        Token.TokenSubtype = okError;
    } else if (const TXLSFunctionRec* function = FindXLSFunction(upper)) {
        Token.TokenType = ttFunction;
        Token.Function = function;
    } else if (upper.startsWith(XLSFuturePrefix, Qt::CaseInsensitive) || IsXLSFutureFunction(upper)) {
        Token.TokenSubtype = okFunctionName;
    } else {
        // What is left, such as cells, areas and defined names, goes to the link table.
        ResolveLink(Token);
    }
}

void TXLSFormulaParser::ResolveLink(TToken& Token) const {
    Token.Link.LinkText = Token.Value;
    // If the link table cannot read the text, the whole formula fails.
    if (!FLinkTable->ParseLinkText(Token.Link))
        throw EXLSError(EXLS_BADFORMULA);
    Token.TokenSubtype = OperandKindOf(Token.Link.LinkType);
}

// NAME( ... ) of an unknown NAME becomes <UDF>( NAME, ... ), and so does a call of a newer function
// through its hidden name; TRUE() and FALSE() are calls of the functions of that name, not the
// constants.
void TXLSFormulaParser::RewriteAddinCalls() {
    for (int i = 0; i < FParser.GetInTokensCount(); ++i) {
        TToken& token = FParser.InTokens(i);
        const bool call = i + 1 < FParser.GetInTokensCount() && FParser.InTokens(i + 1).IsOperator("(");
        // Only a following "(" makes TRUE or FALSE a function; the token then takes that
        // function's record instead of being a constant.
        if (token.TokenSubtype == okBoolean && call) {
            token.TokenType = ttFunction;
            token.TokenSubtype = okNone;
            token.Function = FindXLSFunction(token.Value.toUpper());
        } else if (token.TokenSubtype == okFunctionName && call) {
            // The prefix is taken off and put back, so a newer function written with or without it
            // reaches the link table as the same prefixed name, and the second pass treats it as a
            // name call.
            QString name = token.Value.toUpper();
            if (name.startsWith(XLSFuturePrefix, Qt::CaseInsensitive))
                name.remove(0, XLSFuturePrefix.size());
            token.Link.LinkType = tlName;
            token.Link.NameIndex = FLinkTable->FindOrAddFunctionName(XLSFuturePrefix + name);
            token.TokenSubtype = okName;
        } else if (token.TokenSubtype == okFunctionName) {
            ResolveLink(token);
        }
    }
    for (int i = 0; i + 1 < FParser.GetInTokensCount(); ++i) {
        const int kind = FParser.InTokens(i).TokenSubtype;
        if ((kind != okExternalName && kind != okName) || !FParser.InTokens(i + 1).IsOperator("("))
            continue;
        // Trace for NAME(x,y): the insert gives <UDF> NAME ( x , y ), the swap gives <UDF> ( NAME
        // x , y ), and the separator below gives <UDF> ( NAME , x , y ).
        FParser.InsertInToken(i, QStringLiteral("<UDF>"));
        FParser.SwapInTokens(i + 1, i + 2);
        // No separator is added for NAME(), which becomes <UDF>(NAME) with one argument, the least
        // the "<UDF>" record allows.
        if (i + 3 < FParser.GetInTokensCount() && !FParser.InTokens(i + 3).IsOperator(")"))
            FParser.InsertInToken(i + 3, FListSeparator);
        // Together with the loop's ++, this resumes just past the moved name, so that name is not
        // rewritten again.
        i += 2;
    }
}

void TXLSFormulaParser::CheckFunctionArgs(const TToken& Token) const {
    const int count = Token.OperandCount();
    // IF with four arguments fails here, with the function's name in the message.
    if (count < Token.Function->MinArgs || count > Token.Function->MaxArgs)
        throw EXLSError::CreateFmt(EXLS_BADFORMULAFUNCTION, {QString::fromLatin1(Token.Function->Name)});
}

void TXLSFormulaParser::EncodeToken(const TToken& Token, TByteWriter& Out) const {
    // Class bits ORed into the bytes of functions and single cells: 0x20 for a token that must
    // yield a reference, 0x40 otherwise.
    const uint8_t refClass = Token.RefRequired ? 0x20 : 0x40;
    if (Token.TokenType == ttOperator) {
        uint8_t ptg = XLSOperatorPtg(Token.Value);
        // "%", parentheses and signs have no bytes of their own in the operator table
        // (XLSOperatorPtg gives 0, or the two-operand byte for + and -), so they are set here.
        if (Token.Value == u'%')
            ptg = 0x14;
        else if (Token.Value == u'(' || Token.Value == u')')
            ptg = 0x15; // a parenthesis
        else if (Token.ArgCounter == 1)
            ptg = Token.Value == u'+' ? 0x12 : 0x13;
        Out.Byte(ptg);
    } else if (Token.TokenType == ttFunction) {
        CheckFunctionArgs(Token);
        // A fixed function writes its byte and code only; the others also write the argument
        // count, so SUM(A1,B1) gives class|0x02, then 2, then code 4 as a word.
        if (Token.Function->Fixed())
            Out.Byte(uint8_t(refClass | 0x01));
        else
            Out.Byte(uint8_t(refClass | 0x02)).Byte(uint8_t(Token.OperandCount()));
        Out.Word(Token.Function->Code);
    } else {
        EncodeOperand(Token, Out);
    }
}

void TXLSFormulaParser::EncodeOperand(const TToken& Token, TByteWriter& Out) const {
    switch (Token.TokenSubtype) {
    case okNumber:
        Out.Byte(0x1F).Double(Token.Number);
        break;
    case okBoolean:
        Out.Byte(0x1D).Byte(Token.Code);
        break;
    case okError:
        if (Token.Code == XLSErrorRef) {
            // #REF! goes as an area that points nowhere: LibreOffice reads the error constant as a
            // broken formula, and a single cell that points nowhere as a circular reference.
            Out.Byte(Token.RefRequired ? 0x2B : 0x4B).Zeros(8);
            break;
        }
        Out.Byte(0x1C).Byte(Token.Code);
        break;
    case okString:
        // A longer text cannot fit the one-byte length, so the formula fails.
        if (Token.Value.size() > 255)
            throw EXLSError(EXLS_FMLASTRINGTOOLONG);
        // The length counts UTF-16 units; after a flag byte of 1 each unit takes two bytes, so
        // "ab" takes 3 + 4 bytes.
        Out.Byte(0x17).Byte(uint8_t(Token.Value.size())).Byte(1);
        Out.Bytes(QByteArrayView(reinterpret_cast<const char*>(Token.Value.utf16()), Token.Value.size() * 2));
        break;
    case okMissingArg:
        Out.Byte(0x16);
        break;
    case okName:
        Out.Byte(0x23).Word(Token.Link.NameIndex).Word(0);
        break;
    case okExternalName:
        Out.Byte(0x39).Word(Token.Link.ExternSheetIndex).Word(Token.Link.NameIndex).Word(0);
        break;
    default:
        EncodeReference(Token, Out);
    }
}

void TXLSFormulaParser::EncodeReference(const TToken& Token, TByteWriter& Out) const {
    const TXLSLinkParameters& link = Token.Link;
    // Every kind but a local cell or local area is written with a sheet index word.
    const bool threeD = Token.TokenSubtype != okCellRef && Token.TokenSubtype != okArea;
    const bool area = Token.TokenSubtype == okArea || Token.TokenSubtype == ok3dArea ||
                      Token.TokenSubtype == okExternal3dArea;
    // A local area of one cell such as B2:B2 is written with one row and one column; a 3D area
    // always keeps both corners.
    const bool oneCell = !area || (link.RowFrom == link.RowTo && link.ColumnFrom == link.ColumnTo && !threeD);
    uint16_t rowFrom = link.RowFrom, rowTo = link.RowTo;
    uint8_t colFrom = link.ColumnFrom, colTo = link.ColumnTo;
    // The far corner counts only for an area of more than one cell.
    const bool relative = !link.RowFromIsAbsolute || !link.ColumnFromIsAbsolute ||
                          (area && !oneCell && (!link.RowToIsAbsolute || !link.ColumnToIsAbsolute));
    // Only local references with a relative part are written as offsets from the base; 3D and
    // fully absolute ones keep sheet coordinates.
    const bool shared = FSharedFormulaParse && !threeD && relative;
    if (shared) {
        // The subtraction wraps in the field widths: with base row 5, row 7 gives 2 and row 3
        // gives 65534; with base column 4, column 2 gives 254.
        if (!link.RowFromIsAbsolute)
            rowFrom = uint16_t(rowFrom - FBaseRow);
        if (!link.ColumnFromIsAbsolute)
            colFrom = uint8_t(colFrom - FBaseColumn);
        if (!link.RowToIsAbsolute)
            rowTo = uint16_t(rowTo - FBaseRow);
        if (!link.ColumnToIsAbsolute)
            colTo = uint8_t(colTo - FBaseColumn);
    }
    uint8_t ptg;
    if (threeD)
        ptg = area ? 0x3B : (Token.RefRequired || Token.TokenSubtype == ok3dRefMsheet ? 0x3A : 0x5A);
    else if (!oneCell)
        ptg = shared ? 0x2D : 0x25;
    else if (area)
        ptg = shared ? 0x2C : 0x24;
    else
        ptg = uint8_t((shared ? 0x0C : 0x04) | (Token.RefRequired ? 0x20 : 0x40));
    // Layout: the tag, a sheet index word for 3D, the first row word, the last row word for two
    // corners, then each column byte followed by its RefFlags byte.
    Out.Byte(ptg);
    if (threeD)
        Out.Word(link.ExternSheetIndex);
    Out.Word(rowFrom);
    const bool twoCells = !oneCell || (threeD && area);
    if (twoCells)
        Out.Word(rowTo);
    Out.Byte(colFrom).Byte(RefFlags(link.RowFromIsAbsolute, link.ColumnFromIsAbsolute));
    if (twoCells)
        Out.Byte(colTo).Byte(RefFlags(link.RowToIsAbsolute, link.ColumnToIsAbsolute));
}

// The output tokens in order; each run of reference-class tokens followed by other tokens gets a prefix
// with its byte length.
QByteArray TXLSFormulaParser::EncodeTokens() const {
    TByteWriter result, run;
    for (int i = 0; i < FParser.GetOutTokensCount(); ++i) {
        const TToken& token = FParser.OutTokens(i);
        // Reference-class tokens collect in run, not in result, until a token of another class
        // ends the run.
        if (token.RefRequired) {
            EncodeToken(token, run);
            continue;
        }
        if (run.Size() > 0) {
            // Runs of 7 and 9 bytes followed by an operator give the 0x29 byte, the word 16, those
            // 16 bytes, and then the operator.
            result.Byte(0x29).Word(uint16_t(run.Size()));
            result.Bytes(run.Take());
        }
        EncodeToken(token, result);
    }
    // A run at the end of the formula is appended without a prefix.
    result.Bytes(run.Data());
    return result.Take();
}
