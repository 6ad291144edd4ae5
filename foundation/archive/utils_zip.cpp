#include "foundation/archive/utils_zip.h"

#include "foundation/core/utils_log.h"
#include "platform/exception.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace {

using TZip = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using TZipFile = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

class EBadArchive : public Exception {
public:
    using Exception::Exception;
};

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

// A wildcard, matched against the whole entry name when it names a folder, else against the file name.
struct TFileSpec {
    QRegularExpression Pattern;
    bool WithFolder;
};

std::vector<TFileSpec> FileSpecs(const QString& AExtractType) {
    std::vector<TFileSpec> specs;
    for (const QString& spec : AExtractType.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = spec.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString wildcard = QString(trimmed).replace(u'\\', u'/');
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

QString ZipError(zip_t* archive) {
    return QString::fromUtf8(zip_strerror(archive));
}

void ExtractEntry(zip_t* archive, zip_uint64_t index, const QString& target) {
    TZipFile file(zip_fopen_index(archive, index, 0), &zip_fclose);
    if (!file)
        throw EBadArchive(ZipError(archive));
    ForceDirectories(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0)
            throw EBadArchive(QString::fromUtf8(zip_file_strerror(file.get())));
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
    if (!out.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && (attributes >> 16) & S_IXUSR)
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeGroup |
                                          QFile::ExeOther);
}

void Unpack(const QString& AZipFile, const QString& AFolder, const QString& AExtractType, bool overwrite) {
    int error = 0;
    TZip archive(zip_open(QFile::encodeName(AZipFile).constData(), ZIP_RDONLY, &error),
                 &zip_discard);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw EBadArchive(text);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<QString> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = QString::fromUtf8(raw ? raw : "");
        // Checked for every entry before anything is written.
        if (!raw || IsUnsafeEntry(name))
            throw EBadArchive(QStringLiteral("Unsafe entry name \"%1\"").arg(name));
        names.push_back(QString(name).replace(u'\\', u'/'));
    }
    const auto specs = FileSpecs(AExtractType);
    QDir().mkpath(AFolder);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString& name = names[size_t(i)];
        if (name.endsWith(u'/')) {
            if (specs.empty())
                ForceDirectories(ResolvePath(AFolder, name));
            continue;
        }
        if (!Wanted(name, specs))
            continue;
        const QString target = ResolvePath(AFolder, name);
        if (!IsInside(AFolder, target))
            throw EBadArchive(QStringLiteral("Unsafe entry name \"%1\"").arg(name));
        if (!overwrite && QFileInfo::exists(target))
            continue;
        ExtractEntry(archive.get(), zip_uint64_t(i), target);
    }
}

} // namespace

bool TUtils::ZipUnpack(const QString& AZipFile, const QString& AFolder, const QString& AExtractType,
                       TZipExtractOptions AOpt) {
    if (!QFileInfo::exists(AZipFile))
        return false;
    bool overwrite = false;
    for (TZipExtractOption option : AOpt)
        overwrite |= option == TZipExtractOption::OverwriteExisting;
    try {
        Unpack(AZipFile, AFolder, AExtractType, overwrite);
        return true;
    } catch (const EBadArchive& e) {
        MakeError(QStringLiteral("Bad archive %1: %2").arg(AZipFile, e.Message()), -1, false);
    } catch (const Exception& e) {
        MakeError(QStringLiteral("%1: %2").arg(AZipFile, e.Message()), -1, false);
    }
    return false;
}
