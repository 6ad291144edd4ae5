/*
 * These tests check the amount-to-words functions in Turkish, Azerbaijani and English, and the
 * SayiYuvarla rounding kinds, by comparing exact strings and values from case tables. Each call
 * passes the amount, the number of sub-unit digits, the unit names, an optional word translator
 * and format settings. The last test checks the TQzGenelCmp wrappers, which take no settings.
 */
#include "foundation/core/amount_words.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format_settings.h"

#include <gtest/gtest.h>

using namespace TQzGenel;

namespace {
const TFormatSettings Turkish = TurkishFormatSettings();
const TFormatSettings English = InvariantFormatSettings();
} // namespace

TEST(AmountWords, TurkishGroupsScalesAndSubUnits) {
    const struct {
        double amount;
        QString expected;
    } cases[] = {
        {125.50, "Yüzyirmibeş . TL Elli . Kr "},
        {1000, "Bin . TL "},
        {2000000, "İkimilyon . TL "},
        {0, ""},
        {0.05, "Beş . Kr "},
        {-15, "Onbeş . TL "},
        // Each group goes in front and the whole text's first letter is raised after every group.
        {1125, "BinYüzyirmibeş . TL "},
        {2001, "İkibinBir . TL "},
        {999999999.99,
         "DokuzyüzdoksandokuzmilyonDokuzyüzdoksandokuzbinDokuzyüzdoksandokuz . TL Doksandokuz . Kr "},
        // Sub-unit digits are cut, not rounded.
        {7.129, "Yedi . TL Oniki . Kr "},
    };
    // Zero gives an empty text, a negative amount loses its sign, and 0.05 gives only the sub-unit
    // part.
    for (const auto& c : cases)
        EXPECT_EQ(SayiyiYaziyaCevir(c.amount, 2, "TL", "Kr", {}, Turkish), c.expected) << c.amount;
    // The locale's decimal separator finds the fraction in either locale.
    EXPECT_EQ(SayiyiYaziyaCevir(125.50, 2, "TL", "Kr", {}, English), "Yüzyirmibeş . TL Elli . Kr ");
    // With 0 decimals the fraction is dropped entirely, so no Kr part is written.
    EXPECT_EQ(SayiyiYaziyaCevir(125.567, 0, "TL", "Kr", {}, Turkish), "Yüzyirmibeş . TL ");
}

TEST(AmountWords, TurkishWordsGoThroughTheTranslator) {
    const auto brackets = [](const QString& w) { return "<" + w + ">"; };
    // The translator gets each lowercase word, here "bin", "iki", "yüz" and "beş" for 1205. Its
    // results are joined with no capital letters added.
    EXPECT_EQ(SayiyiYaziyaCevir(1205, 2, "TL", "Kr", brackets, Turkish), "<bin><iki><yüz><beş> . TL ");
}

TEST(AmountWords, Azerbaijani) {
    const struct {
        double amount;
        QString expected;
    } cases[] = {
        {125.50, "yüz iyirmi beş AZN əlli qəpik"}, {1000, "min AZN"}, {2000018, "iki milyon on səkkiz AZN"},
        {81.8, "səksən bir AZN səksən qəpik"},     {0, ""},
    };
    // Words are separated by spaces and there is no trailing separator. For 81.8 the fraction .8
    // with two digits becomes 80 qəpik.
    for (const auto& c : cases)
        EXPECT_EQ(SayiyiYaziyaCevirAzr(c.amount, 2, "AZN", "qəpik", Turkish), c.expected) << c.amount;
}

TEST(AmountWords, English) {
    const struct {
        double amount;
        TFormatSettings settings;
        QString currency, expected;
    } cases[] = {
        {123.45, English, "dollar", "one hundred and twenty three dollars and forty five cents."},
        {1, English, "dollar", "one dollar."},
        {1.05, English, "Dollar", "one Dollar and five cents."},
        {1000, English, "dollar", "one thousand, dollars."},
        {1000, Turkish, "dollar", "one thousand dollars."},
        {1000000, Turkish, "dollar", "one million dollars."},
        {1000017, English, "dollar", "one million, seventeen dollars."},
        {0.5, English, "dollar", "fifty cents."},
        {-2.5, English, "dollar", "minus two dollar and fifty cents."},
        {115, English, "euro", "one hundred and fifteen euro."},
        {1e18, English, "dollar", "ERROR:"},
    };
    // "and" joins hundreds with tens and units with cents. English settings put a comma after
    // thousand and million, and Turkish settings do not. "s" is added to dollar but not to euro,
    // and not for one or for negatives. 1e18 gives "ERROR:".
    for (const auto& c : cases)
        EXPECT_EQ(SayiyiYaziyaCevirEng(c.amount, 2, c.currency, "cent", c.settings), c.expected) << c.amount;
}

TEST(AmountWords, RoundingKinds) {
    const struct {
        double value;
        int decimals;
        uint8_t kind;
        double expected;
    } cases[] = {
        {2.345, 2, 0, 2.35},    {2.344995, 2, 0, 2.35}, {2.3449, 2, 0, 2.34},  {-2.345, 2, 0, -2.35},
        {-2.3449, 2, 0, -2.34}, {2.5, 0, 0, 3},         {1234.5, 0, 0, 1235},  {0.004, 2, 0, 0},
        {2.349, 2, 1, 2.34},    {2.34, 2, 1, 2.34},     {1.15, 2, 1, 1.15},    {-2.349, 2, 1, -2.34},
        {2.341, 2, 2, 2.35},    {2.34, 2, 2, 2.34},     {-2.341, 2, 2, -2.34}, {0.001, 2, 2, 0.01},
        {0, 2, 0, 0},           {2.345, 2, 3, 0},       {1250, -2, 0, 1300},   {99.999, 2, 0, 100},
    };
    // Kind 0 rounds half away from zero, kind 1 toward zero, and kind 2 away from zero. Kind 3
    // gives 0, and negative decimals round to hundreds, as in 1250 to 1300.
    for (const auto& c : cases)
        EXPECT_EQ(SayiYuvarla(c.value, c.decimals, c.kind), c.expected)
            << c.value << " " << c.decimals << " kind " << int(c.kind);
}

TEST(AmountWords, GenelCmpTranslatesTurkishWords) {
    TQzGenelCmp genel;
    // The member function gives the same text as the Turkish case for 1000.
    EXPECT_EQ(genel.SayiyiYaziyaCevir(1000, 2, "TL", "Kr"), "Bin . TL ");
    EXPECT_EQ(TQzGenelCmp::SayiYuvarla(2.345, 2, 0), 2.35);
}
