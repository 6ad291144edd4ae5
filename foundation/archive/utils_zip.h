#pragma once

// TUtils' archives.

#include <QString>
#include <initializer_list>

// Options of ZipUnpack; the installer passes none or only overwrite-existing.
enum class TZipExtractOption { OverwriteExisting };
using TZipExtractOptions = std::initializer_list<TZipExtractOption>;

namespace TUtils {

// Unpacks the archive into the folder; false on failure, with the reason as TUtils' last error: its
// number is the system's error (errno, ENOSPC for a full disk) when the folder could not be written, -1
// for any other fault.
bool ZipUnpack(const QString& AZipFile, const QString& AFolder, const QString& AExtractType = {},
               TZipExtractOptions AOpt = {});

} // namespace TUtils
