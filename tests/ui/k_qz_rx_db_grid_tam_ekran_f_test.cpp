#include "data/db/connection.h"
#include "data/db/query.h"
#include "dialog_test_support.h"
#include "grid_test_support.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/k_qz_rx_db_grid_tam_ekran_f.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui_test_util.h"

#include <QFileInfo>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

struct FullScreenGrid : GridOnTable {
    TScriptedPresenter Presenter;
    FullScreenGrid() {
        RegisterGridDialogs();
        DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}});
        Table.AppendRecord({1, QStringLiteral("K1"), QStringLiteral("Elma")});
        Table.AppendRecord({2, QStringLiteral("K2"), QStringLiteral("Armut")});
        Grid->SetQzGenel1(Genel.get());
        Show();
    }
    QString Settings() const { return GridFolder() + QStringLiteral("GridFullScreen.Ini"); }
    // Opens the full-screen copy of the grid from its options menu's command; the script acts in it.
    void Open(TQZRXDBGrid& Source, const std::function<void(TK_QzRXDBGridTamEkranF&)>& Script) {
        Presenter.Answer = [&](QDialog& Dialog) {
            Script(dynamic_cast<TK_QzRXDBGridTamEkranF&>(Dialog));
            return int(QDialog::Rejected);
        };
        EXPECT_TRUE(TQzGridCommands::Run(TQzGridCommand::FullScreen, Source));
    }
    static QList<int> FontSizes(TK_QzRXDBGridTamEkranF& W) {
        QList<int> sizes;
        for (int i = 0; i < W.QZRXDBGrid1->GridColumns().Count(); ++i)
            sizes << W.QZRXDBGrid1->GridColumns().Items(i)->Look.Font.pointSize();
        return sizes;
    }
};

} // namespace

// Without a settings file the copy starts with the first column's font and no refresh; the buttons
// change every column's size, never below 1; closing writes both keys, and the next opening of the same
// grid starts where the last one ended. Another grid keeps its own keys in the same file.
TEST(GridFullScreen, FontSizeKeptPerSourceGrid) {
    FullScreenGrid t;
    t.Grid->GridColumns().FindField("KOD")->SetVisible(false);
    t.Grid->GridColumns().Move(2, 0);
    ASSERT_FALSE(QFileInfo::exists(t.Settings()));
    const int initial = t.Grid->GridColumns().Items(0)->Look.Font.pointSize();
    t.Open(*t.Grid, [&](TK_QzRXDBGridTamEkranF& w) {
        EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(w.QZRXDBGrid1->ReadOnly());
        EXPECT_EQ(w.QZRXDBGrid1->PopupMenu(), nullptr);
        EXPECT_EQ(w.QZRXDBGrid1->DataSource(), &t.Source);
        EXPECT_EQ(w.QZRXDBGrid1->GridColumns().Items(0)->FieldName(), QStringLiteral("AD"));
        EXPECT_FALSE(w.QZRXDBGrid1->GridColumns().FindField("KOD")->Visible());
        EXPECT_EQ(w.KeyPrefix(), QStringLiteral("TF_StokListeF_QZRXDBGrid1"));
        EXPECT_EQ(w.FontSize(), initial);
        EXPECT_EQ(w.sSpinEdit1->value(), 0);
        EXPECT_FALSE(w.Timer1->isActive());
        w.ApplyFontSize(8);
        const int rowHeight = w.QZRXDBGrid1->DefaultRowHeight();
        for (int i = 0; i < 3; ++i)
            w.SpeedButtonBuyult->click();
        EXPECT_EQ(FullScreenGrid::FontSizes(w), QList<int>({11, 11, 11}));
        EXPECT_GT(w.QZRXDBGrid1->DefaultRowHeight(), rowHeight); // rows grow with the text
        EXPECT_EQ(w.FontSize(), 11);
    });
    ASSERT_TRUE(QFileInfo::exists(t.Settings()));
    TStringList saved;
    saved.LoadFromFile(t.Settings());
    EXPECT_EQ(saved.Values(QStringLiteral("TF_StokListeF_QZRXDBGrid1_Interval")), QStringLiteral("0"));
    EXPECT_EQ(saved.Values(QStringLiteral("TF_StokListeF_QZRXDBGrid1_FontSize")), QStringLiteral("11"));
    t.Open(*t.Grid, [&](TK_QzRXDBGridTamEkranF& w) {
        EXPECT_EQ(w.FontSize(), 11);
        EXPECT_EQ(FullScreenGrid::FontSizes(w), QList<int>({11, 11, 11}));
        w.ApplyFontSize(2);
        w.sSpeedButton2->click();
        w.sSpeedButton2->click(); // stays at 1
        EXPECT_EQ(FullScreenGrid::FontSizes(w), QList<int>({1, 1, 1}));
        w.ApplyFontSize(-4);
        EXPECT_EQ(w.FontSize(), 1);
    });
    // A second grid of the same window: its own keys, the first grid's kept.
    auto* other = new TQZRXDBGrid(t.Window, t.Window);
    other->SetName(QStringLiteral("QZRXDBGrid2"));
    other->SetDataSource(&t.Source);
    other->SetQzGenel1(t.Genel.get());
    t.Open(*other, [&](TK_QzRXDBGridTamEkranF& w) {
        EXPECT_EQ(w.KeyPrefix(), QStringLiteral("TF_StokListeF_QZRXDBGrid2"));
        EXPECT_NE(w.FontSize(), 1);
        w.ApplyFontSize(15);
        w.sSpinEdit1->setValue(3);
    });
    saved.LoadFromFile(t.Settings());
    EXPECT_EQ(saved.Values(QStringLiteral("TF_StokListeF_QZRXDBGrid1_FontSize")), QStringLiteral("1"));
    EXPECT_EQ(saved.Values(QStringLiteral("TF_StokListeF_QZRXDBGrid2_FontSize")), QStringLiteral("15"));
    EXPECT_EQ(saved.Values(QStringLiteral("TF_StokListeF_QZRXDBGrid2_Interval")), QStringLiteral("3"));
    // A value that is no number falls back to the defaults.
    saved.SetValues(QStringLiteral("TF_StokListeF_QZRXDBGrid2_FontSize"), QStringLiteral("büyük"));
    saved.SetValues(QStringLiteral("TF_StokListeF_QZRXDBGrid2_Interval"), QStringLiteral("x"));
    saved.SaveToFile(t.Settings());
    t.Open(*other, [&](TK_QzRXDBGridTamEkranF& w) {
        EXPECT_EQ(w.FontSize(), other->GridColumns().Items(0)->Look.Font.pointSize());
        EXPECT_EQ(w.sSpinEdit1->value(), 0);
        EXPECT_FALSE(w.Timer1->isActive());
    });
}

// The interval in minutes runs the timer; 0 stops it. Esc and the close button close the window.
TEST(GridFullScreen, IntervalAndClosing) {
    FullScreenGrid t;
    t.Open(*t.Grid, [&](TK_QzRXDBGridTamEkranF& w) {
        w.sSpinEdit1->setValue(5);
        EXPECT_TRUE(w.Timer1->isActive());
        EXPECT_EQ(w.Timer1->interval(), 300000);
        w.sSpinEdit1->setValue(0);
        EXPECT_FALSE(w.Timer1->isActive());
        w.show();
        Pump();
        Key(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
        w.show();
        Pump();
        w.sSpeedButton1->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(t.Presenter.Count, 1);
}

// On a real SQLite query with a parameter: each tick opens the query again with the value it had, and
// the copy, which shares the data source, shows the rows written meanwhile.
TEST(GridFullScreen, RefreshTimerOnASQLiteQuery) {
    TempFolder folder;
    TConnection db;
    db.SetDriverName(QStringLiteral("SQLite"));
    db.Params().SetValues(QStringLiteral("Database"), folder.Path() + QStringLiteral("/ekran.db"));
    db.Open();
    TQuery setup;
    setup.SetConnection(&db);
    for (const char* sql :
         {"CREATE TABLE SIPARIS (ID INTEGER PRIMARY KEY, SUBE VARCHAR(10), MUSTERI VARCHAR(40))",
          "INSERT INTO SIPARIS (SUBE, MUSTERI) VALUES ('A', 'Elma Ltd')",
          "INSERT INTO SIPARIS (SUBE, MUSTERI) VALUES ('B', 'Armut AŞ')"}) {
        setup.SQL().SetText(QString::fromUtf8(sql));
        setup.ExecSQL();
    }
    FullScreenGrid t;
    TQuery query;
    query.SetConnection(&db);
    query.SQL().SetText(QStringLiteral("SELECT ID, MUSTERI FROM SIPARIS WHERE SUBE = :SUBE ORDER BY ID"));
    query.ParamByName(QStringLiteral("SUBE")).SetValue(QStringLiteral("A"));
    query.Open();
    TDataSource source;
    source.SetDataSet(&query);
    t.Grid->SetDataSource(&source);
    Pump();
    ASSERT_EQ(t.Grid->model()->rowCount(), 1);
    t.Grid->GridColumns().FindField("MUSTERI")->SetWidth(333);
    t.Open(*t.Grid, [&](TK_QzRXDBGridTamEkranF& w) {
        w.ApplyFontSize(20);
        w.sSpinEdit1->setValue(1);
        EXPECT_EQ(w.Timer1->interval(), 60000);
        setup.SQL().SetText(QStringLiteral("INSERT INTO SIPARIS (SUBE, MUSTERI) VALUES ('A', 'Çilek Gıda')"));
        setup.ExecSQL();
        setup.SQL().SetText(QStringLiteral("INSERT INTO SIPARIS (SUBE, MUSTERI) VALUES ('B', 'Kiraz')"));
        setup.ExecSQL();
        w.Timer1->setInterval(5); // a tick now rather than in a minute
        EXPECT_TRUE(WaitFor([&] { return w.QZRXDBGrid1->model()->rowCount() == 2; }));
        w.Timer1->stop();
        EXPECT_EQ(query.ParamByName(QStringLiteral("SUBE")).Value().toString(), QStringLiteral("A"));
        EXPECT_EQ(t.Grid->model()->rowCount(), 2);
        EXPECT_EQ(t.Grid->GridColumns().FindField("MUSTERI")->Width(), 333);
        const QAbstractItemModel* rows = w.QZRXDBGrid1->model();
        EXPECT_EQ(rows->data(rows->index(1, w.QZRXDBGrid1->GridColumns().FindField("MUSTERI")->Logical())),
                  QStringLiteral("Çilek Gıda"));
        EXPECT_EQ(FullScreenGrid::FontSizes(w), QList<int>({20, 20})); // the looks outlive the reopening
        // A record being edited is not thrown away by a tick.
        query.Edit();
        w.Refresh();
        EXPECT_EQ(query.State(), TDataSetState::dsEdit);
        query.Cancel();
    });
    t.Grid->SetDataSource(nullptr);
}
