#pragma once

#include <QChar>
#include <QString>

// Drive letters of a Wine prefix: $WINEPREFIX, else ~/.wine.
QString WinePrefix();
// The folder behind a drive letter: the target of <prefix>/dosdevices/<letter>: when it exists,
// else <prefix>/drive_<letter>.
QString DriveFolder(QChar letter);
// "C:\Korventa\Brivan9\x.exe" -> the drive folder plus the components resolved ignoring case. A
// relative path stays relative to the current folder; a path without a drive letter ("\x") is taken
// on drive C:.
QString WindowsPathToLocal(const QString& windowsPath);
// A local path under a drive folder becomes "<letter>:\..."; anything else "Z:" plus the path, as Wine
// shows the root file system.
QString LocalPathToWindows(const QString& localPath);
