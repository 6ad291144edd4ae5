// TQzGenelCmp: the database server itself: SQL Server discovery and versions, the local Firebird server's
// client version, base folder, UDF libraries and start-up, index switching and per-user work tables.
#include "data/busy_cursor.h"
#include "data/db/connection.h"
#include "data/db/db_error.h"
#include "data/db/fb_service.h"
#include "data/db/query.h"
#include "data/desktop_opener.h"
#include "data/qz_ad_connection.h"
#include "data/qz_genel_data_types.h"
#include "data/sql_builders.h"
#include "data/ssrp_client.h"
#include "foundation/core/sdk_requests.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/format.h"
#include "platform/line_break.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Only these client libraries are accepted (the suite's database layer was built for them).
const char* const AcceptedFirebirdVersions[] = {"2.0.3.", "2.1.", "2.5."};

// A file's content hash stands for its product version: the UDF libraries carry none.
QByteArray ContentHash(const QString& Path) {
    // An unreadable file gives an empty array instead of an error. Otherwise QCryptographicHash
    // reads the whole device, so the result covers the full file content.
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Runs a service command (program and arguments, no shell) and waits, keeping the program responsive.
void RunServiceCommand(const QStringList& Command) {
    // An empty list runs nothing. In any other list, the first item is the program and the rest
    // are its arguments.
    if (Command.isEmpty())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(Command.first(), Command.mid(1));
    // Waits up to 30 seconds for the process to start. If it fails to start, the exception names
    // the whole command line and Qt's error text.
    if (!process.waitForStarted(30000))
        throw Exception(
            QStringLiteral("\"%1\" çalıştırılamadı: %2").arg(Command.join(u' '), process.errorString()));
    // Polls in 50 ms steps and processes events between them, so the window stays responsive. The
    // loop has no time limit and returns only once the process is no longer running. The exit code
    // is not read.
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(50);
        QCoreApplication::processEvents();
    }
}

// Copies a file over another at once: a failed copy leaves the old file in place. Failures are seen by the
// check that follows.
void ReplaceFile(const QString& Source, const QString& Target) {
    // An unreadable source returns at once. Errors from the atomic save are swallowed, so the
    // target is either fully replaced or left as it was.
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        return;
    try {
        SaveFileAtomic(Target, in.readAll());
    } catch (const Exception&) {
    }
}

// Errors that mean the server does not accept connections yet: it is still starting.
bool ServerNotReady(const EDBEngineError& E) {
    // Matching is done on the lower-cased message, so case does not matter. Only these two phrases
    // count as the transient starting-up state.
    const QString text = E.Message().toLower();
    return text.contains(QLatin1String("cannot attach")) ||
           text.contains(QLatin1String("unable to complete network request"));
}

} // namespace

// ---- SQL Server discovery and versions ----

void TQzGenelCmp::FindSQLServers(TStringList* aList, bool OnlyLocalMachine, const QString& Host,
                                 uint16_t Port, int TimeoutMs) {
    // The list is cleared before anything else, so it is empty even when the address check below
    // throws.
    aList->Clear();
    TSsrpQuery query;
    query.Port = Port;
    query.TimeoutMs = TimeoutMs;
    query.FirstReplyOnly = OnlyLocalMachine;
    // An explicit Host always wins. Local-only mode falls back to the loopback address when
    // GetLocalIP is empty. Otherwise the query is broadcast.
    if (!Host.isEmpty())
        query.Host = QHostAddress(Host);
    else if (OnlyLocalMachine)
        query.Host = QHostAddress(GetLocalIP().isEmpty() ? QStringLiteral("127.0.0.1") : GetLocalIP());
    else
        query.Host = QHostAddress::Broadcast;
    // QHostAddress becomes null when the text cannot be parsed as an address.
    if (query.Host.isNull())
        throw Exception(QStringLiteral("Geçersiz sunucu adresi: \"%1\"").arg(Host));
    aList->AddStrings(FindSsrpInstances(query));
}

QString TQzGenelCmp::GetDBEngineVersion(TObject* Connection) {
    // A TQzAdConnection reports its own version. A TConnection asks Firebird's ENGINE_VERSION
    // context variable through its transaction. Anything else, or a connection without a
    // transaction, gives an empty string.
    if (auto* ad = dynamic_cast<TQzAdConnection*>(Connection))
        return ad->GetDBEngineVersion();
    auto* database = dynamic_cast<TConnection*>(Connection);
    if (!database || !database->Transaction())
        return {};
    return SQLCalistirIB3(
               database->Transaction(),
               QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE;"),
               QString(), false)
        .toString();
}

int TQzGenelCmp::GetMSSQLEngineVersionInt(TObject* aConnection) {
    // The major number is parsed from the same version text that GetDBEngineVersion returns.
    return MSSQLMajorVersion(GetDBEngineVersion(aConnection));
}

TMSSQLDBEnginge TQzGenelCmp::GetMSSQLEngineVersion(TObject* aConnection) {
    return MSSQLEngineFromMajor(GetMSSQLEngineVersionInt(aConnection));
}

QString TQzGenelCmp::KPServer() const {
    return TQzGenel::KPServerHost(DBServer);
}

// ---- the local Firebird server ----

bool TQzGenelCmp::FirebirdSurumKontrol() {
    // The check is by substring, so a version text containing "2.5.9" is accepted through "2.5.",
    // while one containing "3.0." matches no entry.
    const QString version = FbClientVersion();
    for (const char* accepted : AcceptedFirebirdVersions)
        if (version.contains(QLatin1String(accepted)))
            return true;
    ShowMessageBox(QStringLiteral("Uyumsuz firebird sürümü : ") + CRLF +
                       QStringLiteral("Kullanılan Sürüm : ") + version + CRLF +
                       QStringLiteral("Gerekli Sürüm : 2.5.xxxx"),
                   QStringLiteral("Bilgi"), MB_OK);
    // The installation notes are opened only when the file exists next to the program. The method
    // returns false either way.
    const QString notes = ProgramDizini() + QStringLiteral("FIREBIRD2KURULUM.TXT");
    if (FileExists(notes))
        OpenDocument(notes);
    return false;
}

QString TQzGenelCmp::GetFirebirdPath(const QString& FBPassword) {
    // Connects through the service manager as sysdba on the local host and port.
    return FbServerRootFolder({FirebirdLocalHost, FirebirdLocalPort, QStringLiteral("sysdba"), FBPassword});
}

void TQzGenelCmp::FirebirdUDFKopyala(const QStringList& UDFFiles, const QString& FBPassword) {
    if (UDFFiles.isEmpty())
        return;
    // Each source file maps to the file of the same name in the server's UDF folder.
    const QString udfFolder = GetFirebirdPath(FBPassword) + QStringLiteral("UDF/");
    auto target = [&](const QString& File) { return udfFolder + ExtractFileName(File); };
    const QString first = UDFFiles.first();
    // Only the first file is checked. It counts as installed when its target exists and has the
    // same SHA-256 as the source.
    const auto installed = [&] {
        return QFile::exists(target(first)) && ContentHash(target(first)) == ContentHash(first);
    };

    if (!installed()) {
        // A target that already exists means a loaded library. Only in that case is the service
        // stopped before copying and started again after.
        const bool existed = QFile::exists(target(first));
        if (existed) {
            // The server has the old library loaded: it must stop while the files are replaced.
            if (MesajYESNO(_(QStringLiteral("Dikkat : Programı kullanmaya devam edebilmeniz için^MFirebird "
                                            "veritabanının kapatılıp yeniden açılması gerekiyor.^MFirebird "
                                            "veritabanına bağlı tüm işlemler kapatılacaktır.")) +
                               CRLF + _(QStringLiteral("Devam etmek istiyor musunuz?")),
                           0, MB_ICONQUESTION) != IDYES)
                Abort();
            RunServiceCommand(FirebirdStopCommand);
        }
        // The UDF folder is created if it is missing. Every listed file is then copied, not just
        // the first.
        QDir().mkpath(udfFolder);
        for (const QString& file : UDFFiles)
            ReplaceFile(file, target(file));
        if (existed)
            RunServiceCommand(FirebirdStartCommand);
    }
    // The same hash test is repeated after copying. A failed copy or blocked write leads to the
    // manual-copy message, which opens the folder and then aborts.
    if (installed())
        return;

    MesajBilgi(
        Format(_(QStringLiteral("Dikkat : Programın çalışması için gerekli olan \"%s\" dosyası "
                                "kopyalanamadı (güvenlik seviyesi yazılımlarından kaynaklanabilir).^M")) +
                   _(QStringLiteral("Programın çalışmaya devam edebilmesi için aşağıdaki dosyayı belirtilen "
                                    "hedefe kopyalayınız.")),
               {ExtractFileName(first)}) +
            CRLF + _(QStringLiteral("Kaynak Dosya")) + QStringLiteral(" : ") + first + CRLF +
            _(QStringLiteral("Hedef Klasör")) + QStringLiteral(" : ") +
            ExcludeTrailingPathDelimiter(udfFolder),
        MesajTipi);
    OpenDocument(udfFolder);
    Abort();
}

bool TQzGenelCmp::WaitForFirebird(const QString& FBPassword, int MaxTryNumber, int TryDelayMSec,
                                  bool ShowError) {
    // The busy state lasts until the method returns or throws.
    TBusyCursor wait; // the please-wait state
    const TFbServiceLogin login{FirebirdLocalHost, FirebirdLocalPort, QStringLiteral("sysdba"), FBPassword};
    // If MaxTryNumber is 0 or less, the loop never runs and the result is false.
    for (int attempt = 1; attempt <= MaxTryNumber; ++attempt) {
        try {
            FbServiceProbe(login);
            return true;
        } catch (const EDBEngineError& e) {
            // Only not-ready errors are retried, and never on the last attempt. For example, with
            // MaxTryNumber 3 and TryDelayMSec 500, a server still starting is probed three times
            // with two 500 ms pauses. Exceptions other than EDBEngineError pass through uncaught.
            if (ServerNotReady(e) && attempt < MaxTryNumber) {
                QzDelay(TryDelayMSec);
                continue;
            }
            if (ShowError)
                throw EDatabaseError(e.Message());
            return false;
        }
    }
    return false;
}

// ---- indexes and work tables ----

bool TQzGenelCmp::ReBuildIndexInFB(TConnection* Connection) {
    // Other engines return false without running anything. On Firebird, any std::exception from
    // the statement becomes false.
    if (DatabaseType != TDatabaseType::dbtFirebird)
        return false;
    try {
        Connection->ExecSQL(ReBuildIndexSql());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TQzGenelCmp::DBIndexSetEnabled(TObject* ConnectionOrIBSQL, bool IndexEnabled) {
    // An empty statement means the engine has nothing to run.
    const QString sql = DBIndexSetEnabledSql(DatabaseType, IndexEnabled);
    if (sql.isEmpty())
        return;
    // A TConnection is used first. A bare TQuery is used only on Firebird, and any other object is
    // ignored.
    if (auto* connection = dynamic_cast<TConnection*>(ConnectionOrIBSQL)) {
        connection->ExecSQL(sql);
        return;
    }
    if (DatabaseType == TDatabaseType::dbtFirebird)
        if (auto* statement = dynamic_cast<TQuery*>(ConnectionOrIBSQL))
            SQLCalistirIB1(statement, sql, QVariant(), true, false);
}

void TQzGenelCmp::EmptyTempTable(TConnection* Connection, const QString& TableName, int64_t UserId) {
    // A user id of zero or below does nothing, so no table is emptied without a user filter.
    if (UserId <= 0)
        return;
    const QString sql = EmptyTempTableSql(DatabaseType, TableName, UserId);
    if (sql.isEmpty())
        return;
    try {
        SQLCalistir1(Connection, sql, 0, false, false);
    } catch (const std::exception&) { // a missing table is no error for the caller
    }
}
