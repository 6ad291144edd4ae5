// A save, a refresh, an export or a walk of the window while a cell of the grid is being edited, in a real
// window (run under Xvfb by the *_x11 tests), over a table of 60 records of which the grid has read 50: the
// rows read meanwhile never move the grid, its record and the focus stay, and the next key goes to the record
// the grid shows. What each case leaves is read back through a second connection.
#include "data/db/connection.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "grid_test_support.h"
#include "platform/safe_call.h"
#include "support/firebird_server.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_dg_check_box.h"
#include "ui/grid/editors/qz_dg_combo_box.h"
#include "ui/grid/editors/qz_dg_date_edit.h"
#include "ui/grid/editors/qz_dg_pick_list.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui_test_util.h"
#include "x11_input.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace UiTest;

namespace {

constexpr int Records = 60;
constexpr int Edited = 14; // the record typed into
const QStringList Regions = {QStringLiteral("EGE"), QStringLiteral("AKDENİZ"), QStringLiteral("KARADENİZ"),
                             QStringLiteral("MARMARA")};

// The window's own commands: Ctrl+S posts, a button that takes no focus (a toolbar's) posts, F5 refreshes,
// F6 exports the grid, F7 walks the records and comes back, as a window sums them; F8 cancels the record,
// F9 shows the first 30 records only, F10 closes the query as a window does (asking, answered Yes: the
// record is posted) and opens it again. The region column edits through a pick list.
struct SaveWindow : QueryWindow {
    explicit SaveWindow(TConnection& Db)
        : QueryWindow(Db, QStringLiteral("SELECT ID, KOD, SEHIR, GUN, AKTIF, BOLGE FROM CARI ORDER BY ID")) {
        Grid->BoolControlsList.Add(QStringLiteral("AKTIF"));
        Grid->Qz_ComboList.Add(QStringLiteral("SEHIR=MUĞLA|MUĞLA|IĞDIR|IĞDIR|DİYARBAKIR|DİYARBAKIR"));
        Grid->GridColumns().FindField(QStringLiteral("BOLGE"))->Look.PickList = Regions;
        Command(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Query.Post(); });
        Command(QKeySequence(Qt::Key_F5), [this] { Query.Refresh(); });
        Command(QKeySequence(Qt::Key_F6), [this] { Exported = Grid->MailHTMLAktar(); });
        Command(QKeySequence(Qt::Key_F7), [this] {
            TQzDataSetWalk walk(Window, &Query, TQzDataSetWalk::RestorePosition);
            for (Query.First(); !Query.Eof(); Query.Next())
                ++Walked;
        });
        Command(QKeySequence(Qt::Key_F8), [this] { Query.Cancel(); });
        Command(QKeySequence(Qt::Key_F9), [this] {
            Query.SetFilter(QStringLiteral("ID <= 30"));
            Query.SetFiltered(true);
        });
        Command(QKeySequence(Qt::Key_F10), [this] {
            TAnswerPresenter yes(QMessageBox::Yes);
            SetMessagePresenter(&yes);
            const auto restore = qScopeGuard([] { SetMessagePresenter(nullptr); });
            Genel->FormClose_DsKontrol(&Query);
            Query.Close();
            Query.Open();
        });
        PostButton = new QToolButton(Window);
        PostButton->setText(QStringLiteral("Kaydet"));
        PostButton->setFocusPolicy(Qt::NoFocus);
        QObject::connect(PostButton, &QToolButton::clicked, [this] { SafeCall([&] { Query.Post(); }); });
        Window->layout()->addWidget(PostButton);
        ShowActive(900, 400);
    }
    void Command(const QKeySequence& Keys, std::function<void()> Run) {
        auto* action = new QAction(Window);
        action->setShortcut(Keys);
        QObject::connect(action, &QAction::triggered, [Run] { SafeCall(Run); });
        Window->addAction(action);
    }
    QString Value(const QString& Field) const { return Query.FieldByName(Field)->AsString(); }

    QToolButton* PostButton = nullptr;
    QString Exported;
    int Walked = 0;
};

// How a cell is edited: the first change before the window's command, the keys after it, and what the
// record the grid is on holds then (given what it held before those keys, and whether the grid's own text
// editor was still open over it).
struct EditorKind {
    const char* Name;
    const char* Field;
    std::function<void(SaveWindow&)> First;
    const char* FirstValue;
    std::function<void(SaveWindow&)> Next;
    std::function<QString(const QString& Before, bool TextOpen)> NextValue;
    std::function<QWidget*(SaveWindow&)> Editor; // the in-cell editor that keeps the focus, or null
};

void ChooseNextRegion(SaveWindow& w) {
    XInput::Keys({QStringLiteral("alt+Down")});
    ASSERT_TRUE(WaitFor([&] {
        auto* list = dynamic_cast<TQzDGPickList*>(w.Grid->focusWidget());
        return list && list->view()->isVisible();
    }));
    XInput::Keys({QStringLiteral("Down"), QStringLiteral("Return")});
}

const std::vector<EditorKind>& EditorKinds() {
    static const std::vector<EditorKind> kinds = {
        {"text", "KOD",
         [](SaveWindow&) {
             XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
             XInput::Type(QStringLiteral("K14"));
         },
         "K14",
         [](SaveWindow&) {
             XInput::Type(QStringLiteral("Z"));
             XInput::Keys({QStringLiteral("Return")});
         },
         // The key goes on after the text of the editor still open, or the grid opens it anew with the key.
         [](const QString& Before, bool TextOpen) {
             return TextOpen ? Before + QStringLiteral("Z") : QStringLiteral("Z");
         },
         [](SaveWindow&) -> QWidget* { return nullptr; }},
        {"date", "GUN",
         [](SaveWindow& w) {
             XInput::TypeOver(w.Grid->CellEditors().FDGDateEdit, QStringLiteral("17.05.2024"));
         },
         "17.05.2024",
         [](SaveWindow&) {
             XInput::Keys({QStringLiteral("ctrl+a")});
             XInput::Type(QStringLiteral("18.05.2024"));
             XInput::Keys({QStringLiteral("Return")});
         },
         [](const QString&, bool) { return QStringLiteral("18.05.2024"); },
         [](SaveWindow& w) -> QWidget* { return w.Grid->CellEditors().FDGDateEdit; }},
        {"value list", "SEHIR", [](SaveWindow&) { XInput::Type(QStringLiteral("D")); }, "DİYARBAKIR",
         [](SaveWindow&) {
             XInput::Type(QStringLiteral("I"));
             XInput::Keys({QStringLiteral("Return")});
         },
         [](const QString&, bool) { return QStringLiteral("IĞDIR"); },
         [](SaveWindow& w) -> QWidget* { return w.Grid->CellEditors().FDGComboBox; }},
        {"check box", "AKTIF",
         [](SaveWindow& w) {
             ASSERT_TRUE(WaitFor([&] { return w.Grid->CellEditors().FDGCheckBox->isVisible(); }));
             XInput::Keys({QStringLiteral("space")}); // the box takes the focus and the click
         },
         "1", [](SaveWindow&) { XInput::Keys({QStringLiteral("space")}); },
         [](const QString& Before, bool) {
             return Before == QStringLiteral("1") ? QStringLiteral("0") : QStringLiteral("1");
         },
         [](SaveWindow& w) -> QWidget* { return w.Grid->CellEditors().FDGCheckBox; }},
        // The line after the cell's value, chosen from the list Alt+Down opens (the grid's own editor, gone
        // with a reset as the text editor is).
        {"pick list", "BOLGE", [](SaveWindow& w) { ChooseNextRegion(w); }, "AKDENİZ",
         [](SaveWindow& w) { ChooseNextRegion(w); },
         [](const QString& Before, bool) { return Regions.value(Regions.indexOf(Before) + 1); },
         [](SaveWindow&) -> QWidget* { return nullptr; }},
    };
    return kinds;
}

// Where a command leaves the dataset: on the record typed into, after its last record (an export), on its
// first (a filter, a close and open: the dataset's own rule).
enum class EndsOn { Edited, Last, First };

// The window's commands as the user gives them.
struct Command {
    const char* Name;
    std::function<void(SaveWindow&)> Give;
    EndsOn Ends = EndsOn::Edited;
    bool FocusesGrid = false; // the grid itself has the focus after it, from every editor (a click on a
                              // title gives it; a close takes every editor away)
    bool Cancels = false;     // the change is given up, not stored
};

// Two clicks on the title of the numbers: the records in their order, then the other way round.
void SortDown(SaveWindow& w) {
    QHeaderView* titles = w.Grid->horizontalHeader();
    const int logical = w.Logical(QStringLiteral("ID"));
    const QPoint middle(titles->sectionViewportPosition(logical) + titles->sectionSize(logical) / 2,
                        titles->height() / 2);
    XInput::Click(titles->viewport(), middle);
    ASSERT_TRUE(WaitFor([&] { return w.Grid->SortMarker() == TSortMarker::smUp; }));
    XInput::Click(titles->viewport(), middle);
    ASSERT_TRUE(WaitFor([&] { return w.Grid->SortMarker() == TSortMarker::smDown; }));
}

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"Ctrl+S", [](SaveWindow&) { XInput::Keys({QStringLiteral("ctrl+s")}); }},
        {"post button", [](SaveWindow& w) { XInput::Click(w.PostButton, w.PostButton->rect().center()); }},
        {"refresh", [](SaveWindow&) { XInput::Keys({QStringLiteral("F5")}); }},
        {"export", [](SaveWindow&) { XInput::Keys({QStringLiteral("F6")}); }, EndsOn::Last},
        {"walk", [](SaveWindow&) { XInput::Keys({QStringLiteral("F7")}); }},
        {"sort", SortDown, EndsOn::Edited, true},
        {"Esc", [](SaveWindow&) { XInput::Keys({QStringLiteral("Escape")}); }, EndsOn::Edited, false, true},
        {"host's cancel", [](SaveWindow&) { XInput::Keys({QStringLiteral("F8")}); }, EndsOn::Edited, false,
         true},
        {"filter", [](SaveWindow&) { XInput::Keys({QStringLiteral("F9")}); }, EndsOn::First},
        // The editors go with the closed dataset: the grid keeps the focus.
        {"close and open", [](SaveWindow&) { XInput::Keys({QStringLiteral("F10")}); }, EndsOn::First, true},
    };
    return commands;
}

class GridWindowSave : public FirebirdSuite<::testing::TestWithParam<const char*>> {
protected:
    bool Firebird() const { return QByteArray(GetParam()) == "Firebird"; }

    void SetUp() override {
        QZ_NEED_X_INPUT();
        if (Firebird() && !Server)
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        if (Firebird()) {
            static int made = 0;
            const QString file = QStringLiteral("save%1.fdb").arg(++made);
            ConnectToServer(Db, *Server, file, QStringLiteral("UTF8"), true);
            ConnectToServer(Other, *Server, file, QStringLiteral("UTF8"), false);
        } else {
            Db.SetDriverName(QStringLiteral("SQLite"));
            Db.Params().SetValues(QStringLiteral("Database"), Folder.File(QStringLiteral("save.qzdb")));
            Other.SetDriverName(QStringLiteral("SQLite"));
            Other.Params().Assign(Db.Params());
        }
        Db.Open();
        Db.ExecSQL(QStringLiteral("CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, KOD VARCHAR(10), "
                                  "SEHIR VARCHAR(20), GUN DATE, AKTIF INTEGER, BOLGE VARCHAR(20))"));
        Db.StartTransaction();
        for (int id = 1; id <= Records; ++id)
            Db.ExecSQL(QStringLiteral("INSERT INTO CARI (ID) VALUES (:ID)"), {id});
        Db.Commit();
        Other.Open();
        // A letter typed after the command starts a search of its own in the value list, as it does for a
        // user, whose command takes longer than the interval that joins letters into one search.
        QApplication::setKeyboardInputInterval(0);
    }
    void TearDown() override { QApplication::setKeyboardInputInterval(SavedInterval); }

    // Every record as made: its code from its number, MUĞLA, 3 January 2020, not active, EGE.
    void ResetRecords() {
        Db.ExecSQL(QStringLiteral("UPDATE CARI SET KOD = 'C' || CAST(ID AS VARCHAR(5)), SEHIR = 'MUĞLA', "
                                  "GUN = '2020-01-03', AKTIF = 0, BOLGE = 'EGE'"));
    }
    // A record as the second connection reads it: "code|city|day|active|region".
    QString Stored(int Id) {
        TQuery q;
        q.SetConnection(&Other);
        q.SQL().SetText(
            QStringLiteral("SELECT KOD, SEHIR, GUN, AKTIF, BOLGE FROM CARI WHERE ID = %1").arg(Id));
        q.Open();
        QStringList values;
        for (TField* field : q.Fields())
            values << field->AsString();
        return values.join(QLatin1Char('|'));
    }
    static QString Made(int Id) { return QStringLiteral("C%1|MUĞLA|03.01.2020|0|EGE").arg(Id); }
    static qsizetype Place(const QString& Field) {
        static const QStringList fields = {QStringLiteral("KOD"), QStringLiteral("SEHIR"),
                                           QStringLiteral("GUN"), QStringLiteral("AKTIF"),
                                           QStringLiteral("BOLGE")};
        return fields.indexOf(Field);
    }
    static QString MadeValue(int Id, const QString& Field) {
        return Made(Id).split(QLatin1Char('|'))[Place(Field)];
    }
    // The record as made with one field changed.
    static QString With(int Id, const QString& Field, const QString& Value) {
        QStringList values = Made(Id).split(QLatin1Char('|'));
        values[Place(Field)] = Value;
        return values.join(QLatin1Char('|'));
    }

    TempFolder Folder;
    TConnection Db;
    TConnection Other;
    int SavedInterval = QApplication::keyboardInputInterval();
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, GridWindowSave, ::testing::Values("SQLite", "Firebird"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });

// Each editor with the focus on record 14, then each command of the window, then the next keys: the command
// stores the record (a cancel: leaves it as it was), the grid stays on it (an export: on the last record,
// where it leaves the dataset; a new order: on its new row; a filter or a close and open: on the first
// record, where the dataset puts its cursor) with the focus where it was, the next keys change the record
// the grid shows, and record 1 keeps what it had unless it is that record.
TEST_P(GridWindowSave, TheGridKeepsItsRecordAndFocusAcrossASave) {
    for (const EditorKind& kind : EditorKinds()) {
        if (Firebird() && QByteArray(kind.Name) != "date")
            continue; // the rows read and the model's changes are the same on both; one editor will do
        for (const Command& command : Commands()) {
            SCOPED_TRACE(std::string(kind.Name) + " editor, " + command.Name);
            ResetRecords();
            SaveWindow w(Db);
            ShownErrors errors;
            const QString field = QString::fromLatin1(kind.Field);
            ASSERT_LT(w.Query.ViewCount(), Records);
            w.GoTo(Edited - 1, field);
            ASSERT_NO_FATAL_FAILURE(kind.First(w));
            ASSERT_TRUE(WaitFor([&] { return !w.Browsing() || w.Value(field) == kind.FirstValue; }));
            QWidget* editor = kind.Editor(w);
            QWidget* typing = QApplication::focusWidget();
            ASSERT_TRUE(editor ? editor->hasFocus() : typing && w.Grid->viewport()->isAncestorOf(typing));

            command.Give(w);
            const QString first =
                command.Cancels ? Made(Edited) : With(Edited, field, QString::fromUtf8(kind.FirstValue));
            if (command.Cancels) {
                EXPECT_TRUE(WaitFor([&] { return w.Value(field) == MadeValue(Edited, field); }))
                    << w.Value(field).toStdString();
            }
            EXPECT_TRUE(WaitFor([&] { return Stored(Edited) == first; })) << Stored(Edited).toStdString();
            const int on = command.Ends == EndsOn::Last    ? Records
                           : command.Ends == EndsOn::First ? 1
                                                           : Edited;
            EXPECT_TRUE(WaitFor([&] { return w.Value(QStringLiteral("ID")) == QString::number(on); }))
                << w.Value(QStringLiteral("ID")).toStdString();
            EXPECT_EQ(w.Grid->currentIndex().row(), w.Query.RecNo() - 1);
            EXPECT_EQ(w.Grid->currentIndex().column(), w.Logical(field));
            if (editor && !command.FocusesGrid) {
                // Esc may close an editor that gives the stored value back: the grid has the focus then.
                EXPECT_TRUE(
                    WaitFor([&] { return editor->hasFocus() || (command.Cancels && w.FocusInGrid()); }));
            } else if (command.FocusesGrid) {
                EXPECT_TRUE(WaitFor([&] { return w.Grid->hasFocus(); }));
            } else {
                EXPECT_TRUE(WaitFor([&] { return w.FocusInGrid(); }));
            }

            const QString before = w.Value(field);
            QWidget* focus = QApplication::focusWidget();
            const QString next = kind.NextValue(before, focus && w.Grid->viewport()->isAncestorOf(focus));
            kind.Next(w);
            EXPECT_TRUE(WaitFor([&] { return w.Value(field) == next; })) << w.Value(field).toStdString();
            if (!w.Browsing())
                w.Query.Post();
            EXPECT_EQ(w.Value(QStringLiteral("ID")), QString::number(on));
            EXPECT_EQ(Stored(on), With(on, field, next));
            if (on != Edited) {
                EXPECT_EQ(Stored(Edited), first);
            }
            if (on != 1) {
                EXPECT_EQ(Stored(1), Made(1));
            }
            EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(w.Walked, QByteArray(command.Name) == "walk" ? Records : 0);
            EXPECT_EQ(w.Exported.isEmpty(), command.Ends != EndsOn::Last);
        }
    }
}

// A text typed into a cell and not left, then the window's own code sets that field and posts, from a
// shortcut or a button that takes no focus, with the grid's controls disabled or not: the code's value is
// stored and the editor shows it; leaving the editor afterwards writes nothing of the typed text.
TEST_P(GridWindowSave, AFieldSetByCodeWinsOverTheTypedText) {
    if (Firebird())
        GTEST_SKIP() << "the links are the same over both; SQLite will do";
    struct Case {
        const char* Kind; // the date edit, the text editor, or the text editor of a column's pick list
        const char* Field;
        const char* Typed;
        const char* Host;
        bool Disabled;
        bool Button;
    };
    const Case cases[] = {
        {"date", "GUN", "20.03.2024", "27.07.2024", true, false},
        {"date", "GUN", "20.03.2024", "27.07.2024", false, true},
        {"date", "GUN", "20.03.2024", "27.07.2024", true, true},
        {"text", "KOD", "K14", "HOST", true, false},
        {"text", "KOD", "K14", "HOST", false, false},
        {"text", "KOD", "K14", "HOST", false, true},
        {"pick list", "KOD", "K14", "HOST", true, true},
    };
    // The text on show in an editor (a pick list's is its line's).
    auto shown = [](QWidget* Editor) {
        auto* list = qobject_cast<QComboBox*>(Editor);
        return list ? list->currentText() : EditorText(Editor);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + (c.Disabled ? ", controls disabled" : ", controls enabled") +
                     (c.Button ? ", button" : ", shortcut"));
        ResetRecords();
        SaveWindow w(Db);
        ShownErrors errors;
        const QString field = QString::fromLatin1(c.Field);
        auto setByCode = [&] {
            if (c.Disabled)
                w.Query.DisableControls();
            auto enable = qScopeGuard([&] {
                if (c.Disabled)
                    w.Query.EnableControls();
            });
            w.Query.Edit();
            w.Query.FieldByName(field)->SetAsString(QString::fromLatin1(c.Host));
            w.Query.Post();
        };
        w.Command(QKeySequence(Qt::Key_F11), setByCode);
        auto* button = new QToolButton(w.Window);
        button->setText(QStringLiteral("Ata"));
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, [&] { SafeCall(setByCode); });
        w.Window->layout()->addWidget(button);
        UiTest::Pump();

        if (QByteArray(c.Kind) == "pick list")
            w.Grid->GridColumns().FindField(field)->Look.PickList = {QStringLiteral("A1"),
                                                                     QStringLiteral("B2")};
        w.GoTo(Edited - 1, field);
        QPointer<QWidget> editor;
        if (QByteArray(c.Kind) == "date") {
            editor = w.Grid->CellEditors().FDGDateEdit;
            ASSERT_NO_FATAL_FAILURE(XInput::TypeOver(editor, QString::fromLatin1(c.Typed)));
        } else {
            XInput::Keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
            XInput::Type(QString::fromLatin1(c.Typed));
        }
        ASSERT_TRUE(WaitFor([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && shown(editor ? editor.data() : focus) == QString::fromLatin1(c.Typed);
        }));
        if (!editor)
            editor = QApplication::focusWidget();
        const bool list =
            qobject_cast<QComboBox*>(editor) || qobject_cast<QComboBox*>(editor->parentWidget());
        ASSERT_EQ(list, QByteArray(c.Kind) == "pick list");
        ASSERT_FALSE(w.Browsing());

        if (c.Button)
            XInput::Click(button, button->rect().center());
        else
            XInput::Keys({QStringLiteral("F11")});
        const QString host = With(Edited, field, QString::fromLatin1(c.Host));
        EXPECT_TRUE(WaitFor([&] { return Stored(Edited) == host; })) << Stored(Edited).toStdString();
        EXPECT_TRUE(WaitFor([&] { return shown(editor) == QString::fromLatin1(c.Host); }))
            << shown(editor).toStdString();

        XInput::Keys({QStringLiteral("Return")});
        EXPECT_TRUE(WaitFor([&] { return !editor || !editor->hasFocus(); }));
        UiTest::Pump();
        if (!w.Browsing())
            w.Query.Post();
        EXPECT_EQ(Stored(Edited), host);
        EXPECT_EQ(w.Value(field), QString::fromLatin1(c.Host));
        EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join(QLatin1Char('\n')).toStdString();
    }
}
