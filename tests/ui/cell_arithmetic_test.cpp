/*
 * Checks EvaluateArithmetic under Turkish number settings, where a comma is the decimal separator.
 * Well-formed expressions give their value, while division by zero, malformed input and anything
 * that is not arithmetic give no value.
 */
#include "platform/format_settings.h"
#include "ui/grid/editors/cell_arithmetic.h"

#include <gtest/gtest.h>

// Numbers in the user's notation, the four operations, signs and parentheses; nothing else is run.
TEST(CellArithmetic, ExpressionsAndRefusals) {
    const TFormatSettings saved = FormatSettings();
    // The global settings are swapped for the test and restored at the end. A failed EXPECT does
    // not return early, so the restore runs.
    FormatSettings() = TurkishFormatSettings();
    const struct {
        const char* Text;
        std::optional<double> Value;
    } cases[] = {
        {"2*3+1", 7},           {"2+3*4", 14},
        {"(2+3)*4", 20},        {"-2*-3", 6},
        {" 1 + 2 ", 3},         {"12,5", 12.5},
        {"2,5*2", 5},           {"7/2", 3.5},
        {"1/0", std::nullopt},  {"2**3", std::nullopt},
        {"(1+2", std::nullopt}, {"", std::nullopt},
        {"Halt", std::nullopt}, {"1;ShowMessage('x')", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateArithmetic(QString::fromUtf8(c.Text)), c.Value) << c.Text;
    FormatSettings() = saved;
}
