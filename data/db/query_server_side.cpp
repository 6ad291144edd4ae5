// Work a query hands to its server instead of reading every row: figures of numeric columns and the order
// of the rows. Both run the query's own statement as a derived table, its parameters bound as they are;
// columns are named from the result's own description, quoted by the driver.

#include "data/db/connection.h"
#include "data/db/figure_job.h"
#include "data/db/keyset_rows.h"
#include "data/db/query.h"
#include "data/db/server_figures.h"
#include "data/db/session_pool.h"
#include "data/db/sql_text.h"

#include <algorithm>
#include <thread>

namespace {

// The alias of the derived table the statement becomes.
const QString DerivedAlias = QStringLiteral("QZ_ROWS");

// Types whose order on the server is the client's: numbers, dates and times, Booleans. Texts follow the
// client's Turkish collation, which the server's collations do not.
bool OrderedAlike(TFieldType type) {
    return IsNumericType(type) || IsDateTimeType(type) || type == TFieldType::ftBoolean;
}

} // namespace

QString TQuery::RunText() const {
    if (FServerOrder.isEmpty())
        return FSQL.Text();
    return OrderedText(FKeysetColumn.isEmpty() ? QStringLiteral("*") : FKeysetColumn);
}

QString TQuery::OrderedText(const QString& select) const {
    return QStringLiteral("SELECT ") + select + QStringLiteral(" FROM ") + DerivedTable() +
           QStringLiteral(" ORDER BY ") + FServerOrder;
}

bool TQuery::ServerSideReady() const {
    const TDataSetState state = State();
    return (state == TDataSetState::dsBrowse || state == TDataSetState::dsOpening) && FConnection &&
           !CachedUpdates() && ShowsEveryRow() && !FetchOptions.Unidirectional &&
           SQLFirstWords(FSQL.Text()) == QLatin1String("SELECT");
}

// The statement as a derived table; on lines of its own, so that a closing line comment stays closed.
QString TQuery::DerivedTable() const {
    QString text = FSQL.Text().trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    return QStringLiteral("(\n") + text + QStringLiteral("\n) ") + DerivedAlias;
}

// A result column as the derived table's column, or "" when its name is missing or not unique (the
// server could not tell which one is meant).
QString TQuery::DerivedColumn(int column) const {
    const TFieldDefs& defs = FieldDefs();
    if (column < 0 || column >= static_cast<int>(defs.size()))
        return {};
    const QString& name = defs[static_cast<size_t>(column)].Name;
    if (name.isEmpty())
        return {};
    int same = 0;
    for (const TFieldDef& d : defs)
        same += d.Name.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return same == 1 ? DerivedName(name) : QString();
}

QString TQuery::DerivedName(const QString& name) const {
    return DerivedAlias + QLatin1Char('.') + FConnection->Driver().QuoteName(name);
}

namespace {

const std::pair<TFigureKind, const char*> Aggregates[] = {{fkSum, "SUM"}, {fkMin, "MIN"}, {fkMax, "MAX"}};

// The parameters of a part's range of keys.
const QString FigureKeyFrom = QStringLiteral("QZ_KEY_FROM");
const QString FigureKeyTo = QStringLiteral("QZ_KEY_TO");

} // namespace

QString TQuery::FigureAggregate(const std::vector<TField*>& fields,
                                const std::vector<unsigned>& kinds) const {
    if (kinds.size() != fields.size())
        return {};
    QStringList columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (kinds[i] == fkNone) {
            columns << QString(); // the count serves it
            continue;
        }
        const TFieldDef* def = fields[i] ? ColumnDef(*fields[i]) : nullptr;
        const QString column = def ? DerivedColumn(static_cast<int>(def - FieldDefs().data())) : QString();
        if (column.isEmpty() || !IsNumericType(def->DataType))
            return {};
        columns << column;
    }
    return FigureSelect(columns, kinds);
}

QString TQuery::FigureSelect(const QStringList& columns, const std::vector<unsigned>& kinds) const {
    QStringList select{QStringLiteral("COUNT(*)")};
    for (size_t i = 0; i < kinds.size(); ++i)
        for (const auto& [kind, aggregate] : Aggregates)
            if (kinds[i] & kind)
                // one pass: a "%" in a quoted column name stays as it is
                select << QStringLiteral("%1(%2)").arg(QLatin1String(aggregate),
                                                       columns[static_cast<qsizetype>(i)]);
    return QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
           DerivedTable();
}

bool TQuery::ServerFigures(const std::vector<TField*>& fields, const std::vector<unsigned>& kinds,
                           qint64& count, std::vector<TColumnFigures>& figures) {
    FFigureStatements = 0;
    if (!ServerSideReady())
        return false;
    const QString aggregate = FigureAggregate(fields, kinds);
    if (aggregate.isEmpty())
        return false;
    std::vector<TFigureRow> rows;
    try {
        rows = ActiveTransaction().InUse(TTxUse::Read, [&] { return FigureRows(aggregate); });
    } catch (const EDatabaseError&) {
        FFigureStatements = 0;
        return false; // a statement the server will not take as a derived table: the rows are walked
    }
    CombineFigureRows(rows, kinds, count, figures);
    return true;
}

// The rows a session beside the query's own sees are the query's: it reads committed rows and wrote none,
// and they are not its session's own.
bool TQuery::FiguresBeside() {
    return ServerSideReady() && FConnection->Driver().OpensSiblings() &&
           ActiveTransaction().SeesOnlyCommitted() && !RowsOfSession();
}

bool TQuery::RowsOfSession() {
    if (FRowsOfSession)
        return *FRowsOfSession;
    const QStringList names = SQLNames(FSQL.Text());
    bool own = ReadsSessionState(names);
    if (!own) {
        try {
            TTransaction& tx = ActiveTransaction();
            const QStringList bound =
                tx.InUse(TTxUse::Read, [&] { return FConnection->Driver().SessionBoundNames(tx.Handle()); });
            own =
                std::any_of(bound.begin(), bound.end(), [&](const QString& n) { return names.contains(n); });
        } catch (const EDatabaseError&) {
            own = true; // where the catalogue does not say, the figures stay with the own session
        }
    }
    if (Active())
        FRowsOfSession = own;
    return own;
}

namespace {

bool SameFigureStatement(const TFigureJob::TStatement& a, const TFigureJob::TStatement& b) {
    auto sameOptions = [](const TTxOptions& x, const TTxOptions& y) {
        return x.Isolation == y.Isolation && x.RecVersion == y.RecVersion && x.ReadOnly == y.ReadOnly &&
               x.Wait == y.Wait && x.LockTimeout == y.LockTimeout;
    };
    auto sameParts = [](const TFigureJob::TPart& x, const TFigureJob::TPart& y) {
        return x.Sql == y.Sql && std::equal(x.Params.begin(), x.Params.end(), y.Params.begin(),
                                            y.Params.end(), [](const TParamValue& p, const TParamValue& q) {
                                                return p.DataType == q.DataType && p.Value == q.Value &&
                                                       p.Value.isNull() == q.Value.isNull();
                                            });
    };
    return a.Kinds == b.Kinds && sameOptions(a.Options, b.Options) &&
           std::equal(a.Parts.begin(), a.Parts.end(), b.Parts.begin(), b.Parts.end(), sameParts);
}

} // namespace

// The job of statements: ahead where it runs the same, else a new one (ahead stopped).
std::unique_ptr<TFigureJob> TQuery::MakeFigureJob(std::vector<TDriverStatement> statements,
                                                  const std::vector<unsigned>& kinds,
                                                  std::function<void()> done,
                                                  std::unique_ptr<TFigureJob> ahead) {
    TFigureJob::TStatement job{{}, SiblingOptions(), kinds};
    for (TDriverStatement& statement : statements)
        job.Parts.push_back({std::move(statement.Sql), std::move(statement.Params)});
    if (ahead && SameFigureStatement(ahead->Statement(), job)) {
        ahead->SetDone(std::move(done));
        return ahead;
    }
    ahead.reset(); // before the new job lends a session: the stopped one's is closed, not lent
    return std::make_unique<TFigureJob>(*FConnection->Siblings(), std::move(job), std::move(done));
}

std::unique_ptr<TFigureJob> TQuery::StartServerFigures(const std::vector<TField*>& fields,
                                                       const std::vector<unsigned>& kinds,
                                                       std::function<void()> done) {
    // The job begun as the query opened serves only this first ask over its rows; else it stops here.
    std::unique_ptr<TFigureJob> ahead = std::move(FAheadFigures);
    if (ahead && FAheadRows != RowsVersion())
        ahead.reset();
    if (!FExpectedFields.isEmpty() && fields.size() == kinds.size()) {
        FExpectedFields.clear();
        for (const TField* field : fields)
            FExpectedFields << (field ? field->FieldName() : QString());
        FExpectedKinds = kinds;
    }
    if (!FiguresBeside())
        return nullptr;
    const QString aggregate = FigureAggregate(fields, kinds);
    if (aggregate.isEmpty())
        return nullptr;
    std::vector<TDriverStatement> statements;
    try {
        if (const std::vector<qint64> cuts = FigureCuts(); !cuts.empty())
            statements = PartStatements(aggregate, cuts);
    } catch (const std::exception&) {
        // the range of keys could not be probed: one statement does all the rows
    }
    if (statements.empty())
        statements.push_back(DriverStatement(aggregate));
    return MakeFigureJob(std::move(statements), kinds, std::move(done), std::move(ahead));
}

void TQuery::ExpectServerFigures(const QStringList& fieldNames, const std::vector<unsigned>& kinds) {
    FExpectedFields = fieldNames.size() == static_cast<qsizetype>(kinds.size()) ? fieldNames : QStringList();
    FExpectedKinds = kinds;
    if (FExpectedFields.isEmpty() || !FConnection || !FConnection->Connected() ||
        !FConnection->Driver().OpensSiblings() || CachedUpdates())
        return;
    if (TSessionPool* pool = FConnection->Siblings())
        pool->OpenAhead();
}

// The figures expected, by the fields' names as the result will name them; where the result names
// them otherwise, StartServerFigures asks for another statement and stops this one.
void TQuery::StartExpectedFigures() {
    FAheadFigures.reset();
    if (FExpectedFields.isEmpty() || FigurePartCount() > 1 || !FiguresBeside())
        return;
    QStringList columns;
    for (qsizetype i = 0; i < FExpectedFields.size(); ++i) {
        const QString& name = FExpectedFields[i];
        if (FExpectedKinds[static_cast<size_t>(i)] == fkNone)
            columns << QString();
        else if (name.isEmpty())
            return;
        else
            columns << DerivedName(name);
    }
    try {
        std::vector<TDriverStatement> statements{DriverStatement(FigureSelect(columns, FExpectedKinds))};
        FAheadFigures = MakeFigureJob(std::move(statements), FExpectedKinds, nullptr, nullptr);
        FAheadRows = RowsVersion();
    } catch (const std::exception&) {
        // no thread to start: the figures are worked out when asked for
    }
}

TQuery::TDriverStatement
TQuery::DriverStatement(const QString& text, const std::vector<std::pair<QString, TParamValue>>& own) const {
    const QString sql = FConnection->TransformSQL(text);
    const std::vector<TSQLParamRef> refs = FindSQLParams(sql);
    TDriverStatement statement{SQLWithMarkers(sql, refs), {}};
    for (const TSQLParamRef& ref : refs) {
        const auto named = std::find_if(own.begin(), own.end(), [&](const auto& p) {
            return p.first.compare(ref.Name, Qt::CaseInsensitive) == 0;
        });
        const TParam* param = FParams.FindParam(ref.Name);
        statement.Params.push_back(named != own.end() ? named->second
                                   : param            ? TParamValue{param->Value(), param->DataType()}
                                                      : TParamValue{});
    }
    return statement;
}

std::vector<TFigureRow> TQuery::FigureRows(const QString& aggregate) {
    try {
        if (const std::vector<qint64> cuts = FigureCuts(); !cuts.empty()) {
            std::vector<TFigureRow> rows = FigureRowsInParts(aggregate, cuts);
            FFigureStatements = static_cast<int>(rows.size());
            return rows;
        }
    } catch (const std::exception&) {
        // the statement alone says whether the server takes it, as it did before parts were tried
    }
    FFigureStatements = 1;
    const TDriverStatement statement = DriverStatement(aggregate);
    return {
        RunFigureRow(FConnection->Driver(), ActiveTransaction().Handle(), statement.Sql, statement.Params)};
}

int TQuery::FigurePartCount() const {
    return FigureOptions.Parts > 0 ? FigureOptions.Parts
                                   : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                                TFigureOptions::AutoParts);
}

std::vector<qint64> TQuery::FigureCuts() {
    IDriverConnection& driver = FConnection->Driver();
    const int parts = FigurePartCount();
    if (parts < 2 || !driver.OpensSiblings() || !ActiveTransaction().SeesOnlyCommitted() ||
        !SelectsRowsOneByOne(FSQL.Text()) || KeysetColumn().isEmpty() || RowsOfSession())
        return {};
    const TFieldDef& key = FieldDefs()[static_cast<size_t>(FUniqueKey)];
    if (!IsIntegerType(key.DataType) || key.BaseColumn.isEmpty())
        return {};
    const std::optional<TKeyRange> range =
        ProbeKeyRange(driver, ActiveTransaction().Handle(), driver.QuoteName(key.BaseTable),
                      driver.QuoteName(key.BaseColumn), key.DataType, FigureOptions.PartsFrom);
    return range ? KeyCuts(*range, parts) : std::vector<qint64>{};
}

// A sibling session's transaction: read-only, reading committed rows as the query's does.
TTxOptions TQuery::SiblingOptions() {
    TTxOptions options;
    options.Isolation = TTxIsolation::xiReadCommitted;
    options.RecVersion = ActiveTransaction().Options.RecVersion;
    options.ReadOnly = true;
    return options;
}

// The aggregate over each range of keys the cuts make, in the order of the ranges.
std::vector<TQuery::TDriverStatement> TQuery::PartStatements(const QString& aggregate,
                                                             const std::vector<qint64>& cuts) const {
    const QString key = DerivedColumn(FUniqueKey);
    const TFieldType keyType = FieldDefs()[static_cast<size_t>(FUniqueKey)].DataType;
    std::vector<TDriverStatement> statements;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        QStringList range;
        std::vector<std::pair<QString, TParamValue>> bounds;
        if (i > 0) {
            range << key + QStringLiteral(" >= :") + FigureKeyFrom;
            bounds.push_back({FigureKeyFrom, {static_cast<qlonglong>(cuts[i - 1]), keyType}});
        }
        if (i < cuts.size()) {
            range << key + QStringLiteral(" < :") + FigureKeyTo;
            bounds.push_back({FigureKeyTo, {static_cast<qlonglong>(cuts[i]), keyType}});
        }
        statements.push_back(DriverStatement(
            aggregate + QStringLiteral("\nWHERE ") + range.join(QStringLiteral(" AND ")), bounds));
    }
    return statements;
}

// The first part runs on the query's own session and transaction; the others each on a session of the
// pool, in a read-only transaction that reads committed rows as the query's does.
std::vector<TFigureRow> TQuery::FigureRowsInParts(const QString& aggregate, const std::vector<qint64>& cuts) {
    const std::vector<TDriverStatement> statements = PartStatements(aggregate, cuts);
    const TTxOptions options = SiblingOptions();
    std::vector<TFigureRow> rows(statements.size());
    FConnection->Siblings()->RunBeside(
        cuts.size(),
        [&](size_t i, IDriverConnection& session) {
            const TDriverStatement& part = statements[i + 1];
            std::unique_ptr<IDriverTransaction> transaction = session.CreateTransaction();
            transaction->Start(options);
            rows[i + 1] = RunFigureRow(session, transaction.get(), part.Sql, part.Params);
            transaction->Commit();
        },
        [&] {
            rows[0] = RunFigureRow(FConnection->Driver(), ActiveTransaction().Handle(), statements[0].Sql,
                                   statements[0].Params);
        });
    return rows;
}

// The columns the server orders by: the keys, then the columns of the order the rows are in, so that rows
// alike in the keys stay in the order they had, as in the client's stable sort.
std::vector<TQuery::TSortKey> TQuery::ServerSortTerms(const std::vector<TSortKey>& keys) const {
    std::vector<TSortKey> terms = keys;
    for (const TSortKey& before : FServerTerms)
        if (std::none_of(terms.begin(), terms.end(),
                         [&](const TSortKey& k) { return k.Column == before.Column; }))
            terms.push_back(before);
    return terms;
}

// The server's ORDER BY, or "" where the client must sort. Rows alike in every term follow the table's key.
// Nulls need no term of their own: Firebird, SQLite and SQL Server put them first going up and last going
// down, as the client does (SQL Server has no NULLS FIRST to say it).
QString TQuery::ServerOrderFor(const std::vector<TSortKey>& terms) const {
    if (!ServerSideReady())
        return {};
    QStringList order;
    for (const TSortKey& k : terms) {
        const QString column = DerivedColumn(k.Column);
        if (column.isEmpty() || !OrderedAlike(FieldDefs()[static_cast<size_t>(k.Column)].DataType))
            return {};
        order << column + (k.Descending ? QStringLiteral(" DESC") : QString());
    }
    const TFieldDefs& defs = FieldDefs();
    for (int c = 0; c < static_cast<int>(defs.size()); ++c) {
        const bool used =
            std::any_of(terms.begin(), terms.end(), [&](const TSortKey& k) { return k.Column == c; });
        if (!defs[static_cast<size_t>(c)].InKey || used)
            continue;
        const QString column = DerivedColumn(c);
        if (column.isEmpty())
            return {};
        order << column;
    }
    return order.join(QStringLiteral(", "));
}

bool TQuery::OrderAtSource(const std::vector<TSortKey>& keys) {
    std::vector<TSortKey> terms = ServerSortTerms(keys);
    const QString order = ServerOrderFor(terms);
    if (order == FServerOrder && !order.isEmpty() && FRowsInServerOrder)
        return true; // the rows already come in this order
    // The rows come again in the transaction that read them: the same rows, with no commit and new
    // start between.
    FRowsInServerOrder = !order.isEmpty() && ActiveTransaction().InUse(TTxUse::Read, [&] {
        return RunInServerOrder(order, std::move(terms));
    });
    return FRowsInServerOrder; // else the client sorts them
}

// Where the key is unique for the rows, the server sorts the key alone and the rows are read by key;
// otherwise (or where it refuses those statements) it sorts whole rows.
bool TQuery::RunInServerOrder(const QString& order, std::vector<TSortKey> terms) {
    const QString previous = std::exchange(FServerOrder, order);
    const QString previousKey = std::exchange(FKeysetColumn, KeysetColumn());
    TPreparedCommand prepared;
    std::unique_ptr<TKeysetRows> keyset;
    if (!FKeysetColumn.isEmpty()) {
        try {
            prepared = PrepareCommand(RunText());
            keyset = MakeKeyset();
        } catch (const EDatabaseError&) {
            FKeysetColumn.clear();
            prepared = {};
        }
    }
    if (!prepared.Command) {
        try {
            prepared = PrepareCommand(RunText());
        } catch (const EDatabaseError&) {
            FServerOrder = previous; // a statement the server will not order as a derived table
            FKeysetColumn = previousKey;
            return false;
        }
    }
    FServerTerms = std::move(terms);
    ReleaseCursor(true);
    FKeyset = std::move(keyset);
    InstallCommand(std::move(prepared), RunText());
    Reexecute(false, true);
    return true;
}

QString TQuery::KeysetColumn() const {
    if (FUniqueKey < 0 || !FConnection->Driver().SortsWholeRows() || !SelectsFromOneTable(FSQL.Text()))
        return {};
    const TFieldDefs& defs = FieldDefs();
    const QString& table = defs[static_cast<size_t>(FUniqueKey)].BaseTable;
    for (const TFieldDef& d : defs)
        if (!d.BaseTable.isEmpty() && d.BaseTable.compare(table, Qt::CaseInsensitive) != 0)
            return {};
    return DerivedColumn(FUniqueKey);
}

std::unique_ptr<TKeysetRows> TQuery::MakeKeyset() {
    QString markers = QStringLiteral("?");
    for (int i = 1; i < TKeysetRows::BatchSize; ++i)
        markers += QStringLiteral(", ?");
    TPreparedCommand byKey = PrepareCommand(QStringLiteral("SELECT * FROM ") + DerivedTable() +
                                            QStringLiteral(" WHERE %1 IN (%2)").arg(FKeysetColumn, markers));
    TPreparedCommand ordered = PrepareCommand(OrderedText(QStringLiteral("*")));
    return std::make_unique<TKeysetRows>(std::move(byKey.Command), std::move(ordered.Command), FUniqueKey,
                                         [this] { return BoundParams(); });
}
