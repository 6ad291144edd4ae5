/*
 * TStr wraps one QString together with a scan cursor (its position and current character) and
 * offers chainable piece, change and conversion methods on it. TQzFormat gathers default text
 * forms for values, and QzFormat hands out a reference to one. A TStr is built directly or through
 * New, which wraps it in IShared for shared ownership. The changing methods return the object
 * itself, so several can run in one expression on the same text.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Declared, not included, because the only use here is the raw pointer that ToStrings takes.
class TStringList;

// A shared, self-freeing reference: the object lives while the last reference does.
template <typename T> using IShared = std::shared_ptr<T>;

// A set of characters, given as the text of its members.
using TCharSet = QString;

// Values are separate bits so they combine with |, which is why Replace takes an int: rfReplaceAll
// | rfIgnoreCase gives 3, and the default 1 is rfReplaceAll alone.
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };

// The library's default text forms of values (booleans, null, numbers, dates, line breaks).
struct TQzFormat {
    QString qzTrue, qzFalse, qzNullString, qzFloatFormat, qzCurrencyFormat, qzIntegerFormat, qzTimeFormat,
        qzDateFormat, qzDateTimeFormat, qzNewLineFormat;
    QChar TextQuote, qzDecimalSeparator, qzThousandSeparator, qzDateSeparator, qzTimeSeparator;
    // Only EmptyStringAsNull starts true; a plain TQzFormat{} leaves every QString empty and every
    // QChar at the null character U+0000.
    bool DateIsFloatingPoint = false, DateTimeIsISO8601 = false, DateInputIsUTC = false, EmptyStringAsNull = true;

    static TQzFormat Defaults();
};
// Returns a reference, so assignments through it change the referred object rather than a copy.
TQzFormat& QzFormat();

// One text with chainable operations, a character cursor for hand-written scanners, splitting and
// tolerant conversions. Operations that change the text return the object; the ...Str forms return
// the result and leave the object alone. Positions are 1-based and count UTF-16 units.
class TStr {
public:
    explicit TStr(const QString& AValue = QString());
    static IShared<TStr> New(const QString& AValue = QString());

    // The getters return stored fields, so Size, Position and Char give what the last SetValue or
    // cursor move left, not a value recomputed from FValue.
    const QString& Value() const { return FValue; }
    void SetValue(const QString& AValue);
    int Size() const { return FSize; }
    int Position() const { return FPosition; }
    QChar Char() const { return FChar; }
    const QString& Error() const { return FError; }

    // Cursor and scanning.
    TStr& First();
    TStr& Last();
    TStr& Next();
    TStr& Prior();
    bool Eof() const;
    bool Bof() const;
    // The callback forms are const and so cannot change FPosition or FChar: scanning with them
    // leaves the cursor where it was, unlike the non-const First, Last, Next and Prior.
    void Eof(const std::function<bool(int, QChar)>& AFunc) const;
    void EofRange(int AStart, int AStop, const std::function<void(int, QChar)>& AProc) const;
    void Eof(QChar ASeparator, const std::function<void(const QString&)>& AProc) const;
    // Static, so a plain QString can be cut at a separator without building a TStr.
    static void Eof(const QString& AText, QChar ASeparator, const std::function<void(const QString&)>& AProc);
    QString CopyIndex(int AStart, int AStop) const;

    // Pieces.
    TStr& After(const QString& S);
    QString AfterStr(const QString& S) const;
    TStr& After(int N);
    QString AfterStr(int N) const;
    TStr& Before(const QString& S);
    QString BeforeStr(const QString& S) const;
    TStr& Between(const QString& AStart, const QString& AStop);
    QString BetweenStr(const QString& AStart, const QString& AStop) const;
    TStr& Left(int N);
    QString LeftStr(int N) const;
    TStr& Right(int N);
    QString RightStr(int N) const;
    TStr& Mid(int AStart, int ACount);
    QString MidStr(int AStart, int ACount) const;
    TStr& RemoveLeft(int N);
    TStr& RemoveRight(int N);
    TStr& Remove(const QString& S);
    TStr& Remove(const QStringList& AList);
    bool ContainsStrs(const QStringList& AList) const;
    static QString Join(const QString& ASeparator, const QStringList& AArray, int AFirst, int ALast);

    // Changes.
    TStr& Replace(const QString& ASearch, const QString& AReplace, int AFlags = rfReplaceAll);
    TStr& Replace(const TCharSet& ASet, const QString& AReplace);
    TStr& Replace(const TCharSet& ASet, const QStringList& AReplaces);
    TStr& ReplaceChar(QChar AOld, QChar ANew);
    TStr& ReplaceChars(const TCharSet& ASet, QChar ANew);
    TStr& ReplaceButChars(const TCharSet& ASet, QChar ANew);
    TStr& RemoveChars(const TCharSet& ASet);
    TStr& RemoveLeadingChars(const TCharSet& ASet);
    TStr& RemoveEndChars(const TCharSet& ASet);
    TStr& KeepChars(const TCharSet& ASet);
    TStr& TrimCharLeft(QChar AChar);
    TStr& TrimCharRight(QChar AChar);
    TStr& TrimCharsLeft(const TCharSet& ASet);
    TStr& TrimCharsRight(const TCharSet& ASet);
    TStr& PadLeft(int ALength, QChar AChar = QLatin1Char(' '));
    TStr& PadRight(int ALength, QChar AChar = QLatin1Char(' '));
    TStr& StrCenter(int ALength, QChar AChar = QLatin1Char(' '));
    TStr& StrRepeat(int ACount);
    TStr& RepeatLength(int ALength);
    TStr& Quote(QChar AChar = QLatin1Char('\''));
    TStr& PrefixAdd(const QString& APrefix);
    TStr& PrefixRemove(const QString& APrefix);
    TStr& SuffixAdd(const QString& ASuffix);
    TStr& SuffixRemove(const QString& ASuffix);
    TStr& LowerChar(int APosition);
    TStr& UpperChar(int APosition);
    TStr& Proper();
    TStr& Proper(const TCharSet& ASet);
    TStr& CaseSmart(const TCharSet& ASet = QString());
    TStr& FixNumber(QChar ADecmial = QChar(0), bool AFix = false, double ADefault = 0);

    // Conversions.
    double ToFloat(QChar ADecimal = QChar(0), bool AFix = false, double ADefault = 0) const;
    // The default comes first here but last in ToFloat and FixNumber: ToFloat(',') sets the
    // decimal with one argument, while ToInt needs ToInt(0, ',').
    int ToInt(int ADefault = 0, QChar ADecimal = QChar(0), bool AFix = false) const;
    qint64 ToIntMax(qint64 ADefault = 0) const;
    QString ToHexStr() const;
    double ToDateTime() const;
    double ToDate() const;
    double ToTime() const;
    QString ToDateTimeStr(const QString& AFormat) const;
    // The list comes by raw pointer and is filled in place; the static Split returns a QStringList
    // instead, and the member Split hands each piece to AProc and cuts at any character of ASet
    // rather than at a whole separator.
    void ToStrings(const QString& Sep, TStringList* List, bool AllowEmptyString = false, bool AllowTrim = true) const;
    static QStringList Split(const QString& AText, const QString& ASep, bool AllowEmptyString = false,
                             bool AllowTrim = true);
    void Split(const std::function<void(const QString&)>& AProc, const TCharSet& ASet, bool AllowEmptyString = false,
               bool AllowTrim = true) const;
    QStringList SplitChars(const TCharSet& ASet, bool AllowEmptyString = false, bool AllowTrim = true) const;
    QString ToJson() const;
    TStr& GetByIndex(int AIndex);

    // The forms in which texts stand in language files.
    static QString QzEncodeLineBreak(const QString& AText, const QString& ASeparator);
    static QString QzDecodeLineBreak(const QString& AText, const QString& ASeparator);
    static QString QzLangStrEncode(const QString& AText);
    static QString QzLangStrDecode(const QString& AText);

private:
    TStr& Set(const QString& AValue);
    void MoveTo(int APosition);

    // FSize, FPosition and FChar are stored beside FValue, not derived from it, so whatever
    // changes FValue must keep them in step.
    QString FValue;
    int FSize = 0;
    // Starts at 0, which under 1-based positions lies before the first character.
    int FPosition = 0;
    QChar FChar;
    QString FError;
};
