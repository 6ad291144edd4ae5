#pragma once

#include "platform/exception.h"

// A failed extraction: the zip library's error code (ZIP_ER_WRITE when the disk refused the bytes), the
// system's error number when the target could not be written (0 otherwise), and a message naming the
// archive's fault or the file that could not be written.
class EZipExtract : public Exception {
public:
    EZipExtract(int ACode, const QString& AMessage, int ASystemError = 0)
        : Exception(AMessage), FCode(ACode), FSystemError(ASystemError) {}
    int Code() const { return FCode; }
    // errno of the write that failed (ENOSPC for a full disk), or 0.
    int SystemError() const { return FSystemError; }
    // The archive itself is at fault (unreadable, unsafe names, wrong password), not the target.
    bool ArchiveFault() const;
    // The caller stopped the unpack.
    bool Cancelled() const;

private:
    int FCode;
    int FSystemError;
};
