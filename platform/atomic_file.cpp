#include "platform/atomic_file.h"

#include "platform/exception.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemMessage(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

[[noreturn]] void Refuse(const QString& AFileName, int AError) {
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, SystemMessage(AError)));
}

QByteArray FolderOf(const QByteArray& APath) {
    const qsizetype slash = APath.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : APath.left(slash);
}

QByteArray NameOf(const QByteArray& APath) {
    return APath.mid(APath.lastIndexOf('/') + 1);
}

// The file the path names once the symbolic links standing at its last component are followed; the path
// itself when it is no link or names nothing yet (a dangling link gives the file it would name).
QByteArray FollowLinks(const QString& AFileName) {
    QByteArray path = QFile::encodeName(AFileName);
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        if (n < 0 || n == ssize_t(sizeof target))
            Refuse(AFileName, n < 0 ? errno : ENAMETOOLONG);
        const QByteArray link(target, n);
        path = link.startsWith('/') ? link : FolderOf(path) + '/' + link;
    }
    Refuse(AFileName, ELOOP);
}

// ".<name>.<random>.tmp" next to the file, so that the rename never crosses a file system.
QByteArray TempName(const QByteArray& AName) {
    return '.' + AName + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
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

// Writes all bytes at the offset; false with errno set when the disk refuses any of them.
bool WriteAllAt(int AFd, const char* AData, qint64 ASize, off_t AOffset) {
    while (ASize > 0) {
        const ssize_t written = ::pwrite(AFd, AData, size_t(ASize), AOffset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        AData += written;
        ASize -= written;
        AOffset += written;
    }
    return true;
}

// The file's bytes become ABytes: written from the start, cut to their length and synced.
bool Overwrite(int AFd, const QByteArray& ABytes) {
    return WriteAllAt(AFd, ABytes.constData(), ABytes.size(), 0) && ::ftruncate(AFd, ABytes.size()) == 0 &&
           (::fdatasync(AFd) == 0 || errno == EINVAL);
}

bool ReadAll(int AFd, QByteArray& ABytes) {
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(AFd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        ABytes.append(buffer, n);
        offset += n;
    }
}

} // namespace

TAtomicFile::TAtomicFile(const QString& AFileName) : FFileName(AFileName) {
    const QByteArray path = FollowLinks(AFileName);
    TFileDescriptor dir(::open(FolderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen())
        Refuse(AFileName, errno);
    FDir = std::make_shared<const TFileDescriptor>(std::move(dir));
    FName = NameOf(path);
    if (const int error = CreateTemp(); error != 0) {
        if ((error != EACCES && error != EPERM) || !CanWriteInPlace())
            Refuse(AFileName, error);
        FInPlace = true;
    }
}

TAtomicFile::TAtomicFile(std::shared_ptr<const TFileDescriptor> ADir, const QString& AName)
    : FFileName(AName), FDir(std::move(ADir)), FName(QFile::encodeName(AName)) {
    if (const int error = CreateTemp(); error != 0)
        Refuse(AName, error);
}

int TAtomicFile::CreateTemp() {
    for (int tries = 0; FFd < 0 && tries < 100; ++tries) {
        FTempName = TempName(FName);
        FFd = ::openat(FDir->Get(), FTempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd < 0 && errno != EEXIST)
            break;
    }
    if (FFd < 0) {
        const int error = errno;
        FTempName.clear();
        return error;
    }
    // The file keeps its permissions when it is replaced.
    struct stat old {};
    if (::fstatat(FDir->Get(), FName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(FFd, old.st_mode & 07777);
    return 0;
}

bool TAtomicFile::CanWriteInPlace() const {
    struct stat info {};
    return ::fstatat(FDir->Get(), FName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(FDir->Get(), FName.constData(), W_OK, AT_EACCESS) == 0;
}

TAtomicFile::TAtomicFile(TAtomicFile&& AOther) noexcept
    : FFileName(std::move(AOther.FFileName)), FDir(std::move(AOther.FDir)), FName(std::move(AOther.FName)),
      FTempName(std::move(AOther.FTempName)), FFd(AOther.FFd), FInPlace(AOther.FInPlace),
      FInPlaceBytes(std::move(AOther.FInPlaceBytes)), FFinished(AOther.FFinished),
      FCommitted(AOther.FCommitted) {
    AOther.FFd = -1;
    AOther.FTempName.clear();
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

void TAtomicFile::Discard() noexcept {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (!FCommitted && !FTempName.isEmpty() && FDir)
        ::unlinkat(FDir->Get(), FTempName.constData(), 0);
    FTempName.clear();
    FInPlaceBytes.clear();
}

void TAtomicFile::Fail(const QString& AWhat) {
    const QString reason = SystemMessage(errno);
    Discard();
    throw Exception(QStringLiteral("%1 \"%2\". %3").arg(AWhat, FFileName, reason));
}

void TAtomicFile::Write(const char* AData, qint64 ASize) {
    if (FInPlace && !FCommitted) {
        FInPlaceBytes.append(AData, ASize);
        return;
    }
    if (FFd < 0 || FFinished || FCommitted)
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
    if (FInPlace)
        return FDir && ::fstatat(FDir->Get(), FName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                   ? FromMode(info.st_mode)
                   : QFileDevice::Permissions();
    return FFd >= 0 && ::fstat(FFd, &info) == 0 ? FromMode(info.st_mode) : QFileDevice::Permissions();
}

void TAtomicFile::Finish() {
    if (FFinished || FInPlace)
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
    if (FInPlace) {
        CommitInPlace();
        return;
    }
    Finish();
    if (::renameat(FDir->Get(), FTempName.constData(), FDir->Get(), FName.constData()) != 0)
        Fail(QStringLiteral("Cannot replace file"));
    FCommitted = true;
    FTempName.clear();
}

void TAtomicFile::CommitInPlace() {
    bool readable = true;
    TFileDescriptor file(::openat(FDir->Get(), FName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsOpen()) {
        readable = false;
        file = TFileDescriptor(::openat(FDir->Get(), FName.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    }
    QByteArray old;
    if (!file.IsOpen() || (readable && !ReadAll(file.Get(), old)))
        Fail(QStringLiteral("Cannot write file"));
    if (!Overwrite(file.Get(), FInPlaceBytes)) {
        const int error = errno;
        // The old bytes go back where they can; the caller learns of the failure either way.
        if (readable)
            Overwrite(file.Get(), old);
        errno = error;
        Fail(QStringLiteral("Cannot write file"));
    }
    if (::close(file.Release()) != 0 && errno != EINTR)
        Fail(QStringLiteral("Cannot write file"));
    FCommitted = FFinished = true;
    FInPlaceBytes.clear();
}

void SaveFileAtomic(const QString& AFileName, const QByteArray& ABytes) {
    TAtomicFile file(AFileName);
    file.Write(ABytes);
    file.Commit();
}
