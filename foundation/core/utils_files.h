#pragma once

// TUtils' files.

#include <QString>

namespace TUtils {

bool IsFileInUse(const QString& AFileName);
QString NextFileName(const QString& AFileName, const QString& AFormat);
// Written atomically: a failed write keeps the old file.
void StrToFile(const QString& AFileName, const QString& AValue, bool ACipper = false);
QString FileToStr(const QString& AFileName, bool ACipper = false);
void Wait(int ASeconds);

} // namespace TUtils
