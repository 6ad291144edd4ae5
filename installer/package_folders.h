#pragma once

#include <QString>
#include <functional>

// The folders the installer works in below its own Temp folder: one folder per application for its kept
// package, and the folder packages are unpacked into. Nothing outside Temp is ever removed.

// "<program folder>/Temp/", or empty when the program folder is not an absolute path.
QString InstallerTempFolder();

// Removes AFolder with everything in it when it lies below ATemp (both given in full; never ATemp itself),
// by its name and where it really is: a symbolic link on the way down that leads out of Temp is refused;
// a symbolic link standing at AFolder goes, not what it points to. Anything else (empty, relative,
// outside) is refused and logged. True when the folder is gone or never was. Any thread.
bool RemoveTempFolder(const QString& ATemp, const QString& AFolder);

// RemoveTempFolder below the installer's Temp folder, on a worker while the window keeps answering.
bool RemoveTempFolderWaiting(const QString& AFolder);

// The nearest folder of APath (itself or a parent) that exists: where a user can look for room.
QString ExistingFolder(const QString& APath);

// How an unpack ended.
struct TUnpackResult {
    bool Unpacked = false;
    bool Cancelled = false;
    bool Emptied = true; // false: the unpack folder held what could not be removed
    int SystemError = 0; // errno of the write that failed (ENOSPC for a full disk), 0 for the archive's fault
    QString Detail;      // the archive's or the system's words, for the error log
};

// Empties AFolder (below the installer's Temp folder) and unpacks the package into it, on a worker while
// the window keeps answering. AProgress runs on the GUI thread with the percent done when it changes;
// false stops the unpack, which then leaves nothing behind.
TUnpackResult UnpackPackage(const QString& APackage, const QString& AFolder,
                            const std::function<bool(int APercent)>& AProgress);
