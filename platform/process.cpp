/*
 * Turns a file name and Windows-style parameter text into a concrete program with arguments, then
 * starts it as a child process. ResolveLaunch splits the parameters and takes the first case that
 * matches. A URL goes to xdg-open, and a PE image or .msi package goes to wine. An executable file
 * runs directly, a "#!" script runs through its interpreter, and an ELF file first gets its run
 * bit. Anything else goes to xdg-open. RunAndWait, StartDetached and StartOwned each resolve
 * first, then build a TChildProcess with their own options. A start failure from the child is
 * rethrown as one Exception naming the file as the caller wrote it.
 */
#include "platform/process.h"

#include "platform/child_process.h"
#include "platform/drives.h"
#include "platform/exception.h"
#include "platform/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace {

// What actually runs: the program and its arguments after wine, interpreters and openers are chosen.
struct TLaunch {
    QString Program;
    QStringList Arguments;
};

// Every start failure goes through here, so the message carries the caller's file name rather than
// the resolved path.
[[noreturn]] void StartFailed(const QString& fileName, const QString& reason) {
    throw Exception(QStringLiteral("Program çalıştırılamadı: %1 (%2)").arg(fileName, reason));
}

// QZ_WINE may be a bare name or a path, and findExecutable resolves either one. Plain "wine" is
// looked up only when the variable is empty.
QString WineProgram(const QString& fileName) {
    QString configured = qEnvironmentVariable("QZ_WINE");
    QString wine = QStandardPaths::findExecutable(configured.isEmpty() ? QStringLiteral("wine") : configured);
    if (!wine.isEmpty())
        return wine;
    // A program named by the setting is missing, not wine itself: the user fixes the setting.
    if (!configured.isEmpty())
        throw Exception(QStringLiteral("Windows programı çalıştırılamadı: QZ_WINE ile verilen %1 programı "
                                       "bulunamadı (%2)")
                            .arg(configured, fileName));
    throw Exception(QStringLiteral("Windows programı çalıştırılamadı: wine kurulu değil (%1)").arg(fileName));
}

// Reads at most limit bytes. A file that cannot be opened gives an empty array, so callers treat
// it as having no "#!" line.
QByteArray FirstLine(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(limit);
}

// "#!/bin/sh -e" gives /bin/sh with the one argument "-e", as the kernel passes it.
QStringList InterpreterOf(const QString& script) {
    // mid(2) drops the "#!" without checking it, because callers get here only after IsScriptFile.
    // Everything after the first blank stays one argument: "#!/usr/bin/env python3 -u" gives
    // "/usr/bin/env" and "python3 -u".
    QString line = QString::fromUtf8(FirstLine(script, 4096)).mid(2).trimmed();
    qsizetype blank = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank < 0)
        return line.isEmpty() ? QStringList() : QStringList{line};
    return {line.left(blank), line.mid(blank).trimmed()};
}

// A name that exists on disk is a file, even when it also parses as a URL.
bool LooksLikeUrl(const QString& fileName) {
    QUrl url(fileName, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(fileName); // "C:" is a drive
}

// A name with "/" or one present relative to the current folder is used as is, and only a bare
// name is searched on PATH. A name not found comes back unchanged, so the caller reports it as
// missing.
QString LocateFile(const QString& fileName) {
    if (fileName.contains('/') || QFileInfo::exists(fileName))
        return fileName;
    QString found = QStandardPaths::findExecutable(fileName);
    return found.isEmpty() ? fileName : found;
}

TLaunch OpenWithDesktop(const QString& fileName, const QString& target) {
    QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        StartFailed(fileName, QStringLiteral("dosyayı açacak program yok (xdg-open)"));
    return {opener, {target}};
}

// The interpreter and its optional argument come first, then the script's absolute path, then the
// caller's arguments: "#!/bin/sh -e" with arguments a b runs /bin/sh -e /abs/script a b.
TLaunch ScriptLaunch(const QString& fileName, const QString& path, const QStringList& arguments) {
    QStringList interpreter = InterpreterOf(path);
    if (interpreter.isEmpty())
        StartFailed(fileName, QStringLiteral("betiğin yorumlayıcısı belirtilmemiş"));
    TLaunch launch{interpreter.takeFirst(), interpreter};
    launch.Arguments << path << arguments;
    return launch;
}

// Adds execute bits to whatever permissions the file already has. If they cannot be set, the start
// is abandoned.
void MakeExecutable(const QString& fileName, const QString& path) {
    QFileDevice::Permissions permissions = QFile::permissions(path);
    if (!QFile::setPermissions(path, permissions | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        StartFailed(fileName, QStringLiteral("çalıştırma izni verilemedi"));
}

// The order of checks matters. A PE image that already has its run bit still goes to wine. An
// executable script runs directly, so the kernel reads its "#!" line, and only scripts without the
// bit reach ScriptLaunch.
TLaunch ResolveLaunch(const QString& fileName, const QString& parameters) {
    QStringList arguments = SplitCommandLine(parameters);
    if (fileName.trimmed().isEmpty())
        StartFailed(fileName, QStringLiteral("dosya adı boş"));
    if (LooksLikeUrl(fileName))
        return OpenWithDesktop(fileName, fileName);
    QString path = LocateFile(fileName);
    QFileInfo info(path);
    if (!info.exists())
        StartFailed(fileName, QStringLiteral("dosya bulunamadı"));
    if (info.isFile() && IsPeFile(path))
        return {WineProgram(fileName), QStringList{info.absoluteFilePath()} + arguments};
    // msiexec reads a Unix path on its current drive, so it gets the package's Windows path.
    if (info.isFile() && IsMsiFile(path))
        return {WineProgram(fileName), QStringList{QStringLiteral("msiexec"), QStringLiteral("/i"),
                                                   LocalPathToWindows(info.absoluteFilePath())} +
                                           arguments};
    if (info.isFile() && info.isExecutable())
        return {info.absoluteFilePath(), arguments};
    if (info.isFile() && IsScriptFile(path))
        return ScriptLaunch(fileName, info.absoluteFilePath(), arguments);
    if (info.isFile() && IsElfFile(path)) {
        MakeExecutable(fileName, path);
        return {info.absoluteFilePath(), arguments};
    }
    // Folders and other non-executable files, such as a .txt document, go to the desktop opener
    // with their absolute path.
    return OpenWithDesktop(fileName, info.absoluteFilePath());
}

// StartFailed never returns, so the catch branch needs no return of its own.
TChildProcess Start(const QString& fileName, const TLaunch& launch, const TChildOptions& options) {
    try {
        return TChildProcess(launch.Program, launch.Arguments, options);
    } catch (const Exception& e) {
        StartFailed(fileName, e.Message());
    }
}

} // namespace

// Any character with a code at or below space, including tab and newline, counts as a blank. A
// quote inside a word joins with its neighbours, and an empty pair yields an empty argument: a "b
// c"d "" gives a, b cd and an empty item.
QStringList SplitCommandLine(const QString& commandLine) {
    QStringList result;
    qsizetype i = 0;
    const qsizetype n = commandLine.size();
    auto isBlank = [&](qsizetype at) { return commandLine[at].unicode() <= ' '; };
    while (true) {
        while (i < n && isBlank(i))
            ++i;
        if (i >= n)
            return result;
        QString item;
        while (i < n && !isBlank(i)) {
            if (commandLine[i] != '"') {
                item += commandLine[i++];
                continue;
            }
            // An unclosed quote runs to the end of the text: x "y z gives x and y z.
            qsizetype close = commandLine.indexOf('"', i + 1);
            qsizetype end = close < 0 ? n : close;
            item += commandLine.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
        }
        result << item;
    }
}

bool IsPeFile(const QString& path) {
    return ExeFormatOfFile(path) == TExeFormat::Pe;
}

bool IsElfFile(const QString& path) {
    return ExeFormatOfFile(path) == TExeFormat::Elf;
}

bool IsMsiFile(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("msi"), Qt::CaseInsensitive) == 0;
}

bool IsScriptFile(const QString& path) {
    // Three bytes are enough to test the two-character marker.
    return FirstLine(path, 3).startsWith("#!");
}

int RunAndWait(const QString& fileName, const QString& parameters, const QString& workingDir, int pollMs) {
    TLaunch launch = ResolveLaunch(fileName, parameters);
    // The child is killed and reaped on every way out.
    TChildOptions options;
    options.WorkingDir = workingDir;
    TChildProcess child = Start(fileName, launch, options);
    // pollMs is clamped to at least 1. Events are pumped only when a QCoreApplication exists, so
    // this also works without one.
    while (!child.Wait(std::max(pollMs, 1))) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    return child.ExitCode();
}

bool StartDetached(const QString& fileName, const QString& parameters, const QString& workingDir) {
    TLaunch launch = ResolveLaunch(fileName, parameters);
    TChildOptions options;
    options.WorkingDir = workingDir;
    options.NewSession = true;
    // Detach releases the child so it outlives this temporary. The result is always true because
    // failures throw.
    Start(fileName, launch, options).Detach();
    return true;
}

std::unique_ptr<TChildProcess> StartOwned(const QString& fileName, const QString& parameters,
                                          const QString& workingDir) {
    TLaunch launch = ResolveLaunch(fileName, parameters);
    TChildOptions options;
    options.WorkingDir = workingDir;
    options.NewSession = true;
    try {
        // Builds the child on the heap directly instead of through Start, since the caller gets a
        // pointer. Failures are still wrapped with the caller's file name.
        return std::make_unique<TChildProcess>(launch.Program, launch.Arguments, options);
    } catch (const Exception& e) {
        StartFailed(fileName, e.Message());
    }
}
