/*
 * Turns cell values into display text through number format strings, and keeps the workbook's list
 * of formats. TFormatStrings starts with the built-in formats in table order, then holds the
 * file's formats and the program's own; it hands out ids from 164 and keeps FMaxIfmt at the
 * highest id seen. FormatCellValue picks a format string, taking it from BuiltInFormatString when
 * none is given, and classifies it with FormatStringKind. It then hands the string to DisplayDate
 * or DisplayNumber, which rewrite spreadsheet codes into the strings given to FormatDateTime and
 * FormatFloat. Several built-in ids are rebuilt from FormatSettings on each call, so their text
 * follows the current locale.
 */
#include "workbook/style/number_format.h"

#include "platform/rtl.h"
#include "workbook/core/xls_strings.h"
#include "workbook/core/xls_value.h"

#include <cmath>

namespace {

struct TBuiltInFormat {
    uint16_t Id;
    const char* Text;
};

// Ids with their format text, not sorted by id: id 4 sits at index 26. List indexes in
// TFormatStrings therefore differ from ids, and every lookup here goes by Id.
const TBuiltInFormat BuiltInFormats[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {5, "($#,##0_);($#,##0)"},
    {6, "($#,##0_);[Red]($#,##0)"},
    {7, "($#,##0.00_);($#,##0.00)"},
    {8, "($#,##0.00_);[Red]($#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "mm/dd/yy"},
    {15, "dd-mmm-yy"},
    {16, "dd-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "mm/dd/yy h:mm"},
    {42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {44, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)"},
    {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)"},
    {4, "#,##0.00"},
    {37, "(#,##0_);(#,##0)"},
    {38, "(#,##0_);[Red](#,##0)"},
    {39, "(#,##0.00_);(#,##0.00)"},
    {40, "(#,##0.00_);[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

// Linear search by id; an id not in the table, such as 23 or any custom id, gives an empty string.
QString BuiltInText(int Id) {
    for (const auto& format : BuiltInFormats)
        if (format.Id == Id)
            return QString::fromLatin1(format.Text);
    return {};
}

// Drops a leading "[$...]" locale block.
QString StripLocaleBlock(const QString& F) {
    if (!F.startsWith(u"[$"))
        return F;
    // The first ']' closes the block because the text starts with "[$". An unclosed block leaves
    // nothing, so FormatStringKind then treats the whole format as general.
    const qsizetype close = F.indexOf(u']');
    return close < 0 ? QString() : F.mid(close + 1);
}

// Drops bracketed blocks ("[Red]" and the like) at the start; an unclosed one is dropped whole.
QString StripLeadingBlocks(QString F) {
    // Repeats so that several blocks in a row all go, e.g. "[Blue][=1]0" leaves "0".
    while (F.startsWith(u'[')) {
        const qsizetype close = F.indexOf(u']');
        F = close < 0 ? QString() : F.mid(close + 1);
    }
    return F;
}

// The NegCurrFormat values for which the negative switch in CurrencyFormat wraps the number in
// parentheses: 4, 14 and 15 by their own cases, and 0 through the default case.
bool NegativeInParentheses(int NegCurrFormat) {
    return NegCurrFormat == 0 || NegCurrFormat == 4 || NegCurrFormat == 14 || NegCurrFormat == 15;
}

// decimals 2 gives "#,##0.00"; zero or a negative count gives "#,##0" with no point.
QString NumberPart(int decimals) {
    QString n = QStringLiteral("#,##0");
    if (decimals > 0)
        n += u'.' + QString(decimals, u'0');
    return n;
}

// Ids 5, 6, 41 and 42 drop decimals. With CurrencyString "$", CurrencyFormat 0, NegCurrFormat 0
// and two decimals, id 7 gives "$"#,##0.00_;("$"#,##0.00), with the dollar sign quoted.
QString CurrencyFormat(int Id) {
    const TFormatSettings& fs = FormatSettings();
    const bool noDecimals = Id == 5 || Id == 6 || Id == 41 || Id == 42;
    const QString n = NumberPart(noDecimals ? 0 : fs.CurrencyDecimals);
    const QString s = u'"' + fs.CurrencyString + u'"';
    QString positive;
    switch (fs.CurrencyFormat) {
    case 1:
        positive = n + s;
        break;
    case 2:
        positive = s + u' ' + n;
        break;
    case 3:
        positive = n + u' ' + s;
        break;
    default:
        positive = s + n;
        break;
    }
    // The trailing '_' pads the positive section; CleanNumberFormat later turns it into spaces.
    positive += u'_';
    if (Id >= 41 && NegativeInParentheses(fs.NegCurrFormat))
        positive = QStringLiteral("_(") + positive + u')';
    QString negative;
    // Each case places the sign, the quoted currency text and the number. The default case covers
    // 0 and any unknown value and uses parentheses.
    switch (fs.NegCurrFormat) {
    case 1:
        negative = u'-' + s + n;
        break;
    case 2:
        negative = s + u'-' + n;
        break;
    case 3:
        negative = s + n + u'-';
        break;
    case 4:
        negative = u'(' + n + s + u')';
        break;
    case 5:
        negative = u'-' + n + s;
        break;
    case 6:
        negative = n + u'-' + s;
        break;
    case 7:
        negative = n + s + u'-';
        break;
    case 8:
        negative = u'-' + n + u' ' + s;
        break;
    case 9:
        negative = u'-' + s + u' ' + n;
        break;
    case 10:
        negative = n + u' ' + s + u'-';
        break;
    case 11:
        negative = s + u' ' + n + u'-';
        break;
    case 12:
        negative = s + QStringLiteral(" -") + n;
        break;
    case 13:
        negative = n + QStringLiteral("- ") + s;
        break;
    case 14:
        negative = QStringLiteral("(") + s + u' ' + n + u')';
        break;
    case 15:
        negative = QStringLiteral("(") + n + u' ' + s + u')';
        break;
    default:
        negative = u'(' + s + n + u')';
        break;
    }
    return positive + u';' + negative;
}

// Ids 37 and 38 have no decimals; 39 and 40 take CurrencyDecimals. E.g. with parenthesized
// negatives and two decimals, id 39 gives "(#,##0.00_);(#,##0.00)".
QString AccountingFormat(int Id) {
    const TFormatSettings& fs = FormatSettings();
    const QString n = NumberPart(Id <= 38 ? 0 : fs.CurrencyDecimals);
    if (NegativeInParentheses(fs.NegCurrFormat))
        return u'(' + n + QStringLiteral("_);(") + n + u')';
    return n + QStringLiteral("_;") + n;
}

// The fraction of the fractional part of X for the denominator text D, e.g. "1/4".
QString FractionText(double X, const QString& D) {
    const double f = std::fabs(Frac(X));
    if (f == 0)
        return {};
    int denominator = 0;
    // Every denominator from the largest down to 1 is tried, and the closest fraction is kept.
    // Because the test is '<=', a tie goes to the smaller denominator, so 0.5 with "?" ends on 1/2
    // rather than 4/8.
    if (D.contains(u'?')) {
        const int largest = D == u"??" ? 99 : D == u"???" ? 999 : 9;
        double best = 2 * f;
        for (int c = largest; c >= 1; --c) {
            const double error = std::fabs(f - double(Round(c * f)) / c);
            if (error <= best) {
                best = error;
                denominator = c;
            }
        }
    } else {
        // With a fixed denominator such as "4", 2.3 gives Round(0.3 * 4) = 1, so "1/4". Text that
        // is not a number gives 0 and an empty result.
        denominator = D.trimmed().toInt();
    }
    if (denominator <= 0)
        return {};
    const qint64 numerator = Round(denominator * f);
    // A fraction that rounds to nothing, such as 0.01 over 4, shows no text.
    if (numerator == 0)
        return {};
    return QString::number(numerator) + u'/' + QString::number(denominator);
}

// Rewrites layout codes into plain characters before FormatFloat. A '_' before each currency
// character becomes one space, and "_-", "_(" and "_)" vanish. Any other '_' becomes three spaces,
// and escapes and '*' fill markers go. The currency step must come first, or the generic '_' step
// would leave three spaces plus the currency text.
QString CleanNumberFormat(QString F) {
    const QString currency = FormatSettings().CurrencyString;
    if (!currency.isEmpty()) {
        QString padded;
        for (QChar c : currency)
            padded += u'_' + QString(c);
        F.replace(padded, QStringLiteral(" "));
    }
    for (const char* piece : {"_-", "_(", "_)"})
        F.remove(QLatin1String(piece));
    F.replace(u'_', QStringLiteral("   "));
    F.remove(u'\\');
    F.remove(QStringLiteral("-*"));
    F.remove(u'*');
    F.replace(QStringLiteral("( ("), QStringLiteral("("));
    // A parenthesis left without its partner after the removals is dropped, so no stray bracket
    // shows.
    if (F.contains(u'(') && !F.contains(u')'))
        F.remove(u'(');
    if (F.contains(u')') && !F.contains(u'('))
        F.remove(u')');
    return StripLeadingBlocks(F);
}

QString DisplayNumber(QString F, double x) {
    if (F.isEmpty())
        return FloatToStr(x);
    // A trailing percent sign becomes a quoted literal and the value is scaled by 100, e.g. 0.125
    // with "0.0%" is formatted as 12.5 with "0.0" followed by a literal percent sign.
    if (F.endsWith(u'%')) {
        F.replace(u'%', QStringLiteral("\"%\""));
        x *= 100;
    }
    if (x >= 0) {
        F = F.section(u';', 0, 0);
    } else if (F.contains(u';')) {
        // The negative section shows its own sign (or parentheses), so it formats the magnitude.
        F = F.section(u';', 1, 1);
        x = -x;
    } else if (F.contains(u'(') && F.contains(u')')) {
        x = -x;
    }
    F = CleanNumberFormat(F);
    // Example: "# ?/?" with 2.25. The text from "?/" to the next space or the end, here "?/?",
    // becomes the quoted "1/4", and the value becomes 2.
    const qsizetype fraction = F.indexOf(QStringLiteral("?/"));
    if (fraction >= 0) {
        qsizetype end = F.indexOf(u' ', fraction + 2);
        if (end < 0)
            end = F.size();
        const QString d = F.mid(fraction + 2, end - fraction - 2);
        F.replace(fraction, end - fraction, u'"' + FractionText(x, d) + u'"');
        F.remove(u'?');
        // The fraction shows the fractional part, so the whole part must not round up.
        x = Int(x);
    }
    return FormatFloat(F, x);
}

// 9999-12-31 + 1: the first serial past the calendar of the file format.
constexpr double MaxDateSerial = 2958466;

QString DisplayDate(QString F, double x) {
    // Outside the calendar a date format cannot show the value; the number stays readable.
    if (!(x >= 0 && x < MaxDateSerial))
        return FloatToStr(x);
    // Only the first section is used, whatever the sign of the value.
    F = F.section(u';', 0, 0);
    // Padding codes become spaces and escapes and fill markers are dropped, as for numbers but
    // without the currency step.
    F.replace(QStringLiteral("_-"), QStringLiteral(" "));
    F.replace(u'_', u' ');
    F.remove(u'\\');
    F.remove(QStringLiteral("-*"));
    F.remove(u'*');
    // The date formatter here reads "nn" as minutes; an "mm" after a colon, as in "h:mm", means
    // minutes, not the month.
    F.replace(QStringLiteral(":mm"), QStringLiteral(":nn"));
    // Minutes before seconds ("mm:ss") are minutes, not the month.
    F.replace(QStringLiteral("mm:s"), QStringLiteral("nn:s"));
    // ".000" is handled before ".0"; the other order would turn ".000" into ".z00".
    F.replace(QStringLiteral(".000"), QStringLiteral(".zzz"));
    F.replace(QStringLiteral(".0"), QStringLiteral(".z"));
    // "mmmmm" becomes the quoted long month name, with MonthOf(x) - 1 as the 0-based index.
    if (F.contains(QStringLiteral("mmmmm")))
        F.replace(QStringLiteral("mmmmm"),
                  u'"' + FormatSettings().LongMonthNames[size_t(MonthOf(x) - 1)] + u'"');
    const double days = std::floor(x);
    // Elapsed totals count whole days into hours: 1.5 gives 36 hours, 2160 minutes and 129600
    // seconds. They replace "[h]", "[mm]" and "[ss]" as quoted literals, so the formatter prints
    // them unchanged.
    const qint64 totalHours = qint64(days) * 24 + HourOf(x);
    const qint64 totalMinutes = totalHours * 60 + MinuteOf(x);
    const qint64 totalSeconds = totalMinutes * 60 + SecondOf(x);
    F.replace(QStringLiteral("[h]"), u'"' + QString::number(totalHours) + u'"');
    F.replace(QStringLiteral("[mm]"), u'"' + QString::number(totalMinutes) + u'"');
    F.replace(QStringLiteral("[ss]"), u'"' + QString::number(totalSeconds) + u'"');
    return FormatDateTime(F, x);
}

} // namespace

// ---- TFormatStrings

TFormatStrings::TFormatStrings() {
    // FMaxIfmt ends at 49, the highest built-in id, so the first AddFormat gives 164.
    for (const auto& format : BuiltInFormats) {
        FFormats.push_back({format.Id, QString::fromLatin1(format.Text)});
        FMaxIfmt = std::max(FMaxIfmt, format.Id);
    }
}

int TFormatStrings::AddFormat(const QString& AFmt) {
    // Ids climb from max(FMaxIfmt + 1, 164). After the built-ins, the first added format gets 164
    // and the next 165; after a file format with id 170 was read, the next gets 171. The list
    // index is returned, not the id.
    FMaxIfmt = std::max<uint16_t>(uint16_t(FMaxIfmt + 1), FirstCustomFormatId);
    FFormats.push_back({FMaxIfmt, AFmt});
    return Count() - 1;
}

int TFormatStrings::AddOrFindFormat(const QString& AFmt) {
    // Exact, case-sensitive match against every entry, built-ins included: "0.00" returns index 2
    // without adding anything.
    for (int i = 0; i < Count(); ++i)
        if (FFormats[size_t(i)].FormatString == AFmt)
            return i;
    return AddFormat(AFmt);
}

int TFormatStrings::AddFormatAndIfmt(const QString& AFmt, uint16_t AIfmt) {
    // A known id keeps its list index and only its string changes, so indexes held elsewhere still
    // point at it.
    const int index = IndexOfIfmt(AIfmt);
    if (index >= 0) {
        FFormats[size_t(index)].FormatString = AFmt;
        return index;
    }
    FFormats.push_back({AIfmt, AFmt});
    // Raising FMaxIfmt keeps later AddFormat ids above every id read from the file.
    FMaxIfmt = std::max(FMaxIfmt, AIfmt);
    return Count() - 1;
}

// Returns the first match by id, or -1 when the id is absent.
int TFormatStrings::IndexOfIfmt(uint16_t AIfmt) const {
    for (int i = 0; i < Count(); ++i)
        if (FFormats[size_t(i)].ifmt == AIfmt)
            return i;
    return -1;
}

// ---- free functions

bool IsCustomFormatId(int Id) {
    // Agrees with FirstCustomFormatId: 164 and up are custom ids.
    return Id > 163;
}

QString BuiltInFormatKind(int Id) {
    if (Id == 0)
        return QStringLiteral("general");
    // Ids outside these ranges, such as 23 to 36, give an empty kind.
    if ((Id >= 1 && Id <= 13) || (Id >= 37 && Id <= 44) || Id == 48)
        return QStringLiteral("double");
    if ((Id >= 14 && Id <= 22) || (Id >= 45 && Id <= 47))
        return QStringLiteral("date");
    if (Id == 49)
        return QStringLiteral("text");
    return {};
}

namespace {

// Whether a format shows a date or a time: a date or time code (y, m, d, h, s, or an elapsed [h], [m],
// [s]) outside quoted text, escaped characters, the characters after "_" and "*", and bracketed blocks
// such as [Red] or [$-41F].
// Only ASCII letters are codes, so folding ASCII is enough; Qt's case tables would be paged in on a fresh
// read for this alone.
char16_t AsciiLower(QChar C) {
    const char16_t c = C.unicode();
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Walks the format once; an unclosed quote or bracket ends the scan with false. "[Red]0.00" is not
// a date; "[h]:mm" and "dd/mm/yy" are.
bool HasDateTimeCodes(QStringView F) {
    for (qsizetype i = 0; i < F.size(); ++i) {
        const char16_t c = AsciiLower(F[i]);
        if (c == u'"') {
            const qsizetype close = F.indexOf(u'"', i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = F.indexOf(u']', i + 1);
            if (close < 0)
                return false;
            const QStringView block = F.sliced(i + 1, close - i - 1);
            if (!block.isEmpty() && (AsciiLower(block[0]) == u'h' || AsciiLower(block[0]) == u'm' ||
                                     AsciiLower(block[0]) == u's'))
                return true;
            i = close;
        } else if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's') {
            return true;
        }
    }
    return false;
}

// The texts LibreOffice shows for a Boolean: three sections of one quoted text each, the first two the
// same ("TRUE";"TRUE";"FALSE" in English).
bool IsBooleanFormat(const QString& F) {
    // '"TRUE";"TRUE";"FALSE"' passes. Each section must be exactly one nonempty quoted text with
    // no other quotes.
    const QStringList sections = F.split(u';');
    if (sections.size() != 3)
        return false;
    for (const QString& section : sections)
        if (section.size() < 3 || !section.startsWith(u'"') || !section.endsWith(u'"') ||
            section.count(u'"') != 2)
            return false;
    return sections[0] == sections[1] && sections[1] != sections[2];
}

} // namespace

QString FormatStringKind(const QString& FormatString) {
    const QString rest = StripLocaleBlock(FormatString);
    if (rest.isEmpty())
        return QStringLiteral("general");
    if (rest == u"@")
        return QStringLiteral("text");
    // Lowercased only for the "general" and separator checks, so "GENERAL" also counts as general.
    const QString lower = WideLowerCaseBytes(rest);
    if (lower == u"general")
        return QStringLiteral("general");
    if (IsBooleanFormat(rest))
        return QStringLiteral("boolean");
    if (HasDateTimeCodes(rest))
        return QStringLiteral("date");
    // Any comma or point, even inside quoted text, makes the kind "double": "#,##0" and "0.00" are
    // double, while "0" is integer.
    if (lower.contains(u',') || lower.contains(u'.'))
        return QStringLiteral("double");
    return QStringLiteral("integer");
}

QString BuiltInFormatString(int Id) {
    const TFormatSettings& fs = FormatSettings();
    if (Id == 14)
        return fs.ShortDateFormat;
    if (Id == 22)
        return fs.ShortDateFormat + u' ' + fs.ShortTimeFormat;
    if ((Id >= 5 && Id <= 8) || (Id >= 41 && Id <= 44))
        return CurrencyFormat(Id);
    if (Id >= 37 && Id <= 40)
        return AccountingFormat(Id);
    QString text = BuiltInText(Id);
    // Ids 15 to 17 swap '-' for the locale's date separator, e.g. '.' turns "dd-mmm-yy" into
    // "dd.mmm.yy"; other ids keep the table text as it is.
    if (Id >= 15 && Id <= 17)
        text.replace(u'-', fs.DateSeparator);
    return text;
}

QString FormatCellValue(const QVariant& Value, int FormatIndex, const QString& FormatString) {
    // Empty, null, string, Boolean and error values never reach a format; only numbers and dates
    // go on.
    if (VarIsEmpty(Value) || VarIsNull(Value))
        return {};
    if (VarIsStr(Value))
        return VarToWide(Value);
    if (VarIsBool(Value))
        return Value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (VarIsError(Value))
        return XLSErrorText(VarErrorCode(Value));
    const double x = XlsVarToFloat(Value);
    QString F = StripLocaleBlock(FormatString.isEmpty() ? BuiltInFormatString(FormatIndex) : FormatString);
    QString kind = FormatStringKind(F);
    // A cleared F makes DisplayNumber show the value with FloatToStr.
    if (kind == u"general" || kind == u"text")
        F.clear();
    if (kind == u"boolean" && !VarIsDate(Value)) {
        // The text of the value's section: positive, negative, zero.
        const int section = x > 0 ? 0 : x < 0 ? 1 : 2;
        const QString text = F.section(u';', section, section);
        // Strips the surrounding quotes; e.g. x = -3 picks section 1.
        return text.mid(1, text.size() - 2);
    }
    // A date-typed value whose format shows no date falls back to the locale's short date.
    if (VarIsDate(Value) && kind != u"date") {
        F = FormatSettings().ShortDateFormat;
        kind = QStringLiteral("date");
    }
    return kind == u"date" ? DisplayDate(F, x) : DisplayNumber(F, x);
}
