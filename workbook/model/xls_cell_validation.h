#pragma once

#include "workbook/core/range_rects.h"
#include "workbook/core/xls_base.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TXLSFormulaParser;
class TPtgParser;

enum TCellValidationType {
    cvtNone,
    cvtIsInteger,
    cvtIsNumber,
    cvtInList,
    cvtInExplicitList,
    cvtIsDate,
    cvtIsTime,
    cvtTextLength,
    cvtCustomFormula,
};

enum TCellValidationErrorStyle { cveStop, cveWarning, cveInfo };

enum TCellValidationOperation {
    cvoNone,
    cvoBetween,
    cvoNotBetween,
    cvoEqual,
    cvoNotEqual,
    cvoGT,
    cvoLT,
    cvoGTE,
    cvoLTE
};

// One data-validation rule of a sheet and the cells it applies to.
struct TCellValidation {
    TCellValidationType ValidationType = cvtNone;
    TCellValidationOperation ValidationOperation = cvoNone;
    TCellValidationErrorStyle ErrorStyle = cveStop;
    bool ShowInputMessage = true;
    bool ShowErrorMessage = true;
    bool AllowBlank = true;
    bool InCellDropdown = true;
    QString InputTitle, InputMessage, ErrorTitle, ErrorMessage;
    // Formula texts without "="; for an explicit list the items joined by the list separator.
    QString Expression1, Expression2;
    TRangeRects Rects;
};

// The messages and switches every Add... call takes.
struct TCellValidationMessages {
    bool AllowBlank = true;
    bool ShowInputMessage = true;
    bool ShowErrorMessage = true;
    TCellValidationErrorStyle ErrorStyle = cveStop;
    QString InputTitle, InputMessage, ErrorTitle, ErrorMessage;
};

class TCellValidations {
public:
    // Settings: the book's code page and list separator; none leaves them to the library's.
    explicit TCellValidations(const TXLSTextSettings* Settings = nullptr) : FSettings(Settings) {}

    int Count() const { return int(FValidations.size()); }
    TCellValidation& Items(int Index) const { return *FValidations.at(size_t(Index)); }
    TCellValidation& AddItem(std::unique_ptr<TCellValidation> V);
    void Clear() { FValidations.clear(); }
    void Delete(int Index) { FValidations.erase(FValidations.begin() + Index); }

    // List types are refused here: they have their own calls.
    TCellValidation& AddValidation(TCellValidationType ValidationType, TCellValidationOperation Operation,
                                   const QString& Expression1, const QString& Expression2,
                                   const TCellValidationMessages& Messages, int AreaRowFrom, int AreaRowTo,
                                   int AreaColumnFrom, int AreaColumnTo);
    // ListAreaFormula refers to the cells that hold the list.
    TCellValidation& AddListValidation(const QString& ListAreaFormula, bool InCellDropdown,
                                       const TCellValidationMessages& Messages, int AreaRowFrom,
                                       int AreaRowTo, int AreaColumnFrom, int AreaColumnTo);
    // ListValues separated by ListSeparator; kept with the book's list separator.
    TCellValidation& AddExplicitListValidation(const QString& ListValues, QChar ListSeparator,
                                               bool InCellDropdown, const TCellValidationMessages& Messages,
                                               int AreaRowFrom, int AreaRowTo, int AreaColumnFrom,
                                               int AreaColumnTo);

private:
    std::vector<std::unique_ptr<TCellValidation>> FValidations;
    const TXLSTextSettings* FSettings;
};

// The DV record body of a rule; formulas are compiled relative to the first cell of its first range.
QByteArray BuildDVRecord(const TCellValidation& Validation, TXLSFormulaParser& FormulaParser);
// Fills a rule from a DV record body. A malformed body raises EXLSError; a formula that cannot be
// decoded stays empty, or raises EXLS_UNKNOWNFORMULA when RaiseOnUnknownFormula is set.
void ParseDVRecord(const QByteArray& Body, TCellValidation& Validation, TPtgParser& PtgParser,
                   bool RaiseOnUnknownFormula = false);
