/*
 * Checks TQzGenelCmp::ExecuteMathScript under Turkish and invariant format settings. It also
 * checks PrepareMathScript, which rewrites every number as a real literal before TMathExpression
 * evaluates it, and the fuzzy search scores with the ranked list built from them. The Expressions
 * fixture gathers each message text through FOnMessageHook and restores the global FormatSettings
 * after every test, because the cases switch locale.
 */
#include "foundation/core/fuzzy_search.h"
#include "foundation/core/math_expression.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format_settings.h"
#include "platform/string_list.h"

#include <gtest/gtest.h>

namespace {

// TQzGenelCmp with its messages caught, under the given locale.
struct Expressions : ::testing::Test {
    TQzGenelCmp genel;
    QStringList shown;
    TFormatSettings saved = FormatSettings();

    void SetUp() override {
        genel.FOnMessageHook = [this](bool& AAccept, TMesajHookType, const QString& text, int&) {
            shown << text;
            AAccept = true;
        };
    }
    void TearDown() override { FormatSettings() = saved; }
};

} // namespace

TEST_F(Expressions, ExpressionCasesInBothLocales) {
    // The second argument, 9, is what every failing case returns. Only syntax errors show the
    // message, while runtime failures such as 1/0 or SQRT(-1) stay silent. In Turkish,
    // "Power(2,3)" reads 2,3 as one number, so Power gets a single argument and fails. Worked
    // values: Ceil(2,1)+Floor(-2,1) = 3 - 3 = 0, and Frac(-2,5)*Int(-2,7) = -0.5 * -2 = 1.
    const struct {
        QString text;
        bool english;
        double expected;
        bool message;
    } cases[] = {
        {"12,5", false, 12.5, false},
        {"2*(3+4)", false, 14, false},
        {"Sqrt(16)+1", false, 5, false},
        {"7/2", false, 3.5, false},
        {" 12,5 * 2 ", false, 25, false},
        {"2+", false, 9, true},
        {"1/0", false, 9, false},
        {"Power(2,3)", false, 9, true},
        {"Power(2,3)", true, 8, false},
        {"power(2, 0,5)", false, 9, true},
        {"SQRT(-1)", false, 9, false},
        {"Exp(100000)", false, 9, false},
        {"Ceil(2,1)+Floor(-2,1)", false, 0, false},
        {"Ceil(10000000000)", true, 9, false},
        {"Frac(-2,5)*Int(-2,7)", false, 1, false},
        {"-3*-2--1", false, 7, false},
        {"1,5e3/3", false, 9, true}, // the exponent's digits get ".0" too
        {"Foo(1)", false, 9, true},
        {"0); while true do; MathScriptSonuc(0", false, 9, true},
        {"1;2", false, 9, true},
        {"(1+2", false, 9, true},
        {QString(3000, '(') + "1", false, 9, true},
        {"", false, 9, true},
    };
    for (const auto& c : cases) {
        FormatSettings() = c.english ? InvariantFormatSettings() : TurkishFormatSettings();
        shown.clear();
        EXPECT_DOUBLE_EQ(genel.ExecuteMathScript(c.text, 9), c.expected) << c.text.left(40).toStdString();
        // The result is also left in MathScriptDeger, equal to the returned value on success and
        // on failure.
        EXPECT_EQ(double(genel.MathScriptDeger), c.expected);
        EXPECT_EQ(shown, c.message ? QStringList{"Hatalı işlem girişi."} : QStringList())
            << c.text.left(40).toStdString();
    }
}

TEST(MathScript, PreparationMakesEveryNumberReal) {
    const TFormatSettings turkish = TurkishFormatSettings();
    // Each number gains ".0", spaces are removed, and the Turkish decimal comma becomes a point.
    // Under invariant settings, a comma between arguments stays a separator.
    EXPECT_EQ(PrepareMathScript("12/5", turkish), "12.0/5.0");
    EXPECT_EQ(PrepareMathScript("1,5 + 2", turkish), "1.5+2.0");
    EXPECT_EQ(PrepareMathScript("Power(2, 3)", InvariantFormatSettings()), "Power(2.0,3.0)");
    double value = 0;
    // An exponent whose digits also gained ".0" is a syntax error, which is why "1,5e3/3" fails
    // above.
    EXPECT_EQ(TMathExpression::Evaluate("1.0e5.0", value), TMathError::meSyntax);
    EXPECT_EQ(TMathExpression::Evaluate("2.", value), TMathError::meSyntax);
    EXPECT_EQ(TMathExpression::Evaluate("Power(0, -1)", value), TMathError::meRun);
    // When the text has both a runtime and a syntax fault, meSyntax is reported.
    EXPECT_EQ(TMathExpression::Evaluate("1/0 + ", value), TMathError::meSyntax); // syntax wins
}

TEST(FuzzySearch, Scores) {
    using TQzGenel::StringSearchScoreBase;
    // Worked values: an equal three-letter string scores 400/3, about 133.33. "AC" in "ABC" scores
    // 125, an empty pattern scores 100, and a pattern in an empty string scores 0.
    EXPECT_NEAR(StringSearchScoreBase("ABC", "ABC"), 400.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(StringSearchScoreBase("ABC", "AC"), 125);
    EXPECT_DOUBLE_EQ(StringSearchScoreBase("ABC", ""), 100);
    EXPECT_DOUBLE_EQ(StringSearchScoreBase("", "A"), 0);
    EXPECT_DOUBLE_EQ(StringSearchScoreBase("ABC", "abc"), 0); // case counts
    EXPECT_DOUBLE_EQ(StringSearchScoreBase("AB CD", "C"), 200);
    EXPECT_NEAR(StringSearchScoreBase("A B", "A B"), 500.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(StringSearchScoreBase("AXXB", "AB"), (2 + 1.0 / 3) * 50);
}

TEST(FuzzySearch, ListRanksFiltersAndKeepsObjects) {
    TStringList objects[4];
    TStringList source;
    const QStringList lines{"Kasa", "Cari Kart", "Stok Kart", "cari hareket"};
    for (int i = 0; i < lines.size(); ++i)
        source.AddObject(lines[i], &objects[i]);

    TStringList dest;
    dest.Add("old");
    // The third and fourth arguments are 0, so every line is kept and only ranked. The earlier
    // "old" line of dest is gone, and each line keeps its object. "Cari Kart" ranks with "cari
    // hareket", so these list scores ignore the case that StringSearchScoreBase keeps.
    TQzGenelCmp::StringSearchScoreList(source, dest, "cari", 0, 0);
    EXPECT_EQ(dest.ToStringList(), QStringList({"Cari Kart", "cari hareket", "Stok Kart", "Kasa"}));
    EXPECT_EQ(dest.Objects(0), &objects[1]);
    EXPECT_EQ(dest.Objects(3), &objects[0]);

    // Scores 125, 125, 50 and 25: 30 percent of the best keeps three lines, 50 percent two.
    TQzGenelCmp::StringSearchScoreList(source, dest, "cari", 30, 0);
    // Thirty percent of the best score, 125, is 37.5, which keeps 125, 125 and 50. Fifty percent,
    // 62.5, keeps only the two 125s.
    EXPECT_EQ(dest.ToStringList(), QStringList({"Cari Kart", "cari hareket", "Stok Kart"}));
    TQzGenelCmp::StringSearchScoreList(source, dest, "cari", 50, 0);
    EXPECT_EQ(dest.ToStringList(), QStringList({"Cari Kart", "cari hareket"}));
    // The last argument caps the count: 1 keeps only the top line.
    TQzGenelCmp::StringSearchScoreList(source, dest, "cari", 0, 1);
    EXPECT_EQ(dest.ToStringList(), QStringList({"Cari Kart"}));
}

// A line holding "=" keeps its text and its real score.
TEST(FuzzySearch, LinesWithEqualsSignsComeBackWhole) {
    TStringList source(QStringList{"x", "A=B", "AB"});
    TStringList dest;
    // At 90 percent of the best score, "x" is dropped and "A=B" comes back whole rather than split
    // at "=".
    TQzGenelCmp::StringSearchScoreList(source, dest, "A", 90, 0);
    EXPECT_EQ(dest.ToStringList(), QStringList({"A=B", "AB"}));
}
