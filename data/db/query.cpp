#include "data/db/query.h"

#include "data/db/connection.h"
#include "data/db/figure_job.h"
#include "data/db/keyset_rows.h"
#include "data/db/master_data_link.h"
#include "data/db/sql_text.h"
#include "data/db/unheard_errors.h"
#include "data/db/update_resolver.h"

#include <QStringList>

TQuery::TQuery(TComponent* owner) : TDataSet(owner) {
    FSQL.OnChange = [this](TObject*) { SQLChanged(); };
}

// Freed while open (a form closing): the close commits what the query wrote and lets go of its cursor,
// also when that fails.
TQuery::~TQuery() {
    FParamLink.reset();
    CloseAsFreed();
    FAheadFigures.reset();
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

QString TQuery::NameForMessages() const {
    return Name().isEmpty() ? QStringLiteral("Query") : Name();
}

TTransaction& TQuery::ActiveTransaction() const {
    TTransaction* t = Transaction();
    if (!t)
        throw EDatabaseError(QStringLiteral("%1: No connection").arg(NameForMessages()));
    return *t;
}

TConnection& TQuery::CheckConnection() const {
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("%1: No connection").arg(NameForMessages()));
    FConnection->CheckThread();
    if (!FConnection->Connected())
        FConnection->Open();
    return *FConnection;
}

void TQuery::SQLChanged() {
    if (Active())
        Close();
    FRowsOfSession.reset();
    Unprepare();
    FParams.ParseSQL(FSQL.Text(), true);
    FollowParamNames();
}

// ---- following a master through the parameters ----

TDataSource* TQuery::DataSource() const {
    return FParamLink ? FParamLink->DataSource() : nullptr;
}

TDataSet* TQuery::MasterDataSet() const {
    if (FParamLink && FParamLink->DataSet())
        return FParamLink->DataSet();
    return TDataSet::MasterDataSet();
}

void TQuery::SetDataSource(TDataSource* source) {
    if (source == DataSource())
        return;
    CheckMasterSource(source);
    if (!source) {
        FParamLink.reset();
        return;
    }
    if (!FParamLink) {
        FParamLink = std::make_unique<TMasterDataLink>([this] { MasterParamsChanged(); });
        FParamLink->OnLeaving = [this] { MasterLeaving(); };
        FollowParamNames();
    }
    FParamLink->SetDataSource(source);
}

void TQuery::FollowParamNames() {
    if (!FParamLink)
        return;
    QStringList names;
    for (int i = 0; i < FParams.Count(); ++i)
        names << FParams[i].Name();
    FParamLink->FieldNames = names;
}

void TQuery::FollowMaster() {
    if (FParamLink)
        FParamLink->Check();
    TDataSet::FollowMaster();
}

void TQuery::SetParamsFromMaster() {
    TDataSet* master = FParamLink ? FParamLink->DataSet() : nullptr;
    if (!master)
        return;
    FParamLink->Take();
    const QVariantList values = FParamLink->Taken();
    for (qsizetype i = 0; i < FParamLink->FieldNames.size(); ++i) {
        const TField* f = master->FindField(FParamLink->FieldNames[i]);
        TParam* p = FParams.FindParam(FParamLink->FieldNames[i]);
        if (!f || !p)
            continue;
        p->SetDataType(f->DataType());
        p->SetValue(values[i]);
    }
}

// The rows shown and their pending changes belong to the master's row: the master keeps it while changes
// wait. A detail row being edited is posted first.
void TQuery::MasterLeaving() {
    if (!Active() || IsUnidirectional())
        return;
    CheckBrowseMode();
    if (UpdatesPending())
        RefuseWhileUpdatesPending(QStringLiteral("ana kayıttan ayrılmadan önce "));
}

void TQuery::MasterParamsChanged() {
    if (!Active())
        return;
    const TDataSet* master = FParamLink ? FParamLink->DataSet() : nullptr;
    if (UpdatesPending() && !(master && master->Active()))
        return; // the master closed unasked (freed, its session gone): nothing to follow, the changes stay
    if (IsUnidirectional()) {
        Close();
        Open();
        return;
    }
    MasterLeaving(); // where the master's values changed without a move (an edit of the master row)
    SetParamsFromMaster();
    InternalRefresh();
    First();
}

TQuery::TPreparedCommand TQuery::PrepareCommand(const QString& text) {
    TConnection& connection = CheckConnection();
    const QString sql = connection.TransformSQL(text);
    std::vector<TSQLParamRef> refs = FindSQLParams(sql);
    QString withMarkers = SQLWithMarkers(sql, refs);
    auto command = connection.Driver().CreateCommand();
    TTransaction& tx = ActiveTransaction();
    tx.InUse(TTxUse::Read, [&] { command->Prepare(tx.Handle(), withMarkers); });
    return {std::move(command), std::move(refs), std::move(withMarkers)};
}

void TQuery::InstallCommand(TPreparedCommand prepared, const QString& text) {
    FCommand = std::move(prepared.Command);
    FPreparedText = text;
    FParamRefs = std::move(prepared.Refs);
    FExecutedSQL = std::move(prepared.Sql);
}

void TQuery::Prepare() {
    const QString text = RunText();
    if (FCommand && FPreparedText == text)
        return;
    InstallCommand(PrepareCommand(text), text);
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
    TTransaction& tx = ActiveTransaction();
    tx.StatementRuns(FCommand->Writes());
    FCommand->Execute(tx.Handle(), BoundParams());
    FRowsAffected = FCommand->RowsAffected();
}

// A cursor of a statement that writes (INSERT ... RETURNING opened for its row) uses its transaction as a
// write does: a transaction started for it is committed when the cursor closes, also while other cursors
// still read in it, rather than when the last of them ends. One that may write (a selectable procedure,
// a select calling a function) becomes such a use as it closes where the session counted rows written.
void TQuery::BeginCursorWrite(TTransaction& tx) {
    const TStatementWrites writes = FCommand->Writes();
    FMayWriteCursor = writes == TStatementWrites::swMaybe;
    FMayWriteLater.reset();
    FCursorWrote = false;
    FRowsRead = 0;
    FNextWritesCheck = 0;
    if (writes != TStatementWrites::swYes)
        return;
    tx.BeginUse(TTxUse::Write);
    FWritingCursor = true;
}

void TQuery::ExecSQL() {
    if (Active())
        Close();
    CheckConnection();
    DoBeforeExecute();
    SetParamsFromMaster();
    TTransaction& tx = ActiveTransaction();
    try {
        // In a transaction a command started, rows other statements wrote stay when this one fails.
        RunWrite(tx, tx.Implicit(), [this] {
            Execute();
            if (FCommand->HasCursor()) {
                const QString first = SQLFirstWords(FExecutedSQL);
                if (first != QLatin1String("SELECT") && first != QLatin1String("WITH"))
                    ReadOutputParams();
                FCommand->CloseCursor();
            }
        });
    } catch (EDatabaseError& e) {
        OnExecuteError(this, e);
        throw;
    }
    DoAfterExecute();
}

// One write use of tx. Where the transaction holds other work (and savepoints are asked for), a failed
// write goes back to where it began and keeps the rest, which a transaction a command started then
// commits as after a success; a transaction of its own is rolled back whole.
template <class F> void TQuery::RunWrite(TTransaction& tx, bool savepoints, F&& work) {
    const bool wasActive = tx.Active();
    tx.BeginUse(TTxUse::Write);
    const bool savepoint = savepoints && wasActive && tx.HoldsOtherWork();
    try {
        if (savepoint)
            RunSavepoint(TSavepointStep::spSet);
        work();
        if (savepoint)
            RunSavepoint(TSavepointStep::spRelease);
    } catch (...) {
        bool undone = false;
        if (savepoint) {
            try {
                RunSavepoint(TSavepointStep::spRollback);
                RunSavepoint(TSavepointStep::spRelease);
                undone = true;
            } catch (...) {
            }
        }
        tx.EndUse(TTxUse::Write, undone);
        throw;
    }
    tx.EndUse(TTxUse::Write, true);
}

void TQuery::ReadOutputParams() {
    const TFieldDefs& columns = FCommand->Columns();
    std::vector<TColumnStorage> storage;
    for (const TFieldDef& d : columns)
        storage.push_back(d.Storage);
    const TRecordLayout layout(std::move(storage));
    TRecordBuilder builder(layout);
    if (!FCommand->Fetch(builder))
        return;
    const std::unique_ptr<TRecord, void (*)(TRecord*)> row(builder.Build(0), &FreeRecord);
    for (size_t i = 0; i < columns.size(); ++i) {
        const TFieldDef& d = columns[i];
        TParam* p = FParams.FindParam(d.Name);
        if (p && p->ParamType == TParamType::ptInput)
            continue;
        if (!p)
            p = &FParams.CreateParam(d.Name, d.DataType, TParamType::ptOutput);
        // The value as a field of the column's type reads it (a date as a date, not a number).
        const std::unique_ptr<TField> as(NewFieldFromDef(d));
        p->SetDataType(d.DataType);
        p->SetValue(as->ConvertValue(layout.Raw(row.get(), static_cast<int>(i))));
    }
}

void TQuery::ReadKeyInfo(TFieldDefs& defs) {
    FUniqueKey = -1;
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
    int keyColumns = 0;
    for (TFieldDef& d : defs) {
        if (d.BaseTable.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        d.InKey = info.KeyColumns.contains(d.BaseColumn, Qt::CaseInsensitive);
        d.AutoInc = d.AutoInc || info.AutoIncColumns.contains(d.BaseColumn, Qt::CaseInsensitive);
        if (d.DataType == TFieldType::ftBCD || d.DataType == TFieldType::ftFMTBcd)
            d.Precision = info.Precisions.value(d.BaseColumn.toUpper(), d.Precision);
        if (d.InKey && ++keyColumns == 1)
            FUniqueKey = static_cast<int>(&d - defs.data());
    }
    if (keyColumns != 1 || info.KeyColumns.size() != 1)
        FUniqueKey = -1;
}

void TQuery::InternalOpen() {
    CheckConnection();
    SetParamsFromMaster();
    StartExpectedFigures(); // beside the transaction's start, the statement's prepare and first rows
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Read);
    FUsingTransaction = true;
    tx.AddUser(this);
    try {
        Execute();
        BeginCursorWrite(tx);
        if (!FCommand->HasCursor())
            throw EDatabaseError(QStringLiteral("%1: The statement returns no rows; run it with ExecSQL")
                                     .arg(NameForMessages()));
        FCursorOpen = true;
        FRowsInServerOrder = true;
        TFieldDefs defs = FCommand->Columns();
        ReadKeyInfo(defs);
        SetFieldDefs(std::move(defs));
        if (FetchOptions.Mode == TFetchMode::fmAll && !FetchOptions.Unidirectional)
            FetchRows(-1);
        else
            FetchMore();
        FCursorShown = FCursorOpen;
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
    const int before = store.Count();
    int fetched = 0;
    if (FMayWriteCursor)
        if (TTransaction* tx = Transaction())
            tx->CursorReads();
    // The rows read are shown also when the read or the commit that ends it fails.
    std::exception_ptr error;
    while (count < 0 || fetched < count) {
        TRecord* row = nullptr;
        try {
            row = NextRow(count < 0 ? -1 : count - fetched);
        } catch (...) {
            error = std::current_exception();
            HoldError(error, [this] { ReleaseCursor(false); });
            break;
        }
        if (!row) {
            HoldError(error, [this] { ReleaseCursor(true); });
            break;
        }
        store.Append(row);
        ++fetched;
    }
    if (fetched > 0)
        RowsArrived(before);
    FRowsRead += fetched;
    if (error)
        std::rethrow_exception(error);
    try {
        KeepCursorWrites();
    } catch (...) {
        ReleaseCursor(false);
        throw;
    }
    return fetched > 0;
}

// A statement that may write (a selectable procedure, an EXECUTE BLOCK that suspends, a select calling a
// function that writes) and did is a write from then on: in a transaction a command started, what it
// wrote is committed (retaining: its cursor reads on) as soon as the session's counters show it, so that
// neither a neighbour's failure, nor a transaction the user starts, nor a lost connection takes it. The
// counters are asked while the cursor stays open after its first rows (a routine writes before it gives
// them, mostly), then after 1024 rows and each doubling: a handful of round trips for a long result. A
// cursor seen writing is read to its end before anything else reaches the transaction (CursorWrites).
void TQuery::KeepCursorWrites() {
    if (!FCursorOpen || !FMayWriteCursor || FWritingCursor || FRowsRead < FNextWritesCheck)
        return;
    constexpr qint64 LaterChecksFrom = 1024;
    FNextWritesCheck = std::max(FRowsRead * 2, LaterChecksFrom);
    if (TTransaction* tx = Transaction(); tx && tx->KeepCountedWrites())
        FCursorWrote = true;
}

TRecord* TQuery::NextRow(int wanted) {
    TRecordStore& store = Store();
    if (FKeyset)
        return FKeyset->Next(*FCommand, ActiveTransaction().Handle(), store, wanted);
    FBuilder->Clear();
    if (!FCommand->Fetch(*FBuilder))
        return nullptr;
    // The rows of a large result that stays in memory go into blocks of large pages; a small one stays on
    // the heap, and rows read once take turns in the same memory.
    if (FetchOptions.Unidirectional)
        return FBuilder->BuildInto(std::move(FSpareRow), store.NewId());
    constexpr int HeapRows = 16384;
    const bool bulk = store.Count() >= HeapRows;
    return FBuilder->Build(store.NewId(), bulk ? &store.Blocks() : nullptr);
}

bool TQuery::FetchMore() {
    if (FetchOptions.Unidirectional)
        return FetchRows(1);
    return FetchRows(FetchingAll() ? -1 : std::max(FetchOptions.RowsetSize, 1));
}

// Lets go of the cursor and of its uses of the transaction; the error of the commit that ends one is
// raised once both uses have ended.
void TQuery::ReleaseCursor(bool success) {
    FBuilder.reset();
    FSpareRow.reset();
    if (FKeyset) {
        try {
            FKeyset->Clear();
        } catch (...) {
            success = false;
        }
    }
    if (FCursorOpen) {
        FCursorOpen = false;
        try {
            FCommand->CloseCursor();
        } catch (...) {
            success = false;
        }
    }
    TTransaction* tx = Transaction();
    FCursorShown = FCursorWrote = false;
    const bool mayHaveWritten = std::exchange(FMayWriteCursor, false);
    const bool reading = std::exchange(FUsingTransaction, false);
    const bool writing = std::exchange(FWritingCursor, false);
    if (!tx)
        return;
    // Rows the session counted stay written also when this cursor's read failed: the server keeps what a
    // procedure wrote before its error (as isql does), and the rows may be another statement's.
    const bool wroteCounted = !writing && mayHaveWritten && tx->BeginUseIfWrote();
    std::exception_ptr error;
    if (reading) {
        if (tx != FApplyTransaction)
            tx->RemoveUser(this);
        HoldError(error, [&] { tx->EndUse(TTxUse::Read, success); });
    }
    if (writing || wroteCounted)
        HoldError(error, [&] { tx->EndUse(TTxUse::Write, success || wroteCounted); });
    if (error)
        std::rethrow_exception(error);
}

void TQuery::InternalClose() {
    FAheadFigures.reset();
    FRowsOfSession.reset();
    std::exception_ptr error;
    HoldError(error, [this] { ReleaseCursor(true); });
    FUpdateCommands.clear();
    FServerOrder.clear();
    FServerTerms.clear();
    FKeysetColumn.clear();
    FKeyset.reset();
    if (error)
        std::rethrow_exception(error);
}

void TQuery::InternalRefresh() {
    if (UpdatesPending())
        RefuseWhileUpdatesPending(QStringLiteral("yenilemeden önce "));
    Reexecute(true, false);
}

void TQuery::Reexecute(bool keepPosition, bool sameRows) {
    // The same rows in another order: the current row stays current when it is among those read again.
    const TRowMark current = sameRows ? CurrentRowMark() : TRowMark{};
    ReleaseCursor(true);
    Store().Clear();
    TTransaction& tx = ActiveTransaction();
    tx.BeginUse(TTxUse::Read);
    FUsingTransaction = true;
    tx.AddUser(this);
    try {
        Execute();
        BeginCursorWrite(tx);
        FCursorOpen = FCommand->HasCursor();
        FRowsInServerOrder = true;
        if (FetchOptions.Mode == TFetchMode::fmAll)
            FetchRows(-1);
        else
            FetchMore();
        FCursorShown = FCursorOpen;
    } catch (...) {
        ReleaseCursor(false);
        ReplaceRows(false);
        throw;
    }
    ReplaceRows(keepPosition, sameRows);
    GoToMarkedRow(current);
}

// The session goes: the query closes whatever its details say, and a commit that fails is its caller's.
// Writing cursors of its transaction are read to their end first, so that all they write is kept.
void TQuery::SessionClosing() {
    std::exception_ptr error;
    if (TTransaction* tx = Transaction())
        HoldError(error, [tx] { tx->FinishWritingCursors(TCursorsFinished::MayWrite); });
    HoldError(error, [this] { CloseUnasked(); });
    HoldError(error, [this] { Unprepare(); });
    if (error)
        std::rethrow_exception(error);
}

// A hard end closes the server's cursor: keep what it still has to give. A cursor that cannot be read to
// its end does not stop the end someone else asked for: it is closed, and its error reported.
void TQuery::TransactionEnding(bool retaining) {
    if (!FCursorOpen || (retaining && FConnection->Driver().MultipleTransactions()))
        return;
    try {
        FetchRows(-1);
    } catch (...) {
        ReportUnheardError(QStringLiteral("%1: the rows not read before its transaction ended are lost")
                               .arg(NameForMessages()),
                           std::current_exception());
    }
}

TCursorWrites TQuery::CursorWrites() const {
    if (!FCursorOpen || !FCursorShown)
        return TCursorWrites::cwNone;
    if (FWritingCursor || FCursorWrote)
        return TCursorWrites::cwYes;
    return FMayWriteCursor ? TCursorWrites::cwMaybe : TCursorWrites::cwNone;
}

// A select writes only through the stored routines it runs: named in its text, or called by a view or a
// computed column it reads; an EXECUTE BLOCK is one of its own. Where the catalogue cannot say, it may.
bool TQuery::CursorMayWriteLater() {
    if (!FCursorOpen || !FMayWriteCursor)
        return false;
    if (!FMayWriteLater) {
        const QStringList names = SQLNames(FPreparedText);
        bool may = names.contains(QLatin1String("EXECUTE")) && names.contains(QLatin1String("BLOCK"));
        if (!may) {
            try {
                TTransaction& tx = ActiveTransaction();
                const QStringList calling = FConnection->Driver().RoutineCallingNames(tx.Handle());
                may = std::any_of(calling.begin(), calling.end(),
                                  [&](const QString& n) { return names.contains(n); });
            } catch (const EDatabaseError&) {
                may = true;
            }
        }
        FMayWriteLater = may;
    }
    return *FMayWriteLater;
}

// Read to its end, the cursor ends its uses of the transaction, which commits its rows. Where that fails
// the caller hears that the rows shown are not all stored, with the server's kind of error.
void TQuery::FinishCursorWrites() {
    try {
        FetchRows(-1);
    } catch (...) {
        const QString prefix =
            QStringLiteral("%1: not all the rows it wrote are stored: ").arg(NameForMessages());
        try {
            throw;
        } catch (const EDBEngineError& e) {
            throw EDBEngineError(prefix + e.Message(), e.Kind(), e.ErrorCode(), e.SQLState(), e.GDSCodes());
        } catch (const Exception& e) {
            throw EDatabaseError(prefix + e.Message());
        } catch (const std::exception& e) {
            throw EDatabaseError(prefix + QString::fromUtf8(e.what()));
        }
    }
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
    const QString name = NameForMessages();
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

void TQuery::CheckFieldWritable(const TField& field) const {
    if (UpdateOptions.ReadOnly || field.FieldKind() != TFieldKind::fkData ||
        !field.ProviderFlags.testFlag(pfInUpdate))
        return;
    const QString own = TUpdateSQLBuilder::TableOfOrigin(field.Origin);
    const QString table = UpdateTable();
    if (own.isEmpty() || table.isEmpty() || own.compare(table, Qt::CaseInsensitive) == 0)
        return;
    throw EDatabaseError(
        QStringLiteral("%1: Field '%2' (%3) cannot be modified: changes are written to table %4 only")
            .arg(NameForMessages(), field.DisplayName(), field.Origin, table));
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
    RunWrite(ActiveTransaction(), true, [&] { WriteRow(st, row); });
}

void TQuery::RunSavepoint(TSavepointStep step) {
    const QString sql = FConnection->Driver().SavepointSQL(step, QStringLiteral("QZ_WRITE"));
    if (!sql.isEmpty())
        UpdateCommand(sql).Execute(ActiveTransaction().Handle(), {});
}

// Runs one write, takes the values the server handed back and checks that it touched exactly its row.
void TQuery::WriteRow(const TUpdateStatement& st, TUpdateRow& row) {
    IDriverCommand& command = UpdateCommand(st.SQL);
    command.Execute(ActiveTransaction().Handle(), st.Params);
    if (command.HasCursor()) {
        std::vector<TColumnStorage> columns;
        for (const TFieldDef& d : command.Columns())
            columns.push_back(d.Storage);
        const TRecordLayout layout(std::move(columns));
        TRecordBuilder values(layout);
        row.Returned.assign(row.NewValues.size(), QVariant());
        if (command.Fetch(values)) {
            TRecord* returned = values.Build(0);
            for (size_t i = 0; i < st.ReturningColumns.size() && static_cast<int>(i) < layout.ColumnCount();
                 ++i)
                row.Returned[static_cast<size_t>(st.ReturningColumns[i])] =
                    layout.Raw(returned, static_cast<int>(i));
            FreeRecord(returned);
        }
        command.CloseCursor();
    }
    if (!st.ExpectOneRow || command.RowsAffected() == 1)
        return;
    const QString name = NameForMessages();
    if (command.RowsAffected() == 0)
        throw EDBEngineError(
            QStringLiteral("%1: The row was changed or deleted by another user (no row of %2 matched)")
                .arg(name, UpdateTable()),
            TDBErrorKind::ekNoDataFound, 0, QString());
    // A table without a key can hold the same row twice: writing one of them must not touch the others.
    throw EDBEngineError(
        QStringLiteral("%1: The row is not unique in %2 (%3 rows matched); nothing was written")
            .arg(name, UpdateTable())
            .arg(command.RowsAffected()),
        TDBErrorKind::ekOther, 0, QString());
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
    const QVariant value =
        query.FieldCount() > 0 && !query.IsEmpty() ? query.Fields()[0]->Value() : QVariant();
    query.Close(); // a commit that fails raises here: no value is handed out whose row is not stored
    return value;
}
