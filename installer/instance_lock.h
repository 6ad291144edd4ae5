#pragma once

#include "platform/file_descriptor.h"

#include <QString>

// One installer at a time on a program folder: two would fetch into, unpack into and remove the same
// Temp folders. The lock is a file in the program's settings folder, held while the object lives and let
// go by the system when the program ends in any way (also when it is killed).
class TInstanceLock {
public:
    // Takes the lock of AProgramFolder; raises Exception with the user's message when another installer
    // holds it, or when the settings folder cannot be written.
    explicit TInstanceLock(const QString& AProgramFolder);

    // The lock file of a program folder.
    static QString FileOf(const QString& AProgramFolder);

private:
    TFileDescriptor FFile;
};
