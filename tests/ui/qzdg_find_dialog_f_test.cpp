#include "grid_test_support.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/qzdg_find_dialog_f.h"
#include "ui_test_util.h"

#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// Cities with a code and a number, searched through the find window.
struct FindGrid : GridOnTable {
    QLocale Saved;
    TAnswerPresenter Presenter;
    TQZDG_FindDialogF* Dialog = nullptr;
    FindGrid() {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        SetMessagePresenter(&Presenter);
        RegisterGridDialogs();
        DefineTable(Table, {{"KOD", ftString}, {"SEHIR", ftString}, {"NUFUS", ftInteger}});
        Table.AppendRecord({QStringLiteral("06"), QStringLiteral("Ankara"), 5700});
        Table.AppendRecord({QStringLiteral("34"), QStringLiteral("İSTANBUL"), 15600});
        Table.AppendRecord({QStringLiteral("ist"), QStringLiteral("Bursa"), 3400});
        Table.First();
        Grid->SetQzGenel1(Genel.get());
        Show();
        Grid->SetSelectedIndex(0);
        Key(Grid, Qt::Key_F, Qt::ControlModifier);
        Dialog = TQZDG_FindDialogF::Existing();
    }
    ~FindGrid() {
        if (Dialog)
            Dialog->hide();
        SetMessagePresenter(nullptr);
        QLocale::setDefault(Saved);
    }
    QString At() {
        return QStringLiteral("%1:%2").arg(Table.RecNo()).arg(Grid->SelectedField()->FieldName());
    }
};

} // namespace

// Ctrl+F opens the window for the grid; F3 goes forwards with Turkish casing, F2 backwards, a search
// without a hit says so and leaves the record where it was.
TEST(FindDialog, ForwardBackwardAndNoHit) {
    FindGrid t;
    ASSERT_NE(t.Dialog, nullptr);
    EXPECT_TRUE(t.Dialog->isVisible());
    EXPECT_EQ(t.Dialog->DBGrid(), t.Grid);
    EXPECT_EQ(t.Dialog->windowTitle(), QStringLiteral("Metin Ara"));
    EXPECT_FALSE(t.Dialog->FindNext->isEnabled()); // nothing typed yet
    t.Dialog->EditFIND->setText(QStringLiteral("ist"));
    EXPECT_TRUE(t.Dialog->FindNext->isEnabled());
    Key(t.Dialog->EditFIND, Qt::Key_Return); // Enter searches forwards
    EXPECT_EQ(t.At(), QStringLiteral("2:SEHIR"));
    EXPECT_TRUE(t.Dialog->Timer1->isActive());
    EXPECT_EQ(t.Dialog->Timer1->interval(), 10);
    t.Dialog->FindNext->trigger();
    EXPECT_EQ(t.At(), QStringLiteral("3:KOD"));
    t.Dialog->FindNext->trigger();
    EXPECT_EQ(t.At(), QStringLiteral("3:KOD"));
    EXPECT_EQ(t.Presenter.Count, 1); // "Aranan kelime bulunamadı."
    EXPECT_EQ(t.Dialog->Timer1->interval(), 2000);
    EXPECT_EQ(t.Dialog->LastFoundIndex(), -1);
    // Backwards from the first column goes on with the last column of the record before.
    t.Dialog->FindPrior->trigger();
    EXPECT_EQ(t.At(), QStringLiteral("2:SEHIR"));
    t.Dialog->FindPrior->trigger();
    EXPECT_EQ(t.At(), QStringLiteral("2:SEHIR"));
    EXPECT_EQ(t.Presenter.Count, 2);
    // A new text starts again at the first record.
    t.Dialog->EditFIND->setText(QStringLiteral("ANK"));
    EXPECT_TRUE(t.Dialog->FindFirst());
    t.Dialog->FindNext->trigger();
    EXPECT_EQ(t.At(), QStringLiteral("1:SEHIR"));
}

// Esc stops a running search (which then leaves the record where it began); the next Esc closes the
// window; closing the window during a search ends the search cleanly.
TEST(FindDialog, EscStopsThenCloses) {
    FindGrid t;
    for (int i = 0; i < 400; ++i)
        t.Table.AppendRecord({QStringLiteral("x"), QStringLiteral("y"), i});
    t.Table.AppendRecord({QStringLiteral("z"), QStringLiteral("hedef"), 0});
    t.Table.First();
    t.Dialog->EditFIND->setText(QStringLiteral("hedef"));
    QString caption;
    QTimer::singleShot(0, [&] {
        caption = t.Dialog->Kapat->text();
        Key(t.Dialog, Qt::Key_Escape);
    });
    t.Dialog->FindNext->trigger();
    EXPECT_EQ(caption, QStringLiteral("Dur"));
    EXPECT_EQ(t.Dialog->Kapat->text(), QStringLiteral("Kapat"));
    EXPECT_EQ(t.Table.RecNo(), 1);
    EXPECT_FALSE(t.Dialog->Finding());
    EXPECT_TRUE(t.Dialog->isVisible());
    QTimer::singleShot(0, [&] { t.Dialog->close(); });
    t.Dialog->FindNext->trigger();
    EXPECT_EQ(t.Table.RecNo(), 1);
    EXPECT_EQ(t.Table.DisableCount(), 0);
    t.Dialog->show();
    Key(t.Dialog, Qt::Key_Escape);
    EXPECT_FALSE(t.Dialog->isVisible());
}

// A grid that goes while the window searches it ends the search and closes the window.
TEST(FindDialog, TheGridGoingClosesTheWindow) {
    FindGrid t;
    for (int i = 0; i < 400; ++i)
        t.Table.AppendRecord({QStringLiteral("x"), QStringLiteral("y"), i});
    t.Table.First();
    t.Dialog->EditFIND->setText(QStringLiteral("hedef"));
    QTimer::singleShot(0, [&] {
        delete t.Window;
        t.Window = nullptr;
    });
    t.Dialog->FindNext->trigger();
    EXPECT_FALSE(t.Dialog->isVisible());
    EXPECT_EQ(t.Dialog->DBGrid(), nullptr);
    EXPECT_EQ(t.Table.DisableCount(), 0);
    EXPECT_EQ(t.Presenter.Count, 0);
}
