#pragma once

#include "platform/format_settings.h"

#include <QChar>
#include <QString>
#include <concepts>
#include <initializer_list>
#include <vector>

// One argument of Format: an integer, a floating value, a Currency, a text, a Boolean or a character.
class TVarRec {
public:
    enum class TKind { Integer, Float, Currency, String, Boolean, Char };

    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>) TVarRec(T value)
        : FKind(TKind::Integer), FInteger(static_cast<qint64>(value)) {}
    TVarRec(long double value) : FKind(TKind::Float), FFloat(value) {}
    TVarRec(double value) : FKind(TKind::Float), FFloat(value) {}
    TVarRec(float value) : FKind(TKind::Float), FFloat(value) {}
    TVarRec(bool value) : FKind(TKind::Boolean), FInteger(value ? 1 : 0) {}
    TVarRec(char value) : FKind(TKind::Char), FString(QChar::fromLatin1(value)) {}
    TVarRec(char16_t value) : FKind(TKind::Char), FString(QChar(value)) {}
    TVarRec(QChar value) : FKind(TKind::Char), FString(value) {}
    TVarRec(const QString& value) : FKind(TKind::String), FString(value) {}
    TVarRec(const char* value) : FKind(TKind::String), FString(QString::fromUtf8(value)) {}
    // A Currency, its value times 10,000: the float conversions show its exact digits.
    static TVarRec Currency(qint64 scaled) {
        TVarRec r(scaled);
        r.FKind = TKind::Currency;
        r.FFloat = static_cast<long double>(scaled) / 10000;
        return r;
    }

    TKind Kind() const { return FKind; }
    qint64 AsInteger() const { return FInteger; } // a Currency's value times 10,000
    long double AsFloat() const { return FFloat; }
    const QString& AsString() const { return FString; }

private:
    TKind FKind;
    qint64 FInteger = 0;
    long double FFloat = 0;
    QString FString;
};

// Delphi-style Format: %[index:][-][width][.precision]type with d u x X s f g e n m, "*" for width or
// precision and "%%". An argument of the wrong kind raises EConvertError; a width or precision longer
// than MaxFormatLength raises EOutOfMemory before anything is built.
constexpr qint64 MaxFormatLength = qint64(1) << 28;
QString Format(const QString& format, std::initializer_list<TVarRec> args,
               const TFormatSettings& settings = FormatSettings());
QString Format(const QString& format, const std::vector<TVarRec>& args,
               const TFormatSettings& settings = FormatSettings());
