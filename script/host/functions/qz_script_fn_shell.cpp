// Starting programs and the folder and file routines scripts call.
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "script/host/functions/qz_script_functions.h"

#include <QCoreApplication>
#include <QFile>
#include <filesystem>
#include <system_error>

namespace QzScriptFunctions {

namespace {

using V = TScriptValue;
namespace fs = std::filesystem;

fs::path LocalPath(const QString& APath) {
    // The path goes through the host's local path resolution first, then into a std::filesystem
    // path built from its UTF-8 bytes.
    return fs::path(ResolveLocalPath(APath).toStdString());
}

// Starts the file and waits until it ends, keeping the interface live; false when it could not start.
// The show command has no meaning for the programs started here.
bool StartAndWait(const QString& AFileName, const QString& AParams) {
    std::unique_ptr<TChildProcess> child;
    try {
        // A start that throws counts as a failure to start and gives false.
        child = StartOwned(AFileName, AParams);
    } catch (const std::exception&) {
        return false;
    }
    // Polls in short waits and pumps the event queue between them only when an application object
    // exists; true comes back once the program ends, whatever its exit state.
    while (!child->Wait(10))
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    return true;
}

bool CopyTree(const fs::path& AFrom, const fs::path& ATo) {
    std::error_code ec;
    // A source that is not a folder gives false before anything is created.
    if (!fs::is_directory(AFrom, ec))
        return false;
    fs::create_directories(ATo, ec);
    // The same error code receives both calls, so the result reflects the copy alone; files
    // already in the target are overwritten.
    fs::copy(AFrom, ATo, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// The folder components of a path: the folder part of a file name, the whole path of a folder; a drive
// or root is not a component.
QStringList FolderParts(const QString& APath, QString& ARoot) {
    QString dir = DirectoryExists(APath) ? APath : ExtractFilePath(APath);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    ARoot = dir.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    QStringList parts = dir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().endsWith(QLatin1Char(':'))) {
        ARoot = parts.takeFirst() + QLatin1Char('/');
    }
    return parts;
}

} // namespace

void AddShellAndFiles(TEntries& o) {
    Add(o, "function ShellExec2(filename, params: string;ShowCommand: Integer): boolean;",
        [](TScriptCall& c) {
            try {
                // ShowCommand is ignored and the program is not waited for; a start that throws
                // gives false.
                return V::Bool(StartDetached(c.Str(0), c.Str(1)));
            } catch (const std::exception&) {
                return V::Bool(false);
            }
        });
    Add(o, "Function ShellExecAndWait(FileName,Params:String):Boolean;",
        [](TScriptCall& c) { return V::Bool(StartAndWait(c.Str(0), c.Str(1))); });
    // Same as ShellExecAndWait; the show command is accepted and ignored.
    Add(o, "function ShellExecAndWait2(filename, params: string;ShowCommand: Integer): boolean;",
        [](TScriptCall& c) { return V::Bool(StartAndWait(c.Str(0), c.Str(1))); });
    Add(o, "Procedure StringSaveToFileUTF8(Str, FileName:String);", [](TScriptCall& c) {
        QString text = c.Str(0);
        // CR LF and lone CR are both turned into LF before splitting, so any mix of breaks ends up
        // as CR LF in the file.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines = text.split(QLatin1Char('\n'));
        // A final break would leave an empty last piece; dropping it keeps "a\nb\n" at two lines,
        // written as a UTF-8 byte order mark followed by a, CR LF, b, CR LF. Empty text still
        // writes one empty line.
        if (!text.isEmpty() && text.endsWith(QLatin1Char('\n')))
            lines.removeLast();
        QByteArray bytes("\xEF\xBB\xBF");
        for (const QString& line : lines)
            bytes += line.toUtf8() + "\r\n";
        QFile file(ResolveLocalPath(c.Str(1)));
        // Fails with an exception, not a false result, when the file cannot be opened or is
        // written only in part.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw Exception(
                QStringLiteral("Cannot create file \"%1\". %2").arg(c.Str(1), file.errorString()));
        return V();
    });

    Add(o, "function CopyDirectory(ExistingDirectoryName, NewDirectoryName: string): Boolean;",
        [](TScriptCall& c) { return V::Bool(CopyTree(LocalPath(c.Str(0)), LocalPath(c.Str(1)))); });
    Add(o, "function MoveDirectory(ExistingDirectoryName, NewDirectoryName: string): Boolean;",
        [](TScriptCall& c) {
            const fs::path from = LocalPath(c.Str(0)), to = LocalPath(c.Str(1));
            std::error_code ec;
            // Refuses when the source is not a folder or the target already exists, so nothing is
            // merged into or written over an existing target.
            if (!fs::is_directory(from, ec) || fs::exists(to, ec))
                return V::Bool(false);
            fs::rename(from, to, ec);
            if (!ec)
                return V::Bool(true);
            // another file system: copy, then remove the source
            if (!CopyTree(from, to))
                return V::Bool(false);
            // The source is removed only after the whole copy succeeded.
            fs::remove_all(from, ec);
            return V::Bool(!ec);
        });
    // there is no recycle bin to move to here: the folder is deleted either way
    Add(o, "function DeleteDirectory(const DirectoryName: string; MoveToRecycleBin: Boolean): Boolean;",
        [](TScriptCall& c) {
            const fs::path dir = LocalPath(c.Str(0));
            std::error_code ec;
            // A path that is a file or does not exist gives false.
            if (!fs::is_directory(dir, ec))
                return V::Bool(false);
            fs::remove_all(dir, ec);
            return V::Bool(!ec);
        });
    Add(o,
        "function FileCopy(const ExistingFileName, NewFileName: string; ReplaceExisting: Boolean): Boolean;",
        [](TScriptCall& c) {
            std::error_code ec;
            // Without ReplaceExisting an existing target makes the copy fail and the result false.
            const bool done =
                fs::copy_file(LocalPath(c.Str(0)), LocalPath(c.Str(1)),
                              c.Bool(2) ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
            return V::Bool(done && !ec);
        });
    Add(o, "function PathGetDepth(const Path: string): Integer;", [](TScriptCall& c) {
        QString root;
        return V::Int(FolderParts(c.Str(0), root).size());
    });
    Add(o, "function PathExtractPathDepth(const Path: string; Depth: Integer): string;", [](TScriptCall& c) {
        QString root;
        const QStringList parts = FolderParts(c.Str(0), root);
        // A negative depth counts as zero, giving the root alone; a depth past the last folder
        // gives the whole folder path. Example: C:\Data\Rapor\a.txt at depth 1 gives C:/Data with
        // a trailing delimiter.
        const int depth = static_cast<int>(std::max<int64_t>(0, c.Int(1)));
        return V::Str(IncludeTrailingPathDelimiter(root + parts.mid(0, depth).join(QLatin1Char('/'))));
    });
}

} // namespace QzScriptFunctions
