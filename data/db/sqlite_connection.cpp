/*
 * Connects the program's driver interfaces to SQLite through its C API. A TSQLiteConnection opens
 * one database file and counts it in a process-wide register of open files. The transactions and
 * commands it creates keep a reference to it and work through its handle, so the connection must
 * outlive them. A command prepares one statement, binds values converted from Qt variants
 * (decimals by size, dates as ISO text), runs its first step on Execute, and then each Fetch reads
 * the current row and steps ahead. Errors become EDBEngineError with a kind and SQLSTATE taken
 * from SQLite's extended result code.
 */
#include "data/db/sqlite_connection.h"

#include "data/db/db_error.h"
#include "data/db/variants.h"
#include "platform/string_list.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <mutex>
#include <sqlite3.h>

namespace {

using enum TFieldType;

// Takes the handle's extended code and message when there is a handle, else the bare rc and its
// generic text. Unique, primary-key and foreign-key violations are matched on the full extended
// code. Other codes fall back to their primary code in the low byte; SQLITE_BUSY_SNAPSHOT masked
// with 0xFF gives SQLITE_BUSY, so it counts as a locked record. Other constraint failures keep
// ekOther but get state 23000.
[[noreturn]] void RaiseSQLite(sqlite3* db, int rc) {
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    QString state = QStringLiteral("HY000");
    TDBErrorKind kind = TDBErrorKind::ekOther;
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        state = QStringLiteral("23505");
        kind = TDBErrorKind::ekUKViolated;
        break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        state = QStringLiteral("23503");
        kind = TDBErrorKind::ekFKViolated;
        break;
    default:
        switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            kind = TDBErrorKind::ekRecordLocked;
            break;
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
            kind = TDBErrorKind::ekServerGone;
            break;
        case SQLITE_CONSTRAINT:
            state = QStringLiteral("23000");
            break;
        default:
            break;
        }
    }
    throw EDBEngineError(QStringLiteral("SQLite error: ") + text, kind, code, state);
}

// ROW and DONE count as success too, so the same check can wrap prepare, bind and step results.
void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        RaiseSQLite(db, rc);
}

// Anything that is not a QDate or QTime is read as a date-time. Milliseconds are written only when
// nonzero, so 14:07:09.000 gives "14:07:09" and 14:07:09.250 gives "14:07:09.250".
QString IsoText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    default: {
        // From its parts: a reading the local zone skips is no valid QDateTime and would have no text.
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd ")) +
               t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    }
}

// A date-time as SQLite may hold it: an ISO text, a Julian day number or our own day number.
double ReadDateTime(sqlite3_stmt* stmt, int col) {
    // A number from 1721425.5 up is taken as a Julian day and shifted to the program's day number,
    // so 2460000.5 becomes 44982.0. A smaller number is already the program's own day number.
    if (sqlite3_column_type(stmt, col) != SQLITE_TEXT) {
        const double v = sqlite3_column_double(stmt, col);
        return v >= 1721425.5 ? v - 2415018.5 : v;
    }
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col))).trimmed();
    // A text of at most 12 characters with a colon and no dash is a bare time such as
    // "14:07:09.250", which is exactly 12 characters long. Any other text goes to the ISO parser,
    // and if the whole text fails, its first ten characters (the date alone) are tried.
    if (text.size() <= 12 && text.contains(QLatin1Char(':')) && !text.contains(QLatin1Char('-')))
        return QTimeToDateTime(QTime::fromString(text, text.contains(QLatin1Char('.'))
                                                           ? QStringLiteral("HH:mm:ss.zzz")
                                                           : QStringLiteral("HH:mm:ss")));
    TDateTime value = 0;
    if (TryISOStrToDateTime(text, value) || TryISOStrToDateTime(text.left(10), value))
        return value;
    // Text that neither parse accepts raises an error instead of giving a zero date.
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

// A decimal as SQLite may hold it: a whole number, a text of its digits or a double.
TBcd ReadDecimal(sqlite3_stmt* stmt, int col) {
    // Integers are read exactly, and text is parsed in the invariant format. Text that fails to
    // parse, and real values, fall through to the double read, which uses SQLite's own conversion.
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return TBcd::FromInt64(sqlite3_column_int64(stmt, col));
    case SQLITE_TEXT: {
        TBcd value;
        if (TBcd::TryParse(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col))),
                           value, InvariantFormatSettings()))
            return value;
        break;
    }
    default:
        break;
    }
    return TBcd::FromDouble(sqlite3_column_double(stmt, col));
}

// A decimal goes as a whole number when it is one, as a double when it has at most 15 digits (which a
// double and SQLite's text of it keep), else as the text of its digits: the column's affinity decides
// what SQLite keeps, and a column without one keeps every digit.
int BindDecimal(sqlite3_stmt* stmt, int index, const TBcd& value) {
    // For example, 42.00 rounds to itself and is bound as the integer 42. 12.345 has 5 digits and
    // is bound as a double. A value with 20 digits is bound as text.
    qint64 whole = 0;
    if (value.Rounded(0) == value && value.TryScaled(0, whole))
        return sqlite3_bind_int64(stmt, index, whole);
    if (value.Digits().Digits.size() <= 15)
        return sqlite3_bind_double(stmt, index, value.ToDouble());
    const QByteArray text = value.ToString(InvariantFormatSettings()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is freed when the
    // function returns.
    return sqlite3_bind_text(stmt, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const TParamValue& p) {
    const QVariant& v = p.Value;
    int rc = SQLITE_OK;
    // The order of tests matters: null first, then decimals, then dates (by the parameter's
    // declared type or the variant's type), and only then the variant's own type.
    if (VarIsNull(v)) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (VarIsBcd(v)) {
        rc = BindDecimal(stmt, index, v.value<TBcd>());
    } else if (IsDateTimeType(p.DataType) || v.typeId() == QMetaType::QDateTime ||
               v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime) {
        // A non-date value for a date parameter, such as a day number, is first turned into a
        // TDateTime. It is then narrowed by the declared type, so an ftDate parameter writes only
        // "yyyy-MM-dd".
        QVariant typed = v;
        if (v.typeId() != QMetaType::QDateTime && v.typeId() != QMetaType::QDate &&
            v.typeId() != QMetaType::QTime) {
            const TDateTime dt = VarToDateTime(v);
            typed = p.DataType == ftDate   ? QVariant(DateTimeToQDate(dt))
                    : p.DataType == ftTime ? QVariant(DateTimeToQTime(dt))
                                           : QVariant(DateTimeToQDateTime(dt));
        }
        const QByteArray text = IsoText(typed).toUtf8();
        rc =
            sqlite3_bind_text(stmt, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            // Every integer variant goes in as a 64-bit integer, whatever its width.
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), static_cast<int>(bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Any other type is bound as the UTF-8 text that VarToStr gives.
            const QByteArray text = VarToStr(v).toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        }
        }
    }
    Check(db, rc);
}

// Maps the transaction calls to BEGIN, COMMIT and ROLLBACK run on the connection, and ignores the
// options. The retaining forms end the transaction and begin a new one at once, so FActive stays
// set.
class TSQLiteTransaction : public IDriverTransaction {
public:
    explicit TSQLiteTransaction(TSQLiteConnection& connection) : FConnection(connection) {}
    void Start(const TTxOptions&) override {
        FConnection.Exec("BEGIN");
        FActive = true;
    }
    void Commit() override { End("COMMIT"); }
    void CommitRetaining() override {
        FConnection.Exec("COMMIT");
        FConnection.Exec("BEGIN");
    }
    void Rollback() override { End("ROLLBACK"); }
    void RollbackRetaining() override {
        FConnection.Exec("ROLLBACK");
        FConnection.Exec("BEGIN");
    }
    // Also asks SQLite whether it is outside autocommit. A transaction that SQLite ended on its
    // own, for example through a ROLLBACK run as a command, therefore reads as inactive even
    // though FActive is still set.
    bool Active() const override {
        return FActive && FConnection.Handle() && !sqlite3_get_autocommit(FConnection.Handle());
    }

private:
    // FActive is cleared only after Exec returns, so if COMMIT fails (for example on a busy
    // database) the transaction still reads as active.
    void End(const char* sql) {
        FConnection.Exec(sql);
        FActive = false;
    }
    TSQLiteConnection& FConnection;
    bool FActive = false;
};

// Owns one prepared statement, which is finalized when another is prepared and in the destructor.
// The transaction arguments are ignored: statements run in whatever transaction the connection is
// in.
class TSQLiteCommand : public IDriverCommand {
public:
    explicit TSQLiteCommand(TSQLiteConnection& connection) : FConnection(connection) {}
    ~TSQLiteCommand() override { sqlite3_finalize(FStmt); }

    void Prepare(IDriverTransaction*, const QString& sql) override {
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const char* tail = nullptr;
        sqlite3* db = FConnection.Handle();
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times.
        Check(db, sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()),
                                     SQLITE_PREPARE_PERSISTENT, &FStmt, &tail));
        // tail points to where parsing stopped. Only blanks or a single ";" may remain, so "SELECT
        // 1; SELECT 2" is refused.
        if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";")
            throw EDatabaseError(QStringLiteral("SQLite error: only one statement can run at a time"));
        // Text made only of blanks or comments prepares without error but yields no statement.
        if (!FStmt)
            throw EDatabaseError(QStringLiteral("SQLite error: the statement is empty"));
    }

    int ParamCount() const override { return sqlite3_bind_parameter_count(FStmt); }

    void Execute(IDriverTransaction*, const std::vector<TParamValue>& params) override {
        sqlite3* db = FConnection.Handle();
        // Resetting and clearing the bindings lets a statement run again from a clean state. The
        // count is checked before binding, so 2 values for three "?" raise "2 parameter values for
        // 3 parameters".
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
        if (static_cast<int>(params.size()) != ParamCount())
            throw EDatabaseError(QStringLiteral("SQLite error: %1 parameter values for %2 parameters")
                                     .arg(params.size())
                                     .arg(ParamCount()));
        for (size_t i = 0; i < params.size(); ++i)
            Bind(db, FStmt, static_cast<int>(i) + 1, params[i]);
        // The first step runs the statement; for a select it loads the first row, which stays
        // pending until Fetch reads it.
        const int rc = sqlite3_step(FStmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // The reset before raising leaves the statement ready to run again.
            sqlite3_reset(FStmt);
            RaiseSQLite(db, rc);
        }
        FHasRow = rc == SQLITE_ROW;
        // A statement with result columns counts as a cursor even when it returned no row, and its
        // RowsAffected is 0. Any other statement reports its own change count and is reset at
        // once, so it holds no lock. Describe runs after the first step so that columns without a
        // declared type can be typed from that row.
        FCursor = sqlite3_column_count(FStmt) > 0;
        FRowsAffected = FCursor ? 0 : sqlite3_changes64(db);
        if (FCursor)
            Describe();
        else
            sqlite3_reset(FStmt);
    }

    bool HasCursor() const override { return FCursor; }
    // Reads only the prepared statement, so it can be asked before Execute, while HasCursor is
    // valid only after.
    bool ReturnsRows() const override { return FStmt && sqlite3_column_count(FStmt) > 0; }
    const TFieldDefs& Columns() const override { return FColumns; }

    // Reads the row the previous step left and then steps ahead, so true means a row was loaded
    // even when it was the last one. The next call then returns false. On a step error FHasRow is
    // cleared first, so later calls return false.
    bool Fetch(TRecordBuilder& row) override {
        if (!FCursor || !FHasRow)
            return false;
        for (int c = 0; c < static_cast<int>(FColumns.size()); ++c)
            Read(row, c);
        const int rc = sqlite3_step(FStmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            FHasRow = false;
            RaiseSQLite(FConnection.Handle(), rc);
        }
        FHasRow = rc == SQLITE_ROW;
        return true;
    }

    // The reset lets SQLite end its read and allows another Execute; FRowsAffected is left as it
    // was.
    void CloseCursor() override {
        if (FStmt)
            sqlite3_reset(FStmt);
        FHasRow = false;
        FCursor = false;
    }

    qint64 RowsAffected() const override { return FRowsAffected; }
    TStatementWrites Writes() const override {
        return FStmt && !sqlite3_stmt_readonly(FStmt) ? TStatementWrites::swYes : TStatementWrites::swNo;
    }

private:
    // Declared types go through SQLiteDeclaredType. Expression columns have no declared type and
    // take their type from the first row's storage class. Text, NULL, or no row at all gives a
    // wide string of 255.
    void Describe() {
        FColumns.clear();
        const int n = sqlite3_column_count(FStmt);
        for (int c = 0; c < n; ++c) {
            const char* declared = sqlite3_column_decltype(FStmt, c);
            TFieldDef def;
            if (declared) {
                def = SQLiteDeclaredType(QString::fromUtf8(declared));
            } else {
                switch (FHasRow ? sqlite3_column_type(FStmt, c) : SQLITE_NULL) {
                case SQLITE_INTEGER:
                    def.DataType = ftLargeint;
                    break;
                case SQLITE_FLOAT:
                    def.DataType = ftFloat;
                    break;
                case SQLITE_BLOB:
                    def.DataType = ftBlob;
                    break;
                default:
                    def.DataType = ftWideString;
                    def.Size = 255;
                }
            }
            def.Name = QString::fromUtf8(sqlite3_column_name(FStmt, c));
            if (const char* table = sqlite3_column_table_name(FStmt, c)) {
                def.BaseTable = QString::fromUtf8(table);
                def.BaseColumn = QString::fromUtf8(sqlite3_column_origin_name(FStmt, c));
                int notNull = 0, primaryKey = 0, autoInc = 0;
                const char *type = nullptr, *collation = nullptr;
                if (sqlite3_table_column_metadata(FConnection.Handle(),
                                                  sqlite3_column_database_name(FStmt, c), table,
                                                  sqlite3_column_origin_name(FStmt, c), &type, &collation,
                                                  &notNull, &primaryKey, &autoInc) == SQLITE_OK) {
                    def.Required = notNull != 0;
                    // A primary key declared exactly INTEGER is the row id. It is widened to 64
                    // bits, or becomes ftAutoInc when declared AUTOINCREMENT; for example, "id
                    // INTEGER PRIMARY KEY" goes from ftInteger to ftLargeint.
                    if (primaryKey && def.DataType == ftInteger && QByteArray(type).toUpper() == "INTEGER")
                        def.DataType = autoInc ? ftAutoInc : ftLargeint; // the row id
                    def.AutoInc = autoInc != 0;
                }
            }
            // Storage is worked out after any change of type, so Read picks the reader for the
            // final type.
            def.Storage = StorageOf(def.DataType, def.Scale);
            FColumns.push_back(def);
        }
    }

    void Read(TRecordBuilder& row, int c) {
        // NULL is checked on the value's storage class, so it becomes null whatever the column's
        // declared type.
        if (sqlite3_column_type(FStmt, c) == SQLITE_NULL) {
            row.SetNull(c);
            return;
        }
        const TFieldDef& def = FColumns[static_cast<size_t>(c)];
        switch (def.Storage.Kind) {
        case TStorageKind::Int:
            // A scaled integer storage is read as a decimal. Booleans stored as text go through
            // VarToBool. Other values use SQLite's integer conversion.
            if (def.Storage.Scale)
                row.SetBcd(c, ReadDecimal(FStmt, c));
            else if (def.DataType == ftBoolean && sqlite3_column_type(FStmt, c) == SQLITE_TEXT)
                row.SetInt(c, VarToBool(QString::fromUtf8(
                                  reinterpret_cast<const char*>(sqlite3_column_text(FStmt, c)))));
            else
                row.SetInt(c, sqlite3_column_int64(FStmt, c));
            break;
        case TStorageKind::Float:
            // Date-time columns go through ReadDateTime, because SQLite may hold them as text or
            // as numbers.
            row.SetFloat(c, IsDateTimeType(def.DataType) ? ReadDateTime(FStmt, c)
                                                         : sqlite3_column_double(FStmt, c));
            break;
        case TStorageKind::Text: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, c));
            // sqlite3_column_bytes is called after sqlite3_column_text, so it gives the length of
            // that UTF-8 text.
            row.SetText(c, text, static_cast<size_t>(sqlite3_column_bytes(FStmt, c)));
            break;
        }
        case TStorageKind::Bytes: {
            const void* data = sqlite3_column_blob(FStmt, c);
            row.SetBytes(c, data, static_cast<size_t>(sqlite3_column_bytes(FStmt, c)));
            break;
        }
        }
    }

    TSQLiteConnection& FConnection;
    sqlite3_stmt* FStmt = nullptr;
    TFieldDefs FColumns;
    bool FCursor = false;
    bool FHasRow = false;
    // -1 until the first Execute.
    qint64 FRowsAffected = -1;
};

} // namespace

// Matches substrings in a fixed order, so earlier tests win: BIGINT before INT, NCHAR before CHAR,
// DATETIME before DATE and TIME. For example, "VARCHAR(40)" gives ftString of size 40,
// "NUMERIC(10,2)" gives ftBCD with precision 10 and scale 2, and an empty or unknown type gives
// ftWideString of 255.
TFieldDef SQLiteDeclaredType(const QString& declared) {
    TFieldDef def;
    const QString t = declared.trimmed().toUpper();
    // Takes the first "(n)" or "(n, m)" in the text; when the second number is missing, the scale
    // is 0.
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = sizeRe.match(t);
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int scale = m.hasMatch() ? m.captured(2).toInt() : 0;
    auto has = [&](const char* s) { return t.contains(QLatin1String(s)); };
    if (has("BIGINT"))
        def.DataType = ftLargeint;
    else if (has("SMALLINT"))
        def.DataType = ftSmallint;
    else if (has("INT"))
        def.DataType = ftInteger;
    else if (has("BOOL"))
        def.DataType = ftBoolean;
    else if (has("NTEXT"))
        def.DataType = ftWideMemo;
    else if (has("NCHAR") || has("NVARCHAR"))
        def.DataType = ftWideString;
    else if (has("CHAR"))
        def.DataType = ftString;
    else if (has("CLOB") || has("TEXT") || has("MEMO"))
        def.DataType = ftMemo;
    else if (has("NUMERIC") || has("DECIMAL")) // also "DECIMAL BLOB": no affinity, every digit kept
        def.DataType = ftBCD;
    else if (has("BLOB") || has("BINARY") || has("IMAGE"))
        def.DataType = ftBlob;
    else if (has("GUID"))
        def.DataType = ftGuid;
    else if (has("DATETIME"))
        def.DataType = ftDateTime;
    else if (has("TIMESTAMP"))
        def.DataType = ftTimeStamp;
    else if (has("DATE"))
        def.DataType = ftDate;
    else if (has("TIME"))
        def.DataType = ftTime;
    else if (has("MONEY") || has("CURRENCY"))
        def.DataType = ftCurrency;
    else if (has("REAL") || has("FLOA") || has("DOUB"))
        def.DataType = ftFloat;
    else
        def.DataType = ftWideString;
    if (IsStringType(def.DataType))
        def.Size = size > 0 ? size : 255;
    if (def.DataType == ftBCD) {
        def.Precision = size;
        def.Scale = scale;
    }
    return def;
}

namespace {

// How many connections of the process have each database file open, by the file's canonical path.
struct TOpenFiles {
    // Lock guards Count. Each entry counts the open connections for one file, keyed by FileKey.
    std::mutex Lock;
    QHash<QString, int> Count;
};

TOpenFiles& OpenFiles() {
    static TOpenFiles files;
    return files;
}

// The canonical path resolves links and relative parts, but it is empty for a file that does not
// exist, so the absolute path is used then.
QString FileKey(const QString& file) {
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(file).absoluteFilePath() : canonical;
}

} // namespace

bool SQLiteFileInUse(const QString& file) {
    TOpenFiles& files = OpenFiles();
    std::lock_guard lock(files.Lock);
    // value() gives 0 for a file that was never opened.
    return files.Count.value(FileKey(file)) > 0;
}

TSQLiteConnection::~TSQLiteConnection() {
    Close();
}

void TSQLiteConnection::Open(const TStringList& params) {
    const QString file = params.Values(QStringLiteral("Database"));
    if (file.isEmpty())
        throw EDatabaseError(QStringLiteral("SQLite error: no Database file given"));
    sqlite3* db = nullptr;
    // NOMUTEX opens the handle without per-connection locking, so only one thread at a time may
    // use it. Even when the open fails SQLite may return a handle, which carries the message and
    // must still be closed.
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw EDBEngineError(QStringLiteral("SQLite error: cannot open \"%1\": %2").arg(file, message),
                             TDBErrorKind::ekServerGone, rc, QStringLiteral("08001"));
    }
    // With extended codes turned on, RaiseSQLite sees codes like SQLITE_CONSTRAINT_UNIQUE.
    sqlite3_extended_result_codes(db, 1);
    const QString timeout = params.Values(QStringLiteral("BusyTimeout"));
    // An empty BusyTimeout means 1000 ms. A value that is not a number converts to 0, which turns
    // waiting off.
    sqlite3_busy_timeout(db, timeout.isEmpty() ? 1000 : timeout.toInt());
    // The handle and file key are stored, and the file counted, only after a successful open.
    FDb = db;
    FFileKey = FileKey(file);
    std::lock_guard lock(OpenFiles().Lock);
    ++OpenFiles().Count[FFileKey];
}

void TSQLiteConnection::Close() {
    if (!FDb)
        return;
    // sqlite3_close_v2 delays the real close until every statement is finalized. The entry is
    // removed at zero, so SQLiteFileInUse turns false.
    sqlite3_close_v2(FDb);
    FDb = nullptr;
    std::lock_guard lock(OpenFiles().Lock);
    if (--OpenFiles().Count[FFileKey] <= 0)
        OpenFiles().Count.remove(FFileKey);
}

void TSQLiteConnection::Exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, &error);
    // The message is freed unread; RaiseSQLite takes it from the handle instead.
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        RaiseSQLite(FDb, rc);
}

std::unique_ptr<IDriverTransaction> TSQLiteConnection::CreateTransaction() {
    return std::make_unique<TSQLiteTransaction>(*this);
}

std::unique_ptr<IDriverCommand> TSQLiteConnection::CreateCommand() {
    return std::make_unique<TSQLiteCommand>(*this);
}

TTableKeyInfo TSQLiteConnection::TableKeyInfo(IDriverTransaction* transaction, const QString& table) {
    TTableKeyInfo info;
    QStringList types;
    for (const QVariantList& row :
         DriverQuery(*this, transaction,
                     QStringLiteral("SELECT name, type FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"),
                     {{table, ftString}})) {
        info.KeyColumns << row.value(0).toString();
        types << row.value(1).toString().toUpper();
    }
    // A single INTEGER primary key is the row id: SQLite gives it a value when none is inserted.
    if (info.KeyColumns.size() == 1 && types.first() == QLatin1String("INTEGER"))
        info.AutoIncColumns = info.KeyColumns;
    return info;
}
