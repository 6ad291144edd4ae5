#include "installer/package_folders.h"

#include "foundation/archive/zip_extractor.h"
#include "foundation/core/qz_task.h"
#include "foundation/core/utils_log.h"
#include "installer/installer_context.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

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
    if (!parent.exists())
        return true; // nothing there to remove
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
    if (info.isSymLink())
        return QFile::remove(folder);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return QFile::remove(folder);
    return QDir(folder).removeRecursively();
}

bool RemoveTempFolderWaiting(const QString& AFolder) {
    const QString temp = InstallerTempFolder();
    auto removed = std::make_shared<bool>(false);
    RunWaiting(QStringLiteral("RemoveTemp"),
               [temp, AFolder, removed](TQzTask&) { *removed = RemoveTempFolder(temp, AFolder); });
    return *removed;
}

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

// The unpack itself, on the task's worker; the progress goes to the GUI thread and back.
void UnpackOnWorker(TQzTask& ATask, const QString& APackage, const QString& AFolder,
                    const std::function<bool(int APercent)>& AProgress, TUnpackResult& AResult) {
    TZipExtractSettings settings;
    int shown = -1;
    bool goOn = true;
    settings.Progress = [&](qsizetype ADone, qsizetype ATotal) {
        const int percent = int(ADone * 100 / qMax<qsizetype>(ATotal, 1));
        if (percent != shown && AProgress) {
            shown = percent;
            ATask.Synchronize([&] { goOn = AProgress(percent); });
        }
        return goOn;
    };
    try {
        TZipExtractor::Extract(APackage, AFolder, settings);
        AResult.Unpacked = true;
    } catch (const EZipExtract& e) {
        AResult.Cancelled = e.Cancelled();
        AResult.SystemError = e.ArchiveFault() ? 0 : e.SystemError();
        AResult.Detail = QStringLiteral("%1: %2").arg(APackage, e.Message());
    } catch (const std::exception& e) {
        AResult.Detail = QStringLiteral("%1: %2").arg(APackage, ExceptionMessage(e));
    }
}

} // namespace

TUnpackResult UnpackPackage(const QString& APackage, const QString& AFolder,
                            const std::function<bool(int APercent)>& AProgress) {
    const QString temp = InstallerTempFolder();
    auto result = std::make_shared<TUnpackResult>();
    // The waiting below ends only with the work, so the work may use the caller's values.
    RunWaiting(QStringLiteral("Unpack"), [&, temp, result](TQzTask& ATask) {
        // A setup left by an earlier run (a self-update's, a killed run's) must never be taken for this
        // package's.
        if (!RemoveTempFolder(temp, AFolder)) {
            result->Emptied = false;
            result->Detail = QStringLiteral("Cannot empty the unpack folder %1").arg(AFolder);
            return;
        }
        UnpackOnWorker(ATask, APackage, AFolder, AProgress, *result);
    });
    return *result;
}
