/*
 * Zip packing and unpacking for TQzGenelCmp, passed unchanged to TZipArchive; each returns
 * TZipArchive's int result.
 */
#include "foundation/archive/zip_archive.h"
#include "foundation/widgets/qz_genel_cmp.h"

int TQzGenelCmp::ZipFiles(const QStringList& AFilesList, const QString& AOutputFileName, bool ADizinleriEkle,
                          const QString& APassword) {
    return TZipArchive::AddFiles(AFilesList, AOutputFileName, ADizinleriEkle, APassword);
}

int TQzGenelCmp::ZipFileExtr(const QString& AZipFile, const QString& AOutpuFileDir, bool ADizinleriEkle,
                             const QString& APassword) {
    return TZipArchive::ExtractAll(AZipFile, AOutpuFileDir, ADizinleriEkle, APassword);
}
