#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// A built-in function: its number in the file format and the argument counts the format allows.
// A function with MinArgs == MaxArgs is stored with the fixed-argument token, any other with the
// variable-argument token and its count.
struct TXLSFunctionRec {
    const char* Name;
    uint16_t Code;
    int MinArgs;
    int MaxArgs;

    bool Fixed() const { return MinArgs == MaxArgs; }
    // The library's table form: the fixed count, or -1 for a variable count.
    int ArgsCount() const { return Fixed() ? MinArgs : -1; }
};

// The pseudo-function of add-in calls; its first argument is the add-in's name.
constexpr uint16_t XLSUserDefinedFunctionCode = 255;

// By upper-case name or by number; nullptr when the table has none.
const TXLSFunctionRec* FindXLSFunction(const QString& Name);
const TXLSFunctionRec* FindXLSFunction(uint16_t Code);

// Functions newer than the file format are called through a hidden name of the workbook: the function's
// name behind this prefix, as Excel 2007 and later and LibreOffice write them.
inline constexpr QLatin1StringView XLSFuturePrefix("_xlfn.");
// Whether an upper-case name is one of the newer functions that spreadsheet programs call through such a
// name (IFERROR, SUMIFS, ...); a formula text shows those without the prefix.
bool IsXLSFutureFunction(const QString& UpperName);

// Two-operand operators and ":" with their token bytes.
uint8_t XLSOperatorPtg(const QString& Sign); // 0 for none
QString XLSOperatorSign(uint8_t Ptg);        // empty for none
