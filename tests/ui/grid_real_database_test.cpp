// The grid over a query of a real database, SQLite and a throw-away Firebird server: the footer counts
// what the user's own transaction wrote, whatever statement wrote it, and after every title click the
// rows are in the order its header shows.

#include "data/db/collation.h"
#include "data/db/connection.h"
#include "data/db/query.h"
#include "grid_test_support.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui_test_util.h"

#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr int RealDbRows = 120;

// Names whose order is not the IDs', with ties.
QString RealDbName(int id) {
    static const char* const names[] = {"Şule",  "Cam", "ılık", "Irmak", "İnci",
                                        "Çiçek", "Oya", "Öykü", "dede"};
    return QString::fromUtf8(names[(id * 5) % 9]);
}

class GridRealDatabase : public FirebirdSuite<::testing::TestWithParam<const char*>> {
protected:
    bool Firebird() const { return QByteArray(GetParam()) == "IB"; }

    void SetUp() override {
        if (Firebird() && !Server)
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        Db.SetDriverName(QString::fromLatin1(GetParam()));
        if (Firebird()) {
            static int made = 0;
            Db.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
            Db.Params().SetValues(QStringLiteral("Port"), QString::number(Server->Port()));
            Db.Params().SetValues(QStringLiteral("Database"),
                                  Server->DatabasePath(QStringLiteral("real%1.fdb").arg(++made)));
            Db.Params().SetValues(QStringLiteral("User_Name"), Server->User());
            Db.Params().SetValues(QStringLiteral("Password"), Server->Password());
            Db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Create"));
        } else {
            Db.Params().SetValues(QStringLiteral("Database"), Folder.File(QStringLiteral("real.qzdb")));
        }
        Db.Open();
        Db.ExecSQL(QStringLiteral(
            "CREATE TABLE STOK (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(20), TUTAR NUMERIC(18,2))"));
        Db.StartTransaction();
        for (int id = 1; id <= RealDbRows; ++id)
            Db.ExecSQL(QStringLiteral("INSERT INTO STOK (ID, ADI, TUTAR) VALUES (:ID, :ADI, :TUTAR)"),
                       {id, RealDbName(id), QVariant::fromValue(TBcd::FromScaled(id * 1234567LL + 1, 2))});
        Db.Commit();
        Query.SetConnection(&Db);
        Query.SQL().SetText(QStringLiteral("SELECT ID, ADI, TUTAR FROM STOK"));
    }
    void TearDown() override { Grid.Source.SetDataSet(nullptr); }

    // Shows the grid over a query, which opens now.
    void Show(TQuery& query) {
        query.Open();
        Grid.Source.SetDataSet(&query);
        Grid.Show(600, 400);
    }
    // Clicks the title of a column, as the user does.
    void Click(const QString& name) {
        TQzColumn* column = Grid.Grid->GridColumns().FindField(name);
        ASSERT_NE(column, nullptr) << name.toStdString();
        Grid.Grid->TitleClick(column->Logical());
        UiTest::Pump();
    }

    TempFolder Folder;
    TConnection Db;
    TQuery Query;
    GridOnTable Grid;
};

// The values of a column over every row, in the dataset's order.
QVariantList RealDbColumn(TDataSet& ds, const QString& name) {
    ds.RecordCount(); // reads the rest
    QVariantList values;
    for (int pos = 0; pos < ds.ViewCount(); ++pos) {
        TDataSet::TRowScope scope(ds, pos);
        values << ds.FieldByName(name)->Value();
    }
    return values;
}

// Whether every row is there, in the order of the column, going up or down.
bool RealDbOrdered(TDataSet& ds, const QString& name, bool descending) {
    const QVariantList values = RealDbColumn(ds, name);
    if (values.size() != RealDbRows)
        return false;
    for (qsizetype i = 1; i < values.size(); ++i) {
        const int c = name == QLatin1String("ADI")
                          ? Collation::Compare(values[i - 1].toString(), values[i].toString(), false)
                          : Collation::CompareValues(values[i - 1], values[i], false);
        if (descending ? c < 0 : c > 0)
            return false;
    }
    return true;
}

} // namespace

// In the user's transaction a statement wrote a row (or changed one), then the grid opens with the footer
// counting the rows and summing an amount: the footer gives what walking the rows gives. A statement that
// only reads leaves the figures to a session beside the grid's (Firebird), whose figures are the same.
TEST_P(GridRealDatabase, FooterCountsWhatTheOwnTransactionWrote) {
    if (Firebird()) {
        Db.ExecSQL(QStringLiteral(
            "CREATE PROCEDURE P_EKLE (N INTEGER) RETURNS (ID INTEGER) AS BEGIN "
            "INSERT INTO STOK (ID, ADI, TUTAR) VALUES (:N, 'Yeni', :N); ID = N; SUSPEND; END"));
        Db.ExecSQL(
            QStringLiteral("CREATE FUNCTION F_EKLE (N INTEGER) RETURNS INTEGER AS BEGIN "
                           "INSERT INTO STOK (ID, ADI, TUTAR) VALUES (:N, 'Yeni', :N); RETURN N; END"));
    }
    const struct {
        const char* Driver; // nullptr: both
        const char* What;
        const char* Sql;
        bool Writes;
    } cases[] = {
        {nullptr, "insert returning its key",
         "INSERT INTO STOK (ID, ADI, TUTAR) VALUES (1000, 'Yeni', 1000) RETURNING ID", true},
        {nullptr, "update returning", "UPDATE STOK SET TUTAR = TUTAR + 1000 WHERE ID = 7 RETURNING TUTAR",
         true},
        {nullptr, "a select", "SELECT COUNT(*) FROM STOK", false},
        {"IB", "a selectable block",
         "EXECUTE BLOCK RETURNS (ID INTEGER) AS BEGIN INSERT INTO STOK (ID, ADI, TUTAR) VALUES (1000, "
         "'Yeni', 1000); "
         "ID = 1000; SUSPEND; END",
         true},
        {"IB", "a selectable procedure", "SELECT ID FROM P_EKLE(1000)", true},
        {"IB", "a function in a select", "SELECT F_EKLE(1000) FROM RDB$DATABASE", true},
        {"IB", "an executed procedure", "EXECUTE PROCEDURE P_EKLE(1000)", true},
    };
    for (const auto& c : cases) {
        if (c.Driver && QByteArray(c.Driver) != GetParam())
            continue;
        SCOPED_TRACE(c.What);
        Db.StartTransaction();
        EXPECT_FALSE(Db.ExecSQLScalar(QString::fromUtf8(c.Sql)).isNull());
        TQuery q; // FigureStatements tells of this case alone
        q.SetConnection(&Db);
        q.SQL().SetText(Query.SQL().Text());
        Show(q);
        Grid.Grid->SetQz_SummaryFooter(true);
        UiTest::Pump();
        TQzFooterCalcEdit* sum = Grid.Grid->GetSummaryFooterCalcEdit(QStringLiteral("TUTAR"));
        TQzFooterCalcEdit* count = Grid.Grid->GetSummaryFooterCalcEdit(QStringLiteral("ID"));
        ASSERT_TRUE(sum && count);
        sum->SetMathType(TMathType::mttoplami);
        count->SetMathType(TMathType::mtsayisi);
        TQzSummaryFooter& footer = *Grid.Grid->SummaryFooter();
        footer.Calc();
        ASSERT_TRUE(UiTest::WaitFor([&] { return !footer.Pending(); }, 60000));
        EXPECT_EQ(q.FigureStatements() == 0, Firebird() && !c.Writes)
            << "figures beside the grid only over committed rows";
        TBcd walkedSum;
        double walkedCount = 0;
        for (q.First(); !q.Eof(); q.Next(), ++walkedCount)
            walkedSum += q.FieldByName(QStringLiteral("TUTAR"))->AsBCD();
        EXPECT_EQ(walkedCount, RealDbRows + (c.Writes && QByteArray(c.What) != "update returning" ? 1 : 0));
        EXPECT_EQ(sum->Toplam, walkedSum);
        EXPECT_EQ(count->Sayisi, walkedCount);
        Grid.Source.SetDataSet(nullptr);
        q.Close();
        Db.Rollback();
    }
}

// Without a transaction of the user's, a row inserted with its key handed back while the grid's cursor
// still reads is committed at once, as any other write is, not when the grid's reading ends: another
// connection sees it at once.
TEST_P(GridRealDatabase, InsertReturningCommitsWhileTheGridReads) {
    Show(Query);
    ASSERT_TRUE(Query.CanFetchMore());
    EXPECT_EQ(Db.ExecSQLScalar(QStringLiteral(
                  "INSERT INTO STOK (ID, ADI, TUTAR) VALUES (1000, 'Yeni', 1000) RETURNING ID")),
              QVariant(1000));
    TConnection other;
    other.SetDriverName(Db.DriverName());
    other.Params().Assign(Db.Params());
    other.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open"));
    other.Open();
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM STOK")).toInt(), RealDbRows + 1);
}

TEST_P(GridRealDatabase, EveryTitleClickShowsTheOrderOfItsHeader) {
    Show(Query);
    const struct {
        const char* Column;
        TSortMarker Marker;
    } clicks[] = {
        {"ID", TSortMarker::smUp},   {"ADI", TSortMarker::smUp},  {"ID", TSortMarker::smUp},
        {"ID", TSortMarker::smDown}, {"ADI", TSortMarker::smUp},  {"ADI", TSortMarker::smDown},
        {"ID", TSortMarker::smUp},   {"ID", TSortMarker::smDown},
    };
    QStringList done;
    for (const auto& [column, marker] : clicks) {
        const QString name = QString::fromLatin1(column);
        done << name + (marker == TSortMarker::smDown ? QStringLiteral(" down") : QStringLiteral(" up"));
        SCOPED_TRACE(done.join(QStringLiteral(", ")).toStdString());
        Click(name);
        ASSERT_EQ(Grid.Grid->SortedField(), name);
        ASSERT_EQ(Grid.Grid->SortMarker(), marker);
        EXPECT_TRUE(RealDbOrdered(Query, name, marker == TSortMarker::smDown));
    }
    // The same calls going down: the order the server was last asked for, the client's sort, that order
    // again.
    for (const char* index : {"ID:D", "ADI", "ID:D"}) {
        SCOPED_TRACE(index);
        Query.SetIndexFieldNames(QString::fromLatin1(index));
        EXPECT_TRUE(RealDbOrdered(Query, QString::fromLatin1(index).section(QLatin1Char(':'), 0, 0),
                                  QByteArray(index).endsWith(":D")));
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, GridRealDatabase, ::testing::Values("SQLite", "IB"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QByteArray(info.param) == "IB" ? std::string("Firebird")
                                                                   : std::string(info.param);
                         });
