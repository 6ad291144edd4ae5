#include "data/db/query.h"

#include "data/db/connection.h"
#include "data/db/update_resolver.h"

TQuery::TQuery(TComponent* owner) : TDataSet(owner) {
    FSQL.OnChange = [this](TObject*) { SQLChanged(); };
}

TQuery::~TQuery() {
    try {
        Close();
    } catch (...) {
    }
    ReleaseCursor(true);
    Unprepare();
    if (FApplyTransaction)
        FApplyTransaction->RemoveUser(this);
    SetConnection(nullptr);
}

void TQuery::SetConnection(TConnection* connection) {
    if (connection == FConnection)
        return;
    Close();
    Unprepare();
    if (FApplyTransaction)
        FApplyTransaction->RemoveUser(this);
    FApplyTransaction = nullptr;
    if (FConnection)
        FConnection->RemoveSessionUser(this);
    FConnection = connection;
    FTransaction = nullptr;
    if (FConnection)
        FConnection->AddSessionUser(this, TSessionUserKind::Statement);
}

TTransaction* TQuery::Transaction() const {
    return FTransaction ? FTransaction : (FConnection ? FConnection->Transaction() : nullptr);
}

void TQuery::SetTransaction(TTransaction* transaction) {
    if (transaction == FTransaction)
        return;
    Close();
    FTransaction = transaction;
}

TTransaction& TQuery::ActiveTransaction() const {
    TTransaction* t = Transaction();
    if (!t)
        throw EDatabaseError(
            QStringLiteral("%1: No connection").arg(Name().isEmpty() ? QStringLiteral("Query") : Name()));
    return *t;
}

TConnection& TQuery::CheckConnection() const {
    if (!FConnection)
        throw EDatabaseError(
            QStringLiteral("%1: No connection").arg(Name().isEmpty() ? QStringLiteral("Query") : Name()));
    FConnection->CheckThread();
    if (!FConnection->Connected())
        FConnection->Open();
    return *FConnection;
}

void TQuery::SQLChanged() {
    if (Active())
        Close();
    Unprepare();
    FParams.ParseSQL(FSQL.Text(), true);
}

void TQuery::Prepare() {
    TConnection& connection = CheckConnection();
    const QString text = FSQL.Text();
    if (FCommand && FPreparedText == text)
        return;
    const QString sql = connection.TransformSQL(text);
    std::vector<TSQLParamRef> refs = FindSQLParams(sql);
    const QString withMarkers = SQLWithMarkers(sql, refs);
    auto command = connection.Driver().CreateCommand();
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Read);
    try {
        command->Prepare(tx.Handle(), withMarkers);
    } catch (...) {
        tx.EndUse(TTxUse::Read, false);
        throw;
    }
    tx.EndUse(TTxUse::Read, true);
    FCommand = std::move(command);
    FPreparedText = text;
    FParamRefs = std::move(refs);
    FExecutedSQL = withMarkers;
}

bool TQuery::ReturnsRows() {
    Prepare();
    return FCommand->ReturnsRows();
}

void TQuery::Unprepare() {
    if (FCursorOpen)
        ReleaseCursor(true);
    FCommand.reset();
    FUpdateCommands.clear();
    FPreparedText.clear();
    FParamRefs.clear();
}

std::vector<TParamValue> TQuery::BoundParams() const {
    std::vector<TParamValue> values;
    values.reserve(FParamRefs.size());
    for (const TSQLParamRef& ref : FParamRefs) {
        const TParam& p = FParams.ParamByName(ref.Name);
        values.push_back({p.Value(), p.DataType()});
    }
    return values;
}

void TQuery::Execute() {
    Prepare();
    FCommand->Execute(ActiveTransaction().Handle(), BoundParams());
    FRowsAffected = FCommand->RowsAffected();
}

void TQuery::ExecSQL() {
    if (Active())
        Close();
    CheckConnection();
    DoBeforeExecute();
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Write);
    try {
        Execute();
        if (FCommand->HasCursor())
            FCommand->CloseCursor();
    } catch (EDatabaseError& e) {
        tx.EndUse(TTxUse::Write, false);
        OnExecuteError(this, e);
        throw;
    } catch (...) {
        tx.EndUse(TTxUse::Write, false);
        throw;
    }
    tx.EndUse(TTxUse::Write, true);
    DoAfterExecute();
}

void TQuery::ReadKeyInfo(TFieldDefs& defs) {
    if (UpdateOptions.ReadOnly || FetchOptions.Unidirectional)
        return;
    QString table = UpdateOptions.UpdateTableName.trimmed();
    for (size_t i = 0; i < defs.size() && table.isEmpty(); ++i)
        table = defs[i].BaseTable;
    if (table.isEmpty())
        return;
    TTableKeyInfo info;
    try {
        info = FConnection->TableKeyInfo(table);
    } catch (const EDatabaseError&) {
        return; // without key information rows are found by all their columns
    }
    for (TFieldDef& d : defs) {
        if (d.BaseTable.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        d.InKey = info.KeyColumns.contains(d.BaseColumn, Qt::CaseInsensitive);
        d.AutoInc = d.AutoInc || info.AutoIncColumns.contains(d.BaseColumn, Qt::CaseInsensitive);
    }
}

void TQuery::InternalOpen() {
    CheckConnection();
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Read);
    FUsingTransaction = true;
    tx.AddUser(this);
    try {
        Execute();
        if (!FCommand->HasCursor())
            throw EDatabaseError(QStringLiteral("%1: The statement returns no rows; run it with ExecSQL")
                                     .arg(Name().isEmpty() ? QStringLiteral("Query") : Name()));
        FCursorOpen = true;
        TFieldDefs defs = FCommand->Columns();
        ReadKeyInfo(defs);
        SetFieldDefs(std::move(defs));
        if (FetchOptions.Mode == TFetchMode::fmAll && !FetchOptions.Unidirectional)
            FetchRows(-1);
        else
            FetchMore();
    } catch (...) {
        ReleaseCursor(false);
        throw;
    }
}

bool TQuery::FetchRows(int count) {
    if (!FCursorOpen)
        return false;
    TRecordStore& store = Store();
    if (!FBuilder) // kept while the cursor is open: reading one row at a time makes no builder each time
        FBuilder = std::make_unique<TRecordBuilder>(store.Layout());
    TRecordBuilder& builder = *FBuilder;
    int fetched = 0;
    while (count < 0 || fetched < count) {
        builder.Clear();
        bool more = false;
        try {
            more = FCommand->Fetch(builder);
        } catch (...) {
            ReleaseCursor(false);
            throw;
        }
        if (!more) {
            ReleaseCursor(true);
            break;
        }
        store.Append(builder.Build(store.NewId()));
        ++fetched;
    }
    return fetched > 0;
}

bool TQuery::FetchMore() {
    return FetchRows(FetchOptions.Unidirectional ? 1 : std::max(FetchOptions.RowsetSize, 1));
}

void TQuery::ReleaseCursor(bool success) {
    FBuilder.reset();
    if (FCursorOpen) {
        FCursorOpen = false;
        try {
            FCommand->CloseCursor();
        } catch (...) {
            success = false;
        }
    }
    if (FUsingTransaction) {
        FUsingTransaction = false;
        TTransaction* tx = Transaction();
        if (tx) {
            if (tx != FApplyTransaction)
                tx->RemoveUser(this);
            tx->EndUse(TTxUse::Read, success);
        }
    }
}

void TQuery::InternalClose() {
    ReleaseCursor(true);
    FUpdateCommands.clear();
}

void TQuery::InternalRefresh() {
    if (UpdatesPending())
        throw EDatabaseError(
            QStringLiteral("%1: Apply or cancel the pending changes before refreshing").arg(Name()));
    ReleaseCursor(true);
    Store().Clear();
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Read);
    FUsingTransaction = true;
    tx.AddUser(this);
    try {
        Execute();
        FCursorOpen = FCommand->HasCursor();
        if (FetchOptions.Mode == TFetchMode::fmAll)
            FetchRows(-1);
        else
            FetchMore();
    } catch (...) {
        ReleaseCursor(false);
        ReplaceRows(false);
        throw;
    }
    ReplaceRows(true);
}

void TQuery::SessionClosing() {
    Close();
    Unprepare();
}

void TQuery::TransactionEnding(bool retaining) {
    // A hard end closes the server's cursor: keep what it still has to give.
    if (FCursorOpen && (!retaining || !FConnection->Driver().MultipleTransactions()))
        FetchRows(-1);
}

void TQuery::TransactionEnded(bool committed) {
    if (!committed && FApplyTransaction)
        UndoAppliedUpdates();
    if (FApplyTransaction && !FApplyStarted) {
        FApplyTransaction->RemoveUser(this);
        FApplyTransaction = nullptr;
    }
}

// ---- writing ----

QString TQuery::UpdateTable() const {
    return TUpdateSQLBuilder::BaseTableOf(*this, UpdateOptions.UpdateTableName);
}

bool TQuery::CanModify() const {
    return TDataSet::CanModify() && !UpdateOptions.ReadOnly && (CachedUpdates() || !UpdateTable().isEmpty());
}

void TQuery::CheckCanModify(TUpdateKind kind) const {
    const QString name = Name().isEmpty() ? QStringLiteral("Query") : Name();
    if (kind == TUpdateKind::ukInsert && !UpdateOptions.EnableInsert)
        throw EDatabaseError(
            QStringLiteral("%1: Cannot insert into dataset; inserting is switched off").arg(name));
    if (kind == TUpdateKind::ukModify && !UpdateOptions.EnableUpdate)
        throw EDatabaseError(QStringLiteral("%1: Cannot update dataset; updating is switched off").arg(name));
    if (kind == TUpdateKind::ukDelete && !UpdateOptions.EnableDelete)
        throw EDatabaseError(
            QStringLiteral("%1: Cannot delete from dataset; deleting is switched off").arg(name));
    TDataSet::CheckCanModify(kind);
}

IDriverCommand& TQuery::UpdateCommand(const QString& sql) {
    auto it = FUpdateCommands.find(sql);
    if (it != FUpdateCommands.end())
        return **it;
    std::shared_ptr<IDriverCommand> command = FConnection->Driver().CreateCommand();
    command->Prepare(ActiveTransaction().Handle(), sql);
    FUpdateCommands.insert(sql, command);
    return *command;
}

void TQuery::InternalApplyUpdate(TUpdateKind kind, TUpdateRow& row) {
    TConnection& connection = CheckConnection();
    const TUpdateSQLBuilder builder(*this, connection.Driver(), UpdateTable(), UpdateOptions.KeyFields);
    const TUpdateStatement st = builder.Build(kind, row);
    if (st.SQL.isEmpty())
        return;
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Write);
    try {
        IDriverCommand& command = UpdateCommand(st.SQL);
        command.Execute(tx.Handle(), st.Params);
        if (command.HasCursor()) {
            std::vector<TColumnStorage> columns;
            for (const TFieldDef& d : command.Columns())
                columns.push_back(d.Storage);
            const TRecordLayout layout(std::move(columns));
            TRecordBuilder values(layout);
            row.Returned.assign(row.NewValues.size(), QVariant());
            if (command.Fetch(values)) {
                TRecord* returned = values.Build(0);
                for (size_t i = 0;
                     i < st.ReturningColumns.size() && static_cast<int>(i) < layout.ColumnCount(); ++i)
                    row.Returned[static_cast<size_t>(st.ReturningColumns[i])] =
                        layout.Raw(returned, static_cast<int>(i));
                FreeRecord(returned);
            }
            command.CloseCursor();
        }
        if (st.ExpectOneRow && command.RowsAffected() == 0)
            throw EDBEngineError(
                QStringLiteral("%1: The row was changed or deleted by another user (no row of %2 matched)")
                    .arg(Name().isEmpty() ? QStringLiteral("Query") : Name(), UpdateTable()),
                TDBErrorKind::ekNoDataFound, 0, QString());
    } catch (...) {
        tx.EndUse(TTxUse::Write, false);
        throw;
    }
    tx.EndUse(TTxUse::Write, true);
}

void TQuery::StartApplyUpdates() {
    CheckConnection();
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Write);
    tx.AddUser(this);
    FApplyTransaction = &tx;
    FApplyStarted = true;
}

void TQuery::FinishApplyUpdates(bool success) {
    FApplyStarted = false;
    if (FApplyTransaction)
        FApplyTransaction->EndUse(TTxUse::Write, success);
}

// ---- one-off statements of a connection ----

namespace {

void SetUpStatement(TQuery& query, TConnection* connection, const QString& sql, const QVariantList& params) {
    query.SetConnection(connection);
    query.SQL().SetText(sql);
    for (int i = 0; i < params.size() && i < query.Params().Count(); ++i)
        query.Params()[i].SetValue(params[i]);
}

} // namespace

qint64 TConnection::ExecSQL(const QString& sql, const QVariantList& params) {
    TQuery query;
    SetUpStatement(query, this, sql, params);
    query.ExecSQL();
    return query.RowsAffected();
}

QVariant TConnection::ExecSQLScalar(const QString& sql, const QVariantList& params) {
    TQuery query;
    SetUpStatement(query, this, sql, params);
    query.Open();
    return query.FieldCount() > 0 && !query.IsEmpty() ? query.Fields()[0]->Value() : QVariant();
}
