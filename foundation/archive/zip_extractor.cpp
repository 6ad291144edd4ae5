#include "foundation/archive/zip_extractor.h"

#include "foundation/archive/zip_layout.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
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

QString SystemMessage(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

std::mutex& LimitsLock() {
    static std::mutex lock;
    return lock;
}

TZipLimits& Limits() {
    static TZipLimits limits;
    return limits;
}

using TFolderFd = std::shared_ptr<const TFileDescriptor>;

// A folder the extraction made: removed again, through its parent, when it fails.
struct TMadeFolder {
    TFolderFd Parent;
    QByteArray Name;
};

// One entry to write: its index and its path below the folder ("/"-separated, folders end in "/").
struct TEntry {
    zip_uint64_t Index;
    QString Relative;
};

class TExtraction {
public:
    TExtraction(const QString& AZipFile, const QString& AFolder, const TZipExtractSettings& ASettings)
        : FArchive(Open(AZipFile)), FFolder(QDir::cleanPath(AFolder)), FSettings(ASettings),
          FMaxBytes(ASettings.Limits.MaxBytes(QFileInfo(AZipFile).size())) {
        if (!ASettings.Password.isEmpty())
            zip_set_default_password(FArchive.get(), ASettings.Password.toUtf8().constData());
        CheckLayout(AZipFile);
    }

    void Run() {
        const std::vector<TEntry> entries = CheckedEntries();
        try {
            MakeFolder(FFolder);
            TFileDescriptor base(::open(QFile::encodeName(FFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!base.IsOpen())
                Refuse(ZIP_ER_WRITE, QStringLiteral("Cannot open the folder %1: %2").arg(FFolder, SystemMessage(errno)));
            FFolders.insert(QString(), std::make_shared<const TFileDescriptor>(std::move(base)));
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

    // Entries sharing their bytes make many large files of one small stream; such an archive is made to
    // harm, never by a zip program.
    static void CheckLayout(const QString& AZipFile) {
        const auto layout = TZipLayout::Read(AZipFile);
        if (!layout)
            return; // libzip has read the directory already; what it accepts is unpacked as it says
        if (const auto overlap = layout->Overlap())
            Refuse(ZIP_ER_INCONS, QStringLiteral("The entries \"%1\" and \"%2\" share their bytes (a crafted "
                                                 "archive); nothing was unpacked")
                                      .arg(overlap->first, overlap->second));
    }

    [[noreturn]] void TooLarge() const {
        Refuse(ZIP_ER_INCONS, QStringLiteral("The archive unpacks to more than %1 bytes, more than is allowed "
                                             "(at most %2 times its size, %3 bytes in all); nothing was unpacked")
                                  .arg(FMaxBytes)
                                  .arg(FSettings.Limits.MaxRatio)
                                  .arg(FSettings.Limits.MaxTotalSize));
    }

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
        quint64 declared = 0;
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
            zip_stat_t stat;
            if (zip_stat_index(FArchive.get(), zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
                declared += stat.size;
            if (FMaxBytes > 0 && declared > quint64(FMaxBytes))
                TooLarge();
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

    // The open folder at a path below the target ("" is the target), made when missing; never reached
    // through a symbolic link.
    TFolderFd Folder(const QString& ARelative) {
        if (const auto it = FFolders.constFind(ARelative); it != FFolders.cend())
            return *it;
        const qsizetype slash = ARelative.lastIndexOf(u'/');
        const TFolderFd parent = Folder(slash < 0 ? QString() : ARelative.left(slash));
        const QByteArray name = QFile::encodeName(ARelative.mid(slash + 1));
        const auto open = [&] {
            return TFileDescriptor(::openat(parent->Get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        };
        TFileDescriptor folder = open();
        if (!folder.IsOpen() && errno == ENOENT) {
            if (::mkdirat(parent->Get(), name.constData(), 0777) != 0)
                Refuse(ZIP_ER_WRITE, QStringLiteral("Cannot create the folder %1/%2: %3")
                                         .arg(FFolder, ARelative, SystemMessage(errno)));
            FMadeFolders.push_back({parent, name});
            folder = open();
        }
        if (!folder.IsOpen()) {
            const int error = errno;
            struct stat info {};
            if (::fstatat(parent->Get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                Refuse(ZIP_ER_INVAL, QStringLiteral("%1/%2 is a symbolic link; nothing is unpacked through it")
                                         .arg(FFolder, ARelative));
            Refuse(ZIP_ER_WRITE, QStringLiteral("Cannot open the folder %1/%2: %3")
                                     .arg(FFolder, ARelative, SystemMessage(error)));
        }
        const auto result = std::make_shared<const TFileDescriptor>(std::move(folder));
        FFolders.insert(ARelative, result);
        return result;
    }

    void Stage(const TEntry& AEntry) {
        // Existing names are matched whatever their case; what is found is then opened link by link.
        const QString target = ResolvePath(FFolder, AEntry.Relative);
        if (!IsInside(FFolder, target) || !target.startsWith(FFolder + u'/'))
            Refuse(ZIP_ER_INVAL, QStringLiteral("Unsafe entry name \"%1\"").arg(AEntry.Relative));
        QString relative = target.mid(FFolder.size() + 1);
        if (relative.endsWith(u'/')) {
            relative.chop(1);
            if (!relative.isEmpty())
                Folder(relative);
            return;
        }
        const qsizetype slash = relative.lastIndexOf(u'/');
        const TFolderFd folder = Folder(slash < 0 ? QString() : relative.left(slash));
        const QString name = relative.mid(slash + 1);
        struct stat info {};
        if (!FSettings.Overwrite &&
            ::fstatat(folder->Get(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            return;
        TAtomicFile out(folder, name);
        Copy(AEntry.Index, out);
        if (IsExecutable(AEntry.Index))
            out.SetPermissions(out.Permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        out.Finish();
        FStaged.push_back(std::move(out));
    }

    void Copy(zip_uint64_t AIndex, TAtomicFile& AOut) {
        TZipFile file = OpenEntry(AIndex);
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0)
                Refuse(zip_error_code_zip(zip_file_get_error(file.get())),
                       QString::fromUtf8(zip_file_strerror(file.get())));
            if (n == 0)
                return;
            // The sizes an archive states may lie: what is written counts.
            FWritten += n;
            if (FMaxBytes > 0 && FWritten > FMaxBytes)
                TooLarge();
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
        for (auto it = FMadeFolders.crbegin(); it != FMadeFolders.crend(); ++it)
            ::unlinkat(it->Parent->Get(), it->Name.constData(), AT_REMOVEDIR);
        FFolders.clear();
        for (auto it = FCreated.crbegin(); it != FCreated.crend(); ++it)
            QDir().rmdir(*it);
    }

    TZip FArchive;
    QString FFolder;
    const TZipExtractSettings& FSettings;
    qint64 FMaxBytes;
    qint64 FWritten = 0;
    std::vector<TAtomicFile> FStaged;
    QHash<QString, TFolderFd> FFolders; // open folders below the target, by path
    std::vector<TMadeFolder> FMadeFolders;
    QStringList FCreated;
};

} // namespace

TZipLimits TZipLimits::Current() {
    std::lock_guard lock(LimitsLock());
    return Limits();
}

void TZipLimits::SetCurrent(const TZipLimits& ALimits) {
    std::lock_guard lock(LimitsLock());
    Limits() = ALimits;
}

qint64 TZipLimits::MaxBytes(qint64 AArchiveSize) const {
    qint64 most = MaxTotalSize > 0 ? MaxTotalSize : 0;
    if (MaxRatio > 0) {
        const qint64 byRatio = std::max(RatioFloor, AArchiveSize > std::numeric_limits<qint64>::max() / MaxRatio
                                                        ? std::numeric_limits<qint64>::max()
                                                        : AArchiveSize * MaxRatio);
        most = most > 0 ? std::min(most, byRatio) : byRatio;
    }
    return most;
}

bool EZipExtract::ArchiveFault() const {
    return FCode != ZIP_ER_WRITE;
}

void TZipExtractor::Extract(const QString& AZipFile, const QString& AFolder,
                            const TZipExtractSettings& ASettings) {
    TExtraction(AZipFile, AFolder, ASettings).Run();
}
