/*
 * Implements the driver interfaces over the ODBC wide-character API. TOdbcConnection keeps the
 * environment and connection handles in TImpl. The transactions and commands it creates refer to
 * that connection handle, which Open and Close replace. Every failing call passes through Check
 * and Raise, which gather the diagnostic records into an EDBEngineError whose kind comes from the
 * first record's native number or SQLSTATE. A command prepares its statement once, binds QVariant
 * parameters into buffers it owns at each Execute, and reads each fetched row column by column
 * into a TRecordBuilder according to each column's storage kind.
 */
#include "data/db/odbc_connection.h"

#include "data/db/db_error.h"
#include "data/db/variants.h"
#include "platform/string_list.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <cstring>
#include <sql.h>
#include <sqlext.h>

namespace {

using enum TFieldType;

// W and FromW reinterpret QString's UTF-16 units as SQLWCHAR, which works only while both are two
// bytes wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC uses 2-byte wide characters");

// The pointer refers to s's own storage and is valid only while s lives unchanged. Callers pass
// the length separately.
const SQLWCHAR* W(const QString& s) {
    return reinterpret_cast<const SQLWCHAR*>(s.utf16());
}

// Exactly length units are copied, so no terminator is needed.
QString FromW(const SQLWCHAR* s, qsizetype length) {
    return QString(reinterpret_cast<const QChar*>(s), length);
}

// An ODBC handle freed when it goes.
class THandle {
public:
    THandle() = default;
    // A failed allocation leaves no handle to ask for diagnostics, so a plain EDatabaseError is
    // raised.
    THandle(SQLSMALLINT type, SQLHANDLE parent) : FType(type) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &FHandle)))
            throw EDatabaseError(QStringLiteral("ODBC: cannot allocate a handle"));
    }
    ~THandle() {
        if (FHandle)
            SQLFreeHandle(FType, FHandle);
    }
    // The source is emptied, so only one object frees the handle.
    THandle(THandle&& o) noexcept : FType(o.FType), FHandle(std::exchange(o.FHandle, nullptr)) {}
    // Swapping hands the old handle to o, which frees it when destroyed. For example, FStmt =
    // THandle(...) frees the previous statement when the temporary goes.
    THandle& operator=(THandle&& o) noexcept {
        std::swap(FType, o.FType);
        std::swap(FHandle, o.FHandle);
        return *this;
    }
    SQLHANDLE get() const { return FHandle; }
    SQLSMALLINT type() const { return FType; }

private:
    SQLSMALLINT FType = 0;
    SQLHANDLE FHandle = nullptr;
};

// Native numbers the server reports take precedence. Any other number, including 0 when no record
// was read, falls back to classifying the SQLSTATE.
TDBErrorKind KindOf(int native, const QString& state) {
    switch (native) {
    case 2627:
    case 2601:
        return TDBErrorKind::ekUKViolated;
    case 547:
        return TDBErrorKind::ekFKViolated;
    case 1205:
    case 1222:
        return TDBErrorKind::ekRecordLocked;
    case 18456:
        return TDBErrorKind::ekUserPwdInvalid;
    case 208:
    case 207:
        return TDBErrorKind::ekObjNotExists;
    default:
        return ErrorKindFromSQLState(state);
    }
}

[[noreturn]] void Raise(const THandle& handle) {
    QStringList lines;
    QString firstState;
    int firstNative = 0;
    // Diagnostic records are numbered from 1 and read until the driver reports none left.
    for (SQLSMALLINT i = 1;; ++i) {
        // Five state characters plus a terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handle.type(), handle.get(), i, state, &native, text,
                                            static_cast<SQLSMALLINT>(std::size(text)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (i == 1) {
            firstState = FromW(state, 5);
            firstNative = native;
        }
        // The reported length counts the whole message and can exceed the buffer when it was
        // truncated. It is clamped to the 1023 units that fit before the terminator: a length of
        // 1500 keeps 1023.
        lines << FromW(text, std::min<qsizetype>(length, std::size(text) - 1));
    }
    if (lines.isEmpty())
        lines << QStringLiteral("ODBC: the call failed without a message");
    // The first record supplies the kind, native number and state, and every record's text goes
    // into the message.
    throw EDBEngineError(lines.join(QStringLiteral("\r\n")), KindOf(firstNative, firstState), firstNative,
                         firstState);
}

void Check(SQLRETURN rc, const THandle& handle) {
    // SQL_SUCCESS_WITH_INFO passes as success, and SQL_NO_DATA is not treated as an error.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        Raise(handle);
}

// A connection-string value, braced when it holds anything that could end or start an attribute.
QString ConnAttribute(const QString& name, const QString& value) {
    // A value holding any character of this class is braced. For example, PWD with p}w becomes
    // PWD={p}}w}; the inner } is doubled so the brace cannot close early. A value a;b becomes
    // {a;b}.
    const bool plain = !value.contains(QRegularExpression(QStringLiteral("[;{}=\\[\\]()\\s,?*!@]")));
    if (plain)
        return name + QLatin1Char('=') + value + QLatin1Char(';');
    QString braced = value;
    braced.replace(QLatin1Char('}'), QLatin1String("}}"));
    return name + QStringLiteral("={") + braced + QStringLiteral("};");
}

// A year of 0 means no date part, so only the time of day is kept. The fraction is in nanoseconds:
// 123456789 becomes 123 ms.
TDateTime FromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    TDateTime date = 0, time = 0;
    if (ts.year)
        TryEncodeDate(ts.year, ts.month, ts.day, date);
    TryEncodeTime(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000), time);
    return date + time;
}

// Milliseconds become nanoseconds: 250 ms is stored as 250000000.
SQL_TIMESTAMP_STRUCT ToTimestamp(TDateTime value) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(value, y, m, d, h, n, s, ms);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(y);
    ts.month = static_cast<SQLUSMALLINT>(m);
    ts.day = static_cast<SQLUSMALLINT>(d);
    ts.hour = static_cast<SQLUSMALLINT>(h);
    ts.minute = static_cast<SQLUSMALLINT>(n);
    ts.second = static_cast<SQLUSMALLINT>(s);
    ts.fraction = static_cast<SQLUINTEGER>(ms) * 1000000;
    return ts;
}

// A decimal with a scale above 0 maps to ftBCD and one with scale 0 maps to ftFMTBcd. For example,
// decimal(18,2) becomes ftBCD and decimal(18,0) becomes ftFMTBcd.
TFieldType DataTypeOf(SQLSMALLINT sqlType, SQLSMALLINT scale) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
        return ftString;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return ftWideString;
    case SQL_LONGVARCHAR:
        return ftMemo;
    case SQL_WLONGVARCHAR:
        return ftWideMemo;
    case SQL_TINYINT:
        return ftByte;
    case SQL_SMALLINT:
        return ftSmallint;
    case SQL_INTEGER:
        return ftInteger;
    case SQL_BIGINT:
        return ftLargeint;
    case SQL_BIT:
        return ftBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ftFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return scale > 0 ? ftBCD : ftFMTBcd;
    case SQL_TYPE_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
    case -154: // SQL Server's time(n)
        return ftTime;
    case SQL_TYPE_TIMESTAMP:
        return ftTimeStamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return ftVarBytes;
    case SQL_LONGVARBINARY:
        return ftBlob;
    case SQL_GUID:
        return ftGuid;
    // Any type not listed is read as wide text.
    default:
        return ftWideString;
    }
}

} // namespace

// Members are destroyed in reverse order, so the connection handle is freed before the environment
// handle it was allocated from.
struct TOdbcConnection::TImpl {
    THandle Env;
    THandle Dbc;
    bool Connected = false;
};

namespace {

// Start turns autocommit off after setting the isolation level. Commit and Rollback turn it back
// on, while the retaining forms leave it off. The destructor rolls back a transaction still
// active.
class TOdbcTransaction : public IDriverTransaction {
public:
    explicit TOdbcTransaction(THandle& dbc) : FDbc(dbc) {}
    // A destructor cannot raise, so the return codes here are not checked.
    ~TOdbcTransaction() override {
        if (FActive) {
            SQLEndTran(SQL_HANDLE_DBC, FDbc.get(), SQL_ROLLBACK);
            SQLSetConnectAttrW(FDbc.get(), SQL_ATTR_AUTOCOMMIT,
                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        }
    }
    void Start(const TTxOptions& options) override {
        // Isolation levels not listed keep read uncommitted. Snapshot is asked for as repeatable
        // read.
        SQLULEN isolation = SQL_TXN_READ_UNCOMMITTED;
        switch (options.Isolation) {
        case TTxIsolation::xiReadCommitted:
            isolation = SQL_TXN_READ_COMMITTED;
            break;
        case TTxIsolation::xiRepeatableRead:
        case TTxIsolation::xiSnapshot:
            isolation = SQL_TXN_REPEATABLE_READ;
            break;
        case TTxIsolation::xiSerializable:
            isolation = SQL_TXN_SERIALIZABLE;
            break;
        default:
            break;
        }
        // The isolation level is set while autocommit is still on, before the transaction opens.
        Check(SQLSetConnectAttrW(FDbc.get(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(isolation),
                                 0),
              FDbc);
        Check(SQLSetConnectAttrW(FDbc.get(), SQL_ATTR_AUTOCOMMIT,
                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              FDbc);
        FActive = true;
    }
    void Commit() override { End(SQL_COMMIT, false); }
    void CommitRetaining() override { End(SQL_COMMIT, true); }
    void Rollback() override { End(SQL_ROLLBACK, false); }
    void RollbackRetaining() override { End(SQL_ROLLBACK, true); }
    bool Active() const override { return FActive; }

private:
    void End(SQLSMALLINT how, bool retaining) {
        // If SQLEndTran fails, Check raises before FActive is cleared. The transaction then stays
        // active, and the destructor still rolls it back.
        Check(SQLEndTran(SQL_HANDLE_DBC, FDbc.get(), how), FDbc);
        if (retaining)
            return; // autocommit stays off: the next statement opens the next transaction
        FActive = false;
        Check(SQLSetConnectAttrW(FDbc.get(), SQL_ATTR_AUTOCOMMIT,
                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
              FDbc);
    }
    THandle& FDbc;
    bool FActive = false;
};

class TOdbcCommand : public IDriverCommand {
public:
    explicit TOdbcCommand(THandle& dbc) : FDbc(dbc) {}

    void Prepare(IDriverTransaction*, const QString& sql) override {
        // Each Prepare allocates a new statement, and the assignment frees the previous one.
        FStmt = THandle(SQL_HANDLE_STMT, FDbc.get());
        Check(SQLPrepareW(FStmt.get(), const_cast<SQLWCHAR*>(W(sql)), static_cast<SQLINTEGER>(sql.size())),
              FStmt);
        SQLSMALLINT count = 0;
        // The parameter count is the one the driver reports for the prepared text.
        Check(SQLNumParams(FStmt.get(), &count), FStmt);
        FParamCount = count;
    }

    int ParamCount() const override { return FParamCount; }

    void Execute(IDriverTransaction*, const std::vector<TParamValue>& params) override {
        // Any open cursor is closed and the old bindings dropped before new values are bound.
        CloseCursor();
        SQLFreeStmt(FStmt.get(), SQL_RESET_PARAMS);
        // The outer vectors are sized once, before any binding. The addresses given to
        // SQLBindParameter point into their elements, and a later resize would move them before
        // SQLExecute reads them.
        FBuffers.assign(params.size(), {});
        FIndicators.assign(params.size(), 0);
        for (size_t i = 0; i < params.size(); ++i)
            Bind(static_cast<SQLUSMALLINT>(i + 1), params[i], FBuffers[i], FIndicators[i]);
        Check(SQLExecute(FStmt.get()), FStmt);
        SQLLEN rows = -1;
        SQLRowCount(FStmt.get(), &rows);
        // This stays -1 unless the driver reports a count.
        FRowsAffected = rows;
        SQLSMALLINT columns = 0;
        Check(SQLNumResultCols(FStmt.get(), &columns), FStmt);
        // A batch gives its row counts before its rows (the insert ahead of the select that hands back what
        // it made): the first result with columns is the cursor, and an error on the way is raised.
        while (columns == 0) {
            const SQLRETURN more = SQLMoreResults(FStmt.get());
            if (more == SQL_NO_DATA)
                break;
            Check(more, FStmt);
            Check(SQLNumResultCols(FStmt.get(), &columns), FStmt);
        }
        // Columns are described only when a result with columns was found.
        FCursor = columns > 0;
        if (FCursor)
            Describe(columns);
    }

    bool HasCursor() const override { return FCursor; }
    // Asks the driver about the prepared statement's result columns, and is false when nothing is
    // prepared.
    bool ReturnsRows() const override {
        SQLSMALLINT columns = 0;
        return FStmt.get() && SQL_SUCCEEDED(SQLNumResultCols(FStmt.get(), &columns)) && columns > 0;
    }
    const TFieldDefs& Columns() const override { return FColumns; }

    bool Fetch(TRecordBuilder& row) override {
        if (!FCursor)
            return false;
        const SQLRETURN rc = SQLFetch(FStmt.get());
        // The end of the rows closes the cursor itself, so HasCursor turns false.
        if (rc == SQL_NO_DATA) {
            CloseCursor();
            return false;
        }
        Check(rc, FStmt);
        // Columns are read left to right, the ascending order in which SQLGetData calls are
        // generally required.
        for (int c = 0; c < static_cast<int>(FColumns.size()); ++c)
            Read(row, c);
        return true;
    }

    void CloseCursor() override {
        // Before the first Prepare, there is no statement to close.
        if (FStmt.get())
            SQLFreeStmt(FStmt.get(), SQL_CLOSE);
        FCursor = false;
    }

    qint64 RowsAffected() const override { return FRowsAffected; }

private:
    // A null value binds SQL_NULL_DATA over a two-byte buffer, typed binary or text from the
    // declared field type. Otherwise the value's QVariant type, or a date/time field type, picks
    // the C and SQL types. Anything not matched is sent as UTF-16 text.
    void Bind(SQLUSMALLINT index, const TParamValue& p, std::vector<char>& buffer, SQLLEN& indicator) {
        const QVariant& v = p.Value;
        SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 1;
        auto store = [&](const void* data, size_t length) {
            buffer.assign(static_cast<const char*>(data), static_cast<const char*>(data) + length);
            indicator = static_cast<SQLLEN>(length);
        };
        if (VarIsNull(v)) {
            indicator = SQL_NULL_DATA;
            buffer.assign(2, 0);
            cType = SQL_C_CHAR;
            sqlType = IsBinaryType(p.DataType) ? SQL_VARBINARY : SQL_VARCHAR;
        } else if (IsDateTimeType(p.DataType) || v.typeId() == QMetaType::QDateTime ||
                   v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime) {
            const SQL_TIMESTAMP_STRUCT ts = ToTimestamp(VarToDateTime(v));
            store(&ts, sizeof ts);
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            // 23 is the length of a timestamp written with milliseconds, and 3 is the number of
            // fractional digits that ToTimestamp fills.
            size = 23;
            digits = 3;
        } else if (v.typeId() == QMetaType::Bool) {
            const unsigned char bit = v.toBool() ? 1 : 0;
            store(&bit, 1);
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            store(&d, sizeof d);
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            size = 15;
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                   v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Long ||
                   v.typeId() == QMetaType::Short) {
            // Every integer variant type is widened to a signed 64-bit value.
            const int64_t n = v.toLongLong();
            store(&n, sizeof n);
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            size = 19;
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            store(bytes.constData(), static_cast<size_t>(bytes.size()));
            cType = SQL_C_BINARY;
            // Above 8000 bytes, the long binary type is used: 9000 bytes bind as
            // SQL_LONGVARBINARY.
            sqlType = bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            size = std::max<SQLULEN>(1, static_cast<SQLULEN>(bytes.size()));
        } else {
            const QString text = VarToStr(v);
            // The indicator counts bytes and the column size counts characters. For example, "abc"
            // stores 6 bytes with size 3, and an empty text gets size 1, so the size is never 0.
            store(text.utf16(), static_cast<size_t>(text.size()) * 2);
            sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            size = std::max<SQLULEN>(1, static_cast<SQLULEN>(text.size()));
        }
        Check(SQLBindParameter(FStmt.get(), index, SQL_PARAM_INPUT, cType, sqlType, size, digits,
                               buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator),
              FStmt);
    }

    // Sizes are kept only for string and varbytes columns, and precision and scale only for
    // decimals.
    void Describe(SQLSMALLINT count) {
        FColumns.clear();
        for (SQLUSMALLINT c = 1; c <= count; ++c) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLength = 0, sqlType = 0, scale = 0, nullable = 0;
            SQLULEN size = 0;
            Check(SQLDescribeColW(FStmt.get(), c, name, 256, &nameLength, &sqlType, &size, &scale, &nullable),
                  FStmt);
            TFieldDef def;
            def.Name = FromW(name, std::min<SQLSMALLINT>(nameLength, 255));
            def.DataType = DataTypeOf(sqlType, scale);
            def.Required = nullable == SQL_NO_NULLS;
            if (IsStringType(def.DataType) || def.DataType == ftVarBytes)
                def.Size = static_cast<int>(size);
            if (def.DataType == ftBCD || def.DataType == ftFMTBcd) {
                def.Precision = static_cast<int>(size);
                def.Scale = scale;
            }
            def.BaseTable = Attribute(c, SQL_DESC_BASE_TABLE_NAME);
            def.BaseColumn = Attribute(c, SQL_DESC_BASE_COLUMN_NAME);
            // A column with no base column, such as an expression, also loses its base table.
            if (def.BaseColumn.isEmpty())
                def.BaseTable.clear();
            SQLLEN autoInc = 0;
            // The return code is not checked, so autoInc stays 0 when the driver cannot tell.
            SQLColAttributeW(FStmt.get(), c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoInc);
            def.AutoInc = autoInc == SQL_TRUE;
            def.Storage = StorageOf(def.DataType, def.Scale);
            FColumns.push_back(def);
        }
    }

    QString Attribute(SQLUSMALLINT column, SQLUSMALLINT field) {
        SQLWCHAR text[256];
        SQLSMALLINT bytes = 0;
        // The buffer length is passed in bytes: 256 units make 512 bytes.
        if (!SQL_SUCCEEDED(SQLColAttributeW(FStmt.get(), column, field, text, sizeof text, &bytes, nullptr)))
            return {};
        // The count comes back in bytes and is halved to characters, capped at 255. For example,
        // 20 bytes give 10 characters.
        return FromW(text, std::min<qsizetype>(bytes / 2, 255));
    }

    // Reads a text or byte value in pieces until the driver has nothing more.
    template <typename Unit> bool ReadLong(SQLUSMALLINT column, SQLSMALLINT cType, std::vector<Unit>& out) {
        out.clear();
        Unit chunk[4096];
        for (;;) {
            SQLLEN indicator = 0;
            // SQL_SUCCESS_WITH_INFO means the piece was cut short and more follow. The indicator
            // holds the bytes still left, or SQL_NO_TOTAL.
            const SQLRETURN rc = SQLGetData(FStmt.get(), column, cType, chunk, sizeof chunk, &indicator);
            // No more pieces, so what was gathered is the value.
            if (rc == SQL_NO_DATA)
                return true;
            Check(rc, FStmt);
            // A Null value returns false, so the caller sets the column to Null.
            if (indicator == SQL_NULL_DATA)
                return false;
            // Text pieces end with a terminator, so each takes at most 4095 of its 4096 units;
            // binary pieces use all 4096. For example, a 10000-character text arrives as 4095,
            // 4095 and then 1810 characters, the last with SQL_SUCCESS.
            const size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
            const size_t capacity = std::size(chunk) - terminator;
            const size_t units =
                indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(Unit) > capacity
                    ? capacity
                    : static_cast<size_t>(indicator) / sizeof(Unit);
            out.insert(out.end(), chunk, chunk + units);
            if (rc == SQL_SUCCESS)
                return true;
        }
    }

    void Read(TRecordBuilder& row, int c) {
        const auto column = static_cast<SQLUSMALLINT>(c + 1);
        const TFieldDef& def = FColumns[static_cast<size_t>(c)];
        SQLLEN indicator = 0;
        switch (def.Storage.Kind) {
        case TStorageKind::Int: {
            // A column with a storage scale is fetched as a double and set with SetFloat.
            // Otherwise it is fetched as a 64-bit integer.
            if (def.Storage.Scale) {
                double d = 0;
                Check(SQLGetData(FStmt.get(), column, SQL_C_DOUBLE, &d, 0, &indicator), FStmt);
                indicator == SQL_NULL_DATA ? row.SetNull(c) : row.SetFloat(c, d);
                return;
            }
            int64_t n = 0;
            Check(SQLGetData(FStmt.get(), column, SQL_C_SBIGINT, &n, 0, &indicator), FStmt);
            indicator == SQL_NULL_DATA ? row.SetNull(c) : row.SetInt(c, n);
            return;
        }
        case TStorageKind::Float: {
            // Date and time columns are fetched as timestamps and stored as TDateTime numbers.
            if (IsDateTimeType(def.DataType)) {
                SQL_TIMESTAMP_STRUCT ts{};
                Check(SQLGetData(FStmt.get(), column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator),
                      FStmt);
                indicator == SQL_NULL_DATA ? row.SetNull(c) : row.SetFloat(c, FromTimestamp(ts));
                return;
            }
            double d = 0;
            Check(SQLGetData(FStmt.get(), column, SQL_C_DOUBLE, &d, 0, &indicator), FStmt);
            indicator == SQL_NULL_DATA ? row.SetNull(c) : row.SetFloat(c, d);
            return;
        }
        case TStorageKind::Text: {
            // Text is fetched as UTF-16 in pieces, so a long value is not cut off.
            std::vector<char16_t> text;
            if (!ReadLong(column, SQL_C_WCHAR, text)) {
                row.SetNull(c);
                return;
            }
            row.SetText(
                c, QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
            return;
        }
        case TStorageKind::Bytes: {
            std::vector<char> bytes;
            if (!ReadLong(column, SQL_C_BINARY, bytes)) {
                row.SetNull(c);
                return;
            }
            row.SetBytes(c, bytes.data(), bytes.size());
            return;
        }
        }
    }

    THandle& FDbc;
    THandle FStmt;
    int FParamCount = 0;
    TFieldDefs FColumns;
    std::vector<std::vector<char>> FBuffers;
    std::vector<SQLLEN> FIndicators;
    bool FCursor = false;
    qint64 FRowsAffected = -1;
};

} // namespace

TOdbcConnection::TOdbcConnection() : FImpl(std::make_unique<TImpl>()) {}

TOdbcConnection::~TOdbcConnection() {
    // Closing disconnects and frees both handles.
    Close();
}

bool TOdbcConnection::Connected() const {
    return FImpl->Connected;
}

QString TOdbcConnection::ConnectionString(const TStringList& params) {
    // Each value is trimmed, and an empty result takes the fallback.
    auto value = [&](const char* name, const QString& fallback = {}) {
        const QString v = params.Values(QString::fromLatin1(name)).trimmed();
        return v.isEmpty() ? fallback : v;
    };
    // A missing driver or server falls back to a default: with no Server entry, the string carries
    // SERVER=127.0.0.1.
    QString result = ConnAttribute(QStringLiteral("DRIVER"), value("ODBCDriver", QStringLiteral("FreeTDS")));
    result += ConnAttribute(QStringLiteral("SERVER"), value("Server", QStringLiteral("127.0.0.1")));
    if (!value("Port").isEmpty())
        result += ConnAttribute(QStringLiteral("PORT"), value("Port"));
    if (!value("Database").isEmpty())
        result += ConnAttribute(QStringLiteral("DATABASE"), value("Database"));
    if (!value("User_Name").isEmpty())
        result += ConnAttribute(QStringLiteral("UID"), value("User_Name"));
    const QString password = params.Values(QStringLiteral("Password")); // blanks in a password count
    if (!password.isEmpty())
        result += ConnAttribute(QStringLiteral("PWD"), password);
    result += ConnAttribute(QStringLiteral("TDS_Version"), value("TDSVersion", QStringLiteral("7.4")));
    // The client character set is always UTF-8, whatever the parameters say.
    result += ConnAttribute(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    if (!value("ApplicationName").isEmpty())
        result += ConnAttribute(QStringLiteral("APP"), value("ApplicationName"));
    return result;
}

void TOdbcConnection::Open(const TStringList& params) {
    // Closing first releases the handles of any earlier connection.
    Close();
    FImpl->Env = THandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    // The ODBC version is set on the environment before the connection handle is allocated from
    // it.
    Check(
        SQLSetEnvAttr(FImpl->Env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        FImpl->Env);
    FImpl->Dbc = THandle(SQL_HANDLE_DBC, FImpl->Env.get());
    const QString timeout = params.Values(QStringLiteral("ConnectTimeout"));
    // With no ConnectTimeout, 15 seconds is used. A non-numeric value reads as 0, which ODBC takes
    // as no timeout.
    const SQLULEN seconds = timeout.isEmpty() ? 15 : static_cast<SQLULEN>(timeout.toInt());
    // The return codes of the timeout settings are not checked.
    SQLSetConnectAttrW(FImpl->Dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
    SQLSetConnectAttrW(FImpl->Dbc.get(), SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds),
                       0);
    const QString text = ConnectionString(params);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    // SQL_DRIVER_NOPROMPT keeps the driver from asking for missing values. The completed string
    // written to out is not used.
    const SQLRETURN rc =
        SQLDriverConnectW(FImpl->Dbc.get(), nullptr, const_cast<SQLWCHAR*>(W(text)),
                          static_cast<SQLSMALLINT>(text.size()), out, 1024, &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        Raise(FImpl->Dbc);
    FImpl->Connected = true;
}

void TOdbcConnection::Close() {
    // Only an open connection is disconnected. The handles are freed in any case, the connection's
    // before the environment's.
    if (FImpl->Connected)
        SQLDisconnect(FImpl->Dbc.get());
    FImpl->Connected = false;
    FImpl->Dbc = THandle();
    FImpl->Env = THandle();
}

// Unlike CreateCommand, this does not check whether the connection is open.
std::unique_ptr<IDriverTransaction> TOdbcConnection::CreateTransaction() {
    return std::make_unique<TOdbcTransaction>(FImpl->Dbc);
}

std::unique_ptr<IDriverCommand> TOdbcConnection::CreateCommand() {
    if (!FImpl->Connected)
        throw EDatabaseError(QStringLiteral("The SQL Server connection is not open"));
    return std::make_unique<TOdbcCommand>(FImpl->Dbc);
}

// For example, a]b becomes [a]]b].
QString TOdbcConnection::QuoteName(const QString& name) const {
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

// Both lists are read with the same parameter, the table name resolved through OBJECT_ID. For an
// unknown name, OBJECT_ID gives Null, nothing matches, and both lists stay empty. Key columns come
// in key order.
TTableKeyInfo TOdbcConnection::TableKeyInfo(IDriverTransaction* transaction, const QString& table) {
    TTableKeyInfo info;
    const std::vector<TParamValue> params{{table, ftWideString}};
    for (const QVariantList& row : DriverQuery(
             *this, transaction,
             QStringLiteral(
                 "SELECT c.name FROM sys.indexes i "
                 "JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
                 "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
                 "WHERE i.is_primary_key = 1 AND i.object_id = OBJECT_ID(?) ORDER BY ic.key_ordinal"),
             params))
        info.KeyColumns << row.value(0).toString();
    for (const QVariantList& row : DriverQuery(
             *this, transaction,
             QStringLiteral("SELECT name FROM sys.identity_columns WHERE object_id = OBJECT_ID(?)"), params))
        info.AutoIncColumns << row.value(0).toString();
    return info;
}
