#include "workbook/formula/xls_functions.h"

#include <QHash>
#include <iterator>

namespace {

constexpr int Many = 30;

// Argument counts as the file format defines them (ROUNDUP, FLOOR and the like take two).
constexpr TXLSFunctionRec Functions[] = {
    {"IF", 1, 2, 3},
    {"ISERROR", 3, 1, 1},
    {"AND", 36, 1, Many},
    {"OR", 37, 1, Many},
    {"NOT", 38, 1, 1},
    {"COUNT", 0, 0, Many},
    {"SUM", 4, 0, Many},
    {"AVERAGE", 5, 1, Many},
    {"MIN", 6, 1, Many},
    {"MAX", 7, 1, Many},
    {"ROW", 8, 0, 1},
    {"COLUMN", 9, 0, 1},
    {"NPV", 11, 2, Many},
    {"STDEV", 12, 1, Many},
    {"STDEVP", 193, 1, Many},
    {"PRODUCT", 183, 1, Many},
    {"SUMPRODUCT", 228, 1, Many},
    {"FREQUENCY", 252, 2, 2},
    {"SUMSQ", 321, 1, Many},
    {"SUMX2MY2", 304, 2, 2},
    {"SUMX2PY2", 305, 2, 2},
    {"SUMXMY2", 303, 2, 2},
    {"SUMIF", 345, 2, 3},
    {"SIN", 15, 1, 1},
    {"COS", 16, 1, 1},
    {"TAN", 17, 1, 1},
    {"ATAN", 18, 1, 1},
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
    {"MOD", 39, 2, 2},
    {"DSUM", 41, 3, 3},
    {"VAR", 46, 1, Many},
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
    {"HLOOKUP", 101, 3, 4},
    {"VLOOKUP", 102, 3, 4},
    {"LOWER", 112, 1, 1},
    {"UPPER", 113, 1, 1},
    {"PROPER", 114, 1, 1},
    {"LEFT", 115, 1, 2},
    {"RIGHT", 116, 1, 2},
    {"TRIM", 118, 1, 1},
    {"REPLACE", 119, 4, 4},
    {"SUBSTITUTE", 120, 3, 4},
    {"ISERR", 126, 1, 1},
    {"ISTEXT", 127, 1, 1},
    {"ISNUMBER", 128, 1, 1},
    {"ISBLANK", 129, 1, 1},
    {"COUNTA", 169, 0, Many},
    {"TRUNC", 197, 1, 2},
    {"ROUNDUP", 212, 2, 2},
    {"ROUNDDOWN", 213, 2, 2},
    {"TODAY", 221, 0, 0},
    {"FLOOR", 285, 2, 2},
    {"CEILING", 288, 2, 2},
    {"CONCATENATE", 336, 1, Many},
    {"SUBTOTAL", 344, 2, Many},
    {"COUNTBLANK", 347, 1, 1},
    {"<UDF>", 255, 1, Many},
};

struct TCodedText {
    const char* Text;
    uint8_t Code;
};

constexpr TCodedText ErrorConstants[] = {
    {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
    {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},
};

constexpr TCodedText Operators[] = {
    {"+", 0x03},  {"-", 0x04}, {"*", 0x05},  {"/", 0x06}, {"^", 0x07},  {"&", 0x08}, {"<", 0x09},
    {"<=", 0x0A}, {"=", 0x0B}, {">=", 0x0C}, {">", 0x0D}, {"<>", 0x0E}, {":", 0x11},
};

template <size_t N> const TCodedText* ByText(const TCodedText (&table)[N], const QString& text) {
    for (const TCodedText& item : table)
        if (text == QLatin1String(item.Text))
            return &item;
    return nullptr;
}

template <size_t N> QString ByCode(const TCodedText (&table)[N], uint8_t code) {
    for (const TCodedText& item : table)
        if (item.Code == code)
            return QString::fromLatin1(item.Text);
    return {};
}

struct TFunctionIndex {
    QHash<QString, const TXLSFunctionRec*> ByName;
    QHash<uint16_t, const TXLSFunctionRec*> ByCode;
    TFunctionIndex() {
        for (const TXLSFunctionRec& f : Functions) {
            ByName.insert(QString::fromLatin1(f.Name), &f);
            ByCode.insert(f.Code, &f);
        }
    }
};

const TFunctionIndex& Index() {
    static const TFunctionIndex index;
    return index;
}

} // namespace

const TXLSFunctionRec* FindXLSFunction(const QString& Name) {
    return Index().ByName.value(Name, nullptr);
}

const TXLSFunctionRec* FindXLSFunction(uint16_t Code) {
    return Index().ByCode.value(Code, nullptr);
}

const QStringList& XLSErrorTexts() {
    static const QStringList texts = [] {
        QStringList list;
        for (const TCodedText& item : ErrorConstants)
            list << QString::fromLatin1(item.Text);
        return list;
    }();
    return texts;
}

bool XLSErrorCode(const QString& Text, uint8_t& Code) {
    const TCodedText* item = ByText(ErrorConstants, Text);
    if (item)
        Code = item->Code;
    return item;
}

QString XLSErrorText(uint8_t Code) {
    return ByCode(ErrorConstants, Code);
}

uint8_t XLSOperatorPtg(const QString& Sign) {
    const TCodedText* item = ByText(Operators, Sign);
    return item ? item->Code : 0;
}

QString XLSOperatorSign(uint8_t Ptg) {
    return ByCode(Operators, Ptg);
}
