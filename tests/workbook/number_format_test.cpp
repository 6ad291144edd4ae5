/*
 * Tests for the format-string table, for how a format string is classified, and for the text a
 * cell value shows under a format. Tests whose expected text depends on locale settings first
 * create a LocaleGuard. It overwrites the global FormatSettings with Turkish settings and a "$"
 * currency, and restores the previous settings when the test ends. The table tests start from the
 * built-in entries and check how new formats get indices and ids.
 */
#include "platform/rtl.h"
#include "workbook/core/xls_value.h"
#include "workbook/style/number_format.h"

#include <gtest/gtest.h>

namespace {

// Known locale values for the duration of a test.
class LocaleGuard {
public:
    // FSaved is copied from the current settings before the body overwrites them, so the
    // destructor can restore the caller's settings rather than the Turkish ones.
    LocaleGuard() : FSaved(FormatSettings()) {
        TFormatSettings& fs = FormatSettings();
        fs = TurkishFormatSettings();
        // The currency fields are pinned so the currency built-ins come out fixed: with
        // CurrencyFormat 0 and NegCurrFormat 0, id 5 reads "\"$\"#,##0_;(\"$\"#,##0)", with the
        // sign before the number and negatives in parentheses.
        fs.CurrencyString = QStringLiteral("$");
        fs.CurrencyFormat = 0;
        fs.NegCurrFormat = 0;
        fs.CurrencyDecimals = 2;
    }
    // Restores the settings so later tests do not inherit the Turkish separators or the changes
    // LocaleBuiltIns makes to the currency fields.
    ~LocaleGuard() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

} // namespace

// A new table holds 36 built-ins whose highest id is 49. Table index and format id differ: index 4
// holds id 5, and id 49 sits at index 35.
TEST(FormatStrings, BuiltInsAndNewIds) {
    TFormatStrings table;
    ASSERT_EQ(table.Count(), 36);
    EXPECT_EQ(table.MaxIfmt(), 49);
    EXPECT_EQ(table.Format(4).ifmt, 5);
    EXPECT_EQ(table.Format(12).FormatString, "# ?\?/??");
    EXPECT_EQ(table.IndexOfIfmt(49), 35);

    // An existing string is found and returned without growing the table. A new string is appended
    // at index 36 and gets the first custom id, 164, and the next one gets 165.
    EXPECT_EQ(table.AddOrFindFormat("0.00"), 2);
    EXPECT_EQ(table.Count(), 36);
    EXPECT_EQ(table.AddFormat("0.000"), 36);
    EXPECT_EQ(table.Format(36).ifmt, 164);
    EXPECT_EQ(table.Format(table.AddFormat("0.0000")).ifmt, 165);

    TFormatStrings fromFile;
    // After a file supplies id 170, the next added format gets 171, so new ids continue from the
    // highest id seen.
    EXPECT_EQ(fromFile.AddFormatAndIfmt("0.0", 170), 36);
    EXPECT_EQ(fromFile.Format(fromFile.AddFormat("x")).ifmt, 171);
    // A FORMAT record for a built-in id replaces its string in place.
    EXPECT_EQ(fromFile.AddFormatAndIfmt("dd.mm.yyyy", 14), fromFile.IndexOfIfmt(14));
    EXPECT_EQ(fromFile.Format(fromFile.IndexOfIfmt(14)).FormatString, "dd.mm.yyyy");
}

TEST(FormatStrings, Kinds) {
    const struct {
        QString format;
        QString kind;
    } cases[] = {
        {"[$-41F]dd.mm.yyyy", "date"},
        {"#,##0.00", "double"},
        {"0", "integer"},
        {"@", "text"},
        {"", "general"},
        {"GENERAL", "general"},
        {"mm:ss.0", "date"},
        {"[$€-2] #,##0", "double"},
        {"[$-41F", "general"},
        // Date-ness comes from date and time codes outside quotes, escapes and bracketed blocks.
        {"ss.000", "date"},
        {"[h]:mm:ss", "date"},
        {"[ss]", "date"},
        {"DD.MM.YYYY", "date"},
        {"[H]:MM", "date"},
        {"[RED]0", "integer"},
        {"hh:mm:ss.00", "date"},
        {"\"TRUE\";\"TRUE\";\"FALSE\"", "boolean"},
        {"\"DOĞRU\";\"DOĞRU\";\"YANLIŞ\"", "boolean"},
        {"\"yes\";\"no\";\"no\"", "integer"},
        {"\"Adet\"", "integer"},
        {"0.0\\h", "double"},
        {"0.00 \"dk\"", "double"},
        {"[Red]0.00", "double"},
        {"#,##0 [$TL-41F];[RED]-#,##0 [$TL-41F]", "double"},
        {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", "double"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatStringKind(c.format), c.kind) << c.format.toStdString();
    // Id 23 has no built-in kind and yields an empty string. Ids from 164 up count as custom.
    EXPECT_EQ(BuiltInFormatKind(0), "general");
    EXPECT_EQ(BuiltInFormatKind(48), "double");
    EXPECT_EQ(BuiltInFormatKind(47), "date");
    EXPECT_EQ(BuiltInFormatKind(49), "text");
    EXPECT_EQ(BuiltInFormatKind(23), "");
    EXPECT_TRUE(IsCustomFormatId(164));
    EXPECT_FALSE(IsCustomFormatId(163));
}

TEST(FormatStrings, LocaleBuiltIns) {
    LocaleGuard guard;
    // Id 14 follows the locale's ShortDateFormat, and the currency ids take their shape from the
    // pinned currency settings.
    EXPECT_EQ(BuiltInFormatString(14), FormatSettings().ShortDateFormat);
    EXPECT_EQ(BuiltInFormatString(15), "dd.mmm.yy");
    EXPECT_EQ(BuiltInFormatString(5), "\"$\"#,##0_;(\"$\"#,##0)");
    EXPECT_EQ(BuiltInFormatString(7), "\"$\"#,##0.00_;(\"$\"#,##0.00)");
    EXPECT_EQ(BuiltInFormatString(43), "_(\"$\"#,##0.00_);(\"$\"#,##0.00)");
    EXPECT_EQ(BuiltInFormatString(37), "(#,##0_);(#,##0)");
    // With NegCurrFormat 8 and CurrencyFormat 3, "$" moves after the number with a space and
    // negatives take a leading minus. Id 39 has no currency, so the currency settings do not
    // change it.
    FormatSettings().NegCurrFormat = 8;
    FormatSettings().CurrencyFormat = 3;
    EXPECT_EQ(BuiltInFormatString(6), "#,##0 \"$\"_;-#,##0 \"$\"");
    EXPECT_EQ(BuiltInFormatString(39), "#,##0.00_;#,##0.00");
    EXPECT_EQ(BuiltInFormatString(23), "");
}

// Under the Turkish settings the decimal separator is a comma and the thousands separator a dot.
// For example, 1234.5 under id 4 gives "1.234,50". A second section such as "0;(0)" drops the
// minus sign, so -5 shows as "(5)".
TEST(FormatCellValue, Texts) {
    LocaleGuard guard;
    const struct {
        QVariant value;
        int id;
        QString format;
        QString text;
    } cases[] = {
        {QVariant(), 0, "", ""},
        {VarNull(), 2, "", ""},
        {QString("abc"), 2, "", "abc"},
        {QByteArray("abc"), 0, "", "abc"},
        {true, 2, "0.00", "TRUE"},
        {false, 0, "", "FALSE"},
        {1234.5, 0, "", "1234,5"},
        {1234.5, 4, "", "1.234,50"},
        {1234.5, 49, "", "1234,5"},
        {0.5, 9, "", "50%"},
        {-5.0, 200, "0;(0)", "(5)"},
        {-1234.5, 7, "", "($1.234,50)"},
        {1234.5, 7, "", "$1.234,50   "},
        {3.0, 200, "[Red]0.0", "3,0"},
        {2.0, 200, "[Red0", "2"},
        {1.25, 12, "", "1 1/4"},
        {0.3333, 13, "", " 1/3"},
        {1.5, 200, "# ?/8", "1 4/8"},
        {1.75, 12, "", "1 3/4"},
        {VarFromDate(1.5), 200, "[h]:mm", "36:00"},
        {VarFromDate(45000.0), 0, "", "15.03.2023"},
        {45000.0, 14, "", "15.03.2023"},
        {45000.0, 200, "[$-41F]dd.mm.yyyy", "15.03.2023"},
        {45000.75, 200, "dd.mm.yyyy hh:mm", "15.03.2023 18:00"},
        {45000.0, 200, "mmmmm yyyy", "Mart 2023"},
        {-3.9e255, 14, "", "-3,9E255"}, // outside the calendar: the number, not a date
        {2958466.0, 14, "", "2958466"},
        {VarFromDate(45000.6041), 45, "", "29:54"},
        {VarFromDate(45000.6041), 20, "", "14:29"},
        {VarFromDate(45000.6041), 18, "", "2:29 PM"},
        {VarFromDate(45000.6041), 16, "", "15.Mar"},
        {45000.6041, 11, "", "4,50E+04"},
        {-1234.5, 3, "", "-1.235"},
        {-1234.5, 200, "0;-0", "-1235"},
        {-1234.5, 200, "0;0", "1235"},
        {VarFromDate(12.5 / 86400), 200, "ss.000", "12.500"},
        {5.0, 200, "\"TRUE\";\"TRUE\";\"FALSE\"", "TRUE"},
        {0.0, 200, "\"DOĞRU\";\"DOĞRU\";\"YANLIŞ\"", "YANLIŞ"},
        {-2.0, 200, "\"DOĞRU\";\"DOĞRU\";\"YANLIŞ\"", "DOĞRU"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCellValue(c.value, c.id, c.format), c.text) << c.format.toStdString() << " " << c.id;
    // Zero under a fraction format shows no slash. For 0.25 only the ending "1/4" is checked, not
    // any leading padding.
    EXPECT_FALSE(FormatCellValue(0.0, 12, "").contains(u'/'));
    EXPECT_TRUE(FormatCellValue(0.25, 12, "").endsWith(u"1/4"));
}
