/*
 * Takes an exclusive, non-blocking flock on a lock file in the program folder's Settings folder
 * and turns each way of failing into a message for the user. The descriptor stays in FFile, so the
 * lock lasts as long as the object does.
 */
#include "installer/instance_lock.h"

#include "platform/exception.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString TInstanceLock::FileOf(const QString& AProgramFolder) {
    return ResolvePath(AProgramFolder, QStringLiteral("Settings/trelk9.lock"));
}

TInstanceLock::TInstanceLock(const QString& AProgramFolder) {
    const QString file = FileOf(AProgramFolder);
    ForceDirectories(QFileInfo(file).path());
    FFile = TFileDescriptor(
        ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!FFile.IsOpen())
        throw Exception(QStringLiteral("Brivan Installer başlatılamadı: %1 dosyası açılamadı (%2).")
                            .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(FFile.Get(), LOCK_EX | LOCK_NB) == 0)
        return;
    // EWOULDBLOCK means another process holds the lock. Any other errno is reported with its
    // system text.
    if (errno == EWOULDBLOCK)
        throw Exception(QStringLiteral("Brivan Installer bu klasörde zaten çalışıyor (%1). Aynı anda "
                                       "yalnızca bir Brivan Installer çalışabilir; açık olan pencereyi "
                                       "kullanınız ya da onu kapattıktan sonra yeniden deneyiniz.")
                            .arg(QFileInfo(AProgramFolder).absoluteFilePath()));
    throw Exception(QStringLiteral("Brivan Installer başlatılamadı: %1 dosyası kilitlenemedi (%2).")
                        .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
}
