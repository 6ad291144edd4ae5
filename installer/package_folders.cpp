/*
 * Keeps the installer's file work inside its Temp folder and off the GUI thread. Every removal
 * passes through IsBelowTemp, which checks the path both as text and by where its parent really
 * is. DiscardTempFolder renames a folder to a ".~removing." name, so the name is free at once, and
 * removes it on a worker; CleanTempFolder picks up such names left by other processes.
 * UnpackPackage and CopyPackage return only when their work is done, and TProgressRelay carries
 * percent changes to the GUI thread and its stop answer back. CopyFileWhole writes through
 * TCopyTarget, which gives the target name only to a complete copy.
 */
#include "installer/package_folders.h"

#include "foundation/archive/zip_extractor.h"
#include "foundation/core/qz_task.h"
#include "foundation/core/utils_log.h"
#include "installer/installer_context.h"
#include "installer/kept_package.h"
#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Both paths must be absolute and non-empty, and Temp may not be the root. After cleanPath the
// folder must start with Temp plus a slash, so Temp itself and ".." escapes fail: with Temp
// "/opt/a/Temp/", "/opt/a/Temp/../etc" cleans to "/opt/a/etc" and is refused, while
// "/opt/a/Temp/pkg/x" goes on to the check of its real parent.
bool IsBelowTemp(const QString& ATemp, const QString& AFolder) {
    if (ATemp.isEmpty() || AFolder.isEmpty() || QDir::isRelativePath(ATemp) || QDir::isRelativePath(AFolder))
        return false;
    const QString temp = QDir::cleanPath(ATemp);
    const QString folder = QDir::cleanPath(AFolder);
    if (temp == QLatin1String("/") || !folder.startsWith(temp + QLatin1Char('/')))
        return false;
    // Where it really is: a link on the way down (Temp/pkg pointing elsewhere) must not take the removal
    // out of Temp. The folder's own name is not followed: a link standing there is what goes.
    const QFileInfo parent(QFileInfo(folder).path());
    // A missing parent means the folder cannot be there either.
    if (!parent.exists())
        return true; // nothing there to remove
    // canonicalFilePath is empty for a path that does not exist, so a missing Temp refuses
    // everything; a Temp/pkg that links to /home/u resolves outside Temp and is refused.
    const QString realTemp = QFileInfo(temp).canonicalFilePath();
    const QString realParent = parent.canonicalFilePath();
    return !realTemp.isEmpty() &&
           (realParent == realTemp || realParent.startsWith(realTemp + QLatin1Char('/')));
}

// Runs the work on a worker of the task facility while the GUI thread keeps pumping its events.
void RunWaiting(const QString& AName, std::function<void(TQzTask&)> AWork) {
    TQzTask::Create(std::move(AWork))->SetName(AName).StartWait();
}

} // namespace

QString InstallerTempFolder() {
    const QString exeFolder = Installer().ExeFolder;
    if (exeFolder.isEmpty() || QDir::isRelativePath(exeFolder))
        return {};
    return ResolvePath(exeFolder, QStringLiteral("Temp/"));
}

bool RemoveTempFolder(const QString& ATemp, const QString& AFolder) {
    if (!IsBelowTemp(ATemp, AFolder)) {
        TUtils::LogError(QStringLiteral("Refused to remove \"%1\": not a folder below the installer's Temp "
                                        "folder \"%2\"")
                             .arg(AFolder, ATemp));
        return false;
    }
    const QString folder = QDir::cleanPath(AFolder);
    const QFileInfo info(folder);
    // exists and isDir follow links, so the link test comes first: a link to a folder would
    // otherwise have removeRecursively empty the folder it points to.
    if (info.isSymLink())
        return QFile::remove(folder);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return QFile::remove(folder);
    return QDir(folder).removeRecursively();
}

namespace {

// Discarded folders wait under this name for their removal; "<prefix><process>.<number>".
const QString DiscardPrefix = QStringLiteral(".~removing.");

// The process id keeps names of different processes apart and the atomic counter those of
// concurrent calls: with Temp "/x/Temp/" and process 4100, the second call gives
// "/x/Temp/.~removing.4100.2".
QString DiscardName(const QString& ATemp) {
    static std::atomic<int> counter = 0;
    return ATemp + DiscardPrefix + QString::number(::getpid()) + u'.' + QString::number(++counter);
}

} // namespace

void DiscardTempFolder(const QString& AFolder) {
    const QString temp = InstallerTempFolder();
    const QString folder = QDir::cleanPath(AFolder);
    if (!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink())
        return;
    const QString aside = DiscardName(temp);
    // The Temp check comes before the rename, so a folder outside Temp is never moved;
    // RemoveTempFolder then logs and refuses it. When the rename fails the folder is removed in
    // place while waiting, so the name is free either way on return.
    if (!IsBelowTemp(temp, folder) ||
        std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(aside).constData()) != 0) {
        RunWaiting(QStringLiteral("RemoveTemp"),
                   [temp, folder](TQzTask&) { RemoveTempFolder(temp, folder); });
        return;
    }
    // Temp and the aside name are captured by value because this function returns before the task
    // ends.
    TQzTask::Create([temp, aside](TQzTask&) { RemoveTempFolder(temp, aside); })
        ->SetName(QStringLiteral("RemoveTemp"))
        .Start();
}

void CleanTempFolder() {
    const QString temp = InstallerTempFolder();
    if (temp.isEmpty())
        return;
    // Entries of this process are skipped, as its own workers may still be removing them; any
    // other is renamed again under this process's prefix. Hidden is needed because the names start
    // with a dot.
    const QString own = DiscardPrefix + QString::number(::getpid()) + u'.';
    for (const QString& name :
         QDir(temp).entryList({DiscardPrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System))
        if (!name.startsWith(own))
            DiscardTempFolder(temp + name);
    TKeptPackage::RemoveStartedSelfUpdates(temp);
}

// Walks up one parent at a time: with only /data present, "/data/new/sub" gives "/data". At the
// root, or at "." for a relative path, the parent equals the path and the walk stops even if it is
// no folder.
QString ExistingFolder(const QString& APath) {
    QString path = QDir::cleanPath(APath);
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

namespace {

// The percent of the work done reaches the GUI thread when it changes; its answer stops the work.
class TProgressRelay {
public:
    TProgressRelay(TQzTask& ATask, const TPercentProgress& AProgress) : FTask(ATask), FProgress(AProgress) {}

    // Whole percent, with a total of 0 taken as 1: 512 of 2048 gives 25. The GUI thread is asked
    // only on a change; between changes the last answer is returned again.
    bool operator()(qint64 ADone, qint64 ATotal) {
        const int percent = int(ADone * 100 / qMax<qint64>(ATotal, 1));
        if (percent != FShown && FProgress) {
            FShown = percent;
            FTask.Synchronize([this, percent] { FGoOn = FProgress(percent); });
        }
        return FGoOn;
    }

private:
    TQzTask& FTask;
    const TPercentProgress& FProgress;
    int FShown = -1;
    bool FGoOn = true;
};

// The unpack itself, on the task's worker.
void UnpackOnWorker(TQzTask& ATask, const QString& APackage, const QString& AFolder,
                    const TPercentProgress& AProgress, TUnpackResult& AResult) {
    TZipExtractSettings settings;
    settings.NewFolder = true;
    TProgressRelay relay(ATask, AProgress);
    settings.Progress = [&relay](qsizetype ADone, qsizetype ATotal) { return relay(ADone, ATotal); };
    try {
        TZipExtractor::Extract(APackage, AFolder, settings);
        AResult.Unpacked = true;
    } catch (const EZipExtract& e) {
        AResult.Cancelled = e.Cancelled();
        // Only a failure that is neither the archive's nor a cancel is the folder's: a full disk
        // gives WriteFault with its errno, a damaged archive gives SystemError 0.
        AResult.WriteFault = !e.ArchiveFault() && !e.Cancelled();
        AResult.SystemError = e.ArchiveFault() ? 0 : e.SystemError();
        AResult.Detail = QStringLiteral("%1: %2").arg(APackage, e.Message());
    } catch (const std::exception& e) {
        AResult.Detail = QStringLiteral("%1: %2").arg(APackage, ExceptionMessage(e));
    }
}

} // namespace

TUnpackResult UnpackPackage(const QString& APackage, const QString& AFolder,
                            const TPercentProgress& AProgress) {
    // A setup left by an earlier run (a self-update's, a killed run's) must never be taken for this
    // package's: the unpack makes its folder anew.
    DiscardTempFolder(AFolder);
    // The discard removes while waiting when it cannot rename, so anything still here could not be
    // removed at all, and the unpack is refused with Emptied false.
    if (QFileInfo::exists(AFolder) || QFileInfo(AFolder).isSymLink()) {
        TUnpackResult result;
        result.Emptied = false;
        result.Detail = QStringLiteral("Cannot empty the unpack folder %1").arg(AFolder);
        return result;
    }
    auto result = std::make_shared<TUnpackResult>();
    // The waiting below ends only with the work, so the work may use the caller's values.
    RunWaiting(QStringLiteral("Unpack"),
               [&, result](TQzTask& ATask) { UnpackOnWorker(ATask, APackage, AFolder, AProgress, *result); });
    // A failed or stopped unpack leaves a partial folder; it is discarded so no later run takes it
    // for a setup.
    if (!result->Unpacked)
        DiscardTempFolder(AFolder);
    return *result;
}

namespace {

// Where the file system makes files without a name (O_TMPFILE), a copy has none until it is complete: a
// killed program leaves nothing. Elsewhere a staged copy beside the target does the same, but for a kill.
class TCopyTarget {
public:
    // EOPNOTSUPP, EISDIR and EINVAL mean no O_TMPFILE support and switch to a staged TAtomicFile;
    // any other failure, such as a denied write, is raised.
    explicit TCopyTarget(const QString& ATarget) : FTarget(ATarget) {
        const QByteArray folder = QFile::encodeName(QFileInfo(ATarget).absolutePath());
        FFolder = TFileDescriptor(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!FFolder.IsOpen())
            Fail(QStringLiteral("Cannot open the folder of"));
        FFile = TFileDescriptor(::openat(FFolder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (!FFile.IsOpen()) {
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                Fail(QStringLiteral("Cannot create"));
            FStaged.emplace(ATarget);
        }
    }

    void Write(const char* AData, qint64 ASize) {
        if (FStaged)
            FStaged->Write(AData, ASize);
        else if (!FFile.WriteAll(AData, ASize))
            Fail(QStringLiteral("Cannot write"));
    }

    // The complete copy takes the target's place.
    void Commit() {
        if (FStaged) {
            FStaged->Commit();
            return;
        }
        // The data reaches the disk before the file gets a name, so the name never stands for
        // bytes a power cut could lose.
        if (::fdatasync(FFile.Get()) != 0)
            Fail(QStringLiteral("Cannot write"));
        const QByteArray name = QFile::encodeName(QFileInfo(FTarget).fileName());
        // An O_TMPFILE file gets a name by linking its /proc/self/fd entry with AT_SYMLINK_FOLLOW;
        // linkat never replaces, so an existing target gives EEXIST.
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(FFile.Get());
        if (::linkat(AT_FDCWD, path.constData(), FFolder.Get(), name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST)
            Fail(QStringLiteral("Cannot create"));
        // An older copy is there: the new one gets a name of its own for the moment of the rename.
        const QByteArray aside = "." + name + ".~copy";
        ::unlinkat(FFolder.Get(), aside.constData(), 0);
        // For "pkg.zip" the aside name is ".pkg.zip.~copy"; one left by a killed run is unlinked
        // first, since linkat would fail on it.
        if (::linkat(AT_FDCWD, path.constData(), FFolder.Get(), aside.constData(), AT_SYMLINK_FOLLOW) != 0)
            Fail(QStringLiteral("Cannot create"));
        // renameat puts the new copy over the old file in one step; on failure the aside name
        // goes, and errno is restored because Fail reports it.
        if (::renameat(FFolder.Get(), aside.constData(), FFolder.Get(), name.constData()) != 0) {
            const int error = errno;
            ::unlinkat(FFolder.Get(), aside.constData(), 0);
            errno = error;
            Fail(QStringLiteral("Cannot replace"));
        }
    }

private:
    [[noreturn]] void Fail(const QString& AWhat) const {
        const int error = errno;
        throw EOSError(
            QStringLiteral("%1 %2: %3").arg(AWhat, FTarget, QString::fromLocal8Bit(std::strerror(error))),
            error);
    }

    QString FTarget;
    TFileDescriptor FFolder;
    TFileDescriptor FFile;
    std::optional<TAtomicFile> FStaged;
};

} // namespace

// Reads 1 MiB pieces and reports after each: a 2.5 MiB file takes 1, 1 and 0.5 MiB, then a read of
// 0 ends the loop. An empty file commits an empty copy without a report.
bool CopyFileWhole(const QString& ASource, const QString& ATarget,
                   const std::function<bool(qint64 ADone, qint64 ATotal)>& AProgress) {
    QFile in(ASource);
    if (!in.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("%1: %2").arg(ASource, in.errorString()), EIO);
    TCopyTarget out(ATarget);
    const qint64 total = in.size();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0)
            throw EOSError(QStringLiteral("%1: %2").arg(ASource, in.errorString()), EIO);
        if (read == 0)
            break;
        out.Write(buffer.constData(), read);
        done += read;
        // A stop returns before Commit, so the target keeps its old file; the unnamed file goes
        // with its descriptor, a staged one with TAtomicFile's destructor.
        if (AProgress && !AProgress(done, total))
            return false;
    }
    out.Commit();
    return true;
}

TCopyResult CopyPackage(const QString& APackage, const QString& ATarget, const TPercentProgress& AProgress) {
    auto result = std::make_shared<TCopyResult>();
    RunWaiting(QStringLiteral("Copy"), [&, result](TQzTask& ATask) {
        TProgressRelay relay(ATask, AProgress);
        try {
            result->Copied = CopyFileWhole(APackage, ATarget, relay);
            // A normal end without a copy can only be a stop; an exception leaves both flags
            // false.
            result->Cancelled = !result->Copied;
        } catch (const EOSError& e) {
            result->SystemError = e.ErrorCode();
            result->Detail = e.Message();
        } catch (const std::exception& e) {
            result->SystemError = EIO;
            result->Detail = ExceptionMessage(e);
        }
    });
    return *result;
}
