/*
 * Holds the function and operator tables that the formula compiler consults, and the lookups over
 * them. Each function record pairs a name with its number in the file format and its least and
 * most argument counts. TFunctionIndex hashes these records by name and by number, and collects
 * the newer functions' names in a set; it is built once, on first use. Function names are matched
 * by exact text, so callers pass them in upper case. The operator lookups translate between text
 * and byte in both directions by walking a small array.
 */
#include "workbook/formula/xls_functions.h"

#include <QHash>
#include <QSet>
#include <iterator>

namespace {

// The most arguments allowed to a function taking a list; SUM with 31 arguments fails the parser's
// argument check.
constexpr int Many = 30;

// The functions a worksheet formula can call, by their number in the file format, with the argument
// counts the format allows; "<UDF>" stands for the calls of add-in functions.
constexpr TXLSFunctionRec Functions[] = {
    {"COUNT", 0, 0, Many},
    {"IF", 1, 2, 3},
    {"ISNA", 2, 1, 1},
    {"ISERROR", 3, 1, 1},
    {"SUM", 4, 0, Many},
    {"AVERAGE", 5, 1, Many},
    {"MIN", 6, 1, Many},
    {"MAX", 7, 1, Many},
    {"ROW", 8, 0, 1},
    {"COLUMN", 9, 0, 1},
    {"NA", 10, 0, 0},
    {"NPV", 11, 2, Many},
    {"STDEV", 12, 1, Many},
    {"DOLLAR", 13, 1, 2},
    {"FIXED", 14, 1, 3},
    {"SIN", 15, 1, 1},
    {"COS", 16, 1, 1},
    {"TAN", 17, 1, 1},
    {"ATAN", 18, 1, 1},
    {"PI", 19, 0, 0},
    {"SQRT", 20, 1, 1},
    {"EXP", 21, 1, 1},
    {"LN", 22, 1, 1},
    {"LOG10", 23, 1, 1},
    {"ABS", 24, 1, 1},
    {"INT", 25, 1, 1},
    {"SIGN", 26, 1, 1},
    {"ROUND", 27, 2, 2},
    {"LOOKUP", 28, 2, 3},
    {"INDEX", 29, 2, 4},
    {"REPT", 30, 2, 2},
    {"MID", 31, 3, 3},
    {"LEN", 32, 1, 1},
    {"VALUE", 33, 1, 1},
    {"TRUE", 34, 0, 0},
    {"FALSE", 35, 0, 0},
    {"AND", 36, 1, Many},
    {"OR", 37, 1, Many},
    {"NOT", 38, 1, 1},
    {"MOD", 39, 2, 2},
    {"DCOUNT", 40, 3, 3},
    {"DSUM", 41, 3, 3},
    {"DAVERAGE", 42, 3, 3},
    {"DMIN", 43, 3, 3},
    {"DMAX", 44, 3, 3},
    {"DSTDEV", 45, 3, 3},
    {"VAR", 46, 1, Many},
    {"DVAR", 47, 3, 3},
    {"TEXT", 48, 2, 2},
    {"LINEST", 49, 1, 4},
    {"TREND", 50, 1, 4},
    {"LOGEST", 51, 1, 4},
    {"GROWTH", 52, 1, 4},
    {"PV", 56, 3, 5},
    {"FV", 57, 3, 5},
    {"NPER", 58, 3, 5},
    {"PMT", 59, 3, 5},
    {"RATE", 60, 3, 6},
    {"MIRR", 61, 3, 3},
    {"IRR", 62, 1, 2},
    {"RAND", 63, 0, 0},
    {"MATCH", 64, 2, 3},
    {"DATE", 65, 3, 3},
    {"TIME", 66, 3, 3},
    {"DAY", 67, 1, 1},
    {"MONTH", 68, 1, 1},
    {"YEAR", 69, 1, 1},
    {"WEEKDAY", 70, 1, 2},
    {"HOUR", 71, 1, 1},
    {"MINUTE", 72, 1, 1},
    {"SECOND", 73, 1, 1},
    {"NOW", 74, 0, 0},
    {"AREAS", 75, 1, 1},
    {"ROWS", 76, 1, 1},
    {"COLUMNS", 77, 1, 1},
    {"OFFSET", 78, 3, 5},
    {"SEARCH", 82, 2, 3},
    {"TRANSPOSE", 83, 1, 1},
    {"TYPE", 86, 1, 1},
    {"SERIESSUM", 92, 4, 4},
    {"ATAN2", 97, 2, 2},
    {"ASIN", 98, 1, 1},
    {"ACOS", 99, 1, 1},
    {"CHOOSE", 100, 2, Many},
    {"HLOOKUP", 101, 3, 4},
    {"VLOOKUP", 102, 3, 4},
    {"ISREF", 105, 1, 1},
    {"LOG", 109, 1, 2},
    {"CHAR", 111, 1, 1},
    {"LOWER", 112, 1, 1},
    {"UPPER", 113, 1, 1},
    {"PROPER", 114, 1, 1},
    {"LEFT", 115, 1, 2},
    {"RIGHT", 116, 1, 2},
    {"EXACT", 117, 2, 2},
    {"TRIM", 118, 1, 1},
    {"REPLACE", 119, 4, 4},
    {"SUBSTITUTE", 120, 3, 4},
    {"CODE", 121, 1, 1},
    {"FIND", 124, 2, 3},
    {"CELL", 125, 1, 2},
    {"ISERR", 126, 1, 1},
    {"ISTEXT", 127, 1, 1},
    {"ISNUMBER", 128, 1, 1},
    {"ISBLANK", 129, 1, 1},
    {"T", 130, 1, 1},
    {"N", 131, 1, 1},
    {"DATEVALUE", 140, 1, 1},
    {"TIMEVALUE", 141, 1, 1},
    {"SLN", 142, 3, 3},
    {"SYD", 143, 4, 4},
    {"DDB", 144, 4, 5},
    {"INDIRECT", 148, 1, 2},
    {"CLEAN", 162, 1, 1},
    {"MDETERM", 163, 1, 1},
    {"MINVERSE", 164, 1, 1},
    {"MMULT", 165, 2, 2},
    {"IPMT", 167, 4, 6},
    {"PPMT", 168, 4, 6},
    {"COUNTA", 169, 0, Many},
    {"PRODUCT", 183, 1, Many},
    {"FACT", 184, 1, 1},
    {"DPRODUCT", 189, 3, 3},
    {"ISNONTEXT", 190, 1, 1},
    {"STDEVP", 193, 1, Many},
    {"VARP", 194, 1, Many},
    {"DSTDEVP", 195, 3, 3},
    {"DVARP", 196, 3, 3},
    {"TRUNC", 197, 1, 2},
    {"ISLOGICAL", 198, 1, 1},
    {"DCOUNTA", 199, 3, 3},
    {"USDOLLAR", 204, 1, 2},
    {"FINDB", 205, 2, 3},
    {"SEARCHB", 206, 2, 3},
    {"REPLACEB", 207, 4, 4},
    {"LEFTB", 208, 1, 2},
    {"RIGHTB", 209, 1, 2},
    {"MIDB", 210, 3, 3},
    {"LENB", 211, 1, 1},
    {"ROUNDUP", 212, 2, 2},
    {"ROUNDDOWN", 213, 2, 2},
    {"ASC", 214, 1, 1},
    {"DBCS", 215, 1, 1},
    {"RANK", 216, 2, 3},
    {"ADDRESS", 219, 2, 5},
    {"DAYS360", 220, 2, 3},
    {"TODAY", 221, 0, 0},
    {"VDB", 222, 5, 7},
    {"MEDIAN", 227, 1, Many},
    {"SUMPRODUCT", 228, 1, Many},
    {"SINH", 229, 1, 1},
    {"COSH", 230, 1, 1},
    {"TANH", 231, 1, 1},
    {"ASINH", 232, 1, 1},
    {"ACOSH", 233, 1, 1},
    {"ATANH", 234, 1, 1},
    {"DGET", 235, 3, 3},
    {"INFO", 244, 1, 1},
    {"DB", 247, 4, 5},
    {"FREQUENCY", 252, 2, 2},
    {"ERROR.TYPE", 261, 1, 1},
    {"AVEDEV", 269, 1, Many},
    {"BETADIST", 270, 3, 5},
    {"GAMMALN", 271, 1, 1},
    {"BETAINV", 272, 3, 5},
    {"BINOMDIST", 273, 4, 4},
    {"CHIDIST", 274, 2, 2},
    {"CHIINV", 275, 2, 2},
    {"COMBIN", 276, 2, 2},
    {"CONFIDENCE", 277, 3, 3},
    {"CRITBINOM", 278, 3, 3},
    {"EVEN", 279, 1, 1},
    {"EXPONDIST", 280, 3, 3},
    {"FDIST", 281, 3, 3},
    {"FINV", 282, 3, 3},
    {"FISHER", 283, 1, 1},
    {"FISHERINV", 284, 1, 1},
    {"FLOOR", 285, 2, 2},
    {"GAMMADIST", 286, 4, 4},
    {"GAMMAINV", 287, 3, 3},
    {"CEILING", 288, 2, 2},
    {"HYPGEOMDIST", 289, 4, 4},
    {"LOGNORMDIST", 290, 3, 3},
    {"LOGINV", 291, 3, 3},
    {"NEGBINOMDIST", 292, 3, 3},
    {"NORMDIST", 293, 4, 4},
    {"NORMSDIST", 294, 1, 1},
    {"NORMINV", 295, 3, 3},
    {"NORMSINV", 296, 1, 1},
    {"STANDARDIZE", 297, 3, 3},
    {"ODD", 298, 1, 1},
    {"PERMUT", 299, 2, 2},
    {"POISSON", 300, 3, 3},
    {"TDIST", 301, 3, 3},
    {"WEIBULL", 302, 4, 4},
    {"SUMXMY2", 303, 2, 2},
    {"SUMX2MY2", 304, 2, 2},
    {"SUMX2PY2", 305, 2, 2},
    {"CHITEST", 306, 2, 2},
    {"CORREL", 307, 2, 2},
    {"COVAR", 308, 2, 2},
    {"FORECAST", 309, 3, 3},
    {"FTEST", 310, 2, 2},
    {"INTERCEPT", 311, 2, 2},
    {"PEARSON", 312, 2, 2},
    {"RSQ", 313, 2, 2},
    {"STEYX", 314, 2, 2},
    {"SLOPE", 315, 2, 2},
    {"TTEST", 316, 4, 4},
    {"PROB", 317, 3, 4},
    {"DEVSQ", 318, 1, Many},
    {"GEOMEAN", 319, 1, Many},
    {"HARMEAN", 320, 1, Many},
    {"SUMSQ", 321, 1, Many},
    {"KURT", 322, 1, Many},
    {"SKEW", 323, 1, Many},
    {"ZTEST", 324, 2, 3},
    {"LARGE", 325, 2, 2},
    {"SMALL", 326, 2, 2},
    {"QUARTILE", 327, 2, 2},
    {"PERCENTILE", 328, 2, 2},
    {"PERCENTRANK", 329, 2, 3},
    {"MODE", 330, 1, Many},
    {"TRIMMEAN", 331, 2, 2},
    {"TINV", 332, 2, 2},
    {"CONCATENATE", 336, 1, Many},
    {"POWER", 337, 2, 2},
    {"RADIANS", 342, 1, 1},
    {"DEGREES", 343, 1, 1},
    {"SUBTOTAL", 344, 2, Many},
    {"SUMIF", 345, 2, 3},
    {"COUNTIF", 346, 2, 2},
    {"COUNTBLANK", 347, 1, 1},
    {"ISPMT", 350, 4, 4},
    {"DATEDIF", 351, 3, 3},
    {"DATESTRING", 352, 1, 1},
    {"NUMBERSTRING", 353, 2, 2},
    {"ROMAN", 354, 1, 2},
    {"GETPIVOTDATA", 358, 2, Many},
    {"HYPERLINK", 359, 1, 2},
    {"PHONETIC", 360, 1, 1},
    {"AVERAGEA", 361, 1, Many},
    {"MAXA", 362, 1, Many},
    {"MINA", 363, 1, Many},
    {"STDEVPA", 364, 1, Many},
    {"VARPA", 365, 1, Many},
    {"STDEVA", 366, 1, Many},
    {"VARA", 367, 1, Many},
    {"BAHTTEXT", 368, 1, 1},
    {"THAIDAYOFWEEK", 369, 1, 1},
    {"THAIDIGIT", 370, 1, 1},
    {"THAIMONTHOFYEAR", 371, 1, 1},
    {"THAINUMSOUND", 372, 1, 1},
    {"THAINUMSTRING", 373, 1, 1},
    {"THAISTRINGLENGTH", 374, 1, 1},
    {"ISTHAIDIGIT", 375, 1, 1},
    {"ROUNDBAHTDOWN", 376, 1, 1},
    {"ROUNDBAHTUP", 377, 1, 1},
    {"THAIYEAR", 378, 1, 1},
    {"RTD", 379, 2, Many},
    {"<UDF>", 255, 1, Many},
};

// A text paired with its one-byte code, which can be looked up from either side.
struct TCodedText {
    const char* Text;
    uint8_t Code;
};

// Holds only the two-operand operators and ":". "%", the signs and the parentheses are absent, so
// XLSOperatorPtg gives 0 or the two-operand byte for them, and the parser writes their bytes
// itself.
constexpr TCodedText Operators[] = {
    {"+", 0x03},  {"-", 0x04}, {"*", 0x05},  {"/", 0x06}, {"^", 0x07},  {"&", 0x08}, {"<", 0x09},
    {"<=", 0x0A}, {"=", 0x0B}, {">=", 0x0C}, {">", 0x0D}, {"<>", 0x0E}, {":", 0x11},
};

// Walks the table in order and returns the first entry whose text matches exactly, or null when
// none does.
template <size_t N> const TCodedText* ByText(const TCodedText (&table)[N], const QString& text) {
    for (const TCodedText& item : table)
        if (text == QLatin1String(item.Text))
            return &item;
    return nullptr;
}

// Returns the text of the first entry with this code, or an empty QString when there is none;
// 0x12, the byte the parser writes for a leading +, has no text here.
template <size_t N> QString ByCode(const TCodedText (&table)[N], uint8_t code) {
    for (const TCodedText& item : table)
        if (item.Code == code)
            return QString::fromLatin1(item.Text);
    return {};
}

// The functions of Excel 2007 and later that an .xls file calls through "_xlfn." names. WEEKNUM and
// ERROR.TYPE are not here: those names mean the older add-in and built-in functions, and a file that
// calls them through the prefix (LibreOffice does) means its own variants, whose text keeps the prefix.
// clang-format off
constexpr const char* FutureFunctions[] = {
    "AGGREGATE", "AVERAGEIF", "AVERAGEIFS", "BETA.DIST", "BETA.INV", "BINOM.DIST", "BINOM.DIST.RANGE",
    "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT", "BITXOR", "CEILING.MATH", "CEILING.PRECISE",
    "CHISQ.DIST", "CHISQ.DIST.RT", "CHISQ.INV", "CHISQ.INV.RT", "CHISQ.TEST", "COMBINA", "CONCAT",
    "CONFIDENCE.NORM", "CONFIDENCE.T", "COT", "COTH", "COUNTIFS", "COVARIANCE.P", "COVARIANCE.S", "CSC",
    "CSCH", "DAYS", "DECIMAL", "ENCODEURL", "ERF.PRECISE", "ERFC.PRECISE", "EXPON.DIST", "F.DIST",
    "F.DIST.RT", "F.INV", "F.INV.RT", "F.TEST", "FILTERXML", "FLOOR.MATH", "FLOOR.PRECISE",
    "FORECAST.LINEAR", "FORMULATEXT", "GAMMA", "GAMMA.DIST", "GAMMA.INV", "GAMMALN.PRECISE", "GAUSS",
    "HYPGEOM.DIST", "IFERROR", "IFNA", "IFS", "IMCOSH", "IMCOT", "IMCSC", "IMCSCH", "IMSEC", "IMSECH",
    "IMSINH", "IMTAN", "ISFORMULA", "ISO.CEILING", "ISOWEEKNUM", "LOGNORM.DIST", "LOGNORM.INV", "MAXIFS",
    "MINIFS", "MODE.MULT", "MODE.SNGL", "NEGBINOM.DIST", "NETWORKDAYS.INTL", "NORM.DIST", "NORM.INV",
    "NORM.S.DIST", "NORM.S.INV", "NUMBERVALUE", "PDURATION", "PERCENTILE.EXC", "PERCENTILE.INC",
    "PERCENTRANK.EXC", "PERCENTRANK.INC", "PERMUTATIONA", "PHI", "POISSON.DIST", "QUARTILE.EXC",
    "QUARTILE.INC", "RANK.AVG", "RANK.EQ", "RRI", "SEC", "SECH", "SHEET", "SHEETS", "SKEW.P", "STDEV.P",
    "STDEV.S", "SUMIFS", "SWITCH", "T.DIST", "T.DIST.2T", "T.DIST.RT", "T.INV", "T.INV.2T", "T.TEST",
    "TEXTJOIN", "UNICHAR", "UNICODE", "VAR.P", "VAR.S", "WEBSERVICE", "WEIBULL.DIST", "WORKDAY.INTL", "XOR",
    "Z.TEST",
};
// clang-format on

struct TFunctionIndex {
    // Keyed by the record's text as it stands in the table, so the upper-case "SUM" is found and
    // "sum" is not.
    QHash<QString, const TXLSFunctionRec*> ByName;
    // Keyed by the number in the file format; "<UDF>" is found under 255.
    QHash<uint16_t, const TXLSFunctionRec*> ByCode;
    // Names as they stand in FutureFunctions: upper case and without any prefix.
    QSet<QString> Future;
    // The hashes point into the constexpr array, so every pointer they hand out stays valid for
    // the whole run. QHash::insert replaces an earlier value, so if two records shared a name or a
    // number, the later one would be the one found.
    TFunctionIndex() {
        for (const TXLSFunctionRec& f : Functions) {
            ByName.insert(QString::fromLatin1(f.Name), &f);
            ByCode.insert(f.Code, &f);
        }
        for (const char* name : FutureFunctions)
            Future.insert(QString::fromLatin1(name));
    }
};

const TFunctionIndex& Index() {
    // Built on the first lookup from any of the functions below. The language makes this
    // initialization happen once even across threads, and later calls only read it.
    static const TFunctionIndex index;
    return index;
}

} // namespace

// Null for an unknown name; the parser then tries to read the word as a future function or a link.
const TXLSFunctionRec* FindXLSFunction(const QString& Name) {
    return Index().ByName.value(Name, nullptr);
}

// Looks a record up by its number in the file format, the reverse of the lookup by name; null when
// no record has that number.
const TXLSFunctionRec* FindXLSFunction(uint16_t Code) {
    return Index().ByCode.value(Code, nullptr);
}

// "IFERROR" gives true, while "iferror", a prefixed name and "WEEKNUM" give false.
bool IsXLSFutureFunction(const QString& UpperName) {
    return Index().Future.contains(UpperName);
}

// 0 for any text missing from the table, such as "%", "(" or a list separator.
uint8_t XLSOperatorPtg(const QString& Sign) {
    const TCodedText* item = ByText(Operators, Sign);
    return item ? item->Code : 0;
}

// The sign for a two-operand or ":" byte; an empty string for any other byte, which a caller can
// test with isEmpty.
QString XLSOperatorSign(uint8_t Ptg) {
    return ByCode(Operators, Ptg);
}
