#pragma once

#include "platform/format_float.h"
#include "script/engine/script_value.h"

#include <QString>
#include <vector>

// Format over a script's array of const: the platform's conversions, except that a Currency keeps
// every digit it has in %e %f %g %n %m, and a width or precision longer than the longest string is
// refused before anything is built. Errors raise EConvertError (or EOutOfMemory for the length).
class TScriptFormatter {
public:
    TScriptFormatter(const QString& format, const std::vector<TScriptValue>& args);
    QString Run();

    // A Currency has 19 significant digits at most: asking for more shows no more.
    static constexpr int kCurrencyDigits = 19;
    // A Currency (its value times 10000) in a float format, from its exact digits.
    static QString CurrencyText(int64_t scaled, TFloatFormat format, int precision, int digits);
    static QString CurrencyMask(const QString& mask, int64_t scaled);

private:
    QString Spec(qsizetype& i);
    bool ReadNumber(qsizetype& i, int64_t& value);
    const TScriptValue& Take();
    QString Convert(QChar type, int64_t prec, const TScriptValue& arg) const;
    [[noreturn]] void Invalid() const;
    [[noreturn]] void Missing() const;

    const QString& F;
    std::vector<TScriptValue> Args; // dereferenced
    size_t Next = 0;
};
