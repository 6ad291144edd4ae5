// Every way a value reaches a cell of the grid in a real window (run under Xvfb by the *_x11 tests):
// typed, pasted by key or by the menu, written by Enter, Tab, Ctrl+S or a post button, or left pending
// while the grid scrolls, in date, time, integer and decimal columns over SQLite. What each case leaves
// in the database is read back with the sqlite3 command line.
#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "db/db_test_support.h"
#include "grid_test_support.h"
#include "platform/safe_call.h"
#include "support/firebird_server.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/qzdg_find_dialog_f.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_dg_date_edit.h"
#include "ui/grid/editors/qz_dg_time_edit.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui_test_util.h"
#include "x11_input.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The first record as made, as sqlite3 prints it: day, time, count, price, code.
const QString EntryFirstRow = QStringLiteral("2020-01-03|08:15:00|7|7.5|A1");

// A window with the grid over STOK (ID, KOD, TARIH date, SAAT time, ADET integer, FIYAT NUMERIC(18,2)),
// forty records, a Ctrl+S action and a post button ("Kaydet") that post the record.
struct EntryWindow : QueryWindow {
    QPushButton* PostButton = nullptr;
    explicit EntryWindow(
        TConnection& Db,
        const QString& Sql = QStringLiteral("SELECT ID, KOD, TARIH, SAAT, ADET, FIYAT FROM STOK ORDER BY ID"))
        : QueryWindow(Db, Sql) {
        // Whole numbers shown in groups of three, taken back as shown.
        if (TField* count = Query.FindField(QStringLiteral("ADET")))
            count->DisplayFormat = QStringLiteral("#,##0");
        auto* save = new QAction(Window);
        save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        QObject::connect(save, &QAction::triggered, [this] { SafeCall([&] { Query.Post(); }); });
        Window->addAction(save);
        PostButton = new QPushButton(QStringLiteral("Kaydet"), Window);
        QObject::connect(PostButton, &QPushButton::clicked, [this] { SafeCall([&] { Query.Post(); }); });
        Window->layout()->addWidget(PostButton);
        ShowActive(900, 330);
    }
    // The in-cell editor of a date or time column; null for the columns the grid's text editor serves.
    QWidget* EditorOf(const QString& Field) const {
        if (Field == QStringLiteral("TARIH"))
            return Grid->CellEditors().FDGDateEdit;
        if (Field == QStringLiteral("SAAT"))
            return Grid->CellEditors().FDGTimeEdit;
        return nullptr;
    }
};

// How the text reaches the cell's editor (after F2 and Ctrl+A over the cell).
enum class Entry { Typed, CtrlV, ShiftInsert, MenuPaste, MiddleButton };
// How the editor is left.
enum class Leave { Enter, Tab, CtrlS, PostButton, Down, Click };

struct EntryCase {
    const char* Field;
    Entry Way;
    const char* Text;
    Leave By;
    const char* Stored; // the first record afterwards; null: refused with one box
    const char* Said;   // the box's text, or a part of it naming the field
};

class GridWindowEntry : public ::testing::Test {
protected:
    void SetUp() override {
        QZ_NEED_X_INPUT();
        File = Folder.File(QStringLiteral("stok.qzdb"));
        QString sql =
            QStringLiteral("CREATE TABLE STOK (ID INTEGER PRIMARY KEY, KOD VARCHAR(10), TARIH DATE, "
                           "SAAT TIME, ADET INTEGER, FIYAT NUMERIC(18,2), NOTLAR TEXT);");
        for (int id = 1; id <= 40; ++id)
            sql += QStringLiteral(
                       "INSERT INTO STOK VALUES (%1, 'A%1', '2020-01-03', '08:15:00', 7, 7.5, 'not %1');")
                       .arg(id);
        ASSERT_EQ(Sqlite3(File, sql), QString());
        Db.SetDriverName(QStringLiteral("SQLite"));
        Db.Params().SetValues(QStringLiteral("Database"), File);
        Db.Open();
    }

    virtual QString Stored(int Id) const {
        return Sqlite3(File,
                       QStringLiteral("SELECT COALESCE(TARIH, '') || '|' || COALESCE(SAAT, '') || '|' || "
                                      "COALESCE(ADET, '') || '|' || COALESCE(FIYAT, '') || '|' || "
                                      "COALESCE(KOD, '') FROM STOK WHERE ID = %1;")
                           .arg(Id));
    }
    void ResetFirstRow() {
        Db.ExecSQL(QStringLiteral("UPDATE STOK SET KOD = 'A1', TARIH = '2020-01-03', SAAT = '08:15:00', "
                                  "ADET = 7, FIYAT = 7.5 WHERE ID = 1"));
        ASSERT_EQ(Stored(1), EntryFirstRow);
    }

    // F2 over the current cell, Ctrl+A, and the text put in the way asked; returns the editor that has it.
    static QWidget* Enter(EntryWindow& W, const QString& Field, Entry Way, const QString& Text) {
        QWidget* editor = W.EditorOf(Field);
        if (editor) {
            EXPECT_TRUE(UiTest::WaitFor([&] { return editor->isVisible(); }));
        }
        if (Way != Entry::Typed && Way != Entry::MiddleButton)
            QGuiApplication::clipboard()->setText(Text);
        XInput::Keys({QStringLiteral("F2")});
        EXPECT_TRUE(UiTest::WaitFor([&] {
            return editor ? editor->hasFocus() : bool(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        }));
        if (!editor)
            editor = QApplication::focusWidget(); // the grid's own text editor
        XInput::Keys({QStringLiteral("ctrl+a")});
        switch (Way) {
        case Entry::Typed:
            XInput::Type(Text);
            break;
        case Entry::CtrlV:
            XInput::Keys({QStringLiteral("ctrl+v")});
            break;
        case Entry::ShiftInsert:
            XInput::Keys({QStringLiteral("shift+Insert")});
            break;
        case Entry::MenuPaste:
            PasteFromMenu(editor);
            break;
        case Entry::MiddleButton: {
            // After Ctrl+A, which made the editor's text the X selection.
            QGuiApplication::clipboard()->setText(Text, QClipboard::Selection);
            QWidget* line = editor->findChild<QLineEdit*>();
            line = line ? line : editor;
            XInput::MiddleClick(line, line->rect().center());
            break;
        }
        }
        return editor;
    }

    // A right click over a widget, and what Act does with the menu once it shows (the menu runs its own
    // loop inside the click: a timer looks for it from there).
    static void WithMenu(QWidget* Over, const std::function<void(QMenu*)>& Act) {
        bool done = false;
        QTimer poll;
        poll.setInterval(30);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || done)
                return;
            done = true;
            poll.stop();
            const QPointer<QMenu> shown = menu;
            Act(menu);
            if (shown && shown->isVisible())
                shown->close();
        });
        poll.start();
        XInput::RightClick(Over, Over->rect().center());
        EXPECT_TRUE(UiTest::WaitFor([&] { return done && !QApplication::activePopupWidget(); }));
    }

    static void PasteFromMenu(QWidget* Editor) {
        auto* line = Editor->findChild<QLineEdit*>();
        bool clicked = false;
        WithMenu(line ? line : Editor, [&](QMenu* Menu) {
            for (QAction* action : Menu->actions())
                if (action->objectName() == QStringLiteral("edit-paste") ||
                    action->text().startsWith(QLineEdit::tr("&Paste"))) {
                    clicked = true;
                    // The line edit's own menu goes once closed: nothing of it is touched after the click.
                    XInput::Click(Menu, Menu->actionGeometry(action).center());
                    return;
                }
        });
        EXPECT_TRUE(clicked);
    }

    static void LeaveBy(EntryWindow& W, Leave By) {
        switch (By) {
        case Leave::Enter:
            XInput::Keys({QStringLiteral("Return")});
            break;
        case Leave::Tab:
            XInput::Keys({QStringLiteral("Tab")});
            break;
        case Leave::CtrlS:
            XInput::Keys({QStringLiteral("ctrl+s")});
            break;
        case Leave::PostButton:
            XInput::Click(W.PostButton, W.PostButton->rect().center());
            break;
        case Leave::Down: // on to the next row, which posts this one
            XInput::Keys({QStringLiteral("Down")});
            break;
        case Leave::Click:
            XInput::Click(W.Grid->viewport(), W.CellRect(3, QStringLiteral("KOD")).center());
            break;
        }
    }

    // Prepare sets the window up further before the text goes in (other settings, say).
    void Check(const EntryCase& c, const std::function<void(EntryWindow&)>& Prepare = {}) {
        SCOPED_TRACE(std::string(c.Field) + " [" + c.Text + "] way " + std::to_string(int(c.Way)) +
                     " left by " + std::to_string(int(c.By)));
        ASSERT_NO_FATAL_FAILURE(ResetFirstRow());
        EntryWindow w(Db);
        if (Prepare)
            Prepare(w);
        ShownErrors errors;
        const QString field = QString::fromLatin1(c.Field);
        const QString text = QString::fromUtf8(c.Text);
        w.GoTo(0, field);
        QWidget* editor = Enter(w, field, c.Way, text);
        ASSERT_TRUE(editor);
        LeaveBy(w, c.By);
        if (c.Stored) {
            if (!w.Browsing())
                XInput::Keys({QStringLiteral("ctrl+s")}); // Enter and Tab leave the record in edit
            EXPECT_TRUE(UiTest::WaitFor([&] { return w.Browsing(); }));
            EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(Stored(1), QString::fromLatin1(c.Stored));
            return;
        }
        EXPECT_TRUE(UiTest::WaitFor([&] { return !errors.Texts.isEmpty(); }));
        ASSERT_EQ(errors.Texts.size(), 1) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors.Texts[0].contains(QString::fromUtf8(c.Said))) << errors.Texts[0].toStdString();
        EXPECT_TRUE(UiTest::WaitFor([&] { return editor->hasFocus(); }));
        EXPECT_FALSE(w.Browsing());
        XInput::Keys({QStringLiteral("Escape")});
        EXPECT_TRUE(UiTest::WaitFor([&] { return w.Browsing(); }));
        EXPECT_EQ(errors.Texts.size(), 1);
        EXPECT_EQ(Stored(1), EntryFirstRow);
    }

    TempFolder Folder;
    QString File;
    TConnection Db;
};

// The same window over a throw-away Firebird server, read back with isql: decimals of a NUMERIC(18,2)
// column, which the server keeps as scaled whole numbers.
class GridWindowEntryFirebird : public GridWindowEntry {
public:
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }

protected:
    void SetUp() override {
        QZ_NEED_X_INPUT();
        if (!FirebirdServer::Installed())
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        if (!Server)
            Server = new FirebirdServer;
        File = QStringLiteral("entry.fdb");
        ConnectToServer(Db, *Server, File, QStringLiteral("UTF8"), true);
        Db.Open();
        TSQLScript script;
        script.Connection = &Db;
        QString sql = QStringLiteral("CREATE TABLE STOK (ID INTEGER NOT NULL PRIMARY KEY, KOD VARCHAR(10), "
                                     "TARIH DATE, SAAT TIME, ADET INTEGER, FIYAT NUMERIC(18,2)); COMMIT;");
        for (int id = 1; id <= 3; ++id)
            sql += QStringLiteral("INSERT INTO STOK VALUES (%1, 'A%1', '2020-01-03', '08:15:00', 7, 7.5);")
                       .arg(id);
        script.SQL().SetText(sql + QStringLiteral(" COMMIT;"));
        script.Execute();
    }
    // As sqlite3 would print the record: no fractions of a second, no trailing zeros of the decimals.
    QString Stored(int Id) const override {
        QString text = Server->Isql(
            File,
            QStringLiteral("SET HEADING OFF; SELECT COALESCE(CAST(TARIH AS VARCHAR(10)), '') || '|' || "
                           "COALESCE(CAST(SAAT AS VARCHAR(13)), '') || '|' || COALESCE(ADET, '') || '|' || "
                           "COALESCE(FIYAT, '') || '|' || COALESCE(KOD, '') FROM STOK WHERE ID = %1;")
                .arg(Id));
        QStringList parts =
            text.trimmed().remove(QRegularExpression(QStringLiteral("\\.0000"))).split(QLatin1Char('|'));
        if (parts.size() > 3 && parts[3].contains(QLatin1Char('.')))
            parts[3].remove(QRegularExpression(QStringLiteral("\\.?0+$")));
        return parts.join(QLatin1Char('|'));
    }

    static FirebirdServer* Server;
};

FirebirdServer* GridWindowEntryFirebird::Server = nullptr;

} // namespace

// Dates: pasted texts read as typed ones (short forms included), a day that does not exist refused
// however it came in and however the editor is left.
TEST_F(GridWindowEntry, DatesReadTheSameOnEveryWay) {
    const EntryCase cases[] = {
        {"TARIH", Entry::Typed, "17.05.2024", Leave::Enter, "2024-05-17|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::CtrlV, "1.5.2024", Leave::Tab, "2024-05-01|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::ShiftInsert, "17052024", Leave::CtrlS, "2024-05-17|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::MenuPaste, " 18.05.2024\n", Leave::PostButton, "2024-05-18|08:15:00|7|7.5|A1",
         nullptr},
        {"TARIH", Entry::MiddleButton, "19.05.2024", Leave::Enter, "2024-05-19|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::MenuPaste, "31.04.2024", Leave::Enter, nullptr, "Geçersiz tarih: 31.04.2024"},
        {"TARIH", Entry::CtrlV, "31.04.2024", Leave::PostButton, nullptr, "Geçersiz tarih: 31.04.2024"},
        {"TARIH", Entry::ShiftInsert, "31.04.2024", Leave::CtrlS, nullptr, "Geçersiz tarih: 31.04.2024"},
        {"TARIH", Entry::Typed, "15.03.2", Leave::CtrlS, nullptr, "Geçersiz tarih: 15.03.2"},
        {"TARIH", Entry::Typed, "17.05.2024", Leave::Down, "2024-05-17|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::CtrlV, "1.5.2024", Leave::Click, "2024-05-01|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::Typed, "31.04.2024", Leave::Down, nullptr, "Geçersiz tarih: 31.04.2024"},
        {"TARIH", Entry::MenuPaste, "31.04.2024", Leave::Click, nullptr, "Geçersiz tarih: 31.04.2024"},
    };
    for (const EntryCase& c : cases)
        Check(c);
}

// Times: pasted texts lose their letters and fill the places as typed digits do; a time left half typed
// is completed the same way whether Enter, Ctrl+S or the post button writes it.
TEST_F(GridWindowEntry, TimesReadTheSameOnEveryWay) {
    const EntryCase cases[] = {
        {"SAAT", Entry::Typed, "1745", Leave::Enter, "2020-01-03|17:45:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::CtrlV, "1745", Leave::Tab, "2020-01-03|17:45:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::ShiftInsert, "17:45", Leave::CtrlS, "2020-01-03|17:45:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::MenuPaste, "saat 10", Leave::PostButton, "2020-01-03|10:00:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::MiddleButton, "1930", Leave::Tab, "2020-01-03|19:30:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::CtrlV, "abc", Leave::CtrlS, "2020-01-03|08:15:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::Typed, "1", Leave::Enter, "2020-01-03|10:00:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::Typed, "1", Leave::CtrlS, "2020-01-03|10:00:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::Typed, "1", Leave::PostButton, "2020-01-03|10:00:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::MenuPaste, "24:00", Leave::Enter, nullptr, "Geçersiz saat: 24:00"},
        {"SAAT", Entry::Typed, "1745", Leave::Down, "2020-01-03|17:45:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::ShiftInsert, "1930", Leave::Click, "2020-01-03|19:30:00|7|7.5|A1", nullptr},
    };
    for (const EntryCase& c : cases)
        Check(c);
}

// Numbers in the grid's own text editor: what the field cannot take is refused with a box naming it, the
// editor keeping the text, rather than dropped; a decimal point under Turkish settings is no grouping.
TEST_F(GridWindowEntry, NumbersTheFieldCannotTakeAreRefusedInWords) {
    const EntryCase cases[] = {
        {"ADET", Entry::Typed, "42", Leave::Enter, "2020-01-03|08:15:00|42|7.5|A1", nullptr},
        {"ADET", Entry::Typed, "12a", Leave::Enter, nullptr, "'ADET' alanı"},
        {"ADET", Entry::CtrlV, "30000000000000000000", Leave::CtrlS, nullptr, "'ADET' alanı"},
        {"ADET", Entry::Typed, "12a", Leave::PostButton, nullptr, "'ADET' alanı"},
        // The column shows "#,##0": its own text goes back in, a point elsewhere is no grouping.
        {"ADET", Entry::Typed, "1.234", Leave::Enter, "2020-01-03|08:15:00|1234|7.5|A1", nullptr},
        {"ADET", Entry::Typed, "1.23", Leave::Enter, nullptr, "'ADET' alanı"},
        {"FIYAT", Entry::Typed, "1.234,56", Leave::Tab, "2020-01-03|08:15:00|7|1234.56|A1", nullptr},
        {"FIYAT", Entry::MenuPaste, "12,5", Leave::CtrlS, "2020-01-03|08:15:00|7|12.5|A1", nullptr},
        {"FIYAT", Entry::Typed, "1234.56", Leave::Enter, nullptr, "'FIYAT' alanı"},
        {"FIYAT", Entry::CtrlV, "12.5", Leave::PostButton, nullptr, "'FIYAT' alanı"},
        {"FIYAT", Entry::Typed, "12345678901234567890", Leave::Enter, nullptr, "'FIYAT' alanı"},
        {"ADET", Entry::Typed, "43", Leave::Down, "2020-01-03|08:15:00|43|7.5|A1", nullptr},
        {"ADET", Entry::CtrlV, "12a", Leave::Down, nullptr, "'ADET' alanı"},
        {"FIYAT", Entry::Typed, "12.5", Leave::Click, nullptr, "'FIYAT' alanı"},
    };
    for (const EntryCase& c : cases)
        Check(c);
}

// The wheel over the date editor scrolls the grid and changes no day; the page keys move the grid a page
// after writing the day; nothing in the editor's menu steps the date.
TEST_F(GridWindowEntry, WheelAndPageKeysMoveTheGridNotTheDate) {
    EntryWindow w(Db);
    ShownErrors errors;
    w.GoTo(0, QStringLiteral("TARIH"));
    QWidget* editor = w.EditorOf(QStringLiteral("TARIH"));
    ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QStringLiteral("17.05.2024")));
    XInput::Wheel(editor, editor->rect().center(), -2);
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Grid->rowViewportPosition(0) < 0; })) << "the grid scrolled";
    EXPECT_EQ(EditorText(editor), QStringLiteral("17.05.2024"));
    XInput::Keys({QStringLiteral("Next")}); // brings the editor back, writes the day, moves a page down
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Query.RecNo() > 2; }));
    EXPECT_EQ(Stored(1), QStringLiteral("2024-05-17|08:15:00|7|7.5|A1"));
    const int page = w.Query.RecNo();
    XInput::Keys({QStringLiteral("F2"), QStringLiteral("Prior")});
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Query.RecNo() < page; }));
    EXPECT_EQ(Stored(page), QStringLiteral("2020-01-03|08:15:00|7|7.5|A%1").arg(page));
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
    // The menu has no step actions.
    bool stepping = true;
    WithMenu(editor->findChild<QLineEdit*>(), [&](QMenu* Menu) {
        stepping = false;
        for (QAction* action : Menu->actions())
            stepping = stepping || action->text().contains(QStringLiteral("Step"), Qt::CaseInsensitive);
    });
    EXPECT_FALSE(stepping);
    // The time editor: the same.
    const int row = w.Query.RecNo() - 1;
    w.GoTo(row, QStringLiteral("SAAT"));
    QWidget* time = w.EditorOf(QStringLiteral("SAAT"));
    ASSERT_TRUE(UiTest::WaitFor([&] { return time->isVisible(); }));
    const int scrolled = w.Grid->verticalScrollBar()->value();
    const QString before = Stored(row + 1);
    XInput::Wheel(time, time->rect().center(), -2);
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Grid->verticalScrollBar()->value() > scrolled; }));
    EXPECT_TRUE(w.Browsing());
    EXPECT_EQ(Stored(row + 1), before);
    // The grid's text editor: the wheel scrolls the grid, and the text stays to be written.
    w.GoTo(row, QStringLiteral("KOD"));
    XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
    XInput::Type(QStringLiteral("W1"));
    const QPointer<QLineEdit> line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(line);
    const int at = w.Grid->verticalScrollBar()->value();
    XInput::Wheel(line, line->rect().center(), -1);
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Grid->verticalScrollBar()->value() > at; }));
    ASSERT_TRUE(line) << "the editor stays";
    EXPECT_EQ(line->text(), QStringLiteral("W1"));
    XInput::Keys({QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Browsing(); }));
    EXPECT_TRUE(Stored(row + 1).endsWith(QStringLiteral("|W1"))) << Stored(row + 1).toStdString();
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
}

// A refused or pending date whose row scrolls out of view keeps its text and its claim: no box on the
// scroll, the next key brings the editor back, and Esc cancels the row; a click over the grid brings it
// back too and moves nothing.
TEST_F(GridWindowEntry, APendingEditorScrolledAwayKeepsItsText) {
    struct Case {
        const char* Typed;
        bool ByClick; // else by Esc at once
    };
    for (const Case c : {Case{"31.04.2024", false}, Case{"17.05.2024", false}, Case{"31.04.2024", true}}) {
        SCOPED_TRACE(std::string(c.Typed) + (c.ByClick ? " click" : " key"));
        ASSERT_NO_FATAL_FAILURE(ResetFirstRow());
        EntryWindow w(Db);
        ShownErrors errors;
        w.GoTo(2, QStringLiteral("TARIH"));
        QWidget* editor = w.EditorOf(QStringLiteral("TARIH"));
        ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(c.Typed)));
        XInput::Wheel(w.Grid->viewport(), w.CellRect(6, QStringLiteral("KOD")).center(), -8);
        ASSERT_TRUE(UiTest::WaitFor([&] { return w.Grid->rowViewportPosition(2) < 0; }));
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Typed));
        if (c.ByClick) {
            const int shown = w.Grid->rowAt(w.Grid->viewport()->height() / 2);
            XInput::Click(w.Grid->viewport(), w.CellRect(shown, QStringLiteral("KOD")).center());
            EXPECT_TRUE(
                UiTest::WaitFor([&] { return editor->hasFocus() && w.Grid->rowViewportPosition(2) >= 0; }));
            EXPECT_EQ(w.Query.RecNo(), 3);
            EXPECT_EQ(w.Grid->currentIndex().column(), w.Logical(QStringLiteral("TARIH")));
            EXPECT_EQ(EditorText(editor), QString::fromLatin1(c.Typed));
            EXPECT_LE(errors.Texts.size(), 1);
        }
        XInput::Keys({QStringLiteral("Escape")});
        EXPECT_TRUE(UiTest::WaitFor([&] { return w.Browsing(); }));
        EXPECT_GE(w.Grid->rowViewportPosition(2), 0);
        EXPECT_TRUE(w.Grid->viewport()->geometry().intersects(editor->geometry()));
        EXPECT_EQ(Stored(3), QStringLiteral("2020-01-03|08:15:00|7|7.5|A3"));
    }
}

// Esc on the grid once its text editor has closed: the first gives the cell its value back, the second
// cancels the row's edit; nothing is posted afterwards.
TEST_F(GridWindowEntry, EscapeOnTheGridResetsTheCellThenCancelsTheRow) {
    EntryWindow w(Db);
    w.GoTo(0, QStringLiteral("ADET"));
    XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
    XInput::Type(QStringLiteral("55"));
    XInput::Keys({QStringLiteral("Return")});
    w.GoTo(0, QStringLiteral("KOD"));
    XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
    XInput::Type(QStringLiteral("XYZ"));
    XInput::Keys({QStringLiteral("Return")});
    ASSERT_TRUE(UiTest::WaitFor([&] { return w.Grid->hasFocus(); }));
    ASSERT_EQ(w.Cell(0, w.Logical(QStringLiteral("KOD"))), QStringLiteral("XYZ"));
    XInput::Keys({QStringLiteral("Escape")});
    EXPECT_EQ(w.Cell(0, w.Logical(QStringLiteral("KOD"))), QStringLiteral("A1"));
    EXPECT_EQ(w.Cell(0, w.Logical(QStringLiteral("ADET"))), QStringLiteral("55"));
    EXPECT_FALSE(w.Browsing());
    XInput::Keys({QStringLiteral("Escape")});
    EXPECT_TRUE(w.Browsing());
    EXPECT_EQ(w.Cell(0, w.Logical(QStringLiteral("ADET"))), QStringLiteral("7"));
    XInput::Click(w.Grid->viewport(), w.CellRect(1, QStringLiteral("KOD")).center());
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Query.RecNo() == 2; }));
    EXPECT_EQ(Stored(1), EntryFirstRow);
}

// Find (Ctrl+F) walks the records from the first: its first move writes what the cell's editor holds
// into its row, as a click does, whether the date or time editor or the grid's own text editor has it,
// and then moves to the hit; a text the field refuses stops it with its box and moves nothing.
TEST_F(GridWindowEntry, FindWritesWhatTheCellsEditorHoldsFirst) {
    RegisterGridDialogs();
    const EntryCase cases[] = {
        {"TARIH", Entry::Typed, "17.05.2024", Leave::Enter, "2024-05-17|08:15:00|7|7.5|A1", nullptr},
        {"SAAT", Entry::Typed, "1745", Leave::Enter, "2020-01-03|17:45:00|7|7.5|A1", nullptr},
        {"KOD", Entry::Typed, "ZZ", Leave::Enter, "2020-01-03|08:15:00|7|7.5|ZZ", nullptr},
        {"ADET", Entry::Typed, "12a", Leave::Enter, nullptr, "ADET"},
        {"TARIH", Entry::Typed, "31.04.2024", Leave::Enter, nullptr, "Geçersiz tarih: 31.04.2024"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
        ASSERT_NO_FATAL_FAILURE(ResetFirstRow());
        EntryWindow w(Db);
        ShownErrors errors;
        const QString field = QString::fromLatin1(c.Field);
        w.GoTo(0, field);
        QWidget* editor = Enter(w, field, c.Way, QString::fromUtf8(c.Text));
        ASSERT_TRUE(editor);
        XInput::Keys({QStringLiteral("ctrl+f")});
        TQZDG_FindDialogF* find = TQZDG_FindDialogF::Existing();
        ASSERT_TRUE(find);
        ASSERT_TRUE(UiTest::WaitFor([&] { return find->EditFIND->hasFocus(); }));
        XInput::Type(QStringLiteral("A5"));
        XInput::Keys({QStringLiteral("Return")});
        if (c.Stored) {
            EXPECT_TRUE(UiTest::WaitFor([&] { return w.Query.RecNo() == 5; }));
            EXPECT_EQ(w.Grid->currentIndex().row(), 4);
            EXPECT_EQ(w.Grid->currentIndex().column(), w.Logical(QStringLiteral("KOD")));
            EXPECT_TRUE(w.Browsing());
            EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(Stored(1), QString::fromLatin1(c.Stored));
        } else {
            EXPECT_TRUE(UiTest::WaitFor([&] { return !errors.Texts.isEmpty(); }));
            ASSERT_EQ(errors.Texts.size(), 1) << errors.Texts.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(errors.Texts[0].contains(QString::fromUtf8(c.Said))) << errors.Texts[0].toStdString();
            EXPECT_EQ(w.Query.RecNo(), 1);
            EXPECT_EQ(EditorText(editor), QString::fromUtf8(c.Text));
            EXPECT_EQ(find->Kapat->text(), QStringLiteral("Kapat"));
            w.Query.Cancel();
            EXPECT_EQ(Stored(1), EntryFirstRow);
        }
        find->hide();
    }
}

namespace {
// The window's own close asks to keep the changes and posts the row, as the library's close question does.
struct PostOnClose : QObject {
    TQuery& Query;
    explicit PostOnClose(TQuery& Q) : Query(Q) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close && Query.State() != TDataSetState::dsBrowse)
            SafeCall([&] { Query.Post(); });
        return false;
    }
};
} // namespace

// A title click, a filter, an export, a host's walk over the records with controls disabled and the
// window's close each write the date typed in the cell's editor into its row before anything else, as a
// click on another row does.
TEST_F(GridWindowEntry, EveryOtherWayOutWritesTheEditorFirst) {
    enum class Way { TitleClick, Filter, Export, HostWalk, Close };
    const struct {
        const char* Field;
        const char* Typed;
        const char* Stored;
    } editors[] = {{"TARIH", "17.05.2024", "2024-05-17|08:15:00|7|7.5|A1"},
                   {"KOD", "B7", "2020-01-03|08:15:00|7|7.5|B7"}};
    for (const auto& editor : editors)
        for (const Way way : {Way::TitleClick, Way::Filter, Way::Export, Way::HostWalk, Way::Close}) {
            SCOPED_TRACE(std::string(editor.Field) + " way " + std::to_string(int(way)));
            ASSERT_NO_FATAL_FAILURE(ResetFirstRow());
            EntryWindow w(Db);
            ShownErrors errors;
            PostOnClose closing(w.Query);
            w.Window->installEventFilter(&closing);
            const QString field = QString::fromLatin1(editor.Field);
            w.GoTo(0, field);
            ASSERT_TRUE(Enter(w, field, Entry::Typed, QString::fromLatin1(editor.Typed)));
            switch (way) {
            case Way::TitleClick: {
                QHeaderView* titles = w.Grid->horizontalHeader();
                const int code = w.Logical(QStringLiteral("KOD"));
                XInput::Click(titles->viewport(),
                              QPoint(titles->sectionViewportPosition(code) + 10, titles->height() / 2));
                break;
            }
            case Way::Filter: // a host's filter button
                SafeCall([&] {
                    w.Query.SetFilter(QStringLiteral("ID < 10"));
                    w.Query.SetFiltered(true);
                });
                break;
            case Way::Export:
                SafeCall([&] { w.Grid->ExportToXML(Folder.File(QStringLiteral("stok.xml"))); });
                break;
            case Way::HostWalk:
                w.Query.DisableControls();
                for (w.Query.First(); !w.Query.Eof(); w.Query.Next()) {
                }
                w.Query.EnableControls();
                break;
            case Way::Close:
                w.Window->close();
                break;
            }
            EXPECT_TRUE(UiTest::WaitFor([&] { return w.Browsing(); }));
            EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(Stored(1), QString::fromLatin1(editor.Stored));
            w.Window->removeEventFilter(&closing);
        }
}

// A cell copied from a spreadsheet comes with its line end (and tabs between cells): the text editor and
// the find box keep its first line, without control characters, however it is pasted.
TEST_F(GridWindowEntry, APasteKeepsTheFirstLineOfWhatWasCopied) {
    const EntryCase cases[] = {
        {"KOD", Entry::CtrlV, "ABC123\n", Leave::Enter, "2020-01-03|08:15:00|7|7.5|ABC123", nullptr},
        {"KOD", Entry::MenuPaste, "\r\nB\t7\r\nC8\r\n", Leave::CtrlS, "2020-01-03|08:15:00|7|7.5|B7",
         nullptr},
        // The middle button puts the selection where it is clicked: here after the text.
        {"KOD", Entry::MiddleButton, "M9\n", Leave::Tab, "2020-01-03|08:15:00|7|7.5|A1M9", nullptr},
        {"ADET", Entry::ShiftInsert, "42\r\n", Leave::PostButton, "2020-01-03|08:15:00|42|7.5|A1", nullptr},
        {"KOD", Entry::CtrlV, "K9\t\n", Leave::Down, "2020-01-03|08:15:00|7|7.5|K9", nullptr},
        {"KOD", Entry::ShiftInsert, "K8\r\n", Leave::Click, "2020-01-03|08:15:00|7|7.5|K8", nullptr},
    };
    for (const EntryCase& c : cases)
        Check(c);
    RegisterGridDialogs();
    EntryWindow w(Db);
    // Undo takes the editor's text back to the cell's, which is written as it stands.
    ASSERT_NO_FATAL_FAILURE(ResetFirstRow());
    w.GoTo(0, QStringLiteral("KOD"));
    ASSERT_TRUE(Enter(w, QStringLiteral("KOD"), Entry::CtrlV, QStringLiteral("U1\n")));
    XInput::Keys({QStringLiteral("ctrl+z"), QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Browsing(); }));
    EXPECT_EQ(Stored(1), EntryFirstRow);
    XInput::Keys({QStringLiteral("ctrl+f")});
    TQZDG_FindDialogF* find = TQZDG_FindDialogF::Existing();
    ASSERT_TRUE(find && UiTest::WaitFor([&] { return find->EditFIND->hasFocus(); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("A5\r\n"));
    XInput::Keys({QStringLiteral("ctrl+v"), QStringLiteral("Return")});
    EXPECT_EQ(find->EditFIND->text(), QStringLiteral("A5"));
    EXPECT_TRUE(UiTest::WaitFor([&] { return w.Query.RecNo() == 5; }));
    find->hide();
}

// Under English settings the cells show the month first, and the date editor reads a date typed or
// pasted in that order too.
TEST_F(GridWindowEntry, DatesAreReadInTheOrderTheCellsShowThem) {
    const auto english = [](EntryWindow& W) {
        FormatSettings() = InvariantFormatSettings();
        W.Grid->viewport()->update();
        EXPECT_EQ(W.Cell(0, W.Logical(QStringLiteral("TARIH"))), QStringLiteral("01/03/2020"));
    };
    const EntryCase cases[] = {
        {"TARIH", Entry::Typed, "05/06/2024", Leave::Enter, "2024-05-06|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::CtrlV, "5/6/2024", Leave::CtrlS, "2024-05-06|08:15:00|7|7.5|A1", nullptr},
        {"TARIH", Entry::Typed, "13/05/2024", Leave::Enter, nullptr, "Geçersiz tarih: 13/05/2024"},
    };
    for (const EntryCase& c : cases)
        Check(c, english);
}

// Insert adds a row where the cursor is, which the row's post writes; Ctrl+Delete asks before it deletes
// the row, and a No deletes nothing.
TEST_F(GridWindowEntry, InsertAddsARowAndCtrlDeleteAsksFirst) {
    EntryWindow w(Db);
    ShownErrors errors;
    const auto count = [&](const QString& Where) {
        return Sqlite3(File, QStringLiteral("SELECT COUNT(*) FROM STOK WHERE %1;").arg(Where));
    };
    w.GoTo(2, QStringLiteral("KOD"));
    XInput::Keys({QStringLiteral("Insert")});
    ASSERT_EQ(w.Query.State(), TDataSetState::dsInsert);
    EXPECT_EQ(w.Grid->currentIndex().row(), 2);
    XInput::Type(QStringLiteral("YENI"));
    XInput::Keys({QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(UiTest::WaitFor([&] { return w.Browsing(); }))
        << errors.Texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("KOD = 'YENI'")), QStringLiteral("1"));
    for (const int answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        TAnswerPresenter presenter(answer);
        SetMessagePresenter(&presenter);
        XInput::Keys({QStringLiteral("ctrl+Delete")});
        SetMessagePresenter(nullptr);
        EXPECT_EQ(presenter.Count, 1);
        EXPECT_EQ(count(QStringLiteral("KOD = 'YENI'")), answer == QMessageBox::Yes ? "0" : "1");
    }
    EXPECT_EQ(count(QStringLiteral("1 = 1")), QStringLiteral("40"));
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
}

// Text pasted into the memo window by its right-click menu or the middle button, on a row not in edit,
// puts the row into edit and is stored.
TEST_F(GridWindowEntry, TextPastedIntoTheMemoIsStored) {
    TQzRxDBGridPopup popup; // the options form, which holds the memo window
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "middle button" : "menu");
        EntryWindow w(Db, QStringLiteral("SELECT ID, KOD, NOTLAR FROM STOK ORDER BY ID"));
        ShownErrors errors;
        WindowPresenter presenter;
        const QString pasted = middle ? QStringLiteral("orta tuş") : QStringLiteral("menüden");
        presenter.Script = [&](QDialog& Dialog) {
            auto* memo = Dialog.findChild<QPlainTextEdit*>();
            ASSERT_TRUE(memo);
            memo->moveCursor(QTextCursor::End);
            if (middle) {
                QGuiApplication::clipboard()->setText(pasted, QClipboard::Selection);
                XInput::MiddleClick(memo->viewport(), QPoint(memo->viewport()->width() - 4, 4));
            } else {
                QGuiApplication::clipboard()->setText(pasted);
                WithMenu(memo->viewport(), [&](QMenu* Menu) {
                    for (QAction* action : Menu->actions())
                        if (action->objectName() == QStringLiteral("edit-paste")) {
                            XInput::Click(Menu, Menu->actionGeometry(action).center());
                            return; // the menu goes with the click
                        }
                });
            }
            EXPECT_TRUE(memo->toPlainText().contains(pasted));
            EXPECT_FALSE(w.Browsing());
            Dialog.accept();
        };
        w.GoTo(0, QStringLiteral("NOTLAR"));
        SafeCall([&] { w.Grid->DblClick(); });
        EXPECT_EQ(presenter.Count, 1);
        ASSERT_FALSE(w.Browsing());
        w.Query.Post();
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Sqlite3(File, QStringLiteral("SELECT NOTLAR FROM STOK WHERE ID = 1;")).contains(pasted));
        Db.ExecSQL(QStringLiteral("UPDATE STOK SET NOTLAR = 'not 1' WHERE ID = 1"));
    }
}

TEST_F(GridWindowEntryFirebird, DecimalsOnTheServerTakeGroupsOfThreeOnly) {
    const EntryCase cases[] = {
        {"FIYAT", Entry::Typed, "1.234,56", Leave::Tab, "2020-01-03|08:15:00|7|1234.56|A1", nullptr},
        {"FIYAT", Entry::MenuPaste, "12,5", Leave::CtrlS, "2020-01-03|08:15:00|7|12.5|A1", nullptr},
        {"FIYAT", Entry::Typed, "1234.56", Leave::Enter, nullptr, "FIYAT"},
        {"FIYAT", Entry::CtrlV, "12.5", Leave::PostButton, nullptr, "FIYAT"},
        {"FIYAT", Entry::Typed, "12345678901234567890", Leave::Enter, nullptr, "FIYAT"},
    };
    for (const EntryCase& c : cases)
        Check(c);
}
