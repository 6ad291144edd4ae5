// A master query in a grid whose detail (same key: the master's MID is the detail's :MID) holds a pending
// cached change, on a SQLite file: a click on another row is refused; a walk that does not come back (an
// export) is refused at its first move and says so; walks that come back (a footer's sums, the grid's walk
// of its selected rows as the dataset closes) pass and put the cursor back; one that would keep elsewhere
// (a search that found its text in another row) goes back and says so, while one that found it in the row
// it started on passes; a Delete in a walk that comes back is refused before the row goes. Master and
// detail stay together throughout; the refusal is the detail's, by name.

#include "data/db/connection.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "grid_test_support.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_grid_export.h"
#include "ui/grid/qz_grid_search.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

struct PendingDetail : ::testing::Test {
    TempFolder folder;
    TConnection db;
    std::unique_ptr<TQuery> master, detail;
    TDataSource masterSource;
    TF_StokListeF window;
    TQZRXDBGrid* grid = nullptr;

    void SetUp() override {
        const QString file = folder.File(QStringLiteral("fis.qzdb"));
        ASSERT_EQ(Sqlite3(file, QStringLiteral(
                                    "CREATE TABLE M (MID INTEGER PRIMARY KEY, AD VARCHAR(20));"
                                    "INSERT INTO M VALUES (1, 'Bir'), (2, 'İki'), (3, 'Üç');"
                                    "CREATE TABLE D (ID INTEGER PRIMARY KEY, MID INTEGER, TUTAR FLOAT);"
                                    "INSERT INTO D VALUES (1, 1, 10), (2, 2, 20), (3, 2, 21), (4, 3, 30);")),
                  QString());
        db.SetDriverName(QStringLiteral("SQLite"));
        db.Params().SetValues(QStringLiteral("Database"), file);
        db.Open();
        master = Query(QStringLiteral("SELECT MID, AD FROM M ORDER BY MID"));
        masterSource.SetDataSet(master.get());
        grid = new TQZRXDBGrid(&window, &window);
        grid->SetDataSource(&masterSource);
        master->Open();
        detail = Query(QStringLiteral("SELECT ID, MID, TUTAR FROM D WHERE MID = :MID ORDER BY ID"));
        detail->SetName(QStringLiteral("Hareketler"));
        detail->SetDataSource(&masterSource);
        detail->SetCachedUpdates(true);
        detail->Open();
        ASSERT_TRUE(master->Locate(QStringLiteral("MID"), 2));
        detail->Edit();
        detail->FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(99);
        detail->Post();
    }
    void TearDown() override {
        detail.reset();
        delete grid;
        master->BeforeClose = nullptr;
    }
    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&db);
        q->SQL().SetText(sql);
        return q;
    }
    void ExpectTogether() {
        EXPECT_TRUE(master->Active());
        EXPECT_FALSE(master->ControlsDisabled());
        EXPECT_EQ(master->FieldByName(QStringLiteral("MID"))->AsInteger(), 2);
        EXPECT_EQ(master->RecordCount(), 3);
        EXPECT_EQ(ColumnTexts(*detail, QStringLiteral("ID")).join(u','), QStringLiteral("2,3"));
        EXPECT_TRUE(detail->UpdatesPending());
    }
};

const QString Refusal = QStringLiteral(
    "Hareketler: ana kayıttan ayrılmadan önce bekleyen değişiklikleri kaydediniz veya iptal ediniz");

} // namespace

TEST_F(PendingDetail, AClickOnAnotherRowOfTheMastersGridIsRefused) {
    const UnheardErrors shown;
    window.resize(400, 300);
    window.show();
    Pump();
    Click(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
    Pump();
    ExpectTogether();
    ASSERT_FALSE(shown.Shown.isEmpty());
    EXPECT_TRUE(shown.Shown[0].endsWith(Refusal)) << shown.Shown[0].toStdString();
}

TEST_F(PendingDetail, AnExportWalkIsRefusedAtItsFirstMoveAndSaysSo) {
    int records = 0;
    try {
        TQzGridExport::Walk(*grid, QString(), [&](TDataSet&) { ++records; });
        ADD_FAILURE() << "the walk went through";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Refusal);
    }
    EXPECT_EQ(records, 0);
    ExpectTogether();
}

TEST_F(PendingDetail, WalksThatComeBackPassAndOneThatWouldStayGoesBack) {
    int sums = 0;
    {
        TQzDataSetWalk walk(&window, master.get(),
                            TQzDataSetWalk::RestorePosition | TQzDataSetWalk::TakeBeforeScroll);
        for (master->First(); !master->Eof(); master->Next())
            sums += master->FieldByName(QStringLiteral("MID"))->AsInteger();
    }
    EXPECT_EQ(sums, 6);
    ExpectTogether();

    const UnheardErrors logged;
    {
        TQzDataSetWalk walk(grid, master.get(), TQzDataSetWalk::RestorePosition);
        master->Last();
        walk.KeepPosition(); // found what it looked for there
    }
    ExpectTogether();
    ASSERT_EQ(logged.Shown.size(), 1);
    EXPECT_TRUE(logged.Shown[0].endsWith(Refusal)) << logged.Shown[0].toStdString();
}

// Find keeps the row where it found its text: the master's own row leaves it where it was and asks
// nothing, another row is refused and goes back.
TEST_F(PendingDetail, FindInTheMastersOwnRowPassesAndInAnotherIsRefused) {
    const struct {
        const char* Text;
        bool Refused;
    } cases[] = {{"İki", false}, {"Üç", true}, {"Bir", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const UnheardErrors shown;
        TQzGridSearch search(grid);
        EXPECT_TRUE(search.FindNext(QString::fromUtf8(c.Text)));
        ExpectTogether();
        ASSERT_EQ(shown.Shown.size(), c.Refused ? 1 : 0);
        if (c.Refused)
            EXPECT_TRUE(shown.Shown[0].endsWith(Refusal)) << shown.Shown[0].toStdString();
    }
}

// A Delete in a walk that comes back would leave the row gone: it is asked before, on the walk's first row
// and after a move.
TEST_F(PendingDetail, ADeleteInAWalkThatComesBackIsRefusedBeforeTheRowGoes) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "after a move" : "on the first row");
        {
            TQzDataSetWalk walk(grid, master.get(), TQzDataSetWalk::RestorePosition);
            if (moved)
                master->Last();
            try {
                master->Delete();
                ADD_FAILURE() << "deleted";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), Refusal);
            }
            EXPECT_EQ(master->RecordCount(), 3);
        }
        ExpectTogether();
    }
}

// The grid notes the keys of its selected rows as its dataset closes; the close is refused first while
// the detail's change waits, and when a later BeforeClose handler refuses it, the walk over the selected
// rows has put the master back on its row.
TEST_F(PendingDetail, TheGridsWalkOfItsSelectedRowsAsItClosesPutsTheMasterBack) {
    master->BeforeClose = [](TDataSet*) { throw EDatabaseError(QStringLiteral("Kapatılamaz")); };
    grid->F_FieldOrigin = QStringLiteral("M.MID");
    grid->SetOptions(grid->Options() | dgMultiSelect);
    window.show();
    Pump();
    for (int row : {0, 2})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_THROW(master->Close(), EDatabaseError);
    EXPECT_EQ(grid->LastFilterCode(), QString()); // refused before the grid's walk
    ExpectTogether();

    detail->CancelUpdates();
    try {
        master->Close();
        ADD_FAILURE() << "closed";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Kapatılamaz"));
    }
    EXPECT_EQ(grid->LastFilterCode(), QStringLiteral(" AND M.MID IN (-1,1,3)"));
    EXPECT_EQ(master->FieldByName(QStringLiteral("MID"))->AsInteger(), 2);
    EXPECT_EQ(ColumnTexts(*detail, QStringLiteral("ID")).join(u','), QStringLiteral("2,3"));
}
