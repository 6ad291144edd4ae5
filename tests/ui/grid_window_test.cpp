// The grid in a real window (run under Xvfb by the *_x11 tests): keys and clicks go to the focused
// widget, as the X server gives focus.
#include "data/db/connection.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "platform/date_time.h"
#include "grid_test_support.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_dg_date_edit.h"
#include "ui/grid/editors/qz_dg_time_edit.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_column_check_list.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/popup/qz_popup.h"
#include "ui_test_util.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// A window shown and activated, so that the grid has the keyboard focus.
void ShowActive(GridOnTable& T, int Width = 800, int Height = 400) {
    T.Show(Width, Height);
    T.Window->activateWindow();
    T.Grid->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == T.Window && T.Grid->hasFocus(); }));
}

// A thousand stock rows in SQLite, read 50 at a time as the grid scrolls.
struct ServerRows : GridOnTable {
    TConnection Db;
    TQuery Query;
    ServerRows() {
        const QString file = Folder.File(QStringLiteral("stok.qzdb"));
        EXPECT_EQ(Sqlite3(file, QStringLiteral("CREATE TABLE STOK (ID INTEGER PRIMARY KEY, AD VARCHAR(40));"
                                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                               "WHERE i < 1000) INSERT INTO STOK SELECT i, 'Ürün ' || i FROM n;")),
                  QString());
        Db.SetDriverName(QStringLiteral("SQLite"));
        Db.Params().SetValues(QStringLiteral("Database"), file);
        Db.Open();
        Query.SetConnection(&Db);
        Query.SQL().SetText(QStringLiteral("SELECT ID, AD FROM STOK ORDER BY ID"));
        Query.FetchOptions.RowsetSize = 50;
        Source.SetDataSet(&Query);
        Query.Open();
    }
    ~ServerRows() {
        delete Window;
        Window = nullptr;
    }
};

} // namespace

TEST(GridWindow, CtrlEndGoesToTheLastRecordOfAQueryReadOnDemand) {
    ServerRows t;
    ShowActive(t);
    ASSERT_LT(t.Grid->model()->rowCount(), 1000);
    Key(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(t.Query.RecNo(), 1000);
    EXPECT_EQ(t.Grid->currentIndex().row(), 999);
    EXPECT_TRUE(t.Grid->visualRect(t.Grid->currentIndex()).intersects(t.Grid->viewport()->rect()));
    Key(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(t.Query.RecNo(), 1);
    // Without KeyVK_END the key does nothing.
    t.Grid->KeyVK_END = false;
    Key(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t.Query.RecNo(), 1);
}

TEST(GridWindow, DraggingTheScrollBarToTheEndReachesTheLastRow) {
    ServerRows t;
    ShowActive(t);
    QScrollBar* bar = t.Grid->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    Pump();
    bar->setSliderDown(false);
    Pump();
    EXPECT_EQ(t.Grid->model()->rowCount(), 1000);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(t.Grid->rowAt(t.Grid->viewport()->height() - 2), 999);
    EXPECT_EQ(t.Query.RecNo(), 1); // the cursor stays where it was
    // A drag that stops short of the end reads nothing more than the view needs.
    ServerRows u;
    ShowActive(u);
    QScrollBar* other = u.Grid->verticalScrollBar();
    other->setSliderDown(true);
    other->setSliderPosition(other->maximum() / 2);
    other->setSliderDown(false);
    Pump();
    EXPECT_LT(u.Grid->model()->rowCount(), 1000);
}

namespace {
struct MenuGrid : GridOnTable {
    TQzRxDBGridPopup Popup;
    TK_QzRxDBGridGenelF* Form = nullptr;
    MenuGrid() {
        DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}, {"TUTAR", ftFloat}});
        Table.AppendRecord({1, QStringLiteral("A"), QStringLiteral("Elma"), 2.5});
        Popup.SetComponent(Genel.get());
        Form = TK_QzRxDBGridGenelF::Shared();
        Grid->SetPopupMenu(Popup.GetPopupMenu());
        Grid->SetQzGenel1(Genel.get());
    }
};

// Pixels of the widget that are not the list's white background.
int InkedPixels(QWidget* W) {
    const QImage image = W->grab().toImage();
    const QRgb base = W->palette().color(QPalette::Base).rgb();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += (image.pixel(x, y) & 0xFFFFFF) != (base & 0xFFFFFF);
    return inked;
}
} // namespace

TEST(GridWindow, TheCornerButtonListsTheColumnsWithTheirChecks) {
    MenuGrid t;
    ShowActive(t);
    t.Grid->GridColumns().FindField(QStringLiteral("KOD"))->SetVisible(false);
    QWidget* corner = t.Grid->findChild<QWidget*>(QStringLiteral("ColVisibleButton"));
    ASSERT_TRUE(corner && corner->isVisible());
    Click(corner, QPoint(3, 3));
    ASSERT_TRUE(WaitFor([&] { return t.Form->QzPopup1->PopupForm() && t.Form->CheckListBoxCol->isVisible(); }));
    QListWidget* list = t.Form->CheckListBoxCol;
    ASSERT_EQ(list->count(), 4);
    const QRect inside = list->viewport()->rect();
    for (int i = 0; i < list->count(); ++i) {
        const QRect line = list->visualItemRect(list->item(i));
        EXPECT_TRUE(inside.contains(line)) << i;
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
    t.Form->QzPopup1->FormPopupClose();
    Pump();
}

namespace {
struct DateGrid : GridOnTable {
    DateGrid() {
        DefineTable(Table, {{"KOD", ftString}, {"TARIH", ftDate}, {"ZAMAN", ftDateTime}, {"SAAT", ftTime}});
        Table.AppendRecord({QStringLiteral("A1"), QDate(2020, 1, 3), QDateTime(QDate(2020, 1, 3), QTime(12, 30)),
                            QTime(8, 15)});
        Table.AppendRecord({QStringLiteral("A2"), QDate(2021, 6, 7), QDateTime(QDate(2021, 6, 7), QTime(9, 5)),
                            QTime(9, 0)});
        Table.First();
        Grid->SetQzGenel1(Genel.get());
    }
    void GoTo(int Row, const QString& Field) {
        Grid->setCurrentIndex(Grid->model()->index(Row, Grid->GridColumns().FindField(Field)->Logical()));
        Pump();
    }
};
} // namespace

// Each typed text is stored as typed once the row is left.
TEST(GridWindow, TypedDatesAndTimesAreStoredAsTyped) {
    struct Case {
        const char* Field;
        const char* Typed;
        QDateTime Stored;
    };
    const Case cases[] = {
        {"TARIH", "15.03.2031", QDateTime(QDate(2031, 3, 15), QTime(0, 0))},
        {"TARIH", "29.02.2024", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"TARIH", "01.12.1999", QDateTime(QDate(1999, 12, 1), QTime(0, 0))},
        {"TARIH", "15032031", QDateTime(QDate(2031, 3, 15), QTime(0, 0))}, // the places fill in turn
        {"ZAMAN", "15.03.2031", QDateTime(QDate(2031, 3, 15), QTime(12, 30))}, // the time stays
        {"ZAMAN", "31.12.2030", QDateTime(QDate(2030, 12, 31), QTime(12, 30))},
        {"SAAT", "17:45", QDateTime(QDate(1899, 12, 30), QTime(17, 45))},
        {"SAAT", "00:05", QDateTime(QDate(1899, 12, 30), QTime(0, 5))},
        {"SAAT", "2359", QDateTime(QDate(1899, 12, 30), QTime(23, 59))},
    };
    for (const Case& c : cases) {
        DateGrid t;
        ShowActive(t, 900, 300);
        t.GoTo(0, c.Field);
        QWidget* editor = QString::fromLatin1(c.Field) == QStringLiteral("SAAT")
                              ? static_cast<QWidget*>(t.Grid->CellEditors().FDGTimeEdit)
                              : t.Grid->CellEditors().FDGDateEdit;
        ASSERT_TRUE(editor->isVisible()) << c.Field;
        Key(t.Grid, Qt::Key_F2); // the editor takes the focus
        ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); })) << c.Field;
        Key(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        Type(QApplication::focusWidget(), QString::fromLatin1(c.Typed));
        Key(QApplication::focusWidget(), Qt::Key_Return);
        Pump();
        t.GoTo(1, "KOD"); // leave the row
        ASSERT_EQ(t.Table.State(), TDataSetState::dsBrowse) << c.Field << " " << c.Typed;
        t.Table.First();
        TField* field = t.Table.FieldByName(QString::fromLatin1(c.Field));
        const QDateTime stored = DateTimeToQDateTime(field->AsDateTime());
        EXPECT_EQ(stored, c.Stored) << c.Field << " " << c.Typed << " -> "
                                    << stored.toString(Qt::ISODate).toStdString();
    }
}
