#pragma once

#include <QByteArray>
#include <QString>

// Text in the byte forms BIFF8 stores. "Ansi" byte strings are in the library's current code page;
// "raw" UTF-16 is the little-endian bytes of UTF-16 text held in a byte string. A BIFF8 string's 8-bit
// ("compressed") form is UTF-16 without its high bytes, that is Latin-1, whatever the code page.

// Converts S into at most Capacity - 1 units of Buffer and ends them with a 0 unit; returns the units.
int AnsiToWideBuffer(const QByteArray& S, char16_t* Buffer, int Capacity);
QByteArray WideBufferToAnsi(const char16_t* Buffer, int Count);
QString AnsiToWide(const QByteArray& S);
QByteArray WideToAnsi(const QString& W);

QByteArray ExpandCompressed(const QByteArray& S);
bool IsCompressible(const QByteArray& Raw);
// The characters of a compressed BIFF8 string.
QString CompressedToWide(const char* Chars, qsizetype Count);
// The option byte and character data of a BIFF8 string: 0 and the compressed characters when every
// character is below U+0100, else 1 and UTF-16. Byte strings go through the code page first.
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
// Where Needle first stands in Text from From on, -1 when nowhere: for the short texts of cells and
// formulas, a plain search costs less than QByteArray::indexOf's preparations.
qsizetype FindBytes(QByteArrayView Text, QByteArrayView Needle, qsizetype From = 0);

QByteArray SetTaggedValue(const QByteArray& Data, const QByteArray& Tag, const QByteArray& Value);
// The same in place; false (Data unchanged) when Data is damaged.
bool ReplaceTaggedValue(QByteArray& Data, const QByteArray& Tag, QByteArrayView Value);
QByteArray GetTaggedValue(const QByteArray& Data, const QByteArray& Tag);
// The same as a view into Data, valid while Data is not changed.
QByteArrayView TaggedValueView(const QByteArray& Data, const QByteArray& Tag);
