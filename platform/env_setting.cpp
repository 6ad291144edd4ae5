/*
 * Reads numeric and on/off settings from environment variables. Number and IsOn return the default
 * for an unset or blank variable and pass any other text to Decimal or Switch. When the parser
 * gives nullopt, they log a qWarning naming the variable and fall back to the default.
 */
#include "platform/env_setting.h"

#include <QString>
#include <QtGlobal>
#include <limits>

std::optional<uint64_t> TEnvSetting::Decimal(QStringView AText) {
    const QStringView text = AText.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    uint64_t value = 0;
    for (const QChar c : text) {
        // Only ASCII digits count; a sign or an inner space makes the text invalid.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const uint64_t digit = uint64_t(c.unicode() - u'0');
        // The overflow check comes before multiplying. With value 1844674407370955161, a last
        // digit 5 passes and gives the maximum, 18446744073709551615, while 6 is rejected.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<bool> TEnvSetting::Switch(QStringView AText) {
    const QStringView text = AText.trimmed();
    // Words match case-insensitively after trimming; anything else is nullopt.
    for (const char* on : {"1", "true", "on", "yes"})
        if (text.compare(QLatin1String(on), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* off : {"0", "false", "off", "no"})
        if (text.compare(QLatin1String(off), Qt::CaseInsensitive) == 0)
            return false;
    return std::nullopt;
}

uint64_t TEnvSetting::Number(const char* AName, uint64_t ADefault, const char* AUnit) {
    const QString text = qEnvironmentVariable(AName);
    if (text.trimmed().isEmpty())
        return ADefault;
    if (const std::optional<uint64_t> value = Decimal(text))
        return *value;
    qWarning("%s=\"%s\" is not a decimal number of %s; the default %llu is used", AName, qPrintable(text),
             AUnit, static_cast<unsigned long long>(ADefault));
    return ADefault;
}

bool TEnvSetting::IsOn(const char* AName, bool ADefault) {
    const QString text = qEnvironmentVariable(AName);
    if (text.trimmed().isEmpty())
        return ADefault;
    if (const std::optional<bool> value = Switch(text))
        return *value;
    qWarning("%s=\"%s\" is neither on (1, true, on, yes) nor off (0, false, off, no); it stays %s", AName,
             qPrintable(text), ADefault ? "on" : "off");
    return ADefault;
}
