#include "data/qz_ad_query.h"

#include "data/db/connection.h"
#include "data/debug_trace_channel.h"
#include "data/sql_dialect.h"
#include "data/sql_param.h"
#include "data/sql_trace.h"

TQzAdQuery::TQzAdQuery(TComponent* AOwner) : TQuery(AOwner) {
    InstallErrorHandlers();
}

// Each handler keeps the error's text and then calls the handler that was there before it; a handler
// assigned later replaces it.
void TQzAdQuery::InstallErrorHandlers() {
    OnExecuteError = [this, previous = OnExecuteError](TDataSet* DataSet, EDatabaseError& E) {
        FLastError = E.Message();
        previous(DataSet, E);
    };
    OnPostError = [this, previous = OnPostError](TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
        FLastError = E.Message();
        previous(DataSet, E, Action);
    };
    OnUpdateError = [this, previous = OnUpdateError](TDataSet* DataSet, EDatabaseError& E, TUpdateKind Kind,
                                                     TUpdateAction& Action) {
        FLastError = E.Message();
        previous(DataSet, E, Kind, Action);
    };
    OnReconcileError = [this, previous = OnReconcileError](TDataSet* DataSet, EDatabaseError& E,
                                                           TUpdateKind Kind, TReconcileAction& Action) {
        FLastError = E.Message();
        Action = TReconcileAction::raAbort;
        previous(DataSet, E, Kind, Action);
    };
}

void TQzAdQuery::Qz_CreateNewIndex(const QString& aIndexName, const QString& aFieldName, bool aSelected,
                                   bool aDescending) {
    TIndexDef& index =
        AddIndex(aIndexName, aFieldName, aDescending ? TIndexOptions(ixDescending) : TIndexOptions());
    index.Active = true;
    if (aSelected)
        SetIndexName(aIndexName);
}

QString TQzAdQuery::GetPrimaryKey() const {
    for (TField* f : Fields())
        if (f->ProviderFlags.testFlag(pfInKey))
            return f->FieldName();
    return {};
}

int TQzAdQuery::ApplyUpdates(int maxErrors) {
    FLastError.clear();
    return TQuery::ApplyUpdates(maxErrors);
}

// ---- open and execute ----

void TQzAdQuery::DoBeforeOpen() {
    RunSteps();
}

// Executing a command goes through the same steps as opening.
void TQzAdQuery::DoBeforeExecute() {
    RunSteps();
    TQuery::DoBeforeExecute();
}

void TQzAdQuery::RunSteps() {
    DebugViewerTrace(QStringLiteral("-----------------"));
    DebugViewerTrace(QStringLiteral("BeforeOpen-Before"), Name());
    TQuery::DoBeforeOpen();
    Rewrite();
    TraceStatement();
}

// The query then holds the rewritten text; rewriting it again changes nothing, so a text that is already
// rewritten keeps its prepared statement.
void TQzAdQuery::Rewrite() {
    if (!Connection())
        return;
    const QString driver = Connection()->ActualDriverName();
    const QString text = SQL().Text();
    const QString rewritten = SQLDialectConvertQuery(driver, text);
    if (rewritten != text)
        SQL().SetText(rewritten);
    ConvertSqlParams(driver, Params());
}

// Tracing never stops the query.
void TQzAdQuery::TraceStatement() const {
    try {
        const QString sql = SQL().ToStringList().join(QStringLiteral("\r\n"));
        DebugViewerTrace(sql);
        TQzSqlTrace().TraceQuery(sql, SqlParamTexts(Params()));
    } catch (...) {
    }
}

void TQzAdQuery::DoAfterExecute() {
    DebugViewerTrace(QStringLiteral("AfterExecute"));
    TQuery::DoAfterExecute();
}

void TQzAdQuery::DoAfterOpen() {
    TQuery::DoAfterOpen();
    DebugViewerTrace(QStringLiteral("AfterOpen-After"), Name());
}

void TQzAdQuery::DoBeforePost() {
    DebugViewerTrace(QStringLiteral("BeforePost-Before"), Name());
    TQuery::DoBeforePost();
}

void TQzAdQuery::DoAfterPost() {
    TQuery::DoAfterPost();
    DebugViewerTrace(QStringLiteral("AfterPost-After"), Name());
}

void TQzAdQuery::DoBeforeScroll() {
    DebugViewerTrace(QStringLiteral("BeforeScroll-Before"), Name());
    TQuery::DoBeforeScroll();
}

void TQzAdQuery::DoAfterScroll() {
    TQuery::DoAfterScroll();
    DebugViewerTrace(QStringLiteral("AfterScroll-After"), Name());
}

// ---- refresh ----

void TQzAdQuery::DoBeforeRefresh() {
    SetRefreshKey();
    TQuery::DoBeforeRefresh();
}

// A query that selects by its key ("ID=:ID") re-reads the current record: the key's parameter takes the
// current key value, as a 64-bit integer so that no narrower type sticks to it.
void TQzAdQuery::SetRefreshKey() {
    const QString key = GetPrimaryKey();
    TField* field = key.isEmpty() ? nullptr : FieldByName(key);
    if (!field || !IsIntegerType(field->DataType()) || field->IsNull())
        return;
    const qint64 value = field->AsLargeInt();
    QString text = SQL().Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    const QString pattern = key + QStringLiteral("=:");
    const qsizetype at = text.indexOf(pattern);
    if (at < 0)
        return;
    const qsizetype start = at + pattern.size();
    qsizetype end = text.indexOf(u' ', start);
    if (end < 0)
        end = text.size();
    const QString name = text.mid(start, end - start).trimmed();
    TParam* param = name.isEmpty() ? nullptr : Params().FindParam(name);
    if (param)
        param->SetAsLargeInt(value);
}
