#include "workbook/formula/sheet_reference_text.h"

#include "workbook/formula/rpn_parser.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"

namespace {

const QString SheetRefErrorText = QStringLiteral("#REF!");

// The formula with its operands rewritten: Replace gets an operand's text and whether a call's
// parentheses follow it, and gives the operand's new text, or a null string to keep it.
QString RewriteFormulaOperands(const QString& Formula,
                               const std::function<QString(const QString&, bool)>& Replace) {
    const QString list = FormulaListSeparator();
    const QStringList separators = FormulaSeparators(list);
    TRPNParser parser;
    try {
        parser.Tokenize(Formula, separators, list);
    } catch (const std::exception&) {
        return Formula;
    }
    QString result;
    qsizetype done = 0;
    for (int i = 0; i < parser.GetInTokensCount(); ++i) {
        const TToken& token = parser.InTokens(i);
        if (token.Start < 0 || token.Value == u':' || separators.contains(token.Value) ||
            token.Value.startsWith(u'"') || token.Value.startsWith(u'#'))
            continue;
        const bool call = i + 1 < parser.GetInTokensCount() && parser.InTokens(i + 1).Value == u'(';
        const QString replacement = Replace(token.Value, call);
        if (replacement.isNull())
            continue;
        result += Formula.mid(done, token.Start - done) + replacement;
        done = token.Start + token.Value.size();
    }
    return done == 0 ? Formula : result + Formula.mid(done);
}

} // namespace

QString RenameSheetInFormula(const QString& Formula, const QString& From, const QString& To) {
    // Most formulas do not name the sheet at all (a name with an apostrophe stands doubled in them).
    if (!From.contains(u'\'') && !Formula.contains(From))
        return Formula;
    return RewriteFormulaOperands(Formula, [&](const QString& Operand, bool) {
        QStringList sheets;
        QString rest;
        if (!SplitSheetPart(Operand, sheets, rest) || !sheets.contains(From))
            return QString();
        for (QString& sheet : sheets)
            if (sheet == From)
                sheet = To;
        return SheetPartText(sheets) + u'!' + rest;
    });
}

QString DropSheetFromFormula(const QString& Formula, const QString& Sheet,
                             const std::function<bool(const QString&)>& Gone) {
    return RewriteFormulaOperands(Formula, [&](const QString& Operand, bool Call) {
        QStringList sheets;
        QString rest;
        if (SplitSheetPart(Operand, sheets, rest))
            return sheets.contains(Sheet) ? SheetRefErrorText : QString();
        return !Call && Gone(Operand) ? SheetRefErrorText : QString();
    });
}
