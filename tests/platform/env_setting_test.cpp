/*
 * Checks TEnvSetting. Decimal and Switch turn text into an optional number or on/off value, while
 * Number and IsOn read an environment variable and fall back to the default when it is unset,
 * blank or unreadable. A Qt message handler collects the warnings so the test can count them; each
 * unreadable value yields one warning that names the variable, its text and the unit passed in.
 */
#include "platform/env_setting.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// Filled by KeepEnvSettingWarning while that is the installed handler; the test empties it before
// its first check.
QStringList GEnvSettingWarnings;

// Keeps messages of every type, so any message at all shows up in the list.
void KeepEnvSettingWarning(QtMsgType, const QMessageLogContext&, const QString& AMessage) {
    GEnvSettingWarnings << AMessage;
}

} // namespace

// Numbers are decimal whatever they start with; anything else is no number.
TEST(EnvSettingTest, NumbersAreReadInDecimalOnly) {
    // "010" is ten, outer spaces are trimmed, and UINT64_MAX is the largest value accepted; one
    // more overflows to no value. Signs, units, hex prefixes, inner spaces and non-ASCII digits
    // are all rejected.
    const struct {
        const char* Text;
        std::optional<uint64_t> Value;
    } cases[] = {{"0", 0},
                 {"010", 10},
                 {" 4096 ", 4096},
                 {"18446744073709551615", UINT64_MAX},
                 {"18446744073709551616", std::nullopt},
                 {"0x10", std::nullopt},
                 {"-1", std::nullopt},
                 {"+5", std::nullopt},
                 {"12kb", std::nullopt},
                 {"1 2", std::nullopt},
                 {"", std::nullopt},
                 {"٣", std::nullopt}}; // a digit of another script
    for (const auto& c : cases)
        EXPECT_EQ(TEnvSetting::Decimal(QString::fromUtf8(c.Text)), c.Value) << c.Text;
}

TEST(EnvSettingTest, SwitchesAreTheUsualWords) {
    // Words match without regard to case and with outer spaces trimmed. Only 1 and 0 count as
    // digits, so "2" and "00" are not switches.
    const struct {
        const char* Text;
        std::optional<bool> Value;
    } cases[] = {{"1", true},         {"true", true},     {"ON", true},        {" Yes ", true},
                 {"0", false},        {"false", false},   {"Off", false},      {"no", false},
                 {"2", std::nullopt}, {"", std::nullopt}, {"n", std::nullopt}, {"00", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(TEnvSetting::Switch(QString::fromUtf8(c.Text)), c.Value) << c.Text;
}

// A value that cannot be read leaves the default and is said once; an unset or empty one is no error.
TEST(EnvSettingTest, AnUnreadableValueKeepsTheDefaultAndIsSaidOnce) {
    const char* const name = "QZ_ENV_SETTING_TEST";
    // Keeps the previous handler so it can be put back at the end.
    const QtMessageHandler previous = qInstallMessageHandler(KeepEnvSettingWarning);
    GEnvSettingWarnings.clear();
    qunsetenv(name);
    EXPECT_EQ(TEnvSetting::Number(name, 7, "kilobytes"), 7u);
    EXPECT_TRUE(TEnvSetting::IsOn(name, true));
    // A blank value counts as unset: the default comes back and no warning is logged.
    qputenv(name, " ");
    EXPECT_FALSE(TEnvSetting::IsOn(name, false));
    EXPECT_TRUE(GEnvSettingWarnings.isEmpty()) << qPrintable(GEnvSettingWarnings.join('\n'));
    qputenv(name, "010");
    EXPECT_EQ(TEnvSetting::Number(name, 7, "kilobytes"), 10u);
    qputenv(name, "off");
    EXPECT_FALSE(TEnvSetting::IsOn(name, true));
    EXPECT_TRUE(GEnvSettingWarnings.isEmpty()) << qPrintable(GEnvSettingWarnings.join('\n'));

    // The first unreadable value gives exactly one warning, which quotes the name and text and the
    // unit given as the third argument.
    qputenv(name, "4 MB");
    EXPECT_EQ(TEnvSetting::Number(name, 7, "kilobytes"), 7u);
    ASSERT_EQ(GEnvSettingWarnings.size(), 1);
    EXPECT_TRUE(GEnvSettingWarnings[0].contains(QLatin1String("QZ_ENV_SETTING_TEST=\"4 MB\"")));
    EXPECT_TRUE(GEnvSettingWarnings[0].contains(QLatin1String("kilobytes")));
    qputenv(name, "nein");
    EXPECT_FALSE(TEnvSetting::IsOn(name, false));
    ASSERT_EQ(GEnvSettingWarnings.size(), 2);
    EXPECT_TRUE(GEnvSettingWarnings[1].contains(QLatin1String("\"nein\"")));
    qunsetenv(name);
    qInstallMessageHandler(previous);
}
