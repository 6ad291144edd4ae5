#pragma once

#include <QString>

// The line break of the texts, messages and files the system writes, as on Windows.
inline const QString CRLF = QStringLiteral("\r\n");
