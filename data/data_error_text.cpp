/*
 * Gives the Turkish text of an English data-layer error by matching the whole message against a
 * fixed list of regular expressions and filling the captured pieces into a Turkish template. The
 * pattern list is built once, on first use, and then shared. DataErrorText tries the patterns in
 * order and uses the first one that matches.
 */
#include "data/data_error_text.h"

#include <QRegularExpression>

namespace {
struct TPattern {
    QRegularExpression English; // the value or field name is the first capture
    const char* Turkish;        // "%s" stands for it, "%2" to "%4" for the captures after it
};

const std::vector<TPattern>& Patterns() {
    static const std::vector<TPattern> patterns = [] {
        // Each pattern is anchored with ^ and $, so it matches only a whole message;
        // DotMatchesEverythingOption lets a captured value span line breaks.
        const auto p = [](const char* English, const char* Turkish) {
            return TPattern{QRegularExpression(QStringLiteral("^%1$").arg(QString::fromUtf8(English)),
                                               QRegularExpression::DotMatchesEverythingOption),
                            Turkish};
        };
        // The last two patterns have an empty first capture, so their %s becomes nothing. The
        // range pattern fills %3 and %4 with its two bounds.
        return std::vector<TPattern>{
            p("'(.*)' is not a valid integer value for field '(.*)'",
              "'%2' alanı için '%s' geçerli bir tam sayı değil."),
            p("(.*) is not a valid value for field '(.*)'. The allowed range is (.*) to (.*)",
              "'%2' alanı için %s geçerli bir değer değil. Geçerli aralık: %3 ile %4 arası."),
            p("'(.*)' is not a valid floating point value for field '(.*)'",
              "'%2' alanı için '%s' geçerli bir ondalık sayı değil."),
            p("'(.*)' is not a valid value for field '(.*)'",
              "'%2' alanı için '%s' geçerli bir değer değil."),
            p("'(.*)' is not a valid integer value", "'%s' geçerli bir tam sayı değil."),
            p("'(.*)' is not a valid floating point value", "'%s' geçerli bir ondalık sayı değil."),
            p("'(.*)' is not a valid date and time", "'%s' geçerli bir tarih ve saat değil."),
            p("'(.*)' is not a valid date", "'%s' geçerli bir tarih değil."),
            p("'(.*)' is not a valid time", "'%s' geçerli bir saat değil."),
            p("'(.*)' is not a valid boolean value", "'%s' geçerli bir mantıksal değer değil."),
            p("Field '(.*)' must have a value", "'%s' alanına bir değer girilmelidir."),
            p("Field '(.*)' cannot be modified", "'%s' alanı değiştirilemez."),
            p("Field '(.*)': (.*) is out of range", "'%s' alanı için %2 geçerli aralığın dışında."),
            p("()Invalid argument to date encode", "Geçersiz tarih.%s"),
            p("()Invalid argument to time encode", "Geçersiz saat.%s"),
        };
    }();
    return patterns;
}
} // namespace

QString DataErrorText(const QString& Message, const std::function<QString(const QString&)>& Translate) {
    for (const TPattern& pattern : Patterns()) {
        const QRegularExpressionMatch match = pattern.English.match(Message);
        if (!match.hasMatch())
            continue;
        const QString turkish = QString::fromUtf8(pattern.Turkish);
        // The translator gets the template before any value goes in, so it always sees one of the
        // fixed strings.
        QString text = Translate ? Translate(turkish) : turkish;
        // For example, "'abc' is not a valid integer value for field 'ADET'" captures abc and
        // ADET, which gives "'ADET' alanı için 'abc' geçerli bir tam sayı değil."; a template
        // without %3 or %4 is left alone by those replacements.
        for (int i = 4; i >= 2; --i)
            text.replace(QLatin1Char('%') + QString::number(i), match.captured(i));
        return text.replace(QStringLiteral("%s"), match.captured(1));
    }
    // A message that no pattern matches comes back unchanged.
    return Message;
}
