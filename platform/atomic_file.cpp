#include "platform/atomic_file.h"

#include "platform/exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemMessage(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

// ".<name>.<random>.tmp" next to the file, so that the rename never crosses a file system.
QByteArray TempName(const QString& AFileName) {
    const QFileInfo info(AFileName);
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
    return QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' + random +
                             QStringLiteral(".tmp"));
}

QFileDevice::Permissions FromMode(mode_t AMode) {
    QFileDevice::Permissions result;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther},
        {S_IXOTH, QFileDevice::ExeOther}};
    for (const auto& [mode, permission] : bits)
        if (AMode & mode)
            result |= permission;
    return result;
}

mode_t ToMode(QFileDevice::Permissions APermissions) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto& [permission, bit] : bits)
        if (APermissions & permission)
            mode |= bit;
    return mode;
}

} // namespace

TAtomicFile::TAtomicFile(const QString& AFileName) : FFileName(AFileName) {
    for (int tries = 0; FFd < 0 && tries < 100; ++tries) {
        FTempPath = TempName(AFileName);
        FFd = ::open(FTempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd < 0 && errno != EEXIST)
            break;
    }
    if (FFd < 0) {
        const int error = errno;
        FTempPath.clear();
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, SystemMessage(error)));
    }
    // The file keeps its permissions when it is replaced.
    struct stat old {};
    if (::stat(QFile::encodeName(AFileName).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(FFd, old.st_mode & 07777);
}

TAtomicFile::TAtomicFile(TAtomicFile&& AOther) noexcept
    : FFileName(std::move(AOther.FFileName)), FTempPath(std::move(AOther.FTempPath)), FFd(AOther.FFd),
      FFinished(AOther.FFinished), FCommitted(AOther.FCommitted) {
    AOther.FFd = -1;
    AOther.FTempPath.clear();
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

void TAtomicFile::Discard() noexcept {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (!FCommitted && !FTempPath.isEmpty())
        ::unlink(FTempPath.constData());
    FTempPath.clear();
}

void TAtomicFile::Fail(const QString& AWhat) {
    const QString reason = SystemMessage(errno);
    Discard();
    throw Exception(QStringLiteral("%1 \"%2\". %3").arg(AWhat, FFileName, reason));
}

void TAtomicFile::Write(const char* AData, qint64 ASize) {
    if (FFd < 0 || FFinished)
        throw Exception(QStringLiteral("Cannot write file \"%1\". It is closed.").arg(FFileName));
    while (ASize > 0) {
        const ssize_t written = ::write(FFd, AData, size_t(ASize));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            Fail(QStringLiteral("Cannot write file"));
        }
        AData += written;
        ASize -= written;
    }
}

void TAtomicFile::SetPermissions(QFileDevice::Permissions APermissions) {
    if (FFd >= 0 && ::fchmod(FFd, ToMode(APermissions)) != 0)
        Fail(QStringLiteral("Cannot set the permissions of file"));
}

QFileDevice::Permissions TAtomicFile::Permissions() const {
    struct stat info {};
    return FFd >= 0 && ::fstat(FFd, &info) == 0 ? FromMode(info.st_mode) : QFileDevice::Permissions();
}

void TAtomicFile::Finish() {
    if (FFinished)
        return;
    if (FFd < 0)
        throw Exception(QStringLiteral("Cannot write file \"%1\". It is closed.").arg(FFileName));
    // A file system may report a lost write only here, so a file counts as written after both.
    if (::fdatasync(FFd) != 0 && errno != EINVAL)
        Fail(QStringLiteral("Cannot write file"));
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        Fail(QStringLiteral("Cannot write file"));
    FFinished = true;
}

void TAtomicFile::Commit() {
    if (FCommitted)
        return;
    Finish();
    if (::rename(FTempPath.constData(), QFile::encodeName(FFileName).constData()) != 0)
        Fail(QStringLiteral("Cannot replace file"));
    FCommitted = true;
    FTempPath.clear();
}

void SaveFileAtomic(const QString& AFileName, const QByteArray& ABytes) {
    TAtomicFile file(AFileName);
    file.Write(ABytes);
    file.Commit();
}
