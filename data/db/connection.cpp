/*
 * Runs a database session through a driver chosen by name. Connecting makes the driver, opens it
 * and ties the connection to the calling thread. Disconnecting first has every registered
 * statement and then every transaction let go of the session, and only after that closes the
 * driver. The per-table key cache is cleared on each connect. The sibling pool is made on first
 * request and dropped on disconnect.
 */
#include "data/db/connection.h"

#include "data/db/db_error.h"
#include "data/db/session_pool.h"
#include "data/db/unheard_errors.h"

#include <algorithm>

TConnection::TConnection(TComponent* owner) : TComponent(owner) {
    FTransaction = std::make_unique<TTransaction>(this); // registers itself in the lists made above
}

TConnection::~TConnection() {
    std::exception_ptr error;
    // Close can throw, but the destructor must not, so the error is held and reported instead.
    HoldError(error, [this] { Close(); });
    if (error)
        ReportUnheardError(QStringLiteral("%1, closed as it was freed")
                               .arg(Name().isEmpty() ? QStringLiteral("Connection") : Name()),
                           error);
    // The loops walk copies of the lists, so a user that unregisters during the call does not
    // disturb them.
    for (ISessionUser* u : std::vector<ISessionUser*>(FStatements))
        u->SessionGone();
    for (ISessionUser* u : std::vector<ISessionUser*>(FTransactions))
        u->SessionGone();
    FTransactions.clear();
}

void TConnection::SetDriverName(const QString& name) {
    if (name == FDriverName)
        return;
    // A new driver name closes any open session and takes effect on the next connect.
    Close();
    FDriverName = name;
}

QString TConnection::ActualDriverName() const {
    return FDriverName.isEmpty() ? FParams.Values(QStringLiteral("DriverID")) : FDriverName;
}

void TConnection::SetConnected(bool value) {
    if (value == Connected())
        return;
    if (value) {
        BeforeConnect(this);
        // The driver stays in a local until Open succeeds, so a failed open leaves FDriver empty
        // and Connected false.
        auto driver = CreateDriverConnection(ActualDriverName());
        driver->Open(FParams);
        FDriver = std::move(driver);
        FThread = std::this_thread::get_id();
        FKeyInfo.clear();
        AfterConnect(this);
        return;
    }
    CheckThread();
    BeforeDisconnect(this);
    // Every user lets go of the session, also after one failed (a commit as a query closed); the first
    // error is the caller's once the connection is closed.
    std::exception_ptr error;
    for (ISessionUser* u : std::vector<ISessionUser*>(FStatements))
        HoldError(error, [u] { u->SessionClosing(); });
    for (ISessionUser* u : std::vector<ISessionUser*>(FTransactions))
        HoldError(error, [u] { u->SessionClosing(); });
    // The sibling sessions are freed before the driver they were made from is closed.
    FSiblings.reset();
    FDriver->Close();
    FDriver.reset();
    FThread = {};
    AfterDisconnect(this);
    if (error)
        std::rethrow_exception(error);
}

IDriverConnection& TConnection::Driver() {
    if (!Connected())
        Open();
    return *FDriver;
}

void TConnection::CheckThread() const {
    if (FDriver && FThread != std::this_thread::get_id())
        throw EDatabaseError(
            QStringLiteral("%1: The connection belongs to another thread; open a connection of its own there")
                .arg(Name().isEmpty() ? QStringLiteral("Connection") : Name()));
}

QString TConnection::TransformSQL(const QString& sql) {
    return OnTransformSQL ? OnTransformSQL(this, sql) : sql;
}

const TTableKeyInfo& TConnection::TableKeyInfo(const QString& table) {
    auto it = FKeyInfo.find(table);
    // A cached entry is returned without the thread check; only a miss reaches the driver.
    if (it != FKeyInfo.end())
        return *it;
    CheckThread();
    const TTableKeyInfo info = FTransaction->InUse(
        TTxUse::Read, [&] { return Driver().TableKeyInfo(FTransaction->Handle(), table); });
    return *FKeyInfo.insert(table, info);
}

TSessionPool* TConnection::Siblings() {
    CheckThread();
    // The pool is made once per connect; later calls return the same pool, or nullptr while the
    // driver opens no siblings.
    if (!FSiblings && Driver().OpensSiblings())
        FSiblings = std::make_unique<TSessionPool>(*FDriver);
    return FSiblings.get();
}

void TConnection::AddSessionUser(ISessionUser* user, TSessionUserKind kind) {
    auto& users = kind == TSessionUserKind::Statement ? FStatements : FTransactions;
    // A user registered twice is kept once.
    if (std::find(users.begin(), users.end(), user) == users.end())
        users.push_back(user);
}

void TConnection::RemoveSessionUser(ISessionUser* user) {
    // Removal searches both lists, so the caller need not give the kind.
    for (auto* users : {&FStatements, &FTransactions})
        users->erase(std::remove(users->begin(), users->end(), user), users->end());
}
