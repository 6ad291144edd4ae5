#include "data/qz_ad_connection.h"

#include "data/db/db_error.h"
#include "data/program_exit.h"
#include "data/sql_dialect.h"
#include "platform/safe_call.h"

#include <QTimer>
#include <thread>

namespace {

// Opens a connection of its own with the parameters and asks the server for the time; false when
// connecting or asking fails.
bool LinkAlive(const QString& DriverName, const QStringList& Params) {
    try {
        TConnection probe;
        probe.SetDriverName(DriverName);
        probe.Params().SetText(Params.join(QStringLiteral("\r\n")));
        probe.Open();
        const bool mssql = DriverName.toUpper() == SqlDriverMSSQL;
        probe.ExecSQLScalar(mssql ? QStringLiteral("SELECT CURRENT_TIMESTAMP")
                                  : QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"));
        return true;
    } catch (const EDatabaseError&) {
        return false;
    } catch (...) {
        return true; // anything but a database failure says nothing about the link
    }
}

} // namespace

TQzAdConnection::TQzAdConnection(TComponent* AOwner)
    : TConnection(AOwner), FTimer(std::make_unique<QTimer>()), FWatch(std::make_shared<TWatchState>()) {
    FTimer->setInterval(60000);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { SafeCall([this] { CheckLink(); }); });
    FTimer->start();
}

TQzAdConnection::~TQzAdConnection() {
    FTimer.reset();
    std::lock_guard lock(FWatch->Lock); // a test still running restarts nothing from now on
    FWatch->Stopped = true;
}

int TQzAdConnection::LinkWatchInterval() const {
    return FTimer->interval();
}

void TQzAdConnection::SetLinkWatchInterval(int Milliseconds) {
    FTimer->setInterval(Milliseconds);
}

int TQzAdConnection::LinkChecksDone() const {
    return FWatch->Done;
}

// The test touches nothing of this connection but the copy of its parameters made here; one test runs at
// a time, so a server that does not answer does not pile them up.
void TQzAdConnection::CheckLink() {
    if (!ConnSupply || !Connected() || FWatch->Running.exchange(true))
        return;
    std::thread([watch = FWatch, driver = ActualDriverName(), params = Params().ToStringList()] {
        if (!LinkAlive(driver, params)) {
            std::lock_guard lock(watch->Lock);
            if (!watch->Stopped)
                ProgramExit(TProgramExit::peRestart);
        }
        ++watch->Done;
        watch->Running = false;
    }).detach();
}

void TQzAdConnection::SetConnected(bool Value) {
    const bool was = Connected();
    TConnection::SetConnected(Value);
    if (was == Connected())
        return;
    if (!Value) {
        FDBEngineVersion.clear();
        return;
    }
    if (ActualDriverName() == SqlDriverMSSQL) {
        Transaction()->Options.Isolation = TTxIsolation::xiDirtyRead;
        ExecSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"));
    }
    GetDBEngineVersion();
}

QString TQzAdConnection::GetDBEngineVersion() {
    if (!FDBEngineVersion.trimmed().isEmpty() || !Connected())
        return FDBEngineVersion;
    const QString driver = ActualDriverName();
    if (driver == SqlDriverIB)
        FDBEngineVersion =
            ExecSQLScalar(
                QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE;"))
                .toString();
    else if (driver == SqlDriverMSSQL)
        FDBEngineVersion =
            ExecSQLScalar(QStringLiteral("SELECT CAST(SERVERPROPERTY('PRODUCTVERSION') AS VARCHAR(100))"))
                .toString();
    return FDBEngineVersion;
}
