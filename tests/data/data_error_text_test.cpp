// The Turkish texts of the data layer's conversion and field errors.
#include "data/data_error_text.h"

#include <gtest/gtest.h>

// Each English conversion or field error must come out as the Turkish sentence with the quoted
// value, number or field name carried over unchanged. A text of no known form, as in the last
// case, comes back untouched.
TEST(DataErrorText, ValueAndFieldGoIntoTheTurkishText) {
    const struct {
        // English is the input to DataErrorText and Turkish the exact expected result; both are
        // UTF-8 literals read with fromUtf8 so the Turkish letters compare correctly.
        const char* English;
        const char* Turkish;
    } cases[] = {
        {"'on iki' is not a valid integer value for field 'MIKTAR'",
         "'MIKTAR' alanı için 'on iki' geçerli bir tam sayı değil."},
        {"40000 is not a valid value for field 'ADET'. The allowed range is -32768 to 32767",
         "'ADET' alanı için 40000 geçerli bir değer değil. Geçerli aralık: -32768 ile 32767 arası."},
        {"'1234.56' is not a valid floating point value for field 'TUTAR'",
         "'TUTAR' alanı için '1234.56' geçerli bir ondalık sayı değil."},
        {"'abc' is not a valid value for field 'TARIH'", "'TARIH' alanı için 'abc' geçerli bir değer değil."},
        {"'x' is not a valid integer value", "'x' geçerli bir tam sayı değil."},
        {"Field 'AD' must have a value", "'AD' alanına bir değer girilmelidir."},
        {"Field 'TARIH' cannot be modified", "'TARIH' alanı değiştirilemez."},
        {"Field 'TUTAR': 123456789012345678901 is out of range",
         "'TUTAR' alanı için 123456789012345678901 geçerli aralığın dışında."},
        {"Something else", "Something else"},
    };
    // All cases run in one test, so the English text is streamed into each failure to show which
    // case broke.
    for (const auto& c : cases)
        EXPECT_EQ(DataErrorText(QString::fromUtf8(c.English)), QString::fromUtf8(c.Turkish)) << c.English;
}
