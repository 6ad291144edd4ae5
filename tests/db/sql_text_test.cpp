/*
 * Checks the SQL text helpers with fixed statements and expected results. FindSQLParams finds
 * parameter references and SQLWithMarkers replaces them. TParams keeps values by name across
 * ParseSQL. SplitSQLScript cuts scripts with SET TERM. SelectsFromOneTable decides whether rows
 * come from one table, and SQLNames feeds ReadsSessionState. Table-driven cases stream the failing
 * SQL into each assertion, so a failure names its row.
 */
#include "data/db/db_error.h"
#include "data/db/params.h"
#include "data/db/sql_text.h"

#include <gtest/gtest.h>

namespace {

// Keeps the references' order and repeats a name once per use, as the UPDATE case with :A twice
// expects.
QStringList Names(const QString& sql) {
    QStringList names;
    for (const TSQLParamRef& p : FindSQLParams(sql))
        names << p.Name;
    return names;
}

struct ParamCase {
    // The text is UTF-8 bytes and is decoded with fromUtf8, so the case with a non-ASCII parameter
    // name keeps its letters.
    const char* Sql;
    QStringList Expected;
};

} // namespace

TEST(SqlParams, FoundOutsideQuotesCommentsAndRoutineBodies) {
    // A colon counts only where it starts a name outside literals, quoted names and comments. The
    // double colon of a cast and the colon in '12:30' are not references. In EXECUTE BLOCK only
    // the input list gives a name, so :P appears once; :V and the body's :P are the block's own.
    // Procedure and trigger bodies give none at all.
    const ParamCase cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :B_2", {"A", "B_2"}},
        {"SELECT ':NOT', \":NAME\" FROM T WHERE X = :X", {"X"}},
        {"SELECT 1 -- :C\n FROM T /* :D */ WHERE E = :E", {"E"}},
        {"SELECT CAST(A AS INT)::TEXT, '12:30' FROM T WHERE Z=:Z", {"Z"}},
        {"UPDATE T SET A = :A WHERE ID = :ID AND B = :A", {"A", "ID", "A"}},
        {"SELECT * FROM T WHERE N = :\"Long Name\"", {"Long Name"}},
        {"SELECT * FROM T WHERE ŞEHİR = :ŞEHİR", {"ŞEHİR"}},
        {"EXECUTE BLOCK (P INTEGER = :P) RETURNS (R INTEGER) AS DECLARE VARIABLE V INTEGER; "
         "BEGIN SELECT COUNT(*) FROM T WHERE A = :P INTO :V; R = :V; SUSPEND; END",
         {"P"}},
        {"execute block as declare variable i varchar(31); begin for select x from t into :i do "
         "execute statement 'x' || :i; end",
         {}},
        {"CREATE OR ALTER PROCEDURE P (A INT) AS BEGIN UPDATE T SET B = :A; END", {}},
        {"RECREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.ID = :X; END", {}},
    };
    for (const ParamCase& c : cases)
        EXPECT_EQ(Names(QString::fromUtf8(c.Sql)), c.Expected) << c.Sql;
}

TEST(SqlParams, MarkersReplaceOnlyTheReferences) {
    const QString sql = QStringLiteral("SELECT ':A' FROM T WHERE A = :A AND B = :B");
    // Only the two real references become ? markers. The ':A' in the literal stays, so the
    // positions FindSQLParams reports are exactly what SQLWithMarkers replaces.
    EXPECT_EQ(SQLWithMarkers(sql, FindSQLParams(sql)),
              QStringLiteral("SELECT ':A' FROM T WHERE A = ? AND B = ?"));
}

TEST(SqlParams, KeepTheirValuesByNameWhenTheTextChanges) {
    TParams params;
    params.ParseSQL(QStringLiteral("SELECT * FROM T WHERE A = :A AND B = :B"));
    // ParamByName ignores case: "a" finds the parameter parsed as A.
    params.ParamByName(QStringLiteral("a")).SetAsInteger(5);
    params.ParamByName(QStringLiteral("B")).SetAsString(QStringLiteral("x"));
    // B survives the new text with its value, under the new spelling b. A is dropped, and C comes
    // in null.
    params.ParseSQL(QStringLiteral("SELECT * FROM T WHERE B = :b OR C = :C"));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params[0].Name(), QStringLiteral("b"));
    EXPECT_EQ(params[0].AsString(), QStringLiteral("x"));
    EXPECT_TRUE(params[1].IsNull());
    // A missing name gives nullptr from FindParam, while ParamByName raises instead.
    EXPECT_EQ(params.FindParam(QStringLiteral("A")), nullptr);
    EXPECT_THROW(params.ParamByName(QStringLiteral("A")), EDatabaseError);
}

TEST(SqlParams, NullIsNotEmptyAndTypesFollowValues) {
    TParam p(QStringLiteral("P"));
    EXPECT_TRUE(p.IsNull());
    // An empty but non-null QString is a value: it ends null and sets the string type. Only an
    // invalid QVariant makes the parameter null again.
    p.SetValue(QString());
    EXPECT_FALSE(p.IsNull());
    EXPECT_EQ(p.DataType(), TFieldType::ftString);
    p.SetValue(QVariant());
    EXPECT_TRUE(p.IsNull());
    TParam q(QStringLiteral("Q"));
    // A QDateTime gives the date-time type, and AsDateTime equals EncodeDateTime of the same
    // fields with zero milliseconds.
    q.SetValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(q.DataType(), TFieldType::ftDateTime);
    EXPECT_DOUBLE_EQ(q.AsDateTime(), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
}

TEST(SqlScript, SplitsAtTheTerminatorOutsideQuotesAndFollowsSetTerm) {
    const QString script = QStringLiteral("CREATE TABLE T (A VARCHAR(10)); -- a comment; with a terminator\n"
                                          "INSERT INTO T VALUES ('a;b');\n"
                                          "/* block; comment */ INSERT INTO T VALUES ('it''s;');\n"
                                          "SET TERM ^ ;\n"
                                          "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('x'); END^\n"
                                          "SET TERM ; ^\n"
                                          "COMMIT;\n"
                                          "  ;  \n"
                                          "SELECT 1 FROM RDB$DATABASE");
    // Terminators inside a line comment, a block comment or a literal with a doubled quote do not
    // split. The SET TERM lines switch the terminator and give no statement, and the lone ';' line
    // gives nothing, so the nine lines yield six statements.
    const std::vector<TSQLScriptStatement> parts = SplitSQLScript(script);
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0].Text, QStringLiteral("CREATE TABLE T (A VARCHAR(10))"));
    // A comment before a statement stays with the statement after it.
    EXPECT_EQ(parts[1].Text, QStringLiteral("-- a comment; with a terminator\nINSERT INTO T VALUES ('a;b')"));
    EXPECT_EQ(parts[2].Text, QStringLiteral("/* block; comment */ INSERT INTO T VALUES ('it''s;')"));
    EXPECT_EQ(parts[3].Text, QStringLiteral("CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('x'); END"));
    // Line is where the statement starts, counted from 1: the procedure begins on the script's
    // fifth line.
    EXPECT_EQ(parts[3].Line, 5);
    EXPECT_EQ(parts[4].Text, QStringLiteral("COMMIT"));
    // The last statement needs no terminator.
    EXPECT_EQ(parts[5].Text, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    // Leading comments and whitespace are skipped, and the words are upper-cased and joined by one
    // space.
    EXPECT_EQ(SQLFirstWords(QStringLiteral(" /* x */ execute\n block as"), 2),
              QStringLiteral("EXECUTE BLOCK"));
}

// A select whose rows are one table's rows, so that the table's key is unique among them.
TEST(SqlText, SelectsFromOneTable) {
    // A comma and JOIN inside a quoted table name, a literal or a comment do not count. Real
    // joins, comma lists, derived tables, unions, subqueries in WHERE, procedure calls and a
    // select with no FROM all give false.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT * FROM HAREKET", true},
        {"select h.id, h.tutar from hareket h where h.id > :alt order by 2", true},
        {"SELECT FIRST 10 * FROM \"Hareket, Eski\" WHERE ADI = 'a JOIN b, (c)' -- , JOIN\n", true},
        {"SELECT * FROM HAREKET H JOIN CARI C ON C.KOD = H.KOD", false},
        {"SELECT * FROM HAREKET, CARI", false},
        {"SELECT * FROM (SELECT * FROM HAREKET) Q", false},
        {"SELECT * FROM HAREKET UNION SELECT * FROM HAREKET", false},
        {"SELECT * FROM HAREKET WHERE ID IN (SELECT ID FROM CARI)", false},
        {"SELECT * FROM PROC_LIST(1)", false},
        {"SELECT 1", false},
    };
    for (const auto& [sql, one] : cases)
        EXPECT_EQ(SelectsFromOneTable(QString::fromLatin1(sql)), one) << sql;
}

// Names come from code only: words upper-cased, quoted names as written; what a literal or comment says
// does not make a statement read the session's state.
TEST(SqlText, NamesAndSessionState) {
    // Comments and literals give no names. Words are upper-cased, while the quoted name keeps its
    // case and its doubled quotes become single ones.
    EXPECT_EQ(SQLNames(QStringLiteral(
                  "select v from ptmp_f /* mon$x */ where \"Ad \"\"1\"\"\" = 'CURRENT_CONNECTION'")),
              QStringList({"SELECT", "V", "FROM", "PTMP_F", "WHERE", "Ad \"1\""}));
    // The context function, CURRENT_CONNECTION, CURRENT_TRANSACTION and a MON$ table each mark a
    // read of session state. The same words in a literal or comment do not, nor does a quoted name
    // that merely begins with one.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT * FROM T WHERE G = rdb$get_context('USER_SESSION', 'G')", true},
        {"SELECT * FROM T WHERE C = CURRENT_CONNECTION", true},
        {"SELECT CURRENT_TRANSACTION FROM RDB$DATABASE", true},
        {"SELECT * FROM MON$ATTACHMENTS", true},
        {"SELECT * FROM T WHERE S = 'RDB$GET_CONTEXT' -- CURRENT_CONNECTION", false},
        {"SELECT * FROM \"CURRENT_CONNECTIONS\"", false},
    };
    for (const auto& [sql, session] : cases)
        EXPECT_EQ(ReadsSessionState(SQLNames(QString::fromLatin1(sql))), session) << sql;
}
