/*
 * Parses dotted version texts into TVersiyonRec's numbers, formats them back, and compares a text
 * with the record through its joined-digit value. Parse does all the reading; Create and Assign
 * set the URL around it, and TextToFloat uses a throwaway record.
 */
#include "foundation/core/versiyon_rec.h"

#include "foundation/core/str.h"
#include "platform/string_list.h"

#include <cmath>

namespace {

QString DigitsOnly(const QString& s) {
    QString digits;
    // Only ASCII digits are kept, so "v26" gives "26".
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

// The original converts with a signed 32-bit parse; anything else counts as 0.
uint32_t DigitsValue(const QString& digits) {
    bool ok = false;
    // Empty digits, or more digits than an int holds, fail the parse and give 0.
    int value = digits.toInt(&ok);
    return ok ? static_cast<uint32_t>(value) : 0;
}

} // namespace

void TVersiyonRec::Clear() {
    FURL.clear();
    FVersiyonInt = Major = Minor = Release = Beta = 0;
}

void TVersiyonRec::Parse(const QString& AText) {
    // The numbers are reset first, so a text with fewer than three parts leaves a zero version;
    // FURL is left untouched.
    FVersiyonInt = Major = Minor = Release = Beta = 0;
    TStringList parts;
    TStr(AText).ToStrings(QStringLiteral("."), &parts, true, true);
    if (parts.Count() < 3)
        return;
    const QString major = DigitsOnly(parts[0]), minor = DigitsOnly(parts[1]), release = DigitsOnly(parts[2]);
    Major = DigitsValue(major);
    Minor = DigitsValue(minor);
    Release = DigitsValue(release);
    FVersiyonInt = DigitsValue(major + minor + release);
    if (parts.Count() > 3)
        Beta = DigitsValue(DigitsOnly(parts[3]));
}

void TVersiyonRec::Create(const QString& AText, const QString& AURL) {
    Clear();
    FURL = AURL;
    Parse(AText);
}

void TVersiyonRec::Assign(const QString& AText, const QString& AURL) {
    Parse(AText);
    FURL = AURL;
}

QString TVersiyonRec::FormatText(const QString& APrefix) const {
    // The prefix is plain text here, so a "%" in it cannot disturb the formatting.
    auto twoDigits = [](uint32_t v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString text = APrefix + QString::number(Major) + QLatin1Char('.') + twoDigits(Minor) + QLatin1Char('.') +
                   twoDigits(Release);
    if (Beta != 0)
        text += QStringLiteral(" (Beta-%1)").arg(Beta);
    return text;
}

// Beta counts as hundredths: 260203 with Beta 4 gives 260203.04.
double TVersiyonRec::AsFloat() const { return FVersiyonInt + Beta / 100.0; }

int16_t TVersiyonRec::CompareText(const QString& AText) const {
    // Truncating drops the beta hundredths, so the text's joined digits are compared with
    // FVersiyonInt alone; a lower text gives -1.
    const auto n = static_cast<int32_t>(std::trunc(TextToFloat(AText)));
    const auto own = static_cast<int32_t>(FVersiyonInt);
    return n < own ? -1 : (n > own ? 1 : 0);
}

double TextToFloat(const QString& AText) {
    TVersiyonRec rec;
    rec.Parse(AText);
    return rec.AsFloat();
}
