/*
 * Writes amounts in words in Turkish, Azerbaijani and English, and rounds numbers on their decimal
 * digits. Turkish and Azerbaijani share one table-driven reader, DigitsInWords, fed with the whole
 * part as digit text and the sub-unit part as cut digits from SubUnitDigits; English has its own
 * reader working on the grouped text FormatFloat gives. SayiYuvarla rounds on the decimal digits
 * of the number instead of on its binary value.
 */
#include "foundation/core/amount_words.h"

#include "platform/decimal_digits.h"
#include "platform/format_float.h"
#include "platform/rounding.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// The words of one language, read in groups of three digits from the last digit. Entry 0 of the digit
// tables is empty, so a digit 0 adds nothing.
struct TGroupWords {
    std::array<QString, 10> Ones;
    std::array<QString, 10> Tens;
    std::array<QString, 5> Scales; // thousands, millions, ...
    QString HundredOne;            // the hundreds digit 1
    QString HundredSuffix;         // after the ones word for 2 to 9
    QString ThousandOne;           // a thousands group reading one
    QString ScaleJoin;             // after a scale word
    bool TurkishCasing = false;
    // Set per call by SayiyiYaziyaCevir; the built-in tables leave it empty.
    TTranslateFunc Translate;
};

// Turkish writes its words without spaces and says a hundred and a lone thousand without a word
// for one, so HundredOne and ThousandOne hold the bare words.
const TGroupWords& TurkishWords() {
    static const TGroupWords words{
        {QString(), QStringLiteral("bir"), QStringLiteral("iki"), QStringLiteral("üç"),
         QStringLiteral("dört"), QStringLiteral("beş"), QStringLiteral("altı"), QStringLiteral("yedi"),
         QStringLiteral("sekiz"), QStringLiteral("dokuz")},
        {QString(), QStringLiteral("on"), QStringLiteral("yirmi"), QStringLiteral("otuz"),
         QStringLiteral("kırk"), QStringLiteral("elli"), QStringLiteral("altmış"), QStringLiteral("yetmiş"),
         QStringLiteral("seksen"), QStringLiteral("doksan")},
        {QStringLiteral("bin"), QStringLiteral("milyon"), QStringLiteral("milyar"), QStringLiteral("trilyon"),
         QStringLiteral("katrilyon")},
        QStringLiteral("yüz"),
        QStringLiteral("yüz"),
        QStringLiteral("bin"),
        QString(),
        true,
        {}};
    return words;
}

// "|" stands for "ə" until the end.
const TGroupWords& AzerbaijaniWords() {
    // Every word carries its own spaces here; doubled spaces are collapsed at the end of
    // SayiyiYaziyaCevirAzr.
    static const TGroupWords words{
        {QString(), QStringLiteral(" bir"), QStringLiteral(" iki"), QStringLiteral(" üç"),
         QStringLiteral(" dörd"), QStringLiteral(" beş"), QStringLiteral(" altı"), QStringLiteral(" yeddi"),
         QStringLiteral(" s|kkiz"), QStringLiteral(" doqquz")},
        {QString(), QStringLiteral(" on"), QStringLiteral(" iyirmi"), QStringLiteral(" otuz"),
         QStringLiteral(" qırx"), QStringLiteral(" |lli"), QStringLiteral(" altmış"),
         QStringLiteral(" yetmiş"), QStringLiteral(" s|ks|n"), QStringLiteral(" doxsan")},
        {QStringLiteral(" min"), QStringLiteral(" milyon"), QStringLiteral(" milyard"),
         QStringLiteral(" trilyon"), QStringLiteral(" katrilyon")},
        QStringLiteral(" yüz "),
        QStringLiteral(" yüz "),
        QStringLiteral(" min "),
        QStringLiteral(" "),
        false,
        {}};
    return words;
}

// Each word ends in a space, and the scale words from thousand up in a comma and a space.
const std::array<QString, 20> EnglishSmall{
    QStringLiteral("zero "),     QStringLiteral("one "),      QStringLiteral("two "),
    QStringLiteral("three "),    QStringLiteral("four "),     QStringLiteral("five "),
    QStringLiteral("six "),      QStringLiteral("seven "),    QStringLiteral("eight "),
    QStringLiteral("nine "),     QStringLiteral("ten "),      QStringLiteral("eleven "),
    QStringLiteral("twelve "),   QStringLiteral("thirteen "), QStringLiteral("fourteen "),
    QStringLiteral("fifteen "),  QStringLiteral("sixteen "),  QStringLiteral("seventeen "),
    QStringLiteral("eighteen "), QStringLiteral("nineteen ")};
const std::array<QString, 8> EnglishTens{QStringLiteral("twenty "), QStringLiteral("thirty "),
                                         QStringLiteral("forty "),  QStringLiteral("fifty "),
                                         QStringLiteral("sixty "),  QStringLiteral("seventy "),
                                         QStringLiteral("eighty "), QStringLiteral("ninety ")};
const std::array<QString, 6> EnglishScales{QStringLiteral("hundred "),   QStringLiteral("thousand, "),
                                           QStringLiteral("million, "),  QStringLiteral("billion, "),
                                           QStringLiteral("trillion, "), QStringLiteral("quadrillion, ")};

// Positions before the string read as 0, so a first group shorter than three digits reads as
// padded with zeros.
int DigitAt(const QString& Digits, qsizetype Index) {
    return Index >= 0 && Index < Digits.size() ? Digits[Index].digitValue() : 0;
}

// Only the first letter is raised; Turkish casing maps i to İ, which plain toUpper does not.
QString UpperFirst(const QString& Text, bool TurkishCasing) {
    if (Text.isEmpty())
        return Text;
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QString first = TurkishCasing ? turkish.toUpper(Text.left(1)) : Text.left(1).toUpper();
    return first + Text.mid(1);
}

// Hundreds 1 gives HundredOne alone, 2 to 9 the ones word and then HundredSuffix, followed by tens
// and ones.
QString GroupText(const TGroupWords& W, int Hundreds, int Tens, int Ones) {
    const auto tr = [&W](const QString& word) {
        return word.isEmpty() ? word : TranslateWith(W.Translate, word);
    };
    QString text;
    if (Hundreds == 1)
        text += tr(W.HundredOne);
    else if (Hundreds > 1)
        text += tr(W.Ones[Hundreds]) + tr(W.HundredSuffix);
    return text + tr(W.Tens[Tens]) + tr(W.Ones[Ones]);
}

// The digits in words, group by group from the last digit; each group goes in front of the text so far.
QString DigitsInWords(const TGroupWords& W, const QString& Digits) {
    QString text;
    int group = 0;
    // Example: "1250" reads group 0 as 2, 5, 0 and group 1 as 0, 0, 1.
    for (qsizetype last = Digits.size() - 1; last >= 0; last -= 3, ++group) {
        const int h = DigitAt(Digits, last - 2), t = DigitAt(Digits, last - 1), o = DigitAt(Digits, last);
        QString words = GroupText(W, h, t, o);
        // An all-zero group adds no scale word either.
        if (words.isEmpty())
            continue;
        // A thousands group of exactly one becomes ThousandOne alone; groups past the five scale
        // words get none.
        if (group == 1 && h == 0 && t == 0 && o == 1)
            words = TranslateWith(W.Translate, W.ThousandOne);
        else if (group > 0 && group <= int(W.Scales.size()))
            words += TranslateWith(W.Translate, W.Scales[size_t(group - 1)]) + W.ScaleJoin;
        // The first letter is raised after each group is put in front, so every group begins with
        // a capital; Azerbaijani words begin with a space, so nothing is raised there.
        text = UpperFirst(words + text, W.TurkishCasing);
    }
    return text;
}

// Below 9e18 the whole part fits a qint64 and prints exactly; larger values are printed with no
// decimals.
QString WholeDigits(double AbsValue) {
    const double whole = std::trunc(AbsValue);
    return whole < 9.0e18 ? QString::number(qint64(whole)) : QString::number(whole, 'f', 0);
}

double PowerOfTen(int N) {
    return std::pow(10.0, N);
}

// The first ParaOran digits of the fraction scaled by 10^ParaOran, cut rather than rounded, read from the
// amount's general text.
QString SubUnitDigits(double AbsValue, int ParaOran, const TFormatSettings& S) {
    const QString text = FloatToStr(AbsValue, S);
    const qsizetype sep = text.indexOf(S.DecimalSeparator);
    // No separator means no fraction, and ParaOran of 0 or less asks for no sub-unit; both give
    // empty text, which adds no sub-unit words.
    if (sep < 0 || ParaOran <= 0)
        return {};
    double fraction = 0;
    if (!TryStrToFloat(QStringLiteral("0") + text.mid(sep), fraction, S))
        return {};
    QString digits = FloatToStr(fraction * PowerOfTen(ParaOran), S).left(ParaOran);
    if (digits.endsWith(S.DecimalSeparator))
        digits.chop(1);
    return digits;
}

// Repeats because one replace pass turns three spaces into two.
QString CollapseSpaces(QString Text) {
    while (Text.contains(QStringLiteral("  ")))
        Text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return Text;
}

// "and" follows the hundred only when tens or ones remain: "105" gives "one hundred and five ",
// "15" gives "fifteen ".
QString EnglishGroup(const QString& Group) {
    const QString g = Group.rightJustified(3, QLatin1Char('0'));
    const int h = DigitAt(g, 0), t = DigitAt(g, 1), o = DigitAt(g, 2);
    QString text;
    if (h > 0) {
        text += EnglishSmall[size_t(h)] + EnglishScales[0];
        if (t * 10 + o != 0)
            text += QStringLiteral("and ");
    }
    if (t == 1)
        return text + EnglishSmall[size_t(10 + o)];
    if (t >= 2)
        text += EnglishTens[size_t(t - 2)];
    if (o >= 1)
        text += EnglishSmall[size_t(o)];
    return text;
}

// Groups are read from the right, each put with its scale in front: "1,234" gives "one thousand,
// two hundred and thirty four ". The caller's limit of 1e18 keeps the group index within the six
// scale words.
QString EnglishWhole(const QString& Grouped, QChar ThousandSeparator) {
    const QStringList groups =
        Grouped.size() <= 3 ? QStringList{Grouped} : Grouped.split(ThousandSeparator, Qt::KeepEmptyParts);
    QString text;
    for (qsizetype k = 0; k < groups.size(); ++k) {
        const QString words = EnglishGroup(groups[groups.size() - 1 - k]);
        if (k == 0)
            text = words;
        else if (!words.isEmpty()) // an all-zero group names no scale
            text = words + EnglishScales[size_t(k)] + text;
    }
    return text;
}

bool IsDollar(const QString& Currency) {
    return Currency.compare(QLatin1String("dollar"), Qt::CaseInsensitive) == 0;
}

// A decimal digit string plus one in its last place.
std::string Increment(std::string Digits) {
    int i = int(Digits.size()) - 1;
    while (i >= 0 && Digits[size_t(i)] == '9')
        Digits[size_t(i--)] = '0';
    if (i >= 0)
        ++Digits[size_t(i)];
    else
        Digits.insert(Digits.begin(), '1');
    return Digits;
}

// Decimal text with "." whatever the C locale says.
double ReadDecimal(const std::string& Text) {
    double value = 0;
    std::from_chars(Text.data(), Text.data() + Text.size(), value);
    return value;
}

} // namespace

namespace TQzGenel {

// Either part is left out when its words are empty, so zero gives empty text and an amount below
// one starts with the sub-units; the sign is dropped.
QString SayiyiYaziyaCevir(double Sayi, int ParaOran, const QString& ParaSimge, const QString& KurusSimge,
                          const TTranslateFunc& ATranslate, const TFormatSettings& Settings) {
    // A copy, so that setting Translate leaves the shared table alone.
    TGroupWords words = TurkishWords();
    words.Translate = ATranslate;
    const double amount = std::fabs(Sayi);
    QString text = DigitsInWords(words, WholeDigits(amount));
    if (!text.isEmpty())
        text += QStringLiteral(" . ") + ParaSimge + QLatin1Char(' ');
    const QString sub = DigitsInWords(words, SubUnitDigits(amount, ParaOran, Settings));
    if (!sub.isEmpty())
        text += sub + QStringLiteral(" . ") + KurusSimge + QLatin1Char(' ');
    return text;
}

QString SayiyiYaziyaCevirAzr(double Sayi, int ParaOran, const QString& ParaSimge, const QString& KurusSimge,
                             const TFormatSettings& Settings) {
    const TGroupWords& words = AzerbaijaniWords();
    const double amount = std::fabs(Sayi);
    QString text = DigitsInWords(words, WholeDigits(amount));
    if (!text.isEmpty())
        text += QLatin1Char(' ') + ParaSimge + QLatin1Char(' ');
    const QString sub = DigitsInWords(words, SubUnitDigits(amount, ParaOran, Settings));
    if (!sub.isEmpty())
        text += sub + QLatin1Char(' ') + KurusSimge + QLatin1Char(' ');
    // The currency names are joined by now, so a "|" in them becomes "ə" as well.
    text.replace(QLatin1Char('|'), QStringLiteral("ə"));
    return CollapseSpaces(text).trimmed();
}

// Non-finite input, a whole part of 1e18 or more, or grouped text in exponent form returns
// "ERROR:". At most two fraction digits are read, and the word "dollar" gains an "s" for more than
// one.
QString SayiyiYaziyaCevirEng(double Sayi, int ParaOran, const QString& ParaSimge, const QString& KurusSimge,
                             const TFormatSettings& Settings) {
    const QString error = QStringLiteral("ERROR:");
    if (!std::isfinite(Sayi))
        return error;
    const bool negative = Sayi < 0;
    const double amount = std::fabs(Sayi);
    const double whole = Int(amount);
    const QString grouped = FormatFloat(QStringLiteral("#,###"), whole, Settings);
    if (grouped.contains(QLatin1Char('E')) || whole >= 1e18)
        return error;
    QString decimals = FormatFloat(QStringLiteral(".#########"), Frac(amount), Settings);
    // Only text starting with the separator counts as a fraction; anything else means there is
    // none.
    decimals = decimals.startsWith(Settings.DecimalSeparator) ? decimals.mid(1) : QString();

    QString text = grouped.isEmpty() ? QString() : EnglishWhole(grouped, Settings.ThousandSeparator);
    if (text.size() >= 2 && text[text.size() - 2] == Settings.DecimalSeparator)
        text.remove(text.size() - 2, 1);
    const bool dollar = IsDollar(ParaSimge);
    if (!text.isEmpty()) {
        text += ParaSimge;
        // The plural is judged on Sayi itself, not on the absolute amount.
        if (dollar && Int(Sayi) > 1)
            text += QLatin1Char('s');
    }
    if (!decimals.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral(" and ");
        // A single fraction digit means tenths: "5" becomes "50", read as "fifty ".
        if (decimals.size() == 1)
            decimals += QLatin1Char('0');
        // Fraction digits past the second are dropped, not rounded.
        text += EnglishGroup(decimals.left(2)) + KurusSimge;
        if (dollar && Frac(amount) * PowerOfTen(ParaOran) > 1)
            text += QLatin1Char('s');
    }
    text += QLatin1Char('.');
    return negative ? QStringLiteral("minus ") + text : text;
}

// YuvarlamaTuru 0 rounds half up by magnitude, 1 cuts, 2 rounds toward plus infinity; any other
// kind and a zero input give 0, and infinities and NaN come back unchanged.
double SayiYuvarla(double GelSayi, int Hassasiyet, uint8_t YuvarlamaTuru) {
    if (YuvarlamaTuru > 2 || GelSayi == 0)
        return 0;
    if (!std::isfinite(GelSayi))
        return GelSayi;
    // value = 0.Digits × 10^Exponent; the scaled value has `point` digits before its decimal point.
    const TDecimalDigits d = TDecimalDigits::FromDouble(std::fabs(GelSayi));
    const int size = int(d.Digits.size());
    // Example, if 2.345 comes as digits "2345" with Exponent 1 and Hassasiyet is 2: point is 3,
    // whole "234", fraction "5"; kind 0 rounds up to "235", read back as 2.35.
    const int point = d.Exponent + Hassasiyet;
    std::string whole = point > 0 ? d.Digits.substr(0, size_t(std::min(point, size))) : std::string();
    if (point > size)
        whole.append(size_t(point - size), '0');
    // A negative point puts -point zeros before the digits: 0.001 at one place has Exponent -2,
    // point -1 and fraction "01".
    const std::string fraction = point >= size ? std::string()
                                 : point >= 0  ? d.Digits.substr(size_t(point))
                                               : std::string(size_t(-point), '0') + d.Digits;

    bool up = false;
    if (YuvarlamaTuru == 0 && !fraction.empty()) {
        // With Hassasiyet 2 the threshold is 0.499, so a fraction above 0.499 and below
        // 0.5000000001 counts as exactly half and rounds up.
        const std::string threshold = "0.49" + std::string(size_t(std::max(Hassasiyet - 1, 0)), '9');
        double f = ReadDecimal("0." + fraction);
        if (f > ReadDecimal(threshold) && f < 0.5000000001)
            f = 0.5;
        up = f * 2 >= 1;
    } else if (YuvarlamaTuru == 2) {
        // Up means toward plus infinity: a negative number only loses its fraction.
        up = GelSayi > 0 && fraction.find_first_not_of('0') != std::string::npos;
    }
    if (whole.empty())
        whole = "0";
    if (up)
        whole = Increment(whole);
    // The digits are scaled back through an exponent in the text, so the result is the double
    // nearest the decimal value.
    const double result = ReadDecimal(whole + "e" + std::to_string(-Hassasiyet));
    return GelSayi < 0 ? -result : result;
}

} // namespace TQzGenel
