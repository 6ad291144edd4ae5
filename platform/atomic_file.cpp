#include "platform/atomic_file.h"

#include "platform/exception.h"
#include "platform/file_descriptor.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemMessage(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

[[noreturn]] void Refuse(const QString& AFileName, int AError) {
    throw EOSError(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, SystemMessage(AError)),
                   AError);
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

// A hash of the name that stays the same from one run and version to the next (FNV-1a).
QByteArray NameHash(const QByteArray& AName) {
    quint32 hash = 2166136261u;
    for (const char c : AName)
        hash = (hash ^ quint8(c)) * 16777619u;
    return QByteArray::number(hash, 16).rightJustified(8, '0');
}

QByteArray StagingPrefix(TStagingKind AKind) {
    return QByteArray(".~q") + char(AKind);
}

// ".~q<kind><hash>.<process>.<random>.tmp" next to the file, so that the rename never crosses a file
// system; about 30 bytes whatever the name's length, so that the longest names can be staged too.
QByteArray TempName(const QByteArray& AName, TStagingKind AKind) {
    return StagingPrefix(AKind) + NameHash(AName) + '.' + QByteArray::number(qint64(::getpid()), 36) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate64() >> 24, 36) + ".tmp";
}

// Removes the stale staging files of the name in the folder; a folder that cannot be listed is left.
void RemoveStaleStaging(int ADir, const QByteArray& AName) {
    const int fd = ::openat(ADir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const QByteArray prefix = StagingPrefix(TStagingKind::Save) + NameHash(AName);
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0 &&
            IsStaleStaging(entry->d_name, TStagingKind::Save, AName))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::closedir(dir);
}

bool MayWriteFile(int ADir, const QByteArray& AName) {
    return ::faccessat(ADir, AName.constData(), W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM);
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

// The file's bytes become ABytes: written from the start, cut to their length and synced.
bool Overwrite(int AFd, const QByteArray& ABytes) {
    return WriteAllBytes(AFd, ABytes.constData(), ABytes.size(), 0) && ::ftruncate(AFd, ABytes.size()) == 0 &&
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

bool IsStaleStaging(const QByteArray& AName, TStagingKind AKind, const QByteArray& AFor) {
    const QList<QByteArray> parts = AName.split('.');
    // "", "~q<kind><hash>", process, random, "tmp"
    if (parts.size() != 5 || !parts[0].isEmpty() || parts[4] != "tmp" || parts[1].size() != 11 ||
        !AName.startsWith(StagingPrefix(AKind)) || (!AFor.isEmpty() && parts[1].mid(3) != NameHash(AFor)))
        return false;
    bool ok = false;
    const qint64 process = parts[2].toLongLong(&ok, 36);
    if (!ok || process <= 0 || process > std::numeric_limits<pid_t>::max() || process == ::getpid())
        return false;
    return ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

TAtomicFile::TAtomicFile(const QString& AFileName) : FFileName(AFileName) {
    const QByteArray path = FollowLinks(AFileName);
    TFileDescriptor dir(::open(FolderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen())
        Refuse(AFileName, errno);
    FDir = std::make_shared<const TFileDescriptor>(std::move(dir));
    FName = NameOf(path);
    struct stat info {};
    if (::fstatat(FDir->Get(), FName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        !MayWriteFile(FDir->Get(), FName)) {
        const int error = errno;
        throw EOSError(QStringLiteral("Cannot create file \"%1\". It is read-only for this user (%2).")
                           .arg(AFileName, SystemMessage(error)),
                       error);
    }
    RemoveStaleStaging(FDir->Get(), FName);
    if (const int error = CreateTemp(TStagingKind::Save); error != 0) {
        if ((error != EACCES && error != EPERM) || !CanWriteInPlace())
            Refuse(AFileName, error);
        FInPlace = true;
    }
}

TAtomicFile::TAtomicFile(std::shared_ptr<const TFileDescriptor> ADir, const QString& AName)
    : FFileName(AName), FDir(std::move(ADir)), FName(QFile::encodeName(AName)) {
    if (const int error = CreateTemp(TStagingKind::Unpack); error != 0)
        Refuse(AName, error);
}

int TAtomicFile::CreateTemp(TStagingKind AKind) {
    for (int tries = 0; FFd < 0 && tries < 100; ++tries) {
        FTempName = TempName(FName, AKind);
        FFd = ::openat(FDir->Get(), FTempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd < 0 && errno != EEXIST)
            break;
    }
    if (FFd < 0) {
        const int error = errno;
        FTempName.clear();
        return error;
    }
    KeepOwnerAndMode();
    return 0;
}

// A replaced file keeps its mode, and its owner and group where the process may give them (root may;
// a user may keep a group they belong to). The set-id bits go with an owner that could not be kept.
void TAtomicFile::KeepOwnerAndMode() {
    struct stat old {};
    struct stat made {};
    if (::fstatat(FDir->Get(), FName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode) ||
        ::fstat(FFd, &made) != 0)
        return;
    mode_t mode = old.st_mode & 07777;
    if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
        ::fchown(FFd, old.st_uid, old.st_gid) != 0) {
        if (old.st_gid != made.st_gid && ::fchown(FFd, uid_t(-1), old.st_gid) != 0)
            mode &= ~mode_t(S_ISGID);
        mode &= ~mode_t(S_ISUID);
    }
    ::fchmod(FFd, mode);
}

bool TAtomicFile::CanWriteInPlace() const {
    struct stat info {};
    return ::fstatat(FDir->Get(), FName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && ::faccessat(FDir->Get(), FName.constData(), W_OK, AT_EACCESS) == 0;
}

TAtomicFile::TAtomicFile(TAtomicFile&& AOther) noexcept
    : FFileName(std::move(AOther.FFileName)), FDir(std::move(AOther.FDir)), FName(std::move(AOther.FName)),
      FTempName(std::move(AOther.FTempName)), FOldName(std::move(AOther.FOldName)), FWasNew(AOther.FWasNew),
      FFd(AOther.FFd), FInPlace(AOther.FInPlace), FInPlaceBytes(std::move(AOther.FInPlaceBytes)),
      FFinished(AOther.FFinished), FCommitted(AOther.FCommitted) {
    AOther.FFd = -1;
    AOther.FTempName.clear();
    AOther.FOldName.clear();
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

void TAtomicFile::Discard() noexcept {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (FDir) {
        for (const QByteArray& name : {FTempName, FOldName})
            if (!name.isEmpty())
                ::unlinkat(FDir->Get(), name.constData(), 0);
    }
    FTempName.clear();
    FOldName.clear();
    FInPlaceBytes.clear();
}

void TAtomicFile::Fail(const QString& AWhat) {
    const int error = errno;
    Discard();
    throw EOSError(QStringLiteral("%1 \"%2\". %3").arg(AWhat, FFileName, SystemMessage(error)), error);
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

void TAtomicFile::Finish(bool ASync) {
    if (FFinished || FInPlace)
        return;
    if (FFd < 0)
        throw Exception(QStringLiteral("Cannot write file \"%1\". It is closed.").arg(FFileName));
    // A file system may report a lost write only here, so a file counts as written after both.
    if (ASync && ::fdatasync(FFd) != 0 && errno != EINVAL)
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
    SyncFolder();
}

// The rename is on the disk only once the folder is: until then a power cut can bring the old file back
// (or none, for a new one) although the save was reported done.
void TAtomicFile::SyncFolder() {
    // A folder the user may write but not read cannot be opened to be synced: the file is in place all
    // the same. A sync that fails is a lost write and is reported.
    const TFileDescriptor folder(::openat(FDir->Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen() && ::fsync(folder.Get()) != 0 && errno != EINVAL)
        Fail(QStringLiteral("Cannot write file"));
}

void TAtomicFile::CommitRevertibly() {
    if (FCommitted)
        return;
    Finish();
    const int dir = FDir->Get();
    struct stat old {};
    if (::renameat2(dir, FTempName.constData(), dir, FName.constData(), RENAME_NOREPLACE) == 0) {
        FWasNew = true;
    } else if (errno != EEXIST && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        Fail(QStringLiteral("Cannot replace file"));
    } else if (::fstatat(dir, FName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        // A file system without the no-replace rename, and no file to replace.
        if (errno != ENOENT || ::renameat(dir, FTempName.constData(), dir, FName.constData()) != 0)
            Fail(QStringLiteral("Cannot replace file"));
        FWasNew = true;
    } else if (S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        Fail(QStringLiteral("Cannot replace file"));
    } else if (::renameat2(dir, FTempName.constData(), dir, FName.constData(), RENAME_EXCHANGE) == 0) {
        FOldName = FTempName; // the staging name now holds the old file
    } else {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            Fail(QStringLiteral("Cannot replace file"));
        // A file system without the exchange: the old file is moved aside first.
        const QByteArray aside = TempName(FName, TStagingKind::Unpack);
        if (::renameat(dir, FName.constData(), dir, aside.constData()) != 0)
            Fail(QStringLiteral("Cannot replace file"));
        if (::renameat(dir, FTempName.constData(), dir, FName.constData()) != 0) {
            const int error = errno;
            ::renameat(dir, aside.constData(), dir, FName.constData());
            errno = error;
            Fail(QStringLiteral("Cannot replace file"));
        }
        FOldName = aside;
    }
    FTempName.clear();
    FCommitted = true;
}

void TAtomicFile::Revert() {
    if (!FCommitted || FInPlace || !FDir)
        return;
    const int dir = FDir->Get();
    if (!FOldName.isEmpty())
        ::renameat(dir, FOldName.constData(), dir, FName.constData());
    else if (FWasNew)
        ::unlinkat(dir, FName.constData(), 0);
    FOldName.clear(); // back in place, or at least not removed with the object
    FWasNew = false;
    FCommitted = false;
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
