/*
 * Runs Firebird's isql-fb as a child process against a scratch database kept in one folder. The
 * constructor creates the database with a CREATE DATABASE script, then applies an optional schema
 * through Run. Run adds the SYSDBA login and the database path, and can switch isql to list
 * output, which FirstRow then parses. Every script goes through Isql, which rewrites the folder's
 * script.sql on each call and points FIREBIRD_LOCK at the folder's own lock directory.
 */
#include "firebird_isql.h"

#include "platform/exception.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

// findExecutable searches PATH and returns an empty string when isql-fb is absent, which Available
// reports as false.
QString IsqlPath() {
    return QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
}

} // namespace

bool TFirebirdScratch::Available() {
    return !IsqlPath().isEmpty();
}

TFirebirdScratch::TFirebirdScratch(const QString& Folder, const QString& Schema)
    : FFolder(Folder), FDatabase(Folder + QStringLiteral("/scratch.fdb")) {
    // No arguments are passed because the database does not exist yet: the script itself names the
    // file and the user.
    const TResult created =
        Isql({}, QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n"
                                "COMMIT;\n")
                     .arg(FDatabase));
    if (!created.Ok)
        throw Exception(QStringLiteral("cannot create %1: %2").arg(FDatabase, created.Errors));
    // An empty schema skips a second isql run altogether.
    if (!Schema.isEmpty()) {
        const TResult schema = Run(Schema, false);
        if (!schema.Ok)
            throw Exception(QStringLiteral("schema failed: %1").arg(schema.Errors));
    }
}

TFirebirdScratch::TResult TFirebirdScratch::Run(const QString& Script, bool List) const {
    return Isql({QStringLiteral("-user"), QStringLiteral("SYSDBA"), FDatabase},
                (List ? QStringLiteral("SET LIST ON;\n") : QString()) + Script);
}

QStringList TFirebirdScratch::FirstRow(const QString& Select) const {
    // A missing terminator is added so isql executes the statement: "SELECT A FROM T" becomes
    // "SELECT A FROM T;". Run's default List gives one "NAME value" line per column, with blank
    // lines between records.
    const TResult r = Run(Select.trimmed().endsWith(u';') ? Select : Select + u';');
    if (!r.Ok)
        throw Exception(QStringLiteral("query failed: %1").arg(r.Errors));
    QStringList values;
    for (const QString& line : r.Output.split(u'\n')) {
        // Blank lines before the first value are skipped. The first blank line after a value ends
        // the first record, so later rows are ignored, and a select with no rows returns an empty
        // list.
        if (line.trimmed().isEmpty()) {
            if (!values.isEmpty())
                break;
            continue;
        }
        // "NAME<blanks>value": the value starts at column 32 of isql's list form.
        values << line.mid(32).trimmed();
    }
    return values;
}

TFirebirdScratch::TResult TFirebirdScratch::Isql(const QStringList& Arguments, const QString& Script) const {
    const QString scriptFile = FFolder + QStringLiteral("/script.sql");
    QFile file(scriptFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("cannot write %1").arg(scriptFile));
    file.write(Script.toUtf8());
    file.close();

    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A separate lock folder for each scratch folder keeps the engine's lock files of parallel
    // databases apart.
    env.insert(QStringLiteral("FIREBIRD_LOCK"), FFolder + QStringLiteral("/lock"));
    isql.setProcessEnvironment(env);
    // The fixed options come first: the UTF8 client charset matches the script written with toUtf8
    // and the output decoded with fromUtf8. Arguments follow, carrying Run's login and database
    // path.
    isql.start(IsqlPath(), QStringList{QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                       QStringLiteral("-i"), scriptFile} +
                               Arguments);
    TResult result;
    // After 60 s the process is killed and reaped for up to 5 s. Ok stays false and Output stays
    // empty.
    if (!isql.waitForFinished(60000)) {
        isql.kill();
        isql.waitForFinished(5000);
        result.Errors = QStringLiteral("isql-fb did not finish in time");
        return result;
    }
    result.Output = QString::fromUtf8(isql.readAllStandardOutput());
    result.Errors = QString::fromUtf8(isql.readAllStandardError());
    // Any text on stderr counts as a failure even when isql exits with code 0.
    result.Ok = isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0 && result.Errors.isEmpty();
    return result;
}
