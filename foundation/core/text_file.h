#pragma once

#include <QByteArray>
#include <QString>

// The library's text files: UTF-8 with its byte-order mark (another mark wins on reading), every line
// ended by CR LF. Nothing here enciphers, so that the caches below the ciphers can keep their files.

// The text of the file with CR LF after every line; '' when the file is missing or cannot be read.
QString LoadTextFile(const QString& AFileName);
// Writes the text, its lines ended by CR LF, atomically (creating the folder); raises Exception and
// keeps the old file on failure.
void SaveTextFile(const QString& AFileName, const QString& AText);
