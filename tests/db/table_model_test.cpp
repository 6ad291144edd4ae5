/*
 * Checks TDataSetTableModel, which presents a dataset's visible fields as columns and its records
 * as rows of a Qt item model. The fixture builds a three-row memory table, wraps it in a model,
 * counts the model's reset, change and insert signals, and binds a QTableView that follows the
 * model's currentRowChanged signal. Tests drive the dataset directly or through the model, then
 * check row counts, cell texts, signal counts, the dataset's state and cursor, and the view's
 * current index. Other tests cover a TDataSource whose dataset is swapped and SQLite queries that
 * are read in rowsets.
 */
#include "data/db/connection.h"
#include "data/db/dataset_table_model.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "db_test_support.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// A view on a memory table of three rows; the model's signals are counted.
struct ModelOnTable : ::testing::Test {
    TQzMemoryData mem;
    std::unique_ptr<TDataSetTableModel> model;
    QTableView view;
    // Tests zero these before the steps they measure, so signals raised while SetUp builds and
    // shows the view are not counted.
    int resets = 0, changes = 0, inserts = 0;

    void SetUp() override {
        // Each field gets size 20 and is attached to mem before Open. ID is hidden, so the model
        // shows two columns: AD as column 0 and TUTAR as column 1.
        for (auto [name, type] :
             {std::pair{QStringLiteral("ID"), ftInteger}, std::pair{QStringLiteral("AD"), ftString},
              std::pair{QStringLiteral("TUTAR"), ftFloat}}) {
            TField* f = NewField(type);
            f->SetFieldName(name);
            f->SetSize(20);
            f->SetDataSet(&mem);
        }
        mem.FieldByName(QStringLiteral("ID"))->Visible = false;
        mem.FieldByName(QStringLiteral("TUTAR"))->DisplayFormat = QStringLiteral(",0.00");
        mem.FieldByName(QStringLiteral("AD"))->SetDisplayLabel(QStringLiteral("Adı"));
        mem.Open();
        // Record i holds ID i, the text "ad i" and i * 1000.5, so record 2's TUTAR is 2001.0.
        // Appending leaves the cursor on record 3.
        for (int i = 1; i <= 3; ++i)
            mem.AppendRecord({i, QStringLiteral("ad %1").arg(i), i * 1000.5});
        model = std::make_unique<TDataSetTableModel>(&mem);
        QObject::connect(model.get(), &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged, [this] { ++changes; });
        QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, [this] { ++inserts; });
        // The view follows the cursor the way the grid does.
        QObject::connect(model.get(), &TDataSetTableModel::currentRowChanged, [this](int row) {
            // NoUpdate moves only the current index and leaves the selection untouched.
            view.selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::NoUpdate);
        });
        view.setModel(model.get());
        view.resize(400, 300);
        view.show();
        // Lets the view lay out and request its first rows before a test starts.
        QApplication::processEvents();
    }
    // Returns the display-role text, that is, the formatted value the view shows.
    QString Cell(int row, int column) { return model->data(model->index(row, column)).toString(); }
};

} // namespace

TEST_F(ModelOnTable, ViewShowsVisibleFieldsRowByRow) {
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(view.horizontalHeader()->count(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Adı"));
    // Row 1 is record 2 and column 1 is TUTAR. Under the ",0.00" format, 2 * 1000.5 = 2001 reads
    // 2.001,00, with a dot grouping thousands and a comma before the decimals.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("2.001,00"));
    // Numeric columns report right alignment.
    EXPECT_EQ(model->data(model->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_EQ(mem.RecNo(), 3); // reading rows did not move the cursor
    EXPECT_FALSE(view.visualRect(model->index(2, 0)).isEmpty());

    // Moving the dataset cursor emits currentRowChanged, which the fixture turns into the view's
    // current index; model row n is RecNo n + 1.
    mem.First();
    EXPECT_EQ(view.currentIndex().row(), 0);
    mem.Next();
    EXPECT_EQ(view.currentIndex().row(), 1);
    // In the other direction, SetCurrentRow moves the cursor, so row 2 is record 3.
    model->SetCurrentRow(2);
    EXPECT_EQ(mem.RecNo(), 3);
}

TEST_F(ModelOnTable, EditingACellEditsTheRowAndLeavingItPosts) {
    const QModelIndex cell = model->index(0, 0);
    // Column 0 is AD, which stays editable until it is made read-only at the end.
    EXPECT_TRUE(model->flags(cell) & Qt::ItemIsEditable);
    changes = 0;
    // setData on a browsing row puts the dataset into edit on that row's record and emits
    // dataChanged.
    EXPECT_TRUE(model->setData(cell, QStringLiteral("yeni")));
    EXPECT_EQ(mem.State(), TDataSetState::dsEdit);
    EXPECT_EQ(mem.RecNo(), 1);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("yeni"));
    // "7,5" is parsed with a decimal comma into row 2's TUTAR. Moving to record 3 to write it
    // posts record 1's edit first and leaves record 3 in edit.
    EXPECT_TRUE(model->setData(model->index(2, 1), QStringLiteral("7,5"))); // moving on posts the first edit
    EXPECT_EQ(mem.RecNo(), 3);
    EXPECT_EQ(mem.State(), TDataSetState::dsEdit);
    // Leaving the edited row posts it and returns the dataset to browse.
    model->SetCurrentRow(1);
    EXPECT_EQ(mem.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")).first(), QStringLiteral("yeni"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("7,50"));
    // Text that does not parse as a float is refused, and the reason is kept in LastError.
    EXPECT_FALSE(model->setData(model->index(1, 1), QStringLiteral("abc")));
    EXPECT_FALSE(model->LastError().isEmpty());
    model->revert();
    // Setting ReadOnly on the field clears ItemIsEditable for its column.
    mem.FieldByName(QStringLiteral("AD"))->ReadOnly = true;
    EXPECT_FALSE(model->flags(cell) & Qt::ItemIsEditable);
}

TEST_F(ModelOnTable, SilentWhileControlsAreDisabledThenOneReset) {
    resets = changes = inserts = 0;
    // While controls are disabled, the model raises no signal and keeps the row count it last
    // reported, even when the view repaints and asks for data.
    mem.DisableControls();
    for (int i = 4; i <= 8; ++i)
        mem.AppendRecord({i, QStringLiteral("ad %1").arg(i), 1.0});
    // The five appends make eight records. Deleting the first two leaves six, starting with "ad
    // 3".
    mem.First();
    mem.Delete();
    mem.Delete();
    view.viewport()->repaint(); // the view still asks for the rows it knows of
    QApplication::processEvents();
    EXPECT_EQ(resets + changes + inserts, 0);
    EXPECT_EQ(model->rowCount(), 3);
    // EnableControls delivers everything that happened while disabled as one reset.
    mem.EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("ad 3"));

    // Inserting a row shows it where it goes; cancelling takes it away again.
    mem.SetRecNo(2);
    // Insert places a blank record before record 2, so the model grows to 7 rows and the view's
    // current row becomes 1.
    mem.Insert();
    EXPECT_EQ(model->rowCount(), 7);
    EXPECT_EQ(view.currentIndex().row(), 1);
    mem.Cancel();
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(resets, 1); // the row came and went as a row, the others keeping their places
    EXPECT_EQ(inserts, 1);
    // Closing the dataset empties both the rows and the columns.
    mem.Close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
}

TEST(ModelOnSource, SwappingOneOpenDatasetForAnotherShowsTheNewOne) {
    // Builds an open memory table with one string column of the given name; each row holds the
    // column name followed by the row number.
    auto table = [](const QString& column, int rows) {
        auto mem = std::make_unique<TQzMemoryData>();
        TField* f = NewField(ftString);
        f->SetFieldName(column);
        f->SetSize(20);
        f->SetDataSet(mem.get());
        mem->Open();
        for (int i = 1; i <= rows; ++i)
            mem->AppendRecord({QStringLiteral("%1 %2").arg(column).arg(i)});
        return mem;
    };
    auto first = table(QStringLiteral("AD"), 2);
    auto second = table(QStringLiteral("SEHIR"), 5);
    TDataSource source;
    source.SetDataSet(first.get());
    // The model is bound to the source, not to a dataset, so it follows whichever dataset the
    // source holds.
    TDataSetTableModel model(&source);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ASSERT_EQ(model.rowCount(), 2);

    // Swapping the dataset resets the model onto the new dataset's five rows and its SEHIR column.
    source.SetDataSet(second.get());
    EXPECT_GE(resets, 1);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("SEHIR"));
    EXPECT_EQ(model.data(model.index(4, 0)).toString(), QStringLiteral("SEHIR 5"));
    // Destroying the dataset clears the source's pointer, and the model then shows no rows.
    second.reset(); // the source forgets a dataset that goes away
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ModelOnQuery, GrowsAsTheViewAsksForMoreRows) {
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("rows.db"));
    // Fills T with one hundred rows, N running from 1 to 100, using a recursive CTE.
    Sqlite3(file,
            QStringLiteral(
                "CREATE TABLE T (N INTEGER); WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C "
                "WHERE X < 100) INSERT INTO T SELECT X FROM C;"));
    TConnection db;
    db.SetDriverName(QStringLiteral("SQLite"));
    db.Params().SetValues(QStringLiteral("Database"), file);
    TQuery q;
    q.SetConnection(&db);
    q.SQL().SetText(QStringLiteral("SELECT N FROM T ORDER BY N"));
    // On-demand fetching reads 30 rows per rowset. The model therefore first reports 30 rows, and
    // canFetchMore stays true until all 100 are read.
    q.FetchOptions.Mode = TFetchMode::fmOnDemand;
    q.FetchOptions.RowsetSize = 30;
    q.Open();
    TDataSetTableModel model(&q);
    EXPECT_EQ(model.rowCount(), 30);
    EXPECT_TRUE(model.canFetchMore({}));
    // fetchMore reads further rowsets without moving the cursor, which stays on record 1.
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.data(model.index(99, 0)).toString(), QStringLiteral("100"));
    EXPECT_EQ(q.RecNo(), 1);
}

// Rows read after the view was told of the first ones (the rest of the cursor, read as a post's commit ends
// the transaction it reads in, or by a walk with controls disabled) come as rows inserted: the view keeps its
// current cell on the record. Rows read again (a refresh) reset the view, which then finds the record again.
TEST(ModelOnQuery, RowsReadLaterComeAsRowsInserted) {
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("rows.db"));
    Sqlite3(file,
            QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, N INTEGER); WITH RECURSIVE C(X) AS "
                           "(SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < 60) INSERT INTO T SELECT X, "
                           "X FROM C;"));
    TConnection db;
    db.SetDriverName(QStringLiteral("SQLite"));
    db.Params().SetValues(QStringLiteral("Database"), file);
    TQuery q;
    q.SetConnection(&db);
    q.SQL().SetText(QStringLiteral("SELECT ID, N FROM T ORDER BY ID"));
    // No rowset size is set here; the assertion below expects the first open to report 50 of the
    // 60 rows.
    q.Open();
    TDataSetTableModel model(&q);
    QTableView view;
    view.setModel(&model);
    QObject::connect(&model, &TDataSetTableModel::currentRowChanged, [&](int row) {
        view.selectionModel()->setCurrentIndex(model.index(row, 1), QItemSelectionModel::NoUpdate);
    });
    int resets = 0, inserts = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    // Checks that all 60 rows are shown and arrived through exactly one reset or one rowsInserted.
    // Also checks that the cursor and the view's current cell are still on record 14, column 1,
    // then zeroes the counters.
    auto expectOnRecord14 = [&](int wantResets) {
        EXPECT_EQ(model.rowCount(), 60);
        EXPECT_EQ(resets, wantResets);
        EXPECT_EQ(inserts, 1 - wantResets);
        EXPECT_EQ(q.RecNo(), 14);
        EXPECT_EQ(view.currentIndex().row(), 13);
        EXPECT_EQ(view.currentIndex().column(), 1);
        resets = inserts = 0;
    };
    ASSERT_EQ(model.rowCount(), 50);
    q.SetRecNo(14);
    ASSERT_EQ(view.currentIndex().row(), 13);
    q.Edit();
    q.FieldByName(QStringLiteral("N"))->SetValue(999);
    // The post reads the remaining ten rows, and they arrive as inserted rows.
    q.Post();
    expectOnRecord14(0);
    EXPECT_EQ(model.data(model.index(13, 1)).toString(), QStringLiteral("999"));

    q.Close();
    q.Open();
    q.SetRecNo(14);
    resets = inserts = 0;
    // Walking to Eof with controls disabled reads the rest; on EnableControls they again arrive as
    // one insert, not a reset.
    q.DisableControls();
    for (q.First(); !q.Eof(); q.Next()) {
    }
    q.SetRecNo(14);
    q.EnableControls();
    expectOnRecord14(0);

    q.Close();
    q.Open();
    q.SetRecNo(14);
    resets = inserts = 0;
    // Refresh reads all rows again, so the model resets and the view is put back on row 13.
    q.Refresh();
    expectOnRecord14(1);
}
