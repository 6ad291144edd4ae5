#pragma once

// The XML Schema value classes: date-time, date, time and decimal are kept as their lexical text, so
// that a value read from a reply is written back unchanged and no amount passes through binary floating
// point. Constructing from text checks the lexical form and raises EConvertError.

#include "platform/soap/recycler.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class TXSValue {
public:
    QZ_RECYCLED_OBJECTS
    // Marks text whose lexical form was already checked (by the reader).
    enum TChecked { Checked };

    QString Text() const { return QString::fromLatin1(Lexical().data(), qsizetype(Lexical().size())); }
    // The lexical form (ASCII), without a copy.
    std::string_view Lexical() const { return {FHeap ? FHeap.get() : FInline, FSize}; }
    bool operator==(const TXSValue& AOther) const { return Lexical() == AOther.Lexical(); }

    TXSValue(const TXSValue& AOther) { Assign(AOther.Lexical()); }
    TXSValue& operator=(const TXSValue& AOther);
    ~TXSValue() = default;

protected:
    TXSValue() = default;
    explicit TXSValue(std::string_view AText) { Assign(AText); }
    explicit TXSValue(const QString& AText) { Assign(AText.toLatin1().toStdString()); }
    void Assign(std::string_view AText);

private:
    // Dates, times and most amounts fit in place: no second allocation per value.
    static constexpr size_t InlineSize = 36;
    uint32_t FSize = 0;
    char FInline[InlineSize];
    std::unique_ptr<char[]> FHeap; // longer texts
};

// xs:dateTime ("2024-03-01T10:15:00", optional fraction and zone).
class TXSDateTime : public TXSValue {
public:
    TXSDateTime(std::string_view AText, TChecked) : TXSValue(AText) {}
    explicit TXSDateTime(const QString& AText);
    explicit TXSDateTime(const QDateTime& AValue); // with the value's offset, milliseconds when not 0
    QDateTime AsDateTime() const;                  // local time when the text has no zone
    static bool IsValid(std::string_view AText);
};

// xs:date ("2024-03-01", optional zone).
class TXSDate : public TXSValue {
public:
    TXSDate(std::string_view AText, TChecked) : TXSValue(AText) {}
    explicit TXSDate(const QString& AText);
    explicit TXSDate(const QDate& AValue);
    QDate AsDate() const;
    static bool IsValid(std::string_view AText);
};

// xs:time ("10:15:00", optional fraction and zone).
class TXSTime : public TXSValue {
public:
    TXSTime(std::string_view AText, TChecked) : TXSValue(AText) {}
    explicit TXSTime(const QString& AText);
    explicit TXSTime(const QTime& AValue);
    // The time of day as written; its zone, when it has one, in OffsetSeconds.
    QTime AsTime() const;
    std::optional<int> OffsetSeconds() const;
    static bool IsValid(std::string_view AText);
};

// xs:decimal ("-1234.50"): exact; no exponent.
class TXSDecimal : public TXSValue {
public:
    TXSDecimal(std::string_view AText, TChecked) : TXSValue(AText) {}
    explicit TXSDecimal(const QString& AText);
    explicit TXSDecimal(qint64 AValue);
    static bool IsValid(std::string_view AText);
};

enum class TValueKind : uint8_t;

// The value object in AStorage, the storage of a date-time, date, time or decimal member of AKind; null
// for none.
const TXSValue* HeldXSValue(TValueKind AKind, const void* AStorage);

// Locale-free lexical forms of the scalar schema types.
class TXSLexical {
public:
    TXSLexical() = delete;
    static bool ParseInt32(std::string_view AText, int32_t& AValue);
    static bool ParseInt64(std::string_view AText, int64_t& AValue);
    static bool ParseDouble(std::string_view AText, double& AValue);
    static bool ParseBoolean(std::string_view AText, bool& AValue);
    // Shortest text that reads back as the same double; "INF", "-INF" and "NaN" for the specials.
    static QString FormatDouble(double AValue);
    static QString FormatBoolean(bool AValue) {
        return AValue ? QStringLiteral("true") : QStringLiteral("false");
    }
    // Schema whitespace collapsing for numbers, booleans, dates: leading and trailing blanks dropped.
    static std::string_view Trim(std::string_view AText);
};
