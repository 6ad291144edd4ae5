/*
 * Finds the program that opens a file the way freedesktop.org desktops do and starts it.
 * DefaultOpenCommand tries the file's MIME type, then its aliases and ancestors. For each type
 * DefaultEntryForType searches the mimeapps.list files, then each application folder's
 * defaults.list and mimeinfo.cache, and InstalledEntry reads the desktop entry an id names.
 * ExpandDesktopExec undoes the value escapes, splits the Exec line into words and puts the file
 * into its field codes. OpenDocument starts the result detached; OpenDocumentAndWait runs it and
 * keeps the event loop going until it ends.
 */
#include "data/desktop_opener.h"

#include "platform/exception.h"
#include "platform/ini_file.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

namespace {

QStringList EnvDirs(const char* Variable, const QString& Default) {
    const QString value = qEnvironmentVariable(Variable);
    // An unset or empty variable falls back to the default; empty parts, as in "a::b", are
    // skipped.
    return (value.isEmpty() ? Default : value).split(u':', Qt::SkipEmptyParts);
}

QString EnvDir(const char* Variable, const QString& DefaultUnderHome) {
    const QString value = qEnvironmentVariable(Variable);
    return value.isEmpty() ? QDir::homePath() + u'/' + DefaultUnderHome : value;
}

QStringList ApplicationDirs() {
    // The user's data folder comes first; with nothing set this gives ~/.local/share/applications,
    // /usr/local/share/applications, /usr/share/applications.
    QStringList dirs{EnvDir("XDG_DATA_HOME", QStringLiteral(".local/share"))};
    dirs += EnvDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString& dir : dirs)
        dir += QStringLiteral("/applications");
    return dirs;
}

// The files that name default applications, most important first.
QStringList MimeAppsLists() {
    QStringList files{EnvDir("XDG_CONFIG_HOME", QStringLiteral(".config")) +
                      QStringLiteral("/mimeapps.list")};
    for (const QString& dir : EnvDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : ApplicationDirs())
        files << dir + QStringLiteral("/mimeapps.list");
    return files;
}

QString DesktopEntryPath(const QString& Id) {
    // The first folder holding the file wins, so a user's entry hides a system one with the same
    // id.
    for (const QString& dir : ApplicationDirs()) {
        const QString path = dir + u'/' + Id;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

struct TEntry {
    QString Path;
    QString Exec;
    QString Name;
};

std::optional<TEntry> InstalledEntry(const QString& Id) {
    const QString path = DesktopEntryPath(Id.trimmed());
    if (path.isEmpty())
        return std::nullopt;
    TMemIniFile ini(path, TIniEncoding::Utf8);
    const QString section = QStringLiteral("Desktop Entry");
    const QString exec = ini.ReadString(section, QStringLiteral("Exec"), QString());
    // An entry without Exec or marked Hidden counts as not installed, so the caller goes on to the
    // next id.
    if (exec.isEmpty() || ini.ReadBool(section, QStringLiteral("Hidden"), false))
        return std::nullopt;
    return TEntry{path, exec, ini.ReadString(section, QStringLiteral("Name"), QString())};
}

// The first installed application a list file names for the type in one of its sections.
std::optional<TEntry> EntryFromList(const QString& File, const QString& Section, const QString& Mime) {
    if (!QFileInfo(File).isFile())
        return std::nullopt;
    TMemIniFile ini(File, TIniEncoding::Utf8);
    // For "a.desktop;b.desktop;" a is tried first, and b only when a is not installed.
    for (const QString& id : ini.ReadString(Section, Mime, QString()).split(u';', Qt::SkipEmptyParts))
        if (auto entry = InstalledEntry(id))
            return entry;
    return std::nullopt;
}

std::optional<TEntry> DefaultEntryForType(const QString& Mime) {
    const QStringList lists = MimeAppsLists();
    // Every file's Default Applications section is searched before any file's Added Associations,
    // so a user's added association never outranks a system default.
    for (const char* section : {"Default Applications", "Added Associations"})
        for (const QString& file : lists)
            if (auto entry = EntryFromList(file, QString::fromLatin1(section), Mime))
                return entry;
    for (const QString& dir : ApplicationDirs()) {
        if (auto entry = EntryFromList(dir + QStringLiteral("/defaults.list"),
                                       QStringLiteral("Default Applications"), Mime))
            return entry;
        if (auto entry =
                EntryFromList(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), Mime))
            return entry;
    }
    return std::nullopt;
}

// The general escapes of a desktop entry value.
QString UnescapeValue(const QString& Value) {
    QString out;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (Value[i] != u'\\' || i + 1 == Value.size()) {
            out += Value[i];
            continue;
        }
        const QChar c = Value[++i];
        if (c == u's')
            out += u' ';
        else if (c == u'n')
            out += u'\n';
        else if (c == u't')
            out += u'\t';
        else if (c == u'r')
            out += u'\r';
        else if (c == u'\\')
            out += u'\\';
        else
            out += QStringView(Value).mid(i - 1, 2); // not a value escape: the Exec quoting reads it
    }
    return out;
}

// The Exec line's words: blanks separate, double quotes group, and inside quotes a backslash escapes the
// next character. Nothing for an unclosed quote.
std::optional<QList<std::pair<QString, bool>>> ExecWords(const QString& Exec) {
    QList<std::pair<QString, bool>> words; // the word and whether it was quoted
    QString word;
    bool inWord = false, quoted = false, inQuotes = false;
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        const QChar c = Exec[i];
        if (inQuotes) {
            // Inside quotes a backslash takes the next character literally; a backslash as the
            // last character is kept.
            if (c == u'\\' && i + 1 < Exec.size())
                word += Exec[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                word += c;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words.append({word, quoted});
            word.clear();
            inWord = quoted = false;
        } else if (c == u'"') {
            // A quote anywhere marks the whole word as quoted: a"b c" gives the single quoted word
            // ab c, and "" an empty quoted word.
            inWord = quoted = inQuotes = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        words.append({word, quoted});
    return words;
}

} // namespace

std::optional<TDesktopCommand> ExpandDesktopExec(const QString& Exec, const QString& FilePath,
                                                 const QString& Name, const QString& EntryPath) {
    const auto words = ExecWords(UnescapeValue(Exec));
    if (!words || words->isEmpty())
        return std::nullopt;
    const QString url = QUrl::fromLocalFile(FilePath).toString();
    QStringList args;
    bool fileGiven = false;
    for (const auto& [word, quoted] : *words) {
        // Quoted words are taken literally, so field codes inside quotes stay unexpanded.
        if (quoted) {
            args << word;
            continue;
        }
        // A lone file code becomes exactly one argument, even when the path holds blanks.
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            args << FilePath;
            fileGiven = true;
            continue;
        }
        if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            args << url;
            fileGiven = true;
            continue;
        }
        // As its own word %i is dropped; inside a word it falls to the unknown-code case and is
        // removed.
        if (word == QLatin1String("%i"))
            continue;
        QString expanded;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                expanded += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%')
                expanded += u'%';
            else if (code == u'f' || code == u'F') {
                expanded += FilePath;
                fileGiven = true;
            } else if (code == u'u' || code == u'U') {
                expanded += url;
                fileGiven = true;
            } else if (code == u'c')
                expanded += Name;
            else if (code == u'k')
                expanded += EntryPath;
            // other codes are deprecated and dropped
        }
        // A word that expands to nothing, such as one made only of dropped codes, adds no
        // argument.
        if (!expanded.isEmpty())
            args << expanded;
    }
    if (args.isEmpty())
        return std::nullopt;
    // When no code placed the file, it becomes the last argument, so the program always receives
    // it.
    if (!fileGiven)
        args << FilePath;
    const QString program = args.takeFirst();
    return TDesktopCommand{program, args};
}

std::optional<TDesktopCommand> DefaultOpenCommand(const QString& FilePath) {
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(FilePath);
    QStringList types{type.name()};
    types += type.aliases();
    types += type.allAncestors();
    // The first type with an installed default decides; if its Exec cannot be expanded the result
    // is nothing, without trying further types.
    for (const QString& mime : types)
        if (auto entry = DefaultEntryForType(mime))
            return ExpandDesktopExec(entry->Exec, FilePath, entry->Name, entry->Path);
    return std::nullopt;
}

bool OpenDocument(const QString& FilePath) {
    // The desktop fallback is used only when no default program was found, not when starting one
    // fails.
    if (auto command = DefaultOpenCommand(FilePath))
        return QProcess::startDetached(command->Program, command->Arguments);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(FilePath));
}

bool OpenDocumentAndWait(const QString& FilePath) {
    const auto command = DefaultOpenCommand(FilePath);
    if (!command)
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command->Program, command->Arguments);
    // A program that has not started within 30 seconds raises an error rather than giving false.
    if (!process.waitForStarted(30000))
        throw Exception(
            QStringLiteral("\"%1\" başlatılamadı: %2").arg(command->Program, process.errorString()));
    // Polls every 50 ms and processes events in between so the interface keeps responding; the
    // program's exit code does not affect the result.
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(50);
        QCoreApplication::processEvents();
    }
    return true;
}
