#include "workbook/formula/xls_formula_parser.h"

#include "platform/format_float.h"
#include "workbook/core/easy_stream.h"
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
constexpr int SignPriority = 60;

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

uint8_t RefFlags(bool rowAbsolute, bool columnAbsolute) {
    return uint8_t((rowAbsolute ? 0 : 0x80) | (columnAbsolute ? 0 : 0x40));
}

} // namespace

QChar FormulaListSeparator() {
    const QChar separator = XLSListSeparator();
    return separator.isNull() ? FormatSettings().ListSeparator : separator;
}

QStringList FormulaSeparators(const QString& ListSeparator) {
    QStringList separators = OperatorPriority.keys();
    separators.removeAll(QStringLiteral(":"));
    separators.append(ListSeparator);
    return separators;
}

const TFormatSettings& FormulaNumberSettings() {
    static thread_local TFormatSettings settings;
    settings = FormatSettings();
    if (settings.DecimalSeparator == FormulaListSeparator())
        settings.DecimalSeparator = u'.';
    return settings;
}

TXLSFormulaParser::TXLSFormulaParser(TXLSLinkTable* ALinkTable) : FLinkTable(ALinkTable) {
    FParser.SetOnParseToken([this](TToken& token) { ClassifyToken(token); });
}

QByteArray TXLSFormulaParser::Parse(const QString& AFormula) {
    FBaseRow = 0;
    FBaseColumn = 0;
    FSharedFormulaParse = false;
    return Compile(AFormula);
}

QByteArray TXLSFormulaParser::ParseForSharedFormula(const QString& AFormula, int ABaseRow, int ABaseColumn) {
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
        FListSeparator = FormulaListSeparator();
        FParser.Clear();
        FParser.Tokenize(text, FormulaSeparators(FListSeparator), FListSeparator);
        RewriteAddinCalls();
        FParser.Convert();
        for (int i = 0; i < FParser.GetOutTokensCount(); ++i)
            EncodeToken(FParser.OutTokens(i));
        QByteArray result = JoinTokens();
        FParser.Clear();
        return result;
    } catch (const std::exception&) {
        FParser.Clear();
        throw EXLSError::CreateWithText(EXLS_BADFORMULA, AFormula);
    }
}

void TXLSFormulaParser::ClassifyToken(TToken& Token) {
    const QString& text = Token.Value;
    const QString upper = text.toUpper();
    double number = 0;
    if (text == FListSeparator) {
        Token.TokenType = ttArgSeparator;
    } else if (OperatorPriority.contains(text)) {
        Token.TokenType = ttOperator;
        Token.Priority = Token.ArgCounter == 1 && text != u'%' ? SignPriority : OperatorPriority.value(text);
    } else if (text[0].isDigit() || text[0] == u'.' || text[0] == u',') {
        if (!TryStrToFloat(text, number, FormulaNumberSettings()) || !std::isfinite(number))
            throw EXLSError(EXLS_BADFORMULA);
        Token.TokenSubtype = okNumber;
        Token.Number = number;
    } else if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        Token.TokenSubtype = okString;
        Token.Value = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    } else if (upper == u"TRUE" || upper == u"FALSE") {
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
        ResolveLink(Token);
    }
}

void TXLSFormulaParser::ResolveLink(TToken& Token) const {
    Token.Link.LinkText = Token.Value;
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
        if (token.TokenSubtype == okBoolean && call) {
            token.TokenType = ttFunction;
            token.TokenSubtype = okNone;
            token.Function = FindXLSFunction(token.Value.toUpper());
        } else if (token.TokenSubtype == okFunctionName && call) {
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
        FParser.InsertInToken(i, QStringLiteral("<UDF>"));
        FParser.SwapInTokens(i + 1, i + 2);
        if (i + 3 < FParser.GetInTokensCount() && !FParser.InTokens(i + 3).IsOperator(")"))
            FParser.InsertInToken(i + 3, FListSeparator);
        i += 2;
    }
}

void TXLSFormulaParser::CheckFunctionArgs(const TToken& Token) const {
    const int count = Token.OperandCount();
    if (count < Token.Function->MinArgs || count > Token.Function->MaxArgs)
        throw EXLSError::CreateFmt(EXLS_BADFORMULAFUNCTION, {QString::fromLatin1(Token.Function->Name)});
}

void TXLSFormulaParser::EncodeToken(TToken& Token) const {
    TEasyStream out;
    const uint8_t refClass = Token.RefRequired ? 0x20 : 0x40;
    if (Token.TokenType == ttOperator) {
        uint8_t ptg = XLSOperatorPtg(Token.Value);
        if (Token.Value == u'%')
            ptg = 0x14;
        else if (Token.Value == u'(' || Token.Value == u')')
            ptg = 0x15; // a parenthesis
        else if (Token.ArgCounter == 1)
            ptg = Token.Value == u'+' ? 0x12 : 0x13;
        out.WriteByte(ptg);
    } else if (Token.TokenType == ttFunction) {
        CheckFunctionArgs(Token);
        if (Token.Function->Fixed()) {
            out.WriteByte(uint8_t(refClass | 0x01));
        } else {
            out.WriteByte(uint8_t(refClass | 0x02));
            out.WriteByte(uint8_t(Token.OperandCount()));
        }
        out.WriteWord(Token.Function->Code);
    } else {
        switch (Token.TokenSubtype) {
        case okNumber:
            out.WriteByte(0x1F);
            out.WriteBytes(&Token.Number, 8);
            break;
        case okBoolean:
            out.WriteByte(0x1D);
            out.WriteByte(Token.Code);
            break;
        case okError:
            if (Token.Code == XLSErrorRef) {
                // #REF! goes as an area that points nowhere: LibreOffice reads the error constant as a
                // broken formula, and a single cell that points nowhere as a circular reference.
                out.WriteByte(Token.RefRequired ? 0x2B : 0x4B);
                out.WriteBytes(QByteArray(8, '\0').constData(), 8);
                break;
            }
            out.WriteByte(0x1C);
            out.WriteByte(Token.Code);
            break;
        case okString:
            if (Token.Value.size() > 255)
                throw EXLSError(EXLS_FMLASTRINGTOOLONG);
            out.WriteByte(0x17);
            out.WriteByte(uint8_t(Token.Value.size()));
            out.WriteByte(1);
            out.WriteBytes(Token.Value.utf16(), int(Token.Value.size() * 2));
            break;
        case okMissingArg:
            out.WriteByte(0x16);
            break;
        case okName:
            out.WriteByte(0x23);
            out.WriteWord(Token.Link.NameIndex);
            out.WriteWord(0);
            break;
        case okExternalName:
            out.WriteByte(0x39);
            out.WriteWord(Token.Link.ExternSheetIndex);
            out.WriteWord(Token.Link.NameIndex);
            out.WriteWord(0);
            break;
        default:
            EncodeReference(Token);
            return;
        }
    }
    Token.RawData = out.Data();
}

void TXLSFormulaParser::EncodeReference(TToken& Token) const {
    const TXLSLinkParameters& link = Token.Link;
    const bool threeD = Token.TokenSubtype != okCellRef && Token.TokenSubtype != okArea;
    const bool area = Token.TokenSubtype == okArea || Token.TokenSubtype == ok3dArea ||
                      Token.TokenSubtype == okExternal3dArea;
    const bool oneCell = !area || (link.RowFrom == link.RowTo && link.ColumnFrom == link.ColumnTo && !threeD);
    uint16_t rowFrom = link.RowFrom, rowTo = link.RowTo;
    uint8_t colFrom = link.ColumnFrom, colTo = link.ColumnTo;
    const bool relative = !link.RowFromIsAbsolute || !link.ColumnFromIsAbsolute ||
                          (area && !oneCell && (!link.RowToIsAbsolute || !link.ColumnToIsAbsolute));
    const bool shared = FSharedFormulaParse && !threeD && relative;
    if (shared) {
        if (!link.RowFromIsAbsolute)
            rowFrom = uint16_t(rowFrom - FBaseRow);
        if (!link.ColumnFromIsAbsolute)
            colFrom = uint8_t(colFrom - FBaseColumn);
        if (!link.RowToIsAbsolute)
            rowTo = uint16_t(rowTo - FBaseRow);
        if (!link.ColumnToIsAbsolute)
            colTo = uint8_t(colTo - FBaseColumn);
    }
    TEasyStream out;
    uint8_t ptg;
    if (threeD)
        ptg = area ? 0x3B : (Token.RefRequired || Token.TokenSubtype == ok3dRefMsheet ? 0x3A : 0x5A);
    else if (!oneCell)
        ptg = shared ? 0x2D : 0x25;
    else if (area)
        ptg = shared ? 0x2C : 0x24;
    else
        ptg = uint8_t((shared ? 0x0C : 0x04) | (Token.RefRequired ? 0x20 : 0x40));
    out.WriteByte(ptg);
    if (threeD)
        out.WriteWord(link.ExternSheetIndex);
    out.WriteWord(rowFrom);
    if (!oneCell || (threeD && area))
        out.WriteWord(rowTo);
    out.WriteByte(colFrom);
    out.WriteByte(RefFlags(link.RowFromIsAbsolute, link.ColumnFromIsAbsolute));
    if (!oneCell || (threeD && area)) {
        out.WriteByte(colTo);
        out.WriteByte(RefFlags(link.RowToIsAbsolute, link.ColumnToIsAbsolute));
    }
    Token.RawData = out.Data();
}

// Each run of reference-class tokens followed by other tokens gets a prefix with its byte length.
QByteArray TXLSFormulaParser::JoinTokens() const {
    QByteArray result, run;
    for (int i = 0; i < FParser.GetOutTokensCount(); ++i) {
        const TToken& token = FParser.OutTokens(i);
        if (token.RefRequired) {
            run += token.RawData;
            continue;
        }
        if (!run.isEmpty()) {
            TEasyStream prefix;
            prefix.WriteByte(0x29);
            prefix.WriteWord(uint16_t(run.size()));
            result += prefix.Data() + run;
            run.clear();
        }
        result += token.RawData;
    }
    return result + run;
}
