/*
 * Keeps one state per folder below the unpack target, keyed by its path relative to the target (""
 * is the target): a descriptor opened without following links, the device it lies on and, once
 * listed, its names and their case-folded forms. Open walks a path one component at a time through
 * OpenBelow, each folder opened from its parent's descriptor, and keeps at most FMaxOpen of them
 * open in a most-recently-used list; the target's descriptor is opened by the constructor and
 * never dropped. Resolve matches entry paths through Find, which lists each folder once. Wrote,
 * Sync and SyncFolders flush what was written, and RemoveMade takes back the folders made.
 */
#include "foundation/archive/zip_folders.h"

#include "foundation/archive/zip_extract_error.h"
#include "platform/atomic_file.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

// AError is taken as a value so that callers can save errno before later calls overwrite it, as
// OpenBelow and List do.
[[noreturn]] void FolderFailure(int ACode, const QString& AWhat, const QString& APath, int AError) {
    throw EZipExtract(
        ACode, QStringLiteral("%1 %2: %3").arg(AWhat, APath, QString::fromLocal8Bit(std::strerror(AError))),
        AError);
}

// The device groups written folders by file system; a failed fstat gives 0, so such folders share
// one group.
dev_t DeviceOf(int AFd) {
    struct stat info {};
    return ::fstat(AFd, &info) == 0 ? info.st_dev : 0;
}

// A descriptor of the folder that can be read and synced (one opened with O_PATH can do neither).
int ReadableFolder(int AFolder) {
    // Opening "." relative to the O_PATH descriptor gives a new descriptor of the same folder,
    // owned by the caller; a negative result means failure with errno set.
    return ::openat(AFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

// An AMaxOpen of 0 is raised to 1, so the eviction loop in OpenBelow always keeps the folder it
// has just opened.
TZipFolders::TZipFolders(const QString& AFolder, std::size_t AMaxOpen)
    : FRoot(AFolder), FMaxOpen(std::max<std::size_t>(AMaxOpen, 1)) {
    // The target itself is opened following links, unlike everything below it; O_PATH gives a
    // descriptor that cannot list or sync, which is why ReadableFolder exists.
    TFileDescriptor root(::open(QFile::encodeName(AFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.IsOpen())
        FolderFailure(ZIP_ER_WRITE, QStringLiteral("Cannot open the folder"), AFolder, errno);
    // The target's state is keyed by the empty path and is never put in FOpen, so it is never
    // evicted.
    TState& state = State({});
    state.Device = DeviceOf(root.Get());
    state.Fd = std::make_shared<const TFileDescriptor>(std::move(root));
}

// The returned shared pointer keeps the descriptor alive even if the folder is evicted afterwards,
// so a caller can hold a parent across further Open calls.
TZipFolders::TFd TZipFolders::Open(const QString& ARelative, bool ACreate) {
    TState& state = State(ARelative);
    if (!state.Fd)
        return OpenBelow(ARelative, ACreate);
    // The target has no place in FOpen, so there is no Use iterator to move.
    if (!ARelative.isEmpty())
        Touch(state);
    return state.Fd;
}

void TZipFolders::Touch(TState& AState) {
    FOpen.splice(FOpen.begin(), FOpen, AState.Use);
}

// The parent is opened first through Open, so each folder on the path is reached from its own
// parent: "a/b" opens "", then "a", then "b" inside it.
TZipFolders::TFd TZipFolders::OpenBelow(const QString& ARelative, bool ACreate) {
    const qsizetype slash = ARelative.lastIndexOf(u'/');
    const QString parentPath = slash < 0 ? QString() : ARelative.left(slash);
    const TFd parent = Open(parentPath, ACreate);
    const QString name = ARelative.mid(slash + 1);
    const QByteArray encoded = QFile::encodeName(name);
    const auto open = [&] {
        return TFileDescriptor(
            ::openat(parent->Get(), encoded.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    };
    const QString path = FRoot + u'/' + ARelative;
    // References into an unordered_map stay valid across the inserts that Open and State may make,
    // so this one remains usable below.
    TState& state = State(ARelative);
    TFileDescriptor folder = open();
    // Only a missing name is created; any other failure falls through to the error below. A made
    // folder is recorded for RemoveMade and added to the parent's names so later lookups find it.
    if (!folder.IsOpen() && errno == ENOENT && ACreate) {
        if (::mkdirat(parent->Get(), encoded.constData(), 0777) != 0)
            FolderFailure(ZIP_ER_WRITE, QStringLiteral("Cannot create the folder"), path, errno);
        FMade.push_back(ARelative);
        AddName(State(parentPath), name);
        state.Listed = true; // new, so empty
        folder = open();
    }
    if (!folder.IsOpen()) {
        // errno is saved before fstatat can overwrite it.
        const int error = errno;
        struct stat info {};
        // A name that failed to open because it is a symbolic link raises an invalid-entry error
        // rather than a write error.
        if (::fstatat(parent->Get(), encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
            throw EZipExtract(
                ZIP_ER_INVAL,
                QStringLiteral("%1 is a symbolic link; nothing is unpacked through it").arg(path));
        FolderFailure(ZIP_ER_WRITE, QStringLiteral("Cannot open the folder"), path, error);
    }
    state.Device = DeviceOf(folder.Get());
    state.Fd = std::make_shared<const TFileDescriptor>(std::move(folder));
    // The iterator is stored so that Touch can move this folder in constant time.
    FOpen.push_front(ARelative);
    state.Use = FOpen.begin();
    // Staged files hold no folder, so the one dropped here closes.
    while (FOpen.size() > FMaxOpen) {
        // Dropping the state's pointer closes the descriptor unless a caller still holds it; the
        // listing stays, so a reopened folder is not listed again.
        State(FOpen.back()).Fd.reset();
        FOpen.pop_back();
    }
    return state.Fd;
}

// fdopendir takes ownership of the readable descriptor, so closedir closes it, and it is closed by
// hand only when fdopendir failed.
void TZipFolders::List(const QString& ARelative, TState& AState) {
    const TFd folder = Open(ARelative);
    const int fd = ReadableFolder(folder->Get());
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        FolderFailure(ZIP_ER_WRITE, QStringLiteral("Cannot list the folder"), FRoot + u'/' + ARelative,
                      error);
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // What an unpack killed before its end left behind.
        if (name[0] == '.' && IsStaleStaging(name, TStagingKind::Unpack) &&
            ::unlinkat(::dirfd(dir), name, 0) == 0)
            continue;
        // Names are decoded with QFile's file name encoding, the same one used to open them.
        AddName(AState, QFile::decodeName(name));
    }
    ::closedir(dir);
    AState.Listed = true;
}

void TZipFolders::AddName(TState& AState, const QString& AName) {
    AState.Names.insert(AName);
    const QString folded = AName.toCaseFolded();
    // Of names differing only in case the first in order wins, whatever the order they were seen in.
    const auto it = AState.Folded.find(folded);
    if (it == AState.Folded.end())
        AState.Folded.insert(folded, AName);
    else if (AName < *it)
        *it = AName;
}

// Example: a folder holding "Data" and "DATA" asked for "data" has no exact match, so the folded
// entry gives "DATA", the lesser in QString order. A name not found at all comes back unchanged,
// to be created.
QString TZipFolders::Find(const QString& ARelative, const QString& AName) {
    TState& state = State(ARelative);
    if (!state.Listed)
        List(ARelative, state);
    if (state.Names.contains(AName))
        return AName;
    return state.Folded.value(AName.toCaseFolded(), AName);
}

// Each part is matched inside the folder resolved so far; Find lists that folder, which opens and
// if needed creates it, so every folder on the way exists afterwards.
QString TZipFolders::Resolve(const QString& AEntryPath) {
    QString relative;
    for (const QString& part : AEntryPath.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        const QString found = Find(relative, part);
        relative = relative.isEmpty() ? found : relative + u'/' + found;
    }
    return relative;
}

// Only the first folder seen on each device is kept, since one syncfs covers every file on that
// file system.
void TZipFolders::Wrote(const QString& ARelative) {
    const dev_t device = State(ARelative).Device;
    if (!FWritten.contains(device))
        FWritten.insert(device, ARelative);
}

// Each recorded folder is reopened without creating it; one evicted since is opened again link by
// link.
bool TZipFolders::Sync() {
    for (auto it = FWritten.cbegin(); it != FWritten.cend(); ++it) {
        const TFileDescriptor fd(ReadableFolder(Open(it.value(), false)->Get()));
        if (!fd.IsOpen() || ::syncfs(fd.Get()) != 0)
            return false;
    }
    return true;
}

bool TZipFolders::SyncFolders() {
    const auto sync = [](const TFileDescriptor& AFolder) {
        // EINVAL, given where the descriptor does not support syncing, is not counted as a
        // failure.
        return AFolder.IsOpen() && (::fsync(AFolder.Get()) == 0 || errno == EINVAL);
    };
    // The paths are copied first, so that FStates is not walked while Open works on it.
    QStringList paths;
    for (const auto& [path, state] : FStates)
        paths << path;
    for (const QString& path : paths)
        if (!sync(TFileDescriptor(ReadableFolder(Open(path, false)->Get()))))
            return false;
    // The target's parent is synced last, so that the target's own name is on the disk when the
    // unpack made it.
    return sync(TFileDescriptor(::open(QFile::encodeName(FRoot + QStringLiteral("/..")).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

// FMade holds parents before children, so walking it backwards removes children first; unlinkat
// with AT_REMOVEDIR fails on a folder that is not empty, and that failure is ignored, so folders
// holding anything stay.
void TZipFolders::RemoveMade() {
    for (auto it = FMade.crbegin(); it != FMade.crend(); ++it) {
        const qsizetype slash = it->lastIndexOf(u'/');
        try {
            const TFd parent = Open(slash < 0 ? QString() : it->left(slash), false);
            ::unlinkat(parent->Get(), QFile::encodeName(it->mid(slash + 1)).constData(), AT_REMOVEDIR);
        } catch (const EZipExtract&) {
            // its parent is gone or became a link: nothing to remove through it
        }
    }
    // Cleared so that a second call removes nothing.
    FMade.clear();
}
