/*
 * Maps paths between the drive letters of a Wine prefix and the local file system. Drive folders
 * come from the prefix's dosdevices links, or from drive_<letter> folders when a link is absent.
 * WindowsPathToLocal picks a base folder from the drive part and leaves the rest to ResolvePath.
 * LocalPathToWindows compares link-resolved paths against every letter's folder.
 */
#include "platform/drives.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A path made absolute, with its longest existing part resolved to the real folder (links followed),
// so that paths reached through different links compare equal.
QString RealPath(const QString& path) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        // No ancestor exists down to the first component, so the path is returned only cleaned and
        // made absolute.
        if (slash <= 0)
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return (canonical.isEmpty() ? existing : canonical) + rest;
}

QString DosDevice(const QString& name) {
    return WinePrefix() + "/dosdevices/" + name;
}

} // namespace

QString WinePrefix() {
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        return QDir::homePath() + "/.wine";
    // A trailing slash is dropped unless the prefix is just "/".
    return prefix.size() > 1 && prefix.endsWith(u'/') ? prefix.chopped(1) : prefix;
}

QString DriveFolder(QChar letter) {
    const QString lower = letter.toLower();
    const QFileInfo device(DosDevice(lower + ':'));
    // exists() follows the link, so a dangling dosdevices link falls back to drive_<letter>.
    if (device.exists())
        return QDir::cleanPath(device.isSymLink() ? device.symLinkTarget() : device.absoluteFilePath());
    return WinePrefix() + "/drive_" + lower;
}

QString WindowsPathToLocal(const QString& windowsPath) {
    const QString drive = ExtractFileDrive(windowsPath);
    if (drive.size() == 2)
        return ResolvePath(DriveFolder(drive[0]), windowsPath.mid(2));
    if (!drive.isEmpty())
        return ResolvePath(DosDevice(QStringLiteral("unc")), windowsPath.mid(2));
    if (!windowsPath.isEmpty() && IsPathDelimiter(windowsPath[0]))
        return ResolvePath(DriveFolder(u'c'), windowsPath);
    return ResolvePath(QString(), windowsPath);
}

QString LocalPathToWindows(const QString& localPath) {
    const QString path = RealPath(localPath);
    QChar bestLetter;
    QString bestRoot;
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        const QString folder = DriveFolder(QChar(letter));
        if (!QFileInfo(folder).isDir())
            continue;
        const QString root = RealPath(folder);
        const bool inside = path == root || path.startsWith(root.endsWith(u'/') ? root : root + '/');
        // The longest matching root wins, so a letter whose folder lies inside another drive's
        // folder claims the files under it; on equal roots the earlier letter stays.
        if (inside && root.size() > bestRoot.size()) {
            bestRoot = root;
            bestLetter = QChar(letter).toUpper();
        }
    }
    if (bestLetter.isNull())
        return QStringLiteral("Z:") + QString(path).replace(u'/', u'\\');
    QString rest = path.mid(bestRoot.size());
    // A root of "/" leaves rest without its slash, and a path equal to its root leaves rest empty;
    // both get one, so the latter gives "C:\".
    if (!rest.startsWith(u'/'))
        rest.prepend(u'/');
    return QString(bestLetter) + ':' + rest.replace(u'/', u'\\');
}
