// The grid's date and time editors in a real window (run under Xvfb by the *_x11 tests), over a table of
// SQLite and of a throw-away Firebird server: keys and clicks go through the X server, and what each case
// leaves in the database is read back with the sqlite3 command line or isql-fb.
#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "db/db_test_support.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "grid_test_support.h"
#include "platform/safe_call.h"
#include "support/firebird_server.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/qzdg_find_dialog_f.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_dg_check_box.h"
#include "ui/grid/editors/qz_dg_combo_box.h"
#include "ui/grid/editors/qz_dg_date_edit.h"
#include "ui/grid/editors/qz_dg_pick_list.h"
#include "ui/grid/editors/qz_dg_time_edit.h"
#include "ui_test_util.h"
#include "x11_input.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace UiTest;

namespace {

// The first record as made, in the database's own words: day, day and time, time, code.
const QString FirstRowStored = QStringLiteral("2020-01-03|2020-01-03 12:30:00|08:15:00|A1");

// A window with the grid over STOK (ID, KOD, TARIH date, ZAMAN timestamp, SAAT time), two records.
struct EditorWindow : QueryWindow {
    explicit EditorWindow(TConnection& Db)
        : QueryWindow(Db, QStringLiteral("SELECT ID, KOD, TARIH, ZAMAN, SAAT FROM STOK ORDER BY ID")) {
        ShowActive(900, 300);
    }
    QWidget* EditorOf(const QString& Field) const {
        if (Field == QStringLiteral("SAAT"))
            return Grid->CellEditors().FDGTimeEdit;
        return Grid->CellEditors().FDGDateEdit;
    }
    // A click on the code of the second record, which leaves the first.
    void ClickSecondRow() { XInput::Click(Grid->viewport(), CellRect(1, QStringLiteral("KOD")).center()); }
    // The same, and whether the record was left (posted, or its edit cancelled before).
    bool LeaveFirstRow() {
        ClickSecondRow();
        return WaitFor([&] { return Query.RecNo() == 2; });
    }
};

// Runs each box for real (its own modal loop) and closes it with Enter through the X server once it is
// the active window, keeping what it said; the grid's errors reach it as the host's error box.
struct ModalErrorBoxes : IMessagePresenter {
    QStringList Texts;
    ModalErrorBoxes() {
        SetMessagePresenter(this);
        SetApplicationErrorHandler(
            [](const QString& Text) { ShowMessageBox(Text, QStringLiteral("Hata"), MB_OK); });
    }
    ~ModalErrorBoxes() override {
        SetApplicationErrorHandler(nullptr);
        SetMessagePresenter(nullptr);
    }
    int Execute(QDialog& Dialog) override {
        auto* box = qobject_cast<QMessageBox*>(&Dialog);
        Texts << (box ? box->text() : Dialog.windowTitle());
        QTimer::singleShot(0, &Dialog, [&Dialog] {
            EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &Dialog; }));
            XInput::Keys({QStringLiteral("Return")});
            if (Dialog.isVisible())
                Dialog.reject();
        });
        QPointer<QWidget> window = QApplication::activeWindow();
        const int result = Dialog.exec();
        // Without a window manager no window is active once the box is gone: the window gets the
        // activation back as a window manager gives it.
        if (window && !QApplication::activeWindow())
            window->activateWindow();
        return result;
    }
};

class GridWindowEditors : public ::testing::TestWithParam<const char*> {
public:
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }

protected:
    void SetUp() override {
        QZ_NEED_X_INPUT();
        if (Firebird())
            OpenFirebird();
        else
            OpenSqlite();
    }
    bool Firebird() const { return QString::fromLatin1(GetParam()) == QStringLiteral("Firebird"); }

    void OpenSqlite() {
        File = Folder.File(QStringLiteral("stok.qzdb"));
        ASSERT_EQ(Sqlite3(File, QStringLiteral("CREATE TABLE STOK (ID INTEGER PRIMARY KEY, KOD VARCHAR(10), "
                                               "TARIH DATE, ZAMAN TIMESTAMP, SAAT TIME);") +
                                    CariTable() + Inserts()),
                  QString());
        Db.SetDriverName(QStringLiteral("SQLite"));
        Db.Params().SetValues(QStringLiteral("Database"), File);
        Db.Open();
    }
    void OpenFirebird() {
        if (!FirebirdServer::Installed())
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        if (!Server)
            Server = new FirebirdServer;
        static int made = 0;
        File = QStringLiteral("editors%1.fdb").arg(++made);
        ConnectToServer(Db, *Server, File, QStringLiteral("UTF8"), true);
        Db.Open();
        TSQLScript script;
        script.Connection = &Db;
        script.SQL().SetText(
            QStringLiteral("CREATE TABLE STOK (ID INTEGER NOT NULL PRIMARY KEY, KOD VARCHAR(10), "
                           "TARIH DATE, ZAMAN TIMESTAMP, SAAT TIME);") +
            CariTable() + QStringLiteral(" COMMIT;") + Inserts() + QStringLiteral(" COMMIT;"));
        script.Execute();
    }
    static QString Inserts() {
        QString sql = QStringLiteral(
            "INSERT INTO STOK VALUES (1, 'A1', '2020-01-03', '2020-01-03 12:30:00', '08:15:00');"
            "INSERT INTO STOK VALUES (2, 'A2', '2021-06-07', '2021-06-07 09:05:00', '09:00:00');");
        for (int id = 1; id <= 30; ++id)
            sql += QStringLiteral("INSERT INTO CARI (ID, KOD, SEHIR, GUN, AKTIF) VALUES (%1, 'C%1', '%2', "
                                  "'2020-01-03', 1);")
                       .arg(id)
                       .arg(Cities()[(id - 1) % 4]);
        return sql;
    }
    // Accounts with a city from a value list and a check box: thirty, so that the grid scrolls. Two
    // user-defined extra fields of the module CARI go with them: a region (text) and an hour (time).
    static QString CariTable() {
        return QStringLiteral(
            "CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, KOD VARCHAR(10), SEHIR VARCHAR(20), GUN "
            "DATE, "
            "AKTIF INTEGER, OZELALANTANIM_11 VARCHAR(20), OZELALANTANIM_14 TIMESTAMP);"
            "CREATE TABLE OZELALANGRUP (BLKODU INTEGER NOT NULL PRIMARY KEY, MODUL VARCHAR(20));"
            "CREATE TABLE OZELALANTANIM (BLKODU INTEGER NOT NULL PRIMARY KEY, BLGRUPKODU INTEGER, "
            "UZUNLUK INTEGER, VERITIPI INTEGER, BASLIK VARCHAR(40), SECENEKLER VARCHAR(200));");
    }
    static QStringList Cities() {
        return {QStringLiteral("MUĞLA"), QStringLiteral("IĞDIR"), QStringLiteral("DİYARBAKIR"),
                QStringLiteral("ÜSKÜDAR")};
    }
    // An account as the database's own tool reads it: "code|city|day".
    QString StoredCari(int Id) const {
        const QString sql = QStringLiteral("SELECT KOD || '|' || SEHIR || '|' || COALESCE(%1, '') FROM CARI "
                                           "WHERE ID = %2;");
        if (Firebird())
            return Server
                ->Isql(File, QStringLiteral("SET HEADING OFF; ") +
                                 sql.arg(QStringLiteral("CAST(GUN AS VARCHAR(10))")).arg(Id))
                .trimmed();
        return Sqlite3(File, sql.arg(QStringLiteral("GUN")).arg(Id)).trimmed();
    }

    // One value as the database's own tool reads it.
    QString StoredValue(const QString& Column, int Id) const {
        const QString sql =
            QStringLiteral("SELECT COALESCE(%1, '') FROM CARI WHERE ID = %2;").arg(Column).arg(Id);
        if (Firebird())
            return Server->Isql(File, QStringLiteral("SET HEADING OFF; ") + sql).trimmed();
        return Sqlite3(File, sql).trimmed();
    }

    // The first record back as made (a case before may have stored into it).
    void ResetFirstRow() {
        Db.ExecSQL(
            QStringLiteral("UPDATE STOK SET KOD = 'A1', TARIH = '2020-01-03', ZAMAN = '2020-01-03 12:30:00', "
                           "SAAT = '08:15:00' WHERE ID = 1"));
        ASSERT_EQ(Stored(1), FirstRowStored);
    }

    // A record as the database's own tool reads it: "day|day and time|time|code", seconds without
    // fractions.
    QString Stored(int Id) const {
        QString text;
        if (Firebird()) {
            text = Server->Isql(
                File,
                QStringLiteral("SET HEADING OFF; SELECT COALESCE(CAST(TARIH AS VARCHAR(10)), '') || '|' || "
                               "COALESCE(CAST(ZAMAN AS VARCHAR(24)), '') || '|' || "
                               "COALESCE(CAST(SAAT AS VARCHAR(13)), '') || '|' || COALESCE(KOD, '') "
                               "FROM STOK WHERE ID = %1;")
                    .arg(Id));
            text.remove(QRegularExpression(QStringLiteral("\\.0000")));
        } else {
            text =
                Sqlite3(File, QStringLiteral(
                                  "SELECT COALESCE(TARIH, '') || '|' || COALESCE(ZAMAN, '') || '|' || "
                                  "COALESCE(SAAT, '') || '|' || COALESCE(KOD, '') FROM STOK WHERE ID = %1;")
                                  .arg(Id));
        }
        return text.trimmed();
    }

    static FirebirdServer* Server;
    TempFolder Folder;
    QString File; // SQLite: the database's path; Firebird: its file name in the server's folder
    TConnection Db;
};

FirebirdServer* GridWindowEditors::Server = nullptr;

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, GridWindowEditors, ::testing::Values("SQLite", "Firebird"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });

// Esc gives back the stored value in date, date-time and time columns as in a text column: the row's edit
// is cancelled, the editor shows the value and the grid has the keyboard; also after a refused text, which
// Esc always drops.
TEST_P(GridWindowEditors, EscapeGivesBackTheStoredValue) {
    struct Case {
        const char* Field;
        const char* Typed;
        bool Refused; // Enter refuses it first
        const char* Shown;
    };
    const Case cases[] = {
        {"TARIH", "11.11.2011", false, "03.01.2020"},
        {"ZAMAN", "11.11.2011", false, "03.01.2020"},
        {"SAAT", "17:45", false, "08:15"},
        {"KOD", "QQ", false, "A1"},
        {"TARIH", "31.04.2024", true, "03.01.2020"},
        {"TARIH", "15.03.2", true, "03.01.2020"},
        {"SAAT", "24:00", true, "08:15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        EditorWindow w(Db);
        ShownErrors errors;
        const QString field = QString::fromLatin1(c.Field);
        w.GoTo(0, field);
        QWidget* editor = nullptr;
        if (field == QStringLiteral("KOD")) { // the grid's own text editor
            XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
            editor = QApplication::focusWidget();
            ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
            XInput::Type(QString::fromLatin1(c.Typed));
        } else {
            editor = w.EditorOf(field);
            ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(c.Typed)));
            ASSERT_FALSE(w.Browsing());
        }
        if (c.Refused) {
            XInput::Keys({QStringLiteral("Return")});
            ASSERT_EQ(errors.Texts.size(), 1);
            ASSERT_EQ(EditorText(editor), QString::fromLatin1(c.Typed));
        }
        XInput::Keys({QStringLiteral("Escape")});
        EXPECT_TRUE(w.Browsing());
        EXPECT_TRUE(WaitFor([&] { return w.Grid->hasFocus(); }));
        if (field == QStringLiteral("KOD"))
            EXPECT_EQ(w.Cell(0, w.Logical(field)), QString::fromLatin1(c.Shown));
        else
            EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Shown));
        EXPECT_TRUE(w.LeaveFirstRow());
        EXPECT_EQ(errors.Texts.size(), c.Refused ? 1 : 0)
            << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Stored(1), FirstRowStored);
    }
    // The whole row's edit goes: a code typed and taken before the date as well. A window's own Esc
    // (closing it, say) waits while the row is being edited, as it does for the grid's text editor.
    EditorWindow w(Db);
    int closed = 0;
    auto* close = new QAction(w.Window);
    close->setShortcut(Qt::Key_Escape);
    QObject::connect(close, &QAction::triggered, [&] { ++closed; });
    w.Window->addAction(close);
    w.GoTo(0, QStringLiteral("KOD"));
    XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
    XInput::Type(QStringLiteral("B7"));
    XInput::Keys({QStringLiteral("Return")});
    w.GoTo(0, QStringLiteral("TARIH"));
    ASSERT_NO_FATAL_FAILURE(
        XInput::TypeOver(w.EditorOf(QStringLiteral("TARIH")), QStringLiteral("11.11.2011")));
    ASSERT_EQ(w.Query.FieldByName(QStringLiteral("KOD"))->AsString(), QStringLiteral("B7"));
    XInput::Keys({QStringLiteral("Escape")});
    EXPECT_TRUE(w.Browsing());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(w.Cell(0, w.Logical(QStringLiteral("KOD"))), QStringLiteral("A1"));
    XInput::Keys({QStringLiteral("Escape")});
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(w.LeaveFirstRow());
    EXPECT_EQ(Stored(1), FirstRowStored);
}

// A click elsewhere while a refused text stands moves neither the column nor the row: the editor keeps
// the focus with the text on show, keys go on into it, and Esc gives the stored value back. Fixed columns
// (a view of their own over the grid) hold the click as well.
TEST_P(GridWindowEditors, AClickElsewhereKeepsTheRefusedTextOnShow) {
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Said;
        int FixedCols;
    };
    const Case cases[] = {
        {"TARIH", "15.03.2", "Geçersiz tarih: 15.03.2", 0},
        {"TARIH", "31.04.2024", "Geçersiz tarih: 31.04.2024", 2},
        {"SAAT", "24:00", "Geçersiz saat: 24:00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        EditorWindow w(Db);
        w.Grid->SetFixedCols(c.FixedCols);
        Pump();
        ShownErrors errors;
        const QString field = QString::fromLatin1(c.Field);
        w.GoTo(0, field);
        QWidget* editor = w.EditorOf(field);
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(c.Typed)));
        w.ClickSecondRow();
        ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
        EXPECT_EQ(errors.Texts, QStringList{QString::fromUtf8(c.Said)});
        EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Typed));
        EXPECT_EQ(w.Grid->currentIndex().column(), w.Logical(field));
        EXPECT_EQ(w.Grid->currentIndex().row(), 0);
        EXPECT_EQ(w.Query.RecNo(), 1);
        // What is typed now goes into the editor, not into the clicked column.
        XInput::Type(QStringLiteral("Q"));
        EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Typed));
        EXPECT_EQ(w.Query.FieldByName(QStringLiteral("KOD"))->AsString(), QStringLiteral("A1"));
        XInput::Keys({QStringLiteral("Escape")});
        EXPECT_TRUE(w.Browsing());
        EXPECT_TRUE(w.LeaveFirstRow());
        EXPECT_EQ(errors.Texts.size(), 1);
        EXPECT_EQ(Stored(1), FirstRowStored);
    }
}

// With the host's errors in a modal box: one box for each Enter and for each click elsewhere, however the
// box's own loop runs; a refused time keeps its text exactly through the box, not made into another time.
TEST_P(GridWindowEditors, OneModalBoxPerRefusalAndTheRefusedTextStays) {
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Said;
    };
    const Case cases[] = {
        {"TARIH", "31.04.2024", "Geçersiz tarih: 31.04.2024"},
        {"ZAMAN", "30.02.2023", "Geçersiz tarih: 30.02.2023"},
        {"SAAT", "24:00", "Geçersiz saat: 24:00"},
        {"SAAT", "12:60", "Geçersiz saat: 12:60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        EditorWindow w(Db);
        ModalErrorBoxes boxes;
        const QString field = QString::fromLatin1(c.Field);
        const QString typed = QString::fromLatin1(c.Typed);
        w.GoTo(0, field);
        QWidget* editor = w.EditorOf(field);
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, typed));
        for (int enter = 1; enter <= 2; ++enter) {
            XInput::Keys({QStringLiteral("Return")});
            ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
            EXPECT_EQ(boxes.Texts.size(), enter) << boxes.Texts.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(EditorText(editor), typed);
        }
        w.ClickSecondRow();
        ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
        EXPECT_EQ(boxes.Texts, QStringList(3, QString::fromUtf8(c.Said)));
        EXPECT_EQ(EditorText(editor), typed);
        EXPECT_EQ(w.Query.RecNo(), 1);
        XInput::Keys({QStringLiteral("Escape")});
        EXPECT_TRUE(w.LeaveFirstRow());
        EXPECT_EQ(boxes.Texts.size(), 3);
        EXPECT_EQ(Stored(1), FirstRowStored);
    }
}

// A date pasted from the X clipboard over the whole text is stored, without the blanks and line end
// copied along, a date-time keeping its time; an impossible one is refused as a typed one is.
TEST_P(GridWindowEditors, PastedDatesAreStoredOrRefusedAsTyped) {
    struct Case {
        const char* Field;
        const char* Pasted;
        const char* Stored; // the first record afterwards; null: refused
    };
    const Case cases[] = {
        {"TARIH", "17.05.2024", "2024-05-17|2020-01-03 12:30:00|08:15:00|A1"},
        {"TARIH", " 18.05.2024\n", "2024-05-18|2020-01-03 12:30:00|08:15:00|A1"},
        {"TARIH", "\t19.05.2024\r\n", "2024-05-19|2020-01-03 12:30:00|08:15:00|A1"},
        {"ZAMAN", "17.05.2024", "2020-01-03|2024-05-17 12:30:00|08:15:00|A1"},
        {"TARIH", "31.04.2024", nullptr},
        {"TARIH", " 31.04.2024\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " [" + c.Pasted + "]");
        ASSERT_NO_FATAL_FAILURE(ResetFirstRow());
        EditorWindow w(Db);
        ShownErrors errors;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.Pasted));
        const QString field = QString::fromLatin1(c.Field);
        w.GoTo(0, field);
        QWidget* editor = w.EditorOf(field);
        ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
        XInput::Keys({QStringLiteral("F2")});
        ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
        XInput::Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v"), QStringLiteral("Return")});
        if (!c.Stored) {
            const QString day = QString::fromLatin1(c.Pasted).trimmed();
            EXPECT_EQ(errors.Texts, QStringList{QStringLiteral("Geçersiz tarih: ") + day});
            EXPECT_EQ(EditorText(editor), day);
            XInput::Keys({QStringLiteral("Escape")});
        }
        EXPECT_TRUE(w.LeaveFirstRow());
        EXPECT_EQ(Stored(1), c.Stored ? QString::fromLatin1(c.Stored) : FirstRowStored);
        if (c.Stored) {
            EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The date editor with its drop-down button shows the whole of a typed date, day included, at the
// column's default width; it reaches over the next column rather than hiding the day, and stays within
// the grid's cells in the last column too.
TEST_P(GridWindowEditors, TheDateEditorShowsTheWholeDate) {
    for (const char* name : {"TARIH", "ZAMAN"}) {
        SCOPED_TRACE(name);
        EditorWindow w(Db);
        const QString field = QString::fromLatin1(name);
        if (field == QStringLiteral("ZAMAN")) { // the last column, at the right edge of the cells
            w.Grid->GridColumns().FindField(QStringLiteral("SAAT"))->SetVisible(false);
            Pump();
            const int spare = w.Grid->viewport()->width() - (w.CellRect(0, field).right() + 1);
            w.Window->resize(w.Window->width() - spare, w.Window->height());
            Pump();
            ASSERT_EQ(w.CellRect(0, field).right(), w.Grid->viewport()->width() - 1);
        }
        w.GoTo(0, field);
        auto* editor = static_cast<QAbstractSpinBox*>(w.EditorOf(field));
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QStringLiteral("31.04.2024")));
        QLineEdit* line = editor->findChild<QLineEdit*>();
        ASSERT_EQ(line->text(), QStringLiteral("31.04.2024"));
        // The room a line edit gives its text: inside its margins, 2 pixels each side, and a caret.
        const QMargins margins = line->textMargins();
        const int room = line->contentsRect().width() - margins.left() - margins.right() - 4;
        EXPECT_GE(room, line->fontMetrics().horizontalAdvance(line->text()) + 1)
            << editor->width() << " hint " << editor->sizeHint().width() << " line " << line->width()
            << " at " << line->x() << " cell " << w.CellRect(0, field).width() << " margins "
            << margins.left() << "," << margins.right() << " contents " << line->contentsRect().width();
        const QRect cell = w.CellRect(0, field).translated(w.Grid->viewport()->pos());
        const QRect cells = w.Grid->viewport()->geometry();
        EXPECT_TRUE(cells.contains(editor->geometry()));
        EXPECT_EQ(editor->geometry().top(), cell.top());
        if (field == QStringLiteral("TARIH")) {
            EXPECT_EQ(editor->geometry().left(), cell.left());
        }
        XInput::Keys({QStringLiteral("Escape")});
    }
}

namespace {
// A window with the grid over CARI: KOD, SEHIR with its value list in the combo, GUN with the date editor,
// AKTIF with the check box; the columns named read-only as a layout file sets them.
struct CariWindow : QueryWindow {
    explicit CariWindow(TConnection& Db, const QStringList& ReadOnlyColumns = {})
        : QueryWindow(Db, QStringLiteral("SELECT ID, KOD, SEHIR, GUN, AKTIF FROM CARI ORDER BY ID")) {
        Grid->BoolControlsList.Add(QStringLiteral("AKTIF"));
        Grid->Qz_ComboList.Add(
            QStringLiteral("SEHIR=MUĞLA|MUĞLA|IĞDIR|IĞDIR|DİYARBAKIR|DİYARBAKIR|ÜSKÜDAR|ÜSKÜDAR"));
        for (const QString& field : ReadOnlyColumns)
            Grid->GridColumns().FindField(field)->Look.ReadOnly = true;
        ShowActive(900, 300);
    }
    TQzDGComboBox* Combo() const { return Grid->CellEditors().FDGComboBox; }
    QString Value(const QString& Field) { return Query.FieldByName(Field)->AsString(); }
};

// Opens the date editor's calendar by its button and clicks the day of the month shown.
void PickDay(TQzDGDateEdit* Editor, int Day) {
    XInput::Click(Editor, QPoint(Editor->width() - 6, Editor->height() / 2));
    QCalendarWidget* calendar = Editor->calendarWidget();
    ASSERT_TRUE(WaitFor([&] { return calendar->isVisible(); }));
    auto* days = calendar->findChild<QTableView*>();
    ASSERT_TRUE(days);
    QModelIndex cell;
    for (int row = 0; row < days->model()->rowCount() && !cell.isValid(); ++row)
        for (int column = 0; column < days->model()->columnCount(); ++column)
            if (days->model()->index(row, column).data().toString() == QString::number(Day)) {
                cell = days->model()->index(row, column);
                break;
            }
    ASSERT_TRUE(cell.isValid());
    XInput::Click(days->viewport(), days->visualRect(cell).center());
    ASSERT_TRUE(WaitFor([&] { return !calendar->isVisible(); }));
}
} // namespace

// The wheel over the value-list combo scrolls the grid and chooses nothing, on a row in edit and on one
// that is not, and over the check box likewise; a click in the combo's open list chooses, and the row
// takes it.
TEST_P(GridWindowEditors, TheWheelOverTheComboScrollsTheGrid) {
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "row in edit" : "row not in edit");
        CariWindow w(Db);
        ShownErrors errors;
        if (editing) {
            w.GoTo(0, QStringLiteral("KOD"));
            XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
            XInput::Type(QStringLiteral("K1X"));
            XInput::Keys({QStringLiteral("Return")});
            ASSERT_FALSE(w.Browsing());
        }
        w.GoTo(0, QStringLiteral("SEHIR"));
        ASSERT_TRUE(WaitFor([&] { return w.Combo()->isVisible(); }));
        EXPECT_EQ(w.Combo()->currentText(), QStringLiteral("MUĞLA"));
        XInput::Wheel(w.Combo(), w.Combo()->rect().center(), -2);
        EXPECT_TRUE(WaitFor([&] { return w.Grid->rowViewportPosition(0) < 0; })) << "the grid scrolled";
        EXPECT_EQ(w.Value(QStringLiteral("SEHIR")), QStringLiteral("MUĞLA"));
        EXPECT_EQ(w.Browsing(), !editing);
        if (!w.Browsing())
            w.Query.Post();
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(StoredCari(1),
                  editing ? QStringLiteral("K1X|MUĞLA|2020-01-03") : QStringLiteral("C1|MUĞLA|2020-01-03"));
        Db.ExecSQL(QStringLiteral("UPDATE CARI SET KOD = 'C1' WHERE ID = 1"));
    }
    CariWindow w(Db);
    w.GoTo(0, QStringLiteral("AKTIF"));
    QWidget* check = w.Grid->CellEditors().FDGCheckBox;
    ASSERT_TRUE(WaitFor([&] { return check->isVisible(); }));
    XInput::Wheel(check, check->rect().center(), -2);
    EXPECT_TRUE(WaitFor([&] { return w.Grid->rowViewportPosition(0) < 0; }));
    EXPECT_EQ(w.Value(QStringLiteral("AKTIF")), QStringLiteral("1"));
    EXPECT_TRUE(w.Browsing());
    w.Grid->scrollToTop();
    w.GoTo(1, QStringLiteral("SEHIR"));
    ASSERT_TRUE(WaitFor([&] { return w.Combo()->isVisible(); }));
    XInput::Click(w.Combo(), w.Combo()->rect().center());
    QAbstractItemView* list = w.Combo()->view();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    XInput::Click(list->viewport(), list->visualRect(list->model()->index(3, 0)).center());
    EXPECT_TRUE(WaitFor([&] { return w.Value(QStringLiteral("SEHIR")) == QStringLiteral("ÜSKÜDAR"); }));
    w.Query.Post();
    EXPECT_EQ(StoredCari(2), QStringLiteral("C2|ÜSKÜDAR|2020-01-03"));
}

// Columns marked read-only take nothing by any way: F2, typing, a paste and Enter open no editor in a
// text or a date column (the date editor is not laid over it either), and the combo of a value-list
// column shows its value without opening its list or taking keys and the wheel.
TEST_P(GridWindowEditors, ReadOnlyColumnsTakeNothing) {
    CariWindow w(Db, {QStringLiteral("KOD"), QStringLiteral("SEHIR"), QStringLiteral("GUN")});
    ShownErrors errors;
    QGuiApplication::clipboard()->setText(QStringLiteral("DEGISTI"));
    for (const char* name : {"KOD", "GUN"}) {
        SCOPED_TRACE(name);
        w.GoTo(0, QString::fromLatin1(name));
        EXPECT_FALSE(w.Grid->CellEditors().FDGDateEdit->isVisible());
        XInput::Keys({QStringLiteral("F2")});
        XInput::Type(QStringLiteral("DEGISTI"));
        XInput::Keys({QStringLiteral("ctrl+v"), QStringLiteral("shift+Insert"), QStringLiteral("Return")});
        EXPECT_TRUE(w.Grid->hasFocus());
        EXPECT_TRUE(w.Browsing());
    }
    w.GoTo(0, QStringLiteral("SEHIR"));
    ASSERT_TRUE(WaitFor([&] { return w.Combo()->isVisible(); }));
    EXPECT_EQ(w.Combo()->currentText(), QStringLiteral("MUĞLA"));
    XInput::Click(w.Combo(), w.Combo()->rect().center());
    EXPECT_FALSE(w.Combo()->view()->isVisible());
    XInput::Type(QStringLiteral("D"));
    XInput::Keys({QStringLiteral("End"), QStringLiteral("alt+Down")});
    EXPECT_FALSE(w.Combo()->view()->isVisible());
    XInput::Wheel(w.Combo(), w.Combo()->rect().center(), -1);
    EXPECT_EQ(w.Combo()->currentText(), QStringLiteral("MUĞLA"));
    EXPECT_TRUE(w.Browsing());
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StoredCari(1), QStringLiteral("C1|MUĞLA|2020-01-03"));
}

// A day picked from the date editor's calendar on a row not in edit puts the row into edit and is stored;
// after a refused text, the day picked replaces it and is stored without a second box.
TEST_P(GridWindowEditors, ADayPickedFromTheCalendarIsStored) {
    for (const bool refusedFirst : {false, true}) {
        SCOPED_TRACE(refusedFirst ? "after a refusal" : "row not in edit");
        Db.ExecSQL(QStringLiteral("UPDATE CARI SET GUN = '2020-01-03' WHERE ID = 1"));
        CariWindow w(Db);
        ShownErrors errors;
        w.GoTo(0, QStringLiteral("GUN"));
        TQzDGDateEdit* date = w.Grid->CellEditors().FDGDateEdit;
        ASSERT_TRUE(WaitFor([&] { return date->isVisible(); }));
        if (refusedFirst) {
            ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(date, QStringLiteral("31.04.2024")));
            XInput::Keys({QStringLiteral("Return")});
            ASSERT_EQ(errors.Texts, QStringList{QStringLiteral("Geçersiz tarih: 31.04.2024")});
        }
        // The calendar opens on the month shown: that of the refused text, else of the stored day.
        ASSERT_NO_FATAL_FAILURE(PickDay(date, 20));
        const QString picked = refusedFirst ? QStringLiteral("20.04.2024") : QStringLiteral("20.01.2020");
        EXPECT_EQ(EditorText(date), picked);
        EXPECT_FALSE(w.Browsing());
        XInput::Keys({QStringLiteral("Return")}); // writes the day and goes on to the next column
        EXPECT_TRUE(WaitFor([&] { return w.Value(QStringLiteral("GUN")) == picked; }));
        XInput::Click(w.Grid->viewport(), w.CellRect(2, QStringLiteral("KOD")).center()); // leaves the row
        EXPECT_TRUE(WaitFor([&] { return w.Browsing(); }));
        EXPECT_EQ(errors.Texts.size(), refusedFirst ? 1 : 0)
            << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(StoredCari(1), refusedFirst ? QStringLiteral("C1|MUĞLA|2024-04-20")
                                              : QStringLiteral("C1|MUĞLA|2020-01-20"));
    }
}

namespace {
// A window with the grid over CARI whose city column edits through a pick list of the first four
// records' cities (PickListVeriAktar), with a Ctrl+S action that posts the record.
struct PickListWindow : QueryWindow {
    explicit PickListWindow(TConnection& Db)
        : QueryWindow(Db, QStringLiteral("SELECT ID, KOD, SEHIR, GUN, AKTIF FROM CARI ORDER BY ID")) {
        Genel->PickListVeriAktar(&Db, QStringLiteral("SELECT SEHIR FROM CARI WHERE ID <= 4 ORDER BY ID"),
                                 Grid, Grid->GridColumns().FindField(QStringLiteral("SEHIR"))->Index());
        auto* save = new QAction(Window);
        save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        QObject::connect(save, &QAction::triggered, [this] { SafeCall([&] { Query.Post(); }); });
        Window->addAction(save);
        ShowActive(900, 300);
    }
    // The cell's pick list while it is open, else null.
    TQzDGPickList* List() const { return dynamic_cast<TQzDGPickList*>(Grid->focusWidget()); }
    bool ListShown() const { return List() && List()->view()->isVisible(); }
    QString Value(const QString& Field) { return Query.FieldByName(Field)->AsString(); }
};

// Clicks a line of the pick list's open list.
void ClickLine(TQzDGPickList* List, int Line) {
    QAbstractItemView* view = List->view();
    view->scrollTo(view->model()->index(Line, 0));
    XInput::Click(view->viewport(), view->visualRect(view->model()->index(Line, 0)).center());
    ASSERT_TRUE(WaitFor([&] { return !view->isVisible(); }));
}

enum class PickOpen { None, AltDown, F4, AutoPopup, F2AltDown };
enum class PickDo { ClickLine, KeysInList, TypeAfterF2, TypeAndTab, TypeOnGrid, Wheel, Escape, Down, CtrlF };
} // namespace

// The pick list of a column: opened by Alt+Down or F4 on the grid or in the editor and by the host's
// GridPickListAutoPopup, each on the record the user is on; a line chosen from it or a text typed is
// stored (Ctrl+S or a find's move posts it); the wheel, the arrows with the list closed and Esc leave the
// stored value as it was.
TEST_P(GridWindowEditors, ThePickListOffersItsLinesAndStoresAChoice) {
    RegisterGridDialogs();
    struct Case {
        const char* Name;
        PickOpen Open;
        PickDo Do;
        const char* Stored; // the city of the first record afterwards
    };
    const Case cases[] = {
        {"Alt+Down, a click", PickOpen::AltDown, PickDo::ClickLine, "ÜSKÜDAR"},
        {"F4, keys in the list", PickOpen::F4, PickDo::KeysInList, "DİYARBAKIR"},
        {"host's auto pop-up, a click", PickOpen::AutoPopup, PickDo::ClickLine, "ÜSKÜDAR"},
        {"F2 and Alt+Down, a click, Esc", PickOpen::F2AltDown, PickDo::Escape, "MUĞLA"},
        {"Alt+Down, a click, Ctrl+F", PickOpen::AltDown, PickDo::CtrlF, "ÜSKÜDAR"},
        {"free text after F2", PickOpen::None, PickDo::TypeAfterF2, "KONYA"},
        {"free text typed on the grid", PickOpen::None, PickDo::TypeOnGrid, "KONYA"},
        {"free text and Tab", PickOpen::None, PickDo::TypeAndTab, "KONYA"},
        {"the wheel", PickOpen::None, PickDo::Wheel, "MUĞLA"},
        {"Down with the list closed", PickOpen::None, PickDo::Down, "MUĞLA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Db.ExecSQL(QStringLiteral("UPDATE CARI SET SEHIR = 'MUĞLA' WHERE ID = 1"));
        PickListWindow w(Db);
        ShownErrors errors;
        w.Grid->GridColumns().FindField(QStringLiteral("SEHIR"))->Look.DropDownRows = 3;
        w.GoTo(0, QStringLiteral("SEHIR"));
        switch (c.Open) {
        case PickOpen::None:
            break;
        case PickOpen::AltDown:
            XInput::Keys({QStringLiteral("alt+Down")});
            break;
        case PickOpen::F4:
            XInput::Keys({QStringLiteral("F4")});
            break;
        case PickOpen::AutoPopup:
            TQzGenelCmp::GridPickListAutoPopup(w.Window);
            break;
        case PickOpen::F2AltDown:
            XInput::Keys({QStringLiteral("F2"), QStringLiteral("alt+Down")});
            break;
        }
        if (c.Open != PickOpen::None) {
            ASSERT_TRUE(WaitFor([&] { return w.ListShown(); }));
            QAbstractItemView* view = w.List()->view();
            EXPECT_EQ(view->model()->rowCount(), 4);
            EXPECT_EQ(view->indexAt(QPoint(4, view->viewport()->height() - 2)).row(), 2)
                << "three lines shown";
            EXPECT_EQ(view->currentIndex().row(), 0) << "the list opens on the cell's value";
            EXPECT_EQ(w.Query.RecNo(), 1);
            EXPECT_EQ(w.Grid->currentIndex().row(), 0);
            EXPECT_TRUE(w.Browsing()) << "opening the list changes nothing";
        }
        switch (c.Do) {
        case PickDo::ClickLine:
        case PickDo::Escape:
        case PickDo::CtrlF:
            ASSERT_NO_FATAL_FAILURE(ClickLine(w.List(), 3));
            EXPECT_EQ(w.Value(QStringLiteral("SEHIR")), QStringLiteral("ÜSKÜDAR"))
                << "the row takes a choice";
            break;
        case PickDo::KeysInList:
            XInput::Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
            ASSERT_TRUE(WaitFor([&] { return !w.ListShown(); }));
            break;
        case PickDo::TypeAfterF2:
            XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
            XInput::Type(QStringLiteral("KONYA"));
            XInput::Keys({QStringLiteral("Return")});
            break;
        case PickDo::TypeOnGrid:
            XInput::Type(QStringLiteral("KONYA"));
            break;
        case PickDo::TypeAndTab:
            XInput::Type(QStringLiteral("KONYA"));
            XInput::Keys({QStringLiteral("Tab")});
            EXPECT_TRUE(
                WaitFor([&] { return w.Grid->currentIndex().column() == w.Logical(QStringLiteral("GUN")); }));
            EXPECT_EQ(w.Value(QStringLiteral("SEHIR")), QStringLiteral("KONYA"));
            break;
        case PickDo::Wheel:
            XInput::Keys({QStringLiteral("F2")});
            ASSERT_TRUE(WaitFor([&] { return w.List() != nullptr; }));
            XInput::Wheel(w.List(), w.List()->rect().center(), -2);
            EXPECT_TRUE(WaitFor([&] { return w.Grid->rowViewportPosition(0) < 0; })) << "the grid scrolled";
            break;
        case PickDo::Down:
            XInput::Keys({QStringLiteral("F2")});
            ASSERT_TRUE(WaitFor([&] { return w.List() != nullptr; }));
            XInput::Keys({QStringLiteral("Down")});
            EXPECT_TRUE(WaitFor([&] { return w.Query.RecNo() == 2; }));
            EXPECT_EQ(w.Value(QStringLiteral("SEHIR")), QStringLiteral("IĞDIR"));
            break;
        }
        if (c.Do == PickDo::Escape) {
            XInput::Keys({QStringLiteral("Escape")});
            EXPECT_TRUE(WaitFor([&] { return w.Browsing(); }));
        } else if (c.Do == PickDo::CtrlF) {
            XInput::Keys({QStringLiteral("ctrl+f")});
            TQZDG_FindDialogF* find = TQZDG_FindDialogF::Existing();
            ASSERT_TRUE(find);
            ASSERT_TRUE(WaitFor([&] { return find->EditFIND->hasFocus(); }));
            XInput::Type(QStringLiteral("C5"));
            XInput::Keys({QStringLiteral("Return")});
            EXPECT_TRUE(WaitFor([&] { return w.Query.RecNo() == 5; }));
            find->hide();
        } else if (!w.Browsing()) {
            XInput::Keys({QStringLiteral("ctrl+s")}); // from the editor, which has the keyboard still
        }
        EXPECT_TRUE(WaitFor([&] { return w.Browsing(); }));
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(StoredValue(QStringLiteral("SEHIR"), 1), QString::fromUtf8(c.Stored));
        EXPECT_EQ(StoredValue(QStringLiteral("SEHIR"), 2), QStringLiteral("IĞDIR"));
    }
}

// A user-defined extra field of the module brings its column with the lines of SECENEKLER as its pick
// list; an hour field (kind 5, 99 drop-down rows) keeps the time editor. A read-only pick-list column
// opens nothing and Alt+Down there moves no record.
TEST_P(GridWindowEditors, AnExtraFieldsChoicesAreItsPickList) {
    Db.ExecSQL(QStringLiteral("INSERT INTO OZELALANGRUP VALUES (1, 'CARI')"));
    Db.ExecSQL(
        QStringLiteral("INSERT INTO OZELALANTANIM VALUES (11, 1, 20, 1, 'Bölge', 'Ege\nMarmara\nAkdeniz')"));
    Db.ExecSQL(QStringLiteral("INSERT INTO OZELALANTANIM VALUES (14, 1, 0, 5, 'Saat', '09:00\n12:00')"));
    QueryWindow w(Db,
                  QStringLiteral("SELECT ID, KOD, OZELALANTANIM_11, OZELALANTANIM_14 FROM CARI ORDER BY ID"));
    // The window's own fields, as designed; the extra ones are made for the module.
    std::vector<TFieldDef> designed;
    for (const TFieldDef& def : w.Query.FieldDefs())
        if (!def.Name.startsWith(QStringLiteral("OZELALANTANIM_")))
            designed.push_back(def);
    w.Query.Close();
    for (const TFieldDef& def : designed)
        NewFieldFromDef(def)->SetDataSet(&w.Query);
    w.Genel->OzelAlanTanimCreate(&Db, &w.Query, QStringLiteral("CARI"), w.Grid);
    w.Query.Open();
    w.ShowActive(900, 300);
    ShownErrors errors;
    TQzColumn* region = w.Grid->GridColumns().FindField(QStringLiteral("OZELALANTANIM_11"));
    ASSERT_TRUE(region);
    EXPECT_EQ(region->Look.TitleCaption, QStringLiteral("Bölge"));
    const TQzColumn* hour = w.Grid->GridColumns().FindField(QStringLiteral("OZELALANTANIM_14"));
    ASSERT_TRUE(hour);
    EXPECT_EQ(hour->Look.DropDownRows, 99);
    EXPECT_EQ(TQzCellEditors::Choose(*w.Grid, *hour), TQzCellEditorKind::Time);

    w.GoTo(1, QStringLiteral("OZELALANTANIM_11"));
    XInput::Keys({QStringLiteral("F4")});
    auto list = [&] { return dynamic_cast<TQzDGPickList*>(w.Grid->focusWidget()); };
    ASSERT_TRUE(WaitFor([&] { return list() && list()->view()->isVisible(); }));
    EXPECT_EQ(list()->view()->model()->rowCount(), 3);
    ASSERT_NO_FATAL_FAILURE(ClickLine(list(), 2));
    XInput::Keys({QStringLiteral("Return")});
    XInput::Click(w.Grid->viewport(), w.CellRect(3, QStringLiteral("KOD")).center()); // leaves the row
    EXPECT_TRUE(WaitFor([&] { return w.Browsing() && w.Query.RecNo() == 4; }));
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StoredValue(QStringLiteral("OZELALANTANIM_11"), 2), QStringLiteral("Akdeniz"));

    // 99 lines asked of a text column's list: as many as the screen takes.
    QStringList many;
    for (int line = 1; line <= 200; ++line)
        many << QStringLiteral("Bölge %1").arg(line);
    region->Look.PickList = many;
    region->Look.DropDownRows = 99;
    w.GoTo(2, QStringLiteral("OZELALANTANIM_11"));
    XInput::Keys({QStringLiteral("F4")});
    ASSERT_TRUE(WaitFor([&] { return list() && list()->view()->isVisible(); }));
    QAbstractItemView* view = list()->view();
    EXPECT_TRUE(list()->screen()->availableGeometry().contains(view->window()->geometry()));
    EXPECT_GT(view->viewport()->height(), 20 * view->sizeHintForRow(0));
    XInput::Keys({QStringLiteral("Escape")});
    EXPECT_TRUE(WaitFor([&] { return !view->isVisible(); }));
    XInput::Keys({QStringLiteral("Escape")});
    EXPECT_TRUE(WaitFor([&] { return w.Grid->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_TRUE(w.Browsing());

    region->Look.ReadOnly = true;
    w.GoTo(1, QStringLiteral("OZELALANTANIM_11"));
    XInput::Keys({QStringLiteral("alt+Down"), QStringLiteral("F4")});
    TQzGenelCmp::GridPickListAutoPopup(w.Window);
    XInput::Keys({QStringLiteral("F2")}); // the events queued before it are handled by now
    EXPECT_FALSE(list());
    EXPECT_EQ(w.Query.RecNo(), 2);
    EXPECT_TRUE(w.Grid->hasFocus());
    EXPECT_EQ(StoredValue(QStringLiteral("OZELALANTANIM_11"), 2), QStringLiteral("Akdeniz"));
}

namespace {
// A window with the grid over CARI with an editor of every kind: KOD the text editor, SEHIR the value-list
// combo, GUN the date editor, AKTIF the check box, an extra text field with a pick list and an extra
// date-time field edited as an hour; Ctrl+S posts the record and F5 and Ctrl+Z run a command of the
// window's own (Ctrl+Z one the text editors would otherwise keep for themselves).
struct EveryEditorWindow : QueryWindow {
    int Refreshes = 0;
    explicit EveryEditorWindow(TConnection& Db)
        : QueryWindow(Db, QStringLiteral("SELECT ID, KOD, SEHIR, GUN, AKTIF, OZELALANTANIM_11, "
                                         "OZELALANTANIM_14 FROM CARI ORDER BY ID")) {
        Grid->BoolControlsList.Add(QStringLiteral("AKTIF"));
        // CANKIRI is where a search text starting with C would land in the combo.
        Grid->Qz_ComboList.Add(QStringLiteral(
            "SEHIR=MUĞLA|MUĞLA|IĞDIR|IĞDIR|DİYARBAKIR|DİYARBAKIR|ÜSKÜDAR|ÜSKÜDAR|CANKIRI|CANKIRI"));
        Grid->GridColumns().FindField(QStringLiteral("OZELALANTANIM_11"))->Look.PickList =
            QStringList{QStringLiteral("Ege"), QStringLiteral("Marmara")};
        Grid->GridColumns().FindField(QStringLiteral("OZELALANTANIM_14"))->Look.DropDownRows = 99;
        Grid->SetOptions(Grid->Options() & ~TDBGridOptions(dgConfirmDelete));
        auto* save = new QAction(Window);
        save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        QObject::connect(save, &QAction::triggered, [this] { SafeCall([&] { Query.Post(); }); });
        auto* refresh = new QAction(Window);
        refresh->setShortcuts({QKeySequence(QStringLiteral("F5")), QKeySequence(QStringLiteral("Ctrl+Z"))});
        QObject::connect(refresh, &QAction::triggered, [this] { ++Refreshes; });
        Window->addActions({save, refresh});
        ShowActive(1000, 300);
    }
};

enum class Shortcut {
    CtrlF,
    CtrlFTypedAhead,
    CtrlS,
    HostF5,
    HostCtrlZ,
    F2,
    Insert,
    CtrlDelete,
    Tab,
    Enter,
    Escape
};

// Types a change into the current cell through its editor.
void Change(EveryEditorWindow& w, const QString& Field, const char* Text) {
    if (Field == QStringLiteral("GUN") || Field == QStringLiteral("OZELALANTANIM_14")) {
        QWidget* editor = Field == QStringLiteral("GUN")
                              ? static_cast<QWidget*>(w.Grid->CellEditors().FDGDateEdit)
                              : w.Grid->CellEditors().FDGTimeEdit;
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(Text)));
        return;
    }
    ASSERT_TRUE(WaitFor(
        [&] { return Field != QStringLiteral("SEHIR") || w.Grid->CellEditors().FDGComboBox->isVisible(); }));
    ASSERT_TRUE(WaitFor(
        [&] { return Field != QStringLiteral("AKTIF") || w.Grid->CellEditors().FDGCheckBox->isVisible(); }));
    XInput::Type(QString::fromLatin1(Text));
}
} // namespace

// The grid's and the window's keys from every kind of cell editor, after a change made there: Ctrl+F
// opens the find and the text searched for never reaches the cell, even typed before the find window has
// the focus, Ctrl+S stores the change, the window's own F5 and Ctrl+Z run, F2 keeps the editor, Insert
// stores the change and adds a row that the grid stays on and the next change goes to (the value list's
// letter too, the same one typed a moment before on the row left), Ctrl+Delete deletes the record, Tab and
// Enter keep the change in the row (Tab going on to another cell) and Esc gives the stored value back. The
// second record is read back by the database's own tool.
TEST_P(GridWindowEditors, EveryEditorPassesTheGridsAndTheWindowsKeys) {
    RegisterGridDialogs();
    struct Kind {
        const char* Field;
        const char* Change; // typed over the cell ("" for the check box: a space)
        const char* Stored; // the field of the second record afterwards (contained in it)
    };
    const Kind kinds[] = {
        {"KOD", "K9", "K9"},
        {"GUN", "17.05.2024", "2024-05-17"},
        {"OZELALANTANIM_14", "1745", "17:45"},
        {"SEHIR", "D", "DİYARBAKIR"},
        {"AKTIF", " ", "0"},
        {"OZELALANTANIM_11", "EGE", "EGE"},
    };
    const struct {
        Shortcut Key;
        const char* Name;
    } shortcuts[] = {{Shortcut::CtrlF, "Ctrl+F"},     {Shortcut::CtrlFTypedAhead, "Ctrl+F typed ahead"},
                     {Shortcut::CtrlS, "Ctrl+S"},     {Shortcut::HostF5, "F5"},
                     {Shortcut::HostCtrlZ, "Ctrl+Z"}, {Shortcut::F2, "F2"},
                     {Shortcut::Insert, "Insert"},    {Shortcut::CtrlDelete, "Ctrl+Delete"},
                     {Shortcut::Tab, "Tab"},          {Shortcut::Enter, "Enter"},
                     {Shortcut::Escape, "Esc"}};
    const QString second = StoredCari(2);
    for (const Kind& kind : kinds)
        for (const auto& shortcut : shortcuts) {
            SCOPED_TRACE(std::string(kind.Field) + " " + shortcut.Name);
            Db.ExecSQL(QStringLiteral("DELETE FROM CARI WHERE ID = 2"));
            Db.ExecSQL(
                QStringLiteral("INSERT INTO CARI (ID, KOD, SEHIR, GUN, AKTIF) VALUES (2, 'C2', 'IĞDIR', "
                               "'2020-01-03', 1)"));
            EveryEditorWindow w(Db);
            ShownErrors errors;
            const QString field = QString::fromLatin1(kind.Field);
            w.GoTo(1, field);
            if (field == QStringLiteral("KOD"))
                XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
            ASSERT_NO_FATAL_FAILURE(Change(w, field, kind.Change));
            QWidget* editor = QApplication::focusWidget();
            ASSERT_TRUE(editor && editor != w.Grid) << "the change is made in the cell's editor";
            auto stored = [&] { return StoredValue(field, 2); };
            const QString before = stored();
            int inserted = 0;
            w.Query.OnNewRecord = [&](TDataSet*) { ++inserted; };
            switch (shortcut.Key) {
            case Shortcut::CtrlF:
            case Shortcut::CtrlFTypedAhead: {
                // Typed ahead: the letters come in the same breath as Ctrl+F, before the find window can
                // have the focus.
                if (shortcut.Key == Shortcut::CtrlFTypedAhead)
                    XInput::Keys({QStringLiteral("ctrl+f"), QStringLiteral("shift+c"), QStringLiteral("5")});
                else
                    XInput::Keys({QStringLiteral("ctrl+f")});
                TQZDG_FindDialogF* find = TQZDG_FindDialogF::Existing();
                ASSERT_TRUE(WaitFor([&] { return find && find->isVisible() && find->EditFIND->hasFocus(); }));
                if (shortcut.Key == Shortcut::CtrlF)
                    XInput::Type(QStringLiteral("C5"));
                EXPECT_EQ(find->EditFIND->text(), QStringLiteral("C5"));
                XInput::Keys({QStringLiteral("Return")});
                EXPECT_TRUE(WaitFor([&] { return w.Query.RecNo() == 5; }));
                find->hide();
                EXPECT_TRUE(w.Browsing());
                EXPECT_EQ(StoredCari(5), QStringLiteral("C5|MUĞLA|2020-01-03"));
                break;
            }
            case Shortcut::CtrlS:
                XInput::Keys({QStringLiteral("ctrl+s")});
                EXPECT_TRUE(WaitFor([&] { return w.Browsing(); }));
                break;
            case Shortcut::HostF5:
            case Shortcut::HostCtrlZ:
            case Shortcut::F2:
                XInput::Keys({shortcut.Key == Shortcut::F2       ? QStringLiteral("F2")
                              : shortcut.Key == Shortcut::HostF5 ? QStringLiteral("F5")
                                                                 : QStringLiteral("ctrl+z")});
                XInput::Keys({QStringLiteral("ctrl+s")}); // the events before it are handled by now
                EXPECT_EQ(w.Refreshes, shortcut.Key == Shortcut::F2 ? 0 : 1);
                EXPECT_TRUE(WaitFor([&] { return w.Browsing(); }));
                break;
            case Shortcut::Tab:
            case Shortcut::Enter:
            case Shortcut::Escape: {
                const int column = w.Logical(field);
                XInput::Keys({shortcut.Key == Shortcut::Tab     ? QStringLiteral("Tab")
                              : shortcut.Key == Shortcut::Enter ? QStringLiteral("Return")
                                                                : QStringLiteral("Escape")});
                if (shortcut.Key == Shortcut::Tab)
                    EXPECT_TRUE(WaitFor([&] {
                        return w.Grid->currentIndex().column() != column || w.Grid->currentIndex().row() != 1;
                    }));
                XInput::Keys({QStringLiteral("F2")}); // the events before it are handled by now
                if (!w.Browsing())
                    XInput::Keys({QStringLiteral("ctrl+s")});
                EXPECT_TRUE(WaitFor([&] { return w.Browsing(); }));
                break;
            }
            case Shortcut::Insert: {
                XInput::Keys({QStringLiteral("Insert")});
                EXPECT_TRUE(WaitFor([&] { return inserted == 1; }));
                // The grid stays on the new row, and the next change goes to it.
                const int row = w.Query.RecNo() < 0 ? w.Grid->currentIndex().row() : w.Query.RecNo() - 1;
                EXPECT_TRUE(WaitFor([&] { return w.FocusInGrid(); }));
                EXPECT_EQ(w.Grid->currentIndex().column(), w.Logical(field));
                ASSERT_NO_FATAL_FAILURE(Change(w, field, kind.Change));
                EXPECT_TRUE(WaitFor([&] {
                    SafeCall([&] { w.Query.UpdateRecord(); }); // the text editor's text into the record
                    return !w.Query.FieldByName(field)->IsNull();
                })) << "the next change goes to the new record";
                EXPECT_EQ(w.Query.State(), TDataSetState::dsInsert);
                EXPECT_EQ(w.Grid->currentIndex().row(), row);
                SafeCall([&] { w.Query.Cancel(); });
                break;
            }
            case Shortcut::CtrlDelete:
                XInput::Keys({QStringLiteral("ctrl+Delete")});
                EXPECT_TRUE(WaitFor([&] { return StoredValue(QStringLiteral("KOD"), 2).isEmpty(); }))
                    << "the record is deleted";
                EXPECT_EQ(StoredCari(3), QStringLiteral("C3|DİYARBAKIR|2020-01-03"));
                break;
            }
            EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
            if (shortcut.Key == Shortcut::Escape)
                EXPECT_EQ(stored(), before);
            else if (shortcut.Key != Shortcut::CtrlDelete)
                EXPECT_TRUE(stored().contains(QString::fromUtf8(kind.Stored)))
                    << stored().toStdString() << " (was " << second.toStdString() << ")";
        }
}

// Keys typed into a cell the grid will not edit (a read-only date column, a read-only field, a calculated
// and a lookup field) move nowhere and post nothing, though other records begin with what is typed: the
// record being edited stays current and in edit.
TEST_P(GridWindowEditors, KeysTypedIntoCellsTheGridWillNotEditDoNothing) {
    Db.ExecSQL(QStringLiteral("UPDATE CARI SET GUN = '2024-05-17' WHERE ID = 17"));
    TQzMemoryData labels;
    DefineTable(labels, {{QStringLiteral("ID"), TFieldType::ftInteger},
                         {QStringLiteral("AD"), TFieldType::ftString, 20}});
    for (int id = 1; id <= 30; ++id)
        labels.AppendRecord({id, QStringLiteral("Etiket %1").arg(id)});
    QueryWindow w(Db, QStringLiteral("SELECT ID, KOD, SEHIR, GUN FROM CARI ORDER BY ID"));
    std::vector<TFieldDef> designed(w.Query.FieldDefs().begin(), w.Query.FieldDefs().end());
    w.Query.Close();
    for (const TFieldDef& def : designed)
        NewFieldFromDef(def)->SetDataSet(&w.Query);
    for (const auto& [name, kind] :
         {std::pair{"CIFT", TFieldKind::fkCalculated}, std::pair{"ETIKET", TFieldKind::fkLookup}}) {
        TField* field = NewField(kind == TFieldKind::fkLookup ? TFieldType::ftString : TFieldType::ftInteger);
        field->SetFieldName(QString::fromLatin1(name));
        field->SetFieldKind(kind);
        field->SetDataSet(&w.Query);
    }
    TField* label = w.Query.FieldByName(QStringLiteral("ETIKET"));
    label->LookupDataSet = &labels;
    label->KeyFields = QStringLiteral("ID");
    label->LookupKeyFields = QStringLiteral("ID");
    label->LookupResultField = QStringLiteral("AD");
    w.Query.OnCalcFields = [](TDataSet* DataSet) {
        DataSet->FieldByName(QStringLiteral("CIFT"))
            ->SetAsInteger(3 * DataSet->FieldByName(QStringLiteral("ID"))->AsInteger());
    };
    w.Query.Open();
    w.Grid->GridColumns().FindField(QStringLiteral("GUN"))->Look.ReadOnly = true;
    w.Query.FieldByName(QStringLiteral("SEHIR"))->ReadOnly = true;
    w.ShowActive(900, 300);
    ShownErrors errors;
    const struct {
        const char* Field;
        const char* Typed;
    } cases[] = {{"GUN", "17052024"}, {"CIFT", "999"}, {"ETIKET", "Etiket 2"}, {"SEHIR", "D"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        w.GoTo(5, QStringLiteral("KOD"));
        XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
        XInput::Type(QStringLiteral("K6X"));
        XInput::Keys({QStringLiteral("Return")}); // the row in edit
        ASSERT_TRUE(WaitFor([&] { return w.Grid->hasFocus() && !w.Browsing(); }));
        w.GoTo(5, QString::fromLatin1(c.Field));
        XInput::Type(QString::fromLatin1(c.Typed));
        XInput::Keys({QStringLiteral("F2")}); // the events before it are handled by now
        EXPECT_EQ(w.Query.RecNo(), 6);
        EXPECT_EQ(w.Grid->currentIndex().row(), 5);
        EXPECT_EQ(w.Grid->currentIndex().column(), w.Logical(QString::fromLatin1(c.Field)));
        EXPECT_FALSE(w.Browsing()) << "the row is not posted";
        EXPECT_EQ(StoredCari(6), QStringLiteral("C6|IĞDIR|2020-01-03"));
        SafeCall([&] { w.Query.Cancel(); });
    }
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
    for (int id = 1; id <= 30; ++id)
        EXPECT_EQ(StoredValue(QStringLiteral("KOD"), id), QStringLiteral("C%1").arg(id));
}

// A column made read-only while its text editor is open takes nothing of what was typed; a field made
// read-only while the date or time editor is open says so in one box on one click; a space typed into a
// date cell keeps the day (between the places of a typed date it only goes on to the next one).
TEST_P(GridWindowEditors, ReadOnlyMeanwhileAndASpaceInADate) {
    {
        CariWindow w(Db);
        ShownErrors errors;
        w.GoTo(0, QStringLiteral("KOD"));
        XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
        XInput::Type(QStringLiteral("ZZ"));
        w.Grid->GridColumns().FindField(QStringLiteral("KOD"))->Look.ReadOnly = true;
        XInput::Keys({QStringLiteral("Return")});
        XInput::Click(w.Grid->viewport(), w.CellRect(2, QStringLiteral("SEHIR")).center());
        EXPECT_TRUE(WaitFor([&] { return w.Browsing() && w.Query.RecNo() == 3; }));
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(StoredCari(1), QStringLiteral("C1|MUĞLA|2020-01-03"));
    }
    for (const bool column : {false, true})
        for (const char* name : {"TARIH", "SAAT"}) {
            SCOPED_TRACE(std::string(name) + (column ? " column" : " field"));
            EditorWindow w(Db);
            ModalErrorBoxes boxes;
            const QString field = QString::fromLatin1(name);
            w.GoTo(0, field);
            QWidget* editor = w.EditorOf(field);
            ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, field == QStringLiteral("SAAT")
                                                                 ? QStringLiteral("1745")
                                                                 : QStringLiteral("17.05.2024")));
            if (column)
                w.Grid->GridColumns().FindField(field)->Look.ReadOnly = true;
            else
                w.Query.FieldByName(field)->ReadOnly = true;
            w.ClickSecondRow();
            if (!column)
                EXPECT_TRUE(WaitFor([&] { return !boxes.Texts.isEmpty(); }));
            XInput::Keys({QStringLiteral("F2")}); // the events before it are handled by now
            EXPECT_EQ(boxes.Texts.size(), column ? 0 : 1)
                << boxes.Texts.join(QLatin1Char('\n')).toStdString();
            SafeCall([&] {
                if (!w.Browsing())
                    w.Query.Cancel();
            });
            EXPECT_EQ(Stored(1), FirstRowStored);
        }
    const struct {
        const char* Name;
        const char* Typed; // over the whole text; null: a space typed on the grid
        const char* Stored;
    } spaces[] = {{"a space on the grid", nullptr, "2020-01-03"},
                  {"a space over the text", " ", "2020-01-03"},
                  {"spaces between the places", "17 05 2024", "2024-05-17"}};
    for (const auto& c : spaces) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(ResetFirstRow());
        EditorWindow w(Db);
        ShownErrors errors;
        w.GoTo(0, QStringLiteral("TARIH"));
        QWidget* editor = w.EditorOf(QStringLiteral("TARIH"));
        ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
        if (c.Typed)
            ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(c.Typed)));
        else
            XInput::Type(QStringLiteral(" "));
        XInput::Keys({QStringLiteral("Return")});
        EXPECT_TRUE(w.LeaveFirstRow());
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Stored(1),
                  QString::fromLatin1(c.Stored) + QStringLiteral("|2020-01-03 12:30:00|08:15:00|A1"));
    }
}
