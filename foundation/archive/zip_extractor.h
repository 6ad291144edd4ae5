#pragma once

#include "foundation/archive/zip_extract_error.h"
#include "platform/codepage.h"

#include <QString>
#include <functional>

// How far an archive may expand: at most MaxTotalSize bytes in all, and at most MaxRatio times the
// archive's own size once past RatioFloor bytes (small archives of text compress well). 0 switches a
// limit off. The defaults are generous: real setup packages stay far below them.
struct TZipLimits {
    qint64 MaxTotalSize = qint64(16) << 30;
    qint64 MaxRatio = 200;
    qint64 RatioFloor = qint64(64) << 20;

    // The limits of the process, which every extraction uses unless it is given others.
    static TZipLimits Current();
    static void SetCurrent(const TZipLimits& ALimits);
    // The most bytes an archive of this size may unpack to; 0 for no limit.
    qint64 MaxBytes(qint64 AArchiveSize) const;
};

struct TZipExtractSettings {
    // Comma-separated wildcards; a wildcard with a folder part is matched against the whole entry name,
    // any other against the file name. Empty: every entry.
    QString FileSpecs;
    // Keep the stored folder names; otherwise every file lands directly in the folder.
    bool KeepFolders = true;
    bool Overwrite = true;
    QString Password;
    TZipLimits Limits = TZipLimits::Current();
    // The code page of names stored without the UTF-8 flag that are not UTF-8 either.
    int NameCodePage = OemCodePage();
    // Called on the extracting thread after each entry is written aside, with the entries done and the
    // entries in all. False stops the unpack before anything is put in place: the folder stays as it
    // was and EZipExtract is raised with Cancelled() set.
    std::function<bool(qsizetype ADone, qsizetype ATotal)> Progress;
    // The folder is made by the unpack (it must not exist yet, its parents may) and nothing in it is
    // replaced, so every file is written straight into its place and synced alone, without staging. A
    // failure or a cancel leaves the folder with what was written so far: the caller removes it.
    bool NewFolder = false;
};

// The one way archives are unpacked. Every entry name is checked before anything is written (absolute
// names, drive letters and ".." are refused), and so is the archive: entries that share their bytes and
// archives that would expand past the limits are refused. Below the target folder nothing is reached
// through a symbolic link: folders are opened one by one without following links, and a link already
// standing in the way is refused (a folder) or replaced (a file). Every file is written to a staging
// file next to its place and checked, and only when all of them are complete do they replace the files.
// On any failure the folder is left as it was (files put in place go back to what was there, folders
// made for the extraction are removed again) and EZipExtract is raised. That promise holds for failures
// the process sees, not for its death: the files are put in place one rename at a time, so a process
// killed during that phase (kill -9, a power cut) leaves a mix of new and old files, with staging files
// beside them. The next unpack of the same package into the folder removes those staging files and puts
// every file in place, which repairs it. An unpack into a new folder (TZipExtractSettings::NewFolder)
// promises less and costs less: see there.
class TZipExtractor {
public:
    TZipExtractor() = delete;
    static void Extract(const QString& AZipFile, const QString& AFolder,
                        const TZipExtractSettings& ASettings);
};
