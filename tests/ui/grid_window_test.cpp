// The grid in a real window (run under Xvfb by the *_x11 tests): keys and clicks go to the focused
// widget, as the X server gives focus.
#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "db/db_test_support.h"
#include "foundation/widgets/message_presenter.h"
#include "grid_test_support.h"
#include "platform/date_time.h"
#include "platform/safe_call.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/k_qz_rx_db_grid_tam_ekran_f.h"
#include "ui/grid/dialogs/qzdg_tab_order_f.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_dg_date_edit.h"
#include "ui/grid/editors/qz_dg_time_edit.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_column_check_list.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/popup/qz_popup.h"
#include "ui/reports/grf_rapor_panel.h"
#include "ui_test_util.h"
#include "x11_input.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// A thousand stock rows in SQLite, read 50 at a time as the grid scrolls.
struct ServerRows : GridOnTable {
    // The SQLite connection the query reads through. It is declared before Query, so it is built
    // before the query and destroyed after it; the query is given its address at SetConnection.
    TConnection Db;
    // The query the grid shows through Source. Its rowset size of 50 makes it read rows on demand,
    // so CanFetchMore stays true until a key or a scroll asks for the remaining rows.
    TQuery Query;
    ServerRows() {
        // The database file is named inside the fixture's Folder. The insert test reads it back
        // through the same path with Sqlite3.
        const QString file = Folder.File(QStringLiteral("stok.qzdb"));
        // A single script creates STOK and fills IDs 1 to 1000 with a recursive CTE. Each AD holds
        // a fixed prefix and its number, so row 7 gets the prefix followed by 7.
        EXPECT_EQ(
            Sqlite3(file, QStringLiteral("CREATE TABLE STOK (ID INTEGER PRIMARY KEY, AD VARCHAR(40));"
                                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 1000) INSERT INTO STOK SELECT i, 'Ürün ' || i FROM n;")),
            QString());
        // The driver and the database parameter are set before Open. The query is connected only
        // after the connection is open.
        Db.SetDriverName(QStringLiteral("SQLite"));
        Db.Params().SetValues(QStringLiteral("Database"), file);
        Db.Open();
        Query.SetConnection(&Db);
        Query.SQL().SetText(QStringLiteral("SELECT ID, AD FROM STOK ORDER BY ID"));
        // With 1000 rows and 50 read at a time, reading all rows takes 20 fetches. The grid starts
        // with fewer than 1000 model rows, which the Ctrl+End test asserts before pressing the
        // key.
        Query.FetchOptions.RowsetSize = 50;
        // Source is bound to the query before the query opens, and the grid gets its rows through
        // Source.
        Source.SetDataSet(&Query);
        Query.Open();
    }
    // The window is deleted in the destructor body. That body runs before the members Query and Db
    // are destroyed, so the grid is gone before the dataset it shows. The pointer is nulled after
    // the delete.
    ~ServerRows() {
        delete Window;
        Window = nullptr;
    }
};

} // namespace

// Ctrl+End on a query read 50 rows at a time must bring in every remaining fetch. It must also put
// the dataset cursor (RecNo, 1-based, 1000) and the view's current row (0-based, 999) on the last
// record, scrolled into view.
TEST(GridWindow, CtrlEndGoesToTheLastRecordOfAQueryReadOnDemand) {
    ServerRows t;
    t.ShowActive();
    // Checks the premise first: if the grid already held all rows, the key would show nothing
    // about reading on demand.
    ASSERT_LT(t.Grid->model()->rowCount(), 1000);
    // Key sends to whichever widget has the focus after ShowActive, as a user's key would go, not
    // to Grid by name.
    Key(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(t.Query.RecNo(), 1000);
    EXPECT_EQ(t.Grid->currentIndex().row(), 999);
    // The last row's rectangle must overlap the viewport, so the view has scrolled and not only
    // moved its current index.
    EXPECT_TRUE(t.Grid->visualRect(t.Grid->currentIndex()).intersects(t.Grid->viewport()->rect()));
    Key(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(t.Query.RecNo(), 1);
    // Without KeyVK_END the key does nothing.
    t.Grid->KeyVK_END = false;
    // No Pump follows this key: RecNo is read at once and must still be 1, the record Ctrl+Home
    // left.
    Key(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t.Query.RecNo(), 1);
}

// A row inserted (the Insert key) and posted while the rest of the rows are still to be read is shown
// once when they come, though the cursor reading them brings it too.
TEST(GridWindow, ARowPostedBeforeTheRestIsReadIsShownOnce) {
    // The keys below go through the X server to the focused widget, which this macro requires
    // before the test runs.
    QZ_NEED_X_INPUT();
    ServerRows t;
    t.ShowActive();
    // The insert has to happen while rows 51 to 1000 are still unread, which is the case under
    // test.
    ASSERT_TRUE(t.Query.CanFetchMore());
    // Insert puts the query in dsInsert at once; this is checked before any text is typed.
    XInput::Keys({QStringLiteral("Insert")});
    ASSERT_EQ(t.Query.State(), TDataSetState::dsInsert);
    // ID 5000 lies outside 1 to 1000, so the new row cannot share an ID with a stored one. Tab
    // then moves to AD.
    XInput::Type(QStringLiteral("5000"));
    XInput::Keys({QStringLiteral("Tab")});
    XInput::Type(QStringLiteral("Yeni"));
    // Return ends the cell edit and Down leaves the row, which posts it. The wait confirms the
    // query is back in browse.
    XInput::Keys({QStringLiteral("Return"), QStringLiteral("Down")});
    ASSERT_TRUE(WaitFor([&] { return t.Query.State() == TDataSetState::dsBrowse; }));
    // Ctrl+End now reads the remaining rows. The cursor that reads them returns row 5000 as well,
    // since it is stored in STOK.
    XInput::Keys({QStringLiteral("ctrl+End")});
    ASSERT_TRUE(WaitFor([&] { return !t.Query.CanFetchMore(); }));
    // 1000 rows read plus the inserted one gives 1001. A second copy of 5000, the one the cursor
    // brings, would make 1002.
    EXPECT_EQ(t.Grid->model()->rowCount(), 1001);
    EXPECT_EQ(t.Query.RecordCount(), 1001);
    EXPECT_EQ(t.Query.FieldByName(QStringLiteral("ID"))->AsInteger(), 1000); // the last row the cursor read
    // Reads the file directly, apart from the connection, to show the posted row reached the
    // database with its typed AD.
    EXPECT_EQ(Sqlite3(t.Folder.File(QStringLiteral("stok.qzdb")),
                      QStringLiteral("SELECT AD FROM STOK WHERE ID = 5000;")),
              QStringLiteral("Yeni"));
}

// Dragging the slider to its maximum and releasing it must read every row and show the last one at
// the bottom. The dataset cursor must not move.
TEST(GridWindow, DraggingTheScrollBarToTheEndReachesTheLastRow) {
    ServerRows t;
    t.ShowActive();
    QScrollBar* bar = t.Grid->verticalScrollBar();
    // With setSliderDown set, setSliderPosition acts as a drag in progress. Pump lets the grid
    // react to the moved slider before the release.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    Pump();
    bar->setSliderDown(false);
    Pump();
    EXPECT_EQ(t.Grid->model()->rowCount(), 1000);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Two pixels above the viewport's bottom lies inside the last visible row, which must be row
    // 999.
    EXPECT_EQ(t.Grid->rowAt(t.Grid->viewport()->height() - 2), 999);
    EXPECT_EQ(t.Query.RecNo(), 1); // the cursor stays where it was
    // A drag that stops short of the end reads nothing more than the view needs.
    ServerRows u;
    u.ShowActive();
    QScrollBar* other = u.Grid->verticalScrollBar();
    other->setSliderDown(true);
    // The slider is moved to half of its maximum and released without a Pump in between. After one
    // Pump, fewer than all 1000 rows may be read.
    other->setSliderPosition(other->maximum() / 2);
    other->setSliderDown(false);
    Pump();
    EXPECT_LT(u.Grid->model()->rowCount(), 1000);
}

// A title click sorts on the server; Ctrl+End then goes to the last row of the new order, the cursor
// with it, and the Up key and a click move both on from there.
TEST(GridWindow, RecordNumbersFollowTheCursorAfterAServerSortThroughRealKeys) {
    QZ_NEED_X_INPUT();
    ServerRows t;
    t.ShowActive();
    // Logical gives ID's model column. It is used both for the header section and for the model
    // index of the click at the end.
    const int id = t.Grid->GridColumns().FindField(QStringLiteral("ID"))->Logical();
    QHeaderView* header = t.Grid->horizontalHeader();
    // The middle of the ID title, in header-viewport coordinates, where both X clicks land.
    const QPoint title(header->sectionViewportPosition(id) + header->sectionSize(id) / 2,
                       header->height() / 2);
    // The first click sorts on ID and the second, after the pause, reverses it. The wait below
    // expects ID 1000 at the cursor in that order.
    XInput::Click(header->viewport(), title);
    QThread::msleep(QApplication::doubleClickInterval() + 100); // two clicks, not a double click
    XInput::Click(header->viewport(), title);                   // going down
    // Seeing ID 1000 at the cursor shows the descending order has come back. CanFetchMore then
    // shows that only the first rowset was read.
    ASSERT_TRUE(WaitFor([&] { return t.Query.FieldByName(QStringLiteral("ID"))->AsInteger() == 1000; }));
    ASSERT_TRUE(t.Query.CanFetchMore()) << "the server sorted and only the first rows were read";
    // The X keys go to the focused widget, so the grid is given the focus and the wait confirms it
    // before Ctrl+End.
    t.Grid->setFocus();
    ASSERT_TRUE(WaitFor([&] { return t.Grid->hasFocus(); }));
    XInput::Keys({QStringLiteral("ctrl+End")});
    // In descending order, row 999 is the last one: RecNo 1000 and ID 1.
    ASSERT_TRUE(WaitFor([&] { return t.Grid->currentIndex().row() == 999; }));
    EXPECT_EQ(t.Query.RecNo(), 1000);
    EXPECT_EQ(t.Query.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    // Up moves one record back in the new order: RecNo 999, ID 2.
    XInput::Keys({QStringLiteral("Up")});
    EXPECT_EQ(t.Query.RecNo(), 999);
    EXPECT_EQ(t.Query.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    XInput::Keys({QStringLiteral("ctrl+Home")});
    EXPECT_EQ(t.Query.RecNo(), 1);
    EXPECT_EQ(t.Query.FieldByName(QStringLiteral("ID"))->AsInteger(), 1000);
    // The third row (index 2) after Ctrl+Home holds RecNo 3. Counting down from 1000 gives ID 998.
    const QRect third = t.Grid->visualRect(t.Grid->model()->index(2, id));
    XInput::Click(t.Grid->viewport(), third.center());
    EXPECT_EQ(t.Query.RecNo(), 3);
    EXPECT_EQ(t.Query.FieldByName(QStringLiteral("ID"))->AsInteger(), 998);
}

namespace {
struct WindowMenuGrid : GridOnTable {
    // The popup whose menu the grid is given; it is tied to Genel in the constructor.
    TQzRxDBGridPopup Popup;
    // Taken from TK_QzRxDBGridGenelF::Shared() and not deleted here. The tests reach the corner
    // button's list and popup through it.
    TK_QzRxDBGridGenelF* Form = nullptr;
    // Without a count: four columns and a row; with one, as many number columns.
    explicit WindowMenuGrid(int Columns = 0) {
        // With a count n, this builds integer fields ALAN_1 to ALAN_n and no rows. With 0, it
        // builds ID, KOD, AD and TUTAR with one record.
        if (Columns > 0) {
            std::vector<TFieldSpec> fields;
            for (int i = 1; i <= Columns; ++i)
                fields.push_back({QStringLiteral("ALAN_%1").arg(i), ftInteger});
            DefineTable(Table, fields);
        } else {
            DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}});
            Table.AppendRecord({1, QStringLiteral("A"), QStringLiteral("Elma"), 2.5});
        }
        // The popup is tied to Genel before its menu is handed to the grid and the grid is given
        // Genel.
        Popup.SetComponent(Genel.get());
        Form = TK_QzRxDBGridGenelF::Shared();
        Grid->SetPopupMenu(Popup.GetPopupMenu());
        Grid->SetQzGenel1(Genel.get());
    }
};

// Pixels of the widget that are not the list's white background.
int InkedPixels(QWidget* W) {
    // Grabs the widget's drawing and compares each pixel with the palette's Base colour. The
    // 0xFFFFFF mask drops alpha, so only the RGB value counts.
    const QImage image = W->grab().toImage();
    const QRgb base = W->palette().color(QPalette::Base).rgb();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += (image.pixel(x, y) & 0xFFFFFF) != (base & 0xFFFFFF);
    return inked;
}
} // namespace

// Hides KOD, opens the list from the corner button and checks that each column has a whole,
// unclipped line whose check matches its visibility. Space then switches two columns.
TEST(GridWindow, TheCornerButtonListsTheColumnsWithTheirChecks) {
    WindowMenuGrid t;
    t.ShowActive();
    t.Grid->GridColumns().FindField(QStringLiteral("KOD"))->SetVisible(false);
    // The corner widget is found by its object name and must be shown before it is clicked.
    QWidget* corner = t.Grid->findChild<QWidget*>(QStringLiteral("ColVisibleButton"));
    ASSERT_TRUE(corner && corner->isVisible());
    // Clicked at (3,3), just inside the button.
    Click(corner, QPoint(3, 3));
    ASSERT_TRUE(
        WaitFor([&] { return t.Form->QzPopup1->PopupForm() && t.Form->CheckListBoxCol->isVisible(); }));
    QListWidget* list = t.Form->CheckListBoxCol;
    // There is one line per column: ID, KOD, AD and TUTAR.
    ASSERT_EQ(list->count(), 4);
    const QRect inside = list->viewport()->rect();
    for (int i = 0; i < list->count(); ++i) {
        const QRect line = list->visualItemRect(list->item(i));
        EXPECT_TRUE(inside.contains(line)) << i;
        // Each line is at least as wide as its column name at the list's font, so no name is cut.
        EXPECT_GE(line.width(), list->fontMetrics().horizontalAdvance(list->item(i)->text())) << i;
    }
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    // The box shows its lines: far more than a frame's worth of drawn pixels.
    EXPECT_GT(InkedPixels(list->viewport()), 400);
    // Space on a line switches its column.
    list->setCurrentRow(2);
    Key(list, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_FALSE(t.Grid->GridColumns().FindField(QStringLiteral("AD"))->Visible());
    list->setCurrentRow(1);
    Key(list, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(t.Grid->GridColumns().FindField(QStringLiteral("KOD"))->Visible());
    // The popup is closed so the shared form does not stay shown once the fixture goes.
    t.Form->QzPopup1->FormPopupClose();
    Pump();
}

// Eleven columns: the box clicked open through the X server shows all eleven lines whole, each as high as
// it is drawn; where the columns do not fit the screen's height a scroll bar reaches the rest.
TEST(GridWindow, TheCornerBoxShowsEveryColumnThroughARealClick) {
    QZ_NEED_X_INPUT();
    // Eleven columns fit the screen whole. A thousand cannot, so that pass checks the scroll bar.
    for (const int columns : {11, 1000}) {
        SCOPED_TRACE(columns);
        WindowMenuGrid t(columns);
        t.ShowActive();
        QWidget* corner = t.Grid->findChild<QWidget*>(QStringLiteral("ColVisibleButton"));
        ASSERT_TRUE(corner && corner->isVisible());
        // The click goes through the X server to the button's centre.
        XInput::Click(corner, corner->rect().center());
        ASSERT_TRUE(WaitFor([&] { return t.Form->CheckListBoxCol->isVisible(); }));
        QListWidget* list = t.Form->CheckListBoxCol;
        // Pump lets the list lay out its lines before their rectangles are read.
        Pump();
        ASSERT_EQ(list->count(), columns);
        const QRect inside = list->viewport()->rect();
        const QRect screen = list->screen()->availableGeometry();
        int shown = 0;
        for (int i = 0; i < list->count(); ++i) {
            const QRect line = list->visualItemRect(list->item(i));
            // Counts lines lying wholly inside the viewport; the bool adds as 0 or 1.
            shown += inside.contains(line);
            // Each line is at least one font line high, so no line is squeezed.
            EXPECT_GE(line.height(), list->fontMetrics().height()) << i;
        }
        // The whole list, in global coordinates, lies within the screen's available area.
        EXPECT_TRUE(screen.contains(QRect(list->mapToGlobal(QPoint(0, 0)), list->size())));
        if (columns == 11) {
            EXPECT_EQ(shown, columns);
        } else {
            EXPECT_LT(shown, columns);
            // Whichever bar has a range is taken, since the lines may run sideways or downward.
            QScrollBar* bar = list->horizontalScrollBar()->maximum() > 0 ? list->horizontalScrollBar()
                                                                         : list->verticalScrollBar();
            EXPECT_TRUE(bar->isVisible());
            EXPECT_GT(bar->maximum(), 0);
            // Scrolled to its end, the last line (index 999 for 1000 columns) must lie wholly
            // inside the viewport.
            bar->setValue(bar->maximum());
            Pump();
            EXPECT_TRUE(inside.contains(list->visualItemRect(list->item(columns - 1))));
        }
        t.Form->QzPopup1->FormPopupClose();
        Pump();
    }
}

namespace {
struct DateGrid : GridOnTable {
    // There are two records with a date, a date-time and a time each. Record 1 holds 03.01.2020,
    // 03.01.2020 12:30 and 08:15, the values the tests expect kept or replaced.
    DateGrid() {
        DefineTable(Table, {{"KOD", ftString}, {"TARIH", ftDate}, {"ZAMAN", ftDateTime}, {"SAAT", ftTime}});
        Table.AppendRecord({QStringLiteral("A1"), QDate(2020, 1, 3),
                            QDateTime(QDate(2020, 1, 3), QTime(12, 30)), QTime(8, 15)});
        Table.AppendRecord({QStringLiteral("A2"), QDate(2021, 6, 7),
                            QDateTime(QDate(2021, 6, 7), QTime(9, 5)), QTime(9, 0)});
        // First puts the cursor on record 1, shown as row 0, which the tests edit.
        Table.First();
        Grid->SetQzGenel1(Genel.get());
    }
    // Makes the cell at Row in Field's logical column current. Pump lets the grid place its cell
    // editor, which callers then expect to be visible.
    void GoTo(int Row, const QString& Field) {
        Grid->setCurrentIndex(Grid->model()->index(Row, Grid->GridColumns().FindField(Field)->Logical()));
        Pump();
    }
    // Clears Field in the current record and posts it, so the grid opens on an empty cell.
    void Empty(const QString& Field) {
        Table.Edit();
        Table.FieldByName(Field)->Clear();
        Table.Post();
    }
    // SAAT is edited by the time editor; TARIH and ZAMAN are edited by the date editor.
    QWidget* EditorOf(const QString& Field) const {
        if (Field == QStringLiteral("SAAT"))
            return Grid->CellEditors().FDGTimeEdit;
        return Grid->CellEditors().FDGDateEdit;
    }
};

// Enter, a click on the second row and back to the first record, whose stored values the caller reads.
void EnterAndLeaveTheRowThroughX(DateGrid& T) {
    // Return ends the edit. A click on row 1 then makes record 2 current, which leaves record 1
    // and must leave the table in browse. First returns to record 1 so the caller reads its stored
    // values.
    XInput::Keys({QStringLiteral("Return")});
    const QRect other = T.Grid->visualRect(T.Grid->model()->index(1, 0));
    XInput::Click(T.Grid->viewport(), other.center());
    ASSERT_TRUE(WaitFor([&] { return T.Table.RecNo() == 2; }));
    ASSERT_EQ(T.Table.State(), TDataSetState::dsBrowse);
    T.Table.First();
}
} // namespace

// At the grid's font each date and time column is wide enough for its whole value, year and seconds
// included, as the view draws it.
TEST(GridWindow, DateAndTimeColumnsFitTheirValuesByDefault) {
    DateGrid t;
    t.Table.Edit();
    // Record 1's ZAMAN becomes 28.12.2028 23:58:58, with nonzero seconds, before the window lays
    // out its columns.
    t.Table.FieldByName(QStringLiteral("ZAMAN"))
        ->SetAsDateTime(EncodeDate(2028, 12, 28) + EncodeTime(23, 58, 58, 0));
    t.Table.Post();
    t.ShowActive(900, 300);
    for (const char* name : {"TARIH", "ZAMAN", "SAAT"}) {
        const int logical = t.Grid->GridColumns().FindField(QString::fromLatin1(name))->Logical();
        // Cell gives the text the view draws for row 0 in this column.
        const QString text = t.Cell(0, logical);
        // The style's focus-frame horizontal margin plus one, on each side. For example, a margin
        // of 2 gives 6 pixels.
        const int margins =
            2 * (t.Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t.Grid) + 1);
        EXPECT_LE(t.Grid->fontMetrics().horizontalAdvance(text) + margins, t.Grid->columnWidth(logical))
            << name << " " << text.toStdString();
    }
}

// Each typed text is stored as typed once the row is left.
TEST(GridWindow, TypedDatesAndTimesAreStoredAsTyped) {
    struct Case {
        const char* Field;
        const char* Typed;
        QDateTime Stored;
    };
    // Dates are typed as day.month.year, and eight bare digits fill day, month and year in turn.
    // SAAT values are expected on the date 30.12.1899 with only the time set.
    const Case cases[] = {
        {"TARIH", "15.03.2031", QDateTime(QDate(2031, 3, 15), QTime(0, 0))},
        {"TARIH", "29.02.2024", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"TARIH", "01.12.1999", QDateTime(QDate(1999, 12, 1), QTime(0, 0))},
        {"TARIH", "15032031", QDateTime(QDate(2031, 3, 15), QTime(0, 0))},     // the places fill in turn
        {"ZAMAN", "15.03.2031", QDateTime(QDate(2031, 3, 15), QTime(12, 30))}, // the time stays
        {"ZAMAN", "31.12.2030", QDateTime(QDate(2030, 12, 31), QTime(12, 30))},
        {"SAAT", "17:45", QDateTime(QDate(1899, 12, 30), QTime(17, 45))},
        {"SAAT", "00:05", QDateTime(QDate(1899, 12, 30), QTime(0, 5))},
        {"SAAT", "2359", QDateTime(QDate(1899, 12, 30), QTime(23, 59))},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, so each starts from record 1's original values.
        DateGrid t;
        t.ShowActive(900, 300);
        t.GoTo(0, c.Field);
        QWidget* editor = QString::fromLatin1(c.Field) == QStringLiteral("SAAT")
                              ? static_cast<QWidget*>(t.Grid->CellEditors().FDGTimeEdit)
                              : t.Grid->CellEditors().FDGDateEdit;
        // Once the cell is current, its editor is already shown before any key.
        ASSERT_TRUE(editor->isVisible()) << c.Field;
        Key(t.Grid, Qt::Key_F2); // the editor takes the focus
        ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); })) << c.Field;
        // Ctrl+A selects the editor's whole text, so the typed value replaces it.
        Key(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        Type(QApplication::focusWidget(), QString::fromLatin1(c.Typed));
        // Return ends the edit. Leaving the row next is what posts the record.
        Key(QApplication::focusWidget(), Qt::Key_Return);
        Pump();
        t.GoTo(1, "KOD"); // leave the row
        ASSERT_EQ(t.Table.State(), TDataSetState::dsBrowse) << c.Field << " " << c.Typed;
        t.Table.First();
        TField* field = t.Table.FieldByName(QString::fromLatin1(c.Field));
        // The stored value is converted to QDateTime for the comparison. The ZAMAN cases expect
        // 12:30 kept from the old value.
        const QDateTime stored = DateTimeToQDateTime(field->AsDateTime());
        EXPECT_EQ(stored, c.Stored) << c.Field << " " << c.Typed << " -> "
                                    << stored.toString(Qt::ISODate).toStdString();
    }
}

// The same through the X server: a click on the cell, F2, Ctrl+A, the typed time, Enter and a click on
// another row, as a user does it.
TEST(GridWindow, TypedTimesAreStoredThroughRealKeys) {
    QZ_NEED_X_INPUT();
    // Two values are typed without a colon. The rest have one, and 00:00 is among them.
    for (const char* typed : {"17:45", "23:59", "2359", "21:30", "00:00"}) {
        SCOPED_TRACE(typed);
        DateGrid t;
        t.ShowActive(900, 300);
        TQzColumn* column = t.Grid->GridColumns().FindField(QStringLiteral("SAAT"));
        const QRect cell = t.Grid->visualRect(t.Grid->model()->index(0, column->Logical()));
        XInput::Click(t.Grid->viewport(), cell.center());
        QWidget* editor = t.Grid->CellEditors().FDGTimeEdit;
        ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
        // The editor lies over the cell now: a second click lands in it, past the text.
        XInput::Click(t.Grid->viewport(), QPoint(cell.right() - 4, cell.center().y()));
        // TypeOver writes the text over the editor through X. ASSERT_NO_FATAL_FAILURE ends this
        // pass if one of its assertions failed.
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(typed)));
        ASSERT_NO_FATAL_FAILURE(EnterAndLeaveTheRowThroughX(t));
        const QTime stored =
            DateTimeToQDateTime(t.Table.FieldByName(QStringLiteral("SAAT"))->AsDateTime()).time();
        // The expected text is built from the typed one: 2359 gets a colon at index 2, giving
        // 23:59, and :00 is added, giving 23:59:00 to compare with hh:mm:ss.
        QString expected = QString::fromLatin1(typed);
        if (!expected.contains(QLatin1Char(':')))
            expected.insert(2, QLatin1Char(':'));
        EXPECT_EQ(stored.toString(QStringLiteral("hh:mm:ss")), expected + QStringLiteral(":00"));
    }
}

// Dates through the X server, also into an empty cell and with places typed short or without separators.
TEST(GridWindow, TypedDatesAreStoredThroughRealKeys) {
    QZ_NEED_X_INPUT();
    struct Case {
        const char* Field;
        const char* Typed;
        bool Empty; // the field is empty before
        QDateTime Stored;
    };
    // Empty cases clear the field first. An emptied ZAMAN gets 00:00 as its time, where a filled
    // one keeps 12:30. 1.3.2031 types the day and month short.
    const Case cases[] = {
        {"TARIH", "15.03.2031", false, QDateTime(QDate(2031, 3, 15), QTime(0, 0))},
        {"TARIH", "15.03.2031", true, QDateTime(QDate(2031, 3, 15), QTime(0, 0))},
        {"TARIH", "29022024", true, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"TARIH", "1.3.2031", false, QDateTime(QDate(2031, 3, 1), QTime(0, 0))},
        {"ZAMAN", "31.12.2030", false, QDateTime(QDate(2030, 12, 31), QTime(12, 30))},
        {"ZAMAN", "31.12.2030", true, QDateTime(QDate(2030, 12, 31), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed + (c.Empty ? " over an empty field" : ""));
        DateGrid t;
        const QString field = QString::fromLatin1(c.Field);
        // The field is emptied before ShowActive, so the grid opens on the empty cell.
        if (c.Empty)
            t.Empty(field);
        t.ShowActive(900, 300);
        // GoTo only makes the cell current; TypeOver is given the editor directly.
        t.GoTo(0, field);
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(t.EditorOf(field), QString::fromLatin1(c.Typed)));
        ASSERT_NO_FATAL_FAILURE(EnterAndLeaveTheRowThroughX(t));
        const QDateTime stored = DateTimeToQDateTime(t.Table.FieldByName(field)->AsDateTime());
        EXPECT_EQ(stored, c.Stored) << stored.toString(Qt::ISODate).toStdString();
    }
}

// A day or time that does not exist is refused with a message; the editor keeps the focus and the typed
// text, the record keeps its value, and the row cannot be left with it.
TEST(GridWindow, ImpossibleDatesAndTimesAreRefusedThroughRealKeys) {
    QZ_NEED_X_INPUT();
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Said;
        bool Empty = false; // the field is empty before
    };
    // Each case names the opening the message must have in Said. Two cases first empty TARIH.
    const Case cases[] = {
        {"TARIH", "31.04.2024", "Geçersiz tarih"},
        {"TARIH", "30.02.2023", "Geçersiz tarih"},
        {"TARIH", "31.11.2023", "Geçersiz tarih"},
        {"ZAMAN", "31.06.2021", "Geçersiz tarih"},
        {"TARIH", "00.00.0000", "Geçersiz tarih"},
        {"ZAMAN", "00.00.0000", "Geçersiz tarih"},
        {"TARIH", "00.00.0000", "Geçersiz tarih", true},
        {"TARIH", "31.04.2024", "Geçersiz tarih", true},
        {"TARIH", "00.13.2024", "Geçersiz tarih"},
        {"TARIH", "01.01.0000", "Geçersiz tarih"},
        {"TARIH", "15.03.31", "Geçersiz tarih"}, // left half typed
        {"SAAT", "24:00", "Geçersiz saat"},
        {"SAAT", "12:60", "Geçersiz saat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed + (c.Empty ? " over an empty field" : ""));
        DateGrid t;
        // errors.Texts receives the message texts shown during this pass.
        ShownErrors errors;
        const QString field = QString::fromLatin1(c.Field);
        if (c.Empty)
            t.Empty(field);
        t.ShowActive(900, 300);
        // The value before the edit, read the same way as after, so an emptied field is compared
        // with itself.
        const QDateTime before = DateTimeToQDateTime(t.Table.FieldByName(field)->AsDateTime());
        t.GoTo(0, field);
        QWidget* editor = t.EditorOf(field);
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(c.Typed)));
        XInput::Keys({QStringLiteral("Return")});
        // Exactly one message after Return. All texts are printed on failure.
        ASSERT_EQ(errors.Texts.size(), 1) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors.Texts[0].startsWith(QString::fromUtf8(c.Said))) << errors.Texts[0].toStdString();
        // The message must carry the typed text as typed.
        EXPECT_TRUE(errors.Texts[0].contains(QString::fromLatin1(c.Typed))) << errors.Texts[0].toStdString();
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Typed));
        EXPECT_EQ(DateTimeToQDateTime(t.Table.FieldByName(field)->AsDateTime()), before);
        // A click on the next row does not take the day along either.
        const int logical = t.Grid->GridColumns().FindField(field)->Logical();
        const QRect other = t.Grid->visualRect(t.Grid->model()->index(1, logical));
        XInput::Click(t.Grid->viewport(), other.center());
        // The record stays at 1, and the focus is waited for since it returns to the editor after
        // the click.
        EXPECT_EQ(t.Table.RecNo(), 1);
        EXPECT_TRUE(WaitFor([&] { return editor->hasFocus(); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Typed));
        EXPECT_EQ(DateTimeToQDateTime(t.Table.FieldByName(field)->AsDateTime()), before);
        // The click raises at least one more message on top of Return's.
        EXPECT_GE(errors.Texts.size(), 2);
        // Cancelling the record gives the stored value back.
        t.Table.Cancel();
        Pump();
        // After Cancel and a Pump, the editor no longer shows the refused text.
        EXPECT_NE(EditorText(editor), QString::fromLatin1(c.Typed));
    }
}

// ---- the grid's dialogs in a real window

namespace {
QPoint Middle(const QWidget* W) {
    // The centre of W in its own coordinates, where Click aims.
    return W->rect().center();
}
} // namespace

TEST(GridWindow, TabOrderDialogIsWorkedWithKeysAndClicks) {
    GridOnTable t;
    // presenter.Script is run with the dialog the grid opens, and presenter.Count is checked to be
    // 1 after.
    WindowPresenter presenter;
    // The grid's dialogs are registered before ExecuteTabOrderDialog asks for one.
    RegisterGridDialogs();
    DefineTable(t.Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}});
    t.Table.AppendRecord({1, QStringLiteral("K1"), QStringLiteral("Elma"), 2.5});
    // Custom tab order is switched on for the grid before the window is shown.
    t.Grid->Qz_CustomTabOrder = true;
    t.Grid->SetQzGenel1(t.Genel.get());
    t.ShowActive();
    presenter.Script = [&](QDialog& Dialog) {
        auto& w = static_cast<TQZDG_TabOrderF&>(Dialog);
        w.CheckCUST->setFocus();
        ASSERT_TRUE(WaitFor([&] { return w.CheckCUST->hasFocus(); }));
        // Space on the focused check box checks it, which must enable the source list.
        Key(QApplication::focusWidget(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        ASSERT_TRUE(w.CheckCUST->isChecked());
        ASSERT_TRUE(w.ListKaynak->isEnabled());
        // KOD, then AD, by keys in the source list and clicks on the move button.
        for (const QString& field : {QStringLiteral("KOD"), QStringLiteral("AD")}) {
            w.ListKaynak->setFocus();
            // Exactly one source item carries the field's name.
            const QList<QListWidgetItem*> found = w.ListKaynak->findItems(field, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << field.toStdString();
            w.ListKaynak->setCurrentItem(found[0]);
            // With a source item current, IncBtn must be enabled before it is clicked.
            ASSERT_TRUE(w.IncBtn->isEnabled()) << field.toStdString();
            Click(w.IncBtn, Middle(w.IncBtn));
        }
        // OK ends the dialog, and ExecuteTabOrderDialog returns to the checks below.
        Click(w.OkBtn, Middle(w.OkBtn));
    };
    t.Grid->ExecuteTabOrderDialog();
    EXPECT_EQ(presenter.Count, 1);
    EXPECT_TRUE(t.Grid->GetIsCustomTabOrder());
    // KOD then AD head the custom order, in the order they were moved.
    EXPECT_EQ(t.Grid->CustomTabOrderList().ToStringList().mid(0, 2), QStringList({"KOD", "AD"}));
}

TEST(GridWindow, FullScreenGridTakesTheKeysAndEscapeClosesIt) {
    GridOnTable t;
    WindowPresenter presenter;
    RegisterGridDialogs();
    DefineTable(t.Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}});
    for (int i = 1; i <= 5; ++i)
        t.Table.AppendRecord({i, QStringLiteral("K%1").arg(i), QStringLiteral("Ürün %1").arg(i)});
    t.Table.First();
    t.Grid->SetQzGenel1(t.Genel.get());
    t.ShowActive();
    bool closedByEscape = false;
    presenter.Script = [&](QDialog& Dialog) {
        // dynamic_cast to a reference throws std::bad_cast if the dialog is of another type.
        auto& w = dynamic_cast<TK_QzRXDBGridTamEkranF&>(Dialog);
        w.QZRXDBGrid1->setFocus();
        ASSERT_TRUE(WaitFor([&] { return w.QZRXDBGrid1->hasFocus(); }));
        Key(QApplication::focusWidget(), Qt::Key_Down);
        Key(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(t.Table.RecNo(), 3); // the copy moves the window's own records
        Key(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        // Ctrl+End in the copy puts the window's table on record 5 of 5.
        EXPECT_EQ(t.Table.RecNo(), 5);
        Key(QApplication::focusWidget(), Qt::Key_Escape);
        // Escape must hide the dialog. The result is kept and checked after Run returns.
        closedByEscape = WaitFor([&] { return !Dialog.isVisible(); });
    };
    // Run opens the full-screen dialog that Script works and is expected to report true.
    EXPECT_TRUE(TQzGridCommands::Run(TQzGridCommand::FullScreen, *t.Grid));
    EXPECT_EQ(presenter.Count, 1);
    EXPECT_TRUE(closedByEscape);
}

TEST(GridWindow, ReportDesignPanelTakesATypedNameAndSaves) {
    GridOnTable t;
    WindowPresenter presenter;
    // BOLGE is a string field of size 10; MIKTAR holds two float values.
    DefineTable(t.Table, {{"BOLGE", ftString, 10}, {"MIKTAR", ftFloat}});
    t.Table.AppendRecord({QStringLiteral("A"), 1.0});
    t.Table.AppendRecord({QStringLiteral("B"), 2.0});
    // The panel is built on the grid's Genel component, before the window shows.
    TQzGrfRaporPanel panel(t.Genel.get());
    t.ShowActive();
    presenter.Script = [&](QDialog& Dialog) {
        panel.EditGrfAdi->setFocus();
        ASSERT_TRUE(WaitFor([&] { return panel.EditGrfAdi->hasFocus(); }));
        Type(QApplication::focusWidget(), QStringLiteral("Bolgeler"));
        // BOLGE is chosen by matching the combo's Values, and ComboBoxYatayFieldChange is called
        // directly after it.
        for (int i = 0; i < panel.ComboBoxYatayField->Values().Count(); ++i)
            if (panel.ComboBoxYatayField->Values()[i] == QStringLiteral("BOLGE"))
                panel.ComboBoxYatayField->setCurrentIndex(i);
        panel.ComboBoxYatayFieldChange();
        // sSpeedButton2Click is called, then MIKTAR is set in GrfRapor_M's FIELD_NAME and posted.
        panel.sSpeedButton2Click();
        panel.GrfRapor_M.FieldByName("FIELD_NAME")->SetAsString(QStringLiteral("MIKTAR"));
        panel.GrfRapor_M.Post();
        // The dialog's OK button is found by its object name.
        auto* ok = Dialog.findChild<QPushButton*>(QStringLiteral("sBitBtnAS2"));
        ASSERT_NE(ok, nullptr);
        Click(ok, Middle(ok));
    };
    // GrfEkleClick opens the dialog that Script works, for this grid.
    panel.GrfEkleClick(*t.Grid);
    EXPECT_EQ(presenter.Count, 1);
    // The saved ini text must hold one line with the typed name, the BOLGE field and MIKTAR.
    EXPECT_TRUE(QString::fromUtf8(ReadFile(panel.GrfIniDosyaAdi(*t.Grid)))
                    .contains(QStringLiteral("Bolgeler=Bolgeler=BOLGE,MIKTAR=1=")));
}

// Typing with corrections: Backspace takes out a character of the text as shown, and the date is taken
// when the editor is left without Enter; all of it cleared empties the field, and what is left half
// typed is refused as shown.
TEST(GridWindow, TypedDatesAreCorrectedAndLeftWithoutEnter) {
    struct Case {
        const char* Keys;   // '<' is Backspace
        const char* Stored; // empty: the field is emptied; null: refused
        const char* Refused = nullptr;
    };
    // 31.04.2024 with four Backspaces loses 2024, then 2025 makes 31.04.2025, which is refused.
    // 15.03.2031 with seven Backspaces leaves 15., then 2 makes 15.2. Ten Backspaces clear a
    // ten-character date.
    const Case cases[] = {
        {"15032031", "2031-03-15"},
        {"31.04.2024<<<<2025", nullptr, "31.04.2025"},
        {"31.04.2024<<<<<<<<<<15032031", "2031-03-15"},
        {"15.0<<<<01.01.2020", "2020-01-01"},
        {"15.03.2031<<<<<<<2", nullptr, "15.2"},
        {"<<<<<<<<<<", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        DateGrid t;
        ShownErrors errors;
        t.ShowActive(900, 300);
        t.GoTo(0, "TARIH");
        QWidget* editor = t.Grid->CellEditors().FDGDateEdit;
        Key(t.Grid, Qt::Key_F2);
        ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
        // End puts the caret after the text, so each Backspace takes a character from its end.
        Key(QApplication::focusWidget(), Qt::Key_End);
        // Only cases opening with a digit select all first. The all-Backspace case deletes the
        // shown text instead.
        if (QString::fromLatin1(c.Keys).front().isDigit())
            Key(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        for (const char ch : std::string(c.Keys)) {
            if (ch == '<')
                Key(QApplication::focusWidget(), Qt::Key_Backspace);
            else
                Type(QApplication::focusWidget(), QString(QLatin1Char(ch)));
        }
        t.Grid->setFocus(); // leaves the editor
        Pump();
        TField* field = t.Table.FieldByName(QStringLiteral("TARIH"));
        // A refused case shows one message naming the shown text, keeps that text in the editor
        // and leaves TARIH at 03.01.2020. Cancel ends the edit before the next case.
        if (c.Refused) {
            ASSERT_EQ(errors.Texts.size(), 1);
            EXPECT_EQ(errors.Texts[0],
                      QStringLiteral("Geçersiz tarih: %1").arg(QString::fromLatin1(c.Refused)));
            EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Refused));
            EXPECT_EQ(DateTimeToQDate(field->AsDateTime()), QDate(2020, 1, 3));
            t.Table.Cancel();
            continue;
        }
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        // An empty Stored means the field must be emptied; otherwise it is parsed as an ISO date.
        if (*c.Stored == 0)
            EXPECT_TRUE(field->IsNull());
        else
            EXPECT_EQ(DateTimeToQDate(field->AsDateTime()),
                      QDate::fromString(QString::fromLatin1(c.Stored), Qt::ISODate));
    }
}
