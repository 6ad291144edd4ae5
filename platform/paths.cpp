/*
 * Maps Windows-style relative paths onto a case-sensitive file system and splits file names the
 * Windows way, where both slash and backslash separate folders and ':' marks a drive. ResolvePath
 * walks the components and matches each existing entry ignoring case. After the first component
 * that is not found, the rest are appended as given. The file and folder checks at the end resolve
 * their path this way first.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool IsDriveDelimiter(QChar c) {
    return c == u':';
}

QStringList SplitComponents(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    // SkipEmptyParts drops doubled and leading separators, so "\\a\\\\b" gives "a" and "b". A
    // leading separator is kept only through ResolveLocalPath's "/" base.
    return path.split(separators, Qt::SkipEmptyParts);
}

// Index of the last character of `path` that is a path delimiter, or also ':' / '.' when asked.
qsizetype LastDelimiter(const QString& path, bool drive, bool dot) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (IsPathDelimiter(c) || (drive && IsDriveDelimiter(c)) || (dot && c == u'.'))
            return i;
    }
    return -1;
}

// The entry of folder that is `name` ignoring case; an exact match wins. Empty when there is none.
QString FindEntry(const QString& folder, const QString& name) {
    const QString dir = folder.isEmpty() ? QStringLiteral(".") : folder;
    // The exact name is checked first, so the folder is listed only when the case differs.
    if (QFileInfo::exists(dir + '/' + name))
        return name;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

QString Join(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + '/' + name;
}

} // namespace

bool IsPathDelimiter(QChar c) {
    return c == u'\\' || c == u'/';
}

QString ResolvePath(const QString& base, const QString& windowsRelativePath) {
    // A trailing slash is dropped except from "/" itself, so "dir/" becomes "dir" and Join adds
    // exactly one slash.
    QString path = base.size() > 1 && base.endsWith(u'/') ? base.chopped(1) : base;
    bool exists = true;
    for (const QString& component : SplitComponents(windowsRelativePath)) {
        if (component == u".")
            continue;
        // ".." is appended without lookup and lets lookups resume. Trace with base "/srv" and
        // "Data\\..\\X": "Data" is found as "data", then "..", and then "X" is looked up in
        // "/srv/data/..".
        const QString found = exists && component != u".." ? FindEntry(path, component) : QString();
        exists = component == u".." || !found.isEmpty();
        path = Join(path, found.isEmpty() ? component : found);
    }
    // A trailing delimiter on the input survives as '/'.
    if (!windowsRelativePath.isEmpty() && IsPathDelimiter(windowsRelativePath.back()) && !path.endsWith(u'/'))
        path += '/';
    return path;
}

QString ResolveLocalPath(const QString& path) {
    if (!path.isEmpty() && IsPathDelimiter(path[0]))
        return ResolvePath(QStringLiteral("/"), path);
    return ResolvePath(QString(), path);
}

bool IsInside(const QString& base, const QString& path) {
    // Both sides use forward slashes and are cleaned, and a relative path is taken below root. The
    // prefix test adds a '/' so that "/a/b2" is not inside "/a/b".
    const QString root = QDir::cleanPath(QFileInfo(QString(base).replace(u'\\', u'/')).absoluteFilePath());
    QString full = QString(path).replace(u'\\', u'/');
    full = QDir::cleanPath(QDir::isAbsolutePath(full) ? full : root + '/' + full);
    return full == root || full.startsWith(root.endsWith(u'/') ? root : root + '/');
}

QString IncludeTrailingPathDelimiter(const QString& path) {
    if (!path.isEmpty() && IsPathDelimiter(path.back()))
        return path;
    // Keep to the path's own style; the system's own paths are Windows paths.
    const qsizetype last = LastDelimiter(path, false, false);
    // "C:\\dir" becomes "C:\\dir\\", "a/b" becomes "a/b/", and "name" becomes "name\\".
    return path + (last >= 0 ? path[last] : QChar(u'\\'));
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
    return !path.isEmpty() && IsPathDelimiter(path.back()) ? path.chopped(1) : path;
}

QString ExtractFilePath(const QString& fileName) {
    return fileName.left(LastDelimiter(fileName, true, false) + 1);
}

QString ExtractFileDir(const QString& fileName) {
    // "C:\\x\\f" gives i=4, then i=3, so the result is "C:\\x". "C:\\f" gives i=2, and the ':'
    // before it keeps the result at "C:\\".
    qsizetype i = LastDelimiter(fileName, true, false);
    // Keep the delimiter of a root ("C:\", "\").
    if (i > 0 && IsPathDelimiter(fileName[i]) && !IsPathDelimiter(fileName[i - 1]) &&
        !IsDriveDelimiter(fileName[i - 1]))
        --i;
    return fileName.left(i + 1);
}

QString ExtractFileName(const QString& fileName) {
    return fileName.mid(LastDelimiter(fileName, true, false) + 1);
}

QString ExtractFileExt(const QString& fileName) {
    // Folder and drive delimiters also stop the search, so a dot in a folder name is ignored:
    // "a.b\\c" gives an empty extension.
    const qsizetype i = LastDelimiter(fileName, true, true);
    return i >= 0 && fileName[i] == u'.' ? fileName.mid(i) : QString();
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
    const qsizetype i = LastDelimiter(fileName, true, true);
    // The new extension carries its own dot, and an empty one just strips the old extension.
    return (i >= 0 && fileName[i] == u'.' ? fileName.left(i) : fileName) + extension;
}

QString ExtractFileDrive(const QString& fileName) {
    if (fileName.size() >= 2 && IsDriveDelimiter(fileName[1]) && fileName[0].isLetter())
        return fileName.left(2);
    // "\\\\srv\\share\\dir" gives "\\\\srv\\share"; with no second delimiter after the server, the
    // whole name is the drive.
    if (fileName.size() >= 2 && IsPathDelimiter(fileName[0]) && IsPathDelimiter(fileName[1])) {
        // "\\server\share": up to the delimiter after the share name.
        int delimiters = 0;
        for (qsizetype i = 2; i < fileName.size(); ++i)
            if (IsPathDelimiter(fileName[i]) && ++delimiters == 2)
                return fileName.left(i);
        return fileName;
    }
    return {};
}

bool ForceDirectories(const QString& path) {
    // A blank or whitespace-only path fails at once.
    if (path.trimmed().isEmpty())
        return false;
    return QDir().mkpath(ResolveLocalPath(path));
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(ResolveLocalPath(path));
    // Only a file counts; a directory of that name gives false.
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(ResolveLocalPath(path)).isDir();
}
