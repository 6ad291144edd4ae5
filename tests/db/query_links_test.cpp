// Filters, master–detail links and stored-procedure outputs on the real engines: a Firebird 3 server on
// 127.0.0.1 and SQLite files.

#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "data/db/sql_script.h"
#include "data/db/stored_proc.h"
#include "db_test_support.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"

#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace {

using enum TFieldType;

// CARI (3 accounts) and HAREKET (their movements, 300 of them), on the engine the test is run for.
class QueryLinks : public ::testing::TestWithParam<const char*> {
public:
    // Starts one Firebird server for the whole suite, and only when it is installed; otherwise
    // Server stays null, and SetUp skips the IB runs while the SQLite runs go on.
    static void SetUpTestSuite() {
        if (FirebirdServer::Installed())
            Server = new FirebirdServer();
    }
    static void TearDownTestSuite() {
        // Deleting a null Server is harmless, and resetting it keeps a later run of the suite from
        // seeing a freed pointer.
        delete Server;
        Server = nullptr;
    }

protected:
    void SetUp() override {
        // Only the IB parameter needs the server; SQLite runs on a file in the fixture's folder.
        if (IsFirebird() && !Server)
            GTEST_SKIP() << "the Firebird server is not installed";
        // The fixture's own connection is the only one opened with create set, so it builds the
        // database that the second connections in the tests open later.
        Connect(db, true);
        RunSchema();
    }

    bool IsFirebird() const { return QLatin1String(GetParam()) == QLatin1String("IB"); }

    // Tests call this again with a fresh TConnection to read back, through a separate session,
    // what db wrote; create stays false there so the existing database is opened.
    void Connect(TConnection& c, bool create = false) {
        if (!IsFirebird()) {
            c.SetDriverName(QStringLiteral("SQLite"));
            // A second connection made here names the same file in the same folder, so it sees the
            // same tables.
            c.Params().SetValues(QStringLiteral("Database"), folder.File(QStringLiteral("links.qzdb")));
            c.Open();
            return;
        }
        c.SetDriverName(QStringLiteral("IB"));
        c.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        c.Params().SetValues(QStringLiteral("Port"), QString::number(Server->Port()));
        c.Params().SetValues(QStringLiteral("Database"), Server->DatabasePath(DatabaseName()));
        c.Params().SetValues(QStringLiteral("User_Name"), Server->User());
        c.Params().SetValues(QStringLiteral("Password"), Server->Password());
        c.Params().SetValues(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
        // Create builds a new database file on the server; Open expects the one already made by
        // the fixture's connection.
        c.Params().SetValues(QStringLiteral("OpenMode"),
                             create ? QStringLiteral("Create") : QStringLiteral("Open"));
        c.Open();
    }

    // Gives each test its own Firebird database. Parameterized test names carry the engine after a
    // slash, e.g. "ReturningGivesItsRowToOutputParameters/IB", which becomes
    // "ReturningGivesItsRowToOutputParameters_IB.fdb" so the slash is not taken as a directory.
    static QString DatabaseName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QString::fromLatin1(info->name()).replace(u'/', u'_') + QStringLiteral(".fdb");
    }

    // Tables are made by a script first, and the rows are then inserted in one transaction
    // committed at the end.
    void RunSchema() {
        TSQLScript script;
        script.Connection = &db;
        script.SQL().SetText(QStringLiteral(
            "CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40), IL VARCHAR(20));\n"
            "CREATE TABLE HAREKET (ID INTEGER NOT NULL PRIMARY KEY, CARI_ID INTEGER, TUTAR NUMERIC(15,2), "
            "ACIKLAMA VARCHAR(40));\n"));
        script.Execute();
        db.StartTransaction();
        db.ExecSQL(QStringLiteral("INSERT INTO CARI VALUES (1, 'Ankara Ltd', 'Ankara')"));
        db.ExecSQL(QStringLiteral("INSERT INTO CARI VALUES (2, 'İzmir A.Ş.', 'İzmir')"));
        db.ExecSQL(QStringLiteral("INSERT INTO CARI VALUES (3, 'Boş', 'Isparta')"));
        // Movements 1..300: account 1 has those divisible by 100, account 2 those by 150, account 3 none.
        for (int id = 1; id <= 300; ++id)
            db.ExecSQL(
                QStringLiteral("INSERT INTO HAREKET VALUES (:ID, :CARI, :TUTAR, :ACIKLAMA)"),
                {id, id % 100 == 0 ? 1 : (id % 150 == 0 ? 2 : 0), id + 0.25,
                 id % 7 == 0 ? QStringLiteral("İşlem %1").arg(id) : QStringLiteral("islem %1").arg(id)});
        // Before this commit, the 303 rows are not committed for other sessions. Row 300 goes to
        // account 1, because the %100 test comes first, and the %7 rows read "İşlem n" while the
        // others read "islem n". TUTAR is id + 0.25, so account 1 sums to 600.75 and account 2 to
        // 150.25.
        db.Commit();
    }

    // Returns a query bound to db with its SQL set but not opened, so the caller can set options
    // such as cached updates or fetch sizes before Open; the caller owns it.
    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&db);
        q->SQL().SetText(sql);
        return q;
    }

    // The accounts, open, and their movements following the current account through :ID, not yet open.
    struct TAccounts {
        // Opened in AccountsAndMovements, so it stands on account 1 when the detail first opens.
        std::unique_ptr<TQuery> Master;
        // Declared between Master and Detail, so members are destroyed in reverse order: Detail
        // goes first, then its data source, then the master it points at.
        TDataSource Source;
        std::unique_ptr<TQuery> Detail;
        // Joins the detail's ID column with commas, e.g. "100,200,300" for account 1.
        QString DetailIds() const { return ColumnTexts(*Detail, QStringLiteral("ID")).join(u','); }
    };
    // The master is opened before the source is bound and the detail is left closed, so each test
    // can choose cached updates on the detail before it opens. The detail's :ID parameter takes
    // its value from the master's ID field of the same name.
    std::unique_ptr<TAccounts> AccountsAndMovements() {
        auto accounts = std::make_unique<TAccounts>();
        accounts->Master = Query(QStringLiteral("SELECT ID, ADI FROM CARI ORDER BY ID"));
        accounts->Master->Open();
        accounts->Source.SetDataSet(accounts->Master.get());
        accounts->Detail =
            Query(QStringLiteral("SELECT ID, CARI_ID, TUTAR FROM HAREKET WHERE CARI_ID = :ID ORDER BY ID"));
        accounts->Detail->SetDataSource(&accounts->Source);
        return accounts;
    }

    // Shared by every test of the suite; stays null when Firebird is not installed.
    static FirebirdServer* Server;
    TempFolder folder;
    TConnection db;
};

// Definition of the static member; starts null until SetUpTestSuite runs.
FirebirdServer* QueryLinks::Server = nullptr;

} // namespace

TEST_P(QueryLinks, FiltersWorkOverRowsReadAsTheCursorMoves) {
    auto q = Query(QStringLiteral("SELECT ID, CARI_ID, TUTAR, ACIKLAMA FROM HAREKET ORDER BY ID"));
    // Rows arrive in batches of 7, so the filter is applied to rows as they are fetched, not to a
    // result read in full beforehand.
    q->FetchOptions.RowsetSize = 7;
    // 'İş%' matches only the multiples of 7 (their text starts "İşlem"), and TUTAR = id + 0.25 >
    // 250 means id ≥ 250. That leaves 252, 259, ... 294, seven rows, because 301 is past the last
    // id.
    q->SetFilter(QStringLiteral("ACIKLAMA LIKE 'İş%' AND TUTAR > 250"));
    q->SetFiltered(true);
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), 252);
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), "252,259,266,273,280,287,294");
    // RecordCount counts only the rows that pass the filter.
    EXPECT_EQ(q->RecordCount(), 7);

    q->SetFilterOptions(foCaseInsensitive);
    // Changing the filter text while Filtered is on re-evaluates at once. Among ids 290–299, only
    // 294 is a multiple of 7, so it alone reads "İşlem 29…"; the trailing * matches it, and
    // case-insensitivity covers İ against i. The others read "islem", whose s is not ş. CARI_ID =
    // 2 adds 150.
    q->SetFilter(QStringLiteral("ACIKLAMA = 'işlem 29*' OR CARI_ID = 2"));
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), "150,294");
    q->SetFiltered(false);
    // With the filter off, all 300 rows count again.
    EXPECT_EQ(q->RecordCount(), 300);
    // Index 148 holds ID 149, so rows hidden by both filters are back in their place and in order.
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).mid(148, 4).join(u','), "149,150,151,152");

    // A unidirectional query gives only the rows that pass, once.
    auto once = Query(QStringLiteral("SELECT ID FROM HAREKET ORDER BY ID"));
    // A unidirectional cursor cannot go back, so the OnFilterRecord handler decides each row as it
    // passes.
    once->FetchOptions.Unidirectional = true;
    once->OnFilterRecord = [](TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(QStringLiteral("ID"))->AsInteger() % 60 == 0;
    };
    once->SetFiltered(true);
    QStringList ids;
    // Multiples of 60 up to 300 give exactly five ids.
    for (once->Open(); !once->Eof(); once->Next())
        ids << once->FieldByName(QStringLiteral("ID"))->AsString();
    EXPECT_EQ(ids.join(u','), "60,120,180,240,300");
}

TEST_P(QueryLinks, ChangesToHiddenRowsAreWrittenByApplyUpdates) {
    auto q = Query(QStringLiteral("SELECT ID, TUTAR, ACIKLAMA FROM HAREKET WHERE ID <= 10 ORDER BY ID"));
    // Edits and deletes are held on the client until ApplyUpdates writes them.
    q->SetCachedUpdates(true);
    q->Open();
    // Row 3 is edited while still visible; the filter below then hides it with its change pending.
    q->Locate(QStringLiteral("ID"), 3);
    q->Edit();
    q->FieldByName(QStringLiteral("ACIKLAMA"))->SetAsString(QStringLiteral("değişti"));
    q->Post();
    // ID > 5 hides rows 1–5, including the edited row 3, and shows 6..10.
    q->SetFilter(QStringLiteral("ID > 5"));
    q->SetFiltered(true);
    q->Last();
    q->Delete(); // 10, shown
    // Only 6, 7, 8 and 9 remain visible after 10 is deleted.
    EXPECT_EQ(q->RecordCount(), 4);
    // ApplyUpdates returns the number of failed changes; 0 means both the hidden edit and the
    // visible delete were written.
    EXPECT_EQ(q->ApplyUpdates(), 0);
    // Clears the change log, so the applied changes are no longer pending.
    q->CommitUpdates();
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), "6,7,8,9");
    TConnection other;
    // A separate session reads from the database itself, not from q's cache.
    Connect(other);
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT ACIKLAMA FROM HAREKET WHERE ID = 3")).toString(),
              QStringLiteral("değişti"));
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM HAREKET WHERE ID = 10")).toInt(), 0);
}

TEST_P(QueryLinks, ADetailQueryFollowsItsMasterThroughItsParameters) {
    const auto accounts = AccountsAndMovements();
    auto& master = accounts->Master;
    auto& detail = accounts->Detail;
    TDataSource& masterSource = accounts->Source;
    // The detail reaches its master through the data source bound in AccountsAndMovements.
    EXPECT_EQ(detail->MasterDataSet(), master.get());
    detail->Open();
    auto ids = [&] { return accounts->DetailIds(); };
    EXPECT_EQ(ids(), "100,200,300");
    // Moving to account 2 sets :ID to 2 and re-runs the detail: only 150 belongs to it.
    master->Next();
    EXPECT_EQ(ids(), "150");
    EXPECT_EQ(detail->ParamByName(QStringLiteral("ID")).AsInteger(), 2);

    // A walk over the master with its controls disabled leaves the detail, unless the walk asks for it.
    master->DisableControls();
    // The master is now on account 3, but with controls disabled the detail still shows account
    // 2's rows.
    master->Next();
    EXPECT_EQ(ids(), "150");
    // FollowMaster syncs explicitly; account 3 has no movements, so the detail is empty.
    detail->FollowMaster();
    EXPECT_EQ(ids(), "");
    master->First();
    // Re-enabling controls syncs the detail to account 1, where the master now stands.
    master->EnableControls();
    EXPECT_EQ(ids(), "100,200,300");

    // Rows written through the detail reach the server; cached changes are not dropped by a move of the
    // master: the move is refused before the master leaves its row, until they are applied, and master and
    // detail stay together (a row added meanwhile takes the master's key).
    detail->Append();
    detail->FieldByName(QStringLiteral("ID"))->SetAsInteger(301);
    detail->FieldByName(QStringLiteral("CARI_ID"))->SetAsInteger(1);
    detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(5);
    detail->Post();
    detail->SetCachedUpdates(true);
    detail->First();
    // With cached updates now on, deleting the first row (100) is held in the cache.
    detail->Delete();
    detail->First();
    // Row 200 is left in edit state without Post.
    detail->Edit();
    detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(7); // posted as the master is asked to move
    // Each refusal is checked once with the detail's controls enabled and once with them disabled.
    for (const bool disabledDetail : {false, true}) {
        if (disabledDetail)
            detail->DisableControls(); // the master's controls count, not the detail's
        // The pending change makes every move refuse with EDatabaseError, so the master stays on
        // account 1 and the detail's edit has been posted back to browse state.
        EXPECT_THROW(master->Next(), EDatabaseError);
        EXPECT_THROW(master->Last(), EDatabaseError);
        if (disabledDetail)
            detail->EnableControls();
        EXPECT_EQ(master->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
        EXPECT_EQ(detail->State(), TDataSetState::dsBrowse);
    }
    EXPECT_TRUE(detail->UpdatesPending());
    // 100 is gone in the cache, 200 carries the posted edit, and 301 was written earlier.
    EXPECT_EQ(ids(), "200,300,301");
    detail->Append();
    detail->FieldByName(QStringLiteral("ID"))->SetAsInteger(302);
    // The key is copied from the master's current row (1), so the new row 302 belongs to the
    // account the detail shows.
    detail->FieldByName(QStringLiteral("CARI_ID"))
        ->SetValue(master->FieldByName(QStringLiteral("ID"))->Value());
    detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(1);
    detail->Post();
    // Writes the delete of 100, the edit of 200 and the insert of 302, with no errors.
    EXPECT_EQ(detail->ApplyUpdates(), 0);
    detail->CommitUpdates();
    // With nothing pending, the master may move, and account 2's detail shows 150 again.
    master->Next();
    EXPECT_EQ(ids(), "150");
    TConnection other;
    Connect(other);
    // Account 1 in the database now holds 200, 300, 301 and 302: four rows.
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM HAREKET WHERE CARI_ID = 1")).toInt(),
              4);
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT TUTAR FROM HAREKET WHERE ID = 200")).toInt(), 7);

    // MasterSource and MasterFields range the rows on the client instead.
    auto all = Query(QStringLiteral("SELECT ID, CARI_ID FROM HAREKET WHERE CARI_ID > 0 ORDER BY ID"));
    // This query fetches all linked rows once and keeps on the client only those whose CARI_ID
    // equals the master's ID, without re-running its SQL.
    all->SetMasterSource(&masterSource);
    all->SetMasterFields(QStringLiteral("ID"));
    all->SetDetailFields(QStringLiteral("CARI_ID"));
    // One row per fetch, so Open reads only as far as it must.
    all->FetchOptions.RowsetSize = 1;
    all->Open(); // reads up to the first row it shows
    // The master is on account 2: row 100 is skipped, and 150 is the first row shown.
    EXPECT_EQ(all->FieldByName(QStringLiteral("ID"))->AsInteger(), 150);
    // Rows read while the master walks with its controls disabled belong to the master's row shown.
    master->DisableControls();
    master->First();
    // The master moved to account 1 with controls disabled, so the range still follows account 2.
    EXPECT_EQ(ColumnTexts(*all, QStringLiteral("ID")).join(u','), "150");
    master->EnableControls();
    // Re-enabling controls applies account 1's range: 200, 300, 301, 302 (100 was deleted).
    EXPECT_EQ(ColumnTexts(*all, QStringLiteral("ID")).join(u','), "200,300,301,302");
}

// The master on account 2, its detail (same key: the master's ID is the detail's :ID) with a pending cached
// change: every way the master can move or close is refused before it happens, with its controls enabled
// or disabled, and master and detail stay together. A walk that comes back before controls do (a visit)
// passes; once the change is applied the master moves and the detail follows.
TEST_P(QueryLinks, AMasterStaysWithAPendingDetailHoweverItWouldMove) {
    const auto accounts = AccountsAndMovements();
    auto& master = accounts->Master;
    auto& detail = accounts->Detail;
    // Cached updates must be on before the edit so the change stays pending rather than being
    // written.
    detail->SetCachedUpdates(true);
    detail->Open();
    auto ids = [&] { return accounts->DetailIds(); };
    ASSERT_TRUE(master->Locate(QStringLiteral("ID"), 2));
    ASSERT_EQ(ids(), "150");
    detail->Edit();
    detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(99);
    detail->Post();
    // Checks that a refused move left master and detail exactly as they were: still on account 2,
    // with the change still pending.
    auto together = [&] {
        EXPECT_TRUE(master->Active());
        EXPECT_EQ(master->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
        EXPECT_EQ(detail->ParamByName(QStringLiteral("ID")).AsInteger(), 2);
        EXPECT_EQ(ids(), "150");
        EXPECT_TRUE(detail->UpdatesPending());
    };
    // Re-enables the master's controls even when the walk throws, then rethrows, so the refusal
    // reaches the caller's catch and later steps do not run with controls still disabled.
    auto withControlsDisabled = [&](const std::function<void()>& walk) {
        master->DisableControls();
        try {
            walk();
        } catch (...) {
            master->EnableControls();
            throw;
        }
        master->EnableControls();
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Next", [&] { master->Next(); }},
        {"Prior", [&] { master->Prior(); }},
        {"First", [&] { master->First(); }},
        {"Last", [&] { master->Last(); }},
        {"Locate", [&] { master->Locate(QStringLiteral("ID"), 3); }},
        {"RecNo", [&] { master->SetRecNo(3); }},
        {"filter",
         [&] {
             // The filter would hide account 2, the master's current row.
             master->SetFilter(QStringLiteral("ID <> 2"));
             master->SetFiltered(true);
         }},
        {"Refresh", [&] { master->Refresh(); }},
        {"Append", [&] { master->Append(); }},
        {"Next with controls disabled", [&] { withControlsDisabled([&] { master->Next(); }); }},
        {"a loop to Eof with controls disabled",
         [&] {
             withControlsDisabled([&] {
                 for (master->First(); !master->Eof(); master->Next()) {
                 }
             });
         }},
        {"Close", [&] { master->Close(); }},
    };
    // The refusal message is prefixed by the detail's name.
    detail->SetName(QStringLiteral("Hareketler"));
    const QString refusal = QStringLiteral(
        "Hareketler: ana kayıttan ayrılmadan önce bekleyen değişiklikleri kaydediniz veya iptal ediniz");
    // Each way must throw EDatabaseError with the refusal text; returning normally is reported as
    // a failure.
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        try {
            way();
            ADD_FAILURE() << "moved";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), refusal);
        }
        together();
    }
    // The filter was refused, so it never took effect.
    EXPECT_FALSE(master->Filtered());
    // The detail's own refusals while its changes wait, named alike; unnamed, by its kind.
    const std::tuple<const char*, QString, std::function<void()>> own[] = {
        {"Hareketler", QStringLiteral("yenilemeden önce "), [&] { detail->Refresh(); }},
        {"Hareketler", QStringLiteral("önce "), [&] { detail->SetCachedUpdates(false); }},
        {"", QStringLiteral("ana kayıttan ayrılmadan önce "), [&] { master->Next(); }},
    };
    // The detail's name is set for each case; the empty name in the last case makes the message
    // start with "Query".
    for (const auto& [name, when, way] : own) {
        SCOPED_TRACE(when.toStdString());
        detail->SetName(QString::fromLatin1(name));
        try {
            way();
            ADD_FAILURE() << "done";
        } catch (const EDatabaseError& e) {
            // The message is built as "<name or Query>: <when>" followed by the common tail, e.g.
            // the Refresh case starts "Hareketler: yenilemeden önce ".
            EXPECT_EQ(e.Message(),
                      QStringLiteral("%1: %2bekleyen değişiklikleri kaydediniz veya iptal ediniz")
                          .arg(*name ? QString::fromLatin1(name) : QStringLiteral("Query"), when));
        }
        together();
    }

    int visited = 0;
    // BeginVisit and EndVisit bracket a walk that returns to its bookmark before controls come
    // back, so the master ends on account 2 and nothing is refused.
    withControlsDisabled([&] {
        master->BeginVisit();
        const TBookmark mark = master->GetBookmark();
        for (master->First(); !master->Eof(); master->Next())
            ++visited;
        master->GotoBookmark(mark);
        master->EndVisit();
    });
    // The walk passed over all three accounts.
    EXPECT_EQ(visited, 3);
    together();

    EXPECT_EQ(detail->ApplyUpdates(), 0);
    detail->CommitUpdates();
    // Once the change is applied the master moves to account 3, which has no movements.
    master->Next();
    EXPECT_EQ(ids(), "");
    master->Close();
    // Reopening puts the master back on account 1, and the detail follows.
    master->Open();
    EXPECT_EQ(ids(), "100,200,300");
}

// A master that goes without being asked (freed, or its connection closing) leaves a detail with pending
// changes as it is: nothing raises out of a destructor, and the changes are neither dropped nor written.
TEST_P(QueryLinks, AMasterGoingUnaskedLeavesThePendingDetailAsItIs) {
    // An in-memory master with IDs 1 and 2 replaces the CARI query here.
    auto master = std::make_unique<TQzMemoryData>();
    master->AddFieldDef(QStringLiteral("ID"), ftInteger);
    master->Open();
    master->AppendRecord({1});
    master->AppendRecord({2});
    TDataSource source;
    source.SetDataSet(master.get());
    auto detail =
        Query(QStringLiteral("SELECT ID, CARI_ID, TUTAR FROM HAREKET WHERE CARI_ID = :ID ORDER BY ID"));
    detail->SetDataSource(&source);
    detail->SetCachedUpdates(true);
    detail->Open();
    // The detail shows 150, so the master stands on its last appended row, ID 2.
    EXPECT_EQ(ColumnTexts(*detail, QStringLiteral("ID")).join(u','), "150");
    detail->Edit();
    detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(99);
    detail->Post();
    EXPECT_THROW(master->Close(), EDatabaseError); // asked: refused
    // Destroying the master is not a request to move: it must not throw, and the detail keeps its
    // rows and its pending edit.
    master.reset();
    EXPECT_TRUE(detail->Active());
    EXPECT_TRUE(detail->UpdatesPending());
    EXPECT_EQ(ColumnTexts(*detail, QStringLiteral("ID")).join(u','), "150");

    // A second pair, with a pending edit on account 1's first movement.
    const auto accounts = AccountsAndMovements();
    accounts->Detail->SetCachedUpdates(true);
    accounts->Detail->Open();
    accounts->Detail->Edit();
    accounts->Detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(98);
    accounts->Detail->Post();
    // Closing the connection closes both queries without a refusal, even with changes pending.
    db.Close(); // the session goes: every query closes, unasked
    EXPECT_FALSE(accounts->Master->Active());
    EXPECT_FALSE(accounts->Detail->Active());
}

// ---- stored procedures ----

TEST_P(QueryLinks, StoredProcedureOutputsComeBackInTheirParameters) {
    TStoredProc proc;
    proc.SetConnection(&db);
    proc.SetStoredProcName(QStringLiteral("TOPLA"));
    // SQLite has no procedures: ExecProc must raise EDatabaseError with this message, and the rest
    // of the test is Firebird only.
    if (!IsFirebird()) {
        try {
            proc.ExecProc();
            ADD_FAILURE() << "SQLite ran a procedure";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("SQLite has no stored procedures"));
        }
        return;
    }
    TSQLScript script;
    script.Connection = &db;
    // SET TERM switches the statement terminator to ^ so the semicolons inside the procedure
    // bodies do not split the script.
    script.SQL().SetText(QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE TOPLA (CARI INTEGER, EK NUMERIC(15,2)) RETURNS (TOPLAM NUMERIC(15,2), ADI "
        "VARCHAR(40), "
        "ADET INTEGER) AS BEGIN\n"
        "  SELECT SUM(TUTAR) + :EK, COUNT(*) FROM HAREKET WHERE CARI_ID = :CARI INTO :TOPLAM, :ADET;\n"
        "  SELECT ADI FROM CARI WHERE ID = :CARI INTO :ADI;\n"
        "  IF (ADI IS NULL) THEN EXCEPTION HATA 'Cari yok: ' || CARI;\n"
        "END^\n"
        "CREATE PROCEDURE SIFIRLA AS BEGIN UPDATE HAREKET SET TUTAR = 0 WHERE ID = 1; END^\n"
        "SET TERM ; ^\n"));
    // The exception is created before the script, because TOPLA's body raises it.
    db.ExecSQL(QStringLiteral("CREATE EXCEPTION HATA 'hata'"));
    script.Execute();

    // Reads the procedure's parameters from the server: two inputs and three outputs make five.
    proc.PrepareProc();
    ASSERT_EQ(proc.ParamCount(), 5);
    EXPECT_EQ(proc.Params()[0].Name(), QStringLiteral("CARI"));
    EXPECT_EQ(proc.Params()[1].ParamType, TParamType::ptInput);
    EXPECT_EQ(proc.ParamByName(QStringLiteral("TOPLAM")).ParamType, TParamType::ptOutput);
    proc.ParamByName(QStringLiteral("CARI")).SetAsInteger(2);
    proc.ParamByName(QStringLiteral("EK")).SetAsFloat(0.5);
    proc.ExecProc();
    // Account 2's only movement is 150.25; adding EK 0.5 gives 150.75.
    EXPECT_DOUBLE_EQ(proc.ParamByName(QStringLiteral("TOPLAM")).AsFloat(), 150.75);
    EXPECT_EQ(proc.ParamByName(QStringLiteral("ADI")).AsString(), QStringLiteral("İzmir A.Ş."));
    EXPECT_EQ(proc.ParamByName(QStringLiteral("ADET")).AsInteger(), 1);
    EXPECT_EQ(proc.ParamByName(QStringLiteral("CARI")).AsInteger(), 2); // inputs keep their values

    // The server's error comes through with its text, and the outputs of the last good run stay.
    proc.ParamByName(QStringLiteral("CARI")).SetAsInteger(9);
    try {
        proc.ExecProc();
        ADD_FAILURE() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Cari yok: 9"))) << e.what();
    }
    // The failed run leaves ADET at 1 from the previous good run.
    EXPECT_EQ(proc.ParamByName(QStringLiteral("ADET")).AsInteger(), 1);

    // A plain query running EXECUTE PROCEDURE gives its row to output parameters.
    auto q = Query(QStringLiteral("EXECUTE PROCEDURE TOPLA(:CARI, 0)"));
    q->ParamByName(QStringLiteral("CARI")).SetAsInteger(1);
    q->ExecSQL();
    // Account 1: 100.25 + 200.25 + 300.25 + 0 = 600.75.
    EXPECT_DOUBLE_EQ(q->ParamByName(QStringLiteral("TOPLAM")).AsFloat(), 600.75);
    EXPECT_EQ(q->ParamByName(QStringLiteral("TOPLAM")).ParamType, TParamType::ptOutput);

    TStoredProc none;
    none.SetConnection(&db);
    // The lower-case name still finds SIFIRLA, which takes no parameters and sets row 1's TUTAR to
    // 0.
    none.SetStoredProcName(QStringLiteral("sifirla"));
    none.ExecProc();
    EXPECT_EQ(none.ParamCount(), 0);
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT TUTAR FROM HAREKET WHERE ID = 1")).toDouble(), 0);
    // An unknown name raises EDatabaseError naming the procedure.
    none.SetStoredProcName(QStringLiteral("YOK"));
    try {
        none.ExecProc();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stored procedure 'YOK' not found"));
    }
}

// Both engines give the row of RETURNING back; an input parameter of the same name keeps its value.
TEST_P(QueryLinks, ReturningGivesItsRowToOutputParameters) {
    // TUTAR is both an input and a returned column; ID and ACIKLAMA become output parameters.
    auto q =
        Query(QStringLiteral("UPDATE HAREKET SET TUTAR = :TUTAR WHERE ID = 5 RETURNING ID, TUTAR, ACIKLAMA"));
    q->ParamByName(QStringLiteral("TUTAR")).SetAsFloat(7);
    q->ExecSQL();
    EXPECT_EQ(q->ParamByName(QStringLiteral("ID")).AsInteger(), 5);
    EXPECT_EQ(q->ParamByName(QStringLiteral("ID")).ParamType, TParamType::ptOutput);
    // 5 is not a multiple of 7, so its text is "islem 5".
    EXPECT_EQ(q->ParamByName(QStringLiteral("ACIKLAMA")).AsString(), QStringLiteral("islem 5"));
    // The same-named input keeps its input type and the value 7.
    EXPECT_EQ(q->ParamByName(QStringLiteral("TUTAR")).ParamType, TParamType::ptInput);
    EXPECT_DOUBLE_EQ(q->ParamByName(QStringLiteral("TUTAR")).AsFloat(), 7);
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT TUTAR FROM HAREKET WHERE ID = 5")).toDouble(), 7);

    // A select run as a statement leaves the parameters as they are.
    q->SQL().SetText(QStringLiteral("SELECT ID, ADI FROM CARI WHERE ID = :ID"));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(2);
    // A SELECT run with ExecSQL adds no output parameters: only :ID remains.
    q->ExecSQL();
    EXPECT_EQ(q->ParamCount(), 1);
}

// Runs every TEST_P once per engine; the name generator makes "IB" and "SQLite" the test-name
// suffixes that DatabaseName turns into file names.
INSTANTIATE_TEST_SUITE_P(Engines, QueryLinks, ::testing::Values("IB", "SQLite"),
                         [](const auto& info) { return std::string(info.param); });

// Only builds call text; no connection is involved.
TEST(StoredProcText, CallsAsEachEngineRunsThem) {
    // For MSSQL, each in/out parameter becomes a local variable set from its bound parameter,
    // passed as OUTPUT and selected back together with the return value; a pure input is passed
    // straight from its bound parameter.
    const std::vector<TProcParamInfo> params = {
        {QStringLiteral("@CARI"), TParamType::ptInput, QStringLiteral("INT")},
        {QStringLiteral("@TOPLAM"), TParamType::ptInputOutput, QStringLiteral("DECIMAL(15,2)")},
        {QStringLiteral("@ADI"), TParamType::ptInputOutput, QStringLiteral("NVARCHAR(40)")}};
    EXPECT_EQ(
        StoredProcCallSQL(QStringLiteral("MSSQL"), QStringLiteral("dbo.TOPLA"), params),
        QStringLiteral("SET NOCOUNT ON;\r\n"
                       "DECLARE @RETURN_VALUE INT;\r\n"
                       "DECLARE @TOPLAM DECIMAL(15,2) = :\"@TOPLAM\";\r\n"
                       "DECLARE @ADI NVARCHAR(40) = :\"@ADI\";\r\n"
                       "EXEC @RETURN_VALUE = dbo.TOPLA @CARI = :\"@CARI\", @TOPLAM = @TOPLAM OUTPUT, "
                       "@ADI = @ADI OUTPUT;\r\n"
                       "SELECT @RETURN_VALUE AS [@RETURN_VALUE], @TOPLAM AS [@TOPLAM], @ADI AS [@ADI];"));
    // With no parameters, only the return value is declared and selected; a name with a space is
    // put in brackets.
    EXPECT_EQ(StoredProcCallSQL(QStringLiteral("MSSQL"), QStringLiteral("Satış Raporu"), {}),
              QStringLiteral(
                  "SET NOCOUNT ON;\r\nDECLARE @RETURN_VALUE INT;\r\nEXEC @RETURN_VALUE = [Satış Raporu];\r\n"
                  "SELECT @RETURN_VALUE AS [@RETURN_VALUE];"));
    // A parameter name containing ']' and ';' cannot be quoted into the text and is refused with
    // EDatabaseError.
    EXPECT_THROW(StoredProcCallSQL(QStringLiteral("MSSQL"), QStringLiteral("P"),
                                   {{QStringLiteral("@A]; DROP TABLE X;--"), TParamType::ptInput, {}}}),
                 EDatabaseError);
    // For IB, only the inputs appear in the argument list, the output TOPLAM is left out, and a
    // name with a space is double-quoted.
    EXPECT_EQ(StoredProcCallSQL(QStringLiteral("IB"), QStringLiteral("TOPLA"),
                                {{QStringLiteral("CARI"), TParamType::ptInput, {}},
                                 {QStringLiteral("EK 2"), TParamType::ptInput, {}},
                                 {QStringLiteral("TOPLAM"), TParamType::ptOutput, {}}}),
              QStringLiteral("EXECUTE PROCEDURE TOPLA(:CARI, :\"EK 2\")"));
    // An embedded double quote is doubled inside the quoted name.
    EXPECT_EQ(StoredProcCallSQL(QStringLiteral("IB"), QStringLiteral("Küçük\"ad"), {}),
              QStringLiteral("EXECUTE PROCEDURE \"Küçük\"\"ad\""));

    // Length is in bytes, so nvarchar and nchar halve it (80 → 40, 2 → 1); -1 gives MAX, decimal
    // takes precision and scale, datetime2 takes its scale, and int and datetime take no
    // arguments.
    const struct {
        const char* Type;
        int Length, Precision, Scale;
        const char* Text;
    } types[] = {{"int", 4, 10, 0, "INT"},
                 {"nvarchar", 80, 0, 0, "NVARCHAR(40)"},
                 {"varchar", -1, 0, 0, "VARCHAR(MAX)"},
                 {"decimal", 9, 18, 4, "DECIMAL(18,4)"},
                 {"datetime2", 8, 27, 7, "DATETIME2(7)"},
                 {"nchar", 2, 0, 0, "NCHAR(1)"},
                 {"varbinary", 16, 0, 0, "VARBINARY(16)"},
                 {"datetime", 8, 23, 3, "DATETIME"}};
    // Each row's type name, length, precision and scale must render exactly as its Text column.
    for (const auto& t : types)
        EXPECT_EQ(SQLServerTypeText(QString::fromLatin1(t.Type), t.Length, t.Precision, t.Scale),
                  QString::fromLatin1(t.Text));
}
