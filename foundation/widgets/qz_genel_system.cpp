/*
 * Platform lookups for the component. It finds the program that opens Word documents from the
 * freedesktop MIME association files. It also counts copies of this executable in a remote
 * session, runs WBEM queries that yield null on failure, and prints raw files through the external
 * SpoolCommand. Failures come back as empty values, null pointers or errno codes, rather than
 * escaping as std::exception from the WBEM call.
 */
#include "foundation/core/qz_connection.h"
#include "foundation/core/utils_environment.h"
#include "foundation/core/utils_log.h"
#include "foundation/core/wbem_query.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exe_path.h"
#include "platform/format.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

namespace {

// The program a desktop entry starts: the first word of its Exec line, as a full path.
QString DesktopEntryProgram(const QString& AEntry) {
    // Empty when no entry of that name is installed; only the [Desktop Entry] group is searched,
    // and its first Exec= line wins.
    const QString file =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, AEntry, QStandardPaths::LocateFile);
    QFile entry(file);
    if (file.isEmpty() || !entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            // Takes the first word after the five characters of "Exec=", respecting quotes, so
            // later words such as field codes are dropped. A bare name is resolved on PATH and
            // becomes empty if it is not found there.
            QString program = QProcess::splitCommand(line.mid(5)).value(0);
            if (!QFileInfo(program).isAbsolute())
                program = QStandardPaths::findExecutable(program);
            return program;
        }
    }
    return {};
}

// The desktop entries a mimeapps.list or mimeinfo.cache names for the type, in its order.
QStringList DesktopEntriesFor(const QString& AList, const QString& AMimeType) {
    // A missing file gives no entries. The first matching line in either group returns its list,
    // for example "application/msword=a.desktop;b.desktop;" gives a.desktop and b.desktop.
    QFile file(AList);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            section = line;
        else if ((section == QLatin1String("[Default Applications]") || section == QLatin1String("[MIME Cache]")) &&
                 line.section(QLatin1Char('='), 0, 0).trimmed() == AMimeType)
            return line.section(QLatin1Char('='), 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

// The document name is ignored, and the lookup is always for application/msword. The first listed
// entry that resolves to a program wins, cut to 1024 characters.
QString TQzGenelCmp::GetAssociation(const QString& DocFileName) const {
    Q_UNUSED(DocFileName);
    const QString mimeType = QStringLiteral("application/msword");
    // The user's and the system's choices first (mimeapps.list), then what the installed programs
    // offer (mimeinfo.cache), as the desktop looks them up.
    QStringList lists;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << folder + QStringLiteral("/mimeinfo.cache");
    for (const QString& list : lists)
        for (const QString& entry : DesktopEntriesFor(list, mimeType))
            if (const QString program = DesktopEntryProgram(entry); !program.isEmpty())
                return program.left(1024);
    return {};
}

// Zero outside a remote session; otherwise it counts processes whose name equals this executable's
// file name, ignoring case.
int TQzGenelCmp::GetTerServExeCount() const {
    if (!TUtils::IsRemoteSession())
        return 0;
    const QString self = ExtractFileName(ApplicationExeName()).toLower();
    return CountProcesses([&](const QString& AName) { return AName.toLower() == self; });
}

// Any std::exception from the query becomes a null pointer, so callers must test the result.
std::unique_ptr<TWbemEnumerator> TQzGenelCmp::GetWIN32_WBEM(const QString& aTable) const {
    try {
        return WbemQuery(aTable);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TWbemEnumerator> TQzGenelCmp::GetWIN32_WBEM_DiskDrive() const {
    return GetWIN32_WBEM(QStringLiteral("CIM_DiskDrive"));
}

std::unique_ptr<TWbemEnumerator> TQzGenelCmp::GetWIN32_WBEM_Windows() const {
    return GetWIN32_WBEM(QStringLiteral("CIM_OperatingSystem"));
}

// Returns 0 on success or an errno value. ENOENT means the file is missing or the command would
// not start, and ETIMEDOUT means 60 s passed. EIO means an abnormal or nonzero exit, whose stderr
// is passed to MakeError.
int TQzGenelCmp::SpoolFile(const QString& FileName, const QString& PrinterName) const {
    const QString file = ResolveLocalPath(FileName);
    if (!QFileInfo(file).isFile())
        return ENOENT;
    QStringList arguments;
    if (!PrinterName.trimmed().isEmpty())
        arguments << QStringLiteral("-d") << PrinterName;
    // Raw: the spooler passes the bytes on as they are, the file being made for that printer already.
    arguments << QStringLiteral("-o") << QStringLiteral("raw") << QStringLiteral("--") << file;
    QProcess spooler;
    spooler.start(SpoolCommand, arguments);
    if (!spooler.waitForStarted()) {
        TUtils::MakeError(QStringLiteral("%1: %2").arg(SpoolCommand, spooler.errorString()), ENOENT, false);
        return ENOENT;
    }
    if (!spooler.waitForFinished(60000)) {
        // Killed and then waited for, so the process does not outlive the QProcess object.
        spooler.kill();
        spooler.waitForFinished();
        return ETIMEDOUT;
    }
    if (spooler.exitStatus() != QProcess::NormalExit || spooler.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(spooler.readAllStandardError()).trimmed();
        TUtils::MakeError(QStringLiteral("%1: %2").arg(SpoolCommand, said), EIO, false);
        return EIO;
    }
    return 0;
}

int TQzGenelCmp::GetBrivanVersion() const {
    return TUtils::BrivanVersion();
}

// The code is quoted by QuotedSqlText before it is formatted into the statement; a null result
// converts to 0.
int CountDosyaRows(IQzConnection& ADocumentConnection, const QString& BagKodu) {
    return ADocumentConnection
        .SingleValue(Format(QStringLiteral("SELECT COUNT(*) FROM DOSYA WHERE BAGKODU=%s"), {QuotedSqlText(BagKodu)}))
        .toInt();
}
