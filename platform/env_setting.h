#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

// Settings a user gives the library in the environment: numbers in decimal (a leading zero is no octal,
// "0x" no hexadecimal), switches as the usual words. A value that cannot be read leaves the default in
// force and is said in the error log, so that a mistyped setting is not silently ignored.
class TEnvSetting {
public:
    TEnvSetting() = delete;

    // Decimal digits, with blanks around them; nothing else.
    static std::optional<uint64_t> Decimal(QStringView AText);
    // "1", "true", "on", "yes" and "0", "false", "off", "no", in any case, with blanks around them.
    static std::optional<bool> Switch(QStringView AText);

    // The variable's value, ADefault when it is not set or empty, or when it cannot be read (said once
    // per call in the error log with AUnit, "kilobytes" say).
    static uint64_t Number(const char* AName, uint64_t ADefault, const char* AUnit);
    static bool IsOn(const char* AName, bool ADefault);
};
