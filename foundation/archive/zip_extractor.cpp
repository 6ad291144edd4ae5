#include "foundation/archive/zip_extractor.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace {

using TZip = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using TZipFile = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// A name that would land outside the target folder: absolute, with a drive, or with a ".." part.
bool IsUnsafeEntry(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() >= 2 && name[1] == u':'))
        return true;
    static const QRegularExpression parts(QStringLiteral("[/\\\\]"));
    for (const QString& part : name.split(parts))
        if (part == QStringLiteral(".."))
            return true;
    return false;
}

struct TFileSpec {
    QRegularExpression Pattern;
    bool WithFolder;
};

std::vector<TFileSpec> FileSpecs(const QString& ASpecs) {
    std::vector<TFileSpec> specs;
    for (const QString& spec : ASpecs.split(u',', Qt::SkipEmptyParts)) {
        const QString wildcard = spec.trimmed().replace(u'\\', u'/');
        if (wildcard.isEmpty())
            continue;
        specs.push_back({QRegularExpression(QRegularExpression::wildcardToRegularExpression(wildcard),
                                            QRegularExpression::CaseInsensitiveOption),
                         wildcard.contains(u'/')});
    }
    return specs;
}

bool Wanted(const QString& name, const std::vector<TFileSpec>& specs) {
    if (specs.empty())
        return true;
    const QString fileName = name.section(u'/', -1);
    for (const auto& spec : specs)
        if (spec.Pattern.match(spec.WithFolder ? name : fileName).hasMatch())
            return true;
    return false;
}

[[noreturn]] void Refuse(int ACode, const QString& AMessage) {
    throw EZipExtract(ACode, AMessage);
}

// One entry to write: its index and its path below the folder ("/"-separated, folders end in "/").
struct TEntry {
    zip_uint64_t Index;
    QString Relative;
};

class TExtraction {
public:
    TExtraction(const QString& AZipFile, const QString& AFolder, const TZipExtractSettings& ASettings)
        : FArchive(Open(AZipFile)), FFolder(AFolder), FSettings(ASettings) {
        if (!ASettings.Password.isEmpty())
            zip_set_default_password(FArchive.get(), ASettings.Password.toUtf8().constData());
    }

    void Run() {
        const std::vector<TEntry> entries = CheckedEntries();
        try {
            MakeFolder(FFolder);
            for (const TEntry& entry : entries)
                Stage(entry);
            // Everything is on the disk: only renames are left.
            for (TAtomicFile& file : FStaged)
                file.Commit();
        } catch (const EZipExtract&) {
            Undo();
            throw;
        } catch (const Exception& e) {
            Undo();
            Refuse(ZIP_ER_WRITE, e.Message());
        }
    }

private:
    static TZip Open(const QString& AZipFile) {
        int error = 0;
        TZip archive(zip_open(QFile::encodeName(AZipFile).constData(), ZIP_RDONLY, &error), &zip_discard);
        if (!archive) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const QString text = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            Refuse(error ? error : ZIP_ER_OPEN, text);
        }
        return archive;
    }

    QString ArchiveError() const { return QString::fromUtf8(zip_strerror(FArchive.get())); }

    TZipFile OpenEntry(zip_uint64_t AIndex) const {
        TZipFile file(zip_fopen_index(FArchive.get(), AIndex, 0), &zip_fclose);
        if (!file)
            Refuse(zip_error_code_zip(zip_get_error(FArchive.get())), ArchiveError());
        return file;
    }

    // Every name is checked, and every wanted file opened once (a wrong password shows there), before
    // anything is written.
    std::vector<TEntry> CheckedEntries() const {
        const auto specs = FileSpecs(FSettings.FileSpecs);
        std::vector<TEntry> entries;
        const zip_int64_t count = zip_get_num_entries(FArchive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* raw = zip_get_name(FArchive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            const QString name = QString::fromUtf8(raw ? raw : "");
            if (!raw || name.isEmpty() || IsUnsafeEntry(name))
                Refuse(ZIP_ER_INVAL, QStringLiteral("Unsafe entry name \"%1\"").arg(name));
            const QString path = QString(name).replace(u'\\', u'/');
            if (path.endsWith(u'/')) {
                if (FSettings.KeepFolders && specs.empty())
                    entries.push_back({zip_uint64_t(i), path});
                continue;
            }
            if (!Wanted(path, specs))
                continue;
            OpenEntry(zip_uint64_t(i));
            entries.push_back({zip_uint64_t(i), FSettings.KeepFolders ? path : path.section(u'/', -1)});
        }
        return entries;
    }

    // Creates the folder and its missing parents, remembering them so that a failure can take them away.
    void MakeFolder(const QString& APath) {
        QStringList missing;
        for (QString path = QDir::cleanPath(APath); !path.isEmpty() && !QFileInfo::exists(path);
             path = QFileInfo(path).path()) {
            missing.prepend(path);
            if (path == QFileInfo(path).path())
                break;
        }
        if (!ForceDirectories(APath))
            Refuse(ZIP_ER_WRITE, QStringLiteral("Cannot create the folder %1").arg(APath));
        FCreated += missing;
    }

    void Stage(const TEntry& AEntry) {
        const QString target = ResolvePath(FFolder, AEntry.Relative);
        if (!IsInside(FFolder, target))
            Refuse(ZIP_ER_INVAL, QStringLiteral("Unsafe entry name \"%1\"").arg(AEntry.Relative));
        if (AEntry.Relative.endsWith(u'/')) {
            MakeFolder(target);
            return;
        }
        if (!FSettings.Overwrite && QFileInfo::exists(target))
            return;
        MakeFolder(QFileInfo(target).absolutePath());
        TAtomicFile out(target);
        Copy(AEntry.Index, out);
        if (IsExecutable(AEntry.Index))
            out.SetPermissions(out.Permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        out.Finish();
        FStaged.push_back(std::move(out));
    }

    void Copy(zip_uint64_t AIndex, TAtomicFile& AOut) const {
        TZipFile file = OpenEntry(AIndex);
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0)
                Refuse(zip_error_code_zip(zip_file_get_error(file.get())),
                       QString::fromUtf8(zip_file_strerror(file.get())));
            if (n == 0)
                return;
            AOut.Write(buffer, n);
        }
    }

    bool IsExecutable(zip_uint64_t AIndex) const {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        return zip_file_get_external_attributes(FArchive.get(), AIndex, 0, &system, &attributes) == 0 &&
               system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IXUSR);
    }

    // Staged files go with their objects; the folders made here go when they stayed empty.
    void Undo() {
        FStaged.clear();
        for (auto it = FCreated.crbegin(); it != FCreated.crend(); ++it)
            QDir().rmdir(*it);
    }

    TZip FArchive;
    QString FFolder;
    const TZipExtractSettings& FSettings;
    std::vector<TAtomicFile> FStaged;
    QStringList FCreated;
};

} // namespace

bool EZipExtract::ArchiveFault() const {
    return FCode != ZIP_ER_WRITE;
}

void TZipExtractor::Extract(const QString& AZipFile, const QString& AFolder,
                            const TZipExtractSettings& ASettings) {
    TExtraction(AZipFile, AFolder, ASettings).Run();
}
