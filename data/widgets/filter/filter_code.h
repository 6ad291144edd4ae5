#pragma once

#include "data/widgets/filter/filter_types.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/date_time.h"
#include "platform/exception.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The SQL WHERE fragments of the filter editors, as pure functions of what the controls hold. Every
// fragment is empty or starts with " AND ", and is written in the Firebird dialect with the query's
// markers ("#004", "#005"), which the library's query rewrites for its connection.
//
// What the user typed becomes SQL only as a literal that reaches the server as typed (SQLValueLiteral:
// quotes doubled, and no marker of the rewriting left in it), and where a place takes a bare number the
// value must be one (EFilterValueError otherwise). Text that the form's designer wrote (field names,
// collations, ready conditions, templates) is taken as it stands.

// A value that cannot stand where the fragment puts it.
class EFilterValueError : public Exception {
public:
    EFilterValueError(const QString& AValue, bool AIntegerOnly);
    const QString& Value() const { return FValue; }
    // True where only a whole number fits, false where any number does.
    bool IntegerOnly() const { return FIntegerOnly; }

private:
    QString FValue;
    bool FIntegerOnly;
};

// The text template of a filter type ("[|v1|]" the field, "[|v2|]" the value, "[|v3|]" and "[|v4|]"
// fillers); empty for ftSQLCode.
QString FilterTemplate(TFilterType AType);
// The number format of a filter type ("%s=%s", ...); empty after ftIsNotNull.
QString FilterNumberFormat(TFilterType AType);

// The value list builder: the text cut at the separator, one condition per non-blank piece, joined with
// AND for the negative types and OR for the others.
QString FilterValueListCode(const QString& AField, const QString& AText, QChar ASeparator, TFilterType AType,
                            TQzFFieldType AFieldType, TQZFSQLUpperType AUpperType);

// A designer's template: " " followed by the template with "%c" replaced by " COLLATE " and the collation,
// then "%v" by the value (both ignoring case). A "%v" inside a quoted literal takes the value as a
// literal's text (SQLValueLiteralText); anywhere else only a number is taken.
QString FilterSQLTemplateCode(const QString& ATemplate, const QString& ACollate, const QString& AText);
// The template's lines with "%v" replaced by the value in lower case ("%c" stays), for criteria.
QStringList FilterSQLTemplateLines(const QString& ATemplate, const QString& AText);

// The criteria builder: nothing when the field is blank (unless ftSQLCode) or when there is no value
// (unless ftIsNull or ftIsNotNull, which take none).
std::unique_ptr<TQzFilterServiceCriteria> FilterCriteria(const QString& AField, const QString& AText,
                                                         QChar ASeparator, TFilterType AType);
// A fragment as an afcoSQLCode criteria: the fragment without its leading " AND"; nothing when blank.
std::unique_ptr<TQzFilterServiceCriteria> FilterFragmentCriteria(const QString& AField, const QString& ACode);
TQzFilterServiceCompOperator FilterCompOperator(TFilterType AType);

// Literals of the date, time and number edits. A date: day, month abbreviation and year without leading
// zeros ("5.Jan.2024"); a time: hour, minute and second without leading zeros, separated by "." on
// Firebird and ":" on SQL Server ("" for the empty time 1.0). Numbers are TQzGenelCmp::SQLSayiCevir.
QString FilterDateLiteral(TDateTime ADate);
QString FilterTimeLiteral(TDateTime ATime, TDatabaseType ADatabase);
// "=", "<", ">", "<>", "<=", ">=" for the six comparisons, else "".
QString DateFilterOperator(TDateFilterType AType);

// The date edit: ATime is the linked time edit's time when it has one. Without a time, a timestamp field
// is compared by its day.
QString DateEditFilterCode(const QString& AField, TDateFilterType AType, TDateTime ADate,
                           std::optional<TDateTime> ATime, TFiltreDateType AFieldType,
                           TDatabaseType ADatabase);
// The time edit; a linked date edit speaks for both, so then there is no fragment.
QString TimeEditFilterCode(const QString& AField, TDateFilterType AType, TDateTime ATime,
                           TFiltreDateType AFieldType, bool ADateLinked, TDatabaseType ADatabase);
// The number edit; 0 is no value.
QString CalcEditFilterCode(const QString& AField, TDateFilterType AType, double AValue);

// The whole text is a floating-point number ("." as decimal separator, optional sign and exponent).
bool IsNumeric(const QString& AText);
// The whole text is a whole number: an optional sign and digits.
bool IsSqlInteger(const QString& AText);
