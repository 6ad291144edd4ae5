/*
 * Builds zip archives with libzip from lists of files, folders and masks, and unpacks them through
 * TZipExtractor. AddFiles opens or creates the archive, expands each list item into paths, names
 * each one and adds it as a file or folder entry, with AES-256 set per entry when a password is
 * given. Nothing reaches the disk until zip_close. ExtractAll resolves both paths and turns an
 * EZipExtract into its code.
 */
#include "foundation/archive/zip_archive.h"

#include "foundation/archive/zip_extractor.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <zip.h>

namespace {
// Discarding drops every change made since zip_open, so each early return in AddFiles leaves the
// archive file untouched.
struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

// The name an added file gets: its path without the root with folder names, else the file name.
QString EntryName(const QString& path, bool keepFolders) {
    // With keepFolders, "/home/u/docs/../a.txt" is cleaned to "/home/u/a.txt" and loses its
    // leading slashes to become "home/u/a.txt"; without it, the name is "a.txt".
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!keepFolders)
        return QFileInfo(clean).fileName();
    QString name = clean;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

// The files one entry of the list names: a file, a folder (whole, with folder names only) or a mask.
QStringList Expand(const QString& item, bool keepFolders) {
    const QString path = ResolveLocalPath(item);
    const QFileInfo info(path);
    // A single file is added whatever keepFolders says.
    if (info.isFile())
        return {info.absoluteFilePath()};
    QStringList files;
    if (info.isDir()) {
        // Without keepFolders, a folder item adds nothing; with it, subfolders are listed too,
        // each getting its own entry.
        if (keepFolders) {
            QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        return files;
    }
    const QDir dir(ResolveLocalPath(ExtractFilePath(item)));
    for (const QFileInfo& f : dir.entryInfoList({ExtractFileName(item)}, QDir::Files | QDir::Hidden))
        files << f.absoluteFilePath();
    return files;
}
} // namespace

int TZipArchive::AddFiles(const QStringList& AFilesList, const QString& AOutputFileName, bool ADizinleriEkle,
                          const QString& APassword) {
    int error = 0;
    TZipPtr archive(zip_open(QFile::encodeName(AOutputFileName).constData(), ZIP_CREATE, &error));
    if (!archive)
        return error ? error : ZIP_ER_OPEN;
    // A password of only spaces counts as none.
    const QByteArray password = APassword.trimmed().isEmpty() ? QByteArray() : APassword.toUtf8();
    for (const QString& item : AFilesList) {
        for (const QString& file : Expand(item, ADizinleriEkle)) {
            const QByteArray name = EntryName(file, ADizinleriEkle).toUtf8();
            zip_int64_t index;
            if (QFileInfo(file).isDir()) {
                index = zip_dir_add(archive.get(), name.constData(), ZIP_FL_ENC_UTF_8);
            } else {
                zip_source_t* source =
                    zip_source_file(archive.get(), QFile::encodeName(file).constData(), 0, -1);
                if (!source)
                    return zip_error_code_zip(zip_get_error(archive.get()));
                // Two files with the same entry name, such as two "a.txt" added without
                // keepFolders, leave only the later one.
                index = zip_file_add(archive.get(), name.constData(), source,
                                     ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
                // The source is freed here because the failed add did not take it over.
                if (index < 0)
                    zip_source_free(source);
                else if (!password.isEmpty() &&
                         zip_file_set_encryption(archive.get(), zip_uint64_t(index), ZIP_EM_AES_256,
                                                 password.constData()) < 0)
                    return zip_error_code_zip(zip_get_error(archive.get()));
            }
            if (index < 0)
                return zip_error_code_zip(zip_get_error(archive.get()));
        }
    }
    // On failure the handle stays open, so its error can be read before the deleter discards it.
    if (zip_close(archive.get()) < 0)
        return zip_error_code_zip(zip_get_error(archive.get()));
    // A successful close has already freed the handle, so it must not be discarded again.
    archive.release();
    return 0;
}

int TZipArchive::ExtractAll(const QString& AZipFile, const QString& AOutpuFileDir, bool ADizinleriEkle,
                            const QString& APassword) {
    TZipExtractSettings settings;
    settings.KeepFolders = ADizinleriEkle;
    settings.Password = APassword;
    try {
        TZipExtractor::Extract(ResolveLocalPath(AZipFile), QDir::cleanPath(ResolveLocalPath(AOutpuFileDir)),
                               settings);
        return 0;
    } catch (const EZipExtract& e) {
        // Exceptions other than EZipExtract pass through to the caller.
        return e.Code();
    }
}
