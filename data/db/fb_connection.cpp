#include "data/db/fb_connection.h"

#include "data/db/db_error.h"
#include "data/db/ending_signals.h"
#include "data/db/fb_api.h"
#include "data/db/fb_command.h"
#include "data/db/sql_text.h"
#include "platform/codepage.h"
#include "platform/string_list.h"

#include <utility>
#include <vector>

using namespace Firebird;
using fb::TParamBlock;

namespace {

class TFbTransaction : public IDriverTransaction {
public:
    explicit TFbTransaction(IAttachment* attachment) : FAttachment(attachment) {}
    ~TFbTransaction() override {
        if (FTransaction) {
            FTransaction->rollback(&FStatus);
            if (FStatus.Failed())
                FTransaction.reset();
            else
                FTransaction.release();
        }
    }

    void Start(const TTxOptions& options) override {
        TParamBlock tpb(FStatus, IXpbBuilder::TPB);
        tpb.Tag(options.ReadOnly ? isc_tpb_read : isc_tpb_write);
        switch (options.Isolation) {
        case TTxIsolation::xiRepeatableRead:
        case TTxIsolation::xiSnapshot:
            tpb.Tag(isc_tpb_concurrency);
            break;
        case TTxIsolation::xiSerializable:
            tpb.Tag(isc_tpb_consistency);
            break;
        default: // Firebird has no dirty read: read committed is the closest
            tpb.Tag(isc_tpb_read_committed);
            tpb.Tag(options.RecVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
        }
        if (options.Wait) {
            tpb.Tag(isc_tpb_wait);
            if (options.LockTimeout > 0)
                tpb.Int(isc_tpb_lock_timeout, options.LockTimeout);
        } else {
            tpb.Tag(isc_tpb_nowait);
        }
        FStatus.Check();
        FTransaction.reset(FAttachment->startTransaction(&FStatus, tpb.Length(), tpb.Buffer()));
        FStatus.Check();
    }

    void Commit() override { End(true); }
    void Rollback() override { End(false); }
    void CommitRetaining() override {
        FTransaction->commitRetaining(&FStatus);
        CheckEnd();
    }
    void RollbackRetaining() override {
        FTransaction->rollbackRetaining(&FStatus);
        CheckEnd();
    }
    bool Active() const override { return static_cast<bool>(FTransaction); }

    ITransaction* Native() const { return FTransaction.get(); }

private:
    void End(bool commit) {
        if (commit)
            FTransaction->commit(&FStatus);
        else
            FTransaction->rollback(&FStatus);
        if (!FStatus.Failed()) {
            FTransaction.release(); // commit and rollback release the interface themselves
            return;
        }
        if (!commit)
            FTransaction.reset(); // a rollback that failed (the link is gone) still ends it here
        CheckEnd();
    }

    // An end that failed because the link is gone ends the transaction too: the server rolls back what
    // it did not commit, and nothing can be done with it any more.
    void CheckEnd() {
        if (!FStatus.Failed())
            return;
        try {
            FStatus.Raise();
        } catch (const EDBEngineError& e) {
            if (e.Kind() == TDBErrorKind::ekServerGone)
                FTransaction.reset();
            throw;
        }
    }

    IAttachment* FAttachment;
    fb::TStatus FStatus;
    fb::TRef<ITransaction> FTransaction;
};

// The set of the session's text: a bare literal comes in it.
unsigned SessionCharset(fb::TStatus& status, IAttachment* attachment, ITransaction* transaction) {
    fb::TRef<IStatement> statement(attachment->prepare(&status, transaction, 0, "SELECT '' FROM RDB$DATABASE",
                                                       SQL_DIALECT_V6,
                                                       IStatement::PREPARE_PREFETCH_METADATA));
    status.Check();
    fb::TRef<IMessageMetadata> meta(statement->getOutputMetadata(&status));
    status.Check();
    const unsigned id = meta->getCharSet(&status, 0);
    status.Check();
    statement->free(&status);
    status.Check();
    statement.release();
    return id;
}

// The sum of the counts by table an answer to the attachment's operation counts gives; nullopt when it was
// cut short or tells of an error.
std::optional<quint64> SumOfCounts(const std::vector<unsigned char>& answer) {
    quint64 sum = 0;
    size_t at = 0;
    while (at < answer.size()) {
        const unsigned char item = answer[at++];
        if (item == isc_info_end)
            return sum;
        if (item == isc_info_truncated || item == isc_info_error || at + 2 > answer.size())
            return std::nullopt;
        const size_t length = answer[at] | size_t{answer[at + 1]} << 8;
        at += 2;
        if (at + length > answer.size())
            return std::nullopt;
        for (size_t pair = at; pair + 6 <= at + length; pair += 6) // a table's number, then its count
            sum += answer[pair + 2] | quint32{answer[pair + 3]} << 8 | quint32{answer[pair + 4]} << 16 |
                   quint32{answer[pair + 5]} << 24;
        at += length;
    }
    return std::nullopt;
}

} // namespace

struct TFbConnection::TImpl {
    fb::TStatus Status;
    fb::TRef<IAttachment> Attachment;
    std::shared_ptr<const TFbTextRules> Rules;
    // A sibling's, taken from its origin at the next open: the same set asked of the same database.
    std::shared_ptr<const TFbTextRules> KnownRules;
    TStringList Params; // as opened, for the siblings
};

// Learns which sets the session's text is in. NONE text is read in the session's set; a session of NONE
// reads it in the database's default set, or the system code page when that is NONE too.
void TFbConnection::ReadTextRules() {
    auto rules = std::make_shared<TFbTextRules>();
    rules->Session = rules->None = TFbCharset::ById(4); // for the catalogue's ASCII names meanwhile
    FImpl->Rules = rules;
    TFbTransaction transaction(Attachment());
    transaction.Start({TTxIsolation::xiUnspecified, true, true});
    const unsigned session = SessionCharset(FImpl->Status, Attachment(), transaction.Native());
    const TFbCharset* none = nullptr;
    if (session == 0) {
        const auto rows = DriverQuery(
            *this, &transaction, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"));
        const int id = rows.empty() ? -1 : TFbCharset::IdOfName(rows.front().value(0).toString());
        none = id > 0 ? TFbCharset::ById(unsigned(id)) : TFbCharset::ByCodePage(SystemCodePage());
    }
    auto result = std::make_shared<TFbTextRules>();
    result->Session = TFbCharset::ById(session);
    if (!result->Session)
        throw EDatabaseError(
            QStringLiteral("The Firebird character set number %1 of the connection is not supported")
                .arg(session));
    result->None = session != 0 ? result->Session : none ? none : TFbCharset::ById(0);
    FImpl->Rules = std::move(result);
}

TFbConnection::TFbConnection() : FImpl(std::make_unique<TImpl>()) {}

TFbConnection::~TFbConnection() {
    Close();
}

bool TFbConnection::Connected() const {
    return static_cast<bool>(FImpl->Attachment);
}

IAttachment* TFbConnection::Attachment() const {
    return FImpl->Attachment.get();
}

QString TFbConnection::DatabaseString(const TStringList& params) {
    const QString database = params.Values(QStringLiteral("Database"));
    const QString server = params.Values(QStringLiteral("Server")).trimmed();
    if (server.isEmpty())
        return database;
    const QString port = params.Values(QStringLiteral("Port")).trimmed();
    return (port.isEmpty() ? server : server + QLatin1Char('/') + port) + QLatin1Char(':') + database;
}

void TFbConnection::Open(const TStringList& params) {
    Close();
    FImpl->Params.Assign(params);
    fb::TStatus& status = FImpl->Status;
    const QString mode = params.Values(QStringLiteral("OpenMode")).trimmed().toLower();
    const bool create = mode == QLatin1String("create");
    const bool openOrCreate = mode == QLatin1String("openorcreate");
    auto dpb = [&](bool creating, TParamBlock& block) {
        const QString user = params.Values(QStringLiteral("User_Name"));
        const QString password = params.Values(QStringLiteral("Password"));
        const QString role = params.Values(QStringLiteral("RoleName"));
        const QString charset = params.Values(QStringLiteral("CharacterSet"));
        const QString timeout = params.Values(QStringLiteral("ConnectTimeout"));
        if (!user.isEmpty())
            block.Text(isc_dpb_user_name, user);
        if (!password.isEmpty())
            block.Text(isc_dpb_password, password);
        if (!role.isEmpty())
            block.Text(isc_dpb_sql_role_name, role);
        block.Text(isc_dpb_lc_ctype, charset.isEmpty() ? QStringLiteral("UTF8") : charset);
        block.Int(isc_dpb_connect_timeout, timeout.isEmpty() ? 15 : timeout.toInt());
        if (creating) {
            block.Text(isc_dpb_set_db_charset, charset.isEmpty() ? QStringLiteral("UTF8") : charset);
            block.Int(isc_dpb_sql_dialect, 3);
            const QString pageSize = params.Values(QStringLiteral("PageSize"));
            if (!pageSize.isEmpty())
                block.Int(isc_dpb_page_size, pageSize.toInt());
        }
        status.Check();
    };
    const QByteArray name = DatabaseString(params).toUtf8();
    fb::TRef<IProvider> provider(fb::Master()->getDispatcher());
    if (!create) {
        TParamBlock block(status, IXpbBuilder::DPB);
        dpb(false, block);
        {
            const TKeepEndingSignals keep;
            FImpl->Attachment.reset(
                provider->attachDatabase(&status, name.constData(), block.Length(), block.Buffer()));
        }
        if (!status.Failed()) {
            ReadTextRulesOrClose();
            return;
        }
        const bool missing = status.Get()->getErrors()[1] == isc_io_error;
        if (!openOrCreate || !missing)
            status.Raise();
        status.Get()->clearException();
    }
    TParamBlock block(status, IXpbBuilder::DPB);
    dpb(true, block);
    {
        const TKeepEndingSignals keep;
        FImpl->Attachment.reset(
            provider->createDatabase(&status, name.constData(), block.Length(), block.Buffer()));
    }
    status.Check();
    ReadTextRulesOrClose();
}

void TFbConnection::ReadTextRulesOrClose() {
    if (FImpl->KnownRules) {
        FImpl->Rules = std::exchange(FImpl->KnownRules, nullptr);
        return;
    }
    try {
        ReadTextRules();
    } catch (...) {
        Close();
        throw;
    }
}

void TFbConnection::Close() {
    if (!FImpl->Attachment)
        return;
    FImpl->Attachment->detach(&FImpl->Status);
    if (FImpl->Status.Failed()) {
        FImpl->Status.Get()->clearException();
        FImpl->Attachment.reset();
    } else {
        FImpl->Attachment.release();
    }
}

std::unique_ptr<IDriverConnection> TFbConnection::OpenSibling() const {
    TStringList params;
    params.Assign(FImpl->Params);
    params.SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open")); // the database is there now
    auto sibling = std::make_unique<TFbConnection>();
    sibling->FImpl->KnownRules = FImpl->Rules; // no query for them on each login
    sibling->Open(params);
    return sibling;
}

// The server stops the session's running request at its next check; a session with nothing running
// answers with an error, which says nothing here.
void TFbConnection::CancelRunning() {
    if (!Connected())
        return;
    fb::TStatus status;
    Attachment()->cancelOperation(&status, fb_cancel_raise);
}

// The client closes its end: the waiting call returns with a network error, and the server drops the
// attachment, its statement and its transactions.
void TFbConnection::AbortRunning() {
    if (!Connected())
        return;
    fb::TStatus status;
    Attachment()->cancelOperation(&status, fb_cancel_abort);
}

// The server counts the rows each attachment inserted, updated and deleted, table by table, whatever
// statement, procedure or trigger wrote them.
std::optional<quint64> TFbConnection::RowsWritten() {
    if (!Connected())
        return std::nullopt;
    static const unsigned char items[] = {isc_info_insert_count, isc_info_update_count,
                                          isc_info_delete_count};
    std::vector<unsigned char> answer(1024);
    fb::TStatus status;
    // The client may answer the first ask with the error of rows it fetched ahead for an open cursor
    // (which that cursor still gets): ask once more.
    bool askedAgain = false;
    for (;;) {
        Attachment()->getInfo(status.Get(), sizeof items, items, static_cast<unsigned>(answer.size()),
                              answer.data());
        if (status.Failed()) {
            if (std::exchange(askedAgain, true))
                return std::nullopt;
            status.Get()->clearException();
            continue;
        }
        if (const std::optional<quint64> sum = SumOfCounts(answer))
            return sum;
        if (answer.size() >= 0x10000 * 4)
            return std::nullopt;
        answer.resize(answer.size() * 4);
    }
}

std::unique_ptr<IDriverTransaction> TFbConnection::CreateTransaction() {
    if (!Connected())
        throw EDatabaseError(QStringLiteral("The Firebird connection is not open"));
    return std::make_unique<TFbTransaction>(Attachment());
}

std::unique_ptr<IDriverCommand> TFbConnection::CreateCommand() {
    if (!Connected())
        throw EDatabaseError(QStringLiteral("The Firebird connection is not open"));
    return std::make_unique<TFbCommand>(Attachment(), FImpl->Rules);
}

namespace {

// Whether a source column holds one of the words by which code reads its session (case-blind).
QString ReadsSessionIn(const QString& column) {
    QStringList terms;
    for (const QString& word : SessionStateWords())
        terms << QStringLiteral("%1 CONTAINING '%2'").arg(column, word); // constant words, no input
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The names seeds gives (rows of a name and level 0), and what depends on them a few levels up. A
// computed column depends on what it calls under its own field's name (type 3, a name the server made),
// which stands for every table and view showing that field.
QString WithDependents(const QString& seeds) {
    return QStringLiteral("WITH RECURSIVE B (N, L) AS (%1 "
                          "UNION ALL "
                          "SELECT D.RDB$DEPENDENT_NAME, B.L + 1 FROM RDB$DEPENDENCIES D "
                          "JOIN B ON D.RDB$DEPENDED_ON_NAME = B.N WHERE B.L < 8 "
                          "UNION ALL "
                          "SELECT R.RDB$RELATION_NAME, B.L + 1 FROM RDB$RELATION_FIELDS R "
                          "JOIN B ON R.RDB$FIELD_SOURCE = B.N WHERE B.L < 8 AND B.N STARTING WITH 'RDB$') "
                          "SELECT DISTINCT TRIM(N) FROM B")
        .arg(seeds);
}

QStringList NamesOf(IDriverConnection& connection, IDriverTransaction* transaction, const QString& sql) {
    QStringList names;
    for (const QVariantList& row : DriverQuery(connection, transaction, sql))
        names << row.value(0).toString();
    return names;
}

} // namespace

// Global temporary tables (relation types 4, ON COMMIT PRESERVE ROWS, and 5, ON COMMIT DELETE ROWS), the
// tables and views with a computed column, and the views, procedures, functions and packages, whose source
// reads the session (its context variables, the connection's or transaction's number, the monitoring
// tables), and what depends on them. That is all of the server's kept source a select runs: triggers,
// defaults and checks run only where rows are written.
QStringList TFbConnection::SessionBoundNames(IDriverTransaction* transaction) {
    static const QString sql = WithDependents(
        QStringLiteral("SELECT RDB$RELATION_NAME, 0 FROM RDB$RELATIONS WHERE RDB$RELATION_TYPE IN (4, 5) "
                       "OR (RDB$VIEW_BLR IS NOT NULL AND %1) "
                       "UNION ALL SELECT RDB$PROCEDURE_NAME, 0 FROM RDB$PROCEDURES WHERE %2 "
                       "UNION ALL SELECT RDB$FUNCTION_NAME, 0 FROM RDB$FUNCTIONS WHERE %3 "
                       "UNION ALL SELECT RDB$PACKAGE_NAME, 0 FROM RDB$PACKAGES WHERE %4 "
                       "UNION ALL SELECT R.RDB$RELATION_NAME, 0 FROM RDB$RELATION_FIELDS R "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                       "WHERE F.RDB$COMPUTED_BLR IS NOT NULL AND %5")
            .arg(ReadsSessionIn(QStringLiteral("RDB$VIEW_SOURCE")),
                 ReadsSessionIn(QStringLiteral("RDB$PROCEDURE_SOURCE")),
                 ReadsSessionIn(QStringLiteral("RDB$FUNCTION_SOURCE")),
                 ReadsSessionIn(QStringLiteral("RDB$PACKAGE_BODY_SOURCE")),
                 ReadsSessionIn(QStringLiteral("F.RDB$COMPUTED_SOURCE"))));
    return NamesOf(*this, transaction, sql);
}

// The user's procedures, functions (external ones too) and packages, and what depends on them. A select
// naming none of these only reads.
QStringList TFbConnection::RoutineCallingNames(IDriverTransaction* transaction) {
    static const QString sql = WithDependents(QStringLiteral(
        "SELECT RDB$PROCEDURE_NAME, 0 FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "UNION ALL SELECT RDB$FUNCTION_NAME, 0 FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "UNION ALL SELECT RDB$PACKAGE_NAME, 0 FROM RDB$PACKAGES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    return NamesOf(*this, transaction, sql);
}

// One statement for the three lists: a table's first open waits for a single round trip. A result
// describes a NUMERIC or DECIMAL column only by its storage (18 digits for a DECIMAL(15,3)).
TTableKeyInfo TFbConnection::TableKeyInfo(IDriverTransaction* transaction, const QString& table) {
    TTableKeyInfo info;
    const std::vector<TParamValue> params{
        {table, TFieldType::ftString}, {table, TFieldType::ftString}, {table, TFieldType::ftString}};
    for (const QVariantList& row :
         DriverQuery(*this, transaction,
                     QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME), 0, S.RDB$FIELD_POSITION "
                                    "FROM RDB$RELATION_CONSTRAINTS C "
                                    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                    "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                    "UNION ALL "
                                    "SELECT TRIM(RDB$FIELD_NAME), 1, 0 FROM RDB$RELATION_FIELDS "
                                    "WHERE RDB$RELATION_NAME = ? AND RDB$IDENTITY_TYPE IS NOT NULL "
                                    "UNION ALL "
                                    "SELECT TRIM(R.RDB$FIELD_NAME), 2, F.RDB$FIELD_PRECISION "
                                    "FROM RDB$RELATION_FIELDS R "
                                    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                    "WHERE R.RDB$RELATION_NAME = ? AND F.RDB$FIELD_PRECISION > 0 "
                                    "ORDER BY 2, 3"),
                     params)) {
        const QString column = row.value(0).toString();
        switch (row.value(1).toInt()) {
        case 0:
            info.KeyColumns << column;
            break;
        case 1:
            info.AutoIncColumns << column;
            break;
        default:
            info.Precisions.insert(column.toUpper(), row.value(2).toInt());
        }
    }
    return info;
}

Firebird::ITransaction* FbTransactionOf(IDriverTransaction* transaction) {
    auto* fbTransaction = dynamic_cast<TFbTransaction*>(transaction);
    if (!fbTransaction || !fbTransaction->Native())
        throw EDatabaseError(QStringLiteral("The Firebird statement has no active transaction"));
    return fbTransaction->Native();
}
