/*
 * Declares TUtils' helpers for hex and Base64 text, digit filtering, line-break encoding,
 * byte-size labels, progress percentages and MD5 digests.
 */
#pragma once

// TUtils' text, bytes and numbers.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <initializer_list>

namespace TUtils {

QString BoolToStr(bool AValue, const QString& TrueStr, const QString& FalseStr);
QString BytesToHexStr(const QByteArray& AByteArray, const QString& ABefore = {},
                      const QString& ASeparator = {});
QByteArray CombineBytes(std::initializer_list<QByteArray> AArrays);
QString StringToHex(const QString& AValue);
QString HexToString(const QString& AValue);
QString StrRemoveNonNumber(const QString& AValue);
QString StrRemoveNumber(const QString& AValue);
int64_t StrToNumber(const QString& AValue, int64_t ADefault = 0);
// Arguments run fraction, digit count, whole part: IntToFloat(25, 2, 3) gives 3.25.
double IntToFloat(int64_t Ondalik, int ABasamakSayisi, int64_t TamSayi);
QString ExtractLast(const QString& AValue, const QString& ADelimiter);
QString MakeStr(QChar AChar, int ACount);
// Also strips single '&' marks and turns "&&" into "&".
QString EncodeLineBreak(const QString& AValue, const QString& Seperator);
QString DecodeLineBreak(const QString& AValue, const QString& Seperator);
QString FormatBytes(int64_t ABytes, bool Spaced = true);
// Percentage of APosition in ASize, rounded; 0 when ASize is 0.
int64_t ProgresCalc(int64_t APosition, int64_t ASize);
QString EncodeBase64(const QByteArray& AStream);
QString MD5(const QVariant& AValue, bool IncludeChacheKey = false);

} // namespace TUtils
