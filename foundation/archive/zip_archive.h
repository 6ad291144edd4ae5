#pragma once

#include <QString>
#include <QStringList>

// Zip archives made and unpacked whole, as TQzGenelCmp's zip family offers them.
class TZipArchive {
public:
    TZipArchive() = delete;

    // Adds the files (names, folders or wildcard masks) to the archive; with ADizinleriEkle folder names
    // are kept and folders added whole. A password encrypts the entries (AES-256). 0 on success, else the
    // zip library's error code.
    static int AddFiles(const QStringList& AFilesList, const QString& AOutputFileName, bool ADizinleriEkle,
                        const QString& APassword);
    // Extracts every entry, overwriting files; folder names are kept with ADizinleriEkle. All or
    // nothing (TZipExtractor): names that would land outside the folder, a wrong password or a write
    // error leave the folder as it was. 0 on success, else the zip library's error code (ZIP_ER_WRITE
    // when a file could not be written).
    static int ExtractAll(const QString& AZipFile, const QString& AOutpuFileDir, bool ADizinleriEkle,
                          const QString& APassword);
};
