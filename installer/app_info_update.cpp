// Updating an application in place from a zip package of its newest version.
#include "foundation/archive/utils_zip.h"
#include "foundation/net/download_thread.h"
#include "installer/app_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int16_t TAppInfo::Update(bool) {
    if (!IsInstall())
        return 0;
    if (IsLastVersiyon())
        return 1;
    if (vMax().FURL.isEmpty())
        return -1;
    const QString package = AppFolder() + QStringLiteral("Updates/") + Code() + vWeb().ToText() + QStringLiteral(".zip");
    if (!QFileInfo::exists(package)) {
        QDir().mkpath(QFileInfo(package).absolutePath());
        try {
            if (!TDownloadThread::DownloadFile(vMax().FURL, package))
                return -2;
        } catch (const std::exception&) {
            return -3;
        }
    }
    if (!QFileInfo::exists(package))
        return -3;
    const QString exe = ExeFile();
    const QString old = exe + QStringLiteral(".old");
    if (FIsSelf) {
        QFile::remove(old);
        QFile::rename(exe, old);
    }
    if (!TUtils::ZipUnpack(package, AppFolder(), QString(), {TZipExtractOption::OverwriteExisting})) {
        // A failed unpack must not leave the running program without its executable.
        if (FIsSelf && !QFileInfo::exists(exe))
            QFile::rename(old, exe);
        return -4;
    }
    QFile::remove(old);
    return 2;
}
