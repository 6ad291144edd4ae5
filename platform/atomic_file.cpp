#include "platform/atomic_file.h"

#include "platform/exception.h"
#include "platform/file_descriptor.h"

#include <QByteArrayView>
#include <QDir>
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
#include <sys/file.h>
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
bool Overwrite(int AFd, QByteArrayView ABytes) {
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

// ---- The copy of a file written in place

// While a file is written over in place its old bytes wait in the user's temporary folder, in a folder
// of the user's own, under a name made of the file's device and inode, so that a write ended half way
// (a signal, a crash) is undone by the next save or open of the file. The copy holds the new bytes too:
// it is put back only over a file that holds a mix of the two, never over one written whole since.
// A write under way holds a lock on its copy.
struct TCopyHeader {
    char Magic[8];
    quint64 Device, Inode, PathSize, OldSize, NewSize;
};
constexpr char CopyMagic[8] = {'Q', 'Z', 'K', 'E', 'P', 'T', '0', '1'};

QByteArray CopyFolder() {
    return QFile::encodeName(QDir::tempPath()) + "/qz-saves-" + QByteArray::number(qulonglong(::geteuid()));
}

QByteArray CopyName(const struct stat& AFile) {
    return QByteArray::number(qulonglong(AFile.st_dev), 16) + '-' +
           QByteArray::number(qulonglong(AFile.st_ino), 16) + ".kept";
}

// The user's folder of copies, made when AMake; none (errno set) unless it is the user's and closed to
// others.
TFileDescriptor OpenCopyFolder(bool AMake) {
    const QByteArray path = CopyFolder();
    if (AMake && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    TFileDescriptor dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (dir.IsOpen() && ::fstat(dir.Get(), &info) == 0 &&
        (info.st_uid != ::geteuid() || (info.st_mode & 077))) {
        errno = EPERM;
        return {};
    }
    return dir;
}

bool SameFile(int ADir, const QByteArray& AName, int AFd) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(ADir, AName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(AFd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Whether every byte is the old or the new one at its place and the length lies between theirs: what a
// write of the new bytes over the old ones, or of the old ones back, leaves when it is ended half way.
bool IsMixOf(QByteArrayView ANow, QByteArrayView AOld, QByteArrayView ANew) {
    if (ANow.size() < qMin(AOld.size(), ANew.size()) || ANow.size() > qMax(AOld.size(), ANew.size()))
        return false;
    for (qsizetype i = 0; i < ANow.size(); ++i)
        if (!(i < AOld.size() && ANow[i] == AOld[i]) && !(i < ANew.size() && ANow[i] == ANew[i]))
            return false;
    return true;
}

// Puts the old bytes back over the file AName in ADir (links followed) when the copy of an interrupted
// write of it is there and no write of it is under way; a copy the file no longer fits goes.
void UndoInterruptedWrite(int ADir, const QByteArray& AName) {
    struct stat info {};
    if (::fstatat(ADir, AName.constData(), &info, 0) != 0 || !S_ISREG(info.st_mode))
        return;
    const QByteArray name = CopyName(info);
    struct stat kept {};
    if (::stat((CopyFolder() + '/' + name).constData(), &kept) != 0) // the usual case: nothing kept
        return;
    const TFileDescriptor dir = OpenCopyFolder(false);
    const TFileDescriptor copy(
        dir.IsOpen() ? ::openat(dir.Get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (!copy.IsOpen() || ::flock(copy.Get(), LOCK_EX | LOCK_NB) != 0 ||
        !SameFile(dir.Get(), name, copy.Get()))
        return;
    QByteArray bytes;
    if (!ReadAll(copy.Get(), bytes))
        return;
    TCopyHeader header{};
    if (bytes.size() >= qsizetype(sizeof header))
        std::memcpy(&header, bytes.constData(), sizeof header);
    const quint64 body = quint64(bytes.size()) - sizeof header;
    // A copy cut short was being made when its writer ended: the file was not touched yet.
    if (bytes.size() >= qsizetype(sizeof header) &&
        std::memcmp(header.Magic, CopyMagic, sizeof CopyMagic) == 0 &&
        header.Device == quint64(info.st_dev) && header.Inode == quint64(info.st_ino) &&
        header.PathSize <= body && header.OldSize <= body - header.PathSize &&
        header.NewSize == body - header.PathSize - header.OldSize) {
        const QByteArrayView oldBytes(bytes.constData() + sizeof header + header.PathSize, header.OldSize);
        const QByteArrayView newBytes(oldBytes.data() + header.OldSize, header.NewSize);
        const TFileDescriptor file(::openat(ADir, AName.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        QByteArray now;
        if (!file.IsOpen() || !SameFile(ADir, AName, file.Get()) || !ReadAll(file.Get(), now))
            return;
        if (now != oldBytes && now != newBytes && IsMixOf(now, oldBytes, newBytes) &&
            !Overwrite(file.Get(), oldBytes))
            return;
    }
    ::unlinkat(dir.Get(), name.constData(), 0);
}

// The copy of a file's old bytes while new ones are written over them; it stays for the next save or
// open when the object goes without Remove.
class TKeptCopy {
public:
    TKeptCopy(int AFile, const QString& AFileName, const QByteArray& AOld, const QByteArray& ANew) {
        struct stat info {};
        FDir = OpenCopyFolder(true);
        if (!FDir.IsOpen() || ::fstat(AFile, &info) != 0)
            Refuse(AFileName);
        FName = CopyName(info);
        const QByteArray path = QFile::encodeName(AFileName);
        TCopyHeader header{{},
                           quint64(info.st_dev),
                           quint64(info.st_ino),
                           quint64(path.size()),
                           quint64(AOld.size()),
                           quint64(ANew.size())};
        std::memcpy(header.Magic, CopyMagic, sizeof CopyMagic);
        // An undo that found the copy half made may remove it under us: it is made again.
        for (int tries = 0; tries < 3; ++tries) {
            FFd = TFileDescriptor(::openat(FDir.Get(), FName.constData(),
                                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!FFd.IsOpen() && errno == EEXIST)
                throw EOSError(
                    QStringLiteral("Cannot write file \"%1\". Another save of it is under way, or an "
                                   "earlier one could not be undone (its old content is in \"%2\").")
                        .arg(AFileName, Path()),
                    EEXIST);
            if (!FFd.IsOpen() || ::flock(FFd.Get(), LOCK_EX) != 0 ||
                !FFd.WriteAll(reinterpret_cast<const char*>(&header), sizeof header) ||
                !FFd.WriteAll(path.constData(), path.size()) ||
                !FFd.WriteAll(AOld.constData(), AOld.size()) ||
                !FFd.WriteAll(ANew.constData(), ANew.size()) || ::fsync(FFd.Get()) != 0) {
                const int error = errno;
                Remove();
                errno = error;
                Refuse(AFileName);
            }
            if (SameFile(FDir.Get(), FName, FFd.Get()) && ::fsync(FDir.Get()) == 0)
                return;
            Remove();
        }
        Refuse(AFileName);
    }
    ~TKeptCopy() = default; // closing lets the lock go
    TKeptCopy(const TKeptCopy&) = delete;
    TKeptCopy& operator=(const TKeptCopy&) = delete;

    QString Path() const { return QFile::decodeName(CopyFolder() + '/' + FName); }
    // Removes the copy, when it is still the one made here.
    void Remove() {
        if (FFd.IsOpen() && SameFile(FDir.Get(), FName, FFd.Get()))
            ::unlinkat(FDir.Get(), FName.constData(), 0);
        FFd.Reset();
    }

private:
    [[noreturn]] void Refuse(const QString& AFileName) {
        const int error = errno;
        throw EOSError(QStringLiteral("Cannot write file \"%1\" in place. No copy of its content can be kept "
                                      "in \"%2\" while it is written. %3")
                           .arg(AFileName, QFile::decodeName(CopyFolder()), SystemMessage(error)),
                       error);
    }

    TFileDescriptor FDir;
    QByteArray FName;
    TFileDescriptor FFd;
};

} // namespace

void UndoInterruptedSave(const QString& AFileName) {
    UndoInterruptedWrite(AT_FDCWD, QFile::encodeName(AFileName));
}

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
    const bool exists =
        ::fstatat(FDir->Get(), FName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    if (exists && !MayWriteFile(FDir->Get(), FName)) {
        const int error = errno;
        throw EOSError(QStringLiteral("Cannot create file \"%1\". It is read-only for this user (%2).")
                           .arg(AFileName, SystemMessage(error)),
                       error);
    }
    if (exists)
        UndoInterruptedWrite(FDir->Get(), FName);
    RemoveStaleStaging(FDir->Get(), FName);
    // Every name of a linked file sees the new bytes; a file a rename may not replace is written over.
    if (exists && (info.st_nlink > 1 || RenameRefused(info)) && CanWriteInPlace()) {
        FInPlace = true;
        return;
    }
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

// The file must be readable too: its old bytes are kept aside while it is written.
bool TAtomicFile::CanWriteInPlace() const {
    struct stat info {};
    return ::fstatat(FDir->Get(), FName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && ::faccessat(FDir->Get(), FName.constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

// In a sticky folder (a shared one like /tmp) only the owner of the file or of the folder may rename
// over it; another user who may write the file can still write it.
bool TAtomicFile::RenameRefused(const struct stat& AFile) const {
    struct stat folder {};
    const uid_t user = ::geteuid();
    return user != 0 && ::fstat(FDir->Get(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
           folder.st_uid != user && AFile.st_uid != user;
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

void TAtomicFile::Fail(const QString& AWhat, const QString& AAfter) {
    const int error = errno;
    Discard();
    throw EOSError(QStringLiteral("%1 \"%2\". %3").arg(AWhat, FFileName, SystemMessage(error)) + AAfter,
                   error);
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

// The old bytes are kept in a copy, synced, before the first one is written over: a write that fails puts
// them back at once, one ended by a signal or a crash is undone by the next save or open of the file.
void TAtomicFile::CommitInPlace() {
    TFileDescriptor file(::openat(FDir->Get(), FName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    QByteArray old;
    if (!file.IsOpen() || !ReadAll(file.Get(), old))
        Fail(QStringLiteral("Cannot write file"));
    TKeptCopy copy(file.Get(), FFileName, old, FInPlaceBytes);
    if (!Overwrite(file.Get(), FInPlaceBytes) || (::close(file.Release()) != 0 && errno != EINTR)) {
        const int error = errno;
        const bool undone = file.IsOpen() && Overwrite(file.Get(), old);
        if (undone)
            copy.Remove();
        errno = error;
        Fail(QStringLiteral("Cannot write file"),
             undone
                 ? QString()
                 : QStringLiteral(". Its old content is kept in \"%1\" and is put back by the next save or "
                                  "open of the file.")
                       .arg(copy.Path()));
    }
    copy.Remove();
    FCommitted = FFinished = true;
    FInPlaceBytes.clear();
}

void SaveFileAtomic(const QString& AFileName, const QByteArray& ABytes) {
    TAtomicFile file(AFileName);
    file.Write(ABytes);
    file.Commit();
}
