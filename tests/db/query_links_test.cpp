// Filters and master–detail links on the real engines: a Firebird 3 server on
// 127.0.0.1 and SQLite files.

#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "db_test_support.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// CARI (3 accounts) and HAREKET (their movements, 300 of them), on the engine the test is run for.
class QueryLinks : public ::testing::TestWithParam<const char*> {
public:
    static void SetUpTestSuite() {
        if (FirebirdServer::Installed())
            Server = new FirebirdServer();
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }

protected:
    void SetUp() override {
        if (IsFirebird() && !Server)
            GTEST_SKIP() << "the Firebird server is not installed";
        Connect(db, true);
        RunSchema();
    }

    bool IsFirebird() const { return QLatin1String(GetParam()) == QLatin1String("IB"); }

    void Connect(TConnection& c, bool create = false) {
        if (!IsFirebird()) {
            c.SetDriverName(QStringLiteral("SQLite"));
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
        c.Params().SetValues(QStringLiteral("OpenMode"), create ? QStringLiteral("Create") : QStringLiteral("Open"));
        c.Open();
    }

    static QString DatabaseName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QString::fromLatin1(info->name()).replace(u'/', u'_') + QStringLiteral(".fdb");
    }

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
            db.ExecSQL(QStringLiteral("INSERT INTO HAREKET VALUES (:ID, :CARI, :TUTAR, :ACIKLAMA)"),
                       {id, id % 100 == 0 ? 1 : (id % 150 == 0 ? 2 : 0), id + 0.25,
                        id % 7 == 0 ? QStringLiteral("İşlem %1").arg(id) : QStringLiteral("islem %1").arg(id)});
        db.Commit();
    }

    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&db);
        q->SQL().SetText(sql);
        return q;
    }

    static FirebirdServer* Server;
    TempFolder folder;
    TConnection db;
};

FirebirdServer* QueryLinks::Server = nullptr;

} // namespace

TEST_P(QueryLinks, FiltersWorkOverRowsReadAsTheCursorMoves) {
    auto q = Query(QStringLiteral("SELECT ID, CARI_ID, TUTAR, ACIKLAMA FROM HAREKET ORDER BY ID"));
    q->FetchOptions.RowsetSize = 7;
    q->SetFilter(QStringLiteral("ACIKLAMA LIKE 'İş%' AND TUTAR > 250"));
    q->SetFiltered(true);
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), 252);
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), "252,259,266,273,280,287,294");
    EXPECT_EQ(q->RecordCount(), 7);

    q->SetFilterOptions(foCaseInsensitive);
    q->SetFilter(QStringLiteral("ACIKLAMA = 'işlem 29*' OR CARI_ID = 2"));
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), "150,294");
    q->SetFiltered(false);
    EXPECT_EQ(q->RecordCount(), 300);
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).mid(148, 4).join(u','), "149,150,151,152");

    // A unidirectional query gives only the rows that pass, once.
    auto once = Query(QStringLiteral("SELECT ID FROM HAREKET ORDER BY ID"));
    once->FetchOptions.Unidirectional = true;
    once->OnFilterRecord = [](TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(QStringLiteral("ID"))->AsInteger() % 60 == 0;
    };
    once->SetFiltered(true);
    QStringList ids;
    for (once->Open(); !once->Eof(); once->Next())
        ids << once->FieldByName(QStringLiteral("ID"))->AsString();
    EXPECT_EQ(ids.join(u','), "60,120,180,240,300");
}

TEST_P(QueryLinks, ChangesToHiddenRowsAreWrittenByApplyUpdates) {
    auto q = Query(QStringLiteral("SELECT ID, TUTAR, ACIKLAMA FROM HAREKET WHERE ID <= 10 ORDER BY ID"));
    q->SetCachedUpdates(true);
    q->Open();
    q->Locate(QStringLiteral("ID"), 3);
    q->Edit();
    q->FieldByName(QStringLiteral("ACIKLAMA"))->SetAsString(QStringLiteral("değişti"));
    q->Post();
    q->SetFilter(QStringLiteral("ID > 5"));
    q->SetFiltered(true);
    q->Last();
    q->Delete(); // 10, shown
    EXPECT_EQ(q->RecordCount(), 4);
    EXPECT_EQ(q->ApplyUpdates(), 0);
    q->CommitUpdates();
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), "6,7,8,9");
    TConnection other;
    Connect(other);
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT ACIKLAMA FROM HAREKET WHERE ID = 3")).toString(),
              QStringLiteral("değişti"));
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM HAREKET WHERE ID = 10")).toInt(), 0);
}

TEST_P(QueryLinks, ADetailQueryFollowsItsMasterThroughItsParameters) {
    auto master = Query(QStringLiteral("SELECT ID, ADI FROM CARI ORDER BY ID"));
    master->Open();
    TDataSource masterSource;
    masterSource.SetDataSet(master.get());
    auto detail = Query(QStringLiteral("SELECT ID, CARI_ID, TUTAR FROM HAREKET WHERE CARI_ID = :ID ORDER BY ID"));
    detail->SetDataSource(&masterSource);
    EXPECT_EQ(detail->MasterDataSet(), master.get());
    detail->Open();
    auto ids = [&] { return ColumnTexts(*detail, QStringLiteral("ID")).join(u','); };
    EXPECT_EQ(ids(), "100,200,300");
    master->Next();
    EXPECT_EQ(ids(), "150");
    EXPECT_EQ(detail->ParamByName(QStringLiteral("ID")).AsInteger(), 2);

    // A walk over the master with its controls disabled leaves the detail, unless the walk asks for it.
    master->DisableControls();
    master->Next();
    EXPECT_EQ(ids(), "150");
    detail->FollowMaster();
    EXPECT_EQ(ids(), "");
    master->First();
    master->EnableControls();
    EXPECT_EQ(ids(), "100,200,300");

    // Rows written through the detail reach the server; cached changes are not dropped by a move of the
    // master: the move is refused until they are applied.
    detail->Append();
    detail->FieldByName(QStringLiteral("ID"))->SetAsInteger(301);
    detail->FieldByName(QStringLiteral("CARI_ID"))->SetAsInteger(1);
    detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(5);
    detail->Post();
    detail->SetCachedUpdates(true);
    detail->First();
    detail->Delete();
    EXPECT_THROW(master->Next(), EDatabaseError);
    EXPECT_TRUE(detail->UpdatesPending());
    EXPECT_EQ(ids(), "200,300,301");
    EXPECT_EQ(detail->ApplyUpdates(), 0);
    detail->CommitUpdates();
    detail->FollowMaster();
    EXPECT_EQ(ids(), "150");
    TConnection other;
    Connect(other);
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM HAREKET WHERE CARI_ID = 1")).toInt(), 3);

    // MasterSource and MasterFields range the rows on the client instead.
    auto all = Query(QStringLiteral("SELECT ID, CARI_ID FROM HAREKET WHERE CARI_ID > 0 ORDER BY ID"));
    all->SetMasterSource(&masterSource);
    all->SetMasterFields(QStringLiteral("ID"));
    all->SetDetailFields(QStringLiteral("CARI_ID"));
    all->Open();
    EXPECT_EQ(ColumnTexts(*all, QStringLiteral("ID")).join(u','), "150");
    master->First();
    EXPECT_EQ(ColumnTexts(*all, QStringLiteral("ID")).join(u','), "200,300,301");
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryLinks, ::testing::Values("IB", "SQLite"),
                         [](const auto& info) { return std::string(info.param); });
