#include "foundation/archive/zip_extractor.h"

#include "foundation/archive/written_files.h"
#include "foundation/archive/zip_folders.h"
#include "foundation/archive/zip_layout.h"
#include "foundation/archive/zip_read_source.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>
#include <zlib.h>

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

[[noreturn]] void Refuse(int ACode, const QString& AMessage, int ASystemError = 0) {
    throw EZipExtract(ACode, AMessage, ASystemError);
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

// Deflated bytes of one entry after another through one zlib stream: a stream of its own for each entry
// (as libzip makes) costs more than the bytes of a small file, its window allocated and cleared anew.
class TInflater {
public:
    TInflater() {
        if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK)
            throw Exception(QStringLiteral("zlib cannot be set up"));
    }
    ~TInflater() { inflateEnd(&FStream); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    void Reset() {
        inflateReset(&FStream);
        FEnded = false;
    }
    bool Ended() const { return FEnded; }
    // Inflates the input, handing the output to AWrite; false when the bytes are no deflate stream. Bytes
    // after the stream's end are left, as libzip leaves them.
    template <typename TWrite> bool Inflate(const char* AInput, std::size_t ASize, TWrite&& AWrite) {
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AInput));
        FStream.avail_in = uInt(ASize);
        while (FStream.avail_in > 0 && !FEnded) {
            char out[64 * 1024];
            FStream.next_out = reinterpret_cast<Bytef*>(out);
            FStream.avail_out = sizeof out;
            const int result = inflate(&FStream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            FEnded = result == Z_STREAM_END;
            if (const std::size_t n = sizeof out - FStream.avail_out; n > 0)
                AWrite(out, qint64(n));
            else if (result == Z_BUF_ERROR)
                return false;
        }
        return true;
    }

private:
    z_stream FStream{};
    bool FEnded = false;
};

// One entry to write: its index and its path below the folder ("/"-separated, folders end in "/").
struct TEntry {
    zip_uint64_t Index;
    QString Relative;
};

// A file written beside its place, waiting for the others, and the folder it is in.
struct TStagedFile {
    TAtomicFile File;
    QString Folder;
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
        const std::vector<TEntry> entries = GroupedByFolder(CheckedEntries());
        if (FSettings.NewFolder) {
            RunInNewFolder(entries);
            return;
        }
        try {
            MakeFolder(FFolder);
            FFolders.emplace(FFolder);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                Stage(entries[i]);
                if (FSettings.Progress && !FSettings.Progress(qsizetype(i + 1), qsizetype(entries.size())))
                    Refuse(ZIP_ER_CANCELLED, QStringLiteral("The unpack was cancelled"));
            }
            // Everything is written: one sync for all, then only renames are left.
            if (!FFolders->Sync()) {
                const int error = errno;
                Refuse(ZIP_ER_WRITE,
                       QStringLiteral("Cannot write to %1: %2").arg(FFolder, SystemMessage(error)), error);
            }
            for (TStagedFile& staged : FStaged) {
                WithFolder(staged, [](TAtomicFile& file) { file.CommitRevertibly(); });
                ++FCommitted;
            }
            Drop();
        } catch (const EZipExtract&) {
            Undo();
            throw;
        } catch (const EOSError& e) {
            Undo();
            Refuse(ZIP_ER_WRITE, e.Message(), e.ErrorCode());
        } catch (const Exception& e) {
            Undo();
            Refuse(ZIP_ER_WRITE, e.Message());
        }
    }

private:
    // No staging and no undo: the caller removes the folder after a failure.
    void RunInNewFolder(const std::vector<TEntry>& AEntries) {
        try {
            MakeNewFolder();
            TWrittenFiles written;
            for (std::size_t i = 0; i < AEntries.size(); ++i) {
                WriteInPlace(AEntries[i], written);
                if (FSettings.Progress && !FSettings.Progress(qsizetype(i + 1), qsizetype(AEntries.size())))
                    Refuse(ZIP_ER_CANCELLED, QStringLiteral("The unpack was cancelled"));
            }
            if (!written.Finish() || !FFolders->SyncFolders()) {
                const int error = errno;
                Refuse(ZIP_ER_WRITE,
                       QStringLiteral("Cannot write to %1: %2").arg(FFolder, SystemMessage(error)), error);
            }
        } catch (const EOSError& e) {
            Refuse(ZIP_ER_WRITE, e.Message(), e.ErrorCode());
        }
    }

    void MakeNewFolder() {
        const QString parent = QFileInfo(FFolder).path();
        errno = 0;
        if (!ForceDirectories(parent) || ::mkdir(QFile::encodeName(FFolder).constData(), 0777) != 0) {
            const int error = errno;
            Refuse(ZIP_ER_WRITE,
                   QStringLiteral("Cannot create the folder %1: %2").arg(FFolder, SystemMessage(error)),
                   error);
        }
        FFolders.emplace(FFolder);
    }

    void WriteInPlace(const TEntry& AEntry, TWrittenFiles& AWritten) {
        const std::optional<TPlace> place = PlaceOf(AEntry);
        if (!place)
            return;
        const QString shown =
            place->FolderPath.isEmpty() ? place->Name : place->FolderPath + u'/' + place->Name;
        // Nothing else is in a new folder; a link put there meanwhile is not followed.
        TFileDescriptor file(::openat(place->Folder->Get(), QFile::encodeName(place->Name).constData(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                      IsExecutable(AEntry.Index) ? 0777 : 0666));
        if (!file.IsOpen())
            WriteFailure(QStringLiteral("Cannot create file"), shown);
        Copy(AEntry.Index, [&](const char* AData, qint64 ASize) {
            if (!file.WriteAll(AData, ASize))
                WriteFailure(QStringLiteral("Cannot write file"), shown);
        });
        FFolders->Wrote(place->FolderPath);
        AWritten.Add(std::move(file));
    }

    [[noreturn]] void WriteFailure(const QString& AWhat, const QString& ARelative) const {
        const int error = errno;
        Refuse(ZIP_ER_WRITE,
               QStringLiteral("%1 %2/%3: %4").arg(AWhat, FFolder, ARelative, SystemMessage(error)), error);
    }

    static TZip Open(const QString& AZipFile) {
        int error = 0;
        TZip archive(OpenZipForReading(AZipFile, &error), &zip_discard);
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
        Refuse(ZIP_ER_INCONS,
               QStringLiteral("The archive unpacks to more than %1 bytes, more than is allowed "
                              "(at most %2 times its size, %3 bytes in all); nothing was unpacked")
                   .arg(FMaxBytes)
                   .arg(FSettings.Limits.MaxRatio)
                   .arg(FSettings.Limits.MaxTotalSize));
    }

    TZipFile OpenEntry(zip_uint64_t AIndex, zip_flags_t AFlags = 0) const {
        TZipFile file(zip_fopen_index(FArchive.get(), AIndex, AFlags), &zip_fclose);
        if (!file)
            Refuse(zip_error_code_zip(zip_get_error(FArchive.get())), ArchiveError());
        return file;
    }

    // A name flagged as UTF-8 (or valid UTF-8 in all, as other systems' tools write it) as it is; any
    // other in the code page Windows tools write names in.
    std::optional<QString> EntryName(zip_uint64_t AIndex) const {
        const char* raw = zip_get_name(FArchive.get(), AIndex, ZIP_FL_ENC_RAW);
        if (!raw)
            return std::nullopt;
        // libzip converts only names neither known to be UTF-8 nor plain ASCII.
        const char* strict = zip_get_name(FArchive.get(), AIndex, ZIP_FL_ENC_STRICT);
        if (!strict || std::strcmp(raw, strict) == 0)
            return QString::fromUtf8(raw);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString asUtf8 = utf8(QByteArrayView(raw));
        if (!utf8.hasError())
            return asUtf8;
        return AnsiToUnicode(QByteArray(raw), FSettings.NameCodePage);
    }

    // Every name is checked, and every wanted enciphered file opened once (a wrong password shows there),
    // before anything is written.
    std::vector<TEntry> CheckedEntries() const {
        const auto specs = FileSpecs(FSettings.FileSpecs);
        std::vector<TEntry> entries;
        const zip_int64_t count = zip_get_num_entries(FArchive.get(), 0);
        quint64 declared = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            const std::optional<QString> decoded = EntryName(zip_uint64_t(i));
            const QString name = decoded.value_or(QString());
            if (!decoded || name.isEmpty() || IsUnsafeEntry(name))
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
            const bool known = zip_stat_index(FArchive.get(), zip_uint64_t(i), 0, &stat) == 0;
            if (known && (stat.valid & ZIP_STAT_SIZE))
                declared += stat.size;
            if (FMaxBytes > 0 && declared > quint64(FMaxBytes))
                TooLarge();
            if (!known || !(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method != ZIP_EM_NONE)
                OpenEntry(zip_uint64_t(i));
            entries.push_back({zip_uint64_t(i), FSettings.KeepFolders ? path : path.section(u'/', -1)});
        }
        return entries;
    }

    // The entries of one folder one after another, in the archive's order within it: archives that
    // interleave their folders would otherwise reopen a folder for nearly every file once more folders
    // are in use than stay open. Every file is staged before any is put in place, so the order of the
    // staging changes nothing else.
    static std::vector<TEntry> GroupedByFolder(std::vector<TEntry> AEntries) {
        std::vector<std::pair<QString, std::size_t>> keys;
        keys.reserve(AEntries.size());
        for (std::size_t i = 0; i < AEntries.size(); ++i) {
            const QString& path = AEntries[i].Relative;
            keys.emplace_back(path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 0)).toCaseFolded(), i);
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<TEntry> grouped;
        grouped.reserve(AEntries.size());
        for (const auto& key : keys)
            grouped.push_back(std::move(AEntries[key.second]));
        return grouped;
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
        errno = 0;
        if (!ForceDirectories(APath)) {
            const int error = errno;
            Refuse(ZIP_ER_WRITE, QStringLiteral("Cannot create the folder %1").arg(APath), error);
        }
        FCreated += missing;
    }

    // Where a file entry goes: its folder below the target, opened, and its name there. A folder entry
    // has none: its folder is made here.
    struct TPlace {
        TZipFolders::TFd Folder;
        QString FolderPath;
        QString Name;
    };
    std::optional<TPlace> PlaceOf(const TEntry& AEntry) {
        // Existing names are matched whatever their case; folders are opened link by link.
        const QString relative = FFolders->Resolve(AEntry.Relative);
        if (AEntry.Relative.endsWith(u'/')) {
            FFolders->Open(relative);
            return std::nullopt;
        }
        if (relative.isEmpty())
            Refuse(ZIP_ER_INVAL, QStringLiteral("Unsafe entry name \"%1\"").arg(AEntry.Relative));
        const qsizetype slash = relative.lastIndexOf(u'/');
        const QString folderPath = slash < 0 ? QString() : relative.left(slash);
        return TPlace{FFolders->Open(folderPath), folderPath, relative.mid(slash + 1)};
    }

    void Stage(const TEntry& AEntry) {
        const std::optional<TPlace> place = PlaceOf(AEntry);
        if (!place)
            return;
        struct stat info {};
        if (!FSettings.Overwrite &&
            ::fstatat(place->Folder->Get(), QFile::encodeName(place->Name).constData(), &info,
                      AT_SYMLINK_NOFOLLOW) == 0)
            return;
        TAtomicFile out(place->Folder, place->Name);
        Copy(AEntry.Index, [&out](const char* AData, qint64 ASize) { out.Write(AData, ASize); });
        if (IsExecutable(AEntry.Index))
            out.SetPermissions(out.Permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        out.Finish(false);
        FFolders->Wrote(place->FolderPath);
        // A package may stage more files than folders may be open at once.
        out.SetFolder(nullptr);
        FStaged.push_back({std::move(out), place->FolderPath});
    }

    // Does the work with the staged file's folder opened again, and lets it go after.
    template <typename TWork> void WithFolder(TStagedFile& AStaged, TWork AWork) {
        AStaged.File.SetFolder(FFolders->Open(AStaged.Folder, false));
        AWork(AStaged.File);
        AStaged.File.SetFolder(nullptr);
    }

    // The staged files go; with them the replaced files kept aside after success.
    void Drop() {
        while (!FStaged.empty()) {
            Quietly([&] { FStaged.back().File.SetFolder(FFolders->Open(FStaged.back().Folder, false)); });
            FStaged.pop_back();
        }
    }

    // The entry's bytes go to AWrite(data, size).
    template <typename TWrite> void Copy(zip_uint64_t AIndex, TWrite&& AWrite) {
        const auto counted = [&](const char* AData, qint64 ASize) {
            // The sizes an archive states may lie: what is written counts.
            FWritten += ASize;
            if (FMaxBytes > 0 && FWritten > FMaxBytes)
                TooLarge();
            AWrite(AData, ASize);
        };
        zip_stat_t stat;
        constexpr zip_uint64_t needed =
            ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        if (zip_stat_index(FArchive.get(), AIndex, 0, &stat) == 0 && (stat.valid & needed) == needed &&
            stat.encryption_method == ZIP_EM_NONE && stat.comp_method == ZIP_CM_DEFLATE) {
            Inflate(AIndex, stat, counted);
            return;
        }
        ReadAll(OpenEntry(AIndex), counted);
    }

    // An opened entry's bytes, as stored or as they unpack, go to AUse(data, size) until its end.
    template <typename TUse> static void ReadAll(const TZipFile& AFile, TUse&& AUse) {
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(AFile.get(), buffer, sizeof buffer);
            if (n < 0)
                Refuse(zip_error_code_zip(zip_file_get_error(AFile.get())),
                       QString::fromUtf8(zip_file_strerror(AFile.get())));
            if (n == 0)
                return;
            AUse(buffer, n);
        }
    }

    // A deflated entry's raw bytes through the one inflater, checked as libzip checks them: the CRC and the
    // size the archive states.
    template <typename TWrite> void Inflate(zip_uint64_t AIndex, const zip_stat_t& AStat, TWrite&& AWrite) {
        const TZipFile file = OpenEntry(AIndex, ZIP_FL_COMPRESSED);
        FInflater.Reset();
        uLong crc = crc32(0, nullptr, 0);
        zip_uint64_t size = 0;
        const auto checked = [&](const char* AData, qint64 ASize) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(AData), uInt(ASize));
            size += zip_uint64_t(ASize);
            AWrite(AData, ASize);
        };
        ReadAll(file, [&](const char* AData, qint64 ASize) {
            if (!FInflater.Inflate(AData, std::size_t(ASize), checked))
                Refuse(ZIP_ER_COMPRESSED_DATA, QStringLiteral("Compressed data invalid"));
        });
        if (!FInflater.Ended())
            Refuse(ZIP_ER_COMPRESSED_DATA, QStringLiteral("Compressed data invalid"));
        if (size != AStat.size || crc != AStat.crc)
            Refuse(ZIP_ER_CRC, QStringLiteral("CRC error"));
    }

    bool IsExecutable(zip_uint64_t AIndex) const {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        return zip_file_get_external_attributes(FArchive.get(), AIndex, 0, &system, &attributes) == 0 &&
               system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IXUSR);
    }

    // Every file the unpack put in place goes back to what was there, the staged ones go, and so do the
    // folders made here.
    void Undo() {
        if (FFolders) {
            for (std::size_t i = FCommitted; i-- > 0;)
                Quietly([&] { WithFolder(FStaged[i], [](TAtomicFile& file) { file.Revert(); }); });
            Drop();
            FFolders->RemoveMade();
            FFolders.reset();
        }
        for (auto it = FCreated.crbegin(); it != FCreated.crend(); ++it)
            QDir().rmdir(*it);
    }

    // A step of the undo that may fail (its folder gone or turned into a link) without stopping the rest.
    template <typename TWork> static void Quietly(TWork AWork) {
        try {
            AWork();
        } catch (const Exception&) {
        }
    }

    TZip FArchive;
    QString FFolder;
    const TZipExtractSettings& FSettings;
    qint64 FMaxBytes;
    qint64 FWritten = 0;
    std::optional<TZipFolders> FFolders;
    std::vector<TStagedFile> FStaged;
    std::size_t FCommitted = 0; // of FStaged, the ones in place
    QStringList FCreated;
    TInflater FInflater;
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
        const qint64 byRatio =
            std::max(RatioFloor, AArchiveSize > std::numeric_limits<qint64>::max() / MaxRatio
                                     ? std::numeric_limits<qint64>::max()
                                     : AArchiveSize * MaxRatio);
        most = most > 0 ? std::min(most, byRatio) : byRatio;
    }
    return most;
}

void TZipExtractor::Extract(const QString& AZipFile, const QString& AFolder,
                            const TZipExtractSettings& ASettings) {
    TExtraction(AZipFile, AFolder, ASettings).Run();
}
