// TQzGenelCmp: record counts over a statement or a table, record numbering and generator maintenance.
#include "data/db/connection.h"
#include "data/db/field.h"
#include "data/db/transaction.h"
#include "data/db/variants.h"
#include "data/qz_ad_connection.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/qz_ib_query.h"
#include "data/sql_builders.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/string_list.h"

namespace {

// The first value of an open query as a whole number, or Default when there is none.
int64_t FirstInt(const TQuery& Query, int64_t Default) {
    // A closed query, one with no fields or no rows, and a Null first value all give Default.
    if (!Query.Active() || Query.FieldCount() == 0 || Query.IsEmpty() || Query.Fields()[0]->IsNull())
        return Default;
    return Query.Fields()[0]->AsLargeInt();
}

// Null gives Default, and so does any value whose conversion throws a std::exception, so callers
// see one value for no result.
int64_t ToInt64(const QVariant& Value, int64_t Default) {
    try {
        return VarIsNull(Value) ? Default : VarToInt64(Value);
    } catch (const std::exception&) {
        return Default;
    }
}

// Line 0 becomes the head (or is added to an empty statement).
void SetHead(TStringList& Sql, const QString& Head) {
    if (Sql.Count() == 0)
        Sql.Add(Head);
    else
        Sql.SetStrings(0, Head);
}

// A blank table name skips the check, since a count over a statement may need no table.
void CheckCountTable(const QString& TableName) {
    if (!TableName.trimmed().isEmpty())
        CheckSqlTableWithAlias(TableName);
}

} // namespace

// ---- record counts ----

int64_t TQzGenelCmp::KayitSayisiAl1(TQzAdQuery* Ds, const QString& TableName, const QString& Kod) {
    CheckCountTable(TableName);
    try {
        // A separate query on the same connection is used, so the dataset's own SQL, state and
        // cursor stay as they are.
        auto query = QueryCreate(Ds->Connection(), QString(), false, nullptr);
        query->SQL().Assign(Ds->SQL());
        QueryMathAyarla(query.get());
        QString table = TableName, kod = Kod;
        // When IsSQLFirst holds for the copied text, the table name is dropped and COUNT(*) is
        // used instead of Kod.
        if (IsSQLFirst(query->SQL().Text())) {
            table.clear();
            kod = QStringLiteral("*");
        }
        SetHead(query->SQL(), QStringLiteral("SELECT COUNT(%1) FROM %2").arg(kod, table));
        // Parameters are copied so that the count runs with the same values as the dataset.
        query->Params().Assign(Ds->Params());
        query->Open();
        // -1 marks a missing count and is also returned for any std::exception.
        return FirstInt(*query, -1);
    } catch (const std::exception&) {
        return -1;
    }
}

int64_t TQzGenelCmp::KayitSayisiAlIB1(TQuery* Ds, const QString& TableName, const QString& Kod) {
    CheckCountTable(TableName);
    try {
        auto query = QueryCreateIB(Ds->Connection(), QString(), false);
        // The count runs inside the dataset's own transaction.
        query->SetTransaction(Ds->Transaction());
        query->SQL().Assign(Ds->SQL());
        QueryMathAyarlaIB(query.get());
        const QString table = IsSQLFirst(query->SQL().Text()) ? QString() : TableName;
        // A statement selecting from a derived table is wrapped whole, as a COUNT over it with the
        // alias CNT, instead of having its head line replaced.
        if (!query->SQL().Text().contains(QLatin1String("FROM ("))) {
            SetHead(query->SQL(), QStringLiteral("SELECT COUNT(%1) FROM %2").arg(Kod, table));
        } else {
            query->SQL().Insert(0, QStringLiteral("SELECT COUNT (%1) FROM (").arg(Kod));
            query->SQL().Add(QStringLiteral(") CNT"));
        }
        // Parameters are copied only when Ds is a TQzIBQuery.
        if (dynamic_cast<TQzIBQuery*>(Ds))
            query->Params().Assign(Ds->Params());
        query->Open();
        return FirstInt(*query, -1);
    } catch (const std::exception&) {
        return -1;
    }
}

int64_t TQzGenelCmp::KayitSayisiAl2(TConnection* Connection, const QString& TableName,
                                    const QString& BlKoduName, const QString& Sart, int64_t ResultDefault) {
    // Unlike the statement-based counts, the table name is checked here even when it is blank.
    CheckSqlTableWithAlias(TableName);
    const QString sql = CountSql(BlKoduName, TableName, Sart);
    // A Null or unconvertible result gives ResultDefault, which is also passed to SQLCalistir1 as
    // its default.
    return ToInt64(SQLCalistir1(Connection, sql, QVariant::fromValue<qlonglong>(ResultDefault), false, false),
                   ResultDefault);
}

int64_t TQzGenelCmp::KayitSayisiAlIB2(TQuery* IBSQL, const QString& TableName, const QString& BlKoduName,
                                      const QString& Sart, int64_t ResultDefault) {
    CheckSqlTableWithAlias(TableName);
    const QString sql = CountSql(BlKoduName, TableName, Sart);
    return ToInt64(SQLCalistirIB1(IBSQL, sql, QVariant::fromValue<qlonglong>(ResultDefault), true, false),
                   ResultDefault);
}

// Builds a count statement around a whole SELECT text for the current DatabaseType.
QString TQzGenelCmp::KayitSayisiAlBase(const QString& SQLText, const QString& BlKoduField) const {
    return CountOverSelectText(DatabaseType, SQLText, BlKoduField);
}

int64_t TQzGenelCmp::KayitSayisiAlIB3(TQuery* Ds, const QString& BlKodu) {
    const QString text = Ds->SQL().Text();
    // An empty statement has nothing to count and gives -1 without touching the database.
    if (text.trimmed().isEmpty())
        return -1;
    try {
        TQzIBQuery query;
        query.SetConnection(Ds->Connection());
        query.SetTransaction(Ds->Transaction());
        query.SQL().SetText(KayitSayisiAlBase(text, BlKodu));
        if (dynamic_cast<TQzIBQuery*>(Ds))
            query.Params().Assign(Ds->Params());
        query.Open();
        return FirstInt(query, -1);
    } catch (const std::exception&) {
        return -1;
    }
}

// ---- record numbering ----

int64_t TQzGenelCmp::NewKoduFB(TConnection* Connection, int Step, const QString& GenName) {
    const QString sql = NewKoduSql(TDatabaseType::dbtFirebird, GenName, Step);
    try {
        // -1 is returned when the statement fails, gives Null, or gives a value that cannot be
        // converted.
        return ToInt64(SQLCalistir1(Connection, sql, -1, false, false), -1);
    } catch (const std::exception&) {
        return -1;
    }
}

int64_t TQzGenelCmp::NewKoduMSSQL(TConnection* Connection, int Step, const QString& GenName) {
    // A handler set in OnNewKoduMSSQL takes over completely, and the built-in statement is then
    // not run.
    if (OnNewKoduMSSQL)
        return OnNewKoduMSSQL(Connection, Step, GenName);
    const QString sql = NewKoduSql(TDatabaseType::dbtSQLServer, GenName, Step);
    try {
        return ToInt64(SQLCalistir1(Connection, sql, -1, false, false), -1);
    } catch (const std::exception&) {
        return -1;
    }
}

// Only Firebird and SQL Server get keys; any other DatabaseType returns 0, while the two database
// paths return -1 on failure.
int64_t TQzGenelCmp::NewKodu(TConnection* Connection, const QString& GeneratorName, int Step) {
    if (DatabaseType == TDatabaseType::dbtFirebird)
        return NewKoduFB(Connection, Step, GeneratorName);
    if (DatabaseType == TDatabaseType::dbtSQLServer)
        return NewKoduMSSQL(Connection, Step, GeneratorName);
    return 0;
}

// A transaction that was not running is started here and committed at the end, also after an error.
int64_t TQzGenelCmp::NewKoduFBIB(TConnection* DataBase, TTransaction* Transaction, int Step,
                                 const QString& GenName) {
    const QString sql = NewKoduSql(TDatabaseType::dbtFirebird, GenName, Step);
    // A transaction that is already active is left to its owner and not committed here.
    const bool started = Transaction && !Transaction->Active();
    int64_t result = -1;
    try {
        if (started)
            Transaction->StartTransaction();
        TQuery statement;
        statement.SetConnection(DataBase);
        statement.SetTransaction(Transaction);
        statement.SQL().SetText(sql);
        statement.Open();
        result = FirstInt(statement, -1);
    } catch (const std::exception&) {
        result = -1;
    }
    // The commit also runs after a failed statement, and a failed commit turns the result into -1.
    if (started && Transaction->Active()) {
        try {
            Transaction->Commit();
        } catch (const std::exception&) {
            result = -1;
        }
    }
    return result;
}

// The key is stored as a 64-bit integer: a float would round keys above 2^53.
void TQzGenelCmp::NewKoduField(TConnection* Connection, TField* Field, const QString& GeneratorName) {
    // Only an empty key field gets a new key, so a second call on the same record keeps the first
    // key.
    if (Field->IsNull())
        Field->SetAsLargeInt(NewKodu(Connection, GeneratorName, 1));
}

void TQzGenelCmp::NewKoduFieldIB(TTransaction* Transaction, TField* Field, const QString& GeneratorName) {
    // The connection is taken from the transaction, which must not be null.
    if (Field->IsNull())
        Field->SetAsLargeInt(NewKoduFBIB(Transaction->Connection(), Transaction, 1, GeneratorName));
}

// ---- generator maintenance ----

namespace {

// The engine version decides between sequences and the generator table; Firebird needs none.
TMSSQLDBEnginge VersionFor(TQzGenelCmp& Genel, TConnection* Connection) {
    return Genel.DatabaseType == TDatabaseType::dbtSQLServer ? Genel.GetMSSQLEngineVersion(Connection)
                                                             : TMSSQLDBEnginge::msDBEngVrsOther;
}

} // namespace

int64_t TQzGenelCmp::GeneratorGetValue(TConnection* aConnection, const QString& aGenName) {
    const QStringList statements =
        GeneratorGetValueSql(DatabaseType, VersionFor(*this, aConnection), aGenName);
    QVariant value = 0;
    // The statements for the dialect and engine run in order, and the last one's value is the
    // result. The result is 0 when there are no statements or the value is Null.
    for (const QString& sql : statements)
        value = SQLCalistir1(aConnection, sql, 0, true, false);
    return ToInt64(value, 0);
}

void TQzGenelCmp::GeneratorSetValue(TConnection* aConnection, const QString& aGenName,
                                    const QString& aNewValue) {
    // The text is parsed into an integer first, and that integer, not the text, goes into the
    // statements.
    const qint64 value = ParseSqlInteger(aNewValue, QStringLiteral("generator"));
    const QStringList statements =
        GeneratorSetValueSql(DatabaseType, VersionFor(*this, aConnection), aGenName, value);
    for (const QString& sql : statements)
        SQLCalistir1(aConnection, sql, 0, true, false);
}

QString TQzGenelCmp::GeneratorSetValueStr(TQzAdConnection* aConnection, const QString& aTable,
                                          const QString& aBlKodu, const QString& aGenName) {
    // Only SQL Server gets a statement; other databases get an empty string.
    if (DatabaseType != TDatabaseType::dbtSQLServer)
        return {};
    return GeneratorSetValueStrSql(DatabaseType, GetMSSQLEngineVersion(aConnection), aTable, aBlKodu,
                                   aGenName);
}
