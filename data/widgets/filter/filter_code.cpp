/*
 * Builds SQL condition fragments for the filter controls; most start with " AND " so that callers
 * can join them directly. String values go through templates whose "[|vN|]" places FillTemplate
 * fills. Number values use "%s" formats and are checked first, raising EFilterValueError when they
 * do not fit. Date, time and number edits build comparisons with literals written for Firebird or
 * SQL Server. FilterCriteria builds the same choice as a TQzFilterServiceCriteria instead of text.
 */
#include "data/widgets/filter/filter_code.h"

#include "data/db/sql_lexer.h"
#include "data/sql_dialect.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format.h"
#include "platform/format_float.h"

#include <QRegularExpression>
#include <array>

namespace {

const QString And = QStringLiteral(" AND ");

// Dates are written as day.Mon.year with these English month abbreviations, so the literal does
// not depend on the locale.
constexpr std::array<const char*, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool NullType(TFilterType AType) {
    return AType == TFilterType::ftIsNull || AType == TFilterType::ftIsNotNull ||
           AType == TFilterType::ftEmpty;
}

bool Comparison(TFilterType AType) {
    // This relies on the enum's order: the six plain comparisons come first, and their values
    // index the first six number formats.
    return int(AType) <= int(TFilterType::ftBuyukEsit);
}

bool Negative(TFilterType AType) {
    // Negative types join several values with AND, because a row must differ from each of them.
    return AType == TFilterType::ftEsitDegil || AType == TFilterType::ftNotLike1 ||
           AType == TFilterType::ftNotLike2;
}

// Fills the "[|vN|]" places of a template in one pass, so that a value holding such a text stays as it is.
QString FillTemplate(const QString& ATemplate, const std::array<QString, 4>& AValues) {
    // Filling everything in one pass means a value that holds "[|v1|]" is copied as it is and
    // never expanded again.
    static const QRegularExpression place(QStringLiteral("\\[\\|v([1-4])\\|\\]"));
    QString result;
    qsizetype from = 0;
    for (auto it = place.globalMatch(ATemplate); it.hasNext();) {
        const auto match = it.next();
        result += ATemplate.mid(from, match.capturedStart() - from);
        // The captured digit 1 to 4 becomes an index from 0 to 3.
        result += AValues[size_t(match.captured(1).toInt() - 1)];
        from = match.capturedEnd();
    }
    return result + ATemplate.mid(from);
}

QString PieceCondition(const QString& AField, const QString& APiece, TFilterType AType,
                       TQzFFieldType AFieldType, TQZFSQLUpperType AUpperType) {
    if (AFieldType == TQzFFieldType::FtString) {
        // For strings, the types after ftNotLike2 (the null types and SQL code) give no condition
        // for each piece here.
        if (int(AType) > int(TFilterType::ftNotLike2))
            return {};
        // v3 is always empty here, and v4 is a single space only for sutSART and sutVTSART. For
        // field AD, piece ali and ftEsit, the result is AD='ali', with a trailing space when
        // spaced.
        const bool spaced =
            AUpperType == TQZFSQLUpperType::sutSART || AUpperType == TQZFSQLUpperType::sutVTSART;
        return FillTemplate(FilterTemplate(AType), {AField, SQLValueLiteralText(APiece), QString(),
                                                    spaced ? QStringLiteral(" ") : QString()});
    }
    const QString format = FilterNumberFormat(AType);
    if (format.isEmpty() || NullType(AType))
        return {};
    if (Comparison(AType)) {
        // Comparisons on numbers take only integers: "12" passes, but "1.5" raises the
        // integer-only error.
        if (!IsSqlInteger(APiece))
            throw EFilterValueError(APiece, true);
        return Format(format, {AField, APiece});
    }
    const bool startsWith = AType == TFilterType::ftLike1 || AType == TFilterType::ftNotLike1;
    // LIKE types on numbers build a pattern: ftLike1 and ftNotLike1 give "12%", and the other LIKE
    // types give "%12%". The pattern is passed as a literal.
    const QString pattern =
        startsWith ? APiece + QLatin1Char('%') : QLatin1Char('%') + APiece + QLatin1Char('%');
    return Format(format, {AField, SQLValueLiteral(pattern)});
}

// Replaces every "%v" (ignoring case): inside a quoted literal by the value written as a literal's text,
// elsewhere by the value only when it is a number.
QString SubstituteValue(const QString& ATemplate, const QString& AValue) {
    // The code map tells which positions in the template lie inside quoted literals.
    const TSqlCodeMap map(ATemplate);
    const auto inLiteral = [&map](qsizetype APos) {
        for (const TSqlSpan& span : map.Spans())
            if (APos > span.Start && APos < span.End)
                return span.Kind == TSqlSpanKind::Literal;
        return false;
    };
    QString result;
    qsizetype from = 0;
    for (qsizetype at = ATemplate.indexOf(QStringLiteral("%v"), 0, Qt::CaseInsensitive); at >= 0;
         at = ATemplate.indexOf(QStringLiteral("%v"), from, Qt::CaseInsensitive)) {
        result += ATemplate.mid(from, at - from);
        if (inLiteral(at)) {
            result += SQLValueLiteralText(AValue);
        } else {
            const QString number = AValue.trimmed();
            // Outside a literal, the trimmed value must be a number: " 12" is written as 12, and
            // "abc" raises the number-only error.
            if (!IsNumeric(number))
                throw EFilterValueError(AValue, false);
            result += number;
        }
        // The scan goes on in the template after the "%v", so the inserted value is never searched
        // again.
        from = at + 2;
    }
    return result + ATemplate.mid(from);
}

} // namespace

EFilterValueError::EFilterValueError(const QString& AValue, bool AIntegerOnly)
    : Exception(AIntegerOnly ? QStringLiteral("Bu alana yalnızca tam sayı girilebilir: %1").arg(AValue)
                             : QStringLiteral("Bu alana yalnızca sayı girilebilir: %1").arg(AValue)),
      FValue(AValue), FIntegerOnly(AIntegerOnly) {}

QString FilterTemplate(TFilterType AType) {
    // v3 goes just before the opening quote and v4 just after the closing one.
    static const QString comparison = QStringLiteral("[|v1|]%1[|v3|]'[|v2|]'[|v4|]");
    switch (AType) {
    case TFilterType::ftEsit:
        return comparison.arg(QLatin1Char('='));
    case TFilterType::ftKucuk:
        return comparison.arg(QLatin1Char('<'));
    case TFilterType::ftBuyuk:
        return comparison.arg(QLatin1Char('>'));
    case TFilterType::ftEsitDegil:
        return comparison.arg(QStringLiteral("<>"));
    case TFilterType::ftKucukEsit:
        return comparison.arg(QStringLiteral("<="));
    case TFilterType::ftBuyukEsit:
        return comparison.arg(QStringLiteral(">="));
    case TFilterType::ftLike1:
        return QStringLiteral("[|v1|] LIKE [|v3|]'[|v2|]%#004 #004'[|v4|]");
    case TFilterType::ftNotLike1:
        // The NOT forms are joined by OR with IS NULL, so rows with no value still pass a negative
        // filter.
        return QStringLiteral("([|v1|] NOT STARTING WITH [|v3|]'[|v2|]#004 #004'[|v4|] OR [|v1|] IS NULL)");
    case TFilterType::ftLike2:
        return QStringLiteral("[|v1|] LIKE [|v3|]'%[|v2|]%'[|v4|]");
    case TFilterType::ftNotLike2:
        return QStringLiteral("([|v1|] NOT LIKE [|v3|]'%[|v2|]%'[|v4|] OR [|v1|] IS NULL)");
    case TFilterType::ftIsNull:
        return QStringLiteral("[|v1|] IS NULL");
    case TFilterType::ftIsNotNull:
        return QStringLiteral("[|v1|] IS NOT NULL");
    case TFilterType::ftEmpty:
        return QStringLiteral("COALESCE([|v1|],'') = ''");
    case TFilterType::ftSQLCode:
        break;
    }
    // ftSQLCode has no template and gives empty text.
    return {};
}

QString FilterNumberFormat(TFilterType AType) {
    // The formats are indexed by the enum value, so their order must follow TFilterType's first
    // twelve values. Values from twelve on give empty text.
    static const std::array<const char*, 12> formats = {
        "%s=%s",      "%s<%s",          "%s>%s",      "%s<>%s",         "%s<=%s",     "%s>=%s",
        "%s LIKE %s", "%s NOT LIKE %s", "%s LIKE %s", "%s NOT LIKE %s", "%s IS NULL", "%s IS NOT NULL"};
    const int index = int(AType);
    return index < int(formats.size()) ? QString::fromLatin1(formats[size_t(index)]) : QString();
}

QString FilterValueListCode(const QString& AField, const QString& AText, QChar ASeparator, TFilterType AType,
                            TQzFFieldType AFieldType, TQZFSQLUpperType AUpperType) {
    if (AField.trimmed().isEmpty())
        return {};
    // The null types ignore the text and always give one condition.
    if (NullType(AType))
        return And + FillTemplate(FilterTemplate(AType), {AField, QString(), QString(), QString()});
    QStringList conditions;
    // With separator ";", the text "a; ;b" gives two conditions, " AND (c1 OR c2)"; the blank
    // piece is skipped.
    for (const QString& part : AText.split(ASeparator)) {
        const QString piece = part.trimmed();
        if (piece.isEmpty())
            continue;
        const QString condition = PieceCondition(AField, piece, AType, AFieldType, AUpperType);
        if (!condition.isEmpty())
            conditions << condition;
    }
    if (conditions.isEmpty())
        return {};
    if (conditions.size() == 1)
        return And + conditions.first();
    return And + QLatin1Char('(') + conditions.join(Negative(AType) ? And : QStringLiteral(" OR ")) +
           QLatin1Char(')');
}

QString FilterSQLTemplateCode(const QString& ATemplate, const QString& ACollate, const QString& AText) {
    QString code = ATemplate;
    // "%c" is replaced, ignoring case, before the value goes in, so a value that contains "%c" is
    // not changed. The result starts with a space.
    code.replace(QStringLiteral("%c"), QStringLiteral(" COLLATE ") + ACollate, Qt::CaseInsensitive);
    return QLatin1Char(' ') + SubstituteValue(code, AText);
}

QStringList FilterSQLTemplateLines(const QString& ATemplate, const QString& AText) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // The value is lower-cased before it goes in, and the result is split into lines on any kind
    // of line break.
    return SubstituteValue(ATemplate, AText.toLower()).split(lineBreak);
}

TQzFilterServiceCompOperator FilterCompOperator(TFilterType AType) {
    using O = TQzFilterServiceCompOperator;
    switch (AType) {
    case TFilterType::ftEsit:
        return O::afcoEqual;
    case TFilterType::ftKucuk:
        return O::afcoLess;
    case TFilterType::ftBuyuk:
        return O::afcoGreater;
    case TFilterType::ftEsitDegil:
        return O::afcoNotEqual;
    case TFilterType::ftKucukEsit:
        return O::afcoLessAndEqual;
    case TFilterType::ftBuyukEsit:
        return O::afcoGreaterAndEqual;
    case TFilterType::ftLike1:
        return O::afcoLike1;
    case TFilterType::ftNotLike1:
        return O::afcoNotLike1;
    case TFilterType::ftLike2:
        return O::afcoLike2;
    case TFilterType::ftNotLike2:
        return O::afcoNotLike2;
    case TFilterType::ftIsNull:
        return O::afcoIsNull;
    case TFilterType::ftIsNotNull:
        return O::afcoIsNotNull;
    case TFilterType::ftEmpty:
        return O::afcoEmpty;
    case TFilterType::ftSQLCode:
        break;
    }
    // ftSQLCode, and any value the switch does not list, maps to afcoSQLCode.
    return O::afcoSQLCode;
}

std::unique_ptr<TQzFilterServiceCriteria> FilterCriteria(const QString& AField, const QString& AText,
                                                         QChar ASeparator, TFilterType AType) {
    // An empty field is allowed only for SQL code.
    if (AField.trimmed().isEmpty() && AType != TFilterType::ftSQLCode)
        return nullptr;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // ftEmpty is not in this set, so it still needs at least one value or the result is nullptr.
    const bool takesNoValue = AType == TFilterType::ftIsNull || AType == TFilterType::ftIsNotNull;
    QStringList values;
    // Each separator piece is split again into lines. Blank lines are dropped, and the lines that
    // are kept are not trimmed.
    if (!takesNoValue)
        for (const QString& piece : AText.split(ASeparator))
            for (const QString& line : piece.split(lineBreak))
                if (!line.trimmed().isEmpty())
                    values << line;
    if (values.isEmpty() && !takesNoValue)
        return nullptr;
    auto criteria = std::make_unique<TQzFilterServiceCriteria>();
    criteria->FieldName = AField;
    criteria->CompOperator = FilterCompOperator(AType);
    criteria->Values = values;
    return criteria;
}

std::unique_ptr<TQzFilterServiceCriteria> FilterFragmentCriteria(const QString& AField,
                                                                 const QString& ACode) {
    // The first four characters of the fragment are dropped; a fragment of four characters or
    // fewer leaves nothing and gives nullptr. A null separator keeps the rest as one piece unless
    // it holds that character.
    const QString condition = ACode.mid(4);
    if (condition.trimmed().isEmpty())
        return nullptr;
    return FilterCriteria(AField, condition, QChar(), TFilterType::ftSQLCode);
}

QString FilterDateLiteral(TDateTime ADate) {
    int year = 0, month = 0, day = 0;
    DecodeDate(ADate, year, month, day);
    // month - 1 turns the month 1 to 12 into an index from 0 to 11.
    return QStringLiteral("%1.%2.%3").arg(day).arg(QLatin1String(MonthNames[size_t(month - 1)])).arg(year);
}

QString FilterTimeLiteral(TDateTime ATime, TDatabaseType ADatabase) {
    // 1.0 is the cleared time that ClearFilterControl sets, so it gives no literal.
    if (ATime == 1.0)
        return {};
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(ATime, hour, minute, second, msec);
    // Parts are not zero-padded and milliseconds are dropped: 9 hours, 5 minutes and 0 seconds
    // give "9:5:0" on SQL Server and "9.5.0" elsewhere.
    const QChar separator = ADatabase == TDatabaseType::dbtSQLServer ? QLatin1Char(':') : QLatin1Char('.');
    return QStringLiteral("%1%2%3%2%4").arg(hour).arg(separator).arg(minute).arg(second);
}

QString DateFilterOperator(TDateFilterType AType) {
    // The six operators follow TDateFilterType's first six values; any later value gives empty
    // text.
    static const std::array<const char*, 6> operators = {"=", "<", ">", "<>", "<=", ">="};
    const int index = int(AType);
    return index < int(operators.size()) ? QString::fromLatin1(operators[size_t(index)]) : QString();
}

namespace {

// The three types without a value; an empty date or time on Firebird is a null one, since Firebird
// cannot compare a date with 0.
QString NullTypeCode(const QString& AExpression, TDateFilterType AType, bool ADateValue,
                     TDatabaseType ADatabase) {
    switch (AType) {
    case TDateFilterType::dftIsNull:
        return And + AExpression + QStringLiteral(" IS NULL");
    case TDateFilterType::dftIsNotNull:
        return And + AExpression + QStringLiteral(" IS NOT NULL");
    case TDateFilterType::dftEmpty:
        if (ADateValue && ADatabase == TDatabaseType::dbtFirebird)
            return And + AExpression + QStringLiteral(" IS NULL");
        // On SQL Server, and for number values, an empty value means null or 0.
        return And + QStringLiteral("COALESCE(") + AExpression + QStringLiteral(",0)=0");
    default:
        return {};
    }
}

bool DateNullType(TDateFilterType AType) {
    // This relies on the three null types coming last in TDateFilterType.
    return int(AType) >= int(TDateFilterType::dftIsNull);
}

QString Quoted(const QString& ALiteral) {
    return QLatin1Char('\'') + ALiteral + QLatin1Char('\'');
}

} // namespace

QString DateEditFilterCode(const QString& AField, TDateFilterType AType, TDateTime ADate,
                           std::optional<TDateTime> ATime, TFiltreDateType AFieldType,
                           TDatabaseType ADatabase) {
    if (AField.trimmed().isEmpty())
        return {};
    QString expression = AField;
    // A filter by date only on a timestamp field first cuts the timestamp to its day, so "="
    // matches the whole day.
    if (!ATime && AFieldType == TFiltreDateType::dtTimeStamp)
        expression = ADatabase == TDatabaseType::dbtSQLServer
                         ? QStringLiteral("DATEADD(DAY,DATEDIFF(DAY,0,%1),0)").arg(AField)
                         : QStringLiteral("CAST(CAST(%1 AS DATE) AS TIMESTAMP)").arg(AField);
    if (DateNullType(AType))
        return NullTypeCode(expression, AType, true, ADatabase);
    // A date of 0 or less is a cleared edit and gives no condition.
    if (ADate <= 0)
        return {};
    // With a time, the date and time go into one quoted literal separated by a space, and spaces
    // are put around the operator.
    if (ATime)
        return QStringLiteral(" AND %1 %2")
            .arg(expression, DateFilterOperator(AType) + Quoted(FilterDateLiteral(ADate) + QLatin1Char(' ') +
                                                                FilterTimeLiteral(*ATime, ADatabase)));
    return And + expression + DateFilterOperator(AType) + Quoted(FilterDateLiteral(ADate));
}

QString TimeEditFilterCode(const QString& AField, TDateFilterType AType, TDateTime ATime,
                           TFiltreDateType AFieldType, bool ADateLinked, TDatabaseType ADatabase) {
    QString expression = AField;
    // A field that already contains CAST or CONVERT is used as it stands.
    if (AFieldType == TFiltreDateType::dtTimeStamp && !AField.contains(QStringLiteral("CAST")) &&
        !AField.contains(QStringLiteral("CONVERT")))
        expression = QStringLiteral("#005") + AField + QStringLiteral("#005");
    // The expression is built first, but a blank field or a time edit linked to a date gives no
    // condition.
    if (AField.trimmed().isEmpty() || ADateLinked)
        return {};
    if (DateNullType(AType))
        return NullTypeCode(expression, AType, true, ADatabase);
    const QString literal = FilterTimeLiteral(ATime, ADatabase);
    if (literal.isEmpty())
        return {};
    return And + expression + DateFilterOperator(AType) + Quoted(literal);
}

QString CalcEditFilterCode(const QString& AField, TDateFilterType AType, double AValue) {
    if (AField.trimmed().isEmpty())
        return {};
    if (DateNullType(AType))
        return NullTypeCode(AField, AType, false, TDatabaseType::dbtFirebird);
    // A value of 0 gives no condition, the same as a cleared edit.
    if (AValue == 0)
        return {};
    return And + AField + DateFilterOperator(AType) + TQzGenelCmp::SQLSayiCevir(AValue);
}

bool IsNumeric(const QString& AText) {
    // Leading spaces are allowed but trailing ones are not. "1.", ".5" and "1e3" match, while
    // "1,5" does not.
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return number.match(AText).hasMatch();
}

bool IsSqlInteger(const QString& AText) {
    // Only an optional sign and digits are allowed: no spaces and no decimal point.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    return integer.match(AText).hasMatch();
}
