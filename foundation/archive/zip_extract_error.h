#pragma once

#include "platform/exception.h"

// A failed extraction: the zip library's error code (ZIP_ER_WRITE when the disk refused the bytes) and
// a message naming the archive's fault or the file that could not be written.
class EZipExtract : public Exception {
public:
    EZipExtract(int ACode, const QString& AMessage) : Exception(AMessage), FCode(ACode) {}
    int Code() const { return FCode; }
    // The archive itself is at fault (unreadable, unsafe names, wrong password), not the target.
    bool ArchiveFault() const;

private:
    int FCode;
};
