#pragma once

#include <QByteArray>
#include <QString>

// Text in the byte forms BIFF8 stores. "Ansi" byte strings are in the library's current code page;
// "raw" UTF-16 is the little-endian bytes of UTF-16 text held in a byte string.

// Converts S into at most Capacity - 1 units of Buffer and ends them with a 0 unit; returns the units.
int AnsiToWideBuffer(const QByteArray& S, char16_t* Buffer, int Capacity);
QByteArray WideBufferToAnsi(const char16_t* Buffer, int Count);
QString AnsiToWide(const QByteArray& S);
QByteArray WideToAnsi(const QString& W);

QByteArray ExpandCompressed(const QByteArray& S);
bool IsCompressible(const QByteArray& Raw);
// The option byte and character data of a BIFF8 string: 0 and 8-bit text, or 1 and UTF-16.
QByteArray AnsiToXLSString(const QByteArray& S);
QByteArray WideToXLSString(const QString& W);
// Replaces W only when Data holds UTF-16 text (option byte 1).
void XLSStringToWide(const QByteArray& Data, QString& W);

QByteArray WideToRawBytes(const QString& W);
QString RawBytesToWide(const QByteArray& Raw);
QByteArray AnsiToRawUTF16(const QByteArray& S);
QByteArray RawUTF16ToAnsi(const QByteArray& Raw);

QString WideReplaceAll(const QString& S, const QString& Old, const QString& New);
QString WideLowerCaseBytes(const QString& W);
QByteArray AnsiUpperCaseBytes(const QByteArray& S);

// Several optional texts in one byte string: MARK tag MARK value MARK per entry.
QByteArray SetTaggedValue(const QByteArray& Data, const QByteArray& Tag, const QByteArray& Value);
QByteArray GetTaggedValue(const QByteArray& Data, const QByteArray& Tag);
