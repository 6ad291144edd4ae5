/*
 * Writes SQL traces to files in a folder fixed per instance, and only while the marker file lies
 * in that folder. TraceQuery inlines the masked parameter values into the SQL and writes it in the
 * ANSI code page. It appends when the marker holds ALLSQL=1 and the file is small enough.
 * TraceIBQuery writes the masked SQL and its values as UTF-8 with a byte-order mark, and
 * TraceScript writes a whole masked script. Every write goes through WriteFile, which limits the
 * file to its owner. The default folder is shared by the whole process behind a mutex.
 */
#include "data/sql_trace.h"

#include "data/db/sql_lexer.h"
#include "data/sql_secrets.h"
#include "platform/codepage.h"
#include "platform/date_time.h"
#include "platform/exe_path.h"
#include "platform/line_break.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>

namespace {

const QString MarkerFile = QStringLiteral("sqldebug.txt");
const QString QueryFile = QStringLiteral("sqlquery.txt");
const QString ScriptFile = QStringLiteral("sqlquery2.txt");
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// "\r\n" comes first in the alternation, so a CR LF pair counts as one break and not two; an empty
// text gives one empty line.
QStringList Lines(const QString& Text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return Text.split(lineBreak);
}

// Each line followed by CR LF, as the original's text files are.
QString LinesText(const QStringList& Lines) {
    // The last line is terminated too, so appended traces never run into each other; an empty list
    // gives just CR LF.
    return Lines.join(CRLF) + CRLF;
}

// The file is created for its owner only; an older one readable by others is narrowed before it gets
// anything new.
bool WriteFile(const QString& Path, const QByteArray& Bytes, bool Append) {
    QFile file(Path);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (Append ? QIODevice::Append : QIODevice::Truncate);
    // The permissions given to open apply only when the file is created, so setPermissions is also
    // needed to narrow a file that already existed.
    if (!file.open(mode, OwnerOnly) || !file.setPermissions(OwnerOnly))
        return false;
    // A short write or a failed flush reports false, and the file may then hold part of the bytes.
    return file.write(Bytes) == Bytes.size() && file.flush();
}

} // namespace

TQzSqlTrace::TQzSqlTrace(QString Folder) : FFolder(std::move(Folder)) {}

namespace {
// DefaultFolder is the constructor's default argument, so any thread that builds a trace reads
// FolderOverride; the lock keeps those reads apart from SetDefaultFolder.
std::mutex FolderLock;
QString FolderOverride;
} // namespace

QString TQzSqlTrace::DefaultFolder() {
    std::lock_guard lock(FolderLock);
    return FolderOverride.isEmpty() ? ApplicationExeFolder() : FolderOverride;
}

void TQzSqlTrace::SetDefaultFolder(const QString& Folder) {
    std::lock_guard lock(FolderLock);
    FolderOverride = Folder;
}

QString TQzSqlTrace::FilePath(const QString& Name) const {
    return ResolvePath(FFolder, Name);
}

bool TQzSqlTrace::Enabled() const {
    // isFile means a directory with the marker's name does not enable tracing. The disk is checked
    // on each call, so creating or removing the marker takes effect at the next trace.
    return QFileInfo(FilePath(MarkerFile)).isFile();
}

bool TQzSqlTrace::AppendsAllSql() const {
    TStringList marker;
    marker.LoadFromFile(FilePath(MarkerFile));
    // The marker is read as name=value lines. A missing key gives an empty value and so false; " 1
    // " counts after trimming, but "01" does not.
    return marker.Values(QStringLiteral("ALLSQL")).trimmed() == QLatin1String("1");
}

QString TQzSqlTrace::InlineParams(const QString& Sql, const std::vector<TSqlParamText>& Params) {
    // The values come from the SQL before inlining, so MaskStatement still sees which parameters
    // are given to secret names. values[k] lines up with Params[k].
    const std::vector<QString> values = MaskStatement(Sql, Params).Values;
    QString s = Sql;
    for (size_t k = Params.size(); k-- > 0;) {
        const TSqlParamText& p = Params[k];
        s.replace(u':' + p.Name, p.Kind == TSqlParamKind::String ? SqlQuotedStr(values[k]) : values[k]);
    }
    // The whole inlined text is masked again, so a value that is now a literal beside a secret
    // name is masked as a literal too.
    return MaskSqlSecrets(s);
}

bool TQzSqlTrace::TraceQuery(const QString& Sql, const std::vector<TSqlParamText>& Params) const {
    try {
        if (!Enabled())
            return false;
        const QString path = FilePath(QueryFile);
        const QFileInfo info(path);
        // A file of 19,999,999 bytes gets this trace appended even if that takes it past the
        // limit; the next trace then finds it larger and truncates it.
        const bool append = AppendsAllSql() && info.exists() && info.size() <= AllSqlSizeLimit;
        const TDateTime now = Now();
        QStringList lines;
        lines << DateToStr(now) + u' ' + TimeToStr(now) + QStringLiteral(" : ") + QString(107, u'-');
        lines << Lines(InlineParams(Sql, Params));
        // The empty line separates traces that are appended to one file.
        lines << QString();
        return WriteFile(path, UnicodeToAnsi(LinesText(lines)), append);
    } catch (...) {
        return false;
    }
}

bool TQzSqlTrace::TraceIBQuery(const QString& Sql, const std::vector<TSqlParamText>& Params) const {
    try {
        if (!Enabled())
            return false;
        // The SQL and the values come from one MaskStatement call, so they are masked together.
        const TMaskedStatement masked = MaskStatement(Sql, Params);
        QStringList lines = Lines(masked.Sql);
        if (!Params.empty()) {
            lines << QStringLiteral("//Parameters");
            for (const QString& value : masked.Values)
                lines << value;
        }
        // The byte-order mark bytes are put before the UTF-8 text. This trace always truncates,
        // whatever the ALLSQL setting is.
        return WriteFile(FilePath(QueryFile), "\xEF\xBB\xBF" + LinesText(lines).toUtf8(), false);
    } catch (...) {
        return false;
    }
}

bool TQzSqlTrace::TraceScript(const QString& Script) const {
    try {
        if (!Enabled())
            return false;
        // A script is masked as one piece of SQL and always replaces the script file.
        return WriteFile(FilePath(ScriptFile), UnicodeToAnsi(LinesText(Lines(MaskSqlSecrets(Script)))),
                         false);
    } catch (...) {
        return false;
    }
}
