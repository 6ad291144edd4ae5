#pragma once

#include <QString>
#include <functional>

// The folders the installer works in below its own Temp folder: one folder per application for its kept
// package, and the folder packages are unpacked into. Nothing outside Temp is ever removed. The long file
// work (the unpack, the download-only copy, removing an unpacked setup) runs on the task facility while
// the window keeps answering.

// "<program folder>/Temp/", or empty when the program folder is not an absolute path.
QString InstallerTempFolder();

// Removes AFolder with everything in it when it lies below ATemp (both given in full; never ATemp itself),
// by its name and where it really is: a symbolic link on the way down that leads out of Temp is refused;
// a symbolic link standing at AFolder goes, not what it points to. Anything else (empty, relative,
// outside) is refused and logged. True when the folder is gone or never was. Any thread.
bool RemoveTempFolder(const QString& ATemp, const QString& AFolder);

// Moves AFolder (below the installer's Temp folder) out of the way at once and removes it on a worker
// without waiting: the name is free for the next unpack at once. Removed while waiting when it cannot be
// moved.
void DiscardTempFolder(const QString& AFolder);

// What earlier runs left in the installer's Temp folder for this one: folders a killed run was still
// removing, and the packages of the installer's own setups started by them. Called at start-up.
void CleanTempFolder();

// The nearest folder of APath (itself or a parent) that exists: where a user can look for room.
QString ExistingFolder(const QString& APath);

// How an unpack ended.
struct TUnpackResult {
    bool Unpacked = false;
    bool Cancelled = false;
    bool Emptied = true;     // false: the unpack folder held what could not be removed
    bool WriteFault = false; // the folder could not be written; the package is not at fault
    int SystemError = 0; // errno of the write that failed (ENOSPC for a full disk), 0 for the archive's fault
    QString Detail;      // the archive's or the system's words, for the error log
};

// Called on the GUI thread with the percent done when it changes; false stops the work.
using TPercentProgress = std::function<bool(int APercent)>;

// Unpacks the package into AFolder (below the installer's Temp folder) made anew, on a worker while the
// window keeps answering. A failed or stopped unpack leaves nothing behind: the folder is discarded.
TUnpackResult UnpackPackage(const QString& APackage, const QString& AFolder,
                            const TPercentProgress& AProgress);

// How a copy ended.
struct TCopyResult {
    bool Copied = false;
    bool Cancelled = false;
    int SystemError = 0; // errno of the step that failed
    QString Detail;      // the system's words, for the error log
};

// Copies the package to ATarget on a worker while the window keeps answering. ATarget is replaced only by
// a complete copy: a failed or stopped copy leaves an older file there as it was and nothing beside it,
// and where the file system allows (not on FAT or network shares) so does a killed program.
TCopyResult CopyPackage(const QString& APackage, const QString& ATarget, const TPercentProgress& AProgress);

// The copy itself, on the calling thread: AProgress(bytes done, bytes in all) answers false to stop it,
// and then the result is false. Raises EOSError with the system's reason.
bool CopyFileWhole(const QString& ASource, const QString& ATarget,
                   const std::function<bool(qint64 ADone, qint64 ATotal)>& AProgress);
