#include "platform/rtl.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_library.h"

#include <cmath>
#include <limits>

namespace {

using V = TScriptValue;

[[noreturn]] void InvalidOp() {
    throw EScriptError(QStringLiteral("Invalid floating point operation"), QStringLiteral("EInvalidOp"));
}

// Str writes a real as Write does without a width: a blank or the sign, 15 significant digits and a
// four-digit exponent (" 1.50000000000000E+0000"), with a point whatever the settings say.
QString RealText(long double value) {
    TFormatSettings point = FormatSettings();
    point.DecimalSeparator = u'.';
    const QString text = ::FloatToStrF(value, ffExponent, 15, 4, point);
    return text.startsWith(u'-') ? text : u' ' + text;
}

// RoundTo on the script's extended values: the value divided by 10^digit, rounded to even on a tie,
// scaled back. A literal such as 1.245 keeps its extended precision, so it rounds the way it reads.
long double RoundToDigit(long double value, int64_t digit) {
    long double factor = 1;
    for (int64_t i = 0; i < std::abs(digit); ++i)
        factor *= 10;
    if (digit < 0)
        factor = 1 / factor;
    const long double scaled = value / factor;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18L)
        InvalidOp();
    return std::nearbyint(scaled) * factor;
}

} // namespace

namespace ScriptLibrary {

void RegisterNumbers(TScriptEngine& e) {
    e.RegisterType("TFloatFormat", "(ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency)");
    e.RegisterFunction(
        "function FloatToStrF(Value: Extended; Format: TFloatFormat; Precision, Digits: Integer): string; "
        "overload;",
        [](TScriptCall& c) {
            return V::Str(::FloatToStrF(c.Float(0), static_cast<TFloatFormat>(c.Int(1)),
                                        static_cast<int>(c.Int(2)), static_cast<int>(c.Int(3))));
        });
    e.RegisterFunction("procedure Str(X: Int64; var S: string); overload;", [](TScriptCall& c) {
        c.Arg(1) = V::Str(QString::number(c.Int(0)));
        return V();
    });
    e.RegisterFunction("procedure Str(X: Extended; var S: string); overload;", [](TScriptCall& c) {
        c.Arg(1) = V::Str(RealText(c.Float(0)));
        return V();
    });

    e.RegisterFunction("function Sign(const AValue: Int64): Integer; overload;", [](TScriptCall& c) {
        const int64_t v = c.Int(0);
        return V::Int((v > 0) - (v < 0));
    });
    // NaN is neither above nor below zero
    e.RegisterFunction("function Sign(const AValue: Extended): Integer; overload;", [](TScriptCall& c) {
        const long double v = c.Float(0);
        return V::Int((v > 0) - (v < 0));
    });
    e.RegisterType("TRoundToRange", "-37..37");
    e.RegisterFunction("function RoundTo(const AValue: Extended; const ADigit: TRoundToRange): Extended;",
                       [](TScriptCall& c) { return V::Float(RoundToDigit(c.Float(0), c.Int(1))); });

    e.RegisterConstant("NaN", V::Float(std::numeric_limits<long double>::quiet_NaN()), "Double");
    e.RegisterConstant("Infinity", V::Float(std::numeric_limits<long double>::infinity()), "Double");
    e.RegisterConstant("NegInfinity", V::Float(-std::numeric_limits<long double>::infinity()), "Double");
    e.RegisterFunction("function IsNan(const AValue: Extended): Boolean;",
                       [](TScriptCall& c) { return V::Bool(std::isnan(c.Float(0))); });
    e.RegisterFunction("function IsInfinite(const AValue: Extended): Boolean;",
                       [](TScriptCall& c) { return V::Bool(std::isinf(c.Float(0))); });
}

} // namespace ScriptLibrary
