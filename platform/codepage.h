#pragma once

#include <QByteArray>
#include <QString>

// The system code page of "ANSI" text files: a setting, windows-1254 unless QZ_CODEPAGE says otherwise.
int SystemCodePage();
void SetSystemCodePage(int codePage);
// The OEM code page, in which Windows zip tools store names without the UTF-8 flag: a setting, 857
// (Turkish) unless QZ_OEM_CODEPAGE says otherwise.
int OemCodePage();
void SetOemCodePage(int codePage);

// Whether iconv can convert the code page here.
bool CodePageSupported(int codePage);

// Conversions never drop or cut text: a character the code page lacks becomes "?", an invalid byte
// becomes U+FFFD. An unknown code page raises Exception.
QByteArray UnicodeToAnsi(const QString& text, int codePage = SystemCodePage());
QString AnsiToUnicode(const QByteArray& bytes, int codePage = SystemCodePage());
