/*
 * Checks the value rules in TQzGenel with tables of inputs and results. The rules covered are
 * boolean mapping, QVariant-to-number conversion, numeric-text checks, fractional parts, zero
 * padding, e-mail and identity-number validation, tax and withholding amounts, and the
 * debit/credit choice. Tests that read the global FormatSettings replace them with TurkishSettings
 * and restore a saved copy; the others pass TurkishSettings directly. The last test sets
 * TQzGenelCmp's message hook to collect the texts that would be shown.
 */
#include "foundation/core/value_rules.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/format_settings.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace TQzGenel;

namespace {
// Built once, then passed directly or copied into the global settings. This is why comma decimals
// such as " 12,5 " parse and 1,5 is printed.
const TFormatSettings TurkishSettings = TurkishFormatSettings();
} // namespace

TEST(ValueRules, BooleansTestTheTrueValueFirstAndCompareExactly) {
    // The value is tested against the true value first, so 3 with both values set to 3 is true. A
    // value that matches neither, such as 9, returns the default.
    EXPECT_TRUE(IntToBoolean(3, 3, 3, false));
    EXPECT_FALSE(IntToBoolean(2, 3, 2, true));
    EXPECT_TRUE(IntToBoolean(9, 3, 2, true));
    // Matching is case-sensitive: "true" matches neither "True" nor "False", so the default false
    // comes back.
    EXPECT_FALSE(StrToBoolean("true", "True", "False", false));
    EXPECT_TRUE(StrToBoolean("True", "True", "False", false));
    EXPECT_FALSE(StrToBoolean("False", "True", "False", true));
    EXPECT_EQ(BooleanToInt(false, 1, -1), -1);
    EXPECT_EQ(TQzGenelCmp::QzIfThenV(false, 1, "b"), QVariant("b"));
}

TEST(ValueRules, VariantConversions) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TurkishSettings;
    EXPECT_EQ(VarToFloat(QVariant(), 7), 7);
    EXPECT_EQ(VarToFloat(QVariant::fromValue(nullptr), 7), 7);
    EXPECT_EQ(VarToFloat("abc", 7), 7);
    EXPECT_EQ(VarToFloat(" 12,5 ", 0), 12.5);
    EXPECT_EQ(VarToFloat(true, 0), 1);
    // A date converts to its day serial, in which 1 January 1900 is 2.
    EXPECT_EQ(VarToFloat(QDate(1900, 1, 1), 0), 2);

    EXPECT_EQ(VarToInteger(" ", 5), 5);
    EXPECT_EQ(VarToInteger(QVariant(), 5), 5);
    // A leading $ marks hex, so $1F is 31.
    EXPECT_EQ(VarToInteger("$1F", 0), 31);
    EXPECT_EQ(VarToInteger(2.5, 0), 2); // ties to even, as the platform converts
    // Under the comma settings 3,5 is a tie and goes to the even 4, just as 2.5 above goes to 2.
    EXPECT_EQ(VarToInteger("3,5", 0), 4);
    EXPECT_THROW(VarToInteger("abc", 5), EConvertError);
    // Three billion does not fit in 32 bits, so VarToInteger throws, while VarToLargeint below
    // accepts it.
    EXPECT_THROW(VarToInteger("3000000000", 5), EConvertError);

    EXPECT_EQ(VarToLargeint(QVariant(), 5), 5);
    EXPECT_EQ(VarToLargeint("3000000000", 5), 3000000000LL);
    // Blank text throws here, unlike VarToInteger, which returns the default for it.
    EXPECT_THROW(VarToLargeint(" ", 5), EConvertError);
    FormatSettings() = saved;
}

TEST(ValueRules, NumbersAndNumberTexts) {
    // Leading spaces are allowed but trailing ones are not. Hex may be written with $ or a signed
    // 0x. A decimal point, empty text and 2^63, one past the signed 64-bit maximum, are not
    // numeric.
    const struct {
        QString text;
        bool numeric;
    } numerics[] = {{" 12", true},  {"12 ", false}, {"$1F", true},
                    {"1.5", false}, {"", false},    {"9223372036854775808", false},
                    {"-0x10", true}};
    for (const auto& c : numerics)
        EXPECT_EQ(IsNumeric(c.text), c.numeric) << c.text.toStdString();

    const struct {
        double value, frac;
    } fracs[] = {{2.5, 0.5000000001}, {-2.5, 0.5000000001}, {7, 0.0000000001}, {0, 0},
                 {123456, 0},         {123456.5, 0.5}};
    for (const auto& c : fracs)
        EXPECT_DOUBLE_EQ(QzFrac(c.value, TurkishSettings), c.frac) << c.value;

    // With the flag set, a first value of 0 or less gives the second (0,5 gives 5; -3,0 gives 0)
    // and otherwise the smaller (4,5 gives 4). Without the flag, 0 and 5 give 0.
    EXPECT_EQ(QzMin(0, 5, true), 5);
    EXPECT_EQ(QzMin(0, 5, false), 0);
    EXPECT_EQ(QzMin(-3, 0, true), 0);
    EXPECT_EQ(QzMin(4, 5, true), 4);
    // The absolute value is rounded to the given places: -2.345 becomes 2.35.
    EXPECT_EQ(QzABS(-2.345, 2), 2.35);

    // Padding adds leading zeros up to the width and never cuts a longer number. Width 0 prints
    // the value with the comma separator.
    EXPECT_EQ(NumaraUret(42, 5, TurkishSettings), "00042");
    EXPECT_EQ(NumaraUret(123456, 3, TurkishSettings), "123456");
    EXPECT_EQ(NumaraUret(-5, 4, TurkishSettings), "00-5");
    EXPECT_EQ(NumaraUret(1.5, 0, TurkishSettings), "1,5");
}

TEST(ValueRules, EMailAddresses) {
    const struct {
        QString mail;
        bool valid;
    } cases[] = {
        {"", false},
        {"ali@firma.com", true},
        {"ali@firma.com;veli@firma.com.tr", true},
        {"ali@firma.com;", true},
        {"ali@firma.com; ", false},
        {" ali@firma.com", false},
        {"ali@firma.", false},
        {"ali@fir.ma.", true},
        {"ali@.firma", false},
        {"@firma.com", false},
        {"ali@", false},
        {"ali@a@b.com", false},
        {"ali@x", false},
        {"şule@firma.com", false},
        {"ŞULE@firma.com", false},
        {"alı@firma.com", false},
        {"ALI@firma.com", true},
        {"ali(x)@firma.com", false},
        {"alifirma.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateEMail(c.mail), c.valid) << c.mail.toStdString();
}

TEST(ValueRules, IdentityNumbers) {
    const struct {
        QString number;
        bool valid;
    } cases[] = {
        {"00000000000", true},  {"0000000000", false},   {"10000000078", true},
        {"10000000079", false}, {"10000000068", false},  {"19090909018", true}, // 7*1 - 36 is negative
        {"1909090901a", false}, {"190909090180", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckTCNoA(c.number, TurkishSettings), c.valid) << c.number.toStdString();
}

TEST(ValueRules, TaxAmounts) {
    EXPECT_EQ(KDVTutariHesapla(1000, 18, 2), 180);
    // 33.33 × 18% is 5.9994, which is 6 after rounding to 2 places.
    EXPECT_EQ(KDVTutariHesapla(33.33, 18, 2), 6);
    EXPECT_EQ(TevkifatHesaplaAlis(180, 5, 10, 2), 90);
    EXPECT_EQ(TevkifatHesaplaSatis(180, 5, 10, 2), 90);
    // At 7/10 the purchase side is 180 × 7/10 = 126 and the sale side is the remaining 54. At 5/10
    // both sides are 90. A zero or negative denominator gives 0.
    EXPECT_EQ(TevkifatHesaplaAlis(180, 7, 10, 2), 126);
    EXPECT_EQ(TevkifatHesaplaSatis(180, 7, 10, 2), 54);
    EXPECT_EQ(TevkifatHesaplaAlis(180, 7, 0, 2), 0);
    EXPECT_EQ(TevkifatHesaplaSatis(180, 7, -10, 2), 0);

    const struct {
        QString text;
        int tev1, tev2;
    } ratios[] = {{"5/10", 5, 10}, {"x/10", 0, 10}, {"7", 0, 7}, {"", 0, 0}, {"5/", 5, 0}, {"2/3/4", 2, 0}};
    for (const auto& c : ratios) {
        int32_t tev1 = -1, tev2 = -1;
        StringToTevkifat(c.text, tev1, tev2);
        EXPECT_EQ(tev1, c.tev1) << c.text.toStdString();
        EXPECT_EQ(tev2, c.tev2) << c.text.toStdString();
    }
}

TEST(ValueRules, DebitCreditOrZeroAfterRounding) {
    TQzGenelCmp genel;
    // 100.004 and 100 are equal after rounding to 2 places, so the zero text comes back. Empty
    // texts choose the defaults, and the last call shows custom texts taking their place.
    EXPECT_EQ(genel.BorcAlacakHesapla(100.004, 100, 2, "", "", ""), "Sıfır");
    EXPECT_EQ(genel.BorcAlacakHesapla(100, 50, 2, "", "", ""), "Borç");
    EXPECT_EQ(genel.BorcAlacakHesapla(50, 100, 2, "", "", ""), "Alacak");
    EXPECT_EQ(genel.BorcAlacakHesapla(50, 100, 2, "B", "A", "S"), "A");
}

TEST(ValueRules, InvalidIdentityNumberIsToldOnlyWhenFilledIn) {
    TQzGenelCmp genel;
    QStringList shown;
    genel.FOnMessageHook = [&shown](bool& AAccept, TMesajHookType, const QString& text, int&) {
        shown << text;
        AAccept = true;
    };
    genel.CheckTCNoB("  ", nullptr);
    genel.CheckTCNoB("00000000000", nullptr);
    EXPECT_TRUE(shown.isEmpty());
    // 12345678901 fails the check, giving exactly one message made of two lines joined by CRLF.
    genel.CheckTCNoB("12345678901", nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "Girilen TC No geçerli değildir.\r\n(Bu kontrol internet üzerinde yapılmamıştır.)");
}
