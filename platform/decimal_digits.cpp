#include "platform/decimal_digits.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Parses to_chars' scientific text of a positive value ("1.25e+02").
TDecimalDigits FromScientific(bool negative, const char* begin, const char* end) {
    TDecimalDigits d;
    d.Negative = negative;
    const std::string text(begin, end);
    const auto e = text.find('e');
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.Digits += text[i];
    // to_chars writes d.ddd × 10^e while Digits reads as 0.dddd, hence the +1: "1.25e+02" gives
    // Digits "125" and Exponent 3.
    d.Exponent = std::atoi(text.c_str() + e + 1) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

} // namespace

TDecimalDigits TDecimalDigits::FromDouble(double value) {
    // Zero of either sign comes back as empty digits with Negative false.
    if (value == 0)
        return {};
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    return FromScientific(std::signbit(value), buf, res.ptr);
}

TDecimalDigits TDecimalDigits::ExactFromDouble(double value) {
    if (value == 0)
        return {};
    // a double's expansion ends within 767 significant digits
    char buf[800];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 770);
    return FromScientific(std::signbit(value), buf, res.ptr);
}

TDecimalDigits TDecimalDigits::ExactFromLongDouble(long double value) {
    // A value a double holds exactly takes the shorter double path; zero lands there too.
    if (static_cast<long double>(static_cast<double>(value)) == value)
        return ExactFromDouble(static_cast<double>(value));
    // an 80-bit value's expansion ends within 11,520 significant digits (that of its smallest
    // subnormal, 2^-16445, starts 4,950 places after the point)
    constexpr int kDigits = 11600;
    std::vector<char> buf(kDigits + 16);
    const int n = std::snprintf(buf.data(), buf.size(), "%.*Le", kDigits, std::fabs(value));
    return FromScientific(std::signbit(value), buf.data(), buf.data() + n);
}

TDecimalDigits TDecimalDigits::FromLongDouble(long double value, int count) {
    if (value == 0)
        return {};
    // 41 digits correctly rounded, then count of them
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.40Le", std::fabs(value));
    TDecimalDigits d = FromScientific(std::signbit(value), buf, buf + n);
    d.RoundToSignificant(count);
    // Set after the cut to count, so the 4-then-9s rule applies only to a later rounding of these
    // digits, not to this first one.
    d.Generated = count;
    return d;
}

void TDecimalDigits::RoundToSignificant(int count) {
    if (count >= int(Digits.size()))
        return;
    if (count < 0) {
        *this = {};
        return;
    }
    bool up = Digits[size_t(count)] >= '5';
    // Example: Generated 10, Digits "2674999983", count 3. Digits[3] is '4', DigitAt(8) is '8' and
    // places 4 to 7 are all 9, so the result rounds up to "268".
    if (Digits[size_t(count)] == '4' && count < Generated - 3 && DigitAt(Generated - 2) >= '8') {
        int k = Generated - 3;
        while (k > count && DigitAt(k) == '9')
            --k;
        up = k == count;
    }
    Generated = 0;
    Digits.resize(size_t(count));
    if (up) {
        int i = count - 1;
        while (i >= 0 && Digits[size_t(i)] == '9')
            Digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++Digits[size_t(i)];
        } else {
            Digits.insert(Digits.begin(), '1');
            ++Exponent;
        }
    }
    while (!Digits.empty() && Digits.back() == '0')
        Digits.pop_back();
    if (Digits.empty())
        *this = {};
}

double TDecimalDigits::ToDouble() const {
    if (Digits.empty())
        return 0;
    const std::string text = "0." + Digits + "e" + std::to_string(Exponent);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return Negative ? -value : value;
}
