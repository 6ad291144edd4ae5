#pragma once

#include "ui/reports/qr_expression.h"

#include <QString>
#include <functional>

// The report layouts' own functions: STRINGREPLACE, YAZIILE (an amount in words) and the named value
// LineBreak. Every failure gives the error result "ERROR: ", never an exception.

class TQREvReplaceFunction : public TQREvElementFunction {
public:
    TQREvResult Calculate() override;
};

class TQREvYaziIleFunction : public TQREvElementFunction {
public:
    TQREvResult Calculate() override;
};

// YAZIILE's arguments as the conversion takes them.
struct TYaziIleArgs {
    double Sayi = 0;
    QString ParaSimge = QStringLiteral("TL");
    QString KurusSimge = QStringLiteral("Kr");
    QString Dil = QStringLiteral("TR");
};
// Reads the arguments: a number, or a text with "." as thousands and "," as decimal separator ("1.234,50"
// is 1234.5), or a Boolean (1); then the currency word, the sub-unit word and the language when they are
// texts. False when there is no argument or the number is none.
bool ReadYaziIleArgs(const std::vector<TQREvResult>& Args, TYaziIleArgs& Out);

// The conversion YAZIILE runs: the process-wide general component's amount in words ("TR" Turkish, "AZR"
// Azerbaijani, anything else English, two decimals). Tests put their own in; null puts it back.
using TYaziIleConverter = std::function<QString(const TYaziIleArgs& Args)>;
void SetYaziIleConverter(TYaziIleConverter Converter);

// Registers LineBreak, STRINGREPLACE and YAZIILE, once per process.
void RegisterDizaynAnaFunctions();
