#pragma once

// TUtils' archives.

#include <QString>
#include <initializer_list>

// Options of ZipUnpack; the installer passes none or only overwrite-existing.
enum class TZipExtractOption { OverwriteExisting };
using TZipExtractOptions = std::initializer_list<TZipExtractOption>;

namespace TUtils {

bool ZipUnpack(const QString& AZipFile, const QString& AFolder, const QString& AExtractType = {},
               TZipExtractOptions AOpt = {});

} // namespace TUtils
