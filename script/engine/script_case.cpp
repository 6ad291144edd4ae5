/*
 * Maps letter case and compares text the way the Ansi routines expect. Upper and Lower run MapEach
 * over the UTF-16 text one code point at a time. They use Qt's simple one-to-one mappings, but
 * under Turkish rules "i" pairs with "İ" and "ı" with "I". A mapping that would change the number
 * of UTF-16 units leaves that character as it was, so the length never changes. Compare picks a
 * per-thread QCollator by rules and case sensitivity, Turkish or US English, and reduces its
 * result to -1, 0 or 1. AsciiUpper and AsciiLower change only the basic Latin letters.
 */
#include "script/engine/script_case.h"

#include <QCollator>
#include <QLocale>

namespace ScriptCase {

namespace {

constexpr char32_t kDottedCapitalI = 0x0130;
constexpr char32_t kDotlessSmallI = 0x0131;

char32_t UpperOf(char32_t c, TScriptCaseRules rules) {
    // The Turkish pairs are checked before the general mapping, so "i" becomes "İ" rather than
    // "I".
    if (rules == TScriptCaseRules::Turkish) {
        if (c == 'i')
            return kDottedCapitalI;
        if (c == kDotlessSmallI)
            return 'I';
    }
    return QChar::toUpper(c); // the simple mapping: never more than one character
}

char32_t LowerOf(char32_t c, TScriptCaseRules rules) {
    if (rules == TScriptCaseRules::Turkish) {
        if (c == 'I')
            return kDotlessSmallI;
        if (c == kDottedCapitalI)
            return 'i';
    }
    return QChar::toLower(c);
}

// Maps every code point, keeping one whose mapping would need a different number of UTF-16 units.
template <typename F> QString MapEach(const QString& s, F map) {
    QString r = s;
    // r.data() gives a writable buffer for the copy, so code units are rewritten in place without
    // touching s.
    char16_t* d = reinterpret_cast<char16_t*>(r.data());
    const qsizetype n = r.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A surrogate pair needs a high unit followed by a low unit. A lone surrogate, or a high
        // one in the last position, is mapped as a single unit.
        const bool pair = QChar::isHighSurrogate(d[i]) && i + 1 < n && QChar::isLowSurrogate(d[i + 1]);
        const char32_t c = pair ? QChar::surrogateToUcs4(d[i], d[i + 1]) : d[i];
        const char32_t m = map(c);
        // A pair is replaced only by another supplementary character, and a single unit only by a
        // BMP one. If a BMP letter's mapping needs two units, neither branch runs and the letter
        // stays as it was.
        if (pair && QChar::requiresSurrogates(m)) {
            d[i] = QChar::highSurrogate(m);
            d[i + 1] = QChar::lowSurrogate(m);
        } else if (!pair && !QChar::requiresSurrogates(m)) {
            d[i] = static_cast<char16_t>(m);
        }
        // After a pair, i skips the low surrogate that was already handled.
        i += pair ? 1 : 0;
    }
    return r;
}

const QCollator& Collator(bool ignoreCase, TScriptCaseRules rules) {
    auto make = [](bool ic, QLocale locale) {
        QCollator c(locale);
        c.setCaseSensitivity(ic ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c;
    };
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Four collators are built once per thread on first use. Turkish comes at indexes 0 and 1,
    // Invariant (US English) at 2 and 3, and the odd index is the case-insensitive one.
    thread_local const QCollator collators[4] = {make(false, turkish), make(true, turkish),
                                                 make(false, english), make(true, english)};
    // For example, Invariant rules with ignoreCase select index 2 + 1 = 3.
    return collators[(rules == TScriptCaseRules::Invariant ? 2 : 0) + (ignoreCase ? 1 : 0)];
}

} // namespace

QString Upper(const QString& s, TScriptCaseRules rules) {
    return MapEach(s, [rules](char32_t c) { return UpperOf(c, rules); });
}

QString Lower(const QString& s, TScriptCaseRules rules) {
    return MapEach(s, [rules](char32_t c) { return LowerOf(c, rules); });
}

int Compare(const QString& a, const QString& b, bool ignoreCase, TScriptCaseRules rules) {
    const int c = Collator(ignoreCase, rules).compare(a, b);
    // QCollator::compare may return any negative or positive number, so the result is reduced to
    // its sign.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

QString AsciiUpper(QString s) {
    for (QChar& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = QChar(ch.unicode() - 32);
    return s;
}

QString AsciiLower(QString s) {
    for (QChar& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = QChar(ch.unicode() + 32);
    return s;
}

} // namespace ScriptCase
