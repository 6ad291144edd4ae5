/*
 * Checks TQZRXDBGrid on a memory table and on an SQLite query. The tests cover the link between
 * view rows and records, cell colours, key commands, the IN-list filter built from selected rows,
 * settings files, memo display, sorting, pop-up placement and helper parts. StockGrid fills a
 * five-field stock table through GridOnTable, with a display format on TUTAR and origins on ID and
 * KOD that the filter uses. Its Column and GoTo helpers address cells by field name. SQLiteStock
 * builds a real database whose keys include apostrophes, so the produced SQL fragment can be run.
 */
#include "data/db/connection.h"
#include "data/db/dataset_table_model.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "grid_test_support.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_db_memo.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/popup/qz_popup.h"
#include "ui_test_util.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// A stock list: ID, KOD, AD, TUTAR (shown as #,##0.00), NOTLAR (memo).
struct StockGrid : GridOnTable {
    StockGrid() {
        DefineTable(
            Table,
            {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}, {"NOTLAR", ftMemo}});
        Table.FieldByName("TUTAR")->DisplayFormat = QStringLiteral("#,##0.00");
        Table.FieldByName("ID")->Origin = QStringLiteral("STOK.ID");
        Table.FieldByName("KOD")->Origin = QStringLiteral("STOK.KOD");
        // Record i has ID i, KOD "K" plus i in three zero-padded digits, and TUTAR i * 1234.5, so
        // record 1 shows as "1.234,50" under the format.
        for (int i = 1; i <= 10; ++i)
            Table.AppendRecord({i, QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')),
                                QStringLiteral("Ürün %1").arg(i), i * 1234.5,
                                QStringLiteral("not %1").arg(i)});
        Table.First();
    }
    // The field is found in GridColumns and its logical column is returned, which is the column
    // index the view's model uses.
    int Column(const QString& Field) { return Grid->GridColumns().FindField(Field)->Logical(); }
    void GoTo(int Row, const QString& Field) {
        Grid->setCurrentIndex(Grid->model()->index(Row, Column(Field)));
    }
};

} // namespace

TEST(GridCursor, ViewRowAndDatasetCursorMoveTogether) {
    StockGrid t;
    t.Show();
    EXPECT_EQ(t.Grid->GridColumns().Count(), 5);
    EXPECT_EQ(t.Cell(0, 3), QStringLiteral("1.234,50"));
    t.Table.SetRecNo(4);
    // RecNo counts from 1 and view rows from 0: record 4 is row 3, and row 7 is record 8.
    EXPECT_EQ(t.Grid->currentIndex().row(), 3);
    t.GoTo(7, "AD");
    EXPECT_EQ(t.Table.RecNo(), 8);
    EXPECT_EQ(t.Grid->SelectedField()->FieldName(), QStringLiteral("AD"));
    // AD is the third of the five fields, so its index is 2.
    EXPECT_EQ(t.Grid->SelectedIndex(), 2);
    // The pop-up places itself at the current cell the grid reports.
    EXPECT_EQ(t.Grid->CurrentCellRect(), t.Grid->visualRect(t.Grid->currentIndex()));
    EXPECT_EQ(t.Grid->GridWidget(), t.Grid->viewport());
    EXPECT_EQ(t.Grid->About(), QStringLiteral("s1.09"));
}

// The alternate colour goes to rows with an odd record number whose background is the window's or
// white, only while the window has no cell handler of its own from before Loaded.
TEST(GridCellParams, AlternateColourRule) {
    struct Case {
        TColor ColumnColor;
        int Row;
        bool OwnHandler;
        TColor Alternate;
        TColor Expected;
    };
    const TColor alt = 0xFFE9D2;
    // Rows 0 and 2 are records 1 and 3, which are odd, so they take the alternate. Row 1 (record
    // 2) keeps clWindow. clSilver is neither the window colour nor white. clNone as the alternate
    // changes nothing. Row 4 (record 5) takes whatever alternate is set.
    const Case cases[] = {
        {clWindow, 0, false, alt, alt},
        {clWindow, 1, false, alt, clWindow},
        {clWhite, 2, false, alt, alt},
        {clSilver, 0, false, alt, clSilver},
        {clWindow, 0, true, alt, clWindow},
        {clWindow, 0, false, clNone, clWindow},
        {clWindow, 4, false, 0x00FF00, 0x00FF00},
    };
    for (const Case& c : cases) {
        StockGrid t;
        int ownCalls = 0;
        if (c.OwnHandler)
            t.Grid->OnGetCellParams = [&](TObject*, TField*, QFont&, TColor&, TColor&, bool) { ++ownCalls; };
        t.Grid->SetQz_AlternateColor(c.Alternate);
        t.Show();
        EXPECT_TRUE(t.Grid->LoadedComplated());
        TQzColumn& column = *t.Grid->GridColumns().Items(1);
        column.Look.Color = c.ColumnColor;
        QFont font;
        TColor fontColor = clWindowText, background = c.ColumnColor;
        // Reset so that only the direct GetCellParams call below is counted.
        ownCalls = 0;
        t.Grid->GetCellParams(c.Row, column, font, fontColor, background, false);
        EXPECT_EQ(background, c.Expected) << "row " << c.Row << " colour " << c.ColumnColor;
        EXPECT_EQ(ownCalls, c.OwnHandler ? 1 : 0);
    }
    StockGrid t;
    t.Show();
    QFont font;
    TColor fontColor = clWindowText, background = clWindow;
    // The last argument marks a selected cell, which gets the highlight colours instead.
    t.Grid->GetCellParams(1, *t.Grid->GridColumns().Items(0), font, fontColor, background, true);
    EXPECT_EQ(background, clHighlight);
    EXPECT_EQ(fontColor, clHighlightText);
}

TEST(GridCellParams, PaintedRowsAlternate) {
    StockGrid t;
    t.Show();
    // Moving the current cell to row 9 keeps rows 0 and 1 unselected, so their plain backgrounds
    // are painted.
    t.Grid->setCurrentIndex(t.Grid->model()->index(9, 0));
    const QImage picture = t.Grid->viewport()->grab().toImage();
    const QRect first = t.Grid->visualRect(t.Grid->model()->index(0, t.Column("AD")));
    const QRect second = t.Grid->visualRect(t.Grid->model()->index(1, t.Column("AD")));
    const QPoint probe(first.right() - 3, first.top() + 2);
    // Row 0 (record 1) is painted in the alternate colour, and row 1 in the palette's Base.
    EXPECT_EQ(Pixel(picture, probe.x(), probe.y()), QColor(210, 233, 255));
    EXPECT_EQ(Pixel(picture, probe.x(), second.top() + 2), t.Grid->palette().color(QPalette::Base));
}

TEST(GridKeys, CtrlCCopiesTheDisplayTextOfANonBlankCell) {
    StockGrid t;
    t.Table.SetRecNo(1);
    t.Table.Edit();
    // Three spaces make the AD cell of record 1 count as blank.
    t.Table.FieldByName("AD")->SetAsString(QStringLiteral("   "));
    t.Table.Post();
    t.Show();
    QApplication::clipboard()->setText(QStringLiteral("önceki"));
    t.GoTo(0, "TUTAR");
    Key(t.Grid, Qt::Key_C, Qt::ControlModifier);
    // TUTAR is copied as its formatted display text, not as the stored 1234.5.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1.234,50"));
    QApplication::clipboard()->setText(QStringLiteral("önceki"));
    t.GoTo(0, "AD");
    Key(t.Grid, Qt::Key_C, Qt::ControlModifier);
    // A blank cell leaves the clipboard as it was.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("önceki"));
}

TEST(GridKeys, CtrlEndIsSwallowedWithoutKeyVkEnd) {
    StockGrid t;
    t.Show();
    t.GoTo(2, "AD");
    t.Grid->KeyVK_END = false;
    Key(t.Grid, Qt::Key_End, Qt::ControlModifier);
    // With KeyVK_END off, Ctrl+End is swallowed and the cursor stays on record 3. With it on, the
    // cursor goes to record 10, the last.
    EXPECT_EQ(t.Table.RecNo(), 3);
    t.Grid->KeyVK_END = true;
    Key(t.Grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t.Table.RecNo(), 10);
}

TEST(GridKeys, NumericPadWidthKeysWorkOnlyOnAReadOnlyBrowsingGrid) {
    StockGrid t;
    t.Show();
    t.GoTo(0, "AD");
    const int before = t.Grid->SelectedColumn()->Width();
    Key(t.Grid, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    // On an editable grid, Ctrl+keypad minus leaves the width alone. On a read-only grid it sets
    // the width to 50. While the dataset is in Edit state it again does nothing.
    EXPECT_EQ(t.Grid->SelectedColumn()->Width(), before);
    t.Grid->SetReadOnly(true);
    Key(t.Grid, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(t.Grid->SelectedColumn()->Width(), 50);
    t.Table.Edit();
    t.Grid->SelectedColumn()->SetWidth(70);
    Key(t.Grid, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(t.Grid->SelectedColumn()->Width(), 70);
    t.Table.Cancel();
}

// Auto-size measures at most 100 records from 50 before the cursor (from the first when the cursor is
// within the first 50) and leaves the cursor where it was.
TEST(GridKeys, AutoSizeMeasuresTheRecordsAroundTheCursor) {
    GridOnTable t;
    DefineTable(t.Table,
                {{"A", ftString, 80}, {"B", ftString, 80}, {"C", ftString, 80}, {"D", ftString, 80}});
    const QString wide(60, QLatin1Char('W'));
    for (int recNo = 1; recNo <= 300; ++recNo)
        t.Table.AppendRecord(
            {recNo == 149 ? wide : QStringLiteral("a"), recNo == 150 ? wide : QStringLiteral("b"),
             recNo == 250 ? wide : QStringLiteral("c"), recNo == 249 ? wide : QStringLiteral("d")});
    t.Grid->SetReadOnly(true);
    t.Show();
    const int wideWidth = QFontMetrics(t.Grid->GridColumns().Items(0)->Look.Font).horizontalAdvance(wide);
    // Each call moves to a record, presses Ctrl+keypad plus, and reports which of the four columns
    // reach the width of the 60-W text.
    auto sizeAt = [&](int recNo) {
        t.Table.SetRecNo(recNo);
        Key(t.Grid, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(t.Table.RecNo(), recNo);
        std::vector<bool> wideColumns;
        for (int i = 0; i < 4; ++i)
            wideColumns.push_back(t.Grid->GridColumns().Items(i)->Width() >= wideWidth);
        return wideColumns;
    };
    // Record 200 measures records 150 to 249, so B (wide at 150) and D (wide at 249) widen. Record
    // 30 measures 1 to 100, so none widen, which shows widths are recomputed rather than only
    // grown. Record 199 measures 149 to 248, so A and B widen but D does not.
    EXPECT_EQ(sizeAt(200), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(sizeAt(30), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(sizeAt(199), (std::vector<bool>{true, true, false, false}));
    // A short column is as wide as its title plus the margins.
    const TQzColumn& a = *t.Grid->GridColumns().Items(0);
    EXPECT_EQ(sizeAt(30)[0], false);
    // A short column's width is max(title width + 5, widest cell text) + 3.
    EXPECT_EQ(a.Width(), std::max(t.Grid->ColumnTextWidth(a, QStringLiteral("A"), true) + 5,
                                  t.Grid->ColumnTextWidth(a, QStringLiteral("a"), false)) +
                             3);
}

// Enter follows the custom order while it is on; past its end, or off, the next cell as Tab.
TEST(GridKeys, EnterFollowsTheCustomColumnOrder) {
    StockGrid t;
    t.Grid->Qz_CustomTabOrder = true;
    // Without the general component the grid names no tab order file, as GridFiles shows, so it is
    // linked before the order is saved.
    t.Grid->SetQzGenel1(t.Genel.get());
    t.Grid->SetCustomTabOrder(true, {"TUTAR", "KOD", "AD"});
    // The file holds a UTF-8 BOM, then "1" for on, then the field names, each line ending in CRLF.
    EXPECT_EQ(ReadFile(t.Grid->GetTabOrderFileName()), QByteArray("\xEF\xBB\xBF"
                                                                  "1\r\nTUTAR\r\nKOD\r\nAD\r\n"));
    t.Show();
    t.GoTo(0, "TUTAR");
    Key(t.Grid, Qt::Key_Return);
    EXPECT_EQ(t.Grid->SelectedField()->FieldName(), QStringLiteral("KOD"));
    Key(t.Grid, Qt::Key_Return);
    EXPECT_EQ(t.Grid->SelectedField()->FieldName(), QStringLiteral("AD"));
    Key(t.Grid, Qt::Key_Return); // AD is last in the order: on to the next cell
    // Past AD, Enter goes to the next cell as Tab does. In the table's column order, the cell
    // after AD is TUTAR.
    EXPECT_EQ(t.Grid->SelectedField()->FieldName(), QStringLiteral("TUTAR"));
    t.Grid->SetCustomTabOrder(false, {"TUTAR", "KOD", "AD"});
    EXPECT_FALSE(t.Grid->GetIsCustomTabOrder());
    t.GoTo(0, "TUTAR");
    Key(t.Grid, Qt::Key_Return);
    // With the order off, Enter from TUTAR goes to the next cell rather than to KOD.
    EXPECT_NE(t.Grid->SelectedField()->FieldName(), QStringLiteral("KOD"));
}

// The filter is built from the selected rows when the dataset closes; key values reach SQL only as
// whole numbers or quoted literals.
TEST(GridSelectionFilter, SelectedKeysBecomeAnInList) {
    StockGrid t;
    // F_FieldOrigin names the key column, matching ID's Origin. F_FilterGroup is the group that
    // GetSelectedFilterCode answers for. Multi-select lets several rows be chosen.
    t.Grid->F_FieldOrigin = QStringLiteral("STOK.ID");
    t.Grid->F_FilterGroup = QStringLiteral("ANA");
    t.Grid->SetOptions(t.Grid->Options() | dgMultiSelect);
    t.Show();
    t.Table.Close();
    EXPECT_EQ(t.Grid->LastFilterCode(), QString()); // nothing selected
    t.Table.Open();
    for (int i = 1; i <= 10; ++i)
        t.Table.AppendRecord({i, QStringLiteral("K"), QStringLiteral("A"), 1.0, QString()});
    t.Grid->selectionModel()->select(t.Grid->model()->index(6, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    t.Grid->selectionModel()->select(t.Grid->model()->index(4, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    t.Table.Close();
    // Rows 6 and 4 hold IDs 7 and 5. The list starts with -1 and gives the keys in row order, not
    // selection order.
    EXPECT_EQ(t.Grid->LastFilterCode(), QStringLiteral(" AND STOK.ID IN (-1,5,7)"));
    EXPECT_EQ(t.Grid->GetSelectedFilterCode("ANA"), QStringLiteral(" AND STOK.ID IN (-1,5,7)"));
    // An unknown group gets an empty code, and so does a blank origin.
    EXPECT_EQ(t.Grid->GetSelectedFilterCode("BASKA"), QString());
    t.Grid->F_FieldOrigin = QStringLiteral("  ");
    EXPECT_EQ(t.Grid->GetSelectedFilterCode("ANA"), QString());
}

namespace {
struct SQLiteStock : ::testing::Test {
    TempFolder folder;
    QString file;
    TConnection db;
    void SetUp() override {
        file = folder.File(QStringLiteral("stok.qzdb"));
        // One KOD holds an apostrophe and another closes a parenthesis and adds a condition, so
        // the fragment has to quote them.
        ASSERT_EQ(Sqlite3(file, QStringLiteral("CREATE TABLE STOK (ID INTEGER PRIMARY KEY, KOD VARCHAR(20), "
                                               "ADI VARCHAR(40), TUTAR FLOAT);"
                                               "INSERT INTO STOK VALUES (1, 'A1', 'Elma', 10.5);"
                                               "INSERT INTO STOK VALUES (2, 'O''Neil', 'Armut', 20);"
                                               "INSERT INTO STOK VALUES (3, 'x'') OR 1=1 --', 'Ayva', 30);"
                                               "INSERT INTO STOK VALUES (4, 'D4', 'Kiraz', 40);")),
                  QString());
        db.SetDriverName(QStringLiteral("SQLite"));
        db.Params().SetValues(QStringLiteral("Database"), file);
        db.Open();
    }
    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&db);
        q->SQL().SetText(sql);
        return q;
    }
};
} // namespace

// On a real query the fragment is valid SQL that selects exactly the chosen rows, text keys included.
TEST_F(SQLiteStock, SelectionFilterRunsAsSqlAndKeepsTextKeysAsLiterals) {
    // For each origin, rows 1 and 2 (IDs 2 and 3) are selected. Text keys are single-quoted with
    // inner apostrophes doubled, so running the fragment still returns only IDs 2 and 3.
    for (const auto& [origin, expected] :
         {std::pair{QStringLiteral("STOK.ID"), QStringLiteral(" AND STOK.ID IN (-1,2,3)")},
          std::pair{QStringLiteral("STOK.KOD"),
                    QStringLiteral(" AND STOK.KOD IN (-1,'O''Neil','x'') OR 1=1 --')")}}) {
        auto q = Query(QStringLiteral("SELECT ID, KOD, ADI, TUTAR FROM STOK ORDER BY ID"));
        TDataSource source;
        source.SetDataSet(q.get());
        TF_StokListeF window;
        auto* grid = new TQZRXDBGrid(&window, &window);
        grid->SetDataSource(&source);
        grid->F_FieldOrigin = origin;
        grid->SetOptions(grid->Options() | dgMultiSelect);
        q->Open();
        // The query takes Origin from the table, so KOD carries the name that F_FieldOrigin gives.
        EXPECT_EQ(q->FieldByName("KOD")->Origin, QStringLiteral("STOK.KOD"));
        window.show();
        Pump();
        for (int row : {1, 2})
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        q->Close();
        EXPECT_EQ(grid->LastFilterCode(), expected);
        auto check = Query(QStringLiteral("SELECT ID FROM STOK WHERE 1=1") + grid->LastFilterCode());
        check->Open();
        EXPECT_EQ(ColumnTexts(*check, QStringLiteral("ID")), QStringList({"2", "3"}))
            << expected.toStdString();
    }
}

TEST(GridFiles, WithoutTheGeneralComponentNoFileIsNamedOrWritten) {
    StockGrid t;
    t.Show();
    // With no general component, no file names are formed, the save calls write nothing, and no
    // Settings folder appears.
    EXPECT_EQ(t.Grid->GetIniFileNameUser(), QString());
    EXPECT_EQ(t.Grid->GetIniFileNameOrj(), QString());
    EXPECT_EQ(t.Grid->GetTabOrderFileName(), QString());
    t.Grid->RaporGridSakla2();
    t.Grid->Save(QString());
    t.Grid->SetQZ_IniEkParam(QStringLiteral("_A"));
    EXPECT_FALSE(QDir(t.Folder.Path() + "/Settings").exists());
}

TEST(GridFiles, SettingTheSameSuffixLoadsAndSavesNothing) {
    StockGrid t;
    t.Show();
    int customized = 0;
    t.Grid->OnCustomize = [&](TObject*) { ++customized; };
    t.Grid->SetQzGenel1(t.Genel.get());
    // Linking the general component customizes once and writes the designed layout file ending in
    // "_o.agr".
    EXPECT_EQ(customized, 1);
    const QString designed = t.GridFolder() + "TF_StokListeF_QZRXDBGrid1_o.agr";
    EXPECT_TRUE(QFileInfo::exists(designed));
    QFile::remove(designed);
    // The suffix is already empty, so setting it again neither rewrites the removed file nor
    // customizes again.
    t.Grid->SetQZ_IniEkParam(QString());
    EXPECT_FALSE(QFileInfo::exists(designed));
    EXPECT_EQ(customized, 1);
    t.Grid->SetQZ_IniEkParam(QStringLiteral("_A"));
    // A new suffix enters both the designed file name and the user ini name, and customizes once
    // more.
    EXPECT_TRUE(QFileInfo::exists(t.GridFolder() + "TF_StokListeF_QZRXDBGrid1_A_o.agr"));
    EXPECT_EQ(t.Grid->GetIniFileNameUser(), t.GridFolder() + "TF_StokListeF_QZRXDBGrid1_A.ini");
    EXPECT_EQ(customized, 2);
}

TEST(GridMemo, HtmlMemoOpensAsAFileAndPlainMemoInThePanel) {
    StockGrid t;
    TQzRxDBGridPopup popup;
    t.Grid->SetPopupMenu(popup.GetPopupMenu());
    QStringList opened;
    t.Grid->OnShellExec = [&](const QString& file, const QString&) {
        opened << file;
        return true;
    };
    t.Grid->SetQzGenel1(t.Genel.get());
    t.Show();
    t.Table.SetRecNo(2);
    t.Table.Edit();
    // Row 1 is record 2. Its memo starts with <HTML>, so a double click writes it as UTF-8 to
    // TempHtmlFile.html and hands that file to OnShellExec.
    t.Table.FieldByName("NOTLAR")->SetAsString(QStringLiteral("<HTML><b>kalın</b></HTML>"));
    t.Table.Post();
    t.GoTo(1, "NOTLAR");
    EXPECT_TRUE(t.Grid->DblClick());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("TempHtmlFile.html"));
    EXPECT_EQ(ReadFile(opened[0]), QStringLiteral("<HTML><b>kalın</b></HTML>").toUtf8());

    TAnswerPresenter presenter;
    SetMessagePresenter(&presenter);
    QString shown;
    // The message presenter captures the dialog, and OnShow reads the shared panel's MemoBLOB
    // while it is shown.
    presenter.OnShow = [&](QDialog&) { shown = TK_QzRxDBGridGenelF::Shared()->MemoBLOB->toPlainText(); };
    t.GoTo(2, "NOTLAR");
    EXPECT_TRUE(t.Grid->DblClick());
    SetMessagePresenter(nullptr);
    EXPECT_EQ(presenter.Count, 1);
    EXPECT_EQ(presenter.LastTitle, QStringLiteral("NOTLAR"));
    // Row 2 is record 3, and its plain memo is shown in a dialog titled with the field name. The
    // panel size is written to an ini named after the grid and the field, in the general
    // component's IniDizini.
    EXPECT_EQ(shown, QStringLiteral("not 3"));
    const QString sizes = t.Genel->IniDizini() + "_QZRXDBGrid1_NOTLAR.ini";
    EXPECT_TRUE(ReadFile(sizes).contains("PANELBLOB_W=400"));
    t.GoTo(2, "AD");
    // A double click on a non-memo column returns false.
    EXPECT_FALSE(t.Grid->DblClick());
}

// Without a sort chooser a title click orders the dataset itself; the view keeps asking rows by
// number and holds no widget per row.
TEST(GridSorting, TitleClickSortsAHundredThousandRowsWithoutRowWidgets) {
    GridOnTable t;
    DefineTable(t.Table, {{"NO", ftInteger}, {"AD", ftString}});
    // Controls are disabled while the 100000 records are appended.
    t.Table.DisableControls();
    for (int i = 0; i < 100000; ++i)
        t.Table.AppendRecord({(i * 7919) % 100000, QStringLiteral("satır %1").arg(i)});
    t.Table.EnableControls();
    t.Show();
    // Counted before sorting and compared after scrolling to the end; an equal count shows no
    // widget was made per row.
    const int widgets = t.Grid->viewport()->findChildren<QWidget*>().size();
    t.Grid->TitleClick(0);
    EXPECT_EQ(t.Grid->SortMarker(), TSortMarker::smUp);
    EXPECT_EQ(t.Cell(0, 0), QStringLiteral("0"));
    t.Grid->TitleClick(0);
    EXPECT_EQ(t.Grid->SortMarker(), TSortMarker::smDown);
    EXPECT_EQ(t.Cell(0, 0), QStringLiteral("99999"));
    t.Grid->verticalScrollBar()->setValue(t.Grid->verticalScrollBar()->maximum());
    Pump();
    EXPECT_EQ(t.Grid->model()->rowCount(), 100000);
    EXPECT_EQ(t.Cell(99999, 0), QStringLiteral("0"));
    EXPECT_EQ(t.Grid->viewport()->findChildren<QWidget*>().size(), widgets);
}

// With a sort chooser the click picks the field's origin in the chooser and runs its action; a field
// whose origin the chooser lacks does nothing.
TEST(GridSorting, SorterLinkRunsTheWindowsSortAction) {
    StockGrid t;
    QAction action;
    int runs = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++runs; });
    TQzLangComboBox combo;
    combo.addItems({"Ad", "Kod"});
    // FieldList holds origins parallel to the items, so index 1 is STOK.KOD.
    combo.FieldList().AddStrings(QStringList{"STOK.AD", "STOK.KOD"});
    QCheckBox desc;
    t.Grid->Qz_Sorter().FilterAction = &action;
    t.Grid->Qz_Sorter().SortCombo = &combo;
    t.Grid->Qz_Sorter().DescCheck = &desc;
    t.Show();
    ASSERT_TRUE(t.Grid->Qz_Sorter().Ready());
    // STOK.ID is not in the chooser, so the click runs nothing and sets no marker.
    t.Grid->TitleClick(t.Column("ID"));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(t.Grid->SortMarker(), TSortMarker::smNone);
    t.Grid->TitleClick(t.Column("KOD"));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_FALSE(desc.isChecked());
    // A second click on the same title checks the descending box and runs the action again.
    t.Grid->TitleClick(t.Column("KOD"));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(desc.isChecked());
    EXPECT_EQ(t.Grid->SortedField(), QStringLiteral("KOD"));
    // Opening again shows the chooser's choice as the sort marker.
    desc.setChecked(false);
    t.Table.Close();
    t.Table.Open();
    // After reopening, the unchecked descending box shows as smUp.
    EXPECT_EQ(t.Grid->SortMarker(), TSortMarker::smUp);
}

TEST(GridPopupCell, APopupOpensUnderTheGridsCurrentCell) {
    StockGrid t;
    t.Show();
    t.GoTo(3, "AD");
    QLabel editor("düzenleyici");
    editor.resize(120, 40);
    TQzPopup popup;
    popup.ShowPopup(&editor, static_cast<IQzDataGrid*>(t.Grid), true);
    ASSERT_NE(popup.PopupForm(), nullptr);
    const QPoint cell = t.Grid->viewport()->mapToGlobal(t.Grid->CurrentCellRect().topLeft());
    // Same placement as with the table adapter: the cell's screen corner moved down by
    // RowHeight(1).
    EXPECT_EQ(popup.PopupForm()->pos(), cell + QPoint(0, t.Grid->RowHeight(1)));
    popup.FormPopupClose();
}

TEST(GridParts, DetailGridsForgetAGridThatGoes) {
    StockGrid t;
    auto* detail = new TQZRXDBGrid(t.Window, t.Window);
    detail->SetName(QStringLiteral("DetayGrid"));
    TDetailGrid& item = t.Grid->QZ_DetailGrid().Add();
    item.Grid = detail;
    // Insert(0) puts an empty item first, so the detail item moves to index 1. An item with no
    // grid is named "Item" plus its index.
    t.Grid->QZ_DetailGrid().Insert(0);
    EXPECT_EQ(t.Grid->QZ_DetailGrid().Items(1).DisplayName(), QStringLiteral("DetayGrid"));
    EXPECT_EQ(t.Grid->QZ_DetailGrid().Items(0).DisplayName(), QStringLiteral("Item 0"));
    delete detail;
    // Deleting the detail grid clears the item's reference to it.
    EXPECT_EQ(t.Grid->QZ_DetailGrid().Items(1).Grid, nullptr);
    t.Grid->QZ_DetailGrid().Clear();
    EXPECT_EQ(t.Grid->QZ_DetailGrid().Count(), 0);
}

TEST(GridParts, BlinkTimerFlipsOnlyWhenTheWindowStartsIt) {
    StockGrid t;
    t.Show();
    QTimer* timer = t.Grid->GetTimerDrawCell();
    EXPECT_EQ(timer, t.Grid->GetTimerDrawCell());
    EXPECT_FALSE(timer->isActive());
    // One timer is returned on each call. It is stopped with a 2000 ms interval until the window
    // starts it.
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_FALSE(t.Grid->DrawCellIsBlink());
    // A 1 ms interval makes the flip happen without waiting two seconds.
    timer->setInterval(1);
    timer->start();
    EXPECT_TRUE(WaitFor([&] { return t.Grid->DrawCellIsBlink(); }));
    timer->stop();
}

// The grid's hooks leave the dataset as they found it when the grid goes first.
TEST(GridParts, HooksAreGivenBackWhenTheGridGoes) {
    TQzMemoryData table;
    DefineTable(table, {{"ID", ftInteger}});
    TDataSource source;
    source.SetDataSet(&table);
    int closes = 0;
    table.BeforeClose = [&](TDataSet*) { ++closes; };
    // A copy of the window's own handler, kept to compare against later.
    const TDataSetNotifyEvent windowsOwn = table.BeforeClose;
    {
        TF_StokListeF window;
        auto* grid = new TQZRXDBGrid(&window, &window);
        grid->SetDataSource(&source);
        grid->Loaded();
        // Loaded installs the grid's own BeforeClose.
        EXPECT_FALSE(table.BeforeClose == windowsOwn);
        grid->SetQz_SummaryFooter(true);
    }
    // Destroying the window with its grid puts the window's handler back, so Close runs it exactly
    // once.
    EXPECT_TRUE(table.BeforeClose == windowsOwn);
    table.Close();
    EXPECT_EQ(closes, 1);
}
