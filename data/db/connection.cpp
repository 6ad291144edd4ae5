#include "data/db/connection.h"

#include "data/db/db_error.h"
#include "data/db/query.h"

#include <algorithm>

TConnection::TConnection(TComponent* owner) : TComponent(owner) {
    FTransaction = std::make_unique<TTransaction>(this); // registers itself in the lists made above
}

TConnection::~TConnection() {
    try {
        Close();
    } catch (...) {
    }
    for (TQuery* q : std::vector<TQuery*>(FQueries))
        q->SetConnection(nullptr);
    for (TTransaction* t : std::vector<TTransaction*>(FTransactions))
        t->FConnection = nullptr;
    FTransactions.clear();
}

void TConnection::SetDriverName(const QString& name) {
    if (name == FDriverName)
        return;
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
    for (TQuery* q : std::vector<TQuery*>(FQueries))
        q->ConnectionClosing();
    for (TTransaction* t : FTransactions)
        t->ConnectionClosing();
    FDriver->Close();
    FDriver.reset();
    FThread = {};
    AfterDisconnect(this);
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
    if (it != FKeyInfo.end())
        return *it;
    CheckThread();
    FTransaction->BeginUse(TTxUse::Read);
    TTableKeyInfo info;
    try {
        info = Driver().TableKeyInfo(FTransaction->Handle(), table);
    } catch (...) {
        FTransaction->EndUse(TTxUse::Read, false);
        throw;
    }
    FTransaction->EndUse(TTxUse::Read, true);
    return *FKeyInfo.insert(table, info);
}

qint64 TConnection::ExecSQL(const QString& sql, const QVariantList& params) {
    TQuery query;
    query.SetConnection(this);
    query.SQL().SetText(sql);
    for (int i = 0; i < params.size() && i < query.Params().Count(); ++i)
        query.Params()[i].SetValue(params[i]);
    query.ExecSQL();
    return query.RowsAffected();
}

QVariant TConnection::ExecSQLScalar(const QString& sql, const QVariantList& params) {
    TQuery query;
    query.SetConnection(this);
    query.SQL().SetText(sql);
    for (int i = 0; i < params.size() && i < query.Params().Count(); ++i)
        query.Params()[i].SetValue(params[i]);
    query.Open();
    return query.FieldCount() > 0 && !query.IsEmpty() ? query.Fields()[0]->Value() : QVariant();
}

void TConnection::RegisterQuery(TQuery* query) {
    if (std::find(FQueries.begin(), FQueries.end(), query) == FQueries.end())
        FQueries.push_back(query);
}

void TConnection::UnregisterQuery(TQuery* query) {
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), query), FQueries.end());
}

void TConnection::RegisterTransaction(TTransaction* transaction) {
    FTransactions.push_back(transaction);
}

void TConnection::UnregisterTransaction(TTransaction* transaction) {
    FTransactions.erase(std::remove(FTransactions.begin(), FTransactions.end(), transaction),
                        FTransactions.end());
}
