#pragma once

#include "platform/exception.h"

#include <QString>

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

struct TZipExtractSettings {
    // Comma-separated wildcards; a wildcard with a folder part is matched against the whole entry name,
    // any other against the file name. Empty: every entry.
    QString FileSpecs;
    // Keep the stored folder names; otherwise every file lands directly in the folder.
    bool KeepFolders = true;
    bool Overwrite = true;
    QString Password;
};

// The one way archives are unpacked. Every entry name is checked before anything is written (absolute
// names, drive letters and ".." are refused), every file is written to a temporary file next to its
// place and checked, and only when all of them are complete do they replace the files. On any failure
// the folder is left as it was (folders made for the extraction are removed again) and EZipExtract is
// raised.
class TZipExtractor {
public:
    TZipExtractor() = delete;
    static void Extract(const QString& AZipFile, const QString& AFolder,
                        const TZipExtractSettings& ASettings);
};
