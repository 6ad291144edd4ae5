/*
 * Runs TConnection, TQuery and TSQLScript against a real SQLite file in a temporary folder. Each
 * result is checked against what the Sqlite3 helper reads from the same file. Before each test,
 * SetUp creates table CARI with one row (Ankara, 10.5) and opens db on it; Query builds an
 * unopened TQuery on db. The tests cover field metadata, posts and cached updates, transactions
 * seen from a second connection, scripts, parameters, and rows posted while a cursor reads. They
 * also cover locked-file failures, dates before 1899 and large results kept in page-store blocks.
 */
#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "db_test_support.h"
#include "platform/date_time.h"
#include "platform/page_store.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using enum TFieldType;

struct SQLiteFile : ::testing::Test {
    // Owns the temporary folder for the test's life; file is the database path inside it.
    TempFolder folder;
    QString file;
    TConnection db;

    void SetUp() override {
        file = folder.File(QStringLiteral("data.qzdb"));
        // An empty output from Sqlite3 means the script printed nothing. ID is AUTOINCREMENT and
        // ADI is NOT NULL UNIQUE, and later tests rely on that unique name to make inserts fail.
        ASSERT_EQ(Sqlite3(file, QStringLiteral(
                                    "CREATE TABLE CARI (ID INTEGER PRIMARY KEY AUTOINCREMENT, ADI "
                                    "VARCHAR(40) NOT NULL UNIQUE,"
                                    " BAKIYE FLOAT, TARIH DATETIME, AKTIF BOOLEAN, NOTLAR NTEXT, RESIM BLOB);"
                                    "INSERT INTO CARI (ADI, BAKIYE, TARIH, AKTIF) VALUES ('Ankara', 10.5, "
                                    "'2024-01-02 03:04:05', 1);")),
                  QString());
        Connect(db);
    }
    // Opens db, and also the second connections some tests use on the same file.
    void Connect(TConnection& c) {
        c.SetDriverName(QStringLiteral("SQLite"));
        c.Params().SetValues(QStringLiteral("Database"), file);
        c.Open();
    }
    // The caller owns the query, which is set up but not opened.
    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&db);
        q->SQL().SetText(sql);
        return q;
    }
};

} // namespace

TEST_F(SQLiteFile, FieldsKnowTheirBaseColumnTypeAndKey) {
    auto q = Query(QStringLiteral(
        "SELECT C.ID, C.ADI AS UNVAN, C.BAKIYE, C.TARIH, C.AKTIF, C.NOTLAR, 1 + 1 AS IKI FROM CARI C"));
    q->Open();
    TField* id = q->FieldByName(QStringLiteral("ID"));
    TField* unvan = q->FieldByName(QStringLiteral("UNVAN"));
    // Origin names the base table and column through both the table alias C and the column alias
    // UNVAN. The expression IKI has no origin.
    EXPECT_EQ(unvan->Origin, QStringLiteral("CARI.ADI"));
    EXPECT_EQ(unvan->DataType(), ftString);
    // Size comes from VARCHAR(40), and Required comes from NOT NULL.
    EXPECT_EQ(unvan->Size(), 40);
    EXPECT_TRUE(unvan->Required);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("IKI"))->Origin.isEmpty());
    // INTEGER PRIMARY KEY AUTOINCREMENT maps to an auto-increment field flagged as key; other
    // columns carry no key flag.
    EXPECT_EQ(id->DataType(), ftAutoInc);
    EXPECT_TRUE(id->ProviderFlags.testFlag(pfInKey));
    EXPECT_FALSE(unvan->ProviderFlags.testFlag(pfInKey));
    EXPECT_EQ(q->FieldByName(QStringLiteral("TARIH"))->DataType(), ftDateTime);
    EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("TARIH"))->AsDateTime(),
                     EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
    // BOOLEAN stored as 1 reads back as true, and NTEXT maps to a wide memo, null in the seed row.
    EXPECT_EQ(q->FieldByName(QStringLiteral("AKTIF"))->Value(), QVariant(true));
    EXPECT_EQ(q->FieldByName(QStringLiteral("NOTLAR"))->DataType(), ftWideMemo);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("NOTLAR"))->IsNull());
    EXPECT_EQ(q->FieldByName(QStringLiteral("IKI"))->AsInteger(), 2);
    // The update table is found through the alias C.
    EXPECT_EQ(q->UpdateTable(), QStringLiteral("CARI"));
}

TEST_F(SQLiteFile, PostWritesThroughTheResolverAsTheCommandLineSees) {
    auto q = Query(QStringLiteral("SELECT ID, ADI, BAKIYE, TARIH, AKTIF, RESIM FROM CARI ORDER BY ID"));
    q->Open();
    q->Append();
    // The text holds a quote and a semicolon and must arrive in the file unchanged.
    q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("İstanbul'da; DROP TABLE CARI"));
    q->FieldByName(QStringLiteral("BAKIYE"))->SetAsFloat(-2.25);
    q->FieldByName(QStringLiteral("TARIH"))->SetAsDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    // The bytes include a zero; hex(RESIM) giving 0001FF shows the blob was not cut there.
    q->FieldByName(QStringLiteral("RESIM"))->SetAsBytes(QByteArray("\x00\x01\xff", 3));
    q->Post();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), 2); // the key the file gave the row
    EXPECT_EQ(
        Sqlite3(file, QStringLiteral("SELECT ID, ADI, BAKIYE, TARIH, hex(RESIM) FROM CARI WHERE ID = 2")),
        QStringLiteral("2|İstanbul'da; DROP TABLE CARI|-2.25|2024-03-05 14:07:09|0001FF"));

    q->First();
    q->Edit();
    // Clear stores NULL, which quote() shows as NULL, and false is stored as 0.
    q->FieldByName(QStringLiteral("BAKIYE"))->Clear();
    q->FieldByName(QStringLiteral("AKTIF"))->SetAsBoolean(false);
    q->Post();
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT ADI, quote(BAKIYE), AKTIF FROM CARI WHERE ID = 1")),
              QStringLiteral("Ankara|NULL|0"));

    // Delete removes the current row, ID 1, so only 2 is left.
    q->Delete();
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT group_concat(ID) FROM CARI")), QStringLiteral("2"));
    EXPECT_EQ(q->RecordCount(), 1);

    // A row someone else deleted meanwhile: the write fails and says so; the row stays in edit.
    Sqlite3(file, QStringLiteral("DELETE FROM CARI"));
    // The file is now empty, so the update matches no row. Post raises ekNoDataFound and leaves
    // the edit in place, and Cancel ends it.
    q->Edit();
    q->FieldByName(QStringLiteral("BAKIYE"))->SetAsFloat(1);
    try {
        q->Post();
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Kind(), TDBErrorKind::ekNoDataFound);
    }
    EXPECT_EQ(q->State(), TDataSetState::dsEdit);
    q->Cancel();
}

TEST_F(SQLiteFile, CachedUpdatesCountErrorsAndLeaveNothingHalfWritten) {
    auto q = Query(QStringLiteral("SELECT ID, ADI, BAKIYE FROM CARI"));
    // With cached updates, Post changes only the dataset; ApplyUpdates writes the changes later.
    q->SetCachedUpdates(true);
    q->Open();
    q->AppendRecord({QVariant(), QStringLiteral("Bursa"), 1.0});
    q->AppendRecord({QVariant(), QStringLiteral("Ankara"), 2.0}); // duplicates the unique name
    q->First();
    q->Edit();
    q->FieldByName(QStringLiteral("BAKIYE"))->SetAsFloat(99);
    q->Post();
    QStringList errors;
    // The handler records the message only and does not set the action.
    q->OnUpdateError = [&](TDataSet*, EDatabaseError& e, TUpdateKind, TUpdateAction&) {
        errors << e.Message();
    };
    // The return value counts failed changes, here the one duplicate.
    EXPECT_EQ(q->ApplyUpdates(), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("UNIQUE constraint failed")));
    EXPECT_TRUE(errors.first().startsWith(QLatin1String("SQLite error:")));
    // The two changes that went through were rolled back with the one that did not.
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*), sum(BAKIYE) FROM CARI")),
              QStringLiteral("1|10.5"));
    // All three changes are still pending after the failed apply.
    EXPECT_TRUE(q->UpdatesPending());

    // Last is the duplicate row. Renaming it to Adana clears the conflict, so the three changes
    // apply with no error.
    q->Last();
    q->Edit();
    q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("Adana"));
    q->Post();
    EXPECT_EQ(q->ApplyUpdates(), 0);
    // CommitUpdates clears what ApplyUpdates wrote from the pending list.
    q->CommitUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    // Ankara took 99 from the edit; Bursa and Adana are the appended rows in insert order.
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT ADI || '=' || BAKIYE FROM CARI ORDER BY ID")),
              QStringLiteral("Ankara=99.0\nBursa=1.0\nAdana=2.0"));
    // The appended row's ID field holds the key the file gave it on apply.
    q->Last();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsString(),
              Sqlite3(file, QStringLiteral("SELECT ID FROM CARI WHERE ADI = 'Adana'")));
}

TEST_F(SQLiteFile, TransactionFamilyAsASecondConnectionSees) {
    TConnection other;
    Connect(other);
    // The count goes through the other connection, so it sees only what db has committed.
    auto count = [&] { return other.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM CARI")).toInt(); };

    db.StartTransaction();
    db.ExecSQL(QStringLiteral("INSERT INTO CARI (ADI) VALUES (:ADI)"), {QStringLiteral("Bursa")});
    // Uncommitted, the insert is not seen: still 1 row.
    EXPECT_EQ(count(), 1);
    // CommitRetaining makes Bursa visible, giving 2 rows, and keeps db in a transaction.
    db.CommitRetaining();
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(count(), 2);
    db.ExecSQL(QStringLiteral("INSERT INTO CARI (ADI) VALUES (:ADI)"), {QStringLiteral("Konya")});
    // RollbackRetaining drops Konya and keeps the transaction. Sivas then goes with the final
    // Rollback, and the count stays 2.
    db.RollbackRetaining();
    EXPECT_TRUE(db.InTransaction());
    db.ExecSQL(QStringLiteral("INSERT INTO CARI (ADI) VALUES (:ADI)"), {QStringLiteral("Sivas")});
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(count(), 2);

    // Without a transaction each statement runs in one of its own, and a failing one leaves nothing.
    EXPECT_THROW(db.ExecSQL(QStringLiteral("INSERT INTO CARI (ADI) VALUES ('Bursa')")), EDBEngineError);
    // Bursa already exists, so the standalone insert fails on the unique name, and no transaction
    // is left open.
    EXPECT_FALSE(db.InTransaction());
    // ExecSQL returns the rows changed. Both rows get BAKIYE 1, which sums to 2.0.
    EXPECT_EQ(db.ExecSQL(QStringLiteral("UPDATE CARI SET BAKIYE = 1")), 2);
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT sum(BAKIYE) FROM CARI")), QStringLiteral("2.0"));
}

TEST_F(SQLiteFile, ScriptRunsStatementsAndRollsBackWhenOneFails) {
    TSQLScript script;
    script.Connection = &db;
    // The semicolon in the literal does not split and the commented line is skipped, so two rows
    // go in.
    script.SQL().SetText(QStringLiteral("INSERT INTO CARI (ADI) VALUES ('a;b');\n"
                                        "-- INSERT INTO CARI (ADI) VALUES ('never');\n"
                                        "INSERT INTO CARI (ADI) VALUES ('c');"));
    EXPECT_TRUE(script.Execute());
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT group_concat(ADI, ',') FROM CARI")),
              QStringLiteral("Ankara,a;b,c"));

    script.SQL().SetText(
        QStringLiteral("INSERT INTO CARI (ADI) VALUES ('d');\nINSERT INTO CARI (ADI) VALUES ('c');"));
    // 'c' already exists, so the second statement fails. The run stops and 'd' is rolled back with
    // it: the count stays 3, and no transaction remains.
    EXPECT_THROW(script.Execute(), EDBEngineError);
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*) FROM CARI")), QStringLiteral("3"));
    EXPECT_FALSE(db.InTransaction());

    int reported = 0;
    script.BreakOnError = false;
    script.OnError = [&](TSQLScript*, const TSQLScriptStatement& s, EDatabaseError&, bool&) {
        ++reported;
        EXPECT_EQ(s.Line, 2);
    };
    EXPECT_FALSE(script.Execute());
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*) FROM CARI")), QStringLiteral("4"));
}

TEST_F(SQLiteFile, ParametersAreDataNeverSql) {
    auto q = Query(QStringLiteral("SELECT ID FROM CARI WHERE ADI = :ADI"));
    // The value is compared as a plain string, so it matches no row rather than widening the
    // WHERE.
    q->ParamByName(QStringLiteral("ADI")).SetAsString(QStringLiteral("x' OR '1'='1"));
    q->Open();
    EXPECT_TRUE(q->IsEmpty());
    q->Close();
    q->ParamByName(QStringLiteral("ADI")).SetAsString(QStringLiteral("Ankara"));
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    // An unknown table raises the engine's error. A DELETE gives no rows to open, so Open raises
    // EDatabaseError.
    EXPECT_THROW(Query(QStringLiteral("SELECT * FROM NOWHERE"))->Open(), EDBEngineError);
    EXPECT_THROW(Query(QStringLiteral("DELETE FROM CARI"))->Open(), EDatabaseError); // no rows to open
}

TEST_F(SQLiteFile, TransformStepRewritesEveryStatementBeforeItIsPrepared) {
    QStringList seen;
    // The hook receives each statement's text and returns what is prepared. Removing FROM
    // RDB$DATABASE leaves a select SQLite runs without a FROM.
    db.OnTransformSQL = [&](TConnection*, const QString& sql) {
        seen << sql;
        QString rewritten = sql;
        return rewritten.replace(QLatin1String("FROM RDB$DATABASE"), QString());
    };
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT :A || 'x' FROM RDB$DATABASE"), {QStringLiteral("a")}),
              QVariant(QStringLiteral("ax")));
    // The hook runs once for the one statement, and the comparison trims the text passed.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().trimmed(), QStringLiteral("SELECT :A || 'x' FROM RDB$DATABASE"));
}

TEST_F(SQLiteFile, UnidirectionalReadsOnceForwards) {
    for (const char* name : {"B", "C", "D"})
        db.ExecSQL(QStringLiteral("INSERT INTO CARI (ADI) VALUES (:A)"), {QString::fromLatin1(name)});
    auto q = Query(QStringLiteral("SELECT ADI FROM CARI ORDER BY ID"));
    q->FetchOptions.Unidirectional = true;
    q->Open();
    QStringList names;
    // RecNo counts from 1 as the rows are read, so the names carry 1 to 4.
    for (; !q->Eof(); q->Next())
        names << q->FieldByName(QStringLiteral("ADI"))->AsString() + QString::number(q->RecNo());
    EXPECT_EQ(names, (QStringList{"Ankara1", "B2", "C3", "D4"}));
    // Unidirectional reading refuses any move back, First included, and makes the dataset
    // read-only.
    EXPECT_THROW(q->Prior(), EDatabaseError);
    EXPECT_THROW(q->First(), EDatabaseError);
    EXPECT_FALSE(q->CanModify());
    EXPECT_THROW(q->Edit(), EDatabaseError);
}

// A row inserted and posted while the cursor still has rows to give is shown once: the cursor reads rows
// written after it began, and the post's commit reads it to its end. The key the database gave the row
// (AUTOINCREMENT) is the one matched; in an explicit transaction the cursor stays open and brings it later.
TEST_F(SQLiteFile, ARowPostedWhileTheCursorReadsIsShownOnce) {
    // Thirty rows beside Ankara mean a 5-row rowset leaves rows unfetched after Open.
    for (int i = 0; i < 30; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO CARI (ADI) VALUES (:A)"), {QStringLiteral("Ad %1").arg(i)});
    for (const bool explicitTransaction : {false, true}) {
        SCOPED_TRACE(explicitTransaction ? "explicit transaction" : "implicit");
        auto q = Query(QStringLiteral("SELECT ID, ADI FROM CARI ORDER BY ID"));
        q->FetchOptions.RowsetSize = 5;
        if (explicitTransaction)
            db.StartTransaction();
        q->Open();
        ASSERT_TRUE(q->CanFetchMore());
        q->Insert();
        q->FieldByName(QStringLiteral("ADI"))
            ->SetAsString(QStringLiteral("Yeni %1").arg(explicitTransaction));
        q->Post();
        EXPECT_FALSE(q->FieldByName(QStringLiteral("ID"))->IsNull());
        q->Last();
        // Ankara plus 30 rows plus the new one make 32. The second pass also sees the first pass's
        // posted row, which makes 33.
        EXPECT_EQ(q->RecordCount(), 32 + int(explicitTransaction));
        // Counting by name catches the new row arriving a second time from the cursor.
        EXPECT_EQ(
            ColumnTexts(*q, QStringLiteral("ADI")).count(QStringLiteral("Yeni %1").arg(explicitTransaction)),
            1);
        if (explicitTransaction)
            db.Commit();
    }
}

TEST_F(SQLiteFile, ALockedFileFailsThePostAndLeavesNothingOpen) {
    db.Close();
    // The parameter is set between Close and Open, so the reopened connection uses it.
    db.Params().SetValues(QStringLiteral("BusyTimeout"), QStringLiteral("200"));
    db.Open();
    // Another connection reads in a transaction of its own: its lock lets our insert in but not the commit.
    TConnection reader;
    Connect(reader);
    reader.StartTransaction();
    EXPECT_EQ(reader.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM CARI")).toInt(), 1);

    auto q = Query(QStringLiteral("SELECT ID, ADI FROM CARI"));
    q->Open();
    q->Append();
    q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("Bursa"));
    try {
        // The insert gets in, but the commit meets the reader's lock.
        q->Post();
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        // The failure is classed as ekRecordLocked and carries SQLite's message.
        EXPECT_EQ(e.Kind(), TDBErrorKind::ekRecordLocked);
        EXPECT_TRUE(e.Message().contains(QLatin1String("database is locked"))) << e.Message().toStdString();
    }
    EXPECT_EQ(q->State(), TDataSetState::dsInsert); // the row can be posted again
    // No transaction is left open after the failed commit.
    EXPECT_FALSE(db.InTransaction());
    // Nothing of the failed row stays, and another process reads and writes the file at once.
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*) FROM CARI")), QStringLiteral("1"));
    // Once the reader releases its lock, a separate sqlite3 process writes Konya and counts 2.
    reader.Rollback();
    EXPECT_EQ(
        Sqlite3(file, QStringLiteral("INSERT INTO CARI (ADI) VALUES ('Konya'); SELECT count(*) FROM CARI")),
        QStringLiteral("2"));
    q->Post(); // no unique violation: the first try left nothing behind
    // Bursa comes after Konya in ID order, so its row was written only by the second Post.
    EXPECT_EQ(
        Sqlite3(file, QStringLiteral("SELECT group_concat(ADI) FROM (SELECT ADI FROM CARI ORDER BY ID)")),
        QStringLiteral("Ankara,Konya,Bursa"));
}

// A commit the file's lock refuses is never a success: ExecSQLScalar of an INSERT ... RETURNING with more
// rows than one fetch and with one raises, and a dataset freed while open (a form closing) reports it to
// the error log and the user; sqlite3 finds none of the rows.
TEST_F(SQLiteFile, ACommitThatFailsIsNeverASuccess) {
    db.Close();
    db.Params().SetValues(QStringLiteral("BusyTimeout"), QStringLiteral("100"));
    db.Open();
    TConnection reader;
    Connect(reader);
    reader.StartTransaction();
    EXPECT_EQ(reader.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM CARI")).toInt(), 1);
    // The recursive CTE yields %1 rows, and RETURNING gives one ID for each.
    const QString insert =
        QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                       "INSERT INTO CARI (ADI) SELECT 'Şube ' || I FROM N RETURNING ID");
    // ADD_FAILURE records a returned key without stopping, so both sizes are tried.
    for (const int rows : {100, 1}) {
        SCOPED_TRACE(rows);
        QVariant key;
        try {
            key = db.ExecSQLScalar(insert.arg(rows));
            ADD_FAILURE() << "no error, key " << key.toString().toStdString();
        } catch (const EDBEngineError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("database is locked")))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(db.InTransaction());
    }
    {
        // Collects, for this block only, the messages shown to the user (Shown) and those logged.
        const UnheardErrors heard;
        auto q = Query(insert.arg(100));
        // The name is set so the report starts with it.
        q->SetName(QStringLiteral("Subeler"));
        q->Open();
        // The cursor still has rows when the query is freed, so the error comes only from its
        // destruction.
        EXPECT_TRUE(q->CanFetchMore());
        q.reset();
        ASSERT_EQ(heard.Shown.size(), 1);
        EXPECT_TRUE(heard.Shown[0].startsWith(QLatin1String("Subeler"))) << heard.Shown[0].toStdString();
        EXPECT_TRUE(heard.Shown[0].contains(QLatin1String("database is locked")));
        EXPECT_TRUE(heard.Logged().contains(QLatin1String("database is locked")))
            << heard.Logged().toStdString();
        EXPECT_FALSE(db.InTransaction());
    }
    reader.Rollback();
    // With the reader's lock gone, none of the 201 rows tried went in: only Ankara remains.
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*) FROM CARI")), QStringLiteral("1"));
}

// An INSERT ... RETURNING whose cursor stays open (a grid shows its first rows) when the user starts a
// transaction, updates and rolls back: the inserted rows stay, as sqlite3 counts them, and the user's update
// does not.
TEST_F(SQLiteFile, AnOpenCursorsWriteIsNotTakenByTheCallersRollback) {
    auto q =
        Query(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 100) "
                             "INSERT INTO CARI (ADI) SELECT 'Şube ' || I FROM N RETURNING ID"));
    q->Open();
    ASSERT_TRUE(q->CanFetchMore()) << "the cursor was read to its end";
    db.StartTransaction();
    db.ExecSQL(QStringLiteral("UPDATE CARI SET ADI = 'Geri alınacak' WHERE ID = 1"));
    // The rollback undoes only the update. The insert's 100 rows are not part of it, as the count
    // of 101 shows.
    db.Rollback();
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*) FROM CARI")), QStringLiteral("101"));
    EXPECT_NE(Sqlite3(file, QStringLiteral("SELECT ADI FROM CARI WHERE ID = 1")),
              QStringLiteral("Geri alınacak"));
    // Freeing the query with its cursor still open keeps the rows too.
    q.reset();
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*) FROM CARI")), QStringLiteral("101"));
}

TEST_F(SQLiteFile, AColumnOfAJoinedTableIsNotChangedSilently) {
    // Adds GRUP and links every CARI row to group 1.
    ASSERT_EQ(
        Sqlite3(file, QStringLiteral("CREATE TABLE GRUP (ID INTEGER PRIMARY KEY, AD VARCHAR(20));"
                                     "INSERT INTO GRUP VALUES (1, 'Toptan');"
                                     "ALTER TABLE CARI ADD GRUP_ID INTEGER; UPDATE CARI SET GRUP_ID = 1;")),
        QString());
    auto q = Query(QStringLiteral("SELECT C.ID, C.ADI, G.AD AS GRUP_ADI, C.BAKIYE * 2 AS IKI "
                                  "FROM CARI C JOIN GRUP G ON G.ID = C.GRUP_ID"));
    q->Open();
    // The join still leaves CARI as the table writes go to.
    ASSERT_EQ(q->UpdateTable(), QStringLiteral("CARI"));
    q->Edit();
    TField* grup = q->FieldByName(QStringLiteral("GRUP_ADI"));
    try {
        // GRUP_ADI comes from GRUP, not the update table. A different value raises, naming the
        // field, its origin and the update table, and the field keeps Toptan.
        grup->SetAsString(QStringLiteral("Perakende"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("'GRUP_ADI' (GRUP.AD)"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String("table CARI"))) << e.Message().toStdString();
    }
    EXPECT_EQ(grup->AsString(), QStringLiteral("Toptan"));
    grup->SetAsString(QStringLiteral("Toptan"));          // the same value changes nothing
    q->FieldByName(QStringLiteral("IKI"))->SetAsFloat(5); // an expression is the row's own value
    q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("Ankara Merkez"));
    q->Post();
    // A field taken out of the writes keeps a value of the row alone.
    q->Edit();
    // Without pfInUpdate, the write skips this field. The new text then lives only in the dataset
    // row, and GRUP in the file keeps Toptan.
    grup->ProviderFlags &= ~TProviderFlags(pfInUpdate);
    grup->SetAsString(QStringLiteral("yalnız burada"));
    q->Post();
    EXPECT_EQ(grup->AsString(), QStringLiteral("yalnız burada"));
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT C.ADI || '|' || G.AD FROM CARI C, GRUP G")),
              QStringLiteral("Ankara Merkez|Toptan"));
}

TEST_F(SQLiteFile, UpdateErrorSeesTheFailingRowAndItsActionIsHonoured) {
    struct Case {
        TUpdateAction Action;
        int Errors;
        const char* InFile;
    };
    const Case cases[] = {
        {TUpdateAction::uaFail, 1, "Ankara"},             // nothing written, the error counted
        {TUpdateAction::uaSkip, 0, "Ankara,Bursa,Konya"}, // the others go in
        {TUpdateAction::uaAbort, 1, "Ankara"},            // stopped: counted, nothing written
    };
    // Each pass appends Bursa, a duplicate Ankara and Konya, and lets the handler pick the action
    // for the one failure.
    for (const Case& c : cases) {
        auto q = Query(QStringLiteral("SELECT ID, ADI, BAKIYE FROM CARI"));
        q->SetCachedUpdates(true);
        q->Open();
        q->AppendRecord({QVariant(), QStringLiteral("Bursa"), 1});
        q->AppendRecord({QVariant(), QStringLiteral("Ankara"), 2}); // the name is taken
        q->AppendRecord({QVariant(), QStringLiteral("Konya"), 3});
        q->First();
        QStringList seen;
        q->OnUpdateError = [&](TDataSet* ds, EDatabaseError& e, TUpdateKind kind, TUpdateAction& action) {
            // The handler sees the failing row (Ankara/2) as the current record, not the row the
            // cursor was on.
            seen << ds->FieldByName(QStringLiteral("ADI"))->AsString() + QLatin1Char('/') +
                        ds->FieldByName(QStringLiteral("BAKIYE"))->AsString();
            EXPECT_EQ(kind, TUpdateKind::ukInsert);
            EXPECT_TRUE(e.Message().contains(QLatin1String("UNIQUE constraint failed")))
                << e.Message().toStdString();
            action = c.Action;
        };
        EXPECT_EQ(q->ApplyUpdates(), c.Errors) << int(c.Action);
        EXPECT_EQ(seen, QStringList{QStringLiteral("Ankara/2")}) << int(c.Action);
        EXPECT_EQ(q->FieldByName(QStringLiteral("BAKIYE"))->AsFloat(), 10.5); // the cursor did not move
        EXPECT_EQ(
            Sqlite3(file, QStringLiteral("SELECT group_concat(ADI) FROM (SELECT ADI FROM CARI ORDER BY ID)")),
            QString::fromLatin1(c.InFile))
            << int(c.Action);
        // The changes stay pending in every case, uaSkip included after its rows went in.
        EXPECT_TRUE(q->UpdatesPending());
        // CancelUpdates drops the pending rows and the DELETE removes what uaSkip wrote, so each
        // pass starts from the one Ankara row.
        q->CancelUpdates();
        Sqlite3(file, QStringLiteral("DELETE FROM CARI WHERE ID > 1"));
    }
}

// Days before 1899-12-30 count their time of day the other way: written and read back exactly, and the
// file holds the moment itself.
TEST_F(SQLiteFile, TimeStampsBefore1899KeepTheirTimeOfDay) {
    // The moments lie well before and one day before 1899-12-30, plus the first day of year 1 with
    // one millisecond.
    const QDateTime moments[] = {QDateTime(QDate(1800, 6, 15), QTime(10, 20, 30)),
                                 QDateTime(QDate(1899, 12, 29), QTime(6, 0)),
                                 QDateTime(QDate(1, 1, 1), QTime(0, 0, 0, 1))};
    auto q = Query(QStringLiteral("SELECT ID, ADI, TARIH FROM CARI ORDER BY ID"));
    q->Open();
    int n = 0;
    for (const QDateTime& m : moments) {
        q->Append();
        q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("t%1").arg(++n));
        // The field takes the day-count value that QDateTimeToDateTime gives.
        q->FieldByName(QStringLiteral("TARIH"))->SetAsDateTime(QDateTimeToDateTime(m));
        q->Post();
    }
    // The file holds the readable moment, with milliseconds only where they are not zero.
    EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT TARIH FROM CARI WHERE ID > 1 ORDER BY ID")),
              QStringLiteral("1800-06-15 10:20:30\n1899-12-29 06:00:00\n0001-01-01 00:00:00.001"));
    q->Close();
    q->Open();
    // Skips Ankara, so the loop reads the three rows in insert order.
    q->Next();
    for (const QDateTime& m : moments) {
        EXPECT_EQ(DateTimeToQDateTime(q->FieldByName(QStringLiteral("TARIH"))->AsDateTime()), m);
        q->Next();
    }
}

// A large result keeps its rows past the first ones in blocks of the page store: they read, change and
// go like heap rows, and the blocks go back when the dataset closes.
TEST_F(SQLiteFile, RowsOfALargeResultLiveInBlocksAndGoBack) {
    constexpr int rows = 100000;
    ASSERT_EQ(Sqlite3(file, QStringLiteral("CREATE TABLE BUYUK (ID INTEGER PRIMARY KEY, ADI VARCHAR(40));"
                                           "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                                           "WHERE I < %1) INSERT INTO BUYUK SELECT I, 'ad ' || I FROM N;")
                                .arg(rows)),
              QString());
    TPageStore::Trim();
    auto q = Query(QStringLiteral("SELECT ID, ADI FROM BUYUK ORDER BY ID"));
    q->SetCachedUpdates(true);
    q->Open();
    // Last fetches every row, so RecordCount is the full 100000.
    q->Last();
    ASSERT_EQ(q->RecordCount(), rows);
    qint64 sum = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        const qint64 id = q->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        sum += id;
        // Every 9973rd row checks ADI across the whole range, including rows kept in blocks.
        if (id % 9973 == 0) {
            EXPECT_EQ(q->FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("ad %1").arg(id));
        }
    }
    // IDs 1 to 100000 sum to 100000 × 100001 / 2 = 5000050000.
    EXPECT_EQ(sum, qint64(rows) * (rows + 1) / 2);
    // A change of a row in a block keeps the old version beside the new one; a deleted one goes.
    q->SetRecNo(60000);
    q->Edit();
    q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("yeni"));
    q->Post();
    q->SetRecNo(90000);
    q->Delete();
    q->SetRecNo(60000);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("yeni"));
    EXPECT_EQ(q->RecordCount(), rows - 1);
    // Cancelling brings back the old version of row 60000 and the deleted row 90000.
    q->CancelUpdates();
    q->SetRecNo(60000);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("ad 60000"));
    EXPECT_EQ(q->RecordCount(), rows);
    q->Close();
    // The blocks came back: the store keeps what its budget holds of them.
    if (TPageStore::LargePages()) {
        EXPECT_GE(TPageStore::Kept(), std::min(TPageStore::Budget(), TPageStore::LargePageSize));
    }
}
