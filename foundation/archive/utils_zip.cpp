/*
 * Wraps TZipExtractor for TUtils: a missing archive or an extraction error becomes false plus a
 * MakeError entry, never an exception.
 */
#include "foundation/archive/utils_zip.h"

#include "foundation/archive/zip_extractor.h"
#include "foundation/core/utils_log.h"

#include <QFileInfo>

bool TUtils::ZipUnpack(const QString& AZipFile, const QString& AFolder, const QString& AExtractType,
                       TZipExtractOptions AOpt) {
    if (!QFileInfo::exists(AZipFile)) {
        MakeError(QStringLiteral("%1: the archive does not exist").arg(AZipFile), -1, false);
        return false;
    }
    TZipExtractSettings settings;
    settings.FileSpecs = AExtractType;
    settings.Overwrite = false;
    // Overwriting is on if any option is OverwriteExisting.
    for (TZipExtractOption option : AOpt)
        settings.Overwrite |= option == TZipExtractOption::OverwriteExisting;
    try {
        TZipExtractor::Extract(AZipFile, AFolder, settings);
        return true;
    } catch (const EZipExtract& e) {
        // The system error number is reported only for a fault outside the archive with a nonzero
        // system error; all other faults report -1.
        const bool target = !e.ArchiveFault() && e.SystemError() != 0;
        MakeError(e.ArchiveFault() ? QStringLiteral("Bad archive %1: %2").arg(AZipFile, e.Message())
                                   : QStringLiteral("%1: %2").arg(AZipFile, e.Message()),
                  target ? e.SystemError() : -1, false);
    }
    return false;
}
