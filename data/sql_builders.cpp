/*
 * Builds SQL text for Firebird and SQL Server as plain strings. It covers date literals, checks on
 * names that go unquoted into statements, and rewrites of a select into count or aggregate form.
 * It also covers generator reads and writes that depend on the SQL Server version, key lookups for
 * first, prior, next and last, and index administration. Nothing here runs SQL. The per-engine
 * builders return empty text or an empty list for other engines, and the name checks throw
 * EDatabaseError on failure.
 */
#include "data/sql_builders.h"

#include "data/db/db_error.h"
#include "data/db/sql_lexer.h"
#include "platform/date_time.h"
#include "platform/string_list.h"

#include <algorithm>

namespace {

// Compares exactly the first eight characters, case-sensitively; ORDER BY and GROUP BY are both
// eight long. With TrimStart "  ORDER BY X" matches, while without it the head is "  ORDER ".
bool StartsWith8(const QString& Line, const QString& Keyword, bool TrimStart) {
    const QString head = TrimStart ? Line.trimmed().left(8) : Line.left(8);
    return head == Keyword;
}

int FirstLineStarting(const QStringList& Lines, const QString& Keyword, bool TrimStart) {
    for (int i = 0; i < Lines.size(); ++i)
        if (StartsWith8(Lines[i], Keyword, TrimStart))
            return i;
    return -1;
}

} // namespace

// ---- date and time literals ----

QString SqlMonthAbbreviation(int Month) {
    // Fixed and English, whatever the user's locale: the servers read these.
    static const char* const Abbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return Month >= 1 && Month <= 12 ? QString::fromLatin1(Abbreviations[Month - 1]) : QString();
}

// Time parts are joined with '|' until the engine is known. Firebird gets dots and SQL Server
// colons, while any other engine keeps the bars.
QString SqlEngineTimeText(TDatabaseType Engine, QString Text) {
    if (Engine == TDatabaseType::dbtFirebird)
        Text.replace(u'|', u'.');
    else if (Engine == TDatabaseType::dbtSQLServer)
        Text.replace(u'|', u':');
    return Text;
}

QString SqlDateText(TDatabaseType Engine, TDateTime Tarih, bool AWithTime, const QString& NullValue) {
    if (!(Tarih > 0))
        return NullValue;
    int year, month, day, hour, min, sec, msec;
    DecodeDateTime(Tarih, year, month, day, hour, min, sec, msec);
    // No part is zero-padded: day 3 of month 3 gives "3.Mar." before the year, and 9:05:07 gives "
    // 9|5|7", which becomes 9.5.7 for Firebird. Milliseconds are dropped.
    QString text = QStringLiteral("%1.%2.%3").arg(day).arg(SqlMonthAbbreviation(month)).arg(year);
    if (AWithTime)
        text += QStringLiteral(" %1|%2|%3").arg(hour).arg(min).arg(sec);
    return SqlEngineTimeText(Engine, text);
}

// ---- names and values ----

bool IsSqlIdentifier(const QString& Name) {
    return !Name.isEmpty() && std::all_of(Name.begin(), Name.end(), IsSqlWordChar);
}

void CheckSqlIdentifier(const QString& Name, const QString& What) {
    if (!IsSqlIdentifier(Name))
        throw EDatabaseError(
            QStringLiteral("Geçersiz %1 adı: \"%2\" (yalnız harf, rakam, \"_\" ve \"$\" olabilir)")
                .arg(What, Name));
}

void CheckSqlColumnName(const QString& Name) {
    // Accepts NAME or one qualifier as in T.NAME. Anything else is checked whole as a field name,
    // which throws if that fails too.
    const QStringList parts = Name.split(u'.');
    if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), IsSqlIdentifier))
        CheckSqlIdentifier(Name, QStringLiteral("alan"));
}

void CheckSqlTableWithAlias(const QString& Name) {
    // Accepts a table name optionally followed by one alias, split on spaces. A blank string or
    // three words is checked whole and throws if that fails.
    const QStringList parts = Name.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), IsSqlIdentifier))
        CheckSqlIdentifier(Name, QStringLiteral("tablo"));
}

qint64 ParseSqlInteger(const QString& Value, const QString& What) {
    bool ok = false;
    // The text is trimmed and read as a base-10 64-bit integer: " 12 " gives 12, while "1.5" or an
    // overflowing value throws.
    const qint64 number = Value.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw EDatabaseError(QStringLiteral("Geçersiz %1 değeri: \"%2\" (tam sayı olmalı)").arg(What, Value));
    return number;
}

// ---- clauses ----

bool IsSQLFirst(const QString& SQLStr) {
    // These are plain case-sensitive substring tests, so a lowercase first or top is not found.
    // ROWS has no leading space.
    return SQLStr.contains(QLatin1String(" FIRST ")) || SQLStr.contains(QLatin1String(" TOP ")) ||
           SQLStr.contains(QLatin1String("ROWS "));
}

bool RemoveOrderByClause(QStringList& Lines, bool TrimStart) {
    const int at = FirstLineStarting(Lines, QStringLiteral("ORDER BY"), TrimStart);
    if (at < 0)
        return false;
    // The matching line and every line after it are removed, so whatever follows the ORDER BY line
    // goes too.
    Lines.erase(Lines.begin() + at, Lines.end());
    return true;
}

QString QueryMathText(TDatabaseType Engine, TStringList& Lines) {
    const QString text = Lines.Text();
    bool limited = false;
    // Only Firebird and SQL Server can count as limited. For any other engine the order and group
    // lines are always removed.
    if (Engine == TDatabaseType::dbtFirebird)
        limited = text.contains(QLatin1String("FIRST ")) || text.contains(QLatin1String("ROWS "));
    else if (Engine == TDatabaseType::dbtSQLServer)
        limited = text.contains(QLatin1String("TOP "));

    QStringList lines = Lines.ToStringList();
    if (!limited) {
        // A count or sum over the rows needs neither their order nor their groups.
        RemoveOrderByClause(lines, false);
        // Only the GROUP BY line itself goes; a continuation of the clause on later lines stays.
        const int group = FirstLineStarting(lines, QStringLiteral("GROUP BY"), false);
        if (group >= 0)
            lines.removeAt(group);
    } else {
        // A row limit must apply before the aggregate: the statement becomes a derived table.
        lines.insert(0, QStringLiteral("SELECT * FROM "));
        lines.insert(1, QStringLiteral("( "));
        // For SQL Server a last line starting with ORDER BY is dropped inside the derived table,
        // whereas Firebird keeps it.
        if (Engine == TDatabaseType::dbtSQLServer &&
            StartsWith8(lines.last(), QStringLiteral("ORDER BY"), false))
            lines.removeLast();
        lines << QStringLiteral(") MTH");
    }
    // The caller's list is rewritten in place as well as returned as text.
    Lines.BeginUpdate();
    Lines.Clear();
    Lines.AddStrings(lines);
    Lines.EndUpdate();
    return Lines.Text();
}

QString CountOverSelectText(TDatabaseType Engine, const QString& SQLText, const QString& BlKoduField) {
    TStringList list;
    list.SetText(SQLText);
    if (list.Count() == 0)
        return SQLText;
    QStringList lines = list.ToStringList();
    if (Engine == TDatabaseType::dbtFirebird) {
        // ORDER BY is removed only when no row-limit word appears, and other engines keep every
        // line.
        if (!SQLText.contains(QLatin1String(" FIRST ")) && !SQLText.contains(QLatin1String(" ROWS ")) &&
            SQLText.contains(QLatin1String("ORDER BY")))
            RemoveOrderByClause(lines, true);
    } else if (Engine == TDatabaseType::dbtSQLServer) {
        if (!SQLText.contains(QLatin1String(" TOP ")) && SQLText.contains(QLatin1String(" ORDER BY")))
            RemoveOrderByClause(lines, true);
    }
    // If ORDER BY was on the first line nothing is left, so one empty line is used as the select.
    if (lines.isEmpty())
        lines << QString();
    const qsizetype from = lines[0].indexOf(QLatin1String(" FROM "));
    // The first line's select list becomes BlKoduField, keeping the text from FROM on: with T.ID,
    // SELECT T.ID, T.AD FROM T becomes SELECT T.ID FROM T.
    lines[0] = QStringLiteral("SELECT %1 %2").arg(BlKoduField, lines[0].mid(from < 0 ? 0 : from + 1));
    const qsizetype dot = BlKoduField.indexOf(u'.');
    // Only the part after the first dot is counted, so T.ID becomes CNT.ID. A name without a dot
    // is used whole, since indexOf gives -1 and mid(0) returns it all.
    lines.insert(0, QStringLiteral("SELECT COUNT(CNT.%1) FROM (").arg(BlKoduField.mid(dot + 1)));
    lines << QStringLiteral(") CNT");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString CountSql(const QString& BlKoduName, const QString& TableName, const QString& Sart) {
    // WHERE is added only for a non-blank condition that does not already start with where in any
    // case. A=1 gives SELECT COUNT(ID) FROM T WHERE A=1, and a blank condition leaves a trailing
    // space.
    const bool where =
        !Sart.trimmed().isEmpty() && !Sart.trimmed().toLower().startsWith(QLatin1String("where"));
    return QStringLiteral("SELECT COUNT(%1) FROM %2 %3%4")
        .arg(BlKoduName, TableName, where ? QStringLiteral("WHERE ") : QString(), Sart);
}

// ---- numbering ----

QString NewKoduSql(TDatabaseType Engine, const QString& GenName, int Step) {
    // Firebird takes the name unquoted and advances the generator by Step within the select. SQL
    // Server passes the quoted name to SP_GEN_ID and selects its output.
    CheckSqlIdentifier(GenName, QStringLiteral("generator"));
    if (Engine == TDatabaseType::dbtFirebird)
        return QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(GenName).arg(Step);
    if (Engine == TDatabaseType::dbtSQLServer)
        return QStringLiteral("DECLARE @GEN_VALUE2 BIGINT EXECUTE SP_GEN_ID @GEN_NAME=%1,@INCREMENT=%2,"
                              "@GEN_VALUE=@GEN_VALUE2 OUTPUT SELECT @GEN_VALUE2")
            .arg(SqlQuotedStr(GenName))
            .arg(Step);
    return {};
}

bool MSSQL2012OrLater(TMSSQLDBEnginge Version) {
    // Relies on declaration order: any enumerator declared after msDBEngVrs2008 counts as 2012 or
    // later.
    return Version > TMSSQLDBEnginge::msDBEngVrs2008;
}

namespace {
QString MSSQLEnsureGenerator(const QString& GenName) {
    // Both SQL Server lists run this first, calling SP_GEN_ID for the name with an increment of 0.
    return QStringLiteral("DECLARE @GEN_VALUE2 BIGINT; EXEC SP_GEN_ID %1, 0, @GEN_VALUE = @GEN_VALUE2 OUTPUT")
        .arg(SqlQuotedStr(GenName));
}
} // namespace

QStringList GeneratorGetValueSql(TDatabaseType Engine, TMSSQLDBEnginge Version, const QString& GenName) {
    CheckSqlIdentifier(GenName, QStringLiteral("generator"));
    const QString quoted = SqlQuotedStr(GenName);
    // The statements are meant to run in order: one for Firebird, two for SQL Server, none
    // otherwise. The server version chooses between the sequence catalog and the GEN_IDT table.
    if (Engine == TDatabaseType::dbtFirebird)
        return {QStringLiteral("SELECT GEN_VALUE FROM SP_GEN_ID(%1, 0)").arg(quoted)};
    if (Engine != TDatabaseType::dbtSQLServer)
        return {};
    return {MSSQLEnsureGenerator(GenName),
            MSSQL2012OrLater(Version)
                ? QStringLiteral("SELECT CAST(CURRENT_VALUE AS BIGINT) FROM sys.sequences WHERE NAME=%1")
                      .arg(quoted)
                : QStringLiteral("SELECT GEN_VALUE FROM GEN_IDT WHERE GEN_NAME=%1").arg(quoted)};
}

QStringList GeneratorSetValueSql(TDatabaseType Engine, TMSSQLDBEnginge Version, const QString& GenName,
                                 qint64 NewValue) {
    CheckSqlIdentifier(GenName, QStringLiteral("generator"));
    const QString value = QString::number(NewValue);
    // Firebird gets two statements: a call of SP_GEN_ID with the quoted name, then SET GENERATOR
    // with the name unquoted.
    if (Engine == TDatabaseType::dbtFirebird)
        return {QStringLiteral("SELECT GEN_VALUE FROM SP_GEN_ID(%1)").arg(SqlQuotedStr(GenName)),
                QStringLiteral("SET GENERATOR %1 TO %2").arg(GenName, value)};
    if (Engine != TDatabaseType::dbtSQLServer)
        return {};
    // From 2012 on, %1 appears twice and both take the name, so the sequence restarts at NewValue
    // before its next value is selected. Older servers update the GEN_IDT row instead.
    return {MSSQLEnsureGenerator(GenName),
            MSSQL2012OrLater(Version)
                ? QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2; SELECT NEXT VALUE FOR %1")
                      .arg(GenName, value)
                : QStringLiteral("UPDATE GEN_IDT SET GEN_VALUE=%1 WHERE GEN_NAME=%2")
                      .arg(value, SqlQuotedStr(GenName))};
}

QString GeneratorSetValueStrSql(TDatabaseType Engine, TMSSQLDBEnginge Version, const QString& Table,
                                const QString& BlKodu, const QString& GenName) {
    // Only SQL Server before 2012 gets text: the generator row is set to the table's largest key,
    // with nulls counted as 0.
    if (Engine != TDatabaseType::dbtSQLServer || MSSQL2012OrLater(Version))
        return {};
    CheckSqlIdentifier(Table, QStringLiteral("tablo"));
    CheckSqlColumnName(BlKodu);
    CheckSqlIdentifier(GenName, QStringLiteral("generator"));
    return QStringLiteral(
               "UPDATE GEN_IDT SET GEN_VALUE=(SELECT MAX(COALESCE(%1,0)) FROM %2) WHERE GEN_NAME=%3")
        .arg(BlKodu, Table, SqlQuotedStr(GenName));
}

// ---- record navigation ----

QString PriorNextSql(TPriorNextMove Move, const QString& BlKodu, const QString& Table, qint64 Key,
                     const QString& EkSart) {
    CheckSqlColumnName(BlKodu);
    CheckSqlIdentifier(Table, QStringLiteral("tablo"));
    // FIRST 1 is Firebird syntax. EkSart is appended as given after the key test, so a non-empty
    // one needs its own leading AND, and 1=1 gives First and Last a condition to follow.
    QString sql = QStringLiteral("SELECT FIRST 1 %1 FROM %2").arg(BlKodu, Table);
    switch (Move) {
    case TPriorNextMove::First:
        return sql + QStringLiteral(" WHERE 1=1 %1 ORDER BY %2 ").arg(EkSart, BlKodu);
    case TPriorNextMove::Last:
        return sql + QStringLiteral(" WHERE 1=1 %1 ORDER BY %2 DESC").arg(EkSart, BlKodu);
    case TPriorNextMove::Prior:
        // Example: Prior with key 42 and EkSart AND X=1 gives SELECT FIRST 1 ID FROM T WHERE ID<42
        // AND X=1 ORDER BY ID DESC.
        return sql + QStringLiteral(" WHERE %1<%2 %3").arg(BlKodu).arg(Key).arg(EkSart) +
               QStringLiteral(" ORDER BY ") + BlKodu + QStringLiteral(" DESC");
    case TPriorNextMove::Next:
        break;
    }
    return sql + QStringLiteral(" WHERE %1>%2 %3").arg(BlKodu).arg(Key).arg(EkSart) +
           QStringLiteral(" ORDER BY ") + BlKodu;
}

// ---- server administration ----

int MSSQLMajorVersion(const QString& Version) {
    const qsizetype dot = Version.indexOf(u'.');
    if (dot < 0)
        return 0;
    bool ok = false;
    // Only the text before the first dot counts: 15.0.4 gives 15, while no dot or a non-numeric
    // head gives 0.
    const int major = Version.left(dot).trimmed().toInt(&ok);
    return ok ? major : 0;
}

TMSSQLDBEnginge MSSQLEngineFromMajor(int Major) {
    using enum TMSSQLDBEnginge;
    switch (Major) {
    case 9:
        return msDBEngVrs2005;
    case 10:
        return msDBEngVrs2008;
    case 11:
        return msDBEngVrs2012;
    case 12:
        return msDBEngVrs2014;
    case 13:
        return msDBEngVrs2016;
    case 14:
        return msDBEngVrs2017;
    default:
        // Majors 15 to 20 share one value. Every other number, including the 0 of an unparsable
        // version, maps to msDBEngVrsOther.
        return Major >= 15 && Major <= 20 ? msDBEngVrs2017Over : msDBEngVrsOther;
    }
}

QString DBIndexSetEnabledSql(TDatabaseType Engine, bool IndexEnabled) {
    // The batch copies the names of nonclustered indexes on user tables into a numbered table
    // variable and takes @@ROWCOUNT as the count. It then runs one ALTER INDEX REBUILD or DISABLE
    // per row through SP_SQLEXEC.
    if (Engine == TDatabaseType::dbtSQLServer)
        return QStringLiteral("DECLARE @INDEXES TABLE( NUM INT IDENTITY(1,1) PRIMARY KEY CLUSTERED, "
                              "TABLENAME NVARCHAR(255), "
                              "INDEXNAME NVARCHAR(255)) INSERT INTO @INDEXES(TABLENAME,INDEXNAME) SELECT "
                              "SYS.OBJECTS.NAME "
                              "TABLENAME,SYS.indexes.NAME INDEXNAME FROM SYS.indexes JOIN SYS.OBJECTS ON "
                              "SYS.indexes.OBJECT_ID = SYS.OBJECTS.OBJECT_ID WHERE SYS.indexes.TYPE_DESC = "
                              "'NONCLUSTERED' "
                              "AND SYS.OBJECTS.TYPE_DESC = 'USER_TABLE' DECLARE @MAX INT,@I INT; SET @MAX = "
                              "@@ROWCOUNT; SET "
                              "@I = 1; DECLARE @TBLNAME NVARCHAR(255), @IDXNAME NVARCHAR(255), @SQL "
                              "NVARCHAR(MAX); WHILE @I "
                              "<= @MAX BEGIN SELECT @TBLNAME = TABLENAME, @IDXNAME = INDEXNAME FROM @INDEXES "
                              "WHERE NUM = @I ") +
               QStringLiteral("SELECT @SQL = N'ALTER INDEX ' + @IDXNAME + N' ON ' + @TBLNAME + ' %1 ';")
                   .arg(IndexEnabled ? QStringLiteral("REBUILD") : QStringLiteral("DISABLE")) +
               QStringLiteral("EXEC SP_SQLEXEC @SQL SET @I = @I + 1 END ");
    // Any other engine gets empty text. The Firebird block loops over non-system indexes that are
    // neither unique nor tied to a constraint, executing ALTER INDEX ACTIVE or INACTIVE for each.
    if (Engine != TDatabaseType::dbtFirebird)
        return {};
    // Indexes that back a constraint (a foreign key) cannot be switched off; they stay as they are.
    return QStringLiteral("EXECUTE BLOCK AS DECLARE VARIABLE STMT VARCHAR(1000); BEGIN ") +
           QStringLiteral("FOR SELECT 'ALTER INDEX ' || RDB$INDEX_NAME || ' %1;' FROM RDB$INDICES ")
               .arg(IndexEnabled ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")) +
           QStringLiteral("WHERE COALESCE(RDB$SYSTEM_FLAG,0)=0 AND COALESCE(RDB$UNIQUE_FLAG,0)=0 "
                          "AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS RC "
                          "WHERE RC.RDB$INDEX_NAME = RDB$INDICES.RDB$INDEX_NAME) "
                          "INTO :STMT DO EXECUTE STATEMENT :STMT; END;");
}

QString ReBuildIndexSql() {
    // Takes no engine and returns Firebird syntax that runs SET STATISTICS for every row of
    // RDB$INDICES, with no filter.
    return QStringLiteral(
        "EXECUTE BLOCK AS DECLARE VARIABLE INDEX_NAME varchar(31); BEGIN FOR SELECT RDB$INDEX_NAME FROM "
        "RDB$INDICES INTO :INDEX_NAME DO EXECUTE STATEMENT 'set STATISTICS index ' || :INDEX_NAME || ';'; "
        "END");
}

QString EmptyTempTableSql(TDatabaseType Engine, const QString& TableName, qint64 UserId) {
    CheckSqlIdentifier(TableName, QStringLiteral("tablo"));
    // SQL Server drops a per-user table named with the id appended, so TMP and 7 give DROP TABLE
    // TMP_7. Firebird deletes that user's rows from the shared table.
    if (Engine == TDatabaseType::dbtSQLServer)
        return QStringLiteral("DROP TABLE %1_%2").arg(TableName).arg(UserId);
    if (Engine == TDatabaseType::dbtFirebird)
        return QStringLiteral("DELETE FROM %1 WHERE USERID=%2").arg(TableName).arg(UserId);
    return {};
}
