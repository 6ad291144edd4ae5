#pragma once

#include "platform/format_settings.h"
#include "workbook/formula/rpn_parser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class TByteWriter;
class TXLSLinkTable;

// The list separator of formula text: the library's, or the locale's while the library has none.
QChar FormulaListSeparator();
// The texts that end a token of formula text: every operator but ":" (which joins the cells of an
// area) and the list separator.
QStringList FormulaSeparators(const QString& ListSeparator);
// Number texts in formulas use the locale's decimal separator, or "." when that is the list separator.
QChar FormulaDecimalSeparator();
const TFormatSettings& FormulaNumberSettings();

// Compiles formula text into the token array a BIFF8 file stores. References and names are
// resolved through the workbook's link table, which may gain entries. Any failure raises EXLSError
// EXLS_BADFORMULA with the formula appended to the message.
class TXLSFormulaParser {
public:
    explicit TXLSFormulaParser(TXLSLinkTable* ALinkTable);

    QByteArray Parse(const QString& AFormula);
    // Relative references are written as offsets from the base cell.
    QByteArray ParseForSharedFormula(const QString& AFormula, int ABaseRow, int ABaseColumn);

private:
    QByteArray Compile(const QString& AFormula);
    void UseSeparators();
    void ClassifyToken(TToken& Token);
    void ClassifyWord(TToken& Token);
    void ResolveLink(TToken& Token) const;
    void RewriteAddinCalls();
    void CheckFunctionArgs(const TToken& Token) const;
    void EncodeToken(const TToken& Token, TByteWriter& Out) const;
    void EncodeOperand(const TToken& Token, TByteWriter& Out) const;
    void EncodeReference(const TToken& Token, TByteWriter& Out) const;
    QByteArray EncodeTokens() const;

    uint16_t FBaseRow = 0;
    uint8_t FBaseColumn = 0;
    bool FSharedFormulaParse = false;
    QString FListSeparator;
    TFormatSettings FNumberSettings; // only its decimal separator counts for reading numbers
    TRPNParser FParser;
    TXLSLinkTable* FLinkTable;
};
