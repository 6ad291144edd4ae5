#pragma once

#include <QString>

// Windows-style paths on a case-sensitive file system. Both "\" and "/" separate components; results
// use "/". Lookups match existing names ignoring case, as Windows does.

// Resolves a Windows relative path under base, component by component against what exists (an
// existing "TEMP" is used for "Temp"); missing components keep their written case. A trailing
// separator is kept as "/". An absolute relative path or ".." is not checked here: see IsInside.
QString ResolvePath(const QString& base, const QString& windowsRelativePath);
// Resolves an absolute local path (with either separator) case-insensitively from the root.
QString ResolveLocalPath(const QString& path);
// Whether path, once "." and ".." are folded, lies at or below base.
bool IsInside(const QString& base, const QString& path);

bool IsPathDelimiter(QChar c);
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);
// Folder part with its trailing delimiter ("C:\A\b.txt" -> "C:\A\").
QString ExtractFilePath(const QString& fileName);
// Folder part without the trailing delimiter, except for a root ("C:\" stays "C:\").
QString ExtractFileDir(const QString& fileName);
QString ExtractFileName(const QString& fileName);
// Extension with its dot, "" when there is none.
QString ExtractFileExt(const QString& fileName);
QString ChangeFileExt(const QString& fileName, const QString& extension);
// "C:" for "C:\x", "\\server\share" for a UNC path, "" otherwise.
QString ExtractFileDrive(const QString& fileName);

// Creates every missing folder of a local path, reusing existing folders whatever their case.
bool ForceDirectories(const QString& path);
bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);
